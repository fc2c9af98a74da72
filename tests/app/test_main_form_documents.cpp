// The main window's File commands and the command line on real workspace
// files: save as, open from the command line, save over the same file, open
// through the open command; and a save that never runs pending work.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "DocumentTestSupport.h"
#include "RackContainerTestSupport.h"
#include "app/mainform/fMain.h"
#include "app/uStartupServices.h"
#include "controls/base/uControlMessages.h"
#include "core/log/uTrace.h"
#include "core/services/uMessages.h"
#include "core/startup/uInitTarvo.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "engine/commands/uInternalMessages.h"
#include "controls/standard/uFader.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo::test {
namespace {

class MainFormDocuments : public ::testing::Test {
  protected:
    void SetUp() override {
        BeginMainFormTest(folder);
        if (HasFatalFailure()) return;
        // The file panels answer with File; message boxes with Yes.
        UiDialogs::SetResponder([this](const TDialogRequest& q) {
            TDialogAnswer a;
            a.Result = q.Kind == TDialogKind::Message ? mrYes : mrOk;
            if (q.Kind == TDialogKind::OpenFile || q.Kind == TDialogKind::SaveFile) a.Files = {File};
            Asked.push_back(int(q.Kind));
            return a;
        });
        form = test::BuildTestProgram();
        File = folder.Root + "/show.wkp";
    }
    void TearDown() override {
        form.reset();
        EndMainFormTest(folder);
    }
    void Command(intptr_t Id) { form->CallBack(form.get(), MsgControl, Id, 0); }

    TAppFolder folder;
    std::unique_ptr<TMainForm> form;
    std::string File;
    std::vector<int> Asked;
};

TEST_F(MainFormDocuments, FileCommandsAndCommandLineWorkOnWorkspaceFiles) {
    TuWorkspace_panel* ws = form->mainWorkspace();
    ASSERT_NE(ws, nullptr);
    ws->ClearAll(true, false);
    TuRack* r = ws->AddEmptyRack();
    r->SetCaption("stage");
    r->Patches[0]->AddModule(38, 0, 0);
    r->CalculationMode = trcmThreads;
    // The rack reaches the screen first, as it has whenever a user saves.
    ProcessMessagesQueue(qtMain);

    Command(0xAFF3); // save as: the panel names the file
    ASSERT_TRUE(uFileExists(File));
    EXPECT_EQ(ws->GetFileName(), File);
    const std::string saved = FileBytes(File);

    ws->ClearAll(true, false);
    form->OpenFileCommandLine(File);
    ASSERT_EQ(ws->Racks().size(), 1u);
    EXPECT_EQ(ws->Racks()[0]->GetCaption(), "stage");
    EXPECT_EQ(ws->Racks()[0]->CalculationMode.load(), trcmThreads);
    EXPECT_EQ(ws->Racks()[0]->Patches[0]->TabModulesLength(), 1);

    Command(0xAFF2); // save: over the same file, the same bytes
    EXPECT_EQ(FileBytes(File), saved);

    ws->ClearAll(true, false);
    Command(0xAFF1); // open: the panel names the file
    ASSERT_EQ(ws->Racks().size(), 1u);
    EXPECT_EQ(ws->Racks()[0]->GetCaption(), "stage");
    EXPECT_FALSE(ws->HasChanged);
}

// Work waiting in the event loop while a workspace is written: an edit that
// ran half way through a save would change what is being written.
TEST_F(MainFormDocuments, TheMasterSynchroTravelsWithTheWorkspace) {
    TuWorkspace_panel* ws = form->mainWorkspace();
    ASSERT_NE(ws, nullptr);
    ASSERT_NE(form->MasterSynchro, nullptr);
    form->MasterSynchro->TempoFader->SetValue(97, false);
    ASSERT_TRUE(ws->SaveName(File, true, false));
    EXPECT_NE(FileBytes(File).find("[GLOBSYNC"), std::string::npos);

    form->MasterSynchro->TempoFader->SetValue(140, false);
    form->OpenFileCommandLine(File);
    EXPECT_FLOAT_EQ(form->MasterSynchro->Tempo(), 97.0f);
}

TEST_F(MainFormDocuments, InternalCommandsSaveTheWorkspaceAndOpenARackFile) {
    TuWorkspace_panel* ws = form->mainWorkspace();
    ASSERT_NE(ws, nullptr);
    ws->ClearAll(true, false);
    TuRack* r = ws->AddEmptyRack();
    r->SetCaption("drums");
    r->Patches[0]->AddModule(38, 0, 0);
    const std::string rackFile = folder.Root + "/drums.rck";
    ASSERT_TRUE(r->SaveName(rackFile));

    ProcessInternalMessageText("SAVE_WORKSPACE \"" + File + "\"", 1);
    ASSERT_TRUE(uFileExists(File));
    EXPECT_EQ(ws->GetFileName(), File);

    ProcessInternalMessageText("LOAD_RACK \"" + rackFile + "\"", 1);
    ASSERT_EQ(ws->Racks().size(), 2u);
    EXPECT_EQ(ws->Racks()[1]->GetCaption(), "drums");
    EXPECT_EQ(ws->Racks()[1]->Patches[0]->TabModulesLength(), 1);
}

TEST_F(MainFormDocuments, SavingRunsNoPendingWork) {
    TuWorkspace_panel* ws = form->mainWorkspace();
    ws->ClearAll(true, false);
    for (int i = 0; i < 3; ++i)
        ws->AddEmptyRack()->Patches[0]->AddModule(35, 0, 0);
    int runs = 0;
    QueueOnMainThread([&runs] { ++runs; });
    ASSERT_TRUE(ws->SaveName(File, true, false));
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(PumpUntil([&] { return runs == 1; }));
}

} // namespace
} // namespace tarvo::test
