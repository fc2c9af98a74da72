#pragma once
// The VU meter modules: a horizontal (81) and a vertical (171) audio level
// meter on a panel. The meter is the module's control in form: audio wired to
// "level" is shown and leaves through the same terminal unchanged; the block
// step only asks for a repaint on this module's share of display ticks.
// Threads: Process on the patch's thread; the rest as TuDisplayControl.
#include "modules/controls/pgDisplayControl.h"

namespace tarvo {

class TuVuMeter;

class TpgControl_Vu_Meter_Horizontal : public TuDisplayControl {
  public:
    using TuDisplayControl::TuDisplayControl;
    void Process() override;
    void CreateControls() override;
    TuVuMeter* Meter() const;
};

class TpgControl_Vu_meter_Vertical : public TpgControl_Vu_Meter_Horizontal {
  public:
    using TpgControl_Vu_Meter_Horizontal::TpgControl_Vu_Meter_Horizontal;
    void CreateControls() override;
};

} // namespace tarvo
