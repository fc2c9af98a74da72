/*
 * Feeds made-up device buffers to the audio callback and checks the samples that come back, the
 * number of engine blocks run and the clock values left in TarvoSettings. A test registers a
 * recording step with SetEngineBlockStep, calls the callback through TDeviceBuffers or the
 * no-audio entry points directly, then compares the step's records with what went in. A buffer of
 * 128 frames, the block size, goes straight through; other sizes pass through FIFOs that add a
 * fixed delay. The registered step, the FIFOs, the wall clock and TarvoSettings are shared by the
 * whole process, so a loop that builds several steps unregisters each one before it is destroyed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/base/uBasicUtils.h"
#include "core/model/uLockers.h"
#include "engine/devices/uNoAudioClock.h"
#include "tests/engine/engine_test_support.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

// Marks output samples the callback did not write. 0.25 is exact in binary, so comparing with ==
// is reliable.
constexpr float Untouched = 0.25f; // no test feeds this value to the engine
// Length of a block of 128 samples at 44100 Hz, about 2.9025 ms. Expectations built on it hold
// only while the engine has that size and rate.
constexpr double BlockMs = 128 * 1000.0 / 44100.0;

// Time in milliseconds as the engine sees it once FakeNow is installed. It moves only when a test
// assigns it, so a test sets it before the call that reads the clock.
double gFakeNow = 0;
double FakeNow() {
    return gFakeNow;
}

// Matches any substring and stops at the first hit, so callers pass the stable part of a message
// and leave out the variable rest.
bool HasError(const std::vector<std::string>& errors, const std::string& part) {
    for (const std::string& e : errors)
        if (e.find(part) != std::string::npos) return true;
    return false;
}

// Device buffers for one callback: nIn inputs, nOut outputs preset to Untouched.
struct TDeviceBuffers {
    // The pointer lists are taken once, from the channel vectors' own storage. Resizing a channel,
    // or copying the struct, would leave them pointing at the wrong memory. Inputs start at zero.
    TDeviceBuffers(int32_t nIn, int32_t nOut, int32_t frames)
        : In(size_t(nIn), std::vector<float>(size_t(frames))),
          Out(size_t(nOut), std::vector<float>(size_t(frames))) {
        for (auto& c : In)
            InPtr.push_back(c.data());
        for (auto& c : Out)
            OutPtr.push_back(c.data());
        ResetOutputs();
    }
    // Needed before a repeated callback whose writes are to be checked: samples left by the
    // previous one would otherwise pass for fresh output.
    void ResetOutputs() {
        for (auto& c : Out)
            std::fill(c.begin(), c.end(), Untouched);
    }
    void Call() {
        // The frame count comes from the first input, or from the first output when there are no
        // inputs, so at least one channel must exist. A callback with no channels at all is made
        // directly, as the clock mode test does.
        AudioDeviceIOCallback(InPtr.data(), int32_t(In.size()), OutPtr.data(), int32_t(Out.size()),
                              int32_t(In.empty() ? Out[0].size() : In[0].size()));
    }
    std::vector<std::vector<float>> In, Out;
    std::vector<const float*> InPtr;
    std::vector<float*> OutPtr;
};

bool MainAudioLockFreeForOtherThreads() {
    // The lock is tried from another thread because the calling thread may be the one still
    // holding it. The async policy is required: the default one may defer the lambda and run it on
    // the calling thread inside get().
    return std::async(std::launch::async,
                      [] {
                          bool got = TryLock(Lockers.MainAudioLock, nullptr);
                          // The probe gives the lock back, so asking does not change the answer
                          // for what follows.
                          if (got) UnLock(Lockers.MainAudioLock);
                          return got;
                      })
        .get();
}

TEST_F(EngineDriverTest, DirectPathRunsOneBlockStraightFromAndToTheDevice) {
    // Fewer channels are active than the device has: two of its three inputs and one of its two
    // outputs. This shows that the callback goes by the active list and not by the device's count.
    TTestEngineStep step(2, 1);
    SetEngineBlockStep(&step);
    TDeviceBuffers dev(3, 2, 128);
    // Channel c holds (c + 1) * 1000 + k, so the ranges 1000 to 1127, 2000 to 2127 and 3000 to
    // 3127 do not overlap and a swapped channel or a shifted sample shows up.
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t k = 0; k < 128; ++k)
            dev.In[size_t(c)][size_t(k)] = float((c + 1) * 1000 + k);
    dev.Call();

    EXPECT_EQ(step.Blocks, 1);
    EXPECT_EQ(step.Clears, 1);
    EXPECT_EQ(step.AudioOuts, 1);
    EXPECT_EQ(step.Recorded[0], dev.In[0]);
    EXPECT_EQ(step.Recorded[1], dev.In[1]);
    EXPECT_EQ(dev.Out[0], dev.In[0]);
    // A device output beyond the active list is left as it was.
    EXPECT_EQ(dev.Out[1], std::vector<float>(128, Untouched));
    EXPECT_EQ(TarvoSettings.EngineCount.load(), 1u);
    EXPECT_DOUBLE_EQ(TarvoSettings.TickCountMs, BlockMs);
    EXPECT_DOUBLE_EQ(TarvoSettings.LastTickCountMs, BlockMs);
    EXPECT_FLOAT_EQ(TarvoSettings.AudioBufferSize, 128.0f);
}

struct TFifoCase {
    int32_t frames;
    // The values below equal 128 minus the greatest common divisor of frames and 128. For 48 that
    // divisor is 16, giving 112; for 300 it is 4, giving 124; for 256 it is 128, giving 0. This is
    // the largest number of input samples that can be waiting for a block to fill, so a shorter
    // delay would run dry at some callback.
    int32_t delay; // samples of silence before the input comes out again
};

class FifoPathTest : public EngineDriverTest, public ::testing::WithParamInterface<TFifoCase> {};

// Device input n is n + 1 on channel 0 and -(n + 1) on channel 1; the engine
// copies each input to its output. Every callback must deliver, and the output
// must be the input after a fixed run of silence: nothing lost, repeated or
// reordered, on either channel.
TEST_P(FifoPathTest, OutputIsTheInputAfterAFixedDelay) {
    const TFifoCase c = GetParam();
    TTestEngineStep step(2, 2);
    SetEngineBlockStep(&step);
    TDeviceBuffers dev(2, 2, c.frames);
    // About 30000 samples, but at least 40 callbacks: 48 frames give 625 callbacks, 1000 frames
    // give 40. The sample numbers stay far below 2^24, so a float holds them exactly.
    const int32_t callbacks = std::max(40, 30000 / c.frames);
    std::vector<float> in0, in1, out0, out1;
    // Runs on across callbacks, so a sample lost or repeated at a buffer boundary breaks the
    // sequence.
    int64_t n = 0;
    for (int32_t cb = 0; cb < callbacks; ++cb) {
        for (int32_t k = 0; k < c.frames; ++k, ++n) {
            dev.In[0][size_t(k)] = float(n + 1);
            dev.In[1][size_t(k)] = -float(n + 1);
        }
        dev.ResetOutputs();
        dev.Call();
        ASSERT_EQ(std::count(dev.Out[0].begin(), dev.Out[0].end(), Untouched), 0) << "callback " << cb;
        in0.insert(in0.end(), dev.In[0].begin(), dev.In[0].end());
        in1.insert(in1.end(), dev.In[1].begin(), dev.In[1].end());
        out0.insert(out0.end(), dev.Out[0].begin(), dev.Out[0].end());
        out1.insert(out1.end(), dev.Out[1].begin(), dev.Out[1].end());
    }
    const size_t total = in0.size();
    // Rounded down, since an unfinished block waits for more input: 625 callbacks of 48 frames
    // make 30000 samples, which is 234 blocks with 48 samples left over.
    const int32_t blocks = int32_t(total / 128);
    EXPECT_EQ(step.Blocks, blocks);
    EXPECT_EQ(TarvoSettings.EngineCount.load(), uint64_t(blocks));
    EXPECT_NEAR(TarvoSettings.TickCountMs, blocks * BlockMs, 1e-6);
    // Checks only that the recording is a prefix of the input; the size check after it rules out a
    // recording that is too short.
    EXPECT_TRUE(std::equal(step.Recorded[0].begin(), step.Recorded[0].end(), in0.begin()));
    EXPECT_EQ(step.Recorded[0].size(), size_t(blocks) * 128);

    // Puts the silence in front and drops as many samples from the end, which keeps the length
    // equal to the output's. The dropped samples are those still on their way through the FIFOs.
    auto delayed = [&](const std::vector<float>& in) {
        std::vector<float> v(size_t(c.delay), 0.0f);
        v.insert(v.end(), in.begin(), in.begin() + std::ptrdiff_t(total - size_t(c.delay)));
        return v;
    };
    EXPECT_EQ(out0, delayed(in0));
    EXPECT_EQ(out1, delayed(in1));
}

// 48 and 100 are shorter than a block, so some callbacks complete none; 256 and 512 are whole
// multiples; 300 and 1000 leave a remainder. 128 is absent because it does not use the FIFOs.
INSTANTIATE_TEST_SUITE_P(DeviceBufferSizes, FifoPathTest,
                         ::testing::Values(TFifoCase{48, 112}, TFifoCase{100, 124}, TFifoCase{256, 0},
                                           TFifoCase{300, 124}, TFifoCase{512, 0}, TFifoCase{1000, 120}),
                         [](const auto& info) { return std::to_string(info.param.frames) + "frames"; });

TEST_F(EngineDriverTest, FifoPathWithOutputsOnlyRunsUntilTheOutputIsFull) {
    TTestEngineStep step(0, 1); // outputs get the block number
    SetEngineBlockStep(&step);
    TDeviceBuffers dev(0, 1, 300);
    std::vector<float> out;
    for (int cb = 0; cb < 10; ++cb) {
        dev.ResetOutputs();
        dev.Call();
        out.insert(out.end(), dev.Out[0].begin(), dev.Out[0].end());
    }
    // 124 is the delay for 300 frames, the same as with inputs. The first callback therefore gives
    // 124 zeros, 128 ones and 48 twos, and the next one goes on with the other 80 twos.
    std::vector<float> expected(124, 0.0f);
    for (int b = 1; expected.size() < out.size(); ++b)
        expected.insert(expected.end(), 128, float(b));
    // The loop above adds whole blocks and may overshoot, so the excess is cut off.
    expected.resize(out.size());
    EXPECT_EQ(out, expected);
}

// The device's time owes the blocks, whatever the engine does with its
// channels: a buffer of 1024 frames owes eight blocks of 128 even when no
// channel is active, or when the device has inputs or outputs only; channels
// the engine does not use get silence.
TEST_F(EngineDriverTest, FifoPathRunsTheBlocksTheDeviceOwesWhateverTheChannels) {
    struct Case {
        int32_t activeIn, activeOut, deviceIn, deviceOut;
    } cases[] = {{0, 0, 2, 2}, {0, 0, 2, 0}, {0, 0, 0, 2}, {1, 0, 2, 2}, {0, 1, 2, 2}, {2, 2, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.activeIn << "/" << c.activeOut << " active of " << c.deviceIn
                                          << "/" << c.deviceOut);
        // Each case starts with empty FIFOs and a zero count; samples or blocks kept from the
        // previous case would upset the totals below.
        FreeAudioFifos();
        TarvoSettings.EngineCount = 0;
        TTestEngineStep step(c.activeIn, c.activeOut);
        SetEngineBlockStep(&step);
        TDeviceBuffers dev(c.deviceIn, c.deviceOut, 1024);
        for (int cb = 0; cb < 20; ++cb) {
            for (auto& ch : dev.In)
                std::fill(ch.begin(), ch.end(), 0.5f);
            dev.ResetOutputs();
            dev.Call();
            for (size_t j = size_t(c.activeOut); j < dev.Out.size(); ++j)
                ASSERT_TRUE(std::all_of(dev.Out[j].begin(), dev.Out[j].end(), [](float v) { return v == 0; }))
                    << "an unused output is silent, callback " << cb;
        }
        // 20 callbacks of 1024 / 128 = 8 blocks.
        EXPECT_EQ(step.Blocks, 160);
        EXPECT_EQ(TarvoSettings.EngineCount.load(), 160u);
        // The step is destroyed at the end of this iteration, so the engine must let go of it
        // first.
        SetEngineBlockStep(nullptr);
    }
}

TEST_F(EngineDriverTest, NewDeviceBufferSizeStartsFromSilence) {
    TTestEngineStep step(1, 1);
    SetEngineBlockStep(&step);
    TDeviceBuffers big(1, 1, 300);
    // Five callbacks of 300 give 1500 samples, or 11 blocks with 92 samples over. Those 92 are
    // still waiting when the size changes, and would come out as 0.5 if they were kept.
    for (int cb = 0; cb < 5; ++cb) {
        std::fill(big.In[0].begin(), big.In[0].end(), 0.5f);
        big.Call();
    }
    // After the change the output is silence for the new delay (no stale 0.5),
    // then exactly the input given after the change.
    TDeviceBuffers small(1, 1, 100);
    std::vector<float> in, out;
    for (int cb = 0; cb < 20; ++cb) {
        // Counts from 1, so no input sample can be mistaken for the silence of the delay.
        for (int k = 0; k < 100; ++k)
            small.In[0][size_t(k)] = float(cb * 100 + k + 1);
        small.Call();
        in.insert(in.end(), small.In[0].begin(), small.In[0].end());
        out.insert(out.end(), small.Out[0].begin(), small.Out[0].end());
    }
    std::vector<float> expected(124, 0.0f);
    expected.insert(expected.end(), in.begin(), in.end() - 124);
    EXPECT_EQ(out, expected);
}

TEST_F(EngineDriverTest, SoftClippingShapesWhatReachesTheDevice) {
    std::vector<float> clipped(128, 3.0f);
    uVectorSoftClipping(clipped.data(), 128);
    // Guards the test itself: if the shaping left 3.0 unchanged, the comparison below would pass
    // without any clipping.
    ASSERT_NE(clipped[0], 3.0f);
    TarvoSettings.SoftClipping = LongBoolTrue;
    // One size for the direct path and one for the FIFO path. 256 is chosen because it has no
    // delay, so even the first output samples are shaped input and not silence.
    for (int32_t frames : {128, 256}) {
        TTestEngineStep step(1, 1);
        SetEngineBlockStep(&step);
        TDeviceBuffers dev(1, 1, frames);
        std::fill(dev.In[0].begin(), dev.In[0].end(), 3.0f);
        dev.Call();
        for (float v : dev.Out[0])
            EXPECT_FLOAT_EQ(v, clipped[0]) << frames << " frames";
        SetEngineBlockStep(nullptr);
        FreeAudioFifos();
    }
}

TEST_F(EngineDriverTest, ChannelsAbove256AreIgnoredAndTraced) {
    TTestEngineStep step(2, 2);
    SetEngineBlockStep(&step);
    // 300 frames select the FIFO path, and 300 channels put indices 256 to 299 past the limit on
    // both sides.
    TDeviceBuffers dev(300, 300, 300);
    dev.Call();
    // Restoring the marker means that the zeros in channel 255 come from the second callback, not
    // the first.
    dev.ResetOutputs();
    dev.Call();
    EXPECT_EQ(dev.Out[255], std::vector<float>(300, 0.0f)); // an inactive channel gets silence
    EXPECT_EQ(dev.Out[256], std::vector<float>(300, Untouched));
    EXPECT_EQ(dev.Out[299], std::vector<float>(300, Untouched));
    EXPECT_TRUE(HasError(Errors(), "audio device channels above 256 ignored"));
}

TEST_F(EngineDriverTest, BeforeReadyToPlayOutputsSilenceAndRunsNoBlock) {
    TTestEngineStep step(1, 1);
    SetEngineBlockStep(&step);
    TarvoSettings.ReadyToPlay = false;
    // Both paths are tried. The outputs start at the marker value, so zeros prove that silence was
    // written and the buffer not merely skipped.
    for (int32_t frames : {128, 300}) {
        TDeviceBuffers dev(1, 1, frames);
        dev.Call();
        EXPECT_EQ(dev.Out[0], std::vector<float>(size_t(frames), 0.0f));
    }
    EXPECT_EQ(step.Blocks, 0);
}

TEST_F(EngineDriverTest, AnExceptionInTheEngineIsTracedAndTheLockReleased) {
    TTestEngineStep step(1, 1);
    step.OnProcess = [] { throw std::runtime_error("boom"); };
    SetEngineBlockStep(&step);
    struct TCase {
        int32_t frames;
        const char* label;
    };
    // The traced label tells which path caught the exception: 128 frames take the direct one, 300
    // the FIFO one.
    for (TCase c : {TCase{128, "AudioDeviceIOCallback3"}, TCase{300, "AudioDeviceIOCallback5"}}) {
        TDeviceBuffers dev(1, 1, c.frames);
        dev.Call();
        EXPECT_TRUE(HasError(Errors(), c.label)) << c.label;
        EXPECT_TRUE(HasError(Errors(), "boom"));
        // A lock still held after the exception would shut out every other thread that needs it.
        EXPECT_TRUE(MainAudioLockFreeForOtherThreads()) << c.frames;
    }
    // The FIFO loop went on to the blocks the input allowed despite the failures.
    EXPECT_EQ(step.Blocks, 1 + 2);
}

TEST_F(EngineDriverTest, ClockModeRunsTheBlocksThatTheWallTimeOwes) {
    TTestEngineStep step(0, 0);
    SetEngineBlockStep(&step);
    SetEngineWallClock(FakeNow);
    gFakeNow = 5000;
    // With no channels and no frames the callback has no device time to go by, so the wall clock
    // decides how many blocks are due.
    AudioDeviceIOCallback(nullptr, 0, nullptr, 0, 0);
    EXPECT_EQ(step.Blocks, 0); // the first tick only records the time
    gFakeNow = 5100;           // 4410 samples owed: 34 blocks, 58 samples left
    AudioDeviceIOCallback(nullptr, 0, nullptr, 0, 0);
    EXPECT_EQ(step.Blocks, 34);
    // The remainder is carried over in samples. Dropping it would lose 58 samples at each such
    // tick; kept, it adds up until a further tick of 100 ms would owe 4526 samples and so run 35
    // blocks.
    EXPECT_NEAR(TarvoSettings.incrementNoAudioTickCount, 58.0, 1e-9);
    gFakeNow = 5200; // 4468 owed: 34 more, 116 left
    AudioDeviceIOCallback(nullptr, 0, nullptr, 0, 0);
    EXPECT_EQ(step.Blocks, 68);
    EXPECT_NEAR(TarvoSettings.incrementNoAudioTickCount, 116.0, 1e-9);
    EXPECT_NEAR(TarvoSettings.TickCountMs, 68 * BlockMs, 1e-6);
}

TEST_F(EngineDriverTest, NoAudioStepsAdvanceTheClockOncePerBlock) {
    TTestEngineStep step(0, 0);
    SetEngineBlockStep(&step);
    ProcessNoAudioMs(25.0);
    // The clock moves by the milliseconds passed in, not by the block's own length, though just
    // one block runs. ProcessNoAudio then adds the length of a block.
    EXPECT_DOUBLE_EQ(TarvoSettings.TickCountMs, 25.0);
    ProcessNoAudio();
    EXPECT_DOUBLE_EQ(TarvoSettings.TickCountMs, 25.0 + BlockMs);
    EXPECT_EQ(step.Blocks, 2);
    EXPECT_EQ(TarvoSettings.EngineCount.load(), 2u);
}

TEST_F(EngineDriverTest, NoAudioStepsSkipABusyLockCountAndTraceOnce) {
    TTestEngineStep step(0, 0);
    SetEngineBlockStep(&step);
    std::promise<void> locked, release;
    // The lock is held by a second thread, so that the steps below find it busy as they would
    // during real work elsewhere.
    std::thread holder([&] {
        Lock(Lockers.MainAudioLock, nullptr);
        locked.set_value();
        release.get_future().wait();
        UnLock(Lockers.MainAudioLock);
    });
    // Without this wait the steps could run before the holder has the lock, and would not be
    // skipped.
    locked.get_future().wait();
    // The counter is compared with its value here because earlier skips may already be in it.
    const uint64_t before = SkippedNoAudioBlocks();
    ProcessNoAudioMs(25.0);
    ProcessNoAudio();
    // Must come before join, as the holder waits for it before unlocking and ending.
    release.set_value();
    holder.join();
    EXPECT_EQ(step.Blocks, 0);
    EXPECT_EQ(SkippedNoAudioBlocks() - before, 2u);
    const auto errors = Errors();
    EXPECT_EQ(std::count_if(
                  errors.begin(), errors.end(),
                  [](const std::string& e) { return e.find("engine blocks skipped") != std::string::npos; }),
              1);
    // One more step after the release shows that a skip does not stop later blocks.
    ProcessNoAudioMs(25.0);
    EXPECT_EQ(step.Blocks, 1);
}

TEST_F(EngineDriverTest, AudioRunsWhileCallbacksCameWithinASecond) {
    SetEngineWallClock(FakeNow);
    gFakeNow = 10000;
    TDeviceBuffers dev(0, 1, 128);
    dev.Call();
    gFakeNow = 10999;
    // The flag is worked out again by this call from the time of the last callback. 999 ms after
    // it audio still counts as running; at exactly 1000 ms it does not.
    UpdateAudioEngineRunning();
    EXPECT_TRUE(TarvoSettings.AudioRunning.IsOn());
    gFakeNow = 11000;
    UpdateAudioEngineRunning();
    EXPECT_FALSE(TarvoSettings.AudioRunning.IsOn());
}

TEST(EngineTables, BlockSizesAndRefreshPeriods) {
    const int32_t sizes[] = {512, 256, 128, 64, 32, 16, 8};
    for (int32_t i = 0; i < 7; ++i) {
        // The two functions are inverses over the table, where index i stands for 512 halved i
        // times. Outside it both fall back to the entry for 128, which is index 2, and an unknown
        // refresh index falls back to 25 ms.
        EXPECT_EQ(BlocSizeIndexToSize(i), sizes[i]);
        EXPECT_EQ(BlocSizeToIndex(sizes[i]), i);
    }
    EXPECT_EQ(BlocSizeIndexToSize(9), 128);
    EXPECT_EQ(BlocSizeIndexToSize(-1), 128);
    EXPECT_EQ(BlocSizeToIndex(100), 2);
    const int32_t ms[] = {5, 25, 50, 80, 150};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(RefreshSpeedIndexToMs(i), ms[i]);
    EXPECT_EQ(RefreshSpeedIndexToMs(7), 25);
}

} // namespace

namespace {

// The no-audio clock keeps real time: its block clock never runs ahead of the
// wall clock and, on a machine that is not starved, keeps up with it.
// What is left of the block minus a millisecond, to the nearest millisecond
// (halves to even), never below 0.
TEST(NoAudioClock, TheWaitAfterABlockIsRoundedToTheNearestMillisecond) {
    // The pair 3.5 and 4.5 pins down the rounding: 2.5 ms goes down to 2 and 3.5 ms goes up to 4.
    // In the last case 5 ms spent on a 2 ms block leaves -4, which must become 0 before it reaches
    // the unsigned result.
    const struct {
        double block, spent;
        uint32_t wait;
    } cases[] = {{2.9024944, 0.3, 2}, {2.9024944, 0.0, 2}, {10.0, 0.0, 9}, {3.5, 0.0, 2},
                 {4.5, 0.0, 4},       {1.5, 0.2, 0},       {0.5, 0.0, 0},  {2.0, 5.0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(NoAudioWaitMs(c.block, c.spent), c.wait) << c.block << " ms, " << c.spent << " spent";
}

// Never ahead of the wall clock, in every attempt. Keeping up with it depends
// on the machine giving the thread its time, so it is asked only by
// `make check-timing` (TARVO_TIMING_CHECKS=1), of one attempt in three: a wrong
// wait falls behind in all of them.
TEST_F(EngineDriverTest, NoAudioClockRunsBlocksAtTheirTrueRate) {
    TTestEngineStep step(0, 0);
    SetEngineBlockStep(&step);
    const bool timing = std::getenv("TARVO_TIMING_CHECKS") != nullptr;
    double best = 0;
    // Stops at the first attempt that keeps up well enough, so a busy moment on the machine costs
    // a retry and not a failure.
    for (int attempt = 0; attempt < (timing ? 3 : 1) && best < 0.7; ++attempt) {
        TarvoSettings.EngineCount = 0;
        TarvoSettings.TickCountMs = 0;
        // Taken before the clock is built, so that the wall time covers its whole life.
        const double startMs = GetElapsedMs();
        {
            // The clock lives only in this inner scope and is destroyed before the totals are
            // read. 300 blocks last about 871 ms.
            TuNoAudioClock clock;
            ASSERT_TRUE(WaitUntil([&] { return TarvoSettings.EngineCount >= 300; }));
        }
        const double wallMs = GetElapsedMs() - startMs;
        const double blocks = double(TarvoSettings.EngineCount.load());
        EXPECT_NEAR(TarvoSettings.TickCountMs, blocks * BlockMs, 1e-6);
        // One block of slack, because a block counts in full as soon as it has run, before its
        // time has passed on the wall.
        EXPECT_LE(TarvoSettings.TickCountMs, wallMs + BlockMs);
        best = std::max(best, TarvoSettings.TickCountMs / wallMs);
    }
    if (!timing) return;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // A sanitizer slows every block and wake-up many times over.
    if (best < 0.7) GTEST_SKIP() << "under a sanitizer the clock kept " << best << " of the wall clock";
#endif
    EXPECT_GE(best, 0.7) << "the clock kept " << best << " of the wall clock";
}

} // namespace

namespace {

// Samples left in the FIFOs when the device switched to the block size must not
// play when it switches back to the same buffer size.
TEST_F(EngineDriverTest, ReturningToABufferSizeStartsFromSilenceToo) {
    TTestEngineStep step(1, 1);
    SetEngineBlockStep(&step);
    TDeviceBuffers fifo(1, 1, 300), direct(1, 1, 128);
    std::fill(fifo.In[0].begin(), fifo.In[0].end(), 0.5f);
    // Two blocks run, which leaves 300 - 256 = 44 input samples of 0.5 and 124 + 256 - 300 = 80
    // output samples unplayed.
    fifo.Call();
    direct.Call();
    std::fill(fifo.In[0].begin(), fifo.In[0].end(), 1.0f);
    fifo.Call();
    // 124 zeros and 176 ones fill the 300 frames. Any 0.5 here would be a sample from before the
    // switch.
    EXPECT_EQ(std::vector<float>(fifo.Out[0].begin(), fifo.Out[0].begin() + 124),
              std::vector<float>(124, 0.0f));
    EXPECT_EQ(std::vector<float>(fifo.Out[0].begin() + 124, fifo.Out[0].end()),
              std::vector<float>(176, 1.0f));
}

} // namespace

namespace {

// Logs the engine's format and transport calls as text in one list, so a test can check their
// order as well as their arguments.
class TFormatRecorder : public TTestEngineStep {
  public:
    TFormatRecorder() : TTestEngineStep(0, 0) {}
    // On is not changed by MainOff or MainOn, so the answer stays what the test chose, even when
    // asked during a change.
    bool MainIsOn() override { return On; }
    void MainOff() override { Calls.push_back("off"); }
    void MainOn() override { Calls.push_back("on"); }
    void SetBlocSize(int32_t size) override { Calls.push_back("size " + std::to_string(size)); }
    void SetSamplerate(double rate) override { Calls.push_back("rate " + std::to_string(int(rate))); }
    bool On = true;
    std::vector<std::string> Calls;
};

TEST_F(EngineDriverTest, RefreshPeriodsFollowTheFormat) {
    struct TCase {
        int32_t bloc, refreshIndex, cptMax, slowMax;
        double refreshMs;
    };
    // A block of 128 lasts 2.9 ms, so a refresh of 25 ms takes 8.6 blocks and gives 9. With 512 a
    // refresh of 5 ms is shorter than one block, yet the count is 2. slowMax is the number of
    // whole blocks in a second: 44100 / 8 = 5512.5 gives 5512.
    for (TCase c : {TCase{128, 1, 9, 344, 25}, TCase{512, 0, 2, 86, 5}, TCase{8, 4, 827, 5512, 150}}) {
        TarvoSettings.RefreshSpeed = c.refreshIndex;
        SetEngineFormat(44100.0, c.bloc);
        // The refresh index and the format are set first, as the periods checked below are derived
        // from both.
        ApplyRateChanged();
        EXPECT_EQ(TarvoSettings.CptRefreshMax.load(), c.cptMax) << c.bloc;
        EXPECT_EQ(TarvoSettings.SlowCptMax.load(), c.slowMax) << c.bloc;
        EXPECT_DOUBLE_EQ(TarvoSettings.RefreshSpeedMs, c.refreshMs);
        EXPECT_FLOAT_EQ(TarvoSettings.BlocDurationMs, float(c.bloc * 1000.0 / 44100.0));
    }
}

TEST_F(EngineDriverTest, BlockSizeChangeStopsTheTransportAroundIt) {
    TFormatRecorder engine;
    SetEngineBlockStep(&engine);
    BlocSizeChanged(256, false);
    EXPECT_EQ(engine.Calls, (std::vector<std::string>{"off", "size 256", "on"}));
    EXPECT_EQ(TarvoSettings.BLOC.load(), 256);
    EXPECT_FLOAT_EQ(TarvoSettings.BLOCF, 256.0f);
    EXPECT_DOUBLE_EQ(TarvoSettings.TickCountIncrement, 256 * 1000.0 / 44100.0);
    // 44100 / 256 = 172.27, rounded down.
    EXPECT_EQ(TarvoSettings.SlowCptMax.load(), 172);

    engine.Calls.clear();
    engine.On = false;
    BlocSizeChanged(256, false); // the current size: nothing
    EXPECT_TRUE(engine.Calls.empty());
    BlocSizeChanged(256, true); // forced: applied again, transport left off
    EXPECT_EQ(engine.Calls, (std::vector<std::string>{"size 256"}));
    // 100 is not one of the table's sizes, so the change is refused and the size in force stays.
    BlocSizeChanged(100, false);
    EXPECT_EQ(TarvoSettings.BLOC.load(), 256);
    EXPECT_TRUE(HasError(Errors(), "block size refused: 100"));
}

TEST_F(EngineDriverTest, SampleRateChangeAppliesOnlyANewPositiveRate) {
    TFormatRecorder engine;
    SetEngineBlockStep(&engine);
    // Neither a zero rate nor the current one may reach the engine, since applying a rate
    // interrupts a running transport.
    SampleRateChanged(0);
    SampleRateChanged(44100);
    EXPECT_TRUE(engine.Calls.empty());
    SampleRateChanged(48000);
    // The transport stops around the change, as for a block size.
    EXPECT_EQ(engine.Calls, (std::vector<std::string>{"off", "rate 48000", "on"}));
    EXPECT_DOUBLE_EQ(TarvoSettings.SampleRate, 48000.0);
    // 48000 / 128 = 375 blocks in a second, so the slow period has followed the new rate.
    EXPECT_EQ(TarvoSettings.SlowCptMax.load(), 375);
    engine.Calls.clear();
    engine.On = false;
    SampleRateChanged(44100);
    EXPECT_EQ(engine.Calls, (std::vector<std::string>{"rate 44100"})) << "a stopped transport stays off";
}

} // namespace
