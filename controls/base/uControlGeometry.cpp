// TuControlBase: geometry in pixels and in fractions of the parent, zoom,
// alignment, rotation and the conversions of the working area.
//
// Notation of the formulas, for a control with parent P: B is P's border
// width, PW its width, PH its GetHeight(), Cap its GetRealCaptionHeight();
// z, w and h are the control's zoom scale, width and height. "Bounded": the
// control is UpSideBounded inside a panel, so its top stays below the
// panel's caption strip.
#include <algorithm>

#include "controls/base/uControlBase.h"
#include "core/base/uCastCache.h"
#include "core/log/uMainThread.h"
#include "core/services/uMessages.h"

namespace tarvo {

// Queues geometry work for the main thread. The setters store the new numbers first and then post
// only an identifier, so the handler reads whatever the fields hold by the time it runs.
void TuControlBase::PostGeometry(intptr_t AWParam) {
    PostToSelf(qtMain, AWParam, 0);
}

// Derives the stored fractions from the pixel fields. Left and top are fractions of the free room,
// not of the parent's size: with PW 400, B 10, w 100 and z 1 the room is 280, so a left of 150
// gives (150 - 10) / 280 = 0.5. Without a live parent, or with one of zero size, the old fractions
// stay.
void TuControlBase::CalcPcCoordinates() {
    TuControlBase* p = LiveParent();
    if (!p) return;
    const float PW = p->FWidth, PH = p->GetHeight();
    if (PW == 0 || PH == 0) return;
    const float B = p->FBorderWidth, z = FZoomScale;
    const float wx = PW - FWidth * z - 2 * B;
    // The room is zero when the zoomed control exactly fills the space between the borders. No
    // division is possible then, and the fraction is set to 1.
    FLeftpc = wx != 0 ? (FLeft - B) / wx : 1;
    float hy, ty;
    if (FParentIsPanel) {
        const float cap = p->GetRealCaptionHeight();
        hy = PH - FHeight * z - 2 * B - cap;
        ty = FTop - cap - B;
    } else {
        hy = PH - FHeight * z - 2 * B;
        ty = FTop - B;
    }
    FToppc = hy != 0 ? ty / hy : 1;
    FWidthpc = z * FWidth / PW;
    FHeightpc = z * FHeight / PH;
    // The children's fractions depend on this control's size, so they are refreshed recursively,
    // except while it is minimized, when this pass leaves them alone.
    if (FMinimized) return;
    for (int32_t i = 0; i < ComponentCount(); ++i) {
        auto* c = CachedCast<TuControlBase>(Components(i));
        if (c && c->Owner() && !c->IsDestroyed()) c->CalcPcCoordinates();
    }
}

void TuControlBase::MoveVisual() {
    TuControlVisualIntf* v = ControlVisual();
    if (v && v->IsAlive()) {
        v->SetPosition(TPointF(FLeft, FTop));
        v->UpdateSelectorsPosition();
    }
}

// Carries a stored position to the visual, at once on the main thread and by message from another.
// A hidden control skips that step, but its fractions and the parent's repaint are still handled
// on the calling thread.
void TuControlBase::ApplyPosition() {
    if (FVisible.IsOn()) {
        if (IsMainThread())
            MoveVisual();
        else
            PostGeometry(idApplyPositionNow);
    }
    CalcPcCoordinates();
    uPaintParent();
}

// Brings the visual in line with rotation, position and size, writing only what differs. The angle
// is stored as a fraction of a turn, so 0.75 becomes 270 degrees.
void TuControlBase::ApplyGeometry() {
    TuControlVisualIntf* v = ControlVisual();
    if (!v || !v->IsAlive()) return;
    const float deg = 360 * FRotationAngle;
    if (v->RotationAngle() != deg) v->SetRotationAngle(deg);
    // The size asked for, kept aside: the visual's resize after the width
    // writes its height, not yet the one asked for, back into the control.
    const float w = FWidth, h = FHeight;
    if (v->Position() != TPointF(FLeft, FTop)) v->SetPosition(TPointF(FLeft, FTop));
    if (v->Width() != w) v->SetWidth(w);
    if (v->Height() != h) v->SetHeight(h);
}

// ---- pixel setters that any thread may call ----

void TuControlBase::SetLeft(float L) {
    if (L == FLeft) return;
    FLeft = L;
    ApplyPosition();
}

void TuControlBase::SetTop(float T) {
    if (T == FTop) return;
    FTop = T;
    ApplyPosition();
}

// Changes both coordinates before applying them, so one move and one pass over the fractions
// replace the two that SetLeft and SetTop would cause.
void TuControlBase::SetLeftTop(float L, float T) {
    if (L == FLeft && T == FTop) return;
    FLeft = L;
    FTop = T;
    ApplyPosition();
}

// Unlike SetLeft, this defers the whole of ApplyPosition when called off the main thread, so the
// fractions and the parent's repaint wait for the message too. FLeft itself changes immediately.
void TuControlBase::SetLeftSlow(float L) {
    if (L == FLeft) return;
    FLeft = L;
    if (IsMainThread())
        ApplyPosition();
    else
        PostGeometry(idApplyPosition);
}

void TuControlBase::SetTopSlow(float T) {
    if (T == FTop) return;
    TuControlBase* p = LiveParent();
    // A bounded control cannot rise into the caption: with a caption of 24, a request for 10
    // stores 24. The equality test above sees the requested value, not the limited one.
    FTop = (UpSideBounded && FParentIsPanel && p) ? std::max(T, p->GetRealCaptionHeight()) : T;
    if (IsMainThread())
        ApplyPosition();
    else
        PostGeometry(idApplyPosition);
}

// Moves without an equality test and without repainting the parent. AQueued forces the message
// route even on the main thread, and ANotify reports ncMoved once the pixels and fractions are
// both up to date.
void TuControlBase::SetLeftTopFast(float L, float T, bool AQueued, bool ANotify) {
    if (IsDestroyed()) return;
    TuControlBase* p = LiveParent();
    // The lower limit of the top is 0 when the control is not bounded, so -15 becomes 0 there and
    // the caption height in a bounded control. The left is not limited.
    const float lower = (UpSideBounded && FParentIsPanel && p) ? p->GetRealCaptionHeight() : 0;
    FLeft = L;
    FTop = std::max(T, lower);
    if (IsMainThread() && !AQueued)
        ApplyGeometry();
    else
        PostGeometry(idApplyGeometry);
    CalcPcCoordinates();
    if (ANotify) Notify(ncMoved);
}

// All four fields are stored before anything is applied, so ApplyGeometry sees the complete
// rectangle and CalcPcCoordinates uses the new size together with the new position.
void TuControlBase::SetBoundsFast(float L, float T, float W, float H) {
    if (IsDestroyed()) return;
    FLeft = L;
    FTop = T;
    FWidth = W;
    FHeight = H;
    if (IsMainThread())
        ApplyGeometry();
    else
        PostGeometry(idApplyGeometry);
    CalcPcCoordinates();
    NeedCalcSizes = true;
    NeedFullRepaint = LongBoolTrue;
}

// Goes through the message queue even on the main thread, so the visual may still show the old
// rectangle when this returns.
void TuControlBase::SetBounds(const TRectF& R) {
    if (IsDestroyed()) return;
    FLeft = R.Left;
    FTop = R.Top;
    FWidth = R.Width();
    FHeight = R.Height();
    NeedCalcSizes = true;
    PostGeometry(idApplyGeometry);
    NeedFullRepaint = LongBoolTrue;
}

void TuControlBase::SetRotationAngle(float A) {
    if (A == FRotationAngle) return;
    FRotationAngle = A;
    // 0.75 is the angle SetVertical uses for an upright control, so the flag is set here as well.
    // The value is exact in binary floating point, which makes the equality test dependable.
    if (A == 0.75f) FVertical = LongBoolTrue;
    if (ControlVisual()) {
        if (IsMainThread())
            ApplyGeometry();
        else
            PostGeometry(idApplyGeometry);
    }
}

// Turns fractions into pixels and leaves the move to SetLeftTopFast. AForce is needed after a
// change of the parent's size: the fractions are then the same, but the pixels they stand for are
// not.
void TuControlBase::SetLeftTopPcFast(float L, float T, bool ANotify, bool AForce) {
    if (L == FLeftpc && T == FToppc && !AForce) return;
    TuControlBase* p = LiveParent();
    if (!p) return; // fractions have no meaning without a parent
    FLeftpc = L;
    FToppc = T;
    const float B = p->FBorderWidth, PW = p->FWidth, PH = p->GetHeight(), z = FZoomScale;
    // With PW 204, B 2, w 50 and z 2, a fraction of 0.5 gives 2 + 0.5 * (204 - 100 - 4) = 52.
    const float x = B + L * (PW - FWidth * z - 2 * B);
    const float top = (UpSideBounded && FParentIsPanel) ? p->GetRealCaptionHeight() : B;
    // A fraction of 0 puts the control at top, and 1 puts its zoomed lower edge at PH - B, just
    // inside the parent's border.
    const float y = top + T * (PH - FHeight * z - B - top);
    SetLeftTopFast(x, y, false, ANotify);
}

void TuControlBase::SetCenterPosXYpc(float X, float Y) {
    const float l = XpcToCenterPos(X), t = YpcToCenterPos(Y);
    if (l == FLeft && t == FTop) return;
    FLeft = l;
    FTop = t;
    ApplyPosition();
}

void TuControlBase::SetCenterPosXpc(float X) {
    SetLeft(XpcToCenterPos(X));
}

void TuControlBase::SetCenterPosYpc(float Y) {
    SetTop(YpcToCenterPos(Y));
}

// ---- main-thread setters ----

void TuControlBase::SetWidth(float W) {
    if (W == FWidth) return;
    if (TuControlVisualIntf* v = ControlVisual()) {
        v->SetWidth(W);
        v->UpdateSelectorsPosition();
    }
    // Stored after the visual's resize, so the requested width stands even if that resize writes a
    // size back into the control.
    FWidth = W;
    SizeChanged();
}

void TuControlBase::SetHeight(float H) {
    if (H == FHeight) return;
    TuControlVisualIntf* v = ControlVisual();
    if (v && v->IsAlive()) {
        v->SetHeight(H);
        v->UpdateSelectorsPosition();
    }
    FHeight = H;
    SizeChanged();
}

// Common end of SetWidth and SetHeight. It must run after the field is stored, because the
// fractions are computed from the new size.
void TuControlBase::SizeChanged() {
    CalcPcCoordinates();
    WalkAutoSizePanels();
    ReorganizeParent();
    uPaintParent();
    NeedCalcSizes = true;
    NeedFullRepaint = LongBoolTrue;
}

// Leaves out SizeChanged: fractions, auto-sizing panels and the parent's arrangement are not
// updated, so a caller that relies on them must refresh them itself.
void TuControlBase::SetHeightFast(float H) {
    if (H == FHeight) return;
    TuControlVisualIntf* v = ControlVisual();
    if (v && v->IsAlive()) v->SetHeight(H);
    FHeight = H;
    NeedCalcSizes = true;
    NeedFullRepaint = LongBoolTrue;
}

// Places the control by a fraction of the free room between the borders. If the pixel position
// changes, SetLeft leads to CalcPcCoordinates, which computes FLeftpc again from the result.
void TuControlBase::SetLeftpc(float L) {
    TuControlBase* p = LiveParent();
    if (!p) return;
    FLeftpc = L;
    const float B = p->FBorderWidth;
    SetLeft(B + L * (p->FWidth - FWidth * FZoomScale - 2 * B));
}

void TuControlBase::SetToppc(float T) {
    TuControlBase* p = LiveParent();
    if (!p) return;
    FToppc = T;
    const float B = p->FBorderWidth;
    const float c = (UpSideBounded && FParentIsPanel) ? p->GetRealCaptionHeight() : 0;
    SetTop(B + c + T * (p->GetHeight() - FHeight * FZoomScale - 2 * B - c));
}

// The fraction refers to the parent's whole width, borders included: 0.25 of 400 gives 100.
void TuControlBase::SetWidthpc(float W) {
    TuControlBase* p = LiveParent();
    if (!p) return;
    FWidthpc = W;
    SetWidth(W * p->FWidth);
}

void TuControlBase::SetHeightpc(float H) {
    TuControlBase* p = LiveParent();
    if (!p) return;
    FHeightpc = H;
    SetHeight(H * p->GetHeight());
}

// Keeps the fraction even when the pixel width comes out unchanged. SizeChanged is not called, so
// neither the panels nor the parent react.
void TuControlBase::SetWidthpcFast(float W) {
    TuControlBase* p = LiveParent();
    if (!p) return;
    FWidthpc = W;
    const float a = W * p->FWidth;
    if (a == FWidth) return;
    if (TuControlVisualIntf* v = ControlVisual()) v->SetWidth(a);
    FWidth = a;
    NeedCalcSizes = true;
    NeedFullRepaint = LongBoolTrue;
}

void TuControlBase::SetHeightpcFast(float H) {
    TuControlBase* p = LiveParent();
    if (!p) return;
    FHeightpc = H;
    const float a = H * p->GetHeight();
    if (a == FHeight) return;
    TuControlVisualIntf* v = ControlVisual();
    if (v && v->IsAlive()) v->SetHeight(a);
    FHeight = a;
    NeedCalcSizes = true;
    NeedFullRepaint = LongBoolTrue;
}

// ---- zoom, alignment, rotation ----

void TuControlBase::SetZoomScale(float S) {
    if (S == FZoomScale) return;
    FZoomScale = S;
    // Half the scale is kept because the centre formulas need half of the zoomed size. It must
    // change together with FZoomScale.
    FZoomScaleS2 = S / 2;
    uPaintParent();
    NeedCalcSizes = true;
    // Runs before the test for a visual, so a control that follows its client area is resized in
    // the model even when nothing displays it.
    ApplyZoomScale();
    TuControlVisualIntf* v = ControlVisual();
    if (!v) return;
    v->SetScale(S);
    v->UpdateSelectorsPosition();
    if (IsPanel()) {
        if (GetAutoSize()) AutoResize();
        if (GetAutoReorganization()) doReorganize();
    }
    WalkAutoSizePanels();
    ReorganizeParent();
    // SetAlign overwrites FAlign, so the value is saved first. Passing through None shows the
    // visual a change of alignment before the saved one returns.
    const TAlignLayout a = FAlign;
    SetAlign(TAlignLayout::None);
    SetAlign(a);
}

void TuControlBase::ResetScale(bool) {
    SetZoomScale(1);
    // SetZoomScale returns early when the scale is already 1, so the sizes are marked for
    // recalculation here in either case.
    NeedCalcSizes = true;
}

// Makes a control with AdjustClientSize fill its parent, or the owning form when it has no live
// parent. Dividing by the zoom cancels the later scaling: for a parent 800 wide with zoom 1, a
// zoom of 2 gives a width of 400, which covers 800 once scaled.
void TuControlBase::ApplyZoomScale() {
    if (!AdjustClientSize) return;
    FLeft = 0;
    FTop = 0;
    const float z = FZoomScale;
    if (z == 0) return;
    if (TuControlBase* p = LiveParent()) {
        SetWidth(p->FWidth / z / p->FZoomScale);
        SetHeight(p->GetHeight() / z / p->FZoomScale);
    } else if (auto* form = CachedCast<TuFormBase>(Owner())) {
        SetWidth(form->GetClientWidth() / z);
        SetHeight(form->GetClientHeight() / z);
    }
}

// Zooming by the visual's own factor belongs to its pointer handling; the
// model has nothing to do without a visual.
void TuControlBase::DoZoomPlusTouch() {
    TuControlVisualIntf* v = ControlVisual();
    if (v && v->IsAlive() && CanZoom) v->ZoomStep(true);
}
void TuControlBase::DoZoomMoinsTouch() {
    TuControlVisualIntf* v = ControlVisual();
    if (v && v->IsAlive() && CanZoom) v->ZoomStep(false);
}

// Has no equality test, so setting the current alignment again still reaches the visual.
void TuControlBase::SetAlign(TAlignLayout A) {
    if (TuControlVisualIntf* v = ControlVisual()) v->SetAlign(A);
    FAlign = A;
    CalcPcCoordinates();
}

// Turning the flag off resets the angle to 0. A control that is not vertical keeps an angle such
// as 0.25, because asking for the current state returns at once.
void TuControlBase::SetVertical(bool V) {
    if (V == (FVertical != 0)) return;
    const float want = V ? 0.75f : 0.0f;
    if (FRotationAngle != want) {
        FRotationAngle = want;
        if (ControlVisual()) {
            if (IsMainThread())
                ApplyGeometry();
            else
                PostGeometry(idApplyGeometry);
        }
    }
    FVertical = ToLongBool(V);
    WalkAutoSizePanels();
    ReorganizeParent();
    if (TuControlVisualIntf* v = ControlVisual()) v->UpdateSelectorsPosition();
}

// ---- centre positions ----

float TuControlBase::GetCenterPosX() const {
    return FLeft + FWidth * FZoomScaleS2;
}

float TuControlBase::GetCenterPosY() const {
    return FTop + GetHeight() * FZoomScaleS2;
}

void TuControlBase::SetCenterPosX(float X) {
    SetLeft(X - FWidth * FZoomScaleS2);
}

void TuControlBase::SetCenterPosY(float Y) {
    SetTop(Y - GetHeight() * FZoomScaleS2);
}

float TuControlBase::GetCenterPosXpc() const {
    TuControlBase* p = LiveParent();
    if (!p || p->FWidth <= 0) return 0;
    return (FLeft + FWidth * FZoomScaleS2) / p->FWidth;
}

// Measures the centre in the room below a panel's caption. With a top of 70, caption 20, height
// 100, zoom 1 and parent height 220, the result is (50 + 50) / 200 = 0.5.
float TuControlBase::GetCenterPosYpc() const {
    TuControlBase* p = LiveParent();
    if (!p) return 0;
    const float c = FParentIsPanel ? p->GetRealCaptionHeight() : 0;
    const float room = p->GetHeight() - c;
    if (room <= 0) return 0;
    return ((FTop - c) + GetHeight() * FZoomScaleS2) / room;
}

// Returns the left edge that puts the centre at fraction X between the borders. Without a parent
// it returns the current left, so SetCenterPosXpc ends in SetLeft's equality test and changes
// nothing.
float TuControlBase::XpcToCenterPos(float X) const {
    TuControlBase* p = LiveParent();
    if (!p) return FLeft;
    const float B = p->FBorderWidth;
    return B + X * (p->FWidth - 2 * B) - FWidth * FZoomScaleS2;
}

float TuControlBase::YpcToCenterPos(float Y) const {
    TuControlBase* p = LiveParent();
    if (!p) return FTop;
    const float c = FParentIsPanel ? p->GetRealCaptionHeight() : 0;
    return c + Y * (p->GetHeight() - c) - GetHeight() * FZoomScaleS2;
}

// ---- working-area conversions ----

TPointF TuControlBase::PointPCToPix(const TPointF& P) const {
    const float b = FBorderWidth, c = GetRealCaptionHeight();
    return {b + P.X * GetWorkingWidth(), c + b + P.Y * GetWorkingHeight()};
}

TPointF TuControlBase::PointPixToPC(const TPointF& P) const {
    const float b = FBorderWidth, c = GetRealCaptionHeight();
    const float ww = GetWorkingWidth(), wh = GetWorkingHeight();
    // An empty working area cannot be divided by, so that axis yields 1, the value
    // CalcPcCoordinates uses for zero room.
    return {ww > 0 ? (P.X - b) / ww : 1, wh > 0 ? (P.Y - c - b) / wh : 1};
}

TPoint3DF TuControlBase::PointPCToPix3D(const TPoint3DF& P) const {
    const TPointF r = PointPCToPix(TPointF(P.X, P.Y));
    // The depth is fixed at 0.5 and the incoming Z is ignored, as it is in PointPixToPC3D.
    return {r.X, r.Y, 0.5f};
}

TPoint3DF TuControlBase::PointPixToPC3D(const TPoint3DF& P) const {
    const TPointF r = PointPixToPC(TPointF(P.X, P.Y));
    return {r.X, r.Y, 0.5f};
}

TRectF TuControlBase::RectPCToAbsolute(const TRectF& R) const {
    const float b = FBorderWidth, c = GetRealCaptionHeight();
    const float ww = GetWorkingWidth(), wh = GetWorkingHeight();
    return {b + R.Left * ww, c + b + R.Top * wh, b + R.Right * ww, c + b + R.Bottom * wh};
}

// Scales a length by the shorter side, so it fits in both directions: 0.1 of a 300 by 200 area is
// 20. No border or caption offset applies to lengths.
float TuControlBase::ValuePCToAbsolute(float S) const {
    return S * std::min(GetWorkingWidth(), GetWorkingHeight());
}

float TuControlBase::HorizValuePCToAbsolute(float S) const {
    return S * GetWorkingWidth();
}

float TuControlBase::VertValuePCToAbsolute(float S) const {
    return S * GetWorkingHeight();
}

} // namespace tarvo
