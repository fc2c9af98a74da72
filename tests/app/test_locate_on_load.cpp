// Files a workspace names that moved since it was saved are found again while
// it loads: a module's sound and patch files through each kind of search
// folder, the prompt's five answers, and a rack file reloaded from the
// workspace's folder. Nothing searches while the search is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "app/settings/uLocateFile.h"
#include "controls/base/uControlServices.h"
#include "controls/standard/uFader.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/patch/uModuleTypeTable.h"
#include "tests/app/DocumentTestSupport.h"
#include "tests/app/LocatePromptSupport.h"

namespace tarvo::test {
namespace {

namespace fs = std::filesystem;
using testing::TpgTestModule;

// A module naming two files: a sound and a patch.
constexpr int32_t TypeMedia = 9640;

TuModule* MakeMedia(const TModuleCreateArgs& a) {
    return NewModule<TpgTestModule>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false, [](TpgTestModule& m) {
        m.registerControl(TuFader::CreateFileName(&m, "sound", "wav", "*.wav", 0, 0, ""), true, false, true);
        m.registerControl(TuFader::CreateFileName(&m, "patch", "pat", "*.pat", 0, 0, ""), true, false, true);
    });
}

void MediaFamily(TModuleTypeTable& t) {
    t.Register({TypeMedia, "TpgTestMedia", MakeMedia});
}

class LocateOnLoad : public DocumentTest {
  protected:
    void SetUp() override {
        DocumentTest::SetUp();
        TModuleTypeTable::AddFamily(MediaFamily);
        // The files live away from the program's folder, which is never indexed.
        Away = MakeTempFolderForApp();
        ASSERT_FALSE(Away.empty());
        Wkp = Away + "/show/Show.wkp";
        SavedBank = TarvoSettings.LastBankPath;
        TarvoSettings.LastBankPath.clear();
        // What the main window installs.
        ControlServices().LocateFile = [](std::string& N, TuComponent* O) { LocateFile(N, O, false); };
        LocateServices().WorkspaceFileOf = [this](TuComponent*) { return Wkp; };
        LocateServices().PatchOf = [](TuComponent* C, std::string& F, std::string& Caption) {
            auto* c = dynamic_cast<TuControlBase*>(C);
            auto* m = c ? dynamic_cast<TuModule*>(c->GetModuleParent() ? c->GetModuleParent() : c) : nullptr;
            TuModuleOwner* p = m ? m->Patch() : nullptr;
            if (p) p = p->getRootPatch();
            if (!p) return false;
            F = p->GetFileName();
            Caption = "main patch";
            return true;
        };
        Prompts.Install();
    }
    void TearDown() override {
        Prompts.Uninstall();
        ControlServices().LocateFile = nullptr;
        LocateServices() = {};
        FreeLocateFileForm();
        TModuleTypeTable::Global().Unregister(TypeMedia);
        TarvoSettings.LastBankPath = SavedBank;
        TarvoSettings.SkipAllLocateFile = false;
        std::error_code ec;
        fs::remove_all(Away, ec);
        DocumentTest::TearDown();
    }
    static void Put(const std::string& F) {
        fs::create_directories(fs::path(F).parent_path());
        std::ofstream(F) << "x";
    }
    // A workspace of one rack whose patch holds the module naming these
    // files, saved to Wkp and opened again; false when it did not open.
    bool SaveAndOpen(const std::string& ASound, const std::string& APatch) {
        if (Main().Racks().empty()) {
            TuRack* r = Main().AddEmptyRack();
            if (!r || !r->Patches[0]->AddModule(TypeMedia, 10, 10)) return false;
        }
        Media()->findFaderByCaption("sound")->SetTextValue(ASound);
        Media()->findFaderByCaption("patch")->SetTextValue(APatch);
        fs::create_directories(fs::path(Wkp).parent_path());
        if (!Main().SaveName(Wkp, true, false)) return false;
        if (!Main().ClearAll(true, false)) return false;
        return Main().OpenName(Wkp, false, false, true, -1) && Media();
    }
    TuModule* Media() {
        if (Main().Racks().empty() || Main().Racks()[0]->Patches.empty()) return nullptr;
        return Main().Racks()[0]->Patches[0]->findModuleByIndex(0);
    }
    std::string Value(const char* ACaption) {
        TuModule* m = Media();
        TuFader* f = m ? m->findFaderByCaption(ACaption) : nullptr;
        return f ? f->EVT->GetText() : "<none>";
    }
    static TDialogAnswer Result(TModalResult R) { return TScriptedPrompts::Result(R); }

    std::string Away, Wkp, SavedBank;
    TScriptedPrompts Prompts;
    std::vector<TDialogRequest>& Asked = Prompts.Asked;
    std::vector<TDialogAnswer>& Scripted = Prompts.Scripted;
    std::function<void(const TDialogRequest&)>& OnAsk = Prompts.OnAsk;
};

// Each row moves the files the module names (they never were where the
// workspace says) and opens the workspace: each is found in its kind of
// folder without a question.
TEST_F(LocateOnLoad, MovedFilesAreFoundAgainThroughEachKindOfFolder) {
    const struct {
        const char* Kind;
        std::string Sound, SoundNow, Patch, PatchNow;
        std::function<void()> Prepare;
    } rows[] = {
        {"the bank folder and the workspace's folder", "/old/place/snare.wav", Away + "/bank/snare.wav",
         "/old/place/Drums.pat", Away + "/show/Drums.pat",
         [&] { TarvoSettings.LastBankPath = Away + "/bank"; }},
        {"a Medias folder beside the workspace's", "/old/place/kick.wav", Away + "/Medias/kick.wav",
         "/old/place/Intro.pat", Away + "/show/sets/Intro.pat", [] {}},
        {"a folder a search found files in before", "/old/place/loop.wav", Away + "/found/loop.wav",
         "/old/place/Outro.pat", Away + "/show/Outro.pat",
         [&] { EXPECT_TRUE(LocateFileForm().AddToLatestFolderFilesList(Away + "/found")); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Kind);
        FreeLocateFileForm();
        TarvoSettings.LastBankPath.clear();
        Put(row.SoundNow);
        Put(row.PatchNow);
        row.Prepare();
        ASSERT_TRUE(SaveAndOpen(row.Sound, row.Patch));
        EXPECT_EQ(Value("sound"), row.SoundNow);
        EXPECT_EQ(Value("patch"), row.PatchNow);
        EXPECT_TRUE(Asked.empty());
    }
    // A file that is where the workspace says stays as it was written.
    ASSERT_TRUE(SaveAndOpen(Away + "/bank/snare.wav", ""));
    EXPECT_EQ(Value("sound"), Away + "/bank/snare.wav");
    // Without the search nothing is looked for: the saved name stays.
    ControlServices().LocateFile = nullptr;
    ASSERT_TRUE(SaveAndOpen("/old/place/kick.wav", ""));
    EXPECT_EQ(Value("sound"), "/old/place/kick.wav");
    EXPECT_TRUE(Asked.empty());
}

// A file found nowhere brings up the prompt while the workspace loads; each
// of its answers gives the module the name it says.
TEST_F(LocateOnLoad, ThePromptsFiveAnswersWhileAWorkspaceLoads) {
    const std::string stored = "/old/place/lost.wav";
    const std::string inFolder = Away + "/found/lost.wav";
    const std::string chosen = Away + "/elsewhere/other.wav";
    const std::string retried = Away + "/later/late.wav";
    Put(inFolder);
    Put(chosen);
    TDialogAnswer folder = Result(mrOk);
    folder.Folder = Away + "/found";
    TDialogAnswer file = Result(mrOk);
    file.Files = {chosen};
    const struct {
        const char* Name;
        std::vector<TDialogAnswer> Answers;
        std::string Stored, Expected;
    } rows[] = {
        {"locate folder", {Result(mrLocateFolder), folder}, stored, inFolder},
        {"locate file", {Result(mrLocateFile), file}, stored, chosen},
        {"skip", {Result(mrLocateSkip)}, stored, stored},
        {"closed", {Result(mrCancel)}, stored, stored},
        {"retry", {Result(mrLocateRetry)}, retried, retried},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        FreeLocateFileForm();
        Asked.clear();
        Scripted = row.Answers;
        // Retry: the file comes back while the prompt is up.
        OnAsk = [&](const TDialogRequest&) {
            if (std::string(row.Name) == "retry") Put(retried);
        };
        ASSERT_TRUE(SaveAndOpen(row.Stored, ""));
        EXPECT_EQ(Value("sound"), row.Expected);
        ASSERT_FALSE(Asked.empty());
        EXPECT_EQ(Asked[0].Kind, TDialogKind::LocateFile);
        EXPECT_EQ(Asked[0].FileName, uFileExtractName(row.Stored));
        EXPECT_EQ(Asked[0].Patch, "main patch");
    }
    // Skip all: one question for the two missing files of the workspace; the
    // next workspace opened asks again.
    OnAsk = nullptr;
    FreeLocateFileForm();
    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open);
        Asked.clear();
        Scripted = {Result(mrLocateSkipAll)};
        ASSERT_TRUE(SaveAndOpen("/old/a.wav", "/old/b.pat"));
        EXPECT_EQ(Asked.size(), 1u);
        EXPECT_EQ(Value("sound"), "/old/a.wav");
        EXPECT_EQ(Value("patch"), "/old/b.pat");
        EXPECT_FALSE(TarvoSettings.SkipAllLocateFile) << "the open clears the flag at its end";
    }
}

// A rack whose file moved into the workspace's folder reloads from there.
TEST_F(LocateOnLoad, ARackFileThatMovedReloadsFromTheWorkspacesFolder) {
    TuRack* r = Main().AddEmptyRack();
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->Patches[0]->AddModule(TypeMedia, 10, 10), nullptr);
    const std::string first = Away + "/racks/Drums.rack";
    fs::create_directories(Away + "/racks");
    ASSERT_TRUE(r->doSaveName(first, true));
    fs::create_directories(Away + "/show");
    fs::rename(first, Away + "/show/Drums.rack");
    ASSERT_TRUE(r->Reload());
    EXPECT_TRUE(Asked.empty());
    EXPECT_EQ(r->GetFileName(), Away + "/show/Drums.rack");
    EXPECT_EQ(r->Patches[0]->TabModulesLength(), 1);
    // Found nowhere, after the prompt's skip: nothing opens.
    fs::remove(Away + "/show/Drums.rack");
    Scripted = {Result(mrLocateSkip)};
    EXPECT_FALSE(r->OpenName(first, true));
    EXPECT_EQ(Asked.size(), 1u);
}

} // namespace
} // namespace tarvo::test
