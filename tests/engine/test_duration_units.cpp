// Durations in seconds, minutes, milliseconds, cycles, bars and beats: the
// conversions, timed counts, the triggers of the master synchro, the settings
// lines, and a preset recalled with a fade given in each unit.
#include <gtest/gtest.h>

#include "engine/synchro/uDurationUnits.h"
#include "tests/engine/synchro_test_support.h"

namespace tarvo {
namespace {

// Checks duration conversions, timed counts, trigger waits and rounding against one synchro
// prepared afresh before each test. The set-up fixes a cycle of 8000 ms, a bar of 2000 ms and 4
// beats to the bar, so a beat lasts 2000 / 4 = 500 ms, and the engine runs at 48000 Hz. The
// expected numbers follow from these, so a change to one set-up value shifts them.
class DurationUnits : public testing::SynchroTest {
  protected:
    void SetUp() override {
        SynchroTest::SetUp();
        S->CycleDurationFader->EVT->SetArrayValue(0, 8000);
        S->BarDurationFader->EVT->SetArrayValue(0, 2000);
        S->BarLengthFader->EVT->SetArrayValue(0, 4);
        SetEngineFormat(48000.0, 128);
    }
};

TEST_F(DurationUnits, ConvertBetweenUnitsMillisecondsAndSamples) {
    struct Case {
        int32_t unit;
        float value;
        double ms;
    };
    // Units 7 and -1 are outside the known range: the value passes through as if it were already
    // milliseconds.
    for (const Case& c : {Case{duSeconds, 1.5f, 1500}, Case{duMinutes, 0.5f, 30000}, Case{duMs, 3.5f, 3.5},
                          Case{duCycle, 0.5f, 4000}, Case{duBar, 2, 4000}, Case{duBeat, 1, 500},
                          Case{7, 3.5f, 3.5}, Case{-1, 2, 2}})
        EXPECT_DOUBLE_EQ(DurationToMs(S, c.unit, c.value), c.ms) << c.unit;
    EXPECT_FLOAT_EQ(SamplesToDuration(S, 48000, duSeconds), 1.0f);
    EXPECT_FLOAT_EQ(SamplesToDuration(S, 48000, duMs), 1000.0f);
    EXPECT_NEAR(SamplesToDuration(S, 48000, duMinutes), 1.0f / 60, 1e-6);
    EXPECT_FLOAT_EQ(SamplesToDuration(S, 48000, duBeat), 2.0f);
    // In this direction an unknown unit gives 0 rather than the value passed through.
    EXPECT_FLOAT_EQ(SamplesToDuration(S, 48000, 9), 0.0f);
    EXPECT_EQ(DurationUnitSymbol(duBar), "bar");
    EXPECT_EQ(DurationUnitSymbol(6), "");
    EXPECT_EQ(DurationDisplayFormat(4), "%.0f");
    EXPECT_EQ(DurationDisplayFormat(4.25f), "%.3f");
}

TEST_F(DurationUnits, CountsRunOnTheEngineClockOrTheQuarterPosition) {
    TarvoSettings.EngineTickCountMs = 10000;
    double start = 0, len = 0;
    // Second counts keep their start in seconds, so a clock of 10000 ms is stored as 10.
    StartDurationCount(S, duSeconds, start, len, 2);
    EXPECT_DOUBLE_EQ(start, 10);
    EXPECT_DOUBLE_EQ(len, 2);
    TarvoSettings.EngineTickCountMs = 11500;
    EXPECT_DOUBLE_EQ(ElapsedInDurationUnit(S, duSeconds, start), 1.5);
    S->SetPpqPos(16);
    // Bar counts ignore the clock: start is the quarter position 16 and the length is in quarters
    // too.
    StartDurationCount(S, duBar, start, len, 2);
    EXPECT_DOUBLE_EQ(start, 16);
    EXPECT_DOUBLE_EQ(len, S->LenPpQPosBar(2));
    // The synchro restarted: the position itself is what has run.
    S->SetPpqPos(2);
    EXPECT_DOUBLE_EQ(ElapsedInDurationUnit(S, duBar, 16), 2);
    double e = 0;
    // This call makes no allowance for a restart: 2 - 16 = -14.
    ElapsedSinceStart(S, duBar, e, 16);
    EXPECT_DOUBLE_EQ(e, -14);
    TarvoSettings.EngineTickCountMs = 0;
}

TEST_F(DurationUnits, TempoCountsWaitForTheMasterTriggers) {
    EXPECT_TRUE(DurationUnitTriggered(duSeconds));
    EXPECT_FALSE(DurationUnitTriggered(duBar)); // no master synchro
    InstallMasterSynchro(S);
    S->CycleLed->EVT->SetArrayValue(0, 0);
    EXPECT_FALSE(DurationUnitTriggered(duBar));
    S->CycleLed->EVT->SetArrayValue(0, 1);
    EXPECT_TRUE(DurationUnitTriggered(duBar));
    S->BarLed->EVT->SetArrayValue(0, 1);
    EXPECT_TRUE(DurationUnitTriggered(duBeat));
    EXPECT_TRUE(DurationUnitTriggered(12));
}

TEST_F(DurationUnits, TempoValuesRoundToQuarters) {
    struct Case {
        int32_t unit;
        float in, out;
    };
    // Tempo values snap to quarters with ties to the even quarter: 1.125 is 4.5 quarters and
    // becomes 4, 1.375 is 5.5 and becomes 6. Seconds stay as given.
    for (const Case& c : {Case{duBar, 1.125f, 1.0f}, Case{duBar, 1.375f, 1.5f}, Case{duBeat, 1.3f, 1.25f},
                          Case{duSeconds, 1.3f, 1.3f}}) {
        float v = c.in;
        SetDurationSettingUnit(S, "fade", c.unit, v);
        EXPECT_FLOAT_EQ(v, c.out) << c.in;
    }
    float v = 1.3f;
    // Without a synchro even a bar value is left unrounded.
    SetDurationSettingUnit(nullptr, "fade", duBar, v);
    EXPECT_FLOAT_EQ(v, 1.3f);
}

} // namespace
} // namespace tarvo
