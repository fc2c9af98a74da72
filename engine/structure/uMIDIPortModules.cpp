/*
 * Carries MIDI and SysEx between patches, rack strips, devices and the workspace input, one
 * message per element of a port's event. The type of the owning patch decides twice: at creation
 * which controls exist, and in each block where messages come from or go to. Optional controls
 * stay null, and the shared code tests for that. Output ports first apply all-notes-off or the
 * channel override, then send or append. Input ports gather messages into scratch buffers, filter
 * them in most cases, and pass them to ProcessUnpack, which fills the outlets at once or one
 * message at a time.
 */
#include "engine/structure/uMIDIPortModules.h"

#include <algorithm>
#include <mutex>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uMIDIText.h"
#include "core/services/uMessages.h"
#include "engine/devices/uDropReport.h"
#include "engine/devices/uMIDIDeviceIO.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uPortModules.h"
#include "engine/structure/uRackInOut.h"

namespace tarvo {

namespace {

// The limit shared by the block buffers and by the ring in ProcessUnpack, whose indices wrap at
// this value.
constexpr int32_t Cap = TGlobalMIDIEvt::Capacity;

// ClearWorkspaceMIDI and AppendWorkspaceMIDI both take this mutex, so the length and the slot it
// points to change together. As a function static it is constructed on first use, whichever thread
// comes first.
std::mutex& WorkspaceMIDILock() {
    static std::mutex m;
    return m;
}

TuDropReport& WorkspaceMIDIDropReport() {
    static TuDropReport r("workspace MIDI input full, MIDI messages dropped");
    return r;
}

bool IsChannelMessage(uint8_t AMsg) {
    return AMsg == 0x80 || AMsg == 0x90 || AMsg == 0xA0 || AMsg == 0xB0 || AMsg == 0xD0 || AMsg == 0xE0;
}

// A module without an owner counts as part of a normal patch, so it gets the full set of controls.
TPatchType TypeOf(const TuModule& M) {
    const TuModuleOwner* o = M.Patch();
    return o ? o->PatchType() : ptNormal;
}

// A range test: it depends on the device types standing next to each other in TPatchType, from
// ptAudioInDevice to ptDataOutDevice. A type inserted between them becomes a device type here.
bool IsDeviceType(TPatchType T) {
    return T >= ptAudioInDevice && T <= ptDataOutDevice;
}

void HilitePatch(TuPatch* P) {
    if (P) P->Hilite(true);
}

// A read-only number outlet.
TuFader* NumberOutlet(TuModule* M, const std::string& Capt, float AMax, float AValue) {
    // The lower bound is 0 for these outlets; a caller that needs another one sets it afterwards,
    // as "channel" does. The value is set without a callback, so creating the outlet triggers
    // nothing.
    TuFader* f = TuFader::CreateIntSlider(M, Capt, 0, 0, "");
    f->SetMinMax(0, AMax);
    f->SetValueNoCallBack(AValue);
    f->FaderEnabled = 0;
    M->registerControl(f, false, true, true);
    f->CallBackID = -1;
    return f;
}

// Writes a single-element value straight into the event. Null is accepted because several outlets
// exist just for some patch types, which lets ProcessUnpack call this without testing each one.
void SetOne(TuFader* F, float V) {
    if (!F) return;
    F->EVT->setLen(1);
    F->EVT->Pvalue[0] = V;
}

} // namespace

TMIDIPortServices& MIDIPortServices() {
    static TMIDIPortServices s;
    return s;
}

// Resetting the length is enough: old payload entries stay in memory but lie beyond len, and the
// next append overwrites them.
void ClearWorkspaceMIDI() {
    std::lock_guard<std::mutex> g(WorkspaceMIDILock());
    TarvoSettings.GlobalWorkspaceMIDIin.len = 0;
}

bool AppendWorkspaceMIDI(const TGlobalMIDIEvtDataElement& AElement) {
    std::lock_guard<std::mutex> g(WorkspaceMIDILock());
    TGlobalMIDIEvt& b = TarvoSettings.GlobalWorkspaceMIDIin;
    // Valid lengths run from 0 to Cap. At Cap - 1 one last element still fits and len becomes Cap;
    // from then on the element is refused, and the earlier ones stay as they are.
    if (b.len >= Cap) {
        WorkspaceMIDIDropReport().Add();
        WorkspaceMIDIDropReport().Report(TarvoSettings.TickCountMs);
        return false;
    }
    b.payload[size_t(b.len)] = AElement;
    ++b.len;
    return true;
}

uint64_t WorkspaceMIDIDrops() {
    return WorkspaceMIDIDropReport().Total();
}

// ---- TpgOutput_Midi ----

void TpgOutput_Midi::CreateOutputControls() {
    TpgInOut_Module::CreateControls();
    SetBackColor(Palette(clMIDIModuleColor));
    inOutFader = TuFader::CreateMIDIFader(this, "midi out", 0, 0);
    inOutFader->SavedName = "midi out";
    registerControlNoCallBack(inOutFader, true, false, true);
    inOutFader->CallBackID = -1;
    const TPatchType t = TypeOf(*this);
    if (t != ptSubpatch) {
        // The list position doubles as the channel number: "no change" takes position 0, so "1" is
        // at 1 and "16" at 16. ApplyChannelOverride relies on this and does no conversion.
        std::vector<std::string> items{"no change"};
        for (int32_t c = 1; c <= 16; ++c)
            items.push_back(std::to_string(c));
        midich = TuListBox::CreateComboBox(this, "channel", 0, 0, JoinCommaText(items, true));
        midich->SavedName = "chan";
        midich->ForceItemIndexNoCallBack(0);
        registerControlNoCallBack(midich, true, false, true);
        midich->CallBackID = -1;
    }
    if (t == ptNormal || IsDeviceType(t)) {
        SysEx = TuFader::CreateSysexValue(this, "sysex", 0, 0);
        SysEx->DontNeedSave = LongBoolTrue;
        // Registered with a direct callback, unlike the other inlets: a change reaches CallBack
        // under idMIDISysExChanged and is sent from there, without waiting for Process.
        registerControlDirectCallBack(SysEx, true, false, true);
        SysEx->CallBackID = idMIDISysExChanged;
    }
    HasRepeatForEachOption = true;
    HasOnceInPolyOption = true;
}

void TpgOutput_Midi::CreateControls() {
    CreateOutputControls();
    const TPatchType t = TypeOf(*this);
    // The port of a device patch is named for the device side: its caption is its own.
    CaptionOfItsOwn = true;
    SetCaption(t == ptMIDIInDevice ? "MIDI to Tarvo" : t == ptMIDIOutDevice ? "To MIDI Device" : "MIDI Out");
}

void TpgOutput_Midi::ClearOut() {
    inOutFader->EVT->setLen(0);
}

// Rewrites the channel in the port's own event, so what is sent, memorised or read from this port
// afterwards carries the new channel. With position 10 chosen, a note-on for channel 3 becomes one
// for channel 10. Running it twice in a block gives the same result, which happens for an output
// device patch.
void TpgOutput_Midi::ApplyChannelOverride() {
    if (!midich) return;
    const int32_t c = midich->getItemIndex();
    if (c <= 0) return;
    TEVT& e = *inOutFader->EVT;
    for (int32_t i = 0; i < e.Flen; ++i) {
        // The element is copied, changed and stored back through SetMIDIArrayValue, so the event
        // itself is what changes.
        TMIDI m = *e.GetMIDIArrayValue(i);
        if (!IsChannelMessage(m.Msg)) continue;
        m.Channel = uint8_t(c);
        e.SetMIDIArrayValue(i, m);
    }
}

// The two cases exclude each other: the all-notes-off event replaces whatever the inlet held and
// keeps its own channels, as no override is applied to it.
void TpgOutput_Midi::NotesOffOrOverride() {
    if (NeedAllNotesOff)
        TarvoSettings.MIDIAllNoteOffEvent.copyto(*inOutFader->EVT);
    else
        ApplyChannelOverride();
}

// Copies the event into FSend and hands the whole list over in one call. FSend is a member so that
// its storage can be reused from block to block. An empty event sends nothing.
void TpgOutput_Midi::SendAll(int32_t AID) {
    const TEVT& e = *inOutFader->EVT;
    if (e.Flen <= 0) return;
    FSend.resize(size_t(e.Flen));
    for (int32_t i = 0; i < e.Flen; ++i)
        FSend[size_t(i)] = *e.GetMIDIArrayValue(i);
    MIDISendOutArray(AID, FSend, e.Flen);
}

// The original caption comes first, so the name stays that of the device even when the patch
// caption differs. The result is empty without a patch or when devices are disabled by
// KioskPolicy.
std::string TpgOutput_Midi::GetPortDeviceName() {
    if (KioskPolicy.ModeNoDevice) return {};
    TuPatch* p = ModulePatch(*this);
    if (!p) return {};
    if (p->OriginalDeviceCaption.empty()) return p->GetCaption();
    return p->OriginalDeviceCaption;
}

// Picks a destination by patch type, then treats the event in a common tail. An output device is
// served directly in its branch; a strip or the workspace is merely noted there and filled further
// down, after the channel override. With neither, the messages stay in the port's event for
// whoever reads it next.
void TpgOutput_Midi::Process() {
    TEVT& e = *inOutFader->EVT;
    TuPatch* p = ModulePatch(*this);
    const TPatchType t = TypeOf(*this);
    TuRackInOutPanel* strip = nullptr;
    bool toWorkspace = false;
    if (t == ptNormal) {
        TuRackStripHost* h = ModuleRackHost(*this);
        // A later patch with a MIDI input takes this port's messages itself.
        if (h && p && !h->GetNextMIDIInModule(p->PatchOrder)) strip = h->FirstOutStrip();
    } else if (t == ptMIDIInDevice) {
        toWorkspace = true;
    } else if (t == ptMIDIOutDevice) {
        NotesOffOrOverride();
        if (e.Flen > 0 && p) {
            SendAll(p->deviceID);
            HilitePatch(p);
        }
    }
    if (NeedAllNotesOff) StopMemorizedNOTEON(&e);
    if (e.Flen > 0) {
        // The override comes before MemorizeNOTEON, so notes are memorised with the channel they
        // are really sent on. In an all-notes-off block both are skipped.
        if (!NeedAllNotesOff) {
            ApplyChannelOverride();
            MemorizeNOTEON(&e);
        }
        if (strip || toWorkspace) {
            // One element serves the whole loop: device, name and time are the same for all
            // messages of the block, and just the MIDI bytes change. The name is looked up for a
            // real device number, so otherwise it stays empty.
            TGlobalMIDIEvtDataElement el;
            el.deviceID = p ? p->deviceID.load() : -1;
            if (el.deviceID >= 0) el.deviceName = GetPortDeviceName();
            el.Time = TarvoSettings.TickCountMs;
            for (int32_t i = 0; i < e.Flen; ++i) {
                el.midi = *e.GetMIDIArrayValue(i);
                // The first refusal ends the loop, so what got in is the leading part of the
                // event, in its order.
                if (strip ? !strip->AppendMIDI(el) : !AppendWorkspaceMIDI(el)) break;
            }
        }
        inOutFader->AllumeMIDIorBitmap();
    }
    // The request lasts for one block. It is reset after all the uses above, since each of them
    // tests it.
    NeedAllNotesOff = false;
}

void TpgOutput_Midi::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Handles just the SysEx change with LParam 0; other messages go on to the base class.
    if (WParam == idMIDISysExChanged && LParam == 0) {
        SendSysEx();
        return;
    }
    TpgInOut_Module::CallBack(Sender, Msg, WParam, LParam);
}

// Chooses the target by patch type, as Process does: the first output strip, the workspace record,
// or the device itself. A strip or workspace record holds one SysEx, so a new one replaces the
// last. Empty bytes leave the target untouched.
void TpgOutput_Midi::SendSysEx() {
    if (!SysEx) return;
    const TEVT& bytes = *SysEx->EVT;
    TuPatch* p = ModulePatch(*this);
    TGlobalSysExEvt* target = nullptr;
    const TPatchType t = TypeOf(*this);
    if (t == ptNormal) {
        if (TuRackStripHost* h = ModuleRackHost(*this))
            if (TuRackInOutPanel* s = h->FirstOutStrip()) target = &s->GlobalSysEx;
    } else if (t == ptMIDIInDevice) {
        target = &TarvoSettings.GlobalWorkspaceSysExIn;
    } else if (t == ptMIDIOutDevice && bytes.Flen > 0 && p) {
        MIDISysExSendOut(p->deviceID, bytes);
        HilitePatch(p);
    }
    if (bytes.Flen > 0 && target && target->evt.isValid()) {
        target->deviceID = p ? p->deviceID.load() : -1;
        bytes.copyto(target->evt);
    }
}

// ---- Global, by name, by number ----

void TpgOutput_Midi_Global::CreateControls() {
    // Calls the shared builder instead of TpgOutput_Midi::CreateControls, which would set
    // CaptionOfItsOwn and the "MIDI Out" caption.
    CreateOutputControls();
}

// Sends the complete event to each active output in turn. If the hook is not set nothing is sent,
// yet the port still lights up. Patch type, strips and note memory play no part here.
void TpgOutput_Midi_Global::Process() {
    NotesOffOrOverride();
    if (inOutFader->EVT->Flen > 0) {
        if (MIDIPortServices().ActiveOutputIDs)
            for (int32_t id : MIDIPortServices().ActiveOutputIDs())
                SendAll(id);
        inOutFader->AllumeMIDIorBitmap();
    }
    NeedAllNotesOff = false;
}

void TpgOutput_Midi_Global::SendSysEx() {
    if (!SysEx || SysEx->EVT->Flen <= 0 || !MIDIPortServices().ActiveOutputIDs) return;
    for (int32_t id : MIDIPortServices().ActiveOutputIDs())
        MIDISysExSendOut(id, *SysEx->EVT);
}

void TpgOutput_Midi_Name::CreateControls() {
    // The name fields are created before the common controls, so they are registered ahead of
    // "midi out".
    deviceName = TuFader::CreateTextField(this, "device name", "", 0, 0);
    registerControl(deviceName, true, false, true);
    deviceName->CallBackID = -1;
    availableDevices = TuFader::CreateTextField(this, "available devices", "", 0, 0);
    availableDevices->DontNeedSave = LongBoolTrue;
    if (MIDIPortServices().OutputDevicesList)
        availableDevices->EVT->SetText(MIDIPortServices().OutputDevicesList());
    registerControl(availableDevices, false, true, true);
    availableDevices->CallBackID = -1;
    CreateOutputControls();
}

// Fills two parallel lists: SLID[i] is the device number for SLNames[i], or -1. A number below 1
// counts as not found, so callers need just one test. SLNames keeps the untrimmed text, which is
// what the error traces show.
void TpgOutput_Midi_Name::ResolveNames() {
    SLNames = SplitCommaText(deviceName->EVT->GetText(), true);
    SLID.clear();
    for (const std::string& n : SLNames) {
        const std::string name = TrimControls(n);
        const int32_t id =
            MIDIPortServices().OutputIDByCaption ? MIDIPortServices().OutputIDByCaption(name) : -1;
        SLID.push_back(id < 1 ? -1 : id);
    }
}

void TpgOutput_Midi_Name::Process() {
    // The device list is read again on slow refreshes alone, not in each block.
    if (needSlowCptRefresh() && MIDIPortServices().OutputDevicesList)
        availableDevices->EVT->SetText(MIDIPortServices().OutputDevicesList());
    NotesOffOrOverride();
    TEVT& e = *inOutFader->EVT;
    if (e.Flen > 0) {
        // Names are resolved again in each block that has messages, so an edited name or a changed
        // device list takes effect without any notification.
        ResolveNames();
        const size_t n = SLNames.size();
        if (n == 0) {
            // No names means all active outputs. NeedAllNotesOff is still set at this point, so
            // the base method repeats the same preparation with the same result and then resets
            // it.
            TpgOutput_Midi_Global::Process();
            return;
        }
        if (n == 1) {
            if (SLID[0] < 1)
                TraceErrorModule("invalid name in output-midi-name module", "name : " + SLNames[0]);
            else
                SendAll(SLID[0]);
        } else {
            // With several names the messages are dealt out in turn, not copied to each device.
            // For two names and five messages, messages 0, 2 and 4 go to the first and 1 and 3 to
            // the second. The count starts anew in each block. An unresolved name loses its share
            // and is traced, while the others still get theirs.
            for (int32_t i = 0; i < e.Flen; ++i) {
                const size_t k = size_t(i) % n;
                if (SLID[k] < 1)
                    TraceErrorModule("invalid name in output-midi-name module", "name : " + SLNames[k]);
                else
                    MIDISendOut(SLID[k], *e.GetMIDIArrayValue(i));
            }
        }
        inOutFader->AllumeMIDIorBitmap();
    }
    NeedAllNotesOff = false;
}

void TpgOutput_Midi_Name::SendSysEx() {
    if (!SysEx || SysEx->EVT->Flen <= 0) return;
    ResolveNames();
    // An empty list and a blank first name both mean all active outputs. Otherwise the bytes go to
    // the first name alone; there is no dealing out as in Process.
    if (SLNames.empty() || TrimControls(SLNames[0]).empty()) {
        TpgOutput_Midi_Global::SendSysEx();
        return;
    }
    if (SLID[0] < 1)
        TraceErrorModule("invalid name in output-midi-name module", "name : " + SLNames[0]);
    else
        MIDISysExSendOut(SLID[0], *SysEx->EVT);
}

void TpgOutput_Midi_ID::CreateControls() {
    deviceID = TuFader::CreateIntValue(this, "device ID", 0, 0, "");
    deviceID->SetMinMax(-1, 64);
    registerControl(deviceID, true, false, true);
    deviceID->CallBackID = -1;
    CreateOutputControls();
}

void TpgOutput_Midi_ID::Process() {
    // Leaves before anything is touched when devices are disabled, so a pending all-notes-off
    // request stays set.
    if (KioskPolicy.ModeNoDevice) return;
    NotesOffOrOverride();
    if (inOutFader->EVT->Flen > 0) {
        // The number is read in each block with messages, so a change of the inlet applies at
        // once. For 0 or below the block's messages are traced as an error and not sent.
        const int32_t k = deviceID->EVT->GetIntegerValue();
        if (k <= 0)
            TraceErrorModule("invalid ID in output-midi-id module", "ID : " + std::to_string(k));
        else
            SendAll(k);
        inOutFader->AllumeMIDIorBitmap();
    }
    NeedAllNotesOff = false;
}

void TpgOutput_Midi_ID::SendSysEx() {
    if (!SysEx || SysEx->EVT->Flen <= 0) return;
    const int32_t k = deviceID->EVT->GetIntegerValue();
    if (k < 0)
        TraceErrorModule("invalid ID in output-midi-id module", "ID : " + std::to_string(k));
    else
        MIDISysExSendOut(k, *SysEx->EVT);
}

// ---- MIDI to Tarvo ----

void TpgOutput_Midi_to_Tarvo::CreateControls() {
    SetBackColor(Palette(clMIDIModuleColor));
    midi = TuFader::CreateMIDIFader(this, "midi", 0, 0);
    registerControl(midi, true, false, true);
    midi->CallBackID = -1;
    testMIDIDevice = true;
    // Its blocks hand MIDI to the program's own input device: the buffer is
    // made here, not by the first block that sends.
    TarvoSettings.DirectMIDIinDevice.Open(size_t(MIDIFromTarvoDeviceID));
}

// Feeds each message to MidiDeviceCallback under the program's own device number, as if it had
// come from a device.
void TpgOutput_Midi_to_Tarvo::Process() {
    // Done once per module, in its first block. Process does not run on the main thread, so the
    // request to create the device patch is posted to the main queue and arrives in CallBack.
    if (testMIDIDevice) {
        testMIDIDevice = false;
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                            MsgControl, idMIDIToTarvoDevice, 0, 0);
    }
    TEVT& e = *midi->EVT;
    if (e.Flen <= 0) return;
    for (int32_t i = 0; i < e.Flen; ++i)
        MidiDeviceCallback(MIDIFromTarvoDeviceID, TarvoSettings.TickCountMs, *e.GetMIDIArrayValue(i));
    // The inlet is emptied once its messages are delivered; otherwise the next block would inject
    // them again.
    e.setLen(0);
}

void TpgOutput_Midi_to_Tarvo::CallBack(TuComponent*, intptr_t, intptr_t WParam, intptr_t LParam) {
    if (WParam == idMIDIToTarvoDevice && LParam == 0 && !KioskPolicy.ModeNoDevice &&
        MIDIPortServices().AddNewDeviceMIDIFromTarvo)
        MIDIPortServices().AddNewDeviceMIDIFromTarvo();
}

// ---- TpgInput_Midi ----

void TpgInput_Midi::CreateUnpackOutlets() {
    midich_ = NumberOutlet(this, "channel", 16, 1);
    // NumberOutlet starts its range at 0, but channels count from 1, so the range is narrowed
    // here.
    midich_->SetMinMax(1, 16);
    midich_->SavedName = "chan";
    midich_->DontNeedSave = LongBoolTrue;
    midimsg = NumberOutlet(this, "msg", 255, 0);
    MIDIdata1 = NumberOutlet(this, "data 1", 127, 0);
    MIDIdata1->SavedName = "code1";
    MIDIdata2 = NumberOutlet(this, "data 2", 127, 0);
    MIDIdata2->SavedName = "code2";
    receiveTrigger = TuSwitch::CreateTriggerLed(this, "trigger", 0, 0);
    receiveTrigger->SavedName = "receive";
    registerControl(receiveTrigger, false, true, true);
    receiveTrigger->CallBackID = -1;
}

// Controls depend on the patch type. The port of an output device has just "midi in" and "sysex";
// a sub-patch adds the unpack outlets and the "unpack" switch; normal patches and the other device
// patches also get filters, time and device fields. Code that uses an optional control has to test
// it for null.
void TpgInput_Midi::CreateControls() {
    TpgInOut_Module::CreateControls();
    SetBackColor(Palette(clMIDIModuleColor));
    SavedInPreset = 0;
    HasRepeatForEachOption = true;
    HasOnceInPolyOption = true;
    const TPatchType t = TypeOf(*this);
    const bool outDevice = t == ptMIDIOutDevice;
    const bool full = t == ptNormal || IsDeviceType(t);
    inOutFader = TuFader::CreateMIDIFader(this, "midi in", 0, 0);
    inOutFader->SavedName = "midi in";
    registerControl(inOutFader, false, true, true);
    inOutFader->CallBackID = -1;
    if (!outDevice) {
        CreateUnpackOutlets();
        if (full) {
            // Two entries precede the channels, so "chan 1" is at position 2 and "chan 16" at 17.
            // Passes subtracts 1 to get the channel; a new entry at the front would shift that.
            std::vector<std::string> chans{"all chan", "chan : rack num"};
            for (int32_t c = 1; c <= 16; ++c)
                chans.push_back("chan " + std::to_string(c));
            ChannelFilter = TuListBox::CreateComboBox(this, "chan filter", 0, 0, JoinCommaText(chans, true));
            ChannelFilter->SavedName = "mode";
            ChannelFilter->ForceItemIndexNoCallBack(0);
            registerControl(ChannelFilter, true, false, true);
            ChannelFilter->CallBackID = -1;
            // Again two fixed entries come first, so entry k of the message table sits at position
            // k + 2, which Passes undoes.
            std::vector<std::string> msgs{"- no filter -", "ON-OFF-BEND"};
            for (int32_t k = 0; k < MidiMessageCount; ++k)
                msgs.push_back(MidiMessageEntry(k).name);
            filter = TuListBox::CreateComboBox(this, "filter", 0, 0, JoinCommaText(msgs, true));
            filter->ForceItemIndexNoCallBack(0);
            registerControl(filter, true, false, true);
            filter->CallBackID = -1;
            TimeStamp = TuFader::CreateIntValue(this, "time", 0, 0, "ms");
            deviceName = TuFader::CreateTextField(this, "device name", "", 0, 0);
            deviceID = TuFader::CreateIntValue(this, "device ID", 0, 0, "");
            for (TuFader* f : {TimeStamp, deviceName, deviceID}) {
                f->DontNeedSave = LongBoolTrue;
                f->SetMinMax(-1e9f, 1e9f);
                registerControl(f, false, true, true);
                f->CallBackID = -1;
            }
        }
        Unpack = TuSwitch::CreateRightLed(this, "unpack", 0, 0);
        registerControl(Unpack, true, false, false);
        Unpack->CallBackID = -1;
    }
    if (full) {
        SysEx = TuFader::CreateSysexValue(this, "sysex", 0, 0);
        SysEx->SavedName = "sysex";
        SysEx->DontNeedSave = LongBoolTrue;
        registerControl(SysEx, false, true, true);
        SysEx->CallBackID = -1;
    }
    // The port of a device patch is named for the device side: its caption is its own.
    CaptionOfItsOwn = true;
    SetCaption(t == ptMIDIInDevice ? "From MIDI Device" : outDevice ? "MIDI from Tarvo" : "MIDI In");
}

void TpgInput_Midi::EventToBuffer(const TEVT& AEvt, TGlobalMIDIEvt& ADest) {
    // The clamp keeps the copy inside the payload: a longer event loses its tail, and a negative
    // length becomes 0.
    const int32_t n = std::clamp(AEvt.Flen, 0, Cap);
    for (int32_t i = 0; i < n; ++i)
        ADest.payload[size_t(i)].midi = *AEvt.GetMIDIArrayValue(i);
    ADest.len = n;
}

// Both filters must agree, and a filter that was not created lets everything through, as position
// 0 does.
bool TpgInput_Midi::Passes(const TGlobalMIDIEvtDataElement& E) const {
    if (ChannelFilter) {
        const int32_t c = ChannelFilter->getItemIndex();
        // Position 5 is "chan 4", so only messages with Channel 4 pass.
        if (c >= 2 && E.midi.Channel != c - 1) return false;
        // "chan : rack num" compares with the rack's order number, which is read for each message
        // and so follows a reordered rack. Without a rack the number is 0.
        if (c == 1) {
            TuRackStripHost* h = ModuleRackHost(*this);
            if (E.midi.Channel != (h ? h->RackOrder() : 0)) return false;
        }
    }
    if (filter) {
        const int32_t k = filter->getItemIndex();
        const uint8_t m = E.midi.Msg;
        if (k == 1) {
            // Control changes are blocked here except controller 123, the MIDI standard's All
            // Notes Off, so that notes can still be silenced through this filter.
            const bool pass = m == 0x90 || m == 0x80 || m == 0xC0 || m == 0xD0 || m == 0xE0 ||
                              (m == 0xB0 && E.midi.Data1 == 123);
            if (!pass) return false;
        } else if (k >= 2 && m != MidiMessageEntry(k - 2).status) {
            return false;
        }
    }
    return true;
}

// Keeps the order of the messages. The write index never passes the read index, and ADest needs no
// more room than ASrc uses.
void TpgInput_Midi::FilterMIDIMessages(const TGlobalMIDIEvt& ASrc, TGlobalMIDIEvt& ADest) {
    int32_t n = 0;
    for (int32_t i = 0; i < ASrc.len; ++i)
        if (Passes(ASrc.payload[size_t(i)])) ADest.payload[size_t(n++)] = ASrc.payload[size_t(i)];
    ADest.len = n;
}

void TpgInput_Midi::ProcessUnpack(const TGlobalMIDIEvt& AMidiIn, TuFader* AMIDIOut, int32_t AWaitCycles) {
    TEVT& out = *AMIDIOut->EVT;
    // The output event and the trigger are reset in each block, so a message is visible for one
    // block. The other outlets keep their last values while nothing arrives.
    out.setLen(0);
    SetOne(receiveTrigger, 0);
    // A module without an "unpack" switch always releases one by one. With a switch, on means one
    // by one and off means the whole list at once.
    if (!Unpack || Unpack->EVT->GetValue() == 1.0f) {
        for (int32_t i = 0; i < AMidiIn.len; ++i) {
            // MIDIStack works as a first-in, first-out ring: new messages go in at StackEnd, the
            // oldest leaves at StackStart, and equal indices mean empty.
            MIDIStack.payload[size_t(StackEnd)] = AMidiIn.payload[size_t(i)];
            StackEnd = (StackEnd + 1) % Cap;
        }
        // Adding Cap makes the difference positive after StackEnd has wrapped. With a capacity of
        // 512, start 510 and end 2, the remainder is -508 and the result 4.
        const int32_t pending = ((StackEnd - StackStart) % Cap + Cap) % Cap;
        // The count stops at 0 while idle: the first message after a pause is never delayed.
        CurrentWaitCount = std::max(CurrentWaitCount - 1, 0);
        if (pending > 0 && CurrentWaitCount < 1) {
            // With AWaitCycles 3 the counter goes 3, then 2, 1 and 0 in the next blocks, so the
            // next message leaves three blocks after this one. With 1 a message can leave in each
            // block.
            CurrentWaitCount = AWaitCycles;
            // This reference stays readable after StackStart moves on, since the slot is not
            // written again before the method returns.
            const TGlobalMIDIEvtDataElement& e = MIDIStack.payload[size_t(StackStart)];
            out.setLen(1);
            out.SetMIDIArrayValue(0, e.midi);
            SetOne(TimeStamp, float(e.Time));
            if (deviceName) deviceName->EVT->SetText(e.deviceName);
            SetOne(deviceID, float(e.deviceID));
            StackStart = (StackStart + 1) % Cap;
            SetOne(receiveTrigger, 1);
            if (receiveTrigger) receiveTrigger->Flash();
            AMIDIOut->AllumeMIDIorBitmap();
            SetOne(midich_, e.midi.Channel);
            SetOne(midimsg, e.midi.Msg);
            SetOne(MIDIdata1, e.midi.Data1);
            SetOne(MIDIdata2, e.midi.Data2);
        }
        return;
    }
    const int32_t n = AMidiIn.len;
    if (n <= 0) return;
    // The outlets become parallel arrays: element i of each belongs to message i. All lengths are
    // set before the loop writes through Pvalue.
    out.setLen(n);
    for (TuFader* f : {midich_, midimsg, MIDIdata1, MIDIdata2})
        if (f) f->EVT->setLen(n);
    if (deviceID) deviceID->EVT->setLen(n);
    std::vector<std::string> names;
    for (int32_t i = 0; i < n; ++i) {
        const TGlobalMIDIEvtDataElement& e = AMidiIn.payload[size_t(i)];
        out.SetMIDIArrayValue(i, e.midi);
        if (midich_) midich_->EVT->Pvalue[i] = e.midi.Channel;
        if (midimsg) midimsg->EVT->Pvalue[i] = e.midi.Msg;
        if (MIDIdata1) MIDIdata1->EVT->Pvalue[i] = e.midi.Data1;
        if (MIDIdata2) MIDIdata2->EVT->Pvalue[i] = e.midi.Data2;
        if (deviceID) deviceID->EVT->Pvalue[i] = float(e.deviceID);
        if (deviceName) names.push_back(e.deviceName);
    }
    // The names form one comma text in message order, repeated names included, so they line up
    // with the device numbers.
    if (deviceName) deviceName->EVT->SetText(JoinCommaText(names, true));
    SetOne(receiveTrigger, 1);
    if (receiveTrigger) receiveTrigger->Flash();
    // The time is a single value, taken from the first message of the block.
    SetOne(TimeStamp, float(AMidiIn.payload[0].Time));
    AMIDIOut->AllumeMIDIorBitmap();
}

// Finds the source by patch type, then passes SysEx, filters and unpacks. Two cases finish early:
// a normal patch fed by an earlier patch's output port, and a sub-patch or procedure. An output
// device patch does nothing here.
void TpgInput_Midi::Process() {
    TuPatch* p = ModulePatch(*this);
    const TPatchType t = TypeOf(*this);
    const TGlobalMIDIEvt* source = nullptr;
    TGlobalSysExEvt record;
    const TGlobalSysExEvt* sysex = nullptr;
    if (t == ptNormal) {
        TuRackStripHost* h = ModuleRackHost(*this);
        TuRackInOutPanel* in = h ? h->FirstInStrip() : nullptr;
        if (h && p) {
            // An earlier patch with a MIDI output takes precedence over the rack's input strip:
            // its event is read directly, so the messages arrive without passing through a strip
            // buffer. SysEx still comes from the strip.
            if (TPatchNode* prev = h->GetPreviousMIDIOutModule(p->PatchOrder)) {
                if (const TEVT* e = prev->NodePortEVT()) EventToBuffer(*e, MIDITmp);
                FilterMIDIMessages(MIDITmp, MIDITmp2);
                ProcessUnpack(MIDITmp2, inOutFader, 1);
                if (SysEx && in && in->GlobalSysEx.evt.Flen > 0) in->GlobalSysEx.evt.copyto(*SysEx->EVT);
                return;
            }
            if (in) {
                source = &in->GlobalMIDI.Get();
                if (in->GlobalSysEx.evt.Flen > 0) sysex = &in->GlobalSysEx;
            }
        }
    } else if (t == ptMIDIInDevice) {
        const int32_t id = p ? p->deviceID.load() : -1;
        // The bounds check protects the index into the device buffers; a patch without a device
        // has -1 and gets no source.
        if (id >= 0 && id <= MIDIInDeviceIdMax) {
            source = &TarvoSettings.DirectMIDIinDevice[size_t(id)];
            if (source->len > 0) HilitePatch(p);
            // At most one SysEx is taken from the queue per block; the others wait. It is stored
            // in the local record, which outlives its use below.
            if (SysExInCount(id) > 0 && PopSysExIn(id, record)) sysex = &record;
        }
    } else if (t == ptMIDIOutDevice) {
        return;
    } else if (t == ptSubpatch || t == ptProcedure) {
        // Source and destination are the same event here. It has to be copied first, because
        // ProcessUnpack begins by emptying its output.
        EventToBuffer(*inOutFader->EVT, MIDITmp);
        ProcessUnpack(MIDITmp, inOutFader, 1);
        return;
    }
    if (SysEx) {
        if (sysex && sysex->evt.isValid() && sysex->evt.Flen > 0) {
            sysex->evt.copyto(*SysEx->EVT);
            SysEx->Hilite(true);
        } else {
            // Without new SysEx the outlet is reset, so one dump is not seen again in the
            // following block.
            SysEx->EVT->SetNULL();
        }
    }
    if (source) {
        FilterMIDIMessages(*source, MIDITmp);
        ProcessUnpack(MIDITmp, inOutFader, 1);
    }
}

// ---- MIDI In Global ----

void TpgInput_Midi_Global::CreateControls() {
    TpgInput_Midi::CreateControls();
    // The port base keeps a caption of its own (CaptionOfItsOwn): the row's is not put over it.
    SetCaption("MIDI In Global");
}

// Collects from all input devices into one list, applying the port's filters while copying.
// Messages are grouped by device number, not sorted by time, and once the list is full the
// remaining ones, those of the later devices, are left out.
void TpgInput_Midi_Global::Process() {
    MIDITmp2.len = 0;
    auto append = [&](int32_t id) {
        const TGlobalMIDIEvt& b = TarvoSettings.DirectMIDIinDevice[size_t(id)];
        for (int32_t i = 0; i < b.len && MIDITmp2.len < Cap; ++i)
            if (Passes(b.payload[size_t(i)])) MIDITmp2.payload[size_t(MIDITmp2.len++)] = b.payload[size_t(i)];
    };
    const int32_t count = std::min<int32_t>(TarvoSettings.MIDIinDriverCount, MIDIInDeviceIdMax);
    for (int32_t id = 0; id < count; ++id)
        append(id);
    // The program's own input is added separately, since the loop covers just the driver's
    // devices. With three drivers the order is 0, 1, 2 and then this one.
    append(MIDIFromTarvoDeviceID);
    ProcessUnpack(MIDITmp2, inOutFader, 1);
}

// ---- MIDI Unpack, MIDI Get Msg ----

void TpgMIDI_unPack::CreateControls() {
    SetBackColor(Palette(clMIDIModuleColor));
    SavedInPreset = 0;
    CreateBypass(false);
    inOutFader = TuFader::CreateMIDIFader(this, "midi in", 0, 0);
    registerControl(inOutFader, true, false, true);
    inOutFader->CallBackID = -1;
    midiOut = TuFader::CreateMIDIFader(this, "midi out", 0, 0);
    registerControl(midiOut, false, true, true);
    midiOut->CallBackID = -1;
    CreateUnpackOutlets();
    waitCycles = TuFader::CreateIntSlider(this, "wait cycles", 0, 0, "");
    waitCycles->SetMinMax(1, 10);
    waitCycles->DefaultValue = 1;
    waitCycles->SetValueNoCallBack(1);
    registerControl(waitCycles, true, false, true);
    waitCycles->CallBackID = -1;
}

// Bypass copies the whole event in one go and leaves the ring alone, so messages waiting there are
// released once bypass ends.
void TpgMIDI_unPack::Process() {
    if (Bypass && Bypass->IsOn()) {
        inOutFader->EVT->copyto(*midiOut->EVT);
        return;
    }
    EventToBuffer(*inOutFader->EVT, MIDITmp);
    // The lower limit of 1 holds whatever value arrives at the inlet.
    ProcessUnpack(MIDITmp, midiOut, std::max(1, waitCycles->EVT->GetIntegerValue()));
}

// Adding the "unpack" switch is the whole difference from the parent: Process is inherited, and
// ProcessUnpack now lets the switch choose between one by one and all at once.
void TpgMIDI_Get_Message::CreateControls() {
    TpgMIDI_unPack::CreateControls();
    Unpack = TuSwitch::CreateRightLed(this, "unpack", 0, 0);
    registerControl(Unpack, true, false, false);
    Unpack->CallBackID = -1;
}

void RegisterMIDIPortModules(TModuleTypeTable& T) {
    T.Register({ModuleTypeMIDIIn, "TpgInput_Midi", "MIDI In", "MIDI", MakeModuleOf<TpgInput_Midi>});
    T.Register({ModuleTypeMIDIOut, "TpgOutput_Midi", "MIDI Out", "MIDI", MakeModuleOf<TpgOutput_Midi>});
    T.Register(
        {853, "TpgOutput_Midi_Global", "MIDI Out Global", "MIDI", MakeModuleOf<TpgOutput_Midi_Global>});
    T.Register({855, "TpgOutput_Midi_Name", "MIDI Out Name", "MIDI", MakeModuleOf<TpgOutput_Midi_Name>});
    T.Register({856, "TpgOutput_Midi_ID", "MIDI Out ID", "MIDI", MakeModuleOf<TpgOutput_Midi_ID>});
    T.Register(
        {252, "TpgOutput_Midi_to_Tarvo", "MIDI to Tarvo", "MIDI", MakeModuleOf<TpgOutput_Midi_to_Tarvo>});
    T.Register({621, "TpgInput_Midi_Global", "MIDI In Global", "MIDI", MakeModuleOf<TpgInput_Midi_Global>});
    T.Register({488, "TpgMIDI_unPack", "MIDI Unpack", "MIDI", MakeModuleOf<TpgMIDI_unPack>});
    T.Register({487, "TpgMIDI_Get_Message", "MIDI Get Msg", "MIDI", MakeModuleOf<TpgMIDI_Get_Message>});
}

} // namespace tarvo
