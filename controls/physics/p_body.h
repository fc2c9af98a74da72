#pragma once
// Rigid bodies: explicit Euler integration and one-pass contact impulses.
// A body of infinite mass or inertia (the panel's walls) is never moved by an
// impulse: its inverse mass is taken as 0 explicitly.
#include <cstdint>
#include <memory>
#include <vector>

#include "controls/physics/p_poly.h"

namespace tarvo {

struct TShape {
    uint8_t _type = 0; // 0: polygon, the only kind
    std::unique_ptr<TPoly> shape;
};

struct TBody {
    TVector2 position, velocity;
    float angle = 0; // radians, positive turns x towards y
    float w = 0;     // radians per second
    float m = 0, i = 0, f = 0, e = 0;
    bool _static = false;
    std::vector<TShape> shapes;
    TVector2 OriginalPosition;
};

struct TContact {
    TVector2 p, n, r1, r2;
    float Depth = 0;
};
using PContact = TContact*;

// 1/x, and 0 for an infinite x.
float InverseOf(float x);
void BodyIntegrate(TBody& body, TVector2 acceleration, float dt);
void BodyApplyImpulse(TBody& body, TVector2 impulse, TVector2 r);
void ResolveContact(TBody& b1, TBody& b2, const TContact& c);
// 0 when no shape of a overlaps one of b, else 1 + the index of the last
// shape of b that did.
int32_t BodiesCollide(TBody& a, TBody& b);

} // namespace tarvo
