// TuVuMeterVisual: the meter bar with its overload gradient.
#include "controls/visual/uVuMeterVisual.h"

#include <algorithm>

#include "core/model/uColors.h"

namespace tarvo {

// The solid colour is set before the peak test, so a peak of 1 or less leaves a complete plain
// fill.
void SetMeterFillGradient(TCanvas& Canvas, TAlphaColor ACol, float APeak, float APosition) {
    Canvas.Fill.Kind = TBrushKind::Solid;
    Canvas.Fill.Color = ACol;
    if (APeak <= 1) return;
    constexpr TAlphaColor Yellow = 0xFFFFFF00;
    // Gradient points are fractions of the drawn bar, not of the whole scale, hence the division
    // by APosition. If VuPos0 were 0.8, a bar at 1 would turn at about 0.8 of its length. The
    // 0.001 keeps an empty bar from dividing by zero, and the cap keeps the point inside 0 to 1.
    const float s0 = std::min(1.0f, VuPos0 / (APosition + 0.001f));
    TGradient g;
    g.StartPosition = {0, 0.5f};
    g.StopPosition = {1, 0.5f};
    // A linear peak of 2 is about +6 dB.
    if (APeak <= 2) {
        g.Points = {{ACol, 0}, {ACol, s0}, {Yellow, 1}};
    } else {
        const float s3 = std::min(1.0f, VuPos3 / (APosition + 0.001f));
        g.Points = {{ACol, 0}, {ACol, s0}, {Yellow, s3}, {Palette(clRed), 1}};
    }
    Canvas.Fill.Kind = TBrushKind::Gradient;
    Canvas.Fill.Gradient = g;
}

TuVuMeterVisual::TuVuMeterVisual(TuVuMeter& AMeter) : TuFaderVisual(AMeter), theVumeter(&AMeter) {}

void TuVuMeterVisual::PaintToCanvas(TCanvas& Canvas) {
    TuVuMeter& m = *theVumeter;
    m.RefreshText();
    const float W = TControl::Width(), H = TControl::Height(), B = m.FBorderWidth, op = m.FCurrentOpacity;
    PaintBackGround(Canvas, m.GetBackColor(), nullptr, 0);
    DrawBorder(Canvas, m.GetBorderColor());
    // The level step's published reading: the step itself may run on another thread.
    const TuVuMeter::TShown shown = m.Shown();
    // The bar stops at full width while shown.Peak, left uncapped, still picks the gradient.
    const float position = std::min(shown.Position, 1.0f);
    // At least one unit is drawn, even at silence. With W 104, B 2 and position 0.5, L is 50 and
    // the bar runs from 2 to 52.
    const float L = std::max(1.0f, (W - 2 * B) * position);
    SetMeterFillGradient(Canvas, m.FaderColor, shown.Peak, position);
    Canvas.FillRect({B, B, B + L, H - B}, m.roundBorder, m.roundBorder, AllCorners, op, CornerType);
    // Ends any gradient left by the bar, so that the caption and the level text are painted in one
    // colour.
    Canvas.Fill.Kind = TBrushKind::Solid;
    if (m.FShowCaption) {
        Canvas.Fill.Color = m.GetCaptionFontColor();
        Canvas.Font.Style = m.GetCaptionFontStyle();
        Canvas.Font.Family = m.GetCaptionFontName();
        Canvas.Font.Size = std::max(1.0f, m.CaptionFontSizeFactor * H - 2 * B);
        std::string t = m.GetCaption();
        if (m.ShowPolyOrderCaption) t += m.PolyOrderCaption;
        uFillText(Canvas, LocalRect(), t, false, op, 0, TTextAlign(m.CaptionHAlignment),
                  TTextAlign(m.CaptionVAlignment));
    }
    const std::string v = formatValueAndSymbol(Canvas);
    if (!v.empty()) {
        Canvas.Fill.Color = m.DisplayedValueFontColor;
        Canvas.Font.Style = m.GetValueFontStyle();
        Canvas.Font.Size = std::max(1.0f, m.ValueFontSizeFactor * H - 2 * B);
        Canvas.Font.Family = m.ValueFontName;
        uFillText(Canvas, LocalRect(), v, false, op, 0, TTextAlign(m.ValueHAlignment),
                  TTextAlign(m.ValueVAlignment));
    }
}

} // namespace tarvo
