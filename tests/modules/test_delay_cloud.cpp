// The delay cloud: taps exact to the sample (a block late), reads past the
// history, equal-delay corrections, panning between outlets, empty arrays,
// cross-fades of changed delays, feedback and bypass.
#include <cmath>

#include "core/model/uEVT.h"
#include "core/model/uSetEngineFormat.h"
#include "modules/operators/pgAudioModule.h"
#include "primitives/uBlockRoutines.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

// Samples per block, and also the extra lag of each echo: 1 ms is 48 samples at 48000 Hz and
// sounds at 64 + 48 = 112.
constexpr int32_t B = 64;

// Tests write the control arrays, play a signal through Run block by block, and look for echoes by
// sample index. The module keeps its history between runs, so tests that measure several settings
// use "clear" between them.
class DelayCloud : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        InitVector(false);
        SetEngineFormat(48000.0, B);
        M = dynamic_cast<TpgAudioModule*>(MakeNum(699));
        ASSERT_NE(M, nullptr);
        ASSERT_EQ(M->input.size(), 1u);
        ASSERT_EQ(M->output.size(), 2u);
        // Index 1 puts a tap wholly on the first outlet, 2 on the second, and 1.5 halves it
        // between them.
        Array("pan index", {1});
    }
    void TearDown() override {
        // The engine format is set apart from the module and would outlast it, so the tests that
        // follow get another rate and block length back here.
        SetEngineFormat(44100.0, 128);
        ModulesTest::TearDown();
    }
    // Writes the cells directly and sends no callback, so the values count from the next Process.
    // An empty vector sets the length to 0.
    void Array(const std::string& Capt, const std::vector<float>& V) {
        TEVT& e = *ByCaption(M, Capt)->EVT;
        e.setLen(int32_t(V.size()));
        for (size_t i = 0; i < V.size(); ++i)
            e.Pvalue[i] = V[i];
    }
    // Blocks of Signal(n) (n from Start); the outputs of outlet Ch.
    template <class F> std::vector<float> Run(int32_t Samples, F Signal, size_t Ch = 0, int32_t Start = 0) {
        std::vector<float> out;
        // Whole blocks are played, so a count between multiples of B is rounded up: 600 samples
        // return 640.
        for (int32_t s = 0; s < Samples; s += B) {
            TEVT& in = *M->input[0]->EVT;
            in.setLen(B);
            for (int32_t i = 0; i < B; ++i)
                in.Pvalue[i] = Signal(Start + s + i);
            M->Process();
            const TEVT& o = *M->output[Ch]->EVT;
            EXPECT_EQ(o.Flen, B);
            out.insert(out.end(), o.Pvalue, o.Pvalue + B);
            const TEVT& other = *M->output[1 - Ch]->EVT;
            // Run never clears Other, so a test that indexes it must clear it first and count
            // every block played since.
            Other.insert(Other.end(), other.Pvalue, other.Pvalue + B);
        }
        return out;
    }
    static float Silence(int32_t) { return 0.0f; }
    // The first sample above 0.1, and its value.
    static std::pair<int32_t, float> Echo(const std::vector<float>& y, size_t From = 0) {
        for (size_t i = From; i < y.size(); ++i)
            if (std::fabs(y[i]) > 0.1f) return {int32_t(i), y[i]};
        // No echo found: -1 can match no expected position.
        return {-1, 0};
    }
    // Index 0 of the result is the impulse itself. The silent block before it is left out of the
    // result but still lands in Other.
    std::vector<float> ImpulseResponse(int32_t Samples, size_t Ch = 0) {
        Run(B, Silence); // taps that appeared have faded in
        return Run(
            Samples, [](int32_t n) { return n == 0 ? 1.0f : 0.0f; }, Ch);
    }
    TpgAudioModule* M = nullptr;
    std::vector<float> Other; // what the other outlet sent, appended by Run
};

TEST_F(DelayCloud, TapsSoundTheirDelayPlusOneBlock) {
    struct Case {
        float Ms, DelayMax;
        int32_t At;
    };
    // The history of 96640 samples is 2000 ms (96000) plus ten blocks. A delay of 3000 ms is
    // 144000 samples, wraps to 47360, and is heard at 47424.
    const Case cases[] = {
        {0, 2000, B},
        {1, 2000, B + 48},
        {10.5f, 2000, B + 504},
        {1999, 2000, B + 95952},
        {4000, 5000, B + 192000},
        // Past the history (96,640 samples at 2000 ms): wrapped into it, however far.
        {3000, 2000, B + 144000 - 96640},
        {5000, 2000, B + 240000 - 2 * 96640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Ms);
        TuFader* max = ByCaption(M, "delay max");
        max->SetValue(c.DelayMax, false);
        M->CallBack(M, MsgControl, max->CallBackID, 0);
        Array("delay", {c.Ms}); // written past the inlet's range on purpose
        Run(B * 40, Silence);   // any cross-fade is over
        // Wipes the previous row's impulse from the history, where a new delay could still reach
        // it and be taken for this row's echo.
        M->CallBack(M, MsgControl, ByCaption(M, "clear")->CallBackID, 0);
        const auto [at, v] = Echo(ImpulseResponse(c.At + 2 * B));
        EXPECT_EQ(at, c.At);
        EXPECT_NEAR(v, 1.0f, 1e-5f);
    }
}

TEST_F(DelayCloud, EqualDelaysPanningAndEmptyArrays) {
    struct Case {
        std::vector<float> Delays, Amplitude, Pan;
        float Out1, Out2; // the echo at 10 ms on each outlet
    };
    // Taps of equal delay are weighted 1 / n, down to 1 for the last: three give 1/3 + 1/2 + 1.
    // The row with amplitudes 1 and 0 shows that the earlier tap gets the half. A single amplitude
    // or pan value serves all taps, while an empty amplitude array silences them.
    const Case cases[] = {
        {{10, 10}, {1}, {1}, 0.5f + 1, 0},   {{10, 10, 10}, {1}, {1}, 1.0f / 3 + 0.5f + 1, 0},
        {{10}, {1}, {1.5f}, 0.5f, 0.5f},     {{10}, {0.25f}, {2}, 0, 0.25f},
        {{10, 10}, {1, 0}, {1, 2}, 0.5f, 0}, {{10}, {}, {1}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Delays.size());
        Array("delay", c.Delays);
        Array("amplitude", c.Amplitude);
        Array("pan index", c.Pan);
        Run(B * 2, Silence);
        M->CallBack(M, MsgControl, ByCaption(M, "clear")->CallBackID, 0);
        Other.clear();
        const std::vector<float> y = ImpulseResponse(B * 10);
        EXPECT_NEAR(y[B + 480], c.Out1, 1e-5f);
        // The extra B is the silent block ImpulseResponse plays first: 64 + 64 + 480 = 608.
        EXPECT_NEAR(Other[B + B + 480], c.Out2, 1e-5f); // after the fade-in block
        float elsewhere = 0;
        for (size_t i = 0; i < y.size(); ++i)
            if (i != B + 480) elsewhere = std::max(elsewhere, std::fabs(y[i]));
        EXPECT_LT(elsewhere, 1e-6f);
    }
    // No taps: nothing sounds and feedback adds nothing.
    Array("delay", {});
    TuFader* fb = ByCaption(M, "feedback");
    fb->SetValue(100, false);
    Run(B * 2, Silence);
    const std::vector<float> y = Run(B * 20, [](int32_t) { return 1.0f; });
    for (float v : y)
        EXPECT_NEAR(v, 0.0f, 1e-6f);
}

TEST_F(DelayCloud, ChangedDelaysCrossFadeOverThirtyTwoBlocks) {
    Array("delay", {10});
    // Each sample's value is its own position plus one, so an output value tells which input
    // sample is being heard.
    auto ramp = [](int32_t n) { return float(n + 1); };
    int32_t start = 0;
    // The lag of each block's last sample.
    auto lags = [&](int32_t Blocks) {
        std::vector<float> lag;
        for (int32_t k = 0; k < Blocks; ++k, start += B) {
            const std::vector<float> y = Run(B, ramp, 0, start);
            // The block's last input has the value start + B; what the output falls short of it is
            // the lag, 64 + 480 = 544 at 10 ms. During a cross-fade the two delays mix and the lag
            // lies between theirs.
            lag.push_back(float(start + B) - y.back());
        }
        return lag;
    };
    lags(40);
    EXPECT_FLOAT_EQ(lags(1)[0], B + 480);
    Array("delay", {20});
    std::vector<float> lag = lags(5);
    Array("delay", {30}); // taken up when the first cross-fade ends
    const std::vector<float> more = lags(70);
    lag.insert(lag.end(), more.begin(), more.end());
    // The 30 ms delay was written after five blocks, yet the lag stays below 1024, the lag of 20
    // ms, for all 32: a running cross-fade keeps its target.
    for (int32_t k = 0; k < 32; ++k) {
        EXPECT_GT(lag[size_t(k)], B + 480) << k;
        EXPECT_LT(lag[size_t(k)], B + 960) << k;
    }
    // The second cross-fade starts at once, from 1024 towards 1504, and has fully arrived by block
    // 64.
    EXPECT_GT(lag[32], B + 960);
    EXPECT_LT(lag[32], B + 1440);
    EXPECT_FLOAT_EQ(lag[64], B + 1440);
    EXPECT_FLOAT_EQ(lag.back(), B + 1440);
}

TEST_F(DelayCloud, FeedbackAndBypass) {
    Array("delay", {10});
    Array("pan index", {1.5f});
    ByCaption(M, "feedback")->SetValue(50, false);
    const std::vector<float> y = ImpulseResponse(B * 40, 1);
    EXPECT_NEAR(y[B + 480], 0.5f, 1e-5f);
    // Feedback takes the echo at full level, not one outlet's half: 50 % of 1 returns and is
    // halved by the pan to 0.25. Feeding back the panned half would give 0.125. Each round trip
    // lasts 544 samples.
    EXPECT_NEAR(y[2 * (B + 480)], 0.25f, 1e-5f);
    EXPECT_NEAR(y[3 * (B + 480)], 0.125f, 1e-5f);
    ByCaption(M, "bypass")->SetValue(1, false);
    const std::vector<float> dry = Run(B, [](int32_t n) { return float(n) / 100; });
    // The bypassed input arrives without the block of lag and without the pan's halving, which
    // would give 0.025.
    EXPECT_FLOAT_EQ(dry[5], 0.05f);
}

} // namespace
} // namespace tarvo::testing
