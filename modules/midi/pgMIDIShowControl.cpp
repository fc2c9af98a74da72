/*
 * Builds MIDI Show Control (MSC) messages, decodes incoming ones and composes ordinary channel
 * messages. Both generators work on demand: Process empties the outlet, and fills it only while
 * the create button is at 1, which it then resets. Their grid form hides outlet and button and
 * adds a device list; ActivateGrid presses the button itself, runs Process and sends the result to
 * the chosen device. The decoder goes the other way, handing a few recognised commands to a module
 * service. FieldsOf ties the visible inlets to the data that BuildMessage appends, so a change
 * there affects both.
 */
#include "modules/midi/pgMIDIShowControl.h"

#include <algorithm>
#include <cmath>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "core/base/uMaths.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uMIDIText.h"
#include "core/model/uMSCItems.h"
#include "engine/devices/uMIDIDeviceIO.h"
#include "engine/modules/uModuleServices.h"
#include "engine/synchro/uSynchroTime.h"

namespace tarvo {

namespace {

// These codes are the command bytes of the message and also the item indexes of the cmd list, so
// the order of the list's items matters.
constexpr uint8_t MscCommandGo = 0x01, MscCommandStop = 0x02, MscCommandResume = 0x03,
                  MscCommandTimedGo = 0x04, MscCommandLoad = 0x05, MscCommandSet = 0x06, MscCommandFire = 0x07,
                  MscCommandAllOff = 0x08, MscCommandGoOff = 0x0B, MscCommandGoJam = 0x10,
                  MscCommandSetClock = 0x18, MscCommandOpenCuePath = 0x1D, MscCommandCloseCuePath = 0x1E;

// Rounds the first value of a control. A null control or an empty event gives 0, which
// BuildMessage refuses for command, format and device.
int32_t Nearest(const TuFader* F) {
    return F && F->EVT->Flen > 0 ? int32_t(RoundClamped(F->EVT->Pvalue[0])) : 0;
}

// The MTC rate bits of a frame rate, in bits 5 and 6 of the hours byte:
// 24 fps 0, 25 fps 1, 29.97 (drop frame) 2, 30 fps 3.
uint8_t MtcRateBits(float AFps) {
    // Picks the closest rate, so 23.976 counts as 24 and gives 0, while 29.97 is entry 2 and gives
    // 2 << 5 = 0x40. On a tie the lower rate stays.
    const float rates[] = {24.0f, 25.0f, 29.97f, 30.0f};
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (std::fabs(AFps - rates[i]) < std::fabs(AFps - rates[best])) best = i;
    return uint8_t(best << 5);
}

// Which commands show which data inlets, in the order the data is appended.
enum TMscField : uint8_t { fNumber = 1, fList = 2, fPath = 4, fTime = 8, fMacro = 16, fControl = 32 };
// The result is a set of TMscField bits, read by ShowCommandInlets to show inlets and by
// BuildMessage to choose the data.
uint8_t FieldsOf(int32_t ACommand) {
    switch (ACommand) {
    case MscCommandGo:
    case MscCommandStop:
    case MscCommandResume:
    case MscCommandLoad:
    case MscCommandGoOff:
    case MscCommandGoJam:
        return fNumber | fList | fPath;
    case MscCommandTimedGo:
        // Shares the cue fields of the plain go, with a time that goes in front of them.
        return fTime | fNumber | fList | fPath;
    case MscCommandSet:
        return fControl | fTime;
    case MscCommandFire:
        return fMacro;
    case MscCommandAllOff:
    case 0x09:
    case 0x0A:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F:
        return 0;
    case MscCommandSetClock:
        return fTime | fList;
    case MscCommandOpenCuePath:
    case MscCommandCloseCuePath:
        return fPath;
    default:
        // The remaining codes up to 0x1E take just a cue list; 0, negative or larger values take
        // nothing.
        return ACommand > 0 && ACommand <= 0x1E ? uint8_t(fList) : uint8_t(0);
    }
}

// Writes the characters without a closing zero; appendCues puts a zero between texts where one is
// needed.
void AppendText(std::vector<uint8_t>& AOut, const std::string& AText) {
    for (unsigned char c : AText)
        AOut.push_back(uint8_t(c));
}

// The item texts of the MIDI output devices.
std::string OutputDeviceItems() {
    // Stays empty when there is no device list.
    std::string items;
    if (TuList<TMidiOutDevice>* l = TarvoSettings.MIDIOutDevicesList)
        for (int32_t i = 0; i < l->Count(); ++i)
            items += (i ? "," : "") + (*l)[i].deviceName;
    return items;
}

// A "MIDI device" list after an "output device" separator, its selection kept by name.
TuListBox* MakeDevicesList(TuModule& AModule, bool ANoChoice) {
    // The list is made empty, and the caller fills it afterwards through its UpdateDevicesList.
    // ANoChoice lets it stand at -1, with no device chosen; otherwise it starts on the first item.
    TuListBox* l = TuListBox::CreateComboBox(&AModule, "MIDI device", 0, 0, "");
    AModule.registerControlNoCallBack(l, true, true, true);
    l->StoreByName = LongBoolTrue;
    if (ANoChoice) {
        l->AllowNoChoice = LongBoolTrue;
        l->ForceItemIndexNoCallBack(-1);
    } else {
        l->setItemIndex(0);
    }
    AModule.SetSeparator(l, true, "output device");
    return l;
}

void FillDevicesList(TuListBox* AList) {
    if (!AList) return;
    AList->SetCommaText(OutputDeviceItems());
}

std::string SelectedText(const TuListBox* AList) {
    return AList ? AList->GetItemLabel(AList->getItemIndex()) : std::string();
}

} // namespace

// ---- MSC generator ----

void TpgMIDI_Generator_MSC::CreateControls() {
    SetBackColor(Palette(clMIDIModuleColor));
    sysExOut = TuFader::CreateSysexValue<TuOpFader>(this, "MSC sysex out", 0, 0);
    registerControlNoCallBack(sysExOut, false, true, true);
    sysExOut->DontNeedSave = LongBoolTrue;
    sysExOut->SetEditEnabled(false);
    // An AId of 0 means the list needs no callback; just the command list has one, because it
    // changes which inlets are shown.
    const auto combo = [&](const std::string& ACapt, const std::string& AItems, intptr_t AId) {
        TuListBox* l = TuListBox::CreateComboBox(this, ACapt, 0, 0, AItems);
        if (AId) {
            registerControl(l, true, false, true);
            l->CallBackID = AId;
        } else {
            registerControlNoCallBack(l, true, false, true);
        }
        // Item 1 is the first one BuildMessage accepts, so a new module starts with valid device,
        // format and command.
        l->setItemIndex(1);
        return l;
    };
    deviceID = combo("device id", MSCDeviceItems(true), 0);
    cmd_format = combo("cmd format", MSCFormatItems, 0);
    cmd = combo("cmd", MSCCommandItems, idCommandChanged);
    time = TuFader::CreateTimecode<TuOpFader>(this, "time", 0, 0);
    registerControlNoCallBack(time, true, false, true);
    const auto text = [&](const std::string& ACapt) {
        TuFader* f = TuFader::CreateTextField<TuOpFader>(this, ACapt, "", 0, 0);
        registerControl(f, true, false, true);
        f->CallBackID = idCueTextChanged;
        return f;
    };
    Qnumber = text("Q number");
    Qlist = text("Q list");
    Qpath = text("Q path");
    const auto integer = [&](const std::string& ACapt, float AMax) {
        TuFader* f = TuFader::CreateIntValue<TuOpFader>(this, ACapt, 0, 0, "");
        f->SetMinMax(0, AMax);
        registerControlNoCallBack(f, true, false, true);
        return f;
    };
    macroNumber = integer("macro number", 127);
    ctrlNumber = integer("control number", 65535);
    ctrlValue = integer("control value", 65535);
    createMessage = TuButton::CreateButton<TuOpButton>(this, "create", 0, 0, false);
    registerControlNoCallBack(createMessage, true, false, true);
    SetCaption("MSC Generator");
    Num = 622;
    // Comes last because it walks through all the inlets made above and reads the selected
    // command.
    ShowCommandInlets();
}

void TpgMIDI_Generator_MSC::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0 && WParam == idCommandChanged) {
        ShowCommandInlets();
        TryEditSettings("", false, true, false, false, false);
        return;
    }
    // Whichever cue text changed, all three are trimmed, so the sender need not be identified.
    if (LParam == 0 && WParam == idCueTextChanged) {
        for (TuFader* f : {Qpath, Qlist, Qnumber})
            f->EVT->SetText(TrimControls(f->EVT->GetText()));
        return;
    }
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

void TpgMIDI_Generator_MSC::ShowCommandInlets() {
    const std::pair<TuFader*, uint8_t> inlets[] = {{Qnumber, fNumber}, {Qlist, fList},          {Qpath, fPath},
                                                    {time, fTime},       {macroNumber, fMacro}, {ctrlNumber, fControl},
                                                    {ctrlValue, fControl}};
    // Everything is hidden first and the needed inlets are then shown, so nothing of the previous
    // command stays visible. Going from fire to timed go removes the macro number and brings in
    // time, Q number, Q list and Q path.
    for (const auto& [f, _] : inlets) {
        SetTerm(f, false, false, false);
        SetLocation(f, IsInvisible);
    }
    const uint8_t used = FieldsOf(cmd ? cmd->getItemIndex() : 0);
    for (const auto& [f, field] : inlets)
        if (used & field) {
            // ctrlNumber and ctrlValue share one bit, so they appear and vanish together.
            SetTerm(f, true, false, true);
            SetLocation(f, InModulePanel);
        }
}

// Returns the message without the SysEx start and end bytes, or an empty vector after tracing an
// error when command, format or device is below 1.
std::vector<uint8_t> TpgMIDI_Generator_MSC::BuildMessage() const {
    const int32_t command = Nearest(cmd), format = Nearest(cmd_format), device = Nearest(deviceID);
    if (command < 1 || format < 1 || device < 1) {
        TraceErrorModule(tarvo::Translate("error_invalid_MSC_message"), "");
        return {};
    }
    // The common head: 0x7F for a universal real time message, the device, 0x02 for MSC, the
    // command format and the command. CommandFor finds the command at the same fifth place.
    std::vector<uint8_t> m = {0x7F, uint8_t(device), 0x02, uint8_t(format), uint8_t(command)};
    const auto appendTime = [&] {
        const float fps = MasterFrameRate();
        const TTimecodeFields t = MsToTimecode(double(time->EVT->GetValue()), fps);
        // Five bytes: hours with the rate bits, minutes, seconds, frames and a zero for the
        // fractions. At 25 fps, 01:02:03:04 gives 21 02 03 04 00 in hex. Hours stay below 24 and
        // so fit under bit 5, where the rate begins.
        m.insert(m.end(), {uint8_t((t.hours % 24) | MtcRateBits(fps)), uint8_t(t.minutes), uint8_t(t.seconds),
                           uint8_t(t.frames), 0});
    };
    // The zero byte separates the parts and is written only in front of a part that has text:
    // number "12" with list "3" and no path gives 31 32 00 33 in hex.
    const auto appendCues = [&] {
        AppendText(m, Qnumber->EVT->GetText());
        for (TuFader* f : {Qlist, Qpath})
            if (const std::string s = f->EVT->GetText(); !s.empty()) {
                m.push_back(0);
                AppendText(m, s);
            }
    };
    // SysEx data bytes have 7 bits, so the number is split in two, low part first: 300 becomes 2C
    // 02 in hex. The inlets accept up to 65535, but anything above 16383 is sent as 16383.
    const auto append14 = [&](const TuFader* f) {
        const int32_t v = std::clamp(Nearest(f), 0, 16383);
        m.push_back(uint8_t(v & 0x7F));
        m.push_back(uint8_t((v >> 7) & 0x7F));
    };
    const uint8_t fields = FieldsOf(command);
    // The order of the tests matters. Set matches none of the later masks, and set clock would
    // fall into the last branch and lose its time. Cue commands carry the number, list and path
    // bits together, so the number has to be tested before the path and the list.
    if (command == MscCommandSet) {
        append14(ctrlNumber);
        append14(ctrlValue);
        appendTime();
    } else if (fields & fMacro) {
        m.push_back(uint8_t(std::clamp(Nearest(macroNumber), 0, 127)));
    } else if (command == MscCommandSetClock) {
        appendTime();
        AppendText(m, Qlist->EVT->GetText());
    } else if (fields & fNumber) {
        if (fields & fTime) appendTime();
        appendCues();
    } else if (fields & fPath) {
        AppendText(m, Qpath->EVT->GetText());
    } else if (fields & fList) {
        AppendText(m, Qlist->EVT->GetText());
    }
    return m;
}

void TpgMIDI_Generator_MSC::Process() {
    TEVT& out = *sysExOut->EVT;
    // The outlet is emptied on each run, so a message stands there for one run and is not repeated
    // while the button is at 0.
    out.setLen(0);
    if (createMessage->EVT->GetValue() != 1.0f) return;
    const std::vector<uint8_t> m = BuildMessage();
    out.setLen(int32_t(m.size()));
    // The event carries floats, one message byte in each.
    for (size_t i = 0; i < m.size(); ++i)
        out.Pvalue[i] = float(m[i]);
    // Reset even when BuildMessage returned nothing, so a refused message reports its error once
    // per press.
    createMessage->EVT->Pvalue[0] = 0;
}

// Expects the controls of CreateControls to exist. In the grid the message goes straight to a
// device, so the outlet and the create button are taken away.
void TpgMIDI_Generator_MSC::CreateControlsGrid() {
    for (TuFader* f : {sysExOut, static_cast<TuFader*>(createMessage)}) {
        SetTerm(f, false, false, false);
        SetLocation(f, IsInvisible);
    }
    midiDevicesOut = MakeDevicesList(*this, false);
    UpdateDevicesList();
}

void TpgMIDI_Generator_MSC::UpdateDevicesList() {
    FillDevicesList(midiDevicesOut);
}

// Sent with the SysEx start and end bytes, to every output device whose name
// starts with the chosen one.
void TpgMIDI_Generator_MSC::ActivateGrid() {
    // Process does nothing unless the button is at 1, and sets it back to 0 itself.
    createMessage->SetValueNoCallBack(1);
    Process();
    const TEVT& msg = *sysExOut->EVT;
    // BuildMessage has already traced the reason, so no device warning is added.
    if (msg.Flen <= 0) return;
    TEVT framed(nullptr, msg.Flen + 2);
    framed.setLen(msg.Flen + 2);
    framed.Pvalue[0] = 0xF0;
    for (int32_t i = 0; i < msg.Flen; ++i)
        framed.Pvalue[i + 1] = msg.Pvalue[i];
    framed.Pvalue[msg.Flen + 1] = 0xF7;
    const std::string wanted = SelectedText(midiDevicesOut);
    bool sent = false;
    if (TuList<TMidiOutDevice>* l = TarvoSettings.MIDIOutDevicesList)
        for (int32_t i = 0; i < l->Count(); ++i)
            if ((*l)[i].deviceName.starts_with(wanted)) {
                MIDISysExSendOut((*l)[i].ID, framed);
                sent = true;
            }
    // Also reached when there is no device list at all.
    if (!sent) TraceWarning(tarvo::Translate("warning_invalid_MSC_device"));
}

// ---- MSC decoder ----

void TpgMIDI_MSC_Base::CreateControls() {
    SetBackColor(Palette(clMIDIModuleColor));
    // Makes the OnOff switch that the decoder's Process looks at before anything else.
    CreateOnOff();
}

void TpgMIDI_Decoder_MSC::CreateControls() {
    TpgMIDI_MSC_Base::CreateControls();
    MSC = TuFader::CreateSysexValue<TuOpFader>(this, "MSC sysex in", 0, 0);
    registerControlNoCallBack(MSC, true, false, true);
    MSC->DontNeedSave = LongBoolTrue;
    SetCaption("MSC Decoder");
    Num = 883;
}

// Gives the command byte of a message meant for this device, or -1. With device 5, the hex message
// F0 7F 05 02 01 01 31 F7 leaves positions 1 to 6 after the frame is dropped; 05 matches, and the
// byte at position 5 gives command 01, go.
int32_t TpgMIDI_Decoder_MSC::CommandFor(const TEVT& AMessage, int32_t ADeviceID, int32_t AGroup) {
    int32_t from = 0, to = std::max(AMessage.Flen, 0);
    const auto byte = [&](int32_t i) { return int32_t(RoundClamped(AMessage.Pvalue[i])); };
    // The frame bytes are optional, so the unframed output of the MSC generator can be read too.
    if (to > 0 && byte(0) == 0xF0) ++from;
    if (to > from && byte(to - 1) == 0xF7) --to;
    // At least five bytes must remain, which keeps the reads below inside the message.
    if (to - from < 5 || byte(from) != 0x7F) return -1;
    const int32_t device = byte(from + 1);
    // Accepted are the own device number, the own group and 0x7F, which addresses all devices.
    if (device != ADeviceID && device != AGroup && device != 0x7F) return -1;
    return byte(from + 4);
}

void TpgMIDI_Decoder_MSC::Process() {
    if (!OnOff || !OnOff->IsOn()) return;
    const int32_t command = CommandFor(*MSC->EVT, TarvoSettings.MSCdeviceID, TarvoSettings.MSCGroup);
    // Just these four commands are passed on. The -1 of CommandFor ends here as well.
    if (command != MscCommandGo && command != MscCommandStop && command != MscCommandResume &&
        command != MscCommandAllOff)
        return;
    // The service is optional; without it the command is dropped.
    if (const auto& f = ModuleServices().ShowControlCommand) f(command);
}

// ---- Create MIDI ----

void TpgMIDI_Generator_Create::CreateControls() {
    SetBackColor(Palette(clMIDIModuleColor));
    midiOut = TuFader::CreateMIDIFader<TuOpFader>(this, "midi out", 0, 0);
    registerControlNoCallBack(midiOut, false, true, true);
    std::string channels = "\"all channels\"";
    for (int i = 1; i <= 16; ++i)
        channels += ",\"" + std::to_string(i) + "\"";
    midich = TuListBox::CreateComboBox(this, "channel", 0, 0, channels);
    registerControlNoCallBack(midich, true, true, true);
    midich->SavedName = "chan";
    // Item 0 is "all channels", so index 1 is channel 1 and index and channel number agree.
    midich->setItemIndex(1);
    midimsg = TuListBox::CreateComboBox(this, "msg type", 0, 0, MidiMessageList());
    registerControlNoCallBack(midimsg, true, false, true);
    midimsg->SavedName = "msg";
    midimsg->setItemIndex(0);
    const auto data = [&](const std::string& ACapt, const std::string& ASaved) {
        TuFader* f = TuFader::CreateIntSlider<TuOpFader>(this, ACapt, 0, 0, "");
        f->SetMinMax(0, 127);
        f->SetValueNoCallBack(0);
        f->SavedName = ASaved;
        registerControlNoCallBack(f, true, false, true);
        return f;
    };
    MIDIdata1 = data("data 1", "code1");
    MIDIdata2 = data("data 2", "code2");
    createMessage = TuButton::CreateButton<TuOpButton>(this, "create", 0, 0, false);
    registerControlNoCallBack(createMessage, true, false, true);
    midiOut->EVT->setMaxLen(64);
    SetCaption("Create MIDI");
    Num = 78;
}

void TpgMIDI_Generator_Create::Process() {
    TEVT& out = *midiOut->EVT;
    out.setLen(0);
    if (createMessage->EVT->GetValue() != 1.0f) return;
    const TEVT &ch = *midich->EVT, &type = *midimsg->EVT, &d1 = *MIDIdata1->EVT, &d2 = *MIDIdata2->EVT;
    // Taken from the list's index, because in the loop a channel value of 0 is raised to 1 and
    // could no longer be told from channel 1.
    const bool allChannels = midich->getItemIndex() == 0;
    // Makes one message for each combination of channel, type and first data byte: 2 channels, 1
    // type and 3 keys give 6. If one of these three inlets is empty, nothing is made.
    for (int32_t i = 0; i < ch.Flen; ++i)
        for (int32_t j = 0; j < type.Flen; ++j)
            for (int32_t k = 0; k < d1.Flen; ++k) {
                // Keeps a value from the inlet inside the message table, whose entry is read
                // below.
                const int32_t t = std::clamp(int32_t(RoundClamped(type.Pvalue[j])), 0, MidiMessageCount - 1);
                TMIDI m;
                m.Channel = uint8_t(std::clamp<int64_t>(RoundClamped(std::max(ch.Pvalue[i], 1.0f)), 1, 16));
                m.Msg = MidiMessageEntry(t).status;
                m.Data1 = uint8_t(int32_t(d1.Pvalue[k]) & 0xFF);
                // Second data bytes do not multiply the messages: they run along with the first
                // ones and start over when they run out. Keys 60, 64, 67 with 100, 80 give 100,
                // 80, 100; an empty inlet gives 0.
                m.Data2 = d2.Flen > 0 ? uint8_t(int32_t(d2.Pvalue[k % d2.Flen]) & 0xFF) : 0;
                out.ConcatMIDI(m);
                // The message for channel 1 was just added, so the copies start at channel 2,
                // making 16 in all. This applies to the first seven table entries; later ones are
                // sent once.
                if (allChannels && t < 7)
                    for (uint8_t c = 2; c <= 16; ++c) {
                        m.Channel = c;
                        out.ConcatMIDI(m);
                    }
            }
    createMessage->EVT->Pvalue[0] = 0;
}

void TpgMIDI_Generator_Create::CreateControlsGrid() {
    for (TuFader* f : {midiOut, static_cast<TuFader*>(createMessage)}) {
        SetTerm(f, false, false, false);
        SetLocation(f, IsInvisible);
    }
    midiDevicesOut = MakeDevicesList(*this, true);
    UpdateDevicesList();
}

void TpgMIDI_Generator_Create::UpdateDevicesList() {
    FillDevicesList(midiDevicesOut);
}

// The first message only, to the devices whose name is exactly the chosen one.
void TpgMIDI_Generator_Create::ActivateGrid() {
    // Runs Process as a press of the button would. It must come before the length test, since
    // Process refills the outlet.
    createMessage->SetValueNoCallBack(1);
    Process();
    const TEVT& out = *midiOut->EVT;
    if (out.Flen <= 0) return;
    const std::string wanted = SelectedText(midiDevicesOut);
    if (TuList<TMidiOutDevice>* l = TarvoSettings.MIDIOutDevicesList)
        for (int32_t i = 0; i < l->Count(); ++i)
            if ((*l)[i].deviceName == wanted) MIDISendOut((*l)[i].ID, *out.GetMIDIArrayValue(0));
}

// The numbers given here are the same as the Num each module sets in its CreateControls, and the
// two have to stay equal.
void MIDIShowControlKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(MakeKind<TpgMIDI_Generator_MSC>(622, "TpgMIDI_Generator_MSC"));
    Out.push_back(MakeKind<TpgMIDI_Decoder_MSC>(883, "TpgMIDI_Decoder_MSC"));
    Out.push_back(MakeKind<TpgMIDI_Generator_Create>(78, "TpgMIDI_Generator_Create"));
}

} // namespace tarvo
