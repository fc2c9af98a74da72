#pragma once
// Holding a patch's lock for a scope.
#include "engine/patch/uPatchModel.h"

namespace tarvo {

class TPatchLockScope {
  public:
    explicit TPatchLockScope(TPatchModel& P) : FP(P) { FP.LockPatch(); }
    // Takes over a lock the caller has just taken.
    enum TAdopt { Adopt };
    TPatchLockScope(TPatchModel& P, TAdopt) : FP(P) {}
    ~TPatchLockScope() { FP.unLockPatch(); }
    TPatchLockScope(const TPatchLockScope&) = delete;
    TPatchLockScope& operator=(const TPatchLockScope&) = delete;

  private:
    TPatchModel& FP;
};

} // namespace tarvo
