/*
 * Builds MSC and plain MIDI messages into event buffers and turns received MSC messages into
 * transport commands. In both generators a pass of Process empties the output, does nothing more
 * unless the "create" button holds 1, then writes the output and puts the button back to 0. In a
 * grid element ActivateGrid sets that button itself, calls Process at once and sends what it finds
 * in the output to the MIDI devices, so both paths share one message builder. The decoder keeps no
 * state of its own: each pass reads the input event again and hands an accepted command to the
 * module services.
 */
#include "modules/light/pgMIDIShowControl.h"

#include <algorithm>
#include <array>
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
#include "modules/light/uMSC.h"

namespace tarvo {

namespace {

// Reads the first value of a control as a whole number, so 2.6 gives 3. A missing control or an
// event without values gives 0.
int32_t Nearest(const TuFader* F) {
    return F && F->EVT->Flen > 0 ? int32_t(RoundClamped(F->EVT->Pvalue[0])) : 0;
}

// The item texts of the MIDI output devices.
std::string OutputDeviceItems() {
    // Stays empty when the device list does not exist, which leaves the combo box without items.
    std::string items;
    if (TuList<TMidiOutDevice>* l = TarvoSettings.MIDIOutDevicesList)
        for (int32_t i = 0; i < l->Count(); ++i)
            items += (i ? "," : "") + (*l)[i].deviceName;
    return items;
}

// A "MIDI device" list after an "output device" separator, its selection kept by name.
TuListBox* MakeDevicesList(TuModule& AModule, bool ANoChoice) {
    // The list starts without items; the callers fill it through UpdateDevicesList right after.
    TuListBox* l = TuListBox::CreateComboBox(&AModule, "MIDI device", 0, 0, "");
    AModule.registerControlNoCallBack(l, true, true, true);
    l->StoreByName = LongBoolTrue;
    // With ANoChoice the list may stand at -1, meaning no device is chosen, and starts there;
    // otherwise it starts at the first item.
    if (ANoChoice) {
        l->AllowNoChoice = LongBoolTrue;
        l->ForceItemIndexNoCallBack(-1);
    } else {
        l->setItemIndex(0);
    }
    AModule.SetSeparator(l, true, "output device");
    return l;
}

// The devices list exists only once CreateControlsGrid has run, so UpdateDevicesList can be called
// on a module outside a grid and does nothing there.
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
    // Makes a list that starts at its second item. Only a list given a non-zero id is registered
    // with a callback; here that is "cmd", whose change must switch the visible inlets.
    const auto combo = [&](const std::string& ACapt, const std::string& AItems, intptr_t AId) {
        TuListBox* l = TuListBox::CreateComboBox(this, ACapt, 0, 0, AItems);
        if (AId) {
            registerControl(l, true, false, true);
            l->CallBackID = AId;
        } else {
            registerControlNoCallBack(l, true, false, true);
        }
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
    // Comes last because it touches all seven field inlets, which must have been created by then.
    ShowCommandInlets();
}

void TpgMIDI_Generator_MSC::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0 && WParam == idCommandChanged) {
        ShowCommandInlets();
        TryEditSettings("", false, true, false, false, false);
        return;
    }
    if (LParam == 0 && WParam == idCueTextChanged) {
        // One id serves the three cue texts, so a change to one of them cleans all three.
        for (TuFader* f : {Qpath, Qlist, Qnumber})
            f->EVT->SetText(TrimControls(f->EVT->GetText()));
        return;
    }
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

// Shows just the inlets the chosen command uses. All are hidden first, so nothing stays visible
// from the command chosen before; then each inlet whose bit is in the command's mask comes back.
// The control number and control value share one bit and therefore appear together.
void TpgMIDI_Generator_MSC::ShowCommandInlets() {
    const std::pair<TuFader*, uint32_t> inlets[] = {
        {Qnumber, mscQNumber}, {Qlist, mscQList},         {Qpath, mscQPath},        {time, mscTime},
        {macroNumber, mscMacro}, {ctrlNumber, mscControl}, {ctrlValue, mscControl}};
    for (const auto& [f, _] : inlets) {
        SetTerm(f, false, false, false);
        SetLocation(f, IsInvisible);
    }
    const uint32_t used = MSCCommandData(cmd ? cmd->getItemIndex() : 0);
    for (const auto& [f, field] : inlets)
        if (used & field) {
            SetTerm(f, true, false, true);
            SetLocation(f, InModulePanel);
        }
}

// Gathers every field, including those hidden for the current command, and leaves it to
// BuildMSCMessage to use them according to the command. All controls must exist, since most are
// read without a null check.
std::vector<uint8_t> TpgMIDI_Generator_MSC::BuildMessage() const {
    TMSCFields f;
    f.Command = Nearest(cmd);
    f.Format = Nearest(cmd_format);
    f.Device = Nearest(deviceID);
    f.QNumber = Qnumber->EVT->GetText();
    f.QList = Qlist->EVT->GetText();
    f.QPath = Qpath->EVT->GetText();
    // The time control holds milliseconds; the split into timecode fields depends on the master
    // frame rate at this moment.
    MsToMSCTime(double(time->EVT->GetValue()), MasterFrameRate(), f);
    f.Macro = macroNumber->EVT->GetValue();
    f.ControlNumber = ctrlNumber->EVT->GetValue();
    f.ControlValue = ctrlValue->EVT->GetValue();
    std::vector<uint8_t> m = BuildMSCMessage(f);
    if (m.empty()) TraceErrorModule(tarvo::Translate("error_invalid_MSC_message"), "");
    return m;
}

void TpgMIDI_Generator_MSC::Process() {
    TEVT& out = *sysExOut->EVT;
    // Emptying the output first makes a message last for a single pass; the next pass without
    // "create" clears it.
    out.setLen(0);
    if (createMessage->EVT->GetValue() != 1.0f) return;
    const std::vector<uint8_t> m = BuildMessage();
    out.setLen(int32_t(m.size()));
    // The event carries one byte per float value, so its length is the byte count.
    for (size_t i = 0; i < m.size(); ++i)
        out.Pvalue[i] = float(m[i]);
    // The button is put back even when the message came out empty, so an invalid choice traces its
    // error once per press and not on every pass.
    createMessage->EVT->Pvalue[0] = 0;
}

void TpgMIDI_Generator_MSC::CreateControlsGrid() {
    // In a grid the element's activation takes the place of the button and the device list that of
    // the outlet, so both are hidden. The cast gives the braced list a single element type.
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
    createMessage->SetValueNoCallBack(1);
    // Called directly so that the message is in sysExOut before the next line reads it.
    Process();
    const TEVT& msg = *sysExOut->EVT;
    if (msg.Flen <= 0) return;
    // Two values longer than the message: 10 bytes become 12 values, with 0xF0 at 0, the message
    // at 1 to 10 and 0xF7 at 11.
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
                // The device is addressed by its own ID, not by its position in the list.
                MIDISysExSendOut((*l)[i].ID, framed);
                sent = true;
            }
    if (!sent) TraceWarning(tarvo::Translate("warning_invalid_MSC_device"));
}

// ---- MSC decoder ----

void TpgMIDI_MSC_Base::CreateControls() {
    SetBackColor(Palette(clMIDIModuleColor));
    CreateOnOff();
}

void TpgMIDI_Decoder_MSC::CreateControls() {
    TpgMIDI_MSC_Base::CreateControls();
    MSC = TuFader::CreateSysexValue<TuOpFader>(this, "MSC sysex in", 0, 0);
    registerControlNoCallBack(MSC, true, false, true);
    MSC->DontNeedSave = LongBoolTrue;
}

int32_t TpgMIDI_Decoder_MSC::CommandFor(const TEVT& AMessage, int32_t ADeviceID, int32_t AGroup) {
    // The header is all a reader looks at: a start byte and five more, copied
    // without allocating (this runs in the block).
    std::array<uint8_t, 6> bytes{};
    // The inner max keeps a negative length from turning into a huge size_t. A shorter message
    // gives a smaller n, and the reader is told that count.
    const size_t n = std::min<size_t>(bytes.size(), size_t(std::max(AMessage.Flen, 0)));
    // Values are rounded and limited to a byte, so 300 becomes 255 and -5 becomes 0 instead of
    // wrapping to another byte.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(std::clamp<int64_t>(RoundClamped(AMessage.Pvalue[i]), 0, 255));
    TMSCMessage m;
    if (!ReadMSCMessage(bytes.data(), n, m) || !MSCForMe(m.Device, ADeviceID, AGroup)) return -1;
    return m.Command;
}

void TpgMIDI_Decoder_MSC::Process() {
    if (!OnOff || !OnOff->IsOn()) return;
    const int32_t command = CommandFor(*MSC->EVT, TarvoSettings.MSCdeviceID, TarvoSettings.MSCGroup);
    // Also stops the -1 that CommandFor returns for an unreadable message or one addressed
    // elsewhere.
    if (command != MSC_GO && command != MSC_STOP && command != MSC_RESUME && command != MSC_ALL_OFF) return;
    // The service is an optional function; when none is set the command is dropped.
    if (const auto& f = ModuleServices().ShowControlCommand) f(command);
}

// ---- Create MIDI ----

void TpgMIDI_Generator_Create::CreateControls() {
    SetBackColor(Palette(clMIDIModuleColor));
    midiOut = TuFader::CreateMIDIFader<TuOpFader>(this, "midi out", 0, 0);
    registerControlNoCallBack(midiOut, false, true, true);
    // "all channels" takes item 0, so items 1 to 16 have the same index as their channel number
    // and the default index 1 is channel 1.
    std::string channels = "\"all channels\"";
    for (int i = 1; i <= 16; ++i)
        channels += ",\"" + std::to_string(i) + "\"";
    midich = TuListBox::CreateComboBox(this, "channel", 0, 0, channels);
    registerControlNoCallBack(midich, true, true, true);
    midich->SavedName = "chan";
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
}

// Builds one message for every combination of channel, type and first data value. If one of these
// three events is empty no message is made, yet the button is still put back.
void TpgMIDI_Generator_Create::Process() {
    TEVT& out = *midiOut->EVT;
    out.setLen(0);
    if (createMessage->EVT->GetValue() != 1.0f) return;
    const TEVT &ch = *midich->EVT, &type = *midimsg->EVT, &d1 = *MIDIdata1->EVT, &d2 = *MIDIdata2->EVT;
    const bool allChannels = midich->getItemIndex() == 0;
    for (int32_t i = 0; i < ch.Flen; ++i)
        for (int32_t j = 0; j < type.Flen; ++j)
            for (int32_t k = 0; k < d1.Flen; ++k) {
                // The clamp keeps the index inside the message table whatever value arrives at the
                // inlet.
                const int32_t t = std::clamp(int32_t(RoundClamped(type.Pvalue[j])), 0, MidiMessageCount - 1);
                TMIDI m;
                // "all channels" has value 0, which is raised to 1 here; the loop below then adds
                // channels 2 to 16.
                m.Channel = uint8_t(std::clamp<int64_t>(RoundClamped(std::max(ch.Pvalue[i], 1.0f)), 1, 16));
                m.Msg = MidiMessageEntry(t).status;
                // Data values are cut to whole numbers, not rounded like the type and channel:
                // 64.9 gives 64.
                m.Data1 = uint8_t(int32_t(d1.Pvalue[k]) & 0xFF);
                // The second data values repeat when there are fewer of them: with four first
                // values and two second ones, the indices used are 0, 1, 0, 1. With none, the byte
                // is 0.
                m.Data2 = d2.Flen > 0 ? uint8_t(int32_t(d2.Pvalue[k % d2.Flen]) & 0xFF) : 0;
                out.ConcatMIDI(m);
                // Only table entries 0 to 6 are copied to the other channels; entries from 7 on
                // are written once.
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
    createMessage->SetValueNoCallBack(1);
    Process();
    const TEVT& out = *midiOut->EVT;
    // Nothing was built, so there is no first message to read below.
    if (out.Flen <= 0) return;
    const std::string wanted = SelectedText(midiDevicesOut);
    if (TuList<TMidiOutDevice>* l = TarvoSettings.MIDIOutDevicesList)
        for (int32_t i = 0; i < l->Count(); ++i)
            if ((*l)[i].deviceName == wanted) MIDISendOut((*l)[i].ID, *out.GetMIDIArrayValue(0));
}

// TpgMIDI_MSC_Base is left out because it serves only as the decoder's base class.
void MIDIShowControlKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgMIDI_Generator_MSC>(Out, {622, "TpgMIDI_Generator_MSC", "MSC Generator", "Light"});
    AddKind<TpgMIDI_Decoder_MSC>(Out, {883, "TpgMIDI_Decoder_MSC", "MSC Decoder", "Light"});
    AddKind<TpgMIDI_Generator_Create>(Out, {78, "TpgMIDI_Generator_Create", "Create MIDI", "Light"});
}

} // namespace tarvo
