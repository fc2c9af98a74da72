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

} // namespace
