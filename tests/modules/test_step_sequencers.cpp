// The step sequencer and its variants: a new row, stepping over "duration",
// once per "play", over the synchro's cycle and bar, the note-ons, editing
// steps through the val controls and the "values" array, bounds, saving and
// loading, and the line, switch, point and trigger variants.
#include <cmath>

#include "controls/standard/uListbox.h"
#include "core/base/uMaths.h"
#include "core/ini/uMemIniFile.h"
#include "engine/modules/uModuleWithCtrl.h"
#include "modules/panels/papgDrawStep.h"
#include "tests/modules/GeneratorsTestSupport.h"

namespace tarvo::testing {
namespace {

class StepSequencers : public GeneratorsTest {
  protected:
    // The terminal captioned C.
    static int32_t I(TuModule* M, const std::string& C) {
        const int32_t i = M->findFaderIndexByCaption(C);
        EXPECT_GE(i, 0) << C;
        return i;
    }
    static float Val(TuModule* M, const std::string& C) { return V(M, I(M, C)); }
    static TuStepPanel* PanelOf(TuModule* M) {
        return dynamic_cast<TuStepPanel*>(static_cast<TuModuleWithCtrl*>(M)->panCtrl);
    }
    // A sequencer of type Num with the given values, in "duration" mode unless said.
    TuModule* Seq(int32_t Num, const std::vector<float>& Y, int32_t Mode = 1, int32_t Outputs = -1) {
        TuModule* m = Make(Num, Outputs);
        Choose(m, I(m, "synchro"), Mode);
        Feed(m, I(m, Num == 271 ? "values y" : "values"), E(Y));
        return m;
    }
    static void Press(TuModule* M, const std::string& C) {
        TuFader* b = T(M, I(M, C));
        b->EVT->Pvalue[0] = 0;
        b->SetValue(1, false);
    }
    static int Note(TuModule* M) {
        const TEVT& e = *T(M, I(M, "midi out"))->EVT;
        return e.Flen == 1 ? e.GetMIDIArrayValue(0)->Data1 : -1;
    }
};

TEST_F(StepSequencers, ANewRow) {
    TuModule* m = Make(269);
    EXPECT_EQ(m->Num, 269);
    EXPECT_EQ(m->GetCaption(), "Seq Step");
    EXPECT_EQ(Val(m, "num of steps"), 16);
    EXPECT_EQ(Val(m, "duration"), 2000);
    EXPECT_EQ(static_cast<TuListBox*>(T(m, I(m, "synchro")))->getItemIndex(), 2);
    const E values = Out(m, I(m, "values"));
    ASSERT_EQ(values.Len, 16);
    float spread = 0;
    for (float v : values.V) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 1);
        spread = std::max(spread, std::fabs(v - values.V[0]));
    }
    EXPECT_GT(spread, 0); // random, not all equal
    EXPECT_EQ(PanelOf(m)->Size(), 16);
}

// In a patch's control panel, each new sequencer's step panel takes the next
// free row: a second (of any variant) never covers the first.
class StepSequencersInAPanel : public StepSequencers {
  protected:
    void SetUp() override {
        StepSequencers::SetUp();
        UseVisuals();
        Controls = new TuTestPanel(nullptr, 0, 0, 400, 600, "controls");
        Controls->SetVisible(true);
        Patch->ControlPanel = Controls;
    }
    void TearDown() override {
        Patch->ControlPanel = nullptr;
        StepSequencers::TearDown();
        // After the modules, whose panels it holds.
        delete Controls;
    }
    TuTestPanel* Controls = nullptr;
};

TEST_F(StepSequencersInAPanel, EachNewPanelTakesTheNextFreeRow) {
    std::vector<TuStepPanel*> panels;
    for (int32_t num : {269, 269, 270, 271}) {
        TuStepPanel* p = PanelOf(Make(num));
        ASSERT_NE(p, nullptr) << num;
        EXPECT_EQ(p->Owner(), Controls) << num;
        p->SetVisible(true);
        panels.push_back(p);
    }
    for (size_t i = 1; i < panels.size(); ++i)
        EXPECT_GE(panels[i]->GetTop(), panels[i - 1]->GetTop() + panels[i - 1]->GetHeight())
            << "panel " << i << " lies below the one before";
}

TEST_F(StepSequencers, DurationModeLoopsWithNotesAndPulses) {
    TuModule* m = Seq(269, {0, 0.25f, 0.5f, 1});
    // Four steps over 2000 ms: a new step every 500 ms, about 172 blocks.
    std::vector<int> at;
    std::vector<float> outs;
    std::vector<int> notes;
    for (int b = 0; b < 1500; ++b) {
        m->Process();
        if (Val(m, "next step") == 1) {
            at.push_back(b);
            outs.push_back(Val(m, "out"));
            notes.push_back(Note(m));
        } else {
            EXPECT_EQ(T(m, I(m, "midi out"))->EVT->Flen, 0);
        }
    }
    ASSERT_GE(outs.size(), 8u);
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(outs[k], (std::vector<float>{0, 0.25f, 0.5f, 1})[k % 4]) << k;
        EXPECT_EQ(notes[k], (std::vector<int>{0, 31, 63, 127})[k % 4]) << k;
    }
    for (size_t k = 1; k < at.size(); ++k)
        EXPECT_NEAR((at[k] - at[k - 1]) * BlockMs(), 500, BlockMs() + 1e-9) << k;
}

TEST_F(StepSequencers, TheMIDIVariantSendsItsNotesAsNoteOnsOnly) {
    TuModule* fresh = Make(274);
    EXPECT_EQ(fresh->GetCaption(), "Seq Step MIDI");
    EXPECT_EQ(Val(fresh, "min"), 48);
    EXPECT_EQ(Val(fresh, "max"), 72);
    EXPECT_EQ(Val(fresh, "reset value"), 60);
    const E values = Out(fresh, I(fresh, "values"));
    ASSERT_EQ(values.Len, 16);
    float spread = 0;
    for (float v : values.V) {
        EXPECT_TRUE(v >= 0 && v <= 127 && v == std::trunc(v)) << v;
        spread = std::max(spread, std::fabs(v - values.V[0]));
    }
    EXPECT_GT(spread, 0);

    TuModule* m = Seq(274, {60, 0, 64, 64, 60.9f});
    auto play = [&](size_t count) {
        std::vector<TMIDI> sent;
        for (int b = 0; b < 3000 && sent.size() < count; ++b) {
            m->Process();
            const TEVT& e = *T(m, I(m, "midi out"))->EVT;
            if (Val(m, "next step") == 1 && e.Flen == 0) sent.push_back({0, 0, 0, 0}); // a rest
            for (int32_t i = 0; i < e.Flen; ++i)
                sent.push_back(*e.GetMIDIArrayValue(i));
        }
        std::vector<int> notes;
        for (const TMIDI& x : sent) {
            if (x.Msg != 0) {
                EXPECT_EQ(x.Msg, 0x90);
                EXPECT_EQ(x.Channel, 1);
                EXPECT_EQ(x.Data2, 100);
            }
            notes.push_back(x.Msg ? x.Data1 : -1);
        }
        return notes;
    };
    EXPECT_EQ(play(5), (std::vector<int>{60, -1, 64, 64, 60}));
    T(m, I(m, "no repeat"))->SetValue(1, false);
    EXPECT_EQ(play(5), (std::vector<int>{60, -1, 64, -1, 60})); // the second 64 is not sent
}

TEST_F(StepSequencers, PlayButtonRunsOnceAndNextStepWraps) {
    TuModule* m = Seq(269, {0.1f, 0.2f, 0.3f}, 0);
    Set(m, I(m, "duration"), 300);
    Press(m, "play");
    std::vector<float> outs;
    for (int b = 0; b < 400; ++b) {
        m->Process();
        if (Val(m, "next step") == 1) outs.push_back(Val(m, "out"));
    }
    EXPECT_EQ(outs, (std::vector<float>{0.1f, 0.2f, 0.3f})); // once, stopping on the last step
    EXPECT_FLOAT_EQ(Val(m, "out"), 0.3f);
    Press(m, "next step"); // from the end of the row, the first step again
    m->Process();
    EXPECT_FLOAT_EQ(Val(m, "out"), 0.1f);
    Press(m, "next step");
    m->Process();
    EXPECT_FLOAT_EQ(Val(m, "out"), 0.2f);
    // "play" while on step 0 plays step 0 again, with its note.
    Press(m, "play");
    m->Process();
    Press(m, "play");
    m->Process();
    EXPECT_EQ(Val(m, "next step"), 1);
    EXPECT_FLOAT_EQ(Val(m, "out"), 0.1f);
    EXPECT_EQ(Note(m), 12);
    // In cycle mode "next step" does nothing.
    TuModule* c = Seq(269, {0.1f, 0.2f, 0.3f}, 2);
    Master->onOff->SetValueNoCallBack(0);
    c->Process();
    const float before = Val(c, "out");
    Press(c, "next step");
    c->Process();
    EXPECT_EQ(Val(c, "out"), before);
}

TEST_F(StepSequencers, CycleAndBarFollowTheSynchro) {
    SetTempo(120);
    for (int32_t mode : {2, 3}) {
        TuModule* m = Seq(269, {0, 1, 2, 3}, mode);
        Set(m, I(m, "max"), 3);
        Master->RestartClick();
        std::vector<int> at;
        std::vector<float> outs;
        for (int b = 0; b < 3000; ++b) {
            Block({m});
            if (Val(m, "next step") == 1) {
                at.push_back(b);
                outs.push_back(Val(m, "out"));
            }
        }
        // The cycle (two 4/4 bars) lasts 4 s, a bar 2 s: a step every 1000 or 500 ms.
        const double step = mode == 2 ? 1000 : 500;
        ASSERT_GE(outs.size(), 6u);
        for (size_t k = 2; k < at.size(); ++k) {
            EXPECT_NEAR((at[k] - at[k - 1]) * BlockMs(), step, BlockMs() + 1e-9) << mode << " " << k;
            EXPECT_EQ(outs[k], std::fmod(outs[k - 1] + 1, 4.0f)) << mode << " " << k;
        }
        // With the transport off the position holds.
        Master->onOff->SetValueNoCallBack(0);
        const float pos = Val(m, "step pos");
        for (int b = 0; b < 100; ++b)
            Block({m});
        EXPECT_EQ(Val(m, "step pos"), pos);
        Master->onOff->SetValueNoCallBack(1);
        delete m;
    }
}

TEST_F(StepSequencers, EditingStepsAndBounds) {
    TuModule* m = Seq(269, {0.5f, 0.5f, 0.25f}, 1, 2);
    TuStepPanel* p = PanelOf(m);
    EXPECT_EQ(p->Size(), 3);
    EXPECT_EQ(Val(m, "num of steps"), 3);
    EXPECT_EQ(Val(m, "val 0"), 0.5f);
    Set(m, I(m, "val 1"), 0.75f); // a val control edits its step and the array
    EXPECT_EQ(p->TabY[1], 0.75f);
    EXPECT_EQ(Out(m, I(m, "values")).V[1], 0.75f);
    // "no repeat": two equal notes in a row send one.
    Feed(m, I(m, "values"), E({0.5f, 0.5f, 0.25f}));
    T(m, I(m, "no repeat"))->SetValue(1, false);
    std::vector<int> notes;
    for (int b = 0; b < 700; ++b) {
        m->Process();
        if (Val(m, "next step") == 1) notes.push_back(Note(m));
    }
    ASSERT_GE(notes.size(), 3u);
    EXPECT_EQ(notes[0], 63);
    EXPECT_EQ(notes[1], -1);
    EXPECT_EQ(notes[2], 31);
    // Bounds outside 0..1 scale the notes; a value beyond them clamps.
    Set(m, I(m, "max"), 10);
    Set(m, I(m, "min"), 20); // above "max": takes its value
    EXPECT_EQ(Val(m, "min"), 10);
    Set(m, I(m, "min"), 2);
    Set(m, I(m, "reset value"), 50); // clamped into the bounds
    EXPECT_EQ(Val(m, "reset value"), 10);
    EXPECT_EQ(p->resetValue, 10);
    // One value: the row holds and "out" is that value whatever the mode.
    Feed(m, I(m, "values"), E({7}));
    EXPECT_EQ(Val(m, "num of steps"), 1);
    for (int b = 0; b < 5; ++b) {
        m->Process();
        EXPECT_EQ(Val(m, "out"), 7);
    }
    // An array longer than the panel holds is cut to its maximum.
    Feed(m, I(m, "values"), E(std::vector<float>(20000, 0.5f)));
    EXPECT_EQ(p->Size(), 16384);
    EXPECT_EQ(Val(m, "num of steps"), 16384);
    // Off: NULL, and on again it goes on from where it was.
    Feed(m, I(m, "values"), E({1, 2, 3, 4}));
    T(m, I(m, "on"))->SetValue(0, false);
    m->Process();
    EXPECT_EQ(Out(m, I(m, "out")).Len, -1);
    T(m, I(m, "on"))->SetValue(1, false);
    m->Process();
    EXPECT_EQ(Out(m, I(m, "out")).Len, 1);
}

TEST_F(StepSequencers, StepsAreSavedAndLoaded) {
    // The step sequencer and its four variants: the switch and trigger rows hold on/off steps.
    for (int32_t num : {269, 270, 272, 271, 339}) {
        const bool onOff = num == 272 || num == 339;
        const std::vector<float> steps =
            onOff ? std::vector<float>{1, 0, 0, 1, 1} : std::vector<float>{0.1f, 0.9f, 0.4f, 0.6f, 0.2f};
        TuModule* a = Seq(num, steps);
        if (num == 271) Feed(a, I(a, "values x"), E({0, 0.1f, 0.5f, 0.7f, 1}));
        TuMemIniFile ini("");
        a->SaveData(ini, "M1");
        TuModule* b = Make(num);
        b->LoadData(ini, "M1");
        EXPECT_EQ(PanelOf(b)->Size(), 5) << num;
        EXPECT_EQ(Val(b, "num of steps"), 5) << num;
        EXPECT_TRUE(Equal(Out(b, I(b, num == 271 ? "values y" : "values")), E(steps))) << num;
        if (num == 271) {
            EXPECT_TRUE(Equal(Out(b, I(b, "values x")), E({0, 0.1f, 0.5f, 0.7f, 1})));
        }
    }
}

TEST_F(StepSequencers, LinesGlideAndSendNoNotes) {
    TuModule* m = Seq(270, {0, 1});
    Set(m, I(m, "duration"), 1000);
    float last = -1;
    int rises = 0;
    for (int b = 0; b < 340; ++b) { // about 0.99 s
        m->Process();
        const float v = Val(m, "out");
        EXPECT_NEAR(v, std::min(1.0, (b + 1) * BlockMs() / 1000), 1e-4) << b;
        rises += v > last;
        last = v;
        EXPECT_EQ(T(m, I(m, "midi out"))->EVT->Flen, 0);
        EXPECT_EQ(Val(m, "next step"), 0);
    }
    EXPECT_GT(rises, 330);
}

TEST_F(StepSequencers, SwitchesAndTriggersPulseOnStepsThatAreOn) {
    for (int32_t num : {272, 339}) {
        TuModule* m = Seq(num, {1, 1, 0, 1});
        std::vector<int> pulses;
        for (int b = 0; b < 680; ++b) { // one row of 2 s, steps of 500 ms
            m->Process();
            const float trig = Val(m, "trigger out");
            if (num == 339) {
                EXPECT_EQ(Val(m, "out"), trig); // the trigger variant's "out" is the pulse
            }
            if (trig == 1) pulses.push_back(b);
        }
        // Steps 0, 1 and 3 are on: pulses at their starts, never two blocks in a row.
        ASSERT_EQ(pulses.size(), 3u) << num;
        EXPECT_EQ(pulses[0], 0);
        EXPECT_NEAR(pulses[1] * BlockMs(), 500, BlockMs());
        EXPECT_NEAR(pulses[2] * BlockMs(), 1500, BlockMs());
        T(m, I(m, "on"))->SetValue(0, false);
        m->Process();
        EXPECT_EQ(Out(m, I(m, "out")).Len, -1);
        EXPECT_EQ(Val(m, "trigger out"), 0);
    }
}

TEST_F(StepSequencers, PointsFollowTheirXPositions) {
    TuModule* m = Seq(271, {0, 1, 0}, 1, 3);
    Feed(m, I(m, "values x"), E({0, 0.9f, 0.25f, 1})); // a new length: resized and re-sorted
    TuStepPanel* p = PanelOf(m);
    EXPECT_EQ(p->Size(), 4);
    EXPECT_EQ(Val(m, "num of steps"), 4);
    const E x = Out(m, I(m, "values x"));
    for (int32_t i = 1; i < x.Len; ++i)
        EXPECT_LE(x.V[size_t(i - 1)], x.V[size_t(i)]);
    // Points at x 0, 0.5 and 1 with values 0, 1 and 0: a triangle over the row.
    Feed(m, I(m, "values y"), E({0, 1, 0}));
    Feed(m, I(m, "values x"), E({0, 0.5f, 1}));
    Set(m, I(m, "val x 2"), 0.5f);
    Set(m, I(m, "duration"), 1000);
    float top = 0;
    int topBlock = 0;
    for (int b = 0; b < 340; ++b) {
        m->Process();
        if (Val(m, "out") > top) {
            top = Val(m, "out");
            topBlock = b;
        }
    }
    EXPECT_NEAR(top, 1, 0.01);
    EXPECT_NEAR(topBlock * BlockMs(), 500, 2 * BlockMs());
}

} // namespace
} // namespace tarvo::testing
