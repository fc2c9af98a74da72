#include "modules/audio/pgAudioOperators.h"

#include "modules/audio/pgDrawOscilloscope.h"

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
    DspEffectKinds(k);
    FIRFilterKinds(k);
    return k;
}

void RegisterAudioOperatorModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, AudioOperatorKinds());
}

} // namespace tarvo
