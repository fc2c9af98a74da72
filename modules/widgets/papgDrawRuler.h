#pragma once
// TuRulerPanel: a graduated scale beside other controls (the rack strips'
// decibel ruler next to their meters, the ruler widget module): a main line,
// ticks every increment around zero and optional labels, on a linear, "log"
// or "exp" scale. By default the faders' decibel scale, -84 to +12 squared,
// so that it lines up with meters and gain faders. A module panel without
// caption, header or background. Main thread only.
#include <string>

#include "engine/modules/uModulePanel.h"

namespace tarvo {

class TuRulerPanel : public TuModulePanel {
  public:
    enum TRulerScale : int32_t { rsLinear, rsLog, rsExp };

    // CreateRulerH; CreateRulerV is the vertical one the system uses.
    TuRulerPanel(TuComponent* AOwner, float L, float T, float W, float H);
    static TuRulerPanel* CreateRulerV(TuComponent* AOwner, float L, float T, float W, float H);

    void SetQuickColor(TAlphaColor) override {} // the quick colour leaves a ruler alone
    void CreateSettings() override;

    // A range whose ends are equal is refused (traced): false, nothing changes.
    bool SetRange(float AMin, float AMax);
    // The pixel coordinate of value v along the ruler (y from the bottom up
    // when vertical, x from the left when horizontal); the minimum's when the
    // range is empty.
    float ValueToPosition(float v) const;

    TLongBool isvertical = 0;
    float min = -84, max = 12;
    float increment = 12;
    float tickSize = 4;
    std::string formatString = "%.0f";
    TAlphaColor gridColor = 0x77FFFFFF;
    float fontSizeFactor = 0.5f;
    TLongBool showValues = 0, showMainLine = 0, bigTickAtZero = 0;
    int32_t LogScale = rsExp;
};

} // namespace tarvo
