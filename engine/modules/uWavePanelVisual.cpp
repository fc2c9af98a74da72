// TuWavePanelVisual: the layout of the top bar, the marker bar and the loop
// section, their painting over the waveform and the curves, and the mouse
// (loop drags, marker edits, vertical waveform zoom).
#include <algorithm>
#include <cmath>

#include "controls/visual/uControlBaseVisual.h"
#include "core/model/uColors.h"
#include "engine/modules/uWavePanel.h"
#include "platform/ui/uUiCanvas.h"
#include "platform/ui/uUiMemo.h"

namespace tarvo {

namespace {
// Height of the marker bar while ShowMarkers is on; SetTopBottomMargins uses 0 otherwise, which
// moves the lower edge of the waveform down to the panel's border.
constexpr float MarkerBarHeight = 14;
// Shared by the painted caption box and the caption editor, so a text has the same room in both.
constexpr float MarkerEditorWidth = 100;

// Edges fall on whole pixels. Under the default rounding mode nearbyint takes halves to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4.
TRectF Rounded(const TRectF& R) {
    return {std::nearbyint(R.Left), std::nearbyint(R.Top), std::nearbyint(R.Right), std::nearbyint(R.Bottom)};
}
TPointF Rounded(float X, float Y) {
    return {std::nearbyint(X), std::nearbyint(Y)};
}
} // namespace

TuWavePanelVisual::TuWavePanelVisual(TuWavePanel& APanel) : TuCurvePanelVisual(APanel), FWavePanel(&APanel) {}

// Turns the panel's state into the rectangles that both the painting and the mouse tests read.
// PaintBackToCanvas calls it first, so between paints the mouse is tested against the layout last
// drawn.
void TuWavePanelVisual::SetTopBottomMargins() {
    const TuWavePanel& p = *FWavePanel;
    const float B = p.FBorderWidth, top = p.GetRealCaptionHeight(), W = p.GetWidth(), H = p.GetHeight();
    const float ww = p.GetWorkingWidth();
    TopBarHeight = p.ShowTopBar ? p.TopBarHeight : 0;
    BottomBarHeight = p.ShowMarkers ? MarkerBarHeight : 0;
    BottomBarRect = {B, H - B - BottomBarHeight, B + ww, H - B};
    TopBarRect = {B, top, B + ww, top + p.TopBarHeight};
    // The shades cover the part outside the loop, either down to the panel's lower border or
    // within the top bar alone.
    const float shadeBottom = p.fullHeightSelector ? BottomBarRect.Bottom : top + p.TopBarHeight;
    StartPosLeftRect = Rounded({p.PosPCtoX(0), top, p.PosPCtoX(p.StartPos), shadeBottom});
    EndPosRightRect = Rounded({p.PosPCtoX(p.EndPos), top, p.PosPCtoX(1), shadeBottom});
    const float sw = p.TopBarSelectorWidth;
    // The left handle begins where the left shade ends, and the right handle ends where the right
    // shade begins, so both lie inside the loop. If StartPos falls at x 100, EndPos at x 300 and
    // the selector is 10 wide, the handles span 100 to 110 and 290 to 300.
    const float l = std::max(0.0f, StartPosLeftRect.Right);
    SelectorPosLeftRect = Rounded({l, TopBarRect.Top, l + sw, TopBarRect.Top + p.TopBarHeight});
    // The second limit keeps the handle whole inside the right border when EndPos lies beyond the
    // visible range.
    const float r = std::min(EndPosRightRect.Left - sw, W - B - sw);
    SelectorPosRightRect = Rounded({r, TopBarRect.Top, r + sw, TopBarRect.Top + p.TopBarHeight});
}

// Rows are counted from the top and measured from the bottom. With the wave area from y 20 to 200
// and two channels, a row is 90 high: sample 0 of channel 1 gives c = 0.5 and y = 200 - 90 - 45 =
// 65. The clamp keeps a magnified sample in its own row: zoom 4 on 0.5 gives 1.5, cut to 1, the
// row's upper edge. ANbChan must not be 0.
float TuWavePanelVisual::PosPCToYWaveForm(int32_t AChan, int32_t ANbChan, float Y) {
    const float c = std::clamp((FWavePanel->waveFormZoom * Y + 1) / 2, 0.0f, 1.0f);
    const float bottom = BottomBarRect.Top;
    const float h = (bottom - TopBarRect.Bottom) / static_cast<float>(ANbChan);
    return std::min(bottom, bottom - h * static_cast<float>(ANbChan - AChan) - h * c);
}

void TuWavePanelVisual::doDrawWaveForm(TCanvas& ACanvas, float APointSize, float APixelSize,
                                       TAlphaColor AWaveColor, const TuListWave& APoints,
                                       int32_t ANbChannels) {
    TuWavePanel& p = *FWavePanel;
    TWaveFormLayout l;
    l.Width = p.GetWidth();
    l.Left = p.FBorderWidth + APointSize;
    l.DrawableWidth = p.GetWorkingWidth() - 2 * APointSize;
    // The shared drawing routine asks back for each y, so the rows and the zoom are worked out
    // here alone. It needs the rectangles of SetTopBottomMargins to be up to date.
    l.RowY = [this](int32_t c, int32_t n, float y) { return PosPCToYWaveForm(c, n, y); };
    ::tarvo::doDrawWaveForm(ACanvas, WavePath, p.LastWavePathHash, APixelSize, AWaveColor, APoints,
                            ANbChannels, l, AbsoluteOpacity());
}

void TuWavePanelVisual::DrawWaveForm(TCanvas& ACanvas) {
    TuWavePanel& p = *FWavePanel;
    doDrawWaveForm(ACanvas, 0, p.PixelSize, p.WaveColor, p.WaveFormPoints, p.nbChannels);
}

void TuWavePanelVisual::DrawTopBar(TCanvas& ACanvas) {
    const TuWavePanel& p = *FWavePanel;
    if (!p.ShowTopBar) return;
    ACanvas.Fill.Kind = TBrushKind::Solid;
    ACanvas.Fill.Color = p.TopBarColor;
    ACanvas.FillRect(TopBarRect, 0, 0, AllCorners, AbsoluteOpacity());
}

void TuWavePanelVisual::drawLoopSection(TCanvas& ACanvas) {
    const TuWavePanel& p = *FWavePanel;
    if (!p.ShowTopBar) return;
    const float op = AbsoluteOpacity();
    ACanvas.Fill.Kind = TBrushKind::Solid;
    ACanvas.Fill.Color = claBlack;
    // SelectorCacheOpacity says how much shows through the shade: 0.3 paints black at 0.7 of the
    // panel's opacity.
    for (const TRectF& r : {StartPosLeftRect, EndPosRightRect})
        if (!r.IsEmpty()) ACanvas.FillRect(r, 0, 0, AllCorners, op * (1 - p.SelectorCacheOpacity));
    ACanvas.Fill.Color = p.SelectorColor;
    const float half = p.TopBarHeight / 2;
    const TRectF& l = SelectorPosLeftRect;
    // The left handle points right and the right handle points left, both into the loop.
    FillTriangle(ACanvas, {l.Left, l.Top}, {l.Left, l.Bottom}, {l.Right, l.Top + half});
    const TRectF& r = SelectorPosRightRect;
    FillTriangle(ACanvas, {r.Right, r.Bottom}, {r.Right, r.Top}, {r.Left, r.Top + half});
}

void TuWavePanelVisual::DrawMarkers(TCanvas& ACanvas) {
    const TuWavePanel& p = *FWavePanel;
    if (!p.ShowMarkers) return;
    const float op = AbsoluteOpacity();
    ACanvas.Fill.Kind = TBrushKind::Solid;
    ACanvas.Fill.Color = p.BottomBarColor;
    ACanvas.FillRect(Rounded(BottomBarRect), 0, 0, AllCorners, op);
    ACanvas.Font.Size = 11;
    ACanvas.Font.Style = 0;
    // Without a working width there is nothing to place markers on; the bar itself is already
    // painted.
    if (p.GetWorkingWidth() == 0) return;
    const float B = p.FBorderWidth, W = p.GetWidth();
    const float bandTop = TopBarRect.Bottom, bandBottom = BottomBarRect.Top;
    float prevX = B;
    // Tints the stretch between two neighbouring markers at half opacity, so that the waveform and
    // the curves drawn before it stay visible.
    auto band = [&](float from, float to, int32_t i) {
        ACanvas.Fill.Color = GetCycledColor(i);
        const TRectF r = Rounded({from, bandTop, to, bandBottom});
        if (!r.IsEmpty()) ACanvas.FillRect(r, 0, 0, AllCorners, op / 2);
    };
    // Markers are taken in list order, and each band starts at the marker before it. Markers at
    // 0.2 and 0.6 give three bands: up to 0.2 in colour 0, from 0.2 to 0.6 in colour 1, and the
    // rest in colour 2, which is painted after the loop.
    for (int32_t i = 0; i < p.MarkerCount(); ++i) {
        const TuMarkerRec& m = p.MarkersList[size_t(i)];
        const float x = p.PosPCtoX(m.pos);
        if (p.MarkerRandomColor) {
            band(prevX, x, i);
            prevX = x;
        }
        // Set again for each marker, because band leaves its own colour in the fill.
        ACanvas.Fill.Color = p.MarkerColor;
        ACanvas.Stroke.Color = p.MarkerColor;
        const float left = x - p.MarkerSelectWidth / 2;
        if (p.ShowMarkerCaption) {
            // An unnamed marker shows its index in the list, so its number can change when the
            // markers are sorted or one is deleted.
            const std::string text = m.caption.empty() ? std::to_string(i) : m.caption;
            uFillText(ACanvas,
                      Rounded({left, bandBottom, left + MarkerEditorWidth, bandBottom + p.MarkerHeight}),
                      text, false, op, 0, TTextAlign::Leading, TTextAlign::Leading);
        } else {
            ACanvas.FillRect(
                Rounded({left, bandBottom + 1, left + p.MarkerSelectWidth, bandBottom + 1 + p.MarkerHeight}),
                0, 0, AllCorners, op);
        }
        ACanvas.Stroke.Kind = TBrushKind::Solid;
        ACanvas.Stroke.Dash = TStrokeDash::Solid;
        ACanvas.Stroke.Thickness = p.MarkerWidth;
        ACanvas.DrawLine(Rounded(x, bandTop), Rounded(x, bandBottom), op);
    }
    if (p.MarkerRandomColor) band(prevX, W - B, p.MarkerCount());
}

void TuWavePanelVisual::PaintBackToCanvas(TCanvas& Canvas) {
    TuWavePanel& p = *FWavePanel;
    // Must come before any drawing: the waveform rows, the bars, the markers and the handles all
    // take their places from it.
    SetTopBottomMargins();
    DrawBasics(Canvas);
    if (!p.GetMinimized()) {
        DrawGrid(Canvas);
        DrawWaveForm(Canvas);
        for (auto& c : p.Curves)
            DrawCurve(Canvas, *c);
        // Later layers cover earlier ones: the markers go over the curves, and the loop shades and
        // handles over the top bar they sit in.
        DrawMarkers(Canvas);
        DrawTopBar(Canvas);
        drawLoopSection(Canvas);
        DisplayValue(Canvas);
    }
    DrawHilited(Canvas);
    DrawSelected(Canvas, false);
}

// ---- mouse ----

bool TuWavePanelVisual::InMarkerBar(float X, float Y) const {
    return FWavePanel->ShowMarkers && BottomBarRect.Contains({X, Y});
}

void TuWavePanelVisual::GetSelectionState(TShiftState Shift, float X, float Y) {
    // While the button is held the state found at the press stays, so a drag keeps its target even
    // when the mouse leaves the handle or marker.
    if (MouseLeftDown) return;
    const TuWavePanel& p = *FWavePanel;
    SelectedMarkers = -1;
    UnSelectAllPoints();
    FSelectionState = Y > TopBarRect.Bottom ? ssCursorSelect : ssNone;
    const TPointF at{X, Y};
    // The handles are tested before the bar, since they lie inside it; the other way round, the
    // bar would take each press on a handle.
    if (p.ShowTopBar && SelectorPosLeftRect.Contains(at)) {
        FSelectionState = ssLoopSelectLeft;
        SetCursor(TCursor::crHSplit);
    } else if (p.ShowTopBar && SelectorPosRightRect.Contains(at)) {
        FSelectionState = ssLoopSelectRight;
        SetCursor(TCursor::crHSplit);
    } else if (p.ShowTopBar && TopBarRect.Contains(at)) {
        FSelectionState = ssLoopSelect;
        SetCursor(TCursor::crCross);
    } else if (InMarkerBar(X, Y)) {
        // The first marker in the list that is near enough wins when several overlap. With a
        // MarkerSelectWidth of 10 the mouse must be less than 5 from the marker's x.
        for (int32_t i = 0; i < p.MarkerCount(); ++i)
            if (std::fabs(X - p.PosPCtoX(p.MarkersList[size_t(i)].pos)) < p.MarkerSelectWidth / 2) {
                SelectedMarkers = i;
                FSelectionState = ssMarkers;
                SetCursor(TCursor::crCross);
                break;
            }
        if (SelectedMarkers < 0) TuCurvePanelVisual::GetSelectionState(Shift, X, Y);
    } else {
        TuCurvePanelVisual::GetSelectionState(Shift, X, Y);
    }
}

void TuWavePanelVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (IsDestroyed() || ProcessHelpMouseDown(X, Y)) return;
    TuWavePanel& p = *FWavePanel;
    // The base class still handles the press, but clearing MouseLeftDown keeps a later move from
    // being taken for a drag.
    if (Button == TMouseButton::mbRight || !p.GetEditEnabled()) {
        TuCurvePanelVisual::MouseDown(Button, Shift, X, Y);
        MouseLeftDown = false;
        return;
    }
    // The state must belong to the point of the press and not to the last hover, because the
    // branches below choose by it.
    GetSelectionState(Shift, X, Y);
    if (Shift & ssAlt) {
        if (FSelectionState == ssMarkers && SelectedMarkers >= 0) {
            EditMarkerCaption(SelectedMarkers);
        } else {
            TuCurvePanelVisual::MouseDown(Button, Shift, X, Y);
            MouseLeftDown = false;
        }
        return;
    }
    // A double click in the marker bar adds a marker on a free spot and deletes the one under the
    // mouse.
    if (Shift & ssDouble) {
        if (InMarkerBar(X, Y)) {
            if (SelectedMarkers < 0)
                p.InsertNewMarker(p.XtoPosPC(X));
            else
                p.DeleteMarker(SelectedMarkers);
            // After an insertion or deletion the index may name another marker or none.
            SelectedMarkers = -1;
            p.NotifyModule();
        } else {
            TuCurvePanelVisual::MouseDown(Button, Shift, X, Y);
        }
        return;
    }
    TuCurvePanelVisual::MouseDown(Button, Shift, X, Y);
    // The base handler may have destroyed this visual, so that is tested before any member is
    // touched.
    if (IsDestroyed() || InMarkerBar(X, Y)) return;
    MouseLeftDown = true;
    // The drag's reference values; MouseMove works with the distance from them.
    IniSelectYPos = YtoPosPC(0, Y, 0, 10);
    IniSelectDisplayStartPos = p.DisplayStartPos;
    IniSelectDisplayEndPos = p.DisplayEndPos;
    IniSelectXPos = p.XtoPosPC(X);
    if (FSelectionState == ssLoopSelect) {
        IniSelectStartPos = p.StartPos;
        IniSelectEndPos = p.EndPos;
    }
}

void TuWavePanelVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (IsDestroyed() || TouchMoveProtect()) return;
    TuWavePanel& p = *FWavePanel;
    if (!p.GetLocked() || !p.GetEditEnabled() || !MouseLeftDown) {
        TuCurvePanelVisual::MouseMove(Shift, X, Y);
        if (!IsDestroyed() && p.GetLocked() && p.GetEditEnabled()) GetSelectionState(Shift, X, Y);
        return;
    }
    // Makes the next paint rebuild the cached waveform path, as a drag can change the zoom or the
    // range it was built for.
    p.LastWavePathHash = -1;
    RetreiveMouseInfo(msMove, X, Y);
    const float pos = p.XtoPosPC(std::clamp(X, 0.0f, p.GetWidth()));
    switch (FSelectionState) {
    case ssLoopSelect: {
        // The section moves whole and keeps its length at the ends.
        const float d = pos - IniSelectXPos;
        // A move that would push either end outside 0..1 is dropped whole. A loop from 0.2 to 0.6
        // dragged by 0.5 would end at 1.1, so it stays where the last accepted move left it.
        if (IniSelectStartPos + d >= 0 && IniSelectEndPos + d <= 1) {
            p.setEndPos(IniSelectEndPos + d, true);
            p.setStartPos(IniSelectStartPos + d, true);
        }
        break;
    }
    case ssLoopSelectLeft:
        // A position at or beyond the other end is ignored, so the handles cannot cross.
        if (p.EndPos > pos) p.setStartPos(pos, true);
        break;
    case ssLoopSelectRight:
        if (p.StartPos < pos) p.setEndPos(pos, true);
        break;
    case ssCursorSelect:
        if (Shift & ssShift)
            p.waveFormZoom = std::max(1.0f, p.waveFormZoom + YtoPosPC(0, Y, 0, 10) - IniSelectYPos);
        TuCurvePanelVisual::MouseMove(Shift, X, Y);
        p.uFullPaint();
        break;
    case ssMarkers:
        // Moved without sorting: SelectedMarkers is an index, and a sort in mid-drag could make it
        // point to another marker. MouseUp sorts once the drag is over.
        if (SelectedMarkers >= 0) p.SetMarkerPos(SelectedMarkers, p.XtoPosPC(X));
        break;
    default:
        TuCurvePanelVisual::MouseMove(Shift, X, Y);
        break;
    }
}

void TuWavePanelVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (IsDestroyed()) return;
    TuWavePanel& p = *FWavePanel;
    if (p.AutoSortMarkers) p.SortMarkers();
    p.NotifyModule();
    if (!TouchProtectUp()) TuCurvePanelVisual::MouseUp(Button, Shift, X, Y);
}

void TuWavePanelVisual::EditMarkerCaption(int32_t N) {
    TuWavePanel& p = *FWavePanel;
    if (N < 0 || N >= p.MarkerCount()) return;
    CreateEdit();
    TMemo* m = LocalEditor();
    if (!m) return;
    TRectF r = m->Bounds();
    // The editor opens at the marker's x and keeps the height and top that CreateEdit gave it.
    r.Offset(p.PosPCtoX(p.MarkersList[size_t(N)].pos), 0);
    r.Right = r.Left + MarkerEditorWidth;
    m->SetBounds(r);
    // RenameMarker takes its marker from Tag, so Tag has to be set before the editor can deliver
    // its text.
    p.Tag = N;
    p.Handlers().SetTextProc = [&p](const std::string& S) { p.RenameMarker(S); };
    m->SetText(p.MarkersList[size_t(N)].caption);
    m->SelectAll();
}

} // namespace tarvo
