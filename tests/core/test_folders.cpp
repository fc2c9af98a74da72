/*
 * Runs the folder and file name functions on a real disk, inside a throwaway bundle. The fixture
 * points the global TarvoSettings at a fresh temporary root for each test and restores the paths
 * afterwards, so the functions under test create, clear and name files there. Tests that expect a
 * trace note the ring's index before the call and collect the lines written since. A few tests
 * reach outside the bundle, to a foreign folder or the environment, and clean up after themselves.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uRecordFiles.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "temp_tree.h"
#include "text_shape.h"

namespace fs = std::filesystem;
using namespace tarvo;

namespace {

void Touch(const fs::path& p, const std::string& bytes = "x") {
    test::WriteBytes(p, bytes);
}

// Ring lines traced since a mark.
std::vector<std::string> TracedSince(int32_t mark) {
    std::vector<std::string> lines;
    // The mark is the slot written last before the calls, so the index moves on before it reads
    // and the marked line is left out. The modulo wraps it: from TraceRingSize - 1 the next slot
    // read is 0. It needs fewer than TraceRingSize new lines, because after a full turn the index
    // equals the mark again and the result is empty.
    for (int32_t i = mark; i != TraceRingIndex();) {
        i = (i + 1) % TraceRingSize;
        std::string t;
        bool lb;
        ReadTraceSlot(i, t, lb);
        lines.push_back(t);
    }
    return lines;
}

// A temporary bundle: root/Contents/..., with the local temporary folder.
class FoldersBundle : public ::testing::Test {
  protected:
    void SetUp() override {
        root = test::MakeTempFolder("tarvo-bundle");
        ASSERT_FALSE(root.empty());
        oldRoot = TarvoSettings.ApplicationPath;
        oldTemp = TarvoSettings.TempPath;
        TarvoSettings.ApplicationPath = root;
        TarvoSettings.TempPath = root + "/Contents/Config/Temp/";
        TarvoSettings.UseLocalTempPath = -1;
        // Kept because a test may make the bundle its current folder.
        oldCwd = fs::current_path();
    }
    void TearDown() override {
        // Leave the bundle before it is deleted, or the next test would start in a current folder
        // that no longer exists.
        fs::current_path(oldCwd);
        TarvoSettings.ApplicationPath = oldRoot;
        TarvoSettings.TempPath = oldTemp;
        // This flag and the two record folders below are not saved in SetUp. They go back to fixed
        // values, 0 and empty.
        TarvoSettings.UseLocalTempPath = 0;
        TarvoSettings.VideoDir[0].clear();
        TarvoSettings.RecordAudioDir.clear();
        // With an error code remove_all reports a failure instead of throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string root, oldRoot, oldTemp;
    fs::path oldCwd;
};

TEST(FoldersRoot, RootIsThreeLevelsAboveTheExecutable) {
    // Dropping App, then MacOS, then Contents leaves /Applications/App.app. The names of the
    // folders do not matter, as bin in the next case shows.
    EXPECT_EQ(uFileApplicationRootOf("/Applications/App.app/Contents/MacOS/App"), "/Applications/App.app");
    EXPECT_EQ(uFileApplicationRootOf("/opt/Tarvo/Contents/bin/tarvo"), "/opt/Tarvo");
    // On Linux this link leads to the running executable, so the expected root is worked out from
    // the test program's own place on disk.
    fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(uFileGetApplicationRoot(), exe.parent_path().parent_path().parent_path().string());
}

TEST_F(FoldersBundle, LayoutIsCreatedAndTheTemporaryFolderRefilled) {
    // The leftover and the style sheets are in place before the call. The leftover must go and
    // style.css must arrive, so the folder has to be emptied before it is filled.
    Touch(root + "/Contents/Config/Temp/stale.tmp");
    Touch(root + "/Contents/Resources/Css/style.css", "body{}");
    Touch(root + "/Contents/Resources/Css/sub/deep.css");
    uFileCreateConfigFolders();
    for (const char* f : {"Templates/Workspaces",
                          "Snapshots",
                          "Default Devices",
                          "Cache",
                          "Recent",
                          "AudioPeaks",
                          "VideoConversion",
                          "Images",
                          "Trash",
                          "Addons",
                          "Temp",
                          "Addons Descriptions",
                          "BrowserFavorite/MIDI",
                          "BrowserFavorite/Video",
                          "BrowserFavorite/Audio",
                          "BrowserFavorite/Banks",
                          "BrowserFavorite/Library",
                          "BrowserFavorite/Modules",
                          "BrowserFavorite/Plug-ins",
                          "BrowserFavorite/Addons",
                          "BrowserFavorite/Fixtures",
                          "Startpage"})
        EXPECT_TRUE(fs::is_directory(root + "/Contents/Config/" + f)) << f;
    EXPECT_FALSE(fs::exists(root + "/Contents/Config/Temp/stale.tmp"));
    EXPECT_EQ(test::ReadBytes(root + "/Contents/Config/Temp/style.css"), "body{}");
    EXPECT_FALSE(fs::exists(root + "/Contents/Config/Temp/deep.css")); // top level only

    Touch(root + "/Contents/Config/Cache/1.png");
    // This file lies one folder down: clearing must reach into subfolders and remove the files
    // there, yet leave the subfolder itself standing.
    Touch(root + "/Contents/Config/AudioPeaks/sub/a.tarvo.peak");
    Touch(root + "/Contents/Config/Default Devices/audio.ini");
    uFileClearCache();
    uFileClearAudioPeaks();
    uFileClearDefaultDevices();
    // is_empty throws on a path that does not exist, so this also demands that the Cache folder
    // itself survives.
    EXPECT_TRUE(fs::is_empty(root + "/Contents/Config/Cache"));
    EXPECT_FALSE(fs::exists(root + "/Contents/Config/AudioPeaks/sub/a.tarvo.peak"));
    EXPECT_TRUE(fs::is_directory(root + "/Contents/Config/AudioPeaks/sub"));
    EXPECT_TRUE(fs::is_empty(root + "/Contents/Config/Default Devices"));
}

TEST_F(FoldersBundle, StoredPathsExpandAndEscapesAreRefused) {
    // The stored path and its absolute form, empty where the path is refused. Backslashes count as
    // separators, and ./Medias gains a Contents level. Dots are allowed while the path stays
    // inside the root: ./Contents/Resources/../Medias/a.wav passes with its dots kept. In
    // ./Contents/../../etc/passwd the first .. leads back to the root and the second out of it.
    struct {
        std::string in, out;
    } cases[] = {
        {".\\Contents\\Resources\\a.wav", root + "/Contents/Resources/a.wav"},
        {"./Contents/Resources/a.wav", root + "/Contents/Resources/a.wav"},
        {"./Medias/a.wav", root + "/Contents/Medias/a.wav"},
        {"/home/user/a.wav", "/home/user/a.wav"},
        {"./Contents/Resources/../Medias/a.wav", root + "/Contents/Resources/../Medias/a.wav"},
        {"./Contents/../../etc/passwd", ""},
        {".\\..\\..\\x", ""},
        {"./Resources/../../../x", ""},
    };
    int32_t mark = TraceRingIndex();
    for (const auto& c : cases)
        EXPECT_EQ(uFileRelativeToAbsolute(c.in), c.out) << c.in;
    auto traced = TracedSince(mark);
    ASSERT_EQ(traced.size(), 3u); // one trace per refused path
    // Lines are collected in the order they were traced, so the first one belongs to the first
    // refused row and must quote the path as it was stored.
    EXPECT_NE(traced[0].find("./Contents/../../etc/passwd"), std::string::npos);
}

TEST_F(FoldersBundle, RelativeFormsOnlyWhileTheCurrentFolderIsTheRoot) {
    const std::string inside = root + "/Contents/Medias/a.wav";
    EXPECT_EQ(uFileAbsoluteToRelative(inside), inside);
    // From here on ./ and the root are the same folder, so the short form leads to the right file.
    fs::current_path(root);
    EXPECT_EQ(uFileAbsoluteToRelative(inside), "./Contents/Medias/a.wav");
    // The root's text is a prefix of this path, but the folder is a neighbour: for a root /tmp/a
    // it is /tmp/a2/x.wav. A plain comparison of the leading characters would wrongly shorten it.
    EXPECT_EQ(uFileAbsoluteToRelative(root + "2/x.wav"), root + "2/x.wav");
    EXPECT_EQ(uFileAbsoluteToRelative("/elsewhere/x.wav"), "/elsewhere/x.wav");
    EXPECT_EQ(uFileRelativeToAbsolute(uFileAbsoluteToRelative(inside)), inside);
}

TEST_F(FoldersBundle, DerivedNames) {
    const std::string config = root + "/Contents/Config";
    EXPECT_EQ(uFileGetCacheImageName("abc"), config + "/Cache/1087371744240986379.png");
    EXPECT_EQ(uFileGetCacheImageName(""), config + "/Cache/2166136261.png");
    // The hash takes the low byte of each UTF-16 unit.
    EXPECT_EQ(uFileGetCacheImageName("\xC3\xA9"), config + "/Cache/36342606322166852.png");
    // The euro sign's three bytes are the single unit 0x20AC, which counts as 0xAC, followed by
    // 0x61 for the a. The literal is split because the a is a hex digit and would otherwise become
    // part of the escape.
    EXPECT_EQ(uFileGetCacheImageName("\xE2\x82\xAC"
                                     "a"),
              config + "/Cache/282134195261826590.png");

    EXPECT_EQ(uFileGetPeakFileName("/a/b/Song.wav"),
              config + "/AudioPeaks/Song.wav22ce79144eb50b366b8dcc2aeeaf91b5.tarvo.peak");
    // Both files are called Song.wav, so the digits after the name must depend on the folder, or
    // the two songs would share one peak file. The next line asks the same of upper and lower
    // case.
    EXPECT_NE(uFileGetPeakFileName("/a/b/Song.wav"), uFileGetPeakFileName("/a/c/Song.wav"));
    EXPECT_NE(uFileGetPeakFileName("/a/b/Song.wav"), uFileGetPeakFileName("/A/b/Song.wav"));
    EXPECT_EQ(uFileGetVideoConversionFileName("/a/b/Song.wav"),
              config + "/VideoConversion/Song.wav22ce79144eb50b366b8dcc2aeeaf91b5tarvovideo.avi");

    const std::string temp = TarvoSettings.TempPath;
    std::string t = uFileGetTempFileName();
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    ASSERT_EQ(t.rfind(temp + "tmp", 0), 0u);
    std::string random = t.substr(temp.size() + 3);
    const std::string random24(24, '@');
    EXPECT_TRUE(test::HasShape(random, random24)) << random;
    EXPECT_TRUE(test::HasShape(uFileGetTempFileNameExt("clip", "wav"), "*/tmp" + random24 + "clip.wav"));
    // The folder and only the last extension are dropped, so grid.old stays whole. TempPath
    // already ends in a slash, and the shape expects a second one before the name.
    std::string stamped = uFileGetTimestampedTempName("/x/grid.old.grid", "undo");
    EXPECT_TRUE(test::HasShape(stamped, "*//grid.old-####-##-##+##-##-##-" + std::string(16, '@') + ".undo"))
        << stamped;

    // Each trashed file name has a folder of its own in Trash, which this call creates. The
    // returned path is a time-stamped name inside it, so several deleted states of one rack can
    // lie side by side.
    std::string trash = uFileMoveToTrashName("deleted", "/racks/My Rack.rack", "rack");
    EXPECT_TRUE(fs::is_directory(config + "/Trash/My Rack.rack"));
    EXPECT_TRUE(test::HasShape(trash, "*/Trash/My Rack.rack/####-##-##-##-##-##-deleted.rack")) << trash;
    // The way back: a file inside Trash yields the folder named after the original, while a path
    // elsewhere comes back unchanged.
    EXPECT_EQ(uFileNameOrTrashFolder(config + "/Trash/x.pat/Patch at 12.pat"), config + "/Trash/x.pat");
    EXPECT_EQ(uFileNameOrTrashFolder("/a/Patch at 12.pat"), "/a/Patch at 12.pat");
}

TEST_F(FoldersBundle, RecordFolders) {
    TarvoSettings.VideoDir[0] = root + "/videos";
    EXPECT_EQ(uFileGetRecordFolder(), root + "/videos/Tarvo Record");
    EXPECT_TRUE(fs::is_directory(root + "/videos/Tarvo Record"));
    TarvoSettings.RecordAudioDir = root + "/rec";
    EXPECT_EQ(uFileGetMusicFolder(), root + "/rec");

    int32_t mark = TraceRingIndex();
    // A missing folder does not stop the call: the joined name is still returned, and the trace is
    // the only sign.
    EXPECT_EQ(uFileGetRecordFileName(root + "/missing", "take", false), root + "/missing/take");
    auto traced = TracedSince(mark);
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_NE(traced[0].find("Bad record directory"), std::string::npos);
    mark = TraceRingIndex();
    EXPECT_TRUE(test::HasShape(uFileGetRecordFileName(root, "take", true), "*/take-~"));
    EXPECT_TRUE(TracedSince(mark).empty());
}

TEST_F(FoldersBundle, OnlyTheProgramsOwnTemporaryFolderIsEmptied) {
    std::string tmpl = test::MakeTempFolder("tarvo-foreign");
    ASSERT_FALSE(tmpl.empty());
    Touch(tmpl + "/users-file.txt");
    TarvoSettings.TempPath = tmpl + "/";
    uFileClearTemp();
    EXPECT_TRUE(fs::exists(tmpl + "/users-file.txt"));
    // This folder lies outside the bundle, so TearDown does not remove it.
    fs::remove_all(tmpl);

    std::string mine = uFileCreateSystemTempFolder();
    ASSERT_FALSE(mine.empty());
    // File names are appended straight to TempPath, so the folder must bring its own closing
    // slash.
    EXPECT_EQ(mine.back(), '/');
    EXPECT_EQ(fs::status(mine).permissions() & fs::perms::all, fs::perms::owner_all); // private to the user
    Touch(mine + "ours.tmp");
    TarvoSettings.TempPath = mine;
    uFileClearTemp();
    EXPECT_FALSE(fs::exists(mine + "ours.tmp"));
    fs::remove_all(mine);
}

TEST_F(FoldersBundle, ReadOnlyBundleWritesUnderTheUsersDataFolder) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // The value is copied before setenv, which may invalidate the pointer that getenv returned.
    std::string oldXdg = old ? old : "";
    ::setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
    // Nothing can be written below it; a root of this test's own, as the
    // fallback is traced once per root and process.
    TarvoSettings.ApplicationPath = "/dev/null/TarvoFolders";
    TarvoSettings.TempPath = root + "/xdg/Tarvo/Contents/Config/Temp/";
    int32_t mark = TraceRingIndex();
    EXPECT_EQ(uFileGetWritableRoot(), root + "/xdg/Tarvo");
    EXPECT_EQ(uFileGetConfigPath(), root + "/xdg/Tarvo/Contents/Config");
    uFileCreateConfigFolders();
    EXPECT_TRUE(fs::is_directory(root + "/xdg/Tarvo/Contents/Config/Cache"));
    // Paths under Config follow the writable root, while Resources, checked next, are still looked
    // up in the bundle.
    EXPECT_EQ(uFileRelativeToAbsolute("./Contents/Config/Snapshots/s.ini"),
              root + "/xdg/Tarvo/Contents/Config/Snapshots/s.ini");
    EXPECT_EQ(uFileRelativeToAbsolute("./Contents/Resources/a.png"),
              "/dev/null/TarvoFolders/Contents/Resources/a.png");
    EXPECT_EQ(TracedSince(mark).size(), 1u); // traced once
    // The pointer is only tested for null here, to tell a variable that was not set from one that
    // was set but empty.
    if (old)
        ::setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

} // namespace
