// The MIDI routing modules: the filter passes the messages of one channel and
// one kind and shows the fields of what passed; the multi-filter passes the
// messages of one kind whose first data byte is one of its numbers and gives
// their second data bytes as values; the split sends notes and controllers
// to one zone by key or controller number and everything else to all zones.
#include <algorithm>
#include <cmath>

#include "controls/standard/uListbox.h"
#include "core/model/uColors.h"
#include "core/model/uMIDIText.h"
#include "modules/midi/pgMIDIOperators.h"

namespace tarvo {

namespace {

// Given to the 0..1 range switch of the multi-filter and compared with WParam in its CallBack,
// which is how that switch is told from other senders.
constexpr intptr_t RangeSwitchCallBackID = 4001;
// Upper limit for both the filters of the multi-filter and the zones of the split.
constexpr int32_t MaxZones = 32;
// Room for the messages of a block without growing on the block path.
constexpr int32_t MessagesPerBlock = 64;

// Only a value of exactly 1 counts as bypassed; a module without the switch is treated as active.
bool IsBypassed(const TuSwitch* Bypass) {
    return Bypass && Bypass->EVT->GetValue() == 1.0f;
}

// The message names of the table, in table order, as list items.
std::string MessageNames() {
    std::string s;
    // Item i is table entry i. The multi-filter uses its list index directly as a table index,
    // while the filter puts two items of its own in front and subtracts 2.
    for (int32_t i = 0; i < MidiMessageCount; ++i)
        s += (i ? "," : "") + std::string(MidiMessageEntry(i).name);
    return s;
}

// Out is emptied before In is read, so the two must be different events.
void CopyMIDI(const TEVT& In, TEVT& Out) {
    Out.setLen(0);
    for (int32_t i = 0; i < In.Flen; ++i)
        Out.ConcatMIDI(*In.GetMIDIArrayValue(i));
}

// The common shape: the module colour, the bypass switch and terminal
// helpers that take the control out of the callbacks.
class TpgMIDIRouting : public TuModule {
  public:
    using TuModule::TuModule;

  protected:
    // Each CreateControls calls this before making its own controls; the Bypass it creates is what
    // Process tests first.
    void CreateRoutingBase() {
        SetBackColor(Palette(clMIDIModuleColor));
        CreateBypass(false);
        SetTerm(Bypass, true, true, false);
    }
    // The id of -1 keeps the control from matching RangeSwitchCallBackID.
    static void NoCallBack(TuControlBase* C) {
        RemoveCallBacks(C);
        C->CallBackID = -1;
    }
    // In picks the direction: true makes an inlet, false an outlet. Saved replaces the saved name
    // when the caption should not serve, as with "midi in" stored as "in".
    TuFader* MIDIValue(const std::string& Capt, bool In, const std::string& Saved = "") {
        TuFader* f = TuFader::CreateMIDIFader<TuOpFader>(this, Capt, 0, 0);
        if (!Saved.empty()) f->SavedName = Saved;
        registerControlNoCallBack(f, In, !In, true);
        NoCallBack(f);
        f->EVT->setMaxLen(MessagesPerBlock);
        return f;
    }
    TuListBox* Combo(const std::string& Capt, const std::string& Items, int32_t Index) {
        TuListBox* l = TuListBox::CreateComboBox(this, Capt, 0, 0, Items);
        registerControlNoCallBack(l, true, false, true);
        NoCallBack(l);
        l->setItemIndex(Index);
        return l;
    }
    TuSwitch* Trigger(const std::string& Capt, const std::string& Saved = "") {
        TuSwitch* s = TuSwitch::CreateTriggerLed<TuOpSwitch>(this, Capt, 0, 0);
        if (!Saved.empty()) s->SavedName = Saved;
        registerControlNoCallBack(s, false, true, true);
        NoCallBack(s);
        return s;
    }
    // A 0..127 slider that can be set through its inlet; Out gives it an outlet as well. Since an
    // inlet can deliver fractions, the multi-filter rounds what it reads.
    TuFader* Slider(const std::string& Capt, bool Out, float Value) {
        TuFader* f = TuFader::CreateIntSlider<TuOpFader>(this, Capt, 0, 0, "");
        registerControlNoCallBack(f, true, Out, true);
        NoCallBack(f);
        f->SetMinMax(0, 127);
        f->SetValue(Value, false);
        return f;
    }
    // Sets the trigger to 1 and flashes it. Nothing here takes it back to 0: Process clears the
    // triggers at its start, so a 1 tells that something arrived in the current block.
    static void Fire(TuSwitch* S) {
        S->EVT->Pvalue[0] = 1;
        S->Flash();
    }
    // A list without a selection is moved to its first item, so callers get an index they can use
    // in the message table. This changes the list itself, not just the result.
    static int32_t Selected(TuListBox* L) {
        if (L->getItemIndex() < 0) L->setItemIndex(0);
        return L->getItemIndex();
    }
};

// Sorts each incoming message to the pass or the reject outlet, in arrival order, and then copies
// the passed ones into four parallel value fields.
class TpgMIDI_Filter : public TpgMIDIRouting {
  public:
    using TpgMIDIRouting::TpgMIDIRouting;
    void CreateControls() override {
        CreateRoutingBase();
        midiin = MIDIValue("midi in", true);
        SetSeparator(midiin, true, "");
        midiOutPass = MIDIValue("midi out", false);
        midiOutReject = MIDIValue("out reject", false);
        std::string channels = "no filter";
        for (int c = 1; c <= 16; ++c)
            channels += ",chan " + std::to_string(c);
        Channelfilter = Combo("chan filter", channels, 0);
        // Passes depends on these two leading items: index 0 lets everything through, index 1 is
        // the fixed group, and the table starts at index 2.
        Filter = Combo("filter", "- no filter -,ON-OFF-BEND," + MessageNames(), 0);
        SetSeparator(Filter, true, "");
        midich = Field("channel", "chan");
        midimsg = Field("msg", "");
        MIDIdata1 = Field("data 1", "code1");
        MIDIdata2 = Field("data 2", "code2");
        PassTrigger = Trigger("pass trigger", "pass");
        RejectTrigger = Trigger("reject trigger", "reject");
    }

    // Both tests must hold: channel first, then kind. With "chan 3" and list index 5 chosen, a
    // message passes when its Channel is 3 and its Msg equals the status of table entry 3 (5 - 2).
    // Msg holds the status without the channel, which is why it can be compared directly.
    bool Passes(const TMIDI& m) {
        const int32_t c = Selected(Channelfilter), f = Selected(Filter);
        if (c != 0 && m.Channel != c) return false;
        // Beyond note on, note off and pitch bend, the group also lets through key pressure (0xA0)
        // and channel pressure (0xD0).
        if (f == 1) return m.Msg == 0x90 || m.Msg == 0x80 || m.Msg == 0xA0 || m.Msg == 0xD0 || m.Msg == 0xE0;
        if (f >= 2) return m.Msg == MidiMessageEntry(f - 2).status;
        return true;
    }

    void Process() override {
        TEVT& in = *midiin->EVT;
        // Bypass returns before either list is looked at, so all messages go to the pass outlet
        // whatever the filters say.
        if (IsBypassed(Bypass)) {
            CopyMIDI(in, *midiOutPass->EVT);
            return;
        }
        TEVT &pass = *midiOutPass->EVT, &reject = *midiOutReject->EVT;
        // ConcatMIDI appends, so both outlets must start empty or the messages of the previous
        // block would be sent again.
        pass.setLen(0);
        reject.setLen(0);
        PassTrigger->EVT->Pvalue[0] = 0;
        RejectTrigger->EVT->Pvalue[0] = 0;
        for (int32_t i = 0; i < in.Flen; ++i) {
            const TMIDI m = *in.GetMIDIArrayValue(i);
            (Passes(m) ? pass : reject).ConcatMIDI(m);
        }
        // The fields keep what passed last when nothing passes.
        if (pass.Flen > 0) {
            // The four fields get the same length, so index i describes the same message in each.
            // Three passed notes give three channels, three statuses, three first and three second
            // data bytes.
            for (TuFader* f : {midich, midimsg, MIDIdata1, MIDIdata2})
                f->EVT->setLen(pass.Flen);
            for (int32_t i = 0; i < pass.Flen; ++i) {
                const TMIDI m = *pass.GetMIDIArrayValue(i);
                midich->EVT->Pvalue[i] = m.Channel;
                midimsg->EVT->Pvalue[i] = m.Msg;
                MIDIdata1->EVT->Pvalue[i] = m.Data1;
                MIDIdata2->EVT->Pvalue[i] = m.Data2;
            }
            Fire(PassTrigger);
        }
        // Tested apart from the pass trigger: a block holding both passed and rejected messages
        // fires both.
        if (reject.Flen > 0) Fire(RejectTrigger);
    }

    TuFader *midiin = nullptr, *midiOutReject = nullptr, *midiOutPass = nullptr;
    TuListBox *Filter = nullptr, *Channelfilter = nullptr;
    TuFader *midimsg = nullptr, *midich = nullptr, *MIDIdata1 = nullptr, *MIDIdata2 = nullptr;
    TuSwitch *RejectTrigger = nullptr, *PassTrigger = nullptr;

  private:
    // A read-only 0..127 value outlet with room for one value per message, since Process writes a
    // whole block of them at once.
    TuFader* Field(const std::string& Capt, const std::string& Saved) {
        TuFader* f = TuFader::CreateIntValue<TuOpFader>(this, Capt, 0, 0, "");
        if (!Saved.empty()) f->SavedName = Saved;
        registerControlNoCallBack(f, false, true, true);
        NoCallBack(f);
        f->SetMinMax(0, 127);
        f->SetValue(0, false);
        f->SetEditEnabled(false);
        f->EVT->setMaxLen(MessagesPerBlock);
        return f;
    }
};

// Each of the nbFilters filters owns one slider, one value outlet, one trigger and one slot in
// both arrays, all found by the same index. The vectors and arrays must therefore keep equal
// lengths.
class TpgMIDI_Filter_Multi : public TpgMIDIRouting {
  public:
    using TpgMIDIRouting::TpgMIDIRouting;
    // Sets up the question whose answer CreateControls reads from QueryIdx1.
    void onQuery() override {
        SetCaption("MIDI Multi Filter");
        QueryLabel1 = "Num of filters";
        QueryDefaultValue1 = 2;
        QueryMinValue1 = 1;
        QueryMaxValue1 = MaxZones;
    }
    void CreateControls() override {
        // A negative QueryIdx1 stands for no answer and gives 2 filters; 0 becomes 1 and 40
        // becomes 32. This has to come before the ArrayOut calls, which size their arrays by
        // nbFilters.
        nbFilters = std::clamp(QueryIdx1 < 0 ? 2 : QueryIdx1, 1, MaxZones);
        // A rebuild runs this again: the lists hold only the controls made now.
        Filters.clear();
        CCValues.clear();
        PassLed.clear();
        CreateRoutingBase();
        midiin = MIDIValue("midi in", true, "in");
        SetSeparator(midiin, true, "");
        midiOutPass = MIDIValue("out pass", false);
        midiOutReject = MIDIValue("out reject", false);
        Filter = Combo("filter", MessageNames(), 3);
        SetSeparator(Filter, true, "filters");
        for (int32_t i = 1; i <= nbFilters; ++i) {
            // Filter i starts on number i, so new filters begin with different numbers.
            Filters.push_back(Slider("filter num " + std::to_string(i), true, float(i)));
            if (i == 1) SetSeparator(Filters.back(), true, "");
        }
        arrayout = ArrayOut("array values out");
        SetSeparator(arrayout, true, "values");
        outIn01 = TuSwitch::CreateRightLed<TuOpSwitch>(this, "force out range in 0..1", 0, 0);
        registerControlDirectCallBack(outIn01, true, false, false);
        outIn01->CallBackID = RangeSwitchCallBackID;
        outIn01->SetValueNoCallBack(1);
        for (int32_t i = 1; i <= nbFilters; ++i) {
            TuFader* f = TuFader::CreateFloatSlider<TuOpFader>(this, "value out " + std::to_string(i), 0, 0,
                                                               "", "%.3f");
            registerControlNoCallBack(f, false, true, true);
            NoCallBack(f);
            f->SetMinMax(0, 127);
            CCValues.push_back(f);
        }
        arrayled = ArrayOut("array pass out");
        SetSeparator(arrayled, true, "triggers");
        for (int32_t i = 1; i <= nbFilters; ++i)
            PassLed.push_back(Trigger("pass " + std::to_string(i)));
    }

    // Switching the range only changes the limits of the value outlets; Process reads the switch
    // itself to scale the values. Other callbacks go on to TuModule.
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam == RangeSwitchCallBackID && LParam == 0) {
            const float hi = outIn01->EVT->GetValue() != 0 ? 1 : 127;
            for (TuFader* f : CCValues)
                f->SetMinMax(0, hi);
            return;
        }
        TuModule::CallBack(Sender, Msg, WParam, LParam);
    }

    void Process() override {
        TEVT& in = *midiin->EVT;
        TEVT &pass = *midiOutPass->EVT, &reject = *midiOutReject->EVT;
        // Emptied before the bypass test, so a bypassed block leaves nothing on the reject outlet.
        pass.setLen(0);
        reject.setLen(0);
        if (IsBypassed(Bypass)) {
            CopyMIDI(in, pass);
            return;
        }
        for (int32_t i = 0; i < nbFilters; ++i) {
            // Only the triggers and their array are cleared. The value outlets and arrayout keep
            // the last matched value until another message matches.
            PassLed[size_t(i)]->EVT->Pvalue[0] = 0;
            arrayled->EVT->Pvalue[i] = 0;
        }
        const uint8_t status = MidiMessageEntry(Selected(Filter)).status;
        const bool unit = outIn01->EVT->GetValue() != 0;
        for (int32_t k = 0; k < in.Flen; ++k) {
            const TMIDI m = *in.GetMIDIArrayValue(k);
            bool matched = false;
            for (int32_t i = 0; i < nbFilters; ++i) {
                // The slider is rounded before comparing, so 6.6 matches data byte 7. The loop
                // goes on after a match: filters set to the same number all report the message,
                // and each adds a copy to the pass outlet.
                if (m.Msg != status || m.Data1 != std::nearbyint(Filters[size_t(i)]->EVT->GetValue()))
                    continue;
                matched = true;
                pass.ConcatMIDI(m);
                // With the switch on, a second data byte of 64 gives 64 / 127, about 0.504; with
                // it off, 64. If several messages of a block match one filter, the last one's
                // value remains.
                const float v = unit ? m.Data2 / 127.0f : float(m.Data2);
                CCValues[size_t(i)]->EVT->Pvalue[0] = v;
                arrayout->EVT->Pvalue[i] = v;
                arrayled->EVT->Pvalue[i] = 1;
                Fire(PassLed[size_t(i)]);
            }
            // Decided after all filters were tried, so a message is rejected once and only when
            // none of them took it.
            if (!matched) reject.ConcatMIDI(m);
        }
    }

    TuFader *midiin = nullptr, *midiOutPass = nullptr, *midiOutReject = nullptr, *arrayout = nullptr,
            *arrayled = nullptr;
    std::vector<TuFader*> Filters, CCValues;
    std::vector<TuSwitch*> PassLed;
    int32_t nbFilters = 0;
    TuListBox* Filter = nullptr;
    TuSwitch* outIn01 = nullptr;

  private:
    // Makes an array outlet with one zeroed slot per filter; nbFilters must be set by then.
    TuFader* ArrayOut(const std::string& Capt) {
        TuFader* f = TuFader::CreateArrayValue<TuOpFader>(this, Capt, 0, 0, "", "%.0f");
        registerControlNoCallBack(f, false, true, true);
        NoCallBack(f);
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        f->SetMinMax(0, 127);
        f->EVT->setLen(nbFilters);
        for (int32_t i = 0; i < nbFilters; ++i)
            f->EVT->Pvalue[i] = 0;
        return f;
    }
};

// nbsplits zones are divided by nbsplits - 1 split points, so Splits is one shorter than midiOut
// and PassLed.
class TpgMIDI_Split : public TpgMIDIRouting {
  public:
    using TpgMIDIRouting::TpgMIDIRouting;
    void onQuery() override {
        QueryLabel1 = "Num of Split zones";
        QueryDefaultValue1 = 2;
        // One zone would need no split point, so the count starts at 2.
        QueryMinValue1 = 2;
        QueryMaxValue1 = MaxZones;
    }
    void CreateControls() override {
        nbsplits = std::clamp(QueryIdx1 < 0 ? 2 : QueryIdx1, 2, MaxZones);
        // A rebuild runs this again: the lists hold only the controls made now.
        midiOut.clear();
        Splits.clear();
        PassLed.clear();
        CreateRoutingBase();
        midiin = MIDIValue("midi in", true, "in");
        SetSeparator(midiin, true, "");
        for (int32_t i = 1; i <= nbsplits; ++i) {
            midiOut.push_back(MIDIValue("midi out " + std::to_string(i), false));
            if (i == 1) SetSeparator(midiOut.back(), true, "");
        }
        for (int32_t i = 1; i < nbsplits; ++i) {
            // Spreads the split points with an integer step: 3 zones give a step of 42 and points
            // at 42 and 84, hence zones 0..41, 42..83 and 84..127. The last zone takes the
            // remainder.
            Splits.push_back(Slider("split num " + std::to_string(i), false, float((128 / nbsplits) * i)));
            if (i == 1) SetSeparator(Splits.back(), true, "");
        }
        for (int32_t i = 1; i <= nbsplits; ++i) {
            PassLed.push_back(Trigger("pass " + std::to_string(i)));
            if (i == 1) SetSeparator(PassLed.back(), true, "");
        }
    }

    void Process() override {
        const TEVT& in = *midiin->EVT;
        if (IsBypassed(Bypass)) {
            for (TuFader* o : midiOut)
                CopyMIDI(in, *o->EVT);
            return;
        }
        for (int32_t i = 0; i < nbsplits; ++i) {
            midiOut[size_t(i)]->EVT->setLen(0);
            PassLed[size_t(i)]->EVT->Pvalue[0] = 0;
        }
        for (int32_t k = 0; k < in.Flen; ++k) {
            const TMIDI m = *in.GetMIDIArrayValue(k);
            // Key pressure (0xA0) carries a key number and follows its note into a zone. Messages
            // outside these four kinds, such as pitch bend, are copied to each zone without firing
            // a trigger.
            if (m.Msg != 0x80 && m.Msg != 0x90 && m.Msg != 0xA0 && m.Msg != 0xB0) {
                for (TuFader* o : midiOut)
                    o->EVT->ConcatMIDI(m);
                continue;
            }
            // The last split point at or below Data1 decides. With points 42 and 84, 41 goes to
            // zone 0, 42 to zone 1 and 90 to zone 2. The points need not ascend: with 84 and 42, a
            // 60 goes to zone 2 and zone 1 gets no notes.
            size_t zone = 0;
            for (size_t j = 0; j < Splits.size(); ++j)
                if (m.Data1 >= Splits[j]->EVT->GetValue()) zone = j + 1;
            midiOut[zone]->EVT->ConcatMIDI(m);
            Fire(PassLed[zone]);
        }
    }

    TuFader* midiin = nullptr;
    std::vector<TuFader*> midiOut, Splits;
    std::vector<TuSwitch*> PassLed;
    int32_t nbsplits = 0;
};

} // namespace

// Appends to Out, so the caller can collect several families in one list.
void MIDIFilterKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgMIDI_Filter>(Out, {77, "TpgMIDI_Filter", "Filter", "MIDI"});
    AddKind<TpgMIDI_Filter_Multi>(Out, {353, "TpgMIDI_Filter_Multi", "Multi Filter", "MIDI"});
    AddKind<TpgMIDI_Split>(Out, {591, "TpgMIDI_Split", "MIDI Split", "MIDI"});
}

} // namespace tarvo
