/*
 * Moves video frames between a top patch and its rack by passing frame references. The input port
 * fetches a frame from the first input strip during Process. The output port works in two stages:
 * a video job takes the inlet's frame and leaves it in EVTTmp, and Process later hands EVTTmp to
 * the output strip or to the next patch of a serial rack. The two stages share EVTTmp under
 * locker, and FrameReady tells Process that a frame has arrived.
 */
#include "engine/structure/uPortModulesVideo.h"

#include "controls/standard/uFader.h"
#include "core/model/uColors.h"
#include "core/model/uMix.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/modules/uVideoJobModule.h"
#include "engine/modules/uVideoJobPool.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uPortModules.h"
#include "engine/structure/uRackInOut.h"
#include "primitives/uFramePool.h"

namespace tarvo {

namespace {

constexpr uint32_t OpaqueBlack = 0xFF000000;

bool HoldsFrame(const TEVT& E) {
    // The length is tested first, so no pointer is read from an event with fewer than two
    // elements.
    return E.Flen >= 2 && GetEVTPointerAt(E, 0) != nullptr;
}

} // namespace

// Leaves the control unregistered, because the input port registers it as an outlet and the output
// port as an inlet.
void TpgInput_Video::CreateVideoControl() {
    TpgInOut_Module::CreateControls();
    SetBackColor(Palette(clVideoModuleColor));
    HasOnceInPolyOption = true;
    inOutFader = TuFader::CreateBitMapFader(this, "video in", 0, 0);
    inOutFader->SavedName = "video in";
}

void TpgInput_Video::CreateControls() {
    CreateVideoControl();
    registerControl(inOutFader, false, true, true);
    inOutFader->CallBackProc = {};
    inOutFader->CallBackID = -1;
    // Which device patches give the "Tarvo" captions: the kinds the strips use for video.
    TuModuleOwner* o = Patch();
    // The port of a device patch is named for the device side: its caption is its own.
    CaptionOfItsOwn = true;
    SetCaption(o && o->PatchType() == ptVideoOutDevice ? "Video from Tarvo" : "Video In");
    updateDevicesList();
}

void TpgInput_Video::Process() {
    TuPatch* p = ModulePatch(*this);
    TEVT& e = *inOutFader->EVT;
    // Runs before the patch type is tested, so a freshly activated sub-patch or device patch drops
    // its old frame as well.
    if (p && p->JustActivated()) e.SetBitmapPointer(nullptr);
    if (!p || p->PatchType() != ptNormal) return;
    TuRackStripHost* h = ModuleRackHost(*this);
    if (!h) return;
    // In a serial rack only the patch with video order 0 reads the input strip. A later patch
    // receives its frame from the output port of an earlier one, through AffectOutput.
    if (p->CalcOrderVideo == 0 || !h->CalculatesInSerie())
        if (TuRackInOutPanel* s = h->FirstInStrip()) s->copyFromVideoVuMeter(e, Order);
}

TpgOutput_Video::~TpgOutput_Video() {
    // The job has to end before the lock is freed, since doProcessJob takes locker.
    StopJob();
    FreeLocker(locker);
}

void TpgOutput_Video::StopJob() {
    FStopping = true;
    // The job may still run while the worker is joined: it reads FJob, not FJobs.
    FJobs.reset();
    // Cleared last: reset() sets FJobs to null before it deletes the object, so a job still
    // running needs FJob until the deletion has returned.
    FJob = nullptr;
}

void TpgOutput_Video::LockInlet(bool ALock) {
    TuPatch* p = ModulePatch(*this);
    if (!p) return;
    if (!ALock) {
        // FInletLocked records whether the lock was really obtained, so an unlock after a failed
        // attempt does not release a patch lock this port never held.
        if (FInletLocked) p->unLockPatch();
        FInletLocked = false;
        return;
    }
    FInletLocked = TryLockPatchForJob(p, FStopping);
}

void TpgOutput_Video::CreateControls() {
    CreateVideoControl();
    CreateLocker(locker, this, "pgOutput_Video");
    registerControl(inOutFader, true, false, true);
    TuModuleOwner* o = Patch();
    const TPatchType t = o ? o->PatchType() : ptNormal;
    if (t == ptNormal) {
        // A new reference on the inlet wakes the job at once.
        inOutFader->DirectCallBackProc =
            MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
        inOutFader->CallBackID = idVideoPortFrame;
    } else {
        inOutFader->CallBackID = -1;
    }
    inOutFader->CallBackProc = {};
    // The port of a device patch is named for the device side: its caption is its own.
    CaptionOfItsOwn = true;
    SetCaption(t == ptVideoInDevice ? "Video to Tarvo" : "Video Out");
    EVTTmp.create(this, 0);
    EVTTmp.setLen(0);
    FJobs = std::make_unique<TuVideoJobs>(this, 1, 0);
    FJob = FJobs.get();
    // Slot 1 is the one doProcessJob reads back as FramesToProcess[1]. The functions set below
    // capture this port, which is why the destructor stops the job first.
    FJobs->VideoIn[1] = inOutFader->EVT;
    FJobs->LockInputs = [this](bool ALock) { LockInlet(ALock); };
    FJobs->JobName = "pgOutput_Video";
    FJobs->OnProcessVideo = [this] { doProcessJob(); };
    updateDevicesList();
}

void TpgOutput_Video::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (WParam == idVideoPortFrame && LParam == 0) {
        // FJobs is null until CreateControls has built it, after the inlet is registered, and
        // again once StopJob has run; a callback at such a time does nothing.
        if (FJobs) FJobs->InletChanged();
        return;
    }
    TpgInput_Video::CallBack(Sender, Msg, WParam, LParam);
}

void TpgOutput_Video::doProcessJob() {
    TuPatch* p = ModulePatch(*this);
    if (!p || p->PatchType() != ptNormal) return;
    TuFramePoolNew* pool = LeasingFramePool();
    TuFrame* src = FJob ? FJob->FramesToProcess[1] : nullptr;
    TuFrame* dest = nullptr;
    if (src && src->checkcode == FrameCheckCode) {
        dest = src;
        // The frame is not copied: dest is the source itself, reserved in this port's name for the
        // lease time.
        if (pool) pool->ReserveFrame(this, dest, FrameDefaultLeaseMs);
        lastW = src->Width();
        lastH = src->Height();
        FrameReady = true;
    } else if (lastW * lastH > 0 && pool) {
        // The frame is gone: a black frame of the last size stands in.
        dest = pool->getNewFrame(this, lastW, lastH, FrameDefaultLeaseMs);
        if (dest) dest->Clear(OpaqueBlack);
    }
    // The lock covers just the exchange of the reference, so Process does not wait while a black
    // frame is being cleared.
    TLockedScope g(locker);
    EVTTmp.SetBitmapPointer(dest);
}

void TpgOutput_Video::AffectOutput() {
    TLockedScope g(locker);
    TuPatch* p = ModulePatch(*this);
    TuRackStripHost* h = ModuleRackHost(*this);
    TuRackInOutPanel* s = h ? h->FirstOutStrip() : nullptr;
    if (!p || !h) return;
    if (!h->CalculatesInSerie()) {
        if (s) s->ConcatToVideoVuMeter(EVTTmp, Order);
        return;
    }
    // A serial rack hands the frame straight to the next patch's video input with the same Order.
    // The output strip gets it when no such port exists or its event is already destroyed.
    TPatchNode* next = h->GetNextVideoInModule(p->PatchOrder, Order);
    TEVT* target = next ? next->NodePortEVT() : nullptr;
    if (!target || target->isDestroyed()) {
        if (s) s->copyToVideoVuMeter(EVTTmp, Order);
    } else if (HoldsFrame(EVTTmp)) {
        EVTTmp.copyto(*target);
    }
}

void TpgOutput_Video::Process() {
    TuPatch* p = ModulePatch(*this);
    if (!p || p->PatchType() != ptNormal) return;
    // On activation and on stopping, the empty reference is published once and FrameReady is
    // cleared. Nothing more goes out until the job sees a real frame; from then on, each Process
    // call publishes EVTTmp again.
    if (p->JustActivated() || p->AboutToStop == 1) {
        {
            // The inner scope releases locker before AffectOutput takes it again.
            TLockedScope g(locker);
            EVTTmp.SetBitmapPointer(nullptr);
        }
        AffectOutput();
        FrameReady = false;
    } else if (FrameReady) {
        AffectOutput();
    }
}

void RegisterVideoPortModules(TModuleTypeTable& T) {
    T.Register({ModuleTypeVideoIn, "TpgInput_Video", "Video In", "Patch", MakeModuleOf<TpgInput_Video>});
    T.Register({ModuleTypeVideoOut, "TpgOutput_Video", "Video Out", "Patch", MakeModuleOf<TpgOutput_Video>});
}

} // namespace tarvo
