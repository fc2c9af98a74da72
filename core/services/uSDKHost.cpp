/*
 * Gives user-module libraries locks behind opaque handles. Before a lock is touched, the installed
 * hook must accept the caller's record and name its owner; a refused record yields null, zero or
 * no action. Private locks belong to one creator, while shared ones sit in a common list under
 * SharedLockersGuard and live until their use count runs out.
 */
#include "core/services/uSDKHost.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>

#include "core/base/uObject.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uLockers.h"
#include "core/model/uSharedRecords.h"

namespace tarvo {

namespace {
std::atomic<TSDKModuleOwnerHook> gModuleOwnerHook{nullptr};
} // namespace

void SetSDKModuleOwnerHook(TSDKModuleOwnerHook hook) {
    gModuleOwnerHook.store(hook);
}

bool SDKModuleOwner(const TSDKModuleInfo* info, const TObject*& owner) {
    owner = nullptr;
    // Loaded once, so the null test and the call use the same hook even if another thread replaces
    // it in between.
    TSDKModuleOwnerHook hook = gModuleOwnerHook.load();
    return !hook || hook(info, owner);
}

extern "C" {

void* CreateCriticalSection(TSDKModuleInfo* info, const char* name, int32_t shared) {
    try {
        const TObject* owner = nullptr;
        if (!SDKModuleOwner(info, owner)) return nullptr;
        std::string lockName = name ? name : "";
        if (!shared) {
            TuLocker* lk = nullptr;
            CreateLocker(lk, owner, lockName);
            return lk;
        }
        // Unnamed shared requests all fall back to one name: a caller passing null and another
        // passing "" get the same lock, with a count of 2.
        if (lockName.empty()) {
            lockName = "no-name-shared";
            TraceWarning(Translate("warning_empty_name_shared_lock"));
        }
        // Held across both lookup and insertion; otherwise two callers asking for the same new
        // name could both miss it and add two locks.
        std::lock_guard<std::mutex> g(Lockers.SharedLockersGuard);
        int32_t i = FindSharedLockerLocked(lockName);
        if (i >= 0) {
            TuLocker* lk = Lockers.SharedLockers[static_cast<size_t>(i)];
            ++lk->useCount;
            return lk;
        }
        auto* lk = new TuLocker(owner, lockName);
        lk->useCount = 1;
        Lockers.SharedLockers.push_back(lk);
        return lk;
    } catch (const std::exception& e) {
        TraceExceptionProc("CreateCriticalSection", e);
    } catch (...) {
    }
    // Reached only after an exception, which must not cross into the C caller.
    return nullptr;
}

void DestroyCriticalSection(TSDKModuleInfo* info, void* CS) {
    const TObject* owner = nullptr;
    if (!CS || !SDKModuleOwner(info, owner)) return;
    auto* lk = static_cast<TuLocker*>(CS);
    {
        std::lock_guard<std::mutex> g(Lockers.SharedLockersGuard);
        auto& list = Lockers.SharedLockers;
        // A private lock is not in the list and goes straight to FreeLocker. A shared one created
        // twice has count 2: the first destroy leaves 1 and returns, the second reaches 0, unlists
        // it and frees it.
        auto it = std::find(list.begin(), list.end(), lk);
        if (it != list.end()) {
            // Still used by another module: only the count drops.
            if (--lk->useCount > 0) return;
            list.erase(it);
        }
    }
    FreeLocker(lk);
}

void LockCriticalSection(TSDKModuleInfo* info, void* CS, uint32_t timeOutMs) {
    const TObject* owner = nullptr;
    if (!CS || !SDKModuleOwner(info, owner)) return;
    auto* lk = static_cast<TuLocker*>(CS);
    // Clamped because the wait takes a signed value: 0xFFFFFFFF becomes 2147483647 instead of
    // turning into -1.
    LockWithTimeOut(lk, static_cast<int32_t>(std::min<uint32_t>(timeOutMs, INT32_MAX)), owner);
}

int32_t TryLockCriticalSection(TSDKModuleInfo* info, void* CS) {
    const TObject* owner = nullptr;
    if (!CS || !SDKModuleOwner(info, owner)) return 0;
    auto* lk = static_cast<TuLocker*>(CS);
    return TryLock(lk, owner) ? LongBoolTrue : 0;
}

void UnLockCriticalSection(TSDKModuleInfo* info, void* CS) {
    const TObject* owner = nullptr;
    if (!CS || !SDKModuleOwner(info, owner)) return;
    auto* lk = static_cast<TuLocker*>(CS);
    UnLock(lk);
}

} // extern "C"

} // namespace tarvo
