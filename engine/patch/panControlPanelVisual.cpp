#include "engine/patch/panControlPanelVisual.h"

#include "controls/base/uControlVisualIntf.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchRackIntf.h"

namespace tarvo {

void TuControlPanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuControlPanelVisual(*this));
}

namespace {

TuPatch* PatchOfPanel(TuControlBase* C) {
    auto* cp = dynamic_cast<TuControlPanel*>(C);
    auto* p = cp && IsLive(cp) ? dynamic_cast<TuPatch*>(cp->PatchParent) : nullptr;
    return p && IsLive(p) ? p : nullptr;
}

} // namespace

void TuControlPanelVisual::SwapComponentIndex(TuControlBase* ASrc, TuControlBase* ATarg) {
    TuPatch* src = PatchOfPanel(ASrc);
    TuPatch* targ = PatchOfPanel(ATarg);
    auto* rack = src && IsLive(src->FParentRack) ? dynamic_cast<TuPatchRackIntf*>(src->FParentRack) : nullptr;
    // The rack orders its patches (and their panels with them).
    if (rack && targ) {
        rack->MoveBefore(src, targ);
        return;
    }
    TuPanelVisual::SwapComponentIndex(ASrc, ATarg);
}

TuControlPanelVisual* TuControlPanelVisual::GetVisualControlPanelParent() {
    TuControlPanelVisual* v = this;
    for (TControl* p = Parent(); p; p = p->Parent())
        if (auto* cp = dynamic_cast<TuControlPanelVisual*>(p))
            v = cp;
        else
            break;
    return v;
}

bool TuControlPanelVisual::BasicMouseDown(float X, float Y, TMouseButton Button) {
    if (!IsDestroyed()) ControlBase->SourceZoom = GetVisualControlPanelParent()->ControlBase;
    return TuPanelVisual::BasicMouseDown(X, Y, Button);
}

} // namespace tarvo
