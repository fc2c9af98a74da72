/*
 * Gives the physics code its vector arithmetic, by value and without state. With y downwards, a
 * positive angle or cross product turns from x towards y, which is clockwise on screen.
 */
#pragma once
// Plane vectors of the physics engine: x to the right, y downwards, pixels.
#include <cmath>

namespace tarvo {

struct TVector2 {
    float x = 0, y = 0;
    bool operator==(const TVector2&) const = default;
};
using PVector2 = TVector2*;

inline TVector2 Vec2(float x, float y) {
    return {x, y};
}
inline TVector2 Vec2Add(TVector2 a, TVector2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline TVector2 Vec2Sub(TVector2 a, TVector2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline TVector2 Vec2Scale(TVector2 a, float s) {
    return {s * a.x, s * a.y};
}
inline TVector2 Vec2Div(TVector2 a, float s) {
    return {a.x / s, a.y / s};
}
// A quarter turn from x towards y: (1, 0) becomes (0, 1).
inline TVector2 Vec2Perp(TVector2 a) {
    return {-a.y, a.x};
}
inline TVector2 Vec2Neg(TVector2 a) {
    return {-a.x, -a.y};
}
inline float Vec2Dot(TVector2 a, TVector2 b) {
    return a.x * b.x + a.y * b.y;
}
inline float Vec2Cross(TVector2 a, TVector2 b) {
    return a.x * b.y - a.y * b.x;
}
// r = (cos, sin) of the angle.
inline TVector2 Vec2Rotate(TVector2 a, TVector2 r) {
    return {a.x * r.x - a.y * r.y, a.x * r.y + a.y * r.x};
}
inline TVector2 Vec2Normalize(TVector2 a) {
    // A vector of almost no length gives zero instead of a division by zero, as when PolyCreate
    // gets two equal corners.
    if (std::fabs(a.x) < 0.0001f && std::fabs(a.y) <= 0.0001f) return {0, 0};
    return Vec2Div(a, std::sqrt(a.x * a.x + a.y * a.y));
}

} // namespace tarvo
