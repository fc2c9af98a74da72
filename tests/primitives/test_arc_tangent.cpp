// The block arctangent against the C library's atanf: within 2 ulp on a dense
// sweep of every binade and at the special values, and the same bits for an
// element whatever its place in a block (the eight-lane, four-lane and
// padded paths) and whatever the block's length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "primitives/uArcTangent.h"

using namespace tarvo;

namespace {

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
float FromBits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
// Distance in representable floats between two finite values of one sign.
int64_t UlpsApart(float a, float b) {
    return std::llabs(int64_t(Bits(a) & 0x7FFFFFFF) - int64_t(Bits(b) & 0x7FFFFFFF));
}

TEST(ArcTangent, WithinTwoUlpOfTheLibraryOverEveryBinade) {
    // Every 61st float from 0 to infinity, both signs, run as one block.
    std::vector<float> xs;
    for (uint64_t u = 0; u < 0x7F800000u; u += 61) {
        xs.push_back(FromBits(uint32_t(u)));
        xs.push_back(-FromBits(uint32_t(u)));
    }
    std::vector<float> ys(xs.size());
    ScaledArcTangent(xs.data(), ys.data(), 1, 1, int32_t(xs.size()));
    int64_t worst = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
        const float ref = std::atan(xs[i]);
        ASSERT_EQ(std::signbit(ys[i]), std::signbit(ref)) << xs[i];
        const int64_t d = UlpsApart(ys[i], ref);
        ASSERT_LE(d, 2) << std::hexfloat << xs[i] << " gives " << ys[i] << ", atanf " << ref;
        worst = std::max(worst, d);
    }
    EXPECT_GE(worst, 1); // the sweep did reach values that are not the library's
}

TEST(ArcTangent, SpecialValues) {
    const float inf = std::numeric_limits<float>::infinity(), mx = std::numeric_limits<float>::max(),
                mn = std::numeric_limits<float>::min(), dn = std::numeric_limits<float>::denorm_min();
    for (float x : {0.0f, -0.0f, inf, -inf, mx, -mx, 1e30f, -3e20f, mn, -mn, dn, -dn, 1e-20f, 1.0f, -1.0f}) {
        SCOPED_TRACE(x);
        const float y = ArcTangent(x), ref = std::atan(x);
        EXPECT_EQ(std::signbit(y), std::signbit(x));
        EXPECT_LE(UlpsApart(y, ref), 1);
        if (std::fabs(x) < 1e-10f) {
            EXPECT_EQ(Bits(y), Bits(x)); // tiny comes back unchanged
        }
    }
    EXPECT_EQ(ArcTangent(inf), std::atan(inf));
    EXPECT_TRUE(std::isnan(ArcTangent(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(ArcTangent(-std::numeric_limits<float>::quiet_NaN())));
}

// Each element's bits are ArcTangent's of its scaled value for every length
// and start (the wide loop, the four-lane loop and the padded rest), in place
// too, and nothing past the block is written.
TEST(ArcTangent, ScaledBlocksGiveEachElementsOwnBits) {
    std::vector<float> src(64);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = std::ldexp(float(i % 7) - 3.3f, int(i % 9) - 4) + (i % 5 == 0 ? 1.0f : 0.0f);
    const float pre = 2.5f, post = 1 / std::atan(2.5f);
    for (int32_t start : {0, 1, 3})
        for (int32_t len = 0; len <= 21; ++len) {
            SCOPED_TRACE(testing::Message() << "start " << start << " len " << len);
            std::vector<float> dst(src.size(), -7.0f), same(src);
            ScaledArcTangent(src.data() + start, dst.data() + start, pre, post, len);
            ScaledArcTangent(same.data() + start, same.data() + start, pre, post, len);
            for (int32_t i = 0; i < int32_t(src.size()); ++i) {
                const bool in = i >= start && i < start + len;
                const float want = in ? post * ArcTangent(src[size_t(i)] * pre) : -7.0f;
                ASSERT_EQ(Bits(dst[size_t(i)]), Bits(want)) << i;
                ASSERT_EQ(Bits(same[size_t(i)]), Bits(in ? want : src[size_t(i)])) << i;
            }
        }
}

} // namespace
