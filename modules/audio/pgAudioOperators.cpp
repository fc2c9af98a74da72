#include "modules/audio/pgAudioOperators.h"

namespace tarvo {

std::vector<TModuleKind> AudioOperatorKinds() {
    std::vector<TModuleKind> k;
    PartialTrackerKinds(k);
    AudioDelayKinds(k);
    DelayCloudKinds(k);
    AudioAnalysisKinds(k);
    OctaveDividerKinds(k);
    return k;
}

void RegisterAudioOperatorModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, AudioOperatorKinds());
}

} // namespace tarvo
