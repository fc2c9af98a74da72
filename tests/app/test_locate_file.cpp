// The missing-file search: a workspace whose media and patches moved finds
// them again through each kind of search folder; the prompt's five answers;
// renamed libraries; folder indexing that can be cancelled; random
// substitutes only in god mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AppTestSupport.h"
#include "LocatePromptSupport.h"
#include "app/settings/uLocateFile.h"
#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/files/uPackageFiles.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "platform/ui/uUiDialogs.h"
#include "tests/controls/TraceCatcher.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

class LocateFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureHeadlessApplication();
        ASSERT_TRUE(Folder.Make());
        TarvoSettings.ApplicationPath = Folder.Root;
        Away = test::MakeTempFolderForApp();
        ASSERT_FALSE(Away.empty());
        // The workspace moved to Away/show; its media lie beside it in Away/Medias.
        Show = Away + "/show";
        Put(Show + "/Show.wkp");
        SavedBank = TarvoSettings.LastBankPath;
        SavedModules = TarvoSettings.UserModuleDir;
        LocateServices().WorkspaceFileOf = [this](TuComponent*) { return Show + "/Show.wkp"; };
        LocateServices().PatchOf = [this](TuComponent*, std::string& F, std::string& C) {
            if (PatchFile.empty()) return false;
            F = PatchFile;
            C = "main patch";
            return true;
        };
        Prompts.Install();
    }
    void TearDown() override {
        Prompts.Uninstall();
        LocateServices() = {};
        FreeLocateFileForm();
        TarvoSettings.LastBankPath = SavedBank;
        TarvoSettings.UserModuleDir = SavedModules;
        TarvoSettings.SkipAllLocateFile = false;
        ExpertPolicy.GodMode = 0;
        ExpertPolicy.DebugReplaceNoFoundWavesByRandom = 0;
        FreePackageFilesList();
        std::error_code ec;
        fs::remove_all(Away, ec);
        Folder.Remove();
    }
    static void Put(const std::string& F) {
        fs::create_directories(fs::path(F).parent_path());
        std::ofstream(F) << "x";
    }
    std::string Locate(std::string AStored, bool ANoDialog = true) {
        LocateFile(AStored, &Anchor, ANoDialog);
        return AStored;
    }
    static TDialogAnswer Result(TModalResult R) { return test::TScriptedPrompts::Result(R); }

    test::TAppFolder Folder;
    std::string Away, Show, PatchFile, SavedBank, SavedModules;
    TuComponent Anchor;
    test::TScriptedPrompts Prompts;
    std::vector<TDialogRequest>& Asked = Prompts.Asked;
    std::vector<TDialogAnswer>& Scripted = Prompts.Scripted;
    std::function<void(const TDialogRequest&)>& OnAsk = Prompts.OnAsk;
};

TEST_F(LocateFileTest, MovedMediaAndPatchesAreFoundThroughEachKindOfFolder) {
    TarvoSettings.LastBankPath = Away + "/bank";
    Put(Away + "/bank/snare.wav");
    Put(Away + "/Medias/kick.wav");
    Put(Show + "/Drums.pat");
    PatchFile = Away + "/patches/Main.pat";
    Put(PatchFile);
    Put(Away + "/patches/Verse.pat");
    Put(Away + "/patches/clip.mid");
    TarvoSettings.UserModuleDir = Away + "/modules";
    Put(Away + "/modules/filter.usr-linux64");
    const struct {
        const char* Stored;
        std::string Found;
    } rows[] = {
        {"/old/place/snare.wav", Away + "/bank/snare.wav"},    // the bank folder
        {"/old/place/kick.wav", Away + "/Medias/kick.wav"},    // a Medias folder beside the workspace's
        {"/old/place/Drums.pat", Show + "/Drums.pat"},         // the workspace's folder
        {"/old/place/Verse.pat", Away + "/patches/Verse.pat"}, // the patch's folder
        {"/old/place/clip.mid", Away + "/patches/clip.mid"},
        {"/old/place/filter.usr-linux64", Away + "/modules/filter.usr-linux64"}, // the user-module folder
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Stored);
        EXPECT_EQ(Locate(row.Stored), row.Found);
    }
    EXPECT_TRUE(Asked.empty());
    // A file that exists is given back as it is; a relative one inside the
    // program expanded; empty and "-" untouched.
    EXPECT_EQ(Locate(Show + "/Drums.pat"), Show + "/Drums.pat");
    EXPECT_EQ(Locate("./Contents/Resources/colorset.ini"), Folder.Root + "/Contents/Resources/colorset.ini");
    EXPECT_EQ(Locate(""), "");
    EXPECT_EQ(Locate("-"), "-");
    // A drive-letter path from another system loses its drive before the search.
    EXPECT_EQ(Locate("C:/Media/nowhere.wav"), "/Media/nowhere.wav");
}

TEST_F(LocateFileTest, ARenamedLibraryIsFoundUnderItsNewName) {
    Put(Folder.Root + "/Contents/Resources/Renamed.txt");
    std::ofstream(Folder.Root + "/Contents/Resources/Renamed.txt")
        << "[MODULES]\nOldFilter.usr-linux64 = NewFilter.usr-linux64\n";
    FreeLocateFileForm();
    TarvoSettings.UserModuleDir = Away + "/modules";
    Put(Away + "/modules/NewFilter.usr-linux64");
    EXPECT_EQ(Locate("/old/OldFilter.usr-linux64"), Away + "/modules/NewFilter.usr-linux64");
}

TEST_F(LocateFileTest, ThePromptsFiveAnswers) {
    const std::string lost = Away + "/found/lost.wav";
    const std::string stored = "/old/place/lost.wav";
    Put(lost);
    TDialogAnswer folder = Result(mrOk);
    folder.Folder = Away + "/found";
    TDialogAnswer file = Result(mrOk);
    file.Files = {Away + "/elsewhere/other.wav"};
    Put(file.Files[0]);
    const std::string retried = Away + "/later/late.wav";
    const struct {
        const char* Name;
        std::vector<TDialogAnswer> Answers;
        std::string Stored, Expected;
    } rows[] = {
        {"locate folder", {Result(mrLocateFolder), folder}, stored, lost},
        {"locate file", {Result(mrLocateFile), file}, stored, file.Files[0]},
        {"skip", {Result(mrLocateSkip)}, stored, stored},
        {"closed", {Result(mrCancel)}, stored, stored},
        {"retry", {Result(mrLocateRetry)}, retried, retried},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        FreeLocateFileForm();
        Asked.clear();
        Scripted = row.Answers;
        // Retry: the file is put in place while the prompt is up.
        OnAsk = [&](const TDialogRequest&) {
            if (std::string(row.Name) == "retry") Put(retried);
        };
        EXPECT_EQ(Locate(row.Stored, false), row.Expected);
        ASSERT_FALSE(Asked.empty());
        EXPECT_EQ(Asked[0].Kind, TDialogKind::LocateFile);
        EXPECT_EQ(Asked[0].FileName, uFileExtractName(row.Stored));
        EXPECT_EQ(Asked[0].Patch, "");
    }
    // Skip all: the file stays missing and no further prompt comes until the
    // flag is cleared (opening a document clears it).
    FreeLocateFileForm();
    Asked.clear();
    Scripted = {Result(mrLocateSkipAll)};
    EXPECT_EQ(Locate("/old/a.wav", false), "/old/a.wav");
    EXPECT_TRUE(TarvoSettings.SkipAllLocateFile);
    EXPECT_EQ(Locate("/old/b.wav", false), "/old/b.wav");
    EXPECT_EQ(Asked.size(), 1u);
    // Without a dialog nothing is asked at all.
    TarvoSettings.SkipAllLocateFile = false;
    Asked.clear();
    Locate("/old/c.wav", true);
    EXPECT_TRUE(Asked.empty());
    // A folder found once is searched again without asking.
    FreeLocateFileForm();
    Put(Away + "/found/again.wav");
    Scripted = {Result(mrLocateFolder), folder};
    EXPECT_EQ(Locate("/old/lost.wav", false), lost);
    Asked.clear();
    EXPECT_EQ(Locate("/old/again.wav", false), Away + "/found/again.wav");
    EXPECT_TRUE(Asked.empty());
}

TEST_F(LocateFileTest, IndexingRunsAsideAndACancelledFolderIsNotRemembered) {
    for (int i = 0; i < 300; ++i)
        Put(Away + "/big/d" + std::to_string(i % 10) + "/f" + std::to_string(i) + ".wav");
    Put(Away + "/big/target.wav");
    Put(Away + "/big/target.wav.tarvo.peak");
    TLocateFileForm& form = LocateFileForm();
    int calls = 0;
    LocateServices().Progress = [&](int32_t) {
        ++calls;
        form.CancelIndexing();
    };
    EXPECT_FALSE(form.AddToLatestFolderFilesList(Away + "/big"));
    EXPECT_GT(calls, 0);
    EXPECT_TRUE(form.LatestFoldersList.empty());
    EXPECT_TRUE(form.LatestFolderFilesList.empty());
    LocateServices().Progress = nullptr;
    EXPECT_TRUE(form.AddToLatestFolderFilesList(Away + "/big/"));
    EXPECT_EQ(form.LatestFoldersList.size(), 1u);
    EXPECT_EQ(form.LatestFolderFilesList.size(), 301u); // the peak cache is not indexed
    EXPECT_EQ(form.FindInLatestSearchFolder("/x/TARGET.wav"), Away + "/big/target.wav");
    // A second request for the same folder lists nothing again; the program's
    // own folder is never indexed.
    EXPECT_TRUE(form.AddToLatestFolderFilesList(Away + "/big"));
    EXPECT_TRUE(form.AddToLatestFolderFilesList(Folder.Root + "/Contents"));
    EXPECT_EQ(form.LatestFoldersList.size(), 1u);
}

TEST_F(LocateFileTest, RandomSubstitutesOnlyInGodModeAndTraced) {
    Put(Folder.Root + "/Contents/Resources/Sounds/demo.wav");
    ReadAllPackageFilesList();
    ExpertPolicy.DebugReplaceNoFoundWavesByRandom = LongBoolTrue;
    EXPECT_EQ(Locate("/old/missing.wav"), "/old/missing.wav");
    ExpertPolicy.GodMode = LongBoolTrue;
    testing::TTraceCatcher traces;
    EXPECT_EQ(Locate("/old/missing.wav"), Folder.Root + "/Contents/Resources/Sounds/demo.wav");
    EXPECT_TRUE(traces.Has("replaced by the random file"));
}

} // namespace
} // namespace tarvo
