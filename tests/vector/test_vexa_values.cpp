// Exact values of the contract in every build, and the differences that the
// built-in loops keep on purpose, each tested on both sides.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "primitives/uBlockRoutines.h"
#include "tests/vector/vexa_builds.h"

using namespace tarvo;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// The sign bit has to be read separately because -0.0f == 0.0f is true.
bool PositiveZero(float x) {
    return x == 0.0f && !std::signbit(x);
}

// Lanes() knows two names and gives 16 for any other, so a further build of a different width
// needs its own case. Sizes are derived from it: 2 * Lanes() + 3 is 11, 19 or 35, two full groups
// and three elements more.
class VexaValuesTest : public vexatest::TBuildTest {
  protected:
    // The lane groups of the build, so that values land in both the vector
    // part and the scalar tail.
    int32_t Lanes() const { return GetParam() == "SSE42" ? 4 : GetParam() == "AVX" ? 8 : 16; }
};

TEST_P(VexaValuesTest, OperandOrderOfSubtractionAndDivision) {
    // 37 is 9 groups of 4 plus 1, 4 groups of 8 plus 5, or 2 groups of 16 plus 5, so groups and
    // tail both occur. 6 and 3 give different results when swapped: -3 against 3, and 2 against
    // 0.5.
    std::vector<float> a(37, 6.0f), c(37, 3.0f), d(37);
    b.SUB3(a.data(), c.data(), d.data(), 37);
    for (float x : d)
        EXPECT_EQ(x, -3.0f); // second minus first
    b.DIV3(a.data(), c.data(), d.data(), 37);
    for (float x : d)
        EXPECT_NEAR(x, 2.0f, 2e-6f); // first over second
    // The destination is an operand of DIV2 and is overwritten by it, so it is set back to 3
    // before this call and again before SUB2.
    d = c;
    b.DIV2(a.data(), d.data(), 37);
    for (float x : d)
        EXPECT_NEAR(x, 2.0f, 2e-6f); // source over destination
    d = c;
    b.SUB2(a.data(), d.data(), 37);
    for (float x : d)
        EXPECT_EQ(x, -3.0f); // destination minus source
}

// Division by zero raises nothing. Elements divided exactly become signed
// infinities (zeros NaN); the refined-estimate groups of the SSE4.2 build NaN.
TEST_P(VexaValuesTest, DivisionByZeroAndTheSse42ReciprocalGroups) {
    for (int32_t n : {7, 9, 17}) {
        std::vector<float> x(static_cast<size_t>(n), 2.0f);
        // A negative first element checks the sign of the infinity, and the zero at the end gives
        // 0 times infinity, which is NaN.
        x[0] = -2.0f;
        x[static_cast<size_t>(n) - 1] = 0.0f;
        b.DIV1(0.0f, x.data(), n);
        // For n = 9 this is 8 and for n = 17 it is 16, while n = 7 has no estimated part. In those
        // groups the estimate for 0 is infinite, and refining it multiplies 0 by infinity. With n
        // = 9 SSE42 thus gives nine NaN, the other builds -inf, seven +inf and a final NaN.
        const int32_t estimated = (GetParam() == "SSE42" && n >= 8) ? (n / 8) * 8 : 0;
        for (int32_t i = 0; i < n; ++i) {
            if (i < estimated)
                EXPECT_TRUE(std::isnan(x[i])) << n << " " << i;
            else if (i == n - 1)
                EXPECT_TRUE(std::isnan(x[i])) << n << " " << i;
            else
                EXPECT_EQ(x[i], i == 0 ? -kInf : kInf) << n << " " << i;
        }
    }
    // Below 8 elements every build multiplies by the exact reciprocal.
    std::vector<float> y = {1, 2, 3, 4, 5, 6, 7};
    // The expected value uses the same rounded 1 / 3 and one multiplication, so it can be compared
    // exactly.
    b.DIV1(3.0f, y.data(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(y[i], static_cast<float>(i + 1) * (1.0f / 3.0f));
    // The built-in loop divides every element.
    std::vector<float> z = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Nine elements, past the length of 8 at which the library may change its method, and the loop
    // still has to match a plain division exactly.
    uVectorDIV1Native(3.0f, z.data(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(z[i], static_cast<float>(i + 1) / 3.0f);
}

TEST_P(VexaValuesTest, SquareRootFlushesTinyMagnitudesInTheLibraryOnly) {
    // 1.0e-39 is subnormal, below the smallest normal float of about 1.18e-38. Its true root,
    // about 3.2e-20, is an ordinary float, so flushing it to 0 is clearly visible.
    const std::vector<float> in = {1.0e-39f, -0.0f, 0.0f, -4.0f, 4.0f};
    // Five values share no factor with 4, 8 or 16, so after Lanes() repetitions each value has
    // stood once in each lane position.
    for (int32_t rep : {1, Lanes()}) { // tail alone, and inside full groups
        std::vector<float> x;
        for (int r = 0; r < rep; ++r)
            x.insert(x.end(), in.begin(), in.end());
        auto y = x;
        b.SQRT1(x.data(), static_cast<int32_t>(x.size()));
        uVectorSQRT1Native(y.data(), static_cast<int32_t>(y.size()));
        for (size_t i = 0; i < x.size(); i += in.size()) {
            // All three become +0, including -0, for which the loop keeps the sign.
            EXPECT_TRUE(PositiveZero(x[i]) && PositiveZero(x[i + 1]) && PositiveZero(x[i + 2]));
            EXPECT_TRUE(std::isnan(x[i + 3]));
            EXPECT_NEAR(x[i + 4], 2.0f, 2e-6f);
            EXPECT_EQ(y[i], std::sqrt(1.0e-39f)); // not flushed
            EXPECT_TRUE(std::signbit(y[i + 1]));  // sqrt(-0) is -0
            EXPECT_TRUE(std::isnan(y[i + 3]));
            EXPECT_EQ(y[i + 4], 2.0f);
        }
    }
}

TEST_P(VexaValuesTest, AbsoluteValueAndClip) {
    // One full group and one element after it. A test of the form x < 0 would leave -0 unchanged,
    // as -0 is not below 0, so the sign bit itself has to be cleared.
    std::vector<float> x(static_cast<size_t>(Lanes() + 1), -0.0f);
    b.ABS1(x.data(), static_cast<int32_t>(x.size()));
    for (float v : x)
        EXPECT_TRUE(PositiveZero(v));
    for (bool lib : {true, false}) {
        std::vector<float> c;
        for (int r = 0; r < Lanes(); ++r)
            c.insert(c.end(), {-3.0f, 0.5f, 7.0f});
        const auto n = static_cast<int32_t>(c.size());
        // Taken before the first clip, which changes c, so that the swapped bounds below see the
        // original values.
        auto m = c;
        lib ? b.CLIP1(c.data(), -1, 1, n) : uVectorCLIP1Native(c.data(), -1, 1, n);
        for (size_t i = 0; i < c.size(); i += 3)
            EXPECT_EQ((std::vector<float>{c[i], c[i + 1], c[i + 2]}),
                      (std::vector<float>{-1.0f, 0.5f, 1.0f}));
        // mi above ma: the library gives mi below mi and ma elsewhere; the loop gives ma.
        lib ? b.CLIP1(m.data(), 2, -2, n) : uVectorCLIP1Native(m.data(), 2, -2, n);
        // Traced for the library: -3 and 0.5 lie below mi = 2 and become 2, and 7 does not, so it
        // becomes ma = -2. The two sides agree on the third value alone.
        for (size_t i = 0; i < m.size(); i += 3) {
            EXPECT_EQ(m[i], lib ? 2.0f : -2.0f);
            EXPECT_EQ(m[i + 1], lib ? 2.0f : -2.0f);
            EXPECT_EQ(m[i + 2], -2.0f);
        }
    }
}

TEST_P(VexaValuesTest, ReductionsOnSmallArraysAndTheirStatedDifferences) {
    // The inputs expose wrong starting values and lost signs: a maximum that began at 0 would
    // never reach -1, and the largest magnitude is negative in both absIn and rmsIn.
    const float maxIn[] = {-3, -1, -2}, minIn[] = {3, 1, 2}, absIn[] = {-5, 1}, rmsIn[] = {0.5f, -0.9f, 0.4f};
    const float half[] = {-0.5f}, mean[] = {1, 2}, ones[] = {1, 1, 1}, four[] = {1, 2, 3, 4};
    EXPECT_EQ(b.MAX(maxIn, 3), -1.0f);
    EXPECT_EQ(b.MIN(minIn, 3), 1.0f);
    EXPECT_EQ(b.MAXABS(absIn, 2), 5.0f);
    EXPECT_EQ(b.MAXABS(half, 1), 0.5f);
    EXPECT_EQ(b.MAXRMS(rmsIn, 3), 0.9f * 0.9f);
    EXPECT_EQ(b.MEAN(mean, 2), 1.5f);
    EXPECT_EQ(b.STDDEV(half, 1), 0.0f);
    EXPECT_EQ(b.STDDEV(ones, 3), 0.0f);
    // The mean is 2.5 and the squared distances add up to 2.25 + 0.25 + 0.25 + 2.25 = 5. Division
    // by n - 1 = 3, not by 4, gives 1.6667 and the root 1.2909944.
    EXPECT_NEAR(b.STDDEV(four, 4), 1.2909944f, 2e-6f);
    EXPECT_EQ(uVectorMAXNative(maxIn, 3), -1.0f);
    EXPECT_EQ(uVectorMAXRMSNative(rmsIn, 3), 0.9f * 0.9f);
    EXPECT_EQ(uVectorSTDDEVNative(four, 4), std::sqrt(5.0f / 3.0f));
    // All +inf: the library's minimum starts at the largest finite single, the loop's at the first value.
    std::vector<float> inf(static_cast<size_t>(2 * Lanes() + 3), kInf);
    // Run once with 3 elements, fewer than any lane group, and once with two full groups and more,
    // since both paths must start from the same value.
    for (int32_t n : {3, static_cast<int32_t>(inf.size())}) {
        EXPECT_EQ(b.MIN(inf.data(), n), FLT_MAX) << n;
        EXPECT_EQ(uVectorMINNative(inf.data(), n), kInf) << n;
    }
    // Lane sums may differ from the left-to-right sum in the last bits, not more.
    std::vector<float> sixteen = {1e-3f, 1, 1e3f, -7, 0.1f, 0.2f, 0.3f, 1e-4f,
                                  5,     6, 7,    8,  9,    10,   0.7f, 1e-5f};
    // The sum is about 1040.3, where neighbouring floats lie 2^-13, about 1.22e-4, apart. The
    // tolerance therefore admits a difference of one step but not of two.
    EXPECT_NEAR(b.SUM(sixteen.data(), 16), uVectorSUMNative(sixteen.data(), 16), 2e-4f);
}

TEST_P(VexaValuesTest, ConversionEdgeValues) {
    const int32_t L = Lanes();
    // Appends whole copies, so the length stays a multiple of v.size() and the expected pattern
    // can be indexed by remainder. v must not be empty, or the loop would never end.
    auto spread = [&](std::vector<float> v) { // repeated to reach the vector part
        std::vector<float> r;
        while (static_cast<int32_t>(r.size()) < 2 * L)
            r.insert(r.end(), v.begin(), v.end());
        return r;
    };
    // The scale is 2^-15: -32768 maps exactly to -1, and 32767 to 32767 / 32768, just short of +1.
    const int16_t shorts[] = {-32768, 32767};
    float f[2];
    b.Int16ToFloat32(shorts, f, 2);
    EXPECT_EQ(f[0], -1.0f);
    EXPECT_EQ(f[1], 0.999969482421875f);
    const uint8_t packed[] = {0, 0, 0, 0xFF, 0xFF, 0x7F, 0, 0, 0x80};
    float g24[3], n24[3];
    b.Int24ToNormalizedFloat32(packed, g24, 3);
    uVectorInt24ToNormalizedFloat32Native(packed, n24, 3);
    // Library and loop scale slightly differently, yet at these three samples both round to the
    // same float. Exact comparison works here, where the random arrays need a tolerance.
    for (const float* r : {g24, n24}) {
        EXPECT_EQ(r[0], 0x1p-32f); // the half step, not 0
        EXPECT_EQ(r[1], 0.99999988f);
        EXPECT_EQ(r[2], -1.0f);
    }
    const int32_t minInt[] = {INT32_MIN};
    b.Int32ToNormalizedFloat32(minInt, f, 1);
    EXPECT_EQ(f[0], -1.0f);

    // Takes library pointers and built-in loops alike and sizes the output from the input, so the
    // routine gets a full-length destination.
    auto toInt = [](auto routine, const std::vector<float>& in) {
        std::vector<int32_t> out(in.size());
        routine(in.data(), out.data(), static_cast<int32_t>(in.size()));
        return out;
    };
    auto expectPattern = [](const std::vector<int32_t>& got, std::vector<int32_t> pattern, const char* what) {
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], pattern[i % pattern.size()]) << what << " at " << i;
    };
    // 0.5 * 2^31 is 1073741824, which is exact in both directions of the sign.
    expectPattern(toInt(b.NormalizedFloat32ToInt32, spread({0.5f, -0.5f})), {1073741824, -1073741824},
                  "norm");
    expectPattern(toInt(b.Float32ToInt32Trunc, spread({-2.7f, 2.7f})), {-2, 2}, "trunc");
    // Half away from zero in the library, half to even in the loop.
    expectPattern(toInt(b.Float32ToInt32Round, spread({-2.7f, 2.5f, 1.4999999f, -2.5f, 0.49999997f, 0.5f})),
                  {-3, 3, 1, -3, 0, 1}, "round lib");
    // The loop sends 2.5 to 2, -2.5 to -2 and 0.5 to 0, while the library gives 3, -3 and 1.
    // 0.49999997 must become 0 on both sides: adding 0.5 and truncating would fail, since the
    // float sum already rounds up to 1.0.
    expectPattern(
        toInt(uVectorFloat32ToInt32RoundNative, spread({-2.7f, 2.5f, 1.4999999f, -2.5f, 0.49999997f, 0.5f})),
        {-3, 2, 1, -2, 0, 0}, "round loop");
}

// Out-of-range values saturate and NaN gives 0, in the lanes, the tails and
// the loops alike, instead of the undefined conversion.
TEST_P(VexaValuesTest, FloatToIntegerSaturatesOutOfRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> in;
    while (static_cast<int32_t>(in.size()) < 2 * Lanes() + 3)
        in.insert(in.end(), {3e9f, -3e9f, nan, kInf, -kInf, 2147483648.0f});
    // 2147483648.0f is 2^31, one more than INT32_MAX and so the first float that no longer fits.
    // The x86 conversion instructions return INT32_MIN for anything out of range, so the large
    // positive values and NaN need correcting afterwards.
    const std::vector<int32_t> pattern = {INT32_MAX, INT32_MIN, 0, INT32_MAX, INT32_MIN, INT32_MAX};
    // The casts turn the loops into the pointer type of the library routines, because the list
    // needs a single element type.
    for (auto routine : {b.Float32ToInt32Trunc, b.Float32ToInt32Round,
                         TuVectorFloat32ToInt32Trunc(uVectorFloat32ToInt32TruncNative),
                         TuVectorFloat32ToInt32Round(uVectorFloat32ToInt32RoundNative)}) {
        std::vector<int32_t> out(in.size());
        routine(in.data(), out.data(), static_cast<int32_t>(in.size()));
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[i], pattern[i % pattern.size()]) << i;
    }
    // Full scale +1.0 does not fit: it becomes the largest positive sample, not the most negative.
    std::vector<float> norm(static_cast<size_t>(Lanes() + 1), 1.0f);
    // The ones fill the first lane group and -1 lands behind it. -1 * 2^31 is exactly INT32_MIN
    // and fits, so it must come out unchanged by the saturation.
    norm.back() = -1.0f;
    for (auto routine : {b.NormalizedFloat32ToInt32,
                         TuVectorNormalizedFloat32ToInt32(uVectorNormalizedFloat32ToInt32Native)}) {
        std::vector<int32_t> out(norm.size());
        routine(norm.data(), out.data(), static_cast<int32_t>(norm.size()));
        // Stops one short of the end, as the last element holds the result for -1.
        for (size_t i = 0; i + 1 < out.size(); ++i)
            EXPECT_EQ(out[i], INT32_MAX);
        EXPECT_EQ(out.back(), INT32_MIN);
    }
}

TEST_P(VexaValuesTest, BytesMovesAndZeroing) {
    // Four bytes per float lane make one full vector of bytes, with three more as the tail. 100 +
    // 200 must stop at 255 where wrapping would give 44, and element 1 shows that 20 + 30 is still
    // added normally.
    std::vector<uint8_t> s(static_cast<size_t>(4 * Lanes() + 3), 100), d(s.size(), 200);
    d[1] = 20, s[1] = 30;
    b.ADD2Byte(s.data(), d.data(), static_cast<int32_t>(d.size()));
    EXPECT_EQ(d[0], 255);
    EXPECT_EQ(d[1], 50);
    EXPECT_EQ(d.back(), 255);
    for (bool lib : {true, false}) {
        std::vector<float> m = {0, 1, 2, 3, 4, 5, 6, 7};
        // The source begins two elements behind the destination and overlaps it. The six values
        // move down and the last two, 6 and 7, lie outside the destination and stay.
        lib ? b.MOVEFloat(m.data() + 2, m.data(), 6) : uVectorMOVEFloatNative(m.data() + 2, m.data(), 6);
        EXPECT_EQ(m, (std::vector<float>{2, 3, 4, 5, 6, 7, 6, 7}));
        std::vector<float> z = {1, 1, 1, 1};
        // Clears three of four elements; the last one shows a store that goes too far.
        lib ? b.ZEROFloat(z.data(), 3) : uVectorZEROFloatNative(z.data(), 3);
        EXPECT_EQ(z, (std::vector<float>{0, 0, 0, 1}));
    }
}

TEST_P(VexaValuesTest, EnvelopeGainThresholds) {
    const std::vector<float> src = {1, 2, 3};
    // The gain under test comes first, followed by 0.5 and 2. With length 1 those two must be
    // ignored, and with per-element gains they take effect.
    auto run = [&](bool lib, float gain, int32_t envLen) {
        std::vector<float> d = {10, 10, 10};
        std::vector<float> env = {gain, 0.5f, 2.0f};
        (lib ? b.MPYADDENV : TuVectorMPYADDENV(uVectorMPYADDENVNative))(src.data(), d.data(), env.data(), 3,
                                                                        envLen);
        return d;
    };
    for (bool lib : {true, false}) {
        EXPECT_EQ(run(lib, 0.0f, 1), (std::vector<float>{10, 10, 10}));
        // A negative gain counts as silence and is not subtracted; otherwise the first element
        // would be 9.5.
        EXPECT_EQ(run(lib, -0.5f, 1), (std::vector<float>{10, 10, 10}));
        EXPECT_EQ(run(lib, 1.0f, 1), (std::vector<float>{11, 12, 13}));
        EXPECT_EQ(run(lib, 0.5f, 1), (std::vector<float>{10.5f, 11, 11.5f}));
        // The third element tells the two modes apart: 10 + 2 * 3 = 16 with its own gain, against
        // 10 + 0.5 * 3 = 11.5 with the single one.
        EXPECT_EQ(run(lib, 0.5f, 0),
                  (std::vector<float>{10.5f, 11, 16})); // per element, like any length but 1
    }
    // 5e-10 lies between the two thresholds: the library adds nothing, the loop adds.
    EXPECT_EQ(run(true, 5e-10f, 1), (std::vector<float>{10, 10, 10}));
    const auto added = run(false, 5e-10f, 1);
    EXPECT_EQ(added[0], 10.0f + 1.0f * 5e-10f); // below the float resolution at 10, but computed
    // Starting from 0 the tiny product is not lost in the rounding, so this shows that the loop
    // really adds it, which the result at 10 cannot.
    std::vector<float> tiny = {0, 0, 0};
    const float env = 5e-10f;
    uVectorMPYADDENVNative(src.data(), tiny.data(), &env, 3, 1);
    EXPECT_EQ(tiny[2], 3.0f * 5e-10f);
}

TEST_P(VexaValuesTest, CrossFadeWeights) {
    // The weight belongs to the second source: 0 gives s1 and 1 gives s2. The values differ
    // widely, so exchanged sources are noticed at once.
    const std::vector<float> s1 = {1, 2, 3, 4}, s2 = {8, 16, 32, 64};
    std::vector<float> d(4);
    const float w0 = 0, w1 = 1;
    // The library adds 1e-9 to the weight of s2 but leaves that of s1 alone, so at weight 0 a
    // trace of s2 remains and at weight 1 nothing of s1 does.
    b.CrossFade(s1.data(), s2.data(), d.data(), &w0, 4, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(d[i], s1[i] + 1e-9f * s2[i]);
    b.CrossFade(s1.data(), s2.data(), d.data(), &w1, 4, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(d[i], (1 + 1e-9f) * s2[i]);
    // One weight per element, alternating between the sources: s1[0] = 1, s2[1] = 16, s1[2] = 3,
    // s2[3] = 64.
    const std::vector<float> c = {0, 1, 0, 1};
    for (auto routine : {b.CrossFade, TuVectorCrossFade(uVectorCrossFadeNative)}) {
        routine(s1.data(), s2.data(), d.data(), c.data(), 4, 4);
        EXPECT_EQ(d, (std::vector<float>{1, 16, 3, 64}));
    }
    // The loop's single weight carries 1e-10 on both sides.
    const float w = 0.25f;
    uVectorCrossFadeNative(s1.data(), s2.data(), d.data(), &w, 4, 1);
    // The expected value repeats the loop's arithmetic term by term; in numbers it is 8 * 0.25 + 1
    // * 0.75 = 2.75.
    EXPECT_EQ(d[0], 8 * (0.25f + 1e-10f) + 1 * (1 - (0.25f + 1e-10f)));
}

TEST_P(VexaValuesTest, SmoothRampsFromTheStoredValue) {
    for (auto routine : {b.Smooth, TuVectorSmooth(uVectorSmoothNative)}) {
        float old = 0, d[4];
        // The old value is written first and then moved towards the target, so the output starts
        // at 0 and not at 0.5. The factor 0.5 halves the distance to 1 at each step, and the value
        // after the last one, 0.9375, is stored for the next block.
        routine(old, d, 1.0f, 0.5f, 4);
        EXPECT_EQ((std::vector<float>(d, d + 4)), (std::vector<float>{0, 0.5f, 0.75f, 0.875f}));
        EXPECT_EQ(old, 0.9375f);
        old = 0.3f;
        // A factor of 0 keeps nothing of the distance: the stored 0.3 is still written once, then
        // the target 0.7 follows.
        routine(old, d, 0.7f, 0.0f, 3);
        EXPECT_EQ((std::vector<float>(d, d + 3)), (std::vector<float>{0.3f, 0.7f, 0.7f}));
        EXPECT_EQ(old, 0.7f);
        d[0] = 9;
        routine(old, d, 5.0f, 0.5f, 0); // below one element: nothing
        // A negative length has to be treated like 0, leaving both the array and the stored value
        // as they were.
        routine(old, d, 5.0f, 0.5f, -3);
        EXPECT_EQ(d[0], 9.0f);
        EXPECT_EQ(old, 0.7f);
    }
}

TEST_P(VexaValuesTest, ShapingCurves) {
    // The size of y is even, so adding pairs to x ends exactly at the same length: 10, 18 or 34.
    std::vector<float> x, y(static_cast<size_t>(2 * Lanes() + 2));
    while (x.size() < y.size())
        x.insert(x.end(), {0.0f, 1.0f});
    // The curve must pass through 0 and 1 whatever the shape value is.
    for (float k : {0.5f, 1.0f, 4.0f}) {
        b.WaveShaper(x.data(), y.data(), k, static_cast<int32_t>(x.size()));
        for (size_t i = 0; i < y.size(); ++i)
            EXPECT_NEAR(y[i], x[i], 1e-6f) << k;
    }
    const float half = 0.5f;
    // The end points alone would also fit a straight line; 0.5 becoming 0.6 shows that the curve
    // bends.
    b.WaveShaper(&half, y.data(), 1.0f, 1);
    EXPECT_NEAR(y[0], 0.6f, 1e-6f);

    // 0.8 and -0.8 sit on the knees and must pass unchanged. Beyond them the curve is 1 - 0.04 /
    // (|x| - 0.6) with the sign put back: 1.0 gives 1 - 0.04 / 0.4 = 0.9, and 2.0 gives 1 - 0.04 /
    // 1.4 = 0.9714286.
    const std::vector<float> in = {0.8f, -0.8f, 1.0f, 2.0f, -1.0f};
    std::vector<float> c;
    while (static_cast<int32_t>(c.size()) < 2 * Lanes())
        c.insert(c.end(), in.begin(), in.end());
    b.SoftClipping(c.data(), static_cast<int32_t>(c.size()));
    for (size_t i = 0; i < c.size(); i += in.size()) {
        EXPECT_EQ(c[i], 0.8f);
        EXPECT_EQ(c[i + 1], -0.8f);
        EXPECT_NEAR(c[i + 2], 0.9f, 1e-6f);
        EXPECT_NEAR(c[i + 3], 0.9714286f, 1e-6f);
        EXPECT_NEAR(c[i + 4], -0.9f, 1e-6f);
    }
    // The constants differ by one unit in the last place: 0.039999995 in the
    // library (its tail divides exactly), 0.04 in the loop.
    float lib = 1.0f, loop = 1.0f;
    b.SoftClipping(&lib, 1);
    uVectorSoftClippingNative(&loop, 1);
    EXPECT_EQ(lib, 1.0f - 0.039999995f / (1.0f - 0.6f));
    EXPECT_EQ(loop, 1.0f - 0.04f / (1.0f - 0.6f));
}

// Lanes() and the SSE4.2 case of the division test compare against these strings, so a renamed
// build has to be renamed there too, or it would be taken for one with 16 lanes.
INSTANTIATE_TEST_SUITE_P(Builds, VexaValuesTest, ::testing::Values("SSE42", "AVX", "AVX512F"),
                         [](const auto& info) { return info.param; });

} // namespace
