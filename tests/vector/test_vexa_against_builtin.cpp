// Every export of every build this processor can run, against the built-in
// loop of the same name, on random arrays of many lengths (0, 1, odd tails,
// lengths around the lane groups) and on overlapping in-place calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "primitives/uBlockRoutines.h"
#include "tests/vector/vexa_builds.h"

using namespace tarvo;

namespace {

// Multiples of 4, 8, 16 and 32 stand next to their neighbours, so a group loop that stops one
// element early or late shows up. 47, for instance, is two groups of 16 with the longest possible
// tail of 15, while 48 has no tail for 4, 8 or 16 lanes.
const int32_t kLengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, 31, 32, 33, 47, 48, 64, 65, 100, 257};
// Lies far outside the results of inputs in [-1, 1). Where both outputs start with it, an element
// that one side leaves unwritten still holds 12345.678 and differs from the computed one.
constexpr float kSentinel = 12345.678f;

// Draws from [lo, hi) and advances the caller's generator, so successive calls give different
// arrays. n must not be negative, because the cast to size_t would turn it into a huge size. With
// n = 0 the vector is empty and its data() may be null, which the routines then receive together
// with length 0.
std::vector<float> Random(int32_t n, std::mt19937& g, float lo = -1.0f, float hi = 1.0f) {
    std::uniform_real_distribution<float> d(lo, hi);
    std::vector<float> v(static_cast<size_t>(n));
    for (auto& x : v)
        x = d(g);
    return v;
}
// Values away from 0, either sign: divisors.
std::vector<float> RandomDivisors(int32_t n, std::mt19937& g) {
    // Magnitudes of at least 0.1 bound a quotient of an input in [-1, 1) to about 10.
    auto v = Random(n, g, 0.1f, 4.0f);
    // Flips the elements 1, 4, 7 and so on. A period of 3 shares no factor with 4, 8 or 16, so in
    // longer arrays both signs reach all lane positions.
    for (size_t i = 0; i < v.size(); ++i)
        if (i % 3 == 1) v[i] = -v[i];
    return v;
}

// Equality lets two infinities of the same sign match, and it also takes -0 and +0 as the same
// value. A test that cares about the sign of zero has to look at the sign bit itself.
bool Same(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// |a - b| <= abs + rel * |b|, NaN only against NaN.
void ExpectClose(const std::vector<float>& lib, const std::vector<float>& ref, float rel, float abs,
                 const std::string& what) {
    // A failed ASSERT leaves this helper but not the test that called it, which goes on with its
    // next routine.
    ASSERT_EQ(lib.size(), ref.size()) << what;
    for (size_t i = 0; i < lib.size(); ++i) {
        // Has to come before the subtraction: for two equal infinities the difference is NaN, and
        // the comparison below would fail although the values match.
        if (Same(lib[i], ref[i])) continue;
        // A NaN on one side makes the difference NaN, so the comparison is false and the mismatch
        // is reported. With rel = 1e-6 and abs = 0, a reference of 2.0 allows a distance of 2e-6,
        // and a reference of 0 allows none.
        EXPECT_LE(std::fabs(lib[i] - ref[i]), abs + rel * std::fabs(ref[i]))
            << what << " len " << lib.size() << " at " << i << ": " << lib[i] << " vs " << ref[i];
    }
}
// With both tolerances at 0 an element passes if Same accepts it, so a difference in the last bit
// fails while NaN against NaN and -0 against +0 pass.
void ExpectExact(const std::vector<float>& lib, const std::vector<float>& ref, const std::string& what) {
    ExpectClose(lib, ref, 0.0f, 0.0f, what);
}

// Adds a private random source to the shared fixture, so that the tests below can draw their
// arrays from it.
class VexaBuildTest : public vexatest::TBuildTest {
  protected:
    // GoogleTest builds a new fixture object for each test and parameter, so each run starts from
    // this seed and does not depend on which tests ran before. Within one test the draws form a
    // single stream: an added or removed Random call changes the arrays that follow it.
    std::mt19937 g{20240701};
};

TEST_P(VexaBuildTest, ExportsAllFiftyOneRoutinesAndTheProbeItsFlagsCome) {
    // Checked as an equality, so a count above 51 fails just as one below it does.
    EXPECT_EQ(b.resolved, 51);
}

// Element-wise routines that the library computes exactly like the loops.
TEST_P(VexaBuildTest, ExactElementWiseRoutinesMatchTheBuiltInLoops) {
    for (int32_t n : kLengths) {
        const auto a = Random(n, g), c = Random(n, g);
        // 0.37 has no exact binary form, so sums and products with it need rounding, and a build
        // that rounds differently from the loop is caught.
        const float v = 0.37f;
        using Unary = std::function<void(float*, int32_t)>;
        using Binary = std::function<void(const float*, float*, int32_t)>;
        using Ternary = std::function<void(const float*, const float*, float*, int32_t)>;
        // Each entry pairs a label with the library call and the loop. The lambdas bind the scalar
        // arguments, which gives routines with different parameter lists one common signature.
        const std::vector<std::tuple<std::string, Unary, Unary>> unary = {
            {"ADD1", [&](float* p, int32_t k) { b.ADD1(v, p, k); },
             [&](float* p, int32_t k) { uVectorADD1Native(v, p, k); }},
            {"SUB1", [&](float* p, int32_t k) { b.SUB1(v, p, k); },
             [&](float* p, int32_t k) { uVectorSUB1Native(v, p, k); }},
            {"MPY1", [&](float* p, int32_t k) { b.MPY1(v, p, k); },
             [&](float* p, int32_t k) { uVectorMPY1Native(v, p, k); }},
            {"ABS1", [&](float* p, int32_t k) { b.ABS1(p, k); },
             [&](float* p, int32_t k) { uVectorABS1Native(p, k); }},
            {"EXP1", [&](float* p, int32_t k) { b.EXP1(p, k); },
             [&](float* p, int32_t k) { uVectorEXP1Native(p, k); }},
            {"CLIP1", [&](float* p, int32_t k) { b.CLIP1(p, -0.5f, 0.25f, k); },
             [&](float* p, int32_t k) { uVectorCLIP1Native(p, -0.5f, 0.25f, k); }},
            {"SETFloat", [&](float* p, int32_t k) { b.SETFloat(v, p, k); },
             [&](float* p, int32_t k) { uVectorSETFloatNative(v, p, k); }},
            {"ZEROFloat", [&](float* p, int32_t k) { b.ZEROFloat(p, k); },
             [&](float* p, int32_t k) { uVectorZEROFloatNative(p, k); }},
            {"SoftClipping", [&](float* p, int32_t k) { b.SoftClipping(p, k); },
             [&](float* p, int32_t k) { uVectorSoftClippingNative(p, k); }},
        };
        for (auto& [name, lib, ref] : unary) {
            auto x = a, y = a;
            // The label also acts as a switch. If the table entry were renamed without changing
            // these comparisons, the scaling to [-3, 3) and the wider tolerance further down would
            // both silently stop applying.
            if (name == "SoftClipping") // a range that crosses both knees
                for (auto& e : x)
                    e *= 3.0f;
            // Copied again after the scaling, so that both sides start from the same input.
            y = x;
            lib(x.data(), n);
            ref(y.data(), n);
            // The soft clip divides by an estimate and uses 0.039999995 where the loop uses 0.04.
            ExpectClose(x, y, name == "SoftClipping" ? 2e-6f : 0.0f, 0.0f, name);
        }
        // SUB1nip is held against the ADD1nip loop with -v, because s + (-v) and s - v round to
        // the same value. Entries given without a lambda already have the signature of the table.
        const std::vector<std::tuple<std::string, Binary, Binary>> binary = {
            {"ADD1nip", [&](const float* s, float* d, int32_t k) { b.ADD1nip(v, s, d, k); },
             [&](const float* s, float* d, int32_t k) { uVectorADD1nipNative(v, s, d, k); }},
            {"MPY1nip", [&](const float* s, float* d, int32_t k) { b.MPY1nip(v, s, d, k); },
             [&](const float* s, float* d, int32_t k) { uVectorMPY1nipNative(v, s, d, k); }},
            {"SUB1nip", [&](const float* s, float* d, int32_t k) { b.SUB1nip(v, s, d, k); },
             [&](const float* s, float* d, int32_t k) { uVectorADD1nipNative(-v, s, d, k); }},
            {"ADD2", b.ADD2, uVectorADD2Native},
            {"SUB2", b.SUB2, uVectorSUB2Native},
            {"MPY2", b.MPY2, uVectorMPY2Native},
            {"MOVEFloat", b.MOVEFloat, uVectorMOVEFloatNative},
            {"CLIP1nip", [&](const float* s, float* d, int32_t k) { b.CLIP1nip(s, d, -0.5f, 0.25f, k); },
             [&](const float* s, float* d, int32_t k) { uVectorCLIP1nipNative(s, d, -0.5f, 0.25f, k); }},
        };
        for (auto& [name, lib, ref] : binary) {
            // Both destinations start as copies of c because ADD2, SUB2 and MPY2 read the
            // destination as their second operand. Different starting contents would give
            // different results even from identical routines.
            auto x = c, y = c;
            lib(a.data(), x.data(), n);
            ref(a.data(), y.data(), n);
            ExpectExact(x, y, name);
        }
        const std::vector<std::tuple<std::string, Ternary, Ternary>> ternary = {
            {"ADD3", b.ADD3, uVectorADD3Native},
            {"SUB3", b.SUB3, uVectorSUB3Native},
            {"MPY3", b.MPY3, uVectorMPY3Native},
        };
        for (auto& [name, lib, ref] : ternary) {
            // These routines write to a third array, so its old contents must not matter; the
            // sentinel exposes elements left unwritten by one side.
            std::vector<float> x(static_cast<size_t>(n), kSentinel), y = x;
            lib(a.data(), c.data(), x.data(), n);
            ref(a.data(), c.data(), y.data(), n);
            ExpectExact(x, y, name);
        }
    }
}

// The exact routines at every placement of the destination against the wider
// builds' vector boundaries, in place and with separate arrays.
TEST_P(VexaBuildTest, ExactElementWiseRoutinesMatchAtEveryAlignment) {
    // The arrays hold n + room = 317 floats. The furthest read is a[16 + 300] = a[316] at offset
    // 0, the last element, so a larger room or a further shift needs longer arrays.
    constexpr int32_t n = 301, room = 16; // long enough for the aligned pass of every build
    const auto a = Random(n + room, g), c = Random(n + room, g);
    // Sixteen steps of one 4-byte float span 64 bytes, so the destination takes each possible
    // float position within a 64-byte vector, wherever the allocation itself begins.
    for (int32_t off = 0; off < room; ++off) {
        const std::string at = " offset " + std::to_string(off);
        // The comparisons below cover the whole arrays and not just the n elements written. A
        // store in front of off or behind off + n therefore shows up as a difference from the
        // loop's copy.
        auto x = c, y = c;
        // The sources move differently from the destination, so the three are not all aligned at
        // once by accident of the offset. At off = 5 the first source starts at 11, the second at
        // 2 and the destination at 5.
        b.ADD3(a.data() + room - off, c.data() + (off % 3), x.data() + off, n);
        uVectorADD3Native(a.data() + room - off, c.data() + (off % 3), y.data() + off, n);
        ExpectExact(x, y, "ADD3" + at);
        // Works on the sums that ADD3 left in x and y. The calls of one offset form a chain, so a
        // mismatch here can cause further reports below it; the next offset starts again from c.
        b.MPY2(a.data() + off / 2, x.data() + off, n);
        uVectorMPY2Native(a.data() + off / 2, y.data() + off, n);
        ExpectExact(x, y, "MPY2" + at);
        b.SUB1(0.37f, x.data() + off, n);
        uVectorSUB1Native(0.37f, y.data() + off, n);
        ExpectExact(x, y, "SUB1" + at);
        b.MPY1nip(-1.5f, a.data() + room - off, x.data() + off, n);
        uVectorMPY1nipNative(-1.5f, a.data() + room - off, y.data() + off, n);
        ExpectExact(x, y, "MPY1nip" + at);
    }
}

// Routines whose library numerics are relaxed: estimates refined once, sums in
// lanes, fused multiply-adds, and the stated differences of the loops.
TEST_P(VexaBuildTest, RelaxedRoutinesStayWithinTheirToleranceOfTheBuiltInLoops) {
    for (int32_t n : kLengths) {
        const auto a = Random(n, g), dv = RandomDivisors(n, g);
        {
            // Both in-place calls work on copies and leave a untouched, so y can serve as the
            // reference for DIV1nip as well, which reads a directly.
            auto x = a, y = a;
            b.DIV1(0.3f, x.data(), n);
            uVectorDIV1Native(0.3f, y.data(), n);
            ExpectClose(x, y, 1e-6f, 0.0f, "DIV1");
            std::vector<float> z(a.size());
            b.DIV1nip(0.3f, a.data(), z.data(), n);
            ExpectClose(z, y, 1e-6f, 0.0f, "DIV1nip");
        }
        {
            // DIV2 divides the source by the destination, so the destinations have to start as the
            // divisors and not as the values from a, which may lie close to 0.
            auto x = dv, y = dv;
            b.DIV2(a.data(), x.data(), n);
            uVectorDIV2Native(a.data(), y.data(), n);
            ExpectClose(x, y, 1e-6f, 0.0f, "DIV2");
            std::vector<float> z(a.size()), w(a.size());
            b.DIV3(a.data(), dv.data(), z.data(), n);
            uVectorDIV3Native(a.data(), dv.data(), w.data(), n);
            ExpectClose(z, w, 1e-6f, 0.0f, "DIV3");
        }
        {
            // Starts at 1e-3 to keep negative values, zeros and tiny magnitudes out. The library
            // flushes tiny ones to 0 where the loop does not, and no relative tolerance would
            // cover that.
            auto p = Random(n, g, 1e-3f, 100.0f), q = p;
            b.SQRT1(p.data(), n);
            uVectorSQRT1Native(q.data(), n);
            ExpectClose(p, q, 1e-6f, 0.0f, "SQRT1");
        }
        {
            // The rounding error of a sum grows with the number of additions, so the allowance
            // does too: 1e-4 for 100 elements, and 0 for an empty array, where both sides must
            // agree exactly.
            const float m = static_cast<float>(n) * 1e-6f;
            // Picking an extreme does not depend on the order in which lanes are combined, and a
            // square rounds the same in any lane. These four are therefore compared exactly, while
            // the sums below get a tolerance.
            EXPECT_EQ(b.MAXABS(a.data(), n), uVectorMAXABSNative(a.data(), n)) << n;
            EXPECT_EQ(b.MAX(a.data(), n), uVectorMAXNative(a.data(), n)) << n;
            EXPECT_EQ(b.MIN(a.data(), n), uVectorMINNative(a.data(), n)) << n;
            EXPECT_EQ(b.MAXRMS(a.data(), n), uVectorMAXRMSNative(a.data(), n)) << n;
            EXPECT_NEAR(b.SUM(a.data(), n), uVectorSUMNative(a.data(), n), m) << n;
            EXPECT_NEAR(b.SUMSQR(a.data(), n), uVectorSUMSQRNative(a.data(), n), m) << n;
            EXPECT_NEAR(b.MEAN(a.data(), n), uVectorMEANNative(a.data(), n), 1e-6f) << n;
            // The tolerance combines a fixed and a relative part: a deviation of 0.5 allows
            // 1.5e-5, and the fixed part still leaves room when the deviation is 0 or close to it.
            const float sd = uVectorSTDDEVNative(a.data(), n);
            EXPECT_NEAR(b.STDDEV(a.data(), n), sd, 1e-5f + 1e-5f * sd) << n;
        }
        {
            const auto src = Random(n, g), env = Random(n, g, 0.0f, 1.0f);
            // Length 1 applies env[0] to the whole block. Any other length, 0 included, takes one
            // gain per element, so 0 has to behave like n here.
            for (int32_t envLen : {n, 0, 1}) {
                auto x = a, y = a;
                b.MPYADDENV(src.data(), x.data(), env.data(), n, envLen);
                uVectorMPYADDENVNative(src.data(), y.data(), env.data(), n, envLen);
                ExpectClose(x, y, 0.0f, 1e-6f, "MPYADDENV " + std::to_string(envLen));
            }
            // In one pass what a fill and MPYADDENV give, each build against
            // itself (its own cut-off and rounding), to the bit.
            for (float e : {0.625f, 1.0f, 0.0f, -0.5f, 1e-10f, 5e-10f, 1e-9f, 2e-9f})
                for (int32_t envLen : {n, 1}) {
                    // A copy, since e replaces the first gain just for the single-gain call and
                    // env is used again by CrossFade below. At n = 0 the vector is empty and there
                    // is no first element to set.
                    auto gains = env;
                    if (envLen == 1 && n > 0) gains[0] = e;
                    // The sentinel matters for x: MPYENVBASE has to overwrite it everywhere, also
                    // where the gain is too small to add anything. In y the fill replaces it.
                    std::vector<float> x(a.size(), kSentinel), y = x;
                    // With a gain of 0 both ways must leave the base 1e-10 in each element. With
                    // 0.625 and a source of 0.5 both give 0.3125, as the base is far below the
                    // float resolution there.
                    b.MPYENVBASE(src.data(), x.data(), gains.data(), 1e-10f, n, envLen);
                    b.SETFloat(1e-10f, y.data(), n);
                    b.MPYADDENV(src.data(), y.data(), gains.data(), n, envLen);
                    ExpectExact(x, y, "MPYENVBASE " + std::to_string(envLen) + " " + std::to_string(e));
                }
            for (int32_t coeffLen : {n, 1}) {
                // At n = 0 env is empty and has no element to offer as the single weight. The
                // zero-length call is made in LengthZeroTouchesNothing with real arrays instead.
                if (n == 0) break;
                std::vector<float> x(a.size(), kSentinel), y = x;
                b.CrossFade(a.data(), src.data(), x.data(), env.data(), n, coeffLen);
                uVectorCrossFadeNative(a.data(), src.data(), y.data(), env.data(), n, coeffLen);
                // The tolerance is absolute because two blended terms of opposite sign can nearly
                // cancel, and a relative bound would then leave no room. It also covers the small
                // offsets, 1e-9 and 1e-10, that library and loop add to a single weight.
                ExpectClose(x, y, 0.0f, 1e-6f, "CrossFade " + std::to_string(coeffLen));
            }
            std::vector<float> x(a.size(), kSentinel), y = x;
            b.WaveShaper(a.data(), x.data(), 2.5f, n);
            uVectorWaveShaperNative(a.data(), y.data(), 2.5f, n);
            ExpectClose(x, y, 1e-6f, 1e-7f, "WaveShaper");
            // Smooth updates its first argument, so each side needs its own variable; with a
            // shared one the second call would start where the first ended.
            float o1 = 0.2f, o2 = 0.2f;
            b.Smooth(o1, x.data(), 0.9f, 0.75f, n);
            uVectorSmoothNative(o2, y.data(), 0.9f, 0.75f, n);
            ExpectClose(x, y, 0.0f, 1e-6f, "Smooth");
            // The stored value is compared as well as the output, because the next block would
            // continue from it. At n = 0 both are still 0.2.
            EXPECT_NEAR(o1, o2, 1e-6f);
        }
    }
}

TEST_P(VexaBuildTest, ConversionsMatchTheBuiltInLoopsAwayFromTies) {
    std::uniform_int_distribution<int32_t> i32(INT32_MIN, INT32_MAX);
    // Bytes are drawn as int and narrowed later, since the standard does not define
    // uniform_int_distribution for byte-sized types.
    std::uniform_int_distribution<int> i16(INT16_MIN, INT16_MAX), byte(0, 255);
    for (int32_t n : kLengths) {
        std::vector<int32_t> ints(static_cast<size_t>(n));
        std::vector<int16_t> shorts(static_cast<size_t>(n));
        std::vector<uint8_t> packed(static_cast<size_t>(3 * n));
        for (auto& v : ints)
            v = i32(g);
        for (auto& v : shorts)
            v = static_cast<int16_t>(i16(g));
        for (auto& v : packed)
            v = static_cast<uint8_t>(byte(g));
        std::vector<float> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
        b.Int32ToNormalizedFloat32(ints.data(), x.data(), n);
        uVectorInt32ToNormalizedFloat32Native(ints.data(), y.data(), n);
        ExpectExact(x, y, "Int32ToNormalizedFloat32");
        b.Int32ToFloat32(ints.data(), x.data(), n);
        uVectorInt32ToFloat32Native(ints.data(), y.data(), n);
        ExpectExact(x, y, "Int32ToFloat32");
        b.Int16ToFloat32(shorts.data(), x.data(), n);
        uVectorInt16ToFloat32Native(shorts.data(), y.data(), n);
        ExpectExact(x, y, "Int16ToFloat32");
        b.Int24ToNormalizedFloat32(packed.data(), x.data(), n);
        uVectorInt24ToNormalizedFloat32Native(packed.data(), y.data(), n);
        ExpectClose(x, y, 1.2e-7f, 0.0f, "Int24ToNormalizedFloat32"); // scale 2^-31 against 1/(2^31 - 1)

        // Values within 1000 of 0 stay far inside the int32_t range, so this test compares plain
        // conversion and leaves saturation to the tests with fixed values.
        const auto f = Random(n, g, -1000.0f, 1000.0f), nf = Random(n, g);
        std::vector<int32_t> p(static_cast<size_t>(n)), q(static_cast<size_t>(n));
        b.Float32ToInt32Trunc(f.data(), p.data(), n);
        uVectorFloat32ToInt32TruncNative(f.data(), q.data(), n);
        EXPECT_EQ(p, q) << "Float32ToInt32Trunc " << n;
        // Ties round differently (half away from zero against half to even).
        auto tie = [](float v) { return std::fabs(v - std::trunc(v)) == 0.5f; };
        b.Float32ToInt32Round(f.data(), p.data(), n);
        uVectorFloat32ToInt32RoundNative(f.data(), q.data(), n);
        // Elements that lie on a tie are excused: 2.5 becomes 3 in the library and 2 in the loop,
        // and both are accepted results.
        for (int32_t i = 0; i < n; ++i)
            EXPECT_TRUE(tie(f[i]) || p[i] == q[i]) << "Float32ToInt32Round " << f[i];
        b.NormalizedFloat32ToInt32(nf.data(), p.data(), n);
        uVectorNormalizedFloat32ToInt32Native(nf.data(), q.data(), n);
        // Scaling by 2^31 is exact, so the tie test sees the very value that gets rounded. From
        // 2^23 upwards a float has no fraction, so ties can arise only for inputs below 2^-8,
        // about 0.0039, in magnitude.
        for (int32_t i = 0; i < n; ++i)
            EXPECT_TRUE(tie(nf[i] * 2147483648.0f) || p[i] == q[i]) << "NormalizedFloat32ToInt32 " << nf[i];

        std::vector<float> cplx(static_cast<size_t>(2 * n)), cref = cplx;
        const auto re = Random(n, g), im = Random(n, g);
        b.TwoFloatToCplx(re.data(), im.data(), cplx.data(), n);
        uVectorTwoFloatToCplxNative(re.data(), im.data(), cref.data(), n);
        ExpectExact(cplx, cref, "TwoFloatToCplx");
        // Splits the array that the library has just joined and that was found equal to the
        // loop's. Values are moved and not computed, so the round trip must return re and im
        // exactly.
        b.CplxToTwoFloat(cplx.data(), x.data(), y.data(), n);
        ExpectExact(x, re, "CplxToTwoFloat re");
        ExpectExact(y, im, "CplxToTwoFloat im");

        // Prefilled with 7 so that an element the fill misses differs from -9.
        std::vector<int32_t> s(static_cast<size_t>(n), 7), t = s;
        b.SETInt32(-9, s.data(), n);
        uVectorSETInt32Native(-9, t.data(), n);
        EXPECT_EQ(s, t);
        std::vector<uint8_t> bs(static_cast<size_t>(n)), bd(static_cast<size_t>(n));
        for (auto& v : bs)
            v = static_cast<uint8_t>(byte(g));
        for (auto& v : bd)
            v = static_cast<uint8_t>(byte(g));
        // ADD2Byte adds into its destination, so the loop needs its own copy taken before the
        // first call.
        auto bd2 = bd;
        // About half of the random pairs add up to more than 255, so the saturating case occurs
        // throughout the longer arrays.
        b.ADD2Byte(bs.data(), bd.data(), n);
        uVectorADD2ByteNative(bs.data(), bd2.data(), n);
        EXPECT_EQ(bd, bd2) << "ADD2Byte " << n;
        b.SETByte(0xA5, bd.data(), n);
        uVectorSETByteNative(0xA5, bd2.data(), n);
        EXPECT_EQ(bd, bd2) << "SETByte " << n;
        b.MOVEByte(bs.data(), bd.data(), n);
        EXPECT_EQ(bd, bs) << "MOVEByte " << n;
    }
}

// Arrays that share memory without being the same: the element-wise
// routines fall back to the ascending pass, the moves copy as through a
// temporary. Shifts of one element and of more than one lane group.
TEST_P(VexaBuildTest, PartlyOverlappingArraysGiveTheAscendingPass) {
    for (int32_t n : kLengths) {
        // With shift 1 each write is the next read: ADD1nip with 0.5 must give base[0] + 0.5, then
        // base[0] + 1.0, and so on. A build that loaded four elements before storing would read
        // old values instead. With a negative shift the ascending pass reads each element before
        // it is overwritten.
        for (int32_t shift : {-1, 1, 3, -20}) {
            // Has to exceed the largest shift. With -20 the destination begins at 24 - 20 = 4, and
            // with 3 it ends at n + 26, inside the n + 48 floats; the byte move reaches one byte
            // further and still fits.
            const int32_t pad = 24;
            auto base = Random(n + 2 * pad, g, 0.5f, 2.0f);
            // Runs both sides on fresh copies of base, passing the source first and the
            // destination second. It compares the padding too, so stray writes around the
            // destination are caught.
            auto run = [&](auto lib, auto ref, const std::string& what, bool exact) {
                auto x = base, y = base;
                lib(x.data() + pad, x.data() + pad + shift);
                ref(y.data() + pad, y.data() + pad + shift);
                ExpectClose(x, y, exact ? 0.0f : 1e-6f, 0.0f, what + " shift " + std::to_string(shift));
            };
            run([&](float* s, float* d) { b.ADD1nip(0.5f, s, d, n); },
                [&](float* s, float* d) { uVectorADD1nipNative(0.5f, s, d, n); }, "ADD1nip", true);
            run([&](float* s, float* d) { b.MPY1nip(0.5f, s, d, n); },
                [&](float* s, float* d) { uVectorMPY1nipNative(0.5f, s, d, n); }, "MPY1nip", true);
            run([&](float* s, float* d) { b.ADD2(s, d, n); },
                [&](float* s, float* d) { uVectorADD2Native(s, d, n); }, "ADD2", true);
            run([&](float* s, float* d) { b.SUB2(s, d, n); },
                [&](float* s, float* d) { uVectorSUB2Native(s, d, n); }, "SUB2", true);
            run([&](float* s, float* d) { b.MPY2(s, d, n); },
                [&](float* s, float* d) { uVectorMPY2Native(s, d, n); }, "MPY2", true);
            // The destination doubles as the second source here and in SUB3, whereas MPY3 below
            // passes it as the first, so both operand positions are tried.
            run([&](float* s, float* d) { b.ADD3(s, d, d, n); },
                [&](float* s, float* d) { uVectorADD3Native(s, d, d, n); }, "ADD3", true);
            run([&](float* s, float* d) { b.SUB3(s, d, d, n); },
                [&](float* s, float* d) { uVectorSUB3Native(s, d, d, n); }, "SUB3", true);
            run([&](float* s, float* d) { b.MPY3(d, s, d, n); },
                [&](float* s, float* d) { uVectorMPY3Native(d, s, d, n); }, "MPY3", true);
            // Overlapping arrays divide exactly; disjoint ones may use the estimates.
            const bool overlap = std::abs(shift) < n;
            // For shift 3 and n = 3 the blocks 24..26 and 27..29 merely touch, so overlap is false
            // and the tolerance applies. With n = 4 they share element 27 and the result must be
            // exact.
            run([&](float* s, float* d) { b.DIV2(s, d, n); },
                [&](float* s, float* d) { uVectorDIV2Native(s, d, n); }, "DIV2", overlap);
            run([&](float* s, float* d) { b.DIV3(s, d, d, n); },
                [&](float* s, float* d) { uVectorDIV3Native(s, d, d, n); }, "DIV3", overlap);
            // The reference is written out because the DIV1 loop divides each element, and s / 3
            // can differ in the last bit from s * (1 / 3), which is what the library computes on
            // overlap.
            run([&](float* s, float* d) { b.DIV1nip(3.0f, s, d, n); },
                [&](float* s, float* d) {
                    for (int32_t i = 0; i < n; ++i)
                        d[i] = s[i] * (1.0f / 3.0f); // exact reciprocal on overlap
                },
                "DIV1nip", overlap);
            // Here shift 1 must not drag the first element along: each destination element
            // receives the old value of its source, as if the block had been copied away first.
            run([&](float* s, float* d) { b.MOVEFloat(s, d, n); },
                [&](float* s, float* d) { uVectorMOVEFloatNative(s, d, n); }, "MOVEFloat", true);
            run(
                [&](float* s, float* d) {
                    // The extra byte takes the destination off the float boundary. Floats pieced
                    // together from shifted bytes may even be NaN, which the comparison accepts if
                    // both sides have one.
                    b.MOVEByte(reinterpret_cast<uint8_t*>(s), reinterpret_cast<uint8_t*>(d) + 1, 4 * n);
                },
                [&](float* s, float* d) {
                    uVectorMOVEByteNative(reinterpret_cast<uint8_t*>(s), reinterpret_cast<uint8_t*>(d) + 1,
                                          4 * n);
                },
                "MOVEByte", true);
        }
    }
}

TEST_P(VexaBuildTest, NotInPlaceVariantsCalledInPlaceEqualTheInPlaceRoutines) {
    for (int32_t n : kLengths) {
        const auto a = Random(n, g);
        auto x = a, y = a;
        // Source and destination are the same array, the shift of 0 that the overlap test leaves
        // out. The reference is the library's own in-place routine, which is itself compared with
        // the loops elsewhere.
        b.ADD1nip(0.25f, x.data(), x.data(), n);
        b.ADD1(0.25f, y.data(), n);
        ExpectExact(x, y, "ADD1nip");
        x = a, y = a;
        b.SUB1nip(0.25f, x.data(), x.data(), n);
        b.SUB1(0.25f, y.data(), n);
        ExpectExact(x, y, "SUB1nip");
        x = a, y = a;
        b.MPY1nip(0.25f, x.data(), x.data(), n);
        b.MPY1(0.25f, y.data(), n);
        ExpectExact(x, y, "MPY1nip");
    }
}

TEST_P(VexaBuildTest, LengthZeroTouchesNothing) {
    float f[4] = {1, 2, 3, 4};
    int32_t i[4] = {1, 2, 3, 4};
    uint8_t by[4] = {1, 2, 3, 4};
    int16_t s[4] = {1, 2, 3, 4};
    float old = 0.5f;
    // Untouched copy of f, which also serves as the source for most calls.
    const float f0[4] = {1, 2, 3, 4};
    b.ADD1(1, f, 0), b.SUB1(1, f, 0), b.MPY1(2, f, 0), b.DIV1(2, f, 0);
    b.ADD1nip(1, f0, f, 0), b.SUB1nip(1, f0, f, 0), b.MPY1nip(2, f0, f, 0), b.DIV1nip(2, f0, f, 0);
    b.ADD2(f0, f, 0), b.SUB2(f0, f, 0), b.MPY2(f0, f, 0), b.DIV2(f0, f, 0);
    b.ADD3(f0, f0, f, 0), b.SUB3(f0, f0, f, 0), b.MPY3(f0, f0, f, 0), b.DIV3(f0, f0, f, 0);
    // The bounds 9 and 10 lie above all four values, so a single processed element would turn into
    // 9.
    b.CLIP1(f, 9, 10, 0), b.CLIP1nip(f0, f, 9, 10, 0), b.ABS1(f, 0), b.SQRT1(f, 0), b.EXP1(f, 0);
    // Gain lengths 0 and 1 are both tried because they select per-element gains and a single gain,
    // and neither may write.
    b.MPYADDENV(f0, f, f0, 0, 0), b.MPYADDENV(f0, f, f0, 0, 1), b.SETFloat(9, f, 0), b.ZEROFloat(f, 0);
    b.MPYENVBASE(f0, f, f0, 9, 0, 0), b.MPYENVBASE(f0, f, f0, 9, 0, 1);
    b.MOVEFloat(f0, f, 0), b.Int32ToNormalizedFloat32(i, f, 0), b.Int32ToFloat32(i, f, 0);
    b.Int24ToNormalizedFloat32(by, f, 0), b.Int16ToFloat32(s, f, 0), b.TwoFloatToCplx(f0, f0, f, 0);
    b.CplxToTwoFloat(f0, f, f, 0), b.Smooth(old, f, 9, 0.5f, 0), b.WaveShaper(f0, f, 2, 0);
    b.CrossFade(f0, f0, f, f0, 0, 0), b.SoftClipping(f, 0);
    b.NormalizedFloat32ToInt32(f0, i, 0), b.Float32ToInt32Trunc(f0, i, 0), b.Float32ToInt32Round(f0, i, 0);
    // The source of the byte move starts one byte later, so one copied byte would change by[0]
    // from 1 to 2.
    b.SETInt32(9, i, 0), b.SETByte(9, by, 0), b.MOVEByte(by + 1, by, 0), b.ADD2Byte(by, by, 0);
    EXPECT_EQ(0, std::memcmp(f, f0, sizeof f));
    EXPECT_EQ(old, 0.5f);
    EXPECT_EQ(i[0], 1);
    EXPECT_EQ(by[0], 1);
    // An empty array gives 0 in all eight reductions. For MIN this means that its starting value,
    // the largest finite float, must not be returned.
    for (auto r : {b.MAXABS, b.MAX, b.MIN, b.MAXRMS, b.SUMSQR, b.SUM, b.MEAN, b.STDDEV})
        EXPECT_EQ(r(f0, 0), 0.0f);
    // With one element the divisor n - 1 would be 0, so the result has to be set to 0 instead of
    // dividing.
    EXPECT_EQ(b.STDDEV(f0, 1), 0.0f);
}

// The parameter is also used as the suffix of the test name. GoogleTest allows letters, digits and
// underscores there, so a build name with a dot would be rejected.
INSTANTIATE_TEST_SUITE_P(Builds, VexaBuildTest, ::testing::Values("SSE42", "AVX", "AVX512F"),
                         [](const auto& info) { return info.param; });

} // namespace
