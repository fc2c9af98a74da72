// TuSelection: the selection frame of a control in edit mode.
#include "controls/visual/uSelection.h"

#include <algorithm>
#include <cmath>

#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uVisualServices.h"

namespace tarvo {

TuSelection::TuSelection(TuControlBaseVisual* AOwner) : Owner(AOwner) {
    // With capture the frame keeps receiving moves when a fast drag takes the pointer outside it.
    SetAutoCapture(true);
    // IsAlive() compares against this value, and the press, move and release handlers do nothing
    // unless it matches.
    CheckCode = 0xABC123;
}

TuSelection::~TuSelection() {
    CheckCode = 0;
}

// Asked at each paint, so a change of the owner's selection shows at the next repaint. Without a
// living owner the plain colour is used.
TAlphaColor TuSelection::GetColor() const {
    const bool sel = Owner && !Owner->IsDestroyed() && Owner->ControlBase->GetSelected();
    return sel ? SelectedColor : FColor;
}

void TuSelection::SetGripSize(float V) {
    if (V == FGripSize) return;
    // Held between 0 and 20: a request for 25 stores 20.
    FGripSize = std::max(std::min(V, 20.0f), 0.0f);
    Repaint();
}

void TuSelection::SetHideSelection(bool V) {
    if (V == FHideSelection) return;
    FHideSelection = V;
    Repaint();
}

void TuSelection::SetMinSize(int32_t V) {
    if (V == FMinSize) return;
    // Zero and negative values become 1, so a resize cannot collapse the frame. No repaint is
    // needed, since only the next resize step reads it.
    FMinSize = V <= 0 ? 1 : V;
}

TRectF TuSelection::AbsoluteRectWithGrips() const {
    // The grips are centred on the corners and stick out by FGripSize; 4 more are added as a
    // margin. At the default 3 each side grows by 7.
    TRectF r = AbsoluteRect();
    r.Inflate(FGripSize + 4, FGripSize + 4);
    return r;
}

// The hit area is the square around the round grip, edges included.
bool TuSelection::InGrip(const TPointF& C, const TPointF& P) const {
    const float g = FGripSize;
    return P.X >= C.X - g && P.X <= C.X + g && P.Y >= C.Y - g && P.Y <= C.Y + g;
}

// The outer part of each grip lies beyond the control's own bounds, so without the corner tests a
// press there would miss the frame.
bool TuSelection::PointInObjectLocal(float X, float Y) const {
    if (TControl::PointInObjectLocal(X, Y)) return true;
    const TPointF p{X, Y};
    const float w = Width(), h = Height();
    return InGrip({0, 0}, p) || InGrip({w, 0}, p) || InGrip({w, h}, p) || InGrip({0, h}, p);
}

void TuSelection::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (!Enabled() || !IsAlive()) return;
    TControl::MouseDown(Button, Shift, X, Y);
    // Called for every button, before the left-button test below. The callback may do anything,
    // hence the second IsAlive().
    if (OnStartTrack) OnStartTrack(this, Button, Shift, false);
    if (!IsAlive()) return;
    FDownPos = {X, Y};
    if (Button != TMouseButton::mbLeft) return;
    // Taken once per drag, so the rounding in the proportional steps cannot add up and distort the
    // shape. A height of 0 gives 1 instead of a division by zero.
    FRatio = Height() != 0 ? Width() / Height() : 1;
    const float w = Width(), h = Height();
    // Exactly one flag is set per press. On a frame so small that its grips overlap, the first
    // match wins, starting at the top left.
    if (InGrip({0, 0}, FDownPos))
        FLeftTop = true;
    else if (InGrip({w, 0}, FDownPos))
        FRightTop = true;
    else if (InGrip({w, h}, FDownPos))
        FRightBottom = true;
    else if (InGrip({0, h}, FDownPos))
        FLeftBottom = true;
    else
        FMove = true;
}

void TuSelection::MouseMove(TShiftState Shift, float X, float Y) {
    if (!Enabled() || !IsAlive()) return;
    TControl::MouseMove(Shift, X, Y);
    // With no button or modifier held this is plain hovering, which only updates the hot grips.
    // Both arrays run clockwise from the top left and must keep the same order.
    const TShiftState keys = Shift & (ssShift | ssAlt | ssCtrl | ssCommand | ssLeft | ssRight | ssMiddle);
    if (keys == 0) {
        FMovePos = {X, Y};
        const float w = Width(), h = Height();
        bool* flags[] = {&FLeftTopHot, &FRightTopHot, &FRightBottomHot, &FLeftBottomHot};
        const TPointF corners[] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        for (int i = 0; i < 4; ++i)
            if (InGrip(corners[i], FMovePos) != *flags[i]) {
                *flags[i] = !*flags[i];
                Repaint();
            }
        return;
    }
    if (!(Shift & ssLeft)) return;
    FMovePos = {X, Y};
    if (FMove) {
        TPointF p = Position();
        // X and Y are local to the frame, which moves along, so the difference from FDownPos is
        // just the new slip. Grabbed at 10 with the pointer now at 14, a frame at 50 goes to 54,
        // and the pointer is at 10 again.
        p.X += FMovePos.X - FDownPos.X;
        p.Y += FMovePos.Y - FDownPos.Y;
        if (ParentBounds) {
            p.X = std::max(p.X, 0.0f);
            p.Y = std::max(p.Y, 0.0f);
        }
        SetPosition(p);
        if (OnTrack) OnTrack(this, TMouseButton::mbLeft, Shift, true);
    } else if (FLeftTop || FRightTop || FRightBottom || FLeftBottom) {
        ResizeStep();
        if (OnTrack) OnTrack(this, TMouseButton::mbLeft, Shift, false);
        Repaint();
    }
}

void TuSelection::ResizeStep() {
    const TPointF D = FDownPos, pos = Position();
    const float W = Width(), H = Height(), R = FRatio, m = float(FMinSize);
    TPointF P = LocalToAbsolute(FMovePos);
    TControl* par = Parent();
    // Brings the pointer into the parent's coordinates, the space Position() uses.
    if (par) P = par->AbsoluteToLocal(P);
    if (ParentBounds) {
        const float pw = par ? par->Width() : 0, ph = par ? par->Height() : 0;
        P.X = std::clamp(P.X, 0.0f, std::max(pw, 0.0f));
        P.Y = std::clamp(P.Y, 0.0f, std::max(ph, 0.0f));
    }
    Repaint();
    // V means two things. On a right or bottom edge it is the new size itself: a frame at 20 with
    // the pointer at 120 gives 100. On a left or top edge it is the growth to add to W or H.
    TPointF V;
    if (FLeftTop)
        V = {pos.X - (P.X + D.X), pos.Y - (P.Y + D.Y)};
    else if (FRightTop)
        V = {P.X - pos.X, pos.Y - (P.Y + D.Y)};
    else if (FRightBottom)
        V = {P.X - pos.X, P.Y - pos.Y};
    else
        V = {pos.X - (P.X + D.X), P.Y - pos.Y};
    // Converted as a vector, so scale counts but offsets do not: sizes are in the frame's own
    // units, positions in the parent's.
    if (par) V = par->LocalToAbsoluteVector(V);
    V = AbsoluteToLocalVector(V);
    float x = pos.X, y = pos.Y, w = W, h = H;
    if (!Proportional) {
        if (FLeftTop) {
            w = W + V.X;
            h = H + V.Y;
            x = P.X + D.X;
            y = P.Y + D.Y;
        } else if (FRightTop) {
            w = V.X;
            h = H + V.Y;
            y = P.Y + D.Y;
        } else if (FRightBottom) {
            w = V.X;
            h = V.Y;
        } else {
            w = W + V.X;
            x = P.X + D.X;
            h = V.Y;
        }
        w = std::max(w, m);
        h = std::max(h, m);
    } else {
        // Both sides must reach the minimum while the ratio holds. With a minimum of 15 and a
        // ratio of 2, a width of 20 would give a height of 10, so the width becomes 30.
        auto clampW = [&](float AW) {
            if (AW < m) AW = m;
            if (AW / R < m) AW = std::nearbyint(m * R);
            return AW;
        };
        const bool left = FLeftTop || FLeftBottom;
        w = left ? W + V.X : V.X;
        const float w0 = w;
        w = clampW(w);
        // Takes back what the minimum added, so the right edge stays put: if the width is raised
        // from 10 to 30, x moves 20 to the left.
        if (left) x = (P.X + D.X) - (w - w0);
        // Only the horizontal movement counts here; the height follows from the width.
        h = std::nearbyint(w / R);
        // Keeps the bottom edge in place: y 10 and height 50 shrinking to 30 give y 30, and the
        // bottom stays at 60.
        if (FLeftTop || FRightTop) y = y + H - h;
    }
    SetBounds(x, y, w, h);
}

void TuSelection::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (!Enabled() || !IsAlive()) return;
    TControl::MouseUp(Button, Shift, X, Y);
    if (FMove || FLeftTop || FLeftBottom || FRightTop || FRightBottom) {
        // Cleared before OnChange, so the callback finds no drag in progress. It is also called
        // after a press that moved nothing.
        FMove = FLeftTop = FLeftBottom = FRightTop = FRightBottom = false;
        if (OnChange) OnChange(this);
    }
}

void TuSelection::DoMouseEnter() {
    TControl::DoMouseEnter();
    try {
        if (Target && !Target->IsDestroyed())
            if (const auto& f = VisualServices().SetDragHint) f(GetBoundsText(*Target->ControlBase));
    } catch (...) {
    }
}

void TuSelection::DoMouseLeave() {
    TControl::DoMouseLeave();
    // No hover move arrives once the pointer is outside, so a grip would otherwise stay
    // highlighted.
    FLeftTopHot = FLeftBottomHot = FRightTopHot = FRightBottomHot = false;
    Repaint();
    if (const auto& f = VisualServices().SetDragHint) f("");
}

void TuSelection::Paint(TCanvas& Canvas) {
    if (FHideSelection) return;
    const float op = AbsoluteOpacity();
    TRectF r = LocalRect();
    r.Inflate(-0.5f, -0.5f);
    Canvas.Stroke.Kind = TBrushKind::Solid;
    Canvas.Stroke.Thickness = BorderWidth;
    Canvas.Stroke.Color = GetColor();
    Canvas.Stroke.Dash = TStrokeDash::Dash;
    Canvas.DrawRect(r, 0, 0, 0, op);
    // The grip outlines below use the same stroke and would come out dashed without this.
    Canvas.Stroke.Dash = TStrokeDash::Solid;
    const float w = Width(), h = Height(), g = FGripSize;
    // Row by row here, unlike the clockwise order in MouseMove; hot[] has to match it, or the
    // wrong grip lights up.
    const TPointF corners[] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    const bool hot[] = {FLeftTopHot, FRightTopHot, FLeftBottomHot, FRightBottomHot};
    for (int i = 0; i < 4; ++i) {
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = !Enabled() ? 0x55555555 : hot[i] ? 0x77FF3333 : 0x77777777;
        const TRectF gr{corners[i].X - g, corners[i].Y - g, corners[i].X + g, corners[i].Y + g};
        Canvas.FillEllipse(gr, op);
        Canvas.DrawEllipse(gr, op);
    }
}

} // namespace tarvo
