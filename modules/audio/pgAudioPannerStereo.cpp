// The stereo panner: a mono or stereo input between two outputs, the gains
// 1 - c and c of the cosine ramp c of the pan position (they sum to 1), each
// glided per sample with the "smooth speed" factor.
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "core/model/uMix.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/audio/pgAudioParams.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

namespace {

// Control callbacks only store target gains and a speed. Process reads them at each block and
// moves the gain events from there.
class TpgAudio_Pan_Stereo_Panner : public TpgAudioModule {
  public:
    using TpgAudioModule::TpgAudioModule;
    void onQuery() override {
        QueryCaption = "Stereo Panner";
        SetCaption(QueryCaption);
        QueryListCaption = ::tarvo::Translate("caption_number_of_inputs");
        QueryListValues = "mono,stereo";
    }
    void CreateControls() override {
        SetBackColor(Palette(clAudioModuleColor));
        // The query index is 0 for mono and 1 for stereo, so this is not a jack count. Jacks goes
        // by the stereo flag, which must be set before it runs.
        nbChannels = std::max(0, QueryIdx1);
        CreateBypass(false);
        stereo = QueryIdx1 == 1;
        Jacks();
        Pan = AudioParam(*this, TuFader::CreateFloatSlider(this, "pan", 0, 0, "", "%.3f"), -1, 1, 0, true,
                         true);
        SetSeparator(Pan, true, "");
        CreateSmoothControls(*this, Smooth, smoothMode);
        CurrCoeffR.create(nullptr, 1);
        CurrCoeffL.create(nullptr, 1);
        SmoothSpeed = SmoothSpeedFactor(2);
        // These match a centred pan, since later only a pan report writes the targets.
        CoeffL = CoeffR = 0.5f;
    }
    // One or two inlets, always two outlets, whatever nbChannels says.
    void nbChannelsChanged() override {
        Jacks();
        NeedFullRepaint = LongBoolTrue;
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (Pan && WParam == Pan->CallBackID) {
            // Maps -1 .. 1 to 0 .. 1: a pan of -1 gives 0, 0 gives 0.5 and 1 gives 1.
            const float p = std::min(1.0f, (Pan->EVT->GetValue() + 1) / 2);
            CoeffR = CosineRamp(p);
            CoeffL = 1 - CoeffR;
            return;
        }
        // Either control recomputes the factor from both, so switching on picks up a mode chosen
        // while off. Off is a factor of 0.
        if ((Smooth && WParam == Smooth->CallBackID) || (smoothMode && WParam == smoothMode->CallBackID)) {
            SmoothSpeed = Smooth->IsOn() ? SmoothSpeedFactor(smoothMode->getItemIndex()) : 0.0f;
            return;
        }
        TpgAudioModule::CallBack(Sender, Msg, WParam, LParam);
    }

    // Real-time safe: the gain events grow only past their capacity.
    void Process() override {
        if (input.empty() || output.size() < 2) return;
        TEVT &out1 = *output[0]->EVT, &out2 = *output[1]->EVT;
        input[0]->EVT->copyto(out1);
        // A mono panner feeds inlet 0 to both outlets, and so does a stereo one that has a single
        // inlet.
        input[stereo && input.size() > 1 ? 1 : 0]->EVT->copyto(out2);
        // Bypass leaves after the copies, so both outlets carry their input unscaled and the gain
        // events stay as they were.
        if (Bypass && Bypass->IsOn()) return;
        TuModuleOwner* p = Patch();
        // Right after activation the factor is 0, as with smoothing off. Without a patch the
        // normal factor applies.
        const float f = p && p->PatchJustActivated() ? 0.0f : SmoothSpeed;
        SmoothValueToEVT(OldCoeffL, CurrCoeffL, CoeffL, f);
        SmoothValueToEVT(OldCoeffR, CurrCoeffR, CoeffR, f);
        out1.MultEVTAudio(CurrCoeffL);
        out2.MultEVTAudio(CurrCoeffR);
    }

    TuFader* Pan = nullptr;
    TuSwitch* Smooth = nullptr;
    TuListBox* smoothMode = nullptr;
    float SmoothSpeed = 0.999f, CoeffL = 0.5f, CoeffR = 0.5f, OldCoeffL = 0, OldCoeffR = 0;
    TEVT CurrCoeffL, CurrCoeffR;
    bool stereo = false;

  private:
    void Jacks() {
        // One lock spans both calls, so inlets and outlets change together for whoever takes the
        // patch lock.
        TPatchLock lock(*this);
        CreateAudioIn(stereo ? 2 : 1);
        CreateAudioOut(2);
    }
};

} // namespace

void StereoPannerKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Pan_Stereo_Panner>(Out, {670, "TpgAudio_Pan_Stereo_Panner", "Stereo Panner", "Audio Mixing"});
}

} // namespace tarvo
