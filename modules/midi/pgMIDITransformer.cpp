// The MIDI transformer: each block, notes are transposed, snapped into a scale
// on a root, their velocities scaled by a gain in dB and their channel
// rewritten; with a "length", the module ends every note itself after that
// many ms ("constant length") or at the latest after it ("maximum length"),
// from a list of pending note-offs.
#include <algorithm>
#include <cmath>

#include "controls/standard/uListbox.h"
#include "core/base/uEngineFormat.h"
#include "core/model/uColors.h"
#include "modules/midi/pgMIDIOperators.h"
#include "modules/operators/pgScales.h"

namespace tarvo {

namespace {

constexpr intptr_t UserScaleCallBackID = 65441;
constexpr uint8_t NoteOn = 144, NoteOff = 128;

// A note-off the module owes: note and channel as sent, due time in engine ms.
struct TMemoNoteOFF {
    uint8_t note = 0;
    uint8_t channel = 0;
    double time = 0;
};

// One entry per note and channel at most (a note-on replaces its own entry).
constexpr size_t MaxPendingNoteOffs = 16 * 128 + 16;

uint8_t ClampByte(int64_t v) {
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 127));
}

class TpgMIDI_Transformer : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        SetBackColor(Palette(clMIDIModuleColor));
        CreateBypass(false);
        SetTerm(Bypass, true, true, false);
        midiin = TuFader::CreateMIDIFader<TuOpFader>(this, "midi in", 0, 0);
        midiin->SavedName = "in";
        registerControlNoCallBack(midiin, true, false, true);
        NoCallBack(midiin);
        SetSeparator(midiin, true, "");
        midiOut = TuFader::CreateMIDIFader<TuOpFader>(this, "midi out", 0, 0);
        midiOut->SavedName = "out";
        registerControlNoCallBack(midiOut, false, true, true);
        NoCallBack(midiOut);
        midiOut->EVT->setMaxLen(16);
        Scale = List("scale", ScaleItems, true);
        SetSeparator(Scale, true, "");
        Root = List("root", RootItems, true);
        length = TuFader::CreateIntSlider<TuOpFader>(this, "length", 0, 0, "ms");
        registerControlNoCallBack(length, true, false, true);
        NoCallBack(length);
        length->SetMinMax(0, 30000);
        length->LogScale = lsLog;
        length->EVT->MinMaxNoLimit = LongBoolTrue;
        length->SetValue(0, false);
        LengthMode = List("length mode", "constant length,maximum length", false);
        Pitch = TuFader::CreateIntSlider<TuOpFader>(this, "pitch", 0, 0, "");
        registerControlNoCallBack(Pitch, true, false, true);
        NoCallBack(Pitch);
        Pitch->SetMinMax(-127, 127);
        Pitch->SetValue(0, false);
        gain = TuFader::CreateGainSlider<TuOpFader>(this, "gain", 0, 0);
        registerControlNoCallBack(gain, true, false, true);
        NoCallBack(gain);
        send = TuSwitch::CreateTriggerLed<TuOpSwitch>(this, "trigger", 0, 0);
        send->SavedName = "send";
        registerControlNoCallBack(send, false, true, true);
        NoCallBack(send);
        std::string channels = "no change";
        for (int c = 1; c <= 16; ++c)
            channels += ",chan " + std::to_string(c);
        MIDIch = List("channel", channels, true);
        UserScale = TuFader::CreateArrayValue<TuOpFader>(this, "user scale", 0, 0, "", "%.0f");
        registerControlDirectCallBack(UserScale, true, false, true);
        UserScale->CallBackProc = {};
        UserScale->CallBackID = UserScaleCallBackID;
        UserScale->SetMinMax(0, 11);
        UserScale->AllowZeroLenAsInput = LongBoolTrue;
        UserScale->AllowNullEvtAsInput = LongBoolTrue;
        UserScale->EVT->setLen(0);
        MemoNoteOFF.reserve(MaxPendingNoteOffs);
        MIDItmp1.create(this, 16);
    }

    // A change of "user scale" rewrites the shared user scale (any thread:
    // the scale is one atomic word).
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam == UserScaleCallBackID && UserScale) {
            SetUserScale(UserScaleMask(*UserScale->EVT));
            return;
        }
        TuModule::CallBack(Sender, Msg, WParam, LParam);
    }

    // NULL: every pitch class; otherwise the rounded values limited to 0..11
    // (an empty event gives an empty scale).
    static uint16_t UserScaleMask(const TEVT& ev) {
        if (ev.Flen < 0) return 0xFFF;
        uint16_t mask = 0;
        for (int32_t i = 0; i < ev.Flen; ++i) {
            const float v = std::nearbyint(ev.Pvalue[i]);
            const int32_t pc = std::isnan(v) ? 0 : static_cast<int32_t>(std::clamp(v, 0.0f, 11.0f));
            mask = static_cast<uint16_t>(mask | (1u << pc));
        }
        return mask;
    }

    void Process() override {
        TEVT& in = *midiin->EVT;
        TEVT& out = *midiOut->EVT;
        if (Bypass && Bypass->EVT->GetValue() == 1.0f) {
            in.copyto(out);
            return;
        }
        out.setLen(0);
        send->EVT->Pvalue[0] = 0;
        const int32_t scale = Selected(Scale), root = Selected(Root);
        const int32_t pitch = static_cast<int32_t>(Pitch->EVT->GetValue());
        const float velocityFactor = std::sqrt(VelocityGain(gain->EVT->GetValue()));
        const int32_t channel = Selected(MIDIch);
        const float len = length->EVT->GetValue();
        const bool maximumLength = Selected(LengthMode) == 1;
        const int32_t n = std::max(in.Flen, 0);
        MIDItmp1.setLen(n);
        for (int32_t i = 0; i < n; ++i) {
            TMIDI m = *in.GetMIDIArrayValue(i);
            const bool on = m.Msg == NoteOn, off = m.Msg == NoteOff;
            if (on || off) {
                int64_t note = ClampByte(int64_t{m.Data1} + pitch);
                note = SnapToScale(scale, root, note);
                // The snap may pass 127 when no note of the scale lies above:
                // the note stays a valid note number.
                m.Data1 = ClampByte(note);
                const float v = std::trunc(static_cast<float>(m.Data2) * velocityFactor);
                m.Data2 = static_cast<uint8_t>(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 127.0f));
            }
            if (channel > 0) m.Channel = static_cast<uint8_t>(channel);
            MIDItmp1.SetMIDIArrayValue(i, m);
            if ((on && m.Data2 > 0) || (!on && !off) || (off && len == 0) || maximumLength) out.ConcatMIDI(m);
        }
        const double t = static_cast<double>(EngineClockMs);
        if (len > 0) {
            for (int32_t i = 0; i < out.Flen; ++i) {
                const TMIDI m = *out.GetMIDIArrayValue(i);
                if (m.Msg != NoteOn && m.Msg != NoteOff) continue;
                Forget(m.Data1, m.Channel);
                if (m.Msg == NoteOn && MemoNoteOFF.size() < MaxPendingNoteOffs)
                    MemoNoteOFF.push_back({m.Data1, m.Channel, t + static_cast<double>(len)});
            }
        } else {
            MemoNoteOFF.clear();
        }
        size_t kept = 0;
        for (const TMemoNoteOFF& e : MemoNoteOFF) {
            if (t > e.time)
                out.ConcatMIDI(TMIDI{e.channel, NoteOff, e.note, 0});
            else
                MemoNoteOFF[kept++] = e;
        }
        MemoNoteOFF.resize(kept);
        if (out.Flen > 0) {
            send->EVT->Pvalue[0] = 1;
            send->Flash();
        }
    }

    // 1 at exactly 0 dB, 0 at -84 dB and below.
    static float VelocityGain(float dB) {
        if (dB == 0) return 1;
        if (dB > -84) return std::exp(0.115129255f * dB);
        return 0;
    }

    TuFader *midiin = nullptr, *midiOut = nullptr, *length = nullptr, *gain = nullptr, *Pitch = nullptr,
            *UserScale = nullptr;
    TuSwitch* send = nullptr;
    TuListBox *LengthMode = nullptr, *Scale = nullptr, *Root = nullptr, *MIDIch = nullptr;
    std::vector<TMemoNoteOFF> MemoNoteOFF;
    TEVT MIDItmp1;

  private:
    static void NoCallBack(TuControlBase* C) {
        RemoveCallBacks(C);
        C->CallBackID = -1;
    }
    TuListBox* List(const std::string& Capt, const std::string& Items, bool Visible) {
        TuListBox* l = TuListBox::CreateComboBox(this, Capt, 0, 0, Items);
        registerControlNoCallBack(l, true, false, Visible);
        NoCallBack(l);
        l->setItemIndex(0);
        return l;
    }
    // A list without a selection is set to its first item.
    static int32_t Selected(TuListBox* L) {
        if (L->getItemIndex() < 0) L->setItemIndex(0);
        return L->getItemIndex();
    }
    void Forget(uint8_t note, uint8_t channel) {
        auto it = std::find_if(MemoNoteOFF.begin(), MemoNoteOFF.end(),
                               [&](const TMemoNoteOFF& e) { return e.note == note && e.channel == channel; });
        if (it != MemoNoteOFF.end()) MemoNoteOFF.erase(it);
    }
};

} // namespace

void MIDITransformerKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgMIDI_Transformer>(Out, {80, "TpgMIDI_Transformer", "Transform", "MIDI"});
}

} // namespace tarvo
