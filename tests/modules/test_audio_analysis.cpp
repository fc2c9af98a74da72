// The audio analysis modules against their formulas: the peak detector's two
// rises and its interval, the envelope follower's one-pole steps in blocks
// with its dB and meter outlets, and the zero-crossing frequency with its
// held level, threshold and averaging.
#include <cmath>

#include "core/base/uEngineFormat.h"
#include "core/model/uEVT.h"
#include "core/model/uSetEngineFormat.h"
#include "primitives/uBlockRoutines.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

constexpr int32_t B = 480; // 10 ms at 48 kHz

class AudioAnalysis : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        InitVector(false);
        SetEngineFormat(48000.0, B);
        EngineClockMs = 1000.0;
    }
    void TearDown() override {
        SetEngineFormat(44100.0, 128);
        ModulesTest::TearDown();
    }
    void Set(TuModule* M, const std::string& Capt, float V) {
        TuFader* f = ByCaption(M, Capt);
        f->SetValue(V, false);
        M->CallBack(M, MsgControl, f->CallBackID, 0);
    }
    // One block of Signal(n) (n counts samples across blocks), 10 ms later.
    template <class F> void Block(TuModule* M, F Signal) {
        TEVT& in = *ByCaption(M, "in")->EVT;
        in.setLen(B);
        for (int32_t i = 0; i < B; ++i)
            in.Pvalue[i] = Signal(Sample + i);
        Sample += B;
        M->Process();
        EngineClockMs = EngineClockMs + 10.0;
    }
    static float Value(TuModule* M, const std::string& Capt) { return ByCaption(M, Capt)->EVT->GetValue(); }
    int64_t Sample = 0;
};

TEST_F(AudioAnalysis, PeakDetectorNeedsTwoRisesAndWaitsItsInterval) {
    TuModule* m = MakeNum(58);
    Set(m, "thres", -12); // a rise of more than 0.251
    Set(m, "interval", 50);
    struct Step {
        float Peak;
        bool Fires;
    };
    const Step steps[] = {
        {0, false}, {0.9f, false},                // one step up is not enough
        {0, false}, {0.3f, false}, {0.6f, true},  // two rises
        {0, false}, {0.3f, false}, {0.6f, false}, // within 50 ms of the trigger
        {0, false}, {0.3f, false}, {0.6f, true},  {0.9f, false},
    };
    int k = 0;
    for (const Step& s : steps) {
        Block(m, [&](int64_t n) { return n % 2 ? -s.Peak : s.Peak / 2; });
        EXPECT_EQ(Value(m, "trigger"), s.Fires ? 1.0f : 0.0f) << "block " << k++;
    }
}

TEST_F(AudioAnalysis, EnvelopeFollowerStepsLevelsAndGain) {
    TuModule* m = MakeNum(55);
    Block(m, [](int64_t) { return 0.0f; });
    EXPECT_EQ(Value(m, "env"), 0.0f);
    EXPECT_EQ(Value(m, "dB"), -200.0f);
    EXPECT_EQ(Value(m, "vu-meter"), 0.0f);
    // Attack 3 ms at 100 blocks a second: g = exp(-1 / (0.3 + 0.01)).
    const float ga = std::exp(-1.0f / (3 * 0.1f + 0.01f)), gr = std::exp(-1.0f / (200 * 0.1f + 0.01f));
    Block(m, [](int64_t n) { return n % 2 ? 0.5f : -0.25f; });
    EXPECT_NEAR(Value(m, "env"), (1 - ga) * 0.5f, 1e-6f);
    const float up = Value(m, "env");
    Block(m, [](int64_t) { return 0.1f; });
    EXPECT_NEAR(Value(m, "env"), (1 - gr) * 0.1f + gr * up, 1e-6f);
    // A full-scale sine settles at 1: 0 dB and (84/96)^2 on the meter.
    for (int i = 0; i < 3000; ++i)
        Block(m, [](int64_t n) { return float(std::sin(2 * M_PI * 100 * double(n) / 48000 + M_PI / 2)); });
    EXPECT_NEAR(Value(m, "env"), 1.0f, 1e-5f);
    EXPECT_NEAR(Value(m, "dB"), 0.0f, 1e-3f);
    EXPECT_NEAR(Value(m, "vu-meter"), 0.765625f, 1e-4f);
    // "gain" at -84 dB: the input counts as nothing and the envelope decays to 0.
    Set(m, "gain", -84);
    for (int i = 0; i < 3000; ++i)
        Block(m, [](int64_t) { return 1.0f; });
    EXPECT_EQ(Value(m, "env"), 0.0f);
    Set(m, "gain", -6);
    Block(m, [](int64_t) { return 1.0f; });
    EXPECT_NEAR(Value(m, "env"), (1 - ga) * std::exp(0.115129255f * -6), 1e-6f);
}

TEST_F(AudioAnalysis, ZeroCrossingFrequencyThresholdAndAverage) {
    TuModule* m = MakeNum(107);
    Set(m, "average time", 1); // no averaging
    auto tone = [](double Hz, float Level) {
        return [=](int64_t n) { return Level * float(std::sin(2 * M_PI * Hz * double(n) / 48000 + 0.1)); };
    };
    // 100 Hz crosses every 480 samples; after a tone above 10 kHz or below
    // 40 Hz has begun (its first crossing still measures from the last
    // tone's), the value stays.
    for (double hz : {100.0, 240.0, 1000.0}) {
        SCOPED_TRACE(hz);
        for (int i = 0; i < 4; ++i)
            Block(m, tone(hz, 1));
        EXPECT_NEAR(Value(m, "zero rate"), hz, 0.01f);
        EXPECT_EQ(Value(m, "silence"), 0.0f);
    }
    for (double hz : {15000.0, 30.0}) {
        SCOPED_TRACE(hz);
        for (int i = 0; i < 2; ++i)
            Block(m, tone(hz, 1));
        const float kept = Value(m, "zero rate");
        for (int i = 0; i < 10; ++i)
            Block(m, tone(hz, 1));
        EXPECT_EQ(Value(m, "zero rate"), kept);
    }
    for (int i = 0; i < 4; ++i)
        Block(m, tone(1000, 1));
    // Below the threshold (-10 dB): silence, nothing moves.
    const float rate = Value(m, "zero rate"), max = Value(m, "max value");
    EXPECT_GE(max, 1000);
    Block(m, tone(100, 0.1f));
    EXPECT_EQ(Value(m, "silence"), 1.0f);
    EXPECT_EQ(Value(m, "zero rate"), rate);
    EXPECT_EQ(Value(m, "max value"), max);
    // "reset max" and a change of "average time" clear the maximum.
    Set(m, "reset max", 1);
    EXPECT_EQ(Value(m, "max value"), 0.0f);
    Block(m, tone(1000, 1));
    EXPECT_GT(Value(m, "max value"), 0.0f);
    Set(m, "average time", 40); // 4 blocks: g = exp(-1/4)
    EXPECT_EQ(Value(m, "max value"), 0.0f);
    const float g = std::exp(-0.25f);
    for (int i = 0; i < 3; ++i)
        Block(m, tone(500, 1));
    const float before = Value(m, "zero rate");
    Block(m, tone(500, 1));
    EXPECT_NEAR(Value(m, "zero rate"), (1 - g) * 500 + g * before, 1e-3f);
    EXPECT_GE(Value(m, "max value"), Value(m, "zero rate"));
}

} // namespace
} // namespace tarvo::testing
