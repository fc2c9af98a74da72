/*
 * Turns the canvas's drawing calls into QPainter operations, on a painter the canvas opens on its
 * bitmap or on one attached from outside. The usual path of a drawing call is to check the scene,
 * lay the pictures waiting in Pending, report the touched area through Reach, convert brush, pen
 * or path to its Qt form, and paint. Measuring needs no scene, and shares the cached font with
 * text drawing. TTextLayout keeps its own font and box, and draws through the painter of whichever
 * canvas it is given.
 */
#include "platform/ui/uUiCanvas.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPen>
#include <QPolygonF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "platform/ui/uUiPrivate.h"

namespace tarvo {

// Pixels become points at 96 dpi, where a point is 4/3 of a pixel: size 12 gives 9 points. The
// floor of 0.5 keeps a zero or negative size out of Qt, which accepts only positive point sizes.
// An empty family leaves Qt's default in place.
QFont ToQFont(const TFont& F) {
    QFont f;
    if (!F.Family.empty()) f.setFamily(ToQString(F.Family));
    // Sizes are in pixels at 96 dpi (windows and bitmaps both paint at 96 dpi).
    f.setPointSizeF(std::max(0.5, F.Size * 0.75));
    f.setBold(F.Style & fsBold);
    f.setItalic(F.Style & fsItalic);
    f.setUnderline(F.Style & fsUnderline);
    f.setStrikeOut(F.Style & fsStrikeOut);
    return f;
}

// Text layouts pass the same flags when measuring and when drawing, which is what makes the
// measured box match the drawn text.
int ToQtAlignFlags(TTextAlign H, TTextAlign V, bool WordWrap) {
    int f = 0;
    f |= H == TTextAlign::Leading    ? Qt::AlignLeft
         : H == TTextAlign::Trailing ? Qt::AlignRight
                                     : Qt::AlignHCenter;
    f |= V == TTextAlign::Leading    ? Qt::AlignTop
         : V == TTextAlign::Trailing ? Qt::AlignBottom
                                     : Qt::AlignVCenter;
    if (WordWrap) f |= Qt::TextWordWrap;
    return f;
}

// The painter is borrowed: the canvas neither begins nor ends it. EndScene ignores such a scene,
// so it lasts until DetachPainter.
void AttachPainter(TCanvas& C, QPainter* P) {
    C.Internal()->Painter = P;
    C.Internal()->InScene = true;
}

// The queue is laid while the painter is still set; the caller must detach before ending that
// painter, or the waiting pictures would come too late.
void DetachPainter(TCanvas& C) {
    C.Internal()->Pending.Flush();
    C.Internal()->Painter = nullptr;
    C.Internal()->InScene = false;
}

namespace {

// Each radius is cut to half of its own side, so opposite corners meet but never overlap: radii of
// 15 on a 40 by 20 rectangle become 15 across and 10 down. The sign of a radius is ignored, and a
// zero radius on either axis gives a plain rectangle.
QPainterPath RoundRectPath(const TRectF& R, float XR, float YR, TCorners Corners, TCornerType Type) {
    QPainterPath path;
    QRectF r = ToQRect(R);
    XR = std::min(std::fabs(XR), float(r.width()) / 2);
    YR = std::min(std::fabs(YR), float(r.height()) / 2);
    if (XR <= 0 || YR <= 0 || Corners == 0) {
        path.addRect(r);
        return path;
    }
    const qreal l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
    // Draws the edge leading up to one corner and then the corner itself. A corner that is off
    // runs straight to its sharp point; otherwise the line stops at start and a chord or a quarter
    // arc leads on to end. Qt counts angles counter-clockwise, so -90 sweeps clockwise on screen.
    auto corner = [&](bool on, QPointF start, QRectF arc, qreal startAngle, QPointF end, QPointF sharp) {
        if (!on) {
            path.lineTo(sharp);
            return;
        }
        path.lineTo(start);
        if (Type == TCornerType::Bevel)
            path.lineTo(end);
        else
            path.arcTo(arc, startAngle, -90);
    };
    // The outline runs clockwise from the top edge, just past the top left corner. The four calls
    // must keep this order, since each continues from the point where the last one ended.
    path.moveTo(l + ((Corners & crnTopLeft) ? XR : 0), t);
    corner(Corners & crnTopRight, {rr - XR, t}, QRectF(rr - 2 * XR, t, 2 * XR, 2 * YR), 90, {rr, t + YR},
           {rr, t});
    corner(Corners & crnBottomRight, {rr, b - YR}, QRectF(rr - 2 * XR, b - 2 * YR, 2 * XR, 2 * YR), 0,
           {rr - XR, b}, {rr, b});
    corner(Corners & crnBottomLeft, {l + XR, b}, QRectF(l, b - 2 * YR, 2 * XR, 2 * YR), 270, {l, b - YR},
           {l, b});
    corner(Corners & crnTopLeft, {l, t + YR}, QRectF(l, t, 2 * XR, 2 * YR), 180, {l + XR, t}, {l, t});
    path.closeSubpath();
    return path;
}

// The end point sits in a different field per kind: P1 for a move or line, P2 for a quadratic
// curve, P3 for a cubic one, with the control points before it.
QPainterPath ToQPath(const TPathData& P) {
    QPainterPath path;
    for (auto& op : P.Ops()) {
        switch (op.Kind) {
        case 'M':
            path.moveTo(op.P1.X, op.P1.Y);
            break;
        case 'L':
            path.lineTo(op.P1.X, op.P1.Y);
            break;
        case 'C':
            path.cubicTo(op.P1.X, op.P1.Y, op.P2.X, op.P2.Y, op.P3.X, op.P3.Y);
            break;
        case 'Q':
            path.quadTo(op.P1.X, op.P1.Y, op.P2.X, op.P2.Y);
            break;
        case 'Z':
            path.closeSubpath();
            break;
        }
    }
    return path;
}

// The brush of a fill over Bounds: a gradient's line runs between fractions
// of the bounds.
QBrush FillBrush(const TBrush& B, const QRectF& Bounds) {
    // A gradient without points has nothing to interpolate, so it falls back to the flat colour.
    // Kind None is not handled here: the fill methods return before they ask for a brush.
    if (B.Kind != TBrushKind::Gradient || B.Gradient.Points.empty()) return QBrush(ToQColor(B.Color));
    const TGradient& g = B.Gradient;
    // Maps a fraction to a place in the bounds: with left 10 and width 200, an X of 0.5 lands at
    // 110.
    auto at = [&](const TPointF& F) {
        return QPointF(Bounds.left() + F.X * Bounds.width(), Bounds.top() + F.Y * Bounds.height());
    };
    QLinearGradient lg(at(g.StartPosition), at(g.StopPosition));
    QGradientStops stops;
    for (const auto& pt : g.Points)
        stops.append({std::clamp(qreal(pt.Offset), 0.0, 1.0), ToQColor(pt.Color)});
    // Stops in offset order; equal offsets keep their given order (a hard edge).
    std::stable_sort(stops.begin(), stops.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    lg.setStops(stops);
    lg.setSpread(QGradient::PadSpread);
    return QBrush(lg);
}

// Qt::NoPen is the answer for "nothing to stroke", and the stroking methods test for it. Zero
// thickness has to be caught here, because Qt draws a pen of width 0 as a one-pixel line at any
// scale.
QPen ToQPen(const TStrokeBrush& S) {
    if (S.Kind == TBrushKind::None || S.Thickness <= 0) return QPen(Qt::NoPen);
    QPen pen(ToQColor(S.Color), S.Thickness);
    pen.setJoinStyle(S.Join == TStrokeJoin::Round   ? Qt::RoundJoin
                     : S.Join == TStrokeJoin::Bevel ? Qt::BevelJoin
                                                    : Qt::MiterJoin);
    pen.setCapStyle(S.Cap == TStrokeCap::Round    ? Qt::RoundCap
                    : S.Cap == TStrokeCap::Square ? Qt::SquareCap
                                                  : Qt::FlatCap);
    // Qt measures dash patterns in pen widths, so dashes and gaps grow with the thickness.
    switch (S.Dash) {
    case TStrokeDash::Solid:
        pen.setStyle(Qt::SolidLine);
        break;
    case TStrokeDash::Dash:
        pen.setStyle(Qt::DashLine);
        break;
    case TStrokeDash::Dot:
        pen.setStyle(Qt::DotLine);
        break;
    case TStrokeDash::DashDot:
        pen.setStyle(Qt::DashDotLine);
        break;
    case TStrokeDash::DashDotDot:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    }
    return pen;
}

} // namespace

TCanvas::TCanvas() : FImpl(std::make_unique<Impl>()) {}

// A scene still open on the canvas's own painter is closed as EndScene would do it, queue first.
// An attached painter is left to its owner.
TCanvas::~TCanvas() {
    if (FImpl->OwnPainter.isActive()) FImpl->Pending.Flush(), FImpl->OwnPainter.end();
}

bool TCanvas::BeginScene() {
    // InScene is also set while an outside painter is attached, so a scene cannot be opened on top
    // of that one either.
    if (FImpl->InScene || !FImpl->Target || FImpl->Target->IsEmpty()) return false;
    if (!FImpl->OwnPainter.begin(&FImpl->Target->Internal()->Image())) return false;
    // Hints belong to the painter's session and are set anew for each scene. PaintImage relies on
    // smooth scaling being on by default and turns it back on after itself.
    FImpl->OwnPainter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                                     QPainter::SmoothPixmapTransform);
    FImpl->Painter = &FImpl->OwnPainter;
    FImpl->InScene = true;
    return true;
}

void TCanvas::EndScene() {
    // Only a scene on OwnPainter is ended here; for an attached painter the call does nothing.
    if (!FImpl->InScene || FImpl->Painter != &FImpl->OwnPainter) return;
    FImpl->Pending.Flush();
    FImpl->OwnPainter.end();
    FImpl->Painter = nullptr;
    FImpl->InScene = false;
}

bool TCanvas::InScene() const {
    return FImpl->InScene && FImpl->Painter;
}

// Opens a drawing method: declares p, returns from the method outside a scene, and lays the
// waiting pictures so that the new drawing lands on top of them. The bare return limits it to void
// methods, and the caller's semicolon completes the last statement.
#define TARVO_PAINTER                                                                                        \
    QPainter* p = FImpl->Painter;                                                                            \
    if (!p || !FImpl->InScene) return;                                                                       \
    FImpl->Pending.Flush()

namespace {
// A confined paint that clears is never laid in place: on the target it
// would clear what lies under the picture.
bool ClearsInPlace(TCanvas::Impl& I) {
    // Escaped is noted for any confined paint, but the clear is skipped only when painting in
    // place; otherwise the callers go on and clear.
    if (I.Confinement.Confined) I.Confinement.Escaped = true;
    return I.Confinement.InPlace;
}
} // namespace

void TCanvas::Clear(TAlphaColor Color) {
    TARVO_PAINTER;
    if (ClearsInPlace(*FImpl)) return;
    // The matrix and clip in force could leave parts of the target untouched, so both are dropped
    // for the fill and brought back by restore.
    p->save();
    p->resetTransform();
    p->setClipping(false);
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->fillRect(QRect(0, 0, p->device()->width(), p->device()->height()), ToQColor(Color));
    p->restore();
}

void TCanvas::ClearRect(const TRectF& R, TAlphaColor Color) {
    TARVO_PAINTER;
    if (ClearsInPlace(*FImpl)) return;
    p->save();
    // Source mode lets a transparent colour take effect; the usual source-over would leave the
    // pixels as they were. Unlike Clear, this keeps the current matrix and clip.
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->fillRect(ToQRect(R), ToQColor(Color));
    p->restore();
}

void TCanvas::FillRect(const TRectF& R, float XR, float YR, TCorners Corners, float Opacity,
                       TCornerType Type) {
    TARVO_PAINTER;
    if (Fill.Kind == TBrushKind::None || Opacity <= 0 || R.IsEmpty()) return;
    Reach(*FImpl, ToQRect(R), 0);
    p->setOpacity(std::min(Opacity, 1.0f));
    // A rotated or sheared rectangle does not qualify even with zero radii; it goes on to one of
    // the two branches below.
    if ((XR <= 0 || YR <= 0 || Corners == 0) && p->transform().isAffine() && !p->transform().isRotating())
        p->fillRect(ToQRect(R), FillBrush(Fill, ToQRect(R))); // plain rectangles take the fast path
    else if (Corners == AllCorners && Type == TCornerType::Round) {
        // The toolkit rasterises its own rounded rectangles faster than a path.
        p->setPen(Qt::NoPen);
        p->setBrush(FillBrush(Fill, ToQRect(R)));
        // The radii are cut to half the sides, as RoundRectPath does for the path branch.
        p->drawRoundedRect(ToQRect(R), std::min(XR, float(R.Width()) / 2),
                           std::min(YR, float(R.Height()) / 2));
        // Unlike fillRect and fillPath, which take the brush as an argument, this branch leaves it
        // set on the painter, so it is taken off again.
        p->setBrush(Qt::NoBrush);
    } else
        p->fillPath(RoundRectPath(R, XR, YR, Corners, Type), FillBrush(Fill, ToQRect(R)));
}

void TCanvas::DrawRect(const TRectF& R, float XR, float YR, TCorners Corners, float Opacity,
                       TCornerType Type) {
    TARVO_PAINTER;
    if (Opacity <= 0) return;
    QPen pen = ToQPen(Stroke);
    if (pen.style() == Qt::NoPen) return;
    // The stroke is centred on the outline, so it reaches half its thickness beyond R.
    Reach(*FImpl, ToQRect(R), Stroke.Thickness / 2);
    p->setOpacity(std::min(Opacity, 1.0f));
    const float t = Stroke.Thickness, h = t / 2;
    // The ring below stands in for the stroke only where its shape fits: round corners, or square
    // ones with a miter join, whose outer corners are sharp. R must also be larger than the
    // stroke: a width of 3 with thickness 4 would give an inner rectangle of width -1. The rest
    // goes to strokePath.
    bool round = XR > 0 && YR > 0 && Corners != 0;
    if (Stroke.Dash == TStrokeDash::Solid &&
        (round ? Type == TCornerType::Round : Stroke.Join == TStrokeJoin::Miter) && R.Width() > t &&
        R.Height() > t) {
        // A solid outline is the ring between two rounded rectangles: filling it
        // is far cheaper than stroking, and gives the same picture.
        TRectF outer = R, inner = R;
        // With thickness 4 and radius 10, a rectangle from 0 to 100 gets an outer edge from -2 to
        // 102 with radius 12 and an inner one from 2 to 98 with radius 8.
        outer.Inflate(h, h);
        inner.Inflate(-h, -h);
        QPainterPath ring = RoundRectPath(outer, round ? XR + h : 0, round ? YR + h : 0, Corners, Type);
        // The inner radius stops at 0. RoundRectPath drops the sign, so radius 1 less half a
        // thickness of 2 would otherwise come back as a rounding of 1 instead of a sharp corner.
        ring.addPath(RoundRectPath(inner, round ? std::max(0.0f, XR - h) : 0,
                                   round ? std::max(0.0f, YR - h) : 0, Corners, Type));
        // Both outlines run the same way round, so the winding rule would fill the middle too;
        // odd-even leaves it open.
        ring.setFillRule(Qt::OddEvenFill);
        p->fillPath(ring, pen.color());
        return;
    }
    p->strokePath(RoundRectPath(R, XR, YR, Corners, Type), pen);
}

void TCanvas::FillEllipse(const TRectF& R, float Opacity) {
    TARVO_PAINTER;
    if (Fill.Kind == TBrushKind::None || Opacity <= 0) return;
    Reach(*FImpl, ToQRect(R), 0);
    p->setOpacity(std::min(Opacity, 1.0f));
    p->setPen(Qt::NoPen);
    p->setBrush(FillBrush(Fill, ToQRect(R)));
    p->drawEllipse(ToQRect(R));
    p->setBrush(Qt::NoBrush);
}

void TCanvas::DrawEllipse(const TRectF& R, float Opacity) {
    TARVO_PAINTER;
    QPen pen = ToQPen(Stroke);
    if (pen.style() == Qt::NoPen || Opacity <= 0) return;
    Reach(*FImpl, ToQRect(R), Stroke.Thickness / 2);
    p->setOpacity(std::min(Opacity, 1.0f));
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    p->drawEllipse(ToQRect(R));
}

void TCanvas::DrawLine(const TPointF& A, const TPointF& B, float Opacity) {
    TARVO_PAINTER;
    QPen pen = ToQPen(Stroke);
    if (pen.style() == Qt::NoPen || Opacity <= 0) return;
    // A line drawn leftwards or upwards spans a rectangle of negative size; normalized turns it
    // the right way round before it is reported.
    Reach(*FImpl, QRectF(QPointF(A.X, A.Y), QPointF(B.X, B.Y)).normalized(), Stroke.Thickness / 2);
    p->setOpacity(std::min(Opacity, 1.0f));
    p->setPen(pen);
    p->drawLine(QPointF(A.X, A.Y), QPointF(B.X, B.Y));
}

void TCanvas::FillPath(const TPathData& P, float Opacity) {
    TARVO_PAINTER;
    if (Fill.Kind == TBrushKind::None || Opacity <= 0) return;
    p->setOpacity(std::min(Opacity, 1.0f));
    QPainterPath path = ToQPath(P);
    Reach(*FImpl, path.boundingRect(), 0);
    // A gradient runs over the bounding box of the path, not over the whole target.
    p->fillPath(path, FillBrush(Fill, path.boundingRect()));
}

void TCanvas::DrawPath(const TPathData& P, float Opacity) {
    TARVO_PAINTER;
    QPen pen = ToQPen(Stroke);
    if (pen.style() == Qt::NoPen || Opacity <= 0) return;
    p->setOpacity(std::min(Opacity, 1.0f));
    const QPainterPath path = ToQPath(P);
    Reach(*FImpl, path.boundingRect(), 2 * Stroke.Thickness); // miter joins reach furthest
    p->strokePath(path, pen);
}

void TCanvas::FillPolygon(const std::vector<TPointF>& Points, float Opacity) {
    // Needs no scene check or queue flush of its own, as FillPath does both. The first point opens
    // the path and the others extend it.
    TPathData path;
    for (size_t i = 0; i < Points.size(); ++i)
        i == 0 ? path.MoveTo(Points[i]) : path.LineTo(Points[i]);
    path.ClosePath();
    FillPath(path, Opacity);
}

namespace {
// Src of AImage into Dst, smoothed or by the nearest pixel; the painter's
// smoothing is back on after it, as everything else draws.
void PaintImage(QPainter& P, const QImage& AImage, const TRectF& Src, const TRectF& Dst, float Opacity,
                bool ASmooth) {
    P.setOpacity(std::min(Opacity, 1.0f));
    // The hint is set on each call because the wish differs per image: DrawBitmap smooths unless
    // HighSpeed is given, DrawPixelsRGBA takes the nearest pixel.
    P.setRenderHint(QPainter::SmoothPixmapTransform, ASmooth);
    P.drawImage(ToQRect(Dst), AImage, ToQRect(Src));
    P.setRenderHint(QPainter::SmoothPixmapTransform, true);
}
} // namespace

void TCanvas::DrawBitmap(const TUiBitmap& Bitmap, const TRectF& Src, const TRectF& Dst, float Opacity,
                         bool HighSpeed) {
    TARVO_PAINTER;
    if (Bitmap.IsEmpty() || Opacity <= 0 || Dst.IsEmpty()) return;
    Reach(*FImpl, ToQRect(Dst), 0);
    SettlePictures(Bitmap);
    PaintImage(*p, Bitmap.Internal()->Image(), Src, Dst, Opacity, !HighSpeed);
}

void TCanvas::DrawReadyPicture(const TUiReadyPicture& Picture, const TRectF& Dst, float Opacity) {
    TARVO_PAINTER;
    if (Picture.IsEmpty() || Opacity <= 0 || Dst.IsEmpty()) return;
    Reach(*FImpl, ToQRect(Dst), 0);
    p->setOpacity(std::min(Opacity, 1.0f));
    p->drawImage(ToQRect(Dst), Picture.Internal()->Image);
}

void TCanvas::DrawPixelsRGBA(const void* AData, int32_t AW, int32_t AH, int32_t AStride, const TRectF& Src,
                             const TRectF& Dst, float Opacity) {
    TARVO_PAINTER;
    // A row must hold four bytes per pixel, so a width of 640 needs a stride of at least 2560; a
    // larger stride allows for padded rows.
    if (!AData || AW <= 0 || AH <= 0 || AStride < AW * 4 || Opacity <= 0 || Dst.IsEmpty()) return;
    Reach(*FImpl, ToQRect(Dst), 0);
    // Wrapped, not copied: the toolkit turns the byte order while it lays
    // the pixels on the target, in the one pass it makes anyway.
    const QImage pixels(static_cast<const uchar*>(AData), AW, AH, AStride, QImage::Format_RGBA8888);
    PaintImage(*p, pixels, Src, Dst, Opacity, false);
}

namespace {
// Building a font is costly: the canvas keeps the last one.
const QFont& CachedFont(TCanvas::Impl& I, const TFont& F) {
    // FontValid covers the first use, when FontKey has not been filled yet. Only one font is kept,
    // so calls that alternate between two fonts rebuild it each time. The returned reference
    // changes content with the next different font.
    if (!I.FontValid || I.FontKey.Size != F.Size || I.FontKey.Style != F.Style ||
        I.FontKey.Family != F.Family) {
        I.FontKey = F;
        I.QtFont = ToQFont(F);
        I.FontValid = true;
    }
    return I.QtFont;
}
// Works with I.QtFont, so CachedFont must have run for the wanted font first. The key is the text
// alone: the same caption in another font replaces the entry rather than joining it.
TCanvas::Impl::TStaticEntry& CachedStaticText(TCanvas::Impl& I, const QString& Text) {
    auto it = I.StaticTexts.find(Text);
    if (it != I.StaticTexts.end() && it->second.Font == I.QtFont) return it->second;
    // The whole map is emptied on the first miss after it has grown to 8193 entries. That
    // invalidates references handed out earlier, so an entry must not be held across calls.
    if (I.StaticTexts.size() > 8192) I.StaticTexts.clear(); // bounded: captions come and go
    auto& e = I.StaticTexts[Text];
    e.Font = I.QtFont;
    e.Text = QStaticText(Text);
    e.Text.setTextFormat(Qt::PlainText);
    e.Text.setPerformanceHint(QStaticText::AggressiveCaching);
    // Preparing fixes the layout to this font; FillText reads the size before anything is drawn,
    // and without this step the size would be that of a default font.
    e.Text.prepare(QTransform(), I.QtFont);
    // The entry may be an old one taken over for a new font, whose measured ink no longer holds.
    e.HasInk = false;
    return e;
}
// Measured on first need, as FillText asks only while a confined paint has not escaped. Font
// metrics count from the baseline, static text from its top: with an ascent of 12, glyphs starting
// at -9 move to 3.
const QRectF& InkOf(TCanvas::Impl::TStaticEntry& E, const QString& Text) {
    if (!E.HasInk) {
        const QFontMetricsF fm(E.Font);
        E.Ink = fm.boundingRect(Text).translated(0, fm.ascent());
        E.HasInk = true;
    }
    return E.Ink;
}
} // namespace

void TCanvas::FillText(const TRectF& R, const std::string& Text, bool WordWrap, float Opacity, uint32_t Flags,
                       TTextAlign HAlign, TTextAlign VAlign) {
    TARVO_PAINTER;
    if (Text.empty() || Opacity <= 0 || Fill.Kind == TBrushKind::None) return;
    p->setOpacity(std::min(Opacity, 1.0f));
    p->setFont(CachedFont(*FImpl, Font));
    p->setPen(ToQColor(Fill.Color));
    p->setLayoutDirection((Flags & ftRightToLeft) ? Qt::RightToLeft : Qt::LeftToRight);
    QString text = ToQString(Text);
    if (!WordWrap && !(Flags & ftRightToLeft) && !text.contains(QLatin1Char('\n'))) {
        // One line: laid out once and kept, so that repainting the same
        // captions costs only the drawing of their glyphs.
        auto& entry = CachedStaticText(*FImpl, text);
        const QStaticText& st = entry.Text;
        QSizeF sz = st.size();
        // In a box from 0 to 100, a text 40 wide starts at 0, 60 or 30 for leading, trailing or
        // centred. A text wider than the box gets a start left of it when trailing or centred.
        qreal x = HAlign == TTextAlign::Leading    ? R.Left
                  : HAlign == TTextAlign::Trailing ? R.Right - sz.width()
                                                   : (R.Left + R.Right - sz.width()) / 2;
        qreal y = VAlign == TTextAlign::Leading    ? R.Top
                  : VAlign == TTextAlign::Trailing ? R.Bottom - sz.height()
                                                   : (R.Top + R.Bottom - sz.height()) / 2;
        // Half a pixel of excess is forgiven: in a box 100 wide, a text of 100.4 is drawn without
        // a clip and one of 100.6 is cut at the box. Fitting text thus avoids the save, clip and
        // restore.
        bool fits = sz.width() <= R.Width() + 0.5 && sz.height() <= R.Height() + 0.5;
        // Antialiasing may touch one pixel beyond the glyphs' outlines.
        if (const auto& c = FImpl->Confinement; c.Confined && !c.Escaped)
            Reach(*FImpl, fits ? InkOf(entry, text).translated(x, y) : ToQRect(R), fits ? 1 : 0);
        if (!fits) {
            p->save();
            p->setClipRect(ToQRect(R), Qt::IntersectClip);
        }
        p->drawStaticText(QPointF(x, y), st);
        if (!fits) p->restore();
        return;
    }
    // Where wrapped, right-to-left or multi-line text lands is known only once Qt has laid it out,
    // so the area is reported after drawing rather than before.
    QRectF drawn;
    p->drawText(ToQRect(R), ToQtAlignFlags(HAlign, VAlign, WordWrap), text, &drawn);
    Reach(*FImpl, drawn, 2);
}

// The side of 1e6 stands for "no limit". Line feeds still break the text when MaxWidth is 0, so
// the height covers all its lines.
TSizeF TCanvas::MeasureText(const std::string& Text, float MaxWidth) {
    QFontMetricsF fm(CachedFont(*FImpl, Font));
    QRectF box = MaxWidth > 0 ? QRectF(0, 0, MaxWidth, 1e6) : QRectF(0, 0, 1e6, 1e6);
    QRectF r = fm.boundingRect(box, Qt::AlignLeft | Qt::AlignTop | (MaxWidth > 0 ? Qt::TextWordWrap : 0),
                               ToQString(Text));
    return {float(r.width()), float(r.height())};
}

std::vector<TTextLineMetric> TCanvas::MeasureLines(const std::string& Text, float MaxWidth) {
    std::vector<TTextLineMetric> lines;
    QString text = ToQString(Text);
    // Byte offset in the UTF-8 text of every UTF-16 position.
    std::vector<int32_t> byteAt(size_t(text.size()) + 1, 0);
    // For an "a", an "é" and one character outside the basic plane, which take 1, 2 and 4 bytes,
    // the table becomes 0, 1, 3, 3, 7. The extra last entry gives the end of the text.
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        int32_t n = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            byteAt[size_t(i) + 1] = byteAt[size_t(i)]; // the pair's bytes count at its end
            byteAt[size_t(i) + 2] = byteAt[size_t(i)] + 4;
            ++i;
            continue;
        }
        byteAt[size_t(i) + 1] = byteAt[size_t(i)] + n;
    }
    // Line feeds break lines in a layout as line separators (same length, so positions hold).
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, CachedFont(*FImpl, Font));
    QTextOption opt;
    opt.setWrapMode(MaxWidth > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(opt);
    layout.beginLayout();
    qreal y = 0;
    // The width must be set before the next createLine, because it decides how much text this line
    // takes and so where the next one starts. An invalid line means the text is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(MaxWidth > 0 ? MaxWidth : 1e6); // unwrapped lines end only at line feeds
        line.setPosition(QPointF(0, y));
        y += line.height();
        TTextLineMetric m;
        // Positions in the layout count UTF-16 units; the table turns both ends into bytes. A line
        // from unit 1 to 2 holding "é" after an "a" gets Start 1 and Length 2.
        int from = line.textStart(), to = from + line.textLength();
        m.Start = byteAt[size_t(from)];
        m.Length = byteAt[size_t(to)] - m.Start;
        // The right edge is that of the text itself, not the width it was wrapped to.
        m.Rect = {0, float(line.y()), float(line.naturalTextWidth()), float(line.y() + line.height())};
        lines.push_back(m);
    }
    layout.endLayout();
    return lines;
}

// This is the advance, the distance to where a following text would start, which can differ from
// the width of the box MeasureText returns.
float TCanvas::TextWidth(const std::string& Text) {
    return float(QFontMetricsF(CachedFont(*FImpl, Font)).horizontalAdvance(ToQString(Text)));
}

float TCanvas::TextHeight(const std::string& Text) {
    return MeasureText(Text, 0).Height;
}

// Replaces the matrix rather than adding to it, and does nothing without a painter. The queue
// needs no flush here, since waiting pictures already hold their place in the image's pixels.
void TCanvas::SetMatrix(const TMatrix& M) {
    if (FImpl->Painter) FImpl->Painter->setWorldTransform(ToQTransform(M));
}

TMatrix TCanvas::Matrix() const {
    return FImpl->Painter ? FromQTransform(FImpl->Painter->worldTransform()) : TMatrix{};
}

// The clip can only shrink through this call; widening it again takes a RestoreState to a state
// saved before.
void TCanvas::IntersectClipRect(const TRectF& R) {
    if (FImpl->Painter) FImpl->Painter->setClipRect(ToQRect(R), Qt::IntersectClip);
}

void TCanvas::SaveState() {
    // Saves the painter's state, such as matrix, clip and opacity. The canvas's own Fill, Stroke
    // and Font are not part of it and stay as last set after a restore.
    if (FImpl->Painter) FImpl->Painter->save();
}

void TCanvas::RestoreState() {
    if (FImpl->Painter) FImpl->Painter->restore();
}

// --- text layout ---

struct TTextLayout::Impl {
    std::string Text;
    TFont Font;
    // Practically unbounded, so leading text needs no size set. Trailing or centred text is
    // aligned within this box and would land far away unless a real size is given.
    TSizeF MaxSize{1e6f, 1e6f};
    TPointF TopLeft;
    bool WordWrap = false;
    TTextAlign H = TTextAlign::Leading, V = TTextAlign::Leading;
    TAlphaColor Color = claBlack;
    float Opacity = 1;
    int Updating = 0;
    // True while QF, QText and Box match the fields above. Setters that affect the layout clear
    // it, and Layout brings it back.
    bool Valid = false;
    QFont QF;
    QString QText;
    QRectF Box; // laid out text

    // Measures with the same area and flags that RenderLayout draws with, so TextRect tells where
    // the text will appear. It must run before QF, QText or Box is read.
    void Layout() {
        if (Valid) return;
        QF = ToQFont(Font);
        QText = ToQString(Text);
        QRectF area(TopLeft.X, TopLeft.Y, MaxSize.Width, MaxSize.Height);
        Box = QFontMetricsF(QF).boundingRect(area, ToQtAlignFlags(H, V, WordWrap), QText);
        Valid = true;
    }
};

TTextLayout::TTextLayout() : FImpl(std::make_unique<Impl>()) {}
TTextLayout::~TTextLayout() = default;
void TTextLayout::BeginUpdate() {
    ++FImpl->Updating;
}
void TTextLayout::EndUpdate() {
    if (FImpl->Updating > 0) --FImpl->Updating;
}
// Only marks the layout as stale; the work waits for the next measurement or drawing, so a run of
// setters costs one layout.
void TTextLayout::SetText(const std::string& S) {
    FImpl->Text = S, FImpl->Valid = false;
}
void TTextLayout::SetFont(const TFont& F) {
    FImpl->Font = F, FImpl->Valid = false;
}
void TTextLayout::SetMaxSize(const TSizeF& S) {
    FImpl->MaxSize = S, FImpl->Valid = false;
}
void TTextLayout::SetTopLeft(const TPointF& P) {
    FImpl->TopLeft = P, FImpl->Valid = false;
}
void TTextLayout::SetWordWrap(bool W) {
    FImpl->WordWrap = W, FImpl->Valid = false;
}
void TTextLayout::SetHorizontalAlign(TTextAlign A) {
    FImpl->H = A, FImpl->Valid = false;
}
void TTextLayout::SetVerticalAlign(TTextAlign A) {
    FImpl->V = A, FImpl->Valid = false;
}
// Colour and opacity do not move the text, so the layout stays valid.
void TTextLayout::SetColor(TAlphaColor C) {
    FImpl->Color = C;
}
void TTextLayout::SetOpacity(float O) {
    FImpl->Opacity = O;
}
const std::string& TTextLayout::Text() const {
    return FImpl->Text;
}
float TTextLayout::Width() {
    return FImpl->Layout(), float(FImpl->Box.width());
}
float TTextLayout::Height() {
    return FImpl->Layout(), float(FImpl->Box.height());
}
// In the canvas's coordinates, TopLeft included: leading text 40 wide with TopLeft at 10 runs from
// about 10 to 50.
TRectF TTextLayout::TextRect() {
    FImpl->Layout();
    auto& b = FImpl->Box;
    return {float(b.left()), float(b.top()), float(b.right()), float(b.bottom())};
}

void TTextLayout::RenderLayout(TCanvas& Canvas) {
    QPainter* p = Canvas.Internal()->Painter;
    if (!p || FImpl->Text.empty() || FImpl->Opacity <= 0) return;
    // The queue is flushed by hand, as the drawing goes past the canvas's own methods; otherwise
    // pictures queued earlier would end up over this text.
    Canvas.Internal()->Pending.Flush();
    FImpl->Layout();
    p->setOpacity(std::min(FImpl->Opacity, 1.0f));
    // Font and colour come from the layout and go straight to the painter, so the canvas's Font
    // and Fill are neither used nor changed.
    p->setFont(FImpl->QF);
    p->setPen(ToQColor(FImpl->Color));
    QRectF area(FImpl->TopLeft.X, FImpl->TopLeft.Y, FImpl->MaxSize.Width, FImpl->MaxSize.Height);
    QRectF drawn;
    p->drawText(area, ToQtAlignFlags(FImpl->H, FImpl->V, FImpl->WordWrap), FImpl->QText, &drawn);
    Reach(*Canvas.Internal(), drawn, 2);
}

} // namespace tarvo
