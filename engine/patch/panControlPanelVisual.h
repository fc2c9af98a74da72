#pragma once
// TuControlPanelVisual: the shown half of a patch's control panel. Dropping
// one control panel onto another of the same rack moves the dropped panel's
// patch to that place in the rack; a press in a control panel (or in a panel
// nested in it) makes the outermost control panel around it the one the
// wheel zooms.
// Main thread only.
#include "controls/visual/uPanelVisual.h"
#include "engine/patch/panControlPanel.h"

namespace tarvo {

class TuControlPanelVisual : public TuPanelVisual {
  public:
    explicit TuControlPanelVisual(TuControlPanel& APanel) : TuPanelVisual(APanel) {}
    void SwapComponentIndex(TuControlBase* ASrc, TuControlBase* ATarg) override;
    bool BasicMouseDown(float X, float Y, TMouseButton Button) override;
    // The outermost control-panel visual among this one and its parents.
    TuControlPanelVisual* GetVisualControlPanelParent();
};

} // namespace tarvo
