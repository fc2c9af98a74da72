// The oscilloscope panels on screen: the trace panel's traces, grid, loop
// section, markers, readouts and cursor with its mouse gestures; the XY
// panel's afterglow over two bitmaps; the colour-array panel's cells. Main
// thread only.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "controls/visual/uPanelVisual.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/modules/uCursorPanel.h"
#include "engine/modules/uModule.h"
#include "modules/panels/papgDrawOscilloscope.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiCanvas.h"

namespace tarvo {

namespace {
// Both coordinates go to whole pixels, so grid, marker and cursor lines start and end on whole
// coordinates. In the default rounding mode a tie goes to the even number: 2.5 gives 2, 3.5 gives
// 4.
TPointF Rounded(float X, float Y) {
    return {std::nearbyint(X), std::nearbyint(Y)};
}
// Rounds each edge by itself, not the width, so that neighbours sharing an edge meet there. Cells
// 10.4 wide from x = 0 get the edges 0, 10, 21 and 31, hence widths of 10, 11 and 10.
TRectF RoundedRect(float L, float T, float R, float B) {
    return {std::nearbyint(L), std::nearbyint(T), std::nearbyint(R), std::nearbyint(B)};
}
} // namespace

// ---- the trace panel ----

class TuOscilloscopePanelVisual : public TuPanelVisual {
  public:
    explicit TuOscilloscopePanelVisual(TuOscilloscopePanel& APanel) : TuPanelVisual(APanel), P(&APanel) {}

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void PaintCursorToCanvas(TCanvas& Canvas) override;
    void PaintToCanvas(TCanvas& Canvas) override;
    void doOnResize() override;

    void MakeBitMap(TCanvas& Canvas);
    void drawLoopSection(TCanvas& Canvas);
    void DisplayPosValues(TCanvas& Canvas);
    void DrawGrid(TCanvas& Canvas);
    void DrawMarkers(TCanvas& Canvas);
    // Draws channel N (1-based) from its newest Count entries, as a line or as an area filled down
    // to the bottom.
    void DrawBuffer(TCanvas& Canvas, int32_t N, int32_t Count, TAlphaColor APixelColor, bool AFillMode);
    float XtoPos(float X, bool AClipValue) const;
    // The vertical counterpart of XtoPos: 0 at the border, growing downwards.
    float YtoPos(float Y, bool AClipValue) const;
    void GetSelectionState(TShiftState Shift, float X, float Y);

    // The gesture in progress. GetSelectionState sets it on hovering and at the press, it stays
    // fixed while the left button is down, and MouseUp puts it back to ssNone.
    TSelectionState SelectionState = ssNone;
    // IniSelectPosX and IniSelectPosY are fractions of the working area and hold the point where
    // the last step of a section drag ended. MouseMove applies the difference to them and then
    // stores the new point.
    float IniSelectStartPos = 0, IniSelectPosY = 0, IniSelectPosX = 0, IniSelectEndPos = 0;
    // Index into the panel's Markers, -1 for none. It is valid only as long as the markers keep
    // their order.
    int32_t SelectedMarkers = -1;
    // The section's edges in pixels as drawLoopSection last painted them; the hit test uses them,
    // so the handles are where the user sees them.
    float LoopSelectLeftPos = 0, LoopSelectRightPos = 0;
    TPathData CurvePath;

  private:
    // The panel's measures (pixels): border, size, working size, trace top.
    struct TGeo {
        float B, W, H, ww, wh, top;
    };
    // Measured afresh at each call, so a changed size, border or caption counts at once and there
    // is no cached copy to keep in step.
    TGeo Geo() const {
        const TuOscilloscopePanel& p = *P;
        return {p.FBorderWidth,      p.GetWidth(),         p.GetHeight(),
                p.GetWorkingWidth(), p.GetWorkingHeight(), p.GetRealCaptionHeight()};
    }
    TuOscilloscopePanel* P;
};

// Turns a pixel into a fraction of the working width. With a border of 2 and a width of 200, X =
// 52 gives 0.25, and X = 252 gives 1.25, or 1 when clipped. A panel without width gives 0 instead
// of dividing by zero.
float TuOscilloscopePanelVisual::XtoPos(float X, bool AClipValue) const {
    const TGeo g = Geo();
    if (g.ww <= 0) return 0;
    const float r = (X - g.B) / g.ww;
    return AClipValue ? std::clamp(r, 0.0f, 1.0f) : r;
}

float TuOscilloscopePanelVisual::YtoPos(float Y, bool AClipValue) const {
    const TGeo g = Geo();
    if (g.wh <= 0) return 0;
    const float r = (Y - g.B) / g.wh;
    return AClipValue ? std::clamp(r, 0.0f, 1.0f) : r;
}

void TuOscilloscopePanelVisual::doOnResize() {
    TuPanelVisual::doOnResize();
    P->RequestFill();
    P->uFullPaint();
}

void TuOscilloscopePanelVisual::PaintToCanvas(TCanvas& Canvas) {
    MakeBitMap(Canvas);
    DrawHilited(Canvas);
    DrawSelected(Canvas, false);
}

// The order is the stacking order: the grid lies under the traces, and section, markers and
// readouts lie over them. Channels are drawn from the last to the first, so channel 1 ends up on
// top. DrawMarkers must precede DisplayPosValues, which places its text by the MarkerHeight
// measured there.
void TuOscilloscopePanelVisual::MakeBitMap(TCanvas& Canvas) {
    TuOscilloscopePanel& p = *P;
    DrawBasics(Canvas);
    DrawGrid(Canvas);
    for (int32_t i = p.NbBuffers; i >= 1; --i)
        DrawBuffer(Canvas, i, p.GetQueueCount(i), p.PixelColor[size_t(i - 1)],
                   p.FillMode[size_t(i - 1)] != 0);
    drawLoopSection(Canvas);
    DrawMarkers(Canvas);
    DisplayPosValues(Canvas);
    p.PaintOverTraces(Canvas);
    p.CanvasChanged();
}

// Three vertical lines at the quarters and one horizontal line at half height. With a border of 2
// and a working width of 200 the verticals are at 52, 102 and 152.
void TuOscilloscopePanelVisual::DrawGrid(TCanvas& Canvas) {
    const TuOscilloscopePanel& p = *P;
    if (!p.ShowGrid) return;
    const TGeo g = Geo();
    Canvas.Stroke.Kind = TBrushKind::Solid;
    Canvas.Stroke.Color = p.GridColor;
    Canvas.Stroke.Thickness = 1;
    const float op = AbsoluteOpacity();
    for (int32_t i = 1; i <= 3; ++i) {
        const float x = float(i) * g.ww / 4 + g.B;
        Canvas.DrawLine(Rounded(x, g.top), Rounded(x, g.H - g.B), op);
    }
    const float y = g.wh / 2 + g.top;
    Canvas.DrawLine(Rounded(g.B, y), Rounded(g.W - g.B, y), op);
}

void TuOscilloscopePanelVisual::DrawBuffer(TCanvas& Canvas, int32_t N, int32_t Count, TAlphaColor APixelColor,
                                           bool AFillMode) {
    TuOscilloscopePanel& p = *P;
    const TGeo g = Geo();
    // Held until the trace is drawn, so the queueing thread cannot swap the ring meanwhile. It is
    // taken per trace, not for the whole painting. Count was read before it, so the ring may have
    // become smaller since; GetDataAtPos still maps such positions into the ring.
    Lock(p.theLock, &p);
    CurvePath.Clear();
    const TScopeBuffer* b = p.Buffer(N);
    if (b && Count > 0) {
        const int32_t w = b->WritePos();
        // Runs from the oldest entry to the newest, which sits just before the write position.
        // With Count = 4, a width of 200 and a border of 2, x is 2, 52, 102 and 152, so the newest
        // entry lies one step short of the right edge. A position below 0 continues at the ring's
        // end: with w = 10 and i = 20 in a ring of 2048, -10 reads entry 2038.
        for (int32_t i = Count; i >= 1; --i) {
            const float x = (g.ww + g.B) - float(i) * g.ww / float(Count);
            const float v = b->GetDataAtPos(w - i);
            // Entries are stored inverted, 0 for the maximum and 1 for the minimum, so they grow
            // downwards like the pixels. They are not limited when queued; the clamp here keeps
            // overshoots between the caption and the bottom border.
            const float y = std::clamp(g.top + g.B + v * g.wh, g.top, g.H - g.B);
            if (i == Count)
                CurvePath.MoveTo({x, y});
            else
                CurvePath.LineTo({x, y});
        }
    }
    const float op = AbsoluteOpacity();
    if (AFillMode && !CurvePath.IsEmpty()) {
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = APixelColor;
        // Closes the area through the bottom right and bottom left corners; without these two
        // points the fill would be bounded by a straight line from the newest entry to the oldest.
        CurvePath.LineTo({g.ww + g.B, g.H - g.B});
        CurvePath.LineTo({g.B, g.H - g.B});
        CurvePath.ClosePath();
        Canvas.FillPath(CurvePath, p.FillOpacity * op);
    } else if (!CurvePath.IsEmpty()) {
        Canvas.Stroke.Kind = TBrushKind::Solid;
        Canvas.Stroke.Cap = TStrokeCap::Flat;
        Canvas.Stroke.Thickness = p.PixelSize;
        Canvas.Stroke.Color = APixelColor;
        Canvas.DrawPath(CurvePath, op);
    }
    UnLock(p.theLock);
}

void TuOscilloscopePanelVisual::drawLoopSection(TCanvas& Canvas) {
    const TuOscilloscopePanel& p = *P;
    if (!p.ShowLoop) return;
    const TGeo g = Geo();
    float L = g.B + p.StartPos * g.ww, R = g.B + p.EndPos * g.ww;
    // L is held at the border and never passes R, then R is held at the right edge but never falls
    // below L. StartPos = -0.1 and EndPos = 0.5 with a border of 2 and a width of 200 give -18 and
    // 102, which become 2 and 102.
    L = std::min(std::max(g.B, L), R);
    R = std::max(std::min(R, g.B + g.ww), L);
    LoopSelectLeftPos = L;
    LoopSelectRightPos = R;
    const float op = AbsoluteOpacity();
    Canvas.Fill.Kind = TBrushKind::Solid;
    Canvas.Fill.Color = p.LoopColor;
    // Inverted, the colour covers the selection itself; otherwise it covers the two parts outside
    // and leaves the selection clear.
    if (p.DrawInvertedSelection) {
        Canvas.FillRect({L, g.top, R, g.H - g.B}, 0, 0, AllCorners, op);
    } else {
        Canvas.FillRect({g.B, g.top, L, g.H - g.B}, 0, 0, AllCorners, op);
        Canvas.FillRect({R, g.top, g.W - g.B, g.H - g.B}, 0, 0, AllCorners, op);
    }
    Canvas.Stroke.Kind = TBrushKind::Solid;
    // The alpha is forced to 255, so the edge lines do not take over a translucent LoopColor; only
    // the panel's own opacity still applies.
    Canvas.Stroke.Color = MuchLighterColor(p.LoopColor) | 0xFF000000u;
    Canvas.Stroke.Thickness = p.LoopSelectWidth / 2;
    Canvas.DrawLine(Rounded(R, g.top), Rounded(R, g.H - g.B), op);
    Canvas.DrawLine(Rounded(L, g.top), Rounded(L, g.H - g.B), op);
}

void TuOscilloscopePanelVisual::DrawMarkers(TCanvas& Canvas) {
    TuOscilloscopePanel& p = *P;
    if (!p.AllowMarkers || !p.ShowMarkers) return;
    const TGeo g = Geo();
    if (g.ww == 0) return;
    const float op = AbsoluteOpacity();
    Canvas.Fill.Kind = TBrushKind::Solid;
    Canvas.Fill.Color = p.MarkerColor;
    Canvas.Stroke.Kind = TBrushKind::Solid;
    Canvas.Stroke.Color = p.MarkerColor;
    Canvas.Stroke.Thickness = 1;
    Canvas.Font.Style = 0;
    Canvas.Font.Size = 11;
    for (int32_t i = 0; i < p.LengthMarkers; ++i) {
        const float x = p.Markers[size_t(i)] * g.ww + g.B;
        const std::string label = std::to_string(i);
        // The measures are stored in the panel because GetSelectionState and DisplayPosValues need
        // them later. After the loop they are those of the last label, and the hit test uses them
        // for each marker. The label is the index, so sorting renumbers the markers.
        p.MarkerWidth = Canvas.TextWidth(label) + 2;
        p.MarkerHeight = Canvas.TextHeight(label);
        const float top = g.H - g.B - p.MarkerHeight;
        uFillText(Canvas, {x, top, x + p.MarkerWidth, top + p.MarkerHeight}, label, false, op, 0,
                  TTextAlign::Leading, TTextAlign::Center);
        Canvas.DrawLine(Rounded(x, g.top), Rounded(x, g.H - g.B), op);
    }
}

void TuOscilloscopePanelVisual::DisplayPosValues(TCanvas& Canvas) {
    const TuOscilloscopePanel& p = *P;
    // The readouts appear only while the left button is held; the full painting in MouseUp removes
    // them.
    if (!p.ShowLoop || !p.ShowValue || !MouseLeftDown) return;
    const TGeo g = Geo();
    const float op = AbsoluteOpacity();
    Canvas.Font.Size = 10;
    Canvas.Font.Style = 0;
    Canvas.Fill.Kind = TBrushKind::Solid;
    Canvas.Fill.Color = p.ValueFontColor;
    if (SelectionState == ssMarkers) {
        // Places the text above the marker labels, but not above the border on a low panel. With a
        // border of 2 and MarkerHeight 14, a height of 30 gives 4, and a height of 20 gives -6,
        // which becomes 2.
        const float top = std::max(g.B, g.H - 10 - p.MarkerHeight - g.B);
        const float w = Canvas.TextWidth(p.MarkerPosDispVal) + 2, h = Canvas.TextHeight(p.MarkerPosDispVal);
        uFillText(Canvas, {g.B + 2, top, g.B + 2 + w, top + h}, p.MarkerPosDispVal, false, op, 0,
                  TTextAlign::Leading, TTextAlign::Leading);
    } else {
        const TRectF box{g.B + 2, g.top, g.W - g.B, g.H};
        uFillText(Canvas, box, p.LoopStartPosDispVal, false, op, 0, TTextAlign::Leading, TTextAlign::Leading);
        uFillText(Canvas, box, p.LoopEndPosDispVal, false, op, 0, TTextAlign::Trailing, TTextAlign::Leading);
    }
}

void TuOscilloscopePanelVisual::PaintCursorToCanvas(TCanvas& Canvas) {
    const TuOscilloscopePanel& p = *P;
    if (!p.ShowCursor) return;
    const TGeo g = Geo();
    // An empty selection shows the cursor at the left edge. The initial FCursorPos of -1 lies one
    // working width left of that edge: with a border of 2 and a width of 200, x is -198.
    const float pos = p.EndPos - p.StartPos == 0 ? 0 : p.FCursorPos;
    const float x = g.B + pos * g.ww;
    Canvas.Stroke.Kind = TBrushKind::Solid;
    Canvas.Stroke.Color = p.CursorColor;
    Canvas.Stroke.Thickness = p.CursorWidth;
    Canvas.DrawLine(Rounded(x, g.top), Rounded(x, g.H - g.B), AbsoluteOpacity());
}

// Decides by position what a press would grab and sets the mouse pointer to match. The order of
// the tests is the priority: marker strip at the bottom, cursor zone at the top, section handles,
// then the section as a whole. With a height of 300, a caption of 20 and MarkerHeight 14, the
// cursor zone ends at 120 and the strip begins below 286.
void TuOscilloscopePanelVisual::GetSelectionState(TShiftState, float X, float Y) {
    const TuOscilloscopePanel& p = *P;
    const TGeo g = Geo();
    SelectionState = ssNone;
    if (Y > g.H - p.MarkerHeight && p.AllowMarkers && p.ShowMarkers) {
        SelectedMarkers = -1;
        SetCursor(TCursor::crHandPoint);
        if (g.ww != 0)
            for (int32_t i = 0; i < p.LengthMarkers; ++i) {
                const float xi = p.Markers[size_t(i)] * g.ww + g.B;
                // A label stands to the right of its marker line, so only that side is hit. Where
                // labels overlap, the lowest index wins.
                if (xi < X && X < xi + p.MarkerWidth) {
                    SelectedMarkers = i;
                    break;
                }
            }
        // In the strip but beside the labels the state stays ssNone: a drag does nothing, while a
        // double click inserts a marker there.
        if (SelectedMarkers >= 0) SelectionState = ssMarkers;
        return;
    }
    const float third = g.top + g.H / 3;
    if (Y < third && p.ShowCursor) {
        SelectionState = ssCursorSelect;
        SetCursor(TCursor::crCross);
        return;
    }
    if (p.CanShowLoop && p.ShowLoop) {
        // The right handle is tested first, so it is the one grabbed when both edges coincide. The
        // zone reaches LoopSelectWidth to either side: an edge at 152 with a width of 6 is caught
        // from 146 to 158.
        if (LoopSelectRightPos - p.LoopSelectWidth <= X && X <= LoopSelectRightPos + p.LoopSelectWidth) {
            SelectionState = ssLoopSelectRight;
            SetCursor(TCursor::crHandPoint);
        } else if (LoopSelectLeftPos - p.LoopSelectWidth <= X && X <= LoopSelectLeftPos + p.LoopSelectWidth) {
            SelectionState = ssLoopSelectLeft;
            SetCursor(TCursor::crHandPoint);
        } else if (Y > third) {
            SelectionState = ssLoopSelect;
            SetCursor(TCursor::crSizeAll);
        }
        return;
    }
    // Without a visible section the lower part still starts a section drag, which moves StartPos
    // and EndPos.
    if (Y > third) {
        SelectionState = ssLoopSelect;
        SetCursor(TCursor::crSizeAll);
    } else {
        SetCursor(TCursor::crArrow);
    }
}

// Works out the gesture before the base class handles the press, and then records the starting
// point for MouseMove. IsDestroyed is asked again after the base call, before the panel is used
// any further.
void TuOscilloscopePanelVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (IsDestroyed() || ProcessHelpMouseDown(X, Y)) return;
    TuOscilloscopePanel& p = *P;
    if (TarvoSettings.CtrlPressed.IsOn())
        if (TuModule* m = p.Module()) m->doReset();
    // These presses go to the base class alone. MouseLeftDown is cleared after that call, so no
    // drag of the panel's own follows.
    if (Button == TMouseButton::mbRight || !p.GetEditEnabled() || (Shift & ssAlt)) {
        TuPanelVisual::MouseDown(Button, Shift, X, Y);
        MouseLeftDown = false;
        return;
    }
    GetSelectionState(Shift, X, Y);
    if (Shift & ssDouble) {
        if (p.AllowMarkers && p.ShowMarkers && Y > Height() - p.MarkerHeight) {
            // SelectedMarkers was set by the GetSelectionState call above, which tests the same
            // strip: -1 means an empty place, where a marker is inserted; otherwise the marker
            // that was hit is deleted.
            if (SelectedMarkers == -1)
                p.InsertNewMarker(XtoPos(X, true));
            else
                p.DeleteMarker(SelectedMarkers);
        } else {
            TuPanelVisual::MouseDown(Button, Shift, X, Y);
            BasicMouseDblClick();
        }
        if (IsDestroyed()) return;
        p.uFullPaint();
        // Ends the gesture at once. Otherwise a movement before the release would drag with an
        // index that the insertion or deletion may have changed.
        MouseLeftDown = false;
        SelectionState = ssNone;
        return;
    }
    TuPanelVisual::MouseDown(Button, Shift, X, Y);
    if (IsDestroyed()) return;
    MouseLeftDown = true;
    IniSelectPosX = XtoPos(X, true);
    IniSelectPosY = YtoPos(Y, true);
    const TGeo g = Geo();
    if (SelectionState == ssLoopSelect) {
        IniSelectEndPos = p.EndPos;
        IniSelectStartPos = p.StartPos;
    } else if (SelectionState == ssCursorSelect) {
        if (Y < g.top + g.wh / 3 || (!p.ShowLoop && Y < Height() - p.MarkerHeight)) {
            const float x = XtoPos(X, true);
            p.setCursorPos(x, true);
            // Stored before the notice goes out, so that the module finds the requested position
            // when it reacts. A cursor press acts only here; MouseMove has no case for it.
            p.RequestCursorPos = x;
            p.NotifyChanged();
        }
    }
}

void TuOscilloscopePanelVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (IsDestroyed() || TouchMoveProtect()) return;
    TuOscilloscopePanel& p = *P;
    TuPanelVisual::MouseMove(Shift, X, Y);
    if (IsDestroyed() || !p.GetLocked() || !p.GetEditEnabled()) return;
    // With no button down the movement only updates the gesture and the pointer shape, so the user
    // sees what a press would grab.
    if (!MouseLeftDown) {
        GetSelectionState(Shift, X, Y);
        return;
    }
    switch (SelectionState) {
    // Sideways movement shifts both ends, vertical movement changes the length: down narrows, up
    // widens, a fifth of the movement at each end. From 0.4 to 0.6, a step of 0.1 down and 0.05 to
    // the right asks for 0.47 to 0.63.
    case ssLoopSelect: {
        float dx = XtoPos(X, false) - IniSelectPosX;
        const float dy = YtoPos(Y, false) - IniSelectPosY;
        // A section already touching 0 or 1 is not shifted further that way; the vertical part
        // still applies.
        if ((p.StartPos == 0 && dx < 0) || (p.EndPos == 1 && dx > 0)) dx = 0;
        p.setEndPos(p.EndPos - dy / 5 + dx, true, true);
        p.setStartPos(p.StartPos + dy / 5 + dx, true, true);
        IniSelectPosY = YtoPos(Y, false);
        IniSelectPosX = XtoPos(X, true);
        p.LoopStartPosDispVal = p.PosReadout(p.StartPos);
        p.LoopEndPosDispVal = p.PosReadout(p.EndPos);
        break;
    }
    case ssLoopSelectLeft: {
        const float x = XtoPos(X, true);
        // Strictly less, so the start cannot be dragged onto or past the end. Such a movement
        // leaves both the selection and the readout as they were.
        if (x < p.EndPos) {
            p.setStartPos(x, true, true);
            p.LoopStartPosDispVal = p.PosReadout(x);
        }
        break;
    }
    case ssLoopSelectRight: {
        const float x = XtoPos(X, true);
        // The mirror image of the left handle: the end follows only while it stays beyond the
        // start.
        if (x > p.StartPos) {
            p.setEndPos(x, true, true);
            p.LoopEndPosDispVal = p.PosReadout(x);
        }
        break;
    }
    case ssMarkers:
        if (SelectedMarkers > -1) p.SetMarkerPos(SelectedMarkers, XtoPos(X, true), true);
        break;
    default:
        break;
    }
}

void TuOscilloscopePanelVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (IsDestroyed() || TouchProtectUp()) return;
    TuOscilloscopePanel& p = *P;
    TuPanelVisual::MouseUp(Button, Shift, X, Y);
    if (IsDestroyed()) return;
    if (SelectionState == ssMarkers) {
        // Sorting changes the indices and SelectedMarkers is one, so it waits until the drag is
        // over. This block must come before SelectionState is reset below.
        if (p.AutoSortMarkers) p.SortMarkers();
        p.NotifyChanged();
    }
    MouseLeftDown = false;
    SelectionState = ssNone;
    SetCursor(TCursor::crArrow);
    // Sent after each release that gets this far, whatever the gesture was, even when nothing
    // changed.
    p.doCallBackParent(idOscilloscopeMouseUp, 0, qtMain);
    p.uFullPaint();
}

// Creates the visual once, as soon as a visual factory exists; further calls do nothing. It is
// defined here because the visual's class is known only in this file.
void TuOscilloscopePanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuOscilloscopePanelVisual(*this));
}

// ---- the XY panel ----

class TuOscilloscopeXYPanelVisual : public TuPanelVisual {
  public:
    explicit TuOscilloscopeXYPanelVisual(TuOscilloscopeXYPanel& APanel)
        : TuPanelVisual(APanel), P(&APanel), Bitmap2(1, 1), Bitmap1(1, 1) {
        // This storage goes to the module with the first swap. The full room lets the module
        // append up to the limit without the list having to reallocate.
        FPoints.reserve(OscilloscopeXYMaxPoints);
    }
    void PaintToCanvas(TCanvas& Canvas) override;

  private:
    TuOscilloscopeXYPanel* P;
    TUiBitmap Bitmap2, Bitmap1; // the layer of each painting, the lasting picture
    TPathData CurvePath;
    TOsciloXYTokenList FPoints; // the points taken from the module's list
};

// The afterglow comes from two bitmaps. Bitmap2 is filled with a translucent background and gets
// the new points; laid over Bitmap1, it dims the older picture and adds the points. Bitmap1 lasts
// from one painting to the next and is what reaches the screen.
void TuOscilloscopeXYPanelVisual::PaintToCanvas(TCanvas& Canvas) {
    TuPanelVisual::PaintToCanvas(Canvas);
    TuOscilloscopeXYPanel& p = *P;
    const float B = p.FBorderWidth, top = p.GetRealCaptionHeight();
    const int32_t W = int32_t(std::nearbyint(p.GetWorkingWidth()));
    const int32_t Hb = int32_t(std::nearbyint(B + p.GetWorkingHeight()));
    if (W <= 0 || Hb <= 0) return;
    // The bitmaps hold pixels in their own byte order: the colours go in as they are.
    const TAlphaColor bg = p.GetBackColor(), pc = p.PixelColor;
    // Only a changed size starts a new picture; clearing at each painting would leave no
    // afterglow.
    if (Bitmap1.Width() != W || Bitmap1.Height() != Hb) {
        Bitmap1.SetSize(W, Hb);
        Bitmap1.Clear(bg);
    }
    Bitmap2.SetSize(W, Hb);
    // Replaces the alpha of the background by AlphaMask. At 22, an old point keeps about 1 -
    // 22/255 = 91% of its contrast per painting, and about 41% after ten.
    Bitmap2.Clear((bg & 0x00FFFFFFu) | (TAlphaColor(p.AlphaMask.load()) << 24));
    // Take the points under the lock; draw them outside it.
    FPoints.clear();
    Lock(p.Locker, &p);
    if (p.PPixels) {
        if (p.AutoClearPixels) {
            // The swap exchanges storage instead of copying points, so the lock is held only
            // briefly. FPoints was emptied just before, so the module receives an empty list.
            FPoints.swap(*p.PPixels);
            p.PPixels->clear();
        } else {
            // Here the list stays with the module, so its points are drawn again at the next
            // painting.
            FPoints.assign(p.PPixels->begin(), p.PPixels->end());
        }
    }
    UnLock(p.Locker);
    // Converted to a signed number before the subtraction: an empty list gives -1, and the loops
    // below do not run. Five points give 4, so the points 0 to 3 are drawn.
    const int32_t n = int32_t(FPoints.size()) - 1; // the newest point is not drawn
    if (p.DrawMode == 1) {
        CurvePath.Clear();
        if (n >= 0) CurvePath.MoveTo({float(FPoints[0].X), float(FPoints[0].Y)});
        for (int32_t i = 0; i < n; ++i)
            CurvePath.LineTo({float(FPoints[size_t(i)].X), float(FPoints[size_t(i)].Y)});
        TCanvas& c = Bitmap2.Canvas();
        if (c.BeginScene()) {
            c.Stroke.Kind = TBrushKind::Solid;
            c.Stroke.Color = pc;
            c.Stroke.Thickness = 1;
            c.DrawPath(CurvePath, 1);
            c.EndScene();
        }
    } else {
        TBitmapData d;
        if (Bitmap2.Map(TMapAccess::Write, d)) {
            for (int32_t i = 0; i < n; ++i) {
                const TOsciloXYToken t = FPoints[size_t(i)];
                // The point is written straight into the mapped memory, so one outside the bitmap
                // must be skipped. A row takes Pitch bytes, a pixel 4: the point (3, 2) with a
                // pitch of 400 goes to byte 812.
                if (t.X >= 0 && t.X < W && t.Y >= 0 && t.Y < Hb)
                    std::memcpy(d.Data + size_t(t.Y) * size_t(d.Pitch) + size_t(t.X) * 4, &pc, 4);
            }
            Bitmap2.Unmap(d);
        }
    }
    // The points go back to the module's list storage on the next swap.
    FPoints.clear();
    const bool fast = TarvoSettings.GraphicQuality.load() == 1;
    TCanvas& c1 = Bitmap1.Canvas();
    // Bitmap2 must be finished by now, its scene ended or its memory unmapped, as it is the source
    // here. If the scene cannot be opened, the previous picture is shown again.
    if (c1.BeginScene()) {
        c1.DrawBitmap(Bitmap2, Bitmap2.BoundsF(), {0, 0, float(W), float(Hb)}, 1, fast);
        c1.EndScene();
    }
    Canvas.DrawBitmap(Bitmap1, Bitmap1.BoundsF(), {B, top, B + float(W), top + float(Hb)}, AbsoluteOpacity(),
                      fast);
}

void TuOscilloscopeXYPanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuOscilloscopeXYPanelVisual(*this));
}

// ---- the colour-array panel ----

class TuDisplayColorArrayPanelVisual : public TuPanelVisual {
  public:
    explicit TuDisplayColorArrayPanelVisual(TuDisplayColorArrayPanel& APanel)
        : TuPanelVisual(APanel), P(&APanel) {}
    void PaintToCanvas(TCanvas& Canvas) override;

  private:
    TuDisplayColorArrayPanel* P;
};

void TuDisplayColorArrayPanelVisual::PaintToCanvas(TCanvas& Canvas) {
    TuPanelVisual::PaintToCanvas(Canvas);
    const TuDisplayColorArrayPanel& p = *P;
    const TuColorArraySource* s = p.Source();
    if (!s) return;
    const float B = p.FBorderWidth, top = p.GetRealCaptionHeight();
    const float W = std::nearbyint(p.GetWorkingWidth()), Hc = std::nearbyint(p.GetWorkingHeight());
    if (W <= 0 || Hc <= 0) return;
    // Read once, so the loops keep their bounds even if the owner changes the array during the
    // painting. At least 1 each, which also avoids a division by zero.
    const int32_t rows = std::max(1, s->ColorArrayRows()), lines = std::max(1, s->ColorArrayLines());
    const float cw = std::max(1.0f, W / float(rows)), ch = std::max(1.0f, Hc / float(lines));
    const float x0 = B, y0 = B + top, op = AbsoluteOpacity();
    int32_t k = 0;
    Canvas.Fill.Kind = TBrushKind::Solid;
    // Takes the next colour at each call, so the order of the calls decides which cell gets which
    // colour. The source wraps k when there are more cells than colours.
    auto cell = [&](int32_t c, int32_t l) {
        const float x = cw * float(c) + x0, y = ch * float(l) + y0;
        Canvas.Fill.Color = s->ColorArrayColor(k++);
        Canvas.FillRect(RoundedRect(x, y, x + cw, y + ch), 0, 0, AllCorners, op);
    };
    // With 3 cells per line and 2 lines, the horizontal order gives the first line the colours 0,
    // 1, 2, and the vertical order gives the first column 0, 1. No choice (-1) counts as
    // horizontal; other values draw no cells.
    switch (s->ColorArrayDirection()) {
    case -1:
    case 0:
        for (int32_t l = 0; l < lines; ++l)
            for (int32_t c = 0; c < rows; ++c)
                cell(c, l);
        break;
    case 1:
        for (int32_t c = 0; c < rows; ++c)
            for (int32_t l = 0; l < lines; ++l)
                cell(c, l);
        break;
    default:
        break;
    }
}

void TuDisplayColorArrayPanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuDisplayColorArrayPanelVisual(*this));
}

} // namespace tarvo
