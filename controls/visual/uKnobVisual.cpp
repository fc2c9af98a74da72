// TuKnobVisual: the geometry of the knob and its painting.
#include "controls/visual/uKnobVisual.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvo {

// The knob is measured from its current size on each call. In the side layout the centre lies as
// far from the left edge as from the top; otherwise it is centred across the width, in the height
// left over by the caption.
TuKnobVisual::TGeometry TuKnobVisual::Geometry() const {
    const TuKnob& k = *Knob;
    TGeometry g;
    const float W = k.FWidth, H = k.GetHeight(), BW = k.FBorderWidth, BW2 = k.BorderWidthx2;
    g.Side = k.CaptionHAlignment == 2 && k.ValueHAlignment == 2;
    // A hidden caption gets size 0, which also moves the stacked knob's centre to half the full
    // height.
    const float s = k.GetShowCaption() ? 1.0f : 0.0f;
    // A height of 100 without border and a factor of 1 give 100 / 4.5, rounded to 22; the stacked
    // centre is then at (100 - 22) / 2 = 39.
    g.Ch = std::nearbyint((H - BW2) * k.CaptionFontSizeFactor * s / 4.5f);
    g.Vh = std::nearbyint((H - BW2) * k.ValueFontSizeFactor / 4.5f);
    if (g.Side) {
        g.cy = H / 2;
        g.cx = g.cy;
    } else {
        g.cx = W / 2;
        g.cy = (H - g.Ch) / 2;
    }
    // L is the arc's stroke thickness. CursorWidth 0.5 with cy 39 gives 10.75, rounded to 11, and
    // without a border r is then 39 - 11 = 28. On a tiny control r stops at 0.
    g.L = std::min({std::nearbyint(k.CursorWidth * g.cy / 2 + 1), H, W});
    g.r = std::max(g.cy - BW - g.L, 0.0f);
    return g;
}

TPathData TuKnobVisual::ArcPath(float cx, float cy, float ARadius, float AStart, float ASweep) {
    TPathData p;
    // No segment spans more than 2 degrees: a sweep of 270 takes 135 of them. A zero sweep still
    // takes one, which keeps the division by n valid.
    const int32_t n = std::max(1, int32_t(std::ceil(std::fabs(ASweep) / 2)));
    for (int32_t i = 0; i <= n; ++i) {
        // Y grows downwards on the canvas, so a growing angle turns clockwise and -90 is the top.
        const float a = (AStart + ASweep * float(i) / float(n)) * std::numbers::pi_v<float> / 180;
        const TPointF pt{cx + ARadius * std::cos(a), cy + ARadius * std::sin(a)};
        if (i == 0)
            p.MoveTo(pt);
        else
            p.LineTo(pt);
    }
    return p;
}

void TuKnobVisual::PaintToCanvas(TCanvas& Canvas) {
    TuKnob& k = *Knob;
    const TGeometry g = Geometry();
    // The opening is kept symmetrical about the bottom. Ouverture 0.5 starts at -225 and sweeps
    // 270 degrees to end at 45, with its middle at -90, which is why MID_ANGLE is fixed. Ouverture
    // 0 gives a full circle.
    k.START_ANGLE = k.Ouverture * 90 - 270;
    k.SWEEP_ANGLE = 360 - 180 * k.Ouverture;
    k.MID_ANGLE = -90;
    k.UpdDisp();
    k.NeedUpdate = 0;
    k.CheckFaderPosition();
    const float op = k.FCurrentOpacity;
    const float W = TControl::Width(), H = TControl::Height();

    // Counting at least one frame keeps the index at 0 for a plain picture. With 101 frames,
    // position 0.5 shows frame 50 and position 1 the last one, 100.
    const int32_t frames = std::max(k.BackGroundBitmapFramesCount, 1);
    PaintBackGround(Canvas, k.GetBackColor(), k.UserBackGroundBitmap1,
                    int32_t(std::nearbyint(k.FFaderPosition * float(frames - 1))));
    DrawBorder(Canvas, k.GetBorderColor());

    if (k.DrawCenterCircle) {
        // The disc stays inside the arc's ring with 2 pixels to spare; where the ring leaves no
        // room the radius is 0.
        const float c = std::max((g.r - g.L - 2) * k.CircleSize, 0.0f);
        const TRectF e{std::nearbyint(g.cx - c), std::nearbyint(g.cy - c), std::nearbyint(g.cx + c),
                       std::nearbyint(g.cy + c)};
        if (k.PlainCenterCircle) {
            Canvas.Fill.Kind = TBrushKind::Solid;
            Canvas.Fill.Color = k.CircleBackgroundColor;
            Canvas.FillEllipse(e, op);
        } else {
            Canvas.Stroke.Kind = TBrushKind::Solid;
            Canvas.Stroke.Color = k.CircleBackgroundColor;
            Canvas.Stroke.Thickness = 2;
            Canvas.DrawEllipse(e, op);
        }
    }

    if (k.ShowCursor) {
        // At least one degree is kept, so the value mark does not vanish at position 0.
        const float a = std::max(k.SWEEP_ANGLE * k.FFaderPosition, 1.0f);
        const float rho = std::nearbyint(g.r);
        Canvas.Stroke.Kind = TBrushKind::Solid;
        Canvas.Stroke.Thickness = g.L;
        Canvas.Stroke.Cap = k.RoundedCursor ? TStrokeCap::Round : TStrokeCap::Flat;
        const auto arc = [&](float AStart, float ASweep, TAlphaColor ACol) {
            Canvas.Stroke.Color = ACol;
            Canvas.DrawPath(ArcPath(g.cx, g.cy, rho, AStart, ASweep), op);
        };
        if (k.DrawCursorBackground) arc(k.START_ANGLE, k.SWEEP_ANGLE, k.CursorBackgroundColor);
        // For the symmetric designs, a start of -225 and a sweep of 270 give a = 67.5 at position
        // 0.25 and an arc of -67.5 degrees from the top; at 0.5 the arc has no length.
        switch (k.KnobDesign) {
        case kdArcSymmetric:
        case kdArcSymmetricTick:
            // Below the middle the sweep is negative: the arc runs left from the top.
            arc(k.MID_ANGLE, k.START_ANGLE + a - k.MID_ANGLE, k.FaderColor);
            break;
        case kdPoint:
            // The mark is a spot 6 degrees wide, centred on the value's angle.
            arc(k.START_ANGLE + a - 3, 6, k.FaderColor);
            break;
        case kdArc:
        case kdArcTick:
            arc(k.START_ANGLE, std::min(k.SWEEP_ANGLE, a), k.FaderColor);
            break;
        default:
            break;
        }
        // This is a range test over the enum, so the order of the designs decides which of them
        // get a tick.
        if (k.KnobDesign >= kdTickOnly && k.KnobDesign <= kdArcSymmetricTick) {
            const float th = (k.START_ANGLE + a) * std::numbers::pi_v<float> / 180;
            const TPointF end{g.cx + rho * std::cos(th), g.cy + rho * std::sin(th)};
            // The tick ends on the arc and LineSize is its share of the radius: 0.25 starts it at
            // 0.75 of rho, and 1 or more at the centre.
            const float inner = k.LineSize >= 1 ? 0 : (1 - k.LineSize) * rho;
            const TPointF start{g.cx + inner * std::cos(th), g.cy + inner * std::sin(th)};
            Canvas.Stroke.Color = k.FaderColor;
            Canvas.DrawLine(start, end, op);
        }
    }

    if (k.GetShowCaption() && g.Ch > 0) {
        Canvas.Font.Size = g.Ch;
        Canvas.Font.Family = k.GetCaptionFontName();
        Canvas.Font.Style = k.GetCaptionFontStyle();
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = k.GetCaptionFontColor();
        uFillText(Canvas, {0, 0, W, H}, CaptionText(), false, op, 0, TTextAlign(k.CaptionHAlignment),
                  TTextAlign(k.CaptionVAlignment));
    }

    // With ShowValueOnClick, a press, the wheel or the mouse over the knob brings up both value
    // and symbol, even where each is switched off.
    const bool active = k.ShowValueOnClick && (MouseLeftDown || MouseWheelProcessing || k.FMouseOver);
    const std::string sy = k.ShowSymbol || active ? k.GetSymbol() : std::string();
    std::string text;
    if (!sy.empty())
        text = k.ShowValue || active ? "  " + k.TxtToDisp + "\n" + sy : sy;
    else if (k.ShowValue || active)
        text = k.TxtToDisp;
    if (!text.empty() && g.Vh > 0) {
        float bottom = H;
        // The box now has its middle at (H - Ch) / 2, the same height as the knob's centre in the
        // stacked layout.
        if (k.ValueVAlignment == 0 && (k.ShowCursor || k.DrawCenterCircle)) bottom -= g.Ch;
        Canvas.Font.Size = g.Vh;
        Canvas.Font.Style = k.GetValueFontStyle();
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = k.ValueFontColor;
        uFillText(Canvas, {0, 0, W, bottom}, text, true, op, 0, TTextAlign(k.ValueHAlignment),
                  TTextAlign(k.ValueVAlignment));
    }

    DrawMIDIlearnIcon(Canvas);
    DrawHilited(Canvas);
    DrawSelected(Canvas, false);
}

} // namespace tarvo
