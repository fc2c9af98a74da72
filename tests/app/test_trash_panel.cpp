// The trash panel: files moved in (two moves within a second kept apart),
// listed newest first, given back, purged by count (the oldest first, nothing
// else) and emptied; the save protocol's old copies arrive there; drops; and
// the panel shown in the inspector.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "InspectorTestSupport.h"
#include "app/settings/panTrash.h"
#include "controls/standard/uListbox.h"
#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uVisualServices.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uSaveLoad.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

class TrashTest : public test::InspectorFixture {
  protected:
    void SetUp() override {
        InspectorFixture::SetUp();
        Trash = new TuTrashPanel(Main->backPanel, 0, 0, 34, 68);
        Trash->CreateSettings();
        Bin = uFileGetTrashFolder();
        Work = Folder.Root + "/work";
        fs::create_directories(Work);
    }
    std::string Make(const std::string& AName, const std::string& AText = "v1") {
        const std::string f = Work + "/" + AName;
        WriteFile(f, AText);
        return f;
    }
    static std::string Read(const std::string& F) {
        std::ifstream in(F);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A trashed file with the time of its move written in its name.
    void Trashed(const std::string& AItem, const std::string& AStamp) {
        WriteFile(Bin + "/" + AItem + "/" + AStamp + "-backup." + uFileGetExt(AItem));
    }
    size_t FilesInBin() const {
        size_t n = 0;
        for (const auto& e : fs::recursive_directory_iterator(Bin))
            if (e.is_regular_file()) ++n;
        return n;
    }
    TuTrashPanel* Trash = nullptr;
    std::string Bin, Work;
};

TEST_F(TrashTest, TwoMovesInOneSecondKeepBothCopiesAndTheListShowsTheNewestFirst) {
    const std::string song = Make("Song.wkp", "first");
    Trash->SendFileToTrash("backup", song);
    EXPECT_FALSE(fs::exists(song));
    Make("Song.wkp", "second");
    Trash->SendFileToTrash("backup", song);
    Make("Song.wkp", "third");
    Trash->SendFileToTrash("backup", song);
    ASSERT_TRUE(fs::is_directory(Bin + "/Song.wkp"));
    std::vector<std::string> list = Trash->TrashedFiles();
    ASSERT_EQ(list.size(), 3u);
    // Newest first: the contents tell the order of the moves.
    EXPECT_EQ(Read(list[0]), "third");
    EXPECT_EQ(Read(list[1]), "second");
    EXPECT_EQ(Read(list[2]), "first");
    // A missing file moves nothing.
    EXPECT_FALSE(MoveFileToTrash("backup", Work + "/none.wkp"));
    // Files of kinds the list does not show stay out of it.
    Trash->SendFileToTrash("backup", Make("notes.txt"));
    EXPECT_EQ(Trash->TrashedFiles().size(), 3u);
    Trash->Rescan();
    EXPECT_EQ(Trash->tvTrash->Count(), 3);
}

TEST_F(TrashTest, ATrashedFileComesBackWithoutReplacingTheOneInItsPlace) {
    const std::string rack = Make("Drums.rack", "old");
    Trash->SendFileToTrash("backup", rack);
    Trash->Rescan();
    // Back into a folder where the name is free: under its own name.
    const std::string back = Trash->RestoreFile(0, Work);
    EXPECT_EQ(back, rack);
    EXPECT_EQ(Read(rack), "old");
    EXPECT_TRUE(Trash->TrashedFiles().empty());
    EXPECT_FALSE(fs::exists(Bin + "/Drums.rack")); // the empty item folder went too
    // The name is taken: the old copy comes back beside it, both kept.
    Trash->SendFileToTrash("backup", rack);
    Make("Drums.rack", "new");
    const std::string beside = Trash->RestoreFile(0, Work);
    ASSERT_FALSE(beside.empty());
    EXPECT_NE(beside, rack);
    EXPECT_EQ(Read(rack), "new");
    EXPECT_EQ(Read(beside), "old");
    // Nothing to give back, or nowhere to: nothing moves.
    EXPECT_EQ(Trash->RestoreFile(0, Work), "");
    Trash->SendFileToTrash("backup", Make("Keys.pat"));
    EXPECT_EQ(Trash->RestoreFile(0, Work + "/missing"), "");
    EXPECT_EQ(Trash->TrashedFiles().size(), 1u);
}

TEST_F(TrashTest, ThePurgeDeletesOnlyTheOldestBeyondTheSize) {
    // 14 moves over two items, in known order, and one odd name.
    for (int i = 0; i < 7; ++i) {
        Trashed("A.wkp", "2026-01-0" + std::to_string(i + 1) + "-10-00-00");
        Trashed("B.pat", "2026-02-0" + std::to_string(i + 1) + "-10-00-00");
    }
    WriteFile(Bin + "/C -- copy.wkp/2026-03-01-10-00-00-backup.wkp");
    fs::create_directories(Bin + "/Empty.wkp");
    Trash->trashSize = 10;
    Trash->EffaceSurplus();
    EXPECT_FALSE(fs::exists(Bin + "/Empty.wkp"));
    EXPECT_EQ(FilesInBin(), 10u);
    // The five oldest (all in January) went; the " -- " file is young and stays.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(fs::exists(Bin + "/A.wkp/2026-01-0" + std::to_string(i + 1) + "-10-00-00-backup.wkp"));
    EXPECT_TRUE(fs::exists(Bin + "/A.wkp/2026-01-06-10-00-00-backup.wkp"));
    EXPECT_TRUE(fs::exists(Bin + "/C -- copy.wkp/2026-03-01-10-00-00-backup.wkp"));
    // Under the size nothing goes.
    Trash->trashSize = 100;
    Trash->EffaceSurplus();
    EXPECT_EQ(FilesInBin(), 10u);
    // The size stays within 10 .. 5000.
    Trash->trashSize = 3;
    Trash->EffaceSurplus();
    EXPECT_EQ(Trash->trashSize, 10);
    Trash->trashSize = 90000;
    Trash->EffaceSurplus();
    EXPECT_EQ(Trash->trashSize, 5000);
}

// Every move trims the bin by its bytes too (the oldest go first, the
// newest stays however large), not only the purge by count at start-up.
TEST_F(TrashTest, EachMoveKeepsTheBinWithinItsSize) {
    const int64_t savedBytes = TrashMaxBytes;
    TrashMaxBytes = 2500;
    for (int i = 0; i < 4; ++i)
        WriteFile(Bin + "/Old.wkp/2026-01-0" + std::to_string(i + 1) + "-10-00-00-backup.wkp",
                  std::string(1000, 'o'));
    Trash->SendFileToTrash("backup", Make("Song.wkp", std::string(1000, 'n')));
    EXPECT_EQ(FilesInBin(), 2u);
    EXPECT_TRUE(fs::exists(Bin + "/Old.wkp/2026-01-04-10-00-00-backup.wkp")); // the youngest old one
    EXPECT_EQ(Read(Trash->TrashedFiles().front()), std::string(1000, 'n'));
    // A single copy beyond the size stays: it is the newest (moved within the same second).
    Trash->SendFileToTrash("backup", Make("Big.wkp", std::string(5000, 'b')));
    ASSERT_EQ(FilesInBin(), 1u);
    EXPECT_TRUE(fs::is_directory(Bin + "/Big.wkp"));
    EXPECT_FALSE(fs::exists(Bin + "/Song.wkp"));
    TrashMaxBytes = savedBytes;
}

TEST_F(TrashTest, EmptyingAsksFirstThenRemovesEveryFileAndFolder) {
    Trashed("A.wkp", "2026-01-01-10-00-00");
    Trashed("B.rack", "2026-01-02-10-00-00");
    TDialogAnswer no;
    no.Result = ModalResultOf(TMsgDlgBtn::mbNo);
    Scripted.push_back(no);
    Trash->CallBack(nullptr, MsgControl, idEmptyRecycleBin, 0);
    EXPECT_EQ(FilesInBin(), 2u);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].DefaultButton, int32_t(TMsgDlgBtn::mbNo));
    TDialogAnswer yes;
    yes.Result = ModalResultOf(TMsgDlgBtn::mbYes);
    Scripted.push_back(yes);
    Trash->CallBack(nullptr, MsgControl, idEmptyRecycleBin, 0);
    EXPECT_EQ(FilesInBin(), 0u);
    EXPECT_TRUE(fs::is_empty(Bin));
}

TEST_F(TrashTest, TheSaveProtocolSendsTheOldCopyHereAndDropsGoThroughTheirOwners) {
    // A document saved over an existing one: the old one arrives in the trash.
    const std::string doc = Make("Show.wkp", "[VERSION]\n");
    auto ini = InitSaveDataRewrite(doc, false);
    ASSERT_TRUE(ini);
    ini->WriteString("X", "a", "1");
    ASSERT_TRUE(FinalSaveData(std::move(ini), "WORKSPACE", false));
    EXPECT_EQ(Trash->TrashedFiles().size(), 1u);
    // A dropped file is moved only after the user agreed.
    const std::string clip = Make("clip.wav");
    Trash->DropFile(clip);
    EXPECT_TRUE(fs::exists(clip));
    TDialogAnswer yes;
    yes.Result = ModalResultOf(TMsgDlgBtn::mbYes);
    Scripted.push_back(yes);
    Trash->DropFile(clip);
    EXPECT_FALSE(fs::exists(clip));
    EXPECT_EQ(Trash->TrashedFiles().size(), 2u);
    // A control that may not go to the trash is refused.
    auto* keep = new TuPanel(Main->backPanel, 0, 0, 10, 10);
    Trash->DropControl(keep);
    EXPECT_TRUE(IsLive(keep));
}

TEST_F(TrashTest, AWorkspaceFileDroppedOnItIsTrashedAndNotOpened) {
    const std::string doc = Make("Show.wkp", "[VERSION]\n");
    Trash->TestAndCreateCtrl();
    auto* v = dynamic_cast<TuControlBaseVisual*>(Trash->ControlVisual());
    ASSERT_NE(v, nullptr);
    std::vector<std::string> opened;
    const auto savedOpen = VisualServices().OpenWorkspace;
    VisualServices().OpenWorkspace = [&](const std::string& AName) { opened.push_back(AName); };
    TDialogAnswer yes;
    yes.Result = ModalResultOf(TMsgDlgBtn::mbYes);
    Scripted.push_back(yes);
    TDragObject d;
    d.Files = {doc};
    ASSERT_TRUE(v->doAcceptDragOver(v, d, {5, 5}));
    v->doOnDragDrop(v, d, {5, 5});
    VisualServices().OpenWorkspace = savedOpen;
    EXPECT_FALSE(fs::exists(doc));
    EXPECT_EQ(Trash->TrashedFiles().size(), 1u);
    EXPECT_TRUE(opened.empty());
}

TEST_F(TrashTest, TheInspectorShowsTheTrashRebuiltEachTime) {
    Trash->SendFileToTrash("backup", Make("Song.wkp"));
    Trash->SendFileToTrash("backup", Make("Beat.pat"));
    Inspector->Execute(Trash, "", false, false, true);
    ASSERT_EQ(Inspector->ControlToEdit, Trash);
    EXPECT_EQ(Trash->tvTrash->Count(), 2);
    ASSERT_NE(Inspector->FindSettingFader("empty recycle bin"), nullptr);
    // Showing it again rescans: a file trashed meanwhile appears.
    Trash->SendFileToTrash("backup", Make("Late.rack"));
    Inspector->Execute(Trash, "", false, false, true);
    EXPECT_EQ(Inspector->ControlToEdit, Trash);
    EXPECT_EQ(Trash->tvTrash->Count(), 3);
    // Its size row edits trashSize.
    auto* size = dynamic_cast<TuFader*>(Inspector->FindSettingFader("number of files"));
    ASSERT_NE(size, nullptr);
    size->SetValue(250, true);
    EXPECT_EQ(Trash->trashSize, 250);
}

} // namespace
} // namespace tarvo
