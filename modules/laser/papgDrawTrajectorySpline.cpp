/*
 * Edits and paints a spline through points in a flat or a five-view 3D panel. The points, a copy
 * with doubled ends and the spline precision are published together as one immutable snapshot,
 * which painting, hit tests and the cursor all read. Mouse edits don't touch that snapshot: they
 * go to the owning module, and SetPoints publishes a new one. The visual caches the curve in
 * pixels and rebuilds it when the snapshot changes or needPathCalc is set, so code that alters
 * zoom, view or size must set that flag, usually through viewChanged.
 */
#include "modules/laser/papgDrawTrajectorySpline.h"

#include <algorithm>
#include <cmath>

#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "modules/panels/papgDrawMultiTouchPanelVisual.h"
#include "platform/ui/uUiCanvas.h"

namespace tarvo {

namespace {
constexpr intptr_t idZoomSettings = 64001;
// Indexed by the numeric value of the view, so the order must follow the T3Dview values.
const char* const ViewNames[] = {"top", "left", "right", "front", "rear"};

void WarnLocked() {
    if (!ExpertPolicy.DisableLockedWarning.IsOn()) TraceWarning(Translate("warning_object_locked"));
}

uint16_t Bits(std::initializer_list<TToolBar> L) {
    uint16_t b = 0;
    for (TToolBar t : L)
        b |= uint16_t(1u << t);
    return b;
}

// Points with the first and last doubled.
std::vector<TVector3D> Doubled(const std::vector<TVector3D>& P) {
    // Points A, B, C become A, A, B, C, C, so point i of the plain list is entry i + 1 here. An
    // empty list still gives two default points, which keeps front and back entries present.
    std::vector<TVector3D> r;
    r.reserve(P.size() + 2);
    r.push_back(P.empty() ? TVector3D{} : P.front());
    r.insert(r.end(), P.begin(), P.end());
    r.push_back(P.empty() ? TVector3D{} : P.back());
    return r;
}
} // namespace

// ---- the visual ----

class TuDrawTrajectoryPanelSplineVisual : public TuMultiTouchPanelVisual {
  public:
    explicit TuDrawTrajectoryPanelSplineVisual(TuDrawTrajectorySplinePanel& APanel)
        : TuMultiTouchPanelVisual(APanel), S(&APanel) {}
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void PaintToCanvas(TCanvas& Canvas) override;
    void doOnResize() override;
    void doZoomPlus(float AFactor) override { Zoom(AFactor); }
    void doZoomMoins(float AFactor) override {
        if (AFactor > 0) Zoom(1 / AFactor);
    }

  private:
    void Zoom(float AFactor);
    // The pixel list from the current lists and view, and the curve through it.
    void RebuildPath(const TSplineLists& L);
    int32_t GetPointIndex(const TSplineLists& L, float X, float Y);
    bool Alive() const { return !S->IsDestroyed(); }

    TuDrawTrajectorySplinePanel* S;
    // Holding the pointer, not just its address, keeps the old snapshot alive, so a new one can't
    // get the same address and pass for unchanged.
    std::shared_ptr<const TSplineLists> FPathLists; // what pointsPix was built from
    std::vector<TVector3D> pointsPix;
    TPathData CurvePath;
    // Index into the plain points, not the doubled ones; -1 when no point is held, in which case a
    // drag scrolls the view.
    int32_t selectedPoint = -1;
};

void TuDrawTrajectoryPanelSplineVisual::RebuildPath(const TSplineLists& L) {
    pointsPix.clear();
    for (const TVector3D& p : L.pointsCalc)
        pointsPix.push_back(S->PointToPix(p));
    CurvePath.Clear();
    bool first = true;
    ForEachSplineSample(pointsPix.data(), int32_t(pointsPix.size()), S->splinePrecision,
                        [&](int32_t, int32_t, const TVector3D& p) {
                            if (first)
                                CurvePath.MoveTo({p.X, p.Y});
                            else
                                CurvePath.LineTo({p.X, p.Y});
                            first = false;
                        });
}

// Projects the points afresh instead of using pointsPix, which is only brought up to date while
// painting. The doubled list goes in, but callers use the result as an index into the plain
// points, negative for no hit.
int32_t TuDrawTrajectoryPanelSplineVisual::GetPointIndex(const TSplineLists& L, float X, float Y) {
    std::vector<TVector3D> pix;
    pix.reserve(L.pointsCalc.size());
    for (const TVector3D& p : L.pointsCalc)
        pix.push_back(S->PointToPix(p));
    return SplinePickPoint(pix.data(), L.pointsCalc.data(), int32_t(pix.size()), X, Y, S->mode3D,
                           S->PointWidth, S->view);
}

// A press selects the point under the mouse, or none. A double click then removes the point it
// hit, or adds one where there was none. Both edits are made on a copy of the snapshot's points
// and handed to the owner as a whole list.
void TuDrawTrajectoryPanelSplineVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TuMultiTouchPanelVisual::MouseDown(Button, Shift, X, Y);
    if (!Alive()) return;
    const auto L = S->Lists();
    selectedPoint = GetPointIndex(*L, X, Y);
    S->SetLastClickedPoint(selectedPoint);
    if (!(Shift & ssDouble)) return;
    TSplinePanelOwner* o = S->Owner();
    if (!o) return;
    std::vector<TVector3D> pts = L->points;
    if (selectedPoint >= 0) {
        pts.erase(pts.begin() + selectedPoint);
        o->FillCoordsFromPanel(pts);
        selectedPoint = -1;
        S->SetLastClickedPoint(-1);
        return;
    }
    std::vector<TVector3D> pix;
    for (const TVector3D& p : L->pointsCalc)
        pix.push_back(S->PointToPix(p));
    // k is the place of the new point in the plain list: with 3 points, k = 1 puts it between the
    // first and the second. When k is out of range the point is appended and k becomes 3, its
    // index there.
    int32_t k = SplinePreviousPointOnTheLine(pix.data(), int32_t(pix.size()), L->splinePrecision, X, Y);
    const TVector3D v = S->PixToPoint({X, Y, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1});
    if (k >= 0 && k <= int32_t(pts.size())) {
        pts.insert(pts.begin() + k, v);
    } else {
        pts.push_back(v);
        k = int32_t(pts.size()) - 1;
    }
    // The new point becomes the held one, so moving on with the button down drags it.
    selectedPoint = k;
    o->FillCoordsFromPanel(pts);
    S->SetLastClickedPoint(k);
}

void TuDrawTrajectoryPanelSplineVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (!Alive()) return;
    const auto L = S->Lists();
    const int32_t i = GetPointIndex(*L, X, Y);
    // The hint counts from 1, so point 0 shows as "1"; off the points it is cleared.
    S->MouseOverHint = i >= 0 ? std::to_string(i + 1) : std::string();
    if (MouseLeftDown) {
        if (!S->GetEditEnabled()) {
            WarnLocked();
            return;
        }
        if (selectedPoint >= 0 && selectedPoint < int32_t(L->points.size())) {
            const float b = S->FBorderWidth;
            // Keeps the dragged point inside the border and below the caption: with a width of 200
            // and a border of 2, X = 250 becomes 198. Nested min and max also give a defined
            // result when the panel is too small and the bounds cross, which std::clamp doesn't
            // allow. The base class call below gets the limited values too.
            Y = std::min(std::max(Y, S->GetRealCaptionHeight()), S->GetHeight() - b);
            X = std::min(std::max(X, b), S->FWidth - b);
            const TVector3D v = S->PixToPoint({X, Y, 0, 1}, L->points[size_t(selectedPoint)]);
            if (TSplinePanelOwner* o = S->Owner()) o->MovePointInCoords(selectedPoint, v);
        } else if (S->FWidth > 0 && S->GetHeight() > 0) {
            // The scroll is a share of the panel size: dragging 40 pixels right on a width of 200
            // gives dx = -0.2, which raises the centre's X by 0.2 in the top view. The right and
            // rear views add dx instead, as their horizontal axis runs the other way.
            const float dx = (LastMouseMovePos.X - X) / S->FWidth,
                        dy = (LastMouseMovePos.Y - Y) / S->GetHeight();
            TPoint3DF& c = S->ZoomCenter;
            switch (S->view) {
            case t3dSideLeftView:
                c.Y -= dx, c.Z -= dy;
                break;
            case t3dSideRightView:
                c.Y += dx, c.Z -= dy;
                break;
            case t3dFrontView:
                c.X -= dx, c.Z -= dy;
                break;
            case t3dRearView:
                c.X += dx, c.Z -= dy;
                break;
            default:
                c.X -= dx, c.Y -= dy;
                break;
            }
            S->ClampZoom();
            S->viewChanged();
        }
    } else {
        SetCursor(i >= 0 ? TCursor::crHandPoint : TCursor::crArrow);
    }
    // The base class gets the move last, since the scroll above measures from the LastMouseMovePos
    // of the earlier event.
    TuMultiTouchPanelVisual::MouseMove(Shift, X, Y);
}

void TuDrawTrajectoryPanelSplineVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TuMultiTouchPanelVisual::MouseUp(Button, Shift, X, Y);
    selectedPoint = -1;
}

void TuDrawTrajectoryPanelSplineVisual::doOnResize() {
    TuMultiTouchPanelVisual::doOnResize();
    if (!Alive()) return;
    // The cached pixel points belong to the old size, so sizes and path are both marked for
    // recalculation before the owner places its cursor again.
    S->NeedCalcSizes = LongBoolTrue;
    S->needPathCalc = true;
    if (TSplinePanelOwner* o = S->Owner()) o->processCursorPos();
}

void TuDrawTrajectoryPanelSplineVisual::Zoom(float AFactor) {
    // Written as a negated comparison so that a NaN factor is rejected along with zero and
    // negative ones. The result stays within 1 to 16: zooming out by 2 from 1.5 gives 0.75, which
    // becomes 1.
    if (!(AFactor > 0) || !Alive()) return;
    S->ZoomFactor = std::clamp(S->ZoomFactor * AFactor, 1.0f, 16.0f);
    S->ClampZoom();
    S->viewChanged();
}

void TuDrawTrajectoryPanelSplineVisual::PaintToCanvas(TCanvas& Canvas) {
    TuMultiTouchPanelVisual::PaintToCanvas(Canvas);
    const auto L = S->Lists();
    const int32_t n = int32_t(L->points.size());
    if (n == 0) return;
    // Comparing the snapshot pointers catches new points as well as a new precision, since either
    // one is published as a new object. After the rebuild pointsPix has one entry per pointsCalc
    // entry, and the indexing below relies on that.
    if (S->needPathCalc || CurvePath.IsEmpty() || FPathLists != L) {
        RebuildPath(*L);
        FPathLists = L;
        S->needPathCalc = false;
    }
    const float o = S->FCurrentOpacity;
    Canvas.Stroke.Kind = TBrushKind::Solid;
    Canvas.Fill.Kind = TBrushKind::Solid;
    if (S->ShowLines && !CurvePath.IsEmpty()) {
        Canvas.Stroke.Color = S->lineColor;
        Canvas.Stroke.Thickness = S->lineWidth;
        Canvas.DrawPath(CurvePath, o);
    }
    const int32_t last = S->GetLastClickedPoint(), np = int32_t(pointsPix.size());
    // The + 1 skips the doubled first point: clicked point 2 is entry 3. The bound test matters
    // because the index may be older than the present list.
    if (S->showLastClickedPoint && last >= 0 && last + 1 < np) {
        const float r = 1.2f * S->GetPointSize(L->pointsCalc[size_t(last + 1)], false);
        const TVector3D& c = pointsPix[size_t(last + 1)];
        Canvas.Stroke.Color = S->LastClickedPointColor;
        Canvas.Stroke.Thickness = S->LastClickedPointLineWidth;
        Canvas.DrawEllipse(TRectF(c.X - r, c.Y - r, c.X + r, c.Y + r), o);
    }
    if (S->ShowPoints) {
        Canvas.Fill.Color = S->PointColor;
        // Runs from 1 to n to leave out both doubled ends, which would otherwise be painted twice.
        // The cycled colour takes i - 1, the index in the plain list.
        for (int32_t i = 1; i <= n && i < int32_t(L->pointsCalc.size()) && i < np; ++i) {
            if (S->PointRandomColor) Canvas.Fill.Color = GetCycledColor(i - 1);
            const float r = S->GetPointSize(L->pointsCalc[size_t(i)], false);
            const TVector3D& c = pointsPix[size_t(i)];
            Canvas.FillEllipse(TRectF(c.X - r, c.Y - r, c.X + r, c.Y + r), o);
        }
    }
    // The cursor needs at least two points to have a curve to run on. Its place is worked out in
    // point coordinates with the precision of the snapshot and only then turned into pixels.
    if (S->ShowCursor && n >= 2 && S->CursorPos() >= 0) {
        const TVector3D c =
            S->PointToPix(SplineCursorPoint(L->pointsCalc.data(), n, L->splinePrecision, S->CursorPos()));
        const float r = S->cursorWidth / 2;
        Canvas.Fill.Color = S->cursorColor;
        Canvas.FillEllipse(TRectF(c.X - r, c.Y - r, c.X + r, c.Y + r), o);
    }
}

// ---- the panel ----

TuDrawTrajectorySplinePanel::TuDrawTrajectorySplinePanel(TuComponent* AOwner, float L, float T, float W,
                                                         float H, bool Amode3D)
    : TuMultiTouchPanel(AOwner, L, T, W, H) {
    // Set first because the toolbar buttons, the indicator and the size effect follow from it, as
    // do View, CallBack and CreateSettings later.
    mode3D = Amode3D;
    ShowViewIndicator = Enable3DSizeEffect = Amode3D ? LongBoolTrue : 0;
    CanRecord = 0;
    CanZoom = LongBoolTrue;
    SetShowCaption(true);
    LastClickedPointColor = Palette(clSelected);
    SetQuickColor(Palette(cl22));
    SetToolBarSetBits(Amode3D ? Bits({tbsLock, tbsRandomize, tbsReset, tbsAxis})
                              : Bits({tbsLock, tbsRandomize, tbsReset}));
    // Gives Lists() a valid snapshot from the start; SetPoints reads the precision from the
    // previous one and would otherwise dereference null.
    FLists.store(std::make_shared<const TSplineLists>(TSplineLists{{}, Doubled({}), splinePrecision}));
}

TSplinePanelOwner* TuDrawTrajectorySplinePanel::Owner() const {
    return dynamic_cast<TSplinePanelOwner*>(GetModuleParent());
}

void TuDrawTrajectorySplinePanel::SetPoints(std::vector<TVector3D> APoints) {
    auto l = std::make_shared<TSplineLists>();
    // The doubled copy has to be made before APoints is moved from.
    l->pointsCalc = Doubled(APoints);
    l->points = std::move(APoints);
    // The precision is carried over from the current snapshot, not from the settings field, which
    // belongs to the main thread and may be in the middle of an edit.
    l->splinePrecision = Lists()->splinePrecision;
    FLists.store(std::move(l), std::memory_order_release);
    uFullPaint();
}

TVector3D TuDrawTrajectorySplinePanel::processCursorPos(float Apos) {
    const auto L = Lists();
    // Limits the position to 0 to 1: 1.3 gives 1, -0.2 gives 0, and NaN fails both comparisons and
    // also gives 0. The returned point is in point coordinates, not pixels.
    const float pos = Apos >= 1 ? 1.0f : Apos > 0 ? Apos : 0.0f;
    FCursorPos.store(pos, std::memory_order_relaxed);
    uFullPaint();
    return SplineCursorPoint(L->pointsCalc.data(), int32_t(L->points.size()), L->splinePrecision, pos);
}

TSplineView TuDrawTrajectorySplinePanel::View() const {
    TSplineView v;
    // A flat panel is always projected from the top, whatever the view field holds.
    v.view = mode3D ? view : t3dTopView;
    v.ZoomFactor = ZoomFactor;
    v.CX = ZoomCenter.X, v.CY = ZoomCenter.Y, v.CZ = ZoomCenter.Z;
    v.Left = FBorderWidth;
    v.Top = FBorderWidth + GetRealCaptionHeight();
    v.Width = GetWorkingWidth();
    v.Height = GetWorkingHeight();
    return v;
}

void TuDrawTrajectorySplinePanel::ClampZoom() {
    ClampZoomCenter(ZoomFactor, ZoomCenter.X, ZoomCenter.Y, ZoomCenter.Z);
}

// To be called after a change of view, zoom or centre; where the zoom or centre changed, ClampZoom
// comes first so that the path is rebuilt from limited values.
void TuDrawTrajectorySplinePanel::viewChanged() {
    CommentText = ViewNames[std::clamp<int32_t>(view, 0, 4)];
    SetCommentText(CanShowCommentText() ? CommentText : std::string());
    needPathCalc = true;
    uFullPaint();
}

// Stores the index and passes it on to the owner, -1 included, so the outlet also learns that
// nothing is selected. It asks for no repaint itself.
void TuDrawTrajectorySplinePanel::SetLastClickedPoint(int32_t V) {
    FLastClickedPoint = V;
    if (TSplinePanelOwner* o = Owner()) o->SetLastClickedOutlet(V);
}

void TuDrawTrajectorySplinePanel::SetQuickColor(TAlphaColor Col) {
    TuMultiTouchPanel::SetQuickColor(Col);
    lineColor = Col;
    // Inverts the colour channels and keeps the alpha: 0xFF2040C0 gives 0xFFDFBF3F. Inverting all
    // 32 bits would make an opaque colour's cursor invisible.
    cursorColor = (Col & 0xFF000000u) | (~Col & 0x00FFFFFFu);
    PointColor = MuchLighterColor(Col);
}

void TuDrawTrajectorySplinePanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                           intptr_t LParam) {
    TuMultiTouchPanel::CallBack(Sender, Msg, WParam, LParam);
    // Tested after the base class has run, since handling the message there may have left the
    // panel destroyed.
    if (IsDestroyed() || LParam != 0) return;
    if (WParam == idZoomSettings) {
        ClampZoom();
        viewChanged();
    } else if (WParam == idSplineAxisButton && mode3D) {
        // Steps through the five views and wraps, so view 4 is followed by view 0. The parent is
        // told afterwards and finds the new view already set.
        view = T3Dview((int32_t(view) + 1) % 5);
        viewChanged();
        doCallBackParent(idSplineAxisButton, 0, qtMain);
    }
}

void TuDrawTrajectorySplinePanel::EditSettingsCallBackProc() {
    needPathCalc = true;
    // Limited before it is compared and published, so readers of the lists only get 2 to 20 from
    // an edit; 25 becomes 20.
    splinePrecision = std::clamp(splinePrecision, 2, 20);
    // The precision travels with the lists, so the engine thread reads it whole.
    const auto L = Lists();
    if (L->splinePrecision != splinePrecision) {
        // A published snapshot may be in use on another thread, so it is copied and replaced,
        // never changed in place.
        auto l = std::make_shared<TSplineLists>(*L);
        l->splinePrecision = splinePrecision;
        FLists.store(std::move(l), std::memory_order_release);
    }
    TuMultiTouchPanel::EditSettingsCallBackProc();
    uFullPaint();
}

void TuDrawTrajectorySplinePanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory())
        AdoptControlVisual(new TuDrawTrajectoryPanelSplineVisual(*this));
}

void TuDrawTrajectorySplinePanel::CreateSettings() {
    TuMultiTouchPanel::CreateSettings();
    const TCallBackProc own = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    // Takes no row as an argument and acts on the last one added, so each call must directly
    // follow the row it is for. The id comes back as WParam in CallBack, where a zoom edit is
    // limited and repainted.
    auto on = [&](intptr_t id) { SetLastSettingCallback(this, own, id); };
    const int32_t d = AddSettingsTab("tab_design");
    AddLineCaption(d, "lines", 0);
    AddLineLongBool(d, &ShowLines, "show lines");
    AddLineColor(d, &lineColor, "line color");
    AddLineFloat(d, &lineWidth, "line width", 0, "pix", 0, 100, 1, "%.0f");
    AddLineInteger(d, &splinePrecision, "spline precision", 2, 20, 0, "", 10);
    AddLineCaption(d, "cursor", 0);
    AddLineLongBool(d, &ShowCursor, "show cursor");
    AddLineColor(d, &cursorColor, "cursor color");
    AddLineFloat(d, &cursorWidth, "cursor width", 0, "pix", 0, 100, 2, "%.0f");
    AddLineCaption(d, "points", 0);
    AddLineLongBool(d, &ShowPoints, "show points");
    AddLineColor(d, &PointColor, "point color");
    AddLineLongBool(d, &PointRandomColor, "point random color");
    AddLineFloat(d, &PointWidth, "point width", 0, "pix", 0, 100, 2, "%.0f");
    if (mode3D) AddLineLongBool(d, &Enable3DSizeEffect, "enable 3D size effect");
    AddLineCaption(d, "selected point", 0);
    AddLineLongBool(d, &showLastClickedPoint, "show selected point");
    AddLineColor(d, &LastClickedPointColor, "selected point color");
    AddLineFloat(d, &LastClickedPointLineWidth, "selected point line width", 0, "pix", 0, 10, 2, "%.0f");
    // The 3D rows appear only when mode3D is set, so a flat panel offers no Z centre, size effect
    // or view indicator.
    if (mode3D) {
        AddLineCaption(d, "indicator", 0);
        AddLineLongBool(d, &ShowViewIndicator, "show view indicator");
    }
    CreateGridAndCenterPointSettings();
    const int32_t p = AddSettingsTab("tab_properties");
    AddLineCaption(p, "various", 0);
    AddLineLongBool(p, &inverseYAxis, "inverse Y axis");
    const int32_t s = AddSettingsTab("tab_size");
    AddLineCaption(s, "zoom & scroll", 0);
    AddLineLongBool(s, &CanZoom, "can zoom");
    AddLineFloat(s, &ZoomFactor, "zoom factor", 0, "", 1, 16, 1, "%.3f");
    on(idZoomSettings);
    AddLineFloat(s, &ZoomCenter.X, "zoom center X", 0, "", 0, 8, 0.5f, "%.3f");
    on(idZoomSettings);
    AddLineFloat(s, &ZoomCenter.Y, "zoom center Y", 0, "", 0, 8, 0.5f, "%.3f");
    on(idZoomSettings);
    if (mode3D) {
        AddLineFloat(s, &ZoomCenter.Z, "zoom center Z", 0, "", 0, 8, 0.5f, "%.3f");
        on(idZoomSettings);
    }
}

} // namespace tarvo
