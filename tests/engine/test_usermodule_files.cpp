// Where user-module libraries may come from and how a patch's library is found.
#include <filesystem>
#include <string>

#include "../core/temp_tree.h"
#include "UserModuleTestSupport.h"
#include "core/model/uGlobals.h"
#include "engine/usermodules/uUserModuleFiles.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

class UserModuleFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        root = test::MakeTempFolder("tarvo-umf");
        ASSERT_FALSE(root.empty());
        savedApp = TarvoSettings.ApplicationPath;
        savedDir = TarvoSettings.UserModuleDir;
        TarvoSettings.ApplicationPath = root + "/Tarvo";
        TarvoSettings.UserModuleDir = root + "/user modules";
        fs::create_directories(root + "/Tarvo/Contents/Resources/Modules");
        fs::create_directories(root + "/Tarvo/Contents/Resources/Devices");
        fs::create_directories(root + "/user modules");
        fs::create_directories(root + "/elsewhere");
    }
    void TearDown() override {
        TarvoSettings.ApplicationPath = savedApp;
        TarvoSettings.UserModuleDir = savedDir;
        SetLocateUserModuleHook(nullptr);
        fs::remove_all(root);
    }
    std::string Touch(const std::string& rel) {
        test::WriteBytes(root + "/" + rel, "x");
        return root + "/" + rel;
    }
    std::string root, savedApp, savedDir;
};

TEST_F(UserModuleFiles, OnlyTheModuleDeviceUserAndAddonFoldersAreTrusted) {
    struct Case {
        std::string rel;
        bool trusted;
    } cases[] = {
        {"Tarvo/Contents/Resources/Modules/a.usr-linux64", true},
        {"Tarvo/Contents/Resources/Devices/audio.usr-linux64", true},
        {"Tarvo/Contents/Resources/Modules/sub/b.usr-linux64", true},
        {"user modules/c.usr-linux64", true},
        {"elsewhere/d.usr-linux64", false},
        {"Tarvo/Contents/Resources/e.usr-linux64", false},
        {"Tarvo/Contents/Resources/ModulesX/f.usr-linux64", false}, // a name that only begins like one
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsTrustedUserModulePath(Touch(c.rel)), c.trusted) << c.rel;
    // Paths that only seem to lie inside: a way out through "..", a link to elsewhere, a relative path.
    Touch("elsewhere/g.usr-linux64");
    EXPECT_FALSE(IsTrustedUserModulePath(root + "/user modules/../elsewhere/g.usr-linux64"));
    fs::create_symlink(root + "/elsewhere/g.usr-linux64", root + "/user modules/link.usr-linux64");
    EXPECT_FALSE(IsTrustedUserModulePath(root + "/user modules/link.usr-linux64"));
    EXPECT_FALSE(IsTrustedUserModulePath("user modules/c.usr-linux64"));
    // One set of resolved folders serves a series of checks with the same answers.
    const TuTrustedModuleFolders trusted;
    for (const Case& c : cases)
        EXPECT_EQ(trusted.IsTrusted(root + "/" + c.rel), c.trusted) << c.rel;
    // The installed add-ons are trusted too.
    EXPECT_NE(TrustedUserModuleFolders().back().find("/Contents/Config/Addons"), std::string::npos);
}

TEST_F(UserModuleFiles, FoldersResolvedOnceStillSeeEveryWayOut) {
    // The folders are resolved before the ways out below exist: each is still
    // resolved where the library's own path goes through it.
    const TuTrustedModuleFolders trusted;
    const std::string devices = root + "/Tarvo/Contents/Resources/Devices";
    const std::string outside = Touch("elsewhere/evil.usr-linux64");
    fs::create_symlink(outside, devices + "/linked.usr-linux64");
    fs::create_directories(root + "/elsewhere/deeper");
    fs::create_symlink(root + "/elsewhere", devices + "/sub");
    Touch("elsewhere/deeper/x.usr-linux64");
    const std::string inside = Touch("Tarvo/Contents/Resources/Devices/audio.usr-linux64");
    struct Case {
        std::string path;
        bool trusted;
    } cases[] = {
        {inside, true},
        {devices + "/linked.usr-linux64", false},                 // the library itself a link out
        {devices + "/../../../../elsewhere/evil.usr-linux64", false}, // out by ".."
        {devices + "/sub/evil.usr-linux64", false},               // through a folder that is a link
        {devices + "/sub/deeper/x.usr-linux64", false},
        {devices + "/sub/../Devices/audio.usr-linux64", false},   // ".." after a link leaves it
        {devices + "/./audio.usr-linux64", true},                  // a harmless step stays inside
        {devices + "/..", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trusted.IsTrusted(c.path), c.trusted) << c.path;
        EXPECT_EQ(IsTrustedUserModulePath(c.path), c.trusted) << c.path;
    }
    EXPECT_EQ(trusted.LibraryRisk(inside), "");
    EXPECT_EQ(trusted.LibraryRisk(devices + "/missing.usr-linux64"), "it cannot be examined");
    // A trusted folder that is a link, pointed elsewhere after it was resolved:
    // the library now reached through it is the one examined.
    fs::create_directories(root + "/elsewhere/a");
    fs::create_directories(root + "/elsewhere/b");
    fs::remove_all(root + "/user modules");
    fs::create_directory_symlink(root + "/elsewhere/a", root + "/user modules");
    Touch("elsewhere/a/m.usr-linux64");
    fs::permissions(Touch("elsewhere/b/m.usr-linux64"), fs::perms::all);
    const TuTrustedModuleFolders before;
    const std::string named = root + "/user modules/m.usr-linux64";
    EXPECT_EQ(before.LibraryRisk(named), "");
    fs::remove(root + "/user modules");
    fs::create_directory_symlink(root + "/elsewhere/b", root + "/user modules");
    EXPECT_EQ(before.LibraryRisk(named), "the library is writable by others");
    EXPECT_EQ(UserModuleLibraryRisk(named), "the library is writable by others");
}

TEST_F(UserModuleFiles, APatchNameResolvesThroughTheExtensionsInOrder) {
    const std::string dir = root + "/user modules/";
    Touch("user modules/x.usr-osx64");
    Touch("user modules/x.usr-macos64uni");
    // Named with the universal extension, the first extension that exists wins.
    EXPECT_EQ(FindUserModuleLibrary(dir + "x.usr-macos64uni"), dir + "x.usr-osx64");
    Touch("user modules/x.usr-linux64");
    EXPECT_EQ(FindUserModuleLibrary(dir + "x.usr-osx64"), dir + "x.usr-linux64");
    // A folder with a dot keeps its name.
    Touch("user modules/v1.2/y.usr-osx64");
    EXPECT_EQ(FindUserModuleLibrary(dir + "v1.2/y"), dir + "v1.2/y.usr-osx64");
    EXPECT_EQ(getUserModuleStringInfo(dir + "v1.2/y.usr-osx64"), "y");
}

TEST_F(UserModuleFiles, TheMissingFileSearchNeverSubstitutesAnotherLibrary) {
    static std::string offered;
    SetLocateUserModuleHook([](const std::string&) { return offered; });
    const std::string missing = root + "/gone/synth.usr-osx64";

    offered = Touch("user modules/other.usr-linux64");
    EXPECT_EQ(FindUserModuleLibrary(missing), missing) << "a library of another name is not taken";
    offered = Touch("user modules/synth.txt");
    EXPECT_EQ(FindUserModuleLibrary(missing), missing) << "a file that is no library is not taken";
    offered = root + "/user modules/synth.usr-linux64"; // does not exist
    EXPECT_EQ(FindUserModuleLibrary(missing), missing);
    offered = Touch("user modules/moved/synth.usr-linux64");
    EXPECT_EQ(FindUserModuleLibrary(missing), offered) << "the same library found elsewhere is taken";
}

} // namespace
} // namespace tarvo
