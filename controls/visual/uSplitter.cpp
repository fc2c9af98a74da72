/*
 * Turns mouse drags on a thin bar into a new width or height for a neighbouring control. A press
 * records the start point and the target's visual and works out the largest size allowed; a move
 * limits the wanted size and writes it to the target; the release forgets the visual. MouseMove
 * does nothing without a press that found a visible target, so the handlers depend on that order.
 * The follower creates the bar for a target, keeps it next to the target's visual in the parent's
 * order, and deletes it only while the bar's alive token still holds.
 */
#include "controls/visual/uSplitter.h"

#include <algorithm>

#include "controls/visual/uControlBaseVisual.h"
#include "core/model/uColors.h"
#include "platform/ui/uUiCanvas.h"

namespace tarvo {

namespace {

constexpr float BarWidth = 5, LineHalfLength = 100;
constexpr TAlphaColor LineColor = 0xFF555555;

bool IsHorizontal(TAlignLayout A) {
    return A == TAlignLayout::Left || A == TAlignLayout::Right;
}

} // namespace

TuSplitter::TuSplitter(TControl* AParent) {
    // The bar is only 5 wide, so the pointer soon leaves it during a drag; capture keeps the moves
    // and the release coming here.
    SetAutoCapture(true);
    SetWidth(BarWidth);
    Color = Palette(clLiterPanelBack);
    SetAlign(TAlignLayout::Right);
    if (AParent) SetParent(AParent);
}

bool TuSplitter::Horizontal() const {
    return IsHorizontal(Align());
}

void TuSplitter::SetAlign(TAlignLayout A) {
    TControl::SetAlign(A);
    // The bar is thin across the way it moves.
    if (A == TAlignLayout::Top || A == TAlignLayout::Bottom)
        SetHeight(BarWidth);
    else
        SetWidth(BarWidth);
    SetCursor(A == TAlignLayout::Top || A == TAlignLayout::Bottom ? TCursor::crVSplit : TCursor::crHSplit);
    Repaint();
}

TControl* TuSplitter::TargetVisual() const {
    if (!FTargetControl || !IsLive(FTargetControl)) return nullptr;
    TControl* v = VisualOf(FTargetControl);
    return v && v->Visible() ? v : nullptr;
}

// Needs a parent and FControl, both checked by MouseDown. The loop subtracts the target along with
// its aligned neighbours, so its size is added back at the end. With a parent 800 wide, no
// padding, a target of 200, a bar of 5 and a minimum of 20, room is 575 and the maximum 775, which
// leaves 20 free.
void TuSplitter::ComputeMaxSize() {
    TControl* p = Parent();
    const bool h = Horizontal();
    const TBounds pad = p->Padding();
    float room = (h ? p->Width() : p->Height()) - FMinSize;
    room -= h ? pad.Left + pad.Right : pad.Top + pad.Bottom;
    for (TControl* c : p->Children()) {
        if (!c->Visible()) continue;
        const TAlignLayout a = c->Align();
        if (h && IsHorizontal(a)) room -= c->Width();
        if (!h && (a == TAlignLayout::Top || a == TAlignLayout::Bottom)) room -= c->Height();
    }
    FMaxSize = room + (h ? FControl->Width() : FControl->Height());
}

// The mouse offset is added to the target's present size, not to its size at the press. For right
// and bottom the sign turns, because the target grows as the bar moves towards zero.
float TuSplitter::CalcSplitSize(float X, float Y, float& ASplit) const {
    const float s = Horizontal() ? X - FDownPos.X : Y - FDownPos.Y;
    float size = 0;
    switch (Align()) {
    case TAlignLayout::Top:
        size = FControl->Height() + s;
        break;
    case TAlignLayout::Left:
        size = FControl->Width() + s;
        break;
    case TAlignLayout::Right:
        size = FControl->Width() - s;
        break;
    case TAlignLayout::Bottom:
        size = FControl->Height() - s;
        break;
    default:
        break;
    }
    float limited = size;
    if (limited < FMinSize) limited = FMinSize;
    // The maximum is tested last and wins when the parent is too small for both limits; MouseMove
    // then raises the result to FMinSize again.
    if (limited > FMaxSize) limited = FMaxSize;
    ASplit = s;
    // ASplit becomes the offset that gives the limited size. For a left target 100 wide with
    // minimum 20, an offset of -90 asks for 10, is limited to 20 and becomes -80.
    if (limited != size) {
        const bool farEdge = Align() == TAlignLayout::Right || Align() == TAlignLayout::Bottom;
        ASplit = farEdge ? s + (size - limited) : s + (limited - size);
    }
    return limited;
}

void TuSplitter::ApplySize() {
    if (FNewSize == FOldSize || !FControl) return;
    TuControlBase& t = *FTargetControl;
    // The target's own geometry: its visual follows, and its layout keeps it.
    switch (Align()) {
    case TAlignLayout::Top:
        t.SetHeight(FNewSize);
        break;
    case TAlignLayout::Left:
        t.SetWidth(FNewSize);
        break;
    case TAlignLayout::Right:
        // The far edge must stay put, so the position moves by the lost width, and this is read
        // before SetWidth changes it. A target at 600, 200 wide, shrunk to 150 moves to 650 and
        // still ends at 800.
        t.SetLeft(t.GetLeft() + (FControl->Width() - FNewSize));
        t.SetWidth(FNewSize);
        break;
    case TAlignLayout::Bottom:
        t.SetTop(t.GetTop() + (FControl->Height() - FNewSize));
        t.SetHeight(FNewSize);
        break;
    default:
        break;
    }
    FOldSize = FNewSize;
}

void TuSplitter::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TControl::MouseDown(Button, Shift, X, Y);
    if (Button != TMouseButton::mbLeft || !Parent() || !FTargetControl) return;
    FPressed = true;
    FDownPos = {X, Y};
    FControl = TargetVisual();
    // With a hidden target the bar counts as pressed, but the null FControl makes MouseMove ignore
    // the drag.
    if (!FControl) return;
    ComputeMaxSize();
    FNewSize = CalcSplitSize(X, Y, FSplit);
}

void TuSplitter::MouseMove(TShiftState Shift, float X, float Y) {
    TControl::MouseMove(Shift, X, Y);
    if (!FPressed || !FControl || !IsLive(FTargetControl)) return;
    float split = 0;
    FNewSize = std::max(CalcSplitSize(X, Y, split), FMinSize);
    FSplit = split;
    ApplySize();
}

void TuSplitter::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TControl::MouseUp(Button, Shift, X, Y);
    FPressed = false;
    FControl = nullptr;
}

// Press and move use the same point, so the offset is 0 and the only change can come from the
// limits.
void TuSplitter::ForceUpdate() {
    MouseDown(TMouseButton::mbLeft, 0, 0, 10);
    MouseMove(0, 0, 10);
    MouseUp(TMouseButton::mbLeft, 0, 0, 10);
}

void TuSplitter::Paint(TCanvas& Canvas) {
    const float op = AbsoluteOpacity();
    const TRectF r{0, 0, Width(), Height()};
    Canvas.Fill.Kind = TBrushKind::Solid;
    Canvas.Fill.Color = Color;
    Canvas.FillRect(r, 0, 0, AllCorners, op);
    Canvas.Stroke.Kind = TBrushKind::Solid;
    Canvas.Stroke.Color = LineColor;
    Canvas.Stroke.Thickness = 1;
    const float cx = Width() / 2, cy = Height() / 2;
    if (Align() == TAlignLayout::Right)
        Canvas.DrawLine({cx, cy - LineHalfLength}, {cx, cy + LineHalfLength}, op);
    else
        Canvas.DrawLine({cx - LineHalfLength, cy}, {cx + LineHalfLength, cy}, op);
}

TuSplitterFollower::~TuSplitterFollower() {
    // Bar() gives null once the parent has freed the bar, which prevents a second delete.
    if (TuSplitter* s = Bar()) delete s;
}

TuSplitter* TuSplitterFollower::Bar() const {
    return FBar && !FAlive.expired() ? FBar : nullptr;
}

// May be called repeatedly: the bar is made once, then moved to the target's present parent and
// place. A bar standing before the target leaves a gap when taken out, hence the 0 or 1 in the
// index: with the bar at 1 and the target at 4 the new index is 4, with the bar at 6 it is 5.
void TuSplitterFollower::Follow(TuControlBase* ATarget, bool AShown) {
    auto* vis = ATarget ? dynamic_cast<TControl*>(ATarget->ControlVisual()) : nullptr;
    TControl* host = vis ? vis->Parent() : nullptr;
    TuSplitter* s = Bar();
    if (!host) {
        if (s) s->SetVisible(false);
        return;
    }
    if (!s) {
        s = FBar = new TuSplitter(nullptr);
        FAlive = s->AliveToken();
        s->SetAlign(FAlign);
        s->FTargetControl = ATarget;
        s->FMinSize = FMinSize;
    }
    if (s->Parent() != host) s->SetParent(host);
    // Nodes aligned alike stand from their edge in their order: the bar just
    // after the target stands at the target's inner edge.
    if (s->Index() != vis->Index() + 1) s->SetIndex(vis->Index() + (s->Index() < vis->Index() ? 0 : 1));
    s->SetVisible(AShown && vis->Visible());
    host->Realign();
}

} // namespace tarvo
