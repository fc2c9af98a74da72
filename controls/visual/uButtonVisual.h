#pragma once
// TuButtonVisual: the shown half of a TuButton. A left press presses the
// button (or queues the press for the next quantize point), the release lets
// it fall back; dragging never changes it and the wheel scrolls its container.
// Painted as background, border, caption and an optional right-aligned text.
// Main thread only.
#include "controls/standard/uButton.h"
#include "controls/visual/uFaderVisual.h"

namespace tarvo {

class TuButtonVisual : public TuFaderVisual {
  public:
    explicit TuButtonVisual(TuButton& AButton);

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void doOnMouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;
    void PaintToCanvas(TCanvas& Canvas) override;

    TuButton* thebutton = nullptr;
};

} // namespace tarvo
