#pragma once
// TuRackGainFader: a strip's master gain fader. It is the standard gain slider
// and, in addition, measures the strip's VU meters at the display refresh
// ticks (peak, clip held 2000 ms, peak hold then decay) and paints them as
// bars behind its cursor. TuRackOnOffSwitch: the strip's on/off switch, which
// shows its rack's number and lights in its rack's header colour.
//
// Threads: uFullpaintIfRMSchanged runs on the thread that runs the strip's
// block (engine or rack thread) and writes the meters' level fields whole
// (single 32-bit values, no lock); painting reads them on the main thread
// through the graphic queue.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"

namespace tarvo {

class TuRackInOutPanel;

class TuRackGainFader : public TuFader {
  public:
    TuRackGainFader(TuComponent* AOwner, float L, float T, float W, float H, const std::string& Capt);
    // CreateRackGainSlider: the gain slider (vertical for an output strip)
    // bound to the strip and its meters.
    static TuRackGainFader* CreateRackGainSlider(TuComponent* AOwner, const std::string& Capt, float L, float T,
                                                 TuRackInOutPanel* ARackIO, std::vector<TuVuMeter*>* AVuMeters,
                                                 bool AVertical);
    // The meter step; asks for a repaint only when the sum of peaks changed.
    void uFullpaintIfRMSchanged();
    std::string GetCaption() const override;
    std::string GetTarvoObjectCaption() const override { return "gain"; }
    void TestAndCreateCtrl() override;

    float OldTotRms = 0;
    TuRackInOutPanel* rackIO = nullptr;
    std::vector<TuVuMeter*>* VuMetersList = nullptr;
    int32_t ANumVisibleVumeters = 0;
    // Set on the main thread (a panel that shows the meters while the strip
    // is hidden), read by the meter step on the block's thread.
    std::atomic<bool> AlwaysCalcRMS{false};
    // Repaints asked by the meter step (what a test may count).
    uint64_t MeterRepaints = 0;
};

class TuRackOnOffSwitch : public TuSwitch {
  public:
    using TuSwitch::TuSwitch;
    std::string GetCaption() const override;
    TAlphaColor GetOnColor() const override;
    TuRackInOutPanel* rackIO = nullptr;
};

} // namespace tarvo
