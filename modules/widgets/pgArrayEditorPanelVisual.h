#pragma once
// TuArrayEditorPanelVisual: the array editor grid on screen. It paints the
// cells, headers, cursor, mouse-over cross and drag target, and turns the
// mouse, the wheel, drops and the in-place editor's Tab into the grid's cell
// operations. Main thread only.
#include "controls/visual/uPanelVisual.h"
#include "modules/widgets/pgArrayEditorPanel.h"

namespace tarvo {

class TuArrayEditorPanelVisual : public TuPanelVisual {
  public:
    explicit TuArrayEditorPanelVisual(TuArrayEditorPanel& APanel)
        : TuPanelVisual(APanel), ArrayEditorPanel(&APanel) {}

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void DoMouseLeave() override;
    void PaintToCanvas(TCanvas& Canvas) override;
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doOnDragLeave(TControl* Sender) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;
    void ProcessWheelZoom(int32_t WheelDelta, bool& Handled) override;

    // The shared in-place editor over the cell, holding its caption; its
    // text goes to the cell's SetTextValue, Tab moves it on.
    void OpenCellEditor(TItem& AItem);
    // The content rectangle: inside the border, caption and scrollers.
    TRectF ContentRect() const;
    static void PaintItem(TCanvas& Canvas, TItem& AItem, const TRectF& AClip, float AOpacity);

    TItem *CurrDragOverItem = nullptr, *CurrMouseOverItem = nullptr, *CurrMouseOverToggleItem = nullptr;
    float LastMouseMoveY = 0;
    TuArrayEditorPanel* ArrayEditorPanel;

  private:
    // The grid reacts to the mouse: not locked, not on or dragging the scroller.
    bool Reacts(float X, float Y) const;
    void ToggleItem(TItem& AItem);
    void PaintCursor(TCanvas& Canvas, TItem& AItem, const TRectF& AClip);
    bool FLeftDown = false;
    TShiftState FWheelShift = 0;
    TPointF FMouse{-1, -1};
};

} // namespace tarvo
