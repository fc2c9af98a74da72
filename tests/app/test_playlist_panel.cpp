// The playlist in the real main window, headless: next, previous and goto
// with wrap, a missing file painted red and never made current, a declined
// open, a file listed twice, playlist files, a goto from another computer,
// and an offscreen picture.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "RackContainerTestSupport.h"
#include "app/grid/uGridPanel.h"
#include "app/mainform/fMain.h"
#include "app/panels/uMasterPanel.h"
#include "app/panels/uPlayListPanel.h"
#include "app/uStartupServices.h"
#include "controls/panels/uShowSwitch.h"
#include "controls/standard/uButton.h"
#include "controls/visual/uControlBaseVisual.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/startup/uInitTarvo.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {
namespace {

// Each test gets a new main window, three workspace files on disk and a playlist listing them.
// Files[i] and list->Items[i] start out as the same entry, which the index-based checks rely on.
class PlayListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::BeginMainFormTest(folder);
        // A fatal failure inside the helper returns only from the helper, so it is checked here
        // before a window is built on a failed start.
        if (HasFatalFailure()) return;
        // Tests change Answer after this call and expect later confirmations to follow the new
        // value.
        test::AnswerMessagesWith(Answer);
        form = test::BuildTestProgram();
        test::ServeMainWindow();
        list = dynamic_cast<TuPlayListPanel*>(
            static_cast<TuControlPanelIntf*>(form->PanelNamed("PlayListPanel"))->Control);
        // A fatal failure in SetUp skips the test body, so the tests use list without checking it
        // again.
        ASSERT_NE(list, nullptr);
        ws = form->mainWorkspace();
        // The main workspace itself serves to make the files: each pass empties it, adds one rack
        // captioned with the name and saves. The caption thus tells the files apart by content as
        // well as by name.
        for (const char* n : {"intro", "concert", "encore"}) {
            Files.push_back(folder.Root + "/" + n + ".wkp");
            ws->ClearAll(true, false);
            ws->AddEmptyRack()->SetCaption(n);
            ASSERT_TRUE(ws->SaveName(Files.back(), false, false));
        }
        // Clears away the encore rack, so the tests don't begin with the last file made.
        ws->ClearAll(true, false);
        for (const std::string& f : Files)
            list->AddItem(f);
    }

    // Runs even when SetUp failed. The window goes first, while the folder and settings still
    // exist; after that list and ws dangle. The flag and the OpenFile hook are global and would
    // reach the next test, and the hook captures locals of a test body that has already ended.
    void TearDown() override {
        form.reset();
        TarvoSettings.LoadingOrSaving = false;
        DocumentServices().OpenFile = nullptr;
        test::EndMainFormTest(folder);
    }

    // The file the main workspace holds now.
    std::string Opened() const { return ws->GetFileName(); }

    test::TAppFolder folder;
    std::unique_ptr<TMainForm> form;
    TuPlayListPanel* list = nullptr;
    TuWorkspace_panel* ws = nullptr;
    std::vector<std::string> Files;
    // The reply to confirmation messages; true accepts.
    bool Answer = true;
};

TEST_F(PlayListTest, NextPreviousAndGotoWrapAroundTheList) {
    ASSERT_NE(list->ShowSwitch, nullptr);
    EXPECT_EQ(list->ShowSwitch->Owner(), TheMasterPanel()) << "opened from the master section";
    EXPECT_EQ(list->Items[1]->GetCaption(), "2 : concert");
    const struct {
        const char* Step;
        int32_t From, Incr, Goto; // Goto used when Incr is 0
        int32_t Line;
    } steps[] = {
        {"next from fresh", -1, +1, 0, 0},
        {"previous from fresh", -1, -1, 0, 2},
        {"next after the last", 2, +1, 0, 0},
        {"previous before the first", 0, -1, 0, 2},
        {"next", 0, +1, 0, 1},
        {"goto past the end", 1, 0, 3, 0},
        {"goto 2", 0, 0, 2, 2},
        {"goto -1 opens nothing", 1, 0, -1, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Step);
        list->CurrentLine = s.From;
        // Each step starts from a cleared workspace instead of the file opened by the step before.
        ws->ClearAll(true, false);
        if (s.Incr)
            list->ProcessPreviousNext(s.Incr, false);
        else
            list->ProcessGoto(s.Goto, false);
        EXPECT_EQ(list->CurrentLine, s.Line);
        // Skipped just for the goto -1 row, where no file is opened and Line is merely the
        // unchanged current line.
        if (s.Goto >= 0 || s.Incr) {
            EXPECT_EQ(Opened(), Files[size_t(s.Line)]);
        }
    }
    // The buttons step the same way, through the main queue.
    list->CurrentLine = 2;
    list->Next->SetValue(1, false);
    test::ServeMainWindow();
    EXPECT_EQ(list->CurrentLine, 0);
    // Looked up by file name, not by the current line. Unlike stepping, it does not wrap: the last
    // entry has no next caption.
    EXPECT_EQ(list->GetNextCaption(Files[0]), "2 : concert");
    EXPECT_EQ(list->GetNextCaption(Files[2]), "");
}

// A grid that goes on to the next entry opens it into the grid's own
// workspace; the main workspace keeps its file.
TEST_F(PlayListTest, AGridOpensTheNextEntryIntoItsOwnWorkspace) {
    TuWorkspace_panel* other = form->additionalWorkspace();
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, ws);
    auto* grid = dynamic_cast<TuGridPanel*>(other->GridPanel);
    ASSERT_NE(grid, nullptr);
    // Set before OpenNextWorkspace, since this is what lets the grid go on to the playlist's next
    // entry.
    grid->LoadNextPlayList = LongBoolTrue;
    list->ProcessGoto(0, false);
    ASSERT_EQ(Opened(), Files[0]);
    grid->OpenNextWorkspace();
    // The current line belongs to the list, not to a workspace, so it moves from 0 to 1 although
    // the main workspace did not change.
    EXPECT_EQ(list->CurrentLine, 1);
    EXPECT_EQ(other->GetFileName(), Files[1]);
    EXPECT_EQ(Opened(), Files[0]);
}

TEST_F(PlayListTest, AMissingFileIsRedKeepsItsPlaceAndIsNeverCurrent) {
    list->ProcessGoto(0, false);
    std::filesystem::remove(Files[1]);
    // Deleting the file does not touch the list; this call brings the colours up to date. Red
    // marks a missing file, and the current entry and the remaining ones each have their own
    // colour.
    list->ReorderChilds();
    EXPECT_EQ(list->Items[1]->GetBackColor(), Palette(clRed));
    EXPECT_EQ(list->Items[0]->GetBackColor(), Palette(clSwitchOnColored));
    EXPECT_EQ(list->Items[2]->GetBackColor(), Palette(clDataFlow));
    // Next from 0 tries entry 1 and fails. It does not skip ahead to entry 2, which still exists.
    list->ProcessPreviousNext(+1, false);
    EXPECT_EQ(list->CurrentLine, 0) << "opening the missing file failed";
    EXPECT_EQ(list->Items.size(), 3u);
    // A declined open leaves the current line too.
    list->OpenWorkspace = [](TuWorkspace_panel*, const std::string&, bool) { return false; };
    list->ProcessGoto(2, true);
    EXPECT_EQ(list->CurrentLine, 0);
}

TEST_F(PlayListTest, AFileListedTwiceMakesItsFirstEntryCurrent) {
    list->AddItem(Files[0]);
    std::vector<int32_t> sent;
    list->SendPlaylistInfo = [&](int32_t i) { sent.push_back(i); };
    list->OpenEntry(list->Items[3]);
    EXPECT_EQ(list->CurrentLine, 0);
    EXPECT_EQ(sent, std::vector<int32_t>{0}) << "the others are told";
    // Dropping an entry on another: the dragged one takes the target's place.
    list->MoveBefore(list->Items[0], list->Items[2]);
    EXPECT_EQ(list->Items[0]->FileName, Files[2]);
    EXPECT_EQ(list->Items[0]->GetCaption(), "1 : encore");
}

TEST_F(PlayListTest, PlaylistFilesKeepTheEntriesInOrder) {
    std::string filter;
    const std::string file = folder.Root + "/show.playlist";
    // Stands in for the file dialog: it records the filter, hands back the saved playlist and
    // reports that a file was chosen. Answer governs the separate question about replacing the
    // list.
    DocumentServices().OpenFile = [&](std::string& AName, std::string&, const std::string& AFilter) {
        filter = AFilter;
        AName = file;
        return true;
    };
    ASSERT_TRUE(list->SaveName(file));
    // The list is cut to one entry so that its size shows the outcome: 1 if it was kept, 3 if the
    // file was loaded.
    list->ClearAll(true);
    list->AddItem(Files[2]);
    Answer = false;
    list->Open();
    EXPECT_EQ(filter, "Playlist files (*.playlist)| *.playlist");
    EXPECT_EQ(list->Items.size(), 1u) << "declined: the list stays";
    Answer = true;
    list->Open();
    ASSERT_EQ(list->Items.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(list->Items[i]->FileName, Files[i]);
    // A count beyond the entries stops at the first missing one; 0 empties.
    for (const auto& [count, want] : {std::pair{7, 3u}, std::pair{0, 0u}}) {
        TuMemIniFile ini(folder.Root + "/p.ini");
        list->SaveData(ini, "PLAYLIST");
        ini.WriteInteger("PLAYLIST", "COUNT", count);
        list->LoadData(ini, "PLAYLIST");
        EXPECT_EQ(list->Items.size(), want) << count;
    }
    EXPECT_TRUE(list->CanShowCommentText());
}

TEST_F(PlayListTest, AGotoFromAnotherComputerNeedsAnAllowedPeerAndNoSaveRunning) {
    // The rows share one list, so Line carries over: the first row moves to 1, the next four must
    // leave it there, and the last goes past the end to 0. For "1x" the line would be 1 either
    // way, so the return value alone shows the refusal. An empty number is refused too, not read
    // as 0.
    const struct {
        const char* Args;
        bool Allowed, Saving, Obeyed;
        int32_t Line;
    } rows[] = {
        {"UPLAYLIST$1", true, false, true, 1}, {"UPLAYLIST$2", false, false, false, 1},
        {"UPLAYLIST$0", true, true, false, 1}, {"UPLAYLIST$1x", true, false, false, 1},
        {"UPLAYLIST$", true, false, false, 1}, {"UPLAYLIST$9", true, false, true, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Args);
        TarvoSettings.LoadingOrSaving = r.Saving;
        EXPECT_EQ(list->ProcessNetworkGoto(r.Args, r.Allowed), r.Obeyed);
        TarvoSettings.LoadingOrSaving = false;
        EXPECT_EQ(list->CurrentLine, r.Line);
    }
}

TEST_F(PlayListTest, FilesAndEntriesAreDraggedIntoWithinAndOutOfTheList) {
    list->SetFloatingWindow(false);
    list->SetCanShow(true);
    list->SetVisible(true);
    test::ServeMainWindow();
    auto names = [&] {
        std::vector<std::string> n;
        for (TuItemPlayListPanel* it : list->Items)
            n.push_back(it->GetCaption());
        return n;
    };
    // A drag carrying AFile, or the control ADragged, dropped on AOnto.
    auto drag = [&](TuControlBase* AOnto, const std::string& AFile, TuControlBase* ADragged = nullptr) {
        TuControlBaseVisual* onto = VisualOf(AOnto);
        EXPECT_NE(onto, nullptr);
        if (!onto) return false;
        TDragObject d;
        if (!AFile.empty()) d.Files = {AFile};
        if (ADragged) d.Source = VisualOf(ADragged);
        const bool accepted = onto->doAcceptDragOver(onto, d, {5, 5});
        if (accepted) onto->doOnDragDrop(onto, d, {5, 5});
        test::ServeMainWindow();
        return accepted;
    };
    const std::string opened = Opened();
    // Into: a workspace file is appended (dropped on the list or on an entry),
    // and opens nothing; other files are refused.
    EXPECT_TRUE(drag(list, Files[0]));
    EXPECT_TRUE(drag(list->Items[1], Files[1]));
    EXPECT_EQ(list->Items.size(), 5u);
    // Dropped on entry 1 yet found at the end: a file is appended wherever it lands.
    EXPECT_EQ(list->Items[4]->FileName, Files[1]);
    EXPECT_EQ(Opened(), opened);
    const std::string notes = folder.Root + "/notes.txt";
    { std::ofstream(notes) << "x"; }
    // The temporary stream has already closed, so the file exists with content and is refused for
    // its kind.
    EXPECT_FALSE(drag(list, notes));
    // Within: a dragged entry takes the place of the one it is dropped on.
    EXPECT_TRUE(drag(list->Items[0], "", list->Items[2]));
    EXPECT_EQ(names(), (std::vector<std::string>{"1 : encore", "2 : intro", "3 : concert", "4 : intro",
                                                 "5 : concert"}));
    // Out: an entry dragged into the trash goes.
    auto* trash = static_cast<TuControlPanelIntf*>(form->PanelNamed("TrashPanel"))->Control;
    // This test never shows the trash, so its control is created before drag asks for its visual.
    trash->TestAndCreateCtrl();
    EXPECT_TRUE(drag(trash, "", list->Items[4]));
    EXPECT_EQ(list->Items.size(), 4u);
    // A playlist file replaces the list, once the replacement is confirmed.
    const std::string file = folder.Root + "/short.playlist";
    list->ClearAll(true);
    list->AddItem(Files[2]);
    ASSERT_TRUE(list->SaveName(file));
    list->ClearAll(true);
    for (const std::string& f : Files)
        list->AddItem(f);
    Answer = false;
    // The drop itself is accepted; declining the question afterwards keeps the three entries.
    EXPECT_TRUE(drag(list, file));
    EXPECT_EQ(list->Items.size(), 3u) << "declined";
    Answer = true;
    EXPECT_TRUE(drag(list, file));
    EXPECT_EQ(names(), (std::vector<std::string>{"1 : encore"}));
}

TEST_F(PlayListTest, AnOffscreenScreenshotShowsTheMissingEntryRed) {
    // Removed before the goto and the layout, so the entry is already missing when the panel is
    // painted.
    std::filesystem::remove(Files[2]);
    list->ProcessGoto(0, false);
    list->SetFloatingWindow(false);
    list->SetCanShow(true);
    list->SetVisible(true);
    list->doReorganize(true);
    test::ServeMainWindow();
    const TForm& F = form->Form();
    TUiBitmap shot(F.ClientWidth(), F.ClientHeight());
    form->Form().PaintTo(shot);
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) shot.SaveToFile(keep);
    // Gives the part of a control's rectangle painted in exactly AColor, ignoring alpha: 1500
    // matching pixels in a 200 by 20 entry give 0.375. An empty rectangle gives 0, which fails the
    // checks that expect a colour.
    auto share = [&](const TuControlBase* C, TAlphaColor AColor) {
        const TRectF r = C->GetAbsoluteRect();
        int n = 0, all = 0;
        for (int y = int(r.Top); y < int(r.Bottom); ++y)
            for (int x = int(r.Left); x < int(r.Right); ++x, ++all)
                if ((shot.Pixel(x, y) & 0xFFFFFF) == (AColor & 0xFFFFFF)) ++n;
        return all ? double(n) / all : 0.0;
    };
    EXPECT_GT(share(list->Items[2], Palette(clRed)), 0.3);
    EXPECT_LT(share(list->Items[1], Palette(clRed)), 0.05);
    EXPECT_GT(share(list->Items[0], Palette(clSwitchOnColored)), 0.3);
    // The extra 1 tolerates an overlap of less than a pixel: a bottom of 40.5 over a top of 40
    // passes.
    EXPECT_LT(list->Items[0]->GetAbsoluteRect().Bottom, list->Items[1]->GetAbsoluteRect().Top + 1)
        << "one entry under the other";
}

} // namespace
} // namespace tarvo
