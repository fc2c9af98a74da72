/*
 * Checks how shared libraries are found, opened and bound by name, and what a caller gets when a
 * library or an entry point is absent. The fixture builds a temporary bundle and log file; a test
 * copies a library in, runs the loader and compares the log text after a marker line. The same
 * setup serves the lookup of the video libraries and the CPU probe record. The code works on
 * global state: the application path, the open log, CPUInfo, the video policy and the password
 * library's name.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/uCPUinfo.h"
#include "core/files/uDynamicLibraries.h"
#include "core/files/uFFmpegLibraries.h"
#include "core/files/uFolders.h"
#include "core/files/uPasswordHash.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "temp_tree.h"

namespace fs = std::filesystem;
using namespace tarvo;

namespace {

using TAdd = int (*)(int, int);
// Returns the plain sum, 3 for 1 and 2, where the test library's function returns 1003, so a
// result shows which of the two was bound.
int BuiltInAdd(int a, int b) {
    return a + b;
}

// A temporary bundle with a log file, so that the loader's lines can be read back.
class DynLib : public ::testing::Test {
  protected:
    void SetUp() override {
        root = test::MakeTempFolder("tarvo-dynlib");
        ASSERT_FALSE(root.empty());
        oldRoot = TarvoSettings.ApplicationPath;
        // The path must point at the temporary bundle before anything is loaded, because bare
        // library names are resolved under its Contents/Frameworks folder.
        TarvoSettings.ApplicationPath = root;
        fs::create_directories(root + "/Contents/Frameworks");
        ASSERT_TRUE(StartNewLogFile(uFileGetLogFolder()));
        TraceLog("test start", false);
    }
    void TearDown() override {
        // The log is closed before its folder is removed, and the old path is put back so that
        // later tests do not look in a deleted bundle.
        CloseLogFile();
        TarvoSettings.ApplicationPath = oldRoot;
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Log texts after the "test start" line, without their time of day.
    std::vector<std::string> Logged() const {
        std::ifstream in(CurrentLogFileName());
        std::vector<std::string> lines;
        bool started = false;
        for (std::string l; std::getline(in, l);) {
            // The time prefix "[hh:mm:ss] " is 11 characters long; a line no longer than that is
            // kept whole.
            std::string text = l.size() > 11 ? l.substr(11) : l;
            // Testing the flag before updating it keeps the marker line itself out of the result.
            if (started) lines.push_back(text);
            started = started || text == "test start";
        }
        return lines;
    }
    void Bundle(const std::string& asName) {
        fs::copy_file(TARVO_TEST_DYNLIB, root + "/Contents/Frameworks/" + asName);
    }
    std::string root, oldRoot;
};

TEST_F(DynLib, LoadsByPathAndBindsEntryPointsByName) {
    TLibHandle h = LoadDynamicLibrary(TARVO_TEST_DYNLIB);
    ASSERT_NE(h, nullptr);
    TAdd add = GetLibraryFunctionAs<TAdd>("tarvo_test_add", &BuiltInAdd, h);
    ASSERT_NE(add, &BuiltInAdd);
    EXPECT_EQ(add(1, 2), 1003);
    // With a replacement given, a missing name yields a callable pointer; without one, the next
    // line yields null, which the caller has to check.
    EXPECT_EQ(GetLibraryFunctionAs<TAdd>("tarvo_missing", &BuiltInAdd, h), &BuiltInAdd);
    EXPECT_EQ(GetLibraryFunction("tarvo_missing", h), nullptr);
    EXPECT_EQ(Logged(), (std::vector<std::string>{
                            "Load library : " + std::string(TARVO_TEST_DYNLIB),
                            std::string(TARVO_TEST_DYNLIB) + " loaded",
                            "  tarvo_test_add loaded",
                            "  Error : Function not found use replacement function: tarvo_missing",
                            "  Error : Function not found: tarvo_missing",
                        }));
    FreeDynamicLibrary(h);
    FreeDynamicLibrary(nullptr);
}

TEST_F(DynLib, BareNamesComeFromTheBundleOnly) {
    Bundle("libtarvo_fx.so");
    TLibHandle h = LoadDynamicLibrary("libtarvo_fx.so");
    ASSERT_NE(h, nullptr);
    EXPECT_NE(GetLibraryFunction("tarvo_test_add", h), nullptr);
    EXPECT_EQ(ResolveLibraryPath("libtarvo_fx.so"), root + "/Contents/Frameworks/libtarvo_fx.so");

    // Not in the bundle and not a named system library: the loader's search
    // path is never consulted, whatever it would find.
    EXPECT_EQ(LoadDynamicLibrary("libc.so.6"), nullptr);
    EXPECT_EQ(LoadDynamicLibrary("Frameworks/libtarvo_fx.so"), nullptr); // relative with folders
    auto lines = Logged();
    // The successful load and lookup log three lines and the two failures two lines each, which
    // makes seven; the last four are compared.
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - 4, lines.end()),
        (std::vector<std::string>{"Load library : libc.so.6", "Error : Can not load library : libc.so.6",
                                  "Load library : Frameworks/libtarvo_fx.so",
                                  "Error : Can not load library : Frameworks/libtarvo_fx.so"}));
}

TEST_F(DynLib, MissingLibraryFallsBackToTheReplacement) {
    TLibHandle h = LoadDynamicLibrary("libnothere.so");
    EXPECT_EQ(h, nullptr);
    TAdd add = GetLibraryFunctionAs<TAdd>("tarvo_test_add", &BuiltInAdd, h);
    EXPECT_EQ(add, &BuiltInAdd);
    EXPECT_EQ(GetLibraryFunction("tarvo_test_add", h), nullptr);
    EXPECT_EQ(LoadDynamicLibrary("/no/such/folder/libx.so"), nullptr);
    auto lines = Logged();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{
                  "Load library : libnothere.so", "Error : Can not load library : libnothere.so",
                  "  Error : Lib handle invalid use replacement function: tarvo_test_add",
                  "  Error : Lib handle invalid can't load function: tarvo_test_add"}));
    EXPECT_EQ(lines[4], "Load library : /no/such/folder/libx.so");
    EXPECT_EQ(lines[5], "Error : Can not load library : /no/such/folder/libx.so");
}

TEST(PasswordLibrary, WithoutTheLibraryNoPasswordIsSetOrMatchedAndTheErrorNamesIt) {
    // Renaming fails once the library is bound in this process, and then its absence can not be
    // simulated.
    if (!SodiumLibrary().SetName("libsodium-absent.so.23"))
        GTEST_SKIP() << "libsodium is bound in this process";
    EXPECT_EQ(HashPassword("secret"), "");
    // A hash made elsewhere is still recognised as one, but never matches.
    const std::string stored = "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$aGFzaA";
    // Recognition goes by the text of the hash and works without the library, while matching needs
    // the library and so fails.
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_FALSE(PasswordMatches(stored, "secret"));
    EXPECT_EQ(SodiumLibrary().Error(),
              "libsodium-absent.so.23 could not be opened: passwords can not be set or checked");
}

TEST(DynLibNames, OnlyTheNamedSystemLibrariesGoToTheSystemLoader) {
    // The part before ".so" has to match a known name in full: libfftw3f passes, libfftw3x and
    // libsndfilex do not. The version may be left out, as libndi.so shows, but a folder in front
    // or a missing ".so" is refused. libcorespy is refused too, so the CPU probe has to come from
    // the bundle.
    struct {
        const char* name;
        bool system;
    } cases[] = {
        {"libavcodec.so.59", true}, {"libavutil.so.57", true},       {"libswscale.so.6", true},
        {"libSDL2-2.0.so.0", true}, {"libhidapi-hidraw.so.0", true}, {"libtbbmalloc.so.2", true},
        {"libsndfile.so.1", true},  {"libsndfilex.so.1", false},     {"libmosquitto.so.1", true},
        {"libsodium.so.23", true},  {"libfftw3.so.3", true},         {"libfftw3f.so.3", true},
        {"libmodbus.so.5", true},   {"libltc.so.11", true},          {"libudev.so.1", true},
        {"libfftw3x.so.3", false},  {"libavcodecx.so", false},       {"libevil.so", false},
        {"/usr/lib/libavcodec.so.59", false}, {"libSDL2", false},    {"libcorespy.so", false},
        {"libndi.so.6", true},      {"libndi.so", true},             {"libndix.so.6", false},
    };
    for (auto c : cases)
        EXPECT_EQ(IsSystemLibrarySoname(c.name), c.system) << c.name;
}

TEST_F(DynLib, TheVideoLibrariesAreFoundAtStartAndOpenOnFirstUse) {
    // Found where the loader looks, without opening anything.
    fs::create_directories(root + "/libs");
    std::ofstream(root + "/libs/libtarvo-found.so.1") << "x";
    const char* old = std::getenv("LD_LIBRARY_PATH");
    // The value is copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string oldPath = old ? old : "";
    // The first folder is not expected to exist, so the file is found when the search goes on to
    // the second entry.
    setenv("LD_LIBRARY_PATH", ("/nowhere:" + root + "/libs").c_str(), 1);
    struct {
        const char* soname;
        bool found;
    } cases[] = {{"libc.so.6", true},          {"libtarvo-found.so.1", true}, {"libtarvo-none.so.1", false},
                 {"../libs/libc.so.6", false}, {"", false}};
    for (auto c : cases)
        EXPECT_EQ(DynamicLoaderFinds(c.soname), c.found) << c.soname;
    if (old)
        setenv("LD_LIBRARY_PATH", oldPath.c_str(), 1);
    else
        unsetenv("LD_LIBRARY_PATH");

    // The start-up's finding agrees with the opening that follows.
    const bool found = FindFFmpegLibraries();
    EXPECT_EQ(VideoPolicy.VideoFFMPEGLoaded.IsOn(), found);
    if (found) {
        // RTLD_NOLOAD returns a handle just for a library already in the process, so null shows
        // that finding it did not open it.
        EXPECT_EQ(::dlopen(AVCodecSonames[0], RTLD_LAZY | RTLD_NOLOAD), nullptr);
    }
    EXPECT_EQ(LoadFFmpegLibraries(), found);
    EXPECT_EQ(VideoPolicy.VideoFFMPEGLoaded.IsOn(), found);
}

TEST_F(DynLib, CPUProbeMissingLeavesEveryFlagFalse) {
    // Bytes of 0xFF make a flag that the failed probe left untouched show up as a mismatch.
    std::memset(&CPUInfo, 0xFF, sizeof CPUInfo);
    LoadCPUInfo();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&CPUInfo);
    for (size_t i = 0; i < sizeof CPUInfo; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    auto lines = Logged();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"HW_AVX512F=false", "HW_AVX=false", "HW_SSE42=false"}));
}

TEST_F(DynLib, CPUProbeRecordIsReadByteForByte) {
    // The probe's record is checked as raw bytes, so these offsets are part of the agreement with
    // the library; a field inserted or resized would shift the flags behind it.
    static_assert(offsetof(TuCPUInfo, HW_SSE42) == 13 && offsetof(TuCPUInfo, HW_AVX) == 17 &&
                  offsetof(TuCPUInfo, HW_AVX512F) == 22 && offsetof(TuCPUInfo, HW_AVX512VBMI) == 30);
    Bundle(CPUProbeLibraryName);
    LoadCPUInfo();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&CPUInfo);
    // Byte 22 stays 0, so AVX512F is logged as false although byte 30, AVX512VBMI, is set: one
    // flag is not derived from another.
    for (size_t i = 0; i < sizeof CPUInfo; ++i)
        EXPECT_EQ(bytes[i], (i == 0 || i == 13 || i == 17 || i == 30) ? 1 : 0) << i;
    auto lines = Logged();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"HW_AVX512F=false", "HW_AVX=true", "HW_SSE42=true"}));
    EXPECT_EQ(lines[0], "Load library : libcorespy.so");
    EXPECT_EQ(lines[2], "  uGetCPUInfo loaded");
}

} // namespace
