#pragma once
// TuListBoxVisual: the shown half of a TuListBox. It paints a combo box (the
// chosen item, caption and arrow) or a list (rows with their selection,
// numbers, images, separators, the insertion line of a reordering drag and
// the scroller's thumb), and turns presses, the thumb's drag, the wheel,
// double clicks and drops (reordered items, list files, folders, files, bound
// faders) into the list box's model operations; a combo box opens its pop-up
// list. Main thread only.
#include <memory>
#include <string>

#include "controls/standard/uListbox.h"
#include "controls/visual/uFaderVisual.h"

namespace tarvo {

class TuListBoxVisual : public TuFaderVisual {
  public:
    explicit TuListBoxVisual(TuListBox& AList);
    // A combo box's pop-up closes with the combo box's visual.
    ~TuListBoxVisual() override;
    void Detach() override;

    void PaintToCanvas(TCanvas& Canvas) override;
    // The thumb's position and size from the first visible row.
    void CalcScrollerPos();

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void DblClick() override;
    void doOnMouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doOnDragLeave(TControl* Sender) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    // A combo box drags as any control; a list drags its chosen row, as a
    // TuItemListBoxObject when dragAsListBoxItem is set. Never from the thumb.
    void BeginDragOfControl() override;
    void doOnMouseDown(TMouseButton Button, TShiftState Shift, float X, float Y);
    // A row released on in the combo pop-up's list applies to its combo box.
    void NotifyPopupChoice();
    // The in-place editor on the chosen item; its text renames the item.
    void EditItemInPlace();

    // The text a row or the combo shows for item i (mapping cut, file-name rules).
    std::string Label(int32_t i) const;

    TuListBox* listbox = nullptr;
    std::unique_ptr<TPathData> ScrollerPath; // the combo's arrow
    TRectF RectAsc;                          // the thumb as last painted
    bool ascDown = false;                    // the thumb is being dragged
    float ascTop = 0, ascHeight = 0, ascPos = -1;
    int32_t StartZoneDisplayS = 0;
    float AscPosYIni = 0;
    bool CancelGesture = false;
    float currentScrollerWidth = 0;
    double LastDragScrollTime = 0;
    // The item of the last drag out (its drop is handled after the drag ends).
    std::unique_ptr<TuItemListBoxObject> DraggedItem;

  private:
    void PaintCombo(TCanvas& Canvas);
    void PaintList(TCanvas& Canvas);
    bool Scrolls() const;
    // A drag that reorders this list: from this visual or an item of it.
    bool IsReorderDrag(const TDragObject& Data) const;
    // After items arrived by a drop: the list box's hook and report 6.
    void AfterDrop();
};

// The list-box item a drag carries while it is alive, else null.
TuItemListBoxObject* DraggedListBoxItem(const TDragObject& Data);

} // namespace tarvo
