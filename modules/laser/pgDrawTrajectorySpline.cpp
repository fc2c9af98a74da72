/*
 * Keeps the control points of a spline in coordinate arrays, moves a cursor along the curve and,
 * in the laser variant, turns the curve into a laser frame. An edit writes the arrays under
 * TModuleEditGuard, and FillPanelFromCoords then reads them back and hands the panel a new list.
 * The cursor and the laser conversion evaluate that list, not the arrays, so it has to be
 * refreshed before they run. The laser variant marks itself through needCalc, and its Process
 * rebuilds the frame when the mark is set.
 */
#include "modules/laser/pgDrawTrajectorySpline.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "core/base/uPolicies.h"
#include "core/base/uSmallRandom.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "engine/modules/uModuleEditGuard.h"
#include "engine/modules/uModuleIds.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/laser/uLaserPoints.h"

namespace tarvo {

namespace {
enum : intptr_t {
    idAddPoint = 41235,
    idInit = 41236,
    idLastClicked = 41237,
    idCoords = 41266,
    idCursorPos = 41284,
    idView3D = 61117,
};
constexpr float PanelSize = 160;

// Arrays of unequal length pair up by repeating the shorter one: with 3 cells, index 4 reads cell
// 1. An empty array or a negative index reads as 0.
float Cyclic(const TEVT& E, int32_t i) {
    return E.Flen > 0 && i >= 0 ? E.Pvalue[i % E.Flen] : 0.0f;
}

float Value(const TuFader* F) {
    return F ? F->EVT->GetValue() : 0.0f;
}

// Writes V into the array of F (grown when needed). The caller holds the edit guard.
void SetArray(TuFader* F, const std::vector<float>& V) {
    if (!F) return;
    TEVT& e = *F->EVT;
    const int32_t n = int32_t(V.size());
    if (n > e.StorageLen()) e.setMaxLen(n);
    e.setLen(n);
    e.Own();
    for (int32_t i = 0; i < n; ++i)
        e.Pvalue[i] = V[size_t(i)];
    F->uFullPaint();
}

TSmallRandom& Rng() {
    thread_local TSmallRandom g{SmallRandomSeed()};
    return g;
}
} // namespace

// ---- creation ----

void TpgPanel_Draw_Trajectory_Spline::CreateControls() {
    FModuleBackColor = Palette(clInterfaceDesignModuleColor);
    CreateTrajectoryControls();
}

void TpgPanel_Draw_Trajectory_Spline_3D::CreateControls() {
    // Has to come first: the base creation reads mode3D to decide on the Z controls, the view list
    // and the kind of panel.
    mode3D = true;
    TpgPanel_Draw_Trajectory_Spline::CreateControls();
}

void TpgPanel_Draw_Trajectory_Spline::CreateTrajectoryControls() {
    auto slider = [this](const char* ACapt, bool AIn) {
        TuFader* f = TuFader::CreateFloatSlider(this, ACapt, 0, 0, "", "%g");
        registerControlNoCallBack(f, AIn, !AIn, true);
        f->SetMinMax(0, 1);
        // Inputs start in the middle of the range. Outputs are display only and not saved, since
        // processCursorPos computes them again.
        if (AIn) {
            f->SetValueNoCallBack(0.5f);
            f->DefaultValue = 0.5f;
        } else {
            f->FaderEnabled = 0;
            f->SetEditEnabled(false);
            f->DontNeedSave = LongBoolTrue;
        }
        return f;
    };
    auto button = [this](const char* ACapt, intptr_t AId) {
        TuButton* b = TuButton::CreateButton(this, ACapt, 0, 0, false);
        registerControlDirectCallBack(b, true, false, true);
        b->CallBackID = AId;
        return b;
    };
    CreateControlLocation();
    cursorpos = TuFader::CreateFloatSlider(this, "cursor pos", 0, 0, "", "%.3f");
    registerControlDirectCallBack(cursorpos, true, false, true);
    cursorpos->SetMinMax(0, 1);
    cursorpos->EVT->MinMaxNoLimit = LongBoolTrue;
    cursorpos->SetValueNoCallBack(0);
    cursorpos->DefaultValue = 0;
    cursorpos->CallBackID = idCursorPos;
    cursorpos->DontNeedSave = LongBoolTrue;
    cursorpos->SavedName = "cursorpos";
    posXout = slider("pos X out", false);
    SetSeparator(posXout, true, "");
    posYout = slider("pos Y out", false);
    if (mode3D) posZout = slider("pos Z out", false);
    CreateRandomizeInlet();
    SetSeparator(RandomizeBtn, true, "");
    CreateResetInlet();
    initBtn = button("init", idInit);
    addBtn = button("add new point", idAddPoint);
    SetSeparator(addBtn, true, "create points");
    posXin = slider("pos X in", true);
    posYin = slider("pos Y in", true);
    if (mode3D) posZin = slider("pos Z in", true);
    lastClickedPoint = TuFader::CreateIntValue(this, "last clicked point", 0, 0, "");
    registerControl(lastClickedPoint, true, true, false);
    lastClickedPoint->SetMinMax(-1, 65535);
    lastClickedPoint->SetValueNoCallBack(-1);
    lastClickedPoint->DefaultValue = -1;
    lastClickedPoint->CallBackID = idLastClicked;
    lastClickedPoint->DontNeedSave = LongBoolTrue;
    if (mode3D) {
        // The order of the entries has to match T3Dview: ViewListChanged casts the index to a
        // view, and the axis button message turns the view back into an index.
        View3D = TuListBox::CreateComboBox(this, "view 3D", 0, 0, "top,side left,side right,front,rear");
        registerControl(View3D, true, true, true);
        View3D->CallBackID = idView3D;
        View3D->ForceItemIndexNoCallBack(0);
        SetSeparator(View3D, true, "3D");
    }
    for (TuFader** f : {&coordsX, &coordsY, &coordsZ}) {
        if (f == &coordsZ && !mode3D) break;
        const std::string capt = f == &coordsX ? "coords X" : f == &coordsY ? "coords Y" : "coords Z";
        *f = TuFader::CreateArrayValue(this, capt, 0, 0, "", "%g");
        // Registered as inlet and outlet at once: a wire can replace the points through these
        // arrays, and edited points leave through them.
        registerControlDirectCallBack(*f, true, true, true);
        (*f)->CallBackID = idCoords;
        (*f)->AllowZeroLenAsInput = LongBoolTrue;
    }
    SetSeparator(coordsX, true, "");
    CreatePanCtrlCaption("trajectory");
    CreateEndListControls(false, true);

    CanRandomize = CanReset = HasRandomizeOption = HasResetOption = LongBoolTrue;
    DontNeedProcess = true;

    TuModuleOwner* owner = Patch();
    const float x = owner ? owner->GetControlPanelBestXPos() : 2.0f;
    const float y = owner ? owner->GetControlPanelBestYPos() : 2.0f;
    auto* p = new TuDrawTrajectorySplinePanel(this, x, y, PanelSize, PanelSize, mode3D);
    p->FModuleParent = this;
    panCtrl = p;
    p->SetCaption("trajectory");
    p->SetVisible(true);
    // Needs panCtrl and the coordinate arrays in place; without a panel it would return and leave
    // the path empty.
    InitTrajectory();
    processCursorPos();
}

void TpgPanel_Draw_Trajectory_Spline::ForgetControl(const TuFader* AControl) {
    TuModuleWithCtrl::ForgetControl(AControl);
    for (TuFader** f : {&cursorpos, &posXin, &posYin, &posZin, &posXout, &posYout, &posZout, &coordsX,
                        &coordsY, &coordsZ, &lastClickedPoint})
        if (*f == AControl) *f = nullptr;
    if (addBtn == AControl) addBtn = nullptr;
    if (initBtn == AControl) initBtn = nullptr;
    if (View3D == AControl) View3D = nullptr;
}

// ---- callbacks ----

void TpgPanel_Draw_Trajectory_Spline::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                               intptr_t LParam) {
    TuDrawTrajectorySplinePanel* p = SplinePanel();
    if (LParam != 0 || IsDestroyed() || !p) {
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idAddPoint:
        AddPointFromInlets();
        return;
    case idInit:
        InitTrajectory();
        return;
    case idLastClicked:
        p->SetLastClickedPoint(int32_t(std::nearbyint(Value(lastClickedPoint))));
        p->uFullPaint();
        return;
    case idCoords:
        FillPanelFromCoords();
        return;
    case idCursorPos:
    case idMouseWheel:
        processCursorPos();
        // A wheel message goes on to the base class after the cursor update, whereas a cursor
        // message ends here.
        if (WParam == idMouseWheel) break;
        return;
    case idView3D:
        ViewListChanged();
        return;
    case idRandomizeButton:
        Randomize();
        return;
    case idResetButton:
        ClearTrajectory();
        return;
    case idSplineAxisButton:
        if (View3D) View3D->setItemIndex(int32_t(p->view));
        return;
    default:
        break;
    }
    TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
}

// InitTrajectory and Randomize ask this before they clear the points. A locked panel is reported
// in the trace unless the policy turns that warning off. A missing panel counts as not locked, so
// callers test for it themselves.
bool TpgPanel_Draw_Trajectory_Spline::PanelLocked() const {
    TuDrawTrajectorySplinePanel* p = SplinePanel();
    if (!p || p->GetEditEnabled()) return false;
    if (!ExpertPolicy.DisableLockedWarning.IsOn()) TraceWarning(tarvo::Translate("warning_object_locked"));
    return true;
}

// ---- the point lists ----

std::vector<TVector3D> TpgPanel_Draw_Trajectory_Spline::CoordsPoints() const {
    std::vector<TVector3D> r;
    if (!coordsX || !coordsY) return r;
    const TEVT &X = *coordsX->EVT, &Y = *coordsY->EVT;
    const TEVT* Z = mode3D && coordsZ ? coordsZ->EVT : nullptr;
    // The longest array sets the number of points: 4 cells of X, 2 of Y and 1 of Z make 4 points,
    // with Y alternating and Z constant. The caller holds the edit guard.
    const int32_t n = std::max({X.Flen, Y.Flen, Z ? Z->Flen : 0, 0});
    r.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        r.push_back({Cyclic(X, i), Cyclic(Y, i), Z ? Cyclic(*Z, i) : 0.0f, 1});
    return r;
}

// The guard covers just the copy out of the arrays; the panel's lists are built and published
// after its release, so the lock is held briefly.
void TpgPanel_Draw_Trajectory_Spline::FillPanelFromCoords() {
    TuDrawTrajectorySplinePanel* p = SplinePanel();
    if (!p) return;
    std::vector<TVector3D> pts;
    {
        TModuleEditGuard g(this);
        if (g.Refused()) return;
        pts = CoordsPoints();
    }
    p->SetPoints(std::move(pts));
}

// The panel is rebuilt from the arrays and not from APoints, so it shows what was stored: in 2-D,
// Z is dropped here and comes back as 0. When the guard refuses, the rebuild is skipped too.
void TpgPanel_Draw_Trajectory_Spline::FillCoordsFromPanel(const std::vector<TVector3D>& APoints) {
    {
        TModuleEditGuard g(this);
        if (g.Refused()) return;
        std::vector<float> x, y, z;
        for (const TVector3D& v : APoints) {
            x.push_back(v.X);
            y.push_back(v.Y);
            z.push_back(v.Z);
        }
        SetArray(coordsX, x);
        SetArray(coordsY, y);
        if (mode3D) SetArray(coordsZ, z);
    }
    FillPanelFromCoords();
}

// AIndex is tested against each array by itself. With 4 cells of X and 2 of Y, moving point 3
// changes X alone, while moving point 1 also shifts the Y of point 3, which shares the cell.
void TpgPanel_Draw_Trajectory_Spline::MovePointInCoords(int32_t AIndex, const TVector3D& P) {
    {
        TModuleEditGuard g(this);
        if (g.Refused()) return;
        auto put = [AIndex](TuFader* F, float v) {
            if (!F || AIndex < 0 || AIndex >= F->EVT->Flen) return;
            F->EVT->Own();
            F->EVT->Pvalue[AIndex] = v;
            F->uFullPaint();
        };
        put(coordsX, P.X);
        put(coordsY, P.Y);
        if (mode3D) put(coordsZ, P.Z);
    }
    FillPanelFromCoords();
}

void TpgPanel_Draw_Trajectory_Spline::processCursorPos() {
    TuDrawTrajectorySplinePanel* p = SplinePanel();
    if (!p) return;
    const TVector3D v = p->processCursorPos(Value(cursorpos));
    if (posXout) posXout->SetValueNoCallBack(v.X);
    // The flip is made on the way out; the points and the panel keep the unflipped value, so 0.25
    // leaves as 0.75.
    if (posYout) posYout->SetValueNoCallBack(p->inverseYAxis ? 1 - v.Y : v.Y);
    if (posZout) posZout->SetValueNoCallBack(v.Z);
}

void TpgPanel_Draw_Trajectory_Spline::SetLastClickedOutlet(int32_t AIndex) {
    if (lastClickedPoint) lastClickedPoint->SetValueNoCallBack(float(AIndex));
}

// ---- editing ----

void TpgPanel_Draw_Trajectory_Spline::ClearCoords() {
    {
        TModuleEditGuard g(this);
        if (g.Refused()) return;
        SetArray(coordsX, {});
        SetArray(coordsY, {});
        if (mode3D) SetArray(coordsZ, {});
    }
    // Set without a callback, so the position outlets are not updated here; InitTrajectory and
    // Randomize do that by ending with processCursorPos.
    if (cursorpos) cursorpos->SetValueNoCallBack(0);
    FillPanelFromCoords();
}

void TpgPanel_Draw_Trajectory_Spline::InitCoords(float s) {
    std::vector<float> x, y;
    for (const TVector3D& v : DefaultSplineLoop(s)) {
        x.push_back(v.X);
        y.push_back(v.Y);
    }
    TModuleEditGuard g(this);
    if (g.Refused()) return;
    SetArray(coordsX, x);
    SetArray(coordsY, y);
    // One Z for the whole loop lays it flat at half depth.
    if (mode3D) SetArray(coordsZ, std::vector<float>(9, 0.5f));
}

void TpgPanel_Draw_Trajectory_Spline::InitTrajectory() {
    TuDrawTrajectorySplinePanel* p = SplinePanel();
    if (!p || PanelLocked()) return;
    ClearCoords();
    // The scale is the inverse of the zoom, 0.5 at zoom 2, as in Randomize. A zoom of 0 or less
    // uses 1, which avoids the division.
    InitCoords(p->ZoomFactor > 0 ? 1 / p->ZoomFactor : 1);
    FillPanelFromCoords();
    processCursorPos();
}

void TpgPanel_Draw_Trajectory_Spline::ClearTrajectory() {
    ClearCoords();
}

void TpgPanel_Draw_Trajectory_Spline::AddPoint(float x, float y, float z) {
    // Arrays of different lengths pair up cyclically: they are written out to
    // the point count first, so the new point lies at (x, y, z) and the
    // others keep their places.
    std::vector<TVector3D> pts;
    {
        TModuleEditGuard g(this);
        if (g.Refused()) return;
        pts = CoordsPoints();
    }
    // A point from outside the range lands on its edge, 1.3 becoming 1.
    pts.push_back({std::clamp(x, 0.0f, 1.0f), std::clamp(y, 0.0f, 1.0f), std::clamp(z, 0.0f, 1.0f), 1});
    FillCoordsFromPanel(pts);
}

void TpgPanel_Draw_Trajectory_Spline::AddPointFromInlets() {
    // In 2-D the depth is a filler, since FillCoordsFromPanel does not store Z.
    AddPoint(Value(posXin), Value(posYin), mode3D ? Value(posZin) : 0.5f);
}

void TpgPanel_Draw_Trajectory_Spline::AddPointFromPix(float px, float py) {
    TuDrawTrajectorySplinePanel* p = SplinePanel();
    if (!p) return;
    const TPoint3DF v = p->PointPixToPC3D({px, py, 0});
    AddPoint(v.X, v.Y, v.Z);
}

// Draws 6 to 10 points and repeats the first, so 7 to 11 are added and the path returns to its
// start. Each one passes through AddPointFromPix, which rewrites the arrays and refreshes the
// panel.
void TpgPanel_Draw_Trajectory_Spline::Randomize() {
    TuDrawTrajectorySplinePanel* p = SplinePanel();
    if (!p || PanelLocked()) return;
    std::uniform_real_distribution<float> u(0, 1);
    const int32_t k = std::uniform_int_distribution<int32_t>(0, 4)(Rng());
    ClearCoords();
    const float s = p->ZoomFactor > 0 ? 1 / p->ZoomFactor : 1;
    TPoint3DF first{};
    for (int32_t i = 0; i < k + 6; ++i) {
        // Spreads the points around the middle by the inverse of the zoom: at zoom 2, s is 0.5 and
        // x falls between 0.25 and 0.75.
        const float x = (u(Rng()) - 0.5f) * s + 0.5f, y = (u(Rng()) - 0.5f) * s + 0.5f;
        const TPoint3DF pix = p->PointPCToPix3D({x, y, 0.5f});
        if (i == 0) first = pix;
        AddPointFromPix(pix.X, pix.Y);
    }
    AddPointFromPix(first.X, first.Y);
    FillPanelFromCoords();
    processCursorPos();
}

void TpgPanel_Draw_Trajectory_Spline::ViewListChanged() {
    TuDrawTrajectorySplinePanel* p = SplinePanel();
    if (!p || !View3D) return;
    const int32_t v = View3D->getItemIndex();
    // With nothing selected the view stays as it is. The last of the five views is 4, so a larger
    // index is held there before the cast.
    if (v < 0) return;
    p->view = T3Dview(std::min(v, 4));
    p->viewChanged();
}

// ---- saving ----

void TpgPanel_Draw_Trajectory_Spline::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    // The base class fills the arrays first; the panel's list is derived from them and has to be
    // rebuilt before the cursor is evaluated on it.
    TuModuleWithCtrl::LoadData(AIniFile, nam);
    FillPanelFromCoords();
    processCursorPos();
}

void TpgPanel_Draw_Trajectory_Spline::SavePreset(TuMemIniFile& AIniFile, const std::string& context,
                                                 int32_t AScope) {
    TuModuleWithCtrl::SavePreset(AIniFile, context, AScope);
    TuDrawTrajectorySplinePanel* p = SplinePanel();
    if (!p) return;
    // LoadPreset has to build the same key to find the arrays again. In 2-D there is no coordsZ,
    // and the null test skips it.
    for (TuFader* f : {coordsX, coordsY, coordsZ})
        if (f) f->SaveDataPreset(AIniFile, context + p->PresetUIDStr);
}

void TpgPanel_Draw_Trajectory_Spline::LoadPreset(TuMemIniFile& AIniFile, const std::string& context,
                                                 float AFadeTime, int32_t AScope, int32_t AShape) {
    TuModuleWithCtrl::LoadPreset(AIniFile, context, AFadeTime, AScope, AShape);
    TuDrawTrajectorySplinePanel* p = SplinePanel();
    if (!p) return;
    {
        TModuleEditGuard g(this);
        if (g.Refused()) return;
        for (TuFader* f : {coordsX, coordsY, coordsZ})
            if (f) f->LoadDataPreset(AIniFile, context + p->PresetUIDStr);
    }
    // The presets were read straight into the arrays, so the panel still has the old list until
    // this call.
    FillPanelFromCoords();
}

// ---- spline to laser ----

void TpgLaser_Spline_To_Laser::CreateControls() {
    // The laser controls, the frame and the outlet storage are set up before the base creation,
    // which adds the spline controls and the panel and already fills in a first curve.
    mode3D = false;
    auto array = [this](const char* ACapt, bool AIn, bool AColor) {
        TuFader* f = AColor ? TuFader::CreateColorFader(this, ACapt, 0, 0)
                            : TuFader::CreateArrayValue(this, ACapt, 0, 0, "", "%g");
        registerControl(f, AIn, !AIn, true);
        f->AllowZeroLenAsInput = LongBoolTrue;
        f->EVT->setLen(0);
        return f;
    };
    XYZin = array("laser xyz to merge", true, false);
    XYZin->DontNeedSave = LongBoolTrue;
    SetSeparator(XYZin, true, "laser in to merge");
    StatusIn = array("laser status to merge", true, false);
    StatusIn->DontNeedSave = LongBoolTrue;
    ColorsIn = array("laser colors to merge", true, true);
    XYZOut = array("laser xyz", false, false);
    XYZOut->DontNeedSave = LongBoolTrue;
    SetSeparator(XYZOut, true, "laser out");
    Status = array("laser status", false, false);
    Status->DontNeedSave = LongBoolTrue;
    ColorsOut = array("laser colors", false, true);
    dwell = TuFader::CreateIntSlider(this, "dwell", 0, 0, "");
    registerControl(dwell, true, false, false);
    dwell->SetMinMax(0, 100);
    dwell->SetValueNoCallBack(30);
    dwell->DefaultValue = 30;
    SetSeparator(dwell, true, "conversion settings");
    FrameColor = TuFader::CreateColorFader(this, "frame color", 0, 0);
    registerControl(FrameColor, true, false, false);
    FrameColor->EVT->SetColorValue(0xFFFFFFFFu);
    // The frame and the outlets get their room once: a conversion allocates nothing.
    ILDAFrameOut.frame.resize(size_t(SplineLaserMaxPoints));
    ILDAFrameOut.size = 0;
    // Three cells per point, X, Y and Z, against one per point in the status and color arrays.
    XYZOut->EVT->setMaxLen(3 * SplineLaserMaxPoints);
    Status->EVT->setMaxLen(SplineLaserMaxPoints);
    ColorsOut->EVT->setMaxLen(SplineLaserMaxPoints);
    TpgPanel_Draw_Trajectory_Spline::CreateControls();
    if (panCtrl) panCtrl->SetCaption("spline to laser");
    // The cursor controls are hidden but stay alive, because the base methods still read and write
    // them.
    for (TuFader* f : {cursorpos, posXout, posYout})
        if (f) {
            SetTerm(f, false, false, false);
            f->SetVisible(false);
        }
    // Has to follow the base creation, which sets this to true; the conversion depends on Process
    // being run.
    DontNeedProcess = false;
    needCalc = true;
}

void TpgLaser_Spline_To_Laser::ForgetControl(const TuFader* AControl) {
    TpgPanel_Draw_Trajectory_Spline::ForgetControl(AControl);
    for (TuFader** f : {&dwell, &XYZOut, &Status, &ColorsOut, &XYZin, &StatusIn, &ColorsIn, &FrameColor})
        if (*f == AControl) *f = nullptr;
}

void TpgLaser_Spline_To_Laser::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Set for every message, whichever control sent it: dwell, frame color and the arrays to merge
    // have no case of their own in the spline handler, yet they change the frame.
    needCalc = true;
    TpgPanel_Draw_Trajectory_Spline::CallBack(Sender, Msg, WParam, LParam);
}

void TpgLaser_Spline_To_Laser::FillCoordsFromPanel(const std::vector<TVector3D>& APoints) {
    TpgPanel_Draw_Trajectory_Spline::FillCoordsFromPanel(APoints);
    // Set after the write, so a Process that ran in the middle and used the old points is followed
    // by another with the new ones.
    needCalc = true;
}

void TpgLaser_Spline_To_Laser::FillPanelFromCoords() {
    TpgPanel_Draw_Trajectory_Spline::FillPanelFromCoords();
    needCalc = true;
}

void TpgLaser_Spline_To_Laser::Process() {
    // The mark is cleared before the conversion. A change made while it runs sets the mark again,
    // and the next Process converts once more; clearing it afterwards would lose that change.
    if (!needCalc.exchange(false)) return;
    ConvertToLaser();
}

// Fills the frame in this order: merged points, a dwell on the start of the curve, its samples, a
// dwell on its end. With 9 control points, dwell 30 and nothing to merge, that is 31 + 361 + 31 =
// 423 points.
void TpgLaser_Spline_To_Laser::ConvertToLaser() {
    TuDrawTrajectorySplinePanel* p = SplinePanel();
    if (!p || !XYZOut || !Status || !ColorsOut) return;
    // One snapshot serves the whole conversion. Holding the pointer keeps calc valid if the main
    // thread publishes a new list meanwhile, and keeps points, count and precision consistent with
    // each other.
    const std::shared_ptr<const TSplineLists> L = p->Lists();
    const int32_t n = int32_t(L->points.size());
    const TVector3D* calc = L->pointsCalc.data();
    const int32_t prec = L->splinePrecision;
    const int32_t total = 40 * n;
    const TAlphaColor c = FrameColor ? FrameColor->EVT->GetColorValue() : 0xFFFFFFFFu;
    const int32_t d = int32_t(std::nearbyint(Value(dwell)));
    TuILDAFrameArray& fr = ILDAFrameOut.frame;
    const int32_t room = int32_t(fr.size());
    int32_t size = 0;
    bool dropped = false;
    auto put = [&](float x, float y, uint32_t col) {
        if (size >= room) {
            dropped = true;
            return;
        }
        TuILDAFrameLine& l = fr[size_t(size++)];
        l.X = x, l.Y = y, l.Z = 0.5f;
        l.Color = col;
    };
    if (XYZin) {
        const TEVT& xyz = *XYZin->EVT;
        // Whole triples count: 7 cells make 2 points. Their Z is not taken over, as put writes
        // 0.5. Colors repeat when there are fewer of them than points, and without colors the
        // points get 0.
        const int32_t m = std::max(xyz.Flen, 0) / 3;
        const TEVT* cols = ColorsIn ? ColorsIn->EVT : nullptr;
        const int32_t nc = cols ? std::max(cols->Flen, 0) : 0;
        for (int32_t j = 0; j < m; ++j)
            put(xyz.Pvalue[3 * j], xyz.Pvalue[3 * j + 1], nc > 0 ? cols->RawCell(j % nc) : 0u);
    }
    const TVector3D first = SplineCursorPoint(calc, n, prec, 0), last = SplineCursorPoint(calc, n, prec, 1);
    // Runs to d inclusive, so a dwell of 30 puts 31 points of color 0 on the start, and a dwell of
    // 0 still puts one.
    for (int32_t j = 0; j <= d; ++j)
        put(first.X, first.Y, 0);
    // The curve's samples: the room left bounds the loop, the rest is dropped.
    const int32_t samples = std::max(0, std::min(total + 1, room - size));
    if (samples < total + 1) dropped = true;
    // Written straight into the frame without put, since samples already fits the room left. This
    // relies on one call per sample, because size is then moved on by that number in one step.
    TuILDAFrameLine* out = fr.data() + size;
    ForEachSplineCursorXY(calc, n, prec, total, samples, [&](float x, float y) {
        out->X = x, out->Y = y, out->Z = 0.5f;
        out->Color = c;
        ++out;
    });
    size += samples;
    for (int32_t j = 0; j <= d; ++j)
        put(last.X, last.Y, 0);
    // The frame vector keeps its full length; size tells how much of it this conversion filled.
    ILDAFrameOut.size = size;
    SplitLaserPoints(ILDAFrameOut, *XYZOut->EVT, *ColorsOut->EVT, *Status->EVT);
    // The panel's cursor rests at the end of the curve, as after walking it.
    p->processCursorPos(1);
    // Traced once per module; a path that overflows would otherwise repeat the warning at each
    // conversion.
    if (dropped && !FOverflowTraced) {
        FOverflowTraced = true;
        static const std::string Msg = "Spline to Laser: the frame holds 65535 points; the rest is dropped";
        TraceWarning(Msg);
    }
}

} // namespace tarvo
