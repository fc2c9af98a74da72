#pragma once
// The per-channel objects of the audio effects that run one processor of the
// DSP library per channel (see pgAudioDspEffects.cpp).
#include <cmath>
#include <cstdint>
#include <memory>

#include "audio/dsp/uDspFilterMoog.h"
#include "audio/dsp/uDspMoogFilterLo.h"

#include "modules/operators/pgAudioModule.h"

namespace tarvo {

template <class P> struct TChannelProcessor final : TAudioChannelDSP {
    template <class... A> explicit TChannelProcessor(A... Args) : Proc(Args...) {}
    P Proc;
};

// Channel c's processor of M when it runs a P there, else null. Not for the
// audio thread (a module's objects change under its patch lock).
template <class P> P* ChannelProcessor(const TpgAudioModule* M, int32_t c) {
    if (!M || c < 0 || c >= AudioModuleMaxChannels) return nullptr;
    auto* d = dynamic_cast<TChannelProcessor<P>*>(M->DSP[size_t(c)].get());
    return d ? &d->Proc : nullptr;
}

// A channel's ladder, of the kind the module's quality names.
struct TMoogChannel {
    TMoogChannel(bool HiQ, double Rate) {
        if (HiQ) {
            Hi = std::make_unique<dsp::TLightweightImprovedClassicMoogFilter>();
            Hi->SetSampleRate(Rate);
        } else {
            Lo = std::make_unique<dsp::TdspMoogFilterLoQuality>();
        }
    }
    void SetFrequency(float F) {
        if (Hi)
            Hi->SetFrequency(F);
        else
            Lo->SetFrequency(F);
    }
    void SetQ(float Q) {
        if (Hi)
            Hi->SetResonance(Q);
        else
            Lo->SetResonance(std::sqrt(Q / 6));
    }
    // Real-time safe.
    void ProcessEVT(TEVT& E) {
        if (Hi)
            Hi->ProcessSample32tirko(&E);
        else
            Lo->processSample32(&E);
    }
    std::unique_ptr<dsp::TLightweightImprovedClassicMoogFilter> Hi;
    std::unique_ptr<dsp::TdspMoogFilterLoQuality> Lo;
};

} // namespace tarvo
