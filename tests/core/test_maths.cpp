/*
 * Checks the numeric helpers, the random generator and the ring of shared C strings from uMaths.h.
 * The generator and the ring are shared by all callers, so each is tested for its values on one
 * thread and then for interference between several.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/base/uMaths.h"

using namespace tarvo;

namespace {

// The result takes the sign of b: -1 mod 3 is 2, and an exact multiple such as -3 gives 0, not 3.
TEST(Maths, FModPositiveStaysInsideZeroToB) {
    struct {
        float a, b, r;
    } cases[] = {{-1, 3, 2}, {7, 3, 1}, {-3, 3, 0}, {2.5f, 1, 0.5f}, {-0.25f, 1, 0.75f}};
    for (auto c : cases)
        EXPECT_FLOAT_EQ(FModPositive(c.a, c.b), c.r) << c.a << " mod " << c.b;
    // A tiny negative remainder must not round up to b itself.
    float r = FModPositive(-1e-10f, 3.0f);
    EXPECT_GE(r, 0.0f);
    // Adding 3 to -1e-10f in float gives exactly 3.0f, as neighbouring floats there lie about
    // 2.4e-7 apart.
    EXPECT_LT(r, 3.0f);
    EXPECT_TRUE(std::isnan(FModPositive(NAN, 3.0f)));
    double s, c;
    SinCosDouble(M_PI / 2, s, c);
    EXPECT_DOUBLE_EQ(s, 1.0);
    EXPECT_NEAR(c, 0.0, 1e-15);
}

TEST(Maths, RandomFloatCoversBothEnds) {
    EXPECT_EQ(RandomDrawToFloat(0), 0.0f);
    // Floats just below 2^32 are 256 apart. 4294967167 is 2^32 - 129 and rounds down to 2^32 -
    // 256; one more is the midpoint, which rounds up to 2^32 and so yields 1.0.
    EXPECT_EQ(RandomDrawToFloat(4294967167u), std::nextafter(1.0f, 0.0f));
    EXPECT_EQ(RandomDrawToFloat(4294967168u), 1.0f);
    EXPECT_EQ(RandomDrawToFloat(0xFFFFFFFFu), 1.0f);
    double sum = 0;
    for (int i = 0; i < 10000; ++i) {
        float f = RandomFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
        sum += f;
    }
    // The mean of 10000 even draws strays by about 0.003, so 0.05 leaves ample room for chance.
    EXPECT_NEAR(sum / 10000, 0.5, 0.05);
    for (int i = 0; i < 1000; ++i) {
        int32_t v = Random(7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
    }
    EXPECT_EQ(Random(0), 0);
}

TEST(Maths, ConcurrentDrawsAreNeverRepeated) {
    // Each thread gets its own steps of the sequence; a racy generator hands
    // two threads the same draw.
    constexpr int threads = 4, per = 20000;
    std::vector<std::vector<uint32_t>> got(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&got, t] {
            for (int i = 0; i < per; ++i)
                got[t].push_back(RandomDraw32());
        });
    for (auto& th : pool)
        th.join();
    std::set<uint32_t> all;
    for (auto& v : got)
        all.insert(v.begin(), v.end());
    // This also relies on the sequence not repeating a value within 80000 steps; independent
    // 32-bit draws could collide by chance.
    EXPECT_EQ(all.size(), static_cast<size_t>(threads * per));
}

TEST(Maths, SharedTextsLiveFor1023FurtherCalls) {
    const char* first = GetSharedPAnsiChar("first");
    std::vector<std::string> texts;
    std::set<const char*> addresses{first};
    // With the first text this makes 1024 calls, each of which must get a slot of its own.
    for (int i = 1; i < 1024; ++i) {
        texts.push_back("t" + std::to_string(i));
        addresses.insert(GetSharedPAnsiChar(texts.back()));
    }
    EXPECT_EQ(addresses.size(), 1024u);
    EXPECT_STREQ(first, "first");
    const char* again = GetSharedPAnsiChar("wrap");
    EXPECT_EQ(again, first); // the 1025th call takes the first slot again
    // The old pointer stays readable but now shows the newer text, so callers must copy what they
    // want to keep.
    EXPECT_STREQ(first, "wrap");
    const char* empty = GetSharedPAnsiChar("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(*empty, '\0');
}

TEST(Maths, SharedTextsFromSeveralThreadsStayIntact) {
    std::vector<std::thread> pool;
    std::atomic<int> bad{0};
    for (int t = 0; t < 4; ++t)
        pool.emplace_back([t, &bad] {
            for (int i = 0; i < 200; ++i) {
                std::string s = "thread " + std::to_string(t) + " text " + std::to_string(i);
                const char* p = GetSharedPAnsiChar(s);
                // Compares the characters, not the addresses, so a slot overwritten by another
                // thread shows up as a mismatch.
                if (s != p) ++bad; // 4 x 200 calls stay well inside the ring
            }
        });
    for (auto& th : pool)
        th.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
