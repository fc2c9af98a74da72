// The random MIDI modules: the random generator's draws (when, how, and with
// its no-repeat and repeat-size rules) turned into note-ons between two notes,
// or into any MIDI message whose second data byte is the drawn value. Note-ons
// go out without note-offs: what plays them decides how long a note lasts.
#include <algorithm>
#include <cmath>

#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "modules/midi/pgMIDIOperators.h"
#include "modules/operators/pgRandomGenerator.h"

namespace tarvo {

namespace {

constexpr uint8_t RandomVelocity = 100;

// The status bytes of the "msg" items, in the order of the MIDI message table.
constexpr uint8_t MessageStatus[] = {144, 128, 160, 176, 192, 208, 224, 240, 241,
                                     242, 243, 247, 248, 250, 251, 252, 254, 255};
constexpr const char* MessageItems = "note ON,note OFF,key after touch,control change,program change,"
                                     "chan after touch,pitch bend,begin sysex,MTC quarter frame,song pos PTR,"
                                     "song select,end sysex,timing clock,start,continue,stop,active sensing,"
                                     "system reset";

// Nearest integer (halves to even) as a data byte 0..127.
uint8_t DataByte(float v) {
    const float r = std::nearbyint(v);
    return static_cast<uint8_t>(std::isnan(r) ? 0.0f : std::clamp(r, 0.0f, 127.0f));
}

// M on channel Channel (1..16), or on every channel in order for 0.
void SendOnChannels(TEVT& Out, TMIDI M, int32_t Channel) {
    if (Channel >= 1 && Channel <= 16) {
        M.Channel = static_cast<uint8_t>(Channel);
        Out.ConcatMIDI(M);
        return;
    }
    for (uint8_t c = 1; c <= 16; ++c) {
        M.Channel = c;
        Out.ConcatMIDI(M);
    }
}

class TpgMIDI_Generator_Random_Note_ON : public TpgData_Generator_Random {
  public:
    using TpgData_Generator_Random::TpgData_Generator_Random;
    void CreateControls() override {
        TpgData_Generator_Random::CreateControls();
        SetBackColor(Palette(clMIDIModuleColor));
        for (TuFader* f : {min, max}) {
            f->SetMinMax(0, 127);
            f->IsInteger = LongBoolTrue;
            f->EVT->MinMaxNoLimit = 0;
            f->ShowFader = LongBoolTrue;
            f->FaderEnabled = LongBoolTrue;
            f->SetFlowType(MIDINOTE);
            f->EditValueMouseMode = 0;
        }
        max->SetValue(127, false);
        std::string channels = "all channels";
        for (int c = 1; c <= 16; ++c)
            channels += "," + std::to_string(c);
        midich = TuListBox::CreateComboBox(this, "channel", 0, 0, channels);
        midich->SavedName = "chan";
        registerControlNoCallBack(midich, true, false, true);
        RemoveCallBacks(midich);
        midich->CallBackID = -1;
        midich->setItemIndex(1);
        DataOut->SetFlowType(NONE);
        DataOut->SetMinMax(0, 127);
        SetTerm(DataOut, false, false, false);
        SetLocation(DataOut, IsInvisible);
        SetTerm(audioRate, false, false, false);
        SetLocation(audioRate, IsInvisible);
        MIDIOut->EVT->setMaxLen(16);
        OldMIDINote = 0;
        MouseOverHint = tarvo::Translate("hint_note_on_only");
    }

    // One note-on for the drawn note (sixteen for "all channels"); with "no
    // repeat" on, none when the note is the one drawn last.
    void MakeMIDI() override {
        TEVT& out = *MIDIOut->EVT;
        out.setLen(0);
        const uint8_t note = DataByte(DataOut->EVT->GetValue());
        const bool repeat = note == OldMIDINote && NoRepeat->EVT->GetValue() != 0.0f;
        OldMIDINote = note;
        if (repeat) return;
        SendOnChannels(out, TMIDI{1, 144, note, RandomVelocity}, midich->getItemIndex());
    }

    TuListBox* midich = nullptr;
};

class TpgMIDI_Generator_Random : public TpgMIDI_Generator_Random_Note_ON {
  public:
    using TpgMIDI_Generator_Random_Note_ON::TpgMIDI_Generator_Random_Note_ON;
    void CreateControls() override {
        TpgMIDI_Generator_Random_Note_ON::CreateControls();
        MouseOverHint.clear();
        midimsg = TuListBox::CreateComboBox(this, "msg", 0, 0, MessageItems);
        registerControlNoCallBack(midimsg, true, false, true);
        RemoveCallBacks(midimsg);
        midimsg->CallBackID = -1;
        midimsg->setItemIndex(3);
        MIDIdata1 = TuFader::CreateIntSlider<TuOpFader>(this, "num or data 1", 0, 0, "");
        MIDIdata1->SavedName = "num or code1";
        registerControlNoCallBack(MIDIdata1, true, false, true);
        RemoveCallBacks(MIDIdata1);
        MIDIdata1->CallBackID = -1;
        MIDIdata1->SetMinMax(0, 127);
        MIDIdata1->SetValue(60, false);
    }

    // The chosen message with the drawn value as its second data byte.
    void MakeMIDI() override {
        TEVT& out = *MIDIOut->EVT;
        out.setLen(0);
        const int32_t item = std::clamp(midimsg->getItemIndex(), 0, int32_t(std::size(MessageStatus)) - 1);
        const TMIDI m{1, MessageStatus[item], DataByte(MIDIdata1->EVT->GetValue()),
                      DataByte(DataOut->EVT->GetValue())};
        SendOnChannels(out, m, midich->getItemIndex());
    }

    TuListBox* midimsg = nullptr;
    TuFader* MIDIdata1 = nullptr;
};

} // namespace

void RandomMIDIKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgMIDI_Generator_Random_Note_ON>(Out, {101, "TpgMIDI_Generator_Random_Note_ON", "Rand MIDI note ON", "MIDI"});
    AddKind<TpgMIDI_Generator_Random>(Out, {340, "TpgMIDI_Generator_Random", "Random", "MIDI"});
}

} // namespace tarvo
