// Data and MIDI delays: each block's input event is stored whole, as raw
// 32-bit words, in a ring of 1001 slots and read back a whole number of
// blocks later (at most 1000). The ring belongs to the patch thread; "clear"
// only raises a flag that the next block acts on.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/uEngineFormat.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "modules/utility/pgUtility.h"

namespace tarvo {

namespace {

// One slot more than the longest delay, so that a write 1000 blocks ahead never lands on the slot
// being read. With readpos 5 it goes to (1000 + 5) % 1001 = 4, the slot the read position reaches
// last.
inline constexpr int32_t DelaySlots = 1001;

class TpgData_Delay : public TuModule {
  public:
    using TuModule::TuModule;
    static constexpr intptr_t idClear = 0xDE1A01;

    void CreateControls() override {
        CreateBypass(false);
        DataIn = TuFader::CreateFloatValue<TuOpFader>(this, "in", 0, 0, "", "%g");
        DataIn->EVT->MinMaxNoLimit = LongBoolTrue;
        DataIn->AllowZeroLenAsInput = LongBoolTrue;
        // The inlet starts with no event, so nothing is stored until something arrives.
        DataIn->EVT->setLen(0);
        registerControl(DataIn, true, false, true);
        SetSeparator(DataIn, true, "");
        RemoveCallBacks(DataIn);
        DataOut = TuFader::CreateFloatValue<TuOpFader>(this, "out", 0, 0, "", "%g");
        DataOut->EVT->MinMaxNoLimit = LongBoolTrue;
        DataOut->SetEditEnabled(false);
        registerControl(DataOut, false, true, true);
        RemoveCallBacks(DataOut);
        Delay = TuFader::CreateFloatSlider<TuOpFader>(this, "delay", 0, 0, "ms", "%.2f");
        Delay->LogScale = lsLog;
        SetDelayRange();
        Delay->SetValue(100, false);
        Delay->DefaultValue = 100;
        registerControl(Delay, true, false, true);
        SetSeparator(Delay, true, "");
        RemoveCallBacks(Delay);
        clearBuff = TuButton::CreateButton<TuOpButton>(this, "clear", 0, 0, false);
        clearBuff->SetFlowType(TRIGGER);
        registerControl(clearBuff, true, false, false);
        SetSeparator(clearBuff, true, "");
        clearBuff->CallBackID = idClear;
        SetDirectCallBack(*this, clearBuff);
        SetBackColor(Palette(clDataModuleColor));
    }

    void SetBlocSize(int32_t ASize) override {
        TuModule::SetBlocSize(ASize);
        // The range is 1000 blocks long, so it changes with the block duration. The test covers a
        // call made before CreateControls has made the fader.
        if (Delay) SetDelayRange();
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam == idClear && LParam == 0)
            NeedClearBuffer.store(true);
        else
            TuModule::CallBack(Sender, Msg, WParam, LParam);
    }

    void Process() override {
        TEVT& in = *DataIn->EVT;
        TEVT& out = *DataOut->EVT;
        // Bypass returns before the read position moves, so the ring stands still: waiting events
        // and a pending clear are kept until bypass ends.
        if (Bypass && Bypass->EVT->GetValue() != 0) {
            in.copyto(out);
            return;
        }
        readpos = (readpos + 1) % DelaySlots;
        // The exchange reads and lowers the flag in one step, so a press arriving just after it is
        // kept for the next block. Clearing comes before Store, so this block's own input
        // survives.
        if (NeedClearBuffer.exchange(false))
            for (TSlot& s : Data)
                s.Count = 0;
        // With a delay of 0 both positions are the same slot, and the event passes in the same
        // block only because Store runs before the read.
        writepos = (Blocks() + readpos) % DelaySlots;
        Store(Data[size_t(writepos)], in);
        TSlot& r = Data[size_t(readpos)];
        out.setLen(r.Count);
        // The outlet's length is set first so that it has room for the words copied here.
        if (r.Count > 0) std::memcpy(out.PCardinalvalue, r.Words.data(), size_t(r.Count) * 4);
        // A slot must be empty once read: when the delay grows, some slots are skipped by the
        // writer. Going from 10 to 12 blocks leaves two unwritten, and they would otherwise repeat
        // old events one round later.
        r.Count = 0;
        // The consumed event is removed, or the next block would store it again.
        in.setLen(0);
    }

    TuFader *DataIn = nullptr, *DataOut = nullptr, *Delay = nullptr;
    TuButton* clearBuff = nullptr;

  private:
    struct TSlot {
        // Count is the valid length; Words may be longer, as it keeps the size of the largest
        // event the slot has held.
        int32_t Count = 0;
        std::vector<uint32_t> Words;
    };
    // The block duration in ms: the setup's, else (before the setup set it)
    // the engine format's.
    static float BlockMs() {
        const float d = TarvoSettings.BlocDurationMs;
        if (d > 0) return d;
        const TEngineFormat f = GetEngineFormat();
        // For example, 256 frames at 48000 Hz last 5.33 ms. Without a sample rate the result is 0,
        // which Blocks turns into no delay.
        return f.SampleRate > 0 ? float(f.BLOCF * 1000.0 / f.SampleRate) : 0.0f;
    }
    void SetDelayRange() { Delay->SetMinMax(0, 1000 * BlockMs()); }
    // The delay in whole blocks, 0 to 1000 (a value from a wire may lie
    // outside the fader's range).
    int32_t Blocks() const {
        const float dur = BlockMs();
        const float ms = Delay->EVT->GetValue();
        // Written as negated comparisons so that NaN also gives 0.
        if (!(dur > 0) || !(ms > 0)) return 0;
        // Part blocks are dropped: 100 ms at 5.33 ms a block is 18.75, so 18 blocks. The limit is
        // applied before the conversion, so a huge value cannot overflow the integer.
        return int32_t(std::min(1000.0f, std::trunc(ms / dur)));
    }
    static void Store(TSlot& s, const TEVT& in) {
        s.Count = std::max(0, in.Flen);
        if (s.Count == 0) return;
        // The slot only grows, so memory is allocated just when it meets an event longer than any
        // before.
        if (s.Words.size() < size_t(s.Count)) s.Words.resize(size_t(s.Count));
        std::memcpy(s.Words.data(), in.PCardinalvalue, size_t(s.Count) * 4);
    }

    int32_t writepos = 0, readpos = 0;
    std::atomic<bool> NeedClearBuffer{false};
    std::array<TSlot, DelaySlots> Data;
};

// The ring copies raw words without looking at them, so MIDI needs no processing of its own; only
// flow type, colours and captions change.
class TpgMIDI_Delay : public TpgData_Delay {
  public:
    using TpgData_Delay::TpgData_Delay;
    void CreateControls() override {
        // Must come first: the code below uses the two faders it creates.
        TpgData_Delay::CreateControls();
        SetBackColor(Palette(clMIDIModuleColor));
        for (TuFader* f : {DataIn, DataOut}) {
            f->SetFlowType(MIDI);
            f->FaderColor = Palette(clVuMeterMIDI);
        }
        DataIn->SetCaption("midi in");
        DataOut->SetCaption("midi out");
    }
};

} // namespace

void DelayKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgData_Delay>(Out, {481, "TpgData_Delay", "Delay", "Data"});
    AddKind<TpgMIDI_Delay>(Out, {482, "TpgMIDI_Delay", "Delay", "MIDI"});
}

} // namespace tarvo
