// TuPanelVisual: painting of a panel, the vertical scroller's drag and the
// tool bars that follow the mouse from panel to panel.
#include "controls/visual/uPanelVisual.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "controls/visual/uControlUnitRoutines.h"
#include "core/base/uPolicies.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"

namespace tarvo {

namespace {
// Only a reference: tested for life before every use.
TuPanel* gLastEnteredPanel = nullptr;

// 1 means leading and 2 trailing; every other value, 0 included, is centred. DrawCaption uses the
// same mapping for both axes, so vertically 1 is the top and 2 the bottom.
TTextAlign AlignOf(int32_t A) {
    return A == 1 ? TTextAlign::Leading : A == 2 ? TTextAlign::Trailing : TTextAlign::Center;
}
} // namespace

// gLastEnteredPanel is not cleared when its panel goes, so other code must ask here, where IsLive
// tests the pointer before it is handed out.
TuPanel* LastEnteredPanel() {
    return gLastEnteredPanel && IsLive(gLastEnteredPanel) ? gLastEnteredPanel : nullptr;
}

TuPanelVisual::TuPanelVisual(TuPanel& APanel) : TuControlBaseVisual(APanel), Panel(&APanel) {
    if (APanel.CanGestureScroll) InteractiveGestures |= igPan;
}

// The mouse handlers ask this again after calling the base handler, because the panel may have
// gone during that call.
bool TuPanelVisual::PanelAlive() const {
    return !IsDestroyed() && Panel && !Panel->IsDestroyed();
}

// ---- painting ----

void TuPanelVisual::PaintToCanvas(TCanvas& Canvas) {
    // Each step paints over the one before, so the thumb lies above the background and the
    // selection contour above both. Passing false leaves the contour to CanDrawSelected() alone.
    DrawBasics(Canvas);
    DrawVScroller(Canvas);
    DrawHilited(Canvas);
    DrawSelected(Canvas, false);
    Panel->CanvasChanged();
}

void TuPanelVisual::DrawBasics(TCanvas& Canvas) {
    TuPanel& p = *Panel;
    // Such a panel gets a flat fill in its back colour and none of the steps below, CalcSizes
    // included. PaintToCanvas still draws the scroller and the selection over it.
    if (p.DontNeedPaint) {
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = p.GetBackColor();
        Canvas.FillRect(LocalRect(), 0, 0, 0, p.FCurrentOpacity);
        return;
    }
    p.CalcSizes();
    PaintBackGround(Canvas, p.GetBackColor(), p.UserBackGroundBitmap1, 0);
    DrawHeader(Canvas);
    DrawCaption(Canvas);
    // A minimized panel keeps its header and caption but loses both border and bottom bar.
    if (!p.FMinimized) DrawBorder(Canvas, p.GetBorderColor());
    if (p.ShowBottomBar && !p.FMinimized) {
        // A strip 4 pixels high just below the panel's height.
        const float h = p.GetHeight();
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = p.GetHeaderColor();
        Canvas.FillRect({0, h + 1, p.FWidth, h + 5}, 0, 0, 0, p.FCurrentOpacity);
    }
    DrawCommentText(Canvas);
}

void TuPanelVisual::DrawHeader(TCanvas& Canvas) {
    TuPanel& p = *Panel;
    // A header colour of 0 stands for no header at all, so the strip is left out as well.
    if (!p.FShowHeader || p.GetHeaderColor() == 0 || p.FReduced) return;
    const float bw = p.FBorderWidth;
    const float r = p.FRoundSize;
    Canvas.Fill.Kind = TBrushKind::Solid;
    Canvas.Fill.Color = GiveMIDILearnColorAndOpacity(p.GetHeaderColor());
    // With a border of 2 and a header height of 20, the plain fill runs from y 0 to 22 over the
    // full width, while the strip covers x 2 to 9 and y 2 to 18.
    if (p.PlainHeader)
        Canvas.FillRect({0, 0, p.FWidth, p.HeaderHeight + bw}, r, r, crnTopLeft | crnTopRight,
                        p.FCurrentOpacity);
    // A header that is not plain is marked by this strip alone.
    Canvas.FillRect({bw, bw, bw + 7, bw + p.HeaderHeight - 2 * bw}, r, 0, AllCorners, p.FCurrentOpacity);
}

void TuPanelVisual::DrawCaption(TCanvas& Canvas) {
    TuPanel& p = *Panel;
    if (!p.FShowCaption) return;
    const float bw = p.FBorderWidth;
    Canvas.Fill.Kind = TBrushKind::Solid;
    Canvas.Fill.Color = p.GetCaptionFontColor();
    Canvas.Font.Style = p.GetCaptionFontStyle();
    Canvas.Font.Family = p.FCaptionFontName;
    TRectF r;
    if (p.FShowHeader) {
        // The text starts at CaptionLeftPosition but never inside the border, and ends at
        // CaptionRightPositionMax. Its size follows the header: a factor of 0.6 and a height of 20
        // give 12.
        r = {std::max(bw, p.CaptionLeftPosition), 0, p.CaptionRightPositionMax, p.HeaderHeight + 2 * bw};
        Canvas.Font.Size = p.CaptionFontSizeFactor * p.HeaderHeight;
    } else {
        r = LocalRect();
        r.Left = p.CaptionLeftPosition;
        r.Inflate(-bw, -bw);
        // HeaderHeight still sets the size when no header shows, capped by the room left inside
        // the border: 12 becomes 9 in a rectangle 9 high.
        Canvas.Font.Size = std::min(p.CaptionFontSizeFactor * p.HeaderHeight, r.Height());
    }
    // A thick border or a tiny panel can turn the inset rectangle inside out; nothing is drawn
    // then.
    if (Canvas.Font.Size <= 0 || r.Width() <= 0) return;
    uFillText(Canvas, r, p.GetCaption(), p.WordWrapCaption != 0, p.FCurrentOpacity, 0,
              AlignOf(p.CaptionHAlignment), AlignOf(p.CaptionVAlignment));
}

void TuPanelVisual::DrawCommentText(TCanvas& Canvas) {
    TuPanel& p = *Panel;
    if (p.FCommentText.empty() || !p.CanShowCommentText() || !p.FCommentStringList ||
        p.FCommentStringList->empty())
        return;
    const float bw = p.FBorderWidth;
    const float size = p.CommentTextFontSize;
    Canvas.Fill.Kind = TBrushKind::Solid;
    Canvas.Fill.Color = p.CommentTextFontColor;
    Canvas.Font.Size = size;
    Canvas.Font.Style = p.GetCommentFontStyle();
    Canvas.Font.Family = p.CommentFontName;
    const float left = bw + p.CommentTextLeftMargin;
    const float top = p.CommentTextTopMargin + bw + p.GetRealCaptionHeight();
    const float w = p.FWidth - 2 * bw - p.CommentTextLeftMargin;
    // A tip line wider than the panel goes on at the next line, broken
    // between words: a narrow panel shows its whole tip.
    std::vector<std::string> lines;
    for (const std::string& line : *p.FCommentStringList) {
        std::string rest = line;
        while (!rest.empty() && Canvas.TextWidth(rest) > w) {
            // The search walks back from the last space until the text before it fits. If "one
            // two" fits but "one two three" does not, cut is 7, "one two" becomes a row and
            // "three" stays in rest for the next pass.
            size_t cut = rest.rfind(' ');
            while (cut != std::string::npos && cut > 0 && Canvas.TextWidth(rest.substr(0, cut)) > w)
                cut = rest.rfind(' ', cut - 1);
            // Without a usable space the remainder cannot be broken. Leaving the loop here emits
            // it whole, even if too wide, and keeps the loop from running forever.
            if (cut == std::string::npos || cut == 0) break;
            lines.push_back(rest.substr(0, cut));
            rest = rest.substr(cut + 1);
        }
        // An empty line of the list also lands here and takes up a row, so blank lines keep their
        // height.
        lines.push_back(rest);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        // Rows are spaced by the font size plus 3: at size 12 they start 15 apart.
        const float y = top + static_cast<float>(i) * (size + 3);
        uFillText(Canvas, {left, y, left + w, y + size + 3}, lines[i], false, p.FCurrentOpacity, 0,
                  TTextAlign::Leading, TTextAlign::Center);
    }
}

void TuPanelVisual::DrawVScroller(TCanvas& Canvas) {
    TuPanel& p = *Panel;
    // VScrollerSizePc is the thumb's share of the track; from 1 upwards there is nothing to scroll
    // and no thumb is drawn.
    if (!p.VScrollerEnabled || !p.VScrollerVisible || p.VScrollerSizePc >= 1) return;
    const float bw = p.FBorderWidth;
    const float o =
        p.HScrollerPanel && p.HScrollerPanel->GetVisible() ? p.HScrollerPanel->GetHeight() - 1 : 0;
    const float hd = p.FShowHeader ? p.HeaderHeight : 0;
    // L is the track's length. A height of 200, a horizontal scroller 11 high (o is 10), a header
    // of 20 and a border of 1 leave 200 - 10 - 20 - 2 = 168.
    const float L = p.GetHeight() - o - hd - 2 * bw;
    const float x0 = p.FWidth - bw - p.VScrollerWidth;
    const float r = p.FRoundSize;
    const float opacity = p.FCurrentOpacity * p.VScrollerOpacity;
    Canvas.Fill.Kind = TBrushKind::Solid;
    // A thumb colour of 0 leaves out the track behind it. The thumb's rectangle is still set
    // below, so it can be grabbed all the same.
    if (p.VScrollerColor != 0) {
        Canvas.Fill.Color = p.VScrollerBackColor;
        Canvas.FillRect({x0, hd + bw, x0 + p.VScrollerWidth, hd + bw + L}, r, r, Corners, opacity,
                        CornerType);
    }
    // Position and size are both fractions of L. With L 168, header 20 and border 1, a position of
    // 0.25 and a size of 0.5 put the thumb from y 63 to 147.
    const float top = hd + bw + L * p.VScrollerPosPc;
    VScrollerRect = {x0, top, x0 + p.VScrollerWidth, top + L * p.VScrollerSizePc};
    Canvas.Fill.Color = p.VScrollerColor;
    Canvas.FillRect(VScrollerRect, r, r, Corners, opacity, CornerType);
}

// AAlways draws the contour of a selected panel even where CanDrawSelected() says no.
void TuPanelVisual::DrawSelected(TCanvas& Canvas, bool AAlways) {
    if ((AAlways && Panel->GetSelected()) || CanDrawSelected())
        DrawContourSelected(Canvas, Palette(clSelected));
}

void TuPanelVisual::DrawContourHeaderSelected(TCanvas& Canvas, TAlphaColor ACol) {
    TuPanel& p = *Panel;
    TRectF r{0, 0, TControl::Width(), p.HeaderHeight + p.FBorderWidth};
    // A stroke is centred on its rectangle, so insetting by half the thickness keeps the whole
    // line inside the header.
    r.Inflate(-p.SelectedThickness / 2, -p.SelectedThickness / 2);
    Canvas.Stroke.Kind = TBrushKind::Solid;
    Canvas.Stroke.Color = ACol;
    Canvas.Stroke.Thickness = p.SelectedThickness;
    Canvas.DrawRect(r, p.FRoundSize, p.FRoundSize, Corners, p.FCurrentOpacity, CornerType);
}

void TuPanelVisual::doOnResize() {
    // A floating window sizes its panel itself.
    if (Panel->FloatingForm) {
        FLocalRect = LocalRect();
        return;
    }
    TuControlBaseVisual::doOnResize();
}

// ---- the vertical scroller's drag and the tool bars ----

void TuPanelVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    try {
        // A click taken by the help goes no further: neither the base handler nor the scroller
        // sees it.
        if (ProcessHelpMouseDown(X, Y) || !PanelAlive()) return;
        TuPanel& p = *Panel;
        if (p.HScrollerPanel) {
            p.UpdateScroller();
            p.HScrollerPanel->BringToFront();
        }
        // Touch protection swallows a single press, but a double click passes.
        if (TouchProtectDown() && !(Shift & ssDouble)) return;
        TuControlBaseVisual::MouseDown(Button, Shift, X, Y);
        if (!PanelAlive()) return;
        if (X >= VScrollerRect.Left && X < VScrollerRect.Right && Y >= VScrollerRect.Top &&
            Y < VScrollerRect.Bottom) {
            VScrollMouseDwn = true;
            // The reference for the first MouseMove step of the drag.
            InitialVScrollPosition = Y;
        }
    } catch (...) {
    }
}

void TuPanelVisual::MouseMove(TShiftState Shift, float X, float Y) {
    try {
        TuControlBaseVisual::MouseMove(Shift, X, Y);
        if (!PanelAlive() || !VScrollMouseDwn) return;
        TuPanel& p = *Panel;
        const float h = p.GetHeight();
        if (h <= 0) return;
        float pos = p.VScrollerPosPc + (Y - InitialVScrollPosition) / h;
        // The thumb's end must stay on the track: with a size of 0.5 the position is held between
        // 0 and 0.5.
        pos = std::min(std::max(pos, 0.0f), 1 - p.VScrollerSizePc);
        p.VScrollerPosPc = pos;
        // Each step measures from the previous one, so the reference has to move along or earlier
        // distance would be added again. Movement past an end is dropped, and the thumb follows at
        // once when the pointer turns back.
        InitialVScrollPosition = Y;
        // The new position is already stored in the panel, so the message needs to carry no value.
        PostToControl(p, qtGraphic, idVScrollerMoved, 0);
    } catch (...) {
    }
}

void TuPanelVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    try {
        if (TouchProtectUp()) return;
        TuControlBaseVisual::MouseUp(Button, Shift, X, Y);
        VScrollMouseDwn = false;
    } catch (...) {
    }
}

void TuPanelVisual::DoMouseEnter() {
    if (!PanelAlive()) return;
    // The panel left behind is told to hide its tool bar before the new one shows. Entering the
    // same panel again hides nothing.
    if (TuPanel* last = LastEnteredPanel(); last && last != Panel)
        PostToControl(*last, qtGraphic, idHideToolBar, 0);
    TuControlBaseVisual::DoMouseEnter();
    if (!PanelAlive()) return;
    if (!Panel->FReduced) PostToControl(*Panel, qtGraphic, idShowToolBar, 0);
    // Recorded for a reduced panel too, although it was not asked to show its tool bar, and only
    // after the last life check above.
    gLastEnteredPanel = Panel;
}

} // namespace tarvo
