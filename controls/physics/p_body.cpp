/*
 * Moves bodies and turns overlaps into impulses. BodiesCollide hands polygon pairs to PolyCollide,
 * which calls back into ResolveContact for the corners it finds; that changes velocity and spin
 * through BodyApplyImpulse, and the next BodyIntegrate turns them into motion.
 */
#include "controls/physics/p_body.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

float InverseOf(float x) {
    return std::isinf(x) ? 0.f : 1.f / x;
}

void BodyIntegrate(TBody& body, TVector2 acceleration, float dt) {
    // Velocity first, so it counts in the same substep: from rest, 100 over 0.005 s gives 0.5 and
    // a move of 0.0025.
    body.velocity = Vec2Add(body.velocity, Vec2Scale(acceleration, dt));
    body.angle += body.w * dt;
    body.position = Vec2Add(body.position, Vec2Scale(body.velocity, dt));
    for (TShape& s : body.shapes)
        if (s._type == 0 && s.shape) PolyUpdate(*s.shape);
}

void BodyApplyImpulse(TBody& body, TVector2 impulse, TVector2 r) {
    body.velocity = Vec2Add(body.velocity, Vec2Scale(impulse, InverseOf(body.m)));
    body.w += Vec2Cross(r, impulse) * InverseOf(body.i);
}

void ResolveContact(TBody& b1, TBody& b2, const TContact& c) {
    const float e = b1.e * b2.e, f = b1.f * b2.f;
    const TVector2 vA = Vec2Add(b1.velocity, Vec2Scale(Vec2Perp(c.r1), b1.w));
    const TVector2 vB = Vec2Add(b2.velocity, Vec2Scale(Vec2Perp(c.r2), b2.w));
    const TVector2 dv = Vec2Sub(vB, vA);
    const float im1 = InverseOf(b1.m), im2 = InverseOf(b2.m), ii1 = InverseOf(b1.i), ii2 = InverseOf(b2.i);
    auto effective = [&](TVector2 dir) {
        const float c1 = Vec2Cross(c.r1, dir), c2 = Vec2Cross(c.r2, dir);
        return im1 + im2 + c1 * c1 * ii1 + c2 * c2 * ii2;
    };
    const float kn = effective(c.n);
    if (!(kn > 0)) return; // two immovable bodies: no impulse moves either
    const float vn = Vec2Dot(dv, c.n);
    // Negative vn means approaching; parting bodies get 0. With masses of 100, e of 1 and vn of
    // -10 through both centres, jn is 20 / 0.02 = 1000, which swaps their speeds.
    const float jn = std::max(0.f, -(vn + e * vn) / kn);
    const TVector2 t = Vec2Perp(c.n);
    const float kt = effective(t);
    const float lim = std::fabs(f * jn);
    const float jt = kt > 0 ? std::clamp(-Vec2Dot(dv, t) / kt, -lim, lim) : 0.f;
    const TVector2 P = Vec2Add(Vec2Scale(c.n, jn), Vec2Scale(t, jt));
    BodyApplyImpulse(b1, Vec2Neg(P), c.r1);
    BodyApplyImpulse(b2, P, c.r2);
}

// More than a test: PolyCollide also shifts and pushes the bodies, so the loops go on after a hit.
int32_t BodiesCollide(TBody& a, TBody& b) {
    int32_t r = 0;
    for (TShape& sa : a.shapes) {
        if (sa._type != 0 || !sa.shape) continue;
        for (size_t k = 0; k < b.shapes.size(); ++k) {
            TShape& sb = b.shapes[k];
            if (sb._type == 0 && sb.shape && PolyCollide(*sa.shape, *sb.shape))
                r = static_cast<int32_t>(k) + 1;
        }
    }
    return r;
}

} // namespace tarvo
