#pragma once
// Named re-entrant locks. A lock variable is a plain `TuLocker*` that starts
// empty; the lock operations create the lock on first use. Creation is guarded,
// so several threads may take a fresh variable for the first time at once.
// Every operation may be called from any thread.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/uObject.h"
#include "core/base/uShared.h"

namespace tarvo {

class TuLocker : public TObject {
  public:
    TuLocker(const TObject* owner, std::string name);
    ~TuLocker() override;
    TuLocker(const TuLocker&) = delete;
    TuLocker& operator=(const TuLocker&) = delete;

    // The platform critical section: re-entrant, one Release per Acquire.
    // With priority inheritance: a thread that holds the lock while a thread
    // of higher priority waits for it (the main thread painting or loading
    // while the audio thread wants the block) runs at the waiter's priority
    // until it lets go, so other work on a busy machine cannot keep the
    // holder, and the block behind it, off the processor.
    void Acquire() { pthread_mutex_lock(&FMutex); }
    void Release() { pthread_mutex_unlock(&FMutex); }
    bool TryEnter() { return pthread_mutex_trylock(&FMutex) == 0; }

    // Who took or asked for the lock last (time-out trace only); written by every
    // waiting thread, hence atomic.
    std::atomic<const TObject*> context{nullptr};
    const TObject* owner = nullptr; // given at creation
    std::string name;
    int32_t useCount = 0;    // users of a shared lock
    bool doNotTrace = false; // set by owners whose waits must never trace

  private:
    pthread_mutex_t FMutex;
};

// A parameterless procedure that may capture variables.
using TCallSafeProc = std::function<void()>;

void CreateLocker(TuLocker*& L, const TObject* owner, const std::string& name);
void FreeLocker(TuLocker*& L);
void SetLockerInfo(TuLocker* L, const TObject* owner, const std::string& name);
void Lock(TuLocker*& L, const TObject* context);
void LockNoOwner(TuLocker*& L);
void LockWithTimeOut(TuLocker*& L, int32_t periodMs, const TObject* context);
bool TryLock(TuLocker*& L, const TObject* context);
void UnLock(TuLocker*& L);
void CallLocked(TuLocker*& L, const TObject* context, const TCallSafeProc& proc);
void CallSafeLock(TuLocker*& L, const TObject* context, const TCallSafeProc& proc,
                  const std::string& procName);
void CallProc(const TCallSafeProc& proc);
int32_t FindSharedLocker(const std::string& name);
// The same search for a caller that holds Lockers.SharedLockersGuard.
int32_t FindSharedLockerLocked(const std::string& name);
void TraceLockTimeOut(TuLocker*& L);

// Caption of a context that is a control; the control framework installs it so
// that time-out lines name the control. Returns false for objects that are not controls.
using TLockContextCaptionHook = bool (*)(const TObject* context, std::string& caption);
void SetLockContextCaptionHook(TLockContextCaptionHook hook);

// The locks that guard process-wide services, one global instance (`Lockers`).
struct TLockers {
    TuLocker* MainAudioLock = nullptr;
    TuLocker* LockQuantizeVar = nullptr;
    TuLocker* LockOSCInDeviceVar = nullptr;
    TuLocker* LockDeviceOutVar = nullptr;
    TuLocker* LockRemoteVar = nullptr;
    TuLocker* LockMIDIInVar = nullptr;
    TuLocker* LockMIDIOut = nullptr;
    TuLocker* LockLaserOut = nullptr;
    TuLocker* LockMIDISysExInVar = nullptr;
    TuLocker* LockDirectDMX = nullptr;
    TuLocker* LockLoadVideo = nullptr;
    TuLocker* LockModularManager = nullptr;
    TuLocker* LockTrace = nullptr;
    TuLocker* LockArtNetServer = nullptr;
    TuLocker* LockSACNServer = nullptr;
    TuLocker* LockArtNetIn = nullptr;
    TuLocker* LockSACNIn = nullptr;
    TuLocker* LockVideoEngine = nullptr;
    TuLocker* LockFTP = nullptr;
    TuLocker* LockOSCSendThread = nullptr;
    TuLocker* LockSendOscSingleFloatValue = nullptr;
    TuLocker* LockFadePresets = nullptr;
    TuLocker* LockLocalIPAddressesList = nullptr;
    TuLocker* LockServerAPI = nullptr;
    TuLocker* LockCreateSamplerMidi = nullptr;
    // Shared locks that user modules created by name (the host services of
    // uSDKHost.h); guarded by SharedLockersGuard.
    std::vector<TuLocker*> SharedLockers;
    std::mutex SharedLockersGuard;
};

extern TLockers Lockers;

// Lock watching: while on, every wait traces a "LockTimeOut" line each 5 s.
// This is the settings' `TarvoSettings.LockTimeout` (a reference to it), kept
// here because the locks sit below the settings record.
extern TSharedBool32 LockTimeoutWatching;

// Creates the named global locks (all but LockLaserOut) with the given owner;
// FreeGlobalLockers frees them again (start-up and shutdown).
void CreateGlobalLockers(const TObject* owner);
void FreeGlobalLockers();

} // namespace tarvo
