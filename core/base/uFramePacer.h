#pragma once
// Frames due on a fixed grid of periods (the light output's frames): each frame is due a
// period after the one before it was due, so neither the work of a frame nor a late wake-up
// shifts the frames that follow, and the rate over a minute is the rate asked for. Far behind
// (more than two periods), the grid starts again from now instead of sending the frames it
// missed in a burst. Times are in nanoseconds of one steady clock; one thread uses a pacer.
#include <algorithm>
#include <cstdint>

namespace tarvo {

class TFramePacer {
  public:
    // How long to wait before sending the frame due now (0: send at once). The first frame
    // after a reset, or one far behind, is due now.
    int64_t WaitBeforeFrame(int64_t ANowNs, int64_t APeriodNs) {
        if (FNext == 0 || ANowNs - FNext > 2 * APeriodNs) FNext = ANowNs;
        return std::max<int64_t>(0, FNext - ANowNs);
    }
    // The frame went out: the next is due a period after this one was.
    void FrameSent(int64_t APeriodNs) { FNext += APeriodNs; }
    // When the next frame is due (0 after a reset).
    int64_t NextDue() const { return FNext; }
    // The output idles: the next frame starts a new grid.
    void Reset() { FNext = 0; }

  private:
    int64_t FNext = 0;
};

} // namespace tarvo
