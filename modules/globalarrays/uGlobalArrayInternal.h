#pragma once
// What the registry's units share: the slot lock in scope, the change stamp,
// the lookup through a client's remembered index, and the guard of the
// pending light HTP writes.
#include <cstdint>
#include <mutex>
#include <string>

#include "core/model/uGlobalArrays.h"
#include "core/model/uGlobals.h"

namespace tarvo::gadetail {

class TSlotLock {
  public:
    explicit TSlotLock(PTGlobalArray a) : FLocker(a->locker) { FLocker->Acquire(); }
    ~TSlotLock() { FLocker->Release(); }
    TSlotLock(const TSlotLock&) = delete;
    TSlotLock& operator=(const TSlotLock&) = delete;

  private:
    TuLocker* FLocker;
};

inline int64_t NextStamp() {
    return int64_t(TarvoSettings.EngineCount.load() + 1);
}

inline bool Numeric(PTGlobalArray a) {
    return a->typ.load() != tgvtString;
}

// The slot the cache names when it still holds hash; else a search, written back.
PTGlobalArray Resolve(const std::string& name, uint64_t hash, int32_t& indexCache);

// Guards GlobalArrayHTPList and every slot's HTPvalues; taken after a slot's
// lock, never before it.
std::mutex& HTPGuard();

} // namespace tarvo::gadetail
