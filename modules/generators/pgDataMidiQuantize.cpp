// The quantize modules: a value, a trigger or the MIDI messages received wait
// for the next tick of the clock they derive from. The MIDI module's waiting
// list is bounded by a setting (the oldest messages dropped and counted), so a
// clock that never ticks cannot grow it without end; its storage is reserved
// when the bound changes, not per message.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "controls/standard/uListbox.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "modules/generators/pgClock.h"
#include "modules/generators/pgSyncedGenerators.h"

namespace tarvo {

namespace {

// The largest bound the setting takes.
constexpr int32_t QuantizeMaxWaitingLimit = 1 << 20;

// The clock's controls as the quantize modules show them.
void QuantizeTheClock(TpgSynchro_Clock& M) {
    // The clock's controls must exist before the lines below, which reach them through the
    // pointers this call fills.
    M.CreateClockControls();
    M.Synchro->SetCaption("quantize");
    M.SetTerm(M.Trigger, false, true, false);
    M.SetTerm(M.density, true, false, false);
    M.SetTerm(M.ToggleOut, false, true, false);
}

// In alone decides the direction: true gives an inlet, false an outlet. CallBackID is set after
// the registration, so that -1 is the value that stays.
TuFader* FloatTerminal(TuModule& M, const std::string& Capt, bool In) {
    TuFader* f = TuFader::CreateFloatValue<TuOpFader>(&M, Capt, 0, 0, "", "%g");
    f->EVT->MinMaxNoLimit = LongBoolTrue;
    M.registerControlNoCallBack(f, In, !In, true);
    f->CallBackID = -1;
    return f;
}

TuSwitch* TriggerTerminal(TuModule& M, const std::string& Capt, bool In) {
    TuSwitch* s = TuSwitch::CreateTriggerLed<TuOpSwitch>(&M, Capt, 0, 0);
    M.registerControlNoCallBack(s, In, !In, true);
    s->DontNeedSave = LongBoolTrue;
    s->CallBackID = -1;
    return s;
}

// Switched off, "in" is copied to "out" in every block. Switched on, the copy is made on a tick
// only, and between two ticks "out" keeps the value of the last one because nothing writes to it.
class TpgSynchro_Quantize_Data : public TpgSynchro_Clock {
  public:
    using TpgSynchro_Clock::TpgSynchro_Clock;
    void CreateControls() override {
        SetBackColor(Palette(clDataModuleColor));
        CreateOnOff();
        SetTerm(OnOff, true, false, true);
        SetSeparator(OnOff, true, "properties");
        InPut = FloatTerminal(*this, "in", true);
        SetSeparator(InPut, true, "");
        OutPut = FloatTerminal(*this, "out", false);
        QuantizeTheClock(*this);
        SetBackColor(Palette(clDataModuleColor));
    }
    void Process() override {
        if (OnOff->EVT->GetValue() != 0) {
            // The clock's own step sets tick, so it has to run before tick is read.
            TpgSynchro_Clock::Process();
            if (!tick) return;
        }
        InPut->EVT->copyto(*OutPut->EVT);
    }
    TuFader *InPut = nullptr, *OutPut = nullptr;
};

// A trigger received is remembered in Armed until the next tick, then sent once. Several triggers
// before the same tick therefore come out as one.
class TpgSynchro_Quantize_Trigger : public TpgSynchro_Clock {
  public:
    using TpgSynchro_Clock::TpgSynchro_Clock;
    void CreateControls() override {
        SetBackColor(Palette(clDataModuleColor));
        CreateOnOff();
        SetTerm(OnOff, true, false, true);
        SetSeparator(OnOff, true, "properties");
        InPut = TriggerTerminal(*this, "in", true);
        SetSeparator(InPut, true, "");
        OutPut = TriggerTerminal(*this, "out", false);
        QuantizeTheClock(*this);
        SetBackColor(Palette(clDataModuleColor));
    }
    void Process() override {
        TEVT& in = *InPut->EVT;
        TEVT& out = *OutPut->EVT;
        if (OnOff->EVT->GetValue() == 0) {
            in.copyto(out);
            return;
        }
        // Lowered at the start of the block, so that a trigger sent on a tick lasts one block.
        Write1(out, 0);
        if (in.Flen > 0 && in.Pvalue[0] == 1) {
            Armed = true;
            // The inlet is lowered once it is taken, or the same trigger would arm the module
            // again in the next block.
            Write1(in, 0);
            InPut->Flash();
        }
        // With nothing waiting the clock's step is skipped and tick keeps its older value, which
        // is not read here. A trigger that arrives in the very block of a tick passes this test
        // and leaves in that block.
        if (!Armed) return;
        TpgSynchro_Clock::Process();
        if (tick) {
            out.Pvalue[0] = 1;
            OutPut->Flash();
            Armed = false;
        }
    }
    TuSwitch *InPut = nullptr, *OutPut = nullptr;
    bool Armed = false;
};

// Messages pile up in MIDITmp, one 32-bit word each, and leave together in one block on a tick, in
// the order they came.
class TpgSynchro_Quantize_MIDI : public TpgSynchro_Clock {
  public:
    using TpgSynchro_Clock::TpgSynchro_Clock;
    void CreateControls() override {
        InPut = TuFader::CreateMIDIFader<TuOpFader>(this, "midi in", 0, 0);
        InPut->SetFlowType(MIDI);
        registerControlNoCallBack(InPut, true, false, true);
        InPut->CallBackID = -1;
        OutPut = TuFader::CreateMIDIFader<TuOpFader>(this, "midi out", 0, 0);
        OutPut->SetFlowType(MIDI);
        registerControlNoCallBack(OutPut, false, true, true);
        OutPut->CallBackID = -1;
        CreateOnOff();
        SetTerm(OnOff, true, false, true);
        SetSeparator(OnOff, true, "properties");
        QuantizeTheClock(*this);
        SetBackColor(Palette(clDataModuleColor));
        // Room for the whole bound is taken here, so that the block step need not allocate while
        // the bound stays the same.
        MIDITmp.reserve(size_t(MaxWaiting));
    }
    // The line edits MaxWaiting itself, and Append reads it afresh in every block, so a new bound
    // holds from the next block on.
    void CreateSettings() override {
        TpgSynchro_Clock::CreateSettings();
        AddLineIntegerValue(0, &MaxWaiting, "max waiting messages", 1, QuantizeMaxWaitingLimit, "", 4096);
    }
    void Process() override {
        TEVT& in = *InPut->EVT;
        TEVT& out = *OutPut->EVT;
        if (OnOff->EVT->GetValue() == 0) {
            in.copyto(out);
            return;
        }
        // Before the clock's step, so that messages received in the block of a tick leave with
        // that tick and not with the next.
        Append(in);
        TpgSynchro_Clock::Process();
        if (!tick) {
            // An empty outlet between ticks; otherwise the messages of the last tick would stand
            // there to be read again.
            out.setLen(0);
            return;
        }
        out.setLen(int32_t(MIDITmp.size()));
        // The test keeps the pointer of an empty list, which may be null, away from memcpy.
        if (!MIDITmp.empty()) std::memcpy(out.PCardinalvalue, MIDITmp.data(), MIDITmp.size() * 4);
        MIDITmp.clear();
        // Both counts only grow, and their difference is what was lost since the last report: with
        // Dropped at 10 and Reported at 4, the message says 6. Reports are made on a tick, so at
        // most one for each.
        if (Dropped > Reported) {
            TraceErrorModule("quantize list full",
                             std::to_string(Dropped - Reported) + " oldest waiting messages dropped");
            Reported = Dropped;
        }
    }

    // The messages waiting for the next quantize point, oldest first.
    std::vector<uint32_t> MIDITmp;
    // How many waiting messages were dropped since the module was made.
    int64_t Dropped = 0;
    int32_t MaxWaiting = 4096;
    TuFader *InPut = nullptr, *OutPut = nullptr;

  private:
    // Keeps the newest messages within the bound. With a bound of 4096, 4000 waiting and 200
    // received, 104 of the oldest go and 4096 remain. With 10 waiting and 5000 received, the first
    // 904 of the block are passed over, then the 10 waiting are dropped, and Dropped grows by 914.
    void Append(const TEVT& in) {
        const size_t bound = size_t(std::clamp(MaxWaiting, 1, QuantizeMaxWaitingLimit));
        if (MIDITmp.capacity() < bound) MIDITmp.reserve(bound); // only after the bound grew
        const int32_t n = std::max(0, in.Flen);
        // Of this block's messages only the newest bound can stay.
        const size_t take = std::min(size_t(n), bound);
        const uint32_t* src = in.PCardinalvalue + (size_t(n) - take);
        Dropped += int64_t(size_t(n) - take);
        if (MIDITmp.size() + take > bound) {
            const size_t drop = MIDITmp.size() + take - bound;
            // Erased before the insertion, so that the list never exceeds the bound and the
            // reserved storage is enough. As take is at most bound, drop is never more than the
            // messages waiting.
            MIDITmp.erase(MIDITmp.begin(), MIDITmp.begin() + std::ptrdiff_t(drop));
            Dropped += int64_t(drop);
        }
        MIDITmp.insert(MIDITmp.end(), src, src + take);
    }
    // The value of Dropped at the last report.
    int64_t Reported = 0;
};

} // namespace

void QuantizeKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgSynchro_Quantize_Data>(Out, {365, "TpgSynchro_Quantize_Data", "Quantize Data", "Generators"});
    AddKind<TpgSynchro_Quantize_Trigger>(Out, {366, "TpgSynchro_Quantize_Trigger", "Quantize Trigger", "Generators"});
    AddKind<TpgSynchro_Quantize_MIDI>(Out, {367, "TpgSynchro_Quantize_MIDI", "Quantize MIDI", "Generators"});
}

} // namespace tarvo
