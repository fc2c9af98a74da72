#pragma once
// TuVuMeterVisual: paints a meter's bar, its caption and its level text. The
// bar keeps its colour up to 0 dB; above full scale it fades to yellow at its
// tip, and beyond +6 dB through yellow at +3 dB to red. Main thread only.
#include "controls/standard/uVuMeter.h"
#include "controls/visual/uFaderVisual.h"

namespace tarvo {

// The 0 dB and +3 dB bar positions.
inline const float VuPos0 = VuPositionOfDB(0), VuPos3 = VuPositionOfDB(3);

// The fill of a meter bar of colour ACol for a linear peak APeak drawn at
// position APosition: solid up to full scale, else a gradient along the bar.
void SetMeterFillGradient(TCanvas& Canvas, TAlphaColor ACol, float APeak, float APosition);

class TuVuMeterVisual : public TuFaderVisual {
  public:
    explicit TuVuMeterVisual(TuVuMeter& AMeter);
    void PaintToCanvas(TCanvas& Canvas) override;
    TuVuMeter* theVumeter = nullptr;
};

} // namespace tarvo
