// The audio delay: delays exact to the sample on a table of times (also past
// 2 s after a channel-count change), the one-sample shift when a ramp ends,
// per-sample delays, a steady delay over many turns of its ring, the four line modes with feedback and damping against
// their impulse responses, silence for empty input, "clear" and non-numbers.
#include <cmath>

#include "controls/standard/uListbox.h"
#include "core/model/uEVT.h"
#include "core/model/uSetEngineFormat.h"
#include "modules/operators/pgAudioModule.h"
#include "primitives/uBlockRoutines.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

class AudioDelay : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        InitVector(false);
        SetEngineFormat(48000.0, 64);
        M = dynamic_cast<TpgAudioModule*>(MakeNum(328));
        ASSERT_NE(M, nullptr);
    }
    void TearDown() override {
        SetEngineFormat(44100.0, 128);
        ModulesTest::TearDown();
    }
    // A value change as its control reports it.
    void Set(const std::string& Capt, float V) {
        TuFader* f = ByCaption(M, Capt);
        f->SetValue(V, false);
        M->CallBack(M, MsgControl, f->CallBackID, 0);
    }
    void Item(const std::string& Capt, int32_t I) {
        auto* l = static_cast<TuListBox*>(ByCaption(M, Capt));
        l->setItemIndex(I);
        M->CallBack(M, MsgControl, l->CallBackID, 0);
    }
    // Runs blocks whose samples come from Signal(n) (n counts samples from 0)
    // on every channel and returns channel Ch's output.
    template <class F> std::vector<float> Run(int32_t Samples, F Signal, size_t Ch = 0) {
        const int32_t B = 64;
        std::vector<float> out;
        for (int32_t start = 0; start < Samples; start += B) {
            for (TuVuMeter* in : M->input) {
                in->EVT->setLen(B);
                for (int32_t i = 0; i < B; ++i)
                    in->EVT->Pvalue[i] = Signal(start + i);
            }
            M->Process();
            const TEVT& o = *M->output[Ch]->EVT;
            EXPECT_EQ(o.Flen, B);
            out.insert(out.end(), o.Pvalue, o.Pvalue + o.Flen);
        }
        return out;
    }
    static float Impulse(int32_t n) { return n == 0 ? 1.0f : 0.0f; }
    // Where the impulse came out.
    static int32_t Peak(const std::vector<float>& y) {
        int32_t at = -1;
        for (size_t i = 0; i < y.size(); ++i)
            if (std::fabs(y[i] - 1.0f) < 1e-6f) {
                EXPECT_EQ(at, -1) << "twice: " << at << " and " << i;
                at = int32_t(i);
            }
        return at;
    }
    TpgAudioModule* M = nullptr;
};

TEST_F(AudioDelay, ExactToTheSampleIncludingPastTwoSecondsAfterAChannelChange) {
    Set("smooth", 0);
    struct Case {
        float Ms;
        int32_t Samples;
    };
    const Case before[] = {{0, 0}, {1, 48}, {10.5f, 504}, {1000, 48000}, {1999, 95952}};
    for (const Case& c : before) {
        SCOPED_TRACE(c.Ms);
        Set("clear", 1);
        Set("delay", c.Ms);
        EXPECT_EQ(Peak(Run(c.Samples + 256, Impulse)), c.Samples);
    }
    Set("delay max", 5000);
    M->nbChannels = 3;
    M->nbChannelsChanged();
    ASSERT_EQ(M->output.size(), 3u);
    const Case after[] = {{2500, 120000}, {4999, 239952}, {3, 144}};
    for (const Case& c : after) {
        SCOPED_TRACE(c.Ms);
        Set("clear", 1);
        Set("delay", c.Ms);
        EXPECT_EQ(Peak(Run(c.Samples + 256, Impulse, 2)), c.Samples);
    }
}

// A new "delay max" while the delay plays keeps what its ring holds: before
// the ring has turned, the delayed samples come out unbroken across a longer
// and then a shorter maximum that still holds them.
TEST_F(AudioDelay, ANewMaximumWhilePlayingKeepsTheDelayedSamples) {
    Set("smooth", 0);
    Set("delay max", 100);
    Set("delay", 2); // 96 samples
    const auto signal = [](int32_t n) { return 1.0f + float(n); };
    std::vector<float> y = Run(640, signal);
    for (const float max : {400.0f, 50.0f}) {
        Set("delay max", max);
        const std::vector<float> more = Run(640, [&](int32_t n) { return signal(int32_t(y.size()) + n); });
        y.insert(y.end(), more.begin(), more.end());
    }
    ASSERT_EQ(y.size(), 1920u);
    for (int32_t n = 0; n < 1920; ++n)
        ASSERT_EQ(y[size_t(n)], n >= 96 ? signal(n - 96) : 0.0f) << "sample " << n;
}

// A steady whole delay shorter than a block, of a block, longer, and up to
// the ring's length, over many turns of the ring: every sample comes out
// exactly that many samples later.
TEST_F(AudioDelay, ASteadyDelayShiftsEverySampleAcrossTheRingsTurns) {
    Set("smooth", 0);
    Set("delay max", 10); // a ring of 482 samples
    const auto signal = [](int32_t n) { return std::sin(0.37f * float(n)) + 0.001f * float(n % 97); };
    for (const int32_t d : {1, 47, 64, 65, 479, 480}) {
        SCOPED_TRACE(d);
        Set("clear", 1);
        Set("delay", float(d) / 48.0f);
        const std::vector<float> y = Run(3008, signal);
        for (int32_t n = 0; n < int32_t(y.size()); ++n)
            ASSERT_NEAR(y[size_t(n)], n >= d ? signal(n - d) : 0.0f, 1e-6f) << "sample " << n;
    }
}

TEST_F(AudioDelay, ARampReadsOneSampleLessUntilItSettles) {
    Item("smooth speed", 0);
    Set("delay", 1); // 48 samples, ramped from 0
    const std::vector<float> y = Run(64 * 200, [](int32_t n) { return float(n + 1); });
    std::vector<int32_t> lag; // per block, how far back its last sample was read
    for (size_t end = 63; end < y.size(); end += 64)
        lag.push_back(int32_t(end + 1) - int32_t(std::lround(y[end])));
    ASSERT_EQ(lag.back(), 48);
    const auto settled = std::find(lag.begin(), lag.end(), 48);
    ASSERT_NE(settled, lag.begin());
    EXPECT_EQ(*(settled - 1), 47);
    EXPECT_TRUE(std::is_sorted(lag.begin(), settled));
    // A delay of one block of values is read per sample, between samples.
    TEVT& d = *ByCaption(M, "delay")->EVT;
    d.setLen(64);
    for (int32_t i = 0; i < 64; ++i)
        d.Pvalue[i] = 0.5f; // 24 samples
    const std::vector<float> z =
        Run(64, [](int32_t n) { return float(n + 64 * 200 + 1); }); // the ramp goes on
    for (int32_t i = 0; i < 64; ++i)
        EXPECT_NEAR(z[size_t(i)], float(i + 64 * 200 + 1 - 23), 1e-3f) << i;
}

TEST_F(AudioDelay, ModesFeedbackAndDampingByImpulseResponse) {
    Set("smooth", 0);
    Set("delay", 1); // d = 48
    const int32_t d = 48;
    const float g = 0.5f;
    struct Case {
        int32_t Mode;
        float Damping;
        std::vector<std::pair<int32_t, float>> Want; // sample, value; every other sample 0
    };
    const Case cases[] = {
        {0, 0, {{d, 1}, {2 * d, g}, {3 * d, g * g}}},
        {1, 0, {{0, 1}, {d, g}}},
        {2, 0, {{0, 1}, {d, g}, {2 * d, g * g}, {3 * d, g * g * g}}},
        {3, 0, {{0, g}, {d, 1 - g * g}, {2 * d, -g * (1 - g * g)}}},
        {0, 99, {{d, 0.01f}, {d + 1, 0.0099f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mode);
        Item("type", c.Mode);
        Set("damping", c.Damping);
        Set("feedback", 100 * g);
        Run(64 * 500, [](int32_t) { return 0.0f; }); // the feedback gain settles
        Set("clear", 1);
        const std::vector<float> y = Run(64 * 4, Impulse);
        for (const auto& [at, v] : c.Want)
            EXPECT_NEAR(y[size_t(at)], v, 1e-4f) << at;
        if (c.Damping == 0) {
            for (size_t i = 0; i < y.size(); ++i) {
                if (i % size_t(d) != 0) {
                    EXPECT_NEAR(y[i], 0.0f, 1e-6f) << i;
                }
            }
        }
    }
}

// The lines made for a new channel count run as the controls show (feedback,
// type, damping), not as fresh lines with none of them.
TEST_F(AudioDelay, NewLinesAfterAChannelChangeRunAsTheControlsShow) {
    Set("smooth", 0);
    Set("delay", 1); // d = 48
    Item("type", 2); // feedback comb
    Set("feedback", 50);
    Set("damping", 50);
    M->nbChannels = 2;
    M->nbChannelsChanged();
    Run(64 * 500, [](int32_t) { return 0.0f; }); // the feedback gain settles
    Set("clear", 1);
    const std::vector<float> y = Run(64 * 3, Impulse, 1);
    // y = damp(x + 0.5 r) with damp(v) = 0.5 v + 0.5 (the previous y), and
    // the ring takes y: a fresh line would give 0 now and 1 at sample 48.
    const std::pair<int32_t, float> want[] = {{0, 0.5f}, {1, 0.25f}, {2, 0.125f}, {48, 0.125f}, {49, 0.125f}};
    for (const auto& [at, v] : want)
        EXPECT_NEAR(y[size_t(at)], v, 1e-4f) << at;
}

TEST_F(AudioDelay, EmptyInputNonNumbersAndClear) {
    Set("smooth", 0);
    Set("delay", 1);
    M->input[0]->EVT->setLen(0);
    M->Process();
    EXPECT_EQ(M->output[0]->EVT->Flen, 64);
    EXPECT_EQ(M->input[0]->EVT->Flen, 64);
    // A non-number empties the line instead of circulating.
    Set("feedback", 100);
    std::vector<float> y = Run(64 * 4, [](int32_t n) { return n == 10 ? NAN : 1.0f; });
    for (float v : y)
        EXPECT_FALSE(std::isnan(v));
    y = Run(64 * 4, [](int32_t) { return 0.0f; });
    EXPECT_FALSE(std::isnan(y.back()));
    // "clear" empties the line and the outlets.
    Run(64 * 2, [](int32_t) { return 1.0f; });
    Set("clear", 1);
    EXPECT_NEAR(M->output[0]->EVT->Pvalue[0], 0.0f, 1e-9f);
    y = Run(64, [](int32_t) { return 0.0f; });
    EXPECT_NEAR(y[48], 0.0f, 1e-6f);
}

} // namespace
} // namespace tarvo::testing
