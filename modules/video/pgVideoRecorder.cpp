#include "modules/video/pgVideoRecorder.h"

namespace tarvo {

void VideoRecorderKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(MakeKind<TpgVideo_Recorder>({676, "TpgVideo_Recorder", "Recorder", "Video"}));
}

} // namespace tarvo
