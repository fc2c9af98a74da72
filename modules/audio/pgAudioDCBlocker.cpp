// The DC blocker: y = x - x[n-1] + R y[n-1] on every channel, the pole R
// = 1 - 63 / sample rate. The states run on from block to block.
#include <algorithm>
#include <array>
#include <cmath>

#include "audio/dsp/uDspSingleRounding.h"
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
        // The block only reads its inlets: a wire lends its block, no copy.
        InletsReadOnly = true;
        TpgAudioModule::CreateControls();
        SavedInPreset = LongBoolFalse;
        SetSamplerate(TarvoSettings.SampleRate);
    }
    void SetSamplerate(double ASampleRate) override {
        TpgAudioModule::SetSamplerate(ASampleRate);
        if (ASampleRate > 0) factor = float(1 - 63 / ASampleRate);
    }

    // Real-time safe.
    void Process() override {
        if (ProcessActive()) return;
        const float R = factor;
        ForEachChannelBlock(*this, [this, R](size_t c, const float* xs, float* o, int32_t len) {
            if (len <= 0) return;
            if (dsp::CpuHasFusedMultiplyAdd)
                BlockFused(xs, o, len, R, XN1[c], YN1[c]);
            else
                Block<false>(xs, o, len, R, XN1[c], YN1[c]);
        });
    }

    // One channel's block, its first sample guarded. Fused takes one
    // rounding for R y + (x - x1), a multiply-add on the path from sample to
    // sample: half its wait (a decay, x = x1, rounds alike either way).
    template <bool Fused>
    [[gnu::always_inline]] static inline void Block(const float* Xs, float* O, int32_t Len, float R,
                                                    float& X1, float& Y1) {
        float x1 = X1, y1 = Y1;
        for (int32_t i = 0; i < Len; ++i) {
            const float x = GuardedSample(Xs, i);
            const float y = Fused ? std::fma(R, y1, x - x1) : x - x1 + R * y1;
            O[i] = y;
            x1 = x;
            y1 = y;
        }
        X1 = x1;
        Y1 = y1;
    }
    [[gnu::target("fma")]] static void BlockFused(const float* Xs, float* O, int32_t Len, float R, float& X1,
                                                  float& Y1) {
        Block<true>(Xs, O, Len, R, X1, Y1);
    }

    std::array<float, AudioModuleMaxChannels> XN1{}, YN1{};
    float factor = 1;
};

} // namespace

void DCBlockerKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Filter_DC_Blocker>(Out, {445, "TpgAudio_Filter_DC_Blocker", "DC Blocker", "Audio Filters"});
}

} // namespace tarvo
