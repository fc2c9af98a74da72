// TuCursorPanel and its visual: the displayed range, the play cursor, the
// grid, the settings and saved keys, and the mouse (cursor clicks, scrolling,
// zooming).
#include "engine/modules/uCursorPanel.h"

#include <algorithm>
#include <cmath>

#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModule.h"

namespace tarvo {

namespace {
constexpr const char* TabDesign = "tab_design";
// The framework's smallest and largest zoom scales.
constexpr float MinZoomScale = 0.2f, MaxZoomScale = 5.0f;
} // namespace

// ---- TuCursorPanel ----

TuCursorPanel::TuCursorPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuModulePanel(AOwner, L, T, W, H) {
    CanZoom = LongBoolTrue;
    HasCursor = LongBoolTrue;
    SetBorderWidth(2);
}

float TuCursorPanel::PosPCtoX(float Pos) const {
    const float range = DisplayEndPos - DisplayStartPos;
    if (range == 0) return 0;
    return FBorderWidth + (Pos - DisplayStartPos) * GetWorkingWidth() / range;
}

float TuCursorPanel::XtoPosPC(float X) const {
    const float w = GetWorkingWidth();
    if (w == 0) return 0;
    return DisplayStartPos + (X - FBorderWidth) / w * (DisplayEndPos - DisplayStartPos);
}

void TuCursorPanel::setCursorPos(float p) {
    // -1 has to skip the clamp, which would turn "no cursor" into position 0.
    if (p != -1) p = std::clamp(p, 0.0f, 1.0f);
    if (p != -1 && p == CursorPos()) return;
    // Relaxed order is enough because the position stands alone and no other data is published
    // with it.
    FCursorPos.store(p, std::memory_order_relaxed);
    if (ShowCursor) uCursorPaint();
}

// Leaves FCursorPos as it is: the cursor moves once the module reports its new position through
// setCursorPos. A module that is not a TuPlayPositionOwner gets no request.
void TuCursorPanel::AskForCursorPosChange(float p) {
    p = std::clamp(p, 0.0f, 1.0f);
    if (p == CursorPos()) return;
    if (auto* owner = dynamic_cast<TuPlayPositionOwner*>(Module())) owner->RequestPlayPosition(p);
}

void TuCursorPanel::NotifyModule() {
    doCallBackParent(idCursorPanelChanged, 0, qtMain);
}

void TuCursorPanel::setDisplayStartPos(float p) {
    p = std::clamp(p, 0.0f, 1.0f);
    // A start at or beyond the end is dropped, not adjusted, so the range cannot become empty or
    // reversed here. Callers that move both ends must therefore choose which one goes first.
    if (p != DisplayStartPos && p < DisplayEndPos) DisplayStartPos = p;
    uFullPaint();
    NotifyModule();
    LastWavePathHash = -1;
}

void TuCursorPanel::setDisplayEndPos(float p) {
    p = std::clamp(p, 0.0f, 1.0f);
    if (p != DisplayEndPos && p > DisplayStartPos) DisplayEndPos = p;
    uFullPaint();
    NotifyModule();
    LastWavePathHash = -1;
}

// Maps the scale linearly to a width and keeps the start: 2.6 gives (2.6 - 0.2) / 4.8 = 0.5. The
// floor of 0.01 keeps the smallest scale from asking for an empty range. From a start of 0.7 the
// end is clamped to 1, so the width shown is 0.3.
void TuCursorPanel::ApplyZoom(float S) {
    const float width = std::max((S - MinZoomScale) / (MaxZoomScale - MinZoomScale), 0.01f);
    setDisplayEndPos(DisplayStartPos + width);
}

void TuCursorPanel::SaveBasicData(TuMemIniFile& AIniFile, const std::string& nam) {
    AIniFile.WriteFloat(nam, "DST", DisplayStartPos);
    AIniFile.WriteFloat(nam, "DEND", DisplayEndPos);
}

void TuCursorPanel::LoadBasicData(TuMemIniFile& AIniFile, const std::string& nam) {
    // Assigned directly because the setters check against the other, still old end: loading 0.5 to
    // 0.9 over 0 to 0.3 would have the new start refused.
    DisplayStartPos = static_cast<float>(AIniFile.ReadFloat(nam, "DST", 0));
    DisplayEndPos = static_cast<float>(AIniFile.ReadFloat(nam, "DEND", 1));
}

void TuCursorPanel::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModulePanel::SaveData(AIniFile, nam);
    SaveBasicData(AIniFile, nam);
}

void TuCursorPanel::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    LoadBasicData(AIniFile, nam);
    TuModulePanel::LoadData(AIniFile, nam);
    // LoadBasicData bypasses the setters, so the cache reset, the message and the repaint that
    // they would have done follow here, once both ends are in place.
    LastWavePathHash = -1;
    NotifyModule();
    uFullPaint();
}

void TuCursorPanel::SetQuickColor(TAlphaColor Col) {
    TuModulePanel::SetQuickColor(Col);
    CursorColor = VeryLightColor(Col);
    TopBarColor = SlightlyDarkerColor(Col);
    // The grid takes the palette's colour, not one derived from Col, so a quick colour also
    // replaces a grid colour chosen in the settings.
    GridColor = Palette(clGridColor);
}

void TuCursorPanel::CreateSettings() {
    TuModulePanel::CreateSettings();
    if (!CanEditDesign) return;
    CreateCursorSettings();
    if (!CanHaveGrid) return;
    const int32_t t = AddSettingsTab(TabDesign);
    AddLineCaption(t, "grid", 0);
    AddLineLongBool(t, &ShowGrid, "show grid");
    AddLineColor(t, &GridColor, "grid color");
    AddLineLongBool(t, &FullSizeGrid, "full size grid");
    AddLineInteger(t, &FnbHGridDivisions, "H divisions", 0, 256, 0, "", 4);
    AddLineInteger(t, &FnbVGridDivisions, "V divisions", 0, 256, 0, "", 0);
}

void TuCursorPanel::CreateCursorSettings() {
    // Tests CanEditDesign itself because it is public and can be called without CreateSettings.
    if (!CanHaveCursorSettings || !CanEditDesign) return;
    const int32_t t = AddSettingsTab(TabDesign);
    AddLineCaption(t, "cursor", 0);
    AddLineLongBool(t, &ShowCursor, "show cursor");
    AddLineColor(t, &CursorColor, "cursor color");
    AddLineFloat(t, &CursorOpacity, "cursor opacity", 0, "", 0, 1, 1, "%.2f");
    AddLineFloat(t, &CursorWidth, "cursor width", 0, "pix", 0, 10, 2, "%.0f");
}

void TuCursorPanel::TestAndCreateCtrl() {
    // Also makes repeated calls harmless: an existing visual is kept.
    if (ControlVisual() || !GetVisualFactory()) return; // headless: no visual
    AdoptControlVisual(new TuCursorPanelVisual(*this));
}

// ---- TuCursorPanelVisual ----

// Every resize reaches doOnResize through the base visual.
TuCursorPanelVisual::TuCursorPanelVisual(TuCursorPanel& APanel)
    : TuPanelVisual(APanel), FCursorPanel(&APanel) {}

bool TuCursorPanelVisual::Interactive() const {
    return !IsDestroyed() && FCursorPanel->GetLocked() && FCursorPanel->GetEditEnabled();
}

// Measures the height as a fraction from the bottom, clamps it, then bends it by the scale.
// Halfway up with a range of 0 to 10, scale 0 gives 5, scale 1 gives 0.5^4 * 10 = 0.625 and scale
// 2 about 7.07. A value area without height gives AMin. The bar heights are the visual's own
// fields, not the panel's TopBarHeight.
float TuCursorPanelVisual::YtoPosPC(int32_t AScale, float Y, float AMin, float AMax) const {
    const TuCursorPanel& p = *FCursorPanel;
    const float h = p.GetWorkingHeight() - TopBarHeight - BottomBarHeight;
    float f = h == 0 ? 0 : 1 - (Y - p.GetRealCaptionHeight() - TopBarHeight) / h;
    f = std::clamp(f, 0.0f, 1.0f);
    if (AScale == 1)
        f = f * f * f * f;
    else if (AScale == 2)
        f = std::sqrt(f);
    return AMin + (AMax - AMin) * f;
}

// Returns the share of a zoom step that the range's end takes; the start takes the rest. It is the
// mouse's distance from the right edge as a fraction of the width: at a quarter from the left it
// is 0.75. Near the right edge it is 0, so the end stays put, and near the left edge it is 1, so
// the start does.
float TuCursorPanelVisual::CalcZoomPosPC() const {
    const float w = TControl::Width();
    if (w <= 0) return 0;
    const float t = std::clamp(LastMouseMovePos.X / w, 0.0f, 1.0f);
    const float r = 1 - t;
    if (r < 0.2f) return 0;
    if (r > 0.8f) return 1;
    return r;
}

void TuCursorPanelVisual::ResetZoom() {
    if (!FCursorPanel->GetEditEnabled()) return;
    FCursorPanel->setDisplayEndPos(1);
    FCursorPanel->setDisplayStartPos(0);
}

float TuCursorPanelVisual::GetZoomFactor() const {
    const float step = (TarvoSettings.ShiftPressed || TouchPolicy.isTouching.IsOn()) ? 0.01f : 0.1f;
    // The step shrinks with the displayed width so that zooming feels even: a width of 0.5 gives
    // 0.05, or 0.005 with Shift or touch. The floor of 0.01 keeps the step above zero.
    return step * std::max(FCursorPanel->DisplayEndPos - FCursorPanel->DisplayStartPos, 0.01f);
}

// With the range 0 to 1, a factor of 0.1 and u = 0.75, the end drops to 0.925 and the start rises
// to 0.025, so the position 0.25 under the mouse stays there. A step that would make the ends meet
// or cross is refused by the setters.
void TuCursorPanelVisual::doZoomPlus(float Afactor) {
    TuCursorPanel& p = *FCursorPanel;
    if (!p.GetEditEnabled()) return;
    const float u = CalcZoomPosPC();
    p.setDisplayEndPos(p.DisplayEndPos - Afactor * u);
    p.setDisplayStartPos(p.DisplayStartPos + Afactor * (1 - u));
}

// The setters clamp to 0 and 1, so once one end reaches its limit only the other still moves.
void TuCursorPanelVisual::doZoomMoins(float Afactor) {
    TuCursorPanel& p = *FCursorPanel;
    if (!p.GetEditEnabled()) return;
    const float u = CalcZoomPosPC();
    p.setDisplayEndPos(p.DisplayEndPos + Afactor * u);
    p.setDisplayStartPos(p.DisplayStartPos - Afactor * (1 - u));
}

// ---- painting ----

void TuCursorPanelVisual::PaintToCanvas(TCanvas& Canvas) {
    PaintBackToCanvas(Canvas);
    FCursorPanel->CanvasChanged();
}

// Order matters: the highlight and the selection are drawn last, over the grid.
void TuCursorPanelVisual::PaintBackToCanvas(TCanvas& Canvas) {
    DrawBasics(Canvas);
    DrawGrid(Canvas);
    DrawHilited(Canvas);
    DrawSelected(Canvas, false);
}

void TuCursorPanelVisual::PaintCursorToCanvas(TCanvas& Canvas) {
    const TuCursorPanel& p = *FCursorPanel;
    const float pos = p.CursorPos();
    if (!p.ShowCursor || pos == -1) return;
    // Rounded to a whole pixel so that the line does not shimmer between two columns as the cursor
    // moves.
    const float x = std::nearbyint(p.PosPCtoX(pos));
    Canvas.Stroke.Kind = TBrushKind::Solid;
    Canvas.Stroke.Dash = TStrokeDash::Solid;
    Canvas.Stroke.Color = p.CursorColor;
    Canvas.Stroke.Thickness = p.CursorWidth;
    Canvas.DrawLine({x, std::nearbyint(p.GetRealCaptionHeight())},
                    {x, std::nearbyint(p.GetHeight() - p.FBorderWidth)}, AbsoluteOpacity() * p.CursorOpacity);
}

void TuCursorPanelVisual::DrawGrid(TCanvas& Canvas) {
    TuCursorPanel& p = *FCursorPanel;
    if (!p.ShowGrid) return;
    const float op = AbsoluteOpacity();
    const float top = p.GetRealCaptionHeight(), B = p.FBorderWidth, H = p.GetHeight(), W = p.GetWidth();
    const float ww = p.GetWorkingWidth(), wh = p.GetWorkingHeight();
    constexpr float tick = 5;
    Canvas.Stroke.Kind = TBrushKind::Solid;
    Canvas.Stroke.Dash = TStrokeDash::Solid;
    Canvas.Stroke.Color = p.GridColor;
    Canvas.Stroke.Thickness = 1;
    auto line = [&](float x1, float y1, float x2, float y2) {
        Canvas.DrawLine({std::nearbyint(x1), std::nearbyint(y1)}, {std::nearbyint(x2), std::nearbyint(y2)},
                        op);
    };
    const int32_t n = p.GetHDivision();
    // Starts at 1 because the outer edges get no line: 4 divisions draw 3 lines, at 0.25, 0.5 and
    // 0.75. With 0 or 1 divisions the loop does not run, so n is never a zero divisor.
    for (int32_t i = 1; i < n; ++i) {
        if (p.FullSizeGrid) {
            // Full lines follow the zoom; ticks stay fixed on the screen.
            const float x = p.PosPCtoX(float(i) / float(n));
            // When zoomed in, many divisions fall outside the panel and are skipped.
            if (x > 0 && x < W) line(x, top, x, H - B);
        } else {
            const float x = B + float(i) * ww / float(n);
            line(x, top, x, top + tick);
            line(x, H - B - tick, x, H - B);
        }
    }
    const int32_t m = p.FnbVGridDivisions;
    for (int32_t i = 1; i < m; ++i) {
        // The vertical axis has no zoom, so both styles use the same heights.
        const float y = top + float(i) * wh / float(m);
        if (p.FullSizeGrid) {
            line(B, y, W - B, y);
        } else {
            line(B, y, B + tick, y);
            line(W - B - tick, y, W - B, y);
        }
    }
}

// ---- mouse ----

void TuCursorPanelVisual::GetSelectionState(TShiftState, float, float Y) {
    // The state is frozen while the button is down, so a drag that wanders into the top bar goes
    // on scrolling.
    if (MouseLeftDown) return;
    FSelectionState =
        (FCursorPanel->ShowTopBar && Y > FCursorPanel->TopBarHeight + 4) ? ssCursorSelect : ssNone;
}

void TuCursorPanelVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TuPanelVisual::MouseDown(Button, Shift, X, Y);
    if (IsDestroyed()) return;
    CancelAskForCursorPosChange = false;
    FDownX = X;
    if (Button != TMouseButton::mbRight && Interactive() && !(Shift & ssAlt)) {
        TuCursorPanel& p = *FCursorPanel;
        if (Button == TMouseButton::mbLeft && (Shift & (ssCtrl | ssCommand))) {
            ResetZoom();
        } else {
            IniSelectYPos = YtoPosPC(0, Y, 0, 10);
            // The values at the press are the reference for the drag; MouseMove compares the
            // grabbed position IniSelectXPos with the one now under the mouse.
            IniSelectDisplayStartPos = p.DisplayStartPos;
            IniSelectDisplayEndPos = p.DisplayEndPos;
            IniSelectXPos = p.XtoPosPC(X);
        }
    } else {
        MouseLeftDown = false;
    }
}

void TuCursorPanelVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (IsDestroyed() || TouchMoveProtect()) return;
    // More than 10 pixels from the press makes it a drag, and the flag stays set even if the mouse
    // comes back, so MouseUp then asks for no new play position.
    if (std::fabs(X - FDownX) > 10) CancelAskForCursorPosChange = true;
    TuPanelVisual::MouseMove(Shift, X, Y);
    if (!Interactive()) return;
    if (!MouseLeftDown) {
        GetSelectionState(Shift, X, Y);
        return;
    }
    if (FSelectionState != ssCursorSelect) return;
    // The position grabbed stays under the mouse; the range keeps its width
    // at the ends of the axis.
    TuCursorPanel& p = *FCursorPanel;
    // With the range 0.2 to 0.6, grabbed at 0.4 and the mouse now over 0.3, d is 0.1. The range
    // becomes 0.3 to 0.7 and 0.4 is under the mouse again.
    float d = IniSelectXPos - p.XtoPosPC(X);
    // For 0.2 to 0.6 the limits are -0.2 and 0.4. The inner min and max with 0 keep the lower
    // limit from exceeding the upper one, which std::clamp requires, even when a loaded range lies
    // outside 0 to 1.
    d = std::clamp(d, std::min(0.0f, -p.DisplayStartPos), std::max(0.0f, 1 - p.DisplayEndPos));
    if (d != 0) {
        // The leading end moves first, since the setters refuse a start at or past the end.
        // Shifting 0.2 to 0.3 by 0.2 start first would have 0.4 refused against 0.3, and the width
        // would change.
        if (d > 0) {
            p.setDisplayEndPos(p.DisplayEndPos + d);
            p.setDisplayStartPos(p.DisplayStartPos + d);
        } else {
            p.setDisplayStartPos(p.DisplayStartPos + d);
            p.setDisplayEndPos(p.DisplayEndPos + d);
        }
    }
    IniSelectYPos = YtoPosPC(0, Y, 0, 10);
    p.uFullPaint();
}

void TuCursorPanelVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (TouchProtectUp() || IsDestroyed()) return;
    // Read before the base handler runs, so nothing it does to the field can hide that this
    // release ends a press.
    const bool down = MouseLeftDown;
    TuPanelVisual::MouseUp(Button, Shift, X, Y);
    if (IsDestroyed()) return;
    TuCursorPanel& p = *FCursorPanel;
    if (down && Interactive() && !CancelAskForCursorPosChange &&
        Y > p.GetRealCaptionHeight() + p.TopBarHeight + 2)
        p.AskForCursorPosChange(p.XtoPosPC(X));
    // Cleared whether or not a request went out, so the next move starts from a neutral state and
    // picks its area afresh.
    CancelAskForCursorPosChange = false;
    MouseLeftDown = false;
    FSelectionState = ssNone;
    ChangeCursor(X, Y);
    p.uFullPaint();
}

void TuCursorPanelVisual::doOnResize() {
    TuPanelVisual::doOnResize();
    if (IsDestroyed()) return;
    // The cached waveform path depends on the panel's size, so it is marked for rebuilding before
    // the module is told.
    FCursorPanel->LastWavePathHash = -1;
    FCursorPanel->NotifyModule();
}

} // namespace tarvo
