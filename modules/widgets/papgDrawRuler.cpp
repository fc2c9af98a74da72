// TuRulerPanel and its visual: the value-to-position rule and the painting of
// the line, the ticks and their labels.
#include "modules/widgets/papgDrawRuler.h"

#include <cmath>

#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uPanelVisual.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"

namespace tarvo {

namespace {

// Draws the ruler over the panel visual's base.
class TuRulerVisual : public TuPanelVisual {
  public:
    explicit TuRulerVisual(TuRulerPanel& ARuler) : TuPanelVisual(ARuler), Ruler(&ARuler) {}
    void PaintToCanvas(TCanvas& Canvas) override;

  private:
    void DrawTick(TCanvas& Canvas, float AValue, float APos, float AOpacity);
    TuRulerPanel* Ruler;
};

// The label of a value; a format that is not one number's (it comes from
// saved files) falls back to whole numbers.
std::string FormatValue(const std::string& AFormat, float v) {
    return FormatOneNumber(AFormat, v, "%.0f");
}

void TuRulerVisual::DrawTick(TCanvas& Canvas, float AValue, float APos, float AOpacity) {
    const TuRulerPanel& r = *Ruler;
    const float bw = r.FBorderWidth, ts = r.tickSize;
    // Short ticks start half a tick further so that all end on one side.
    const bool half = r.bigTickAtZero && AValue != 0;
    // With border 0 and tick size 4 a full tick runs from 2 to 6 and a shortened one from 4 to 6.
    const float start = bw + 2 + (half ? ts / 2 : 0), end = bw + 2 + ts;
    const float p = std::nearbyint(APos);
    if (r.isvertical)
        Canvas.DrawLine({std::nearbyint(start), p}, {std::nearbyint(end), p}, AOpacity);
    else
        Canvas.DrawLine({p, std::nearbyint(start)}, {p, std::nearbyint(end)}, AOpacity);
    if (!r.showValues) return;
    const float W = TControl::Width(), H = TControl::Height(), offset = ts + 4;
    TRectF box;
    if (r.isvertical) {
        // The label starts 4 pixels past the tick length, plus the border. Its box is 16 pixels
        // high around a vertical ruler's tick and 32 wide around a horizontal one's; boxes that
        // cross the panel's edge are adjusted.
        box = {offset + bw, APos - 8, W - bw, APos + 8};
        if (box.Top < 0)
            box.Top = 0;
        else if (box.Bottom > H)
            box.Top = H - 16;
    } else {
        box = {APos - 16, offset + bw, APos + 16, H - bw};
        if (box.Right > W)
            box.Left -= 8;
        else if (box.Left < 0)
            box.Left = 0;
    }
    uFillText(Canvas, box, FormatValue(r.formatString, AValue), false, AOpacity, 0,
              r.isvertical ? TTextAlign::Leading : TTextAlign::Center,
              r.isvertical ? TTextAlign::Center : TTextAlign::Leading);
}

void TuRulerVisual::PaintToCanvas(TCanvas& Canvas) {
    const TuRulerPanel& r = *Ruler;
    const float op = AbsoluteOpacity();
    const float W = TControl::Width(), H = TControl::Height(), bw = r.FBorderWidth, ts = r.tickSize;
    Canvas.Stroke.Kind = TBrushKind::Solid;
    Canvas.Stroke.Color = r.gridColor;
    Canvas.Stroke.Thickness = 1;
    Canvas.Fill.Kind = TBrushKind::Solid;
    Canvas.Fill.Color = r.gridColor;
    Canvas.Font.Size = r.fontSizeFactor * 16;
    Canvas.Font.Style = 0;
    // The main line runs where the ticks end, at border + 2 + tick size, so that they touch it.
    const float line = std::nearbyint(bw + 2 + ts);
    if (r.showMainLine) {
        if (r.isvertical)
            Canvas.DrawLine({line, std::nearbyint(bw + 1)}, {line, std::nearbyint(H - bw - 1)}, op);
        else
            Canvas.DrawLine({std::nearbyint(bw + 1), line}, {std::nearbyint(W - bw - 1), line}, op);
    }
    if (r.max == r.min) return; // a refused range: no scale to draw
    // The least distance between two ticks in pixels. A font factor of 0.5 gives 8 on a vertical
    // ruler and 16 on a horizontal one, where labels need more room.
    const float gap = r.fontSizeFactor * (r.isvertical ? 16 : 32);
    float last = -1;
    auto tick = [&](float v) {
        const float p = r.ValueToPosition(v);
        // A crowded tick is dropped together with its label. The distance is taken from the last
        // tick drawn, not the last one tried, so a squeezed scale thins out instead of losing a
        // whole stretch.
        if (std::fabs(p - last) <= gap) return;
        last = p;
        DrawTick(Canvas, v, p, op);
    };
    // Zero comes first, so crowding from its neighbours cannot remove it; the ticks then go
    // outwards from it on both sides.
    tick(0);
    // An increment of 0 would never advance the loops. With 12 on -84 to 12 they try one tick
    // above zero and seven below.
    if (r.increment > 0) {
        // Accumulated in single precision, as the values are.
        for (float v = r.increment; v <= r.max; v += r.increment)
            tick(v);
        for (float v = -r.increment; v >= r.min; v -= r.increment)
            tick(v);
    }
}

// The ruler's visual is found by class when it is shown.
const bool gRulerVisualAdded = [] {
    // Registered once, during static initialisation. Null is returned for a control that is not a
    // ruler.
    AddVisualCreator([](TuControlBase& C) -> TuControlVisualIntf* {
        auto* r = dynamic_cast<TuRulerPanel*>(&C);
        return r ? new TuRulerVisual(*r) : nullptr;
    });
    return true;
}();

} // namespace

TuRulerPanel::TuRulerPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuModulePanel(AOwner, L, T, W, H) {
    (void)gRulerVisualAdded;
    FShowCaption = 0;
    SetShowHeader(false);
    SetBackColor(0);
    SetOpacity(1);
    dontDrawSelected = LongBoolTrue;
    HasCaptionSettings = CanHaveHeader = HasBackgroundSettings = HasBorderSettings = CanChangeGlobalColor =
        CanRotate = 0;
    // Replaces the header's initial values of 0, so a new ruler shows its labels and main line.
    showValues = showMainLine = LongBoolTrue;
}

TuRulerPanel* TuRulerPanel::CreateRulerV(TuComponent* AOwner, float L, float T, float W, float H) {
    auto* r = new TuRulerPanel(AOwner, L, T, W, H);
    r->isvertical = LongBoolTrue;
    return r;
}

bool TuRulerPanel::SetRange(float AMin, float AMax) {
    // Just equality is refused. The settings write min and max directly and bypass this test,
    // which is why ValueToPosition and PaintToCanvas check for an empty range themselves.
    if (AMin == AMax) {
        TraceWarning("ruler: the minimum and the maximum are equal");
        return false;
    }
    min = AMin;
    max = AMax;
    uFullPaint();
    return true;
}

// On the default scale, 0 dB is (0 + 84) / 96 = 0.875 of the range, and its square is 0.766. On a
// vertical ruler 200 pixels high without border that lies 46.9 pixels from the top, with 12 at 0
// and -84 at 200.
float TuRulerPanel::ValueToPosition(float v) const {
    float r = max != min ? (v - min) / (max - min) : 0;
    // Must come before the curves: the fourth root of a negative number is not a number, and
    // squaring one would fold values under the minimum back onto the scale. Values above the
    // maximum are not limited.
    if (r < 0) r = 0;
    if (LogScale == rsLog)
        r = std::pow(r, 0.25f);
    else if (LogScale == rsExp)
        r = r * r;
    const float bw = FBorderWidth;
    // Screen y grows downwards, so the fraction is reversed to put the maximum at the top.
    if (isvertical) return (GetHeight() - 2 * bw) * (1 - r) + bw;
    return (FWidth - 2 * bw) * r + bw;
}

void TuRulerPanel::CreateSettings() {
    TuModulePanel::CreateSettings();
    const int32_t t = AddSettingsTab("tab_design");
    AddLineCaption(t, "ruler", 0);
    AddLineLongBool(t, &isvertical, "is vertical");
    AddLineFloat(t, &min, "min value", 0, "", -2147483648.0f, 2147483648.0f, -84, "%.1f");
    AddLineFloat(t, &max, "max value", 0, "", -2147483648.0f, 2147483648.0f, 12, "%.1f");
    AddLineFloat(t, &increment, "increment", 0, "", 0, 2147483648.0f, 12, "%.1f");
    // The order of the words must match TRulerScale, since the chosen index is stored directly in
    // LogScale.
    AddLineComboBox(t, &LogScale, "scale", "linear,log,exp");
    AddLineString(t, &formatString, "format");
    AddLineFloat(t, &fontSizeFactor, "font size factor", 0, "", 0, 2, 0.5f, "%.4f");
    AddLineLongBool(t, &showValues, "show values");
    AddLineColor(t, &gridColor, "tick color");
    AddLineFloat(t, &tickSize, "tick size", 0, "", 0, 20, 4, "%.1f");
    AddLineLongBool(t, &bigTickAtZero, "big tick at zero");
    AddLineLongBool(t, &showMainLine, "show main line");
    AddLineCaption(t, "border", 0);
    AddPropertySingle(t, &FBorderWidth, "BorderWidth", "border width", 1, 0, 100, 0, "pix", "%.0f");
}

} // namespace tarvo
