/*
 * Each video module group appends its kinds to one list, which then goes to the type table in a
 * single call; only the kind numbered 687 takes a registration of its own, because that type can
 * also be made from a file's name.
 */
#include "modules/video/pgVideo.h"

#include <algorithm>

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
    std::vector<TModuleKind> kinds = VideoModuleKinds();
    const auto shader =
        std::find_if(kinds.begin(), kinds.end(), [](const TModuleKind& k) { return k.Num == 687; });
    // The entry is erased once it has been moved from, so the general call below neither meets an
    // emptied kind nor registers 687 a second time.
    if (shader != kinds.end()) {
        RegisterVideoGLShaderType(Table, std::move(*shader));
        kinds.erase(shader);
    }
    RegisterModuleKinds(Table, std::move(kinds));
}

} // namespace tarvo
