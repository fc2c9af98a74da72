// The LFO: its seven waves against their formulas at block and audio rate
// (the sine also as its frequency changes),
// phase and restart, the synchro divisions, the period and range edits, and
// the module switched off.
#include <cmath>

#include "controls/standard/uListbox.h"
#include "core/base/uMaths.h"
#include "tests/modules/GeneratorsTestSupport.h"

namespace tarvo::testing {
namespace {

enum { On = 0, Out_ = 1, Sync = 2, Freq = 3, Period = 4, Min = 5, Max = 6, Type = 7, Restart = 8, Phase = 9,
       Audio = 10, RTrig = 11 };

// The wave at phase x in [0, 1) when a period starts at this step.
double Formula(int32_t Type, double x, bool Starts) {
    switch (Type) {
    case 0: return 1 - (1 + std::cos(2 * M_PI * x)) / 2;
    case 1: return 1 - std::fabs(2 * x - 1);
    case 2: return x >= 0.5 ? 1 : 0;
    case 3: return Starts ? 1 : 0;
    case 4: return x;
    case 5: return 1 - x;
    }
    return -1;
}

class LFO : public GeneratorsTest {
  protected:
    TuModule* MakeLFO(int32_t Wave) {
        TuModule* m = Make(84);
        Choose(m, Type, Wave);
        return m;
    }
};

TEST_F(LFO, WavesFollowTheirFormulasAtBlockAndAudioRate) {
    // 512 samples at 8192 Hz and 1 Hz: a sixteenth of a period a block, exactly.
    SetEngineFormat(8192.0, 512);
    for (bool audio : {false, true})
        for (int32_t type = 0; type <= 5; ++type)
            for (float phase : {0.0f, -0.25f, 0.375f, 1.0f}) {
                TuModule* m = MakeLFO(type);
                Set(m, Max, 3);
                Set(m, Min, -1);
                T(m, Phase)->SetValue(phase, false);
                T(m, Audio)->SetValue(audio ? 1 : 0, false);
                const bool perSample = audio && type != 3; // the impulse stays one value a block
                const int32_t n = perSample ? 512 : 1;
                const double step = perSample ? 1.0 / 16 / 512 : 1.0 / 16;
                double pos = 0;
                for (int32_t b = 0; b < 40; ++b) {
                    m->Process();
                    const E out = Out(m, Out_);
                    ASSERT_EQ(out.Len, n);
                    bool started = false;
                    for (int32_t i = 0; i < n; ++i) {
                        double x = pos + phase;
                        if (x < 0) x += 1;
                        x -= std::trunc(x);
                        const bool starts = step > x;
                        started |= starts;
                        ASSERT_NEAR(out.V[size_t(i)], -1 + 4 * Formula(type, x, starts), 2e-5)
                            << "type " << type << " audio " << audio << " phase " << phase << " block " << b
                            << " element " << i;
                        pos += step;
                        pos -= std::trunc(pos);
                    }
                    ASSERT_EQ(V(m, RTrig), started ? 1 : 0) << "type " << type << " block " << b;
                }
                delete m;
            }
}

// The sine at audio rate keeps following its formula when its frequency
// changes between blocks, over odd and even block lengths.
TEST_F(LFO, AnAudioRateSineFollowsItsFrequencyAsItChanges) {
    for (const int32_t block : {512, 63}) {
        SCOPED_TRACE(block);
        SetEngineFormat(8192.0, block);
        TuModule* m = MakeLFO(0);
        T(m, Audio)->SetValue(1, false);
        double pos = 0;
        for (int32_t b = 0; b < 60; ++b) {
            const float hz = b < 20 ? 1.0f : b < 40 ? 37.5f : 3.0f;
            if (b % 20 == 0) Set(m, Freq, hz);
            const double step = double(hz) / 8192.0;
            m->Process();
            const E out = Out(m, Out_);
            ASSERT_EQ(out.Len, block);
            for (int32_t i = 0; i < block; ++i) {
                ASSERT_NEAR(out.V[size_t(i)], Formula(0, pos, false), 2e-5) << "block " << b << " element " << i;
                pos += step;
                pos -= std::trunc(pos);
            }
        }
        delete m;
    }
}

TEST_F(LFO, RandomHoldsItsValueForAPeriod) {
    SetEngineFormat(8192.0, 512);
    SetRandomSeed(7);
    TuModule* m = MakeLFO(6);
    T(m, Audio)->SetValue(1, false);
    Set(m, Freq, 2); // an eighth of a period a block: a new value every 8 blocks, at the block's first sample
    std::vector<float> held;
    for (int32_t b = 0; b < 32; ++b) {
        m->Process();
        const E out = Out(m, Out_);
        ASSERT_EQ(out.Len, 512);
        for (float v : out.V)
            ASSERT_EQ(v, out.V[0]);
        ASSERT_GE(out.V[0], 0);
        ASSERT_LT(out.V[0], 1);
        if (b % 8 == 0)
            held.push_back(out.V[0]);
        else
            ASSERT_EQ(out.V[0], held.back());
    }
    EXPECT_NE(held[0], held[1]);
    EXPECT_NE(held[1], held[2]);
}

TEST_F(LFO, RestartPhaseAndTheRestartTrigger) {
    SetEngineFormat(8192.0, 512);
    TuModule* m = MakeLFO(4); // sawtooth: the output is the phase
    for (int b = 0; b < 5; ++b)
        m->Process();
    EXPECT_FLOAT_EQ(V(m, Out_), 4.0f / 16);
    T(m, Restart)->SetValue(1, false); // a direct callback: back to the start at once
    m->Process();
    EXPECT_EQ(V(m, Out_), 0);
    EXPECT_EQ(V(m, RTrig), 1);
    // Half a period of phase: the trigger marks the start of the shifted period.
    T(m, Phase)->SetValue(0.5f, false);
    int fired = -1;
    for (int b = 1; b <= 16 && fired < 0; ++b) {
        m->Process();
        if (V(m, RTrig) == 1) fired = b;
    }
    EXPECT_EQ(fired, 8); // position 8/16 + 1/2 wraps to 0
}

TEST_F(LFO, APhaseJustBelowZeroStartsThePeriod) {
    // -1e-8 + 1 rounds to 1 in single precision: the shifted phase is 0, so the
    // sawtooth starts at its bottom and the period start is marked.
    SetEngineFormat(8192.0, 512);
    for (bool audio : {false, true}) {
        TuModule* m = MakeLFO(4);
        T(m, Phase)->SetValue(-1e-8f, false);
        T(m, Audio)->SetValue(audio ? 1 : 0, false);
        m->Process();
        EXPECT_EQ(Out(m, Out_).V[0], 0) << audio;
        EXPECT_EQ(V(m, RTrig), 1) << audio;
        delete m;
    }
}

TEST_F(LFO, OffGivesNullAndKeepsThePhase) {
    SetEngineFormat(8192.0, 512);
    TuModule* m = MakeLFO(4);
    m->Process();
    m->Process();
    T(m, On)->SetValue(0, false);
    for (int b = 0; b < 3; ++b) {
        m->Process();
        EXPECT_EQ(Out(m, Out_).Len, -1);
        EXPECT_EQ(V(m, RTrig), 0);
    }
    T(m, On)->SetValue(1, false);
    m->Process();
    EXPECT_FLOAT_EQ(V(m, Out_), 2.0f / 16);
}

TEST_F(LFO, PeriodFrequencyAndRangeEdits) {
    TuModule* m = MakeLFO(0);
    // 128 samples at 44100 Hz and 1 Hz: a period spans about 344.5 blocks.
    EXPECT_NEAR(1.0 / (128000.0 / (1000.0 * 44100.0)), 344.53, 0.01);
    Set(m, Period, 0);
    EXPECT_FLOAT_EQ(V(m, Freq), 1);
    Set(m, Period, -5);
    EXPECT_FLOAT_EQ(V(m, Freq), 1);
    Set(m, Period, 0.1f);
    EXPECT_FLOAT_EQ(V(m, Freq), 2000);
    EXPECT_FLOAT_EQ(V(m, Period), 0.5f);
    Set(m, Period, 250);
    EXPECT_FLOAT_EQ(V(m, Freq), 4);
    Set(m, Freq, 8);
    EXPECT_FLOAT_EQ(V(m, Period), 125);
    Set(m, Min, 5);
    EXPECT_EQ(V(m, Min), 1);
    Set(m, Max, -3);
    EXPECT_EQ(V(m, Max), 1);
}

TEST_F(LFO, LockedToTheSynchroDivisions) {
    SetTempo(120);
    const struct {
        int32_t Item;
        float Freq;
        double PeriodMs;
    } cases[] = {{3, 2, 500}, {4, 4, 250}, {2, 0.5f, 2000}, {1, 0.25f, 4000}};
    for (const auto& c : cases) {
        TuModule* m = MakeLFO(4);
        Choose(m, Sync, c.Item);
        Master->RestartClick();
        std::vector<double> starts;
        for (int b = 0; b < 8000; ++b) {
            Block({m});
            ASSERT_NEAR(V(m, Freq), c.Freq, 1e-4) << c.Item;
            // The synchro's first blocks after a restart all count as division starts.
            if (V(m, RTrig) == 1 && b > 2) starts.push_back(b * BlockMs());
        }
        ASSERT_GT(starts.size(), 4u) << c.Item;
        for (size_t k = 1; k < starts.size(); ++k)
            EXPECT_NEAR(starts[k] - starts[k - 1], c.PeriodMs, BlockMs() + 1e-9) << c.Item << " period " << k;
        delete m;
    }
}

} // namespace
} // namespace tarvo::testing
