// TuStepPanelVisual: the step panel on screen. It paints the values by type
// (bars, symmetric or small bars, lines, switches, points), the grid, the
// hovered value with its cross and the play cursor, and turns the mouse into
// edits: drawing, toggling, Ctrl-click reset, Shift-drag rotation, Ctrl-Shift
// scaling and the insertion and removal of points. Main thread only.
#include <algorithm>
#include <cmath>

#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "modules/panels/papgDrawStepVisual.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

// Gathers the measures that painting and mouse code share, so both place a value at the same
// pixel. B is the inner bottom edge: with H = 100 and a border of 2 it is 98. A disabled panel
// gets a quarter of its opacity.
TuStepPanelVisual::TGeo TuStepPanelVisual::Geo() const {
    const TuStepPanel& p = *P;
    TGeo g{};
    g.BW = p.FBorderWidth;
    g.FW = p.FWidth;
    g.H = p.GetHeight();
    g.W = p.GetWorkingWidth();
    g.WH = p.GetWorkingHeight();
    g.C = p.GetRealCaptionHeight();
    g.B = g.H - g.BW;
    g.O = p.FCurrentOpacity * (p.GetEnabled() ? 1.0f : 0.25f);
    g.R = p.MaxValue - p.minValue;
    // An empty range counts as 1, so R can be used as a divisor.
    if (g.R == 0) g.R = 1;
    return g;
}

// Finds the step under a pixel. With 8 steps over a width of 400 and a border of 2, X = 152 gives
// 150 * 8 / 400 = 3. The result is -1 when there are no values or no width.
int32_t TuStepPanelVisual::IndexAt(float X) const {
    const TGeo g = Geo();
    const int32_t n = P->Size();
    if (n <= 0 || g.W <= 0) return -1;
    float pos = (X - g.BW) * float(n) / g.W;
    // On the log scale the fraction of the width is first turned back into a fraction of the
    // steps, the reverse of what DrawSteps does.
    if (P->HorizScale == hsLog) pos = std::trunc(P->InvPanelLogScaleH(pos / float(n)) * float(n));
    // A drag past the left or right edge stays on the first or last step.
    return static_cast<int32_t>(std::trunc(std::clamp(pos, 0.0f, float(n - 1))));
}

// ---- painting ----

void TuStepPanelVisual::PaintToCanvas(TCanvas& Canvas) {
    DrawBasics(Canvas);
    if (P->GetMinimized()) return;
    // The order sets what lies on top: the grid goes over the steps, and the value text and cross
    // over the grid.
    DrawSteps(Canvas);
    DrawGrid(Canvas);
    DrawDisplayValue(Canvas);
    DrawSelected(Canvas, false);
    if (!P->GetShowHeader()) DrawCaption(Canvas);
}

void TuStepPanelVisual::Line(TCanvas& Canvas) {
    TuStepPanel& p = *P;
    const TGeo g = Geo();
    if (CurvePath.IsEmpty()) return;
    if (p.FillMode) {
        // The fill uses a copy that runs down to both bottom corners and closes. The stroke below
        // keeps the open path, so no line is drawn along the sides and the bottom.
        TPathData fill = CurvePath;
        fill.LineTo({g.W + g.BW, g.B});
        fill.LineTo({g.BW, g.B});
        fill.ClosePath();
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = p.StepColor;
        Canvas.FillPath(fill, p.StepOpacity * g.O);
    }
    Canvas.Stroke.Kind = TBrushKind::Solid;
    Canvas.Stroke.Cap = TStrokeCap::Flat;
    Canvas.Stroke.Color = p.LineColor;
    Canvas.Stroke.Thickness = p.LineWidth;
    Canvas.DrawPath(CurvePath, g.O);
}

void TuStepPanelVisual::DrawSteps(TCanvas& Canvas) {
    TuStepPanel& p = *P;
    const int32_t n = p.Size();
    // With minValue equal to MaxValue there is no height to give a value, so nothing is drawn.
    if (n < 1 || p.minValue == p.MaxValue) return;
    const TGeo g = Geo();
    // S is the width of a step and S1 the painted part, one pixel less to leave a gap: 400 / 8
    // gives 50 and 49. S1 never falls below 1, so very narrow steps stay visible although they
    // overlap.
    float S = g.W / float(n), S1 = std::max(S - 1, 1.0f);
    // Places a value for the curve types, one pixel inside the area. With B = 100 and WH = 101, a
    // scaled height of 0.5 gives 100 - 50 - 1 = 49.
    const auto drawnY = [&](float v) { return g.B - std::min(p.GetLogScaleV(Frac(v)), 1.0f) * (g.WH - 1) - 1; };
    // An interval of 4 marks steps 0, 4, 8 and so on. An interval of 0 turns the marks off, and
    // testing it first avoids a modulo by zero.
    const auto big = [&](int32_t i) { return p.BigStepsCount > 0 && i % p.BigStepsCount == 0; };
    const auto fillRect = [&](const TRectF& r, TAlphaColor c, float op) {
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = c;
        Canvas.FillRect(r, 0, 0, AllCorners, op);
    };
    const auto outline = [&](const TRectF& r) {
        Canvas.Stroke.Kind = TBrushKind::Solid;
        Canvas.Stroke.Color = p.StepBorderColor;
        Canvas.Stroke.Thickness = 1;
        Canvas.DrawRect(r, 0, 0, AllCorners, p.StepOpacity * g.O);
    };
    const auto firstIgnored = [&](float x1) {
        if (p.FirstPointIgnored) fillRect({g.BW, g.C, x1, g.B}, p.FirstPointIgnoredColor, g.O);
    };
    // The line's points, rounded; the shade of an ignored first value comes
    // just before the second point.
    const auto addPoint = [&](int32_t i, const TPointF& pt) {
        // Line runs after all points are added, so the shade lies under the curve.
        if (i == 1) firstIgnored(pt.X);
        if (i == 0)
            CurvePath.MoveTo(pt);
        else
            CurvePath.LineTo(pt);
    };
    // CurvePath outlives the call, so the points of the previous painting must go first.
    CurvePath.Clear();
    if (p.FStepType == sptSwitches || p.FStepType == sptTriggers) {
        for (int32_t i = 0; i < n; ++i) {
            const TRectF r{g.BW + float(i) * S, g.C, g.BW + float(i) * S + S1, g.B};
            if (p.TabY[i] != 0) fillRect(r, big(i) ? p.BigStepColor : p.StepColor, p.StepOpacity * g.O);
            // Steps of 4 pixels or less get no border, which would cover most of the step.
            if (p.showStepBorder && S > 4) outline(r);
        }
        return;
    }
    if (p.FStepType == sptLines || (p.FStepType == sptSteps && p.StepDrawMode == sdmLines)) {
        for (int32_t i = 0; i < n; ++i) {
            // On the normal scale the points spread over n - 1 gaps, so the last one reaches the
            // right edge; the max covers a single value. The log scale places point i at i / n,
            // the same fractions the bars use.
            const float x = p.HorizScale == hsLog ? g.BW + g.W * p.PanelLogScaleH(float(i) / float(n))
                                                  : g.BW + float(i) * g.W / float(std::max(n - 1, 1));
            addPoint(i, {std::nearbyint(x), std::nearbyint(drawnY(p.TabY[i]))});
        }
        Line(Canvas);
        return;
    }
    if (p.FStepType == sptPoints) {
        std::vector<TPointF> pts;
        for (int32_t i = 0; i < n; ++i) {
            const float x = g.BW + p.TabX[i] * g.W, y = drawnY(p.TabY[i]);
            // The dots keep the exact centres, while the curve is built from rounded ones.
            pts.push_back({x, y});
            addPoint(i, {std::nearbyint(x), std::nearbyint(y)});
        }
        Line(Canvas);
        // Drawn after the line, so the dots cover it. PointSize serves as the radius, so a dot is
        // twice as wide as the setting.
        if (p.ShowPoints) {
            Canvas.Fill.Kind = TBrushKind::Solid;
            Canvas.Fill.Color = p.PointsColor;
            const float r = p.PointSize;
            for (const TPointF& c : pts) Canvas.FillEllipse({c.X - r, c.Y - r, c.X + r, c.Y + r}, g.O);
        }
        return;
    }
    // Bars, symmetric bars and small bars.
    const bool small = p.StepDrawMode == sdmSmallBars, sym = p.StepDrawMode == sdmSymmetric;
    if (p.SmallStepsBitmap) return; // the picture replaces the steps
    // The line the bars grow from: the middle of the area for symmetric bars, the bottom for the
    // others.
    const float G = sym ? g.H - g.WH / 2 - g.BW : g.B;
    const float K = g.WH / 8;
    float x0 = 0;
    for (int32_t i = 0; i < n; ++i) {
        const float h = std::min(std::max(p.GetLogScaleV(Frac(p.TabY[i])), 0.0f), 1.0f);
        // U is the height of the bar's top above the bottom. A small bar is a block K high that
        // moves with the value and stays inside the area at both ends: with WH = 80, K is 10 and h
        // = 0.5 gives U = 45, so the block covers 35 to 45.
        const float U = small ? K + (g.WH - K) * h : g.WH * h;
        const float y = g.H - U - g.BW;
        if (p.HorizScale == hsLog) {
            // Log steps differ in width, so S and S1 are worked out anew for each one from its
            // right edge. x0 carries the left edge from one step to the next.
            const float x1 = g.W * p.PanelLogScaleH(float(i + 1) / float(n));
            S = x1 - x0;
            S1 = std::max(S - 1, 1.0f);
        } else {
            x0 = float(i) * S;
        }
        const float L = g.BW + x0, Rt = g.BW + x0 + S1;
        if (big(i)) {
            if (small)
                fillRect({L, y, Rt, std::min(g.B, y + K)}, p.BigStepColor, p.StepOpacity * g.O);
            else
                fillRect({L, y, Rt, G}, p.BigStepColor, g.O);
        } else if (small) {
            fillRect({L, y, Rt, std::min(g.B, y + K)}, p.StepColor, p.StepOpacity * g.O);
        } else {
            // A symmetric bar with a value in the lower half has its end below the middle line, so
            // top and bottom are sorted before filling.
            fillRect({L, std::min(y, G), Rt, std::max(y, G)}, p.StepColor, p.StepOpacity * g.O);
        }
        if (p.showStepBorder && S > 4) {
            if (sym && y > G)
                outline({L, G, Rt, y});
            else if (small)
                outline({L, y, Rt, std::min(G, y + K)});
            else
                outline({L, y, Rt, G});
        }
        // Must come after all drawing of this step, as it moves x0 on to the next one. The normal
        // scale computes x0 directly instead.
        if (p.HorizScale == hsLog) x0 += S;
    }
}

void TuStepPanelVisual::DrawGrid(TCanvas& Canvas) {
    TuStepPanel& p = *P;
    if (!p.ShowGrid) return;
    const TGeo g = Geo();
    const float op = p.FCurrentOpacity;
    Canvas.Stroke.Kind = TBrushKind::Solid;
    Canvas.Stroke.Color = p.GridColor;
    Canvas.Stroke.Thickness = 1;
    // Starting at 1 leaves out the edges: 4 divisions give 3 lines, and 0 or 1 give none.
    for (int32_t i = 1; i < p.HDivision; ++i) {
        const float f = float(i) / float(p.HDivision);
        // The lines follow the same horizontal scale as the steps and so mark the same fractions
        // of the table.
        const float x = p.HorizScale == hsLog ? g.BW + g.W * p.PanelLogScaleH(f) : g.BW + f * g.W;
        if (p.FullGridSize) {
            Canvas.DrawLine({x, g.C}, {x, g.B}, op);
        } else {
            // Without the full size only ticks of 5 pixels are drawn at the two ends of each line.
            Canvas.DrawLine({x, g.C}, {x, g.C + 5}, op);
            Canvas.DrawLine({x, g.B - 5}, {x, g.B}, op);
        }
    }
    for (int32_t i = 1; i < p.VDivision; ++i) {
        const float y = g.B - float(i) * g.WH / float(p.VDivision);
        if (p.FullGridSize) {
            Canvas.DrawLine({g.BW, y}, {g.FW - g.BW, y}, op);
        } else {
            Canvas.DrawLine({g.BW, y}, {g.BW + 5, y}, op);
            Canvas.DrawLine({g.FW - g.BW - 5, y}, {g.FW - g.BW, y}, op);
        }
    }
}

void TuStepPanelVisual::DrawDisplayValue(TCanvas& Canvas) {
    TuStepPanel& p = *P;
    if (!p.GetEditEnabled() || p.FStepType == sptSwitches || p.FStepType == sptTriggers) return;
    const TGeo g = Geo();
    const float op = p.FCurrentOpacity;
    Canvas.Font.Size = 15;
    Canvas.Font.Style = 0;
    Canvas.Fill.Kind = TBrushKind::Solid;
    Canvas.Fill.Color = p.GetCaptionFontColor();
    if (p.DisplayValueOnMouse)
        uFillText(Canvas, {g.BW + 2, g.BW + g.C, g.BW + 2 + g.FW, g.BW + g.C + g.H}, p.ValueToDisplay, false, op,
                  0, TTextAlign::Leading, TTextAlign::Leading);
    const int32_t i = p.pointIndex;
    // pointIndex was set by an earlier mouse event and the table may have shrunk since, so it is
    // checked against the present size before it is used.
    if (i < 0 || i >= p.Size() || !p.ShowMouseCross || !p.FMouseOver || p.minValue == p.MaxValue) return;
    Canvas.Stroke.Kind = TBrushKind::Solid;
    Canvas.Stroke.Color = p.GridColor;
    Canvas.Stroke.Thickness = 1;
    const float y = g.B - g.WH * std::min(Frac(p.TabY[i]), 1.0f) - 1;
    Canvas.DrawLine({g.BW, y}, {g.FW - g.BW, y}, op);
    const int32_t n = p.Size();
    // The vertical line stands on the point itself for sptPoints; for the other types it stands at
    // i / n of the width, which is the left edge of a bar.
    const float x = p.FStepType == sptPoints ? g.BW + p.TabX[i] * g.W
                    : p.HorizScale == hsLog ? g.BW + g.W * p.PanelLogScaleH(float(i) / float(n))
                                            : g.BW + g.W * float(i) / float(n);
    Canvas.DrawLine({x, g.BW + g.C}, {x, g.B}, op);
}

void TuStepPanelVisual::PaintCursorToCanvas(TCanvas& Canvas) {
    TuStepPanel& p = *P;
    if (!p.ShowCursor) return;
    const TGeo g = Geo();
    const float pos = p.CursorPosition();
    // The cursor is a fraction of the width. The initial -1 puts x left of the panel, and the test
    // below then paints nothing.
    const float x = g.BW + g.W * pos;
    if (!(x >= 0 && x < g.FW)) return;
    Canvas.Fill.Kind = TBrushKind::Solid;
    Canvas.Fill.Color = p.CursorColor;
    // A cursor as wide as a step only suits types drawn as full blocks. Curves, small bars and a
    // picture get the thin line whatever fullCursorWidth says.
    const bool lineCursor = !p.fullCursorWidth || p.FStepType == sptLines || p.FStepType == sptPoints ||
                            (p.FStepType == sptSteps && p.StepDrawMode == sdmSmallBars) || p.SmallStepsBitmap;
    if (lineCursor) {
        Canvas.FillRect({x, g.C, x + p.CursorWidth, g.B}, 0, 0, AllCorners, p.FCurrentOpacity);
    } else {
        const int32_t n = p.Size();
        // The step the cursor is in: 0.5 of 8 steps is step 4. The lookup below also limits it to
        // the last step, which a position at the right end would pass.
        const float step = std::trunc(pos * float(n));
        if (n == 0 || step < 0) return;
        float h = g.WH;
        // On switches the cursor fills the full height. On other types it follows the value but
        // keeps at least 4 pixels, so it can still be seen on a step at zero.
        if (p.FStepType != sptSwitches)
            h = p.minValue == p.MaxValue
                    ? 0
                    : std::max(g.WH * std::min(Frac(p.TabY[static_cast<int32_t>(std::min(step, float(n - 1)))]), 1.0f),
                               4.0f);
        const float bottom =
            p.FStepType == sptSteps && p.StepDrawMode == sdmSymmetric ? g.H - g.WH / 2 - g.BW : g.B;
        Canvas.FillRect({x, g.B - h, x + g.W / float(n), bottom}, 0, 0, AllCorners, p.FCurrentOpacity);
    }
}

// ---- mouse ----

void TuStepPanelVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TuPanelVisual::MouseDown(Button, Shift, X, Y);
    TuStepPanel& p = *P;
    const bool ctrl = Ctrl(), shift = ShiftKey();
    if (Button == TMouseButton::mbRight && !ctrl) return;
    if ((Shift & ssAlt) || !p.GetEditEnabled() || p.DisplayOnly || p.GetMinimized()) return;
    // A point at the top of the range reaches above the drawing area, so presses up to PointSize
    // inside the caption still count.
    if (Y < p.GetRealCaptionHeight() - p.PointSize) return;
    const TGeo g = Geo();
    if (shift && !ctrl) {
        SetCursor(TCursor::crHandPoint);
        p.ShiftPosX = X;
    } else if (ctrl && shift) {
        SetCursor(TCursor::crHandPoint);
        p.ShiftPosY = Y;
        // Scaling starts from the values at the press, so its factor does not build up from one
        // move to the next.
        p.MemoTabY = p.TabY.Copy();
    } else {
        int32_t index = -1;
        if (p.FStepType == sptPoints) {
            if (p.minValue != p.MaxValue && g.W > 0 && g.WH > 0) {
                const float x = (X - g.BW) / g.W;
                // Turns the pixel into a value through the inverse vertical scale, the reverse of
                // the drawing.
                const float y = p.minValue + p.GetLogScaleVInv((g.H - g.BW - Y) / g.WH) * g.R;
                p.pointIndex = p.FindXIndex(x, y);
                if (Shift & ssDouble) {
                    // A double-click on free space adds a point and one on a point removes it.
                    // pointIndex stays -1 after an insertion, so the new point has to be pressed
                    // again to be dragged.
                    if (p.pointIndex < 0) {
                        p.InsertPoint(x, y);
                    } else {
                        p.DeletePoint(p.pointIndex);
                        // After a deletion the index belongs to the next point, which the rest of
                        // this press must not move.
                        p.pointIndex = -1;
                    }
                }
            }
            index = p.pointIndex;
        } else {
            index = IndexAt(X);
            if (index < 0) return;
            p.pointIndex = index;
        }
        bool drawing = false;
        if (p.FStepType == sptSwitches || p.FStepType == sptTriggers) {
            // Toggling splits at 0.5, so values other than 0 and 1 also end as one of the two.
            p.SetTabYValue(index, p.TabY[index] < 0.5f ? 1.0f : 0.0f);
            p.uFullPaint();
        } else {
            // With -1 the call below writes the pressed step only and does not join it to the end
            // of an earlier stroke.
            p.LastMouseDrawPos = -1;
            doMouseMove(Shift, X, Y);
            drawing = !ctrl && p.FStepType != sptPoints;
        }
        if (ctrl && index >= 0) {
            p.SetTabYValue(index, p.resetValue);
            p.uFullPaint();
        }
        p.NotifyValuesChanged();
        // The first move of a drawing drag fills every step from the pressed
        // one: a quick stroke leaves no step between them as it was.
        if (!drawing) p.LastMouseDrawPos = -1;
        return;
    }
    p.NotifyValuesChanged();
    p.LastMouseDrawPos = -1;
}

void TuStepPanelVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (TouchMoveProtect()) return;
    // While Ctrl and Shift are both held the move is kept from the base class, and only the
    // scaling in doMouseMove sees it.
    if (!(Ctrl() && ShiftKey())) TuPanelVisual::MouseMove(Shift, X, Y);
    doMouseMove(Shift, X, Y);
}

void TuStepPanelVisual::doMouseMove(TShiftState /*Shift*/, float X, float Y) {
    TuStepPanel& p = *P;
    if (p.GetMinimized()) return;
    if (!p.GetEditEnabled() || p.DisplayOnly) {
        if (MouseLeftDown) {
            if (!p.GetEditEnabled() && !ExpertPolicy.DisableLockedWarning.IsOn())
                TraceWarning(tarvo::Translate("warning_object_locked"));
            p.NotifyValuesChanged();
        }
        return;
    }
    const TGeo g = Geo();
    const bool ctrl = Ctrl(), shift = ShiftKey();
    int32_t index;
    // Points and vertically locked steps keep the index chosen at the press, so moving sideways
    // cannot change another step. With Ctrl held the step under the mouse is taken instead.
    if ((p.FStepType != sptPoints && !p.VerticalLock) || ctrl) {
        index = IndexAt(X);
        p.pointIndex = index;
    } else {
        index = p.pointIndex;
        if (index == -1) return;
    }
    if (index >= 0 && index < p.TabY.Length() && Y > g.C)
        p.ValueToDisplay = p.ValueText(p.TabY[index]) + p.Symbol;
    else
        p.ValueToDisplay.clear();
    if (MouseLeftDown && index >= 0) {
        const int32_t n = p.Size();
        bool acted = true;
        if (shift && !ctrl) {
            // Counts whole steps since the last rotation. With 8 steps over 400 pixels a distance
            // of 120 is 2.4 steps and rotates by 2. The starting point moves only after a
            // rotation, so slow moves add up until they reach a full step.
            const float d = g.W > 0 ? std::trunc((X - p.ShiftPosX - g.BW) * float(n) / g.W) : 0;
            const auto k = static_cast<int32_t>(d);
            if (k != 0) {
                p.ShiftValue(k);
                p.ShiftPosX = X;
            }
        } else if (ctrl && shift) {
            if (g.H > 0) {
                // With H = 200 and a press at 100, moving down to 150 gives a factor of 0.5 and
                // moving up to 50 gives 1.5. Going back to the press height restores the values.
                float k = 1;
                // Down to the bottom edge scales towards 0, up to the top doubles;
                // a press at the very top or bottom cannot divide by zero.
                if (Y > p.ShiftPosY)
                    k = g.H - p.ShiftPosY > 0 ? 1 - (Y - p.ShiftPosY) / (g.H - p.ShiftPosY) : 1;
                else if (Y < p.ShiftPosY)
                    k = p.ShiftPosY > 0 ? 1 + (p.ShiftPosY - Y) / p.ShiftPosY : 1;
                for (size_t i = 0; i < p.MemoTabY.size(); ++i)
                    p.TabY.Set(static_cast<int32_t>(i), p.MemoTabY[i] * k);
            }
        } else if (p.minValue != p.MaxValue && g.WH > 0) {
            float v;
            if (ctrl) {
                v = p.resetValue;
            } else {
                v = p.minValue + p.GetLogScaleVInv((g.H - g.BW - Y) / g.WH) * g.R;
                // The bounds are sorted first because std::clamp needs the low one first, and the
                // panel also accepts a range with MaxValue below minValue.
                v = std::clamp(v, std::min(p.minValue, p.MaxValue), std::max(p.minValue, p.MaxValue));
                if (p.FisInteger || p.FStepType == sptSwitches) v = std::nearbyint(v);
            }
            p.ValueToDisplay = p.ValueText(v) + p.Symbol;
            // A dragged point moves sideways as well, limited by its neighbours.
            if (p.FStepType == sptPoints && g.W > 0) p.SetTabXValue(index, p.CheckXValue(index, (X - g.BW) / g.W));
            // A fast stroke skips steps between two mouse events, so all steps from the last one
            // to this one get the value: from 3 to 7 it writes 3, 4, 5, 6 and 7. A
            // LastMouseDrawPos below 0 means there is no stroke to continue.
            const int32_t from = p.LastMouseDrawPos < 0 ? index : std::min(p.LastMouseDrawPos, index);
            const int32_t to = p.LastMouseDrawPos < 0 ? index : std::max(p.LastMouseDrawPos, index);
            for (int32_t i = from; i <= to; ++i) {
                p.SetTabYValue(i, v);
                if (!p.FloatingPanelX && !p.FloatingPanelY && g.FW > 0 && g.H > 0)
                    p.ProcessRecord(X / g.FW, Y / g.H, 0);
            }
        } else {
            // With an empty range nothing was written, so the module is not told and the stroke
            // position stays.
            acted = false;
        }
        if (acted) {
            p.NotifyValuesChanged();
            p.LastMouseDrawPos = index;
        }
    }
    // Repaints without a pressed button too, because the value text and the cross follow the
    // hovering mouse.
    p.uFullPaint();
}

void TuStepPanelVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (TouchProtectUp()) return;
    TuPanelVisual::MouseUp(Button, Shift, X, Y);
    P->ValueToDisplay.clear();
    // Ends the hold on the pressed point or locked step. DoMouseLeave leaves pointIndex alone, so
    // a drag that crosses the edge keeps its step.
    P->pointIndex = -1;
    P->uFullPaint();
    SetCursor(TCursor::crDefault);
}

void TuStepPanelVisual::DoMouseLeave() {
    TuPanelVisual::DoMouseLeave();
    P->ValueToDisplay.clear();
    P->uFullPaint();
}

void TuStepPanel::TestAndCreateCtrl() {
    // An existing visual is kept, so repeated calls create just one.
    if (ControlVisual() || !GetVisualFactory()) return; // headless: no visual
    AdoptControlVisual(new TuStepPanelVisual(*this));
}

} // namespace tarvo
