// The octave divider: each channel is multiplied by a +-1 factor that flips
// at every negative-going sign change of the input (so at half its
// fundamental) and smoothed by a one-pole low-pass. The state carries over
// from block to block; bypass leaves it as it was.
#include <algorithm>
#include <array>

#include "modules/audio/pgAudioOperators.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

namespace {

class TpgAudio_Octave_Divider : public TpgAudioModule {
  public:
    using TpgAudioModule::TpgAudioModule;
    void onQuery() override {
        QueryCaption = "Octave Div";
        TpgAudioModule::onQuery();
    }
    void CreateControls() override {
        TpgAudioModule::CreateControls();
        for (int32_t c = 0; c < nbChannels; ++c) {
            FPhaseSign[size_t(c)] = 1;
            FPhaseFactor[size_t(c)] = 1;
        }
        Smoothfactor = 0.9f;
    }

    // Real-time safe: the outlet grows only when its capacity is short.
    void Process() override {
        if (ProcessActive()) return;
        const float k = Smoothfactor;
        const size_t n = std::min(input.size(), output.size());
        for (size_t c = 0; c < n; ++c) {
            const TEVT& in = *input[c]->EVT;
            TEVT& out = *output[c]->EVT;
            const int32_t len = std::max(0, in.Flen);
            out.setLen(len);
            float s = FPhaseSign[c], f = FPhaseFactor[c], y = FOldOut[c];
            const float* x = in.Pvalue;
            float* o = out.Pvalue;
            for (int32_t i = 0; i < len; ++i) {
                if (x[i] * s < 0) {
                    s = -s;
                    if (s < 0) f = -f;
                }
                y = y * k + (1 - k) * f * x[i];
                o[i] = y;
            }
            FPhaseSign[c] = s;
            FPhaseFactor[c] = f;
            FOldOut[c] = y;
        }
    }

  private:
    std::array<float, AudioModuleMaxChannels> FPhaseSign = Ones(), FPhaseFactor = Ones(), FOldOut{};
    float Smoothfactor = 0.9f;

    static std::array<float, AudioModuleMaxChannels> Ones() {
        std::array<float, AudioModuleMaxChannels> a;
        a.fill(1.0f);
        return a;
    }
};

} // namespace

void OctaveDividerKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgAudio_Octave_Divider>({427, "TpgAudio_Octave_Divider", "Octave Div", "Audio Effects"}));
}

} // namespace tarvo
