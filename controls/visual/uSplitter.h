#pragma once
// TuSplitter: a thin bar of the window that the user drags to resize one
// neighbouring control, its target. The bar is a node of the user-interface
// tree, not a control of the framework; the size it computes goes to the
// target control (whose visual follows), so that the target's own layout
// keeps the size. A drag keeps the target between MinSize and the room the
// bar's parent leaves once its other aligned children are placed.
//
// Threads: main thread only.
#include "controls/base/uControlBase.h"
#include "platform/ui/uUiControl.h"

namespace tarvo {

class TuSplitter : public TControl {
  public:
    explicit TuSplitter(TControl* AParent = nullptr);

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void Paint(TCanvas& Canvas) override;
    // The alignment, with the cursor that goes with it (vertical split for
    // top and bottom, horizontal split otherwise).
    void SetAlign(TAlignLayout A);
    // Re-applies the limits to the target's current size without moving it.
    void ForceUpdate();

    // The control whose size the bar changes; set by the owner.
    TuControlBase* FTargetControl = nullptr;
    float FMinSize = 20;
    TAlphaColor Color = 0;

    // State of a drag (read by tests).
    bool Pressed() const { return FPressed; }
    float MaxSize() const { return FMaxSize; }

  private:
    bool Horizontal() const;
    // The size the target gets for a mouse position, limited, with the offset
    // that produced it in ASplit.
    float CalcSplitSize(float X, float Y, float& ASplit) const;
    void ComputeMaxSize();
    void ApplySize();
    // The target's visual, none when it has none or it is hidden.
    TControl* TargetVisual() const;

    bool FPressed = false;
    TControl* FControl = nullptr;
    TPointF FDownPos;
    float FMaxSize = 0, FNewSize = 0, FOldSize = 0, FSplit = 0;
};

// The bar beside one control: it stands just after the control's visual
// among the nodes of the same parent aligned the same way (right of a
// top-aligned control: under it; of a right-aligned one: left of it) and
// shows while the control shows. Made at the first Follow that finds the
// control in the window; freed with its parent's node or with the follower.
class TuSplitterFollower {
  public:
    TuSplitterFollower(TAlignLayout AAlign, float AMinSize) : FAlign(AAlign), FMinSize(AMinSize) {}
    ~TuSplitterFollower();
    TuSplitterFollower(const TuSplitterFollower&) = delete;
    TuSplitterFollower& operator=(const TuSplitterFollower&) = delete;
    void Follow(TuControlBase* ATarget, bool AShown);
    // None before the first Follow that placed it, or once its parent went.
    TuSplitter* Bar() const;

  private:
    TAlignLayout FAlign;
    float FMinSize;
    TuSplitter* FBar = nullptr;
    std::weak_ptr<int> FAlive;
};

} // namespace tarvo
