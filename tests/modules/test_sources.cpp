// Engine, time, constant and random sources ticking on clocks the test moves:
// the engine clock (TickCountMs) and the precise clock the sources read.
#include <cmath>

#include "core/model/uEvtText.h"
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/operators/pgSources.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

// Milliseconds the precise clock reports. It moves only when a test assigns it, and it sits at
// namespace scope so the captureless lambda in SetUp() can read it.
double GPreciseNow = 0;

class Sources : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        SetEngineFormat(48000.0, 480);
        TarvoSettings.TickCountMs = 0;
        SetPreciseSourceClock([] { return GPreciseNow; });
        GPreciseNow = 100;
        // TimecodeGetReadsTheMasterTimecode overwrites both refresh counters, which are global, so
        // TearDown() needs the values from before the test.
        savedRefresh = {TarvoSettings.CptRefreshMax, TarvoSettings.CptRefresh};
    }
    void TearDown() override {
        SetPreciseSourceClock(nullptr);
        TarvoSettings.CptRefreshMax = savedRefresh.first;
        TarvoSettings.CptRefresh = savedRefresh.second;
        // The test bodies in test_smoothing.cpp compute with 44100 Hz and 128 samples without
        // setting them, so this format must not stay at 48000 Hz.
        SetEngineFormat(44100.0, 128);
        ModulesTest::TearDown();
    }
    // One engine block: the engine clock moves by one block duration.
    void Block(std::initializer_list<TuModule*> Ms) {
        // The step stays 10 ms whatever the format: RandomValuesPerBlock switches to 64 and 128
        // samples and can still use it because it checks no times.
        TarvoSettings.TickCountMs = TarvoSettings.TickCountMs + 10.0; // 480 samples at 48 kHz
        for (TuModule* m : Ms)
            m->Process();
    }
    std::pair<int32_t, int32_t> savedRefresh;
};

TEST_F(Sources, TimeModulesTickOnTheirClocks) {
    TuModule* ms = MakeNum(30);
    TuModule* prec = MakeNum(176);
    TuModule* sec = MakeNum(31);
    Block({ms, prec, sec});
    EXPECT_EQ(Out(ms, 0).V[0], 10); // the engine clock itself until a reset
    EXPECT_EQ(Out(prec, 0).V[0], 100);
    // Reset, then 250 blocks (2.5 s) of engine time while the precise clock moves 12.25 ms.
    for (TuModule* m : {ms, prec, sec})
        T(m, 1)->SetValue(1, false);
    // Moved after the reset and before any Process(): the expected 12.25 (112.25 - 100) holds only
    // if the reset itself takes the origin, not the next block.
    GPreciseNow += 12.25;
    for (int b = 0; b < 250; ++b)
        Block({ms, prec, sec});
    // The clock stood at 10 when reset and now reads 2510. An origin taken one block late would
    // give 2490.
    EXPECT_EQ(Out(ms, 0).V[0], 2500);
    EXPECT_EQ(Out(sec, 0).V[0], 2.5f);
    EXPECT_EQ(Out(prec, 0).V[0], 12.25f);
    // The precise clock runs on while the engine clock stands.
    GPreciseNow += 1;
    // Process() is called directly because Block() would also advance the engine clock.
    for (TuModule* m : {ms, prec, sec})
        m->Process();
    EXPECT_EQ(Out(ms, 0).V[0], 2500);
    EXPECT_EQ(Out(prec, 0).V[0], 13.25f);
    EXPECT_EQ(T(prec, 0)->FormatString, "%.4f");
    EXPECT_EQ(T(sec, 0)->GetSymbol(), " s");
}

TEST_F(Sources, EngineValuesFollowTheEngineFormat) {
    struct Case {
        int32_t Num;
        float At480, At64;
    };
    // 299 gives the block length in milliseconds: 480 / 48000 s is 10 ms, 64 / 48000 s about 1.333
    // ms. The last two cases expect the same value in both formats.
    for (const Case& c : {Case{145, 48000, 48000}, Case{144, 480, 64}, Case{299, 10, 64000.0f / 48000},
                          Case{28, 3.1415927f, 3.1415927f}, Case{611, 6.2831855f, 6.2831855f}}) {
        TuModule* m = MakeNum(c.Num);
        EXPECT_EQ(Out(m, 0).V[0], c.At480) << c.Num;
        EXPECT_TRUE(T(m, 0)->DontNeedSave);
        SetEngineFormat(48000.0, 64);
        m->SetBlocSize(64);
        m->SetSamplerate(48000);
        // Read with no Process() in between, so the two setters alone must have refreshed the
        // outlet.
        EXPECT_FLOAT_EQ(Out(m, 0).V[0], c.At64) << c.Num;
        // The next case builds its module expecting the 480-sample values.
        SetEngineFormat(48000.0, 480);
    }
}

TEST_F(Sources, RandomValuesPerBlock) {
    TuModule* one = MakeNum(32);
    TuModule* bloc = MakeNum(678);
    SetEngineFormat(48000.0, 64);
    Block({one, bloc});
    const E a = Out(bloc, 0);
    ASSERT_EQ(a.Len, 64);
    EXPECT_EQ(Out(one, 0).Len, 1);
    for (float v : a.V)
        EXPECT_TRUE(v >= 0 && v <= 1) << v;
    Block({bloc});
    // Whole blocks of 64 values are compared, so a match by mere chance is negligible.
    EXPECT_FALSE(Equal(a, Out(bloc, 0)));
    SetEngineFormat(48000.0, 128);
    Block({bloc});
    EXPECT_EQ(Out(bloc, 0).Len, 128);
}

TEST_F(Sources, ConstantsShowTheirValueAsCaption) {
    struct Case {
        int32_t Num;
        std::string Text; // String Const
        E Values;         // Number Const
        std::string Caption;
    };
    // Numbers are cut after 8 values and text after 15 characters; "..." marks the cut.
    const std::vector<Case> cases = {
        {29, "", {1, 2.5f, 3}, "1;2.5;3"},
        {29, "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "1;2;3;4;5;6;7;8..."},
        {805, "", {}, ""},
        {805, "abcdefghijklmnopqrst", {}, "abcdefghijklmno..."},
    };
    for (const Case& c : cases) {
        TuModule* m = MakeNum(c.Num);
        TuFader* out = T(m, 0);
        EXPECT_TRUE(m->TabFader(0).TerminalIn && m->TabFader(0).TerminalOut);
        EXPECT_FALSE(out->DontNeedSave);
        if (c.Num == 805) {
            out->EVT->SetText(c.Text);
            // The text was written straight into the event, so the control message is delivered by
            // hand before the caption is read.
            m->CallBack(m, MsgControl, 0, 0);
        } else {
            Feed(m, 0, c.Values);
        }
        EXPECT_EQ(out->GetCaption(), c.Caption) << c.Num;
    }
}

TEST_F(Sources, TimecodeGetReadsTheMasterTimecode) {
    TarvoSettings.CptRefreshMax = 0; // no refresh tick yet
    TuSynchroPanel synchro(nullptr, 0, 0, 300, 65);
    InstallMasterSynchro(&synchro);
    TuModule* m = MakeNum(181);
    // 1 h 2 min 3 s 40 ms, so each part of the time is nonzero.
    synchro.GlobTimecodePos = 3723040;
    m->Process();
    EXPECT_EQ(Out(m, 0).V[0], 3723040);
    // The number follows at once, while the text waits for a refresh block.
    EXPECT_EQ(T(m, 1)->EVT->GetText(), "00:00:00:00");
    TarvoSettings.CptRefreshMax = 1;
    TarvoSettings.CptRefresh = 0;
    m->Process();
    EXPECT_EQ(T(m, 1)->EVT->GetText(), MsToSignedTimeString(3723040));
    // The panel is a local of this test, so the global pointer is cleared before it is destroyed.
    InstallMasterSynchro(nullptr);
    m->Process();
    EXPECT_EQ(Out(m, 0).V[0], 0);
}

} // namespace
} // namespace tarvo::testing
