#include "core/model/uLockers.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "core/base/uBasicUtils.h"
#include "core/base/uOwnedItemsTrace.h"
#include "core/log/uTrace.h"

namespace tarvo {

TLockers Lockers;
TSharedBool32 LockTimeoutWatching;

namespace {

// Guards the creation of a lock in an empty variable.
std::mutex& CreationGuard() {
    static std::mutex m;
    return m;
}

std::atomic<TLockContextCaptionHook> gCaptionHook{nullptr};

TuLocker* LoadVar(TuLocker*& L) {
    return std::atomic_ref<TuLocker*>(L).load(std::memory_order_acquire);
}

// Returns the lock of the variable, creating it when the variable is empty.
TuLocker* Ensure(TuLocker*& L, const TObject* owner, const std::string& name) {
    TuLocker* cur = LoadVar(L);
    if (cur) return cur;
    std::lock_guard<std::mutex> g(CreationGuard());
    cur = LoadVar(L);
    if (!cur) {
        cur = new TuLocker(owner, name);
        std::atomic_ref<TuLocker*>(L).store(cur, std::memory_order_release);
    }
    return cur;
}

// Who waits or holds, for the time-out trace only: a plain store, and none when
// unchanged, so that taking a lock costs no second locked instruction.
void NoteContext(TuLocker* lk, const TObject* context) {
    if (lk->context.load(std::memory_order_relaxed) != context)
        lk->context.store(context, std::memory_order_relaxed);
}

bool WatchingOn() {
    return LockTimeoutWatching.load(std::memory_order_relaxed) != 0;
}

void WatchedWait(TuLocker*& L, int32_t periodMs, const TObject* context) {
    double deadline = GetElapsedMs() + periodMs;
    for (;;) {
        TuLocker* lk = Ensure(L, context, std::string());
        NoteContext(lk, context);
        if (lk->TryEnter()) return;
        if (GetElapsedMs() < deadline) {
            // Sleep briefly between tries rather than spinning a core.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        TraceLockTimeOut(L);
        deadline = GetElapsedMs() + periodMs;
    }
}

} // namespace

TuLocker::TuLocker(const TObject* anOwner, std::string aName) : owner(anOwner), name(std::move(aName)) {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    // A system without priority inheritance keeps the plain re-entrant lock.
    if (pthread_mutexattr_setprotocol(&a, PTHREAD_PRIO_INHERIT) != 0 || pthread_mutex_init(&FMutex, &a) != 0) {
        pthread_mutexattr_setprotocol(&a, PTHREAD_PRIO_NONE);
        pthread_mutex_init(&FMutex, &a);
    }
    pthread_mutexattr_destroy(&a);
}

TuLocker::~TuLocker() {
    pthread_mutex_destroy(&FMutex);
}

void CreateLocker(TuLocker*& L, const TObject* owner, const std::string& name) {
    Ensure(L, owner, name);
}

void FreeLocker(TuLocker*& L) {
    TuLocker* old = std::atomic_ref<TuLocker*>(L).exchange(nullptr, std::memory_order_acq_rel);
    delete old;
}

void SetLockerInfo(TuLocker* L, const TObject* owner, const std::string& name) {
    if (!L) return;
    L->owner = owner;
    L->name = name;
}

void Lock(TuLocker*& L, const TObject* context) {
    if (WatchingOn()) {
        WatchedWait(L, 5000, context);
        return;
    }
    TuLocker* lk = Ensure(L, context, std::string());
    NoteContext(lk, context);
    lk->Acquire();
}

void LockNoOwner(TuLocker*& L) {
    Lock(L, nullptr);
}

void LockWithTimeOut(TuLocker*& L, int32_t periodMs, const TObject* context) {
    WatchedWait(L, std::max<int32_t>(0, periodMs), context);
}

bool TryLock(TuLocker*& L, const TObject* context) {
    TuLocker* lk = Ensure(L, context, std::string());
    NoteContext(lk, context);
    return lk->TryEnter();
}

void UnLock(TuLocker*& L) {
    TuLocker* lk = LoadVar(L);
    if (lk) lk->Release();
}

void CallLocked(TuLocker*& L, const TObject* context, const TCallSafeProc& proc) {
    Lock(L, context);
    try {
        proc();
    } catch (...) {
        UnLock(L);
        throw;
    }
    UnLock(L);
}

void CallSafeLock(TuLocker*& L, const TObject* context, const TCallSafeProc& proc,
                  const std::string& procName) {
    Lock(L, context);
    try {
        proc();
    } catch (const std::exception& e) {
        UnLock(L);
        TraceExceptionObjProc(context, "CallSafeLock  : " + procName, e);
        return;
    } catch (...) {
        UnLock(L);
        TraceExceptionObjProc(context, "CallSafeLock  : " + procName,
                              std::runtime_error("unknown exception"));
        return;
    }
    UnLock(L);
}

void CallProc(const TCallSafeProc& proc) {
    proc();
}

int32_t FindSharedLockerLocked(const std::string& name) {
    for (size_t i = 0; i < Lockers.SharedLockers.size(); ++i) {
        const TuLocker* lk = Lockers.SharedLockers[i];
        if (lk && lk->useCount > 0 && lk->name == name) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t FindSharedLocker(const std::string& name) {
    std::lock_guard<std::mutex> g(Lockers.SharedLockersGuard);
    return FindSharedLockerLocked(name);
}

void SetLockContextCaptionHook(TLockContextCaptionHook hook) {
    gCaptionHook.store(hook);
}

void TraceLockTimeOut(TuLocker*& L) {
    TuLocker* lk = LoadVar(L);
    if (!lk) return;
    std::string text = lk->name;
    const TObject* ctx = lk->context.load();
    if (ctx) {
        text = ctx->ClassName() + " " + text;
        std::string caption;
        TLockContextCaptionHook hook = gCaptionHook.load();
        if (hook && hook(ctx, caption)) text += " " + caption;
    }
    TraceLog("LockTimeOut : " + text, false);
}

namespace {

struct TGlobalLocker {
    const char* field;
    const char* name; // the lock's own name; the audio lock has none
    TuLocker* TLockers::*var;
};

// In the order of creation; LockLaserOut is made on first use, not here.
constexpr TGlobalLocker GlobalLockers[] = {
    {"LockQuantizeVar", "LockQuantizeVar", &TLockers::LockQuantizeVar},
    {"LockOSCInDeviceVar", "LockOSCInDeviceVar", &TLockers::LockOSCInDeviceVar},
    {"LockDeviceOutVar", "LockDeviceOutVar", &TLockers::LockDeviceOutVar},
    {"LockRemoteVar", "LockRemoteVar", &TLockers::LockRemoteVar},
    {"LockMIDIInVar", "LockMIDIInVar", &TLockers::LockMIDIInVar},
    {"LockMIDIOut", "LockMIDIOut", &TLockers::LockMIDIOut},
    {"LockMIDISysExInVar", "LockMIDISysexInVar", &TLockers::LockMIDISysExInVar},
    {"LockDirectDMX", "LockDirectDMX", &TLockers::LockDirectDMX},
    {"LockLoadVideo", "LockLoadVideo", &TLockers::LockLoadVideo},
    {"LockModularManager", "LockModularManager", &TLockers::LockModularManager},
    {"LockTrace", "LockTrace", &TLockers::LockTrace},
    {"LockArtNetServer", "LockArtNetServer", &TLockers::LockArtNetServer},
    {"LockSACNServer", "LockSACNServer", &TLockers::LockSACNServer},
    {"LockArtNetIn", "LockArtNetIn", &TLockers::LockArtNetIn},
    {"LockSACNIn", "LockSACNIn", &TLockers::LockSACNIn},
    {"LockFTP", "LockFTP", &TLockers::LockFTP},
    {"MainAudioLock", "", &TLockers::MainAudioLock},
    {"LockVideoEngine", "LockVideoEngine", &TLockers::LockVideoEngine},
    {"LockOSCSendThread", "LockOSCSendThread", &TLockers::LockOSCSendThread},
    {"LockSendOscSingleFloatValue", "LockSendOscSingleFloatValue", &TLockers::LockSendOscSingleFloatValue},
    {"LockLocalIPAddressesList", "LockLocalIPAddressesList", &TLockers::LockLocalIPAddressesList},
    {"LockFadePresets", "LockFadePresets", &TLockers::LockFadePresets},
    {"LockServerAPI", "LockServerAPI", &TLockers::LockServerAPI},
    {"LockCreateSamplerMidi", "LockCreateSamplerMidi", &TLockers::LockCreateSamplerMidi},
    {"LockLaserOut", nullptr, &TLockers::LockLaserOut},
};

} // namespace

void CreateGlobalLockers(const TObject* owner) {
    for (const TGlobalLocker& l : GlobalLockers)
        if (l.name) {
            CreateLocker(Lockers.*l.var, owner, l.name);
            NoteOwnedItem("create", "lock", l.field);
        }
}

void FreeGlobalLockers() {
    for (const TGlobalLocker& l : GlobalLockers)
        if (LoadVar(Lockers.*l.var)) {
            FreeLocker(Lockers.*l.var);
            NoteOwnedItem("free", "lock", l.field);
        }
    std::lock_guard<std::mutex> g(Lockers.SharedLockersGuard);
    for (TuLocker*& lk : Lockers.SharedLockers)
        delete lk;
    Lockers.SharedLockers.clear();
}

} // namespace tarvo
