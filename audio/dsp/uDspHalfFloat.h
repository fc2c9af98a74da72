#pragma once
// 16-bit (half) floats: sign bit 15, five exponent bits (bias 15), ten
// mantissa bits. The conversions are table lookups, real-time safe; the tables
// are built at compile time.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace tarvo::dsp {

using THalfFloat = uint16_t;
using PDAVHalfFloatFixedArray = THalfFloat*;

struct THalfTables {
    std::array<uint32_t, 2048> Mantissa;
    std::array<uint32_t, 64> Exponent;
    std::array<uint16_t, 64> Offset;
    std::array<uint16_t, 512> Base;
    std::array<uint8_t, 512> Shift;
};
extern const THalfTables HalfTables;

// Exact for every half value.
inline float HalfToSingle(THalfFloat Value) {
    const uint32_t e = Value >> 10;
    return std::bit_cast<float>(HalfTables.Mantissa[HalfTables.Offset[e] + (Value & 0x3FFu)] +
                                HalfTables.Exponent[e]);
}

// Truncates the dropped mantissa bits; overflow gives infinity, NaN stays NaN.
inline THalfFloat SingleToHalf(float Value) {
    const uint32_t bits = std::bit_cast<uint32_t>(Value);
    const uint32_t i = (bits >> 23) & 0x1FFu;
    return static_cast<THalfFloat>(HalfTables.Base[i] + ((bits & 0x007FFFFFu) >> HalfTables.Shift[i]));
}

// Without tables: right only where the half is a normal number (magnitudes
// 2^-14 .. 65504); other magnitudes, zero included, wrap the exponent.
inline THalfFloat SingleToHalfFast(float Value) {
    const uint32_t bits = std::bit_cast<uint32_t>(Value);
    return static_cast<THalfFloat>(((bits >> 16) & 0x8000u) | ((((bits & 0x7F800000u) - 0x38000000u) >> 13) & 0x7C00u) |
                                   ((bits >> 13) & 0x03FFu));
}

} // namespace tarvo::dsp
