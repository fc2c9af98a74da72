#pragma once
// Periodic worker threads and counting events.
//
// A TuRealTimeThread calls its callback every TimeOut ms (0: back to back,
// UntilWoken: only when woken) on its own thread; any thread may wake it early
// with Restart. The callback's errors
// are traced as "ProcessThreaded" with the caption and never end the thread.
//
// Threads: Restart, TimeOut and the destructor may be used from any thread.
// Destruction stops the thread, waits for a running cycle to end and joins it,
// so nothing the thread touches is freed under it. A callback may destroy its
// own thread object; that thread then ends by itself after the callback.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/base/uAliveMarkers.h"
#include "core/base/uObject.h"

namespace tarvo {

// Auto-reset event that counts: each SetEvent adds one pending wake-up, each
// successful wait consumes one.
class TuEvent {
  public:
    // A time-out that never runs out: the wait lasts until the event is set.
    static constexpr uint32_t UntilSet = 0xFFFFFFFFu;
    void SetEvent();
    // Drops every pending wake-up.
    void ResetEvent();
    // True when a wake-up was consumed within TimeOutMs (UntilSet: however
    // long it takes), false on time-out.
    bool WaitFor(uint32_t TimeOutMs);
    int32_t Pending();

  private:
    std::mutex FMutex;
    std::condition_variable FCond;
    int32_t FCount = 0;
};

enum TTarvoThreadPriority : int32_t { tpIDLE = 0, tpSlow, tpMedium, tpRealTime, tpTimeCritical };

class TuRealTimeThread;
using TProcessProc = std::function<void(TuRealTimeThread* Thread)>;
// Callback of a user-module thread (C calling convention): (module, thread handle).
extern "C" typedef void (*TSDKProcessThreadProc)(void* Module, void* TH);

class TuRealTimeThread : public TObject {
  public:
    // The period of a thread that sleeps until Restart or a Waker wakes it.
    static constexpr uint32_t UntilWoken = TuEvent::UntilSet;

  private:
    // State shared with the running thread; it outlives the object when a
    // callback destroys its own thread.
    struct TShared {
        std::atomic<int32_t> CheckCode{AliveCheckCode};
        std::atomic<uint32_t> TimeOut{0};
        std::atomic<bool> Terminated{false};
        std::atomic<bool> finished{true};
        std::atomic<bool> ReadyToDestroy{false};
        TuEvent StartEvent;
        TProcessProc ProcessProc;
        TSDKProcessThreadProc SDKProcessProc = nullptr;
        std::string Caption;              // the thread's copy, for its error trace
        std::atomic<bool> Started{false}; // the creator has finished setting up
        bool FlushDenormals = false;      // audio classes: tiny values become 0 (set before Started)
    };
    std::shared_ptr<TShared> FShared;

  public:
    // Creates and starts the thread (made on the main thread while the program
    // starts, once the start lets threads go: HoldThreadStart). The
    // first cycle runs at once unless a time-out is set; then it runs after one
    // period or at the first Restart.
    TuRealTimeThread(const std::string& ACaption, TProcessProc AProcessProc, void* AOwner, uint32_t ATimeOut,
                     TTarvoThreadPriority APriority);
    // A user-module thread: each cycle calls AProc with (the owner's library
    // module, this thread).
    TuRealTimeThread(const std::string& ACaption, TSDKProcessThreadProc AProc, void* AOwner,
                     uint32_t ATimeOut, TTarvoThreadPriority APriority);
    ~TuRealTimeThread() override;
    TuRealTimeThread(const TuRealTimeThread&) = delete;
    TuRealTimeThread& operator=(const TuRealTimeThread&) = delete;

    // Starts a cycle now; wake-ups given during a cycle stay pending, one each.
    void Restart();
    // Restart as a call that any thread may keep: once the thread object is
    // gone it does nothing.
    std::function<void()> Waker() const;
    // Does nothing (kept for callers of the original interface).
    void Resume() {}

    std::atomic<int32_t>& CheckCode;
    std::atomic<uint32_t>& TimeOut; // period in ms; read afresh at every wait
    std::atomic<bool>& Terminated;
    std::atomic<bool>& finished;       // false while a cycle runs
    std::atomic<bool>& ReadyToDestroy; // the thread's last act
    void* const Owner;                 // not owned
    int32_t Tag1 = 0;
    int32_t Tag2 = 0;
    int32_t PoolIndex = 0;
    std::string Caption;
    std::thread::id ThreadId() const { return FThread.get_id(); }

  private:
    void Start(TTarvoThreadPriority APriority);
    void Launch(TTarvoThreadPriority APriority);
    static void Body(std::shared_ptr<TShared> S, TuRealTimeThread* Self, void* Owner);

    std::thread FThread;
    uint64_t FHeldStart = 0; // the launch the start holds back (HoldThreadStart)
};

// Applies a priority class to a running thread. Round-robin classes fall back to
// the default policy (traced once per process) when the process may not use it.
// The real-time classes take the lowest real-time priorities (tpMedium 1,
// tpRealTime 2, tpTimeCritical 3): above every ordinary thread of the
// machine, below the thread an audio server calls its clients on (a JACK
// client's runs at 5 or more), which none of our own work may hold up.
void ApplyThreadPriority(std::thread::native_handle_type Handle, TTarvoThreadPriority APriority);

// The scheduling of the thread that drives the engine's blocks (the audio
// device's thread, whose priority the audio server decides): that thread
// notes it at each block (a system call the first time only), and the
// threads that run parts of a block for it (rack and patch threads) take it
// on before their work (a system call only when it changed). Nothing is
// taken on while the engine runs on an ordinary thread.
void NoteEngineThreadScheduling();
void AdoptEngineThreadScheduling();

// ---- Host services for user-module libraries (entries of the host table) ----
// The module-info record belongs to the user-module host; until it installs its
// resolver, a thread's owner is the module info itself and the module passed to
// each cycle is null.
struct TSDKThreadHooks {
    void* (*HostModuleOfInfo)(void* AModuleInfo) = nullptr; // host module object (owner)
    void* (*TheModuleOfHost)(void* AHostModule) = nullptr;  // library's own module reference
};
void SetSDKThreadHooks(const TSDKThreadHooks& hooks);

extern "C" {
void* uSDKCreateThread(void* AModuleInfo, const char* AName, TSDKProcessThreadProc AProc, int32_t APriority,
                       uint32_t ATimeOut);
void uSDKDestroyThread(void* ATH);
void uSDKRestartThread(void* ATH);
void uSDKSetTimeOutThread(void* ATH, uint32_t ATimeOut);
void* uSDKCreateEvent();
void uSDKSetEvent(void* AEvent);
// All bits set when signalled, 0 on time-out or error.
int32_t uSDKWaitForEvent(void* AEvent, uint32_t ATimeOut);
void uSDKDestroyEvent(void* AEvent);
void uSDKResetEvent(void* AEvent);
}

} // namespace tarvo
