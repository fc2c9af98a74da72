#pragma once
// Video jobs. A video module does its frame work off the engine's block loop,
// on a worker of its own ("VideoJobManager") that only runs when woken: a
// change on a video inlet wakes the idle worker, or, while it is busy, queues
// the module's jobs in the one process-wide pool, which "QueueVideoThreader"
// drains once per video frame period. A job turns the frame references of
// every video inlet into one private frame each, then runs the module's
// ProcessVideo under the job lock.
//
// TuVideoJobs is that job half of a video module; the module owns it, points
// it at its inlet and outlet events and its patch lock, and gives it its
// ProcessVideo. Inlets and outlets count from 1.
//
// Threads: InletChanged from the thread that wrote the inlet; the job on the
// worker; the pool's drain on "QueueVideoThreader". Jobs of one module never
// overlap. Destruction withdraws the jobs from the pool, then stops the
// worker, waiting for a running job.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model/uEVT.h"
#include "core/model/uLockers.h"
#include "core/model/uRingQueue.h"
#include "core/services/uComponent.h"
#include "core/services/uRealTimeThread.h"

namespace tarvo {

class TFrameHolds;
class TuFrame;

inline constexpr int32_t MaxVideoInputs = 32;
inline constexpr int32_t MaxVideoOutputs = 16;
// The worker's period: it never runs unless woken.
inline constexpr uint32_t VideoJobWorkerPeriodMs = 2147483647u;

// The one frame made of the frame references in ARefs: a dimmed copy of one,
// or the sum of several at the size the mix strategy picks; nil when none is
// usable. Leased to AOwner for the standard time.
TuFrame* MergeFrameReferences(TObject* AOwner, const TEVT& ARefs);

// The holds of the job running on this thread, none outside a job: the
// job's frames (what its inlets brought, what it leases) are held until the
// job ends, so a job that outlasts a lease never reads or writes a frame the
// pool has handed to another producer meanwhile.
TFrameHolds* CurrentJobHolds();

class TuVideoJobs : public TuComponent {
  public:
    // Starts the idle worker.
    TuVideoJobs(TuComponent* AOwner, int32_t ANbInputs, int32_t ANbOutputs);
    ~TuVideoJobs() override;

    // A video inlet changed: wakes the idle worker, else queues in the pool.
    // Nothing with the kiosk's "novideo".
    void InletChanged();
    // True while no job runs.
    bool WorkerIdle() const;
    void WakeWorker();
    // Writes a nil frame reference (stamped now) into every inlet and outlet event.
    void ClearInOut();
    // Writes a frame reference into one of the module's events under the lock
    // the block holds while it moves events along wires; nothing once the
    // module is stopping and the lock cannot be had.
    void WriteFrameRef(TEVT* AEvent, const void* AFrame);
    // Withdraws the jobs from the pool and joins the worker, waiting for a
    // running job; no job runs afterwards.
    void Stop();
    // While held no job runs: holding waits for a running job to end (it
    // must not wait for a lock the caller holds); a wake-up meanwhile does
    // nothing until the release, which runs the job it missed.
    void Hold(bool AHeld);
    // The one frame a job sees for an inlet; nil when it brought none usable.
    // AInPlace (when given) tells whether it is the inlet's frame itself.
    TuFrame* MergeInputFrames(int32_t AInlet, bool* AInPlace = nullptr);
    // Set by a module that only ever reads its inputs: in a job, an inlet
    // that brings one undimmed frame gives that frame itself, held for the
    // job, instead of a copy. The module must never write it.
    bool ReadsInputsInPlace = false;

    // Set by the owning module before its first job.
    int32_t NbVideoInputs = 0;
    int32_t NbVideoOutputs = 0;
    std::array<TEVT*, MaxVideoInputs + 1> VideoIn{};   // inlet events, [1..NbVideoInputs]
    std::array<TEVT*, MaxVideoOutputs + 1> VideoOut{}; // outlet events, [1..NbVideoOutputs]
    TuLocker** InputLock = nullptr;                    // the patch lock, held while an inlet is copied
    std::function<void(bool)> LockInputs;              // or the owner's: true locks, false unlocks
    std::function<bool()> LockForWrite;                // the owner's for WriteFrameRef: false gives up
    std::function<void()> UnlockForWrite;
    std::function<void()> OnProcessVideo; // the module's ProcessVideo
    std::string JobName;                  // "patch.module", for the overload trace

    // The running job's frame per inlet, [1..NbVideoInputs], held for the
    // job; kept until the next job (and then leased for the standard time).
    std::array<TuFrame*, MaxVideoInputs + 1> FramesToProcess{};
    TuLocker* JobThreadLocker = nullptr; // held while OnProcessVideo runs
    std::atomic<float> processTime{0};   // smoothed job duration, ms

  private:
    void doProcessJob();
    TEVT FEVTtmp;
    std::unique_ptr<TuRealTimeThread> FThread;
    std::atomic<bool> FHeld{false}, FMissed{false};
};

// The collector of jobs whose worker was busy. The queue holds 64 jobs.
class TuVideoJobPool : public TuComponent {
  public:
    explicit TuVideoJobPool(TuComponent* AOwner = nullptr);
    ~TuVideoJobPool() override;
    void AddVideoJob(TuVideoJobs* AJob);
    // One drain: every queued module once, woken when idle, else queued again.
    void Process();
    void ClearAllJobs();
    // Withdraws every queued job of a module (its destruction).
    void RemoveJobs(TuVideoJobs* AJob);
    int32_t QueuedCount();

  private:
    TGFlQueue<TuVideoJobs*> FQueue{6};
    std::vector<TuVideoJobs*> FListToProcess;
    TuLocker* Locker = nullptr; // the queue and a running drain
};

// The pool of the process, made by the main form unless "novideo" is set; it
// drains on each pass of "QueueVideoThreader".
TuVideoJobPool* VideoJobPool();
void CreateVideoJobPool();
void FreeVideoJobPool();

// The video engine is switched on by the first module that needs it: unless
// the kiosk's "novideo" refuses it (traced), "video active" goes on and
// ActivateVideo follows on the main queue 1000 ms later. Any thread.
void VerifyVideoActive();
// Applies "video active": on, the job pool exists and "QueueVideoThreader"
// runs once per video frame period (restarted at once); off, it slows to
// 10000 ms. Nothing with "novideo". Main thread.
void ActivateVideo();
// The period "QueueVideoThreader" idles at while video is off.
inline constexpr uint32_t VideoOffQueuePeriodMs = 10000;

} // namespace tarvo
