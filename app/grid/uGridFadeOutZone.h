#pragma once
// TuFadeOutZonePanel: the part of an element's fade-out that lasts past its
// end, a child of the element laid just right of it. It draws the fade curve
// there, and its grip (shown while the element is selected) drags the
// fade-out length of every selected element. Main thread only.
#include <array>

#include "controls/panels/uPanel.h"
#include "controls/visual/uPanelVisual.h"
#include "platform/ui/uUiCanvas.h"

namespace tarvo {

class TuGridElement;
class TuGridPanel;

class TuFadeOutZonePanel : public TuPanel {
  public:
    TuFadeOutZonePanel(TuGridElement* AElement, float L, float T, float W, float H);
    // Place, size and outline from the element's end and fade-out.
    void UpdateFadeoutZone();
    void TestAndCreateCtrl() override;
    TuGridElement* gridElement = nullptr;
    TuGridPanel* gridPanel = nullptr;
    // The faded region, in the zone's own pixels.
    std::array<TPointF, 7> SplineFadeOutZone{};
    // Never narrower, so that a fade-out of 0 still has its grip.
    static constexpr float MinWidth = 6;
};

class TuFadeOutZoneVisual : public TuPanelVisual {
  public:
    explicit TuFadeOutZoneVisual(TuFadeOutZonePanel& AZone);
    void PaintToCanvas(TCanvas& Canvas) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void GetResizeState(float X, float Y) override;
    TRectF GripFadeOutRect() const;
    TuFadeOutZonePanel* Zone = nullptr;

  private:
    TPathData Spline;
    bool FUndoStored = false;
};

} // namespace tarvo
