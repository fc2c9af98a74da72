#include "modules/video/pgVideo.h"

namespace tarvo {

std::vector<TModuleKind> VideoModuleKinds() {
    std::vector<TModuleKind> k;
    VideoMixerKinds(k);
    VideoColorFilterKinds(k);
    VideoAnalysisKinds(k);
    VideoGeneratorKinds(k);
    VideoPlayerKinds(k);
    VideoImagePlayerKinds(k);
    VideoImagePlayerMultiKinds(k);
    VideoStreamKinds(k);
    VideoDeviceInKinds(k);
    VideoBlurFilterKinds(k);
    VideoGeometricFilterKinds(k);
    VideoDrawPixelKinds(k);
    VideoDrawBitmapKinds(k);
    VideoOpenGLPanelKinds(k);
    VideoDeviceOutKinds(k);
    VideoRecorderKinds(k);
    VideoDetectionKinds(k);
    return k;
}

void RegisterVideoModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, VideoModuleKinds());
}

} // namespace tarvo
