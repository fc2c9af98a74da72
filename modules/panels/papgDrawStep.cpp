// TuStepPanel: the tables, value lookup, rotation, random values, points,
// colours, commands, copy and paste, saved form and preset fades.
#include "modules/panels/papgDrawStep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "controls/values/uPresetFades.h"
#include "core/base/uMaths.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uMIDIText.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

namespace {

// ln 2205: the horizontal log scale spreads 0..1 over ln(2205 x + 1).
constexpr float LogScaleK = 2205.0f, LnLogScaleK = 7.6984827878809f;

// Halves go to the even neighbour under the default rounding mode: 0.5 gives 0, 1.5 gives 2 and
// 2.5 gives 2 as well.
float RoundEven(float v) {
    return std::nearbyint(v);
}

// The result has exactly N entries, or none when N is negative. The copy stops at the shorter of
// the two, so a table longer than the shown size is cut to N.
TDataArray ToDataArray(const std::vector<float>& V, int32_t N) {
    TDataArray a(static_cast<size_t>(std::max(N, 0)));
    for (size_t i = 0; i < a.size() && i < V.size(); ++i) a[i] = V[i];
    return a;
}

} // namespace

// ---- TuStepPanel: life cycle ----

TuStepPanel::TuStepPanel(TuComponent* AOwner, float L, float T, float W, float H, bool AToolBar)
    : TuModulePanel(AOwner, L, T, W, H) {
    LineWidth = 3;
    SetCursorPosition(-1);
    // The type comes before SetSize(4) because SetSize reads it to choose the smallest allowed
    // size and to decide whether TabX is needed.
    SetStepType(sptSteps);
    minValue = 0;
    MaxValue = 1;
    SetSize(4);
    pointIndex = -1;
    SetShowCaption(true);
    LineWidth = 1;
    if (AToolBar) SetToolBarSet(TToolBarSet{tbsLock, tbsRandomize, tbsReset});
    CanRecord = 0;
    HasCursor = LongBoolTrue;
}

TuStepPanel::~TuStepPanel() {
    // No fade may write into the tables once they start to go: this waits
    // for a running fade step and ends every fade aimed at the panel.
    BeforeDestruction();
    SetFadeInactiveForTarget(this);
}

// ---- values ----

void TuStepPanel::SetSize(int32_t S) {
    // A point curve needs its two fixed ends, so a request for 0 or 1 becomes 2. The other types
    // may be empty, and a negative request counts as 0.
    const int32_t n = FStepType == sptPoints ? std::max(S, 2) : std::max(S, 0);
    TabY.Grow(n);
    if (FStepType == sptPoints) TabX.Grow(n);
    // The tables grow before the new size is published. The release store pairs with the acquire
    // load in Size(), so a thread that sees the larger size also finds the cells behind it.
    FSize.store(n, std::memory_order_release);
    // This has to follow the store, as ReorderXPos takes the number of points from Size().
    if (FStepType == sptPoints) ReorderXPos();
}

void TuStepPanel::SetStepType(TStepPanelType T) {
    FStepType = T;
    // Running SetSize again with the unchanged size applies the rules of the new type: a change to
    // sptPoints raises the size to at least 2, grows TabX and puts the positions in order.
    SetSize(Size());
    uFullPaint();
}

void TuStepPanel::SetIsInteger(bool V) {
    FisInteger = ToLongBool(V);
    if (!V) return;
    // The loop runs over the whole table and not just Size(), so cells hidden by an earlier shrink
    // are whole numbers too when they come back. Clearing the flag later does not restore the
    // fractions.
    for (int32_t i = 0; i < TabY.Length(); ++i) TabY.Set(i, RoundEven(TabY[i]));
}

void TuStepPanel::SetCursorPosition(float V) {
    if (V == CursorPosition()) return;
    // Relaxed order is enough, since no other data is published together with the cursor.
    FCursorPosition.store(V, std::memory_order_relaxed);
    ScrollCursor();
}

void TuStepPanel::ScrollCursor() {
    if (ShowCursor) uCursorPaint();
}

// Reads the table at a position counted in steps. sptLines blends two neighbours, sptPoints
// searches the segment around the position, and the other types hold the value of the step. With 4
// steps, position 2.9 reads TabY[2] in sptSteps, while position 1.25 in sptLines gives 0.75 *
// TabY[1] + 0.25 * TabY[2].
float TuStepPanel::GetTabValue(float Pos) {
    const int32_t n = Size();
    if (n <= 0) return 0;
    // The fallback for positions that match no step or segment.
    const float last = TabY[n - 1];
    switch (FStepType) {
    case sptLines: {
        if (n <= 1) Pos = 0;
        const float t0 = std::trunc(Pos);
        // The test is written as a negation so that NaN also takes this exit before the cast to an
        // integer. At position n - 1 there is no right neighbour to blend with, and the last value
        // is the exact answer.
        if (!(t0 >= 0 && t0 < float(n - 1))) return last;
        const auto i = static_cast<int32_t>(t0);
        const float t = Pos - t0;
        return (1 - t) * TabY[i] + t * TabY[i + 1];
    }
    case sptPoints: {
        if (Pos >= float(n)) return last;
        // The span 0..n-1 is mapped to the 0..1 of TabX: with 5 points, position 2 looks up x =
        // 0.5. Positions between n - 1 and n give x above 1, match no segment and end at the last
        // value.
        const float x = n < 2 ? 0 : Pos / float(n - 1);
        // The last matching segment wins, so the result never depends on
        // where the previous search stopped.
        const auto search = [&](int32_t from) {
            int32_t found = -1;
            for (int32_t i = std::max(from, 0); i <= n - 2; ++i)
                if (TabX[i] <= x && x <= TabX[i + 1]) found = i;
            return found;
        };
        // The search starts at the segment of the previous call, which saves work while the
        // position moves forward. When the position has jumped back nothing matches from there,
        // and the second search starts at 0. A stored -1 is harmless because the search raises its
        // start to 0.
        int32_t seg = search(LastGetValueIdx.load(std::memory_order_relaxed));
        if (seg < 0) seg = search(0);
        LastGetValueIdx.store(seg, std::memory_order_relaxed);
        if (seg < 0) return last;
        const float x0 = TabX[seg], x1 = TabX[seg + 1], y0 = TabY[seg], y1 = TabY[seg + 1];
        // Two points may share one x, which makes a vertical jump; the right-hand value is
        // returned and the division by zero avoided. Otherwise the blend is linear: from (0.25, 0)
        // to (0.75, 1), x = 0.5 gives 0.5.
        if (x1 == x0) return y1;
        return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
    }
    default: {
        const float t = std::trunc(Pos);
        if (t >= 0 && t < float(n)) return TabY[static_cast<int32_t>(t)];
        return last;
    }
    }
}

void TuStepPanel::SetTabYValue(int32_t i, float Val) {
    if (i < 0 || i >= Size()) return;
    TabY.Set(i, IsSwitchLike() ? RoundEven(Val) : Val);
}

// Order is not checked here: the mouse code passes the position through CheckXValue first, so that
// TabX keeps rising from left to right as GetTabValue expects.
void TuStepPanel::SetTabXValue(int32_t i, float Val) {
    if (i < 0 || i >= Size() || FStepType != sptPoints) return;
    TabX.Set(i, Val);
}

// The sum is held within the range: in 0..1, a value of 0.9 plus 0.3 is stored as 1.
void TuStepPanel::AddTabYValue(int32_t i, float Val) {
    if (i < 0 || i >= Size()) return;
    SetTabYValue(i, std::max(minValue, std::min(MaxValue, TabY[i] + Val)));
}

void TuStepPanel::MultTabYValue(int32_t i, float Val) {
    if (i < 0 || i >= Size()) return;
    SetTabYValue(i, std::max(minValue, std::min(MaxValue, TabY[i] * Val)));
}

void TuStepPanel::ShiftValue(int32_t N) {
    const int32_t n = Size();
    if (FStepType == sptPoints || n <= 0) return;
    // Brings N into 0..n-1 for either direction, since % keeps the sign in C++. With n = 4, N = -1
    // gives 3, which moves the value of step 0 to step 3 and the rest one place left.
    const int32_t k = ((N % n) + n) % n;
    if (k == 0) return;
    // The rotation reads from a copy, as writing in place would overwrite values that are still to
    // be moved.
    const std::vector<float> old = TabY.Copy();
    for (int32_t i = 0; i < n; ++i) TabY.Set((i + k) % n, old[static_cast<size_t>(i)]);
}

void TuStepPanel::reset() {
    for (int32_t i = 0; i < Size(); ++i) SetTabYValue(i, resetValue);
    NotifyValuesChanged();
    uFullPaint();
}

void TuStepPanel::Randomize() {
    for (int32_t i = 0; i < Size(); ++i) {
        // The drawn heights, not the values, are evenly spread.
        const float r = GetLogScaleVInv(RandomFloat());
        float v = minValue + r * (MaxValue - minValue);
        if (FisInteger) v = RoundEven(v);
        SetTabYValue(i, v);
    }
    NotifyValuesChanged();
    uFullPaint();
}

// Spreads the values themselves evenly, without the vertical scale that Randomize applies. With mi
// = 0.2 and ma = 0.6, a random 0.5 gives 0.4.
void TuStepPanel::randomizeMinMax(float mi, float ma) {
    for (int32_t i = 0; i < Size(); ++i) SetTabYValue(i, mi + RandomFloat() * (ma - mi));
    NotifyValuesChanged();
    uFullPaint();
}

// ---- scales ----

float TuStepPanel::PanelLogScaleH(float x) const {
    return std::log(LogScaleK * x + 1) / LnLogScaleK;
}

// Undoes PanelLogScaleH, so that a mouse position can be turned back into a step: the middle of
// the width, 0.5, stands for about 0.021 of the steps.
float TuStepPanel::InvPanelLogScaleH(float x) const {
    return (std::exp(x * LnLogScaleK) - 1) / LogScaleK;
}

// Turns a fraction of the range into a fraction of the drawn height. vsLog lifts small values
// (0.0625 is drawn at 0.5) and vsExp presses them down (0.5 is drawn at 0.25). The absolute value
// keeps pow from returning NaN for a negative fraction. Nothing is limited to 1 here; DrawSteps
// does that.
float TuStepPanel::GetLogScaleV(float y) const {
    switch (VertScale) {
    case vsLog:
        return std::pow(std::fabs(y), 0.25f);
    case vsExp:
        return std::fabs(y) * std::fabs(y);
    default:
        return y;
    }
}

float TuStepPanel::GetLogScaleVInv(float y) const {
    // Mouse positions above or below the drawing area arrive as fractions outside 0..1 and are
    // held at the nearer end, which also keeps sqrt away from negative input.
    y = std::clamp(y, 0.0f, 1.0f);
    switch (VertScale) {
    case vsLog:
        return y * y * y * y;
    case vsExp:
        return std::sqrt(y);
    default:
        return y;
    }
}

// ---- points ----

int32_t TuStepPanel::FindXIndex(float x, float y) const {
    // The catch distance is set in pixels but TabX runs from 0 to 1: a tolerance of 3 plus a point
    // size of 5 on a panel 400 wide gives 0.02.
    const float t = FWidth > 0 ? (SelectionTolerance + PointSize) / FWidth : 0;
    int32_t best = -1;
    float bestD = 0;
    for (int32_t i = 0; i < Size(); ++i) {
        const float px = TabX[i];
        // Only the horizontal distance decides whether a point can be hit. The height merely
        // chooses between candidates, so a press well above a lone point still selects it.
        if (!(px - t <= x && x <= px + t)) continue;
        const float d = (px - x) * (px - x) + (TabY[i] - y) * (TabY[i] - y);
        if (best < 0 || d < bestD) {
            best = i;
            bestD = d;
        }
    }
    return best;
}

// Limits a dragged point to the space between its neighbours and pins the first and last to 0 and
// 1. Between neighbours at 0.2 and 0.6, a drag to 0.7 stops at 0.6, so points can meet but not
// change places.
float TuStepPanel::CheckXValue(int32_t idx, float x) const {
    const int32_t n = Size();
    if (n < 2 || idx > n - 1) return x;
    if (idx == 0) return 0;
    if (idx == n - 1) return 1;
    x = std::min(x, TabX[idx + 1]);
    return std::max(x, TabX[idx - 1]);
}

// Restores the order that the segment search relies on: first position 0, last 1, none smaller
// than the one before. Points are pushed right, not sorted, so each value keeps its index: 0, 0.6,
// 0.4, 1 becomes 0, 0.6, 0.6, 1.
void TuStepPanel::ReorderXPos() {
    const int32_t n = Size();
    if (n < 2) return;
    bool changed = false;
    if (TabX[0] != 0) {
        TabX.Set(0, 0);
        changed = true;
    }
    if (TabX[n - 1] != 1) {
        TabX.Set(n - 1, 1);
        changed = true;
    }
    for (int32_t i = 1; i < n; ++i) {
        float x = std::clamp(TabX[i], 0.0f, 1.0f);
        if (TabX[i - 1] > x) {
            x = TabX[i - 1];
            changed = true;
        }
        TabX.Set(i, x);
    }
    if (changed && Module()) {
        NotifyValuesChanged();
        uFullPaint();
    }
}

void TuStepPanel::InsertPoint(float X, float Y) {
    const int32_t n = Size();
    int32_t c = 0;
    // The search for the first point to the right of X starts at 1, as nothing may be placed
    // before the fixed first point.
    for (int32_t i = 1; i <= n - 1; ++i)
        if (TabX[i] > X) {
            c = i;
            break;
        }
    // The size grows first so that index n exists for the shift below.
    SetSize(n + 1);
    // Runs from the end down, so each cell is copied before it is overwritten. With positions 0,
    // 0.5, 1 and a new point at 0.7, the last point moves to index 3 and the new one takes index
    // 2.
    for (int32_t i = n; i > c; --i) {
        TabX.Set(i, TabX[i - 1]);
        TabY.Set(i, TabY[i - 1]);
    }
    TabX.Set(c, X);
    TabY.Set(c, Y);
    NotifyValuesChanged();
    uFullPaint();
}

void TuStepPanel::DeletePoint(int32_t idx) {
    const int32_t n = Size();
    // The two end points cannot be removed, so the curve still covers the whole width.
    if (idx <= 0 || idx >= n - 1 || n <= 2) return;
    for (int32_t i = idx; i < n - 1; ++i) {
        TabX.Set(i, TabX[i + 1]);
        TabY.Set(i, TabY[i + 1]);
    }
    // Shrinking comes after the shift, when the old last point already sits at n - 2 and the cell
    // dropped is a leftover copy.
    SetSize(n - 1);
    NotifyValuesChanged();
}

// ---- colours, texts ----

void TuStepPanel::SetQuickColor(TAlphaColor Col) {
    TuModulePanel::SetQuickColor(Col);
    // For curves StepColor fills the area under the line, so it takes the darker shade and the
    // line gets Col itself. For bars and switches StepColor is the step and gets Col.
    if (FStepType == sptLines || FStepType == sptPoints) {
        StepColor = DarkerColor(Col);
        LineColor = Col;
        PointsColor = LighterColor(Col);
    } else {
        StepColor = Col;
        LineColor = LighterColor(Col);
        PointsColor = MuchLighterColor(Col);
    }
    GridColor = Palette(clGridColor);
    StepBorderColor = LighterColor(Col);
    BigStepColor = MuchLighterColor(Col);
    CursorColor = VeryLightColor(Col);
    FirstPointIgnoredColor = ColorAlpha40(VeryLightColor(Col));
}

std::string TuStepPanel::ValueText(float v) const {
    if (MidiNoteMode) return NoteNumberToText(static_cast<int32_t>(std::trunc(v)));
    char buf[64];
    // formatString is used as a printf format with a single double, so it must hold one
    // floating-point conversion: "%.2f" turns 0.5 into "0.50". Text beyond 63 characters is cut.
    std::snprintf(buf, sizeof buf, formatString.c_str(), double(v));
    return buf;
}

// The suffix keeps the step types apart under one class name. Switches and triggers share a
// suffix, and sptSteps uses the bare class name.
std::string TuStepPanel::GetSettingsExtension() const {
    std::string s = ClassName();
    switch (FStepType) {
    case sptLines:
        return s + "_lines";
    case sptSwitches:
    case sptTriggers:
        return s + "_switch";
    case sptPoints:
        return s + "_points";
    default:
        return s;
    }
}

void TuStepPanel::NotifyValuesChanged() {
    doCallBackParent(idStepPanelChanged, 0, qtMain);
}

void TuStepPanel::SetRecordedValue(float X, float Y, float Z) {
    if (FloatingPanelX || FloatingPanelY) {
        TuModulePanel::SetRecordedValue(X, Y, Z);
        return;
    }
    // X is the step number, rounded to the nearest, and Y the value. A number outside the table is
    // dropped by SetTabYValue.
    SetTabYValue(static_cast<int32_t>(RoundEven(X)), Y);
    NotifyValuesChanged();
    uFullPaint();
}

void TuStepPanel::EditSettingsCallBackProc() {
    TuModulePanel::EditSettingsCallBackProc();
    if (SmallStepsBitmapName.empty()) return;
    try {
        SmallStepsBitmap = std::make_unique<TuBitMap>(SmallStepsBitmapName);
    } catch (const std::exception& e) {
        // Without a bitmap DrawSteps paints the bars itself, so a picture that fails to load
        // leaves a panel that still shows its values.
        SmallStepsBitmap.reset();
        TraceExceptionObjProc(this, "StepPanel.SmallStepsBitmap", e);
    }
}

// ---- commands, copy and paste ----

void TuStepPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuModulePanel::CallBack(Sender, Msg, WParam, LParam);
    // The panel's commands carry LParam 0, as set in CreateCommands; everything else has been left
    // to the base class by now.
    if (LParam != 0) return;
    switch (static_cast<uint32_t>(WParam)) {
    case idStepReset:
    case static_cast<uint32_t>(idToolBarReset):
        reset();
        break;
    case idStepRandomize:
        Randomize();
        break;
    case idStepCopy:
        CopyToClipboard();
        break;
    case idStepPaste:
        PasteFromClipboard();
        break;
    default:
        break;
    }
}

void TuStepPanel::CreateCommands() {
    TuModulePanel::CreateCommands();
    if (!canEdit) return;
    const TCallBackProc cb = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    AddCommSep("cmd_edit");
    AddCommand("cmd_reset", cb, idStepReset, 0, "cm-reset.png", false, false);
    AddCommand("cmd_copy", cb, idStepCopy, 0, "cm-copy.png", false, false);
    AddCommand("cmd_paste", cb, idStepPaste, 0, "cm-paste.png", false, false);
}

std::string TuStepPanel::ClipboardFile() {
    std::string dir = TarvoSettings.TempPath;
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    return dir + "/clipboard.step";
}

void TuStepPanel::CopyToClipboard() {
    std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(ClipboardFile(), false);
    if (!ini) return;
    try {
        SaveData(*ini, "STEP");
        TraceToPanel(tarvo::Translate("trace_copy_clipboard"), false, tmTraceOnly);
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "StepPanel.Copy", e);
    }
    // Runs after a failed save as well, since the exception is caught above and the open data
    // still has to be handed back.
    FinalSaveData(std::move(ini), "STEP-PANEL", false);
}

void TuStepPanel::PasteFromClipboard() {
    const std::string name = ClipboardFile();
    if (!uFileExists(name)) return;
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(name, false);
    if (!ini) return;
    try {
        // The section name must match the one in CopyToClipboard. With pasteOnly true just the
        // tables are taken over, and the base class settings in the file are not applied to this
        // panel.
        LoadDataV2(*ini, "STEP", minValue, MaxValue, true);
        TraceToPanel(tarvo::Translate("trace_paste_clipboard"), false, tmTraceOnly);
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "StepPanel.Paste", e);
    }
    FinalLoadData(ini, false);
}

// ---- saved form ----

void TuStepPanel::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModulePanel::SaveData(AIniFile, nam);
    SaveDataV2(AIniFile, nam);
}

void TuStepPanel::SaveDataV2(TuMemIniFile& AIniFile, const std::string& nam) {
    const int32_t n = Size();
    if (n <= 0) return;
    // Only the first n values are written. A table that once held 16 values and now shows 8 saves
    // 8.
    AIniFile.WriteDataArray(nam, "TAB", ToDataArray(TabY.Copy(), n), n);
    if (FStepType == sptPoints) AIniFile.WriteDataArray(nam, "TABX", ToDataArray(TabX.Copy(), n), n);
}

void TuStepPanel::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModulePanel::LoadData(AIniFile, nam);
    // The base class part is already loaded above, so pasteOnly is true to keep it from being
    // loaded twice.
    LoadDataV2(AIniFile, nam, minValue, MaxValue, true);
}

void TuStepPanel::LoadDataV2(TuMemIniFile& AIniFile, const std::string& nam, float /*min*/, float /*max*/,
                             bool pasteOnly) {
    if (!pasteOnly) TuModulePanel::LoadData(AIniFile, nam);
    // A missing count keeps the table as it is.
    const auto read = [&](const char* AIdent, TStepTable& ATable) {
        TDataArray a;
        AIniFile.ReadDataArray(nam, AIdent, a);
        if (!a.empty()) ATable.Assign(std::vector<float>(a.begin(), a.end()));
    };
    read("TAB", TabY);
    read("TABX", TabX);
    // Comes after both tables are read: SetSize takes the count from TabY, and for points it also
    // grows a TabX that is too short and puts the loaded positions in order.
    SetSize(TabY.Length());
    NotifyValuesChanged();
    uFullPaint();
}

void TuStepPanel::doLoadDataPreset(TuMemIniFile& AIniFile, const std::string& nam, float min, float max,
                                   float AFadeTime, bool AFadeEnabled) {
    // Switches and triggers are not faded; their values are loaded at once, as with a fade time of
    // 0.
    const bool fades = FStepType == sptSteps || FStepType == sptLines || FStepType == sptPoints;
    if (!(AFadeEnabled && fades && AFadeTime != 0)) {
        LoadDataV2(AIniFile, nam, min, max, true);
        return;
    }
    const auto queue = [&](const TDataArray& T, int32_t ACount, TStepTable& ATable, TDataArray* ATag) {
        for (int32_t i = 0; i < ACount; ++i) {
            // The running fade of this cell ends even when no new one is queued, or it would go on
            // writing towards the target of the previous preset.
            SetFadeInactiveForArrayItem(this, ATag, i);
            // The fade starts at the current value, so a preset chosen halfway through another
            // fade goes on from there. From 0.2 to 0.8 the delta is 0.6.
            const float from = ATable[i], to = T[static_cast<size_t>(i)];
            // Index 0 always fades, so the module hears of every step.
            if (to - from == 0 && i != 0) continue;
            TFadeItem* it = NewFadeItem(ftArrayFade, this, AFadeTime, 0);
            it->InitialValue = from;
            it->DeltaValue = to - from;
            it->TargetValue = to;
            it->TargetArray = ATag;
            it->ArrayIndex = i;
            AddFadeItem(it);
        }
    };
    TDataArray ty;
    AIniFile.ReadDataArray(nam, "TAB", ty);
    // A preset without values leaves the panel as it is (it would empty it).
    if (ty.empty()) return;
    // The cells must exist before the fades are queued, because queue reads the start values from
    // the table and the fades write into it.
    SetSize(static_cast<int32_t>(ty.size()));
    queue(ty, static_cast<int32_t>(ty.size()), TabY, &FFadeTagY);
    if (FStepType == sptPoints) {
        TDataArray tx;
        AIniFile.ReadDataArray(nam, "TABX", tx);
        // A position list longer than the value list is cut, as the tables were sized by the
        // values.
        queue(tx, static_cast<int32_t>(std::min(tx.size(), ty.size())), TabX, &FFadeTagX);
    }
}

// The address names the table and the arrays behind it stay unused. Values go straight into the
// cells, without the checks of SetTabYValue.
void TuStepPanel::SetArrayFade(TDataArray* ATargArray, int32_t AIndex, float value) {
    if (ATargArray == &FFadeTagY)
        TabY.Set(AIndex, value);
    else if (ATargArray == &FFadeTagX)
        TabX.Set(AIndex, value);
    else
        return;
    // One report for each round of fade steps is enough, and index 0 carries it. This is why
    // doLoadDataPreset queues a fade for index 0 even when its value does not change.
    if (AIndex == 0) {
        NotifyValuesChanged();
        uFullPaint();
    }
}

// ---- settings ----

void TuStepPanel::CreateSettings() {
    TuModulePanel::CreateSettings();
    const int32_t t = AddSettingsTab("tab_design");
    const bool steps = FStepType == sptSteps, lines = FStepType == sptLines, points = FStepType == sptPoints;
    // The type picks the rows when the settings are built, so fields that the drawing code does
    // not use for this type are mostly left out.
    const bool stepLike = steps || IsSwitchLike(), curve = lines || points;
    AddLineCaption(t, "mouse mode", 0);
    AddLineLongBool(t, &VerticalLock, "vertical lock");
    if (steps) {
        AddLineCaption(t, "design style", 0);
        AddLineComboBox(t, &StepDrawMode, "draw mode", "\"bars\",\"symmetric\",\"small bars\",\"lines\"");
    }
    if (stepLike) {
        AddLineCaption(t, "steps", 0);
        AddLineColor(t, &StepColor, "step color");
        AddLineColor(t, &BigStepColor, "big step color");
        AddLineFloat(t, &StepOpacity, "step opacity", 0, "", 0, 1, 1, "%.2f");
        AddLineInteger(t, &BigStepsCount, "big step interval", 0, 32, 0, "", 0);
        AddLineCaption(t, "step border", 0);
        AddLineLongBool(t, &showStepBorder, "show step border");
        AddLineColor(t, &StepBorderColor, "step border color");
    }
    if (curve) {
        AddLineCaption(t, "lines", 0);
        AddLineColor(t, &LineColor, "line color");
        AddLineFloat(t, &LineWidth, "line width", 1, "pix", 0, 100, 3, "%.0f");
        AddLineLongBool(t, &FillMode, "mode fill");
        // The same field as the step color: Line fills the area under the curve with StepColor.
        AddLineColor(t, &StepColor, "fill color");
        AddLineFloat(t, &StepOpacity, "fill opacity", 0, "", 0, 1, 1, "%.2f");
    }
    if (points) {
        AddLineCaption(t, "points", 0);
        AddLineLongBool(t, &ShowPoints, "show points");
        AddLineColor(t, &PointsColor, "points color");
        AddLineFloat(t, &PointSize, "point size", 1, "pix", 0, 100, 5, "%.0f");
        AddLineFloat(t, &SelectionTolerance, "select tolerance", 1, "pix", 0, 100, 2, "%.0f");
    }
    AddLineCaption(t, "grid", 0);
    AddLineLongBool(t, &ShowGrid, "show grid");
    AddLineLongBool(t, &ShowMouseCross, "show mouse cross");
    AddLineColor(t, &GridColor, "grid color");
    AddLineLongBool(t, &FullGridSize, "full grid size");
    if (steps || curve) AddLineInteger(t, &VDivision, "V divisions", 0, 32, 0, "", 0);
    AddLineInteger(t, &HDivision, "H divisions", 0, 32, 0, "", 0);
    AddLineCaption(t, "mouse over behavior", 0);
    AddLineLongBool(t, &DisplayValueOnMouse, "display value on mouse over");
    AddLineCaption(t, "cursor", 0);
    AddLineLongBool(t, &ShowCursor, "show cursor");
    AddLineColor(t, &CursorColor, "cursor color");
    AddLineFloat(t, &CursorWidth, "cursor width", 1, "pix", 0, 100, 2, "%.0f");
    if (stepLike) AddLineLongBool(t, &fullCursorWidth, "full cursor width");
    if (steps || curve) {
        AddLineCaption(t, "scales", 0);
        AddLineComboBox(t, &HorizScale, "horizontal scale", "\"normal\",\"log\"");
        AddLineComboBox(t, &VertScale, "vertical scale", "\"linear\",\"log\",\"exp\"");
    }
}

} // namespace tarvo
