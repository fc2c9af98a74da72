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

} // namespace tarvo
