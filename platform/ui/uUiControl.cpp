#include "platform/ui/uUiControl.h"
#include "core/base/uBasicUtils.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/log/uMainThread.h"
#include "core/model/uGlobals.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiBlend.h"
#include "platform/ui/uUiForm.h"
#include "platform/ui/uUiPrivate.h"

namespace tarvo {

// The image a buffered node paints into, and the canvas that draws on it
// (kept, with its font and text caches, for the next redraw). What a paint
// of an unchanged node reads comes first, in one fetch.
struct alignas(64) TControl::TPaintBuffer {
    TPicture Picture;
    bool Dirty = true;
    // The node asked for a repaint before its last paint as well (and this
    // time, FChanged): a node that keeps changing paints in place of its
    // picture.
    bool ChangedBefore = false;
    // Its last paint drew nothing beyond the picture and cleared nothing, so
    // that it may paint in place of it.
    bool StaysInside = false;
    qreal ScaleX = 1, ScaleY = 1; // of the target when the image was made
    QImage Image;
    TCanvas Canvas;
    ~TPaintBuffer() { Picture.Settle(); }
};

TControl::TControl() = default;

TControl::~TControl() {
    FAlive.reset();
    FDestroying = true;
    // Children first, so that each one detaches from a parent that still exists.
    while (!FChildren.empty())
        delete FChildren.back();
    if (FForm) FForm->NodeRemoved(this);
    if (FParent) {
        auto& sib = FParent->FChildren;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
        // A parent that is going away itself needs no realignment.
        if (FVisible && !FParent->FDestroying) FParent->ChildrenChanged();
    }
}

void TControl::AttachForm(TForm* F) {
    if (FForm == F) return;
    if (FForm) FForm->NodeRemoved(this);
    FForm = F;
    for (auto* c : FChildren)
        c->AttachForm(F);
}

void TControl::SetParent(TControl* AParent) {
    if (AParent == FParent || AParent == this) return;
    if (FParent) RemoveFromParent();
    if (!AParent) return;
    FParent = AParent;
    AParent->FChildren.push_back(this);
    AttachForm(AParent->FForm);
    AParent->ChildrenChanged();
}

void TControl::RemoveFromParent() {
    if (!FParent) return;
    Repaint();
    TControl* p = FParent;
    auto& sib = p->FChildren;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    FParent = nullptr;
    AttachForm(nullptr);
    p->ChildrenChanged();
}

int32_t TControl::Index() const {
    if (!FParent) return -1;
    auto& sib = FParent->FChildren;
    return int32_t(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void TControl::SetIndex(int32_t I) {
    if (!FParent) return;
    auto& sib = FParent->FChildren;
    I = std::clamp<int32_t>(I, 0, int32_t(sib.size()) - 1);
    int32_t cur = Index();
    if (cur == I) return;
    sib.erase(sib.begin() + cur);
    sib.insert(sib.begin() + I, this);
    FParent->ChildrenChanged();
}

void TControl::BringToFront() {
    if (FParent) SetIndex(int32_t(FParent->FChildren.size()) - 1);
}

void TControl::SendToBack() {
    SetIndex(0);
}

TForm* TControl::Form() const {
    return FForm;
}

void TControl::ChildrenChanged() {
    Realign();
    Repaint();
}

// --- geometry ---

void TControl::SetPosition(const TPointF& P) {
    if (P == FPosition) return;
    InvalidateOwnArea();
    FPosition = P;
    InvalidateOwnArea();
}

void TControl::SetSize(float W, float H) {
    W = std::max(0.0f, W), H = std::max(0.0f, H);
    if (W == FWidth && H == FHeight) return;
    InvalidateOwnArea();
    FWidth = W, FHeight = H;
    SizeChanged();
}

void TControl::SetBounds(float X, float Y, float W, float H) {
    SetPosition({X, Y});
    SetSize(W, H);
}

void TControl::SizeChanged() {
    UiApplication::Guard([&] { Resize(); });
    Realign();
    if (FParent && FAlign != TAlignLayout::None) FParent->Realign();
    InvalidateOwnArea();
}

void TControl::SetScale(const TPointF& S) {
    if (S == FScale) return;
    InvalidateOwnArea();
    FScale = S;
    if (FParent && FAlign != TAlignLayout::None) FParent->Realign();
    InvalidateOwnArea();
}

void TControl::SetRotationAngle(float A) {
    if (A == FRotationAngle) return;
    InvalidateOwnArea();
    FRotationAngle = A;
    InvalidateOwnArea();
}

void TControl::SetRotationCenter(const TPointF& C) {
    InvalidateOwnArea();
    FRotationCenter = C;
    InvalidateOwnArea();
}

void TControl::SetPadding(const TBounds& P) {
    FPadding = P;
    Realign();
}

void TControl::SetAlign(TAlignLayout A) {
    if (A == FAlign) return;
    FAlign = A;
    if (FParent) FParent->Realign();
}

TMatrix TControl::LocalMatrix() const {
    TMatrix m = TMatrix::Scaling(FScale.X, FScale.Y);
    if (FRotationAngle != 0) {
        float cx = FRotationCenter.X * FWidth * FScale.X, cy = FRotationCenter.Y * FHeight * FScale.Y;
        m = m * TMatrix::Translation(-cx, -cy) * TMatrix::Rotation(FRotationAngle) *
            TMatrix::Translation(cx, cy);
    }
    return m * TMatrix::Translation(FPosition.X, FPosition.Y);
}

TMatrix TControl::AbsoluteMatrix() const {
    TMatrix m = LocalMatrix();
    for (const TControl* p = FParent; p; p = p->FParent)
        m = m * p->LocalMatrix();
    return m;
}

TRectF TControl::BoundsRect() const {
    return LocalMatrix().MapRect(LocalRect());
}
TRectF TControl::AbsoluteRect() const {
    return AbsoluteMatrix().MapRect(LocalRect());
}
TPointF TControl::LocalToAbsolute(const TPointF& P) const {
    return AbsoluteMatrix().Map(P);
}
TPointF TControl::AbsoluteToLocal(const TPointF& P) const {
    return AbsoluteMatrix().Inverse().Map(P);
}

TPointF TControl::LocalToScreen(const TPointF& P) const {
    TPointF a = LocalToAbsolute(P);
    return FForm ? FForm->ClientToScreen(a) : a;
}

TPointF TControl::AbsoluteScale() const {
    TMatrix m = AbsoluteMatrix();
    return {std::hypot(m.M11, m.M12), std::hypot(m.M21, m.M22)};
}

TPointF TControl::LocalToAbsoluteVector(const TPointF& V) const {
    TMatrix m = AbsoluteMatrix();
    m.M31 = m.M32 = 0;
    return m.Map(V);
}

TPointF TControl::AbsoluteToLocalVector(const TPointF& V) const {
    TMatrix m = AbsoluteMatrix().Inverse();
    m.M31 = m.M32 = 0;
    return m.Map(V);
}

void TControl::Realign() {
    if (UpdatingTree()) {
        FPendingRealign = true;
        return;
    }
    FPendingRealign = false;
    TRectF area{FPadding.Left, FPadding.Top, FWidth - FPadding.Right, FHeight - FPadding.Bottom};
    auto place = [](TControl* c, const TRectF& r) {
        c->SetPosition({r.Left, r.Top});
        c->SetSize(std::max(0.0f, r.Width()) / (c->FScale.X ? c->FScale.X : 1),
                   std::max(0.0f, r.Height()) / (c->FScale.Y ? c->FScale.Y : 1));
    };
    // Edges first, in child order, then every client-aligned child takes what is left.
    for (auto* c : FChildren) {
        if (!c->FVisible) continue;
        float w = c->FWidth * c->FScale.X, h = c->FHeight * c->FScale.Y;
        switch (c->FAlign) {
        case TAlignLayout::Top:
            place(c, {area.Left, area.Top, area.Right, area.Top + h}), area.Top += h;
            break;
        case TAlignLayout::Bottom:
            place(c, {area.Left, area.Bottom - h, area.Right, area.Bottom}), area.Bottom -= h;
            break;
        case TAlignLayout::Left:
            place(c, {area.Left, area.Top, area.Left + w, area.Bottom}), area.Left += w;
            break;
        case TAlignLayout::Right:
            place(c, {area.Right - w, area.Top, area.Right, area.Bottom}), area.Right -= w;
            break;
        default:
            break;
        }
    }
    for (auto* c : FChildren)
        if (c->FVisible && c->FAlign == TAlignLayout::Client) place(c, area);
}

// --- look ---

void TControl::SetOpacity(float O) {
    O = std::clamp(O, 0.0f, 1.0f);
    if (O == FOpacity) return;
    FOpacity = O;
    Repaint();
}

float TControl::AbsoluteOpacity() const {
    float o = FOpacity;
    for (const TControl* p = FParent; p; p = p->FParent)
        o *= p->FOpacity;
    return o;
}

void TControl::SetVisible(bool V) {
    if (V == FVisible) return;
    if (!V) InvalidateOwnArea();
    FVisible = V;
    if (V) InvalidateOwnArea();
    if (FParent && FAlign != TAlignLayout::None) FParent->Realign();
    if (!V && FForm) FForm->NodeHidden(this); // hidden nodes keep neither capture nor hover
}

bool TControl::ParentedVisible() const {
    for (const TControl* c = this; c; c = c->FParent)
        if (!c->FVisible) return false;
    return true;
}

void TControl::SetClipChildren(bool C) {
    if (C == FClipChildren) return;
    InvalidateOwnArea();
    FClipChildren = C;
}

void TControl::SetCursor(TCursor C) {
    FCursor = C;
}

void TControl::SetBlurSoftness(float S) {
    S = std::max(0.0f, S);
    if (S == FBlurSoftness) return;
    FBlurSoftness = S;
    InvalidateOwnArea();
}

bool TControl::IsFocused() const {
    return FForm && FForm->Focused() == this;
}

void TControl::SetFocus() {
    if (FForm) FForm->SetFocused(this);
}

// --- painting ---

bool TControl::UpdatingTree() const {
    for (const TControl* c = this; c; c = c->FParent)
        if (c->FUpdating > 0) return true;
    return false;
}

void TControl::Repaint() {
    InvalidateRect(LocalRect());
}

void TControl::InvalidateRect(const TRectF& LocalR) {
    const bool main = IsMainThread();
    if (main) FChanged = true; // the node's picture changed
    if (!FForm || !FVisible || UpdatingTree() || !main) return;
    TRectF r = AbsoluteMatrix().MapRect(LocalR);
    float margin = 2 + FBlurSoftness * 4; // antialiased edges and blur spill
    r.Inflate(margin, margin);
    FForm->InvalidateRect(r);
}

TRectF TControl::SubtreeAbsoluteBounds() const {
    TRectF r = AbsoluteRect();
    if (!FClipChildren)
        for (auto* c : FChildren)
            if (c->FVisible) r = UnionRect(r, c->SubtreeAbsoluteBounds());
    return r;
}

void TControl::InvalidateOwnArea() {
    if (!FForm || !FVisible || UpdatingTree() || !IsMainThread()) return;
    TRectF r = SubtreeAbsoluteBounds();
    float margin = 2 + FBlurSoftness * 4;
    r.Inflate(margin, margin);
    FForm->InvalidateRect(r);
}

void TControl::BeginUpdate() {
    ++FUpdating;
}

void TControl::EndUpdate() {
    if (FUpdating == 0 || --FUpdating > 0) return;
    std::vector<TControl*> pending{this};
    // Realign every node that asked while updating, parents before children.
    for (size_t i = 0; i < pending.size(); ++i) {
        TControl* c = pending[i];
        if (c->FPendingRealign && !c->UpdatingTree()) c->Realign();
        for (auto* ch : c->FChildren)
            pending.push_back(ch);
    }
    InvalidateOwnArea();
}

void TControl::PaintTree(TCanvas& Canvas, const TMatrix& ParentMatrix) {
    if (!FVisible || FOpacity <= 0) return;
    TMatrix m = LocalMatrix() * ParentMatrix;
    if (FChildren.empty() || FClipChildren) {
        // Leaves and clipped nodes outside the area being painted are skipped.
        const QRectF& dirty = Canvas.Internal()->Dirty;
        if (!dirty.isNull()) {
            TRectF r = m.MapRect(LocalRect());
            r.Inflate(2 + FBlurSoftness * 4, 2 + FBlurSoftness * 4);
            if (!ToQRect(r).intersects(dirty)) return;
        }
    }
    if (FBlurSoftness > 0)
        PaintBlurred(Canvas, m);
    else
        PaintSubtree(Canvas, m);
}

bool TControl::IsBuffered() const {
    return (BufferedCanvas || TarvoSettings.GlobalBufferedCanvas.load() != 0) && !NeverBufferedCanvas;
}

bool TControl::PaintsBuffered() const {
    return IsBuffered() && TarvoSettings.GraphicQuality.load() != 2 &&
           TarvoSettings.EnableHDGraphics.load() == 0 && AbsoluteOpacity() == 1.0f;
}

// Paints the node's own picture from its buffer, redrawing the buffer first
// when the node changed; false when the node paints directly. The image holds
// the picture in the target's pixels (the node's scale applied, M mapping the
// node to them), so that one plain copy puts it in place; a turned or sheared
// node paints directly. Leaves the painter's matrix anywhere.
bool TControl::PaintFromBuffer(TCanvas& Canvas, const TMatrix& M) {
    QPainter* target = Canvas.Internal()->Painter;
    const bool changed = FChanged;
    FChanged = false;
    if (!target || M.M12 != 0 || M.M21 != 0 || !PaintsBuffered()) {
        FPaintBuffer.reset();
        return false;
    }
    const qreal sx = M.M11, sy = M.M22;
    if (sx <= 0 || sy <= 0) return false;
    // Whole pixels: the image holds the antialiased edge of a fractional size.
    const int w = int(std::ceil(FWidth * sx - 1e-4)), h = int(std::ceil(FHeight * sy - 1e-4));
    if (w <= 0 || h <= 0) return true; // nothing to paint
    if (!FPaintBuffer) FPaintBuffer = std::make_unique<TPaintBuffer>();
    TPaintBuffer& b = *FPaintBuffer;
    if (b.Picture.Width != w || b.Picture.Height != h || b.ScaleX != sx || b.ScaleY != sy) {
        b.Picture.Settle();
        b.Image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        b.ScaleX = sx, b.ScaleY = sy;
        b.Dirty = true;
        if (b.Image.isNull()) return false; // no memory for the image
    }
    b.Dirty |= changed;
    const bool changing = changed && b.ChangedBefore && b.StaysInside;
    b.ChangedBefore = changed;
    // The picture's place: the node's, snapped to whole pixels (a scaled
    // node's image is already at the target's scale).
    const qreal dx = std::round(qreal(M.M31)), dy = std::round(qreal(M.M32));
    if (b.Dirty && changing) {
        // Changed again since the picture was drawn for the last paint: a
        // picture kept now would not outlive the next frame. The node paints
        // straight onto the target where and as its picture would lie; the
        // picture is drawn again once the node stops changing, or when such a
        // paint reached beyond it. What the node changes of the canvas stays
        // with the node, as it does when it paints into its own canvas.
        TCanvas::Impl& c = *Canvas.Internal();
        const TCanvas::Impl::TConfinement outer = c.Confinement;
        c.Confinement = {true, true, false, QRectF(dx, dy, w, h)};
        TBrush fill = Canvas.Fill;
        TStrokeBrush stroke = Canvas.Stroke;
        TFont font = Canvas.Font;
        Canvas.SetMatrix({float(sx), 0, 0, float(sy), float(dx), float(dy)});
        UiApplication::Guard([&] { Paint(Canvas); });
        b.StaysInside = !c.Confinement.Escaped;
        c.Confinement = outer;
        Canvas.Fill = std::move(fill);
        Canvas.Stroke = stroke;
        Canvas.Font = std::move(font);
        return true;
    }
    if (b.Dirty) {
        b.Picture.Settle();
        b.Image.fill(Qt::transparent);
        QPainter p(&b.Image);
        p.setRenderHints(target->renderHints());
        AttachPainter(b.Canvas, &p);
        TCanvas::Impl::TConfinement& c = b.Canvas.Internal()->Confinement;
        c = {true, false, false, QRectF(0, 0, w, h)};
        b.Canvas.Fill = Canvas.Fill;
        b.Canvas.Stroke = Canvas.Stroke;
        b.Canvas.Font = Canvas.Font;
        b.Canvas.SetMatrix(TMatrix::Scaling(float(sx), float(sy)));
        UiApplication::Guard([&] { Paint(b.Canvas); });
        b.StaysInside = !c.Escaped;
        c = {};
        DetachPainter(b.Canvas);
        b.Picture.Take(b.Image);
        b.Dirty = false;
        ++FBufferRedraws;
    }
    // Queued to be laid over the window's pixels directly where it can, else
    // drawn by the painter (without smoothing it copies rows).
    if (target->opacity() != 1) target->setOpacity(1); // each canvas call sets its own
    TPictureQueue& queue = Canvas.Internal()->Pending;
    if (queue.Add(*target, b.Picture, int(dx), int(dy))) return true;
    queue.Flush();
    const bool smooth = target->testRenderHint(QPainter::SmoothPixmapTransform);
    if (smooth) target->setRenderHint(QPainter::SmoothPixmapTransform, false);
    target->setWorldTransform(QTransform::fromTranslate(dx, dy));
    target->drawImage(QPointF(0, 0), b.Image);
    if (smooth) target->setRenderHint(QPainter::SmoothPixmapTransform, true);
    return true;
}

void TControl::PaintSubtree(TCanvas& Canvas, const TMatrix& M) {
    if (!PaintFromBuffer(Canvas, M)) {
        Canvas.SetMatrix(M);
        UiApplication::Guard([&] { Paint(Canvas); });
    }
    if (!FChildren.empty()) {
        if (FClipChildren) {
            Canvas.SaveState();
            Canvas.SetMatrix(M);
            Canvas.IntersectClipRect(LocalRect());
        }
        // Copy: a painter must not change the child list, but a failing one may.
        std::vector<TControl*> kids = FChildren;
        for (size_t i = 0; i < kids.size(); ++i) {
            // The next node's picture lies elsewhere in memory: fetched while
            // this one paints.
            if (i + 1 < kids.size()) __builtin_prefetch(kids[i + 1]->FPaintBuffer.get());
            kids[i]->PaintTree(Canvas, M);
        }
        if (FClipChildren) Canvas.RestoreState();
    }
    Canvas.SetMatrix(M);
    UiApplication::Guard([&] { AfterPaint(Canvas); });
}

// Cheap blur: the subtree is painted, reduced and scaled up again smoothly;
// the softness sets the reduction.
void TControl::PaintBlurred(TCanvas& Canvas, const TMatrix& M) {
    QPainter* target = Canvas.Internal()->Painter;
    if (!target) return;
    float pad = FBlurSoftness * 4;
    int w = int(std::ceil(FWidth + 2 * pad)), h = int(std::ceil(FHeight + 2 * pad));
    if (w <= 0 || h <= 0) return;
    TUiBitmap layer(w, h);
    if (layer.IsEmpty()) return;
    TCanvas& lc = layer.Canvas();
    if (!lc.BeginScene()) return;
    PaintSubtree(lc, TMatrix::Translation(pad, pad));
    lc.EndScene();
    QImage& img = layer.Internal()->Image();
    float factor = 1 + 2 * FBlurSoftness;
    QSize small(std::max(1, int(w / factor)), std::max(1, int(h / factor)));
    QImage blurred = img.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                         .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .scaled(QSize(w, h), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Canvas.Internal()->Pending.Flush();
    target->save();
    target->setWorldTransform(ToQTransform(TMatrix::Translation(-pad, -pad) * M));
    target->setOpacity(1);
    target->setRenderHint(QPainter::SmoothPixmapTransform, true);
    target->drawImage(QPointF(0, 0), blurred);
    target->restore();
}

void TControl::PaintTo(TCanvas& Canvas, const TRectF& Dest) {
    if (FWidth <= 0 || FHeight <= 0) return;
    TMatrix m = TMatrix::Scaling(Dest.Width() / FWidth, Dest.Height() / FHeight) *
                TMatrix::Translation(Dest.Left, Dest.Top) * Canvas.Matrix();
    Canvas.SaveState();
    if (FBlurSoftness > 0)
        PaintBlurred(Canvas, m);
    else
        PaintSubtree(Canvas, m);
    Canvas.RestoreState();
}

std::unique_ptr<TUiBitmap> TControl::MakeScreenshot() {
    auto bmp = std::make_unique<TUiBitmap>(int32_t(std::lround(FWidth)), int32_t(std::lround(FHeight)));
    if (bmp->IsEmpty()) return bmp;
    if (bmp->Canvas().BeginScene()) {
        bmp->Canvas().Clear(0);
        PaintTo(bmp->Canvas(), LocalRect());
        bmp->Canvas().EndScene();
    }
    return bmp;
}

// --- hit testing ---

bool TControl::PointInObjectLocal(float X, float Y) const {
    return X >= 0 && Y >= 0 && X < FWidth && Y < FHeight;
}

TControl* TControl::ObjectAtLocal(const TPointF& InParent) {
    if (!FVisible || !FEnabled) return nullptr;
    TPointF local = LocalMatrix().Inverse().Map(InParent);
    if (FClipChildren && !PointInObjectLocal(local.X, local.Y)) return nullptr;
    for (auto it = FChildren.rbegin(); it != FChildren.rend(); ++it)
        if (TControl* hit = (*it)->ObjectAtLocal(local)) return hit;
    if (FHitTest && PointInObjectLocal(local.X, local.Y)) return this;
    return nullptr;
}

TControl* TControl::ObjectAtPoint(const TPointF& AbsolutePoint) {
    TPointF inParent = FParent ? FParent->AbsoluteToLocal(AbsolutePoint) : AbsolutePoint;
    return ObjectAtLocal(inParent);
}

// --- events ---

void TControl::Paint(TCanvas&) {}
void TControl::Resize() {
    if (OnResize) OnResize(this);
}
void TControl::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}
void TControl::MouseMove(TShiftState Shift, float X, float Y) {
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}
void TControl::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}
void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}
void TControl::DoMouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
}
void TControl::DoMouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
}
void TControl::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
    if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, Handled);
}
void TControl::KeyDown(uint16_t&, char32_t&, TShiftState) {}
void TControl::KeyUp(uint16_t&, char32_t&, TShiftState) {}
void TControl::Touch(const std::vector<TTouch>&, TTouchAction) {}
void TControl::DoGesture(const TGestureEventInfo& Info, bool& Handled) {
    if (OnGesture) OnGesture(this, Info, Handled);
}
void TControl::DragEnter(const TDragObject&, const TPointF&) {}
void TControl::DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) {
    if (OnDragOver) OnDragOver(this, Data, Point, Operation);
}
void TControl::DragLeave() {
    if (OnDragLeave) OnDragLeave(this);
}
void TControl::DragDrop(const TDragObject& Data, const TPointF& Point) {
    if (OnDragDrop) OnDragDrop(this, Data, Point);
}
void TControl::DragEnd() {
    if (OnDragEnd) OnDragEnd(this);
}

void TControl::Capture() {
    if (FForm) FForm->SetCaptured(this);
}
void TControl::ReleaseCapture() {
    if (FForm && FForm->Captured() == this) FForm->SetCaptured(nullptr);
}
bool TControl::IsCaptured() const {
    return FForm && FForm->Captured() == this;
}

void TControl::BeginAutoDrag(const TUiBitmap* Image) {
    if (FForm) FForm->BeginInternalDrag(this, Image);
}

// --- rectangle ---

TRectangle::TRectangle() {
    Fill.Color = 0xFFE0E0E0;
    Stroke.Color = claBlack;
}

void TRectangle::Paint(TCanvas& Canvas) {
    float o = AbsoluteOpacity();
    TRectF r = LocalRect();
    bool stroked = Stroke.Kind != TBrushKind::None && Stroke.Thickness > 0;
    float t = Stroke.Thickness;
    bool round = XRadius > 0 && YRadius > 0 && Corners != 0;
    if (stroked && o >= 1 && Fill.Kind == TBrushKind::Solid && AlphaOf(Fill.Color) == 255 &&
        Stroke.Dash == TStrokeDash::Solid &&
        (round ? CornerType == TCornerType::Round : Stroke.Join == TStrokeJoin::Miter) && r.Width() > 2 * t &&
        r.Height() > 2 * t) {
        // Opaque fill inside a solid outline: the outline colour over the whole
        // node, the fill over what the outline leaves; two plain fills instead of
        // a fill and a stroke.
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = Stroke.Color;
        Canvas.FillRect(r, XRadius, YRadius, Corners, o, CornerType);
        r.Inflate(-t, -t);
        Canvas.Fill = Fill;
        Canvas.FillRect(r, round ? std::max(0.01f, XRadius - t) : 0, round ? std::max(0.01f, YRadius - t) : 0,
                        Corners, o, CornerType);
        return;
    }
    Canvas.Fill = Fill;
    Canvas.FillRect(r, XRadius, YRadius, Corners, o, CornerType);
    if (stroked) {
        // The stroke lies inside the node: its outer edge is the node's edge.
        float half = t / 2;
        r.Inflate(-half, -half);
        Canvas.Stroke = Stroke;
        Canvas.DrawRect(r, std::max(0.0f, XRadius - half), std::max(0.0f, YRadius - half), Corners, o,
                        CornerType);
    }
}

} // namespace tarvo
