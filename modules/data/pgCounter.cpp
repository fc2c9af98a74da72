/*
 * Steps a value up and down from trigger callbacks. CallBack sorts messages by control id: the two
 * step triggers go to Count with opposite signs, the resets copy one end of the range, and a
 * change of the range or step clamps the present value. Count picks the next value by countMode.
 * The outlet itself is the counter's storage, written by SetCounterValue and read back by Value.
 */
#include "modules/data/pgCounter.h"

#include <algorithm>

#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"

namespace tarvo {

namespace {

// Patches saved before this version kept the mode in two flags.
constexpr int32_t CountModeKeyVersion = 102;

TuButton* Trigger(TuModule& M, const std::string& Capt) {
    TuButton* b = TuButton::CreateButton<TuOpButton>(&M, Capt, 0, 0, false);
    M.registerControlDirectCallBack(b, true, false, true);
    return b;
}

} // namespace

void TpgData_Counter::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    DontNeedProcess = true;
    OutPut = AddDataValue(*this, "value", false, 0);
    incr = Trigger(*this, "increment");
    SetSeparator(incr, true, "actions");
    decr = Trigger(*this, "decrement");
    resetToMin = Trigger(*this, "reset to min");
    resetToMax = Trigger(*this, "reset to max");
    minIn = AddDataValue(*this, "min", true, 0);
    SetSeparator(minIn, true, "range");
    maxIn = AddDataValue(*this, "max", true, 10);
    increment = AddDataValue(*this, "increment value", true, 1);
}

void TpgData_Counter::CreateSettings() {
    TuModule::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "mode", 0);
    // The captions stand in the order of TCountMode, whose values 0 to 4 match their positions, so
    // reorder both together.
    AddLineComboBox(t, &countMode, "count mode", "loop,wrap,bounce,ceiling,unlimited");
}

float TpgData_Counter::Value() const {
    return OutPut->EVT->GetValue();
}

void TpgData_Counter::SetCounterValue(float V) {
    PutOutletValue(*OutPut, V);
}

void TpgData_Counter::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam != 0 || WParam >= ModuleOwnIdLimit) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    TModuleEditGuard g(this);
    if (WParam == incr->CallBackID)
        Count(increment->EVT->GetValue());
    else if (WParam == decr->CallBackID)
        Count(-increment->EVT->GetValue());
    else if (WParam == resetToMin->CallBackID)
        SetCounterValue(minIn->EVT->GetValue());
    else if (WParam == resetToMax->CallBackID)
        SetCounterValue(maxIn->EVT->GetValue());
    else if (WParam == minIn->CallBackID || WParam == maxIn->CallBackID || WParam == increment->CallBackID) {
        // A narrower range pulls the value in at once: at 8, a new max of 5 gives 5. Unlimited
        // mode ignores the range here, though the reset triggers still use it.
        if (countMode != cmUnlimited)
            SetCounterValue(std::min(std::max(Value(), minIn->EVT->GetValue()), maxIn->EVT->GetValue()));
    } else
        TuModule::CallBack(Sender, Msg, WParam, LParam);
}

void TpgData_Counter::Count(float S) {
    const float lo = minIn->EVT->GetValue(), hi = maxIn->EVT->GetValue();
    float v = Value();
    const float n = v + S;
    switch (countMode) {
    // Overshoot is dropped: in 0 to 10, 9 plus 3 lands on 0, and 1 minus 3 lands on 10.
    case cmLoop:
        if (S > 0)
            v = n <= hi ? n : lo;
        else
            v = n >= lo ? n : hi;
        break;
    // Overshoot carries over and both ends count as positions, hence the extra 1: in 0 to 10, 9
    // plus 3 gives 12 - 10 - 1 = 1.
    case cmWrap:
        if (S > 0)
            v = n <= hi ? n : n - (hi - lo) - 1;
        else
            v = n >= lo ? n : n + (hi - lo) + 1;
        break;
    case cmBounce: {
        const float y = v + bounce * S;
        if (lo <= y && y <= hi)
            v = y;
        else {
            // Reflects the overshoot at the end it crossed: in 0 to 10, 9 plus 3 gives 10 - 2 = 8,
            // and the flipped bounce makes later increments descend.
            v = y > hi ? hi - (y - hi) : lo - (y - lo);
            bounce = -bounce;
        }
        break;
    }
    // A step past the top is refused whole, so 9 plus 3 stays 9; a step below the bottom is left
    // to the clamp after the switch.
    case cmCeiling:
        if (n <= hi) v = n;
        break;
    default:
        v = n;
        break;
    }
    // Catches steps longer than the range, where one wrap or reflection is not enough: a bounce
    // from 9 by 30 gives -19, which becomes 0.
    if (countMode != cmUnlimited) {
        if (v > hi) v = hi;
        if (v < lo) v = lo;
    }
    SetCounterValue(v);
}

void TpgData_Counter::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModule::LoadData(AIniFile, nam);
    if (ModulePatchSaveVersion(*this) >= CountModeKeyVersion) return;
    // Read after the base load, so the old flags decide the mode whatever that load left in it.
    // "no limit" wins over "circular", and with neither set the counter stops at the top.
    if (AIniFile.ReadBool(nam, "no limit", false))
        countMode = cmUnlimited;
    else if (AIniFile.ReadBool(nam, "circular", false))
        countMode = cmLoop;
    else
        countMode = cmCeiling;
}

void CounterKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgData_Counter>(Out, {363, "TpgData_Counter", "Counter", "Data"});
}

} // namespace tarvo
