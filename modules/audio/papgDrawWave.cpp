/*
 * Turns the general wave panel into a view of playing grains. The constructor and the settings
 * take away what a grain display does not use, and the visual swaps the single cursor for a set of
 * lines. At each paint of the cursor the visual asks the panel for the module's grain table,
 * copies the positions to a local array and draws them with the panel's own cursor colour, width
 * and opacity. No grain position is kept from one paint to the next.
 */
#include "modules/audio/papgDrawWave.h"

#include <cmath>

#include "engine/modules/uModule.h"
#include "platform/ui/uUiCanvas.h"

namespace tarvo {

namespace {
// The wave panel's design lines that mean nothing without top bar and markers.
constexpr const char* HiddenDesignLines[] = {"top bar",
                                             "show top bar",
                                             "top bar color",
                                             "selector color",
                                             "markers",
                                             "show markers",
                                             "marker bar color",
                                             "marker color",
                                             "marker random color",
                                             "marker width",
                                             "show marker caption",
                                             "selector opacity"};
} // namespace

TuWaveCloudPanel::TuWaveCloudPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuWavePanel(AOwner, L, T, W, H) {
    // Set in the body, after the base constructor has run, so these values replace whatever
    // defaults it gave.
    CanHaveCurves = 0;
    ShowTopBar = 0;
    SetToolBarSet(TToolBarSet{tbsPrevious, tbsNext, tbslist});
    CanRecord = 0;
    CursorWidth = 1;
    CursorOpacity = 0.25f;
}

const TuGrainCloudSource* TuWaveCloudPanel::GrainSource() const {
    return dynamic_cast<const TuGrainCloudSource*>(Module());
}

void TuWaveCloudPanel::TestAndCreateCtrl() {
    // A visual is made only when there is none yet and a factory exists, so a repeated call keeps
    // the first one.
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuWaveCloudPanelVisual(*this));
    if (TuWaveFilesOwner* o = FilesOwner())
        if (TuControlBase* list = o->FilesListDisplay()) DropTarget = list;
    LastWavePathHash = -1;
}

void TuWaveCloudPanel::CreateSettings() {
    TuWavePanel::CreateSettings();
    // Without design editing the method stops at the base class's lines.
    if (!CanEditDesign) return;
    for (const char* line : HiddenDesignLines)
        DeleteSettingLine(line);
    // The cursor lines set the grain lines; the wave panel may have made them already.
    if (!SettingNameExists("show cursor")) CreateCursorSettings();
    CreateCurvesSettings("tab_curves");
}

TuWaveCloudPanelVisual::TuWaveCloudPanelVisual(TuWaveCloudPanel& APanel)
    : TuWavePanelVisual(APanel), FCloudPanel(&APanel) {}

void TuWaveCloudPanelVisual::PaintCursorToCanvas(TCanvas& ACanvas) {
    const TuWaveCloudPanel& p = *FCloudPanel;
    if (!p.ShowCursor) return;
    const TuGrainCloudSource* source = p.GrainSource();
    if (!source) return;
    float positions[MaxShownGrains];
    const int32_t count = ReadGrainPositions(*source, positions);
    // The height is the same for each grain, so the loop changes only X.
    P1.Y = TopBarRect.Top;
    P2.Y = BottomBarRect.Top;
    const float w = p.GetWorkingWidth(), B = p.FBorderWidth;
    ACanvas.Stroke.Kind = TBrushKind::Solid;
    ACanvas.Stroke.Dash = TStrokeDash::Solid;
    ACanvas.Stroke.Color = p.CursorColor;
    ACanvas.Stroke.Thickness = p.CursorWidth;
    // Faint lines, so that grains at one place add up visibly.
    const float op = AbsoluteOpacity() * p.CursorOpacity;
    for (int32_t i = 0; i < count; ++i) {
        // Position 0 falls on the inner edge of the left border and 1 at the far end of the
        // working width. With B = 2, w = 400 and a position of 0.25 the line stands at x = 102;
        // fractions round to a whole coordinate.
        P1.X = P2.X = std::nearbyint(B + w * positions[i]);
        ACanvas.DrawLine(P1, P2, op);
    }
}

} // namespace tarvo
