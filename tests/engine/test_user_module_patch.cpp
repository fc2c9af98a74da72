// User modules in a patch: made by the module factory from the library a
// patch file names, saved with their library, values and chunk, and kept as a
// placeholder when the library cannot be loaded.
#include <filesystem>
#include <string>

#include "ModuleTestSupport.h"
#include "UserModuleTestSupport.h"
#include "engine/patch/uInvalidModule.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uUserModuleTypes.h"
#include "engine/usermodules/uUserModule.h"
#include "tests/core/temp_tree.h"
#include "tests/support/patch_fixture.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;

class UserModulePatch : public ModuleTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        ASSERT_TRUE(bundle.Open("tarvo-umpatch"));
        OpenPatch({RegisterUserModules}, {}, ForgetFamilies);
        file = bundle.Root + "/u.pat";
        patch->SetFileName(file);
    }
    void TearDown() override {
        ClosePatch();
        bundle.Close();
        ModuleTest::TearDown();
    }
    // A patch file holding tum_plain with gain 3.25 and the library state "state42".
    std::string SavedPlainPatch(const TumProbe& probe) {
        auto* m = dynamic_cast<TpgUser*>(patch->AddModule(95, 10, 20, TestUserModule("tum_plain")));
        EXPECT_NE(m, nullptr);
        if (!m) return {};
        m->TabParams[0]->SetValue(3.25f, false);
        probe.SetChunk("state42");
        EXPECT_TRUE(patch->Sauver());
        return test::ReadBytes(file);
    }
    TUserModuleBundle bundle;
    std::string file;
};

TEST_F(UserModulePatch, SaveLoadSaveRestoresControlsAndChunk) {
    TumProbe probe("tum_plain");
    const std::string first = SavedPlainPatch(probe);
    // Saved by its place in the user-module folder, not by where that folder is.
    EXPECT_NE(first.find("USR0=tum_plain.usr-linux64\n"), std::string::npos) << first;
    EXPECT_NE(first.find("CHUNK=73746174653432"), std::string::npos) << "\"state42\" in hexadecimal";

    ASSERT_TRUE(patch->openPatch(file));
    ASSERT_EQ(patch->TabModulesLength(), 1);
    auto* m = dynamic_cast<TpgUser*>(patch->findModuleByIndex(0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Num, 95);
    EXPECT_FLOAT_EQ(m->TabParams[0]->EVT->GetValue(), 3.25f);
    EXPECT_EQ(probe.Chunk(), "state42") << "the new instance got the saved state";
    EXPECT_EQ(probe(PROBE_AFTER_LOADING), 1);
    ASSERT_TRUE(patch->Sauver());
    EXPECT_EQ(test::ReadBytes(file), first);
}

// A library the patch names but cannot load leaves a placeholder that writes
// back the module's section unchanged.
TEST_F(UserModulePatch, UnloadableLibraryBecomesAPlaceholderThatKeepsItsData) {
    TumProbe probe("tum_plain");
    const std::string saved = SavedPlainPatch(probe);
    const std::string outside = bundle.Root + "/elsewhere/tum_plain.usr-linux64";
    std::filesystem::create_directories(bundle.Root + "/elsewhere");
    std::filesystem::copy_file(TestUserModule("tum_plain"), outside);
    const struct {
        const char* why;
        std::string library;
    } cases[] = {
        {"missing", TestUserModule("tum_gone")},
        {"outside the trusted folders", outside},
        {"too old", TestUserModule("tum_old")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string text = saved;
        const std::string from = "USR0=tum_plain.usr-linux64";
        text.replace(text.find(from), from.size(), "USR0=" + c.library);
        test::WriteBytes(file, text);
        ASSERT_TRUE(patch->openPatch(file));
        ASSERT_EQ(patch->TabModulesLength(), 1);
        auto* p = dynamic_cast<TpgInvalid_Module*>(patch->findModuleByIndex(0));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Num, 95);
        ASSERT_TRUE(patch->Sauver());
        EXPECT_EQ(test::ReadBytes(file), text);
    }
}

// The patch comes from another install: its library is looked up by name in
// the trusted folders, and saved again relative to where it was found.
TEST_F(UserModulePatch, OpensFromAnotherInstallFolder) {
    TumProbe probe("tum_plain");
    const std::string saved = SavedPlainPatch(probe);
    const std::string mods = bundle.Root + "/Contents/Resources/Modules/third";
    std::filesystem::create_directories(mods);
    std::filesystem::copy_file(TestUserModule("tum_plain"), mods + "/tum_plain.usr-linux64");
    TarvoSettings.UserModuleDir = bundle.Root + "/no user modules here";
    for (const std::string& usr :
         {std::string("tum_plain.usr-linux64"),
          std::string("/another/install/Contents/Resources/Modules/tum_plain.usr-osx64")}) {
        SCOPED_TRACE(usr);
        std::string text = saved;
        const std::string from = "USR0=tum_plain.usr-linux64";
        text.replace(text.find(from), from.size(), "USR0=" + usr);
        test::WriteBytes(file, text);
        ASSERT_TRUE(patch->openPatch(file));
        auto* m = dynamic_cast<TpgUser*>(patch->findModuleByIndex(0));
        ASSERT_NE(m, nullptr);
        EXPECT_FLOAT_EQ(m->TabParams[0]->EVT->GetValue(), 3.25f);
        ASSERT_TRUE(patch->Sauver());
        EXPECT_NE(
            test::ReadBytes(file).find("USR0=./Contents/Resources/Modules/third/tum_plain.usr-linux64\n"),
            std::string::npos);
    }
}

TEST_F(UserModulePatch, PluginIsTheWrapperLibraryWithThePluginsFile) {
    const std::string saved = TarvoSettings.PluginWrapperFileName;
    TarvoSettings.PluginWrapperFileName = TestUserModule("tum_invalid");
    TuModule* m = patch->AddModule(7, 0, 0, "/plugins/Verb.vst3", "", false);
    TarvoSettings.PluginWrapperFileName = saved;
    ASSERT_NE(dynamic_cast<TpgUser*>(m), nullptr);
    EXPECT_EQ(m->Num, 7);
    EXPECT_EQ(ModuleUsrFileName(*m), "/plugins/Verb.vst3");
}

} // namespace
} // namespace tarvo
