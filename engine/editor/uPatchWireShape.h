#pragma once
// The line a wire takes on the patch view, from its outlet to its inlet:
// straight, or a curve that leaves the outlet and enters the inlet
// horizontally. Drawing and hit testing use the same points.
#include <vector>

#include "core/base/uPointTypes.h"

namespace tarvo {

class TPathData;

struct TWireShape {
    TPointF A; // outlet end
    TPointF B; // inlet end
    bool Curve = false;
};

// The wire as a polyline (two points when straight).
std::vector<TPointF> WirePoints(const TWireShape& S);
void WirePath(const TWireShape& S, TPathData& Out);
// Shortest distance from P to the wire.
float DistanceToWire(const TWireShape& S, const TPointF& P);

} // namespace tarvo
