// Video jobs: a frame arriving on an inlet wakes the module's worker, which
// merges the inlet's frames and runs ProcessVideo; a busy worker's jobs wait
// in the pool and run once per drain.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../core/TraceCapture.h"
#include "UserModuleTestSupport.h"
#include "core/base/uBasicUtils.h"
#include "engine/modules/uVideoJobPool.h"
#include "engine/usermodules/uUserLibrary.h"
#include "primitives/TuFrame.h"
#include "primitives/uFramePool.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;

class VideoJobsTest : public UserModuleTest {
  protected:
    void SetUp() override {
        UserModuleTest::SetUp();
        savedPool = MainFramePool();
        SetMainFramePool(&pool);
        CreateVideoJobPool();
    }
    void TearDown() override {
        FreeVideoJobPool();
        SetMainFramePool(savedPool);
        VideoPolicy.VideoMixStrategy = 0;
        UserModuleTest::TearDown();
    }
    TuFrame* Frame(int32_t w, int32_t h, TAlphaColor c) {
        TuFrame* f = pool.getNewFrame(&owner, w, h);
        f->Clear(c);
        return f;
    }
    TuFramePoolNew pool;
    TuFramePoolNew* savedPool = nullptr;
    TuComponent owner;
};

TEST_F(VideoJobsTest, AnArrivingFrameWakesTheWorkerWhichRunsTheLibrarysProcessVideo) {
    TumProbe probe("tum_video");
    TuUserLibrary lib;
    ASSERT_TRUE(lib.Open(TestUserModule("tum_video")));
    TEVT in(nullptr, 3), out(nullptr, 3);
    TuVideoJobs jobs(nullptr, lib.ModuleInfo.nbVideoInputs, lib.ModuleInfo.nbVideoOutputs);
    jobs.VideoIn[1] = &in;
    jobs.VideoOut[1] = &out;
    lib.VideoJobs = &jobs;
    std::atomic<int> seen{0};
    std::atomic<TuFrame*> jobFrame{nullptr};
    jobs.OnProcessVideo = [&] {
        jobFrame = jobs.FramesToProcess[1];
        lib.ProcessVideo();
        ++seen;
    };
    ASSERT_TRUE(WaitUntil([&] { return jobs.WorkerIdle(); }));
    EXPECT_EQ(probe(PROBE_VIDEO_JOBS), 0) << "the worker sleeps until a frame arrives";

    TuFrame* f = Frame(8, 6, 0xFF102030u);
    in.SetBitmapPointer(f);
    jobs.InletChanged();
    ASSERT_TRUE(WaitUntil([&] { return seen.load() == 1; }));
    EXPECT_EQ(probe(PROBE_VIDEO_JOBS), 1);
    TuFrame* got = jobFrame.load();
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got, f) << "the job works on a private copy";
    EXPECT_EQ(got->Width(), 8);
    EXPECT_EQ(got->GetColorNoCheck(3, 3), 0xFF102030u);
    // The library's job through the frame services: input 1 seen, input 2
    // empty, a new frame sent to output 1 at half brightness.
    EXPECT_EQ(probe(PROBE_INPUT1_WIDTH), 8);
    EXPECT_EQ(probe(PROBE_INPUT2_VALID), 0);
    EXPECT_EQ(probe(PROBE_OUTPUT_VALID_AFTER_SEND), 0) << "a sent frame belongs to the outlet";
    TuFrame* sent = nullptr;
    pool.getFrameFromPointer(
        &owner, reinterpret_cast<const void*>(uintptr_t(out.RawCell(0)) | (uintptr_t(out.RawCell(1)) << 32)),
        sent);
    ASSERT_NE(sent, nullptr);
    EXPECT_NE(sent, got);
    EXPECT_EQ(sent->GetColorNoCheck(3, 3) & 0x00FFFFFFu, 0x00081018u);

    // A reference older than the window brings no frame; the job still runs.
    in.Pvalue[2] = static_cast<float>(GetElapsedMs() - 2500.0);
    ASSERT_TRUE(WaitUntil([&] { return jobs.WorkerIdle(); }));
    jobs.InletChanged();
    ASSERT_TRUE(WaitUntil([&] { return seen.load() == 2; }));
    EXPECT_EQ(jobFrame.load(), nullptr);
}

// A job that only reads its inputs is given the inlet's frame itself, no
// copy; a dimmed frame, whose dimmer a reader would have to apply, is still
// copied with the dimmer applied.
TEST_F(VideoJobsTest, AJobThatOnlyReadsItsInputSeesTheInletsOwnFrame) {
    TEVT in(nullptr, 3);
    TuVideoJobs jobs(nullptr, 1, 0);
    jobs.VideoIn[1] = &in;
    jobs.ReadsInputsInPlace = true;
    std::atomic<int> seen{0};
    std::atomic<TuFrame*> jobFrame{nullptr};
    jobs.OnProcessVideo = [&] {
        jobFrame = jobs.FramesToProcess[1];
        ++seen;
    };
    ASSERT_TRUE(WaitUntil([&] { return jobs.WorkerIdle(); }));
    TuFrame* f = Frame(8, 6, 0xFF102030u);
    in.SetBitmapPointer(f);
    jobs.InletChanged();
    ASSERT_TRUE(WaitUntil([&] { return seen.load() == 1 && jobs.WorkerIdle(); }));
    EXPECT_EQ(jobFrame.load(), f);

    TuFrame* dimmed = Frame(8, 6, 0xFF102030u);
    dimmed->Dimmer = 0.5f;
    in.SetBitmapPointer(dimmed);
    jobs.InletChanged();
    ASSERT_TRUE(WaitUntil([&] { return seen.load() == 2 && jobs.WorkerIdle(); }));
    TuFrame* got = jobFrame.load();
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got, dimmed);
    EXPECT_EQ(got->GetColorNoCheck(3, 3) & 0x00FFFFFFu, 0x00081018u);
}

TEST_F(VideoJobsTest, ABusyWorkersJobsWaitInThePoolAndRunOncePerDrain) {
    TuVideoJobs jobs(nullptr, 1, 1);
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> runs{0};
    jobs.OnProcessVideo = [&] {
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return release; });
        ++runs;
    };
    ASSERT_TRUE(WaitUntil([&] { return jobs.WorkerIdle(); }));
    jobs.InletChanged(); // wakes the worker, which then waits
    ASSERT_TRUE(WaitUntil([&] { return !jobs.WorkerIdle(); }));
    jobs.InletChanged();
    jobs.InletChanged();
    TuVideoJobPool* p = VideoJobPool();
    EXPECT_EQ(p->QueuedCount(), 2);
    p->Process(); // still busy: queued again, once
    EXPECT_EQ(p->QueuedCount(), 1);
    {
        std::lock_guard<std::mutex> g(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(WaitUntil([&] { return runs.load() == 1 && jobs.WorkerIdle(); }));
    p->Process();
    EXPECT_EQ(p->QueuedCount(), 0);
    ASSERT_TRUE(WaitUntil([&] { return runs.load() == 2 && jobs.WorkerIdle(); }));
    EXPECT_EQ(runs.load(), 2);
}

TEST_F(VideoJobsTest, ADestroyedModulesQueuedJobsAreWithdrawn) {
    auto* jobs = new TuVideoJobs(nullptr, 1, 0);
    VideoJobPool()->AddVideoJob(jobs);
    VideoJobPool()->AddVideoJob(jobs);
    delete jobs;
    EXPECT_EQ(VideoJobPool()->QueuedCount(), 0);
    VideoJobPool()->Process(); // touches nothing freed (the sanitizer build checks)
}

TEST_F(VideoJobsTest, SeveralFramesOnOneInletMergeIntoTheWinningSize) {
    TEVT in(nullptr, 9);
    TuFrame* small = Frame(16, 12, 0xFF0A0A0Au);
    TuFrame* big1 = Frame(48, 27, 0xFF141414u);
    TuFrame* big2 = Frame(48, 27, 0xFF141414u);
    // Three references in one event: pointer cells and a fresh stamp each.
    in.setLen(9);
    for (int32_t k = 0; k < 3; ++k) {
        TuFrame* f = k == 0 ? small : k == 1 ? big1 : big2;
        const uint64_t bits = reinterpret_cast<uintptr_t>(f);
        in.SetRawCell(k * 3, static_cast<uint32_t>(bits));
        in.SetRawCell(k * 3 + 1, static_cast<uint32_t>(bits >> 32));
        in.Pvalue[k * 3 + 2] = static_cast<float>(GetElapsedMs());
    }
    TuVideoJobs jobs(nullptr, 1, 0);
    jobs.VideoIn[1] = &in;
    struct Case {
        int32_t strategy, w, h;
    } cases[] = {{1, 48, 27}, {0, 16, 12}};
    for (const Case& c : cases) {
        VideoPolicy.VideoMixStrategy = c.strategy;
        TuFrame* out = jobs.MergeInputFrames(1);
        ASSERT_NE(out, nullptr) << c.strategy;
        EXPECT_EQ(out->Width(), c.w) << c.strategy;
        EXPECT_EQ(out->Height(), c.h) << c.strategy;
        // The centre holds all three frames added: 10 + 20 + 20 in each channel.
        EXPECT_EQ(out->GetColorNoCheck(c.w / 2, c.h / 2) & 0x00FFFFFFu, 0x00323232u) << c.strategy;
    }
}

// The frame clock of this test is each thread's own: the copier's stands
// still while the producer's runs two leases ahead, so to the producer every
// lease the copier takes or renews has already ended. The copier's second
// reading of the clock, once armed, is made inside its merge after it has
// taken the source (with the pool's lock held), and lets the producer go.
// That reading also waits until the producer is on its way to the pool, so
// that its request meets the merge's copy, which the source's size makes last
// milliseconds, and not the moment after the merge let the source go.
thread_local double tFrameClockMs = 10000.0;
thread_local int32_t tArmedReadings = -1;
std::atomic<bool> gProducerGo{false}, gProducerAsking{false};

double ThreadFrameClock() {
    if (tArmedReadings >= 0 && ++tArmedReadings == 2) {
        gProducerGo.store(true);
        const double giveUp = GetElapsedMs() + 20000; // a hang detector only
        while (!gProducerAsking.load() && GetElapsedMs() < giveUp)
            std::this_thread::yield();
    }
    return tFrameClockMs;
}

// A producer asking the pool for a frame of its size once the source's
// lease has run out must not be given the source while a job copies it: it
// would write the pixels under the copy (the thread sanitizer reports it).
TEST_F(VideoJobsTest, AFrameBeingCopiedIsNotHandedToItsProducerWhenItsLeaseRunsOut) {
    SetFrameClock(&ThreadFrameClock);
    gProducerGo = false;
    gProducerAsking = false;
    TObject producer, copier;
    constexpr int32_t W = 2048, H = 2048;
    TuFrame* source = pool.getNewFrame(&producer, W, H);
    ASSERT_NE(source, nullptr);
    source->Clear(0xFF204060u);
    TEVT in(nullptr, 3);
    in.SetBitmapPointer(source);
    in.Pvalue[2] = static_cast<float>(tFrameClockMs); // stamped on the copier's clock

    std::atomic<bool> merged{false};
    std::atomic<TuFrame*> given{nullptr};
    std::thread decoder([&] {
        tFrameClockMs += 2 * FrameDefaultLeaseMs;
        const double giveUp = GetElapsedMs() + 20000; // a hang detector only
        while (!gProducerGo.load() && GetElapsedMs() < giveUp)
            std::this_thread::yield();
        gProducerAsking = true;
        TuFrame* f = pool.getNewFrame(&producer, W, H);
        given = f;
        // Decodes into it, as a player does, until the merge is over.
        for (uint32_t k = 0; f && !merged.load(); ++k)
            f->Clear(0xFF000000u | (k & 0xFFu));
    });
    tArmedReadings = 0;
    TuFrame* out = MergeFrameReferences(&copier, in);
    tArmedReadings = -1;
    merged = true;
    decoder.join();
    SetFrameClock(nullptr);

    EXPECT_TRUE(gProducerGo.load());
    ASSERT_NE(given.load(), nullptr);
    EXPECT_NE(given.load(), source);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(given.load(), out);
    EXPECT_EQ(out->GetColorNoCheck(W / 2, H / 2), 0xFF204060u);
}

// A frame clock the test moves; every thread reads the same one.
std::atomic<double> gJobClockMs{10000.0};
double JobClock() {
    return gJobClockMs.load();
}

// A job that outlasts the lease of its frames (a stalled output, a slow mix)
// keeps them: none of them is handed to a producer before the job ends,
// whatever their time stamps say, and afterwards each has a full lease.
TEST_F(VideoJobsTest, AJobThatOutlastsALeaseKeepsItsFramesUntilItEnds) {
    gJobClockMs = 10000.0;
    SetFrameClock(&JobClock);
    EXPECT_EQ(CurrentJobHolds(), nullptr) << "no job runs on the test's thread";
    TObject producer;
    TuFrame* source = pool.getNewFrame(&producer, 8, 6);
    source->Clear(0xFF405060u);
    TEVT in(nullptr, 3);
    in.SetBitmapPointer(source);
    in.Pvalue[2] = static_cast<float>(gJobClockMs.load());
    TuVideoJobs jobs(nullptr, 1, 0);
    jobs.VideoIn[1] = &in;
    std::atomic<int> runs{0};
    std::vector<TuFrame*> jobFrames, handedOut;
    jobs.OnProcessVideo = [&] {
        jobFrames = {jobs.FramesToProcess[1]};
        if (TFrameHolds* h = CurrentJobHolds()) jobFrames.push_back(h->NewFrame(&jobs, 8, 6));
        // The job goes on past every lease; producers ask for frames of its size.
        gJobClockMs = gJobClockMs.load() + 3 * FrameDefaultLeaseMs;
        const int32_t n = pool.Count();
        for (int32_t k = 0; k <= n; ++k)
            handedOut.push_back(pool.getNewFrame(&producer, 8, 6));
        ++runs;
    };
    ASSERT_TRUE(WaitUntil([&] { return jobs.WorkerIdle(); }));
    jobs.InletChanged();
    ASSERT_TRUE(WaitUntil([&] { return runs.load() == 1 && jobs.WorkerIdle(); }));
    ASSERT_EQ(jobFrames.size(), 2u);
    for (TuFrame* f : jobFrames) {
        ASSERT_NE(f, nullptr);
        for (TuFrame* h : handedOut)
            EXPECT_NE(h, f) << "a frame of the running job was handed to a producer";
        EXPECT_EQ(f->Holds, 0);
        EXPECT_GE(f->TimeStamp, gJobClockMs.load() + FrameDefaultLeaseMs - 1);
    }
    EXPECT_EQ(jobFrames[0]->GetColorNoCheck(4, 3), 0xFF405060u);
    SetFrameClock(nullptr);
}

} // namespace
} // namespace tarvo
