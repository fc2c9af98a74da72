#pragma once
// TuVideoJobModule: the base of every module that works on video frames. Its
// video inlets and outlets carry frame references; a change on a video inlet
// starts a job on the module's own worker (TuVideoJobs, uVideoJobPool.h),
// which resolves every inlet into a private frame and runs ProcessVideo under
// the job lock. Inlets and outlets count from 1.
//
// Threads: CallBack of a video inlet runs at once in the thread that wrote
// the inlet (its direct callback); ProcessVideo on the worker; the rest on the
// main thread. The worker is stopped, waiting for a running job, before the
// module's controls go.
#include <array>
#include <atomic>
#include <functional>
#include <memory>

#include "engine/modules/uModuleWithCtrl.h"
#include "engine/modules/uVideoJobPool.h"

namespace tarvo {

// WParam of a video inlet, and of further inlets whose change must also start a job.
inline constexpr intptr_t VideoInletId = 0xFABD008;
inline constexpr intptr_t VideoJobInletId = 0xAF001;
// Back colour of every video module (entry 73 of the colour set).
inline constexpr int32_t VideoModuleColorIndex = 73;

// A video job's hold on the inlets it reads: the patch lock, taken by trying.
// The thread that frees a video module may hold the patch lock while it waits
// for the job; once AStopping is set no block writes the inlets any more, so
// the job gives up the lock (returns false) instead of waiting forever.
bool TryLockPatchForJob(TuModuleOwner* APatch, const std::atomic<bool>& AStopping);

class TuVideoJobModule : public TuModuleWithCtrl {
  public:
    TuVideoJobModule(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                     bool AIsAbstractModule);
    ~TuVideoJobModule() override;

    // The per-job work: reads Jobs()->FramesToProcess[1..NbVideoInputs] (nil
    // when an inlet brought nothing usable) and writes frame references to the
    // outlets' events.
    virtual void ProcessVideo() {}
    // Around each job on the worker (a direct ProcessVideo call has neither):
    // a module copies there what its job reads of values that a load or an
    // edit writes under the patch lock.
    virtual void BeginJob() {}
    virtual void EndJob() {}

    // One inlet and one outlet.
    void CreateControls() override;
    // The controls made again while no job runs; the worker is kept.
    void ReCreateControls() override;
    // The video inlets "video in i", outlets "video out i" and the hidden
    // outlet "process time"; then the worker, idle (made once, and pointed
    // at the new controls when they are made again).
    void doCreateVideoControls(int32_t ANbInputs, int32_t ANbOutPuts);
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // Derived modules call it from their Process; true while the patch does not run.
    void Process() override { TestStopedAndClear(); }
    bool TestStopedAndClear();
    // A nil frame reference into every video inlet and outlet.
    void ClearInOut();
    // Stops the worker (waiting for a running job); nothing starts after.
    void StopVideoJobs();
    // Raised once StopVideoJobs began: long waits inside a job end on it.
    const std::atomic<bool>& StoppingFlag() const { return FStopping; }

    TuVideoJobs* Jobs() const { return FJobs.get(); }
    // The patch lock around a job's write of a long outlet (job worker); not
    // taken (false) once the module is being stopped.
    bool LockPatchForJob();
    void UnLockPatchForJob();
    int32_t NbVideoInputs = 0;
    int32_t NbVideoOutputs = 0;
    std::array<TuFader*, MaxVideoInputs + 1> VideoIn{};
    std::array<TuFader*, MaxVideoOutputs + 1> VideoOut{};
    TuFader* processTime = nullptr;
    std::function<void()> OnBypass; // after the bypass copied the input to the output

  protected:
    void ForgetControl(const TuFader* AControl) override;

  private:
    // The job's hold on the inlets: the patch lock, unless the module is being
    // stopped (see LockJobInputs).
    void LockJobInputs(bool ALock);
    std::unique_ptr<TuVideoJobs> FJobs;
    std::atomic<bool> FStopping{false};
    bool FInputsLocked = false; // only touched by the job thread
};

} // namespace tarvo
