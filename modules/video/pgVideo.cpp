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
    VideoMappingFilterKinds(k);
    VideoMappingGridKinds(k);
    VideoDrawPixelKinds(k);
    VideoDrawBitmapKinds(k);
    VideoOpenGLPanelKinds(k);
    VideoGLShaderKinds(k);
    VideoDeviceOutKinds(k);
    VideoRecorderKinds(k);
    VideoDetectionKinds(k);
    VideoColorArrayKinds(k);
    ColorArrayDisplayKinds(k);
    ColorHarmonyKinds(k);
    Video3DKinds(k);
    VideoNDIKinds(k);
    return k;
}

void RegisterVideoModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, VideoModuleKinds());
}

} // namespace tarvo
