// Fader and knob modules: what each of the six makes, the setting inlets
// driven as wires drive them, the steps with their wrap and stop rules, the
// arrow keys, and the value kept in presets.
#include <typeinfo>

#include "controls/standard/uKnob.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uFlowTypes.h"
#include "modules/controls/pgFader.h"
#include "tests/modules/controls/ControlModuleSupport.h"

namespace tarvo::testing {
namespace {

// Drives fader and knob modules as a patch would, through wired inlets, presses and control
// messages, then reads the result from the control they own. Ranges, formats, steps and resets are
// read straight after the wire or press. Renaming, moving between panels and the auto reset are
// read only after Drain(qtMain), because they are handed to the main thread. Preset and module
// data go through an in-memory ini file, with the value changed or a second module made in
// between, so that a match proves the load.
class FaderModules : public ControlModulesTest {
  protected:
    // The cast is unchecked, so Num must be a kind whose class is TpgControl_Fader_Horizontal or
    // derives from it.
    TpgControl_Fader_Horizontal* Fader(int32_t Num = 3) {
        return static_cast<TpgControl_Fader_Horizontal*>(Make(Num));
    }
};

TEST_F(FaderModules, EachKindMakesItsControlOnTheControlPanel) {
    struct TCase {
        int32_t Num;
        const char* Caption;
        const char* Kind;
        // A reference is enough here, since the object typeid yields lives until the program ends.
        const std::type_info& Class;
        float W, H, Max;
        bool Notes;
    };
    const TCase cases[] = {
        {3, "Fader", "fader", typeid(TuFader), 160, 34, 1, false},
        {175, "Knob", "knob", typeid(TuKnob), 60, 60, 1, false},
        {222, "Fader Notes", "fader", typeid(TuFaderMidiNote), 160, 34, 127, true},
        {442, "Knob Notes", "knob", typeid(TuKnobMidiNote), 60, 60, 127, true},
        {172, "Fader Vert Legacy", "fader", typeid(TuFaderVerticalLegacy), 160, 14, 1, false},
        {716, "Fader Vert", "fader", typeid(TuFaderVertical), 60, 160, 1, false},
    };
    // Counts the modules made so far, whatever their kind, because the number in a control's
    // caption runs on across faders and knobs: the second case is "knob 2" and the third "fader
    // 3".
    int32_t n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Caption);
        TuDisplayControl* m = Make(c.Num);
        ++n;
        TuFader* f = m->ControlInform;
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(m->GetCaption(), c.Caption);
        EXPECT_EQ(m->Num, c.Num);
        // typeid of the dereferenced pointer gives the class of the object itself, so a control of
        // a derived or base class fails here where a cast would let it pass.
        EXPECT_EQ(typeid(*f), c.Class);
        EXPECT_EQ(f->GetCaption(), std::string(c.Kind) + " " + std::to_string(n));
        // The control is the main inlet and outlet, right after "where".
        EXPECT_EQ(m->TabFader(0).Control, m->ControlLocation);
        EXPECT_EQ(m->TabFader(1).Control, f);
        EXPECT_TRUE(m->TabFader(1).TerminalIn && m->TabFader(1).TerminalOut);
        EXPECT_EQ(f->Parent(), Panel);
        EXPECT_EQ(m->GetPanCtrl(), f);
        EXPECT_FALSE(m->IsInpopup());
        EXPECT_FLOAT_EQ(f->GetWidth(), c.W);
        EXPECT_FLOAT_EQ(f->GetHeight(), c.H);
        EXPECT_FLOAT_EQ(Value(m), 0);
        EXPECT_FLOAT_EQ(f->EVT->FMin, 0);
        EXPECT_FLOAT_EQ(f->EVT->FMax, c.Max);
        EXPECT_EQ(f->IsInteger != 0, c.Notes);
        // The MIDI-note kinds have no "symbol" or "precision" terminal.
        const TTabFaderElmt& sym = m->TabFader(m->findFaderIndexByCaption("symbol"));
        // The entry is found by caption in the note kinds too; what differs is its TerminalIn
        // flag.
        EXPECT_EQ(sym.TerminalIn, !c.Notes);
        if (c.Notes) EXPECT_TRUE(f->GetFlowType() == MIDINOTE);
        else EXPECT_EQ(f->FormatString, "%.2f");
    }
}

TEST_F(FaderModules, NewControlsGoBelowTheLowestOneOfThePanel) {
    TuDisplayControl* a = Make(3);
    // Set before b is made, so that a is already a visible control when b looks for its place.
    a->ControlInform->FVisible = LongBoolTrue;
    TuDisplayControl* b = Make(3);
    EXPECT_FLOAT_EQ(a->ControlInform->GetLeft(), 2);
    EXPECT_FLOAT_EQ(b->ControlInform->GetLeft(), 2);
    // 34 is the height of a kind 3 fader and 4 the gap below it, so with a at top 2, b goes to 40.
    EXPECT_FLOAT_EQ(b->ControlInform->GetTop(), a->ControlInform->GetTop() + 34 + 4);
    // While the patch is loading the search for a free place is skipped: the third control gets
    // top 2 although two others are on the panel.
    Patch->Loading = true;
    EXPECT_FLOAT_EQ(Make(3)->ControlInform->GetTop(), 2);
}

TEST_F(FaderModules, CaptionInletRenamesTheControlAndWhereMovesIt) {
    TpgControl_Fader_Horizontal* m = Fader();
    // Taken before the wire, so that rebuilds caused by making the module don't count.
    const int rebuilds = Patch->ObjectRebuilds;
    WireText(m, "caption", "level");
    Drain(qtMain);
    EXPECT_EQ(m->ControlInform->GetCaption(), "level");
    EXPECT_GT(Patch->ObjectRebuilds, rebuilds); // object addresses follow the caption

    // The popup is a local object, so the control has to be back on Panel and Patch->Popup cleared
    // before the test ends; otherwise both would point to a destroyed panel.
    TuTestPanel popup(nullptr, 0, 0, 100, 100, "popup");
    Patch->Popup = &popup;
    Wire(m, "where", {7});
    Drain(qtMain);
    EXPECT_TRUE(m->IsInpopup());
    EXPECT_EQ(m->ControlInform->Parent(), &popup);
    Wire(m, "where", {1});
    Drain(qtMain);
    EXPECT_FALSE(m->IsInpopup());
    EXPECT_EQ(m->ControlInform->Parent(), Panel);
    Patch->Popup = nullptr;
}

TEST_F(FaderModules, SettingInletsChangeTheControl) {
    TpgControl_Fader_Horizontal* m = Fader();
    TuFader* f = m->ControlInform;
    Wire(m, "max", {10});
    Wire(m, "min", {-10});
    EXPECT_FLOAT_EQ(f->EVT->FMin, -10);
    EXPECT_FLOAT_EQ(f->EVT->FMax, 10);
    Wire(m, "fader 1", {7});
    // The value 7 was valid in -10..10; lowering the maximum to 5 pulls it down at once, without a
    // new value on the main inlet.
    Wire(m, "max", {5}); // the value is clamped into the new range
    EXPECT_FLOAT_EQ(Value(m), 5);

    WireText(m, "symbol", "Hz");
    EXPECT_EQ(f->GetSymbol(), "Hz");
    struct TPrec {
        float Index;
        const char* Format;
        bool Integer;
    };
    // The inlet takes an index: 0 also turns the control to integers, 3 gives three decimals and
    // 6, past the fixed formats, gives %g. Integer mode has to go off again when the index leaves
    // 0.
    for (TPrec p : {TPrec{0, "%.0f", true}, {3, "%.3f", false}, {6, "%g", false}}) {
        Wire(m, "precision", {p.Index});
        EXPECT_EQ(f->FormatString, p.Format);
        EXPECT_EQ(f->IsInteger != 0, p.Integer);
    }
    // 2.7 becomes index 2, which is lsExp; rounding would ask for index 3.
    Wire(m, "scale", {2.7f}); // truncated
    EXPECT_EQ(f->LogScale, lsExp);

    Wire(m, "reset value", {3});
    // 3 lies inside the present range of -10..5, so clamping plays no part in the result. The
    // reset value also becomes the control's DefaultValue.
    Press(m, "reset");
    EXPECT_FLOAT_EQ(Value(m), 3);
    EXPECT_FLOAT_EQ(f->DefaultValue, 3);
}

TEST_F(FaderModules, StepsWrapOrStopAtTheInletsEnds) {
    struct TCase {
        float From, Step;
        int32_t Mode; // 0 wrap, 1 stop
        bool Up;
        float To;
    };
    // The range is 0..1. 0.9 + 0.3 passes the end, so wrap goes to 0, not to the remainder 0.2,
    // and stop holds at 1. Landing exactly on an end is not passing it: 1 + 0 stays 1 and 0.5 -
    // 0.5 stays 0 even in wrap mode.
    const TCase cases[] = {
        {0.9f, 0.3f, 0, true, 0},  {0.9f, 0.3f, 1, true, 1}, {1, 0, 0, true, 1},
        {0.5f, 0.25f, 0, true, 0.75f}, {0.1f, 0.3f, 0, false, 1}, {0.1f, 0.3f, 1, false, 0},
        {0.5f, 0.5f, 0, false, 0},
    };
    TpgControl_Fader_Horizontal* m = Fader();
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.From << (c.Up ? " + " : " - ") << c.Step << " mode " << c.Mode);
        // One module serves all the cases, so value, step and mode are set anew each time and
        // nothing carries over from the case before.
        m->ControlInform->SetValue(c.From, false);
        Wire(m, "inc-dec value", {c.Step});
        Wire(m, "wrap mode", {float(c.Mode)});
        Press(m, c.Up ? "increment" : "decrement");
        EXPECT_FLOAT_EQ(Value(m), c.To);
    }
}

TEST_F(FaderModules, ArrowKeysStepOnlyWhenEnabledAndShiftTakesATenth) {
    struct TCase {
        int32_t Precision; // 0 integer
        float Step;
        bool Shift;
        float Added;
    };
    // With shift the step is divided by ten, and in integer mode rounded with halves going to the
    // even number: 25 gives 2.5 and adds 2, 35 gives 3.5 and adds 4. With two decimals, 1 adds 0.1
    // unrounded.
    const TCase cases[] = {{0, 25, true, 2}, {0, 10, true, 1}, {0, 35, true, 4}, {2, 1, true, 0.1f},
                           {2, 0.5f, false, 0.5f}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "step " << c.Step << " shift " << c.Shift);
        TpgControl_Fader_Horizontal* m = Fader();
        // Widens the range from 0..1 so that no step reaches the upper end.
        Wire(m, "max", {100});
        Wire(m, "precision", {float(c.Precision)});
        Wire(m, "inc-dec value", {c.Step});
        TarvoSettings.ShiftPressed = c.Shift;
        m->CallBack(m->ControlInform, MsgControl, idKeyDown, KeyArrowUp);
        EXPECT_FLOAT_EQ(Value(m), 0); // arrows are off by default
        m->ControlInform->KeyboardArrowsEnabled = LongBoolTrue;
        m->CallBack(m->ControlInform, MsgControl, idKeyDown, KeyArrowUp);
        EXPECT_FLOAT_EQ(Value(m), c.Added);
        // The left arrow has to leave the value alone; the down arrow then takes back the same
        // step, for example 0 + 2 - 2.
        m->CallBack(m->ControlInform, MsgControl, idKeyDown, KeyArrowLeft); // not a step
        m->CallBack(m->ControlInform, MsgControl, idKeyDown, KeyArrowDown);
        EXPECT_FLOAT_EQ(Value(m), 0);
    }
    // TarvoSettings outlives the test, so a flag left set would shrink the arrow steps of later
    // tests.
    TarvoSettings.ShiftPressed = false;
}

TEST_F(FaderModules, MouseUpClearsTheMouseOutletsAndAutoResetsOnlyAtOne) {
    TpgControl_Fader_Horizontal* m = Fader();
    Wire(m, "reset value", {0.25f});
    // 0.5 shows that a fraction below one doesn't count as on: the value stays 0.75, while 1
    // brings it to 0.25.
    for (float autoReset : {0.5f, 1.0f}) {
        m->ControlInform->SetValue(0.75f, false);
        // Marks the mouse as pressed without running the callback, so the 0 read after the
        // mouse-up is a real change.
        m->MousePressed->SetValueNoCallBack(1);
        Wire(m, "auto reset", {autoReset});
        m->CallBack(m->ControlInform, MsgControl, ControlInFormTerminal, ncMouseUp);
        EXPECT_FLOAT_EQ(m->MousePressed->EVT->GetValue(), 0);
        // The outlet is already cleared when CallBack returns, but the reset is posted and happens
        // only here.
        Drain(qtMain);
        EXPECT_FLOAT_EQ(Value(m), autoReset == 1.0f ? 0.25f : 0.75f) << autoReset;
    }
}

TEST_F(FaderModules, PresetsKeepTheValueUnderTheControlsPresetId) {
    TpgControl_Fader_Horizontal* m = Fader();
    m->ControlInform->SetValue(0.6f, false);
    TuMemIniFile ini("");
    m->SavePreset(ini, "P1_", 0);
    // The section name is the preset prefix followed by the control's own id, so each control has
    // its own section in a preset.
    const std::string sec = "P1_" + m->ControlInform->PresetUIDStr;
    // The fallback -1 lies outside the fader's range, so a key that wasn't written can't pass for
    // a value.
    EXPECT_FLOAT_EQ(float(ini.ReadFloat(sec, "V", -1)), 0.6f);
    m->ControlInform->SetValue(0.1f, false);
    m->LoadPreset(ini, "P1_", 0, 0, 0);
    EXPECT_FLOAT_EQ(Value(m), 0.6f);
    // A missing key keeps the value.
    m->LoadPreset(ini, "P2_", 0, 0, 0);
    EXPECT_FLOAT_EQ(Value(m), 0.6f);
}

TEST_F(FaderModules, LoadingRecoloursTheColorInletFromTheControl) {
    TpgControl_Fader_Horizontal* m = Fader();
    m->ControlInform->SetValue(0.5f, false);
    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    TpgControl_Fader_Horizontal* n = Fader();
    // Gives the inlet a colour of its own first, so that the match at the end shows that loading
    // replaced it.
    n->Couleur->EVT->SetColorValue(0xFF123456);
    n->LoadData(ini, "M");
    EXPECT_FLOAT_EQ(Value(n), 0.5f);
    EXPECT_EQ(n->Couleur->EVT->GetColorValue(), n->ControlInform->globalColor);
}

} // namespace
} // namespace tarvo::testing
