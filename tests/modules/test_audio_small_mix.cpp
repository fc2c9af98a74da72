// The DC blocker's pole, the stereo panner's gains and glides (mono and
// stereo), the mid/side decoder and phase inversion twice in a row.
#include <cmath>

#include "core/model/uMix.h"
#include "tests/modules/AudioEffectsTestSupport.h"

namespace tarvo::testing {
namespace {

class SmallMix : public AudioEffectsTest {};

// A constant input: after the first sample each output is the last times
// the pole, 1 - 63 / rate rounded to 32 bits.
TEST_F(SmallMix, DCBlockerDecaysWithItsPole) {
    for (double rate : {48000.0, 44100.0}) {
        SCOPED_TRACE(rate);
        TpgAudioModule* m = MakeAudio(445, 1);
        m->SetSamplerate(rate);
        const float R = float(1 - 63 / rate);
        const auto y = Run(m, 9600, Constant(0.5f))[0];
        EXPECT_FLOAT_EQ(y[0], 0.5f);
        for (size_t n = 1; n < y.size(); ++n)
            ASSERT_EQ(y[n], R * y[n - 1]) << n;
        EXPECT_NEAR(y.back(), 0.5 * std::pow(double(R), 9599.0), 1e-6);
    }
    EXPECT_NEAR(float(1 - 63 / 44100.0), 0.998571f, 1e-6f);
}

class StereoPanner : public AudioEffectsTest {
  protected:
    // The settled gains of a pan position.
    static std::pair<float, float> Gains(float Pan) {
        const float r = CosineRamp(std::min(1.0f, (Pan + 1) / 2));
        return {1 - r, r};
    }
};

TEST_F(StereoPanner, MonoAndStereoSettleAtGainsThatSumToOne) {
    for (int32_t answer : {0, 1}) {
        SCOPED_TRACE(answer);
        TpgAudioModule* m = MakeAudio(670, answer);
        ASSERT_EQ(m->input.size(), size_t(answer + 1));
        ASSERT_EQ(m->output.size(), 2u);
        const TSignal s = [](int32_t, size_t c) { return c == 0 ? 0.5f : 0.25f; };
        for (float pan : {-1.0f, -0.3f, 0.0f, 0.5f, 1.0f}) {
            SCOPED_TRACE(pan);
            Set(m, "pan", pan);
            const auto y = Run(m, 48000, s);
            const auto [l, r] = Gains(pan);
            EXPECT_NEAR(l + r, 1, 1e-6f);
            EXPECT_NEAR(y[0].back(), 0.5f * l, 1e-5f);
            EXPECT_NEAR(y[1].back(), (answer == 1 ? 0.25f : 0.5f) * r, 1e-5f);
        }
    }
}

// "medium slow" glides by 0.999 a sample from the block's first sample on;
// with "smooth" off the new gains stand from the next block's first sample.
TEST_F(StereoPanner, APanChangeGlidesOrJumps) {
    TpgAudioModule* m = MakeAudio(670, 0);
    Set(m, "pan", -1);
    Run(m, 48000, Constant(1));
    Set(m, "pan", 1);
    const auto y = Run(m, Block, Constant(1));
    for (int32_t i = 0; i < Block; ++i) {
        const float k = float(std::pow(0.999, i));
        ASSERT_NEAR(y[0][size_t(i)], k, 1e-5f) << i;
        ASSERT_NEAR(y[1][size_t(i)], 1 - k, 1e-5f) << i;
    }
    Set(m, "smooth", 0);
    Set(m, "pan", 0);
    const auto z = Run(m, Block, Constant(1));
    for (int32_t i = 0; i < Block; ++i) {
        ASSERT_FLOAT_EQ(z[0][size_t(i)], 0.5f);
        ASSERT_FLOAT_EQ(z[1][size_t(i)], 0.5f);
    }
}

TEST_F(SmallMix, MidSideDecoder) {
    struct Case {
        float Width, Mid, Side, Left, Right;
    };
    const Case cases[] = {
        {0, 0.5f, 0.3f, 0.5f, 0.5f},    {1, 0.5f, 0, 0.5f, 0.5f},        {1, 0, 0.3f, 0.3f, -0.3f},
        {0.5f, 0.4f, 0.2f, 0.5f, 0.3f}, {1, 0.25f, 0.5f, 0.75f, -0.25f},
    };
    TpgAudioModule* m = MakeAudio(444, 5); // always two channels
    ASSERT_EQ(m->input[0]->GetCaption(), "mid");
    ASSERT_EQ(m->input[1]->GetCaption(), "side");
    ASSERT_EQ(m->output.size(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Width);
        ByCaption(m, "stereo width")->SetValue(c.Width, false);
        const auto y = Run(m, Block, [&](int32_t, size_t ch) { return ch == 0 ? c.Mid : c.Side; });
        for (int32_t i = 0; i < Block; ++i) {
            ASSERT_FLOAT_EQ(y[0][size_t(i)], c.Left) << i;
            ASSERT_FLOAT_EQ(y[1][size_t(i)], c.Right) << i;
        }
    }
}

TEST_F(SmallMix, PhaseInversionTwiceGivesTheInputBack) {
    TpgAudioModule* a = MakeAudio(443, 2);
    TpgAudioModule* b = MakeAudio(443, 2);
    const TSignal s = Noise(1);
    const auto once = Run(a, Block, s);
    for (int32_t i = 1; i < Block; ++i)
        ASSERT_EQ(once[1][size_t(i)], -s(i, 1));
    for (size_t c = 0; c < 2; ++c)
        a->output[c]->EVT->copyto(*b->input[c]->EVT);
    b->Process();
    for (size_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < Block; ++i)
            ASSERT_FLOAT_EQ(b->output[c]->EVT->Pvalue[i], s(i, c)) << i;
}

} // namespace
} // namespace tarvo::testing
