/*
 * Finds overlaps between convex polygons and pushes their bodies apart. PolyCreate stores corners
 * and edges relative to the body, and PolyUpdate must run after the body moves or turns to renew
 * the world copies the tests read. PolyCollide looks for a separating edge on both sides and,
 * finding none, resolves the corners lying inside the other polygon.
 */
#include "controls/physics/p_poly.h"

#include <algorithm>
#include <cmath>

#include "controls/physics/p_body.h"

namespace tarvo {

PPoly PolyCreate(TBody& body, const TVector2* vertices, int32_t count) {
    if (count < 3 || count > MaxPolyVertices) return nullptr;
    auto poly = std::make_unique<TPoly>();
    for (int32_t i = 0; i < count; ++i) {
        const TVector2 a = vertices[i], b = vertices[(i + 1) % count];
        // Outward for this corner order: (-20, -10) to (-20, 10) gives the normal (-1, 0) and d
        // 20.
        const TVector2 n = Vec2Normalize(Vec2Perp(Vec2Sub(b, a)));
        poly->v_base[i] = a;
        poly->ed_base[i] = {n, Vec2Dot(n, a)};
    }
    poly->m_v = count;
    poly->Body = &body;
    PPoly p = poly.get();
    body.shapes.push_back({0, std::move(poly)});
    PolyUpdate(*p);
    return p;
}

void PolyUpdate(TPoly& poly) {
    const TBody& b = *poly.Body;
    poly.rot = {std::cos(b.angle), std::sin(b.angle)};
    for (int32_t i = 0; i < poly.m_v; ++i) {
        poly.v[i] = Vec2Add(b.position, Vec2Rotate(poly.v_base[i], poly.rot));
        const TVector2 n = Vec2Rotate(poly.ed_base[i].n, poly.rot);
        poly.ed[i] = {n, Vec2Dot(b.position, n) + poly.ed_base[i].d};
    }
}

// Both sums change sign with the corner order, so their ratio does not; 40 by 20 about its centre
// with mass 100 gives about 16667.
float PolyMomentOfInertia(const TVector2* vertices, int32_t count, float mass) {
    float s1 = 0, s2 = 0;
    for (int32_t i = 0; i < count; ++i) {
        const TVector2 a = vertices[i], b = vertices[(i + 1) % count];
        const float c = Vec2Cross(b, a);
        s1 += c * (Vec2Dot(a, a) + Vec2Dot(a, b) + Vec2Dot(b, b));
        s2 += c;
    }
    return s2 == 0 ? 0 : mass * s1 / (6 * s2);
}

float PolyEdgeSeparation(const TPoly& poly, TVector2 n, float d) {
    float m = INFINITY;
    for (int32_t i = 0; i < poly.m_v; ++i)
        m = std::min(m, Vec2Dot(n, poly.v[i]) - d);
    return m;
}

int32_t PolyLeastPenetrationAxis(const TPoly& poly, const TEdge* edges, int32_t count, float& sep) {
    int32_t best = -1;
    for (int32_t k = 0; k < count; ++k) {
        const float s = PolyEdgeSeparation(poly, edges[k].n, edges[k].d);
        // One edge with all corners outside proves a gap. Otherwise the separation nearest 0 wins:
        // of -8 and -3, -3.
        if (s > 0) return -1;
        if (best < 0 || s > sep) {
            best = k;
            sep = s;
        }
    }
    return best;
}

bool PolyContainsPoint(const TPoly& poly, TVector2 point) {
    for (int32_t i = 0; i < poly.m_v; ++i)
        if (Vec2Dot(poly.ed[i].n, point) - poly.ed[i].d > 0) return false;
    return true;
}

namespace {

void VertexContact(TPoly& a, TPoly& b, TVector2 p, TVector2 n, float k) {
    TBody &ba = *a.Body, &bb = *b.Body;
    TContact c{p, n, Vec2Sub(p, ba.position), Vec2Sub(p, bb.position), k};
    const float s = ba._static ? 0.f : (bb._static ? 1.f : 0.5f);
    // n points from a to b. The corners are not renewed here, so the whole pass works on one set
    // of them.
    ba.position = Vec2Sub(ba.position, Vec2Scale(n, s * k));
    bb.position = Vec2Add(bb.position, Vec2Scale(n, (1 - s) * k));
    ResolveContact(ba, bb, c);
}

} // namespace

void PolyFindContacts(TPoly& a, TPoly& b, TVector2 n, float depth) {
    // A tenth of the depth per corner: an overlap of 3 shifts by 0.3, shared equally when neither
    // body is static.
    const float k = std::fabs(depth) * 0.1f;
    for (int32_t i = 0; i < a.m_v; ++i)
        if (PolyContainsPoint(b, a.v[i])) VertexContact(a, b, a.v[i], n, k);
    for (int32_t i = 0; i < b.m_v; ++i)
        if (PolyContainsPoint(a, b.v[i])) VertexContact(a, b, b.v[i], n, k);
}

bool PolyCollide(TPoly& a, TPoly& b) {
    float sa = 0, sb = 0;
    const int32_t ia = PolyLeastPenetrationAxis(b, a.ed, a.m_v, sa);
    if (ia < 0) return false;
    const int32_t ib = PolyLeastPenetrationAxis(a, b.ed, b.m_v, sb);
    if (ib < 0) return false;
    // The shallower overlap is the shorter way out; b's normal is reversed to keep the direction
    // from a to b.
    if (sa > sb)
        PolyFindContacts(a, b, a.ed[ia].n, sa);
    else
        PolyFindContacts(a, b, Vec2Neg(b.ed[ib].n), sb);
    return true;
}

} // namespace tarvo
