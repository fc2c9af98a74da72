#include "engine/modules/uVideoJobPool.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "primitives/TuFrame.h"
#include "primitives/uFramePool.h"
#include "primitives/uFrameScale.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

std::atomic<TuVideoJobPool*> gPool{nullptr};

// Cells of one frame reference: the pointer in two, the ms stamp in the third.
constexpr int32_t FrameRefCells = 3;

const void* FrameRefPointer(const TEVT& E, int32_t ARef) {
    const uint64_t bits =
        uint64_t(E.RawCell(ARef * FrameRefCells)) | (uint64_t(E.RawCell(ARef * FrameRefCells + 1)) << 32);
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(bits));
}

thread_local TFrameHolds* tJobHolds = nullptr;

// A new pool frame like ASrc holding its pixels (with its dimmer applied
// when ADimmed), held by AHolds as ASrc is: what is published is read, never
// written.
TuFrame* CopyOf(TFrameHolds& AHolds, TObject* AOwner, const TuFrame* ASrc, bool ADimmed) {
    TuFrame* out = AHolds.NewFrame(AOwner, ASrc);
    if (!out) return nullptr;
    ASrc->CopyTo(out);
    if (ADimmed) out->ApplyDimmer();
    return out;
}

} // namespace

TFrameHolds* CurrentJobHolds() {
    return tJobHolds;
}

// ---- TuVideoJobs -----------------------------------------------------------

TuVideoJobs::TuVideoJobs(TuComponent* AOwner, int32_t ANbInputs, int32_t ANbOutputs)
    : TuComponent(AOwner), NbVideoInputs(std::clamp(ANbInputs, 0, MaxVideoInputs)),
      NbVideoOutputs(std::clamp(ANbOutputs, 0, MaxVideoOutputs)), FEVTtmp(this, 1) {
    CreateLocker(JobThreadLocker, this, "JobThreadLocker");
    FThread = std::make_unique<TuRealTimeThread>(
        "VideoJobManager", [this](TuRealTimeThread*) { doProcessJob(); }, this, VideoJobWorkerPeriodMs,
        tpRealTime);
}

TuVideoJobs::~TuVideoJobs() {
    Stop();
    FreeLocker(JobThreadLocker);
}

void TuVideoJobs::Stop() {
    // No drain may wake this worker once it is going.
    if (TuVideoJobPool* pool = VideoJobPool()) pool->RemoveJobs(this);
    FThread.reset();
}

void TuVideoJobs::Hold(bool AHeld) {
    FHeld = AHeld;
    if (AHeld) {
        // A cycle that began before the hold is seen here as running; one
        // that begins after it sees the hold.
        while (FThread && !FThread->finished)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    } else if (FMissed.exchange(false)) {
        WakeWorker();
    }
}

bool TuVideoJobs::WorkerIdle() const {
    return FThread && FThread->finished;
}

void TuVideoJobs::WakeWorker() {
    if (FThread) FThread->Restart();
}

void TuVideoJobs::InletChanged() {
    if (KioskPolicy.ModeNoVideo.IsOn()) return;
    if (WorkerIdle())
        WakeWorker();
    else if (TuVideoJobPool* pool = VideoJobPool())
        pool->AddVideoJob(this);
}

void TuVideoJobs::ClearInOut() {
    for (int32_t i = 1; i <= NbVideoInputs; ++i)
        WriteFrameRef(VideoIn[i], nullptr);
    for (int32_t i = 1; i <= NbVideoOutputs; ++i)
        WriteFrameRef(VideoOut[i], nullptr);
}

void TuVideoJobs::WriteFrameRef(TEVT* AEvent, const void* AFrame) {
    if (!AEvent) return;
    if (InputLock) {
        Lock(*InputLock, this);
        AEvent->SetBitmapPointer(AFrame);
        UnLock(*InputLock);
    } else if (LockForWrite) {
        if (!LockForWrite()) return;
        AEvent->SetBitmapPointer(AFrame);
        if (UnlockForWrite) UnlockForWrite();
    } else {
        AEvent->SetBitmapPointer(AFrame);
    }
}

TuFrame* TuVideoJobs::MergeInputFrames(int32_t AInlet, bool* AInPlace) {
    if (AInPlace) *AInPlace = false;
    TEVT* in = AInlet >= 1 && AInlet <= NbVideoInputs ? VideoIn[AInlet] : nullptr;
    TuFramePoolNew* pool = LeasingFramePool();
    if (!in || !pool) return nullptr;
    if (InputLock)
        Lock(*InputLock, this);
    else if (LockInputs)
        LockInputs(true);
    in->copyto(FEVTtmp);
    if (InputLock)
        UnLock(*InputLock);
    else if (LockInputs)
        LockInputs(false);
    if (TFrameHolds* job = tJobHolds; job && ReadsInputsInPlace && FEVTtmp.Flen == FrameRefCells) {
        // Read where it lies: the job's hold keeps the producer off it, and
        // a published frame is never written again.
        const TuFrame* f = job->FromReference(this, FrameRefPointer(FEVTtmp, 0), FEVTtmp.Pvalue[2]);
        if (f && f->Dimmer >= 1.0f) {
            if (AInPlace) *AInPlace = true;
            return const_cast<TuFrame*>(f);
        }
    }
    return MergeFrameReferences(this, FEVTtmp);
}

TuFrame* MergeFrameReferences(TObject* AOwner, const TEVT& ARefs) {
    TuFramePoolNew* pool = LeasingFramePool();
    if (!pool) return nullptr;
    const int32_t n = ARefs.Flen / FrameRefCells;
    if (n <= 0) return nullptr;
    // Every frame read or written here is held until the merge is done: a
    // source whose lease runs out meanwhile is not handed to its producer
    // again while it is being copied. The result then keeps the standard lease.
    TFrameHolds held(*pool);
    std::vector<const TuFrame*> list;
    for (int32_t ref = 0; ref < n; ++ref)
        if (const TuFrame* f = held.FromReference(AOwner, FrameRefPointer(ARefs, ref),
                                                  ARefs.Pvalue[ref * FrameRefCells + 2]))
            list.push_back(f);
    if (list.empty()) return nullptr;
    // The frame whose size wins goes first; on equal sizes the earliest stays.
    const bool largest = VideoPolicy.VideoMixStrategy == 1;
    size_t win = 0;
    for (size_t i = 1; i < list.size(); ++i) {
        const int64_t a = list[i]->NbPixels(), b = list[win]->NbPixels();
        if (largest ? a > b : a < b) win = i;
    }
    std::swap(list[0], list[win]);
    TuFrame* out = CopyOf(held, AOwner, list[0], true);
    if (!out || list.size() == 1) return out;
    TuFrame* scratch = held.NewFrame(AOwner, list[0]);
    for (size_t i = 1; i < list.size(); ++i) {
        // Adding and resizing apply a frame's transparency to it: to a copy.
        TuFrame* f = CopyOf(held, AOwner, list[i], false);
        if (!f) continue;
        if (f->Width() == out->Width() && f->Height() == out->Height()) {
            AddFrameTo(f, out);
        } else if (scratch) {
            ResizeBitMap(AOwner, f, scratch, out->Width(), out->Height(), true);
            scratch->ApplyDimmer();
            AddFrameTo(scratch, out);
        }
    }
    return out;
}

void TuVideoJobs::doProcessJob() {
    const double t0 = GetElapsedMs();
    if (IsDestroyed()) return;
    if (FHeld) {
        FMissed = true;
        // Released meanwhile: unless the release saw the miss (and woke the
        // worker again), this job runs after all.
        if (FHeld || !FMissed.exchange(false)) return;
    }
    TuFramePoolNew* pool = LeasingFramePool();
    std::optional<TFrameHolds> holds;
    if (pool) holds.emplace(*pool);
    struct TJobScope {
        TJobScope(TFrameHolds* AHolds) { tJobHolds = AHolds; }
        ~TJobScope() { tJobHolds = nullptr; }
    } scope(holds ? &*holds : nullptr);
    for (int32_t i = 1; i <= NbVideoInputs; ++i) {
        bool inPlace = false;
        TuFrame* f = MergeInputFrames(i, &inPlace);
        // A frame read in place is held already; a copy is the job's own.
        FramesToProcess[i] = f && holds && !inPlace ? holds->Own(this, f) : f;
    }
    {
        Lock(JobThreadLocker, this);
        struct TRelease {
            TuLocker*& L;
            ~TRelease() { UnLock(L); }
        } release{JobThreadLocker};
        if (OnProcessVideo) OnProcessVideo();
    }
    const double d = GetElapsedMs() - t0;
    processTime = processTime * 0.97f + static_cast<float>(d) * 0.03f;
    if (d > FrameDefaultLeaseMs) TraceToPanel("calculation time overload in " + JobName, true, tmTraceOnly);
}

// ---- TuVideoJobPool ----------------------------------------------------------

TuVideoJobPool::TuVideoJobPool(TuComponent* AOwner) : TuComponent(AOwner) {
    CreateLocker(Locker, this, "Locker");
}

TuVideoJobPool::~TuVideoJobPool() {
    FreeLocker(Locker);
}

void TuVideoJobPool::AddVideoJob(TuVideoJobs* AJob) {
    if (!AJob) return;
    Lock(Locker, this);
    FQueue.push(AJob);
    UnLock(Locker);
}

void TuVideoJobPool::Process() {
    if (IsDestroyed()) return;
    Lock(Locker, this);
    FListToProcess.clear();
    for (TuVideoJobs* job = nullptr; FQueue.pop(job);)
        if (job && !job->IsDestroyed() &&
            std::find(FListToProcess.begin(), FListToProcess.end(), job) == FListToProcess.end())
            FListToProcess.push_back(job);
    for (TuVideoJobs* job : FListToProcess) {
        if (job->IsDestroyed()) continue;
        if (job->WorkerIdle())
            job->WakeWorker();
        else
            FQueue.push(job);
    }
    UnLock(Locker);
}

void TuVideoJobPool::ClearAllJobs() {
    Lock(Locker, this);
    for (TuVideoJobs* job = nullptr; FQueue.pop(job);) {
    }
    UnLock(Locker);
}

void TuVideoJobPool::RemoveJobs(TuVideoJobs* AJob) {
    Lock(Locker, this);
    std::vector<TuVideoJobs*> keep;
    for (TuVideoJobs* job = nullptr; FQueue.pop(job);)
        if (job != AJob) keep.push_back(job);
    for (TuVideoJobs* job : keep)
        FQueue.push(job);
    std::erase(FListToProcess, AJob);
    UnLock(Locker);
}

int32_t TuVideoJobPool::QueuedCount() {
    return FQueue.length();
}

// ---- The pool of the process ---------------------------------------------------

TuVideoJobPool* VideoJobPool() {
    return gPool.load(std::memory_order_acquire);
}

void CreateVideoJobPool() {
    if (KioskPolicy.ModeNoVideo.IsOn() || VideoJobPool()) return;
    gPool.store(new TuVideoJobPool(), std::memory_order_release);
    SetVideoQueueStep([] {
        if (TuVideoJobPool* pool = VideoJobPool()) pool->Process();
    });
}

void FreeVideoJobPool() {
    SetVideoQueueStep(nullptr);
    // A drain that already loaded the step finishes before the pool goes.
    TuVideoJobPool* pool = nullptr;
    CallLocked(Lockers.LockVideoEngine, nullptr, [&] { pool = gPool.exchange(nullptr); });
    delete pool;
}

namespace {

// The target of the delayed activation posted by VerifyVideoActive.
class TVideoEngineActivation : public TuComponent {
  public:
    void CallBack(TuComponent*, intptr_t, intptr_t, intptr_t) override { ActivateVideo(); }
};

TVideoEngineActivation& VideoEngineActivation() {
    static TVideoEngineActivation* target = new TVideoEngineActivation(); // lives as long as the queues
    return *target;
}

} // namespace

void VerifyVideoActive() {
    if (KioskPolicy.ModeNoVideo.IsOn()) {
        TraceError(Translate("error_video_engine_deactivated"), false);
        return;
    }
    if (VideoPolicy.VideoActive.IsOn()) return;
    VideoPolicy.VideoActive = LongBoolTrue;
    TVideoEngineActivation& target = VideoEngineActivation();
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(&target, &target,
                        MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&target)), 0xFAB679,
                        0xFABD09B, 0, 1000);
}

void ActivateVideo() {
    if (KioskPolicy.ModeNoVideo.IsOn()) return;
    if (VideoPolicy.VideoActive.IsOn()) {
        CreateVideoJobPool();
        // A period not derived yet comes from the rate (below 1 counts as 100), as the setup derives it.
        int32_t ms = VideoPolicy.VideoSpeedMS;
        if (ms < 1)
            ms = std::max(1, 1000 / (VideoPolicy.VideoSpeedFPS < 1 ? 100 : VideoPolicy.VideoSpeedFPS.load()));
        SetVideoQueuePeriod(static_cast<uint32_t>(ms));
    } else {
        SetVideoQueuePeriod(VideoOffQueuePeriodMs);
    }
    WakeVideoQueueThread();
}

} // namespace tarvo
