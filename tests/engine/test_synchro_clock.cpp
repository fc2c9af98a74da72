// The synchro's clock: the bar-list grammar, the counts the grid asks for,
// the per-block advance with its triggers and transport flags at several
// engine formats, bar and cycle changes, perfect synchro, the length and
// clock queries, restarts, the transport edges, the published record and the
// accuracy over a long run.
#include <atomic>
#include <clocale>
#include <cmath>
#include <thread>

#include "tests/engine/synchro_test_support.h"

namespace tarvo::testing {
namespace {

struct TBarCase {
    const char* Text;
    const char* Fallback;
    std::vector<std::array<double, 4>> Bars; // numerator, denominator, tempo, length
};

TEST(BarList, GrammarOnATableOfTexts) {
    const TBarCase cases[] = {
        {"4/4,4/4", "", {{4, 1, 0, 4}, {4, 1, 0, 4}}},
        {"7/8", "", {{7, 2, 0, 3.5}}},
        {"3/4=90,4/4", "", {{3, 1, 90, 3}, {4, 1, 0, 4}}},
        {"5", "", {{5, 1, 0, 5}}},
        {"4=120", "", {{1, 1, 0, 1}}}, // no "/": the whole item is a numerator that is no number
        {"", "", {{4, 1, 0, 4}, {4, 1, 0, 4}}},
        {"  ", "6/8", {{6, 2, 0, 3}}}, // blank: the fallback text
        {" , ,3/4", "", {{3, 1, 0, 3}}},
        {"0/4", "", {{1, 1, 0, 1}}},
        {"3/0", "", {{3, 1, 0, 3}}},
        {"3/2", "", {{3, 0.5, 0, 6}}},
        {"3,5/4", "", {{3, 1, 0, 3}, {5, 1, 0, 5}}}, // commas separate bars
        {"\"3,5/4\"", "", {{3.5, 1, 0, 3.5}}},       // inside quotes a comma is a decimal point
        {"2.5/4=100.5", "", {{2.5, 1, 100.5, 2.5}}},
        {"3/-4", "", {{3, 1, 0, 3}}}, // a negative bar length would never end: 4 instead
        {"x/y=z", "", {{1, 1, 0, 1}}},
        {"4/4=-5", "", {{4, 1, 0, 4}}},
        {"3e38/1e-30", "", {{4, 1, 0, 4}}}, // a length no float holds
    };
    for (const TBarCase& c : cases) {
        TBarList l;
        CompileBarList(c.Text, c.Fallback, l);
        ASSERT_EQ(l.size(), c.Bars.size()) << c.Text;
        for (size_t i = 0; i < l.size(); ++i) {
            EXPECT_FLOAT_EQ(l[i].numerator, float(c.Bars[i][0])) << c.Text << " bar " << i;
            EXPECT_FLOAT_EQ(l[i].denominator, float(c.Bars[i][1])) << c.Text << " bar " << i;
            EXPECT_FLOAT_EQ(l[i].tempo, float(c.Bars[i][2])) << c.Text << " bar " << i;
            EXPECT_DOUBLE_EQ(l[i].DurPPQPos, c.Bars[i][3]) << c.Text << " bar " << i;
        }
    }
}

TEST(BarList, CountsAndSummaries) {
    EXPECT_EQ(GetNbTicksCycle("4/4,4/4"), 128);
    EXPECT_EQ(GetNbTicksCycle("7/8"), 56);
    // Bars too long for any count (a list from another computer) stop at the largest.
    EXPECT_EQ(GetNbTicksCycle("99999999999999999999/1,1/1"), INT32_MAX);
    EXPECT_EQ(GetNbTicksCycle("99999999999999999999/1,99999999999999999999/1,1/1"), INT32_MAX);
    EXPECT_EQ(GetNbBarsCycle("4/4,4/4"), 4);
    EXPECT_EQ(GetNbBarsCycle("3/4"), 2);
    const TSynchroInfo i = GetSyncInfo("4/4,3/4", 120);
    EXPECT_EQ(i.nbbars, 2);
    EXPECT_DOUBLE_EQ(i.bardurationMs, 2000);
    EXPECT_DOUBLE_EQ(i.cycledurationMs, 3500);
    EXPECT_DOUBLE_EQ(i.BeatDurationMs, 500);
    EXPECT_DOUBLE_EQ(i.bardurationPPQ, 4);
    EXPECT_DOUBLE_EQ(i.cycledurationPPQ, 7);
    EXPECT_DOUBLE_EQ(TempoToDelayms(120), 125);
    EXPECT_TRUE(std::isfinite(TempoToDelayms(0)));
    EXPECT_GT(TempoToDelayms(-3), 1e10);
}

TEST(BarList, TempoTextsIgnoreTheLocale) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // where installed: a comma for the decimal point
    EXPECT_EQ(TempoToText(119.5f), "119.5");
    EXPECT_FLOAT_EQ(TextToTempo("119.5"), 119.5f);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(TempoToText(120), "120");
    EXPECT_EQ(TempoToText(119.68085f), "119.68085");
    EXPECT_FLOAT_EQ(TextToTempo("119,5"), 119.5f);
    EXPECT_FLOAT_EQ(TextToTempo(TempoToText(0.01f)), 0.01f);
    EXPECT_EQ(TextToTempo("fast"), 0);
}

using SynchroClock = SynchroTest;

// The time record is packed as user modules read it: its fields are compared
// as values, since the matchers would bind references to unaligned members.
template <class T>
T Field(T AValue) {
    return AValue;
}

TEST_F(SynchroClock, CreationCompilesTheDefaultsAndTheFirstBlockRestarts) {
    EXPECT_EQ(S->BarListCopy().size(), 2u);
    EXPECT_FLOAT_EQ(S->Tempo(), 120);
    EXPECT_FLOAT_EQ(V(S->BarLengthFader), 4);
    EXPECT_FLOAT_EQ(V(S->BarDurationFader), 2000);
    EXPECT_FLOAT_EQ(V(S->CycleDurationFader), 4000);
    EXPECT_FLOAT_EQ(V(S->nbBeatPerCycleFader), 8);
    EXPECT_DOUBLE_EQ(S->CalculatedDelayms, 125);
    EXPECT_EQ(Field(S->TimeInfo.flags), 9732);
    Block(10);
    EXPECT_TRUE(S->JustRestarted);
    for (TuFader* t : std::initializer_list<TuFader*>{S->StartCycleLed, S->CycleLed, S->BarLed, S->EightLed,
                                                      S->SixteenLed})
        EXPECT_TRUE(Lit(t)) << t->GetCaption();
    EXPECT_EQ(Field(S->TimeInfo.PpqPos), 0);
    Block(10); // a block of 10 ms advances 0.02 quarter notes
    EXPECT_FALSE(S->JustRestarted);
    EXPECT_NEAR(S->TimeInfo.PpqPos, 0.02, 1e-12);
    EXPECT_FALSE(Lit(S->CycleLed));
}

// The clock over 4.2 s at several formats: positions follow the wall time,
// every boundary raises its trigger in exactly one block, and the flags mark
// the first running block.
TEST_F(SynchroClock, AdvancesWithTriggersAtEveryFormat) {
    const struct {
        double Rate;
        int32_t Block;
    } formats[] = {{44100, 64}, {44100, 512}, {48000, 64}, {48000, 512}, {48000, 256}};
    for (const auto& f : formats) {
        SetEngineFormat(f.Rate, f.Block);
        S = NewSynchro();
        const double ms = 1000.0 * f.Block / f.Rate;
        Block(ms);
        EXPECT_EQ(Field(S->TimeInfo.flags), 9732 | 1 | 2) << "the first running block reports the change";
        const double start = Now;
        int cycles = 0, bars = 0, beats = 0, eighths = 0, sixteenths = 0;
        int blocks = 1;
        while (Now - start < 4200) {
            Block(ms);
            ++blocks;
            cycles += Lit(S->StartCycleLed);
            bars += Lit(S->CycleLed);
            beats += Lit(S->BarLed);
            eighths += Lit(S->EightLed);
            sixteenths += Lit(S->SixteenLed);
            EXPECT_LE(V(S->SixteenPosition), 4);
            EXPECT_LE(V(S->EightPositionFader), 2);
        }
        const std::string at = std::to_string(f.Rate) + "/" + std::to_string(f.Block);
        EXPECT_EQ(Field(S->TimeInfo.flags), 9732 | 2) << at;
        EXPECT_NEAR(S->TimeInfo.PpqPos, 2.0 * (Now - start) / 1000, 1e-9) << at;
        EXPECT_EQ(Field(S->TimeInfo.samplePos), double(blocks) * f.Block) << at;
        EXPECT_EQ(cycles, 1) << at;
        EXPECT_EQ(bars, 2) << at;
        EXPECT_EQ(beats, 8) << at;
        EXPECT_EQ(eighths, 16) << at;
        EXPECT_EQ(sixteenths, 33) << at;
        EXPECT_EQ(S->currentBar, 0) << at;
        EXPECT_NEAR(S->TimeInfo.cyclePpqPos, S->TimeInfo.PpqPos - 8, 1e-9) << at;
        EXPECT_NEAR(S->ppQposBar, S->TimeInfo.PpqPos - 8, 1e-9) << at;
        EXPECT_FLOAT_EQ(V(S->TotalBarPositionFader), 3) << at;
        EXPECT_EQ(Field(S->TimeInfo.timeSigNumerator), 4);
        EXPECT_EQ(Field(S->TimeInfo.timeSigDenominator), 4);
        EXPECT_EQ(Field(S->TimeInfo.sampleRate), f.Rate);
    }
}

TEST_F(SynchroClock, ABarChangesOnceAndKeepsOnlyTheOvershoot) {
    Block(0);
    Block(2150); // 4.3 quarter notes
    EXPECT_EQ(S->currentBar, 1);
    EXPECT_NEAR(S->ppQposBar, 0.3, 1e-9);
    EXPECT_FLOAT_EQ(V(S->CyclePositionFader), 2);
    EXPECT_FALSE(Lit(S->StartCycleLed));
    Sent.clear();
    Block(2500); // 5.3: one bar change only
    EXPECT_EQ(S->currentBar, 0);
    EXPECT_NEAR(S->ppQposBar, 0.3, 1e-9);
    EXPECT_TRUE(Lit(S->StartCycleLed));
    EXPECT_NEAR(S->TimeInfo.cyclePpqPos, 0.3, 1e-9) << "the new cycle keeps what it has run";
    EXPECT_NEAR(S->TimeInfo.PpqPos, 9.3, 1e-9);
    EXPECT_EQ(Sent, std::vector<std::string>{"URESTART"});
}

TEST_F(SynchroClock, SevenEightCountsEighthBeatsAndDividesTheQuarter) {
    S->ParseBarList("7/8");
    EXPECT_FLOAT_EQ(V(S->BarLengthFader), 3.5f);
    EXPECT_EQ(Field(S->TimeInfo.timeSigDenominator), 8);
    Block(0);
    std::vector<float> beats;
    for (int i = 0; i < 174; ++i) { // 1740 ms: almost the whole bar of 1750 ms
        Block(10);
        if (beats.empty() || beats.back() != V(S->BarPositionfader)) beats.push_back(V(S->BarPositionfader));
        EXPECT_LE(V(S->EightPositionFader), 2);
    }
    EXPECT_EQ(beats, (std::vector<float>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(SynchroClock, ABarTempoAppliesWhenItsBarStarts) {
    Sent.clear();
    S->ParseBarList("4/4=100,4/4");
    EXPECT_FLOAT_EQ(S->Tempo(), 100); // the current bar is the first
    EXPECT_EQ(Sent.back(), "UTEMPO");
    Block(0);
    Block(2401); // 4 quarter notes at 100
    EXPECT_EQ(S->currentBar, 1);
    EXPECT_FLOAT_EQ(S->Tempo(), 100);
    S->TempoFader->SetValue(120, false);
    Sent.clear();
    Block(2001);
    EXPECT_EQ(S->currentBar, 0);
    EXPECT_FLOAT_EQ(S->Tempo(), 100);
    EXPECT_NE(std::find(Sent.begin(), Sent.end(), "URESTART"), Sent.end());
    EXPECT_EQ(SentTexts.back().rfind("UESYNC$", 0), 0u);
}

TEST_F(SynchroClock, PerfectSynchroMakesBarsWholeBlocks) {
    const struct {
        double Rate;
        int32_t Block;
        const char* Bars;
        float Tempo, Expected;
    } cases[] = {
        {44100, 512, "4/4", 120, 120.18532f},
        {48000, 512, "4/4", 120, 119.68085f},
        {44100, 512, "4/4", 240, 240},
        {48000, 64, "4/4", 300, 300},
        // A bar shorter than half a block still lasts one block.
        {44100, 512, "1/256", 239, float(0.015625 * 60 * 44100 / 512)},
    };
    for (const auto& c : cases) {
        SetEngineFormat(c.Rate, c.Block);
        S = NewSynchro();
        S->PerfectSync = LongBoolTrue;
        S->ParseBarList(c.Bars);
        S->TempoFader->SetValueNoCallBack(c.Tempo);
        S->TempoChange();
        EXPECT_NEAR(S->Tempo(), c.Expected, 1e-3) << c.Rate << " " << c.Bars << " " << c.Tempo;
        EXPECT_TRUE(std::isfinite(S->Tempo()) && S->Tempo() > 0);
    }
}

TEST_F(SynchroClock, LengthAndClockQueries) {
    S->ParseBarList("4/4,3/4");
    EXPECT_DOUBLE_EQ(S->LenPpQPosBar(1.5), 5.5);
    EXPECT_DOUBLE_EQ(S->LenPpQPosBar(0.5), 2); // half the current bar
    EXPECT_DOUBLE_EQ(S->LenPpQPosCycle(1), 7);
    EXPECT_DOUBLE_EQ(S->LenPpQPosCycle(1.5), 10.5); // half a cycle is half the cycle
    EXPECT_DOUBLE_EQ(S->LenPpQPosBar(2e9f), 7e9);   // whole cycles at once
    EXPECT_TRUE(std::isfinite(S->LenPpQPosBar(3e38f)) && std::isfinite(S->LenPpQPosCycle(3e38f)));
    EXPECT_EQ(S->LenPpQPosBar(-1), 0);
    EXPECT_EQ(S->LenPpQPosBar(NAN), 0);
    Block(0);
    Block(2001);
    EXPECT_EQ(S->currentBar, 1);
    EXPECT_DOUBLE_EQ(S->LenPpQPosBar(2), 7);

    S->ParseBarList("4/4,4/4"); // the current bar stays the second
    S->SetPpqPos(10);
    EXPECT_EQ(S->currentBar, 1);
    EXPECT_DOUBLE_EQ(S->ppQposBar, 2);
    EXPECT_DOUBLE_EQ(S->GetTimeInfo().cyclePpqPos, 2);
    EXPECT_DOUBLE_EQ(S->GetTimeInfo().PpqPos, 10);
}

TEST_F(SynchroClock, AClockTicksEveryDivisionAndWhileNotPastItsStart) {
    Block(0);
    // While the previous position is not after the start, every block ticks.
    EXPECT_TRUE(S->GetClock(0, 4));
    Block(10);
    EXPECT_TRUE(S->GetClock(0, 4));
    int ticks = 0;
    for (int i = 0; i < 100; ++i) { // one second: 2 quarter notes, 8 sixteenths
        Block(10);
        ticks += S->GetClock(0, 4);
    }
    EXPECT_EQ(ticks, 8);
    EXPECT_TRUE(S->GetClock(5, 4)); // a start ahead of the position
}

TEST_F(SynchroClock, RestartsAreConsumedByTheNextRunningBlock) {
    Block(0);
    Block(3000);
    EXPECT_EQ(S->currentBar, 1);
    S->RestartClick();
    EXPECT_EQ(S->currentBar, 1) << "only asked";
    Block(10);
    EXPECT_EQ(S->currentBar, 0);
    EXPECT_EQ(S->GetTimeInfo().PpqPos, 0);
    EXPECT_TRUE(S->JustRestarted);
    EXPECT_GT(S->GetTimeInfo().samplePos, 512) << "a cycle restart keeps the sample count";
    S->DoAutoRestart();
    Block(10);
    EXPECT_EQ(S->GetTimeInfo().samplePos, 512);
}

TEST_F(SynchroClock, StoppingAndStartingFollowAutoRestart) {
    for (bool autoRestart : {false, true}) {
        S = NewSynchro();
        S->AutoRestart = autoRestart ? LongBoolTrue : 0;
        Block(0);
        Block(500);
        S->onOff->SetValue(0, false); // through the switch: auto restart and the transport edge
        EXPECT_EQ(Field(S->TimeInfo.flags), 9732 | 1);
        Block(1000);
        EXPECT_EQ(S->GetTimeInfo().flags, 9732 | 1) << "the first stopped block reports the change";
        EXPECT_NEAR(S->GetTimeInfo().PpqPos, 1, 1e-9) << "a stopped clock holds";
        Block(1000);
        EXPECT_EQ(S->GetTimeInfo().flags, 9732);
        S->onOff->SetValue(1, false);
        Block(10);
        EXPECT_NEAR(S->GetTimeInfo().PpqPos, autoRestart ? 0 : 1 + 2 * 2.01, 1e-9) << autoRestart;
    }
}

TEST_F(SynchroClock, TransportEdgesAndAllNotesOff) {
    S->TransportOn();
    EXPECT_TRUE(TarvoSettings.PanicPressed.IsOn()) << "the master asks every module to silence";
    TuSynchroPanel* local = NewSynchro();
    local->isLocalSynchro = true;
    local->TransportOn();
    EXPECT_FALSE(TarvoSettings.PanicPressed.IsOn()) << "a local synchro clears a pending panic";

    TarvoSettings.SendAllNoteOffOnStopSync = -1;
    Block(0);
    EXPECT_FALSE(TarvoSettings.NeedAllNotesOff.IsOn());
    S->onOff->SetValueNoCallBack(0);
    Block(10);
    EXPECT_TRUE(TarvoSettings.NeedAllNotesOff.IsOn()) << "the block that sees the stop";
    Block(10);
    EXPECT_FALSE(TarvoSettings.NeedAllNotesOff.IsOn());
    bool panic = true;
    SynchroServices().TakePanicButton = [&] { return std::exchange(panic, false); };
    Block(10);
    EXPECT_TRUE(TarvoSettings.PanicPressed.IsOn());
    EXPECT_TRUE(TarvoSettings.NeedAllNotesOff.IsOn());
}

// Ten minutes at tempo 120: the position stays within one sample of the
// exact position of the samples played.
TEST_F(SynchroClock, TenMinutesDriftLessThanOneSample) {
    for (const auto& [rate, block] : {std::pair{44100.0, 64}, std::pair{48000.0, 512}}) {
        SetEngineFormat(rate, block);
        S = NewSynchro();
        const double t0 = 5000;
        Now = t0;
        S->Process();
        const int64_t blocks = int64_t(600.0 * rate / block);
        for (int64_t k = 1; k <= blocks; ++k) {
            Now = t0 + double(k) * block * 1000.0 / rate;
            S->Process();
        }
        const double exact = 2.0 * double(blocks) * block / rate; // quarter notes
        const double sample = 2.0 / rate;
        const VstTimeInfo t = S->GetTimeInfo();
        EXPECT_LT(std::fabs(t.PpqPos - exact), sample) << rate;
        EXPECT_EQ(t.samplePos, double(blocks + 1) * block);
        const double inCycle = std::fmod(exact, 8.0);
        EXPECT_LT(std::fabs(t.cyclePpqPos - inCycle), sample) << rate;
        EXPECT_LT(std::fabs(S->ppQposBar - std::fmod(exact, 4.0)), sample) << rate;
    }
}

// Readers on another thread always see a record of one block: the position
// and the sample count of the same block.
TEST_F(SynchroClock, ThePublishedRecordIsOneBlockWhole) {
    Block(0);
    std::atomic<bool> done{false};
    std::atomic<int64_t> torn{0}, reads{0};
    std::thread reader([&] {
        while (!done) {
            const VstTimeInfo t = S->GetTimeInfo();
            const double expected = 2.0 * (t.samplePos - 512) / 44100;
            if (std::fabs(t.PpqPos - expected) > 1e-6) ++torn;
            ++reads;
        }
    });
    for (int i = 0; i < 200000; ++i)
        EngineBlock();
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(reads, 0);
}

} // namespace
} // namespace tarvo::testing
