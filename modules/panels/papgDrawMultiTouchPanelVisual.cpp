/*
 * Draws the background of a multi-touch panel over the ordinary panel painting and sends each
 * press to the control that the panel's touch rule picks. A paint runs through PaintToCanvas into
 * drawGrid, which turns centre, zoom and view into one pixel point and builds grid, axes, point
 * and circle around it, the later ones on top. A press runs through PressTarget and
 * GetBestTouchObject to the panel, which may answer with itself. Nothing is cached here: settings
 * are read from the panel at each paint.
 */
#include "modules/panels/papgDrawMultiTouchPanelVisual.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/uUiCanvas.h"

namespace tarvo {

void TuMultiTouchPanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuMultiTouchPanelVisual(*this));
}

void TuMultiTouchPanelVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (P->IsDestroyed()) return;
    try {
        TuPanelVisual::MouseMove(Shift, X, Y);
    } catch (...) {
    }
}

void TuMultiTouchPanelVisual::PaintToCanvas(TCanvas& Canvas) {
    TuPanelVisual::PaintToCanvas(Canvas);
    drawGrid(Canvas);
}

// Not a pure query: in touch mode 2 the panel moves the chosen control while answering. The result
// is null when that control has no visual; PressTarget then keeps the original hit.
TuControlVisualIntf* TuMultiTouchPanelVisual::GetBestTouchObject(float X, float Y) {
    TuControlBase* c = P->GetBestTouchControl(X, Y);
    return c ? c->ControlVisual() : this;
}

TControl* TuMultiTouchPanelVisual::PressTarget(TControl* AHit, float X, float Y) {
    if (P->IsDestroyed()) return AHit;
    // The header is the panel's own: its buttons take their presses, even
    // with an object next to them.
    if (P->GetShowHeader() && Y < P->GetRealCaptionHeight()) return AHit;
    // Asked only after the header test, because the question itself can move a control: a press on
    // a header button would otherwise pull one along.
    TuControlVisualIntf* v = GetBestTouchObject(X, Y);
    auto* n = dynamic_cast<TuControlBaseVisual*>(v);
    if (!n || v == this) return AHit;
    // The pointer never hovered the chosen control: it learns now that the
    // press is a move of its own.
    const TuControlBase& c = *n->ControlBase;
    // Panel coordinates become the control's own: X = 120 on a control with FLeft = 100 gives 20.
    // FLeft and FTop are read after the touch rule ran, so a jump under the finger is already
    // included.
    n->GetResizeState(X - c.FLeft, Y - c.FTop);
    return n;
}

void TuMultiTouchPanelVisual::drawGrid(TCanvas& Canvas) {
    const TuMultiTouchPanel& p = *P;
    if (!p.showGrid && !p.showCenterPoint && !p.showAxis && !p.showCenterCircle) return;
    const float b = p.FBorderWidth, t = p.GetRealCaptionHeight(), Ww = p.GetWorkingWidth(),
                Hw = p.GetWorkingHeight(), o = p.FCurrentOpacity, W = p.FWidth, H = p.GetHeight();
    // Offsets from the middle, as fractions that grow with the zoom. With centerPositionX = 0.75,
    // ZoomFactor = 2 and ZoomCenter.X = 0.5, ox is 0.5 and cx lands on the right edge of the
    // working area.
    const float ox = (p.centerPositionX - 0.5f) * p.ZoomFactor,
                oy = (p.centerPositionY - 0.5f) * p.ZoomFactor,
                oz = (p.centerPositionZ - 0.5f) * p.ZoomFactor;
    const TPoint3DF& Z = p.ZoomCenter;
    float cx = b + (Z.X + ox) * Ww, cy = t + (Z.Y + oy) * Hw;
    float sx = p.gridXStep * Ww, sy = p.gridYStep * Hw;
    // The view picks which two coordinates lie on the screen: Y and Z from the sides, X and Z from
    // front and rear, X and Y otherwise. Opposite views mirror the horizontal one through 1 -
    // value.
    switch (p.view) {
    case t3dSideLeftView:
    case t3dSideRightView:
        cx = p.view == t3dSideLeftView ? b + (Z.Y + oy) * Ww : b + (1 - Z.Y - oy) * Ww;
        cy = t + (Z.Z + oz) * Hw;
        sx = p.gridYStep * Ww;
        sy = p.gridZStep * Hw;
        break;
    case t3dFrontView:
    case t3dRearView:
        cx = p.view == t3dFrontView ? b + (Z.X + ox) * Ww : b + (1 - Z.X - ox) * Ww;
        cy = t + (Z.Z + oz) * Hw;
        sy = p.gridZStep * Hw;
        break;
    default:
        break;
    }
    if (p.showGrid) {
        Canvas.Stroke.Color = p.gridColor;
        Canvas.Stroke.Thickness = 1;
        // A spacing of 4 pixels with minGridSpace = 10 is doubled to 16, so zooming out thins the
        // grid instead of filling the panel.
        for (float y : GridLinePositions(cy, sy * p.ZoomFactor, t, H - b, p.minGridSpace))
            Canvas.DrawLine({b, y}, {W - b, y}, o);
        for (float x : GridLinePositions(cx, sx * p.ZoomFactor, b, W - b, p.minGridSpace))
            Canvas.DrawLine({x, t}, {x, H - b}, o);
    }
    if (p.showAxis && p.mode3D && p.view <= t3dRearView) {
        // An oblique arm moves by A * k both ways: 30 gives about 21.3 pixels each, so it looks
        // about as long as the straight arms. The sign s turns only the green arm.
        const float A = p.AxisSize, s = p.invertYAxis ? -1.f : 1.f, k = 0.70921985815602837f;
        const float ao = o * p.AxisOpacity;
        Canvas.Stroke.Thickness = 2;
        auto line = [&](TAlphaColor col, float x, float y, bool oblique) {
            if (oblique && !p.ShowOrthogonalAxis) return;
            Canvas.Stroke.Color = col;
            Canvas.DrawLine({cx, cy}, {x, y}, ao);
        };
        const TAlphaColor red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF;
        switch (p.view) {
        case t3dTopView:
            line(red, cx + A, cy, false);
            line(green, cx, cy + s * A, false);
            line(blue, cx - A * k, cy + A * k, true);
            break;
        case t3dSideLeftView:
            line(red, cx + A * k, cy - A * k, true);
            line(green, cx + s * A, cy, false);
            line(blue, cx, cy - A, false);
            break;
        case t3dSideRightView:
            line(red, cx - A * k, cy + A * k, true);
            line(green, cx - s * A, cy, false);
            line(blue, cx, cy - A, false);
            break;
        case t3dFrontView:
            line(red, cx + A, cy, false);
            line(green, cx - s * A * k, cy + s * A * k, true);
            line(blue, cx, cy - A, false);
            break;
        case t3dRearView:
            line(red, cx - A, cy, false);
            line(green, cx + s * A * k, cy - s * A * k, true);
            line(blue, cx, cy - A, false);
            break;
        }
    }
    if (p.showCenterPoint) {
        const float r = p.centerPointSize;
        Canvas.Fill.Color = p.CenterPointColor;
        Canvas.FillEllipse({cx - r, cy - r, cx + r, cy + r}, o);
    }
    if (p.showCenterCircle) {
        // The diameter is a fraction of the panel's shorter side, which keeps the circle round:
        // 0.1 on a 400 by 300 panel gives a radius of 15 pixels at zoom 1. The centre point above,
        // in contrast, ignores the zoom.
        const float r = p.centerCircleDiameter / 2 * std::min(W, H) * p.ZoomFactor;
        Canvas.Stroke.Color = p.centerCircleColor;
        Canvas.Stroke.Thickness = p.centerCircleLineWidth;
        Canvas.DrawEllipse({cx - r, cy - r, cx + r, cy + r}, o);
    }
}

} // namespace tarvo
