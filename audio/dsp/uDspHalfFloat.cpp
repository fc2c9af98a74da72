/*
 * Fills the half-float conversion tables during compilation. Widening adds a mantissa and an
 * exponent entry; narrowing adds a base to the shifted mantissa, both picked by the float's sign
 * and exponent.
 */
#include "audio/dsp/uDspHalfFloat.h"

namespace tarvo::dsp {

namespace {

// Turns subnormal i into a normal float: i = 1 takes ten shifts and gives exponent field 113 − 10
// = 103, or 2^-24. i must not be 0, or the loop never ends.
constexpr uint32_t NormaliseHalfMantissa(uint32_t i) {
    uint32_t m = i << 13, e = 0;
    while (!(m & 0x00800000u)) {
        e -= 0x00800000u;
        m <<= 1;
    }
    m &= ~0x00800000u;
    e += 0x38800000u;
    return m | e;
}

constexpr THalfTables BuildHalfTables() {
    THalfTables t{};
    t.Mantissa[0] = 0;
    for (uint32_t i = 1; i < 1024; ++i)
        t.Mantissa[i] = NormaliseHalfMantissa(i);
    for (uint32_t i = 1024; i < 2048; ++i)
        t.Mantissa[i] = 0x38000000u + ((i - 1024) << 13);

    t.Exponent[0] = 0;
    for (uint32_t i = 1; i <= 30; ++i)
        t.Exponent[i] = i << 23;
    // Added to the mantissa entry's 0x38000000, this gives exponent field 255.
    t.Exponent[31] = 0x47800000u;
    t.Exponent[32] = 0x80000000u;
    for (uint32_t i = 33; i <= 62; ++i)
        t.Exponent[i] = 0x80000000u + ((i - 32) << 23);
    t.Exponent[63] = 0xC7800000u;

    for (uint32_t i = 0; i < 64; ++i)
        t.Offset[i] = (i == 0 || i == 32) ? 0 : 1024;

    for (int i = 0; i < 256; ++i) {
        const int e = i - 127;
        uint16_t base;
        uint8_t shift;
        if (e < -24) {
            base = 0x0000;
            shift = 24;
        } else if (e < -14) {
            // Subnormal halves: e = −15 gives base 0x200 and shift 14.
            base = uint16_t(0x0400 >> (-e - 14));
            shift = uint8_t(-e - 1);
        } else if (e <= 15) {
            base = uint16_t((e + 15) << 10);
            shift = 13;
        } else if (e < 128) {
            base = 0x7C00;
            shift = 24;
        } else {
            base = 0x7C00;
            shift = 13;
        }
        t.Base[size_t(i)] = base;
        t.Base[size_t(i | 0x100)] = uint16_t(base | 0x8000);
        t.Shift[size_t(i)] = shift;
        t.Shift[size_t(i | 0x100)] = shift;
    }
    return t;
}

} // namespace

constinit const THalfTables HalfTables = BuildHalfTables();

} // namespace tarvo::dsp
