// The DC blocker: y = x - x[n-1] + R y[n-1] on every channel, the pole R
// = 1 - 63 / sample rate. The states run on from block to block.
#include <algorithm>
#include <array>

#include "core/model/uGlobals.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/audio/pgAudioParams.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

namespace {

class TpgAudio_Filter_DC_Blocker : public TpgAudioModule {
  public:
    using TpgAudioModule::TpgAudioModule;
    void onQuery() override {
        QueryCaption = "DC Blocker";
        TpgAudioModule::onQuery();
    }
    void CreateControls() override {
        TpgAudioModule::CreateControls();
        SavedInPreset = LongBoolFalse;
        SetSamplerate(TarvoSettings.SampleRate);
        SetCaption("DC Blocker");
        Num = 445;
    }
    std::string ClassName() const override { return "TpgAudio_Filter_DC_Blocker"; }
    void SetSamplerate(double ASampleRate) override {
        TpgAudioModule::SetSamplerate(ASampleRate);
        if (ASampleRate > 0) factor = float(1 - 63 / ASampleRate);
    }

    // Real-time safe.
    void Process() override {
        if (ProcessActive()) return;
        const float R = factor;
        ForEachChannelBlock(*this, [this, R](size_t c, const float* xs, float* o, int32_t len) {
            float x1 = XN1[c], y1 = YN1[c];
            for (int32_t i = 0; i < len; ++i) {
                const float x = GuardedSample(xs, i);
                const float y = x - x1 + R * y1;
                o[i] = y;
                x1 = x;
                y1 = y;
            }
            XN1[c] = x1;
            YN1[c] = y1;
        });
    }

    std::array<float, AudioModuleMaxChannels> XN1{}, YN1{};
    float factor = 1;
};

} // namespace

void DCBlockerKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(MakeKind<TpgAudio_Filter_DC_Blocker>(445, "TpgAudio_Filter_DC_Blocker"));
}

} // namespace tarvo
