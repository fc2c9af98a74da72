#pragma once
// The shown halves of the XY and XYZ drawing panel and of its objects.
// TuDrawPanelVisual draws the group links and the lasso over the panel,
// selects with a Shift drag, scrolls the view by dragging the background and
// zooms it with the wheel. TuShapeDrawPanelVisual selects an object's group
// when pressed, keeps a dragged selection inside the drag bounds, asks for
// the polar turn after each move, and rotates or scales the selection with
// the wheel. Main thread only.
#include "modules/panels/papgDrawMultiTouchPanelVisual.h"
#include "modules/widgets/papgDrawXYZPanel.h"

namespace tarvo {

class TuDrawPanelVisual : public TuMultiTouchPanelVisual {
  public:
    explicit TuDrawPanelVisual(TuDrawXYZPanel& APanel) : TuMultiTouchPanelVisual(APanel), XY(&APanel) {}
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void PaintToCanvas(TCanvas& Canvas) override;
    void doZoomPlus(float AFactor) override;
    void doZoomMoins(float AFactor) override;

    TRectF LassoRect{}; // pixels, empty unless a Shift drag is on

  private:
    bool Alive() const;
    void SelectInLasso();
    void EndSelection();
    TuDrawXYZPanel* XY;
    TPointF FLassoStart{}, FLastDrag{};
    bool FShift = false;
};

class TuShapeDrawPanelVisual : public TuShapePanelVisual {
  public:
    explicit TuShapeDrawPanelVisual(TuShapeDrawXYZPanel& AShape) : TuShapePanelVisual(AShape), Obj(&AShape) {}
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void doZoomPlus(float AFactor) override;
    void doZoomMoins(float AFactor) override;

  private:
    bool Alive() const;
    void PostPolar();
    // Rotates (Ctrl) or scales the selection by one wheel step; ADir +1 or -1.
    void Wheel(float AFactor, int32_t ADir);
    TuShapeDrawXYZPanel* Obj;
};

} // namespace tarvo
