#pragma once
// The plot's output test: channel by channel, each 100 ms, one slot of an
// otherwise dark frame at 255, sent to the plot's universe with an ArtSync;
// after the last channel (or when stopped: a second press, or Escape seen
// at the next step) the dark frame once more.
//
// Threads: main thread only. It steps from a main-thread timer (a delayed
// post to the main queue), never from a nested event loop; the frames go
// through the light engine's direct queue, which the DMX update thread
// sends at its next light frame, so no socket is touched here.
#include <cstdint>
#include <functional>
#include <string>

#include "core/model/uLightPackets.h"
#include "core/services/uComponent.h"

namespace tarvo {

class TuPlot;
class TuArtNetDMXManager;

class TuArtNetTest : public TuComponent {
  public:
    TuArtNetTest(TuPlot& APlot, TuArtNetDMXManager* AEngine);
    ~TuArtNetTest() override;

    // The test's button: starts it, or stops it when it runs (a second
    // press). False, with "error_artnet_not_activated" traced, when Art-Net
    // is not active.
    bool Toggle();
    // Escape: stops after the current channel, which goes dark and is sent.
    void Cancel();
    bool Running() const { return FRunning; }
    // The channel lit now (1..512), 0 when stopped.
    int32_t Channel() const { return FRunning ? FIndex + 1 : 0; }
    // One step of the timer.
    void Step();
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

    // The info line ("Test ArtNet (ESC to cancel):" n "/512"); none: not shown.
    std::function<void(const std::string&)> Progress;
    static constexpr int32_t StepMs = 100;

  private:
    TuPlot& FPlot;
    TuArtNetDMXManager* FEngine;
    TuArtNetDMXPacket FFrame{};
    int32_t FIndex = 0;
    bool FRunning = false;
    void Send();
    void Finish();
    void Schedule();
};

} // namespace tarvo
