// The preset module and the preset settings module on a real patch: its
// terminals on a table of inputs, its names, its files (a hostile name
// among them) and its recall pulse.
#include <gtest/gtest.h>

#include "controls/base/uControlMessages.h"
#include "core/files/uFiles.h"
#include "modules/presets/pgPreset.h"
#include "tests/engine/preset_test_support.h"

namespace tarvo {
namespace {

class PresetModules : public testing::PresetTest {
  protected:
    void SetUp() override {
        PresetTest::SetUp();
        TModuleTypeTable::AddFamily(RegisterPresetModules);
        M = static_cast<TpgTarvo_Preset_Module*>(patch->AddModule(PresetModuleNum, 0, 0, "", "", false, 8));
        ASSERT_NE(M, nullptr);
        L = M->Panel();
        for (int i = 0; i < 2; ++i) {
            Set(float(10 + i), false, 0, 0, "");
            L->AddNewPreset();
        }
        Set(0, false, 0, 0, "");
    }
    void TearDown() override {
        TModuleTypeTable::Global().Unregister(PresetModuleNum);
        TModuleTypeTable::Global().Unregister(PresetSettingsModuleNum);
        PresetTest::TearDown();
    }
    void Send(intptr_t Id) { M->CallBack(M, MsgControl, Id, 0); }
    TpgTarvo_Preset_Module* M = nullptr;
    TuPresetPanel* L = nullptr;
};

TEST_F(PresetModules, TerminalsOnATableOfInputs) {
    EXPECT_EQ(M->nbPresetsMax, 8);
    EXPECT_EQ(L->Target, patch);
    EXPECT_FALSE(M->SavedInPreset);
    struct Case {
        const char* what;
        intptr_t id;
        int32_t num;       // "num store/remove"
        int32_t count;     // presets afterwards
        float level;       // the probe's level afterwards
        const char* trace; // a line traced, or ""
    };
    const std::vector<Case> cases = {
        {"recall 1", 0xFF00 + 1, 0, 2, 11, ""},
        {"recall 3 of 8 slots with 2 presets: nothing", 0xFF00 + 3, 0, 2, 11, ""},
        {"recall 8 (= nb): not a slot", 0xFF00 + 8, 0, 2, 11, ""},
        {"store at the count appends", 0xAF03, 2, 3, 11, ""},
        {"store past the count warns and stores nothing", 0xAF03, 9, 3, 11, "warning_preset_num_not_exist"},
        {"store negative", 0xAF03, -1, 3, 11, "warning_preset_num_not_exist"},
        {"remove past the end", 0xAF04, 3, 3, 11, "error_clear_preset_num_not_exist"},
        {"remove 2", 0xAF04, 2, 2, 11, ""},
        // The current number stayed 2 after the removal: next wraps to 1, previous goes to 0.
        {"next", 0xCF02, 0, 2, 11, ""},
        {"previous", 0xCF01, 0, 2, 10, ""},
    };
    for (const Case& c : cases) {
        testing::TracedLines().clear();
        M->NumToStoreOrRemove->EVT->Pvalue[0] = float(c.num);
        Send(c.id);
        EXPECT_EQ(L->GetNbPresets(), c.count) << c.what;
        EXPECT_FLOAT_EQ(Level(), c.level) << c.what;
        if (*c.trace) {
            EXPECT_TRUE(Traced(c.trace)) << c.what;
        }
    }
    // The combo box follows the list; a recall shows as a one-block pulse.
    Send(0xFF00 + 0);
    EXPECT_EQ(M->Select->getItemIndex(), 0);
    M->Process();
    EXPECT_FLOAT_EQ(M->recalling->EVT->GetValue(), 1);
    M->Process();
    EXPECT_FLOAT_EQ(M->recalling->EVT->GetValue(), 0);
}

TEST_F(PresetModules, NamesFollowThePresetsBothWays) {
    EXPECT_EQ(M->names[0]->EVT->GetText(), "0-no name");
    EXPECT_EQ(M->names[2]->EVT->GetText(), "");
    M->names[1]->SetTextValue("verse \"B\"");
    Send(0xFFFF0 + 1);
    EXPECT_EQ(L->PresetAt(1)->FCaption, "verse \"B\"");
    EXPECT_EQ(L->ListPresetCB->Items()[1], "1-verse \"B\"");
    EXPECT_EQ(M->Select->Items()[1], "verse \"B\"");
    Send(0xFABD02D); // clear all
    EXPECT_EQ(L->GetNbPresets(), 0);
    EXPECT_EQ(M->names[0]->EVT->GetText(), "");
}

TEST_F(PresetModules, DirectFilesStayInsideTheDocumentFoldersUnlessAllowed) {
    for (const std::string& hostile :
         std::vector<std::string>{"../../../../../etc/passwd", "/etc/tarvo-preset-test", Dir + "/x.preset"}) {
        testing::TracedLines().clear();
        M->FileName->SetTextValue(hostile);
        Send(0xBF06); // save direct
        EXPECT_TRUE(Traced("outside the allowed folders")) << hostile;
        EXPECT_FLOAT_EQ(M->loadingOrSaving->EVT->GetValue(), 0);
    }
    EXPECT_FALSE(uFileExists(Dir + "/x.preset"));
    M->AllowAnyPath = LongBoolTrue;
    M->FileExtension->SetTextValue("mine");
    L->FCurrentPreset = 1;
    Set(77, false, 0, 0, "");
    M->FileName->SetTextValue(Dir + "/direct.mine");
    Send(0xBF06);
    ASSERT_TRUE(uFileExists(Dir + "/direct.mine"));
    EXPECT_EQ(L->PresetAt(1)->FCaption, "direct");
    EXPECT_EQ(L->ModulePresetExt, "mine");
    Set(0, false, 0, 0, "");
    L->FCurrentPreset = 0;
    Send(0xBF07); // load direct into preset 0 and recall it
    EXPECT_FLOAT_EQ(Level(), 77);
    // A missing file is reported, never thrown.
    M->FileName->SetTextValue(Dir + "/none.mine");
    Send(0xBF07);
    EXPECT_FLOAT_EQ(M->loadingOrSaving->EVT->GetValue(), 0);
}

TEST_F(PresetModules, SavedWithItsListAndScopes) {
    TuMemIniFile ini("");
    M->SaveData(ini, "M");
    auto* other = static_cast<TpgTarvo_Preset_Module*>(patch->AddModule(PresetModuleNum, 0, 0, "", "", false, 8));
    other->LoadData(ini, "M");
    EXPECT_EQ(other->Panel()->GetNbPresets(), 2);
    // Outside a rack the rack and workspace scopes have no list.
    EXPECT_EQ(PresetPanelOfScope(patch, 0), patch->Presets());
    EXPECT_EQ(PresetPanelOfScope(patch, 2), patch->Presets());
    EXPECT_EQ(PresetPanelOfScope(patch, 3), nullptr);
    auto* s = static_cast<TpgTarvo_Preset_Settings*>(patch->AddModule(PresetSettingsModuleNum, 0, 0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->PresetPan, patch->Presets());
    s->target->ForceItemIndexNoCallBack(3);
    s->CallBack(s->target, MsgControl, 0xAF05, 0);
    EXPECT_EQ(s->PresetPan, nullptr);
}

} // namespace
} // namespace tarvo
