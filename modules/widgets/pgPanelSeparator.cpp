// The ruler and separator modules, and the separator's panel and painting.
#include "modules/widgets/pgPanelSeparator.h"

#include <algorithm>
#include <cmath>

#include "controls/standard/uFader.h"
#include "controls/visual/uPanelVisual.h"
#include "core/model/uColors.h"
#include "modules/widgets/papgDrawRuler.h"

namespace tarvo {

namespace {

// Values other than 1 and 2 centre the text, the same fallback SeparatorLine uses, so caption and
// line agree.
TTextAlign AlignOf(int32_t A) {
    return A == 1 ? TTextAlign::Leading : A == 2 ? TTextAlign::Trailing : TTextAlign::Center;
}

// Paints in layers: background, caption, border, line, then the selection mark on top. The line's
// geometry comes from SeparatorLine, which needs the caption's measured width.
class TuSeparatorPanelVisual : public TuPanelVisual {
  public:
    explicit TuSeparatorPanelVisual(TuSeparatorPanel& APanel) : TuPanelVisual(APanel), P(&APanel) {}

    void PaintToCanvas(TCanvas& Canvas) override {
        TuSeparatorPanel& p = *P;
        PaintBackGround(Canvas, p.GetBackColor(), p.UserBackGroundBitmap1, 0);
        const float b = p.GetBorderWidth(), H = p.GetHeight(), W = p.GetWidth();
        Canvas.Font.Style = p.GetCaptionFontStyle();
        Canvas.Font.Family = p.FCaptionFontName;
        if (p.GetShowCaption()) {
            TRectF r = LocalRect();
            r.Inflate(-b, -b);
            // The text is kept within the height left inside the borders. With H 14, no border and
            // a factor of 0.5 the size is 7; a factor of 2 would give 28 and is cut to 14.
            Canvas.Font.Size = std::min(p.CaptionFontSizeFactor * H, r.Height());
            Canvas.Fill.Kind = TBrushKind::Solid;
            Canvas.Fill.Color = p.GetCaptionFontColor();
            if (Canvas.Font.Size > 0 && r.Width() > 0)
                uFillText(Canvas, r, p.GetCaption(), p.WordWrapCaption != 0, p.FCurrentOpacity, 0,
                          AlignOf(p.CaptionHAlignment), AlignOf(p.CaptionVAlignment));
        }
        DrawBorder(Canvas, p.GetBorderColor());
        if (p.DrawLine) {
            // The gap stays while the caption has a text, shown or not.
            const std::string capt = p.GetCaption();
            // Measuring the caption below needs a positive font size, which a thin panel or wide
            // border may not have left.
            if (Canvas.Font.Size <= 0) Canvas.Font.Size = std::max(1.0f, p.CaptionFontSizeFactor * H);
            // The 4 extra pixels keep the line off the text: 2 on either side of a centred
            // caption, all 4 on one side otherwise.
            const float gap = capt.empty() ? 0 : Canvas.TextWidth(capt) + 4;
            Canvas.Stroke.Kind = TBrushKind::Solid;
            Canvas.Stroke.Thickness = p.LineThickness;
            Canvas.Stroke.Color = p.LineColor;
            const float opacity = p.CaptionHAlignment == 0 ? AbsoluteOpacity() : p.FCurrentOpacity;
            for (const TSeparatorSegment& s : SeparatorLine(W, H, b, gap, p.CaptionHAlignment,
                                                            p.CaptionVAlignment, p.CaptionFontSizeFactor))
                Canvas.DrawLine({s.X1, s.Y}, {s.X2, s.Y}, opacity);
        }
        DrawSelected(Canvas, false);
    }

  private:
    // Not owned; it is the panel this visual was made for.
    TuSeparatorPanel* P;
};

} // namespace

std::vector<TSeparatorSegment> SeparatorLine(float W, float H, float B, float AGap, int32_t AHAlign,
                                             int32_t AVAlign, float ACaptionSizeFactor) {
    // For a top or bottom caption the line lies two thirds of the font size in from the border,
    // level with the text. With H 14, B 0 and a factor of 0.5, that is y 4.67 at the top and 9.33
    // at the bottom.
    const float y = AVAlign == 1   ? B + 0.666666f * ACaptionSizeFactor * H
                    : AVAlign == 2 ? H - B - 0.66666f * ACaptionSizeFactor * H
                                   : H / 2;
    // With W 160, B 0 and a gap of 40, a left caption gives one stroke from 40 to 160, a right one
    // from 0 to 120, and a centred one two strokes, 0 to 60 and 100 to 160.
    if (AHAlign == 1) return {{AGap + B, W - B, y}};
    if (AHAlign == 2) return {{B, W - B - AGap, y}};
    // Without a gap a centred line is one stroke, not two that meet in the middle.
    if (AGap <= 0) return {{B, W - B, y}};
    const float cx = W / 2;
    return {{B, cx - AGap / 2, y}, {cx + AGap / 2, W - B, y}};
}

TAlphaColor SeparatorComplementary(TAlphaColor Col) {
    float h = 0, s = 0, l = 0;
    ColorToHSL(Col, h, s, l);
    // Hue runs from 0 to 1, so adding 0.5 is half a turn, and subtracting the floor wraps it back:
    // 0.7 becomes 1.2, then 0.2. Saturation is kept, so a grey stays grey and is at most
    // lightened.
    const float hue = h + 0.5f;
    return HSLToColor(hue - std::floor(hue), s, std::max(l, 0.7f));
}

// ---- The separator panel ----

TuSeparatorPanel::TuSeparatorPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuModulePanel(AOwner, L, T, W, H) {
    CanHaveHeader = 0;
    ReportEnabledOpacity = 0;
    SetShowBorder(false);
    SetToolBarSet(TToolBarSet{});
    SetShowHeader(false);
    SetShowCaption(true);
    LineThickness = 1;
    DrawLine = ComplementaryColor = LongBoolTrue;
    CaptionHAlignment = CaptionVAlignment = 0;
    TransparentBackground = LongBoolTrue;
    CanRecord = 0;
    // Gives LineColor, which starts at 0, and the caption their first colour.
    SetQuickColor(Palette(clDataFlow));
}

void TuSeparatorPanel::TestAndCreateCtrl() {
    // Repeated calls are harmless: the visual is made once, and not at all while there is no
    // visual factory.
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuSeparatorPanelVisual(*this));
}

void TuSeparatorPanel::SetQuickColor(TAlphaColor Col) {
    // The base class goes first so that the caption colour set below is the one that stays. A line
    // colour chosen in the settings is replaced whenever the quick colour is set.
    TuModulePanel::SetQuickColor(Col);
    const TAlphaColor c = ComplementaryColor ? SeparatorComplementary(Col) : Col;
    SetCaptionFontColor(c);
    LineColor = c;
    uFullPaint();
}

void TuSeparatorPanel::CreateSettings() {
    TuModulePanel::CreateSettings();
    int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "on global color", 0);
    AddLineLongBool(t, &ComplementaryColor, "complementary color");
    t = AddSettingsTab("tab_design");
    // This flag is read when a quick colour is applied, in SetQuickColor, not while painting.
    AddLineCaption(t, "line", 0);
    AddLineLongBool(t, &DrawLine, "draw line");
    AddLineColor(t, &LineColor, "line color");
    AddLineFloat(t, &LineThickness, "line thickness", 0, "", 0, 10, 1, "%.0f");
}

// ---- The modules ----

namespace {
// L and T are outputs written on both paths, so callers may pass them uninitialised.
void PlaceOnControlPanel(TuModuleWithCtrl& M, float& L, float& T) {
    TuModuleOwner* owner = M.Patch();
    L = owner ? owner->GetControlPanelBestXPos() : 2.0f;
    T = owner ? owner->GetControlPanelBestYPos() : 2.0f;
}
void DecorationModule(TuModuleWithCtrl& M) {
    M.DontNeedProcess = true;
    M.SavedInPreset = M.HasSaveInPresetOptions = 0;
    M.FModuleBackColor = Palette(clInterfaceDesignModuleColor);
}
} // namespace

void TpgPanel_Ruler::CreateControls() {
    DecorationModule(*this);
    CreateControlLocation();
    CreateEndListControls(false, true);
    float L, T;
    PlaceOnControlPanel(*this, L, T);
    TuRulerPanel* p = TuRulerPanel::CreateRulerV(this, L, T, 30, 130);
    p->FModuleParent = this;
    panCtrl = p;
    p->SetToolBarSet(TToolBarSet{});
    p->SetShowHeader(false);
    // Zero minimums let the ruler be shrunk freely, unlike the separator, which keeps at least 5 x
    // 7.
    p->MinWidth = p->MinHeight = 0;
    p->CanRecord = 0;
    p->SetVisible(true);
}

void TpgPanel_Separator::CreateControls() {
    DecorationModule(*this);
    // Set here and not in DecorationModule, because the ruler does not switch these options off.
    HasRandomizeOption = CanRandomize = HasResetOption = CanReset = 0;
    CreateControlLocation();
    CreatePanCtrlCaption("separator");
    CreateEndListControls(false, true);
    float L, T;
    PlaceOnControlPanel(*this, L, T);
    auto* p = new TuSeparatorPanel(this, L, T, 160, 14);
    p->FModuleParent = this;
    panCtrl = p;
    p->SetToolBarSet(TToolBarSet{});
    p->SetShowHeader(false);
    p->MinWidth = 5;
    p->MinHeight = 7;
    p->SetVisible(true);
    SetControlsCaption(PanCtrlCaption ? PanCtrlCaption->EVT->GetText() : "separator");
}

} // namespace tarvo
