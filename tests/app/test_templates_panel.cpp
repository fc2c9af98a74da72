// The templates panel: templates read just after the first idle moment or at
// their first use, the entries listed for
// the situation the editor set, an entry clicked with the mouse running its
// template, the quick search over the module catalogue, and the main form's
// panel answering the patch editor.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "InspectorTestSupport.h"
#include "app/mainform/uTemplatesPanel.h"
#include "controls/standard/uButton.h"
#include "core/files/uFolders.h"
#include "core/model/uEVT.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "engine/commands/uInternalVars.h"
#include "engine/editor/uPatchEditorServices.h"
#include "engine/usermodules/uModuleFiles.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiSynth.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

void WriteTemplate(const std::string& Path, const std::string& Header, const std::string& Commands) {
    fs::create_directories(fs::path(Path).parent_path());
    std::ofstream(Path) << "[TEMPLATE]\n" << Header << "\n[COMMANDS]\n" << Commands << "\n";
}

class TemplatesPanelTest : public test::QueuedInspectorFixture {
  protected:
    void SetUp() override {
        test::QueuedInspectorFixture::SetUp();
        const std::string user = uFileGetConfigPath() + "/Templates/";
        WriteTemplate(user + "a.tarvo-template", "NAME=first\nIO=out", "SET_VAR RAN first");
        WriteTemplate(user + "b.tarvo-template", "NAME=second\nIO=out", "SET_VAR RAN second");
        WriteTemplate(user + "c.tarvo-template", "NAME=inlet only\nIO=in", "SET_VAR RAN inlet");
        WriteTemplate(user + "d.tarvo-template", "NAME=broken\nIO=out",
                      "SET_VAR RAN broken\nFORMAT_DISK now");
        Panel = new TuTemplatesPanel(Main->backPanel, 0, 0, 240, 100);
        // Every test starts from the same situation: 2 selects the IO=out templates, 1 the IO=in
        // one and 0 none of them. RAN is emptied so that only a template run by the test can fill
        // it.
        SetIntegerVar("ON_WIRE", 0);
        SetIntegerVar("EMPTY_ZONE", 0);
        SetIntegerVar("SRC_TERM_IN_OUT", 2);
        SetIntegerVar("SRC_TERM_FLOW_TYPE", 1);
        SetIntegerVar("LOOP_COUNT", 0);
        SetStringVar("RAN", "");
    }
    // The panel goes while the base fixture's form still exists. The catalogue pointer is put back
    // because a test may have aimed it at a local list that is gone by now.
    void TearDown() override {
        Panel->Free();
        TarvoSettings.ModulesList = SavedList;
        test::QueuedInspectorFixture::TearDown();
    }
    // Handling a queued message can raise a window message and the other way round, so both are
    // served in turn, with a fixed number of rounds so that it cannot hang.
    void Serve() {
        for (int i = 0; i < 5; ++i) {
            ProcessMessagesQueue(qtMain);
            ProcessMessages();
        }
    }
    TuTemplatesPanel* Panel = nullptr;
    // Read when the fixture is constructed, before a test body can replace the list.
    TStringList* SavedList = TarvoSettings.ModulesList;
};

TEST_F(TemplatesPanelTest, TheFoldersAreReadJustAfterTheFirstIdleMomentNotAtCreation) {
    // Queued before Run, which blocks until the quit arrives.
    EXPECT_FALSE(Panel->TemplatesRead());
    // The loop waits for the quit: that wait is its idle moment.
    QueueOnMainThread([] { UiApplication::Quit(0); }, 50);
    UiApplication::Run();
    EXPECT_TRUE(Panel->TemplatesRead());
    EXPECT_EQ(Panel->TabTemplates().size(), 4u);
}

TEST_F(TemplatesPanelTest, ListsTheFittingEntriesAndAMouseClickRunsOne) {
    // Used before any idle moment: read at once.
    EXPECT_FALSE(Panel->TemplatesRead());
    ASSERT_EQ(Panel->TabTemplates().size(), 4u);
    ASSERT_EQ(Panel->Refused().size(), 1u);
    EXPECT_EQ(Panel->Refused()[0]->name, "broken");
    EXPECT_EQ(Panel->Refused()[0]->Error, "line 6: unknown command \"FORMAT_DISK\"");

    // Differs from the 10, 10 passed below, so the later check on the panel's left edge shows
    // which position was used.
    Main->MousePosX = 300;
    Main->MousePosY = 40;
    ASSERT_TRUE(Panel->CreateTemplateList(Main, 10, 10, true, 77, false, "", false, nullptr));
    ASSERT_EQ(Panel->TemplatesMenus.size(), 2u);
    EXPECT_EQ(Panel->TemplatesMenus[0]->GetCaption(), "first");
    EXPECT_EQ(Panel->TemplatesMenus[1]->GetCaption(), "second");
    EXPECT_TRUE(Panel->GetVisible());
    // 64 high for two entries: two rows of 16 more than the entries themselves.
    EXPECT_EQ(Panel->GetHeight(), 16 * 4);

    // A press and release on the second entry, as the mouse does it.
    Serve();
    TuControlBase* e = Panel->TemplatesMenus[1];
    EXPECT_EQ(Panel->GetLeft(), 300); // at the form's last mouse position
    // The entry's place is relative to the panel, so both offsets are added; 20 and 7 more land
    // inside its row.
    const TPointF at{Panel->GetLeft() + e->GetLeft() + 20, Panel->GetTop() + e->GetTop() + 7};
    UiSynth::MouseMove(Main->Form(), at);
    UiSynth::MouseDown(Main->Form(), TMouseButton::mbLeft, at);
    UiSynth::MouseUp(Main->Form(), TMouseButton::mbLeft, at);
    Serve();
    // The template sets "second", but the variable's text reads back in capitals.
    EXPECT_EQ(GetVariableText("RAN"), "SECOND");
    EXPECT_EQ(GetIntegerVar("TEMPLATE_RESULT"), 1);
    EXPECT_FALSE(Panel->GetVisible());
    EXPECT_EQ(Panel->LastRunTemplate, 1);

    // Not advanced: the first fitting template runs at once, no menu.
    SetIntegerVar("SRC_TERM_IN_OUT", 1);
    // RAN is checked without serving any queue, so the run must finish inside this call.
    ASSERT_TRUE(Panel->CreateTemplateList(Main, 10, 10, false, 77, false, "", false, nullptr));
    EXPECT_EQ(GetVariableText("RAN"), "INLET");
    EXPECT_TRUE(Panel->TemplatesMenus.empty());
    SetIntegerVar("SRC_TERM_IN_OUT", 0);
    EXPECT_FALSE(Panel->CreateTemplateList(Main, 10, 10, true, 77, false, "", false, nullptr));
}

TEST_F(TemplatesPanelTest, QuickSearchListsTheCatalogueByCaption) {
    // Each entry is a caption, the separator and a path; only the caption is expected on the
    // button.
    TStringList lib{std::string("Audio Player") + ModulesListSeparator + "/m/player.plg",
                    std::string("Audio Delay") + ModulesListSeparator + "/m/delay.fastscript",
                    std::string("Midi In") + ModulesListSeparator + "/m/midi.pat"};
    TarvoSettings.ModulesList = &lib;
    SetIntegerVar("SRC_TERM_IN_OUT", 0);
    ASSERT_TRUE(Panel->CreateTemplateList(Main, 10, 10, true, 77, false, "", true, nullptr));
    ASSERT_NE(Panel->faderQuickSearch, nullptr);
    // Case is ignored and the text is not split into loose letters: "d" also occurs in "Audio",
    // yet "Audio Player" must not be found.
    Panel->QuickSearch("AUDIO d");
    std::vector<TuControlBase*> found;
    // Buttons of an earlier listing may still be among the components, marked destroyed, so they
    // are skipped.
    for (int32_t i = 0; i < Panel->ComponentCount(); ++i)
        if (auto* b = dynamic_cast<TuButton*>(Panel->Components(i));
            b && !b->IsDestroyed() && b->CallBackID >= idTemplatesCatalogue)
            found.push_back(b);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->GetCaption(), "Audio Delay");
    // The number added is the place in the whole catalogue, not among the results: Delay is the
    // only hit but keeps index 1.
    EXPECT_EQ(found[0]->CallBackID, idTemplatesCatalogue + 1);
    Panel->QuickSearch("");
    // An empty text brings back all three entries; with four other rows that makes 7 * 16 = 112.
    EXPECT_EQ(Panel->GetHeight(), 16 * (3 + 4));
}

} // namespace
} // namespace tarvo
