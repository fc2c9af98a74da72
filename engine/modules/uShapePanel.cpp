#include "engine/modules/uShapePanel.h"

#include "controls/base/uControlMessages.h"
#include "controls/visual/uHintManager.h"
#include "core/log/uMainThread.h"
#include "core/services/uMessages.h"

namespace tarvo {

namespace {
void SendToTrashNow(void*, TuComponent* Sender, intptr_t, intptr_t, intptr_t) {
    if (auto* c = dynamic_cast<TuControlBase*>(Sender); c && IsLive(c)) c->ProcessSendToTrash(c);
}
} // namespace

TuControlBase* DraggedTrashableControl(const TDragObject& AData) {
    auto* v = dynamic_cast<const TuControlBaseVisual*>(AData.Source);
    TuControlBase* src = v && !v->IsDestroyed() ? v->ControlBase : nullptr;
    return src && IsLive(src) && src->CanSendToTrash ? src : nullptr;
}

void PostSendToTrash(TuControlBase* ACtrl) {
    if (!ACtrl || !IsLive(ACtrl) || !ACtrl->CanSendToTrash) return;
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(ACtrl, ACtrl, TCallBackProc{&SendToTrashNow, nullptr}, MsgControl, 0, 0, 0);
}

TuShapePanel::TuShapePanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuModulePanel(AOwner, L, T, W, H) {}

void TuShapePanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuShapePanelVisual(*this));
}

bool TuShapePanelVisual::doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    if (!Shape || !IsLive(Shape) || !Shape->worksLikeATrash)
        return TuPanelVisual::doAcceptDragOver(Sender, Data, Point);
    const bool ok = DraggedTrashableControl(Data) != nullptr;
    if (ok) SetDragHintText(this, "draghint_delete_object", true);
    return ok;
}

void TuShapePanelVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    if (Shape && IsLive(Shape) && Shape->worksLikeATrash) {
        PostSendToTrash(DraggedTrashableControl(Data));
        return;
    }
    TuPanelVisual::doOnDragDrop(Sender, Data, Point);
}

} // namespace tarvo
