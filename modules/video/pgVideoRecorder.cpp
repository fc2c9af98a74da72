/*
 * Registers the recorder module with its captions under number 676.
 */
#include "modules/video/pgVideoRecorder.h"

namespace tarvo {

void VideoRecorderKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgVideo_Recorder>(Out, {676, "TpgVideo_Recorder", "Recorder", "Video"});
}

} // namespace tarvo
