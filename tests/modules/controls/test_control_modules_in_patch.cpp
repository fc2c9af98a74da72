// Control modules in a running patch: made by type number through the module
// factory, their controls wired to operators, and a patch of them saved and
// loaded with its values, ranges, items and settings, and the patch's presets
// of them.
#include "controls/values/uPresetFades.h"
#include "core/ini/uMemIniFile.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/controls/pgFader.h"
#include "modules/controls/pgListBox.h"
#include "modules/controls/pgSwitch.h"
#include "tests/modules/controls/ControlModuleSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

class ControlModulesInPatch : public ModulesTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        OpenPatch({RegisterOperatorModules, RegisterControlModules}, {.ClockMs = 1000.0, .StepMs = 1.0});
    }
    void TearDown() override {
        ClosePatch();
        ModulesTest::TearDown();
    }
    bool Link(int32_t From, int32_t Out, int32_t To, int32_t In) {
        return patch->addConnexion(From, Out, TTout, To, In, TTIn);
    }
    void Block() { Blocks(1); }
    static float Value(TuDisplayControl* M) { return M->ControlInform->EVT->GetValue(); }
};

TEST_F(ControlModulesInPatch, EveryKindIsMadeByItsNumber) {
    for (const TModuleKind& k : ControlModuleKinds()) {
        TuModule* m = Add(k.Num);
        ASSERT_NE(m, nullptr) << k.Num;
        EXPECT_EQ(m->Num, k.Num);
        EXPECT_EQ(m->ClassName(), k.ClassName);
    }
}

TEST_F(ControlModulesInPatch, ControlsDriveOperatorsAndOperatorsDriveControls) {
    auto* fader = Add<TpgControl_Fader_Horizontal>(3);  // 0
    TuModule* add = Add(35);                            // 1: "+"
    auto* knob = Add<TpgControl_Fader_Horizontal>(175); // 2
    auto* button = Add<TpgControl_Button>(8);           // 3
    TuModule* add2 = Add(35);                           // 4
    ASSERT_TRUE(Link(0, ControlInFormTerminal, 1, 0));
    ASSERT_TRUE(Link(1, 2, 2, ControlInFormTerminal));
    ASSERT_TRUE(Link(3, ControlInFormTerminal, 4, 0));
    Feed(add, 1, {0.25f});
    Wire(knob, "max", {10});
    fader->ControlInform->SetValue(0.5f, true); // the user moves the fader
    Block();
    EXPECT_FLOAT_EQ(Out(add, 2).V.at(0), 0.75f);
    EXPECT_FLOAT_EQ(knob->ControlInform->EVT->GetValue(), 0.75f);

    Wire(button, "ON value", {6});
    std::vector<float> outs;
    button->Button()->DoPressButton(1, 1);
    for (int b = 0; b < 3; ++b) {
        Block();
        outs.push_back(Out(add2, 2).V.at(0));
    }
    EXPECT_EQ(outs, (std::vector<float>{6, 0, 0}));
}

TEST_F(ControlModulesInPatch, SavedAndLoadedPatchKeepsValuesRangesItemsAndSettings) {
    auto* fader = Add<TpgControl_Fader_Horizontal>(3);
    auto* list = Add<TpgControl_Combobox>(177);
    auto* sw = Add<TpgControl_Switch>(9);
    Wire(fader, "max", {8});
    Wire(fader, "precision", {0});
    WireText(fader, "symbol", "dB");
    fader->ControlInform->SetValue(5, true);
    WireText(list, "comma text", "red,green,blue");
    Drain(qtMain);
    list->List()->setItemIndex(2);
    Wire(sw, "ON value", {3});
    Press(sw, "set on");
    sw->group->setItemIndex(4);
    Drain(qtMain);
    const std::string faderCaption = fader->ControlInform->GetCaption();

    TuMemIniFile ini("");
    patch->SavePatchData(ini, "PATCH");
    ASSERT_TRUE(patch->LoadPatchData(ini, "PATCH"));
    ASSERT_EQ(patch->TabModulesLength(), 3);
    auto* f = static_cast<TpgControl_Fader_Horizontal*>(patch->findModuleByIndex(0));
    auto* l = static_cast<TpgControl_Combobox*>(patch->findModuleByIndex(1));
    auto* s = static_cast<TpgControl_Switch*>(patch->findModuleByIndex(2));
    Drain(qtMain);
    EXPECT_EQ(f->ControlInform->GetCaption(), faderCaption);
    EXPECT_FLOAT_EQ(f->ControlInform->EVT->GetValue(), 5);
    EXPECT_FLOAT_EQ(f->ControlInform->EVT->FMax, 8);
    EXPECT_EQ(f->ControlInform->GetSymbol(), "dB");
    EXPECT_TRUE(f->ControlInform->IsInteger);
    EXPECT_EQ(l->List()->GetCommaText(), "red,green,blue");
    EXPECT_EQ(l->List()->getItemIndex(), 2);
    EXPECT_EQ(l->Text->EVT->GetText(), "blue");
    EXPECT_TRUE(s->Switch()->IsOn());
    EXPECT_FLOAT_EQ(s->Switch()->EVT->GetValue(), 3);
    EXPECT_EQ(s->Switch()->Group, 4);
}

// The patch's preset list holds the control modules' values: stored, recalled
// at once or with a fade (faders fade, a switch waits for the fade's end only
// with "fade presets" on, a button takes no part), and kept with the patch.
TEST_F(ControlModulesInPatch, ThePatchsPresetsHoldTheControlsValues) {
    static double now = 1000;
    SetPresetFadeClock([] { return now; });
    auto* fader = Add<TpgControl_Fader_Horizontal>(3);
    auto* notes = Add<TpgControl_Fader_Horizontal>(222);
    auto* list = Add<TpgControl_Combobox>(68);
    auto* sw = Add<TpgControl_Switch>(9);
    auto* button = Add<TpgControl_Button>(8);
    EXPECT_FALSE(button->SavedInPreset);
    auto set = [&](float F, float N, int32_t I, bool S) {
        fader->ControlInform->SetValue(F, true);
        notes->ControlInform->SetValue(N, true);
        list->List()->setItemIndex(I);
        S ? sw->Switch()->SetONValue() : sw->Switch()->SetOFFValue();
    };
    TuPresetPanel* presets = patch->Presets();
    ASSERT_NE(presets, nullptr);
    set(0.2f, 60, 1, true);
    presets->AddNewPreset();
    set(1.0f, 100, 3, false);
    presets->AddNewPreset();

    presets->RecallPreset(0, 0, 0);
    EXPECT_FLOAT_EQ(Value(fader), 0.2f);
    EXPECT_FLOAT_EQ(Value(notes), 60);
    EXPECT_EQ(list->List()->getItemIndex(), 1);
    EXPECT_EQ(list->Text->EVT->GetText(), "B");
    EXPECT_TRUE(sw->Switch()->IsOn());

    // Towards preset 1 over a second: the faders move; the switch, whose
    // "fade presets" is off, switches off at once; with it on, at the end.
    for (bool switchFades : {false, true}) {
        SCOPED_TRACE(switchFades);
        presets->RecallPreset(0, 0, 0);
        sw->FadePresets = switchFades ? LongBoolTrue : 0;
        presets->RecallPreset(1, 1000, 0);
        now += 500;
        ProcessPresetFades();
        EXPECT_NEAR(Value(fader), 0.6f, 1e-4);
        EXPECT_NEAR(Value(notes), 80, 0.5);
        EXPECT_EQ(list->List()->getItemIndex(), 3);
        EXPECT_EQ(sw->Switch()->IsOn(), switchFades);
        now += 600;
        ProcessPresetFades();
        EXPECT_FLOAT_EQ(Value(fader), 1.0f);
        EXPECT_FALSE(sw->Switch()->IsOn());
    }

    // Saved and loaded with the patch, the list recalls into the loaded modules.
    TuMemIniFile ini("");
    patch->SavePatchData(ini, "PATCH");
    ASSERT_TRUE(patch->LoadPatchData(ini, "PATCH"));
    ASSERT_EQ(patch->TabModulesLength(), 5);
    Drain(qtMain);
    auto* f = static_cast<TpgControl_Fader_Horizontal*>(patch->findModuleByIndex(0));
    auto* l = static_cast<TpgControl_Combobox*>(patch->findModuleByIndex(2));
    auto* s = static_cast<TpgControl_Switch*>(patch->findModuleByIndex(3));
    ASSERT_EQ(patch->Presets()->GetNbPresets(), 2);
    patch->Presets()->RecallPreset(0, 0, 0);
    EXPECT_FLOAT_EQ(Value(f), 0.2f);
    EXPECT_EQ(l->List()->getItemIndex(), 1);
    EXPECT_TRUE(s->Switch()->IsOn());
    SetPresetFadeClock(nullptr);
}

// Files older than version 103 kept the cluster name in the module's section.
TEST_F(ControlModulesInPatch, OldFilesGiveTheControlItsClusterName) {
    auto* fader = Add<TpgControl_Fader_Horizontal>(3);
    for (int32_t version : {102, 103}) {
        fader->ControlInform->EditRemoteLine().ClusterName.clear();
        TuMemIniFile ini("");
        fader->SaveData(ini, "M");
        ini.WriteString("M", "Tcluster name", "strings");
        patch->SaveVersion = version;
        fader->LoadData(ini, "M");
        EXPECT_EQ(fader->ControlInform->RemoteLine().ClusterName, version < 103 ? "strings" : "") << version;
    }
}

} // namespace
} // namespace tarvo::testing
