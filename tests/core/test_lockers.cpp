#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/files/uFolders.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uSDKHost.h"
#include "temp_tree.h"

namespace fs = std::filesystem;
using namespace tarvo;

namespace {

class TLockTestContext : public TObject {};
class TLockTestControl : public TObject {};

bool ControlCaption(const TObject* ctx, std::string& caption) {
    if (!dynamic_cast<const TLockTestControl*>(ctx)) return false;
    caption = "Fader 1";
    return true;
}

// Waits (generously) until the log holds the text.
bool LogEventuallyHas(const std::string& text) {
    for (int i = 0; i < 3000; ++i) {
        if (test::ReadBytes(CurrentLogFileName()).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Whether another thread can take the lock now (it releases it at once).
bool OtherThreadCanTake(TuLocker*& L) {
    bool got = false;
    std::thread([&] {
        got = TryLock(L, nullptr);
        if (got) UnLock(L);
    }).join();
    return got;
}

std::mutex gLockErrorsGuard;
std::vector<std::string> gLockErrors;

class LockersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = test::MakeTempFolder("tarvo-locks");
        ASSERT_FALSE(root.empty());
        TarvoSettings.ApplicationPath = root.string();
        ASSERT_TRUE(StartNewLogFile(uFileGetLogFolder()));
        gLockErrors.clear();
        TTraceHooks h;
        h.TracePanelExists = [] { return true; };
        h.AddToErrors = [](const std::string& t) {
            std::lock_guard<std::mutex> g(gLockErrorsGuard);
            gLockErrors.push_back(t);
        };
        SetTraceHooks(h);
    }
    void TearDown() override {
        SetTraceHooks(TTraceHooks{});
        SetLockContextCaptionHook(nullptr);
        CloseLogFile();
        fs::remove_all(root);
    }
    fs::path root;
};


TEST_F(LockersTest, KeepsMutualExclusionUnderContentionFromAFreshVariable) {
    TuLocker* L = nullptr; // several threads create it at once on first use
    int counter = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    constexpr int threads = 8, rounds = 5000;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                Lock(L, nullptr);
                if (inside.fetch_add(1) != 0) overlap = true;
                ++counter;
                inside.fetch_sub(1);
                UnLock(L);
            }
        });
    for (auto& th : pool)
        th.join();
    EXPECT_FALSE(overlap.load());
    EXPECT_EQ(counter, threads * rounds);
    EXPECT_TRUE(L->name.empty());
    FreeLocker(L);
    EXPECT_EQ(L, nullptr);
}

TEST_F(LockersTest, ReentrantTakesNeedAsManyReleases) {
    TuLocker* L = nullptr;
    TLockTestContext ctx;
    Lock(L, &ctx);
    EXPECT_EQ(L->owner, &ctx); // created by the first Lock, owned by its context
    EXPECT_TRUE(TryLock(L, &ctx));
    UnLock(L);
    EXPECT_FALSE(OtherThreadCanTake(L));
    UnLock(L);
    EXPECT_TRUE(OtherThreadCanTake(L));
    FreeLocker(L);
}

// The scheduler's priority of the calling thread as /proc shows it: below 0
// for a real-time one (-1 - its real-time priority), raised ones included.
int OwnSchedulerPriority() {
    std::ifstream in("/proc/thread-self/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(all.substr(all.rfind(')') + 2));
    std::string f;
    for (int i = 3; i <= 18 && fields >> f; ++i) {
    }
    return std::stoi(f);
}

TEST_F(LockersTest, AHolderRunsAtThePriorityOfARealTimeWaiterUntilItLetsGo) {
    TuLocker* L = nullptr;
    CreateLocker(L, nullptr, "engine");
    const int plain = OwnSchedulerPriority();
    ASSERT_GE(plain, 0) << "the test thread itself runs at an ordinary priority";
    Lock(L, nullptr);
    std::atomic<int> waiterStarted{0};
    std::thread waiter([&] {
        sched_param p{};
        p.sched_priority = 10;
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) != 0) {
            waiterStarted = -1; // no right to real-time scheduling here
            return;
        }
        waiterStarted = 1;
        Lock(L, nullptr);
        UnLock(L);
    });
    while (waiterStarted == 0)
        std::this_thread::yield();
    if (waiterStarted < 0) {
        UnLock(L);
        waiter.join();
        FreeLocker(L);
        GTEST_SKIP() << "real-time scheduling is not permitted for this process";
    }
    // The waiter blocks on the lock: the holder is raised to its priority
    // (a hang detector bounds the wait, nothing is timed).
    int raised = plain;
    for (int i = 0; i < 20000 && raised >= 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        raised = OwnSchedulerPriority();
    }
    EXPECT_EQ(raised, -11) << "the holder runs at the waiter's real-time priority 10";
    UnLock(L);
    waiter.join();
    EXPECT_EQ(OwnSchedulerPriority(), plain) << "and at its own again once it let go";
    FreeLocker(L);
}

TEST_F(LockersTest, WatchedWaitTracesTheLockAndItsContextUntilItGetsTheLock) {
    struct Case {
        const TObject* context;
        std::string line;
    };
    TLockTestContext object;
    TLockTestControl control;
    SetLockContextCaptionHook(ControlCaption);
    const Case cases[] = {
        {nullptr, "LockTimeOut : LockUnderTest\n"},
        {&object, "LockTimeOut : TLockTestContext LockUnderTest\n"},
        {&control, "LockTimeOut : TLockTestControl LockUnderTest Fader 1\n"},
    };
    for (const Case& c : cases) {
        TuLocker* L = nullptr;
        CreateLocker(L, nullptr, "LockUnderTest");
        Lock(L, nullptr);
        std::atomic<bool> got{false};
        std::thread waiter([&] {
            LockWithTimeOut(L, 20, c.context);
            got = true;
            UnLock(L);
        });
        EXPECT_TRUE(LogEventuallyHas("] " + c.line)) << c.line;
        EXPECT_FALSE(got.load()); // the wait never gives up without the lock
        UnLock(L);
        waiter.join();
        EXPECT_TRUE(got.load());
        FreeLocker(L);
        TraceLog("--", false); // ends the repeat run so that the next line is written
    }
}

TEST_F(LockersTest, CallSafeLockTracesTheErrorAndReleasesTheLock) {
    TuLocker* L = nullptr;
    TLockTestContext ctx;
    bool after = false;
    CallSafeLock(
        L, &ctx, [] { throw std::runtime_error("bad value"); }, "ApplyPreset");
    after = true;
    ASSERT_EQ(gLockErrors.size(), 1u);
    EXPECT_NE(gLockErrors[0].find("OBJECT:TLockTestContext"), std::string::npos) << gLockErrors[0];
    EXPECT_NE(gLockErrors[0].find("PROC:CallSafeLock  : ApplyPreset"), std::string::npos) << gLockErrors[0];
    EXPECT_NE(gLockErrors[0].find("ERROR:bad value"), std::string::npos);
    EXPECT_TRUE(after);
    EXPECT_TRUE(OtherThreadCanTake(L));

    // CallLocked lets the error through, after the release.
    EXPECT_THROW(CallLocked(L, &ctx, [] { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_TRUE(OtherThreadCanTake(L));
    FreeLocker(L);
}

TEST_F(LockersTest, SharedHostLocksAreCountedByName) {
    void* a1 = CreateCriticalSection(nullptr, "A", LongBoolTrue);
    void* a2 = CreateCriticalSection(nullptr, "A", LongBoolTrue);
    ASSERT_NE(a1, nullptr);
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(static_cast<TuLocker*>(a1)->useCount, 2);
    EXPECT_EQ(TryLockCriticalSection(nullptr, a1), -1);
    UnLockCriticalSection(nullptr, a1);
    DestroyCriticalSection(nullptr, a1);
    EXPECT_GE(FindSharedLocker("A"), 0);
    DestroyCriticalSection(nullptr, a2);
    EXPECT_EQ(FindSharedLocker("A"), -1);

    // A private lock of the same name is not shared and is freed at once.
    void* p = CreateCriticalSection(nullptr, "A", 0);
    EXPECT_EQ(FindSharedLocker("A"), -1);
    LockCriticalSection(nullptr, p, 1000);
    UnLockCriticalSection(nullptr, p);
    DestroyCriticalSection(nullptr, p);

    const int32_t before = TraceRingIndex();
    void* unnamed = CreateCriticalSection(nullptr, "", LongBoolTrue);
    EXPECT_EQ(static_cast<TuLocker*>(unnamed)->name, "no-name-shared");
    EXPECT_EQ(TraceRingIndex(), (before + 1) % TraceRingSize);
    std::string text;
    bool lb = false;
    ASSERT_TRUE(ReadTraceSlot(TraceRingIndex(), text, lb));
    EXPECT_EQ(text, "Warning : /nwarning_empty_name_shared_lock");
    DestroyCriticalSection(nullptr, unnamed);
    EXPECT_EQ(FindSharedLocker("no-name-shared"), -1);
}

TEST_F(LockersTest, HostServicesIgnoreARejectedModuleRecord) {
    SetSDKModuleOwnerHook([](const TSDKModuleInfo*, const TObject*&) { return false; });
    EXPECT_EQ(CreateCriticalSection(nullptr, "B", LongBoolTrue), nullptr);
    EXPECT_EQ(FindSharedLocker("B"), -1);
    SetSDKModuleOwnerHook(nullptr);
}

// ---- the order of the named locks ----

// The test's handler notes the fault and throws before the wait, so the
// lock against the order is never taken (the thread sanitizer would report
// the inversion itself).
std::vector<std::string> gOrderFaults;
struct TOrderFault {};
void NoteOrderFault(const TuLocker& AHeld, const TuLocker& AWanted) {
    gOrderFaults.push_back(AWanted.name + " after " + AHeld.name);
    throw TOrderFault{};
}

// The named locks as the program makes them, the check on and reporting here.
class LockOrderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FWasOn = LockOrderChecks();
        SetLockOrderChecks(true);
        gOrderFaults.clear();
        SetLockOrderViolationHandler(&NoteOrderFault);
        CreateGlobalLockers(nullptr);
        SetLockerInfo(Lockers.MainAudioLock, nullptr, "MainAudioLock");
    }
    void TearDown() override {
        FreeGlobalLockers();
        SetLockOrderViolationHandler(nullptr);
        SetLockOrderChecks(FWasOn);
    }
    bool FWasOn = false;
};

TEST_F(LockOrderTest, EveryNamedLockHasItsLevelAndTheVideoEngineComesBeforeTheBlock) {
    for (const TNamedLock& l : LockOrder)
        if (l.name) {
            ASSERT_NE(Lockers.*l.var, nullptr) << l.field;
            EXPECT_EQ((Lockers.*l.var)->level, l.level) << l.field;
        }
    EXPECT_LT(Lockers.LockVideoEngine->level, Lockers.MainAudioLock->level);
    EXPECT_LT(Lockers.MainAudioLock->level, Lockers.LockDirectDMX->level);
    EXPECT_LT(Lockers.LockDirectDMX->level, Lockers.LockTrace->level);
}

TEST_F(LockOrderTest, AWaitAgainstTheOrderIsReportedWithBothLocks) {
    // A module freed under the video engine's lock takes the block's: the order.
    Lock(Lockers.LockVideoEngine, nullptr);
    Lock(Lockers.MainAudioLock, nullptr);
    Lock(Lockers.LockDirectDMX, nullptr);
    Lock(Lockers.LockTrace, nullptr);
    UnLock(Lockers.LockTrace);
    UnLock(Lockers.LockDirectDMX);
    UnLock(Lockers.MainAudioLock);
    UnLock(Lockers.LockVideoEngine);
    EXPECT_TRUE(gOrderFaults.empty());

    // The other way round: what freeing racks under the block's lock did.
    Lock(Lockers.MainAudioLock, nullptr);
    EXPECT_THROW(Lock(Lockers.LockVideoEngine, nullptr), TOrderFault);
    UnLock(Lockers.MainAudioLock);
    ASSERT_EQ(gOrderFaults.size(), 1u);
    EXPECT_EQ(gOrderFaults[0], "LockVideoEngine after MainAudioLock");

    // The watched wait checks the same way.
    gOrderFaults.clear();
    Lock(Lockers.LockDirectDMX, nullptr);
    EXPECT_THROW(LockWithTimeOut(Lockers.MainAudioLock, 50, nullptr), TOrderFault);
    UnLock(Lockers.LockDirectDMX);
    ASSERT_EQ(gOrderFaults.size(), 1u);
    EXPECT_EQ(gOrderFaults[0], "MainAudioLock after LockDirectDMX");
}

TEST_F(LockOrderTest, TakingAHeldLockAgainOrTryingOneIsNoWaitAndNotReported) {
    Lock(Lockers.LockVideoEngine, nullptr);
    Lock(Lockers.MainAudioLock, nullptr);
    Lock(Lockers.LockVideoEngine, nullptr); // held already: re-entered, never waited for
    UnLock(Lockers.LockVideoEngine);
    UnLock(Lockers.MainAudioLock);
    UnLock(Lockers.LockVideoEngine);
    Lock(Lockers.LockTrace, nullptr);
    ASSERT_TRUE(TryLock(Lockers.MainAudioLock, nullptr)); // a try cannot wait
    UnLock(Lockers.MainAudioLock);
    UnLock(Lockers.LockTrace);
    EXPECT_TRUE(gOrderFaults.empty());
    // Released in full, a lock no longer counts as held.
    Lock(Lockers.MainAudioLock, nullptr);
    EXPECT_THROW(Lock(Lockers.LockVideoEngine, nullptr), TOrderFault);
    UnLock(Lockers.MainAudioLock);
    EXPECT_EQ(gOrderFaults.size(), 1u);
    // Each thread has its own: another thread holding the block's lock is no fault here.
    gOrderFaults.clear();
    std::thread other([] {
        Lock(Lockers.MainAudioLock, nullptr);
        UnLock(Lockers.MainAudioLock);
    });
    Lock(Lockers.LockVideoEngine, nullptr);
    other.join();
    UnLock(Lockers.LockVideoEngine);
    EXPECT_TRUE(gOrderFaults.empty());
}

TEST_F(LockOrderTest, ByDefaultAWaitAgainstTheOrderStopsTheProgramNamingBothLocks) {
    SetLockOrderViolationHandler(nullptr);
    EXPECT_DEATH(
        {
            Lock(Lockers.MainAudioLock, nullptr);
            Lock(Lockers.LockVideoEngine, nullptr);
        },
        "lock order: LockVideoEngine \\(level 1\\) waited for while holding MainAudioLock \\(level 2\\)");
}

} // namespace
