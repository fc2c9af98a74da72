#include "modules/video/pgVideoRecorder.h"
#include "core/base/uStartupCode.h"

namespace tarvo {

TARVO_STARTUP_CODE void VideoRecorderKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(MakeKind<TpgVideo_Recorder>(676, "TpgVideo_Recorder"));
}

} // namespace tarvo
