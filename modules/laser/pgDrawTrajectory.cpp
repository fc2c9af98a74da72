/*
 * Keeps a drawn path as two float arrays, the coordinate outlets, and gives the panel a fresh copy
 * after a change. Mouse points, random paths and old saved chunks enter through AddPoint, which
 * turns pixels into fractions and appends them; the input arrays are copied straight over the
 * outlets. UpdatePanelPoints then pairs the arrays into points and stores their count in nbpoints.
 * GoToNextPoint and UpdatePos rely on that count, so it has to be refreshed before the cursor
 * moves.
 */
#include "modules/laser/pgDrawTrajectory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "core/base/uSmallRandom.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "engine/modules/uModuleEditGuard.h"
#include "engine/modules/uModuleIds.h"
#include "engine/modules/uModuleOwner.h"

namespace tarvo {

namespace {
enum : intptr_t {
    idNextPoint = 41235,
    idCoordsInX = 41266,
    idCoordsInY = 41267,
    idCursorPos = 41284,
};
constexpr float PanelSize = 160;

// A shorter array repeats: with 3 cells, index 4 reads cell 1. An empty array reads as 0, which
// also avoids a modulo by zero. The index must not be negative.
float Cyclic(const TEVT& E, int32_t i) {
    return E.Flen > 0 ? E.Pvalue[i % E.Flen] : 0.0f;
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

TSmallRandom& Rng() {
    thread_local TSmallRandom g{SmallRandomSeed()};
    return g;
}
} // namespace

// The text decodes to a 4-byte little-endian count, then 8 bytes per point, X and Y as 32-bit
// floats. Two points take 20 bytes, or 40 digits.
std::vector<TPointF> ReadTrajectoryChunk(const std::string& AHex) {
    std::vector<TPointF> r;
    if (AHex.size() % 2) return r;
    std::vector<uint8_t> b(AHex.size() / 2);
    for (size_t i = 0; i < b.size(); ++i) {
        const int h = Hex(AHex[2 * i]), l = Hex(AHex[2 * i + 1]);
        // Nothing has been stored in r yet, so one bad digit gives an empty path rather than a
        // partial one.
        if (h < 0 || l < 0) return r;
        b[i] = uint8_t(h * 16 + l);
    }
    // Without a whole count there is nothing to read, and the subtraction of 4 below would wrap
    // around.
    if (b.size() < 4) return r;
    // Built byte by byte, so the result does not depend on the machine's byte order: 01 02 00 00
    // gives 513.
    auto le = [&](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    // Signed, so a count with its top bit set turns negative and reads as no points.
    const int32_t c = int32_t(le(0));
    // A count beyond the bytes present reads what is there.
    const size_t n = c > 0 ? std::min(size_t(c), (b.size() - 4) / 8) : 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t x = le(4 + 8 * i), y = le(8 + 8 * i);
        TPointF p;
        std::memcpy(&p.X, &x, 4);
        std::memcpy(&p.Y, &y, 4);
        r.push_back(p);
    }
    return r;
}

// The controls come first and the panel last; until panCtrl is set, CallBack finds no panel and
// leaves messages to the base class.
void TpgPanel_Draw_Trajectory::CreateControls() {
    FModuleBackColor = Palette(clInterfaceDesignModuleColor);
    CreateControlLocation();
    auto value = [this](const char* ACapt, const char* AFormat) {
        TuFader* f = TuFader::CreateFloatValue(this, ACapt, 0, 0, "", AFormat);
        f->DontNeedSave = LongBoolTrue;
        return f;
    };
    nbpoints = TuFader::CreateIntValue(this, "nb points", 0, 0, "");
    registerControlNoCallBack(nbpoints, false, true, true);
    nbpoints->EVT->MinMaxNoLimit = LongBoolTrue;
    nbpoints->SavedName = "nbpoints";
    nbpoints->DontNeedSave = LongBoolTrue;
    nbpoints->SetValueNoCallBack(0);
    cursorpos = value("cursor pos", "%.2f");
    registerControlDirectCallBack(cursorpos, true, false, true);
    cursorpos->SetMinMax(-1, 65536);
    cursorpos->EVT->MinMaxNoLimit = LongBoolTrue;
    cursorpos->SetValueNoCallBack(-1);
    cursorpos->DefaultValue = -1;
    cursorpos->SavedName = "cursorpos";
    cursorpos->CallBackID = idCursorPos;
    NextPoint = TuButton::CreateButton(this, "next point", 0, 0, false);
    registerControlDirectCallBack(NextPoint, true, false, true);
    NextPoint->CallBackID = idNextPoint;
    posX = value("pos X", "%g");
    registerControlNoCallBack(posX, false, true, true);
    posX->SetEditEnabled(false);
    SetSeparator(posX, true, "");
    posY = value("pos Y", "%g");
    registerControlNoCallBack(posY, false, true, true);
    posY->SetEditEnabled(false);
    CreateRandomizeInlet();
    SetSeparator(RandomizeBtn, true, "");
    CreateResetInlet();
    // The inputs are not saved because CallBack copies them into the outputs, which already carry
    // the path.
    auto array = [this](const char* ACapt, bool AIn, intptr_t AId) {
        TuFader* f = TuFader::CreateArrayValue(this, ACapt, 0, 0, "", "%g");
        if (AIn) {
            registerControlDirectCallBack(f, true, false, true);
            f->CallBackID = AId;
            f->DontNeedSave = LongBoolTrue;
            f->AllowZeroLenAsInput = LongBoolTrue;
        } else {
            registerControlNoCallBack(f, false, true, true);
        }
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        f->EVT->setLen(0);
        return f;
    };
    coordsInX = array("coords in X", true, idCoordsInX);
    SetSeparator(coordsInX, true, "");
    coordsInY = array("coords in Y", true, idCoordsInY);
    coordsOutX = array("coords out X", false, 0);
    coordsOutY = array("coords out Y", false, 0);
    CreatePanCtrlCaption("trajectory");
    CreateEndListControls(false, true);
    CanRandomize = CanReset = HasRandomizeOption = HasResetOption = LongBoolTrue;
    DontNeedProcess = true;

    TuModuleOwner* owner = Patch();
    const float x = owner ? owner->GetControlPanelBestXPos() : 2.0f;
    const float y = owner ? owner->GetControlPanelBestYPos() : 2.0f;
    auto* p = new TuDrawTrajectoryPanel(this, x, y, PanelSize, PanelSize);
    p->FModuleParent = this;
    panCtrl = p;
    p->SetCaption("trajectory");
    p->SetVisible(true);
}

void TpgPanel_Draw_Trajectory::ForgetControl(const TuFader* AControl) {
    TuModuleWithCtrl::ForgetControl(AControl);
    for (TuFader** f :
         {&nbpoints, &cursorpos, &posX, &posY, &coordsInX, &coordsInY, &coordsOutX, &coordsOutY})
        if (*f == AControl) *f = nullptr;
    if (NextPoint == AControl) NextPoint = nullptr;
}

void TpgPanel_Draw_Trajectory::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuDrawTrajectoryPanel* p = TrajectoryPanel();
    if (LParam != 0 || IsDestroyed() || !p) {
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idNextPoint:
        GoToNextPoint();
        return;
    case idCoordsInX:
    case idCoordsInY: {
        TuFader* in = WParam == idCoordsInX ? coordsInX : coordsInY;
        TuFader* out = WParam == idCoordsInX ? coordsOutX : coordsOutY;
        if (!in || !out) return;
        {
            TModuleEditGuard g(this);
            if (g.Refused()) return;
            in->EVT->copyto(*out->EVT);
        }
        UpdatePanelPoints();
        return;
    }
    case idCursorPos: {
        const int32_t k = int32_t(std::nearbyint(cursorpos ? cursorpos->EVT->GetValue() : -1));
        p->SetCursorPosition(k);
        UpdatePos(k);
        return;
    }
    case idRandomizeButton:
        Randomize();
        return;
    case idResetButton:
        doReset();
        return;
    default:
        break;
    }
    TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
}

// Adds one value to each array but leaves the panel alone, so a caller adding many points
// refreshes it once, through UpdatePanelPoints.
void TpgPanel_Draw_Trajectory::AppendPoint(float x, float y) {
    if (!coordsOutX || !coordsOutY) return;
    TModuleEditGuard g(this);
    if (g.Refused()) return;
    for (auto [f, v] : {std::pair{coordsOutX, x}, std::pair{coordsOutY, y}}) {
        TEVT& e = *f->EVT;
        const int32_t n = std::max(e.Flen, 0) + 1;
        // Room at least doubles when it runs out, so a long stroke does not reallocate at each
        // point: 8 full cells become 16, not 9.
        if (n > e.StorageLen()) e.setMaxLen(std::max(n, 2 * e.StorageLen()));
        e.setLen(n);
        e.Own();
        e.Pvalue[n - 1] = std::clamp(v, 0.0f, 1.0f);
    }
}

// In point mode, or on an empty path, the point is appended as is. Otherwise a straight row of
// points fills the gap from the last one, so a fast mouse still leaves a dense path.
void TpgPanel_Draw_Trajectory::AddPoint(float px, float py) {
    TuDrawTrajectoryPanel* p = TrajectoryPanel();
    if (!p || !coordsOutX || !coordsOutY) return;
    const TPointF q = p->PointPixToPC({px, py});
    const int32_t len = std::max({coordsOutX->EVT->Flen, coordsOutY->EVT->Flen, 0});
    if (len == 0 || p->pointMode) {
        AppendPoint(q.X, q.Y);
    } else {
        float x0, y0;
        {
            TModuleEditGuard g(this);
            if (g.Refused()) return;
            x0 = Cyclic(*coordsOutX->EVT, len - 1);
            y0 = Cyclic(*coordsOutY->EVT, len - 1);
        }
        // The differences are fractions of the panel: at 160 by 160 pixels, dx 0.25 and dy 0.1 are
        // 40 and 16 pixels, so 40 points are added.
        const float dx = q.X - x0, dy = q.Y - y0;
        // About one pixel per point along the longer axis, ending on the new point.
        const int32_t n =
            int32_t(std::nearbyint(std::max(std::fabs(dx * p->FWidth), std::fabs(dy * p->GetHeight()))));
        // Starts at 1 because the last point is already stored. A move under half a pixel gives n
        // of 0, and the loop with its division does not run.
        for (int32_t i = 1; i <= n; ++i)
            AppendPoint(x0 + float(i) * dx / float(n), y0 + float(i) * dy / float(n));
    }
    UpdatePanelPoints();
}

// The longer array sets the number of points: 4 values of X and 2 of Y make 4 points whose Y
// alternates. The panel gets them after the guard is released.
void TpgPanel_Draw_Trajectory::UpdatePanelPoints() {
    TuDrawTrajectoryPanel* p = TrajectoryPanel();
    if (!p || !coordsOutX || !coordsOutY) return;
    std::vector<TPointF> pts;
    {
        TModuleEditGuard g(this);
        if (g.Refused()) return;
        const TEVT &X = *coordsOutX->EVT, &Y = *coordsOutY->EVT;
        const int32_t m = std::max({X.Flen, Y.Flen, 0});
        pts.reserve(size_t(m));
        for (int32_t i = 0; i < m; ++i)
            pts.push_back({Cyclic(X, i), Cyclic(Y, i)});
    }
    const int32_t m = int32_t(pts.size());
    p->SetPoints(std::move(pts));
    if (nbpoints) nbpoints->SetValueNoCallBack(float(m));
}

void TpgPanel_Draw_Trajectory::ClearPoints() {
    {
        TModuleEditGuard g(this);
        if (g.Refused()) return;
        for (TuFader* f : {coordsOutX, coordsOutY})
            if (f) f->EVT->setLen(0);
    }
    // With the cursor at -1 the next step of GoToNextPoint lands on point 0.
    if (cursorpos) cursorpos->SetValueNoCallBack(-1);
    UpdatePanelPoints();
}

// Wraps at the end: with 5 points, -1 goes to 0 and 4 goes back to 0. The control is set without a
// callback, so the panel and the position outlets are updated here directly.
void TpgPanel_Draw_Trajectory::GoToNextPoint() {
    TuDrawTrajectoryPanel* p = TrajectoryPanel();
    const int32_t m = nbpoints ? int32_t(std::nearbyint(nbpoints->EVT->GetValue())) : 0;
    int32_t k = -1;
    if (m > 0) {
        const int32_t c = cursorpos ? int32_t(std::nearbyint(cursorpos->EVT->GetValue())) : -1;
        k = (c + 1) % m;
    }
    if (cursorpos) cursorpos->SetValueNoCallBack(float(k));
    if (p) p->SetCursorPosition(k);
    UpdatePos(k);
}

void TpgPanel_Draw_Trajectory::UpdatePos(int32_t k) {
    TuDrawTrajectoryPanel* p = TrajectoryPanel();
    const int32_t m = nbpoints ? int32_t(std::nearbyint(nbpoints->EVT->GetValue())) : 0;
    float x = 0, y = 0;
    if (m > 0 && coordsOutX && coordsOutY) {
        // A cursor outside the path reads its nearest end, so -1 gives the first point.
        k = std::clamp(k, 0, m - 1);
        TModuleEditGuard g(this);
        if (g.Refused()) return;
        x = Cyclic(*coordsOutX->EVT, k);
        y = Cyclic(*coordsOutY->EVT, k);
        // The arrays keep the unflipped value; the flip applies to the outlet alone, 0.2 going out
        // as 0.8.
        if (p && p->InverseY()) y = 1 - y;
    }
    if (posX) posX->SetValueNoCallBack(x);
    if (posY) posY->SetValueNoCallBack(y);
}

// Draws 6 to 10 random points and then the first again, which closes the path. They are converted
// to pixels because AddPoint takes pixels; it also fills the stretches between them unless point
// mode is on.
void TpgPanel_Draw_Trajectory::Randomize() {
    TuDrawTrajectoryPanel* p = TrajectoryPanel();
    if (!p) return;
    std::uniform_real_distribution<float> u(0, 1);
    const int32_t r = std::uniform_int_distribution<int32_t>(0, 4)(Rng());
    ClearPoints();
    TPointF first;
    for (int32_t i = 0; i < r + 6; ++i) {
        const float x = u(Rng()), y = u(Rng());
        const TPointF q = p->PointPCToPix({x, y});
        if (i == 0) first = q;
        AddPoint(q.X, q.Y);
    }
    AddPoint(first.X, first.Y);
}

void TpgPanel_Draw_Trajectory::LoadDataCompatibility(TuMemIniFile& AIniFile, const std::string& nam) {
    TuDrawTrajectoryPanel* p = TrajectoryPanel();
    if (!p) return;
    const std::vector<TPointF> pts = ReadTrajectoryChunk(AIniFile.ReadString(nam, "CHUNK", ""));
    ClearPoints();
    // Point mode makes AddPoint store the saved points one for one; otherwise it would fill the
    // gaps between them with extra points.
    p->pointMode = LongBoolTrue;
    for (const TPointF& q : pts) {
        const TPointF px = p->PointPCToPix(q);
        AddPoint(px.X, px.Y);
    }
    p->pointMode = 0;
}

// The base class restores the controls first. For saves below 104 the old chunk then replaces the
// path, and the last call rebuilds the panel and nbpoints, which is not saved.
void TpgPanel_Draw_Trajectory::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModuleWithCtrl::LoadData(AIniFile, nam);
    if (TuDrawTrajectoryPanel* p = TrajectoryPanel()) p->SettingsChanged();
    TuModuleOwner* owner = Patch();
    if (owner && owner->LoadedSaveVersion() < 104) LoadDataCompatibility(AIniFile, nam);
    UpdatePanelPoints();
}

void TpgPanel_Draw_Trajectory::SavePreset(TuMemIniFile& AIniFile, const std::string& context,
                                          int32_t AScope) {
    TuModuleWithCtrl::SavePreset(AIniFile, context, AScope);
    TuDrawTrajectoryPanel* p = TrajectoryPanel();
    if (!p) return;
    for (TuFader* f : {coordsOutX, coordsOutY})
        if (f) f->SaveDataPreset(AIniFile, context + p->PresetUIDStr);
}

// The fade time goes to the base class alone: the arrays are replaced at once, under the same key
// that SavePreset wrote.
void TpgPanel_Draw_Trajectory::LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime,
                                          int32_t AScope, int32_t AShape) {
    TuModuleWithCtrl::LoadPreset(AIniFile, context, AFadeTime, AScope, AShape);
    TuDrawTrajectoryPanel* p = TrajectoryPanel();
    if (!p) return;
    {
        TModuleEditGuard g(this);
        if (g.Refused()) return;
        for (TuFader* f : {coordsOutX, coordsOutY})
            if (f) f->LoadDataPreset(AIniFile, context + p->PresetUIDStr);
    }
    UpdatePanelPoints();
}

} // namespace tarvo
