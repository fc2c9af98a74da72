// The catalogue of module files and the readers of module descriptions, on a
// real bundle, user folder and add-on folder in a temporary tree.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "../core/TraceCapture.h"
#include "../core/temp_tree.h"
#include "core/files/uFolders.h"
#include "core/model/uGlobals.h"
#include "engine/usermodules/uModuleFiles.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

// Stands between caption and path in each catalogue line, so an expected line is caption + Pound +
// path.
const std::string Pound = ModulesListSeparator;

// Points the global settings at a temporary tree holding a bundle, a user folder and an add-on
// folder, so the catalogue sees only files that a test has put there. Settings changed here are
// saved first and restored in TearDown.
class ModuleFiles : public TraceCapture {
  protected:
    void SetUp() override {
        TraceCapture::SetUp();
        root = test::MakeTempFolder("tarvo-modfiles");
        // With an empty root the paths below would start at the file-system root, so the set-up
        // stops here.
        ASSERT_FALSE(root.empty());
        savedApp = TarvoSettings.ApplicationPath;
        savedDir = TarvoSettings.UserModuleDir;
        savedExt = TarvoSettings.UserModuleExtension;
        savedUni = TarvoSettings.UserModuleUniversalExtension;
        TarvoSettings.ApplicationPath = root + "/Tarvo";
        TarvoSettings.UserModuleDir = root + "/mine";
        TarvoSettings.UserModuleExtension = TarvoSettings.UserModuleUniversalExtension = "usr-linux64";
        fs::create_directories(root + "/Tarvo"); // a writable bundle keeps its add-ons inside
        modules = root + "/Tarvo/Contents/Resources/Modules/";
        // Must come after ApplicationPath is set and the bundle folder exists, since the
        // configuration path is derived from them.
        addons = uFileGetConfigPath() + "/Addons/";
        // Confirms that add-ons land inside the temporary tree before any test writes one.
        ASSERT_EQ(addons, root + "/Tarvo/Contents/Config/Addons/");
    }
    void TearDown() override {
        TarvoSettings.ApplicationPath = savedApp;
        TarvoSettings.UserModuleDir = savedDir;
        TarvoSettings.UserModuleExtension = savedExt;
        TarvoSettings.UserModuleUniversalExtension = savedUni;
        fs::remove_all(root);
        TraceCapture::TearDown();
    }
    // Returns the path it wrote, so a test can create a file and build the expected catalogue line
    // from one value.
    static std::string Put(const std::string& path, const std::string& text = "x") {
        test::WriteBytes(path, text);
        return path;
    }
    // Writes the section header and leaves the keys to the caller; an empty second argument gives
    // a section without keys.
    static std::string Plg(const std::string& path, const std::string& module) {
        return Put(path, "[MODULE]\n" + module);
    }
    std::string root, savedApp, savedDir, savedExt, savedUni, modules, addons;
};

TEST_F(ModuleFiles, CatalogueListsEveryKindWithItsCaptionSorted) {
    const std::string echo = Plg(modules + "audio/echo.plg", "caption=Echo\nID=12\n");
    // Has no caption key. The file name is not used instead: the caption stays empty and the line
    // sorts first.
    const std::string bare = Plg(modules + "bare.plg", "ID=3\n");
    const std::string lib = Put(root + "/mine/Granular.usr-linux64");
    // Two folders down, so the search has to descend. Kinds other than .plg here take their
    // caption from the file name without its extension.
    const std::string script = Put(root + "/mine/deep/er/Lights.fastscript");
    const std::string proc = Put(modules + "Count.tarvo-procedure");
    const std::string delay = Put(addons + "Delay.tarvo-subpatch");
    // The same caption twice: both kept, ordered by path.
    const std::string echo2 = Plg(addons + "z/echo.plg", "caption=Echo\n");
    // Lower-case captions sort among the others.
    const std::string low = Put(modules + "beat.tarvo-subpatch");
    // Not module files, or hidden resource forks.
    Put(modules + "._ghost.plg");
    Put(modules + "notes.txt");
    // A valid module name, but outside the three searched folders, so it must not appear.
    Put(root + "/elsewhere/Far.tarvo-subpatch");

    std::unique_ptr<TStringList> list(CreateModulesList());
    // For the two Echo lines the path decides: the add-on lies under Contents/Config and the other
    // under Contents/Resources, so the add-on comes first.
    const TStringList expected = {
        Pound + bare,           "beat" + Pound + low,  "Count" + Pound + proc,   "Delay" + Pound + delay,
        "Echo" + Pound + echo2, "Echo" + Pound + echo, "Granular" + Pound + lib, "Lights" + Pound + script};
    EXPECT_EQ(*list, expected);
    // Splitting each line again must give the path of a real file, which fails if caption and path
    // are cut at the wrong place.
    for (const std::string& line : *list)
        EXPECT_TRUE(fs::exists(ModulesListPath(line))) << line;
    EXPECT_EQ(ModulesListCaption(list->at(3)), "Delay");
}

TEST_F(ModuleFiles, DamagedEntriesAreLeftOutWithATrace) {
    const std::string good = Plg(modules + "good.plg", "caption=Good\n");
    ASSERT_EQ(::mkfifo((modules + "pipe.plg").c_str(), 0600), 0); // would block a reader
    // The folder lists these links, but their targets do not exist, so the names look right while
    // nothing can be read.
    fs::create_symlink(root + "/gone.plg", modules + "dangling.plg");
    fs::create_symlink(root + "/gone.tarvo-subpatch", modules + "dangling.tarvo-subpatch");
    // Binary noise reads as a description without keys: an empty caption.
    const std::string noise = Put(modules + "noise.plg", std::string("\0\xff\xfe[MODULE\n\x01=\x02", 14));
    // A caption holding the separator would cut the line in the wrong place.
    const std::string odd = Plg(modules + "odd.plg", "caption=A" + Pound + "B\n");

    std::unique_ptr<TStringList> list(CreateModulesList());
    // The separator is dropped from the odd caption, leaving "AB", so the first separator in the
    // line is still the one before the path.
    EXPECT_EQ(*list, (TStringList{Pound + noise, "AB" + Pound + odd, "Good" + Pound + good}));
    std::string traced;
    for (const std::string& l : PanelLines())
        traced += l + "\n";
    // Each entry left out must be traced with its full path, not just dropped.
    for (const char* name : {"pipe.plg", "dangling.plg", "dangling.tarvo-subpatch"})
        EXPECT_NE(traced.find(modules + name), std::string::npos) << name << "\n" << traced;
}

TEST_F(ModuleFiles, DescriptionReaders) {
    const std::string full = Plg(modules + "full.plg", "caption=Full\nID=42\nin grid=1\n");
    // Has the section header but no keys, and reads the same as the missing file below: empty
    // caption, ID 0, not in the grid.
    const std::string empty = Plg(modules + "empty.plg", "");
    // A library is never in the grid, whatever its text says.
    const std::string lib = Plg(modules + "lib.usr-linux64", "caption=L\nID=7\nin grid=1\n");
    struct {
        std::string file, caption;
        int32_t id;
        bool inGrid;
    } cases[] = {
        {full, "Full", 42, true},
        {empty, "", 0, false},
        {lib, "L", 7, false},
        {modules + "missing.plg", "", 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetModuleFileCaption(c.file), c.caption) << c.file;
        EXPECT_EQ(GetModuleFileID(c.file), c.id) << c.file;
        EXPECT_EQ(ModuleFileIsInGrid(c.file), c.inGrid) << c.file;
    }
}

TEST_F(ModuleFiles, RefreshReplacesTheSettingsCatalogue) {
    // Sets the shared pointer to null while keeping the old list, so the first refresh starts
    // without a catalogue and leaves the saved one alone.
    TStringList* saved = std::exchange(TarvoSettings.ModulesList, nullptr);
    Put(modules + "One.tarvo-subpatch");
    RefreshModulesList();
    ASSERT_NE(TarvoSettings.ModulesList, nullptr);
    EXPECT_EQ(TarvoSettings.ModulesList->size(), 1u);
    Put(root + "/mine/Two.tarvo-subpatch");
    RefreshModulesList();
    // One plus Two makes 2; a refresh that appended to the old list would give 3.
    EXPECT_EQ(TarvoSettings.ModulesList->size(), 2u);
    // Frees the list made by this test and puts the saved pointer back in one step. TearDown does
    // not restore this setting.
    delete std::exchange(TarvoSettings.ModulesList, saved);
    // Without a bundle path nothing is searched at the file-system root.
    TarvoSettings.ApplicationPath.clear();
    std::unique_ptr<TStringList> list(CreateModulesList());
    // One lives in the bundle and drops out with its path; Two, in the user folder, remains.
    EXPECT_EQ(list->size(), 1u);
}

} // namespace
} // namespace tarvo::testing
