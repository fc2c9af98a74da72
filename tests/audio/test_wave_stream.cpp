// Sample access and disk streaming: a simulated audio thread beside the wave
// reader thread reads a 60-second file from disk equal to its memory load,
// without a miss once the first block is in and without allocating; with a
// slow reader it gets silence on a miss but never a sample of another frame.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "AudioTestSupport.h"
#include "CountingAllocator.h"

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

constexpr int32_t Rate = 48000, Block = 256;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
// Sanitized or unoptimised builds copy more slowly, and a loaded machine slower still.
constexpr double Speedup = 2;
#else
constexpr double Speedup = 8;
#endif

// Never zero, and different at every frame of a block's reach.
int16_t StreamPattern(int64_t i, int32_t c) {
    return int16_t((i * 13 + c * 7777) % 30000 + 1);
}
float Expected(int64_t i, int32_t c) {
    return float(StreamPattern(i, c)) / 32768.0f;
}

std::string MakeStereoWav(int64_t frames) {
    return MakeWav16(frames, 2, Rate, &StreamPattern);
}

template <class Pred> bool WaitFor(Pred p, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!p()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class WaveStream : public AudioFilesTest {
  protected:
    void SetUp() override {
        AudioFilesTest::SetUp();
        TarvoSettings.WaveBufferSize = 2000;
    }
    void TearDown() override {
        SetWaveLoadHook(nullptr);
        AudioFilesTest::TearDown();
    }
    // Opened, blocks made, the file closed: as the owner leaves a streamed file.
    void OpenOnDisk(TuWaveFile& w, const std::string& file) {
        bool ok = false;
        w.OpenForRead(file, ok);
        ASSERT_TRUE(ok);
        w.CreateTampon();
        w.location = 0;
        w.CloseFileR();
    }
};

TEST_F(WaveStream, SixtySecondsFromDiskEqualToMemoryWithoutMissOrAllocation) {
    const std::string file = Path("long.wav");
    WriteFileBytes(file, MakeStereoWav(int64_t(Rate) * 60));
    TuWaveFile mem;
    ASSERT_TRUE(LoadWhole(mem, file));

    TuWaveFile disk;
    OpenOnDisk(disk, file);
    disk.PreLoad(0);
    ASSERT_TRUE(WaitFor([&] { return disk.SampleIsInTampon(0) == 0; }));

    // The audio thread runs several times faster than real time (fewer in the
    // sanitized builds, which slow the reader's copying). Whether the reader
    // keeps up depends on the machine's load, so before each engine block the
    // audio thread waits until the frames it needs are in: the stream must
    // have asked for them ahead by itself, or the wait never ends.
    int64_t wrong = 0, allocations = -1;
    bool starved = false;
    std::thread audio([&] {
        std::vector<float> buf(Block);
        const int64_t before = ThreadAllocations();
        const auto start = std::chrono::steady_clock::now();
        const auto period = std::chrono::duration<double>(double(Block) / Rate / Speedup);
        int64_t n = 0;
        for (int64_t p = 0; p < disk.numSamples(); p += Block, ++n) {
            const int64_t last = std::min(p + Block, disk.numSamples()) - 1;
            if (!WaitFor([&] { return disk.SampleIsInTampon(p) >= 0 && disk.SampleIsInTampon(last) >= 0; })) {
                starved = true;
                break;
            }
            for (int32_t c = 1; c <= 2; ++c) {
                disk.getBlocPCM(c, p, 0, Block, buf.data());
                for (int32_t i = 0; i < Block; ++i) {
                    const int64_t q = p + i;
                    const float want = q < mem.numSamples() ? mem.PCM[size_t(c - 1)][size_t(q)] : 0.0f;
                    wrong += buf[size_t(i)] != want;
                }
            }
            std::this_thread::sleep_until(start + period * double(n + 1));
        }
        allocations = ThreadAllocations() - before;
    });
    audio.join();
    EXPECT_FALSE(starved) << "a block the audio thread was about to read was never asked for";
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(disk.AskForBufferProtectCpt(), 0);
    EXPECT_EQ(disk.DroppedRequests(), 0);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(mem.PCM[1][Rate * 30], Expected(Rate * 30, 1));
}

std::atomic<int> gHookCalls{0};

TEST_F(WaveStream, SlowReaderNeverServesATornBlock) {
    const std::string file = Path("slow.wav");
    WriteFileBytes(file, MakeStereoWav(int64_t(Rate) * 20));
    TuWaveFile disk;
    OpenOnDisk(disk, file);
    SetWaveLoadHook([] {
        gHookCalls.fetch_add(1);
        std::this_thread::sleep_for(2ms);
    });
    // Sweeps at full speed from changing start points: the reader falls
    // behind, blocks are replaced while the audio thread reads the others.
    // For a second and a half, and on until both a served block and a miss
    // were seen (a loaded machine may give the reader little of that time);
    // a minute more only a hang takes.
    int64_t served = 0, misses = 0, foreign = 0;
    std::thread audio([&] {
        std::vector<float> buf(Block);
        const auto end = std::chrono::steady_clock::now() + 1500ms, hang = end + 60s;
        int64_t p = 0, startp = 0;
        for (auto now = std::chrono::steady_clock::now();
             now < hang && (now < end || served == 0 || misses == 0 || gHookCalls.load() == 0);
             now = std::chrono::steady_clock::now()) {
            for (int32_t c = 1; c <= 2; ++c) {
                disk.getBlocPCM(c, p, startp, Block, buf.data());
                for (int32_t i = 0; i < Block; ++i) {
                    const float v = buf[size_t(i)];
                    if (v == 0.0f)
                        ++misses;
                    else if (v == Expected(p + i, c - 1))
                        ++served;
                    else
                        ++foreign;
                }
            }
            p += Block * 3;
            if (p + Block >= disk.numSamples()) {
                startp = (startp + Rate * 7) % (disk.numSamples() - Block);
                p = startp;
            }
        }
    });
    audio.join();
    EXPECT_EQ(foreign, 0);
    EXPECT_GT(served, 0);
    EXPECT_GT(misses, 0);
    EXPECT_GT(gHookCalls.load(), 0);
}

TEST_F(WaveStream, AMissReturnsSilenceAndAsksOnce) {
    const std::string file = Path("miss.wav");
    WriteFileBytes(file, MakeStereoWav(int64_t(Rate) * 10));
    TuWaveFile disk;
    OpenOnDisk(disk, file);
    // The reader stops inside its first load until released.
    static std::atomic<bool> release{false};
    release = false;
    SetWaveLoadHook([] {
        while (!release.load())
            std::this_thread::sleep_for(1ms);
    });
    const int64_t p = Rate * 5;
    EXPECT_EQ(disk.GetPCM(1, p, 0, false), 0.0f);
    EXPECT_EQ(WaveRequestsPending(), 3); // block 0 at the start, 1 at p, 2 a block further
    EXPECT_EQ(disk.GetPCM(1, p, 0, false), 0.0f);
    EXPECT_EQ(WaveRequestsPending(), 3);
    EXPECT_EQ(disk.AskForBufferProtectCpt(), 2);
    release = true;
    ASSERT_TRUE(WaitFor([] { return WaveRequestsPending() == 0; }));
    EXPECT_EQ(disk.GetPCM(1, p, 0, false), Expected(p, 0));
    EXPECT_EQ(disk.GetPCM(2, 0, 0, false), Expected(0, 1));
    EXPECT_EQ(disk.GetPCM(3, p, 0, false), 0.0f);
    // A load past the end holds nothing and serves nothing.
    disk.readTampon(disk.numSamples() + 10, 1);
    EXPECT_EQ(disk.SampleIsInTampon(disk.numSamples() - 1), -1);
    EXPECT_EQ(disk.GetPCM(1, disk.numSamples(), 0, false), 0.0f);
}

TEST_F(WaveStream, MemoryAccessEdges) {
    TuWaveFile w;
    w.location = 1;
    EXPECT_EQ(w.GetPCM(1, 5, 0, true), 0.0f); // no frames
    w.waveFormat.data.nChannels = 1;
    w.SetNumSamples(1000);
    w.PCM[0].resize(1000);
    for (int i = 0; i < 1000; ++i)
        w.PCM[0][size_t(i)] = float(i + 1);
    EXPECT_EQ(w.GetPCM(1, -1, 0, true), 1000.0f);
    EXPECT_EQ(w.GetPCM(1, 1000, 0, false), 0.0f);
    EXPECT_EQ(w.GetPCM(2, 7, 0, false), 8.0f); // mono read as the second channel
    EXPECT_EQ(w.GetPCM(3, 7, 0, false), 0.0f);
    std::vector<float> buf(512, 9.0f);
    w.getBlocPCM(1, 0, 0, 0, buf.data());
    EXPECT_EQ(std::count(buf.begin(), buf.begin() + TarvoSettings.BLOC, 0.0f), TarvoSettings.BLOC);
    w.getBlocPCM(1, 990, 0, 20, buf.data());
    EXPECT_EQ(buf[9], 1000.0f);
    EXPECT_EQ(buf[10], 0.0f);
    EXPECT_EQ(buf[19], 0.0f);
    w.getBlocPCM(2, 1010, 0, 4, buf.data()); // wrapped into the file
    EXPECT_EQ(buf[0], 11.0f);
}

} // namespace
} // namespace tarvo::test
