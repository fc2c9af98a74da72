/*
 * Shows an array as a step panel that can be edited, and keeps the panel, "array out", the size
 * field and the separate value fields in agreement. CallBack receives each change, brings it into
 * the panel, and in most cases then calls UpdateOutputs to copy the panel's steps out again. The
 * panel is therefore the state the outputs are derived from, and a change that skips it is lost at
 * the next update. Saving and loading go through the panel too, with the base class handling the
 * terminals first.
 */
#include "modules/arrays/pgArrayDisplay.h"

#include <algorithm>
#include <cmath>

#include "controls/standard/uListbox.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "engine/modules/uModuleEditGuard.h"
#include "engine/modules/uModuleIds.h"
#include "modules/arrays/pgArrayConventions.h"

namespace tarvo {

namespace {

inline constexpr intptr_t idDisplayIn = 1, idDisplayOut = 2, idDisplaySize = 4, idDisplayMax = 238,
                          idDisplayMin = 255, idDisplayVal = 2730, idDisplayPrecision = 41270,
                          idDisplayResetValue = 0xFABD0BA;
inline constexpr int32_t DisplayMaxValues = 128, DisplayMaxSize = 16384;

} // namespace

TpgArray_Display::~TpgArray_Display() {
    FreeLocker(LockArrayVar);
}

void TpgArray_Display::onQuery() {
    SetCaption("Array Display");
    QueryLabel1 = "Number of separated values";
    QueryDefaultValue1 = 0;
    QueryMinValue1 = 0;
    QueryMaxValue1 = DisplayMaxValues;
}

// Null once the panel is gone, so callers test the result. The live check comes first because the
// cast itself reads the object.
TuStepPanel* TpgArray_Display::Panel() const {
    return IsLive(panCtrl) ? dynamic_cast<TuStepPanel*>(panCtrl) : nullptr;
}

void TpgArray_Display::CreateControls() {
    SetBackColor(Palette(clArrayModuleColor));
    CreateLocker(LockArrayVar, this, "LockArrayVar");
    DontNeedProcess = LongBoolTrue;
    NumValuesDisplay = QueryIdx1 < 0 ? 0 : std::clamp(QueryIdx1, 0, DisplayMaxValues); // stored counts are bounded
    HasRandomizeOption = HasResetOption = CanRandomize = CanReset = LongBoolTrue;
    HasFadePresetOptions = FadePresets = LongBoolTrue;

    CreateControlLocation();
    input = TArrTerm(*this, ArrayField(*this, "array in"), true, false)
                .SavedAs("in")
                .Unbounded()
                .TakesEmpty()
                .Direct()
                .Id(idDisplayIn);
    outPut = TArrTerm(*this, ArrayField(*this, "array out"), false, true).SavedAs("out").Unbounded();
    RemoveCallBacks(outPut);
    // A message with this id means "array out" itself holds the new values; SetFromArray then
    // reads them in place.
    outPut->CallBackID = idDisplayOut;
    CreatePanCtrlCaption("");
    // One step for each separate value, or 4 steps when there are none.
    const float n0 = NumValuesDisplay > 0 ? float(NumValuesDisplay) : 4.0f;
    Size = TArrTerm(*this, IntField(*this, "size"), true, true)
               .SavedAs("num")
               .Range(0, DisplayMaxSize)
               .Unbounded()
               .Quartic()
               .Value(n0)
               .Direct()
               .Id(idDisplaySize);
    MinVal = TArrTerm(*this, FloatField(*this, "min"), true, true)
                 .SavedAs("minval")
                 .Unbounded()
                 .Value(0)
                 .Direct()
                 .Id(idDisplayMin);
    MaxVal = TArrTerm(*this, FloatField(*this, "max"), true, true)
                 .SavedAs("maxval")
                 .Unbounded()
                 .ValueDefault(1)
                 .Direct()
                 .Id(idDisplayMax);
    precision = ComboBox(*this, "precision", {"integer", "x.x", "x.xx", "x.xxx", "x.xxxx", "x.xxxxx", "optimal"});
    registerControl(precision, true, false, false);
    precision->SavedName = "prec";
    precision->SavedInPreset = 0;
    precision->setItemIndex(2);
    SetDirectCallBack(*this, precision);
    precision->CallBackID = idDisplayPrecision;
    CreateRandomizeInlet();
    CreateResetInlet();
    ResetValue = TArrTerm(*this, FloatField(*this, "reset value"), true, false)
                     .SavedAs("reset val")
                     .Unbounded()
                     .Direct()
                     .Id(idDisplayResetValue);
    Values.clear();
    // These fields are not saved themselves: the panel's values are, and UpdateOutputs fills the
    // fields again after a load.
    for (int32_t i = 0; i < NumValuesDisplay; ++i) {
        TArrTerm t(*this, FloatField(*this, "val " + std::to_string(i)), true, true);
        t.Range(0, 1).Unbounded().NoSave().Direct().Id(idDisplayVal);
        if (i == 0) t.Sep("values");
        Values.push_back(t);
    }
    CreateEndListControls(false, true);

    // Made after the terminals because UpdateOutputs, called below, needs both the panel and the
    // fields it writes to.
    auto* p = new TuStepPanel(this, 0, 0, 160, 77);
    panCtrl = p;
    p->SetVisible(true);
    p->SetQuickColor(Palette(clDataFlow));
    p->SetSize(int32_t(n0));
    input->EVT->setLen(0);
    UpdateOutputs();
}

// A size of 5.9 gives 5, -3 gives -1 and 20000 gives 16384. Callers that size the panel raise -1
// to 0; only SizeChanged passes it on, to "array out".
int32_t TpgArray_Display::SizeTrunc() const {
    const float v = Size->EVT->GetValue();
    // Below 0 stays negative (an empty display, a NULL "array out"); above the range is bounded.
    return int32_t(std::clamp<int64_t>(TruncToInt64Sat(v), -1, DisplayMaxSize));
}

// Copies from the panel to the terminals, never back. With 3 steps and 5 value fields, fields 0 to
// 2 are written and the last two keep what they had. The missing panel is tested before the lock
// is taken, so no return leaves it held.
void TpgArray_Display::UpdateOutputs() {
    TuStepPanel* p = Panel();
    if (!p) return;
    Lock(LockArrayVar, this);
    const int32_t n = p->Size();
    TEVT& out = *outPut->EVT;
    out.setLen(n);
    for (int32_t i = 0; i < std::min(n, NumValuesDisplay); ++i) {
        Values[size_t(i)]->EVT->setLen(1);
        Values[size_t(i)]->EVT->Pvalue[0] = p->TabY[i];
    }
    for (int32_t i = 0; i < n; ++i)
        out.Pvalue[i] = p->TabY[i];
    UnLock(LockArrayVar);
}

// The opposite direction to UpdateOutputs: the fields overwrite the steps they stand for, and the
// panel keeps its size and its other steps.
void TpgArray_Display::ValuesToPanel() {
    TuStepPanel* p = Panel();
    if (!p) return;
    for (int32_t i = 0; i < std::min(p->Size(), NumValuesDisplay); ++i)
        p->SetTabYValue(i, Values[size_t(i)]->EVT->GetValue());
    p->uFullPaint();
}

// Runs on a change of min or max as well as of the reset value, since either can leave it out of
// range. With min 0 and max 1 a reset value of 3 becomes 1, in the field and in the panel.
void TpgArray_Display::ClampResetValue() {
    const float mi = MinVal->EVT->GetValue(), ma = MaxVal->EVT->GetValue();
    float v = ResetValue->EVT->GetValue();
    if (v < mi)
        v = mi;
    else if (v > ma)
        v = ma;
    ResetValue->EVT->setLen(1);
    ResetValue->EVT->Pvalue[0] = v;
    if (TuStepPanel* p = Panel()) p->resetValue = v;
}

void TpgArray_Display::ApplyValueRange() {
    for (TuFader* v : Values)
        v->SetMinMax(MinVal->EVT->GetValue(), MaxVal->EVT->GetValue());
}

// Everything after the copy reads "array out", so both callers share one path, and the copy is
// skipped when E already is that array. An array of 20000 values fills 16384 steps, and
// UpdateOutputs then sets "array out" to the panel's size.
void TpgArray_Display::SetFromArray(const TEVT& E) {
    TuStepPanel* p = Panel();
    if (!p) return;
    TEVT& out = *outPut->EVT;
    if (&E != &out) E.copyto(out);
    const int32_t n = std::clamp(out.Flen, 0, DisplayMaxSize);
    // The length is set first so that cell 0 exists when it is written.
    Size->EVT->setLen(1);
    Size->EVT->Pvalue[0] = float(n);
    p->SetSize(n);
    for (int32_t i = 0; i < n; ++i)
        p->SetTabYValue(i, out.Pvalue[i]);
    UpdateOutputs();
    p->uFullPaint();
}

// Leaves the outputs alone; CallBack follows it with UpdateOutputs.
void TpgArray_Display::RandomizePanel() {
    if (TuStepPanel* p = Panel()) {
        p->SetSize(std::max(SizeTrunc(), 0));
        p->Randomize();
    }
}

// Steps that have a value field take its value, the others keep what the panel holds: with 4
// fields and a new size of 6, steps 0 to 3 come from the fields and 4 and 5 from the panel. The
// panel is resized before the loop reads its steps. A size of -1 empties the panel, and the loop
// does not run.
void TpgArray_Display::SizeChanged() {
    TuStepPanel* p = Panel();
    if (!p) return;
    const int32_t t = SizeTrunc();
    p->SetSize(std::max(t, 0));
    TEVT& out = *outPut->EVT;
    out.setLen(t);
    for (int32_t r = 0; r < t; ++r) {
        if (r < NumValuesDisplay) p->SetTabYValue(r, Values[size_t(r)]->EVT->GetValue());
        out.Pvalue[r] = p->TabY[r];
    }
    p->uFullPaint();
}

void TpgArray_Display::PrecisionChanged() {
    const int32_t i = precision->getItemIndex();
    // Entries 0 to 5 have a fixed format; "optimal" (6) and no selection (-1) fall to %g.
    const std::string f = i >= 0 && i <= 5 ? GetFloatFormat(i) : std::string("%g");
    if (TuStepPanel* p = Panel()) {
        p->formatString = f;
        p->SetIsInteger(i == 0);
    }
    for (TuFader* v : Values)
        v->FormatString = f;
}

void TpgArray_Display::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    static constexpr intptr_t own[] = {idDisplayIn,    idDisplayOut,       idDisplaySize,      idDisplayMax,
                                       idDisplayMin,   idDisplayVal,       idDisplayPrecision, idRandomizeButton,
                                       idResetButton,  idStepPanelChanged, idDisplayResetValue};
    // The base class gets every message with a non-zero LParam, even under one of these ids. A new
    // case in the switch needs its id in the list above, or it is never reached.
    if (LParam != 0 || std::find(std::begin(own), std::end(own), WParam) == std::end(own)) {
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    // Lives until CallBack returns, so it covers the whole switch; when refused, nothing has been
    // changed yet.
    TModuleEditGuard g(this);
    if (g.Refused()) return;
    switch (WParam) {
    case idDisplayIn:
        SetFromArray(*input->EVT);
        break;
    case idDisplayOut:
        SetFromArray(*outPut->EVT);
        break;
    case idDisplaySize:
        SizeChanged();
        break;
    case idDisplayMax:
        ClampResetValue();
        if (TuStepPanel* p = Panel()) {
            p->MaxValue = MaxVal->EVT->GetValue();
            p->uFullPaint();
        }
        // The fields get the new bounds before UpdateOutputs writes the steps into them.
        ApplyValueRange();
        UpdateOutputs();
        break;
    case idDisplayMin:
        ClampResetValue();
        if (TuStepPanel* p = Panel()) p->minValue = MinVal->EVT->GetValue();
        ApplyValueRange();
        if (TuStepPanel* p = Panel()) p->uFullPaint();
        UpdateOutputs();
        break;
    case idDisplayVal:
        // The order matters: UpdateOutputs first would overwrite the edited field with the panel's
        // old step.
        ValuesToPanel();
        UpdateOutputs();
        break;
    case idDisplayPrecision:
        PrecisionChanged();
        break;
    case idRandomizeButton:
        RandomizePanel();
        UpdateOutputs();
        break;
    case idResetButton:
        doReset();
        UpdateOutputs();
        break;
    case idStepPanelChanged:
        UpdateOutputs();
        break;
    case idDisplayResetValue:
        ClampResetValue();
        break;
    }
}

void TpgArray_Display::Randomize() {
    RandomizePanel();
}

void TpgArray_Display::doReset() {
    if (TuStepPanel* p = Panel()) {
        // Sized first, so that the reset covers the steps the size field asks for.
        p->SetSize(std::max(SizeTrunc(), 0));
        p->reset();
    }
}

// Depends on the caption, so a module with another caption looks for its values under another
// name. Only LoadData uses it, when the "VALUES" section has no "TABL".
std::string TpgArray_Display::LegacyValuesKey(const std::string& nam) const {
    return nam + UpperValidFileName(GetCaption(), '_');
}

void TpgArray_Display::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModuleWithCtrl::SaveData(AIniFile, nam);
    if (TuStepPanel* p = Panel()) {
        // Brings the panel to the size field's length, so that the stored values match the stored
        // size.
        p->SetSize(std::max(SizeTrunc(), 0));
        p->SaveData(AIniFile, nam + "VALUES");
    }
}

void TpgArray_Display::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    // The terminals come first, because min and max are needed below to read the panel's values.
    // The input array then fills the panel, and the stored values are loaded over it.
    TuModuleWithCtrl::LoadData(AIniFile, nam);
    SetFromArray(*input->EVT);
    TuStepPanel* p = Panel();
    if (!p) return;
    std::string key = nam + "VALUES";
    // The values as a data array: its length under "TABL".
    if (!AIniFile.ValueExists(key, "TABL")) key = LegacyValuesKey(nam);
    p->LoadDataV2(AIniFile, key, MinVal->EVT->GetValue(), MaxVal->EVT->GetValue(), false);
    // SetFromArray left the input's length here; the field now follows the panel as loaded.
    Size->EVT->SetIntegerValue(p->Size());
    UpdateOutputs();
}

void TpgArray_Display::SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) {
    TuModuleWithCtrl::SavePreset(AIniFile, context, AScope);
    // LoadPreset builds the same section name from context and PresetUIDStr; the two must stay
    // alike or the values are not found.
    if (TuStepPanel* p = Panel()) p->SaveDataV2(AIniFile, context + p->PresetUIDStr);
}

void TpgArray_Display::LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime,
                                  int32_t AScope, int32_t AShape) {
    TuModuleWithCtrl::LoadPreset(AIniFile, context, AFadeTime, AScope, AShape);
    if (TuStepPanel* p = Panel())
        p->doLoadDataPreset(AIniFile, context + p->PresetUIDStr, MinVal->EVT->GetValue(), MaxVal->EVT->GetValue(),
                            AFadeTime, FadePresets != 0);
    UpdateOutputs();
}

void ArrayDisplayKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgArray_Display>(Out, {260, "TpgArray_Display", "Display", "Arrays"});
}

} // namespace tarvo
