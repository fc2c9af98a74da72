// TuControlBaseVisual: the pointer zones of a control, resizing by its edges
// and moving floating controls (with the other selected ones) inside their parent.
#include <algorithm>
#include <cmath>

#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uVisualServices.h"
#include "core/base/uBasicUtils.h"
#include "core/log/uMainThread.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace {
// GripWidth is the depth of the edge zones in GetResizeState, MinResize the smallest width or
// height a resize may leave. OuterMargin is the strip of an unbounded control that stays inside
// its parent, FormMargin the gap kept to the client area's right and bottom edges when there is no
// parent.
constexpr float GripWidth = 4, MinResize = 12, OuterMargin = 10, FormMargin = 20;
} // namespace

// The control's own parent goes first, if it is still live; otherwise the control of the visual
// this one hangs in. Null means nothing to move in: resizing then stops, while doMoveDelta falls
// back to the form.
TuControlBase* TuControlBaseVisual::MoveParent() const {
    if (!ControlBase) return nullptr;
    if (TuControlBase* p = ControlBase->Parent(); p && IsLive(p)) return p;
    if (auto* pv = dynamic_cast<TuControlBaseVisual*>(Parent()); pv && !pv->IsDestroyed())
        return pv->ControlBase;
    return nullptr;
}

// The first match wins, in the order left, right, top, bottom, move: at (2, 2) a control that can
// resize both ways answers trsLeft. With a width of 100 the left zone is X < 4 and the right one X
// >= 96.
void TuControlBaseVisual::GetResizeState(float X, float Y) {
    // The zone found before the press holds for the whole drag; a resize moves the edge under the
    // pointer and would otherwise switch to another zone halfway.
    if (MouseLeftDown) return;
    const TuControlBase& c = *ControlBase;
    if (c.CanResizeLeft && X < GripWidth)
        ResizeState = trsLeft;
    else if (c.CanResizeRight && X >= c.FWidth - GripWidth)
        ResizeState = trsRight;
    else if (c.CanResizeTop && Y < GripWidth)
        ResizeState = trsTop;
    else if (c.CanResizeBottom && Y >= c.GetHeight() - GripWidth)
        ResizeState = trsBottom;
    else if (c.FloatingPanelX || c.FloatingPanelY)
        ResizeState = trsMove;
    else
        ResizeState = trsNone;
}

void TuControlBaseVisual::ChangeCursor(float, float) {
    const TuControlBase& c = *ControlBase;
    if (c.MouseCursorInvisible) {
        SetCursor(TCursor::crNone);
        return;
    }
    TCursor cur = TCursor::crArrow;
    switch (ResizeState) {
    case trsMove:
        cur = TCursor::crSizeAll;
        // A control that floats along one axis gets the arrow of that axis.
        if (c.FloatingPanelX && !c.FloatingPanelY) cur = TCursor::crSizeWE;
        if (c.FloatingPanelY && !c.FloatingPanelX) cur = TCursor::crSizeNS;
        break;
    case trsLeft:
    case trsRight:
        cur = TCursor::crSizeWE;
        break;
    case trsTop:
    case trsBottom:
        cur = TCursor::crSizeNS;
        break;
    case trsPoint:
        cur = TCursor::crCross;
        break;
    case trsFadeIn:
    case trsFadeOut:
        cur = TCursor::crHandPoint;
        break;
    default:
        break;
    }
    SetCursor(cur);
}

// One step of an edge drag. R is a reference to LastMouseDownPos, so writing R.X or R.Y moves the
// point the next step is measured from. A step that would leave the parent's inner border is
// dropped with R untouched, and the next one makes up for it.
void TuControlBaseVisual::ProcessResizeState(float X, float Y) {
    if (ResizeState == trsNone || !MouseLeftDown) return;
    TuControlBase* p = MoveParent();
    if (!p) return;
    TuControlBase& c = *ControlBase;
    TPointF& R = LastMouseDownPos;
    auto notify = [&](float L, float T) {
        if (const auto* h = c.HandlersIfAny(); h && h->FOnResize)
            h->FOnResize(&c, ResizeState, L, T, c.FWidth, c.GetHeight());
    };
    switch (ResizeState) {
    case trsRight: {
        // With width 50, a press at 48 and the pointer now at 5, 50 + 5 - 48 = 7 is raised to 12.
        const float w = std::max(c.FWidth + X - R.X, MinResize);
        if (p->FWidth - p->FBorderWidth > w + c.FLeft) {
            c.SetWidth(w);
            R.X = X;
            notify(c.FLeft, c.FTop);
        }
        break;
    }
    case trsLeft: {
        const float w = c.FWidth - X + R.X;
        const float nl = TControl::Position().X + X - R.X;
        // Width and left change by opposite amounts, so the right edge stays put: left 100, width
        // 80, press at 2, pointer at 12 give nl = 110, w = 70, and 180 on the right as before. Too
        // small a width is refused, not clamped, as a clamped width with the new left would shift
        // that edge.
        if (w > MinResize && nl > p->FBorderWidth) {
            c.SetLeft(nl);
            c.SetWidth(w);
            TControl::SetPosition({nl, TControl::Position().Y});
            // The local origin has moved with the edge; measuring from 0 makes the next step put
            // the edge itself under the pointer.
            R.X = 0;
            notify(nl, c.FTop);
        }
        break;
    }
    case trsBottom: {
        const float h = std::max(c.GetHeight() + Y - R.Y, MinResize);
        if (p->GetHeight() - p->FBorderWidth > h + c.FTop) {
            c.SetHeight(h);
            R.Y = Y;
            notify(c.FLeft, c.FTop);
        }
        break;
    }
    case trsTop: {
        const float h = c.GetHeight() - Y + R.Y;
        const float nt = TControl::Position().Y + Y - R.Y;
        // The same scheme as for the left edge: the bottom edge stays where it is.
        if (h > MinResize && nt > p->FBorderWidth) {
            c.SetTop(nt);
            TControl::SetPosition({TControl::Position().X, nt});
            c.SetHeight(h);
            R.Y = 0;
            notify(c.FLeft, nt);
        }
        break;
    }
    default:
        break;
    }
}

// The control travels with the pointer, so the local position comes back to the press point after
// a step and the difference is what remains to be moved. That is why LastMouseDownPos is not
// updated here.
void TuControlBaseVisual::ProcessFloating(float X, float Y) {
    if (ResizeState != trsMove || !MouseLeftDown) return;
    TuControlBase& clicked = *ControlBase;
    const float dx = X * clicked.FZoomScale - LastMouseDownPos.X;
    const float dy = Y * clicked.FZoomScale - LastMouseDownPos.Y;
    std::vector<TuControlBase*> movers;
    if (TouchPolicy.isTouching.IsOn() && TouchPolicy.TouchCount > 1)
        movers.push_back(&clicked);
    else
        movers = CurrentSelectedControl();
    for (TuControlBase* c : movers) {
        TuControlBaseVisual* v = VisualOf(c);
        if (!v) continue;
        // Copies per control: one that meets its parent's border stops on that axis alone, while
        // the others go on.
        float ddx = dx, ddy = dy;
        TuControlBase* p = v->MoveParent();
        if (c->GetVisible() && !c->IsDestroyed() && !c->FloatingContentNotBounded && p) {
            const TPointF pos = v->TControl::Position();
            // A step that would reach the border is dropped whole, not shortened. Parent width
            // 300, border 2, control width 100 at zoom 1: the limit is 198, so from 190 a step of
            // 8 is refused. The clicked control's flags decide here; doMoveDelta clamps by the
            // mover's own.
            if (clicked.FloatingContentParentX &&
                (p->FBorderWidth >= pos.X + dx ||
                 pos.X + dx >= p->FWidth - c->FZoomScale * c->FWidth - p->FBorderWidth))
                ddx = 0;
            if (clicked.FloatingContentParentY &&
                (pos.Y + dy <= p->FBorderWidth + p->GetRealCaptionHeight() ||
                 pos.Y + dy >= p->GetHeight() - c->FZoomScale * c->GetHeight() - p->FBorderWidth))
                ddy = 0;
        }
        v->doMoveDelta(ddx, ddy);
    }
}

void TuControlBaseVisual::doMoveDelta(float ADelta1, float ADelta2) {
    if (IsDestroyed()) return;
    TuControlBase& c = *ControlBase;
    if (!c.GetVisible()) return;
    TuControlBase* p = MoveParent();
    // A moved control loses its rotation, before its position is read below. Off the main thread
    // the geometry is applied later, through the queue.
    if (c.FRotationAngle != 0) {
        c.FRotationAngle = 0;
        if (IsMainThread())
            c.ApplyGeometry();
        else
            PostToControl(c, qtMain, idApplyGeometry, 0);
    }
    const TPointF pos = TControl::Position();
    auto* form = dynamic_cast<TuFormBase*>(c.GetParentForm());
    // An axis that does not move keeps these values.
    float x = c.FLeft, y = c.FTop;
    if (ADelta1 != 0 && c.FloatingPanelX) {
        x = pos.X + ADelta1;
        if (p) {
            if (!c.FloatingContentNotBounded) {
                x = GridSnapped(*p, x);
                // Clamping comes after the grid, so a snapped place cannot end up outside. If the
                // control is wider than its parent, the upper limit falls below the border and the
                // outer max lets the left edge win; std::clamp must not be given such a reversed
                // range.
                if (c.FloatingContentParentX)
                    x = std::max(std::min(x, p->FWidth - c.FZoomScale * c.FWidth - p->FBorderWidth),
                                 p->FBorderWidth);
                else
                    x = std::max(std::min(x, p->FWidth - p->FBorderWidth - OuterMargin),
                                 OuterMargin + c.FBorderWidth - c.FZoomScale * c.FWidth);
            }
        } else {
            // The inner max keeps the upper bound from going below 0; without a form it is 0, and
            // so is x.
            x = std::clamp(x, 0.0f, std::max(0.0f, (form ? form->GetClientWidth() : 0) - FormMargin));
        }
    }
    if (ADelta2 != 0 && c.FloatingPanelY) {
        y = pos.Y + ADelta2;
        if (p) {
            if (!c.FloatingContentNotBounded) {
                y = GridSnapped(*p, y);
                if (c.FloatingContentParentY)
                    y = std::max(std::min(y, p->GetHeight() - c.FZoomScale * c.GetHeight() - p->FBorderWidth),
                                 p->FBorderWidth);
                else
                    y = std::max(std::min(y, p->GetHeight() - p->FBorderWidth - OuterMargin),
                                 OuterMargin + c.FBorderWidth - c.FZoomScale * c.GetHeight());
            }
        } else {
            y = std::clamp(y, 0.0f, std::max(0.0f, (form ? form->GetClientHeight() : 0) - FormMargin));
        }
    }
    c.SetLeftTop(x, y);
    const double dt = VisualNowMs() - LastMouseMoveTime;
    // No time passed means no speed, and no division by zero. 20 units in 10 ms give 20 * 0.1 / 10
    // = 0.2, of which 0.3 goes into the running mean: 0.06 from rest.
    if (dt != 0) {
        const float vx = std::clamp(float((c.FLeft - LastMouseMoveCtrlPos.X) * 0.1 / dt), -1.0f, 1.0f);
        const float vy = std::clamp(float((c.FTop - LastMouseMoveCtrlPos.Y) * 0.1 / dt), -1.0f, 1.0f);
        c.SpeedX = c.SpeedX * 0.7f + vx * 0.3f;
        c.SpeedY = c.SpeedY * 0.7f + vy * 0.3f;
    }
    if (const auto& f = VisualServices().ProcessRecord) f(&c, c.FLeftpc, c.FToppc, 0);
    c.Notify(ncMoved);
}

} // namespace tarvo
