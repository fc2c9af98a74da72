// The numeric helpers: half floats (all 65,536 through HalfToSingle and
// back), Hermite interpolation, modulo and wrap-around, complex arithmetic,
// vectors, window blanking and the fast approximations (each within its own
// error; the two-term tangent is evaluated beyond its range in the octant
// that rounding gives around π/4 and is off there by up to 5%).
#include "audio/dsp/uDspComplex.h"
#include "audio/dsp/uDspHalfFloat.h"
#include "audio/dsp/uDspMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

using namespace tarvo::dsp;

namespace {

// Every half is exact as a Single, and converts back to itself: NaNs keep
// their top mantissa bits (so they stay NaN with the same payload).
TEST(DspHalfFloat, EveryHalfConvertsExactlyAndBack) {
    // The counter is 32 bits wide because a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would never end.
    for (uint32_t h = 0; h <= 0xFFFF; ++h) {
        const float f = HalfToSingle(THalfFloat(h));
        const uint32_t exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
        const double sign = (h & 0x8000) ? -1 : 1;
        if (exponent == 31) {
            EXPECT_TRUE(mantissa ? std::isnan(f) : std::isinf(f)) << h;
        } else {
            // With exponent 0 the value is the mantissa times 2^-24; otherwise the implicit bit
            // adds 1024. For 0x3C00 the exponent is 15 and the mantissa 0, so 1024 * 2^-10 = 1.
            const double expected = exponent == 0 ? sign * std::ldexp(double(mantissa), -24)
                                                  : sign * std::ldexp(1024.0 + mantissa, int(exponent) - 25);
            ASSERT_EQ(double(f), expected) << std::hex << h;
            // 0.0 == -0.0 holds, so only the sign bit tells 0x8000 from 0x0000.
            ASSERT_EQ(std::signbit(f), bool(h & 0x8000)) << std::hex << h;
        }
        ASSERT_EQ(SingleToHalf(f), h) << std::hex << h;
    }
}

TEST(DspHalfFloat, NamedValues) {
    EXPECT_EQ(HalfToSingle(0x3C00), 1.0f);
    EXPECT_EQ(HalfToSingle(0xC000), -2.0f);
    EXPECT_EQ(HalfToSingle(0x7C00), INFINITY);
    EXPECT_EQ(HalfToSingle(0x0001), std::ldexp(1.0f, -24));
    // The bits are compared because an EXPECT_EQ with -0.0f would accept +0 as well.
    EXPECT_EQ(std::bit_cast<uint32_t>(HalfToSingle(0x8000)), 0x80000000u);

    EXPECT_EQ(SingleToHalf(1.0f), 0x3C00);
    // The largest finite half: (1024 + 1023) * 2^5 = 65504. The next power of two, 65536, becomes
    // infinity.
    EXPECT_EQ(SingleToHalf(65504.0f), 0x7BFF);
    EXPECT_EQ(SingleToHalf(65536.0f), 0x7C00);
    EXPECT_EQ(SingleToHalf(std::ldexp(1.0f, -25)), 0x0000);
    EXPECT_EQ(SingleToHalf(1.0f + std::ldexp(1.0f, -11)), 0x3C00); // truncated
    EXPECT_EQ(SingleToHalf(-INFINITY), 0xFC00);

    EXPECT_EQ(SingleToHalfFast(1.0f), 0x3C00);
    EXPECT_EQ(SingleToHalfFast(-0.5f), 0xB800);
    // 0x4000 reads back as 2.0, so a caller has to keep zero away from the fast form.
    EXPECT_EQ(SingleToHalfFast(0.0f), 0x4000); // outside its range, as documented
    // The first and last values are the ends of the normal range, 2^-14 and 65504; from one to the
    // other both conversions must agree.
    for (float v : {0.000061035156f, 0.3f, 1.5f, -1000.25f, 65504.0f})
        EXPECT_EQ(SingleToHalfFast(v), SingleToHalf(v)) << v;
}

TEST(DspNumerics, HermiteInterpolation) {
    const float p[4] = {0, 1, 2, 3};
    EXPECT_EQ(Hermite4Point32(0.5f, p), 1.5f);
    const float q[4] = {0.3f, -0.7f, 2.25f, 1.1f};
    // The fraction runs from the second point to the third: 0 gives q[1] exactly, 1 gives q[2] up
    // to rounding. The outer two points only shape the curve.
    EXPECT_EQ(Hermite4Point32(0, q), q[1]);
    EXPECT_FLOAT_EQ(Hermite4Point32(1, q), q[2]);
    const double d[4] = {0.3, -0.7, 2.25, 1.1};
    EXPECT_EQ(Hermite4Point64(0, d), d[1]);
    EXPECT_NEAR(Hermite4Point64(1, d), d[2], 1e-15);
    // A quadratic through the four points is reproduced between them.
    const double c[4] = {1, 0, 1, 4}; // x² at -1, 0, 1, 2
    EXPECT_NEAR(Hermite4Point64(0.5, c), 0.25, 1e-15);
}

TEST(DspNumerics, ModuloAndWrap) {
    // An exact multiple may give B instead of 0: 4 mod 2 is 0, but 6 mod 2 is 2. The values fit a
    // quotient of A / B - 0.5 rounded to nearest, ties to even: 1.5 goes to 2 and leaves 0, 2.5
    // also goes to 2 and leaves 2.
    struct {
        float A, B, Expected;
    } modulo[] = {{7, 2, 1}, {4, 2, 0}, {6, 2, 2}, {3, 1, 1}, {-1, 4, 3}, {7.5f, 2, 1.5f}};
    for (const auto& m : modulo)
        EXPECT_EQ(FloatModulo32(m.A, m.B), m.Expected) << m.A << " mod " << m.B;

    struct {
        // Upper itself wraps to 0, so it is never a result, and values more than one length away,
        // such as 17 and -16, are brought back too.
        int32_t Value, Upper, Expected;
    } wrap[] = {{-3, 8, 5}, {17, 8, 1}, {8, 8, 0}, {0, 8, 0}, {7, 8, 7}, {-16, 8, 0}};
    for (const auto& w : wrap) {
        int32_t v = w.Value;
        WrapIndex(v, w.Upper, 0);
        EXPECT_EQ(v, w.Expected) << w.Value;
    }
    EXPECT_EQ(RoundLog2(1024), 10);
    EXPECT_EQ(RoundLog2(1), 0);
    EXPECT_EQ(RoundLog2(3), 2); // log2 3 = 1.58
}

TEST(DspNumerics, ComplexArithmetic) {
    const TComplex64 a{3, 4}, b{1, -2};
    EXPECT_EQ(-a, (TComplex64{-3, -4}));
    EXPECT_EQ(a.Magnitude(), 5);
    // Squaring the parts directly would give 1e600, beyond the range of a double.
    EXPECT_EQ((TComplex64{1e300, 1e300}).Magnitude(), std::sqrt(2.0) * 1e300); // no overflow
    EXPECT_EQ(a * b, (TComplex64{11, -2}));
    const TComplex64 q = (a * b) / b;
    EXPECT_NEAR(q.Re, 3, 1e-15);
    EXPECT_NEAR(q.Im, 4, 1e-15);
    // A NaN part makes two values neither equal nor unequal.
    const TComplex32 n{NAN, 1}, m{NAN, 1};
    EXPECT_FALSE(n == m);
    EXPECT_FALSE(n != m);
    // The imaginary parts 1 and 2 differ, and that is enough for !=. So != can't be written as the
    // negation of ==, which would also call n and m unequal.
    EXPECT_TRUE((TComplex32{NAN, 1}) != (TComplex32{NAN, 2}));

    TComplex64 s{0.5, -1.5};
    const TComplex64 t{0.8, 0.6};
    // Taken before the call, which overwrites s. The length of t is 1 (0.64 + 0.36), so the
    // product keeps its size.
    const TComplex64 expected = s * t * t;
    ComplexMultiplyBySquareInPlace64(s, t);
    EXPECT_NEAR(s.Re, expected.Re, 1e-15);
    EXPECT_NEAR(s.Im, expected.Im, 1e-15);
    const TComplex64 e = TComplex64::Euler(M_PI / 3);
    EXPECT_NEAR(e.Re, 0.5, 1e-15);
    EXPECT_NEAR(e.Im, std::sqrt(3.0) / 2, 1e-15);
}

TEST(DspNumerics, SpectrumMultiplyKeepsDcAndNyquistApart) {
    // Element 0 packs two real values, which multiply part by part: 2 * 5 = 10 and 3 * 7 = 21. A
    // complex product would give 10 - 21 = -11 as its real part. The other elements are ordinary
    // complex numbers: (1 + i)(2 - i) = 3 + i.
    TComplex32 buffer[3] = {{2, 3}, {1, 1}, {0, 2}};
    const TComplex32 filter[3] = {{5, 7}, {2, -1}, {1, 1}};
    TComplex32 out[3];
    ComplexBlockMultiply32(buffer, filter, 1, out);
    EXPECT_EQ(out[0], (TComplex32{10, 21}));
    ComplexBlockMultiplyInPlace32(buffer, filter, 3);
    EXPECT_EQ(buffer[0], (TComplex32{10, 21}));
    EXPECT_EQ(buffer[1], (TComplex32{3, 1}));
    EXPECT_EQ(buffer[2], (TComplex32{-2, 2}));
}

TEST(DspNumerics, VectorsAndWindows) {
    const float v[4] = {1, -2, 3, 0.5f};
    const TDAVMatrix32 identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    float r[4];
    VectorTimesMatrix4(v, identity, r);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r[i], v[i]);
    const TDAVMatrix32 m = {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}}; // row i feeds column i+1
    // The vector is a row on the left: r[j] sums v[i] * m[i][j], so v[3] = 0.5 lands in r[0]. A
    // transposed product would put v[1] = -2 there.
    VectorTimesMatrix4(v, m, r);
    EXPECT_EQ(r[0], 0.5f);
    EXPECT_EQ(r[1], 1.0f);
    EXPECT_EQ(DotProduct4(v, v), 14.25f);

    auto window = [](int32_t Start, int32_t End) {
        float d[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        ZeroOutsideWindow32(d, Start, End, 8);
        std::string s;
        for (float x : d)
            s += x ? '1' : '0';
        return s;
    };
    // Both ends are kept, so 2 to 5 leaves four samples. A start above the end wraps round the
    // buffer (6, 7, 0, 1), and equal ends leave everything untouched rather than a single sample.
    EXPECT_EQ(window(2, 5), "00111100");
    EXPECT_EQ(window(6, 1), "11000011");
    EXPECT_EQ(window(3, 3), "11111111");
}

TEST(DspNumerics, FastApproximationsStayCloseToTheLibrary) {
    // Stops short of π/2, where the tangent has its pole; the bounds are relative because the
    // tangent grows steeply towards it.
    for (double x = 0.01; x < 1.5; x += 0.01) {
        EXPECT_NEAR(FastTangent64(x), std::tan(x), 5e-5 * std::tan(x)) << x;
        EXPECT_NEAR(FastTangent32(x), std::tan(x), 0.06 * std::tan(x)) << x;
    }
    // A whole turn passes through every quadrant. The bounds are absolute, since a relative one
    // would shrink to nothing at the cosine's zeros.
    for (double w = 0; w < 2 * M_PI; w += 0.01) {
        EXPECT_NEAR(FastCosine3(w), std::cos(w), 1e-3) << w;
        EXPECT_NEAR(FastCosine4(w), std::cos(w), 1e-5) << w;
    }
    // log2(1) is 0, so the logarithms need an absolute bound, while the square root gets a
    // relative one.
    for (float x : {0.001f, 0.5f, 1.0f, 3.0f, 1000.0f}) {
        EXPECT_NEAR(FastLog2Terms3(x), std::log2(x), 6e-3) << x;
        EXPECT_NEAR(FastLog2Terms4(x), std::log2(x), 6e-3) << x;
        EXPECT_NEAR(FastSqrt64(x), std::sqrt(x), 0.03 * std::sqrt(x)) << x;
    }
    // Negative, fractional and whole exponents; the bound scales with the result, about 0.2 at
    // 2^10 = 1024.
    for (float x : {-3.5f, -0.2f, 0.0f, 0.4f, 2.5f, 10.0f})
        EXPECT_NEAR(FastPower2(x), std::exp2(x), 2e-4 * std::exp2(x)) << x;
}

} // namespace
