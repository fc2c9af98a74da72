// Wave shaper and bit crusher against their transfer curves, hold lengths
// and rounding, and the decisions that make channels independent: the sine
// drive glides once per block, and each crusher channel holds its own sample.
#include <cmath>

#include "modules/audio/pgAudioParams.h"
#include "tests/modules/AudioEffectsTestSupport.h"

namespace tarvo::testing {
namespace {

class Distortion : public AudioEffectsTest {};

TEST_F(Distortion, ShaperCurves) {
    using Curve = double (*)(double x, double drive);
    struct Case {
        int32_t Type;
        Curve F;
    };
    const Case cases[] = {
        {0, [](double x, double k) { return std::atan(x * k) / std::atan(k); }},
        {1,
         [](double x, double k) {
             const double a = k * k;
             return x * (std::fabs(x) + a) / (x * x + (a - 1) * std::fabs(x) + 1);
         }},
        {2, [](double x, double k) { return std::tanh(x * k) / std::tanh(k); }},
        {3, [](double x, double k) { return std::sin(x * k) / std::atan(k); }},
    };
    const std::vector<float> xs = {-1, -0.7f, -0.25f, 0.01f, 0.3f, 0.5f, 0.9f, 1};
    for (const Case& c : cases)
        for (float drive : {1.0f, 2.5f, 10.0f, 100.0f}) {
            SCOPED_TRACE(c.Type);
            SCOPED_TRACE(drive);
            TpgAudioModule* m = MakeAudio(324, 1);
            Item(m, "type", c.Type);
            Set(m, "drive", drive);
            Run(m, 48000 * 4, Constant(0)); // the sine drive glides there
            const auto y = Run(m, Block, [&](int32_t n, size_t) { return xs[size_t(n) % xs.size()]; })[0];
            // sin(x k) of a float product: its error grows with the drive
            const double tol = c.Type == 3 ? 2e-6 * drive : 2e-6;
            for (size_t i = 1; i < y.size(); ++i)
                ASSERT_NEAR(y[i], c.F(xs[i % xs.size()], drive), tol) << xs[i % xs.size()];
            if (c.Type == 0 || c.Type == 2) { // full scale stays full scale
                EXPECT_NEAR(y[7], 1.0f, 1.2e-7f);
                EXPECT_NEAR(y[8], -1.0f, 1.2e-7f);
            }
        }
}

// With four channels the sine drive glides exactly as with one.
TEST_F(Distortion, SineDriveGlidesOncePerBlock) {
    TpgAudioModule* one = MakeAudio(324, 1);
    TpgAudioModule* four = MakeAudio(324, 4);
    for (TpgAudioModule* m : {one, four}) {
        Item(m, "type", 3);
        Set(m, "drive", 3);
    }
    const TSignal s = Sine(0.8f, 300);
    const auto a = Run(one, 64 * 50, s);
    const auto b = Run(four, 64 * 50, s);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[0], b[3]);
    EXPECT_LT(std::fabs(a[0][100]), std::fabs(Run(one, 48000 * 8, s)[0][100])); // it was still gliding
}

TEST_F(Distortion, CrusherQuantisesAtTheEngineRateEverySample) {
    TpgAudioModule* m = MakeAudio(323, 1);
    const TSignal s = Noise(1);
    const auto y = Run(m, 4096, s)[0];
    for (int32_t n = 1; n < 4096; ++n)
        ASSERT_EQ(y[size_t(n)], std::nearbyint(double(s(n, 0)) * 8388608) / 8388608) << n;
}

TEST_F(Distortion, CrusherOfOneBitRoundsHalvesToEven) {
    TpgAudioModule* m = MakeAudio(323, 1);
    Set(m, "bits", 1);
    const std::vector<std::pair<float, float>> cases = {{-1, -1},    {-0.75f, -1}, {-0.5f, 0},
                                                        {-0.25f, 0}, {0.25f, 0},   {0.5f, 0},
                                                        {0.51f, 1},  {1, 1},       {1.5f, 2}};
    const auto y = Run(m, Block, [&](int32_t n, size_t) { return cases[size_t(n) % cases.size()].first; })[0];
    for (size_t i = 1; i < y.size(); ++i)
        EXPECT_EQ(y[i], cases[i % cases.size()].second) << cases[i % cases.size()].first;
}

// 1000 Hz at 48 kHz: the phase grows by 1/48 in 32-bit floats, so each
// value is held for 48 or 49 samples, 48 on average; a channel holds its
// own samples whatever the others carry.
TEST_F(Distortion, CrusherHoldsPerChannelAtItsRate) {
    TpgAudioModule* two = MakeAudio(323, 2);
    TpgAudioModule* one = MakeAudio(323, 1);
    for (TpgAudioModule* m : {two, one})
        Set(m, "sample rate", 1000);
    const TSignal ramp = [](int32_t n, size_t c) { return float(n) / 65536 * (c == 0 ? 1.0f : -0.5f); };
    const auto y = Run(two, 48000, ramp);
    const auto lone = Run(one, 48000, [&](int32_t n, size_t) { return ramp(n, 1); });
    EXPECT_EQ(y[1], lone[0]);
    std::vector<int32_t> holds;
    int32_t run = 1;
    for (size_t i = 1; i < y[0].size(); ++i) {
        if (y[0][i] == y[0][i - 1]) {
            ++run;
            continue;
        }
        holds.push_back(run);
        run = 1;
    }
    ASSERT_GT(holds.size(), 900u);
    for (size_t i = 1; i < holds.size(); ++i) // the first starts with the module
        ASSERT_TRUE(holds[i] == 48 || holds[i] == 49) << i << ": " << holds[i];
    double mean = 0;
    for (size_t i = 1; i < holds.size(); ++i)
        mean += holds[i];
    EXPECT_NEAR(mean / double(holds.size() - 1), 48.0, 0.1);
}

} // namespace
} // namespace tarvo::testing

namespace tarvo::testing {
namespace {

// The crusher's rounding against the library's, bit for bit: halves either
// way, zeros' signs, the edge of the whole floats, and what is no number.
TEST(NearestEven, IsTheLibrarysRounding) {
    const float cases[] = {0.5f,        1.5f,        2.5f,   -0.5f,   -1.5f,      -2.5f,
                           0.49999997f, -0.3f,       -0.0f,  0.0f,    8388607.5f, -8388607.5f,
                           8388608.0f,  16777215.0f, 3e9f,   -3e9f,   1e-40f,     -1e-40f,
                           INFINITY,    -INFINITY,   127.5f, -128.49f};
    for (float v : cases) {
        SCOPED_TRACE(v);
        const float want = std::nearbyint(v), got = NearestEven(v);
        ASSERT_EQ(std::signbit(got), std::signbit(want));
        ASSERT_EQ(got, want);
    }
    EXPECT_TRUE(std::isnan(NearestEven(NAN)));
}

} // namespace
} // namespace tarvo::testing
