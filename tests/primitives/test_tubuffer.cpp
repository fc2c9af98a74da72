/*
 * Exercises a ring of float samples with separate read and write positions, and its second use as
 * a sliding window that keeps the newest samples contiguous. The tests set positions and read the
 * storage directly, so they pin the layout in memory as well as the values returned. Refused sizes
 * and clamped blocks are looked up in a real log file, which the fixture opens in a temporary
 * folder before each test and removes afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "core/files/uFolders.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "primitives/TuBuffer.h"
#include "primitives/uBlockRoutines.h"

namespace fs = std::filesystem;
using namespace tarvo;

namespace {

class TuBufferTest : public ::testing::Test {
  protected:
    // The process id keeps test processes running side by side out of each other's folder. The
    // application path is set before the log folder is asked for, and a log that cannot be opened
    // stops the test here.
    void SetUp() override {
        root = fs::temp_directory_path() / ("tarvo-buffer-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        TarvoSettings.ApplicationPath = root.string();
        ASSERT_TRUE(StartNewLogFile(uFileGetLogFolder()));
        InitVector(false);
    }
    void TearDown() override {
        // The log is closed before its folder is deleted, as some platforms refuse to remove an
        // open file.
        CloseLogFile();
        fs::remove_all(root);
    }
    // Reads the log from disk while it is still open for writing, so it finds a message only if
    // the logger has already passed it on to the file.
    bool LogHas(const std::string& text) {
        std::ifstream in(CurrentLogFileName());
        for (std::string l; std::getline(in, l);)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    static std::vector<float> Ramp(int32_t n, float from) {
        std::vector<float> v(static_cast<size_t>(n));
        std::iota(v.begin(), v.end(), from);
        return v;
    }
    fs::path root;
};

TEST_F(TuBufferTest, CountIsTheDistanceFromReadToWriteAndAFullRingReadsEmpty) {
    TuBuffer b(8, 4);
    EXPECT_EQ(b.count(), 0);
    for (int i = 0; i < 3; ++i)
        b.putData(static_cast<float>(i));
    EXPECT_EQ(b.count(), 3);
    EXPECT_EQ(b.getData(), 0.0f);
    EXPECT_EQ(b.count(), 2);
    // The write position goes from 3 over the end to 10 - 8 = 2. Nine samples have not been read
    // by now, but the count is the distance from 1 to 2, so it cannot tell 9 from 1.
    for (int i = 0; i < 7; ++i)
        b.putData(1);
    EXPECT_EQ(b.writePos, 2);
    EXPECT_EQ(b.count(), 1); // wrapped: negative distance plus the size
    b.Clear();
    // Eight writes bring the write position back to where the read position stands, which looks
    // the same as an empty ring.
    for (int i = 0; i < 8; ++i)
        b.putData(1);
    EXPECT_EQ(b.count(), 0);
}

// Runs that stay before the end are one block move; runs that reach or cross
// it go sample by sample and wrap.
TEST_F(TuBufferTest, ArrayTransfersWrapAtTheEnd) {
    struct Case {
        int32_t writePos, count;
        std::vector<float> expected; // storage after writing 100, 101, ...
        int32_t writePosAfter;
    };
    const Case cases[] = {
        {6, 4, {102, 103, 0, 0, 0, 0, 100, 101}, 2},
        {4, 4, {0, 0, 0, 0, 100, 101, 102, 103}, 0},
        {0, 3, {100, 101, 102, 0, 0, 0, 0, 0}, 3},
        {0, 7, {100, 101, 102, 103, 104, 105, 106, 0}, 7},
        {5, 11, {103, 104, 105, 106, 107, 108, 109, 110}, 0}, // longer than the ring: the last 8 stay
    };
    for (const auto& c : cases) {
        TuBuffer b(8, 4);
        b.Erase();
        // The start position is set by hand. In the first case, four samples from index 6 fill 6
        // and 7 and go on at 0 and 1, leaving the write position at 2.
        b.writePos = c.writePos;
        const auto data = Ramp(c.count, 100);
        b.putArrayIncrement(data.data(), c.count);
        EXPECT_EQ(b.FBuffer, c.expected) << c.writePos << "+" << c.count;
        EXPECT_EQ(b.writePos, c.writePosAfter);

        // Reading the same run back from the same position gives the newest samples.
        std::vector<float> back(static_cast<size_t>(c.count));
        b.readPos = c.writePos;
        b.getArrayIncrement(back.data(), c.count);
        EXPECT_EQ(b.readPos, c.writePosAfter);
        // With 11 samples in a ring of 8 the first three are already overwritten, so only the read
        // position is compared for that case.
        if (c.count <= 8) {
            EXPECT_EQ(back, data);
        }

        // Adding onto the storage leaves the write position alone.
        b.writePos = c.writePos;
        // The same data is added where it already lies, so each sample must double.
        b.addArrayNoIncrement(data.data(), c.count);
        EXPECT_EQ(b.writePos, c.writePos);
        for (int32_t k = 0; k < c.count && c.count <= 8; ++k)
            EXPECT_EQ(b.FBuffer[(c.writePos + k) % 8], 2 * data[k]);
    }
}

TEST_F(TuBufferTest, AbsolutePositionsCountFromTheEndOnceAndWrap) {
    TuBuffer b(8, 4);
    const auto v = Ramp(8, 10);
    b.putArrayIncrement(v.data(), 8);
    // Moved away from 0 to show that the lookup ignores the read position. The size is added once
    // to a negative position: -1 becomes 7, while -11 becomes -3, is still negative and gives the
    // sample at index 0.
    b.readPos = 5;
    const std::pair<int32_t, float> cases[] = {{-1, 17}, {-8 - 3, 10}, {8 + 2, 12},
                                               {3, 13},  {0, 10},      {-8, 10}};
    for (auto [pos, value] : cases)
        EXPECT_EQ(b.GetDataAtPos(pos), value) << pos;
}

TEST_F(TuBufferTest, ResizingKeepsSamplesAndClearsPositions) {
    TuBuffer b(8, 4);
    const auto v = Ramp(8, 1);
    b.putArrayNoIncrement(v.data(), 8);
    b.readPos = 3, b.writePos = 5;
    // Growing keeps the eight samples at their indexes and fills the new four with 0, but both
    // positions go back to 0.
    b.SetSize(12, 6);
    EXPECT_EQ(b.FBuffer, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}));
    EXPECT_EQ(b.FSize, 12);
    EXPECT_EQ(b.bigBlocSize, 6);
    EXPECT_EQ(b.readPos, 0);
    EXPECT_EQ(b.writePos, 0);
    b.Fill(2.5f);
    EXPECT_EQ(b.FBuffer, std::vector<float>(12, 2.5f));
    b.Erase();
    EXPECT_EQ(b.FBuffer, std::vector<float>(12, 0.0f));
}

// FSize 16, window 8, blocks of 2: the window compacts to index 0 from the
// fourth block on and holds the latest 8 samples in order from the seventh.
TEST_F(TuBufferTest, SlidingWindowCompactsToTheStart) {
    TuBuffer b(16, 8);
    // Needed for the fourth call, whose window contains two samples no block has written; they are
    // expected to be 0.
    b.Erase();
    struct Step {
        int32_t readPos, writePos;
    };
    const Step steps[] = {{0, 2}, {0, 4}, {0, 6}, {0, 8}, {0, 8}, {0, 8}, {0, 8}, {0, 8}};
    for (int call = 1; call <= 8; ++call) {
        const auto block = Ramp(2, static_cast<float>(10 * call)); // 10,11  20,21 ...
        b.putBlocIncrement(block, 2);
        EXPECT_EQ(b.readPos, steps[call - 1].readPos) << "call " << call;
        EXPECT_EQ(b.writePos, steps[call - 1].writePos) << "call " << call;
        std::vector<float> window(b.FBuffer.begin() + b.readPos, b.FBuffer.begin() + b.readPos + 8);
        if (call == 4) { // blocks 2 and 3, two samples never written, block 4
            EXPECT_EQ(window, (std::vector<float>{20, 21, 30, 31, 0, 0, 40, 41}));
        }
        if (call >= 7) {
            // Four blocks of two samples fill the window of 8, so after call 7 it holds blocks 4
            // to 7, oldest first.
            std::vector<float> latest;
            for (int k = call - 3; k <= call; ++k)
                latest.insert(latest.end(), {10.0f * k, 10.0f * k + 1});
            EXPECT_EQ(window, latest) << "call " << call;
        }
    }
}

TEST_F(TuBufferTest, WindowOfTwiceTheSizeStaysAtIndexZero) {
    TuBuffer b(2 * 6, 6);
    std::vector<float> all;
    for (int call = 0; call < 9; ++call) {
        const auto block = Ramp(3, static_cast<float>(100 + 3 * call));
        all.insert(all.end(), block.begin(), block.end());
        b.putBlocIncrement(block, 3);
        // Two blocks of 3 fill the window of 6, so from the third call on each block pushes an
        // older one out.
        if (call >= 2) {
            EXPECT_EQ(b.readPos, 0);
            EXPECT_EQ(std::vector<float>(b.FBuffer.begin(), b.FBuffer.begin() + 6),
                      std::vector<float>(all.end() - 6, all.end()))
                << call;
        }
    }
}

TEST_F(TuBufferTest, SizeZeroIsRefusedAndTouchesNothing) {
    TuBuffer b(0, 0);
    EXPECT_TRUE(LogHas("TuBuffer.SetSize : size 0 refused"));
    EXPECT_EQ(b.FSize, 0);
    float d[4] = {1, 2, 3, 4};
    b.putData(1);
    EXPECT_EQ(b.getData(), 0.0f);
    EXPECT_EQ(b.GetDataAtPos(3), 0.0f);
    EXPECT_EQ(b.count(), 0);
    b.putArrayIncrement(d, 4);
    b.addArrayNoIncrement(d, 4);
    // With no storage the read leaves the caller's array alone, so d still starts with 1 below.
    b.getArrayIncrement(d, 4);
    b.putBlocIncrement(std::vector<float>(4, 1.0f), 4);
    b.Erase();
    b.Fill(1);
    EXPECT_EQ(d[0], 1.0f);
    EXPECT_TRUE(b.FBuffer.empty());

    TuBuffer s(4, 2);
    s.Fill(7);
    s.SetSize(-1, 2); // refused: the buffer stays as it was
    EXPECT_EQ(s.FSize, 4);
    EXPECT_EQ(s.FBuffer, std::vector<float>(4, 7.0f));
}

// A block longer than the window (or than the array it comes from) is clamped
// to the newest samples that fit, and traced; the storage is never overrun.
TEST_F(TuBufferTest, OversizedBlocksAreClampedAndTraced) {
    TuBuffer b(8, 4);
    b.Erase();
    // Of the samples 1 to 6 the window of 4 keeps the last ones, 3 to 6.
    b.putBlocIncrement(Ramp(6, 1), 6);
    EXPECT_TRUE(LogHas("TuBuffer.putBlocIncrement : block of 6 clamped to 4"));
    EXPECT_EQ(std::vector<float>(b.FBuffer.begin() + b.readPos, b.FBuffer.begin() + b.readPos + 4),
              (std::vector<float>{3, 4, 5, 6}));
    EXPECT_LE(b.writePos, b.FSize);

    TuBuffer c(8, 4);
    c.putBlocIncrement(Ramp(2, 1), 3); // the array holds only 2
    EXPECT_TRUE(LogHas("block of 3 clamped to 2"));
    EXPECT_EQ(c.writePos, 2);

    TuBuffer w(4, 9); // a window larger than the ring
    EXPECT_EQ(w.bigBlocSize, 4);
    EXPECT_TRUE(LogHas("window 9 clamped to the size 4"));
    // Window and ring are both 4 long, so each block replaces the whole content and the fifth, 40
    // to 43, is what remains.
    for (int i = 0; i < 5; ++i)
        w.putBlocIncrement(Ramp(4, static_cast<float>(10 * i)), 4);
    EXPECT_EQ(w.FBuffer, (std::vector<float>{40, 41, 42, 43}));
}

} // namespace
