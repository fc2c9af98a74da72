// "3D to Video": a 3-D point array seen from the front, every point a filled
// square of "pixel size" at its (x, y), z ignored. Drawn on the job worker
// when an input or the pixel size changes, and published again once per
// video frame period by the block step.
//
// Threads: the inlets report through the video queue, and so do the settings;
// ProcessVideo runs on the worker, the keep-alive on the engine thread (the
// kept-frame base says how they share the frame). The worker copies the
// inlets under the patch lock, which their writers hold, and draws the copy;
// it reads the pixel size from an atomic copy the settings' edit publishes.
#include <atomic>
#include <cmath>

#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/model/uGlobals.h"
#include "modules/video/pgVideo.h"
#include "primitives/uFramePool.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

constexpr intptr_t id3DInput = 2800, idPixelSize = 1040033;

class Tpg3D_to_Video : public TpgVideo_Kept_Frame {
  public:
    using TpgVideo_Kept_Frame::TpgVideo_Kept_Frame;
    void CreateControls() override {
        CreateOnOff();
        doCreateVideoControls(0, 1);
        input = TuFader::CreateArrayValue(this, "3D array in", 0, 0, "", "%g");
        registerControl(input, true, false, true);
        input->EVT->MinMaxNoLimit = LongBoolTrue;
        input->DontNeedSave = LongBoolTrue;
        input->AllowZeroLenAsInput = LongBoolTrue;
        input->EVT->setLen(0);
        SetSeparator(input, true, "input");
        color = TuFader::CreateColorFader(this, "pixel color", 0, 0);
        registerControl(color, true, false, true);
        color->EVT->SetRawCell(0, 0xFFFFFFFFu);
        OutWFader = Size("width", 4096, 720);
        SetSeparator(OutWFader, true, "settings");
        OutHFader = Size("height", 2160, 480);
        for (TuFader* f : {input, color, OutWFader, OutHFader})
            ToVideoQueue(f, id3DInput);
        AfterCreateControls();
    }
    void AfterCreateControls() override { NBParams = 0; }
    void CreateSettings() override {
        TpgVideo_Kept_Frame::CreateSettings();
        const int32_t t = AddSettingsTab("tab_properties");
        AddLineCaption(t, "drawing", 0);
        AddLineIntegerValue(t, &PixelSize, "pixel size", 1, 12, "pix", 1);
    }
    void EditSettingsCallBackProcModule() override {
        PixelSize = std::clamp(PixelSize, 1, 12);
        FDrawnPixelSize = PixelSize;
        CallBack(this, MsgControl, idPixelSize, 0);
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if ((WParam == id3DInput || WParam == idPixelSize) && LParam == 0) {
            if (Jobs()) Jobs()->InletChanged();
            return;
        }
        TpgVideo_Kept_Frame::CallBack(Sender, Msg, WParam, LParam);
    }
    void ProcessVideo() override {
        if (OnOff && !OnOff->IsOn()) {
            ClearInOut();
            return;
        }
        TuFramePoolNew* pool = LeasingFramePool();
        if (!pool) return;
        TuFrame* old = CurrentFrame.load();
        const bool locked = LockPatchForJob();
        const int32_t w = std::clamp(OutWFader->EVT->GetIntegerValue(), 10, 4096);
        const int32_t h = std::clamp(OutHFader->EVT->GetIntegerValue(), 10, 2160);
        input->EVT->copyto(FPoints);
        color->EVT->copyto(FColors);
        if (locked) UnLockPatchForJob();
        TuFrame* f = DrawPointsFrame(this, w, h, FPoints, FColors, FDrawnPixelSize.load());
        if (!f) return;
        pool->SetPermanent(f, this);
        CurrentFrame = f;
        if (old && pool->Contains(old)) pool->ReleaseFrame(old, this);
        frameTimer = 0;
        Publish(1, f);
    }

    TuFader *color = nullptr, *input = nullptr;
    TuFader *OutWFader = nullptr, *OutHFader = nullptr;
    int32_t PixelSize = 1; // the setting's own, written where the settings are edited or read

  private:
    // What the worker draws with: PixelSize once its edit is done.
    std::atomic<int32_t> FDrawnPixelSize{1};
    TEVT FPoints{nullptr, 0}, FColors{nullptr, 1}; // the worker's copies of the inlets
    TuFader* Size(const std::string& ACaption, float AMax, float AValue) {
        TuFader* f = TuFader::CreateIntValue(this, ACaption, 0, 0, "pix");
        registerControl(f, true, false, false);
        f->SetMinMax(10, AMax);
        f->SetValueNoCallBack(AValue);
        f->DefaultValue = AValue;
        return f;
    }
    void ToVideoQueue(TuFader* F, intptr_t AId) {
        F->CallBackID = AId;
        F->DirectCallBackProc = {};
        F->VideoCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    }
};

} // namespace

void Video3DKinds(std::vector<TModuleKind>& Out) {
    AddKind<Tpg3D_to_Video>(Out, {626, "Tpg3D_to_Video", "3D to Video", "3D"});
}

} // namespace tarvo
