/*
 * Turns mouse and wheel input on the panel and its objects into selecting, dragging, scrolling and
 * zooming, and paints the group links and the lasso. The visuals hold only the state of the
 * current gesture, while positions, groups and selection live in the panel they point to. An
 * inherited handler or a selection change may leave a control destroyed, so Alive() is tested
 * again before the panel is used afterwards. Polar turns and the end of a wheel movement are not
 * handled on the spot but posted to the object through the main queue.
 */
#include "modules/widgets/papgDrawXYZPanelVisual.h"

#include <algorithm>

#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "platform/ui/uUiCanvas.h"

namespace tarvo {

namespace {
// With no main queue the message is dropped without notice, so callers must not count on its
// arrival.
void PostToObject(TuShapeDrawXYZPanel& S, intptr_t WParam, intptr_t LParam, int32_t ADelayMs = 0) {
    // The main queue: what the message runs places objects.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(&S, &S, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&S)),
                        MsgControl, WParam, LParam, ADelayMs);
}
} // namespace

// Does nothing once a visual exists, and without a visual factory the panel stays without one, so
// ControlVisual() can be null.
void TuDrawXYZPanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuDrawPanelVisual(*this));
}

void TuShapeDrawXYZPanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuShapeDrawPanelVisual(*this));
}

// ---- the panel ----

int32_t TuDrawXYZPanel::OneSelectedMemberWheelMouse() const {
    for (const TuShapeDrawXYZPanel* s : Shapes) {
        if (!!s->IsDestroyed() && s->GetSelected()) continue;
        // The cast gives null for an object without a visual, which is then passed over.
        const auto* v = dynamic_cast<const TuControlBaseVisual*>(s->ControlVisual());
        if (v && v->MouseWheelProcessing != 0) return v->MouseWheelProcessing;
    }
    return 0;
}

bool TuDrawPanelVisual::Alive() const {
    return !IsDestroyed() && !XY->IsDestroyed();
}

void TuDrawPanelVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (!Alive()) return;
    FShift = (Shift & ssShift) || TarvoSettings.ShiftPressed.IsOn();
    // A Shift press starts a new selection, so the shared list is emptied before the lasso begins.
    if (FShift) CurrentSelectedControl().clear();
    FLassoStart = FLastDrag = {X, Y};
    LassoRect = {};
    TuMultiTouchPanelVisual::MouseDown(Button, Shift, X, Y);
    if (Alive()) EndSelection();
}

void TuDrawPanelVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (!Alive()) return;
    TuDrawXYZPanel& p = *XY;
    FShift = (Shift & ssShift) || TarvoSettings.ShiftPressed.IsOn();
    // Min and max let the lasso be drawn in any direction: from (50, 40) to (20, 60) gives left
    // 20, top 40, right 50, bottom 60.
    if (MouseLeftDown && FShift)
        LassoRect = {std::min(FLassoStart.X, X), std::min(FLassoStart.Y, Y), std::max(FLassoStart.X, X),
                     std::max(FLassoStart.Y, Y)};
    else
        LassoRect = {};
    if (LassoRect.Width() > 0)
        SelectInLasso();
    else if (MouseLeftDown && !FShift && p.ZoomScrollEnabled)
        p.ScrollBy(X - FLastDrag.X, Y - FLastDrag.Y);
    // Updated during a lasso too, so that scrolling after Shift is released starts from the
    // present point without a jump.
    FLastDrag = {X, Y};
    TuMultiTouchPanelVisual::MouseMove(Shift, X, Y);
    if (Alive()) p.uFullPaint();
}

void TuDrawPanelVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (!Alive()) return;
    XY->RefreshSelection();
    LassoRect = {};
    TuMultiTouchPanelVisual::MouseUp(Button, Shift, X, Y);
    if (Alive()) {
        XY->NotifyModule(idXYObjectsChanged, -1);
        XY->uFullPaint();
    }
}

void TuDrawPanelVisual::EndSelection() {
    XY->RefreshSelection();
    XY->NotifyModule(idXYObjectsChanged, -1);
}

void TuDrawPanelVisual::SelectInLasso() {
    TuDrawXYZPanel& p = *XY;
    // The selection is rebuilt at each move, so objects that the lasso no longer covers drop out.
    for (TuShapeDrawXYZPanel* s : p.Shapes)
        if (!s->IsDestroyed()) s->RemoveFromSelection();
    for (TuShapeDrawXYZPanel* s : p.Shapes) {
        if (s->IsDestroyed() || !s->GetVisible() || !(s->Sizepc > 0)) continue;
        // Only the centre counts; an object whose edge alone is inside the lasso is not taken.
        if (!LassoRect.Contains({s->GetCenterPosX(), s->GetCenterPosY()})) continue;
        s->AddToSelection();
        p.SelectGroup(s->group);
    }
    // The panel itself must not stay among the selected objects.
    std::erase(CurrentSelectedControl(), static_cast<TuControlBase*>(&p));
    p.FSelected = 0;
    p.RefreshSelection();
}

void TuDrawPanelVisual::PaintToCanvas(TCanvas& Canvas) {
    TuMultiTouchPanelVisual::PaintToCanvas(Canvas);
    if (!Alive()) return;
    const TuDrawXYZPanel& p = *XY;
    const float o = p.FCurrentOpacity;
    const int32_t last = p.getLastGroupNumber();
    if (last > 0) {
        Canvas.Stroke.Color = p.groupLinkColor;
        Canvas.Stroke.Thickness = p.groupLinkThickness;
        // Numbering starts at 1, as group 0 marks an object without a group. Links of a group
        // share one path, drawn in one call.
        for (int32_t g = 1; g <= last; ++g) {
            const TPointF c = p.getGroupCenterPoint(g);
            TPathData path;
            for (const TuShapeDrawXYZPanel* s : p.Shapes) {
                if (s->IsDestroyed() || s->group != g || !(s->Sizepc > 0) || !s->GetVisible()) continue;
                path.MoveTo(c);
                path.LineTo({s->GetCenterPosX(), s->GetCenterPosY()});
            }
            if (!path.IsEmpty()) Canvas.DrawPath(path, p.groupLinkOpacity * o);
        }
    }
    if (FShift && LassoRect.Width() > 0) {
        Canvas.Fill.Color = p.LassoColor;
        Canvas.FillRect(LassoRect, 0, 0, AllCorners, p.LassoOpacity * o);
    }
}

void TuDrawPanelVisual::doZoomPlus(float AFactor) {
    if (Alive()) XY->doZoom(AFactor);
}

void TuDrawPanelVisual::doZoomMoins(float AFactor) {
    // The test also keeps the inverse from dividing by zero.
    if (Alive() && AFactor > 0) XY->doZoom(1 / AFactor);
}

// ---- an object ----

bool TuShapeDrawPanelVisual::Alive() const {
    // The order matters: Obj->Panel is read only once the object is known not to be destroyed.
    return !IsDestroyed() && !Obj->IsDestroyed() && !Obj->Panel->IsDestroyed();
}

void TuShapeDrawPanelVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TuShapePanelVisual::MouseDown(Button, Shift, X, Y);
    if (!Alive()) return;
    TuDrawXYZPanel& p = *Obj->Panel;
    p.SelectGroup(Obj->group);
    p.SetLastClickedIndex(Obj);
    p.RefreshSelection();
    // Taken once the group is selected: the first move must not read the
    // group joining the selection as a turn.
    p.selectedItemsCenterPoint = p.getSelectedItemsCenterPoint();
}

void TuShapeDrawPanelVisual::PostPolar() {
    if (MouseLeftDown) PostToObject(*Obj, idXYPolar, 0);
}

void TuShapeDrawPanelVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (!Alive()) return;
    TuDrawXYZPanel& p = *Obj->Panel;
    if (Obj->group == 0) {
        PostPolar();
        TuShapePanelVisual::MouseMove(Shift, X, Y);
        if (Alive()) p.BoundsXY();
        return;
    }
    // Must come before the inherited move, as these are the positions restored when the group
    // leaves the bounds.
    p.memorizeOldPositions();
    TuShapePanelVisual::MouseMove(Shift, X, Y);
    if (!Alive()) return;
    // Each axis is undone alone, so a group pushed against a side can still slide along it.
    if (p.OneShapeIsOutOfBoundsX()) p.reaffectOldPositionsX();
    if (p.OneShapeIsOutOfBoundsY()) p.reaffectOldPositionsY();
    PostPolar();
}

void TuShapeDrawPanelVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TuShapePanelVisual::MouseUp(Button, Shift, X, Y);
    if (!Alive()) return;
    TuDrawXYZPanel& p = *Obj->Panel;
    // Taken again so that the next drag is compared with where this one ended.
    p.selectedItemsCenterPoint = p.getSelectedItemsCenterPoint();
    p.RefreshSelection();
}

void TuShapeDrawPanelVisual::Wheel(float AFactor, int32_t ADir) {
    if (!Alive() || !(AFactor > 0)) return;
    TuDrawXYZPanel& p = *Obj->Panel;
    if (p.ZoomOnGroupsEnabled) {
        // With a factor of 1.1, one step back turns by -0.1 with Ctrl, or scales by 1/1.1, about
        // 0.91, without it.
        if (TarvoSettings.CtrlPressed.IsOn())
            p.RotateSelection(ADir * (AFactor - 1));
        else
            p.EnlargeSelection(ADir > 0 ? AFactor : 1 / AFactor);
    }
    if (!Alive()) return;
    MouseWheelProcessing = ADir;
    // At most one wheel report waits.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->DeleteMessage(Obj, MsgControl, Obj->CallBackID, ncWheelStill);
    // Each step replaces the waiting report, so it arrives 100 ms after the last step of a
    // movement.
    PostToObject(*Obj, Obj->CallBackID, ncWheelStill, 100);
}

void TuShapeDrawPanelVisual::doZoomPlus(float AFactor) {
    Wheel(AFactor, 1);
}

void TuShapeDrawPanelVisual::doZoomMoins(float AFactor) {
    Wheel(AFactor, -1);
}

} // namespace tarvo
