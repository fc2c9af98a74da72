/*
 * Keeps re-entrant locks in pointer variables that may start empty: the first use of a variable
 * creates its lock. Plain locking goes to the mutex at once, while watched waiting polls and
 * writes a trace for every period that passes without success. A per-thread list of held locks
 * lets a wait against the level order be reported before it begins. The global locks are created
 * and freed from the LockOrder table, and locks must outlive every thread that still uses them.
 */
#include "core/model/uLockers.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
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
    // Built on the first call, so a lock can be created even while other static objects are still
    // being constructed.
    static std::mutex m;
    return m;
}

std::atomic<TLockContextCaptionHook> gCaptionHook{nullptr};

TuLocker* LoadVar(TuLocker*& L) {
    // Acquire pairs with the release store in Ensure: a thread that sees the pointer also sees the
    // finished lock behind it.
    return std::atomic_ref<TuLocker*>(L).load(std::memory_order_acquire);
}

// Returns the lock of the variable, creating it when the variable is empty.
TuLocker* Ensure(TuLocker*& L, const TObject* owner, const std::string& name) {
    TuLocker* cur = LoadVar(L);
    if (cur) return cur;
    std::lock_guard<std::mutex> g(CreationGuard());
    // Another thread may have filled the variable between the first look and the guard; without
    // this second look two locks would exist for one variable. The owner and name of the losing
    // call are dropped.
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

// Returns only with the lock held; running out of time just writes a trace and starts a new
// period. With 5000 ms, a lock busy for 12 s is traced after about 5 s and again after about 10 s.
void WatchedWait(TuLocker*& L, int32_t periodMs, const TObject* context) {
    double deadline = GetElapsedMs() + periodMs;
    Ensure(L, context, std::string())->BeforeWait();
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

// ---- lock order ----

namespace {

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool ChecksByDefault = true;
#else
constexpr bool ChecksByDefault = false;
#endif
std::atomic<bool> gOrderChecks{ChecksByDefault};

void DefaultViolation(const TuLocker& AHeld, const TuLocker& AWanted) {
    auto named = [](const TuLocker& L) { return L.name.empty() ? std::string("MainAudioLock") : L.name; };
    std::fprintf(stderr,
                 "lock order: %s (level %d) waited for while holding %s (level %d); the order is written "
                 "in core/model/uLockers.h\n",
                 named(AWanted).c_str(), int(AWanted.level), named(AHeld).c_str(), int(AHeld.level));
    std::fflush(stderr);
    std::abort();
}
std::atomic<TLockOrderViolation> gViolation{nullptr};

// The ordered locks this thread holds, innermost last, each with its depth.
struct THeld {
    TuLocker* Lock;
    int32_t Depth;
};
// Each thread sees only its own list, so the order check needs no lock of its own.
thread_local std::vector<THeld> tHeld;

} // namespace

void SetLockOrderChecks(bool AOn) {
    gOrderChecks.store(AOn);
}
bool LockOrderChecks() {
    return gOrderChecks.load(std::memory_order_relaxed);
}
void SetLockOrderViolationHandler(TLockOrderViolation AHandler) {
    gViolation.store(AHandler);
}

// Level 0 means unordered and is never checked. Holding level 3 and wanting level 2 is reported;
// holding 2 and wanting 3, or another lock of level 2, passes. The search for this same lock must
// finish first, or retaking a level 2 lock under a level 3 one would be reported.
void TuLocker::BeforeWait() {
    if (!level || !LockOrderChecks()) return;
    for (const THeld& h : tHeld)
        if (h.Lock == this) return; // taken again: never a wait
    for (const THeld& h : tHeld)
        if (h.Lock->level > level) {
            // Read once, so a handler reset by another thread cannot turn null between the test
            // and the call. If the handler returns, the wait goes ahead.
            TLockOrderViolation v = gViolation.load();
            (v ? v : DefaultViolation)(*h.Lock, *this);
            return;
        }
}

void TuLocker::NoteTaken() {
    for (THeld& h : tHeld)
        if (h.Lock == this) {
            ++h.Depth;
            return;
        }
    try {
        tHeld.push_back({this, 1});
    } catch (...) {
        // Not noted: this lock goes unchecked rather than the take failing.
    }
}

void TuLocker::NoteReleased() {
    // Searches from the innermost lock and erases at any position, so locks may be released in any
    // order. A lock taken twice has depth 2 and leaves the list at its second release; one that
    // was never noted is ignored.
    for (size_t i = tHeld.size(); i-- > 0;)
        if (tHeld[i].Lock == this) {
            if (--tHeld[i].Depth == 0) tHeld.erase(tHeld.begin() + ptrdiff_t(i));
            return;
        }
}

TuLocker::TuLocker(const TObject* anOwner, std::string aName) : owner(anOwner), name(std::move(aName)) {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    // Re-entry by the holding thread relies on this type; a default mutex could deadlock there.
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
    // The variable is emptied before the delete, so of two callers only one gets the pointer and
    // the other deletes null. A later Lock on the variable creates a new lock.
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
    // A negative period counts as 0. The period sets when traces are written, not when the call
    // gives up.
    WatchedWait(L, std::max<int32_t>(0, periodMs), context);
}

bool TryLock(TuLocker*& L, const TObject* context) {
    TuLocker* lk = Ensure(L, context, std::string());
    NoteContext(lk, context);
    return lk->TryEnter();
}

void UnLock(TuLocker*& L) {
    // Only loads the variable: an empty one is left empty instead of gaining a lock just to
    // release it.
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
        // Released before tracing, so the trace does not run under this lock. The exception ends
        // here and the caller gets no sign of it, unlike CallLocked, which rethrows.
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

// The caller must hold SharedLockersGuard. Empty slots and locks with no users are passed over, so
// the result is a slot index, not a count of live locks.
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
    // The context is called through below, so the object must still be alive while it is noted in
    // the lock.
    const TObject* ctx = lk->context.load();
    if (ctx) {
        text = ctx->ClassName() + " " + text;
        std::string caption;
        TLockContextCaptionHook hook = gCaptionHook.load();
        if (hook && hook(ctx, caption)) text += " " + caption;
    }
    TraceLog("LockTimeOut : " + text, false);
}

void CreateGlobalLockers(const TObject* owner) {
    for (const TNamedLock& l : LockOrder)
        if (l.name) {
            CreateLocker(Lockers.*l.var, owner, l.name);
            (Lockers.*l.var)->level = l.level;
            NoteOwnedItem("create", "lock", l.field);
        }
}

void FreeGlobalLockers() {
    // Tests the variable, not the name, so locks created by first use are freed too.
    for (const TNamedLock& l : LockOrder)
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
