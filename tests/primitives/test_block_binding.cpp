// Binding of the block-routine table: built-in routines at start-up, the build
// chosen by the processor flags on demand, and the fall-backs when the probe or
// the build is missing. Each test runs on its own copy of the bundle's
// Frameworks folder.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/uEvtBlockRoutines.h"
#include "core/files/uFolders.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "primitives/uBlockRoutines.h"

namespace fs = std::filesystem;
using namespace tarvo;

namespace {

const fs::path kBundleFrameworks = fs::path(TARVO_TEST_BUNDLE) / "Contents" / "Frameworks";

class BindingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("tarvo-binding-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "Contents" / "Frameworks");
        TarvoSettings.ApplicationPath = root.string();
        ASSERT_TRUE(StartNewLogFile(uFileGetLogFolder()));
    }
    void TearDown() override {
        SetLoadCPUInfoProc(nullptr);
        InitVector(false);
        CloseLogFile();
        fs::remove_all(root);
    }
    void Provide(const std::vector<std::string>& files) {
        for (const auto& f : files)
            fs::copy_file(kBundleFrameworks / f, root / "Contents" / "Frameworks" / f);
    }
    std::vector<std::string> Log() {
        std::vector<std::string> lines;
        std::ifstream in(CurrentLogFileName());
        for (std::string l; std::getline(in, l);)
            lines.push_back(l.substr(l.find("] ") + 2));
        return lines;
    }
    bool LogHas(const std::string& line) {
        for (const auto& l : Log())
            if (l == line) return true;
        return false;
    }
    static int CountNative() {
        int n = 0;
#define COUNT_NATIVE(name, ret, params) n += uVector##name.get() == &uVector##name##Native;
        VEXA_BOUND(COUNT_NATIVE)
#undef COUNT_NATIVE
        return n;
    }
    // Entries bound into this test's bundle copy of that file (the exponential
    // excepted): the build is opened by its absolute path, not found elsewhere.
    int CountBoundInto(const std::string& file) const {
        int n = 0;
        const fs::path expected = root / "Contents" / "Frameworks" / file;
        auto in = [&](void* p) {
            Dl_info info{};
            return dladdr(p, &info) && info.dli_fname && fs::path(info.dli_fname) == expected;
        };
#define COUNT_BOUND(name, ret, params) n += in(reinterpret_cast<void*>(uVector##name.get()));
        VEXA_BOUND(COUNT_BOUND)
#undef COUNT_BOUND
        return n;
    }
    fs::path root;
};

TuCPUInfo Flags(bool avx512, bool avx, bool sse42) {
    TuCPUInfo f{};
    f.HW_AVX512F = avx512, f.HW_AVX = avx, f.HW_SSE42 = sse42;
    return f;
}

TEST(BindingChoice, TheFirstOfTheThreeFlagsChoosesTheBuild) {
    struct Case {
        TuCPUInfo flags;
        const char* file;
    };
    TuCPUInfo onlyAvx2{};
    onlyAvx2.HW_AVX2 = 1;
    const Case cases[] = {{Flags(true, true, true), "libvexaAVX512F.so"},
                          {Flags(true, false, false), "libvexaAVX512F.so"},
                          {Flags(false, true, true), "libvexaAVX.so"},
                          {Flags(false, false, true), "libvexaSSE42.so"},
                          {Flags(false, false, false), ""},
                          {onlyAvx2, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(VectorLibraryFileName(c.flags), c.file);
}

TEST_F(BindingTest, StartUpBindsEveryEntryToItsBuiltInRoutine) {
    InitVector(false);
    EXPECT_EQ(CountNative(), 49);
    EXPECT_FALSE(VectorLibraryLoaded());
    // Bound on purpose: one line says so, and no error.
    const auto log = Log();
    EXPECT_EQ(log, (std::vector<std::string>{"no optimization", "block routines: the built-in loops are bound"}));
    const float v[] = {-5, 1};
    EXPECT_EQ(uVectorMAXABS(v, 2), 5.0f);
}

TEST_F(BindingTest, LoadingBindsTheBuildOfThisProcessorExceptTheExponential) {
    Provide({"libcorespy.so", "libvexaSSE42.so", "libvexaAVX.so", "libvexaAVX512F.so"});
    InitVector(true);
    const std::string chosen = CurrentVectorLibraryFileName();
    ASSERT_FALSE(chosen.empty()) << "an x86-64 processor has SSE4.2 at least";
    EXPECT_TRUE(VectorLibraryLoaded());
    EXPECT_EQ(VectorLibraryFileName(CPUInfo), chosen); // chosen from the process-wide flags
    EXPECT_EQ(CountBoundInto(chosen), 48);
    EXPECT_EQ(uVectorEXP1.get(), &uVectorEXP1Native);
    EXPECT_FALSE(LogHas("no optimization"));
    EXPECT_TRUE(LogHas("  uVectorADD1 loaded"));
    EXPECT_TRUE(LogHas("  Error : Function not found use replacement function: EXP1 disabled"));
    // Logged by the bare name; opened from this bundle's copy.
    EXPECT_TRUE(LogHas("Load library : " + chosen));
    EXPECT_TRUE(LogHas(chosen + " loaded"));
    const bool avx512 = __builtin_cpu_supports("avx512f");
    EXPECT_TRUE(LogHas(avx512 ? "HW_AVX512F=true" : "HW_AVX512F=false"));

    // The same results through the table as the contract gives.
    const float v[] = {-5, 1}, rms[] = {0.5f, -0.9f, 0.4f}, mx[] = {-3, -1, -2};
    EXPECT_EQ(uVectorMAXABS(v, 2), 5.0f);
    EXPECT_EQ(uVectorMAXRMS(rms, 3), 0.9f * 0.9f);
    EXPECT_EQ(uVectorMAX(mx, 3), -1.0f);
    const float half = 2.5f;
    int32_t r = 0;
    uVectorFloat32ToInt32Round(&half, &r, 1);
    EXPECT_EQ(r, 3); // the library rounds half away from zero

    // Rebinding at start-up puts the built-in routines back.
    InitVector(false);
    EXPECT_EQ(CountNative(), 49);
    uVectorFloat32ToInt32Round(&half, &r, 1);
    EXPECT_EQ(r, 2);
}

// The choice follows the flags, whatever the processor (binding only; the
// routines are not called).
TEST_F(BindingTest, TheBuildFollowsTheProbedFlags) {
    Provide({"libvexaSSE42.so", "libvexaAVX.so", "libvexaAVX512F.so"});
    struct Case {
        TuCPUInfo (*probe)();
        const char* file;
    };
    const Case cases[] = {
        {[] { return Flags(false, true, true); }, "libvexaAVX.so"},
        {[] { return Flags(false, false, true); }, "libvexaSSE42.so"},
        {[] { return Flags(true, true, true); }, "libvexaAVX512F.so"},
        {[] { return Flags(false, false, false); }, ""},
    };
    for (const auto& c : cases) {
        SetLoadCPUInfoProc(c.probe);
        InitVector(true);
        EXPECT_EQ(CurrentVectorLibraryFileName(), c.file);
        if (*c.file) {
            EXPECT_EQ(CountBoundInto(c.file), 48) << c.file;
        } else {
            EXPECT_EQ(CountNative(), 49);
            EXPECT_EQ(Log().back(), "block routines: the built-in loops are bound");
        }
    }
}

TEST_F(BindingTest, NoOptimizationNeitherProbesNorOpensAnything) {
    Provide({"libcorespy.so", "libvexaSSE42.so", "libvexaAVX.so", "libvexaAVX512F.so"});
    TarvoSettings.noOptimization = -1;
    InitVector(true);
    TarvoSettings.noOptimization = 0;
    EXPECT_FALSE(VectorLibraryLoaded());
    EXPECT_EQ(CountNative(), 49);
    const auto log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "no optimization");
    EXPECT_FALSE(LogHas("HW_AVX512F=true") || LogHas("HW_AVX512F=false"));
}

TEST_F(BindingTest, AMissingBuildFallsBackToTheBuiltInRoutines) {
    Provide({"libcorespy.so"});
    InitVector(true);
    const std::string chosen = CurrentVectorLibraryFileName();
    ASSERT_FALSE(chosen.empty());
    EXPECT_FALSE(VectorLibraryLoaded());
    EXPECT_EQ(CountNative(), 49);
    EXPECT_TRUE(LogHas("Load library : " + chosen));
    EXPECT_TRUE(LogHas("Error : Can not load library : " + chosen));
    EXPECT_TRUE(LogHas("no optimization"));
}

TEST_F(BindingTest, AMissingProbeLeavesEveryFlagFalse) {
    InitVector(true);
    EXPECT_EQ(CurrentVectorLibraryFileName(), "");
    EXPECT_EQ(CountNative(), 49);
    const auto log = Log();
    const std::vector<std::string> expected = {
        "Load library : libcorespy.so",
        "Error : Can not load library : libcorespy.so",
        "  Error : Lib handle invalid can't load function: uGetCPUInfo",
        "HW_AVX512F=false",
        "HW_AVX=false",
        "HW_SSE42=false",
        "no optimization"};
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 7), expected);
}

} // namespace
