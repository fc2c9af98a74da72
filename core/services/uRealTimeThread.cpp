#include "core/services/uRealTimeThread.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <stdexcept>

#include "core/base/uFloatingPoint.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/services/uThreadStarts.h"

namespace tarvo {

// ---- TuEvent ----

void TuEvent::SetEvent() {
    {
        std::lock_guard<std::mutex> g(FMutex);
        ++FCount;
    }
    FCond.notify_one();
}

void TuEvent::ResetEvent() {
    std::lock_guard<std::mutex> g(FMutex);
    FCount = 0;
}

bool TuEvent::WaitFor(uint32_t TimeOutMs) {
    // The main thread waiting while the start holds threads back may wait for
    // one of them: they go first.
    if (ThreadStartsHeld() && IsMainThread()) ReleaseThreadStarts();
    std::unique_lock<std::mutex> g(FMutex);
    const auto set = [this] { return FCount > 0; };
    if (TimeOutMs == UntilSet)
        FCond.wait(g, set);
    else if (!FCond.wait_for(g, std::chrono::milliseconds(TimeOutMs), set))
        return false;
    --FCount;
    return true;
}

int32_t TuEvent::Pending() {
    std::lock_guard<std::mutex> g(FMutex);
    return FCount;
}

// ---- scheduling ----

namespace {
std::atomic<bool> gRoundRobinRefusedTraced{false};
}

void ApplyThreadPriority(std::thread::native_handle_type Handle, TTarvoThreadPriority APriority) {
    int policy;
    switch (APriority) {
    case tpIDLE:
        return;
    case tpSlow:
        policy = SCHED_OTHER;
        break;
    default:
        policy = SCHED_RR;
        break;
    }
    sched_param p{};
    p.sched_priority = policy == SCHED_OTHER ? sched_get_priority_min(policy) : int(APriority) - int(tpSlow);
    int rc = pthread_setschedparam(Handle, policy, &p);
    if (rc != 0 && policy == SCHED_RR && !gRoundRobinRefusedTraced.exchange(true)) {
        // Without the right to real-time scheduling the thread keeps the
        // default policy; said once so that many threads do not flood the log.
        TraceLog("Thread priority : round-robin scheduling not permitted, default policy used", false);
    }
}

namespace {
// Policy and priority packed (policy << 8 | priority); -1 before the first note.
std::atomic<int> gEngineScheduling{-1};
thread_local bool tNotedEngineScheduling = false;
thread_local int tAdoptedScheduling = -1;

int PackedScheduling(int APolicy, int APriority) {
    return APolicy << 8 | (APriority & 0xFF);
}
} // namespace

void NoteEngineThreadScheduling() {
    if (tNotedEngineScheduling) return;
    tNotedEngineScheduling = true;
    int policy = SCHED_OTHER;
    sched_param p{};
    if (pthread_getschedparam(pthread_self(), &policy, &p) != 0) return;
    gEngineScheduling.store(PackedScheduling(policy, p.sched_priority), std::memory_order_relaxed);
}

void AdoptEngineThreadScheduling() {
    const int engine = gEngineScheduling.load(std::memory_order_relaxed);
    if (engine == tAdoptedScheduling) return;
    tAdoptedScheduling = engine;
    const int policy = engine >> 8;
    if (engine < 0 || (policy != SCHED_FIFO && policy != SCHED_RR)) return;
    sched_param p{};
    p.sched_priority = engine & 0xFF;
    pthread_setschedparam(pthread_self(), policy, &p);
}

// ---- TuRealTimeThread ----

TuRealTimeThread::TuRealTimeThread(const std::string& ACaption, TProcessProc AProcessProc, void* AOwner,
                                   uint32_t ATimeOut, TTarvoThreadPriority APriority)
    : FShared(std::make_shared<TShared>()), CheckCode(FShared->CheckCode), TimeOut(FShared->TimeOut),
      Terminated(FShared->Terminated), finished(FShared->finished), ReadyToDestroy(FShared->ReadyToDestroy),
      Owner(AOwner), Caption(ACaption) {
    FShared->ProcessProc = std::move(AProcessProc);
    FShared->TimeOut = ATimeOut;
    Start(APriority);
}

TuRealTimeThread::TuRealTimeThread(const std::string& ACaption, TSDKProcessThreadProc AProc, void* AOwner,
                                   uint32_t ATimeOut, TTarvoThreadPriority APriority)
    : FShared(std::make_shared<TShared>()), CheckCode(FShared->CheckCode), TimeOut(FShared->TimeOut),
      Terminated(FShared->Terminated), finished(FShared->finished), ReadyToDestroy(FShared->ReadyToDestroy),
      Owner(AOwner), Caption(ACaption) {
    FShared->SDKProcessProc = AProc;
    FShared->TimeOut = ATimeOut;
    Start(APriority);
}

void TuRealTimeThread::Start(TTarvoThreadPriority APriority) {
    FShared->Caption = Caption;
    // Audio work runs in the real-time classes; denormals there cost far more
    // than they are worth, so they are flushed to zero on those threads.
    FShared->FlushDenormals = APriority == tpRealTime || APriority == tpTimeCritical;
    FHeldStart = HoldThreadStart([this, APriority] { Launch(APriority); });
    if (FHeldStart == 0) Launch(APriority);
}

void TuRealTimeThread::Launch(TTarvoThreadPriority APriority) {
    FThread = std::thread(&TuRealTimeThread::Body, FShared, this, Owner);
    ApplyThreadPriority(FThread.native_handle(), APriority);
    // No cycle runs before the object is complete: a callback may destroy it.
    // Once the gate is open the object may be gone, so the gate is reached
    // through a reference of this call's own.
    const std::shared_ptr<TShared> gate = FShared;
    gate->Started.store(true, std::memory_order_release);
    gate->Started.notify_one();
}

TuRealTimeThread::~TuRealTimeThread() {
    // A launch still held back never comes; a running one has ended.
    CancelThreadStart(FHeldStart);
    FShared->Terminated = true;
    FShared->CheckCode = 0;
    // Wake a waiting thread so that it notices the end at once.
    FShared->StartEvent.SetEvent();
    if (!FThread.joinable()) return;
    if (FThread.get_id() == std::this_thread::get_id())
        FThread.detach(); // destroyed from its own callback: it ends after the callback returns
    else
        FThread.join(); // a running cycle completes first
}

void TuRealTimeThread::Restart() {
    FShared->StartEvent.SetEvent();
}

std::function<void()> TuRealTimeThread::Waker() const {
    return [shared = std::weak_ptr<TShared>(FShared)] {
        if (const std::shared_ptr<TShared> s = shared.lock())
            if (!s->Terminated.load()) s->StartEvent.SetEvent();
    };
}

namespace {
std::atomic<void* (*)(void*)> gHostModuleOfInfo{nullptr};
std::atomic<void* (*)(void*)> gTheModuleOfHost{nullptr};
} // namespace

void TuRealTimeThread::Body(std::shared_ptr<TShared> S, TuRealTimeThread* Self, void* Owner) {
    S->Started.wait(false, std::memory_order_acquire);
    if (S->FlushDenormals) {
        FlushDenormalsOnThisThread();
        MarkRealTimeThread(true); // audio classes never wait for the log file
    }
    const std::string caption = S->Caption;
    // Named after its caption so that a look at the process's threads says which is which.
    if (!caption.empty()) pthread_setname_np(pthread_self(), caption.substr(0, 15).c_str());
    while (S->CheckCode.load() == AliveCheckCode && !S->Terminated.load()) {
        try {
            uint32_t to = S->TimeOut.load(std::memory_order_relaxed);
            if (to != 0) S->StartEvent.WaitFor(to);
            bool has = S->SDKProcessProc || S->ProcessProc;
            if (has && !S->Terminated.load() && S->CheckCode.load() == AliveCheckCode) {
                S->finished = false;
                if (S->SDKProcessProc) {
                    auto resolve = gTheModuleOfHost.load();
                    S->SDKProcessProc(resolve ? resolve(Owner) : nullptr, Self);
                } else {
                    S->ProcessProc(Self);
                }
                S->finished = true;
            }
        } catch (const std::exception& e) {
            S->finished = true;
            TraceExceptionProcArg("ProcessThreaded", caption, e);
        } catch (...) {
            S->finished = true;
            TraceExceptionProcArg("ProcessThreaded", caption, std::runtime_error("unknown exception"));
        }
    }
    S->ReadyToDestroy = true;
}

// ---- host services for user modules ----

void SetSDKThreadHooks(const TSDKThreadHooks& hooks) {
    gHostModuleOfInfo.store(hooks.HostModuleOfInfo);
    gTheModuleOfHost.store(hooks.TheModuleOfHost);
}

extern "C" {

void* uSDKCreateThread(void* AModuleInfo, const char* AName, TSDKProcessThreadProc AProc, int32_t APriority,
                       uint32_t ATimeOut) {
    try {
        auto resolve = gHostModuleOfInfo.load();
        void* owner = resolve ? resolve(AModuleInfo) : AModuleInfo;
        if (APriority < tpIDLE || APriority > tpTimeCritical) APriority = tpIDLE;
        return new TuRealTimeThread(AName ? AName : "", AProc, owner, ATimeOut,
                                    static_cast<TTarvoThreadPriority>(APriority));
    } catch (const std::exception& e) {
        TraceExceptionProcArg("CreateThread", AName ? AName : "", e);
        return nullptr;
    }
}

void uSDKDestroyThread(void* ATH) {
    delete static_cast<TuRealTimeThread*>(ATH);
}

void uSDKRestartThread(void* ATH) {
    if (ATH) static_cast<TuRealTimeThread*>(ATH)->Restart();
}

void uSDKSetTimeOutThread(void* ATH, uint32_t ATimeOut) {
    if (ATH) static_cast<TuRealTimeThread*>(ATH)->TimeOut = ATimeOut;
}

void* uSDKCreateEvent() {
    return new TuEvent();
}

void uSDKSetEvent(void* AEvent) {
    if (AEvent) static_cast<TuEvent*>(AEvent)->SetEvent();
}

int32_t uSDKWaitForEvent(void* AEvent, uint32_t ATimeOut) {
    if (!AEvent) return 0;
    return static_cast<TuEvent*>(AEvent)->WaitFor(ATimeOut) ? -1 : 0;
}

void uSDKDestroyEvent(void* AEvent) {
    delete static_cast<TuEvent*>(AEvent);
}

void uSDKResetEvent(void* AEvent) {
    if (AEvent) static_cast<TuEvent*>(AEvent)->ResetEvent();
}
}

} // namespace tarvo
