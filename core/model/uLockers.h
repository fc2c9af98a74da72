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
    // A lock with a level (the named locks, see LockOrder below) is checked
    // against the levels the thread holds before it waits.
    void Acquire() {
        if (level) BeforeWait();
        pthread_mutex_lock(&FMutex);
        if (level) NoteTaken();
    }
    void Release() {
        if (level) NoteReleased();
        pthread_mutex_unlock(&FMutex);
    }
    bool TryEnter() {
        if (pthread_mutex_trylock(&FMutex) != 0) return false;
        if (level) NoteTaken();
        return true;
    }
    // The order check alone, for a caller that waits by trying (the watched wait).
    void BeforeWait();

    // Who took or asked for the lock last (time-out trace only); written by every
    // waiting thread, hence atomic.
    std::atomic<const TObject*> context{nullptr};
    const TObject* owner = nullptr; // given at creation
    std::string name;
    int32_t useCount = 0;    // users of a shared lock
    bool doNotTrace = false; // set by owners whose waits must never trace
    uint8_t level = 0;       // its place in LockOrder; 0: not ordered

  private:
    void NoteTaken();
    void NoteReleased();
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

// The order of the named locks. A thread that holds a lock of one level may
// take locks of its own level or of a later one, never of an earlier one:
// two threads that each hold one lock and wait for the other's cannot then
// both be waiting. Locks of one level are never held together, or only one
// way round that is not written here. A lock not in the list (a module's, a
// panel's, a patch's own) is not ordered.
//   1 LockVideoEngine: the video queue runs the modules' posts under it, and a
//     patch frees its modules under it; their destructors take MainAudioLock.
//   2 MainAudioLock: one engine block, and the main thread's structural changes.
//   3 the locks of one service each (MIDI, DMX, network, OSC, video loading,
//     presets' fades, laser): taken inside a block or a change, and nothing
//     named is taken inside them but the trace.
//   4 LockTrace: writing the log, from anywhere.
// In debug and sanitizer builds the order is checked each time a thread waits
// for a named lock: a wait against it names both locks on the error output and
// stops the program.
enum TLockLevel : uint8_t {
    lockUnordered = 0,
    lockVideoEngine = 1,
    lockEngine = 2,
    lockService = 3,
    lockTrace = 4
};

struct TNamedLock {
    const char* field;
    const char* name; // the lock's own name; the audio lock has none; none: made on first use, not at start
    TuLocker* TLockers::*var;
    TLockLevel level;
};

// Every named lock with its level, in the order of creation.
inline constexpr TNamedLock LockOrder[] = {
    {"LockQuantizeVar", "LockQuantizeVar", &TLockers::LockQuantizeVar, lockService},
    {"LockOSCInDeviceVar", "LockOSCInDeviceVar", &TLockers::LockOSCInDeviceVar, lockService},
    {"LockDeviceOutVar", "LockDeviceOutVar", &TLockers::LockDeviceOutVar, lockService},
    {"LockRemoteVar", "LockRemoteVar", &TLockers::LockRemoteVar, lockService},
    {"LockMIDIInVar", "LockMIDIInVar", &TLockers::LockMIDIInVar, lockService},
    {"LockMIDIOut", "LockMIDIOut", &TLockers::LockMIDIOut, lockService},
    {"LockMIDISysExInVar", "LockMIDISysexInVar", &TLockers::LockMIDISysExInVar, lockService},
    {"LockDirectDMX", "LockDirectDMX", &TLockers::LockDirectDMX, lockService},
    {"LockLoadVideo", "LockLoadVideo", &TLockers::LockLoadVideo, lockService},
    {"LockModularManager", "LockModularManager", &TLockers::LockModularManager, lockService},
    {"LockTrace", "LockTrace", &TLockers::LockTrace, lockTrace},
    {"LockArtNetServer", "LockArtNetServer", &TLockers::LockArtNetServer, lockService},
    {"LockSACNServer", "LockSACNServer", &TLockers::LockSACNServer, lockService},
    {"LockArtNetIn", "LockArtNetIn", &TLockers::LockArtNetIn, lockService},
    {"LockSACNIn", "LockSACNIn", &TLockers::LockSACNIn, lockService},
    {"LockFTP", "LockFTP", &TLockers::LockFTP, lockService},
    {"MainAudioLock", "", &TLockers::MainAudioLock, lockEngine},
    {"LockVideoEngine", "LockVideoEngine", &TLockers::LockVideoEngine, lockVideoEngine},
    {"LockOSCSendThread", "LockOSCSendThread", &TLockers::LockOSCSendThread, lockService},
    {"LockSendOscSingleFloatValue", "LockSendOscSingleFloatValue", &TLockers::LockSendOscSingleFloatValue,
     lockService},
    {"LockLocalIPAddressesList", "LockLocalIPAddressesList", &TLockers::LockLocalIPAddressesList,
     lockService},
    {"LockFadePresets", "LockFadePresets", &TLockers::LockFadePresets, lockService},
    {"LockServerAPI", "LockServerAPI", &TLockers::LockServerAPI, lockService},
    {"LockCreateSamplerMidi", "LockCreateSamplerMidi", &TLockers::LockCreateSamplerMidi, lockService},
    {"LockLaserOut", nullptr, &TLockers::LockLaserOut, lockService},
};

// The check: on by default in debug and sanitizer builds, off otherwise (a
// test turns it on to see it work). Per process.
void SetLockOrderChecks(bool AOn);
bool LockOrderChecks();
// What a wait against the order does: by default it writes both locks and
// the order to the error output and aborts. A test installs its own; null
// gives back the default.
using TLockOrderViolation = void (*)(const TuLocker& AHeld, const TuLocker& AWanted);
void SetLockOrderViolationHandler(TLockOrderViolation AHandler);

// Lock watching: while on, every wait traces a "LockTimeOut" line each 5 s.
// This is the settings' `TarvoSettings.LockTimeout` (a reference to it), kept
// here because the locks sit below the settings record.
extern TSharedBool32 LockTimeoutWatching;

// Creates the named global locks (all but LockLaserOut) with the given owner;
// FreeGlobalLockers frees them again (start-up and shutdown).
void CreateGlobalLockers(const TObject* owner);
void FreeGlobalLockers();

} // namespace tarvo
