/*
 * Keeps a mapping module's grid points and their on-screen squares in step, in both directions.
 * updatePointsPositions carries the module's points to the squares, while a drag, an arrow key or
 * a double-click on a square ends in updatePointsModule, which writes the current grid back and
 * tells the module once. calcLinesPositions then stores the squares' centres, from which the
 * visual paints the lines. The squares are all made in the constructor and shown or hidden as the
 * grid changes, so a new grid size allocates nothing.
 */
#include "modules/video/uVideoMappingPanel.h"

#include <algorithm>

#include "controls/base/uControlMessages.h"
#include "core/model/uColors.h"
#include "modules/video/pgVideoMappingGrid.h"

namespace tarvo {

// ---- TuMappingGridShapePanel ---------------------------------------------------------------

TuMappingGridShapePanel::TuMappingGridShapePanel(TuVideoMappingGridPanel* AOwner, float L, float T, float W,
                                                 float H)
    : TuShapePanel(AOwner, L, T, W, H), Grid(AOwner) {
    SetShowBorder(false);
    ResizeGripEnabled = 0;
    CanResize = 0;
    HasEnabledSettings = 0;
    CanEditSettings = 0;
    CanEditDesign = 0;
    UpSideBounded = LongBoolTrue;
    SetShapeType(stRectangle);
}

// Moves the square by one getPixelIncrement step, stopping at the panel's edge: with FLeftpc at
// 0.001 and a step of 0.002, key 237 gives 0, not -0.001. Without a mapping module there is no
// step size, so nothing moves.
void TuMappingGridShapePanel::Nudge(intptr_t AKey) {
    TpgVideo_Mapping_Grid_Base* m = Grid->MappingModule();
    if (!m) return;
    const TPointF d = m->getPixelIncrement();
    switch (AKey) {
    case 237:
        SetLeftpc(std::max(0.0f, FLeftpc - d.X));
        break;
    case 238:
        SetToppc(std::max(0.0f, FToppc - d.Y));
        break;
    case 239:
        SetLeftpc(std::min(1.0f, FLeftpc + d.X));
        break;
    case 240:
        SetToppc(std::min(1.0f, FToppc + d.Y));
        break;
    // Other keys leave before the update below, so the module is not told of a change that did not
    // happen.
    default:
        return;
    }
    Grid->calcLinesPositions();
    Grid->updatePointsModule();
}

// PDefault is refreshed by updatePointsPositions for the squares in use, so the target follows the
// module's current number of lines and columns.
void TuMappingGridShapePanel::BackToDefault() {
    SetLeftTopPcFast(PDefault.X, PDefault.Y, false, true);
    Grid->calcLinesPositions();
    Grid->updatePointsModule();
}

void TuMappingGridShapePanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == ncMoved) {
        // The fractions have to follow the drag first, because updatePointsModule reads them
        // through GetLeftpc and GetToppc.
        CalcPcCoordinates();
        Grid->calcLinesPositions();
        Grid->updatePointsModule();
        return;
    }
    if (LParam == ncDblClick) return BackToDefault();
    // Arrow keys are taken here and do not reach the base class; other messages fall through to
    // it.
    if (WParam == idKeyDown && LParam >= 237 && LParam <= 240) return Nudge(LParam);
    TuShapePanel::CallBack(Sender, Msg, WParam, LParam);
}

// ---- TuVideoMappingGridPanel ---------------------------------------------------------------

TuVideoMappingGridPanel::TuVideoMappingGridPanel(TuComponent* AOwner, float L, float T, float W, float H,
                                                 int32_t AnbLines, int32_t AnbColumns)
    : TuModulePanel(AOwner, L, T, W, H), nbLinesMax(std::clamp(AnbLines, 1, MappingGridMax)),
      nbColumnsMax(std::clamp(AnbColumns, 1, MappingGridMax)) {
    SetShowCaption(false);
    SetShowHeader(false);
    CanHaveHeader = 0;
    HasCaptionSettings = 0;
    HasBorderSettings = 0;
    HasFloatingSettings = 0;
    CanRecord = 0;
    // A grid of n lines has n + 1 rows of points, hence the <= here and in the loops below. shapes
    // has 17 entries a side, so MappingGridMax may not exceed 16. Squares start hidden until
    // updatePointsPositions finds a module and its grid.
    for (int32_t i = 0; i <= nbLinesMax; ++i)
        for (int32_t j = 0; j <= nbColumnsMax; ++j) {
            auto* s = new TuMappingGridShapePanel(this, 0, 0, MappingSquareSize, MappingSquareSize);
            s->SetVisible(false);
            s->SetCanShow(false);
            shapes[size_t(i)][size_t(j)] = s;
        }
}

void TuVideoMappingGridPanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuVideoMappingPanelVisual(*this));
}

// Null when the parent is absent or of another kind; callers must test it.
TpgVideo_Mapping_Grid_Base* TuVideoMappingGridPanel::MappingModule() const {
    return dynamic_cast<TpgVideo_Mapping_Grid_Base*>(FModuleParent);
}

// Capped at nbLinesMax because squares exist only up to that row, even if the module reports a
// larger grid.
int32_t TuVideoMappingGridPanel::CurrentLines() const {
    const TpgVideo_Mapping_Grid_Base* m = MappingModule();
    return m ? std::min(m->Lines(), nbLinesMax) : nbLinesMax;
}

int32_t TuVideoMappingGridPanel::CurrentColumns() const {
    const TpgVideo_Mapping_Grid_Base* m = MappingModule();
    return m ? std::min(m->Columns(), nbColumnsMax) : nbColumnsMax;
}

void TuVideoMappingGridPanel::SetQuickColor(TAlphaColor Col) {
    TuModulePanel::SetQuickColor(Col);
    // The lines take the same colour as the squares, which get it one by one below.
    LineColor = Col;
    const int32_t L = CurrentLines(), C = CurrentColumns();
    for (int32_t i = 0; i <= L; ++i)
        for (int32_t j = 0; j <= C; ++j)
            if (TuMappingGridShapePanel* s = shapes[size_t(i)][size_t(j)]) s->SetQuickColor(Col);
}

void TuVideoMappingGridPanel::CreateSettings() {
    TuModulePanel::CreateSettings();
    const int32_t t = AddSettingsTab("tab_design");
    AddLineCaption(t, "lines", 0);
    AddLineColor(t, &LineColor, "line color");
}

void TuVideoMappingGridPanel::DoOnResize() {
    TuModulePanel::DoOnResize();
    // Places the squares again from the module's points, which are fractions and so hold at the
    // new size.
    updatePointsPositions();
}

void TuVideoMappingGridPanel::updatePointsPositions() {
    CalcSizes();
    TpgVideo_Mapping_Grid_Base* m = MappingModule();
    if (!m) return;
    const int32_t L = CurrentLines(), C = CurrentColumns();
    const TGridPoints p = m->Points();
    for (int32_t i = 0; i <= nbLinesMax; ++i)
        for (int32_t j = 0; j <= nbColumnsMax; ++j) {
            TuMappingGridShapePanel* s = shapes[size_t(i)][size_t(j)];
            if (!s) continue;
            const bool used = i <= L && j <= C;
            s->SetVisible(used);
            s->SetCanShow(used);
            if (!used) continue;
            // The regular grid divides the panel evenly: with C = 4, column 1 defaults to X = 0.25
            // and column 4 to X = 1. Both L and C must be at least 1 here.
            s->PDefault = TPointF{float(j) / float(C), float(i) / float(L)};
            s->SetLeftTopPcFast(p[size_t(i)][size_t(j)].X, p[size_t(i)][size_t(j)].Y, false, true);
        }
    calcLinesPositions();
    uFullPaint();
}

// Writes back every point of the current grid, not just the one that moved, and calls gridChanged
// a single time after the last SetPoint, so the module is notified with the whole grid in place.
void TuVideoMappingGridPanel::updatePointsModule() {
    CalcSizes();
    TpgVideo_Mapping_Grid_Base* m = MappingModule();
    if (!m) return;
    const int32_t L = CurrentLines(), C = CurrentColumns();
    for (int32_t i = 0; i <= L; ++i)
        for (int32_t j = 0; j <= C; ++j)
            if (const TuMappingGridShapePanel* s = shapes[size_t(i)][size_t(j)])
                m->SetPoint(i, j, TPointF{s->GetLeftpc(), s->GetToppc()});
    m->gridChanged();
    calcLinesPositions();
}

// PLeft receives the centre of the neighbour at j + 1 and PDown that of the neighbour at i + 1.
// Squares in the last column or row have no such neighbour and keep the old value, which
// PaintToCanvas avoids by the same j < C and i < L tests.
void TuVideoMappingGridPanel::calcLinesPositions() {
    CalcSizes();
    const int32_t L = CurrentLines(), C = CurrentColumns();
    auto centre = [](const TuMappingGridShapePanel* s) {
        return TPointF{s->GetCenterPosX(), s->GetCenterPosY()};
    };
    for (int32_t i = 0; i <= L; ++i)
        for (int32_t j = 0; j <= C; ++j) {
            TuMappingGridShapePanel* s = shapes[size_t(i)][size_t(j)];
            if (!s) continue;
            s->P0 = centre(s);
            if (j < C && shapes[size_t(i)][size_t(j + 1)])
                s->PLeft = centre(shapes[size_t(i)][size_t(j + 1)]);
            if (i < L && shapes[size_t(i + 1)][size_t(j)])
                s->PDown = centre(shapes[size_t(i + 1)][size_t(j)]);
        }
    uFullPaint();
}

// ---- TuVideoMappingPanelVisual ---------------------------------------------------------------

void TuVideoMappingPanelVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (TouchProtectUp()) return;
    TuPanelVisual::MouseUp(Button, Shift, X, Y);
}

void TuVideoMappingPanelVisual::PaintToCanvas(TCanvas& Canvas) {
    FPanel.CalcSizes();
    // The base paints first, so the lines lie over the panel's background.
    TuPanelVisual::PaintToCanvas(Canvas);
    Canvas.Stroke.Kind = TBrushKind::Solid;
    Canvas.Stroke.Thickness = 1;
    Canvas.Stroke.Color = FPanel.LineColor;
    const float opacity = FPanel.FCurrentOpacity;
    const int32_t L = FPanel.CurrentLines(), C = FPanel.CurrentColumns();
    for (int32_t i = 0; i <= L; ++i)
        for (int32_t j = 0; j <= C; ++j) {
            const TuMappingGridShapePanel* s = FPanel.shapes[size_t(i)][size_t(j)];
            if (!s || !s->GetVisible()) continue;
            // Each square draws at most two lines, towards j + 1 and i + 1, so no line is drawn
            // twice: a 2 x 2 grid has 9 squares and 12 lines.
            if (j < C) Canvas.DrawLine(s->P0, s->PLeft, opacity);
            if (i < L) Canvas.DrawLine(s->P0, s->PDown, opacity);
        }
}

} // namespace tarvo
