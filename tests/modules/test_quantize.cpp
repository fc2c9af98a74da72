// The quantize modules against the running master clock at several tempos and
// divisions, beside a plain clock module that gives the quantize points; the
// MIDI module's bounded waiting list; and the swing of a trigger measured in
// time at several tempos, following a local synchro of its patch.
#include <cstring>
#include <set>

#include "controls/standard/uListbox.h"
#include "tests/modules/GeneratorsTestSupport.h"

namespace tarvo::testing {
namespace {

// Quantize Data and Trigger: on, in, out, then the clock's controls.
enum { QOn = 0, QIn = 1, QOut = 2, QSync = 3, QDotted = 4, QInterval = 5, QTrig = 8 };
// Quantize MIDI: midi in, midi out, on, then the clock's controls.
enum { MIn = 0, MOut = 1, MOn = 2, MSync = 3 };
enum { CSync = 1, CTrig = 6 }; // the plain clock

class Quantize : public GeneratorsTest {
  protected:
    // The blocks, of the next ABlocks, in which a plain clock on Item ticks.
    std::set<int> ClockTicks(int32_t Item, int ABlocks) {
        TuModule* c = Make(360);
        Choose(c, CSync, Item);
        const double saved = Now;
        const double savedClock = EngineClockMs;
        std::set<int> at;
        for (int b = 0; b < ABlocks; ++b) {
            Block({c});
            if (V(c, CTrig) == 1) at.insert(b);
        }
        Now = saved;
        EngineClockMs = savedClock;
        Master->RestartClick();
        delete c;
        return at;
    }
    static void SetMidi(TuModule* M, const std::vector<TMIDI>& Msgs) {
        TEVT& in = *T(M, MIn)->EVT;
        in.setLen(int32_t(Msgs.size()));
        for (size_t i = 0; i < Msgs.size(); ++i)
            in.SetMIDIArrayValue(int32_t(i), Msgs[i]);
    }
    static std::vector<TMIDI> MidiOut(TuModule* M) {
        std::vector<TMIDI> v;
        const TEVT& o = *T(M, MOut)->EVT;
        for (int32_t i = 0; i < o.Flen; ++i)
            v.push_back(*o.GetMIDIArrayValue(i));
        return v;
    }
    static bool SameMsg(const TMIDI& a, const TMIDI& b) { return std::memcmp(&a, &b, 4) == 0; }
};

TEST_F(Quantize, TheyAreMadeWithTheirCaptionsAndTheClocksControls) {
    const struct {
        int32_t Num;
        const char* Caption;
        int32_t Sync;
    } kinds[] = {
        {365, "Quantize Data", QSync}, {366, "Quantize Trigger", QSync}, {367, "Quantize MIDI", MSync}};
    for (const auto& k : kinds) {
        TuModule* m = Make(k.Num);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetCaption(), k.Caption);
        EXPECT_EQ(T(m, k.Sync)->GetCaption(), "quantize");
        EXPECT_EQ(T(m, k.Sync)->SavedName, "sync");
        for (int32_t i = 0; i < m->LengthTabFaders; ++i) {
            const std::string c = T(m, i)->GetCaption();
            const bool hidden = c == "trigger" || c == "density" || c == "toggle out";
            EXPECT_EQ(m->TabFader(i).VisibleByDefault, !hidden) << c;
        }
        delete m;
    }
    EXPECT_EQ(T(Make(367), MOn), Make(367)->OnOff);
}

TEST_F(Quantize, TriggersWaitForTheNextTickAtEveryTempoAndDivision) {
    struct Case {
        float Tempo;
        int32_t Item; // 3 beat, 4 8th, 6 16th
    } cases[] = {{120, 3}, {90, 4}, {150, 6}, {60, 3}};
    for (const Case& c : cases) {
        SetTempo(c.Tempo);
        Master->RestartClick();
        const std::set<int> ticks = ClockTicks(c.Item, 1500);
        ASSERT_GE(ticks.size(), 3u) << c.Tempo;
        TuModule* q = Make(366);
        Choose(q, QSync, c.Item);
        // Triggers two blocks and one block after a tick, and one at a tick.
        const int t1 = *std::next(ticks.begin());
        const int t2 = *std::next(ticks.begin(), 2);
        const std::set<int> ins = {t1 + 2, t1 + 4, t2};
        std::vector<int> outs;
        for (int b = 0; b < 1500; ++b) {
            if (ins.count(b)) Write1(*T(q, QIn)->EVT, 1);
            Block({q});
            if (V(q, QOut) == 1) outs.push_back(b);
        }
        // The two triggers after t1 give one output, at t2; the one at t2
        // waits for the tick after it.
        ASSERT_EQ(outs.size(), 2u) << c.Tempo << " " << c.Item;
        EXPECT_EQ(outs[0], t2);
        EXPECT_EQ(outs[1], *std::next(ticks.begin(), 3));
        delete q;
    }
}

TEST_F(Quantize, IntervalModeReleasesAtOnceOrWhenTheIntervalIsComplete) {
    TuModule* q = Make(366);
    T(q, QInterval)->SetValue(100, false); // 34.45 blocks
    std::vector<int> outs;
    for (int b = 0; b < 200; ++b) {
        if (b == 0 || b == 10 || b == 120) Write1(*T(q, QIn)->EVT, 1);
        Block({q});
        if (V(q, QOut) == 1) outs.push_back(b);
    }
    EXPECT_EQ(outs, (std::vector<int>{0, 35, 120}));
}

TEST_F(Quantize, DataReleasesTheLastValueAtATickAndPassesThroughWhenOff) {
    SetTempo(120);
    Master->RestartClick();
    const std::set<int> ticks = ClockTicks(4, 800);
    TuModule* q = Make(365);
    Choose(q, QSync, 4);
    float lastAtTick = 0;
    for (int b = 0; b < 800; ++b) {
        Write1(*T(q, QIn)->EVT, float(b));
        Block({q});
        if (ticks.count(b)) lastAtTick = float(b); // released in that same block
        ASSERT_EQ(V(q, QOut), lastAtTick) << b;
    }
    T(q, QOn)->SetValue(0, false);
    for (int b = 0; b < 5; ++b) {
        Write1(*T(q, QIn)->EVT, 1000.0f + float(b));
        Block({q});
        EXPECT_EQ(V(q, QOut), 1000.0f + float(b));
    }
}

TEST_F(Quantize, MidiWaitsInOrderAndTheWaitingListIsBounded) {
    SetTempo(120);
    Master->RestartClick();
    const std::set<int> ticks = ClockTicks(3, 1200);
    ASSERT_GE(ticks.size(), 3u);
    const int t1 = *ticks.begin(), t2 = *std::next(ticks.begin()), t3 = *std::next(ticks.begin(), 2);
    TuModule* q = Make(367);
    Choose(q, MSync, 3);
    // The bound is a setting of the module, 4,096 by default.
    q->CreateSettingsIfNeeded();
    TEVT setting(nullptr, 1);
    q->GetSettingValueByName("max waiting messages", &setting);
    EXPECT_EQ(setting.GetValue(), 4096);
    const TMIDI on{0, 144, 60, 100}, off{0, 128, 60, 0};
    std::vector<std::pair<int, std::vector<TMIDI>>> got;
    for (int b = 0; b <= t3; ++b) {
        if (b == t1 + 1)
            SetMidi(q, {on});
        else if (b == t1 + 2)
            SetMidi(q, {off});
        else if (b == t2 + 1) { // more than the bound before the next tick
            setting.Pvalue[0] = 3;
            q->SetSettingValueByName("max waiting messages", &setting);
            SetMidi(q, {{0, 144, 1, 1}, {0, 144, 2, 1}, {0, 144, 3, 1}, {0, 144, 4, 1}});
        } else if (b == t2 + 2)
            SetMidi(q, {{0, 144, 5, 1}});
        else
            SetMidi(q, {});
        Block({q});
        if (T(q, MOut)->EVT->Flen != 0)
            got.push_back({b, MidiOut(q)});
        else
            EXPECT_EQ(T(q, MOut)->EVT->Flen, 0);
    }
    // Nothing waited at t1: "midi out" stayed empty.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, t2);
    ASSERT_EQ(got[0].second.size(), 2u);
    EXPECT_TRUE(SameMsg(got[0].second[0], on)); // note-on first
    EXPECT_TRUE(SameMsg(got[0].second[1], off));
    EXPECT_EQ(got[1].first, t3);
    ASSERT_EQ(got[1].second.size(), 3u); // the two oldest dropped
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(got[1].second[size_t(i)].Data1, 3 + i);
}

TEST_F(Quantize, MidiOffPassesThroughAndKeepsWhatWaits) {
    SetTempo(120);
    Master->RestartClick();
    const std::set<int> ticks = ClockTicks(3, 800);
    const int t1 = *ticks.begin(), t2 = *std::next(ticks.begin());
    TuModule* q = Make(367);
    Choose(q, MSync, 3);
    const TMIDI a{0, 144, 60, 1}, b{0, 144, 61, 1};
    for (int k = 0; k <= t2; ++k) {
        SetMidi(q, k == t1 + 1   ? std::vector<TMIDI>{a}
                   : k == t1 + 3 ? std::vector<TMIDI>{b}
                                 : std::vector<TMIDI>{});
        if (k == t1 + 2) T(q, MOn)->SetValue(0, false);
        if (k == t1 + 4) T(q, MOn)->SetValue(1, false);
        Block({q});
        if (k == t1 + 3) {
            ASSERT_EQ(MidiOut(q).size(), 1u); // off: straight through
            EXPECT_TRUE(SameMsg(MidiOut(q)[0], b));
        }
    }
    const auto out = MidiOut(q);
    ASSERT_EQ(out.size(), 1u); // what waited before "off" comes out at the next tick
    EXPECT_TRUE(SameMsg(out[0], a));
}

// ---- Swing against the running clock ----

enum { SIn = 1, SOut = 2, SSwing = 3, SBase = 4 };

class SwingInTime : public Quantize {
  protected:
    TuModule* MakeAny(int32_t Num) {
        TuModule* m = Make(Num);
        return m ? m : MakeNum(Num);
    }
    // Ms from a trigger sent at the middle of an 8th pair to its release.
    double SwingDelay(std::initializer_list<TuModule*> Before, TuModule* S) {
        double sentAt = -1;
        for (int b = 0; b < 5000; ++b) {
            std::vector<TuModule*> ms(Before);
            const double q = std::fmod(GetSynchro(*S)->GetTimeInfo().PpqPos, 1.0);
            const bool send = sentAt < 0 && q >= 0.5 && q < 0.6;
            if (send) sentAt = Now;
            Write1(*T(S, SIn)->EVT, send ? 1 : 0);
            Now += BlockMs();
            EngineClockMs = static_cast<double>(EngineClockMs) + BlockMs();
            Master->Process();
            for (TuModule* m : ms)
                m->Process();
            S->Process();
            if (V(S, SOut) == 1 && sentAt >= 0 && !send) return Now - sentAt;
        }
        return -1;
    }
};

TEST_F(SwingInTime, ATriggerOnTheOffBeatWaitsASixthOfThePair) {
    for (float tempo : {120.0f, 90.0f, 150.0f}) {
        SetTempo(tempo);
        Master->RestartClick();
        TuModule* s = MakeNum(485);
        T(s, SSwing)->EVT->Pvalue[0] = 100;
        Choose(s, SBase, 1); // 8th: a pair is one beat
        const double beatMs = 60000.0 / tempo;
        // Sent at or just after 0.5 of the pair, released at 0.6666.
        EXPECT_NEAR(SwingDelay({}, s), 0.166666 * beatMs, 2 * BlockMs()) << tempo;
        delete s;
    }
}

TEST_F(SwingInTime, ItFollowsTheLocalSynchroOfItsPatch) {
    SetTempo(120);
    TuModule* local = Make(180);
    LocalSynchroOf(local)->ElapsedMs = [this] { return Now; };
    Set(local, 19, 60); // "tempo"
    LocalSynchroOf(local)->RestartClick();
    TuModule* s = MakeNum(485);
    T(s, SSwing)->EVT->Pvalue[0] = 100;
    Choose(s, SBase, 1);
    EXPECT_NEAR(SwingDelay({local}, s), 0.166666 * 1000, 2 * BlockMs());
}

} // namespace
} // namespace tarvo::testing
