// The video generators: frames made out of nothing, remade on the job worker
// when a control changes and published again once per video frame period by
// the block step, so that downstream modules keep receiving them.
#include <algorithm>
#include <cmath>

#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "modules/video/pgVideo.h"
#include "primitives/uFramePool.h"

namespace tarvo {

namespace {

// A subclass adds its own controls in AfterCreateControls and draws in doProcess; the switch, the
// dimmer, the size inlets, the kept frame and its publishing are handled here.
class TpgVideo_Generator : public TpgVideo_Kept_Frame {
  public:
    using TpgVideo_Kept_Frame::TpgVideo_Kept_Frame;
    // AfterCreateControls runs before the three faders exist, so a subclass can't use them there;
    // DimmerFader, OutWFader and OutHFader are still null at that point.
    void CreateControls() override {
        CreateOnOff();
        doCreateVideoControls(0, 1);
        AfterCreateControls();
        DimmerFader = TuFader::CreateFloatSlider(this, "dimmer", 0, 0, "%", "%.3f");
        registerControl(DimmerFader, true, false, true);
        DimmerFader->SetMinMax(0, 1);
        DimmerFader->SetValueNoCallBack(1);
        DimmerFader->DefaultValue = 1;
        OutWFader = SizeInlet("width", 4096, 720);
        OutHFader = SizeInlet("height", 2160, 480);
        for (TuFader* f : {DimmerFader, OutWFader, OutHFader})
            MakeReprocessing(f);
        FParamsChanged = true;
        // The first frame is made at once.
        if (Jobs()) Jobs()->InletChanged();
    }
    // The base call republishes the kept frame when its period is over. A new drawing is asked for
    // only as the patch starts or while the fade is below 1.
    void Process() override {
        TpgVideo_Kept_Frame::Process();
        TuModuleOwner* p = Patch();
        // The colour follows the grid fade.
        if (p && (p->PatchJustActivated() || GetGridFadeCoeff(gfmAll) < 1) && Jobs()) Jobs()->InletChanged();
    }
    void ProcessVideo() override {
        if (OnOff && !OnOff->IsOn()) {
            ClearInOut();
            return;
        }
        // The flag is cleared before the call, so a change that arrives during doParamsChanged
        // sets it again and is handled by the next pass.
        if (FParamsChanged.exchange(false)) doParamsChanged(nullptr, nullptr);
        TuFrame* none = nullptr;
        // doProcess gets the kept frame by reference and may leave it as it is, for instance when
        // the pool has no frame to give; the old picture is then published again.
        TuFrame* frame = CurrentFrame.load();
        doProcess(none, frame);
        CurrentFrame = frame;
        // Restarts the period, so the block step doesn't send the same frame again right after
        // this Publish.
        frameTimer = 0;
        Publish(1, frame);
    }

    TuFader* DimmerFader = nullptr;
    TuFader* OutWFader = nullptr;
    TuFader* OutHFader = nullptr;

  protected:
    // A new permanent frame of the inlets' size; the previous one expires like a leased frame.
    TuFrame* NewCurrentFrame(TuFrame* APrevious) {
        TuFramePoolNew* pool = LeasingFramePool();
        if (!pool) return APrevious;
        // Rounded, then held to the range of the inlet: 719.6 gives 720, and 2 is raised to 5.
        const int32_t w =
            std::clamp(int32_t(std::lround(OutWFader ? OutWFader->EVT->GetValue() : 720)), 5, 4096);
        const int32_t h =
            std::clamp(int32_t(std::lround(OutHFader ? OutHFader->EVT->GetValue() : 480)), 5, 2160);
        TuFrame* f = pool->getNewFramePermanent(this, w, h);
        if (!f) return APrevious;
        // The previous frame is released only once its successor is in hand, so a failed request
        // still leaves a frame to show.
        if (APrevious && pool->Contains(APrevious)) pool->ReleaseFrame(APrevious, this);
        return f;
    }

  private:
    TuFader* SizeInlet(const std::string& ACaption, float AMax, float AValue) {
        TuFader* f = TuFader::CreateIntValue(this, ACaption, 0, 0, "pix");
        registerControl(f, true, false, false);
        f->SetMinMax(5, AMax);
        f->SetValueNoCallBack(AValue);
        f->DefaultValue = AValue;
        return f;
    }
};

class TpgVideo_Generator_Fill_Color : public TpgVideo_Generator {
  public:
    using TpgVideo_Generator::TpgVideo_Generator;
    void AfterCreateControls() override {
        NBParams = 1;
        CreateParams();
        SetParam(0, "color", 0, 1, 0);
        SetFaderAsColor(0, PixelOpaqueBlack);
    }
    // The grid fade is applied to the colour first and the dimmer to its result. Without a frame
    // ADest stays untouched.
    void doProcess(TuFrame*&, TuFrame*& ADest) override {
        TuFrame* f = NewCurrentFrame(ADest);
        if (!f) return;
        TAlphaColor c = GetGridFadeColor(ParamColor(0));
        c = FadeColorAlpha(c, DimmerFader ? DimmerFader->EVT->GetValue() : 1.0f);
        f->Clear(c);
        f->ApplyTransparency();
        f->HasAlpha = false;
        ADest = f;
    }
};

} // namespace

void VideoGeneratorKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgVideo_Generator_Fill_Color>(Out, {547, "TpgVideo_Generator_Fill_Color", "Fill Color", "Video"});
}

} // namespace tarvo
