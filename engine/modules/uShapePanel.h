#pragma once
// TuShapePanel: a plain figure a module shows among the patch's controls.
// With worksLikeATrash it is a trash can: a control that may be sent to the
// trash (CanSendToTrash) is accepted when dragged over it and, once dropped,
// sends itself to the trash from the "main" queue (never during its own drag).
//
// Threads: main thread only.
#include "controls/visual/uPanelVisual.h"
#include "engine/modules/uModulePanel.h"

namespace tarvo {

struct TDragObject;

// The control a drag carries, when it is alive and may go to the trash.
TuControlBase* DraggedTrashableControl(const TDragObject& AData);
// Posts to ACtrl the message that sends it to the trash; nothing for a
// control that may not go there.
void PostSendToTrash(TuControlBase* ACtrl);

class TuShapePanel : public TuModulePanel {
  public:
    TuShapePanel(TuComponent* AOwner, float L, float T, float W, float H);
    void TestAndCreateCtrl() override;
    bool worksLikeATrash = false;
};

class TuShapePanelVisual : public TuPanelVisual {
  public:
    explicit TuShapePanelVisual(TuShapePanel& APanel) : TuPanelVisual(APanel), Shape(&APanel) {}
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    TuShapePanel* Shape;
};

} // namespace tarvo
