#pragma once
// Polyline simplification: keeps the first and the last point and every point
// farther than a tolerance from the segment joining the kept points around
// it (distance to the segment, not to its line). 32-bit float arithmetic,
// squared distances against the squared tolerance; ties keep the earlier
// point. No state: any thread.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/base/uPointTypes.h"

namespace tarvo {

// Fills ASimple with the kept points of AOrig in input order and returns
// their count (0 for fewer than two points). ASimple must hold AOrig.size()
// points; when it is shorter nothing is written and the result is 0.
// Spans are walked with a stack of their own, so a long curve never deepens
// the call stack.
int32_t SimplifyPolyline(std::span<const TPointF> AOrig, std::span<TPointF> ASimple, float ATol);

// Marks (AMarker[i] = 1) the points to keep strictly between AFirst and
// ALast, AFirst < ALast < APoints.size() = AMarker.size().
void SimplifyPolylineSpan(float ATol2, std::span<const TPointF> APoints, std::span<uint8_t> AMarker,
                          size_t AFirst, size_t ALast);

} // namespace tarvo
