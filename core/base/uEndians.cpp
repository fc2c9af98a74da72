/*
 * Reverses byte order in place and decodes 80-bit floats. The public names are constant pointers
 * to a few private routines that exchange bytes from the outside in. They work byte by byte, so a
 * value may sit at any alignment, and a second call restores the original bytes.
 * ExtendedBEToDouble stands apart: it assembles its value by shifts and leaves its input
 * unchanged.
 */
#include "core/base/uEndians.h"

#include <cmath>
#include <utility>

namespace tarvo {

namespace {

void Swap16(void* p) {
    auto* b = static_cast<uint8_t*>(p);
    std::swap(b[0], b[1]);
}

void Swap32(void* p) {
    auto* b = static_cast<uint8_t*>(p);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
}

void Swap64(void* p) {
    auto* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < 4; ++i)
        std::swap(b[i], b[7 - i]);
}

void Swap80(void* p) {
    auto* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < 5; ++i)
        std::swap(b[i], b[9 - i]);
}

void SwapA16(void* p, int32_t n) {
    auto* b = static_cast<uint8_t*>(p);
    for (int32_t i = 0; i < n; ++i, b += 2)
        std::swap(b[0], b[1]);
}

// The middle byte of each element keeps its place, and b advances by 3 because the samples are
// packed without padding.
void SwapA24(void* p, int32_t n) {
    auto* b = static_cast<uint8_t*>(p);
    for (int32_t i = 0; i < n; ++i, b += 3)
        std::swap(b[0], b[2]);
}

void SwapA32(void* p, int32_t n) {
    auto* b = static_cast<uint8_t*>(p);
    for (int32_t i = 0; i < n; ++i, b += 4) {
        std::swap(b[0], b[3]);
        std::swap(b[1], b[2]);
    }
}

} // namespace

TSwapProc const SwapWord = &Swap16;
TSwapProc const SwapSmallInt = &Swap16;
TSwapProc const SwapLongWord = &Swap32;
TSwapProc const SwapLongInt = &Swap32;
TSwapProc const SwapSingle = &Swap32;
TSwapProc const SwapInt64 = &Swap64;
TSwapProc const SwapDouble = &Swap64;
TSwapProc const SwapExtended = &Swap80;
TSwapArrayProc const SwapArray16 = &SwapA16;
TSwapArrayProc const SwapArray24 = &SwapA24;
TSwapArrayProc const SwapArray32 = &SwapA32;

// Example: bytes 40 0E AC 44 and six zeros give exponent 0x400E = 16398 and mantissa 0xAC44 *
// 2^48; the scale is 2^(16398 - 16383 - 63) = 2^-48, so the result is 0xAC44 = 44100.
double ExtendedBEToDouble(const uint8_t* p) {
    const int sign = p[0] & 0x80 ? -1 : 1;
    const int exponent = (p[0] & 0x7F) << 8 | p[1];
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = mantissa << 8 | p[2 + i];
    if (exponent == 0x7FFF) return 0;
    if (exponent == 0 && mantissa == 0) return 0;
    // The mantissa carries its integer bit explicitly: value = m * 2^(e - 16383 - 63).
    return sign * std::ldexp(double(mantissa), exponent - 16383 - 63);
}

} // namespace tarvo
