#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TraceCapture.h"
#include "core/base/uFloatingPoint.h"
#include "core/services/uRealTimeThread.h"
#include "core/services/uThreadStarts.h"

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

using tarvo::testing::WaitUntil;
using ThreadErrors = tarvo::testing::TraceCapture;

TEST(TuEvent, CountsSignalsAndResets) {
    TuEvent e;
    EXPECT_FALSE(e.WaitFor(0));
    e.SetEvent();
    e.SetEvent();
    EXPECT_TRUE(e.WaitFor(0));
    EXPECT_TRUE(e.WaitFor(0));
    EXPECT_FALSE(e.WaitFor(1));
    e.SetEvent();
    e.ResetEvent();
    EXPECT_FALSE(e.WaitFor(0));
    // No time-out at all: the wait lasts until another thread sets the event.
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        e.SetEvent();
    });
    EXPECT_TRUE(e.WaitFor(TuEvent::UntilSet));
    setter.join();
}

TEST(TuRealTimeThread, PeriodicCallsWithoutRestart) {
    std::atomic<int> cycles{0};
    auto start = std::chrono::steady_clock::now();
    {
        TuRealTimeThread th(
            "periodic", [&](TuRealTimeThread*) { ++cycles; }, nullptr, 20, tpIDLE);
        ASSERT_TRUE(WaitUntil([&] { return cycles >= 5; }));
    }
    // Five periods of 20 ms cannot pass in less than 100 ms: the thread waits
    // out its period when nobody wakes it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 95ms);
}

TEST(TuRealTimeThread, RestartWakesAtOnceAndPendingWakeUpsCount) {
    std::atomic<int> cycles{0};
    std::atomic<bool> hold{false};
    std::atomic<bool> inside{false};
    // A period far longer than any test: only Restart can start cycles.
    TuRealTimeThread th(
        "restart",
        [&](TuRealTimeThread*) {
            inside = true;
            while (hold)
                std::this_thread::sleep_for(1ms);
            inside = false;
            ++cycles;
        },
        nullptr, 600000, tpIDLE);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(cycles, 0);
    th.Restart();
    ASSERT_TRUE(WaitUntil([&] { return cycles == 1; }));

    hold = true;
    th.Restart();
    ASSERT_TRUE(WaitUntil([&] { return inside.load(); }));
    th.Restart(); // two wake-ups during one cycle
    th.Restart();
    hold = false;
    ASSERT_TRUE(WaitUntil([&] { return cycles == 4; }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(cycles, 4);
}

TEST(TuRealTimeThread, AWakerStartsACycleAndDoesNothingOnceTheThreadIsGone) {
    std::atomic<int> cycles{0};
    // Only a wake-up can start a cycle within the test.
    auto th = std::make_unique<TuRealTimeThread>(
        "waker", [&](TuRealTimeThread*) { ++cycles; }, nullptr, 3600000, tpIDLE);
    const std::function<void()> wake = th->Waker();
    wake();
    ASSERT_TRUE(WaitUntil([&] { return cycles >= 1; }));
    th.reset();
    wake(); // kept by a caller past the thread's end
    EXPECT_EQ(cycles, 1);
}

TEST(TuRealTimeThread, NewPeriodTakesEffectAtTheNextWait) {
    std::atomic<int> cycles{0};
    TuRealTimeThread th(
        "period", [&](TuRealTimeThread*) { ++cycles; }, nullptr, 600000, tpIDLE);
    th.TimeOut = 5;
    th.Restart(); // leaves the long wait; later waits use 5 ms
    EXPECT_TRUE(WaitUntil([&] { return cycles >= 10; }));
}

TEST_F(ThreadErrors, ErrorInCallbackIsTracedAndTheThreadGoesOn) {
    std::atomic<int> cycles{0};
    {
        TuRealTimeThread th(
            "Faulty worker",
            [&](TuRealTimeThread*) {
                ++cycles;
                throw std::runtime_error("boom");
            },
            nullptr, 1, tpIDLE);
        ASSERT_TRUE(WaitUntil([&] { return cycles >= 3; }));
    }
    auto errors = Errors();
    ASSERT_GE(errors.size(), 3u);
    EXPECT_NE(errors[0].find("ProcessThreaded"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("Faulty worker"), std::string::npos);
    EXPECT_NE(errors[0].find("boom"), std::string::npos);
}

TEST(TuRealTimeThread, DestroyWhileWaitingDoesNotWaitOutThePeriod) {
    std::atomic<int> cycles{0};
    auto th = std::make_unique<TuRealTimeThread>(
        "idle", [&](TuRealTimeThread*) { ++cycles; }, nullptr, 600000, tpIDLE);
    std::this_thread::sleep_for(10ms);
    auto start = std::chrono::steady_clock::now();
    th.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    EXPECT_EQ(cycles, 0);
}

TEST(TuRealTimeThread, DestroyDuringACycleWaitsForItsEnd) {
    std::atomic<bool> inside{false};
    std::atomic<bool> done{false};
    auto th = std::make_unique<TuRealTimeThread>(
        "busy",
        [&](TuRealTimeThread* self) {
            inside = true;
            std::this_thread::sleep_for(50ms);
            // The object is still there while its cycle runs.
            EXPECT_EQ(self->Caption, "busy");
            done = true;
        },
        nullptr, 0, tpIDLE);
    ASSERT_TRUE(WaitUntil([&] { return inside.load(); }));
    th.reset();
    EXPECT_TRUE(done);
}

// Repeated, because the first cycle may destroy the object while its creator
// is still opening the start gate (a use after free that the sanitizer builds
// see only when the two meet).
TEST(TuRealTimeThread, CallbackMayDestroyItsOwnThread) {
    constexpr int Runs = 200;
    std::atomic<int> cycles{0}, gone{0};
    for (int i = 0; i < Runs; ++i) {
        auto* th = new TuRealTimeThread(
            "self",
            [&](TuRealTimeThread* self) {
                ++cycles;
                delete self;
                ++gone;
            },
            nullptr, 0, tpIDLE);
        (void)th;
    }
    ASSERT_TRUE(WaitUntil([&] { return gone.load() == Runs; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(cycles, Runs);
}

TEST(TuRealTimeThread, PriorityClassesStartAndIdleKeepsTheCreatorsPolicy) {
    for (auto pr : {tpIDLE, tpSlow, tpMedium, tpRealTime, tpTimeCritical}) {
        std::atomic<int> policy{-1}, priority{-1};
        std::atomic<bool> flushed{false};
        TuRealTimeThread th(
            "prio",
            [&](TuRealTimeThread*) {
                sched_param p{};
                int pol = 0;
                pthread_getschedparam(pthread_self(), &pol, &p);
                priority = p.sched_priority;
                flushed = DenormalsFlushedOnThisThread();
                policy = pol;
            },
            nullptr, 0, pr);
        ASSERT_TRUE(WaitUntil([&] { return policy >= 0; }));
        if (policy == SCHED_RR)
            EXPECT_LT(priority.load(), 5) << "below the thread a JACK server calls its clients on, class " << pr;
        int creatorPolicy = 0;
        sched_param cp{};
        pthread_getschedparam(pthread_self(), &creatorPolicy, &cp);
        if (pr == tpIDLE)
            EXPECT_EQ(policy, creatorPolicy);
        else if (pr == tpSlow)
            EXPECT_EQ(policy, SCHED_OTHER);
        else // round-robin, or the default policy where the process may not use it
            EXPECT_TRUE(policy == SCHED_RR || policy == SCHED_OTHER) << policy;
        // Only the audio classes flush denormals.
        EXPECT_EQ(flushed.load(), pr == tpRealTime || pr == tpTimeCritical) << pr;
    }
}

TEST(TuRealTimeThread, ThreadsThatRunPartsOfABlockTakeOnTheEngineThreadsScheduling) {
    // The device's thread, at the real-time priority its audio server gives it.
    std::atomic<int> noted{0};
    std::thread device([&] {
        sched_param p{};
        p.sched_priority = 7;
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) != 0) {
            noted = -1;
            return;
        }
        NoteEngineThreadScheduling();
        noted = 1;
    });
    device.join();
    if (noted < 0) GTEST_SKIP() << "real-time scheduling is not permitted for this process";
    std::atomic<int> policy{-1}, priority{-1};
    TuRealTimeThread rack(
        "rack",
        [&](TuRealTimeThread* t) {
            AdoptEngineThreadScheduling();
            sched_param p{};
            int pol = 0;
            pthread_getschedparam(pthread_self(), &pol, &p);
            priority = p.sched_priority;
            policy = pol;
            t->Terminated = true;
        },
        nullptr, 0, tpRealTime);
    ASSERT_TRUE(WaitUntil([&] { return policy >= 0; }));
    EXPECT_EQ(policy, SCHED_FIFO);
    EXPECT_EQ(priority, 7);
}

// The host services hand user modules opaque handles.
std::atomic<int> gSdkCycles{0};
std::atomic<void*> gSdkHandle{nullptr};
extern "C" void SdkCycle(void* Module, void* TH) {
    EXPECT_EQ(Module, nullptr); // no user-module host installed
    gSdkHandle = TH;
    ++gSdkCycles;
}

// While the start holds thread starts back, the main thread's are kept and run
// at the release in the order asked; a cancelled one never runs; another
// thread's, and every start after the release, are not kept (their callers
// start them at once).
TEST(ThreadStarts, HeldStartsRunAtTheReleaseInOrder) {
    std::vector<std::string> ran;
    HoldThreadStarts();
    EXPECT_NE(HoldThreadStart([&] { ran.push_back("first"); }), 0u);
    const uint64_t cancelled = HoldThreadStart([&] { ran.push_back("cancelled"); });
    EXPECT_NE(HoldThreadStart([&] { ran.push_back("second"); }), 0u);
    std::thread([&] { EXPECT_EQ(HoldThreadStart([&] { ran.push_back("worker's"); }), 0u); }).join();
    CancelThreadStart(cancelled);
    EXPECT_TRUE(ran.empty());
    ReleaseThreadStarts();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(HoldThreadStart([&] { ran.push_back("after"); }), 0u);
    ReleaseThreadStarts();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"})) << "not held: nothing kept";
}

// A held thread exists only from the release on; a wake given meanwhile is
// its first cycle; one destroyed before the release never runs.
TEST(TuRealTimeThread, AThreadHeldBackStartsAtTheReleaseWithItsWakeUps) {
    std::atomic<int> cycles{0}, goneCycles{0};
    HoldThreadStarts();
    TuRealTimeThread th("held", [&](TuRealTimeThread*) { ++cycles; }, nullptr, TuRealTimeThread::UntilWoken,
                        tpIDLE);
    th.Waker()();
    {
        TuRealTimeThread gone("gone", [&](TuRealTimeThread*) { ++goneCycles; }, nullptr, 0, tpIDLE);
    }
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(cycles.load(), 0);
    EXPECT_EQ(th.ThreadId(), std::thread::id());
    ReleaseThreadStarts();
    EXPECT_NE(th.ThreadId(), std::thread::id());
    ASSERT_TRUE(WaitUntil([&] { return cycles == 1; }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(cycles.load(), 1) << "one wake, one cycle";
    EXPECT_EQ(goneCycles.load(), 0);
}

// The main thread waiting on an event while starts are held may be waiting
// for a held thread: the wait lets them go first instead of never ending.
TEST(TuRealTimeThread, AMainThreadWaitLetsTheHeldThreadsGo) {
    TuEvent done;
    HoldThreadStarts();
    TuRealTimeThread th("setter", [&](TuRealTimeThread*) { done.SetEvent(); }, nullptr, TuRealTimeThread::UntilWoken,
                        tpIDLE);
    th.Waker()();
    EXPECT_TRUE(done.WaitFor(10000));
    EXPECT_FALSE(ThreadStartsHeld());
    EXPECT_NE(th.ThreadId(), std::thread::id());
}

TEST(SDKThreadServices, ThreadsAndEventsThroughOpaqueHandles) {
    int moduleInfo = 0;
    void* th = uSDKCreateThread(&moduleInfo, "sdk", &SdkCycle, 3, 600000);
    ASSERT_NE(th, nullptr);
    EXPECT_EQ(static_cast<TuRealTimeThread*>(th)->Owner, &moduleInfo);
    uSDKRestartThread(th);
    ASSERT_TRUE(WaitUntil([] { return gSdkCycles >= 1; }));
    EXPECT_EQ(gSdkHandle.load(), th);
    uSDKSetTimeOutThread(th, 2);
    uSDKRestartThread(th);
    ASSERT_TRUE(WaitUntil([] { return gSdkCycles >= 5; }));
    uSDKDestroyThread(th);

    void* ev = uSDKCreateEvent();
    EXPECT_EQ(uSDKWaitForEvent(ev, 0), 0);
    uSDKSetEvent(ev);
    EXPECT_EQ(uSDKWaitForEvent(ev, 0), -1);
    uSDKSetEvent(ev);
    uSDKSetEvent(ev);
    uSDKResetEvent(ev); // drops both pending signals
    EXPECT_EQ(uSDKWaitForEvent(ev, 1), 0);
    std::thread setter([ev] {
        std::this_thread::sleep_for(5ms);
        uSDKSetEvent(ev);
    });
    EXPECT_EQ(uSDKWaitForEvent(ev, 60000), -1);
    setter.join();
    uSDKDestroyEvent(ev);
}

} // namespace
