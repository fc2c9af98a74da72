#include "engine/patch/panControlPanelVisual.h"

#include "controls/base/uControlVisualIntf.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uHintManager.h"
#include "core/model/uGlobals.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchFileDrop.h"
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

TuPatchRackIntf* RackOfPatch(TuPatch* P) {
    return P && IsLive(P->FParentRack) ? dynamic_cast<TuPatchRackIntf*>(P->FParentRack) : nullptr;
}

// The normal patch whose control panel is being dragged, or null.
TuPatch* DraggedPatch(const TDragObject& Data) {
    auto* v = dynamic_cast<TuControlPanelVisual*>(Data.Source);
    TuPatch* p = v && !v->IsDestroyed() ? PatchOfPanel(v->ControlBase) : nullptr;
    return p && p->PatchType() == ptNormal ? p : nullptr;
}

bool CtrlHeld() {
    return TarvoSettings.CtrlPressed.IsOn();
}

// The file the drag carries when the patch takes files of its kind.
bool TakenFile(const TDragObject& Data, std::string& AFile) {
    const TPatchFileDrop& drop = PatchFileDrop();
    return drop.Takes && drop.Drop && GetDragObjectFileName(Data, AFile) && !AFile.empty() &&
           drop.Takes(AFile);
}

// What the patch itself takes: a file of a kind it knows, or, when the drag
// carries no file, an item of another panel (a fixture, a bus of the binds panel).
bool PatchTakes(const TDragObject& Data) {
    std::string file;
    if (GetDragObjectFileName(Data, file) && !file.empty()) return TakenFile(Data, file);
    return FindPatchItemDrop(Data.Source) != nullptr;
}

} // namespace

bool TuControlPanelVisual::doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    TuPatch* p = IsDestroyed() ? nullptr : PatchOfPanel(ControlBase);
    if (!p || p->PatchType() != ptNormal) return false;
    bool ok = TuPanelVisual::doAcceptDragOver(Sender, Data, Point);
    if (!ok && PatchTakes(Data)) {
        SetDragHintText(this, "draghint_add_to_patch", true);
        ok = true;
    }
    if (ok || p->TabModulesLength() > 0) return ok;
    TuPatch* src = DraggedPatch(Data);
    if (!src || src == p || !RackOfPatch(p)) return false;
    DragHintKey(CtrlHeld() ? "draghint_duplicate_patch" : "draghint_move_patch_here");
    return true;
}

void TuControlPanelVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    if (IsDestroyed()) return;
    try {
        auto& cp = static_cast<TuControlPanel&>(*ControlBase);
        TuPatch* p = PatchOfPanel(&cp);
        TuPatch* src = DraggedPatch(Data);
        const bool ctrl = CtrlHeld();
        if (p && src && src != p && p->TabModulesLength() == 0 &&
            (ctrl || !HaveSameOwnerAndParent(src->ControlPanel())) && RackOfPatch(p) && RackOfPatch(src)) {
            if (cp.GetReduced()) cp.Enlarge();
            if (!p->DuplicateFrom(*src)) return;
            SetIsDragedOver(false);
            // A move: the source goes without a question (its rack lays out again).
            if (!ctrl)
                RackOfPatch(src)->RemovePatch(src, true);
            else if (TuControlPanel* from = src->ControlPanel())
                from->ReorganizeParent();
            if (IsLive(&cp)) cp.ReorganizeParent();
            return;
        }
        if (p && cp.GetReduced()) cp.Enlarge();
        TuPanelVisual::doOnDragDrop(Sender, Data, Point);
        if (!p || !IsLive(p)) return;
        // The point as the patch's editor shows it, so the modules land where
        // its view has the mouse.
        float x = Point.X, y = Point.Y;
        if (const auto& toContent = PatchFileDrop().ToContent) toContent(*p, x, y);
        // A file goes to the patch as its editor takes it (a patch file joins
        // as a group); with no file, a fixture or a bus item becomes its module.
        std::string file;
        if (GetDragObjectFileName(Data, file) && !file.empty()) {
            if (TakenFile(Data, file)) PatchFileDrop().Drop(*p, {file}, x, y);
        } else {
            DropItemOnPatch(*p, Data.Source, x, y);
        }
        if (!IsDestroyed()) SetIsDragedOver(false);
    } catch (...) {
        // A failed drop leaves both patches as they were.
    }
}

void TuControlPanelVisual::SwapComponentIndex(TuControlBase* ASrc, TuControlBase* ATarg) {
    TuPatch* src = PatchOfPanel(ASrc);
    TuPatch* targ = PatchOfPanel(ATarg);
    TuPatchRackIntf* rack = RackOfPatch(src);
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
