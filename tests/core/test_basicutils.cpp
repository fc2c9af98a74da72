/*
 * Checks the basic helpers against fixed tables, the kernel's memory figures and real child
 * processes. Table-driven tests compare exact results, while those for memory, time and random
 * draws allow a tolerance. The launcher fixture collects error traces in a guarded global list and
 * gives each test its own temporary folder, so a test can read both what was reported and what a
 * started program wrote. Trace hooks, main-thread hooks and the decimal separator are
 * process-wide, so tests that change them set them to their defaults before ending.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/base/uBasicUtils.h"
#include "core/base/uSmallRandom.h"
#include "core/files/uProcesses.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uEVT.h"
#include "core/model/uGeometry.h"
#include "temp_tree.h"

namespace fs = std::filesystem;
using namespace tarvo;

// Expected values computed independently (reference CRC-32 table and FNV steps
// in another language), not with this code.
TEST(BasicUtils, CRC32BufferFoldsExactlyTheCountedBytes) {
    struct Case {
        std::string bytes; // the counted bytes, then a byte past them that must not count
        int32_t count;
        uint64_t expected;
    };
    // The two 123456789 rows differ only in the byte past the count and must give the same result.
    // Counts of 0 and -1 both give 0, so a negative count reads nothing.
    const Case cases[] = {
        {std::string("\x5a", 1), 0, 0},
        {std::string("123456789\xff", 10), 9, 0x2DFD2D88u},
        {std::string("123456789\x00", 10), 9, 0x2DFD2D88u},
        {std::string("chunk data\x01", 11), 10, 3440887905u},
        {std::string("\0", 1), -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CRC32Buffer(c.bytes.data(), c.count), c.expected) << c.bytes;
    // The table is the usual CRC-32 one: with its customary start and final
    // inversion the loop gives the standard check value.
    EXPECT_EQ(CRC32Continue(0xFFFFFFFFu, "123456789", 9) ^ 0xFFFFFFFFu, 0xCBF43926u);
    EXPECT_EQ(CRC32Bytes("123456789", 9), CRC32Buffer("123456789", 9));
}

TEST(BasicUtils, HashesAreTheSixtyBitWideFnvSteps) {
    struct Case {
        std::string text;
        int64_t hash;
        std::string tag;
    };
    // The tag is the low 32 bits of the hash in hexadecimal. For "k1967444" those bits are 3705,
    // which is 0xE79, so the tag is padded to "#0E79" and not to eight digits.
    const Case cases[] = {
        {"", 2166136261, "#811C9DC5"},
        {"a", 36342608335481132, "#E40C292C"},
        {"Hello", 1152786861498577227, "#F55C314B"},
        {"global array 1", 992095503625509632, "#ACDC5B00"},
        {"\xc3\xa9", 36342606322166852, "#6C0B6C44"},          // e acute: low byte of U+00E9
        {"\xe2\x82\xacuro", 156440459981991157, "#FDB9ACF5"},  // euro sign: low byte of U+20AC
        {"\xf0\x9f\x98\x80", 322387051216698040, "#A3F4FAB8"}, // outside the BMP: two surrogates
        {"k1967444", 571660829997403769, "#0E79"},             // at least four digits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HashText(c.text), c.hash) << c.text;
        EXPECT_EQ(HashTextToStr(c.text), std::to_string(c.hash)) << c.text;
        EXPECT_EQ(HashTextToHexTag(c.text), c.tag) << c.text;
    }
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(HashBuffer(bytes, 3), 439114545811634091);
    EXPECT_EQ(HashBuffer(bytes, 0), 2166136261);
    // A negative length counts as an empty buffer and leaves the start value.
    EXPECT_EQ(HashBufferToStr(bytes, -5), "2166136261");
    // Each step shifts the hash left by two bits and folds in the next byte: 1, then 4 ^ 2 = 6,
    // then 24 ^ 3 = 27.
    EXPECT_EQ(RotateXorHash(bytes, 3), ((1u << 4) ^ (2u << 2) ^ 3u));
}

TEST(BasicUtils, NumberTexts) {
    EXPECT_EQ(GetFloatFormat(0), "%.0f");
    EXPECT_EQ(GetFloatFormat(5), "%.5f");
    // Only 0 to 5 decimals get a fixed format here. Both 6 and -1 give "%g", which reads back as
    // 6, so -1 does not survive the round trip.
    EXPECT_EQ(GetFloatFormat(6), "%g");
    EXPECT_EQ(GetFloatFormat(-1), "%g");
    EXPECT_EQ(GetFloatFormatDecimals("%.3f"), 3);
    EXPECT_EQ(GetFloatFormatDecimals("%g"), 6);

    // Failed conversions give 0, the same as the text "0", so isInt is what tells the two apart.
    struct IntCase {
        std::string text;
        int64_t safe;
        int32_t fast;
        bool isInt;
    };
    // StrToIntFast must reject what does not fit 32 bits rather than cut it. INT64_MAX shows this,
    // since its low 32 bits would read as -1; 4294967296 alone could not, as its low 32 bits are
    // zero. Sixteen hexadecimal F digits are taken as the bit pattern of -1, which fits both
    // widths.
    const IntCase ints[] = {
        {"", 0, 0, false},
        {"0", 0, 0, true},
        {"7", 7, 7, true},
        {"x", 0, 0, false},
        {"42", 42, 42, true},
        {"-12", -12, -12, true},
        {"$FF", 255, 255, true},
        {"0x10", 16, 16, true},
        {"12a", 0, 0, false},
        {"9223372036854775807", INT64_MAX, 0, true},
        {"9223372036854775808", 0, 0, false},
        {"4294967296", 4294967296, 0, true},
        // Hexadecimal only after "$" or "0x"; leading zeros may pass 16 digits.
        {"x10", 0, 0, false},
        {"$00000000000000000FF", 255, 255, true},
        {"$FFFFFFFFFFFFFFFF", -1, -1, true},
        {"$1FFFFFFFFFFFFFFFF", 0, 0, false},
    };
    for (const IntCase& c : ints) {
        EXPECT_EQ(StrToIntSafe(c.text), c.safe) << c.text;
        EXPECT_EQ(StrToIntFast(c.text), c.fast) << c.text;
        EXPECT_EQ(IsIntegerText(c.text), c.isInt) << c.text;
    }

    struct FloatCase {
        char separator;
        std::string text;
        double value;
        bool isFloat;
    };
    // A point and a comma are both accepted whichever separator is set. The values are exact in
    // binary, so they can be compared without a tolerance.
    const FloatCase floats[] = {
        {'.', "1,5", 1.5, true},  {',', "1.5", 1.5, true},       {'.', "1.5", 1.5, true},
        {'.', "abc", 0, false},   {'.', "-2.25e3", -2250, true}, {'.', "", 0, false},
        {'.', "1.5.2", 0, false},
    };
    for (const FloatCase& c : floats) {
        SetFormatDecimalSeparator(c.separator);
        EXPECT_EQ(StrToFloatSafe(c.text), c.value) << c.separator << " " << c.text;
        EXPECT_EQ(IsFloatText(c.text), c.isFloat) << c.separator << " " << c.text;
    }
    // The separator is global. The checks above are non-fatal, so this line is reached even when a
    // row fails.
    SetFormatDecimalSeparator('.');

    // Seven significant digits are kept: 12345678 needs eight, so it is rounded to 1.234568 and
    // takes an exponent. Small values switch to an exponent between 0.0001 and 0.00001.
    const std::pair<double, std::string> general7[] = {
        {0, "0"},
        {1.5, "1.5"},
        {-2.25, "-2.25"},
        {100, "100"},
        {1234567, "1234567"},
        {12345678, "1.234568E7"},
        {3.14159265, "3.141593"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1e20, "1E20"},
    };
    for (auto& [v, text] : general7)
        EXPECT_EQ(FloatToStr7(v), text) << v;

    // Leading zero bytes are dropped, but one group of eight bits remains even for 0.
    EXPECT_EQ(IntToBinaryText(0), "00000000");
    EXPECT_EQ(IntToBinaryText(5), "00000101");
    EXPECT_EQ(IntToBinaryText(256), "00000001 00000000");
    EXPECT_EQ(IntToBinaryText(65536), "00000001 00000000 00000000");
    EXPECT_EQ(IntToBinaryText(0x80000000u), "10000000 00000000 00000000 00000000");
}

TEST(BasicUtils, GeometryScreenAndAddresses) {
    EXPECT_EQ(RoundRectFromXYWH(0.5f, 1.5f, 2.0f, 2.0f), (TRectF{0, 2, 2, 4})); // halves to even
    EXPECT_EQ(RectFromXYWH(1, 2, 3, 4), (TRectF{1, 2, 4, 6}));
    // The right and bottom edges belong to the rectangle, so its corner point is inside.
    EXPECT_TRUE(PointInRectF({4, 6}, TRectF{1, 2, 4, 6}));
    EXPECT_FALSE(PointInRectF({4.01f, 6}, TRectF{1, 2, 4, 6}));
    EXPECT_EQ(GetToolButtonPos(1), 2.0f);
    EXPECT_EQ(GetToolButtonPos(3), 32.0f);
    EXPECT_EQ(GetScreenSize().X, 1280.0f);
    EXPECT_EQ(GetScreenSize().Y, 720.0f);
    EXPECT_EQ(RoundPointF(TPointF{2.5f, -1.5f}).X, 2.0f);
    EXPECT_EQ(RoundedPointF(3.5f, 0.4f).X, 4.0f);
    EXPECT_EQ(GetScreenScale(), 1.0f);
    // The factor does not grow steadily with the width: 1919, 2561 and 4001 fall back to 1
    // although narrower or neighbouring widths give more. Replacing the rule with one rising
    // threshold would break these rows.
    for (auto [w, f] : std::vector<std::pair<int, int>>{{1919, 1},
                                                        {1920, 2},
                                                        {2560, 2},
                                                        {2561, 1},
                                                        {2880, 3},
                                                        {3840, 4},
                                                        {4001, 1},
                                                        {5000, 4},
                                                        {7680, 4}})
        EXPECT_EQ(GetDisplayScaleFactor(w), f) << w;
    for (auto [a, m] : std::vector<std::pair<std::string, bool>>{{"239.255.255.255", true},
                                                                 {"224.0.0.0", true},
                                                                 {"239.3.0.0", true},
                                                                 {"240.0.0.1", false},
                                                                 {"23.1.2.3", false},
                                                                 {"224.1.2", false},
                                                                 {"224.1.2.256", false},
                                                                 {"not an address", false}})
        EXPECT_EQ(IsMulticastAddress(a), m) << a;
    EXPECT_EQ(GetDateTimeStamp("", true).size(), 10u);
}

// The figure is read again at each call: it follows memory taken and touched
// since the last one, and matches the kernel's own count.
TEST(BasicUtils, UsedMemoryFollowsTheResidentSetAtEachCall) {
    // The second number in statm is the resident set in pages; times the page size and divided by
    // 2^30 it gives GiB, the unit GetUsedMemoryGB must match.
    auto resident = [] {
        std::ifstream in("/proc/self/statm");
        unsigned long long size = 0, pages = 0;
        in >> size >> pages;
        return double(pages) * double(sysconf(_SC_PAGESIZE)) / 1073741824.0;
    };
    const float before = GetUsedMemoryGB();
    ASSERT_GT(before, 0.f);
    EXPECT_NEAR(before, resident(), 0.01);
    // 128 MiB is 0.125 GiB, the growth expected below.
    constexpr size_t Bytes = size_t(128) << 20;
    std::vector<char> block(Bytes, 1); // touched: resident
    const float after = GetUsedMemoryGB();
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // The sanitizers' shadow memory comes resident with the block, several times its size.
    EXPECT_GT(after - before, 0.1f);
#else
    EXPECT_NEAR(after - before, 0.125, 0.03);
#endif
    EXPECT_NEAR(after, resident(), 0.01);
    // clear alone keeps the capacity; shrink_to_fit is what lets go of the memory. With glibc a
    // block this large has its own mapping, so freeing it lowers the resident set at once.
    block.clear();
    block.shrink_to_fit();
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer keeps freed blocks back in its quarantine: the set need not shrink.
    EXPECT_NEAR(GetUsedMemoryGB(), resident(), 0.01);
#else
    EXPECT_LT(GetUsedMemoryGB(), after - 0.1f);
#endif
}

// What free keeps: a worker's heap with 32 MiB of small blocks freed but the
// last one, which holds the heap's end. Giving back returns those pages, in
// that thread's heap and below the block still in use, and the block keeps
// what it holds.
TEST(BasicUtils, FreedHeapPagesGoBackToTheSystem) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the sanitizers' allocator keeps its own pages";
#else
    auto residentMiB = [] {
        std::ifstream in("/proc/self/statm");
        unsigned long long size = 0, pages = 0;
        in >> size >> pages;
        return double(pages) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
    };
    // Written by the worker and read only after join, so they need no lock.
    double kept = 0, given = 0;
    std::thread([&] {
        std::vector<char*> blocks;
        for (int i = 0; i < 32 * 1024; ++i) {
            // Blocks this small come from the heap, not from mappings of their own, which free
            // would return by itself. Filling them makes their pages resident.
            blocks.push_back(static_cast<char*>(std::malloc(1000)));
            std::memset(blocks.back(), 7, 1000);
        }
        char* last = blocks.back();
        // The last block is taken out of the list so that the loop does not free it. Still in use
        // at the heap's end, it keeps free from trimming the pages below it.
        blocks.pop_back();
        for (char* b : blocks)
            std::free(b);
        // Measured after the frees, so the difference from the next reading is due to the
        // give-back alone.
        kept = residentMiB();
        GiveBackFreedHeapMemory();
        given = residentMiB();
        EXPECT_EQ(last[0], 7);
        EXPECT_EQ(last[999], 7);
        std::free(last);
    }).join();
    // 32768 blocks of 1000 bytes are about 31 MiB; the limit of 24 leaves room for pages that
    // stay.
    EXPECT_GT(kept - given, 24.0) << kept << " MiB before, " << given << " after";
#endif
}

TEST(BasicUtils, ClockIsMonotonicMilliseconds) {
    double a = GetElapsedMs();
    usleep(20000);
    double b = GetElapsedMs();
    // The sleep is 20 ms; one millisecond of slack covers rounding.
    EXPECT_GE(b - a, 19.0);
    // Ticks run at 10000 to the millisecond. The two clocks are read one after the other, hence
    // the wide tolerance.
    EXPECT_NEAR(GetElapsedTicks() / 10000.0, GetElapsedMs(), 1000.0);
}

namespace {

std::mutex gErrorsGuard;
std::vector<std::string> gErrors;
// Takes the lock because a trace may arrive from a thread other than the one reading the list.
void CollectError(const std::string& text) {
    std::lock_guard<std::mutex> g(gErrorsGuard);
    gErrors.push_back(text);
}

// Fixture that starts with an empty error list, a collecting error hook and a fresh folder, and
// removes the folder with its contents afterwards.
class LauncherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gErrors.clear();
        TTraceHooks h;
        h.AddToErrors = CollectError;
        SetTraceHooks(h);
        dir = test::MakeTempFolder("tarvo-launch");
        // A fatal failure in SetUp keeps the test body from running with an empty path.
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        SetTraceHooks(TTraceHooks{});
        fs::remove_all(dir);
    }
    // Joins the messages without a separator, so tests look for fragments in the result instead of
    // comparing whole texts.
    std::string Errors() {
        std::lock_guard<std::mutex> g(gErrorsGuard);
        std::string all;
        for (auto& e : gErrors)
            all += e;
        return all;
    }
    fs::path dir;
};


TEST_F(LauncherTest, MissingProgramAndNonZeroExitAreReported) {
    const std::string missing = (dir / "missing-program").string();
    EXPECT_FALSE(ExecuteProcessAndWait2(nullptr, missing, "a", "b", "", 10, nullptr));
    EXPECT_NE(Errors().find("PROC:ExecuteProcessAndWait2"), std::string::npos) << Errors();
    EXPECT_NE(Errors().find(missing), std::string::npos);
    EXPECT_NE(Errors().find("cannot start"), std::string::npos);

    // Emptied between steps, so that the next search cannot be satisfied by an earlier message.
    gErrors.clear();
    // The shell itself starts without trouble; the false result comes from its exit code of 3.
    EXPECT_FALSE(ExecuteProcessAndWait3(nullptr, "/bin/sh", "-c", "exit 3", "", "", 10, nullptr));
    EXPECT_NE(Errors().find("exit code 3"), std::string::npos) << Errors();

    gErrors.clear();
    // The launcher that does not wait must also report a failed start through its own return
    // value.
    EXPECT_FALSE(ExecuteProcess3(nullptr, missing, "-device", "1", ""));
    EXPECT_NE(Errors().find("PROC:ExecuteProcess3"), std::string::npos) << Errors();

    EXPECT_TRUE(ExecuteProcess3(nullptr, "/bin/true", "", "", ""));
}

TEST_F(LauncherTest, ArgumentsReachTheProgramVerbatimWithoutAShell) {
    // Blanks, quotes and shell syntax stay inside one argument; empty ones stay.
    const std::string out = (dir / "args").string();
    // After -c and the script, the shell takes the next argument as $0, here the output file, and
    // the rest as "$@". printf repeats its format for each of them, so the empty argument shows up
    // as two bars in a row.
    const std::string script = "printf '%s|' \"$@\" > \"$0\"";
    EXPECT_TRUE(ExecuteProcessAndWait8(nullptr, "/bin/sh", "-c", script, out, "a b", "$(echo x);y", "", "'q'",
                                       "z", "", 10, nullptr))
        << Errors();
    std::ifstream in(out);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "a b|$(echo x);y||'q'|z|");
}

TEST_F(LauncherTest, WaitingLauncherTicksWhileTheProgramRuns) {
    // The program waits for a file that only the tick creates.
    const std::string flag = (dir / "flag").string();
    std::atomic<int> ticks{0};
    // The program can end only if the tick is called during the wait; a launcher that ticked after
    // the exit would never see a successful run.
    EXPECT_TRUE(ExecuteProcessAndWait3(nullptr, "/bin/sh", "-c", "while [ ! -e \"$0\" ]; do sleep 0.01; done",
                                       flag, "", 5,
                                       [&] {
                                           // The file is made on the first tick only, and the
                                           // temporary stream closes it at the end of the
                                           // statement.
                                           if (ticks++ == 0) std::ofstream(flag) << "x";
                                       }))
        << Errors();
    EXPECT_GE(ticks.load(), 1);
}

std::atomic<int> gHandled{0}, gForwarded{0};

TEST_F(LauncherTest, ProcessMessagesRunsPendingEventsOnTheMainThreadOnly) {
    // Counted from zero in every run (--gtest_repeat runs it again in this process).
    gHandled = 0;
    gForwarded = 0;
    ProcessMessages(); // no application object yet: nothing happens
    TMainThreadHooks h;
    h.ApplicationExists = [] { return true; };
    h.HandlePendingEvents = [] {
        // ProcessMessages catches what the handler throws, so a call on the wrong thread shows up
        // as a missing count in gHandled.
        if (!IsMainThread()) throw std::runtime_error("events handled off the main thread");
        ++gHandled;
    };
    // Stands in for the application's hand-over: runs the work on the main thread.
    static std::function<void()> pending;
    // Static so that the hook below can reach it without a capture; emptied because it outlives a
    // repeated run.
    pending = nullptr;
    // Only stores the work and returns, so the worker's ProcessMessages can finish and the test
    // can run the work later on the main thread.
    h.RunOnMainThreadAndWait = [](const std::function<void()>& work) {
        ++gForwarded;
        pending = work;
    };
    SetMainThreadHooks(h);
    EXPECT_TRUE(IsMainThread());
    // On the main thread the events are handled directly, without the hand-over.
    ProcessMessages();
    EXPECT_EQ(gHandled.load(), 1);
    std::thread([] {
        EXPECT_FALSE(IsMainThread());
        ProcessMessages();
    }).join();
    EXPECT_EQ(gForwarded.load(), 1);
    // Fatal, because calling an empty std::function would throw.
    ASSERT_TRUE(pending);
    pending();
    // One direct call and one forwarded call make two; the worker itself handled nothing.
    EXPECT_EQ(gHandled.load(), 2);

    h.HandlePendingEvents = [] { throw std::runtime_error("paint failed"); };
    SetMainThreadHooks(h);
    // An exception from the handler must end up in the error trace and not reach the caller.
    EXPECT_NO_THROW(ProcessMessages());
    EXPECT_NE(Errors().find("PROC:ProcessMessages"), std::string::npos) << Errors();
    // TearDown resets only the trace hooks; left in place, the throwing handler would still be
    // active in later tests.
    SetMainThreadHooks(TMainThreadHooks{});
}

// The small generator draws the published splitmix64 sequence and works with
// the standard distributions; ids drawn on several threads at once, each
// thread with its own generator, do not meet.
TEST(BasicUtils, SmallRandomDrawsAndIdsOnSeveralThreads) {
    TSmallRandom g(0);
    EXPECT_EQ(g(), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(g(), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(g(), 0x06C45D188009454Full);
    TSmallRandom r(SmallRandomSeed());
    int counts[10] = {};
    std::uniform_int_distribution<int> digit(0, 9);
    for (int i = 0; i < 10000; ++i)
        ++counts[digit(r)];
    // With 10000 draws each digit is expected 1000 times with a standard deviation of 30, so 150
    // is five deviations and a random seed hardly ever fails.
    for (int c : counts)
        EXPECT_NEAR(c, 1000, 150);
    // Sized before the threads start, so the references they hold stay valid, and each thread
    // fills its own list without a lock.
    std::vector<std::vector<int64_t>> drawn(4);
    std::vector<std::thread> threads;
    for (auto& ids : drawn)
        threads.emplace_back([&ids] {
            for (int i = 0; i < 2000; ++i)
                ids.push_back(NewRandomId());
        });
    for (auto& t : threads)
        t.join();
    std::set<int64_t> all;
    for (const auto& ids : drawn)
        all.insert(ids.begin(), ids.end());
    // Four threads draw 2000 ids each; the set drops duplicates, so a single repeated id would
    // make it smaller than 8000.
    EXPECT_EQ(all.size(), 8000u);
}

} // namespace
