#pragma once
// The arctangent of blocks of floats, eight or four at a time: within 2 ulp
// of the C library's atanf over the whole float range (odd, atan(+-inf) is
// +-pi/2 in float, NaN stays NaN, tiny values come back unchanged). Every
// element gets the same bits whatever its place in the block and whatever the
// processor's width, so a block and ArcTangent of one value agree.
#include <cstdint>

namespace tarvo {

float ArcTangent(float x);

// dst[i] = post * ArcTangent(src[i] * pre), each product rounded to float.
// src and dst are the same array or do not overlap. Real-time safe.
void ScaledArcTangent(const float* src, float* dst, float pre, float post, int32_t len);

} // namespace tarvo
