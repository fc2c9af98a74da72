#pragma once
// TuControlPanelVisual: the shown half of a patch's control panel. Dropping
// one control panel onto another of the same rack moves the dropped panel's
// patch to that place in the rack. Dropped on an empty patch of another rack
// (or of the same one with Ctrl held), a patch's panel fills that patch with
// a copy of its patch and, without Ctrl, leaves its rack (a move). A press in
// a control panel (or in a panel nested in it) makes the outermost control
// panel around it the one the wheel zooms. A file dropped on it goes to its
// patch as the patch editor takes files (a patch file joins as a group), and
// a fixture of the light rig or a bus item of the binds panel becomes its
// module there; either lands where the patch's editor view has the drop
// point. Main thread only.
#include "controls/visual/uPanelVisual.h"
#include "engine/patch/panControlPanel.h"

namespace tarvo {

class TuControlPanelVisual : public TuPanelVisual {
  public:
    explicit TuControlPanelVisual(TuControlPanel& APanel) : TuPanelVisual(APanel) {}
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void SwapComponentIndex(TuControlBase* ASrc, TuControlBase* ATarg) override;
    bool BasicMouseDown(float X, float Y, TMouseButton Button) override;
    // The outermost control-panel visual among this one and its parents.
    TuControlPanelVisual* GetVisualControlPanelParent();
};

} // namespace tarvo
