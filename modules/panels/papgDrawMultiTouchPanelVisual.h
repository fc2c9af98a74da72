#pragma once
// TuMultiTouchPanelVisual: the shown half of a multi-touch panel. It paints
// the panel and then its background (drawGrid, which the drawing panels of
// other families override, calling it first) and answers the touch rule.
// Main thread only.
#include "controls/visual/uPanelVisual.h"
#include "modules/panels/papgDrawMultiTouchPanel.h"

namespace tarvo {

class TuMultiTouchPanelVisual : public TuPanelVisual {
  public:
    explicit TuMultiTouchPanelVisual(TuMultiTouchPanel& APanel) : TuPanelVisual(APanel), P(&APanel) {}
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void PaintToCanvas(TCanvas& Canvas) override;
    // The visual a touch at (X, Y) in panel coordinates goes to.
    TuControlVisualIntf* GetBestTouchObject(float X, float Y);
    void drawGrid(TCanvas& Canvas);
    // A press anywhere in the panel goes to the visual the touch rule picks.
    TControl* PressTarget(TControl* AHit, float X, float Y) override;

  protected:
    TuMultiTouchPanel* P;
};

} // namespace tarvo
