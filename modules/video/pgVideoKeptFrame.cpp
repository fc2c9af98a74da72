/*
 * Keeps one finished frame and sends it out again at the video rate: Process counts blocks and
 * republishes CurrentFrame, a switch change asks for a new job, and the destructor stops the jobs
 * before releasing the frame.
 */
#include <cmath>

#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/model/uGlobals.h"
#include "modules/video/pgVideo.h"
#include "primitives/uFramePool.h"

namespace tarvo {

TpgVideo_Kept_Frame::~TpgVideo_Kept_Frame() {
    StopVideoJobs();
    if (TuFramePoolNew* pool = MainFramePool()) {
        if (TuFrame* f = CurrentFrame.exchange(nullptr); f && pool->Contains(f)) pool->ReleaseFrame(f, this);
        pool->GarbageCollector(this);
    }
}

void TpgVideo_Kept_Frame::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TpgVideo_Filter_Simple_11::CallBack(Sender, Msg, WParam, LParam);
    if (OnOff && Sender == OnOff && Jobs()) Jobs()->InletChanged();
}

void TpgVideo_Kept_Frame::Process() {
    ++frameTimer;
    const double block = TarvoSettings.BlocDurationMs;
    // 40 ms per frame over 3 ms blocks gives 13 blocks; a result of 0 publishes on each call.
    frameTimerMax = block > 0 ? int32_t(std::nearbyint(double(VideoPolicy.VideoSpeedMS) / block)) : 1;
    if ((!OnOff || OnOff->IsOn()) && frameTimer >= frameTimerMax) {
        if (TuFrame* f = CurrentFrame.load()) Publish(1, f);
        frameTimer = 0;
    }
}

} // namespace tarvo
