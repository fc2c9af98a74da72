#include "engine/modules/uVideoJobModule.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/model/uColors.h"
#include "engine/modules/uModuleEditGuard.h"

namespace tarvo {

TuVideoJobModule::TuVideoJobModule(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                                   bool AIsAbstractModule)
    : TuModuleWithCtrl(AOwner, L, T, QIdx1, QIdx2, AIsAbstractModule) {
    VerifyVideoActive();
}

TuVideoJobModule::~TuVideoJobModule() {
    StopVideoJobs();
}

void TuVideoJobModule::StopVideoJobs() {
    // The worker may be inside ProcessVideo: it finishes before anything goes.
    FStopping = true;
    // Joined before the pointer goes: the job reads it through Jobs().
    if (FJobs) FJobs->Stop();
    FJobs.reset();
}

bool TryLockPatchForJob(TuModuleOwner* APatch, const std::atomic<bool>& AStopping) {
    while (!APatch->TryLockPatch()) {
        if (AStopping) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void TuVideoJobModule::LockJobInputs(bool ALock) {
    TuModuleOwner* p = Patch();
    if (!p) return;
    if (!ALock) {
        if (FInputsLocked) p->unLockPatch();
        FInputsLocked = false;
        return;
    }
    FInputsLocked = TryLockPatchForJob(p, FStopping);
}

bool TuVideoJobModule::LockPatchForJob() {
    LockJobInputs(true);
    return FInputsLocked;
}

void TuVideoJobModule::UnLockPatchForJob() {
    LockJobInputs(false);
}

void TuVideoJobModule::CreateControls() {
    doCreateVideoControls(1, 1);
}

void TuVideoJobModule::doCreateVideoControls(int32_t ANbInputs, int32_t ANbOutPuts) {
    NbVideoInputs = std::clamp(ANbInputs, 0, MaxVideoInputs);
    NbVideoOutputs = std::clamp(ANbOutPuts, 0, MaxVideoOutputs);
    FModuleBackColor = Palette(static_cast<TColorSet>(VideoModuleColorIndex));
    SetBackColor(FModuleBackColor);
    HasSaveInPresetOptions = 0;
    SavedInPreset = 0;
    const TCallBackProc self = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    for (int32_t i = 1; i <= NbVideoInputs; ++i) {
        TuFader* f = TuFader::CreateBitMapFader(this, "video in " + std::to_string(i), 0, 0);
        registerControl(f, true, false, true);
        f->DirectCallBackProc = self;
        f->CallBackID = VideoInletId;
        if (i == 1) SetSeparator(f, true, "video");
        VideoIn[size_t(i)] = f;
    }
    for (int32_t i = 1; i <= NbVideoOutputs; ++i) {
        TuFader* f = TuFader::CreateBitMapFader(this, "video out " + std::to_string(i), 0, 0);
        registerControl(f, false, true, true);
        if (i == 1) SetSeparator(f, true, "");
        VideoOut[size_t(i)] = f;
    }
    processTime = TuFader::CreateFloatValue(this, "process time", 0, 0, "ms", "%.1f");
    processTime->SetMinMax(0, 1000);
    processTime->SetEditEnabled(false);
    processTime->EVT->MinMaxNoLimit = LongBoolTrue;
    processTime->DontNeedSave = LongBoolTrue;
    registerControl(processTime, false, true, false);
    SetSeparator(processTime, true, "");

    // The worker is made once: replacing it in a rebuild would join its
    // thread while the rebuild holds the patch lock a job may wait for.
    if (!FJobs) {
        FJobs = std::make_unique<TuVideoJobs>(this, NbVideoInputs, NbVideoOutputs);
        FJobs->LockInputs = [this](bool ALock) { LockJobInputs(ALock); };
        // Its own lock and unlock, so a job that holds the patch through
        // LockPatchForJob can still publish (the patch lock is re-entrant).
        FJobs->LockForWrite = [this] {
            TuModuleOwner* p = Patch();
            return !p || TryLockPatchForJob(p, FStopping);
        };
        FJobs->UnlockForWrite = [this] {
            if (TuModuleOwner* p = Patch()) p->unLockPatch();
        };
        // A job that was woken while the module is being freed does nothing:
        // the derived module may be gone already and FJobs is emptied while
        // the worker is joined, so the job keeps its own pointer.
        FJobs->OnProcessVideo = [this, jobs = FJobs.get()] {
            if (FStopping) return;
            // The job is this module's own processing, kept apart from the block by
            // the job protocol: its writes take no patch lock (whose holder may be
            // joining this worker while it frees the module).
            TModuleBlockScope job;
            BeginJob();
            ProcessVideo();
            EndJob();
            if (processTime) processTime->SetValueNoCallBack(jobs->processTime.load());
        };
    }
    FJobs->NbVideoInputs = NbVideoInputs;
    FJobs->NbVideoOutputs = NbVideoOutputs;
    FJobs->VideoIn.fill(nullptr);
    FJobs->VideoOut.fill(nullptr);
    for (int32_t i = 1; i <= NbVideoInputs; ++i)
        FJobs->VideoIn[size_t(i)] = VideoIn[size_t(i)]->EVT;
    for (int32_t i = 1; i <= NbVideoOutputs; ++i)
        FJobs->VideoOut[size_t(i)] = VideoOut[size_t(i)]->EVT;
    std::string patchCaption;
    if (TuModuleOwner* p = Patch()) patchCaption = p->PatchControl()->GetCaption();
    FJobs->JobName = patchCaption + "." + GetCaption();
}

void TuVideoJobModule::ReCreateControls() {
    if (!FJobs) {
        TuModuleWithCtrl::ReCreateControls();
        return;
    }
    // A job reads the controls that go: none runs until the new ones are
    // in place. A running job ends first, giving up the patch lock it may
    // wait for (the rebuild's caller may hold it), as it does while the
    // module stops.
    FStopping = true;
    FJobs->Hold(true);
    FStopping = false;
    TuModuleWithCtrl::ReCreateControls();
    FJobs->Hold(false);
}

void TuVideoJobModule::ForgetControl(const TuFader* AControl) {
    TuModuleWithCtrl::ForgetControl(AControl);
    if (processTime == AControl) processTime = nullptr;
    for (auto& f : VideoIn)
        if (f == AControl) f = nullptr;
    for (auto& f : VideoOut)
        if (f == AControl) f = nullptr;
}

void TuVideoJobModule::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (KioskPolicy.ModeNoVideo.IsOn()) return;
    if (WParam != VideoInletId && WParam != VideoJobInletId) {
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    if (IsDestroyed() || !FJobs) return;
    // Bypass: one frame reference passes straight through, no job.
    if (NbVideoInputs == 1 && NbVideoOutputs == 1 && VideoIn[1] && VideoOut[1] &&
        VideoIn[1]->EVT->Flen / 3 == 1 && Bypass && Bypass->IsOn()) {
        VideoIn[1]->EVT->copyto(*VideoOut[1]->EVT);
        if (processTime) processTime->SetValueNoCallBack(0);
        if (OnBypass) OnBypass();
        return;
    }
    FJobs->InletChanged();
}

bool TuVideoJobModule::TestStopedAndClear() {
    TuModuleOwner* p = Patch();
    return !p || p->StoppedOrStopping();
}

void TuVideoJobModule::ClearInOut() {
    if (FJobs) FJobs->ClearInOut();
}

} // namespace tarvo
