#include "modules/audio/pgAudioOperators.h"

#include <algorithm>

#include "engine/patch/uModuleTypeTable.h"
#include "modules/audio/pgAudioDriverSettings.h"
#include "modules/audio/pgAudioGrainCloud.h"
#include "modules/audio/pgAudioGrainSamplePlayer.h"
#include "modules/audio/pgAudioGrainSamplerLegacy.h"
#include "modules/audio/pgAudioSamplePlayer.h"
#include "modules/audio/pgAudioSonogram.h"
#include "modules/audio/pgAudioTimeLine.h"
#include "modules/audio/pgBulkBus.h"
#include "modules/audio/pgDrawOscilloscope.h"
#include "modules/audio/pgFFT.h"
#include "modules/audio/pgFFTSpectral.h"
#include "modules/audio/pgMIDISampler.h"

namespace tarvo {

std::vector<TModuleKind> AudioOperatorKinds() {
    std::vector<TModuleKind> k;
    PartialTrackerKinds(k);
    AudioDelayKinds(k);
    DelayCloudKinds(k);
    AudioAnalysisKinds(k);
    OscilloscopeKinds(k);
    OctaveDividerKinds(k);
    SamplerKinds(k);
    SamplePlayerKinds(k);
    GrainSamplePlayerKinds(k);
    GrainCloudKinds(k);
    LegacyGrainSamplerKinds(k);
    MIDISamplerKinds(k);
    TimeLineKinds(k);
    DynamicsKinds(k);
    DistortionKinds(k);
    CrossFadeKinds(k);
    PhaserKinds(k);
    DCBlockerKinds(k);
    StereoPannerKinds(k);
    PhaseInversionKinds(k);
    OscillatorKinds(k);
    EnvelopeADSRKinds(k);
    DspEffectKinds(k);
    ConvolutionKinds(k);
    FIRFilterKinds(k);
    ButterworthFilterKinds(k);
    FormantFilterKinds(k);
    AudioFilterKinds(k);
    ParametricEQKinds(k);
    MultiBandPassKinds(k);
    BiquadFilterKinds(k);
    FFTKinds(k);
    SpectralKinds(k);
    BulkBusKinds(k);
    SonogramKinds(k);
    AudioDriverSettingsKinds(k);
    DistanceAttenuationKinds(k);
    WFSCalculationKinds(k);
    DelayAmplitudeTimeKinds(k);
    return k;
}

void RegisterAudioOperatorModules(TModuleTypeTable& Table) {
    // Older numbers of a class; the type table gives them their first answer.
    struct TOlder {
        int32_t Older, Num;
    };
    static constexpr TOlder Older[] = {{213, 324}, {214, 323}, {215, 325}, {201, 332}, {316, 695}};
    std::vector<TModuleKind> k = AudioOperatorKinds();
    const size_t current = k.size();
    for (const TOlder& o : Older)
        for (size_t i = 0; i < current; ++i)
            if (k[i].Num == o.Num) k.push_back(OlderNumberKind(k[i], o.Older));
    // The players take the file a drop names, and the MIDI sampler the bank
    // a drop names: their own entries. The rest is moved on, not shifted
    // along, which would run each kind's own copy code.
    std::vector<TModuleKind> plain;
    plain.reserve(k.size());
    for (TModuleKind& e : k)
        if (e.Num != 347 && e.Num != 344 && e.Num != 406) plain.push_back(std::move(e));
    RegisterModuleKinds(Table, std::move(plain));
    RegisterSamplePlayerModules(Table);
    RegisterMIDISamplerModules(Table);
}

} // namespace tarvo
