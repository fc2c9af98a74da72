#pragma once
// Host services that the core serves to user-module libraries through the host
// callback table. Each is a plain C function; the table itself, the layout of
// the module-info record and the check of a caller's record belong to the
// user-module host, which installs that check with SetSDKModuleOwnerHook.
#include <cstdint>

#include "core/base/uObject.h"
#include "core/log/uTrace.h"

// The record a user-module library receives for each module; the user-module
// host's C header lays it out at global scope, as outside libraries see it.
struct TSDKModuleInfo;

namespace tarvo {

// Answers whether a caller's module-info record is alive and which host module
// object stands for it (owner and context of its locks). Without a hook every
// record is accepted with no owner.
using TSDKModuleOwnerHook = bool (*)(const TSDKModuleInfo* info, const TObject*& owner);
void SetSDKModuleOwnerHook(TSDKModuleOwnerHook hook);
// False when the hook rejects the record; owner is set otherwise.
bool SDKModuleOwner(const TSDKModuleInfo* info, const TObject*& owner);

extern "C" {

// Named locks. A handle is a lock; shared locks (shared != 0) are found by name
// and counted, so that modules of several libraries can guard one resource.
void* CreateCriticalSection(TSDKModuleInfo* info, const char* name, int32_t shared);
void DestroyCriticalSection(TSDKModuleInfo* info, void* CS);
// Watched wait: a "LockTimeOut" log line every timeOutMs until the lock is taken.
void LockCriticalSection(TSDKModuleInfo* info, void* CS, uint32_t timeOutMs);
// All bits set when taken, 0 otherwise.
int32_t TryLockCriticalSection(TSDKModuleInfo* info, void* CS);
void UnLockCriticalSection(TSDKModuleInfo* info, void* CS);

// The trace services (sTrace, TraceLogAnsi, ...) are declared in core/log/uTrace.h.

} // extern "C"

} // namespace tarvo
