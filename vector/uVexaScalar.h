#pragma once
// Scalar helpers shared by the vector library and the program's built-in block
// routines, so that both convert the same way at the edges of the ranges.
#include <cstdint>

namespace tarvo::vexa {

// Float to signed 32-bit integer, truncating toward zero, without undefined
// behaviour: values at or above 2^31 give INT32_MAX, values below -2^31 give
// INT32_MIN, NaN gives 0.
inline int32_t TruncSatInt32(float t) {
    if (t != t) return 0;
    if (t >= 2147483648.0f) return INT32_MAX;
    if (t < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(t);
}

// The signed 32-bit value s whose upper 24 bits are the packed little-endian
// 24-bit sample at b (lowest 8 bits zero).
inline int32_t Int24Upper(const uint8_t* b) {
    return static_cast<int32_t>((static_cast<uint32_t>(b[0]) << 8) | (static_cast<uint32_t>(b[1]) << 16) |
                                (static_cast<uint32_t>(b[2]) << 24));
}

} // namespace tarvo::vexa
