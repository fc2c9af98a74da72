#pragma once
// TuSelection: the frame shown over a selected control in edit mode: a dashed
// border with a round grip at each corner. Dragging inside moves it, dragging
// a grip resizes it (optionally keeping the aspect ratio) with a minimum size;
// it only moves and sizes itself and reports through OnStartTrack, OnTrack and
// OnChange. Its owner (the control visual) frees it. Main thread only.
#include <cstdint>
#include <functional>

#include "platform/ui/uUiControl.h"

namespace tarvo {

class TuControlBaseVisual;

// (Sender, button, shift state, move: true for a move step).
using TSelectorTrack = std::function<void(TControl*, TMouseButton, TShiftState, bool)>;

class TuSelection : public TControl {
  public:
    explicit TuSelection(TuControlBaseVisual* AOwner);
    ~TuSelection() override;

    bool IsAlive() const { return CheckCode == 0xABC123; }
    TAlphaColor GetColor() const;
    void SetColor(TAlphaColor C) { FColor = C; }
    float GripSize() const { return FGripSize; }
    void SetGripSize(float V);
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool V);
    int32_t MinSize() const { return FMinSize; }
    void SetMinSize(int32_t V);
    bool ParentBounds = true;
    bool Proportional = false;
    // The frame's absolute rectangle grown by the grips.
    TRectF AbsoluteRectWithGrips() const;
    bool PointInObjectLocal(float X, float Y) const override;

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void DoMouseEnter() override;
    void DoMouseLeave() override;
    void Paint(TCanvas& Canvas) override;

    std::function<void(TControl*)> OnChange;
    TSelectorTrack OnTrack, OnStartTrack;
    TuControlBaseVisual* Owner = nullptr;
    TuControlBaseVisual* Target = nullptr;
    int32_t CheckCode = 0;
    TAlphaColor SelectedColor = 0xFF00FFFF;
    float BorderWidth = 1;
    // Drag and hover state.
    bool FMove = false, FLeftTop = false, FLeftBottom = false, FRightTop = false, FRightBottom = false;
    bool FLeftTopHot = false, FLeftBottomHot = false, FRightTopHot = false, FRightBottomHot = false;
    TPointF FDownPos, FMovePos;
    float FRatio = 1;

  private:
    bool InGrip(const TPointF& Corner, const TPointF& P) const;
    void ResizeStep();
    TAlphaColor FColor = 0xAAAAAAAA;
    bool FHideSelection = false;
    int32_t FMinSize = 15;
    float FGripSize = 3;
};

} // namespace tarvo
