// The shape and path modules and the path panel.
#include "modules/widgets/pgShape.h"

#include <algorithm>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uMaths.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/controls/pgControlInlets.h"

namespace tarvo {

namespace {

// The shape module uses the first two, the path module the last two. idPathPoints means the
// drawing has changed; idPathTest means only the point test has to run again.
enum : intptr_t { idLock = 1, idUnlock = 2, idPathPoints = 4058, idPathTest = 4059 };

// Shared by both modules; P needs a constructor taking owner, position and size. The panel is
// already visible on return, before the caller has stored it in panCtrl or given it any data, so
// its painting must cope with that.
template <class P> P* NewShapePanel(TuModuleWithCtrl& M, const std::string& ACaption) {
    TuModuleOwner* owner = M.Patch();
    const float x = owner ? owner->GetControlPanelBestXPos() : 2.0f;
    const float y = owner ? owner->GetControlPanelBestYPos() : 2.0f;
    auto* p = new P(&M, x, y, 50, 50);
    p->FModuleParent = &M;
    p->SetShowHeader(false);
    p->SetCaption(ACaption);
    p->SetVisible(true);
    return p;
}

} // namespace

// ---- the path panel ----

void TuPathPanel::TestAndCreateCtrl() {
    // Makes the view only if there is none yet.
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuPathPanelVisual(*this));
}

void TuPathPanel::CreateSettings() {
    // The shape's lines without "shape type", which a path has no use for.
    TuModulePanel::CreateSettings();
    const int32_t t = AddSettingsTab("tab_design");
    AddLineCaption(t, "shape layout", 0);
    // The choice is written straight to PathType, which FillPathData compares with StClosedPath.
    AddLineComboBox(t, &PathType, "path type", "opened,closed");
}

void TuPathPanelVisual::FillPathData() {
    Path.Clear();
    const TuPathPanel& p = *PathPanel;
    // The panel is shown before the path module sets PX and PY, and ForgetControl clears them
    // again; without them the path stays empty.
    if (!p.PX || !p.PY) return;
    // The shorter array decides, and surplus values of the longer one are ignored. Stopping below
    // 1 also keeps the modulo in "at" from dividing by zero.
    const int32_t n = std::min(p.PX->Flen, p.PY->Flen);
    if (n < 1) return;
    // Points are fractions of the area inside the border. With a width of 100 and a border of 2, w
    // is 96 and an x of 0.5 lands at 2 + 48 = 50.
    const float b = p.GetBorderWidth(), w = p.GetWidth() - 2 * b, h = p.GetHeight() - 2 * b;
    // The index wraps round because the smooth branch asks for points up to n + 1.
    auto at = [&](int32_t i) { return TPointF{b + p.PX->Pvalue[i % n] * w, b + p.PY->Pvalue[i % n] * h}; };
    auto mid = [](const TPointF& A, const TPointF& B) { return TPointF{(A.X + B.X) / 2, (A.Y + B.Y) / 2}; };
    if (!p.smooth) {
        Path.MoveTo(at(0));
        for (int32_t i = 1; i < n; ++i)
            Path.LineTo(at(i));
        if (p.PathType == StClosedPath) Path.ClosePath();
        return;
    }
    // Through the midpoints, the points as control points: always closed.
    Path.MoveTo(mid(at(0), at(1)));
    for (int32_t i = 0; i < n; ++i)
        Path.QuadCurveTo(at(i + 1), mid(at(i + 1), at(i + 2)));
}

void TuPathPanelVisual::PaintToCanvas(TCanvas& Canvas) {
    TuPathPanel& p = *PathPanel;
    PrepareBrushes(Canvas);
    // The path is built anew at each painting, so changed points, size or border need no more than
    // a repaint.
    FillPathData();
    Canvas.DrawPath(Path, p.FCurrentOpacity);
    Canvas.FillPath(Path, p.FCurrentOpacity);
    if (p.GetShowCaption() && !p.FCaption.empty()) {
        Canvas.Fill.Color = p.GetCaptionFontColor();
        // The caption grows with the panel: a factor of 0.5 and a height of 50 give 12.5. The
        // lower limit of 1 keeps the size above zero on very flat panels.
        Canvas.Font.Size = std::max(1.0f, p.CaptionFontSizeFactor * p.GetHeight() / 2);
        Canvas.FillText(LocalRect(), p.FCaption, false, p.FCurrentOpacity, 0, TTextAlign::Center,
                        TTextAlign::Center);
    }
    // The highlight and selection marks come last, so they lie over the shape and its caption.
    DrawHilited(Canvas);
    DrawSelected(Canvas, false);
}

// Counts the edges crossed by a ray from the point towards larger x; an odd count means inside.
// For the unit square and the point 0.5, 0.5 only the edge at x = 1 counts, so the result is true.
// Empty arrays give false.
bool PointInPolygon(const TEVT& X, const TEVT& Y, float x, float y) {
    const int32_t n = std::min(X.Flen, Y.Flen);
    bool inside = false;
    // j trails i by one and starts at the last point, so the closing edge is always tested as
    // well.
    for (int32_t i = 0, j = n - 1; i < n; j = i++) {
        const float xi = X.Pvalue[i], yi = Y.Pvalue[i], xj = X.Pvalue[j], yj = Y.Pvalue[j];
        // One end of the edge counts and the other does not, so a ray through a shared corner is
        // not counted twice where the outline passes through. Level edges never match, which keeps
        // yj - yi from being zero in the division.
        if ((y >= yi && y < yj) || (y >= yj && y < yi))
            if (x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

// ---- the shape module ----

void TpgPanel_Shape::CreateControls() {
    DontNeedProcess = true;
    CreateControlLocation();
    HasSaveInPresetOptions = SavedInPreset = 0;
    FModuleBackColor = Palette(clInterfaceDesignModuleColor);
    // The name comes from the patch's MaxControlOrder, for example "s7", or "s0" without a patch.
    const std::string caption = "s" + std::to_string(Patch() ? Patch()->MaxControlOrder : 0);
    CreatePanCtrlCaption(caption);
    lockBtn = AddButtonInlet(*this, "lock", idLock, TInletReport::Posted);
    SetTerm(lockBtn, true, false, true);
    SetSeparator(lockBtn, true, "lock/unlock");
    unlock = AddButtonInlet(*this, "unlock", idUnlock, TInletReport::Posted);
    SetTerm(unlock, true, false, true);
    CreateEndListControls(false, true);
    panCtrl = NewShapePanel<TuShapePanel>(*this, caption);
}

// Clears the button pointers so that none is left pointing at a forgotten control.
void TpgPanel_Shape::ForgetControl(const TuFader* AControl) {
    TuModuleWithCtrl::ForgetControl(AControl);
    if (lockBtn == AControl) lockBtn = nullptr;
    if (unlock == AControl) unlock = nullptr;
}

void TpgPanel_Shape::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuShapePanel* p = ShapePanel();
    // Both buttons end in one call: "lock" passes true, "unlock" false. All other messages go to
    // the base class.
    if (!IsDestroyed() && p && LParam == 0 && (WParam == idLock || WParam == idUnlock)) {
        p->SetLocked(WParam == idLock);
        return;
    }
    TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
}

// ---- the path module ----

void TpgPanel_Path::CreateControls() {
    DontNeedProcess = true;
    CreateControlLocation();
    HasSaveInPresetOptions = SavedInPreset = 0;
    FModuleBackColor = Palette(clInterfaceDesignModuleColor);
    auto points = [&](const char* Capt) {
        TuFader* f = TuFader::CreateArrayValue(this, Capt, 2.0f, 0, "", "%g");
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        // An empty array may arrive; FillPathData then draws nothing and PointInPolygon gives
        // false.
        f->AllowZeroLenAsInput = LongBoolTrue;
        RegisterSettingInlet(*this, f, false, idPathPoints, TInletReport::Direct);
        SetTerm(f, true, false, true);
        // A new module starts with five random points, so there is a shape to see before anything
        // is connected.
        f->EVT->setLen(5);
        for (int32_t i = 0; i < 5; ++i)
            f->EVT->Pvalue[i] = RandomFloat();
        return f;
    };
    PathDataX = points("points x");
    PathDataY = points("points y");
    // Shares the points' tag, since switching it changes the drawing just as new points do.
    SmoothCurves = AddLedSetting(*this, "smooth curves", true, idPathPoints, TInletReport::Direct);
    SetTerm(SmoothCurves, true, false, true);
    const std::string caption = std::to_string(Patch() ? Patch()->MaxControlOrder : 0);
    CreatePanCtrlCaption(caption);
    CalcMode = AddListInlet(*this, "calc mode", "local,parent", 0, idPathTest, TInletReport::Direct);
    SetTerm(CalcMode, false, false, true);
    SetSeparator(CalcMode, true, "point is in path");
    auto coordinate = [&](const char* Capt, TInletReport AReport) {
        TuFader* f = TuFader::CreateFloatValue(this, Capt, 2.0f, 0, "", "%g");
        f->SetMinMax(-1, 1);
        // Both coordinates start at -1, which TestPoint takes as not set, so no test runs until
        // each has been given a value of 0 or more.
        f->SetValueNoCallBack(-1);
        f->DefaultValue = -1;
        RegisterSettingInlet(*this, f, false, idPathTest, AReport);
        SetTerm(f, true, false, false);
        return f;
    };
    PointX = coordinate("point X", TInletReport::Direct);
    PointY = coordinate("point Y", TInletReport::Posted);
    PointInPath = TuSwitch::CreateActivityLed(this, "point in path", 2.0f, 0);
    PointInPath->DontNeedSave = LongBoolTrue;
    RegisterSettingInlet(*this, PointInPath, true, -1, TInletReport::None);
    SetTerm(PointInPath, false, true, false);
    CreateEndListControls(false, true);
    auto* p = NewShapePanel<TuPathPanel>(*this, caption);
    // The panel gets pointers to the inlets' own data, not copies, so new points are seen at the
    // next painting. ForgetControl must clear them when an inlet goes.
    p->PX = PathDataX->EVT;
    p->PY = PathDataY->EVT;
    p->PathType = StClosedPath;
    panCtrl = p;
}

void TpgPanel_Path::ForgetControl(const TuFader* AControl) {
    TuModuleWithCtrl::ForgetControl(AControl);
    for (TuFader** f : {&PathDataX, &PathDataY, &PointX, &PointY})
        if (*f == AControl) *f = nullptr;
    if (PointInPath == AControl) PointInPath = nullptr;
    if (SmoothCurves == AControl) SmoothCurves = nullptr;
    if (CalcMode == AControl) CalcMode = nullptr;
    // A path needs both arrays, so the loss of either inlet takes both pointers from the panel.
    if (TuPathPanel* p = PathPanel(); p && (!PathDataX || !PathDataY)) p->PX = p->PY = nullptr;
}

void TpgPanel_Path::TestPoint() {
    TuPathPanel* p = PathPanel();
    if (!p || !PointX || !PointY || !PointInPath || !PathDataX || !PathDataY) return;
    float x = PointX->EVT->GetValue(), y = PointY->EVT->GetValue();
    // With either coordinate negative, "point in path" keeps its last state.
    if (x < 0 || y < 0) return;
    // In "parent" mode the point is given as a fraction of the parent's area and has to be turned
    // into a fraction of the panel; "local" uses it as it is.
    if (CalcMode && CalcMode->getItemIndex() == 1) {
        const TuControlBase* parent = p->Parent();
        // The sizes are divisors below, so a missing parent or one without any extent ends the
        // test.
        if (!parent || !IsLive(parent) || parent->GetWidth() == 0 || parent->GetHeight() == 0) return;
        const float pw = parent->GetWidth(), ph = parent->GetHeight();
        const float fw = p->GetWidth() / pw, fh = p->GetHeight() / ph;
        if (fw == 0 || fh == 0) return;
        // With a parent 200 wide and a panel 100 wide at left 50, an x of 0.5 becomes (0.5 - 0.25)
        // / 0.5 = 0.5, the panel's middle. Results below 0 or above 1 are allowed here: the point
        // then lies beside the panel.
        x = (x - p->GetLeft() / pw) / fw;
        y = (y - p->GetTop() / ph) / fh;
    }
    // Tests against straight edges between the points; "smooth curves" and the path type do not
    // enter into it.
    PointInPath->SetValue(PointInPolygon(*PathDataX->EVT, *PathDataY->EVT, x, y) ? 1 : 0, true);
}

void TpgPanel_Path::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuPathPanel* p = PathPanel();
    if (IsDestroyed() || !p || LParam != 0 || (WParam != idPathPoints && WParam != idPathTest)) {
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    if (WParam == idPathPoints) {
        // Fields and a posted repaint only: this may be a patch thread.
        p->smooth = SmoothCurves && SmoothCurves->IsOn();
        p->uFullPaint();
    }
    // Runs for both tags, since a changed outline can alter the answer for a point that has not
    // moved.
    TestPoint();
}

} // namespace tarvo
