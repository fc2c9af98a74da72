#pragma once
// The video port modules "Video In" (503) and "Video Out" (504): one bitmap
// value each, carrying frame references. In a top patch of a rack the input
// port reads the first input strip's video bus of its number; the output port
// appends to the first output strip's bus (parallel and threads modes) or, in
// a serial rack, hands its frame to the next patch's video input port.
//
// The output port's frame work runs on its own job worker, woken when a new
// reference reaches its inlet: the job merges the inlet's references into one
// frame, extends its lease (or makes a black frame of the last size when the
// frame is gone) and prepares the reference that the block then delivers,
// the same one every block until the next job.
//
// Threads: Process on the thread that processes the patch; the job on the
// port's worker; `locker` serialises the job's write of the prepared reference
// with the block's delivery. The worker is stopped, waiting for a running job,
// before the port's controls go.
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/model/uEVT.h"
#include "core/model/uLockers.h"
#include "engine/structure/uPortBase.h"

namespace tarvo {

class TuVideoJobs;
class TModuleTypeTable;

inline constexpr intptr_t idVideoPortFrame = 0xFABD008;

class TpgInput_Video : public TpgInOut_Module {
  public:
    using TpgInOut_Module::TpgInOut_Module;
    void CreateControls() override;
    void Process() override;

  protected:
    void CreateVideoControl();
};

class TpgOutput_Video : public TpgInput_Video {
  public:
    using TpgInput_Video::TpgInput_Video;
    ~TpgOutput_Video() override;
    void CreateControls() override;
    void Process() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // Waits for the job worker and ends it (before the controls go).
    void StopJob();
    // The job's step: prepares the reference the block delivers (job worker).
    void doProcessJob();

    TEVT EVTTmp;
    std::atomic<bool> FrameReady{false}; // set by the job worker, read by the patch thread
    int32_t lastW = 0, lastH = 0;
    TuLocker* locker = nullptr;

  private:
    void AffectOutput();
    // The job's lock around its copy of the inlet (job worker).
    void LockInlet(bool ALock);
    std::atomic<bool> FStopping{false};
    bool FInletLocked = false;
    std::unique_ptr<TuVideoJobs> FJobs;
    TuVideoJobs* FJob = nullptr; // the same, until the worker has ended
};

// Registers the video port modules with the module factory.
void RegisterVideoPortModules(TModuleTypeTable& T);

} // namespace tarvo
