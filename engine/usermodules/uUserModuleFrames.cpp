#include "engine/usermodules/uUserModuleFrames.h"

#include <exception>
#include <string>

#include "core/log/uTrace.h"
#include "engine/modules/uVideoJobPool.h"
#include "engine/usermodules/uUserModuleRef.h"
#include "primitives/TuFrame.h"
#include "primitives/uFramePool.h"

namespace tarvo {

namespace {

// The frame of a usable record, or nil. The library's handle is looked up in
// the pool before it is read: a stale or forged one names no frame.
TuFrame* FrameOf(const TSDKUserModuleFrame* APFrame) {
    if (!APFrame || !APFrame->valid || !APFrame->Intern) return nullptr;
    auto* f = static_cast<TuFrame*>(APFrame->Intern);
    TuFramePoolNew* pool = LeasingFramePool();
    if (!pool || !pool->Contains(f)) return nullptr;
    return f->checkcode == FrameCheckCode ? f : nullptr;
}

void Fill(TSDKUserModuleFrame* APFrame, TuFrame* AFrame) {
    APFrame->Width = AFrame->Width();
    APFrame->Height = AFrame->Height();
    APFrame->Pixels = reinterpret_cast<uint32_t*>(AFrame->GetData());
    APFrame->valid = -1;
    APFrame->Intern = AFrame;
}

template <class F> void Guarded(const char* AName, F&& AWork) {
    try {
        AWork();
    } catch (const std::exception& e) {
        TraceExceptionProc(AName, e);
    }
}

} // namespace

extern "C" {

void SDKGetInputFrame(void* ModuleInfo, int32_t ANumber, TSDKUserModuleFrame* APFrame) {
    if (!APFrame) return;
    APFrame->Width = APFrame->Height = 0;
    APFrame->Pixels = nullptr;
    APFrame->valid = 0;
    APFrame->Intern = nullptr;
    Guarded("GetInputFrame", [&] {
        TUserModuleRef* lib = UserModuleOf(ModuleInfo);
        TuVideoJobs* jobs = lib ? lib->VideoJobs : nullptr;
        if (!jobs || ANumber < 1 || ANumber > jobs->NbVideoInputs) return;
        if (TuFrame* f = jobs->FramesToProcess[ANumber]) Fill(APFrame, f);
    });
}

void SDKGetNewFrame(void* ModuleInfo, int32_t AWidth, int32_t AHeight, int32_t APermanent,
                    TSDKUserModuleFrame* APFrame) {
    Guarded("GetNewFrame", [&] {
        TUserModuleRef* lib = UserModuleOf(ModuleInfo);
        TuFramePoolNew* pool = LeasingFramePool();
        if (!lib || !pool || !APFrame) return;
        TObject* owner = lib->Owner();
        TuFrame* f = APermanent ? pool->getNewFramePermanent(owner, AWidth, AHeight)
                                : pool->getNewFrame(owner, AWidth, AHeight, FrameDefaultLeaseMs);
        if (f) Fill(APFrame, f);
    });
}

void SDKReleaseFrame(void* ModuleInfo, TSDKUserModuleFrame* APFrame) {
    Guarded("GetReleaseFrame", [&] {
        TuFrame* f = FrameOf(APFrame);
        TUserModuleRef* lib = UserModuleOf(ModuleInfo);
        TuFramePoolNew* pool = LeasingFramePool();
        if (lib && f && pool) pool->ReleaseFrame(f, lib->Owner());
    });
}

void SDKSetOutputFrame(void* ModuleInfo, int32_t ANumber, TSDKUserModuleFrame* APFrame) {
    if (!APFrame) return;
    TuFrame* f = FrameOf(APFrame);
    APFrame->valid = 0; // the frame belongs to the outlet now
    Guarded("SetOutputFrame", [&] {
        TUserModuleRef* lib = UserModuleOf(ModuleInfo);
        TuVideoJobs* jobs = lib ? lib->VideoJobs : nullptr;
        if (!jobs || !f || ANumber < 1 || ANumber > jobs->NbVideoOutputs) return;
        if (TEVT* out = jobs->VideoOut[ANumber]) out->SetBitmapPointer(f);
    });
}

void SDKSetDimmerFrame(void* ModuleInfo, float ADimmer, TSDKUserModuleFrame* APFrame) {
    Guarded("SetDimmerFrame", [&] {
        TuFrame* f = FrameOf(APFrame);
        if (!UserModuleOf(ModuleInfo) || !f) return;
        f->Dimmer = ADimmer;
        f->ApplyDimmer();
    });
}

void SDKClearFrame(void* ModuleInfo, uint32_t AColor, TSDKUserModuleFrame* APFrame) {
    Guarded("ClearFrame", [&] {
        TuFrame* f = FrameOf(APFrame);
        if (UserModuleOf(ModuleInfo) && f) f->Clear(AColor);
    });
}

void SDKCopyFrame(TSDKUserModuleFrame* APSrcFrame, TSDKUserModuleFrame* APDestFrame) {
    Guarded("CopyFrame", [&] {
        TuFrame* src = FrameOf(APSrcFrame);
        TuFrame* dest = FrameOf(APDestFrame);
        if (src && dest) src->CopyTo(dest);
    });
}

} // extern "C"

} // namespace tarvo
