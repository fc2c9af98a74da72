/*
 * Paints a filter curve with round selectors on top and tells which selector lies under a point.
 * The visual reads the panel's fields at each paint, so a new selector position shows at the next
 * one. Selector positions are fractions of an area, turned into pixels at painting and at hit
 * testing. Recorded points, randomizing and resetting are passed to the owning module, because the
 * curve follows from its parameters and is not edited here.
 */
#include "modules/audio/papgDrawAudioFilter.h"

#include <cmath>

#include "core/model/uColors.h"
#include "core/model/uGeometry.h"
#include "modules/panels/papgDrawStepVisual.h"

namespace tarvo {

namespace {

// The step panel's look with the selectors drawn over the curve. Main thread.
class TuFilterPanelVisual : public TuStepPanelVisual {
  public:
    explicit TuFilterPanelVisual(TuFilterPanel& APanel) : TuStepPanelVisual(APanel), filterPanel(&APanel) {}

    // A press rejected by the touch check returns before the base class runs, so the step panel's
    // own mouse handling never sees it. MouseUp does the same for releases.
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override {
        if (TouchProtectDown()) return;
        TuStepPanelVisual::MouseDown(Button, Shift, X, Y);
    }
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override {
        if (TouchProtectUp()) return;
        TuStepPanelVisual::MouseUp(Button, Shift, X, Y);
    }
    // The order is the stacking order: selectors lie over the curve and grid but under the
    // selection mark. A minimized panel stops after its basics, and the caption goes on top of the
    // curve only when there is no header.
    void PaintToCanvas(TCanvas& Canvas) override {
        TuFilterPanel& p = *filterPanel;
        DrawBasics(Canvas);
        if (p.GetMinimized()) return;
        DrawSteps(Canvas);
        DrawGrid(Canvas);
        if (p.SelectorsEnabled) DrawSelectors(Canvas);
        DrawSelected(Canvas, false);
        if (!p.GetShowHeader()) DrawCaption(Canvas);
    }

  private:
    void DrawSelectors(TCanvas& Canvas) {
        TuFilterPanel& p = *filterPanel;
        const float size = p.SelectorsSize;
        if (p.ShowSelectorCaption) {
            Canvas.Font.Family = p.GetCaptionFontName();
            Canvas.Font.Style = p.GetCaptionFontStyle();
            Canvas.Font.Size = size * p.SelectorsFontSize;
        }
        const bool enabled = p.GetEnabled();
        for (int32_t i = 0; i < p.SelectorCount(); ++i) {
            const TFilterSelector& s = p.Selectors[size_t(i)];
            // A selector is dimmed to 0.4 when either the whole panel or the selector itself is
            // disabled; it still gets drawn.
            const float op =
                p.FCurrentOpacity * (enabled && s.enabled.load(std::memory_order_relaxed) ? 1.0f : 0.4f);
            const float x = s.X.load(std::memory_order_relaxed), y = s.Y.load(std::memory_order_relaxed);
            // The fraction gives the centre, hence the half size taken off. With a border of 2, a
            // working width of 200, x 0.5 and size 14, the left edge is 2 + 100 - 7 = 95.
            TRectF r =
                RoundRectFromXYWH(p.FBorderWidth + x * p.GetWorkingWidth() - size / 2,
                                  y * p.GetWorkingHeight() + p.GetRealCaptionHeight() - size / 2, size, size);
            // Two pixels come off each side, so a size of 14 paints a disc 10 pixels wide.
            r = {r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2};
            Canvas.Fill.Kind = TBrushKind::Solid;
            Canvas.Fill.Color = p.GetSelectorColor(i);
            Canvas.FillEllipse(r, op);
            if (p.ShowSelectorCaption && !s.caption.empty()) {
                Canvas.Fill.Color = p.SelectorsFontColor;
                uFillText(Canvas, r, s.caption, false, op, 0, TTextAlign::Center, TTextAlign::Center);
            }
        }
    }
    TuFilterPanel* filterPanel;
};

} // namespace

TuFilterPanel::TuFilterPanel(TuComponent* AOwner, float L, float T, float W, float H, int32_t ANbSelectors)
    : TuStepPanel(AOwner, L, T, W, H) {
    // With a single selector the caption stays empty and no text is painted on it. With four, the
    // loop's i - 1 yields "1" and "2" after "L" and "H".
    if (ANbSelectors > 0) {
        Selectors.resize(size_t(ANbSelectors));
        if (ANbSelectors > 1) {
            Selectors[0].caption = "L";
            Selectors[1].caption = "H";
            for (int32_t i = 2; i < ANbSelectors; ++i)
                Selectors[size_t(i)].caption = std::to_string(i - 1);
        }
        SelectorsFontSize = 0.4f;
        SelectorsFontColor = claWhite;
        SelectorsSize = 14;
        SelectorsEnabled = LongBoolTrue;
        // The other selectors start disabled and look dimmed until something sets their flag.
        Selectors[0].enabled = true;
    }
    SetStepType(sptLines);
    HorizScale = hsNormal;
    ReportEnabledOpacity = 0;
    DisplayOnly = true;
    canEdit = false;
    FullGridSize = LongBoolTrue;
    FillMode = LongBoolTrue;
    EditExtras().RecordCaptionX = "frequency";
    EditExtras().RecordCaptionY = "Q";
    SetToolBarSet(TToolBarSet{tbsLock, tbsEnable, tbsReset});
    SetShowHeader(false);
    SetShowCaption(true);
    StepOpacity = 0.25f;
    ReportMouseMove = LongBoolTrue;
    // Inside the constructor this call runs this class's own override, so the selector colours,
    // zero by default, are derived here.
    SetQuickColor(Palette(cl10));
}

TuFilterPanel::~TuFilterPanel() = default;

// Differences are scaled to pixels before the distance is taken, so the reach is a circle even on
// a wide panel. With size 14 the reach is 10 pixels: on a width of 200, a pointer 0.04 away (8
// pixels) hits and 0.06 away (12 pixels) misses. Disabled selectors can be hit too.
int32_t TuFilterPanel::GetSelectedEQ(float X, float Y) const {
    int32_t best = -1;
    float bestD = 0;
    for (int32_t i = 0; i < SelectorCount(); ++i) {
        const TFilterSelector& s = Selectors[size_t(i)];
        const float dx = FWidth * (s.X.load(std::memory_order_relaxed) - X);
        const float dy = GetHeight() * (s.Y.load(std::memory_order_relaxed) - Y);
        const float d = std::sqrt(dx * dx + dy * dy);
        // bestD starts at 0, so the test on best is what lets the first selector in, whatever its
        // distance.
        if (best < 0 || d < bestD) {
            best = i;
            bestD = d;
        }
    }
    return best >= 0 && bestD <= SelectorsSize / 2 + 3 ? best : -1;
}

TAlphaColor TuFilterPanel::GetSelectorColor(int32_t selectorNum) const {
    if (SelectorCount() <= 1) return SelectorsColor;
    if (selectorNum == 0) return SelectorsLowCutColor;
    if (selectorNum == 1) return SelectorsHiSelfColor;
    return SelectorsColor;
}

// The position is stored as given, without clamping to 0..1.
void TuFilterPanel::SetSelector(int32_t I, float X, float Y) {
    if (I < 0 || I >= SelectorCount()) return;
    Selectors[size_t(I)].X.store(X, std::memory_order_relaxed);
    Selectors[size_t(I)].Y.store(Y, std::memory_order_relaxed);
}

// Calls TuModulePanel directly and so passes over TuStepPanel's version. LoadData must skip the
// same level, or it would look for data that was not written.
void TuFilterPanel::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModulePanel::SaveData(AIniFile, nam);
}

void TuFilterPanel::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModulePanel::LoadData(AIniFile, nam);
}

void TuFilterPanel::SetRecordedValue(float X, float Y, float Z) {
    if (FloatingPanelX || FloatingPanelY) {
        TuStepPanel::SetRecordedValue(X, Y, Z);
        return;
    }
    // Z is rounded to the nearest band, 1.6 giving 2, and a NaN or infinite Z means band 0, since
    // rounding those has no defined result. A parent that is not a TFilterPanelOwner gets nothing.
    if (auto* o = dynamic_cast<TFilterPanelOwner*>(GetModuleParent()))
        o->SetRecordedPoint(X, Y, std::isfinite(Z) ? int32_t(std::lround(Z)) : 0);
}

void TuFilterPanel::Randomize() {
    if (TuControlBase* m = GetModuleParent()) m->Randomize();
}

void TuFilterPanel::doReset() {
    if (TuControlBase* m = GetModuleParent()) m->doReset();
}

void TuFilterPanel::TestAndCreateCtrl() {
    if (ControlVisual() || !GetVisualFactory()) return; // headless: no visual
    AdoptControlVisual(new TuFilterPanelVisual(*this));
}

// Overwrites the selector colours chosen one by one in the settings, the font colour included.
void TuFilterPanel::SetQuickColor(TAlphaColor Col) {
    TuStepPanel::SetQuickColor(Col);
    SelectorsColor = Col;
    SelectorsLowCutColor = HueShiftThird(Col);
    SelectorsHiSelfColor = HueShiftTwoThirds(Col);
    SelectorsFontColor = ContrastFontColor(Col);
}

void TuFilterPanel::CreateSettings() {
    TuStepPanel::CreateSettings();
    if (SelectorCount() >= 1) {
        const int32_t t = AddSettingsTab("tab_design");
        AddLineCaption(t, "selector", 0);
        AddLineLongBool(t, &SelectorsEnabled, "show selectors");
        // With one selector, GetSelectorColor returns SelectorsColor alone, so these two lines
        // would have no effect.
        if (SelectorCount() > 1) {
            AddLineColor(t, &SelectorsLowCutColor, "selector low cut color");
            AddLineColor(t, &SelectorsHiSelfColor, "selector hi self color");
        }
        AddLineColor(t, &SelectorsColor, "selectors color");
        AddLineFloat(t, &SelectorsSize, "selectors size", 0, "pix", 5, 100, 14, "%.0f");
        AddLineLongBool(t, &ShowSelectorCaption, "show selector caption");
        AddLineColor(t, &SelectorsFontColor, "selectors font color");
        AddLineFloat(t, &SelectorsFontSize, "selectors caption font size", 0, "", 0, 1, 0.4f, "%.3f");
    }
    // Lines are removed by name, so this has to follow the base call that builds the step panel's
    // settings. None of these names matches a selector line added above.
    for (const char* n : {"cursor", "show cursor", "cursor color", "cursor width", "scales",
                          "horizontal scale", "vertical scale", "step border", "show step border",
                          "step border color", "steps", "step color", "big step color", "big step interval"})
        DeleteSettingLine(n);
}

} // namespace tarvo
