// The built-in block routines, computed in lanes, against the plain ascending
// loops they replace: bit for bit (special values, every alignment, awkward
// lengths, guard zones untouched, partly overlapping arrays), and the sums
// within the tolerance of a reassociated sum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/base/uEvtBlockRoutines.h"
#include "primitives/uBlockRoutines.h"
#include "vector/uVexaScalar.h"

using namespace tarvo;

namespace {

constexpr int kMax = 1100, kGuard = 8;
const int kLengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 100, 1027};

// Every array the routines read or write, with guard zones on both sides.
struct TArrays {
    std::vector<float> f1, f2, f3, out, out2;
    std::vector<int32_t> i32, iout;
    std::vector<int16_t> i16;
    std::vector<uint8_t> b1, b2;
    float result = 0;
    bool operator==(const TArrays& o) const {
        auto same = [](const auto& a, const auto& b) {
            return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
        };
        return same(f1, o.f1) && same(f2, o.f2) && same(f3, o.f3) && same(out, o.out) && same(out2, o.out2) &&
               same(i32, o.i32) && same(iout, o.iout) && same(i16, o.i16) && same(b1, o.b1) &&
               same(b2, o.b2) && std::memcmp(&result, &o.result, sizeof result) == 0;
    }
};

// Values that tell lanes apart from the scalar: signed zeros, denormals, NaN,
// infinities, ties for rounding and values outside the integer range.
TArrays MakeArrays(uint32_t seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> d(-2.5f, 2.5f);
    const float special[] = {0.0f,
                             -0.0f,
                             1e-39f,
                             -1e-40f,
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             2.5f,
                             -0.5f,
                             1.5f,
                             3e9f,
                             -3e9f,
                             0.8f,
                             -0.8f,
                             1.0f};
    const size_t n = kMax * 2 + 2 * kGuard;
    TArrays a;
    for (auto* v : {&a.f1, &a.f2, &a.f3, &a.out, &a.out2}) {
        v->resize(n);
        for (auto& x : *v)
            x = g() % 9 == 0 ? special[g() % std::size(special)] : d(g);
    }
    a.i32.resize(n);
    a.iout.resize(n);
    a.i16.resize(n);
    a.b1.resize(3 * n);
    a.b2.resize(3 * n);
    for (auto& x : a.i32)
        x = static_cast<int32_t>(g());
    for (auto& x : a.iout)
        x = static_cast<int32_t>(g());
    for (auto& x : a.i16)
        x = static_cast<int16_t>(g());
    for (auto& x : a.b1)
        x = static_cast<uint8_t>(g());
    for (auto& x : a.b2)
        x = static_cast<uint8_t>(g());
    return a;
}

// The plain loops, as the routines were first written.
namespace plain {
float clamp(float x, float mi, float ma) {
    const float t = mi > x ? mi : x;
    return ma < t ? ma : t;
}
float MaxAbs(const float* p, int n) {
    float r = 0;
    for (int i = 0; i < n; ++i)
        if (std::fabs(p[i]) > r) r = std::fabs(p[i]);
    return r;
}
float Max(const float* p, int n) {
    if (n <= 0) return 0;
    float r = p[0];
    for (int i = 1; i < n; ++i)
        if (p[i] > r) r = p[i];
    return r;
}
float Min(const float* p, int n) {
    if (n <= 0) return 0;
    float r = p[0];
    for (int i = 1; i < n; ++i)
        if (p[i] < r) r = p[i];
    return r;
}
int32_t Round(float x) {
    return vexa::TruncSatInt32(std::nearbyint(x));
}
float Soft(float x) {
    if (x > 0.8f) return 1.0f - 0.04f / (x - 0.6f);
    if (x < -0.8f) return 0.04f / (-0.6f - x) - 1.0f;
    return x;
}
float Shape(float x, float k) {
    const float ax = std::fabs(x);
    return x * (ax + k) / (x * x + 1.0f + ax * (k - 1.0f));
}
} // namespace plain

// One routine: `lanes` calls the built-in routine, `loop` the plain loop, both on
// arrays shifted by o1 (sources) and o2 (destinations) elements.
struct TCase {
    const char* name;
    std::function<void(TArrays&, int n, int o1, int o2)> lanes, loop;
};

#define EACH(expr)                                                                                           \
    for (int i = 0; i < n; ++i)                                                                              \
    expr

const TCase kCases[] = {
    {"ADD1", [](TArrays& a, int n, int o, int) { uVectorADD1Native(0.75f, &a.f1[o], n); },
     [](TArrays& a, int n, int o, int) { EACH(a.f1[o + i] += 0.75f); }},
    {"SUB1", [](TArrays& a, int n, int o, int) { uVectorSUB1Native(0.75f, &a.f1[o], n); },
     [](TArrays& a, int n, int o, int) { EACH(a.f1[o + i] -= 0.75f); }},
    {"MPY1nip", [](TArrays& a, int n, int o, int p) { uVectorMPY1nipNative(-3.0f, &a.f1[o], &a.out[p], n); },
     [](TArrays& a, int n, int o, int p) { EACH(a.out[p + i] = a.f1[o + i] * -3.0f); }},
    {"ADD1nip", [](TArrays& a, int n, int o, int p) { uVectorADD1nipNative(1e-3f, &a.f1[o], &a.out[p], n); },
     [](TArrays& a, int n, int o, int p) { EACH(a.out[p + i] = a.f1[o + i] + 1e-3f); }},
    {"ADD2", [](TArrays& a, int n, int o, int p) { uVectorADD2Native(&a.f1[o], &a.f2[p], n); },
     [](TArrays& a, int n, int o, int p) { EACH(a.f2[p + i] += a.f1[o + i]); }},
    {"SUB2", [](TArrays& a, int n, int o, int p) { uVectorSUB2Native(&a.f1[o], &a.f2[p], n); },
     [](TArrays& a, int n, int o, int p) { EACH(a.f2[p + i] -= a.f1[o + i]); }},
    {"MPY2", [](TArrays& a, int n, int o, int p) { uVectorMPY2Native(&a.f1[o], &a.f2[p], n); },
     [](TArrays& a, int n, int o, int p) { EACH(a.f2[p + i] *= a.f1[o + i]); }},
    {"SUB3", [](TArrays& a, int n, int o, int p) { uVectorSUB3Native(&a.f1[o], &a.f2[o], &a.out[p], n); },
     [](TArrays& a, int n, int o, int p) { EACH(a.out[p + i] = a.f2[o + i] - a.f1[o + i]); }},
    {"MPY3", [](TArrays& a, int n, int o, int p) { uVectorMPY3Native(&a.f1[o], &a.f2[p], &a.out[p], n); },
     [](TArrays& a, int n, int o, int p) { EACH(a.out[p + i] = a.f1[o + i] * a.f2[p + i]); }},
    {"DIV1", [](TArrays& a, int n, int o, int) { uVectorDIV1Native(0.3f, &a.f1[o], n); },
     [](TArrays& a, int n, int o, int) { EACH(a.f1[o + i] /= 0.3f); }},
    {"DIV2", [](TArrays& a, int n, int o, int p) { uVectorDIV2Native(&a.f1[o], &a.f2[p], n); },
     [](TArrays& a, int n, int o, int p) { EACH(a.f2[p + i] = a.f1[o + i] / a.f2[p + i]); }},
    {"DIV3", [](TArrays& a, int n, int o, int p) { uVectorDIV3Native(&a.f1[o], &a.f2[o], &a.out[p], n); },
     [](TArrays& a, int n, int o, int p) { EACH(a.out[p + i] = a.f1[o + i] / a.f2[o + i]); }},
    // Partly overlapping: the ascending pass reads what it wrote one step before.
    {"ADD2 overlap", [](TArrays& a, int n, int o, int) { uVectorADD2Native(&a.f1[o], &a.f1[o + 1], n); },
     [](TArrays& a, int n, int o, int) { EACH(a.f1[o + 1 + i] += a.f1[o + i]); }},
    {"ADD3 overlap",
     [](TArrays& a, int n, int o, int) { uVectorADD3Native(&a.f1[o], &a.f2[o], &a.f1[o + 2], n); },
     [](TArrays& a, int n, int o, int) { EACH(a.f1[o + 2 + i] = a.f1[o + i] + a.f2[o + i]); }},
    {"CLIP1", [](TArrays& a, int n, int o, int) { uVectorCLIP1Native(&a.f1[o], -1.0f, 1.0f, n); },
     [](TArrays& a, int n, int o, int) { EACH(a.f1[o + i] = plain::clamp(a.f1[o + i], -1.0f, 1.0f)); }},
    {"CLIP1nip mi>ma",
     [](TArrays& a, int n, int o, int p) { uVectorCLIP1nipNative(&a.f1[o], &a.out[p], 1.0f, -1.0f, n); },
     [](TArrays& a, int n, int o, int p) { EACH(a.out[p + i] = plain::clamp(a.f1[o + i], 1.0f, -1.0f)); }},
    {"ABS1", [](TArrays& a, int n, int o, int) { uVectorABS1Native(&a.f1[o], n); },
     [](TArrays& a, int n, int o, int) { EACH(a.f1[o + i] = std::fabs(a.f1[o + i])); }},
    {"SQRT1", [](TArrays& a, int n, int o, int) { uVectorSQRT1Native(&a.f1[o], n); },
     [](TArrays& a, int n, int o, int) { EACH(a.f1[o + i] = std::sqrt(a.f1[o + i])); }},
    {"MAXABS", [](TArrays& a, int n, int o, int) { a.result = uVectorMAXABSNative(&a.f1[o], n); },
     [](TArrays& a, int n, int o, int) { a.result = plain::MaxAbs(&a.f1[o], n); }},
    {"MAXRMS", [](TArrays& a, int n, int o, int) { a.result = uVectorMAXRMSNative(&a.f1[o], n); },
     [](TArrays& a, int n, int o, int) {
         a.result = plain::MaxAbs(&a.f1[o], n) * plain::MaxAbs(&a.f1[o], n);
     }},
    {"MAX", [](TArrays& a, int n, int o, int) { a.result = uVectorMAXNative(&a.f2[o], n); },
     [](TArrays& a, int n, int o, int) { a.result = plain::Max(&a.f2[o], n); }},
    {"MIN", [](TArrays& a, int n, int o, int) { a.result = uVectorMINNative(&a.f2[o], n); },
     [](TArrays& a, int n, int o, int) { a.result = plain::Min(&a.f2[o], n); }},
    {"SETFloat", [](TArrays& a, int n, int, int p) { uVectorSETFloatNative(-7.5f, &a.out[p], n); },
     [](TArrays& a, int n, int, int p) { EACH(a.out[p + i] = -7.5f); }},
    {"SETInt32", [](TArrays& a, int n, int, int p) { uVectorSETInt32Native(-123456, &a.iout[p], n); },
     [](TArrays& a, int n, int, int p) { EACH(a.iout[p + i] = -123456); }},
    {"MPYADDENV per element",
     [](TArrays& a, int n, int o, int p) { uVectorMPYADDENVNative(&a.f1[o], &a.out[p], &a.f2[o], n, n); },
     [](TArrays& a, int n, int o, int p) { EACH(a.out[p + i] += a.f1[o + i] * a.f2[o + i]); }},
    {"MPYADDENV gain",
     [](TArrays& a, int n, int o, int p) {
         const float e = 0.625f;
         uVectorMPYADDENVNative(&a.f1[o], &a.out[p], &e, n, 1);
     },
     [](TArrays& a, int n, int o, int p) { EACH(a.out[p + i] += a.f1[o + i] * 0.625f); }},
    {"MPYENVBASE per element",
     [](TArrays& a, int n, int o, int p) {
         uVectorMPYENVBASENative(&a.f1[o], &a.out[p], &a.f2[o], -0.25f, n, n);
     },
     [](TArrays& a, int n, int o, int p) { EACH(a.out[p + i] = -0.25f + a.f1[o + i] * a.f2[o + i]); }},
    {"MPYENVBASE gain",
     [](TArrays& a, int n, int o, int p) {
         const float e = 0.625f;
         uVectorMPYENVBASENative(&a.f1[o], &a.out[p], &e, 1e-10f, n, 1);
     },
     [](TArrays& a, int n, int o, int p) { EACH(a.out[p + i] = 1e-10f + a.f1[o + i] * 0.625f); }},
    {"MPYENVBASE gain at the cut-off",
     [](TArrays& a, int n, int o, int p) {
         const float e = 1e-10f;
         uVectorMPYENVBASENative(&a.f1[o], &a.out[p], &e, 0.5f, n, 1);
     },
     [](TArrays& a, int n, int, int p) { EACH(a.out[p + i] = 0.5f); }},
    {"CrossFade per element",
     [](TArrays& a, int n, int o, int p) {
         uVectorCrossFadeNative(&a.f1[o], &a.f2[o], &a.out[p], &a.f3[o], n, n);
     },
     [](TArrays& a, int n, int o, int p) {
         EACH(a.out[p + i] = a.f2[o + i] * a.f3[o + i] + a.f1[o + i] * (1.0f - a.f3[o + i]));
     }},
    {"CrossFade one weight",
     [](TArrays& a, int n, int o, int p) {
         const float c = 0.3f;
         uVectorCrossFadeNative(&a.f1[o], &a.f2[o], &a.out[p], &c, n, 1);
     },
     [](TArrays& a, int n, int o, int p) {
         const float w = 0.3f + 1e-10f;
         EACH(a.out[p + i] = a.f2[o + i] * w + a.f1[o + i] * (1.0f - w));
     }},
    {"WaveShaper",
     [](TArrays& a, int n, int o, int p) { uVectorWaveShaperNative(&a.f1[o], &a.out[p], 2.5f, n); },
     [](TArrays& a, int n, int o, int p) { EACH(a.out[p + i] = plain::Shape(a.f1[o + i], 2.5f)); }},
    {"SoftClipping", [](TArrays& a, int n, int o, int) { uVectorSoftClippingNative(&a.f1[o], n); },
     [](TArrays& a, int n, int o, int) { EACH(a.f1[o + i] = plain::Soft(a.f1[o + i])); }},
    {"Int32ToNormalizedFloat32",
     [](TArrays& a, int n, int o, int p) { uVectorInt32ToNormalizedFloat32Native(&a.i32[o], &a.out[p], n); },
     [](TArrays& a, int n, int o, int p) {
         EACH(a.out[p + i] = static_cast<float>(a.i32[o + i]) * 0x1p-31f);
     }},
    {"NormalizedFloat32ToInt32",
     [](TArrays& a, int n, int o, int p) { uVectorNormalizedFloat32ToInt32Native(&a.f1[o], &a.iout[p], n); },
     [](TArrays& a, int n, int o, int p) {
         EACH(a.iout[p + i] = plain::Round(a.f1[o + i] * 2147483648.0f));
     }},
    {"Float32ToInt32Trunc",
     [](TArrays& a, int n, int o, int p) { uVectorFloat32ToInt32TruncNative(&a.f1[o], &a.iout[p], n); },
     [](TArrays& a, int n, int o, int p) { EACH(a.iout[p + i] = vexa::TruncSatInt32(a.f1[o + i])); }},
    {"Float32ToInt32Round",
     [](TArrays& a, int n, int o, int p) { uVectorFloat32ToInt32RoundNative(&a.f1[o], &a.iout[p], n); },
     [](TArrays& a, int n, int o, int p) { EACH(a.iout[p + i] = plain::Round(a.f1[o + i])); }},
    {"Int16ToFloat32",
     [](TArrays& a, int n, int o, int p) { uVectorInt16ToFloat32Native(&a.i16[o], &a.out[p], n); },
     [](TArrays& a, int n, int o, int p) {
         EACH(a.out[p + i] = static_cast<float>(a.i16[o + i]) * 0x1p-15f);
     }},
    {"Int32ToFloat32",
     [](TArrays& a, int n, int o, int p) { uVectorInt32ToFloat32Native(&a.i32[o], &a.out[p], n); },
     [](TArrays& a, int n, int o, int p) { EACH(a.out[p + i] = static_cast<float>(a.i32[o + i])); }},
    {"Int24ToNormalizedFloat32",
     [](TArrays& a, int n, int o, int p) { uVectorInt24ToNormalizedFloat32Native(&a.b1[o], &a.out[p], n); },
     [](TArrays& a, int n, int o, int p) {
         EACH(a.out[p + i] = static_cast<float>((vexa::Int24Upper(&a.b1[o + 3 * i]) + 0.5L) / 2147483647.0L));
     }},
    {"TwoFloatToCplx",
     [](TArrays& a, int n, int o, int p) { uVectorTwoFloatToCplxNative(&a.f1[o], &a.f2[o], &a.out[p], n); },
     [](TArrays& a, int n, int o, int p) {
         EACH((a.out[p + 2 * i] = a.f1[o + i], a.out[p + 2 * i + 1] = a.f2[o + i]));
     }},
    {"CplxToTwoFloat",
     [](TArrays& a, int n, int o, int p) { uVectorCplxToTwoFloatNative(&a.f1[o], &a.out[p], &a.out2[p], n); },
     [](TArrays& a, int n, int o, int p) {
         EACH((a.out[p + i] = a.f1[o + 2 * i], a.out2[p + i] = a.f1[o + 2 * i + 1]));
     }},
    {"ADD2Byte", [](TArrays& a, int n, int o, int p) { uVectorADD2ByteNative(&a.b1[o], &a.b2[p], 3 * n); },
     [](TArrays& a, int n, int o, int p) {
         for (int i = 0; i < 3 * n; ++i)
             a.b2[p + i] = static_cast<uint8_t>(std::min(255, a.b2[p + i] + a.b1[o + i]));
     }},
};
#undef EACH

TEST(BuiltInBlockLoops, EqualThePlainLoopsBitForBitAtEveryLengthAndAlignment) {
    const TArrays start = MakeArrays(11);
    for (const TCase& c : kCases)
        for (int n : kLengths)
            for (int o1 : {kGuard, kGuard + 1, kGuard + 3})
                for (int o2 : {kGuard, kGuard + 2}) {
                    TArrays lanes = start, loop = start;
                    c.lanes(lanes, n, o1, o2);
                    c.loop(loop, n, o1, o2);
                    ASSERT_TRUE(lanes == loop) << c.name << " len " << n << " offsets " << o1 << "," << o2;
                }
}

// Sums run over partial sums, so they may differ from the ascending sum in the
// last bits, by no more than a few roundings of the running magnitude.
TEST(BuiltInBlockLoops, SumsStayWithinRoundingOfTheAscendingSum) {
    std::mt19937 g(5);
    std::uniform_real_distribution<float> d(-1.0f, 3.0f);
    for (int n : kLengths) {
        std::vector<float> v(static_cast<size_t>(n) + 1);
        for (auto& x : v)
            x = d(g);
        const float* p = v.data() + 1; // unaligned
        double sum = 0, sq = 0, mag = 0;
        for (int i = 0; i < n; ++i)
            sum += p[i], sq += double(p[i]) * p[i], mag += std::fabs(p[i]);
        const double tol = 4 * n * std::numeric_limits<float>::epsilon() * (mag + 1e-30);
        SCOPED_TRACE(n);
        EXPECT_NEAR(uVectorSUMNative(p, n), sum, tol);
        EXPECT_NEAR(uVectorSUMSQRNative(p, n), sq, 3 * tol * 3);
        EXPECT_NEAR(uVectorMEANNative(p, n), n ? sum / n : 0.0, n ? tol / n : 0.0);
        if (n >= 2) {
            const double mean = sum / n;
            double s = 0;
            for (int i = 0; i < n; ++i)
                s += (p[i] - mean) * (p[i] - mean);
            EXPECT_NEAR(uVectorSTDDEVNative(p, n), std::sqrt(s / (n - 1)),
                        1e-5 * std::sqrt(s / (n - 1)) + 1e-6);
        }
    }
    const float exact[] = {1, 2, 3, 4};
    EXPECT_EQ(uVectorSUMNative(exact, 0), 0.0f);
    EXPECT_EQ(uVectorMEANNative(exact, 2), 1.5f);
    EXPECT_FLOAT_EQ(uVectorSTDDEVNative(exact, 4), std::sqrt(5.0f / 3.0f));
    EXPECT_EQ(uVectorSTDDEVNative(exact, 1), 0.0f);
}

// The 24-bit conversion runs in double instead of extended precision; every
// sample must still give the same single.
TEST(BuiltInBlockLoops, Int24ConversionEqualsTheExtendedQuotientForEverySample) {
    constexpr int kChunk = 4096;
    std::vector<uint8_t> bytes(3 * kChunk + 1);
    std::vector<float> out(kChunk);
    for (int32_t base = 0; base < (1 << 24); base += kChunk) {
        for (int k = 0; k < kChunk; ++k) {
            const uint32_t s = static_cast<uint32_t>(base + k);
            bytes[3 * k] = s & 0xFF, bytes[3 * k + 1] = (s >> 8) & 0xFF, bytes[3 * k + 2] = s >> 16;
        }
        uVectorInt24ToNormalizedFloat32Native(bytes.data(), out.data(), kChunk);
        for (int k = 0; k < kChunk; ++k) {
            const long double s = vexa::Int24Upper(&bytes[3 * k]);
            ASSERT_EQ(out[k], static_cast<float>((s + 0.5L) / 2147483647.0L)) << base + k;
        }
    }
}

} // namespace
