// TuCurvePanel and its visual: the curve list, its commands, settings and
// saved keys, the curves made from controls, the drawing of the curves, and
// the mouse editing of their points.
#include "engine/modules/uCurvePanel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace {
constexpr const char* TabDesign = "tab_design";
constexpr const char* TabCurves = "tab_curves";
constexpr float PointRadius = 6; // half the side of a point's hit square
} // namespace

// ---- TuCurvePanel ----

TuCurvePanel::TuCurvePanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuCursorPanel(AOwner, L, T, W, H) {
    // Room for ten only spares early reallocations. The vector may grow past it, because each
    // curve sits behind its own unique_ptr and keeps its address.
    Curves.reserve(10);
}

TuCurvePanel::~TuCurvePanel() = default;

// Takes ownership and returns a plain pointer that is good for as long as the curve stays in
// Curves. ACurve must not be null, since the loops over Curves dereference every entry unchecked.
TuWaveCurve* TuCurvePanel::AddCurve(std::unique_ptr<TuWaveCurve> ACurve) {
    Curves.push_back(std::move(ACurve));
    TuWaveCurve::NoteStateChange();
    return Curves.back().get();
}

void TuCurvePanel::HideAllCurves() {
    for (auto& c : Curves)
        c->SetVisible(false);
    uFullPaint();
}

// An index out of range is ignored. Unlike ShowCurve, this leaves the other curves as they are and
// asks for no repaint itself.
void TuCurvePanel::SetCurveVisibility(int32_t idx, bool V) {
    if (idx >= 0 && idx < CurveCount()) Curve(idx).SetVisible(V);
}

void TuCurvePanel::ShowCurve(int32_t N) {
    if (N < 0 || N >= CurveCount()) return;
    HideAllCurves();
    Curve(N).SetVisible(true);
    uFullPaint();
}

void TuCurvePanel::ShowHideCurve(int32_t N) {
    if (N < 0 || N >= CurveCount()) return;
    // Read before the loop hides everything; afterwards the flag would be false for every curve
    // and a second click could never hide curve N.
    const bool wasVisible = Curve(N).visible;
    for (auto& c : Curves)
        c->SetVisible(false);
    if (!wasVisible) Curve(N).SetVisible(true);
    uFullPaint();
}

// The module is notified and the panel repainted even when no curve is shown and nothing was
// reset.
void TuCurvePanel::ResetVisibleCurve() {
    for (auto& c : Curves)
        if (c->visible) c->ResetCurve();
    NotifyModule();
    uFullPaint();
}

// Shows curve 0 without hiding the others, so more than one curve can be visible afterwards.
void TuCurvePanel::ResetFirstCurve() {
    if (Curves.empty()) return;
    Curve(0).SetVisible(true);
    Curve(0).ResetCurve();
    NotifyModule();
    uFullPaint();
}

std::string TuCurvePanel::getCurvesListCommaText() const {
    std::string s;
    for (size_t i = 0; i < Curves.size(); ++i)
        s += (i ? "," : "") + Curves[i]->caption;
    return s;
}

// With several curves shown, the lowest index wins. The mouse handlers edit the curve returned
// here.
TuWaveCurve* TuCurvePanel::FirstVisibleCurve() const {
    for (const auto& c : Curves)
        if (c->visible) return c.get();
    return nullptr;
}

// Keeps 0 and 1 in place and bends what lies between: 0.5 gives 0.0625 for type 1, and 0.25 gives
// 0.5 for type 2. PosPCToY applies the opposite bend, so the two must change together. A negative
// x with type 2 gives NaN.
float TuCurvePanel::ApplyScale(int32_t AType, float x) {
    if (AType == 1) return x * x * x * x;
    if (AType == 2) return std::sqrt(x);
    return x;
}

// co may be null: the curve then gets the plain 0..1 range and white points. The curve is filled
// in completely before AddCurve puts it in the list, and the curves already shown stay shown.
TuWaveCurve* TuCurvePanel::CreateCurveFromControl(TuControlBase* co, const std::string& additionalCaption) {
    if (!CanHaveCurves) return nullptr;
    auto wc = std::make_unique<TuWaveCurve>();
    wc->caption = additionalCaption.empty() ? "value" : additionalCaption;
    // Makes SaveBasicData write the caption and LoadBasicData read it back; without the flag both
    // skip the CAPTION key.
    wc->CaptionSaved = LongBoolTrue;
    SetDefaultProperties(*wc, co, additionalCaption);
    wc->TargetControl = co;
    wc->LineColor = Palette(clWhite);
    wc->PointsColor = co ? co->GetQuickColor() : Palette(clWhite);
    wc->visible = true;
    return AddCurve(std::move(wc));
}

void TuCurvePanel::SetDefaultProperties(TuWaveCurve& wc, TuControlBase* co, const std::string&) {
    wc.BezierCurves = 0;
    // A null co also lands in the branch below, as dynamic_cast of a null pointer gives null.
    auto* f = dynamic_cast<TuFader*>(co);
    if (!f) {
        wc.MinValue = wc.AllowedMinValue = 0;
        wc.MaxValue = 1;
        // The range starts as 0..1, but this bound lets the settings raise the maximum far beyond
        // 1.
        wc.AllowedMaxValue = std::numeric_limits<float>::max();
        wc.Default = 0;
        wc.LogScale = 0;
        wc.Symbol.clear();
        wc.formatString.clear();
        wc.AddPoint(0, 0);
        wc.AddPoint(1, 0);
        return;
    }
    wc.MinValue = wc.AllowedMinValue = f->EVT->FMin;
    wc.MaxValue = wc.AllowedMaxValue = f->EVT->FMax;
    wc.Default = f->DefaultValue;
    wc.LogScale = f->LogScale;
    wc.Symbol = f->GetSymbol();
    wc.formatString = f->FormatString;
    wc.IsInteger = f->IsInteger;
    // The special kinds overwrite parts of what was just copied from the fader. Their allowed
    // bounds and default remain the fader's.
    if (dynamic_cast<TuSwitch*>(f)) {
        wc.DisplayMode = dmstep;
        wc.IsInteger = LongBoolTrue;
    } else if (auto* lb = dynamic_cast<TuListBox*>(f)) {
        wc.DisplayMode = dmstep;
        wc.IsInteger = LongBoolTrue;
        wc.formatString = "%.0f";
        wc.MinValue = 0;
        wc.MaxValue = lb->maxMappingValue;
        // Changes the panel, not the curve: one vertical grid division per step, so a
        // maxMappingValue of 7 gives the range 0..7 and 7 divisions. With several list box curves,
        // the last one made decides.
        FnbVGridDivisions = static_cast<int32_t>(std::nearbyint(lb->maxMappingValue));
    } else if (dynamic_cast<TuButton*>(f)) {
        wc.DisplayMode = dmTrigger;
        wc.IsInteger = LongBoolTrue;
        wc.MinValue = 0;
        wc.MaxValue = 1;
    }
    // Both ends take the control's present value, so the curve starts flat: a fader standing at
    // 0.3 gives the points (0, 0.3) and (1, 0.3).
    const float v = f->EVT->GetValue();
    wc.AddPoint(0, v);
    wc.AddPoint(1, v);
}

// Keys carry the curve's index, so the curves must exist in the same order when the section is
// loaded. A curve still in its reset shape writes no points, and LoadBasicData relies on that
// absence meaning "reset".
void TuCurvePanel::SaveBasicData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuCursorPanel::SaveBasicData(AIniFile, nam);
    for (int32_t n = 0; n < CurveCount(); ++n) {
        TuWaveCurve& c = Curve(n);
        if (c.HasBeenModified()) AIniFile.WriteString(nam, "C" + std::to_string(n), c.GetAsString());
        if (c.CaptionSaved) AIniFile.WriteString(nam, "CAPTION" + std::to_string(n), c.caption);
    }
}

void TuCurvePanel::LoadBasicData(TuMemIniFile& AIniFile, const std::string& nam) {
    bool captionRead = false;
    for (int32_t n = 0; n < CurveCount(); ++n) {
        TuWaveCurve& c = Curve(n);
        // Needed because LoadCurves leaves a curve without a stored key untouched; without the
        // reset, a curve edited before the load would keep its old points.
        c.ResetCurve();
        const std::string key = "CAPTION" + std::to_string(n);
        // A file without the key keeps the caption the curve was made with.
        if (c.CaptionSaved && AIniFile.ValueExists(nam, key)) {
            c.caption = AIniFile.ReadString(nam, key, c.caption);
            captionRead = true;
        }
    }
    // The curve lines are named after the captions: rebuilt whole, so that
    // lines of the former captions do not stay beside the new ones.
    if (captionRead && nbOfSettings > 0) {
        ClearSettings();
        CreateSettings();
    }
    TuCursorPanel::LoadBasicData(AIniFile, nam);
    LoadCurves(AIniFile, nam);
}

// Does not reset anything: a curve whose key is missing stays as it is. LoadBasicData resets the
// curves beforehand.
void TuCurvePanel::LoadCurves(TuMemIniFile& AIniFile, const std::string& nam) {
    for (int32_t n = 0; n < CurveCount(); ++n) {
        const std::string s = AIniFile.ReadString(nam, "C" + std::to_string(n), "");
        if (!s.empty()) Curve(n).FromString(s);
        uFullPaint();
    }
}

// Reset shapes are written too, so LoadCurves can bring them back over edited curves without a
// reset first.
void TuCurvePanel::SaveCurves(TuMemIniFile& AIniFile, const std::string& nam) {
    for (int32_t n = 0; n < CurveCount(); ++n)
        AIniFile.WriteString(nam, "C" + std::to_string(n), Curve(n).GetAsString());
}

void TuCurvePanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuCursorPanel::CallBack(Sender, Msg, WParam, LParam);
    // The base call may end with the panel destroyed, hence the test after it and before any
    // member is used.
    if (LParam != 0 || IsDestroyed()) return;
    // The id gives the curve index: 0xFAF03 toggles curve 2. An id beyond the existing curves is
    // dropped by the range check in ShowHideCurve.
    if (WParam >= idShowCurveFirst && WParam <= idShowCurveLast)
        ShowHideCurve(static_cast<int32_t>(WParam - idShowCurveFirst));
    else if (WParam == idClearCurves)
        ResetVisibleCurve();
    else if (WParam == idHideCurves)
        HideAllCurves();
}

void TuCurvePanel::TestAndCreateCtrl() {
    if (ControlVisual() || !GetVisualFactory()) return; // headless: no visual
    AdoptControlVisual(new TuCurvePanelVisual(*this));
}

void TuCurvePanel::SetQuickColor(TAlphaColor Col) {
    TuCursorPanel::SetQuickColor(Col);
    WaveColor = MuchLighterColor(Col);
}

void TuCurvePanel::CreateSettings() {
    TuCursorPanel::CreateSettings();
    if (CanEditDesign) {
        const int32_t t = AddSettingsTab(TabDesign);
        AddLineCaption(t, "color", 0);
        AddLineColor(t, &WaveColor, "wave color");
    }
    CreateCurvesSettings(TabCurves);
}

void TuCurvePanel::CreateCurvesSettings(const std::string& ATab) {
    if (!CanEditSettings || !CanHaveCurves || Curves.empty()) return;
    const int32_t t = AddSettingsTab(ATab);
    // The lines receive the addresses of the curve's own fields, so a curve must not be removed
    // while its settings lines exist. The allowed bounds are passed as they stand now.
    for (auto& c : Curves) {
        const std::string& C = c->caption;
        AddLineCaption(t, C, 0);
        AddLineFloatValue(t, &c->MinValue, C + " min", c->AllowedMinValue, c->AllowedMaxValue, "", "%.4f",
                          c->AllowedMinValue);
        AddLineFloatValue(t, &c->MaxValue, C + " max", c->AllowedMinValue, c->AllowedMaxValue, "", "%.4f",
                          c->AllowedMaxValue);
        // The item order has to match the numbers tested in ApplyScale and PosPCToY: 0 linear, 1
        // log, 2 exp.
        AddLineListBox(t, &c->LogScale, C + " scale", "\"linear\",\"log\",\"exp\"");
        AddLineListBox(t, &c->DisplayMode, C + " curve type", "curve,step,trigger");
        AddLineLongBool(t, &c->BezierCurves, C + " bezier curve");
    }
}

void TuCurvePanel::CreateCommands() {
    TuCursorPanel::CreateCommands();
    if (!CanEditSettings || !CanHaveCurves || Curves.empty()) return;
    const TCallBackProc own = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    AddCommSep("cmd_curves");
    // Ids run upward from idShowCurveFirst in list order, and CallBack subtracts the same base to
    // find the curve again.
    for (int32_t n = 0; n < CurveCount(); ++n)
        AddCommand(Curve(n).caption, own, idShowCurveFirst + n, 0, "", false, true);
    AddCommand("cmd_hide", own, idHideCurves, 0, "", false, false);
    AddCommand("cmd_clear", own, idClearCurves, 0, "cm-clear.png", false, false);
}

// ---- TuCurvePanelVisual ----

TuCurvePanelVisual::TuCurvePanelVisual(TuCurvePanel& APanel)
    : TuCursorPanelVisual(APanel), FCurvePanel(&APanel) {}

// Returns an index without its curve; the mouse handlers pair it with FirstVisibleCurve, which
// fits while a single curve is shown.
int32_t TuCurvePanelVisual::GetSelectedPoint() const {
    int32_t r = -1;
    for (const auto& c : FCurvePanel->Curves) {
        if (!c->visible) continue;
        for (int32_t i = 0; i < c->Count(); ++i)
            if (c->Points(i).Selected) r = i;
    }
    return r;
}

// Includes hidden curves, so that a point selected before its curve was hidden is not still
// selected when the curve is shown again.
void TuCurvePanelVisual::UnSelectAllPoints() {
    for (const auto& c : FCurvePanel->Curves)
        for (int32_t i = 0; i < c->Count(); ++i)
            c->Points(i).Selected = false;
}

// Turns the value into a fraction of the range, undoes the scale, then flips it because y grows
// downward. With log scale over 0..1, the value 0.0625 becomes 0.5 and lands halfway up the
// drawing area.
float TuCurvePanelVisual::PosPCToY(int32_t AScale, float AValue, float AMin, float AMax) const {
    const TuCurvePanel& p = *FCurvePanel;
    // An empty range would divide by zero, so it maps to the bottom. Values outside the range are
    // pinned to its edges.
    float e = AMax == AMin ? 0 : std::clamp((AValue - AMin) / (AMax - AMin), 0.0f, 1.0f);
    if (AScale == 1)
        e = std::sqrt(std::sqrt(e));
    else if (AScale == 2)
        e = e * e;
    const float top = p.GetRealCaptionHeight() + TopBarHeight;
    // With a top of 30 and a drawing height of 200, a fraction of 0.25 gives 30 + 200 * 0.75 =
    // 180.
    const float y = top + (p.GetWorkingHeight() - TopBarHeight - BottomBarHeight) * (1 - e);
    return std::min(y, TControl::Height());
}

void TuCurvePanelVisual::DrawCurve(TCanvas& Canvas, TuWaveCurve& Curve) {
    TuCurvePanel& p = *FCurvePanel;
    const float B = p.FBorderWidth, W = p.GetWidth();
    std::vector<TRectF> dots;
    {
        // The points are read under the curve's lock, the drawing is done
        // without it: a player waits only for the path to be laid.
        Curve.LockCurve();
        // Unlocks on every way out of the block, including the early return just below.
        struct TUnlock {
            TuWaveCurve& C;
            ~TUnlock() { C.UnLockCurve(); }
        } unlock{Curve};
        // A hidden curve that was edited still goes through the loop, which refreshes its points'
        // rectangles; it is turned away only before the drawing.
        if (!Curve.HasBeenModified() && !Curve.visible) return;
        const int32_t mode = Curve.DisplayMode;
        // One path object serves all curves, so each curve must be stroked before the next call
        // clears it.
        CurvePath.Clear();
        TPointF prev;
        const float yMin =
            std::nearbyint(PosPCToY(Curve.LogScale, Curve.MinValue, Curve.MinValue, Curve.MaxValue));
        for (int32_t i = 0; i < Curve.Count(); ++i) {
            TuWaveCurvePoint& pt = Curve.Points(i);
            const TPointF xy(
                std::nearbyint(p.PosPCtoX(pt.Point.X)),
                std::nearbyint(PosPCToY(Curve.LogScale, pt.Point.Y, Curve.MinValue, Curve.MaxValue)));
            // Hit testing depends on painting: GetSelectionState compares the mouse with the
            // rectangles stored here. A point at (100, 50) gets 94..106 by 44..56.
            pt.MouseRect = {xy.X - PointRadius, xy.Y - PointRadius, xy.X + PointRadius, xy.Y + PointRadius};
            // The first point only sets the start, so the step and bezier branches never read prev
            // before it is assigned.
            if (i == 0 && mode != dmTrigger) {
                CurvePath.MoveTo(xy);
            } else if (mode == dmTrigger) {
                CurvePath.MoveTo(xy); // a stem down to the minimum
                CurvePath.LineTo({xy.X, yMin});
            } else if (mode == dmstep) {
                // Each value holds until the next point: from (0, 80) to (50, 40) the line runs
                // level to (50, 80), then the path jumps to (50, 40) undrawn.
                CurvePath.LineTo({xy.X, prev.Y}); // runs without risers
                CurvePath.MoveTo(xy);
            } else if (Curve.BezierCurves) {
                // The control point lies two thirds of the way along at the previous height, so
                // the segment leaves level: from (0, 80) to (90, 20) it is (60, 80).
                CurvePath.QuadCurveTo({prev.X + (xy.X - prev.X) / 1.5f, prev.Y}, xy);
            } else {
                CurvePath.LineTo(xy);
            }
            prev = xy;
            pt.DrawRect = pt.MouseRect;
            // Shrinks the 12-pixel hit square to a 6-pixel dot, leaving a margin that makes the
            // point easier to grab.
            pt.DrawRect.Inflate(-3, -3);
            // A step curve's last point ends its last run and has no dot.
            const bool lastStep = mode == dmstep && i == Curve.Count() - 1;
            // Tests the point's centre against the borders: with a border of 2 and a width of 300,
            // centres from 2 to 299 get a dot.
            if (!lastStep && pt.MouseRect.Left >= B - PointRadius &&
                pt.MouseRect.Right <= W - B + PointRadius + 1)
                dots.push_back(pt.DrawRect);
        }
    }
    if (!Curve.visible) return;
    const float op = AbsoluteOpacity();
    Canvas.Stroke.Kind = TBrushKind::Solid;
    Canvas.Stroke.Dash = TStrokeDash::Solid;
    Canvas.Stroke.Color = Curve.LineColor;
    Canvas.Stroke.Thickness = p.CurveLinesWidth;
    Canvas.DrawPath(CurvePath, op);
    Canvas.Fill.Kind = TBrushKind::Solid;
    Canvas.Fill.Color = Curve.PointsColor;
    for (const TRectF& r : dots)
        Canvas.FillEllipse(r, op);
}

void TuCurvePanelVisual::DisplayValue(TCanvas& Canvas) {
    TuCurvePanel& p = *FCurvePanel;
    if (p.ValueToDisplay.empty()) return;
    Canvas.Font.Size = 10;
    Canvas.Font.Style = 0;
    Canvas.Fill.Kind = TBrushKind::Solid;
    Canvas.Fill.Color = p.GetCaptionFontColor();
    const float B = p.FBorderWidth;
    uFillText(Canvas, {B, p.GetRealCaptionHeight() + 2, p.GetWidth() - B, p.GetHeight()}, p.ValueToDisplay,
              false, AbsoluteOpacity(), 0, TTextAlign::Leading, TTextAlign::Leading);
}

// Later calls paint over earlier ones: curves over the grid, the value text over the curves. The
// highlight and the selection are drawn even when the panel is minimized.
void TuCurvePanelVisual::PaintBackToCanvas(TCanvas& Canvas) {
    TuCurvePanel& p = *FCurvePanel;
    DrawBasics(Canvas);
    if (!p.GetMinimized()) {
        DrawGrid(Canvas);
        for (auto& c : p.Curves)
            DrawCurve(Canvas, *c);
        DisplayValue(Canvas);
    }
    DrawHilited(Canvas);
    DrawSelected(Canvas, false);
}

void TuCurvePanelVisual::GetSelectionState(TShiftState Shift, float X, float Y) {
    // While the button is held the selection is frozen, so a drag keeps its point even when it
    // passes over another one.
    if (MouseLeftDown) return;
    UnSelectAllPoints();
    FSelectionState = ssNone;
    for (const auto& c : FCurvePanel->Curves) {
        if (!c->visible) continue;
        for (int32_t i = 0; i < c->Count(); ++i)
            if (c->Points(i).MouseRect.Contains({X, Y})) {
                c->Points(i).Selected = true;
                FSelectionState = ssPointCurve;
                // Leaves only the inner loop: where points of one curve overlap the lowest index
                // is taken, and every shown curve can contribute a point.
                break;
            }
    }
    if (FSelectionState == ssPointCurve)
        SetCursor(TCursor::crHandPoint);
    else
        TuCursorPanelVisual::GetSelectionState(Shift, X, Y);
}

void TuCurvePanelVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (IsDestroyed() || ProcessHelpMouseDown(X, Y)) return;
    TuCurvePanel& p = *FCurvePanel;
    if (Button == TMouseButton::mbRight || !p.GetEditEnabled() || (Shift & ssAlt)) {
        TuCursorPanelVisual::MouseDown(Button, Shift, X, Y);
        // Cleared after the base call, so that the following moves are not taken for a point drag.
        MouseLeftDown = false;
        return;
    }
    MouseLeftDown = true;
    FDownX = X;
    // Relies on the Selected flags left by the last GetSelectionState, which MouseMove runs while
    // hovering.
    CurrSelectedPoint = GetSelectedPoint();
    TuWaveCurve* curve = p.FirstVisibleCurve();
    if ((Shift & (ssCtrl | ssCommand)) && CurrSelectedPoint >= 0 && curve) {
        if (FSelectionState == ssPointCurve) curve->ResetPoint(CurrSelectedPoint);
        p.NotifyModule();
        p.uFullPaint();
        return;
    }
    if ((Shift & ssDouble) && Y > p.GetRealCaptionHeight()) {
        if (!curve) {
            TuCursorPanelVisual::MouseDown(Button, Shift, X, Y);
            return;
        }
        if (CurrSelectedPoint < 0)
            curve->AddPoint(p.XtoPosPC(X), YtoPosPC(curve->LogScale, Y, curve->MinValue, curve->MaxValue));
        else
            curve->DeletePoint(CurrSelectedPoint);
        p.uFullPaint();
        // Ends the gesture at once. Otherwise moving before the release could drag a point by an
        // index that the insertion or deletion has shifted.
        MouseLeftDown = false;
        FSelectionState = ssNone;
        p.NotifyModule();
        return;
    }
    // A press on a point is kept from the base class, which handles presses elsewhere on the
    // panel.
    if (FSelectionState != ssPointCurve) TuCursorPanelVisual::MouseDown(Button, Shift, X, Y);
}

void TuCurvePanelVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (IsDestroyed() || TouchMoveProtect()) return;
    TuCurvePanel& p = *FCurvePanel;
    if (!Interactive()) {
        TuCursorPanelVisual::MouseMove(Shift, X, Y);
        return;
    }
    if (!MouseLeftDown || !(Shift & ssLeft)) {
        TuCursorPanelVisual::MouseMove(Shift, X, Y);
        // Must come before GetSelectedPoint, which only reads the flags that this call sets.
        GetSelectionState(Shift, X, Y);
        CurrSelectedPoint = GetSelectedPoint();
        TuWaveCurve* curve = p.FirstVisibleCurve();
        if (CurrSelectedPoint >= 0 && curve) {
            p.ValueToDisplay = curve->FormatValue(CurrSelectedPoint);
            p.uFullPaint();
        }
        return;
    }
    if (FSelectionState != ssPointCurve) {
        TuCursorPanelVisual::MouseMove(Shift, X, Y);
        return;
    }
    TuWaveCurve* curve = p.FirstVisibleCurve();
    if (CurrSelectedPoint < 0 || !curve) return;
    // A drag past the 10-pixel slop does not ask for a play position at release.
    if (std::fabs(X - FDownX) > 10) CancelAskForCursorPosChange = true;
    const float H = p.GetHeight();
    // The y term stretches the pointer by up to a pixel toward the edges: with H at 200, 0 becomes
    // -1, 100 stays 100 and 200 becomes 201. The test on H avoids a division by zero.
    curve->MovePoint(
        CurrSelectedPoint, p.XtoPosPC(X - 2),
        YtoPosPC(curve->LogScale, Y - 1 + (H > 0 ? 2 * Y / H : 0), curve->MinValue, curve->MaxValue));
    p.NotifyModule();
    p.ValueToDisplay = curve->FormatValue(CurrSelectedPoint);
    p.uFullPaint();
}

void TuCurvePanelVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (TouchProtectUp() || IsDestroyed()) return;
    TuCurvePanel& p = *FCurvePanel;
    const int32_t dragged = CurrSelectedPoint;
    TuCursorPanelVisual::MouseUp(Button, Shift, X, Y);
    if (IsDestroyed()) return;
    FSelectionState = ssNone;
    p.ValueToDisplay.clear();
    // A click without movement counts as well, since the index is set by hovering and pressing.
    // The module is told after the rounding, so it is not left with the unrounded point.
    if (dragged >= 0)
        for (auto& c : p.Curves)
            if (c->visible) {
                c->RoundPoint(dragged);
                p.NotifyModule();
            }
    CurrSelectedPoint = -1;
}

void TuCurvePanelVisual::DoMouseEnter() {
    TuCursorPanelVisual::DoMouseEnter();
    // Entering with the button held keeps the state, so a drag that left the panel goes on when it
    // returns.
    if (!IsDestroyed() && !MouseLeftDown) FSelectionState = ssNone;
}

} // namespace tarvo
