#pragma once
// The remote lists' lock (Lockers.LockRemoteVar) for one scope: re-entrant,
// so a control's callback that edits the lists from inside a pass goes on.
#include "core/model/uLockers.h"

namespace tarvo {

struct TRemotePassLock {
    explicit TRemotePassLock(const TObject* AContext) { Lock(Lockers.LockRemoteVar, AContext); }
    ~TRemotePassLock() { UnLock(Lockers.LockRemoteVar); }
    TRemotePassLock(const TRemotePassLock&) = delete;
    TRemotePassLock& operator=(const TRemotePassLock&) = delete;
};

// The lock for a pass of the engine's block that may wait a block: taken
// only when free, so the block never waits while the main thread edits the
// lists (Held false: the pass is left to the next block).
struct TRemoteBlockPassLock {
    explicit TRemoteBlockPassLock(const TObject* AContext) : Held(TryLock(Lockers.LockRemoteVar, AContext)) {}
    ~TRemoteBlockPassLock() {
        if (Held) UnLock(Lockers.LockRemoteVar);
    }
    TRemoteBlockPassLock(const TRemoteBlockPassLock&) = delete;
    TRemoteBlockPassLock& operator=(const TRemoteBlockPassLock&) = delete;
    const bool Held;
};

} // namespace tarvo
