#pragma once
// The shown half of a panel's horizontal scroller: a thumb whose width and
// place show the visible part of the owner's content; dragging it or turning
// the wheel over it scrolls the owner. Main thread only.
#include "controls/visual/uPanelVisual.h"

namespace tarvo {

class TuHScrollerPanelVisual : public TuPanelVisual {
  public:
    explicit TuHScrollerPanelVisual(TuHScrollerPanel& AScroller);
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;
    void PaintToCanvas(TCanvas& Canvas) override;

    // The thumb as last measured (pixels), and where in it the mouse went
    // down (0 when the press was outside it: the thumb's left edge follows).
    float ScrollerWidth = 0, scrollerStartPos = 0, Xinit = 0;

  private:
    // Measures the thumb; false when the owner has no content width.
    bool Measure();
    TuHScrollerPanel& Scroller;
};

} // namespace tarvo
