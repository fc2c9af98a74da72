// The file listers on a temporary tree: file types, user masks, folders,
// recursion, the name filter and sorting; the split outlets and the wires of
// the ones that go; folders outside the user's; the stored relative folder
// found again on another computer, with the separator check at its prefix.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <utility>

#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/utility/pgFileLister.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

// Show/ holds a.wav b.WAV c.txt ._e.wav and the folders Alpha/ (with f.mid),
// Beta/ and sub/ (with d.wav and Apple/); Show2/ holds x.wav.
class FileListers : public ModulesTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        Folders = std::make_unique<TTempDocuments>("lister");
        ASSERT_TRUE(Folders->Made());
        SavedApp = TarvoSettings.ApplicationPath;
        Bundle = Folders->Root + "/bundle";
        TarvoSettings.ApplicationPath = Bundle;
        Show = Folders->Docs + "/Show";
        for (const char* f : {"a.wav", "b.WAV", "c.txt", "._e.wav", "Alpha/f.mid", "sub/d.wav"})
            Touch(Show + "/" + f);
        fs::create_directories(Show + "/Beta");
        fs::create_directories(Show + "/sub/Apple");
        Touch(Folders->Docs + "/Show2/x.wav");
        Touch(Folders->Outside + "/o.wav");
        OpenPatch({RegisterUtilityModules});
    }
    void TearDown() override {
        ClosePatch();
        TarvoSettings.ApplicationPath = SavedApp;
        Folders.reset();
        ExpertPolicy.DisableFileLister = LongBoolFalse;
        ModulesTest::TearDown();
    }
    static void Touch(const std::string& P) {
        fs::create_directories(fs::path(P).parent_path());
        std::ofstream(P) << "x";
    }
    TpgFile_Lister* Make(int32_t Num = 358) {
        auto* m = dynamic_cast<TpgFile_Lister*>(patch->AddModule(Num, 0, 0, "", "", false, -1));
        EXPECT_NE(m, nullptr);
        return m;
    }
    // The queued callbacks delivered, and the search waited for, as the program does.
    static void Settle(TpgFile_Lister* M) {
        for (int i = 0; i < 5000; ++i) {
            Drain(qtMain);
            Drain(qtAsync);
            if (!M->Searching()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the search did not end";
    }
    // A click: pressed and released.
    static void Press(TuModule* M, const std::string& Capt) {
        ByCaption(M, Capt)->SetValue(1, false);
        ByCaption(M, Capt)->SetValue(0, false);
    }
    static void SetText(TpgFile_Lister* M, const std::string& Capt, const std::string& Text) {
        ByCaption(M, Capt)->SetTextValue(Text);
        Settle(M);
    }
    // The listing below Show, as paths relative to it.
    std::vector<std::string> Listed(TuFader* F) const {
        std::vector<std::string> out;
        for (const std::string& p : SplitCommaText(F->EVT->GetText(), true))
            out.push_back(p.rfind(Show + "/", 0) == 0 ? p.substr(Show.size() + 1) : p);
        return out;
    }
    std::unique_ptr<TTempDocuments> Folders;
    std::string SavedApp, Bundle, Show;
};

using L = std::vector<std::string>;

TEST_F(FileListers, FileTypesMasksRecursionAndNameFilter) {
    struct TCase {
        const char* Name;
        int32_t Type;
        const char* UserExt;
        int32_t Search; // 0 top only, 1 all folders
        const char* Filter;
        L Expected;
    } cases[] = {
        // Masks match without regard to case; "._" names are never listed.
        {"audio, all folders", 0, "", 1, "", {"a.wav", "b.WAV", "sub/d.wav"}},
        {"audio, top only", 0, "", 0, "", {"a.wav", "b.WAV"}},
        {"all files", 6, "", 0, "", {"a.wav", "b.WAV", "c.txt"}},
        {"no user mask is every file", 9, "", 0, "", {"a.wav", "b.WAV", "c.txt"}},
        {"each mask appends its matches", 9, "txt, wav", 0, "", {"c.txt", "a.wav", "b.WAV"}},
        {"the same mask twice lists twice", 9, "txt,txt", 0, "", {"c.txt", "c.txt"}},
        {"folders by mask", 10, "A*", 1, "", {"Alpha", "sub/Apple"}},
        {"filter anywhere in the path", 0, "", 1, "/sub/", {"sub/d.wav"}},
        {"filter is case-sensitive", 0, "", 1, "/SUB/", {}},
        {"folder name on the path matches all below", 6, "", 1, "/Alpha/", {"Alpha/f.mid"}},
    };
    TpgFile_Lister* m = Make();
    SetText(m, "path", Show);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ByCaption(m, "user extensions")->SetTextValue(c.UserExt);
        ByCaption(m, "name filter")->SetTextValue(c.Filter);
        ByCaption(m, "search option")->SetValue(float(c.Search), false);
        ByCaption(m, "file type")->SetValue(float(c.Type), false);
        Press(m, "refresh");
        Settle(m);
        EXPECT_EQ(Listed(m->CommaText), c.Expected);
        EXPECT_EQ(m->Count->EVT->GetValue(), float(c.Expected.size()));
    }
}

TEST_F(FileListers, SortClearEmptyPathAndTheExpertSwitch) {
    TpgFile_Lister* m = Make();
    ByCaption(m, "file type")->SetValue(9, false);
    ByCaption(m, "user extensions")->SetTextValue("wav,txt");
    SetText(m, "path", Show);
    EXPECT_EQ(Listed(m->CommaText), (L{"a.wav", "b.WAV", "sub/d.wav", "c.txt"}));
    // Switched on, the outlet is sorted at once; switched off it stays so.
    ByCaption(m, "auto sort")->SetValue(1, false);
    Settle(m);
    EXPECT_EQ(Listed(m->CommaText), (L{"a.wav", "b.WAV", "c.txt", "sub/d.wav"}));
    ByCaption(m, "auto sort")->SetValue(0, false);
    Settle(m);
    EXPECT_EQ(Listed(m->CommaText), (L{"a.wav", "b.WAV", "c.txt", "sub/d.wav"}));

    Press(m, "clear list");
    Settle(m);
    EXPECT_EQ(m->CommaText->EVT->GetText(), "");
    EXPECT_EQ(m->Count->EVT->GetValue(), 0.0f);

    ExpertPolicy.DisableFileLister = LongBoolTrue;
    Press(m, "refresh");
    Settle(m);
    EXPECT_EQ(m->Count->EVT->GetValue(), 0.0f);
    ExpertPolicy.DisableFileLister = LongBoolFalse;
    Press(m, "refresh");
    Settle(m);
    EXPECT_EQ(m->Count->EVT->GetValue(), 4.0f);
    SetText(m, "path", "");
    EXPECT_EQ(m->CommaText->EVT->GetText(), "");
    EXPECT_EQ(m->Count->EVT->GetValue(), 0.0f);
}

TEST_F(FileListers, ClearOvertakesARunningSearch) {
    TpgFile_Lister* m = Make();
    ByCaption(m, "path")->SetTextValue(Show);
    Drain(qtAsync); // the search starts
    m->ClearList(); // before its result arrives
    Settle(m);
    EXPECT_EQ(m->Count->EVT->GetValue(), 0.0f);
    EXPECT_EQ(m->CommaText->EVT->GetText(), "");
}

TEST_F(FileListers, FoldersOutsideTheUsersAreRefusedUnlessAllowed) {
    TpgFile_Lister* m = Make();
    SetText(m, "path", Show);
    ASSERT_EQ(m->Count->EVT->GetValue(), 3.0f);
    TracedLines().clear();
    SetText(m, "path", Folders->Outside);
    EXPECT_TRUE(Traced("outside the allowed folders"));
    EXPECT_EQ(m->Count->EVT->GetValue(), 0.0f);
    // Through ".." the same.
    SetText(m, "path", Show + "/../../elsewhere");
    EXPECT_EQ(m->Count->EVT->GetValue(), 0.0f);
    SetText(m, "path", Folders->Outside);
    m->AllowAnyPath = LongBoolTrue;
    Press(m, "refresh");
    Settle(m);
    EXPECT_EQ(Listed(m->CommaText), (L{Folders->Outside + "/o.wav"}));
    KioskPolicy.State = LongBoolTrue; // kiosk mode overrides the setting
    Press(m, "refresh");
    Settle(m);
    EXPECT_EQ(m->Count->EVT->GetValue(), 0.0f);
}

TEST_F(FileListers, StoredFolderIsFoundAgainThroughItsRelativeForm) {
    // The bundle's media folder, saved on "this" computer.
    const std::string media = Bundle + "/Media";
    for (const char* f : {"Show/a.wav", "Show2/x.wav"})
        Touch(media + "/" + f);
    TpgFile_Lister* m = Make();
    SetText(m, "path", media + "/Show");
    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    EXPECT_EQ(ini.ReadString("M", "RELATIVEPATH", ""), "./Media/Show");

    // A neighbour whose name only begins like the root's is not below it.
    ByCaption(m, "path")->SetTextValue(Bundle + "2/Show");
    m->ComputeRelativePath();
    EXPECT_EQ(m->relativePath, "./Media/Show") << "kept from before";

    // Loaded elsewhere: the absolute folder is missing, the relative one resolves against the root.
    TpgFile_Lister* other = Make();
    other->LoadData(ini, "M");
    EXPECT_EQ(other->relativePath, "./Media/Show");
    SetText(other, "path", Folders->Docs + "/gone/Media/Show");
    EXPECT_EQ(SplitCommaText(other->CommaText->EVT->GetText(), true), (L{media + "/Show/a.wav"}));
}

TEST_F(FileListers, SplitOutletsCutTheListAndTakeTheirWiresWithThem) {
    for (int i = 0; i < 8; ++i)
        Touch(Show + "/n" + std::to_string(i) + ".wav"); // 10 audio files at the top
    auto* m = dynamic_cast<TpgFile_Lister_Split*>(Make(602));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->CommaTextArray.size(), 8u);
    EXPECT_EQ(m->CommaTextArray[7]->GetCaption(), "comma text-7");
    ByCaption(m, "search option")->SetValue(0, false);
    SetText(m, "path", Show);
    ASSERT_EQ(m->Count->EVT->GetValue(), 10.0f);

    ByCaption(m, "split count")->SetValue(3, false);
    Settle(m);
    ASSERT_EQ(m->CommaTextArray.size(), 3u);
    const L all = Listed(m->CommaText);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(Listed(m->CommaTextArray[k]),
                  L(all.begin() + std::ptrdiff_t(3 * k), all.begin() + std::ptrdiff_t(3 * k + 3)));
    // One split ignores the name filter that "comma text" applies.
    ByCaption(m, "split count")->SetValue(1, false);
    Settle(m);
    SetText(m, "name filter", "/n1.");
    EXPECT_EQ(Listed(m->CommaText), (L{"n1.wav"}));
    EXPECT_EQ(Listed(m->CommaTextArray[0]).size(), 10u);

    // Wires from split outlets 2 and 7; lowering to 2 removes both outlets and their wires.
    ByCaption(m, "split count")->SetValue(8, false);
    Settle(m);
    TuModule* sink = patch->AddModule(358, 0, 0, "", "", false, -1);
    const int32_t in = ByCaption(sink, "name filter")->ParamOrder;
    ASSERT_TRUE(patch->addConnexion(0, m->CommaTextArray[1]->ParamOrder, TTout, 1, in, TTIn));
    ASSERT_TRUE(patch->addConnexion(0, m->CommaTextArray[7]->ParamOrder, TTout, 1,
                                    ByCaption(sink, "user extensions")->ParamOrder, TTIn));
    const int32_t terms = m->LengthTabFaders;
    ByCaption(m, "split count")->SetValue(2, false);
    Settle(m);
    EXPECT_EQ(m->LengthTabFaders, terms - 6);
    ASSERT_EQ(patch->Wires().size(), 1u);
    EXPECT_EQ(patch->Wires()[0].SrcTerm, m->CommaTextArray[1]->ParamOrder);
    EXPECT_TRUE(patch->IsConnectedInput(sink, in));
}


// Export: the listed media go into the export folder by kind; a listing of
// workspaces exports nothing.
TEST_F(FileListers, MediaListingsAreExportedByKind) {
    TpgFile_Lister* m = Make();
    SetText(m, "path", Show);
    ASSERT_EQ(m->FileList.size(), 3u); // a.wav, b.WAV, sub/d.wav
    const std::string out = Folders->Root + "/export";
    m->ExportMedia(out);
    for (const char* f : {"a.wav", "b.WAV", "d.wav"})
        EXPECT_TRUE(fs::exists(out + "/Medias/Audio/" + f)) << f;
    Touch(Show + "/w.wkp");
    ByCaption(m, "file type")->SetValue(3, false); // workspaces
    Settle(m);
    ASSERT_EQ(m->FileList.size(), 1u);
    const std::string none = Folders->Root + "/export2";
    m->ExportMedia(none);
    EXPECT_FALSE(fs::exists(none + "/Medias"));
}

// "Drive Insert" against a mount table of its own: a mount point that was
// not there before triggers once and is named on "drive" (escapes read);
// what was mounted already triggers nothing.
TEST_F(FileListers, DriveInsertTriggersOnANewMountPoint) {
    EXPECT_EQ(MountPoints("/dev/a / ext4 rw 0 0\nusb /media/my\\040stick vfat rw 0 0\n"),
              (std::vector<std::string>{"/", "/media/my stick"}));
    const std::string table = Folders->Root + "/mounts";
    std::ofstream(table) << "/dev/a / ext4 rw 0 0\nproc /proc proc rw 0 0\n";
    const std::string saved = std::exchange(MountTableFile(), table);
    TuModule* m = patch->AddModule(821, 0, 0, "", "", false, -1);
    ASSERT_NE(m, nullptr);
    TuFader* trigger = ByCaption(m, "inserted trigger");
    TuFader* drive = ByCaption(m, "drive");
    for (int i = 0; i < 3; ++i) {
        m->Process();
        EXPECT_EQ(trigger->EVT->Pvalue[0], 0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::ofstream(table, std::ios::app) << "/dev/sdb1 /media/usb\\040key vfat rw 0 0\n";
    bool fired = false;
    for (int i = 0; i < 2000 && !fired; ++i) { // a hang detector only
        m->Process();
        fired = trigger->EVT->Pvalue[0] == 1.0f;
        if (!fired) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(fired);
    EXPECT_EQ(drive->EVT->GetText(), "/media/usb key");
    m->Process();
    EXPECT_EQ(trigger->EVT->Pvalue[0], 0.0f);
    patch->delModule(m);
    patch->flushToDelete();
    MountTableFile() = saved;
}

} // namespace
} // namespace tarvo::testing
