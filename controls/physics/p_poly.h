#pragma once
// Convex polygon shapes and the polygon-against-polygon collision: a
// separating-axis test whose contacts are the vertices of each polygon that
// lie inside the other. No state beyond the shapes; a test allocates nothing.
#include <cstdint>

#include "controls/physics/p_math.h"

namespace tarvo {

struct TBody;
using PBody = TBody*;

// One edge in half-plane form: dot(n, q) = d on the edge line, <= d inside.
struct TEdge {
    TVector2 n;
    float d = 0;
};
using PEdge = TEdge*;

inline constexpr int32_t MaxPolyVertices = 20;

struct TPoly {
    TVector2 v[MaxPolyVertices];      // world vertices (PolyUpdate)
    TVector2 v_base[MaxPolyVertices]; // relative to the body's position, unrotated
    TEdge ed[MaxPolyVertices];        // world edges
    TEdge ed_base[MaxPolyVertices];   // body-local edges
    int32_t m_v = 0;
    TVector2 rot{1, 0};
    PBody Body = nullptr;
};
using PPoly = TPoly*;

// Builds a polygon of body from count body-local vertices (listed so that the
// left-hand perpendicular of each edge points outwards), appends it to the
// body's shapes and places it. Fewer than 3 or more than 20 vertices make no
// shape. Returns the polygon, or null.
PPoly PolyCreate(TBody& body, const TVector2* vertices, int32_t count);
void PolyUpdate(TPoly& poly);
float PolyMomentOfInertia(const TVector2* vertices, int32_t count, float mass);
float PolyEdgeSeparation(const TPoly& poly, TVector2 n, float d);
// The index of the edge of edges along which poly penetrates least, and that
// separation (<= 0); -1 when some edge separates them.
int32_t PolyLeastPenetrationAxis(const TPoly& poly, const TEdge* edges, int32_t count, float& sep);
bool PolyContainsPoint(const TPoly& poly, TVector2 point);
// Pushes the bodies apart and applies one impulse for every vertex contact.
void PolyFindContacts(TPoly& a, TPoly& b, TVector2 n, float depth);
// Whether the polygons overlap (touching counts); when they do, positions are
// already corrected and the impulses applied.
bool PolyCollide(TPoly& a, TPoly& b);

} // namespace tarvo
