/*
 * Feeds the outlets of the clock, date and elapsed-time modules from their Process calls. The
 * clock and the date read LocalNow, lower their tick and stop early when the second or the day
 * equals the one remembered in oldSec or oldDay; otherwise they refresh the other outlets, raise
 * the tick and remember the new value. The elapsed-time module polls its trigger instead and keeps
 * the clock reading of the previous trigger in lastTime. TimeKinds puts the modules on the list of
 * kinds.
 */
#include "modules/data/pgTime.h"

#include <algorithm>

#include "controls/standard/uListbox.h"
#include "core/model/uColors.h"
#include "engine/modules/uModuleOwner.h"

namespace tarvo {

namespace {

TuFader* ClockOutlet(TuModule& M, const std::string& Capt, float Min, float Max, bool Saved) {
    TuFader* f = TuFader::CreateIntValue<TuOpFader>(&M, Capt, 0, 0, "");
    f->SetMinMax(Min, Max);
    f->SetEditEnabled(false);
    if (!Saved) f->DontNeedSave = LongBoolTrue;
    M.registerControlNoCallBack(f, false, true, true);
    return f;
}

TuSwitch* TickOutlet(TuModule& M) {
    TuSwitch* s = TuSwitch::CreateTriggerLed<TuOpSwitch>(&M, "tick", 0, 0);
    M.registerControlNoCallBack(s, false, true, true);
    return s;
}

} // namespace

TLocalNow LocalNow() {
    const int64_t now = TimeModulesWallClockMs();
    // Floor division: a time before 1970 still has its milliseconds in 0..999.
    int64_t sec = now / 1000;
    int32_t ms = int32_t(now % 1000);
    // Integer division truncates towards zero, so now = -1 gives sec 0 and ms -1; the correction
    // turns that into sec -1 and ms 999.
    if (ms < 0) {
        ms += 1000;
        --sec;
    }
    TLocalNow r;
    const std::time_t t = std::time_t(sec);
    // localtime_r fills the caller's struct, where localtime would use one static buffer shared by
    // all threads.
    localtime_r(&t, &r.tm);
    r.ms = ms;
    return r;
}

// ---- Time ----

void TpgTime_Time::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    DontNeedSave = LongBoolTrue;
    HH = ClockOutlet(*this, "HH", 0, 23, true);
    MM = ClockOutlet(*this, "MM", 0, 59, true);
    SS = ClockOutlet(*this, "SS", 0, 59, true);
    Change = TickOutlet(*this);
    Process();
}

void TpgTime_Time::Process() {
    const TLocalNow now = LocalNow();
    // Lowered before the comparison, so a tick raised by one call lasts until the next call.
    PutOutletValue(*Change, 0);
    // A leap second shows as the last second of its minute.
    const float sec = float(std::min(now.tm.tm_sec, 59));
    PutOutletValue(*SS, sec);
    // oldSec starts at -1, which no second equals, so the first call gets past this test.
    if (sec == oldSec) return;
    PutOutletValue(*HH, float(now.tm.tm_hour));
    PutOutletValue(*MM, float(now.tm.tm_min));
    PutOutletValue(*Change, 1);
    Change->Flash();
    oldSec = sec;
}

// ---- Date ----

void TpgTime_Date::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    DontNeedSave = LongBoolTrue;
    YY = ClockOutlet(*this, "year", 0, 3000, false);
    MM = ClockOutlet(*this, "month", 1, 12, false);
    DD = ClockOutlet(*this, "day", 1, 31, false);
    DayOfTheWeek = TuListBox::CreateComboBox(this, "day of week", 0, 0,
                                             "Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday");
    DayOfTheWeek->SetEditEnabled(false);
    DayOfTheWeek->DontNeedSave = LongBoolTrue;
    registerControlNoCallBack(DayOfTheWeek, false, true, true);
    Change = TickOutlet(*this);
    // The first call fills the outlets and raises the tick; the second finds the same day and
    // lowers it again.
    Process();
    Process();
    // The first block after creation refreshes every outlet and ticks.
    oldDay = -1;
}

void TpgTime_Date::Process() {
    const TLocalNow now = LocalNow();
    tmp = now.tm;
    PutOutletValue(*Change, 0);
    const float day = float(tmp.tm_mday);
    PutOutletValue(*DD, day);
    if (day == oldDay) return;
    // tm counts years from 1900 and months from 0: tm_year 125 and tm_mon 0 come out as 2025 and
    // 1.
    PutOutletValue(*YY, float(tmp.tm_year + 1900));
    PutOutletValue(*MM, float(tmp.tm_mon + 1));
    // tm_wday is 0 for Sunday, which matches the order of the combo box entries.
    DayOfTheWeek->ForceItemIndexNoCallBack(tmp.tm_wday);
    PutOutletValue(*Change, 1);
    Change->Flash();
    oldDay = day;
}

// ---- Elapsed time ----

void TpgTime_Elapsed::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    Trigger = TuButton::CreateButton<TuOpButton>(this, "trigger", 0, 0, false);
    registerControlDirectCallBack(Trigger, true, false, true);
    elapsed = TuFader::CreateFloatSlider<TuOpFader>(this, "elapsed time", 0, 0, "ms", "%.2f");
    elapsed->SetMinMax(0, 100000);
    elapsed->LogScale = lsLog;
    elapsed->EVT->MinMaxNoLimit = LongBoolTrue;
    registerControlNoCallBack(elapsed, false, true, true);
}

void TpgTime_Elapsed::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // The trigger is read by the block; its report needs nothing.
    if (WParam == Trigger->CallBackID) return;
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

void TpgTime_Elapsed::Process() {
    // Forgetting the last trigger keeps an interval from spanning the activation of the patch.
    if (TuModuleOwner* p = Patch(); p && p->PatchJustActivated()) lastTime = 0;
    if (Trigger->EVT->GetValue() != 1.0f) return;
    const double now = TimeModulesMsClock();
    // Triggers at 1000 and 1250.5 ms give 250.5. The first trigger has nothing to measure from and
    // leaves the outlet as it was.
    if (lastTime > 0) PutOutletValue(*elapsed, float(now - lastTime));
    lastTime = now;
    // Consumed: the next 1 is a new trigger.
    Trigger->EVT->Pvalue[0] = 0;
}

void TimeKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgTime_Time>(Out, {209, "TpgTime_Time", "Time", "Data"});
    AddKind<TpgTime_Date>(Out, {701, "TpgTime_Date", "Date", "Data"});
    AddKind<TpgTime_Elapsed>(Out, {470, "TpgTime_Elapsed", "Elapsed Time", "Data"});
    AddKind<TpgTime_Count_MS>(Out, {361, "TpgTime_Count_MS", "CountMS", "Data"});
}

} // namespace tarvo
