// The passive label and its painting: background, border, the icon square
// vertically centred at the left, then the caption.
#include "app/mainform/uCaption.h"

#include <algorithm>

#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uFaderVisual.h"

namespace tarvo {

// Built as a fader to use that family's settings and painting, then reduced to a label: not
// editable, not selectable, no value shown. The command menu replaces the 77 × 14 size with its
// own.
TuCaption::TuCaption(TuComponent* AOwner, const std::string& Capt, float L, float T)
    : TuFader(AOwner, L, T, 77, 14, Capt) {
    SetEditEnabled(false);
    SetBackColor(0);
    ShowValue = 0;
    CanBeSelected = 0;
}

void TuCaption::CreateBasicDesignSettings() {
    TuFader::CreateBasicDesignSettings();
    const int32_t t = AddSettingsTab("tab_design");
    AddLineCaption(t, "top left icon", 0);
    AddLineLongBool(t, &ShowLed, "show icon");
    AddLineColor(t, &LedColor, "icon color");
}

namespace {

class TuCaptionVisual : public TuFaderVisual {
  public:
    explicit TuCaptionVisual(TuCaption& ACaption) : TuFaderVisual(ACaption), theCaption(&ACaption) {}
    void PaintToCanvas(TCanvas& Canvas) override {
        TuCaption& c = *theCaption;
        const float H = TControl::Height(), W = TControl::Width(), bw = c.GetBorderWidth();
        PaintBackGround(Canvas, c.GetBackColor(), nullptr, 0);
        DrawBorder(Canvas, c.GetBorderColor());
        float textLeft = bw;
        if (c.ShowLed) {
            // The icon stays square and centred whatever the height.
            IconLeftRect = {bw + 1, (H - c.LedSize) / 2, bw + 1 + c.LedSize, (H + c.LedSize) / 2};
            Canvas.Fill.Kind = TBrushKind::Solid;
            Canvas.Fill.Color = c.LedColor;
            Canvas.FillRect(IconLeftRect, 2, 2, AllCorners, c.FCurrentOpacity);
            // Leaves 3 pixels after the icon. With no border and an icon of 7, the icon spans 1 to
            // 8 and the text starts at 11.
            textLeft = 4 + bw + c.LedSize;
        }
        if (c.GetShowCaption()) {
            Canvas.Fill.Kind = TBrushKind::Solid;
            Canvas.Fill.Color = c.GetCaptionFontColor();
            Canvas.Font.Family = c.GetCaptionFontName();
            Canvas.Font.Style = c.GetCaptionFontStyle();
            // The borders come off the scaled height: 14 high, factor 0.5 and border 1 give 5. The
            // floor of 1 keeps a very low caption from asking for a zero or negative font size.
            Canvas.Font.Size = std::max(1.0f, c.CaptionFontSizeFactor * H - 2 * bw);
            uFillText(Canvas, {textLeft, 0, W, H}, c.GetCaption(), false, c.FCurrentOpacity, 0,
                      TTextAlign(c.CaptionHAlignment), TTextAlign(c.CaptionVAlignment));
        }
        DrawSelected(Canvas, false);
    }
    TRectF IconLeftRect;

  private:
    TuCaption* theCaption;
};

} // namespace

void InstallCaptionVisual() {
    static bool installed = false;
    // MakeContextualMenu calls this for each menu it makes; the flag keeps a second call from
    // adding the creator again.
    if (installed) return;
    installed = true;
    AddVisualCreator([](TuControlBase& C) -> TuControlVisualIntf* {
        if (auto* c = dynamic_cast<TuCaption*>(&C)) return new TuCaptionVisual(*c);
        return nullptr;
    });
}

} // namespace tarvo
