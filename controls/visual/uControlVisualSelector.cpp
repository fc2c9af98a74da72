// TuControlBaseVisual: the selector of an unlocked control. Dragging the
// selector moves or resizes the control (a move also moves the other selected
// controls); releasing it snaps the controls to their panel's grid.
#include <cmath>

#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uSelection.h"
#include "controls/visual/uVisualForm.h"
#include "controls/visual/uVisualServices.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uCastCache.h"
#include "core/log/uMainThread.h"
#include "platform/ui/uUiApplication.h"

namespace tarvo {

namespace {
// MinTracked is the least width and height that dragging the selector of an upright-reading, not
// vertical, control can leave.
constexpr float SelectorGrip = 4, MinTracked = 3;

void ShowBounds(const TuControlBase& C) {
    if (const auto& f = VisualServices().SetDragHint) f(GetBoundsText(C));
}

// False as well for a control without a parent or while the service is not installed.
bool InMainSettings(const TuControlBase& C) {
    const TControlServices& cs = ControlServices();
    return C.Parent() && cs.IsMainSettingsPanel && cs.IsMainSettingsPanel(C.Parent());
}

// Writes the geometry into the control and its visual.
void ApplyTracked(TuControlBase& C, float L, float T, float W, float H) {
    // The fields are written directly, not through the setters, so what depends on them is
    // refreshed here by hand. They are set before ApplyGeometry is called or posted, which lets a
    // posted call find the new values.
    if (C.IsDestroyed()) return;
    C.FLeft = L;
    C.FTop = T;
    C.FWidth = W;
    C.FHeight = H;
    if (IsMainThread())
        C.ApplyGeometry();
    else
        PostToControl(C, qtMain, idApplyGeometry, 0);
    C.CalcPcCoordinates();
    C.NeedCalcSizes = true;
    C.NeedFullRepaint = LongBoolTrue;
}
} // namespace

// Climbs while the parent is itself a control visual and stops at the last one; a visual that
// hangs straight in another kind of node answers itself.
TControl* TuControlBaseVisual::GetTopParent() {
    TControl* top = this;
    while (auto* p = CachedCast<TuControlBaseVisual>(top->Parent()))
        top = p;
    return top;
}

TForm* TuControlBaseVisual::GetTopParentForm() const {
    if (auto* p = CachedCast<TuControlBaseVisual>(Parent())) return p->GetTopParentForm();
    return Parent() ? Parent()->Form() : nullptr;
}

TPointF TuControlBaseVisual::GetParentScale() const {
    return Parent() ? Parent()->AbsoluteScale() : TPointF{1, 1};
}

bool TuControlBaseVisual::IsVertical() const {
    // An exact comparison; 0.75 has an exact float value.
    bool v = ControlBase->FVertical || ControlBase->FRotationAngle == 0.75f;
    for (TControl* p = Parent(); p; p = p->Parent())
        if (auto* pv = CachedCast<TuControlBaseVisual>(p); pv && !pv->IsDestroyed() && pv->IsVertical())
            v = !v;
    return v;
}

namespace {
// The selector over the visual, in the coordinates of the node it hangs in.
void PlaceSelector(TuSelection& S, const TuControlBaseVisual& V) {
    // Without a host the selector keeps its old bounds.
    const TRectF r = GetSelectorRect(V);
    TControl* host = S.Parent();
    if (!host) return;
    const TPointF tl = host->AbsoluteToLocal({r.Left, r.Top});
    const TPointF sc = host->AbsoluteScale();
    // The rectangle is absolute, the bounds are in the host's units: an absolute width of 150
    // under a scale of 1.5 becomes 100. A scale of 0 counts as 1 to avoid dividing by zero.
    S.SetBounds(tl.X, tl.Y, r.Width() / (sc.X != 0 ? sc.X : 1), r.Height() / (sc.Y != 0 ? sc.Y : 1));
}
} // namespace

void TuControlBaseVisual::CreateSelector() {
    if (IsDestroyed()) return;
    // A second call replaces the selector instead of leaving two.
    DestroySelector();
    auto* s = new TuSelection(this);
    FSelector = s;
    s->Target = this;
    s->SetGripSize(ControlBase->HideSelectorGrip ? 0 : SelectorGrip);
    s->BorderWidth = 1;
    // Over the control, never inside it: a selector inside would move with it.
    TControl* top = GetTopParent();
    s->SetParent(top != this ? top : Parent());
    // Must follow SetParent, since the placing works in the host's coordinates.
    PlaceSelector(*s, *this);
    // The handlers hold a bare this, so the selector must not outlive its visual.
    s->OnChange = [this](TControl*) { SelectorChange(); };
    s->OnTrack = [this](TControl*, TMouseButton B, TShiftState Sh, bool M) { SelectorTrack(B, Sh, M); };
    s->OnStartTrack = [this](TControl*, TMouseButton B, TShiftState Sh, bool M) {
        SelectorStartTrack(B, Sh, M);
    };
    s->SetVisible(true);
    // The baseline of SelectorTrack, which works with differences to this rectangle.
    OldAbsoluteRect = GetSelectorRect(*s);
}

void TuControlBaseVisual::DestroySelector() {
    delete FSelector;
    // A null FSelector is how the tracking and placing code sees that there is no selector.
    FSelector = nullptr;
}

// Goes down the tree, since moving a parent moves its children's selectors on the screen too. A
// hidden child ends its branch.
void TuControlBaseVisual::UpdateSelectorsPosition() {
    if (IsDestroyed()) return;
    if (FSelector) {
        PlaceSelector(*FSelector, *this);
        // Without the new baseline the next track event would count the same movement again.
        OldAbsoluteRect = GetSelectorRect(*FSelector);
    }
    for (TControl* ch : Children())
        if (auto* cv = CachedCast<TuControlBaseVisual>(ch); cv && cv->Visible())
            cv->UpdateSelectorsPosition();
}

void TuControlBaseVisual::SelectorStartTrack(TMouseButton Button, TShiftState Shift, bool) {
    if (IsDestroyed()) return;
    TuControlBase& c = *ControlBase;
    ShowBounds(c);
    // Controls of the main settings panel get the bounds hint and nothing more: no selection, no
    // settings.
    if (InMainSettings(c)) return;
    SetLastClickedControl();
    auto settingsAndCommands = [&] {
        if (const auto& f = VisualServices().TryEditSettings) f(&c, true, true, false, false);
        if (c.CanEditCommands) c.doEditCommands(false);
    };
    if (Shift & ssDouble) {
        BasicMouseDblClick();
    } else if (Button == TMouseButton::mbRight) {
        settingsAndCommands();
    } else {
        // Selected first, then the settings open; the right button opens them without selecting.
        c.SetSelected(true);
        settingsAndCommands();
    }
}

// Turns the change of the selector's absolute rectangle since OldAbsoluteRect into control units,
// writes it, then lets the selector follow. With AMove the same offset goes to the other selected
// controls.
void TuControlBaseVisual::SelectorTrack(TMouseButton, TShiftState Shift, bool AMove) {
    if (!FSelector) return;
    TuControlBase& c = *ControlBase;
    if (Shift & ssAlt) PostToControl(c, qtMain, c.CallBackID, ncRename);
    const TRectF R = GetSelectorRect(*FSelector);
    // Whole pixels count: 0.6 gives 0, -1.7 gives -1.
    const float dL = std::trunc(R.Left - OldAbsoluteRect.Left), dT = std::trunc(R.Top - OldAbsoluteRect.Top);
    const float dR = std::trunc(R.Right - OldAbsoluteRect.Right),
                dB = std::trunc(R.Bottom - OldAbsoluteRect.Bottom);
    const TPointF ps = GetParentScale(), k = Scale();
    const float sx = ps.X != 0 ? ps.X : 1, sy = ps.Y != 0 ? ps.Y : 1;
    const float kx = k.X != 0 ? k.X : 1, ky = k.Y != 0 ? k.Y : 1;
    float left, top, width, height;
    if (!IsVertical()) {
        // Positions are in the parent's units, sizes also in the control's own scale. With a
        // parent scale of 2 and an own scale of 1.5, dragging the right edge by 30 adds 30 / 1.5 /
        // 2 = 10 to the width. In a pure move dL equals dR and the width stays.
        left = c.FLeft + dL / sx;
        top = c.FTop + dT / sy;
        width = std::max(c.FWidth + (dR - dL) / kx / sx, MinTracked);
        height = std::max(c.GetHeight() + (dB - dT) / ky / sy, MinTracked);
    } else {
        // Vertical swaps the axes: a selector 30 taller on the screen makes the control 30 wider
        // at scales of 1.
        width = c.FWidth + (dB - dT) / kx / sx;
        height = c.GetHeight() + (dR - dL) / ky / sy;
        if (c.FVertical) {
            left = c.FLeft + dL / sy;
            top = c.FTop + dB / sx;
        } else {
            // Turned without FVertical, a move to the right raises top and a move down lowers
            // left: dL = 5 and dB = 8 give top + 5 and left - 8 at scales of 1.
            top = c.FTop + dL / sy;
            left = c.FLeft - dB / sx;
        }
    }
    // Taken before ApplyTracked, after which both differences would be 0.
    const float dx = left - c.FLeft, dy = top - c.FTop;
    if (!IsDestroyed()) ApplyTracked(c, left, top, width, height);
    c.Notify(ncMoved);
    UpdateSelectorsPosition();
    c.MarkWorkspaceChanged();
    c.uPaintParent();
    ShowBounds(c);
    if (AMove) {
        auto sel = CurrentSelectedControl();
        for (auto it = sel.rbegin(); it != sel.rend(); ++it) {
            TuControlBase* o = *it;
            TuControlBaseVisual* ov = VisualOf(o);
            // The dragged control already has its new place; one without a selector stays where it
            // is.
            if (o == &c || !ov || !ov->FSelector) continue;
            ApplyTracked(*o, o->FLeft + dx, o->FTop + dy, o->FWidth, o->GetHeight());
            o->Notify(ncMoved);
            ov->UpdateSelectorsPosition();
            o->uPaintParent();
        }
    }
}

// Takes over the last movement first, without AMove and so for this control alone, then snaps the
// selected controls that have a selector.
void TuControlBaseVisual::SelectorChange() {
    SelectorTrack(TMouseButton::mbLeft, 0, false);
    auto sel = CurrentSelectedControl();
    for (auto it = sel.rbegin(); it != sel.rend(); ++it) {
        TuControlBase* o = *it;
        TuControlBaseVisual* ov = VisualOf(o);
        // A control still being pressed is left alone until its own drag ends.
        if (!ov || !ov->FSelector || ov->MouseLeftDown) continue;
        TuControlBase* p = o->Parent();
        // The grid belongs to the parent, so a control outside a live panel is not snapped.
        if (!p || !IsLive(p) || !p->IsPanel()) continue;
        auto snap = [&](float V) { return GridSnapped(*p, V); };
        o->SetWidth(snap(o->FWidth));
        o->SetHeight(snap(o->GetHeight()));
        o->SetLeft(snap(o->FLeft));
        o->SetTop(snap(o->FTop));
        p->uFullPaint();
        // The parent adapts to the control's size and place, so these calls come after the four
        // snapped values are set.
        o->AutoSizeParent();
        o->ReorganizeParent();
        o->Notify(ncMoved);
    }
}

} // namespace tarvo
