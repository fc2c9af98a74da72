// Preset lists of racks and of the workspace inside a workspace file: stored,
// saved with the file, read back and recalled, with a fade whose length is
// given in cycles, bars and beats of an injected clock and in milliseconds.
#include <gtest/gtest.h>

#include "controls/values/uPresetFades.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "engine/synchro/uDurationUnits.h"
#include "tests/app/DocumentTestSupport.h"

namespace tarvo::test {
namespace {

class WorkspacePresets : public DocumentTest {
  protected:
    TuRackInOutPanel* ReadyStrip(TuRack* r) {
        TuRackInOutPanel* out = Out(r);
        out->SavedInPreset = out->Gain->SavedInPreset = out->FadePresets = LongBoolTrue;
        return out;
    }
};

TEST_F(WorkspacePresets, RackAndWorkspaceListsTravelWithTheFile) {
    BuildShow(Main());
    TuRack* r = Main().Racks()[2];
    ReadyStrip(r)->Gain->SetValue(-6.0f, false);
    r->Presets()->AddNewPreset();
    r->Presets()->PresetAt(0)->SetCaption("quiet \"rack\"");
    r->SavedInPreset = LongBoolTrue;
    ASSERT_NE(Main().Presets(), nullptr);
    Main().Presets()->AddNewPreset();
    const std::string file = Dir + "/show.wkp";
    ASSERT_TRUE(Main().SaveName(file, true, false));

    ASSERT_TRUE(Main().OpenName(file, false, false, true, -1));
    TuRack* back = Main().Racks()[2];
    TuRackInOutPanel* out = ReadyStrip(back);
    ASSERT_EQ(back->Presets()->GetNbPresets(), 1);
    EXPECT_EQ(back->Presets()->PresetAt(0)->FCaption, "quiet \"rack\"");
    out->Gain->SetValue(0.0f, false);
    back->Presets()->RecallPreset(0, 0, 0);
    EXPECT_FLOAT_EQ(out->Gain->EVT->GetValue(), -6.0f);
    // The workspace's list holds the racks saved in presets.
    back->SavedInPreset = LongBoolTrue;
    out->Gain->SetValue(0.0f, false);
    ASSERT_EQ(Main().Presets()->GetNbPresets(), 1);
    Main().Presets()->RecallPreset(0, 0, 0);
    EXPECT_FLOAT_EQ(out->Gain->EVT->GetValue(), -6.0f);
    // Clearing the workspace empties its list.
    Main().ClearAll(true, false);
    EXPECT_EQ(Main().Presets()->GetNbPresets(), 0);
}

// A rack's settings show whether the workspace's presets hold it: its
// "saved in preset" line, captioned for the workspace's presets, switched off
// keeps the rack out of a recall and stays off in the saved file.
TEST_F(WorkspacePresets, ARacksSavedInPresetLineKeepsItOutOfTheWorkspacesPresets) {
    BuildShow(Main());
    TuRack* r = Main().Racks()[2];
    r->CreateSettingsIfNeeded();
    const PTSettingsType line = r->GetSetting("saved in preset");
    ASSERT_NE(line, nullptr) << "the rack's settings have the line";
    EXPECT_EQ(line->DisplayedCaption, "saved in workspace preset");
    EXPECT_FALSE(line->Invisible);
    ASSERT_NE(r->GetSetting("fade preset"), nullptr);
    TuRackInOutPanel* out = ReadyStrip(r);
    out->Gain->SetValue(-6.0f, false);
    Main().Presets()->AddNewPreset();
    out->Gain->SetValue(0.0f, false);
    r->SavedInPreset = 0; // the line switched off
    Main().Presets()->RecallPreset(0, 0, 0);
    EXPECT_FLOAT_EQ(out->Gain->EVT->GetValue(), 0.0f) << "a rack left out of the presets keeps its value";

    const std::string file = Dir + "/show.wkp";
    ASSERT_TRUE(Main().SaveName(file, true, false));
    ASSERT_TRUE(Main().OpenName(file, false, false, true, -1));
    EXPECT_FALSE(Main().Racks()[2]->SavedInPreset) << "the rack's choice comes back with the file";
    EXPECT_TRUE(Main().Racks()[0]->SavedInPreset);
}

TEST_F(WorkspacePresets, AFadeGivenInTempoUnitsFollowsTheTempo) {
    BuildShow(Main());
    TuRack* r = Main().Racks()[2];
    TuRackInOutPanel* out = ReadyStrip(r);
    out->Gain->SetValue(-12.0f, false);
    r->Presets()->AddNewPreset();
    out->Gain->SetValue(0.0f, false);
    double now = 5000;
    static double* clock = nullptr;
    clock = &now;
    SetPresetFadeClock([] { return *clock; });
    TuSynchroPanel synchro(nullptr, 0, 0, 300, 65);
    synchro.BarDurationFader->EVT->SetArrayValue(0, 2000); // 120 bpm in 4/4
    synchro.BarLengthFader->EVT->SetArrayValue(0, 4);
    synchro.CycleDurationFader->EVT->SetArrayValue(0, 8000); // four bars
    for (const auto& [unit, value] :
         std::vector<std::pair<int32_t, float>>{{duCycle, 0.25f}, {duBar, 1}, {duBeat, 4}, {duMs, 2000}}) {
        out->Gain->SetValue(0.0f, false);
        const double ms = DurationToMs(&synchro, unit, value);
        ASSERT_DOUBLE_EQ(ms, 2000) << unit;
        r->Presets()->RecallPreset(0, float(ms), 0);
        now += 1000;
        ProcessPresetFades();
        EXPECT_NEAR(out->Gain->EVT->GetValue(), -6.0f, 0.01) << unit;
        now += 1000;
        ProcessPresetFades();
        EXPECT_FLOAT_EQ(out->Gain->EVT->GetValue(), -12.0f) << unit;
    }
    SetPresetFadeClock(nullptr);
}

} // namespace
} // namespace tarvo::test
