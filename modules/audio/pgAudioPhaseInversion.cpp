// Polarity inversion of every channel, and the mid/side decoder: left
// M + w S and right M - w S, w the "stereo width".
#include <algorithm>

#include "modules/audio/pgAudioOperators.h"
#include "modules/audio/pgAudioParams.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

namespace {

class TpgAudio_Mix_Phase_Inversion : public TpgAudioModule {
  public:
    using TpgAudioModule::TpgAudioModule;
    void onQuery() override {
        QueryCaption = "Phase Inv";
        TpgAudioModule::onQuery();
    }
    void CreateControls() override {
        TpgAudioModule::CreateControls();
        SavedInPreset = LongBoolFalse;
    }

    // Real-time safe.
    void Process() override {
        if (ProcessActive()) return;
        const size_t n = std::min(input.size(), output.size());
        for (size_t c = 0; c < n; ++c) {
            TEVT& out = *output[c]->EVT;
            // An empty inlet leaves an empty outlet, and only this channel is passed over.
            if (!CopyGuarded(*input[c]->EVT, out)) continue;
            // Negates the copy in the outlet; the inlet keeps its values.
            for (int32_t i = 0; i < out.Flen; ++i)
                out.Pvalue[i] = -out.Pvalue[i];
        }
    }
};

class TpgAudio_Mix_MS_Decoder : public TpgAudioModule {
  public:
    using TpgAudioModule::TpgAudioModule;
    void onQuery() override {} // always two channels: no query
    void CreateControls() override {
        // No query sets the channel count here, so 2 is put in before the base class creates its
        // controls. The captions below index input[1] and need that second jack.
        QueryIdx1 = 2;
        TpgAudioModule::CreateControls();
        SavedInPreset = LongBoolFalse;
        input[0]->SetCaption("mid");
        input[1]->SetCaption("side");
        stereoWidth = TuFader::CreateFloatSlider(this, "stereo width", 0, 0, "", "%.2f");
        registerControlNoCallBack(stereoWidth, true, false, true); // read each block
        stereoWidth->SetMinMax(0, 1);
        stereoWidth->SetValue(1, false);
        stereoWidth->DefaultValue = 1;
        SetSeparator(stereoWidth, true, "");
    }

    // Real-time safe.
    void Process() override {
        if (ProcessActive()) return;
        // Both jacks of both sides are indexed below without a further test.
        if (input.size() < 2 || output.size() < 2) return;
        const float w = stereoWidth->EVT->GetValue();
        const TEVT &M = *input[0]->EVT, &S = *input[1]->EVT;
        // Each side is built in its own outlet as side times plus or minus w, then mid is added.
        // With mid 0.5, side 0.2 and w = 1, left is 0.7 and right 0.3; with w = 0 both are the
        // mid. Both passes read both inlets, so neither may be changed in place.
        for (int side = 0; side < 2; ++side) {
            TEVT& out = *output[size_t(side)]->EVT;
            S.copyto(out);
            out.Mult(side == 0 ? w : -w);
            out.AddEVT(M);
        }
    }

    TuFader* stereoWidth = nullptr;
};

} // namespace

void PhaseInversionKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Mix_Phase_Inversion>(Out, {443, "TpgAudio_Mix_Phase_Inversion", "Phase Inv", "Audio Mixing"});
    AddKind<TpgAudio_Mix_MS_Decoder>(Out, {444, "TpgAudio_Mix_MS_Decoder", "MS Decoder", "Audio Mixing"});
}

} // namespace tarvo
