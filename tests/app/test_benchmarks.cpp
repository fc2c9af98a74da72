// The benchmarks: scores, the memory test's cap, short runs of every tool and
// the stress ending on Escape.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "AppTestSupport.h"
#include "app/mainform/uBenchmark.h"
#include "core/model/uGlobals.h"
#include "primitives/uBlockRoutines.h"

namespace tarvo {
namespace {

TEST(Benchmarks, ScoresAreTheReferenceOverTheTimeRoundedHalfToEven) {
    struct Case {
        double Reference, Elapsed;
        int64_t Score;
    } cases[] = {{900, 900, 100}, {900, 450, 200}, {900, 1800, 50}, {1, 40, 2}, {3, 40, 8}, {900, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(BenchmarkScore(c.Reference, c.Elapsed), c.Score) << c.Reference << "/" << c.Elapsed;
}

TEST(Benchmarks, TheMemoryTestReadsTheAvailableMemoryAndStopsAtItsCap) {
    EXPECT_EQ(AvailableMiB("MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    2048000 kB\n"),
              2000);
    EXPECT_EQ(AvailableMiB("MemTotal: 1 kB\n"), -1);
    EXPECT_EQ(AvailableMiB(nullptr), -1);
    // The cap: what was asked, within the 40,000 and the reserve the system's figure leaves.
    const struct {
        int64_t Asked, Available, Cap;
    } caps[] = {{12, 2000, 12}, {12, 1030, 6}, {12, 500, 0}, {12, -1, 12}, {50000, -1, 40000}, {0, 2000, 0}};
    for (const auto& c : caps)
        EXPECT_EQ(MemoryTestCapMiB(c.Asked, c.Available), c.Cap) << c.Asked << " of " << c.Available;
    // A small cap: every buffer is taken, written and given back.
    EXPECT_EQ(AllocateAndWriteMiB(12), 12);
    EXPECT_EQ(AllocateAndWriteMiB(0), 0);
}

TEST(Benchmarks, ShortRunsOfEveryToolFinishAndTheStressStopsOnEscape) {
    test::EnsureHeadlessApplication();
    BenchmarkMonoCore(1000000);
    BenchmarkMulti(1000000);
    std::thread escape([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        TarvoSettings.ESCPressedAsked = true;
    });
    TarvoSettings.ESCPressedAsked = true; // a press before the stress starts does not stop it
    const auto start = std::chrono::steady_clock::now();
    CpuStress(1000);
    escape.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_FALSE(TarvoSettings.ESCPressedAsked);
}

TEST(Benchmarks, TheBlockBenchmarkComparesEveryRoutineAndLeavesTheLibraryBound) {
    test::EnsureHeadlessApplication();
    const TBenchBlocTotals t = BenchBloc(100000);
    // The byte add, the 44 table rows and the pair split: every routine is bound.
    EXPECT_EQ(t.Compared, 1 + 44 + 1);
    EXPECT_GT(t.Native, 0);
    EXPECT_GT(t.Library, 0);
    // Without the library both sides run the built-in code: nothing differs.
    if (!VectorLibraryLoaded()) {
        EXPECT_EQ(t.Differed, 0);
    }
    InitVector(false);
}

} // namespace
} // namespace tarvo
