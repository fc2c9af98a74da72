// TuControlBaseVisual: drag and drop of controls and files. A drop is handled
// 250 ms after the drop event, outside it; every drop waits in its own record,
// so two drops in quick succession are both delivered.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <exception>

#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uVisualServices.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "platform/ui/uUiForm.h"

namespace tarvo {

namespace {

// A drop waiting for its deferred half. Controls are kept, never nodes: the
// nodes are found again through the controls, which are checked in the id
// registry when the drop runs.
struct TPendingDrop {
    // Receiver is only compared by address when the drop is replayed. SenderControl and
    // SourceControl go through IsLive before their visuals are looked up, since either control may
    // be gone after the delay.
    TuControlBase* Receiver = nullptr;
    TuControlBase* SenderControl = nullptr;
    TuControlBase* SourceControl = nullptr;
    TDragObject Data; // without its Source node
    TPointF Point;
    intptr_t Number = 0; // the LParam of its replay message
};
intptr_t gNextDropNumber = 0;
std::deque<TPendingDrop>& PendingDrops() {
    // One queue serves all visuals. An entry is found by receiver and number, not by position, so
    // replays may come in any order.
    static std::deque<TPendingDrop> drops;
    return drops;
}

TuControlBase* ControlOfNode(const TControl* N) {
    // The cast gives null for a null node as well as for a node of another class, so callers may
    // pass Data.Source unchecked.
    auto* v = dynamic_cast<const TuControlBaseVisual*>(N);
    return v && !v->IsDestroyed() ? v->ControlBase : nullptr;
}

std::string LowerExtension(const std::string& AName) {
    const size_t dot = AName.rfind('.');
    const size_t slash = AName.rfind('/');
    // A dot before the last slash belongs to a folder: "a.b/show" gives "", while "a.b/Show.WKP"
    // gives "wkp".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string e = AName.substr(dot + 1);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of a UTF-8 name can be.
    for (char& ch : e)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return e;
}

void Hint(const std::string& AKey) {
    DragHintKey(AKey);
}

int32_t IndexInOwner(const TuComponent* C) {
    const TuComponent* o = C->Owner();
    if (!o) return -1;
    // A linear search by address. -1 stands for no owner as well as for not found.
    for (int32_t i = 0; i < o->ComponentCount(); ++i)
        if (o->Components(i) == C) return i;
    return -1;
}

void RepaintAllForms() {
    for (TForm* f : TForm::Forms())
        f->Invalidate();
}

} // namespace

void ReplayPendingDrop(TuControlBaseVisual& AVisual, intptr_t ANumber) {
    auto& drops = PendingDrops();
    // Number and receiver must both match. A message whose record is already taken finds nothing
    // and does nothing.
    auto it = std::find_if(drops.begin(), drops.end(), [&](const TPendingDrop& d) {
        return d.Receiver == AVisual.ControlBase && d.Number == ANumber;
    });
    if (it == drops.end()) return;
    // The record leaves the queue before the drop is handled, so it runs once even if the handler
    // throws, and the handler is free to queue new drops without upsetting an iterator.
    TPendingDrop d = std::move(*it);
    drops.erase(it);
    // Tested after the erase, so the record of a destroyed visual is discarded too.
    if (AVisual.IsDestroyed()) return;
    TControl* sender = &AVisual;
    // If the sender's control or its visual is gone, the receiving visual stands in as sender.
    if (TuControlBaseVisual* sv = IsLive(d.SenderControl) ? VisualOf(d.SenderControl) : nullptr) sender = sv;
    // The source node is looked up afresh. When it no longer exists Source stays null, and CanSwap
    // then refuses the exchange.
    d.Data.Source = IsLive(d.SourceControl) ? VisualOf(d.SourceControl) : nullptr;
    AVisual.doOnDragDrop(sender, d.Data, d.Point);
}

// ---- start and end ----

void TuControlBaseVisual::StartBeginAutoDrag() {
    if (IsCaptured()) ReleaseCapture();
    SetCursor(TCursor::crHandPoint);
    ResizeState = trsNone;
    // The press ends here for this visual: BasicMouseMove starts a drag only while a left or right
    // flag is set, so later moves do not start a second one from it.
    MouseLeftDown = MouseRightDown = MouseMiddleDown = false;
    TarvoSettings.MouseDownLeft = false;
}

void TuControlBaseVisual::BeginDragOfControl() {
    if (IsDestroyed()) return;
    StartBeginAutoDrag();
    // The press state is already reset at this point, even when there is no window and no drag
    // follows.
    if (!Form()) return;
    std::unique_ptr<TUiBitmap> shot = MakeScreenshot();
    const float w = float(shot->Width()), h = float(shot->Height());
    const TSizeF s = DragImageSize(w, h);
    // nearbyint rounds halves to the even number in the default mode: 64.5 gives 64, 65.5 gives
    // 66.
    TUiBitmap img(int32_t(std::nearbyint(s.Width)), int32_t(std::nearbyint(s.Height)));
    if (!img.IsEmpty() && img.Canvas().BeginScene()) {
        // The white ground shows wherever the screenshot is empty or transparent.
        img.Canvas().Clear(claWhite);
        if (!shot->IsEmpty()) img.Canvas().DrawBitmap(*shot, shot->BoundsF(), img.BoundsF(), 1, true);
        img.Canvas().EndScene();
    }
    // The drag starts even if the picture is empty or its scene could not be opened.
    BeginAutoDrag(&img);
}

void TuControlBaseVisual::DragEnd() {
    TRectangle::DragEnd();
    if (const auto& f = VisualServices().SetDraggedModularControl) f(nullptr);
    RepaintAllForms();
}

// ---- acceptance ----

bool TuControlBaseVisual::doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    // The order of the tests decides: first the module's drop switch, then a DropTarget, then a
    // workspace file, and last the exchange of two controls. The first one that applies gives the
    // answer and the hint.
    if (IsDestroyed()) return false;
    TuControlBase& c = *ControlBase;
    if (c.DragOverDisabled) return false;
    TuControlBase* m = c.GetModuleParent();
    // With the module's switch on, any drag is accepted here without a look at what it carries.
    if (IsLive(m) && VisualServices().AllowDropSwitchOn && VisualServices().AllowDropSwitchOn(m)) {
        Hint("draghint_add_object_to_panel");
        return true;
    }
    // A live DropTarget answers alone, and a refusal there is final. The call recurses along
    // DropTarget links, so these must not form a ring.
    if (c.DropTarget && IsLive(c.DropTarget)) {
        CreateDropTarget();
        if (TuControlBaseVisual* dv = VisualOf(c.DropTarget))
            return dv->doAcceptDragOver(Sender, Data, Point);
        return false;
    }
    // Removes the hint of an earlier hover. The cases below set their own, so a refusal leaves
    // none.
    Hint("");
    std::string name;
    if (GetDragObjectFileName(Data, name) && LowerExtension(name) == "wkp") {
        Hint("draghint_open_workspace");
        return true;
    }
    return CanSwap(Sender, Data, Point);
}

bool TuControlBaseVisual::HaveSameOwnerAndParent(const TuControlBase* AObj) const {
    // The test is on owners alone: two controls of one owner pass whatever their parents are.
    // SwapComponentIndex needs just that, as it reorders one owner's list.
    return AObj && ControlBase && AObj->Owner() == ControlBase->Owner();
}

bool TuControlBaseVisual::CanSwap(TControl* Sender, const TDragObject& Data, const TPointF&) {
    try {
        // Sender is the visual the drag is over, which may be another one than this when a control
        // forwards to its DropTarget. Apart from the answer, a successful test also sets the hint.
        TuControlBase* sc = ControlOfNode(Sender);
        if (!sc || !ControlBase->CanDropSwap) return false;
        if (!sc->Parent() || !IsLive(sc->Parent()) || !sc->Parent()->CanDropSwap) return false;
        TuControlBase* src = ControlOfNode(Data.Source);
        if (!src || !src->CanDropSwap || Data.Source == Sender || !HaveSameOwnerAndParent(src)) return false;
        // Refuses a drag that a parent forwarded to this control as its DropTarget: the parent is
        // then the sender and cannot change places with its own child.
        if (sc == ControlBase->Parent()) return false;
        // The dragged control takes the place of the one under the pointer. From index 4 dropped
        // on index 1 it lands before that control; from 1 dropped on 4 it lands after it.
        Hint(IndexInOwner(ControlBase) < IndexInOwner(src) ? "draghint_move_before" : "draghint_move_after");
        return true;
    } catch (...) {
        return false;
    }
}

void TuControlBaseVisual::SwapComponentIndex(TuControlBase* ASrc, TuControlBase* ATarg) {
    // ATarg takes the place of ASrc among the owner's components (and nodes).
    TuComponent* o = ASrc ? ASrc->Owner() : nullptr;
    if (!o || !ATarg || ATarg->Owner() != o || ASrc == ATarg) return;
    // Taken while ATarg is still in the list. The shortened list has one entry less, so this index
    // is at most its end and the insert below stays in range.
    const int32_t to = IndexInOwner(ASrc);
    std::vector<TuComponent*> order;
    for (int32_t i = 0; i < o->ComponentCount(); ++i)
        if (o->Components(i) != ATarg) order.push_back(o->Components(i));
    // With A B C D E, ASrc = B and ATarg = E, index 1 gives A E B C D. With ASrc = E and ATarg =
    // B, index 4 gives A C D E B.
    order.insert(order.begin() + to, ATarg);
    // The whole list is emptied and filled again, which relies on InsertComponent adding at the
    // end.
    for (TuComponent* c : order)
        o->RemoveComponent(c);
    for (TuComponent* c : order)
        o->InsertComponent(c);
    TuControlBaseVisual* sv = VisualOf(ASrc);
    TuControlBaseVisual* tv = VisualOf(ATarg);
    // Node indexes are comparable only between siblings, so visuals under different parents keep
    // their places.
    if (sv && tv && sv->Parent() == tv->Parent()) tv->SetIndex(sv->Index());
    if (TuControlBase* p = ASrc->Parent(); p && IsLive(p) && p->IsPanel()) p->Reorganize();
}

// ---- over, leave, drop ----

void TuControlBaseVisual::DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) {
    if (IsDestroyed()) return;
    Operation = doOnDragOver(this, Data, Point) ? TDragOperation::Copy : TDragOperation::None;
}

bool TuControlBaseVisual::doOnDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    if (IsDestroyed()) return false;
    TuControlBase& c = *ControlBase;
    bool accept = false;
    try {
        // Acceptance comes first because MarkDragedOver needs its result and a refusal clears the
        // hint there. An exception after this step is traced and does not take the acceptance
        // back.
        accept = doAcceptDragOver(Sender, Data, Point);
        if (const auto& f = VisualServices().UpdateDraggedWirePositions) f(&c);
        MarkDragedOver(accept);
    } catch (const std::exception& e) {
        TraceExceptionObjProcIdent(&c, "doOnDragOver", c.FCaption, e);
    }
    return accept;
}

void TuControlBaseVisual::DragLeave() {
    TRectangle::DragLeave();
    if (!IsDestroyed()) doOnDragLeave(this);
}

void TuControlBaseVisual::doOnDragLeave(TControl*) {
    MarkDragedOver(false);
}

void TuControlBaseVisual::MarkDragedOver(bool B) {
    TuControlBase& c = *ControlBase;
    // SetIsDragedOver(false) also hides the hint, so leaving and refusing need no hint call of
    // their own.
    SetIsDragedOver(B);
    c.uFullPaint();
    if (c.DropTarget && IsLive(c.DropTarget)) {
        CreateDropTarget();
        if (TuControlBaseVisual* dv = VisualOf(c.DropTarget)) {
            // Sets the flag of the direct DropTarget alone; a target of that target is not marked.
            dv->SetIsDragedOver(B);
            c.DropTarget->uFullPaint();
        }
    }
}

void TuControlBaseVisual::DragDrop(const TDragObject& Data, const TPointF& Point) {
    if (IsDestroyed()) return;
    RepaintAllForms();
    TPendingDrop d;
    d.Receiver = ControlBase;
    d.SenderControl = ControlBase;
    d.SourceControl = ControlOfNode(Data.Source);
    d.Data = Data;
    // The node may be destroyed during the delay, so it is not kept. SourceControl leads back to
    // it.
    d.Data.Source = nullptr;
    d.Point = Point;
    // Numbers from 1: identical queued messages would be merged into one.
    gNextDropNumber = gNextDropNumber >= 0x3FFFFFFF ? 1 : gNextDropNumber + 1;
    // The counter runs from 1 to 0x3FFFFFFF and then starts at 1 again, so 0 never names a drop.
    d.Number = gNextDropNumber;
    PendingDrops().push_back(std::move(d));
    // Posted after the record is in the queue, so the replay can find it. The number comes from
    // the counter because d has been moved from.
    PostToControl(*ControlBase, qtMain, idReplayDrop, gNextDropNumber, 250);
}

void TuControlBaseVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    if (IsDestroyed()) return;
    TuControlBase& c = *ControlBase;
    try {
        // Tested again, as owners, parents and flags may have changed since the hover. The
        // sender's control gives the place and the dragged one moves there.
        if (CanSwap(Sender, Data, Point))
            SwapComponentIndex(ControlOfNode(Sender), ControlOfNode(Data.Source));
        // Forwarding does not end the handling: this control goes on to look at the file name as
        // well.
        if (c.DropTarget && IsLive(c.DropTarget)) {
            CreateDropTarget();
            if (TuControlBaseVisual* dv = VisualOf(c.DropTarget)) dv->doOnDragDrop(Sender, Data, Point);
        }
        std::string name;
        if (GetDragObjectFileName(Data, name)) {
            const TVisualServices& s = VisualServices();
            TuControlBase* m = c.GetModuleParent();
            // A workspace file is never offered to the module, even when no OpenWorkspace service
            // is installed.
            if (LowerExtension(name) == "wkp") {
                if (s.OpenWorkspace) s.OpenWorkspace(name);
            } else if (!name.empty() && IsLive(m) && s.SetDropFilename && s.SetDropFilename(m, name)) {
                // The name is data for the patch: stored, never run.
                if (s.SetStringVar) s.SetStringVar("DRAG_FILENAME", name);
                // The patch control does not run its own patch here. The inner try lets the
                // highlight below be cleared even when the patch run fails.
                if (!(s.IsPatch && s.IsPatch(&c))) {
                    try {
                        ProcessPatchDataOnly();
                    } catch (const std::exception& e) {
                        TraceExceptionObjProcIdent(&c, "doOnDragDrop.ProcessPatchDataOnly", c.FCaption, e);
                    }
                }
            }
        }
        SetIsDragedOver(false);
        if (!IsDestroyed()) c.uFullPaint();
    } catch (const std::exception& e) {
        TraceExceptionObjProcIdent(&c, "doOnDragDrop", c.FCaption, e);
    }
}

void TuControlBaseVisual::CreateDropTarget() {
    TuControlBase* t = ControlBase->DropTarget;
    // A target whose visual does not exist yet gets one here, so callers look it up with VisualOf
    // right afterwards and still test for null.
    if (t && IsLive(t) && !t->ControlVisual()) t->TestAndCreateCtrl();
}

void TuControlBaseVisual::SetIsDragedOver(bool B) {
    FIsDragedOver = B;
    // Setting the flag leaves the hint alone, because doAcceptDragOver has just chosen it.
    if (!B) Hint("");
}

} // namespace tarvo
