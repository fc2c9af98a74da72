// The quantize modules against the running master clock at several tempos and
// divisions, beside a plain clock module that gives the quantize points; the
// MIDI module's bounded waiting list; and the swing of a trigger measured in
// time at several tempos, following a local synchro of its patch.
#include <cstring>

#include "controls/standard/uListbox.h"
#include "modules/generators/pgClock.h"
#include "tests/modules/GeneratorsTestSupport.h"

namespace tarvo::testing {
namespace {

// Quantize Data and Trigger: on, in, out, then the clock's controls.
enum { QOn = 0, QIn = 1, QOut = 2, QSync = 3, QDotted = 4, QInterval = 5, QTrig = 8 };
// Quantize MIDI: midi in, midi out, on, then the clock's controls.
enum { MIn = 0, MOut = 1, MOn = 2, MSync = 3 };
enum { CSync = 1 }; // the plain clock
// The synchro ticks in the first two blocks after a restart; the tests count
// the ticks after them.
constexpr int Settled = 5;

class Quantize : public GeneratorsTest {
  protected:
    // A plain clock on Item beside the module under test: its triggers are
    // the quantize points (both read the same synchro in the same block).
    TuModule* Reference(int32_t Item) {
        TuModule* c = Make(360);
        Choose(c, CSync, Item);
        return c;
    }
    // A quantize point: the clock's block step found a tick (its trigger
    // outlet skips the second of two ticks in a row, the quantize modules do not).
    static bool Ticked(TuModule* Ref) { return dynamic_cast<TpgSynchro_Clock&>(*Ref).tick; }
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
            if (!T(m, i)) continue;
            const std::string c = T(m, i)->GetCaption();
            const bool hidden = c == "trigger" || c == "density" || c == "toggle out";
            EXPECT_EQ(m->TabFader(i).VisibleByDefault, !hidden) << c;
        }
        delete m;
    }
    TuModule* midi = Make(367);
    EXPECT_EQ(T(midi, MOn), midi->OnOff); // "on" follows "midi out"
}

TEST_F(Quantize, TriggersWaitForTheNextTickAtEveryTempoAndDivision) {
    struct Case {
        float Tempo;
        int32_t Item; // 3 beat, 4 8th, 6 16th
    } cases[] = {{120, 3}, {90, 4}, {150, 6}, {60, 3}};
    for (const Case& c : cases) {
        SetTempo(c.Tempo);
        Master->RestartClick();
        TuModule* ref = Reference(c.Item);
        TuModule* q = Make(366);
        Choose(q, QSync, c.Item);
        std::vector<int> ticks, outs;
        for (int b = 0; b < 3000 && ticks.size() < 4; ++b) {
            // Two triggers after the first tick, one after the second.
            const bool send = ticks.size() == 1 ? (b == ticks[0] + 2 || b == ticks[0] + 4)
                                                : ticks.size() == 2 && b == ticks[1] + 1;
            Write1(*T(q, QIn)->EVT, send ? 1 : 0);
            Block({ref, q});
            if (Ticked(ref) && b >= Settled) ticks.push_back(b);
            if (V(q, QOut) == 1) outs.push_back(b);
        }
        ASSERT_EQ(ticks.size(), 4u) << c.Tempo;
        EXPECT_EQ(outs, (std::vector<int>{ticks[1], ticks[2]})) << c.Tempo << " " << c.Item;
        delete q;
        delete ref;
    }
}

TEST_F(Quantize, IntervalModeReleasesAtOnceOrWhenTheIntervalIsComplete) {
    TuModule* q = Make(366);
    T(q, QInterval)->SetValue(100, false); // 34.45 blocks
    std::vector<int> outs;
    for (int b = 0; b < 200; ++b) {
        Write1(*T(q, QIn)->EVT, (b == 0 || b == 10 || b == 120) ? 1 : 0);
        Block({q});
        if (V(q, QOut) == 1) outs.push_back(b);
    }
    EXPECT_EQ(outs, (std::vector<int>{0, 35, 120}));
}

TEST_F(Quantize, DataReleasesTheLastValueAtATickAndPassesThroughWhenOff) {
    SetTempo(120);
    Master->RestartClick();
    TuModule* ref = Reference(4);
    TuModule* q = Make(365);
    Choose(q, QSync, 4);
    float lastAtTick = 0;
    int ticks = 0;
    for (int b = 0; b < 800; ++b) {
        Write1(*T(q, QIn)->EVT, float(b));
        Block({ref, q});
        if (Ticked(ref)) {
            lastAtTick = float(b); // released in that same block
            ++ticks;
        }
        ASSERT_EQ(V(q, QOut), lastAtTick) << b;
    }
    EXPECT_GT(ticks, 5);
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
    TuModule* ref = Reference(3);
    TuModule* q = Make(367);
    Choose(q, MSync, 3);
    // The bound is a setting of the module, 4,096 by default.
    q->CreateSettingsIfNeeded();
    TEVT setting(nullptr, 1);
    q->GetSettingValueByName("max waiting messages", &setting);
    EXPECT_EQ(setting.GetValue(), 4096);
    const TMIDI on{0, 144, 60, 100}, off{0, 128, 60, 0};
    std::vector<int> ticks;
    std::vector<std::pair<int, std::vector<TMIDI>>> got;
    for (int b = 0; b < 3000 && ticks.size() < 3; ++b) {
        const int after = ticks.empty() ? -1 : b - ticks.back();
        if (ticks.size() == 1 && after == 1) {
            SetMidi(q, {on});
        } else if (ticks.size() == 1 && after == 2) {
            SetMidi(q, {off});
        } else if (ticks.size() == 2 && after == 1) { // more than the bound before the next tick
            setting.Pvalue[0] = 3;
            q->SetSettingValueByName("max waiting messages", &setting);
            SetMidi(q, {{0, 144, 1, 1}, {0, 144, 2, 1}, {0, 144, 3, 1}, {0, 144, 4, 1}});
        } else if (ticks.size() == 2 && after == 2) {
            SetMidi(q, {{0, 144, 5, 1}});
        } else {
            SetMidi(q, {});
        }
        Block({ref, q});
        if (Ticked(ref) && b >= Settled) ticks.push_back(b);
        if (T(q, MOut)->EVT->Flen != 0) got.push_back({b, MidiOut(q)});
    }
    ASSERT_EQ(ticks.size(), 3u);
    // Nothing waited at the first tick: "midi out" stayed empty.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, ticks[1]);
    ASSERT_EQ(got[0].second.size(), 2u);
    EXPECT_TRUE(SameMsg(got[0].second[0], on)); // note-on first
    EXPECT_TRUE(SameMsg(got[0].second[1], off));
    EXPECT_EQ(got[1].first, ticks[2]);
    ASSERT_EQ(got[1].second.size(), 3u); // the two oldest dropped
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(got[1].second[size_t(i)].Data1, 3 + i);
}

TEST_F(Quantize, MidiOffPassesThroughAndKeepsWhatWaits) {
    SetTempo(120);
    Master->RestartClick();
    TuModule* ref = Reference(3);
    TuModule* q = Make(367);
    Choose(q, MSync, 3);
    const TMIDI a{0, 144, 60, 1}, b{0, 144, 61, 1};
    std::vector<int> ticks;
    std::vector<TMIDI> atSecondTick;
    for (int k = 0; k < 3000 && ticks.size() < 2; ++k) {
        const int after = ticks.empty() ? -1 : k - ticks.back();
        SetMidi(q, after == 1   ? std::vector<TMIDI>{a}
                   : after == 3 ? std::vector<TMIDI>{b}
                                : std::vector<TMIDI>{});
        if (after == 2) T(q, MOn)->SetValue(0, false);
        if (after == 4) T(q, MOn)->SetValue(1, false);
        Block({ref, q});
        if (after == 3) {
            ASSERT_EQ(MidiOut(q).size(), 1u); // off: straight through
            EXPECT_TRUE(SameMsg(MidiOut(q)[0], b));
        }
        if (Ticked(ref) && k >= Settled) {
            ticks.push_back(k);
            atSecondTick = MidiOut(q);
        }
    }
    ASSERT_EQ(atSecondTick.size(), 1u); // what waited before "off" comes out at the next tick
    EXPECT_TRUE(SameMsg(atSecondTick[0], a));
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
