// Volume (a gain in dB with mute, ramped per sample while it moves) and soft
// clipping, on every channel of a multichannel audio module.
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uEvtBlockRoutines.h"
#include "core/model/uMix.h"
#include "modules/operators/pgAudioModule.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

namespace {

// CallBack turns gain and mute into the target Coeff, and Process applies it. With smoothing on,
// one ramp in CurrCoeff is computed per block and shared by the channels, so they move together;
// with it off, Coeff multiplies the block directly.
class TpgAudio_Mix_Volume : public TpgAudioModule {
  public:
    using TpgAudioModule::TpgAudioModule;
    ~TpgAudio_Mix_Volume() override { delete CurrCoeff; }
    void onQuery() override {
        // Set before the base call, which reads it to set the caption.
        QueryCaption = "Volume";
        TpgAudioModule::onQuery();
    }
    void CreateControls() override {
        TpgAudioModule::CreateControls();
        Gain = TuFader::CreateGainSlider<TuOpFader>(this, "gain", 0, 0);
        registerControl(Gain, true, false, true);
        SetSeparator(Gain, true, "volume");
        SetDirectCallBack(*this, Gain);
        Mute = TuSwitch::CreateRightLed<TuOpSwitch>(this, "mute", 0, 0);
        registerControl(Mute, true, false, true);
        Mute->SetValue(0, false);
        SetDirectCallBack(*this, Mute);
        CreateSmoothControls(*this, Smooth, smoothMode);
        // Matches the item that CreateSmoothControls selects, so the speed is right before any
        // callback arrives.
        SmoothSpeed = SmoothSpeedFactor(2);
        // Made once: a rebuild runs this again and sets it back to unity.
        if (!CurrCoeff) CurrCoeff = new TEVT(nullptr, 1);
        CurrCoeff->setLen(1);
        CurrCoeff->Pvalue[0] = 1;
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        // Both pointers are null until CreateControls has made the controls, and a message may
        // come earlier. Either change recomputes from both: mute at 1 gives 0 whatever the gain,
        // and unmuting returns to the slider's current gain.
        if (Gain && Mute && (WParam == Gain->CallBackID || WParam == Mute->CallBackID)) {
            Coeff = (1.0f - Mute->EVT->GetValue()) * DBToGain(Gain->EVT->GetValue());
            return;
        }
        if (smoothMode && WParam == smoothMode->CallBackID) {
            SmoothSpeed = SmoothSpeedFactor(smoothMode->getItemIndex());
            return;
        }
        TpgAudioModule::CallBack(Sender, Msg, WParam, LParam);
    }
    void Process() override {
        if (ProcessActive()) return;
        const bool smooth = Smooth->EVT->GetValue() == 1.0f;
        if (smooth) {
            TuModuleOwner* p = Patch();
            // A factor of 0 drops the glide, so a patch that was just activated starts at its set
            // gain instead of fading from an old value.
            const float f = p && p->PatchJustActivated() ? 0.0f : SmoothSpeed;
            // Stays outside the channel loop: OldCoeff is the ramp's state between blocks, and
            // running this per channel would give the channels different ramps.
            SmoothValueToEVT(OldCoeff, *CurrCoeff, Coeff, f);
        }
        for (size_t c = 0; c < output.size() && c < input.size(); ++c) {
            TEVT& out = *output[c]->EVT;
            input[c]->EVT->copyto(out);
            out.Denormalize();
            if (smooth)
                out.MultEVTAudio(*CurrCoeff);
            else
                out.Mult(Coeff);
        }
    }

    TuFader* Gain = nullptr;
    TuSwitch *Mute = nullptr, *Smooth = nullptr;
    TuListBox* smoothMode = nullptr;
    float SmoothSpeed = 0.999f;
    float Coeff = 1.0f;
    // Starts at 0, so a first ramp with a nonzero factor rises from silence.
    float OldCoeff = 0.0f;
    // Owned here and deleted in the destructor; null until CreateControls runs.
    TEVT* CurrCoeff = nullptr;
};

// x > 0.8 becomes 1 - 0.04 / (x - 0.6), x < -0.8 becomes 0.04 / (-0.6 - x) - 1:
// the curve leaves the straight line at +-0.8 with slope 1 and never reaches +-1.
class TpgAudio_Dynamics_Soft_Clipping : public TpgAudioModule {
  public:
    using TpgAudioModule::TpgAudioModule;
    void onQuery() override {
        QueryCaption = "Soft Clip";
        TpgAudioModule::onQuery();
    }
    void CreateControls() override { TpgAudioModule::CreateControls(); }
    // The curve works on the outlet's copy. An input of 0.8 stays 0.8, 1 becomes 1 - 0.04 / 0.4 =
    // 0.9, and 2 becomes about 0.971.
    void Process() override {
        if (ProcessActive()) return;
        for (size_t c = 0; c < output.size() && c < input.size(); ++c) {
            TEVT& out = *output[c]->EVT;
            input[c]->EVT->copyto(out);
            // An empty block has no first cell for the next line to write.
            if (out.Flen <= 0) continue;
            // The offset is about 200 dB below full scale and touches only the outlet's first
            // sample.
            out.Pvalue[0] += 1e-10f;
            uVectorSoftClipping(out.Pvalue, out.Flen);
        }
    }
};

} // namespace

void AudioVolumeKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Mix_Volume>(Out, {261, "TpgAudio_Mix_Volume", "Volume", "Audio Mixing"});
    AddKind<TpgAudio_Dynamics_Soft_Clipping>(Out, {318, "TpgAudio_Dynamics_Soft_Clipping", "Soft Clip", "Audio Effects"});
}

} // namespace tarvo
