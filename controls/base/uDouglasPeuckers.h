#pragma once
// Polyline simplification: keeps the first and the last point and,
// recursively, every point farther than a tolerance from the segment joining
// the kept points around it (distance to the segment, not to the line).
// Plain procedures without state; any thread.
#include <cstdint>

#include "core/base/uPointTypes.h"

namespace tarvo {

// Writes the kept points of Orig[0..N) into Simple (room for N points), in
// input order, and returns their number: 0 for fewer than two points.
int32_t SimplifyPolyline(const TPointF* Orig, int32_t N, TPointF* Simple, float Tol);

} // namespace tarvo
