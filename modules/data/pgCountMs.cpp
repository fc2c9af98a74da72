// CountMS: counts a duration in ms after a start trigger, by block durations
// or by the ms clock, and signals its end.
#include <algorithm>

#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "modules/data/pgTime.h"

namespace tarvo {

namespace {

TuSwitch* LedOutlet(TuModule& M, const std::string& Capt) {
    TuSwitch* s = TuSwitch::CreateRightLed<TuOpSwitch>(&M, Capt, 0, 0);
    s->SetEditEnabled(false);
    s->DontNeedSave = LongBoolTrue;
    M.registerControlNoCallBack(s, false, true, true);
    return s;
}

} // namespace

void TpgTime_Count_MS::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    start = TuButton::CreateButton<TuOpButton>(this, "start", 0, 0, false);
    registerControlNoCallBack(start, true, false, true);
    SetSeparator(start, true, "");
    stop = TuButton::CreateButton<TuOpButton>(this, "stop", 0, 0, false);
    registerControlNoCallBack(stop, true, false, true);
    duration = TuFader::CreateFloatValue<TuOpFader>(this, "duration", 0, 0, "ms", "%.2f");
    duration->SetMinMax(0, 100000);
    duration->LogScale = lsLog;
    duration->EVT->MinMaxNoLimit = LongBoolTrue;
    duration->SetValue(500, false);
    duration->DefaultValue = 500;
    registerControlNoCallBack(duration, true, false, true);
    current = TuFader::CreateFloatValue<TuOpFader>(this, "current", 0, 0, "ms", "%.2f");
    current->SetMinMax(0, 100000);
    // A count can pass 100000 when duration is set above it, so the limit is lifted here as well.
    current->EVT->MinMaxNoLimit = LongBoolTrue;
    current->SetEditEnabled(false);
    current->DontNeedSave = LongBoolTrue;
    registerControlNoCallBack(current, false, true, true);
    counting = LedOutlet(*this, "counting");
    finishedTrigger = TuSwitch::CreateTriggerLed<TuOpSwitch>(this, "finished trigger", 0, 0);
    finishedTrigger->SavedName = "finished";
    registerControlNoCallBack(finishedTrigger, false, true, true);
    preciseTime = TuSwitch::CreateRightLed<TuOpSwitch>(this, "precise time", 0, 0);
    registerControlNoCallBack(preciseTime, true, false, false);
    SetSeparator(preciseTime, true, "");
}

// Handles the triggers first, then the advance, then the end test. Stop is tested after start, so
// with both held at 1 the count goes back to zero and does not run.
void TpgTime_Count_MS::Process() {
    // Cleared on entry and set again only when a count ends, so the trigger reads 1 for a single
    // block.
    PutOutletValue(*finishedTrigger, 0);
    // Levels, not edges: a start held at 1 restarts the count every block.
    if (start->EVT->GetValue() >= 1) {
        PutOutletValue(*counting, 1);
        PutOutletValue(*current, 0);
        // Taken in both timing modes, so switching precise time on in the middle of a count still
        // gives the time since the start.
        startTime = TimeModulesMsClock();
    }
    if (stop->EVT->GetValue() >= 1) PutOutletValue(*counting, 0);
    if (counting->EVT->GetValue() != 1.0f) return;
    // Without the clock, the starting block already counts: with 10 ms blocks and a duration of
    // 500, the end comes in the 50th block, the starting one included. With it, current is a
    // difference of two clock readings, so no per-block sum builds up.
    if (preciseTime->IsOn())
        PutOutletValue(*current, float(TimeModulesMsClock() - startTime));
    else
        PutOutletValue(*current, current->EVT->GetValue() + float(TarvoSettings.BlocDurationMs));
    if (current->EVT->GetValue() >= duration->EVT->GetValue()) {
        PutOutletValue(*counting, 0);
        PutOutletValue(*finishedTrigger, 1);
        finishedTrigger->Flash();
    }
}

} // namespace tarvo
