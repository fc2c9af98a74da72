#pragma once
// Polyline simplification: keeps the first and the last point and every
// point farther than a tolerance from the segment joining the kept points
// around it (distance to the segment, not to the line), span by span on a
// stack of its own rather than by recursion. 32-bit floats, squared
// distances; ties keep the earlier point. No state; any thread.
#include <cstdint>

#include "core/base/uPointTypes.h"

namespace tarvo {

// Writes the kept points of Orig[0..N) into Simple (room for N points), in
// input order, and returns their number: 0 for fewer than two points.
int32_t SimplifyPolyline(const TPointF* Orig, int32_t N, TPointF* Simple, float Tol);

} // namespace tarvo
