/*
 * Measure turns the panel's width, content width and scroll position into the thumb's width and
 * left edge, scaled to the scroller's own width. Painting, pressing and dragging each measure
 * afresh, so the thumb keeps up with content that changed in between. A press stores the grab
 * offset, and later moves with the left button down turn the mouse place less that offset into a
 * fraction for DragTo.
 */
#include "controls/visual/uHScrollerVisual.h"

#include <algorithm>

namespace tarvo {

TuHScrollerPanelVisual::TuHScrollerPanelVisual(TuHScrollerPanel& AScroller)
    : TuPanelVisual(AScroller), Scroller(AScroller) {}

bool TuHScrollerPanelVisual::Measure() {
    TuPanel* t = Scroller.ScrolledPanel();
    // A content width of zero would divide by zero below, so the thumb then fills the scroller.
    if (!t || t->ContentWidth == 0) {
        ScrollerWidth = Scroller.FWidth;
        return false;
    }
    // A panel 200 wide over content 800 wide gives a 200 pixel scroller a 50 pixel thumb; a scroll
    // position of -400 puts its left edge at 100.
    ScrollerWidth = t->FWidth / t->ContentWidth * Scroller.FWidth;
    scrollerStartPos = -t->GetScrollPositionX() / t->ContentWidth * Scroller.FWidth;
    return true;
}

void TuHScrollerPanelVisual::PaintToCanvas(TCanvas& Canvas) {
    DrawBasics(Canvas);
    if (Measure()) {
        const float r = Scroller.ScrolledPanel()->GetRoundSize();
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = Scroller.GetHeaderColor();
        Canvas.FillRect({scrollerStartPos, 0, scrollerStartPos + ScrollerWidth, Scroller.GetHeight()}, r, r,
                        AllCorners, Scroller.FCurrentOpacity);
    }
    DrawSelected(Canvas, false);
}

void TuHScrollerPanelVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TuPanelVisual::MouseDown(Button, Shift, X, Y);
    if (IsDestroyed()) return;
    Measure();
    Xinit = X > scrollerStartPos && X < scrollerStartPos + ScrollerWidth ? X - scrollerStartPos : 0;
}

void TuHScrollerPanelVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (IsDestroyed()) return;
    TuPanelVisual::MouseMove(Shift, X, Y);
    if (IsDestroyed() || !(Shift & ssLeft)) return;
    // Only while the content is wider than its panel.
    if (!Measure() || ScrollerWidth >= Scroller.FWidth || X <= 0) return;
    // The thumb travels over the scroller less its own width: X 100 with Xinit 25 gives 75 / 150 =
    // 0.5. The return above keeps the divisor positive.
    Scroller.DragTo(std::clamp((X - Xinit) / (Scroller.FWidth - ScrollerWidth), 0.0f, 1.0f));
    Scroller.uFullPaint();
}

void TuHScrollerPanelVisual::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
    if (IsDestroyed()) return;
    if (!Scroller.wheelMouseProcessedByTarget) {
        Scroller.WheelBy(float(WheelDelta));
        Handled = true;
        return;
    }
    if (TuPanel* t = Scroller.ScrolledPanel())
        if (TuControlBaseVisual* v = VisualOf(t); v && !v->IsDestroyed())
            v->ProcessWheelZoom(WheelDelta, Handled);
    (void)Shift;
}

} // namespace tarvo
