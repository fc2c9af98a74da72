// The biquad filter: a second-order recursion whose five coefficients the
// user types or wires in, with the denominator written 1 + B1 z^-1 + B2 z^-2
// (the kernel adds its feedback, so B1 and B2 go in with their sign flipped).
// A coefficient that is not finite is refused: the last finite one stays,
// and the first refusal is traced.
#include <atomic>
#include <cmath>

#include "core/log/uTrace.h"
#include "modules/audio/pgAudioFilter.h"
#include "modules/audio/pgAudioOperators.h"

namespace tarvo {

namespace {

class TpgAudio_Filter_Biquad : public TpgFilterBase {
  public:
    using TpgFilterBase::TpgFilterBase;
    void onQuery() override {
        QueryCaption = "Biquad";
        TpgFilterBase::onQuery();
    }
    void CreateControls() override {
        TpgFilterBase::CreateControls();
        HasRandomizeOption = CanRandomize = HasResetOption = CanReset = 0;
        SavedInPreset = HasSaveInPresetOptions = 0;
        CreateGainFader();
        const char* names[5] = {"A0", "A1", "A2", "B1", "B2"};
        for (int i = 0; i < 5; ++i) {
            TuFader* f = TuFader::CreateFloatValue(this, names[i], 0, 0, "", "%g");
            registerControlDirectCallBack(f, true, false, true);
            f->CallBackProc = {};
            f->EVT->MinMaxNoLimit = LongBoolTrue;
            const float v = i == 0 ? 1.0f : 0.0f;
            f->SetValue(v, false);
            f->DefaultValue = v;
            f->CallBackID = idFilterCoeffs;
            Coef[i] = f;
        }
        CreatePanCtrlCaption("");
        CreatePlotbinFaders();
        CreateEndListControls(false, true);
        CreateFilterPanel(0);
        DesignForDisplay();
        TraceFunction();
    }

    TuFader* Coef[5] = {};

  protected:
    std::unique_ptr<dsp::TdspIIRFilter> MakeKernel() const override {
        return std::make_unique<dsp::TdspIIRFilter>();
    }
    void PublishParams() override {
        for (int i = 0; i < 5; ++i) {
            if (!Coef[i]) return;
            const float v = Coef[i]->EVT->GetValue();
            if (std::isfinite(v)) {
                FCoef[i].store(v, std::memory_order_relaxed);
            } else if (!FRefusalTraced.exchange(true)) {
                TraceWarning(GetCaption() + ": " + Coef[i]->GetCaption() +
                             " is not a finite number; the previous value stays");
            }
        }
    }
    void DesignKernel(dsp::TdspIIRFilter& K) override {
        const auto c = [this](int i) { return FCoef[i].load(std::memory_order_relaxed); };
        K.SetCoeffs({c(0), c(1), c(2), -c(3), -c(4)});
    }

  private:
    std::atomic<float> FCoef[5] = {1, 0, 0, 0, 0};
    std::atomic<bool> FRefusalTraced{false};
};

} // namespace

void BiquadFilterKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgAudio_Filter_Biquad>({425, "TpgAudio_Filter_Biquad", "Biquad", "Audio Filters"}));
}

} // namespace tarvo
