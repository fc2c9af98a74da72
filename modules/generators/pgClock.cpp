// The clock modules: a trigger every interval or on the cycle, bar or note
// division of the patch's synchro (never two blocks in a row), the duration
// of a note division at a tempo, a divider of trigger counts, and a slow
// clock counted in display-refresh turns with a random spread.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "core/base/uMaths.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "engine/devices/uEngineDriver.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "engine/synchro/uBarList.h"
#include "modules/generators/pgClock.h"
#include "modules/generators/pgSyncedGenerators.h"

namespace tarvo {

namespace {

// Ticks per quarter note of the clock's note divisions, from "beat" (index 3) on.
constexpr float ClockDivisions[] = {1, 2, 3, 4, 6, 8, 12, 16, 32};

// Makes a numeric box that starts at V and has V as its default. Lo and Hi set the box's range,
// but MinMaxNoLimit leaves the event itself unclamped, so readers must cope with values outside
// it.
TuFader* ValueBox(TuModule& M, const std::string& Capt, bool In, bool Out, float Lo, float Hi, float V,
                  const char* Fmt, const char* Symb) {
    TuFader* f = TuFader::CreateFloatValue<TuOpFader>(&M, Capt, 0, 0, Symb, Fmt);
    M.registerControlNoCallBack(f, In, Out, true);
    f->SetMinMax(Lo, Hi);
    f->LogScale = lsLog;
    f->EVT->MinMaxNoLimit = LongBoolTrue;
    f->SetValueNoCallBack(V);
    f->DefaultValue = V;
    f->CallBackID = -1;
    return f;
}

} // namespace

void TpgSynchro_Clock::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    CreateOnOff();
    SetTerm(OnOff, true, false, true);
    // The clock's controls are built apart from the on/off switch. Process tests OnOff for null,
    // so it also runs with these controls alone.
    CreateClockControls();
}

void TpgSynchro_Clock::CreateClockControls() {
    // BlockTick decodes this list by position: 0 to 2 have branches of their own, and item n from
    // 3 on uses ClockDivisions[n - 3]. A change to the list must keep both in line.
    Synchro = TuListBox::CreateComboBox(this, "synchro", 0, 0,
                                        "interval,cycle,bar,beat,8th,triplet,16th,24th,32th,48th,64th,128th");
    registerControlNoCallBack(Synchro, true, false, true);
    Synchro->SavedName = "sync";
    Synchro->CallBackID = -1;
    Synchro->setItemIndex(0);
    SetSeparator(Synchro, true, "");
    Dotted = TuSwitch::CreateRightLed<TuOpSwitch>(this, "dotted", 0, 0);
    registerControlNoCallBack(Dotted, true, false, true);
    Dotted->CallBackID = -1;
    interval = ValueBox(*this, "interval", true, true, 0, 100000, 500, "%.2f", "ms");
    duration = ValueBox(*this, "duration", false, true, 0, 100000, 500, "%.2f", "ms");
    // Density is a fraction from 0 to 1 shown in percent: the share of ticks that Process lets
    // through.
    density = TuFader::CreateFloatSlider<TuOpFader>(this, "density", 0, 0, "%", "%.2f");
    registerControlNoCallBack(density, true, false, true);
    density->SetMinMax(0, 1);
    density->SetValueNoCallBack(1);
    density->DefaultValue = 1;
    density->CallBackID = -1;
    Trigger = TuSwitch::CreateTriggerLed<TuOpSwitch>(this, "trigger", 0, 0);
    registerControlNoCallBack(Trigger, false, true, true);
    ToggleOut = TuSwitch::CreateRightLed<TuOpSwitch>(this, "toggle out", 0, 0);
    registerControlNoCallBack(ToggleOut, false, true, true);
    ToggleOut->DontNeedSave = LongBoolTrue;
}

// Tells whether a tick falls on this block, and as a side effect keeps the duration outlet up to
// date. It does not look at the trigger or the density; Process applies those to the answer.
bool TpgSynchro_Clock::BlockTick() {
    const TSynchroRef sync = GetSynchro(*this);
    const int32_t mode = Synchro->getItemIndex();
    if (mode == 0) {
        const double now = TarvoSettings.TickCountMs;
        // Besides an elapsed interval, two cases tick at once: the first run ever, and the first
        // one after the clock was off, for which Process leaves oldOnOff at 0. The next interval
        // counts from this block's time, so with 500 ms a tick taken at 1503 is followed by one at
        // 2003 or just after.
        if (now - LastTickPlay >= interval->EVT->GetValue() || oldOnOff == 0 || LastTickPlay == 0) {
            oldOnOff = 1;
            LastTickPlay = now;
            Write1(*duration->EVT, interval->EVT->GetValue());
            return true;
        }
        return false;
    }
    // Without a synchro, every mode but interval stays silent and leaves the duration as it was.
    if (!sync) return false;
    TuSynchroPanel& s = *sync.Sync;
    if (mode == 1) {
        Write1(*duration->EVT, SynchroValue(s.CycleDurationFader));
        // Bar mode below ticks on the lit led alone; cycle mode also wants the position to be
        // exactly 1, so it picks out some of those same moments.
        return SynchroLedOn(s.CycleLed) && SynchroValue(s.CyclePositionFader) == 1.0f;
    }
    if (mode == 2) {
        Write1(*duration->EVT, SynchroValue(s.BarDurationFader));
        return SynchroLedOn(s.CycleLed);
    }
    // Also catches an index of -1, which would otherwise read before the table.
    if (mode < 3 || mode - 3 >= int32_t(std::size(ClockDivisions))) return false;
    float f = ClockDivisions[mode - 3];
    // f is a rate, so dividing it by 1.5 makes the note half as long again. With CalculatedDelayms
    // at 125 a beat lasts 500 ms, an 8th (f = 2) 250 ms and a dotted 8th 375 ms.
    if (Dotted->EVT->GetValue() == 1.0f) f /= 1.5f;
    Write1(*duration->EVT, static_cast<float>(4.0 * s.CalculatedDelayms / f));
    return s.GetClock(0, f);
}

// The member tick keeps BlockTick's raw answer, so it can be true in a block where the density or
// a trigger still at 1 held the output back.
void TpgSynchro_Clock::Process() {
    tick = false;
    TEVT& trig = *Trigger->EVT;
    if (OnOff && OnOff->EVT->GetValue() == 0.0f) {
        trig.SetNULL();
        // Makes interval mode tick in the first block after the clock is switched on again.
        oldOnOff = 0;
        return;
    }
    tick = BlockTick();
    // A trigger still at 1 from the block before takes the other branch and falls to 0, and a tick
    // arriving there is dropped. With an interval of 0 the outlet therefore alternates 1, 0, 1, 0.
    if (tick && trig.GetValue() == 0.0f) {
        const float d = density->EVT->GetValue();
        // At a density of 0.25 a draw of 0.2 passes and one of 0.3 is dropped. From 1 up, no
        // number is drawn.
        if (d < 1 && !(RandomFloat() < d)) {
            // A trigger event with a negative Flen is left as it is instead of being set to 0; the
            // quiet branch below does the same.
            if (trig.Flen >= 0) Write1(trig, 0);
            return;
        }
        Write1(trig, 1);
        Trigger->Flash();
        // Flips only when a trigger really goes out, so ticks dropped by the density do not move
        // the toggle.
        toggleState = (toggleState + 1) % 2;
        Write1(*ToggleOut->EVT, static_cast<float>(toggleState));
    } else if (trig.Flen >= 0) {
        Write1(trig, 0);
    }
}

namespace {

// Works from its own tempo inlet; the patch's synchro only supplies the number of beats in a cycle
// or a bar.
class TpgSynchro_Tempo_to_delay : public TuModule {
  public:
    using TuModule::TuModule;

    void CreateControls() override {
        SetBackColor(Palette(clDataModuleColor));
        tempo = TuFader::CreateFloatValue<TuOpFader>(this, "tempo", 0, 0, "bpm", "%.2f");
        registerControlNoCallBack(tempo, true, false, true);
        tempo->SetMinMax(0, 10000);
        tempo->EVT->MinMaxNoLimit = LongBoolTrue;
        tempo->SetValueNoCallBack(120);
        tempo->DefaultValue = 120;
        tempo->CallBackID = -1;
        // The entries match the factors table in Process one for one. The first three differ from
        // the clock's list, but index 3 is a beat in both.
        synchro = TuListBox::CreateComboBox(
            this, "synchro", 0, 0, "cycle,bar,2 beats,beat,8th,triplet,16th,24th,32th,48th,64th,128th");
        registerControlNoCallBack(synchro, true, false, true);
        synchro->CallBackID = -1;
        synchro->setItemIndex(3);
        Dotted = TuSwitch::CreateRightLed<TuOpSwitch>(this, "dotted", 0, 0);
        registerControlNoCallBack(Dotted, true, false, true);
        Dotted->CallBackID = -1;
        delay = ValueBox(*this, "delay", false, true, 0, 100000, 500, "%.2f", "ms");
        SetSeparator(delay, true, "");
    }

    void Process() override {
        const TSynchroRef sync = GetSynchro(*this);
        // The tempo inlet is unclamped, so zero and negative values are raised to a tiny positive
        // tempo before the conversion.
        const float t = std::max(tempo->EVT->GetValue(), 1e-7f);
        double beat = 4.0 * TempoToDelayms(t);
        if (Dotted->EVT->GetValue() == 1.0f) beat *= 1.5;
        // Length of each list entry in beats. At 500 ms a beat, a 16th gives 125 ms and "2 beats"
        // 1000 ms. The first two zeros are replaced below by values from the synchro.
        static constexpr double factors[] = {0,       0,       2,       1,        1.0 / 2,  1.0 / 3,
                                             1.0 / 4, 1.0 / 6, 1.0 / 8, 1.0 / 12, 1.0 / 16, 1.0 / 32};
        const int32_t i = synchro->getItemIndex();
        // With no valid selection the delay keeps its last value.
        if (i < 0 || i >= int32_t(std::size(factors))) return;
        double f = factors[i];
        // A cycle of 16 beats at 500 ms gives 8000 ms. Without a synchro, cycle and bar give a
        // delay of 0.
        if (i == 0) f = sync ? SynchroValue(sync->nbBeatPerCycleFader) : 0;
        if (i == 1) f = sync ? SynchroValue(sync->BarLengthFader) : 0;
        Write1(*delay->EVT, static_cast<float>(beat * f));
    }

    TuFader *tempo = nullptr, *delay = nullptr;
    TuListBox* synchro = nullptr;
    TuSwitch* Dotted = nullptr;
};

// Lets one trigger in every Divider through, beginning with the first after a restart. With a
// divider of 4 the count starts at 3, so triggers 1, 5, 9 and so on pass.
class TpgSynchro_Clock_Divider : public TuModule {
  public:
    using TuModule::TuModule;

    void CreateControls() override {
        SetBackColor(Palette(clDataModuleColor));
        CreateOnOff();
        SetTerm(OnOff, true, false, true);
        input = TuSwitch::CreateTriggerLed<TuOpSwitch>(this, "trigger in", 0, 0);
        registerControlNoCallBack(input, true, false, true);
        input->DontNeedSave = LongBoolTrue;
        SetSeparator(input, true, "");
        output = TuSwitch::CreateTriggerLed<TuOpSwitch>(this, "trigger out", 0, 0);
        registerControlNoCallBack(output, false, true, true);
        output->DontNeedSave = LongBoolTrue;
        Divider = TuFader::CreateIntValue<TuOpFader>(this, "divider", 0, 0, "");
        registerControlNoCallBack(Divider, true, false, true);
        Divider->SetMinMax(1, 512);
        Divider->LogScale = lsLog;
        Divider->SetValueNoCallBack(2);
        Divider->DefaultValue = 2;
        SetSeparator(Divider, true, "");
        reset = TuButton::CreateButton<TuOpButton>(this, "restart", 0, 0, false);
        registerControlNoCallBack(reset, true, false, true);
        reset->DontNeedSave = LongBoolTrue;
        // Reads the divider's value, so it has to come after Divider is created and set.
        current = Restarted();
    }

    // One short of a full count, so that the next trigger completes it. The lower bound covers a
    // divider of 0 or less.
    int32_t Restarted() const { return std::max(DividerValue() - 1, 0); }
    // A value that cannot be rounded gives 0, which Process takes as "no output". The clamp keeps
    // the conversion to 32 bits in range.
    int32_t DividerValue() const {
        int64_t d = 0;
        if (!RoundToInt64(Divider->EVT->GetValue(), d)) return 0;
        return static_cast<int32_t>(std::clamp<int64_t>(d, -1000000, 1000000));
    }

    void Process() override {
        // A newly activated patch starts a fresh count, so its first trigger passes.
        if (TuModuleOwner* p = Patch(); p && p->PatchJustActivated()) current = Restarted();
        TEVT& out = *output->EVT;
        TEVT& in = *input->EVT;
        if (OnOff && OnOff->EVT->GetValue() == 0.0f) {
            // Switched off, the module hands the input value straight on; the count stands still
            // and the input is not cleared.
            Write1(out, in.GetValue());
            return;
        }
        // Cleared on each run while switched on, so an output trigger lasts a single run.
        Write1(out, 0);
        // Done before the input is looked at, so a trigger arriving together with a restart
        // passes.
        if (reset->EVT->GetValue() == 1.0f) current = Restarted();
        const int32_t d = DividerValue();
        if (in.GetValue() == 1.0f && d != 0) {
            ++current;
            input->Flash();
            // The remainder also copes with a divider changed in mid-count: at a count of 5, going
            // from 8 to 3 fires on the next trigger, since 6 is a multiple of 3.
            if (current % d == 0) {
                current = 0;
                out.Pvalue[0] = 1;
                output->Flash();
            }
            // Consumes the trigger; a 1 left standing in the inlet would be counted again on the
            // next run.
            Write1(in, 0);
        }
    }

    TuSwitch *input = nullptr, *output = nullptr;
    TuFader* Divider = nullptr;
    TuButton* reset = nullptr;
    int32_t current = 0;
};

class TpgSynchro_Idle_Clock : public TuModule {
  public:
    using TuModule::TuModule;

    void CreateControls() override {
        SetBackColor(Palette(clDataModuleColor));
        CreateOnOff();
        SetTerm(OnOff, true, false, true);
        Trigger = TuSwitch::CreateTriggerLed<TuOpSwitch>(this, "trigger", 0, 0);
        registerControlNoCallBack(Trigger, false, true, true);
        Divider = TuFader::CreateIntValue<TuOpFader>(this, "divider", 0, 0, "");
        // Registered with its callback, unlike the trigger, because currentMax is worked out when
        // the divider changes and not in Process.
        registerControl(Divider, true, false, false);
        Divider->SetMinMax(1, 1024);
        Divider->LogScale = lsLog;
        Divider->SetValueNoCallBack(1);
        Divider->DefaultValue = 1;
        // The value was set without a callback, so the count and the shown period are brought in
        // line with it here.
        currentMax = 1;
        ShowPeriod();
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        // Calls with other ids, or while Divider is still null, go to the base class.
        if (WParam >= 0 && WParam < 15 && Divider) {
            const int32_t d = std::max(1, Divider->EVT->GetIntegerValue());
            // The spread is a fifth of the divider, rounded: 10 gives 2, so currentMax becomes 10
            // plus Random(2). Dividers of 1 and 2 round to 0 and stay exact. The draw is made once
            // per callback and then holds, so the ticks in between are evenly spaced.
            const int32_t spread = static_cast<int32_t>(std::nearbyint(0.2 * d));
            currentMax = d + (spread > 0 ? Random(spread) : 0);
            ShowPeriod();
            return;
        }
        TuModule::CallBack(Sender, Msg, WParam, LParam);
    }

    void Process() override {
        TEVT& t = *Trigger->EVT;
        // Comes before the tests, so a trigger lasts one run and also falls when the clock is
        // switched off. The count is kept meanwhile and goes on from there.
        Write1(t, 0);
        if (OnOff && OnOff->EVT->GetValue() == 0.0f) return;
        if (!needCptRefresh()) return;
        // With currentMax at 1 each refresh turn fires, with 3 every third one. The >= also covers
        // a limit lowered below the present count, which then fires on the next turn.
        if (++current >= currentMax) {
            t.Pvalue[0] = 1;
            Trigger->Flash();
            current = 0;
        }
    }

    TuSwitch* Trigger = nullptr;
    TuFader* Divider = nullptr;
    int32_t currentMax = 1, current = 0;

  private:
    // Shows the period in use, random part included: 12 turns of 50 ms read "(600.0 ms)".
    void ShowPeriod() {
        char s[64];
        std::snprintf(s, sizeof s, "(%.1f ms)",
                      double(currentMax) * RefreshSpeedIndexToMs(TarvoSettings.RefreshSpeed));
        Divider->SetSymbol(s);
    }
};

} // namespace

// The last three classes are local to this file, so the rest of the program reaches them through
// the entries appended here.
void ClockKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgSynchro_Clock>(Out, {360, "TpgSynchro_Clock", "Clock", "Generators"});
    AddKind<TpgSynchro_Tempo_to_delay>(Out, {469, "TpgSynchro_Tempo_to_delay", "Tempo to Delay", "Generators"});
    AddKind<TpgSynchro_Clock_Divider>(Out, {449, "TpgSynchro_Clock_Divider", "Clock Divider", "Generators"});
    AddKind<TpgSynchro_Idle_Clock>(Out, {890, "TpgSynchro_Idle_Clock", "Idle Clock", "Generators"});
}

} // namespace tarvo
