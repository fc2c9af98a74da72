/*
 * Keeps the program's input and output devices as a list of patches, shows them in two columns and
 * runs them around the engine's block. Adding and removing change the list under MainAudioLock,
 * while patches are set up before and freed after, outside that lock. The item panels, the MIDI
 * clock senders and the MIDI feedback list are derived from the patches and must be brought into
 * line after a change. Lookups may first build devices whose making was put off. ProcessIn runs
 * the inputs, ProcessOut the outputs, then publishes time and tempo for the clock senders.
 */
#include "app/panels/uDevicesPanel.h"

#include "app/panels/uMIDIClockSender.h"
#include "app/panels/uPanelsDragDrop.h"

#include <algorithm>
#include <cmath>

#include "controls/base/uControlMessages.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/devices/uMIDIDeviceIO.h"
#include "engine/patch/panControlPanel.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/structure/uMIDIPortModules.h"

namespace tarvo {

namespace {

// One row for each kind of device. Index is the number added to idAddDeviceBase for the kind's
// command, not the row's position: the video input is the fourth row but has Index 8. Inputs have
// even numbers, outputs odd ones.
struct TKindRow {
    TPatchType Type;
    TColorSet Color;
    const char* Command;
    int32_t Index;
    const char* Word;
};

// In the order of the types 1 to 10.
constexpr TKindRow Kinds[] = {
    {ptAudioInDevice, clAudioFlow, "cmd_add_audio_in", 0, "AUDIO in device"},
    {ptMIDIInDevice, clMIDIFlow, "cmd_add_midi_in", 2, "MIDI in device"},
    {ptDataInDevice, clDataFlow, "cmd_add_data_in", 4, "DATA in device"},
    {ptVideoInDevice, clVideoFlow, "cmd_add_video_in", 8, "VIDEO in device"},
    {ptOSCINDevice, clArrayFlow, "cmd_add_osc_in", 6, "OSC in device"},
    {ptAudioOutDevice, clAudioFlow, "cmd_add_audio_out", 1, "AUDIO out device"},
    {ptMIDIOutDevice, clMIDIFlow, "cmd_add_midi_out", 3, "MIDI out device"},
    {ptOSCoutDevice, clArrayFlow, "cmd_add_osc_out", 7, "OSC out device"},
    {ptVideoOutDevice, clVideoFlow, "cmd_add_video_out", 9, "VIDEO out device"},
    {ptDataOutDevice, clDataFlow, "cmd_add_data_out", 5, "DATA out device"},
};

// Gives null for a type without a row, so callers test the result unless the type itself came out
// of this table.
const TKindRow* KindOf(TPatchType T) {
    for (const TKindRow& k : Kinds)
        if (k.Type == T) return &k;
    return nullptr;
}

bool IsDeviceType(TPatchType T) {
    return IsInputDevicePatch(T) || IsOutputDevicePatch(T);
}

std::string NormalisedCaption(const std::string& ACaption) {
    return UpperCaseASCII(CleanDeviceFileName(ACaption));
}

// Removes every occurrence of AWord (ASCII case ignored).
std::string RemoveWordAnyCase(std::string S, const std::string& AWord) {
    // The search starts afresh after each erase, so a word that forms when the rest closes up goes
    // too: "ININPUTPUT" becomes "INPUT" and then nothing. AWord must be in capitals, since it is
    // looked for in an upper-cased copy, and must not be empty: an empty word is found at 0 each
    // time and the loop would not end.
    for (;;) {
        const std::string up = UpperCaseASCII(S);
        const size_t at = up.find(AWord);
        if (at == std::string::npos) return S;
        S.erase(at, AWord.size());
    }
}

// The panel that TheDevicesPanel hands out. The first panel built takes the place, and only that
// same panel gives it up again in its destructor.
std::atomic<TuDevices_Panel*> gDevicesPanel{nullptr};

// Halves to even, as everywhere else in the program.
int32_t RoundEven(double V) {
    // Follows the thread's floating-point rounding mode, which by default is to nearest: 2.5 gives
    // 2 and 3.5 gives 4.
    return int32_t(std::nearbyint(V));
}

} // namespace

// Null until a panel has been built and again once it is destroyed, so callers must test it. The
// panel registers itself at the end of its constructor; with the acquire here, another thread that
// gets the pointer also sees the members set before.
TuDevices_Panel* TheDevicesPanel() {
    return gDevicesPanel.load(std::memory_order_acquire);
}

// ptNormal stands for "no such command"; AddNewDevice refuses it. For example 8 gives
// ptVideoInDevice.
TPatchType DeviceTypeOfCommand(int32_t AIndex) {
    for (const TKindRow& k : Kinds)
        if (k.Index == AIndex) return k.Type;
    return ptNormal;
}

std::string DeviceCaptionWord(TPatchType AType) {
    const TKindRow* k = KindOf(AType);
    return k ? k->Word : "";
}

std::string CleanDeviceCaption(const std::string& ACaption) {
    std::string s = ACaption;
    // The test wants the word in capitals, but once it is met the removal ignores case: "INPUT
    // Input 1" loses both words, while "Input 1" passes unchanged.
    if (s.find("INPUT") != std::string::npos) s = RemoveWordAnyCase(s, "INPUT");
    if (s.find("OUTPUT") != std::string::npos) s = RemoveWordAnyCase(s, "OUTPUT");
    // Comparing rfind from position 0 with 0 tests for a prefix. At most one prefix goes: "IN 3"
    // becomes "3", and "IN OUT 3" becomes "OUT 3".
    if (s.rfind("IN ", 0) == 0)
        s.erase(0, 3);
    else if (s.rfind("OUT ", 0) == 0)
        s.erase(0, 4);
    return TrimControls(s);
}

std::string CleanDeviceFileName(const std::string& ACaption) {
    return TrimControls(ValidFileName(ACaption, ' '));
}

// ---- items and columns ---------------------------------------------------------------------

TuDeviceItemPanel::TuDeviceItemPanel(TuComponent* AOwner, TuPatch* APatch)
    : TuPanel(AOwner, 0, 0, 190, 24), Patch(APatch) {
    // Dragged onto a rack's strip, the item brings its device there.
    CanDrag = LongBoolTrue;
    if (const TKindRow* k = KindOf(APatch->PatchType())) {
        SetQuickColor(Palette(k->Color));
        SetBackColor(Palette(k->Color));
        // On the light flow colours (audio's green) the name is written dark.
        if (ColorLuminance(Palette(k->Color)) > 0.5f) SetCaptionFontColor(0xFF1A1A1A);
    }
    SetCanShow(true);
    SetVisible(true);
}

// Read from the patch at each call, so a renamed device needs no update here. The liveness test
// covers an item that is still there when its patch has gone.
std::string TuDeviceItemPanel::GetCaption() const {
    return IsLive(Patch) ? Patch->GetCaption() : "";
}

// The item's switch is the device's switch: ProcessIn and ProcessOut pass over a patch that is not
// enabled.
void TuDeviceItemPanel::SetEnabled(bool V) {
    TuPanel::SetEnabled(V);
    if (IsLive(Patch)) Patch->SetEnabled(V);
}

TuDevicesContainerPanel::TuDevicesContainerPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    // The same 91 is the least column width in the panel's doReorganize, and 252 is again the
    // lower limit when ReorderChilds works out the height. Change them together.
    MinWidth = 91;
    MinHeight = 252;
    SetQuickColor(Palette(clg3));
    SetCanShow(true);
    SetVisible(true);
}

// Collects the live items, sorts them by device type and stacks them with their control panels.
// The items are gathered in a vector first because the loop below takes them out of the component
// list and puts them back, which would upset a walk by index.
void TuDevicesContainerPanel::ReorderChilds() {
    std::vector<TuDeviceItemPanel*> items;
    for (int32_t i = 0; i < ComponentCount(); ++i)
        if (auto* it = dynamic_cast<TuDeviceItemPanel*>(Components(i)); it && IsLive(it)) items.push_back(it);
    // A stable sort, so devices of one type keep the order they had among themselves.
    std::stable_sort(items.begin(), items.end(), [](TuDeviceItemPanel* a, TuDeviceItemPanel* b) {
        return IsLive(a->Patch) && IsLive(b->Patch) && a->Patch->PatchType() < b->Patch->PatchType();
    });
    // One item under the other, the column's width, below the caption strip;
    // under each item its device's control panel when a control shows on it.
    float top = 18;
    const float w = std::max(40.0f, GetWidth() - 4);
    for (TuDeviceItemPanel* it : items) {
        RemoveComponent(it);
        InsertComponent(it);
        it->SetBoundsFast(2, top, w, it->GetHeight());
        // With items 24 high, the first stands at 18 and the second at 18 + 24 + 2 = 44, if no
        // control panel comes between them.
        top += it->GetHeight() + 2;
        TuControlPanel* cp = IsLive(it->Patch) ? it->Patch->ControlPanel() : nullptr;
        // A control panel that belongs to another owner is left where it is; only those
        // AddDeviceItem took into this column are laid out.
        if (!IsLive(cp) || cp->Owner() != this) continue;
        // Visibility follows the content on each pass and is set only when it differs. A panel
        // without controls takes no height.
        const bool shown = cp->HoldsControls();
        if (cp->GetVisible() != shown) cp->SetVisible(shown);
        if (!shown) continue;
        cp->SetBoundsFast(2, top, w, cp->GetHeight());
        top += cp->GetHeight() + 2;
    }
    // Keeps the least height between 252 and 400: a stack ending at 70 gives 252, one ending at
    // 500 gives 400.
    MinHeight = std::min(400.0f, std::max(252.0f, top));
    doReorganize(false);
}

// ---- the panel ---------------------------------------------------------------------------

TuDevices_Panel::TuDevices_Panel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    InstallPanelsDragDrop();
    SetCaption(tarvo::Translate("caption_devices"));
    SetQuickColor(Palette(clg3));
    SetSnapshotName("TARVO_DEVICES_PANEL");
    InputsContainer = new TuDevicesContainerPanel(this, 0, 0, 100, 180);
    InputsContainer->SetCaption(tarvo::Translate("caption_in"));
    InputsContainer->SetSnapshotName("TARVO_DEVICES_PANEL_CONTAINER");
    OutputsContainer = new TuDevicesContainerPanel(this, 100, 0, 100, 180);
    OutputsContainer->SetCaption(tarvo::Translate("caption_out"));
    OutputsContainer->SetSnapshotName("TARVO_DEVICES_PANEL_CONTAINER");
    // Starts hidden, so devices put off for later need not be made until the panel is shown or a
    // lookup asks for one.
    SetCanShow(false);
    SetVisible(false);
    TuDevices_Panel* none = nullptr;
    // Registers only if the place is free, so a second panel does not displace the first. On
    // failure the exchange writes the present holder into its first argument, hence the local
    // variable.
    gDevicesPanel.compare_exchange_strong(none, this);
}

// Gives up the global pointer first, so new callers of TheDevicesPanel no longer get a panel that
// is being taken down. Setting FClearing then keeps ReorderChilds and doReorganize away from the
// columns.
TuDevices_Panel::~TuDevices_Panel() {
    TuDevices_Panel* self = this;
    gDevicesPanel.compare_exchange_strong(self, nullptr);
    // The main form clears the devices before; what is left goes with the panel.
    FClearing = true;
    // The clock senders' callbacks use this panel's members, so they must end before anything they
    // read.
    FClocks.clear();
    std::vector<TuPatch*> left;
    // The engine walks Patches under this lock. Swapping the list out keeps the lock short and
    // leaves the deletes outside it.
    CallLocked(Lockers.MainAudioLock, this, [&] { left.swap(Patches); });
    for (TuPatch* p : left)
        if (IsLive(p)) delete p;
}

std::string TuDevices_Panel::GetCaption() const {
    return tarvo::Translate("caption_devices");
}

void TuDevices_Panel::CreateSettings() {
    TuPanel::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "default created devices", 0);
    AddLineLongBool(t, &AlwaysCreateDefaultDevice, "always create default");
    AddLineLongBool(t, &AlwaysCreateSurroundDevice, "always create surround");
}

void TuDevices_Panel::CreateCommands() {
    TuPanel::CreateCommands();
    // All the commands added below share this callback; CallBack tells them apart by their id.
    const TCallBackProc own = MakeCallBack<&TuDevices_Panel::CallBack>(this);
    auto add = [&](const char* AKey, intptr_t AId, const char* AIcon = "") {
        AddCommand(AKey, own, AId, 0, AIcon, false, false);
    };
    AddCommSep("");
    AddCommSep("cmd_input_devices");
    for (const TKindRow& k : Kinds)
        if (IsInputDevicePatch(k.Type)) add(k.Command, idAddDeviceBase + k.Index);
    AddCommSep("cmd_output_devices");
    // Outputs in the order of their commands: audio, MIDI, data, OSC, video.
    for (int32_t i : {1, 3, 5, 7, 9})
        add(KindOf(DeviceTypeOfCommand(i))->Command, idAddDeviceBase + i);
    AddCommSep("");
    AddCommSep("cmd_devices_files");
    add("cmd_open_device", idOpenDevice);
    AddCommSep("");
    AddCommSep("cmd_devices_set");
    add("cmd_clear_all_devices", idClearAllDevices, "cm-clear.png");
    add("cmd_open_set", idOpenDeviceSet, "cm-open.png");
    add("cmd_save_set_as", idSaveDeviceSetAs, "cm-save.png");
}

void TuDevices_Panel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (IsDestroyed()) return;
    // A device's control panel hands its delete command here, the device as parameter.
    if (Msg == MsgControl && WParam == idCpDeletePatch && LParam != 0) {
        // The parameter is only compared with the addresses in the list, so a device that has
        // already gone is never touched through it.
        for (TuPatch* p : Patches)
            if (reinterpret_cast<intptr_t>(p) == LParam) {
                // RemovePatch erases from the list being walked, so the loop must end right after
                // it.
                RemovePatch(p, false);
                break;
            }
        return;
    }
    if (Msg != MsgControl || LParam != 0) {
        TuPanel::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    // The ten ids from idAddDeviceBase on map straight to the Index of Kinds: base + 8 adds a
    // video input.
    if (WParam >= idAddDeviceBase && WParam < idAddDeviceBase + 10) {
        AddNewDevice(int32_t(WParam - idAddDeviceBase));
        return;
    }
    switch (WParam) {
    case CallBackMIDIFeedbackToAll:
        // The feedback setting decides whether the list holds every MIDI output or just the
        // motorized ones, so it is built anew.
        CreateMIDIRemoteDevicesList();
        return;
    case idOpenDevice:
        OpenOneDevice();
        break;
    case idClearAllDevices:
        ResetDevices();
        break;
    case idOpenDeviceSet:
        Open();
        break;
    case idSaveDeviceSetAs:
        SaveAs();
        break;
    default:
        TuPanel::CallBack(Sender, Msg, WParam, LParam);
    }
}

void TuDevices_Panel::SetBlocSize(int32_t ASize) {
    // Kept as well as passed on, so that AddPatch can give it to devices made later. SetSamplerate
    // does the same with the rate.
    BlocSize = ASize;
    for (TuPatch* p : Patches)
        p->SetBlocSize(ASize);
}

void TuDevices_Panel::SetSamplerate(double ASampleRate) {
    SampleRate = ASampleRate;
    for (TuPatch* p : Patches)
        p->SetSamplerate(ASampleRate);
}

// ---- device list -------------------------------------------------------------------------

void TuDevices_Panel::AppendLocked(TuPatch* APatch) {
    // Adding can move the vector's storage, which must not happen while the engine walks it. The
    // feedback list is rebuilt after the lock is released, since that takes a lock of its own.
    CallLocked(Lockers.MainAudioLock, this, [&] { Patches.push_back(APatch); });
    CreateMIDIRemoteDevicesList();
}

// Works out the MIDI outputs that get controller feedback. The new list is built aside and then
// copied in under the remote lock, so the lock is not held while names are asked for. The host is
// told last, when the woken thread can already find the entries.
void TuDevices_Panel::CreateMIDIRemoteDevicesList() {
    TuList<TMidiOutDevice>* list = TarvoSettings.MIDIRemoteOutDevicesList;
    if (!list) return;
    std::vector<TMidiOutDevice> next;
    // In either of these modes every MIDI output the host names is listed, its position serving as
    // device number. Without the host's hook the list comes out empty.
    if (KioskPolicy.ModeNoDevice.IsOn() || TarvoSettings.MIDIFeedbackToAll.IsOn()) {
        const std::vector<std::string> names =
            Host.MIDIOutNames ? Host.MIDIOutNames() : std::vector<std::string>{};
        for (size_t i = 0; i < names.size(); ++i)
            next.push_back({int32_t(i), names[i]});
    } else {
        for (const TuPatch* p : Patches)
            // Feedback goes only to the outputs marked as motorized devices.
            if (p->PatchType() == ptMIDIOutDevice && p->GetEnabled() && p->MotorizedDevice &&
                p->deviceID >= 0)
                next.push_back({p->deviceID, p->OriginalDeviceCaptionCleaned.empty()
                                                 ? p->GetCaption()
                                                 : p->OriginalDeviceCaptionCleaned});
    }
    // The feedback pass walks the list under the remote lock.
    CallLocked(Lockers.LockRemoteVar, this, [&] {
        list->Clear();
        for (const TMidiOutDevice& d : next)
            list->Add(d);
    });
    // The feedback thread sleeps while it has nowhere to send.
    if (!next.empty() && Host.FeedbackOutputsListed) Host.FeedbackOutputsListed();
}

// Counts motorized inputs as well as outputs, unlike the feedback list, which takes outputs only.
bool TuDevices_Panel::HasMotorizedDevice() const {
    for (const TuPatch* p : Patches)
        if ((p->PatchType() == ptMIDIOutDevice || p->PatchType() == ptMIDIInDevice) && p->MotorizedDevice &&
            p->GetEnabled())
            return true;
    return false;
}

void TuDevices_Panel::AddDeviceItem(TuPatch* APatch) {
    TuDevicesContainerPanel* col =
        IsInputDevicePatch(APatch->PatchType()) ? InputsContainer : OutputsContainer;
    // The column owns the item and no pointer is kept here; RemoveDeviceItem finds it again by its
    // patch.
    new TuDeviceItemPanel(col, APatch);
    // The device's controls show in its column, under its item, in its kind's colour.
    if (TuControlPanel* cp = APatch->ControlPanel(); IsLive(cp) && !cp->Owner()) {
        // Only a control panel without an owner is taken over. It begins hidden, and the next
        // ReorderChilds shows it if it holds controls.
        cp->ChangeOwner(col);
        cp->SetParent(col);
        cp->SetVisible(false);
        if (const TKindRow* k = KindOf(APatch->PatchType())) cp->SetQuickColor(Palette(k->Color));
    }
    // A changed port, clock switch or motorized mark alters both derived structures, so both are
    // rebuilt from the patches. The callback holds this panel, so a patch must not outlive it; the
    // destructor deletes the ones still listed.
    APatch->OnDeviceSettingChanged = [this](TuPatch*) {
        updateSendMidiClock();
        CreateMIDIRemoteDevicesList();
    };
}

void TuDevices_Panel::RemoveDeviceItem(TuPatch* APatch) {
    // The column is not known here, so both are searched, from the end backwards because Free can
    // shorten the component list.
    for (TuDevicesContainerPanel* col : {InputsContainer, OutputsContainer})
        for (int32_t i = col->ComponentCount() - 1; i >= 0; --i)
            if (auto* it = dynamic_cast<TuDeviceItemPanel*>(col->Components(i)); it && it->Patch == APatch)
                it->Free();
}

TuPatch* TuDevices_Panel::AddPatch(TPatchType APatchType) {
    if (!IsDeviceType(APatchType)) return nullptr;
    TuPatch* p = nullptr;
    try {
        p = new TuPatch(nullptr, APatchType);
        // Zero means that no size or rate has been set yet; the patch then keeps its own values.
        if (BlocSize > 0) p->SetBlocSize(BlocSize);
        if (SampleRate > 0) p->SetSamplerate(SampleRate);
        AddDeviceItem(p);
        AppendLocked(p);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "AddPatch", E);
    }
    ReorderChilds();
    return p;
}

TuPatch* TuDevices_Panel::AddNewDevice(int32_t AType) {
    const TPatchType t = DeviceTypeOfCommand(AType);
    if (t == ptNormal) return nullptr;
    // Numbered by the devices there before it.
    const size_t before = Patches.size();
    TuPatch* p = CreateDefaultPatch(t, "", 2, 0);
    if (!p) return nullptr;
    // The number counts devices of every kind: the first device of all gets 0, and a MIDI input
    // added after one audio input becomes "MIDI in device 1".
    p->SetCaption(DeviceCaptionWord(t) + " " + std::to_string(before));
    AddDeviceItem(p);
    AppendLocked(p);
    ReorderChilds();
    // Told last, when the device is already in the list and has its item.
    if (Host.DeviceAdded) Host.DeviceAdded(p);
    return p;
}

void TuDevices_Panel::OpenDevice(TuPatch* APatch) {
    // Compared by address only, so a null or unlisted patch is ignored without being read.
    if (!APatch || std::find(Patches.begin(), Patches.end(), APatch) == Patches.end()) return;
    if (Host.OpenDevice) Host.OpenDevice(APatch);
}

// Can be called again without making a second device: it looks for the caption first, and that
// lookup also builds the device if it was put off.
TuPatch* TuDevices_Panel::AddNewDeviceMIDIFromTarvo() {
    TuPatch* p = GetPatchByCaption(DeviceMIDIFromTarvo, {ptMIDIInDevice});
    if (!p) {
        p = CreateDefaultPatch(ptMIDIInDevice, DeviceMIDIFromTarvo, 2, 0);
        if (!p) return nullptr;
        p->SetCaption(DeviceMIDIFromTarvo);
        AddDeviceItem(p);
        AppendLocked(p);
        ReorderChilds();
    }
    // Set on a device that was found as well as on a new one, so whatever number it had is
    // replaced.
    p->deviceID = DeviceMIDIFromTarvoID;
    return p;
}

// APatch must already be out of Patches: the feedback list is rebuilt from Patches after the
// delete and would otherwise read a freed patch. The clock stops first, then the host is told and
// the item removed, all while the patch is still alive.
void TuDevices_Panel::FreeDevice(TuPatch* APatch) {
    try {
        StopMIDIClock(APatch);
        if (Host.DeviceRemoved) Host.DeviceRemoved(APatch);
        RemoveDeviceItem(APatch);
        delete APatch;
        CreateMIDIRemoteDevicesList();
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "RemovePatch", E);
    }
}

void TuDevices_Panel::RemovePatch(TuPatch* APatch, bool ANoPrompt) {
    if (!APatch || std::find(Patches.begin(), Patches.end(), APatch) == Patches.end()) return;
    // An empty device goes without a question and leaves no copy in the trash.
    const bool empty = APatch->TPatchModel::IsEmpty();
    if (!ANoPrompt && !empty && !DocumentConfirm(tarvo::Translate("cmd_delete_device") + " ?")) return;
    try {
        // Failing file work is traced and does not stop the removal; the device still leaves the
        // list.
        uFileDeleteFile(DeviceFileOf(APatch->GetCaption()));
        if (!empty)
            APatch->SavePatch(
                uFileMoveToTrashName("deleted", ValidFileName(APatch->GetCaption(), '_'), DeviceFileExt));
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "RemovePatch", E);
    }
    // A device put off for later remembers the patch it comes after. If that patch goes, its
    // predecessor takes over, null meaning the start of the list: with A, B, C and a deferred
    // device after B, removing B puts it after A, and removing A then makes it null. This must run
    // before the erase, while the neighbour can still be found.
    if (!FDeferred.empty()) {
        const auto at = std::find(Patches.begin(), Patches.end(), APatch);
        TuPatch* before = at == Patches.begin() ? nullptr : *(at - 1);
        for (TDeferredDevice& d : FDeferred)
            if (d.After == APatch) d.After = before;
    }
    CallLocked(Lockers.MainAudioLock, this, [&] { std::erase(Patches, APatch); });
    FreeDevice(APatch);
    ReorderChilds();
}

void TuDevices_Panel::ClearAll(bool ANoPrompt) {
    if (!ANoPrompt && !DocumentConfirm(tarvo::Translate("cmd_clear_all_devices") + " ?")) return;
    // Devices not yet made are dropped too, so no later lookup can bring them back.
    FDeferred.clear();
    FDeferredRecord.clear();
    std::vector<TuPatch*> gone;
    // Empties the list in one step, which also meets FreeDevice's condition that its patch is no
    // longer listed.
    CallLocked(Lockers.MainAudioLock, this, [&] { gone.swap(Patches); });
    for (TuPatch* p : gone)
        if (IsLive(p)) FreeDevice(p);
    ReorderChilds();
}

// A deferred device counts as content without being built for the answer. The qualified call runs
// TPatchModel's own test even where TuPatch overrides it.
bool TuDevices_Panel::IsEmpty() const {
    return FDeferred.empty() && std::all_of(Patches.begin(), Patches.end(),
                                            [](const TuPatch* p) { return p->TPatchModel::IsEmpty(); });
}

void TuDevices_Panel::SetVisible(bool v) {
    // Deferred devices are made before the panel shows, so the layout below includes their items.
    if (v) FinishDeferredDevices();
    TuPanel::SetVisible(v);
    // The columns and their items are laid out again now that they have views:
    // a layout made while hidden may never have reached the screen.
    if (v && GetVisible()) doReorganize(true);
}

// Building can change both Patches and FDeferred, so callers run this before walking the first and
// stop walking the second afterwards. FFinishing keeps a lookup made during the building from
// starting it again. The lookups are const, hence the cast.
void TuDevices_Panel::FinishDeferredFromLookUp() const {
    // Made on the main thread only; elsewhere a switched-off device is not looked for.
    if (!FDeferred.empty() && !FFinishing && IsMainThread())
        const_cast<TuDevices_Panel*>(this)->FinishDeferredDevices();
}

// Applies the caption test of FindByCaption to the deferred devices, so a lookup that concerns
// none of them does not cause them to be built.
void TuDevices_Panel::FinishDeferredFor(const std::string& ACaption, TPatchTypeSet ATypes) const {
    if (FDeferred.empty() || FFinishing) return;
    const std::string c = NormalisedCaption(ACaption);
    for (const TDeferredDevice& d : FDeferred)
        if (ATypes.Contains(d.Type) && UpperCaseASCII(d.Caption).find(c) != std::string::npos) {
            // Returns at once, since FDeferred may have changed under the loop.
            FinishDeferredFromLookUp();
            return;
        }
}

TuPatch* TuDevices_Panel::GetPatchByCaption(const std::string& ACaption, TPatchTypeSet APatchTyp) const {
    FinishDeferredFor(ACaption, APatchTyp);
    return FindByCaption(ACaption, APatchTyp);
}

// Looks only among the devices already made. A part of the caption is enough and the first in list
// order wins, so "AUDIO in device 1" also fits "AUDIO in device 10" if that one stands earlier.
// The original device caption counts as well.
TuPatch* TuDevices_Panel::FindByCaption(const std::string& ACaption, TPatchTypeSet APatchTyp) const {
    const std::string c = NormalisedCaption(ACaption);
    for (TuPatch* p : Patches) {
        if (!APatchTyp.Contains(p->PatchType())) continue;
        if (UpperCaseASCII(p->GetCaption()).find(c) != std::string::npos ||
            UpperCaseASCII(p->OriginalDeviceCaption).find(c) != std::string::npos)
            return p;
    }
    return nullptr;
}

TuPatch* TuDevices_Panel::GetPatchByID(int32_t AID, TPatchType APatchTyp) const {
    // Only a search for -1 has deferred devices made; a search for another number looks through
    // the list as it stands.
    if (AID == -1 && IsDeferred(APatchTyp)) FinishDeferredFromLookUp();
    for (TuPatch* p : Patches)
        if (p->PatchType() == APatchTyp && p->deviceID == AID) return p;
    return nullptr;
}

TuPatch* TuDevices_Panel::GetFirstPatch(TPatchType APatchTyp) const {
    // For other types a deferred device is simply built. Audio outputs are handled apart below, so
    // that one is built only when it could be the first.
    if (APatchTyp != ptAudioOutDevice && IsDeferred(APatchTyp)) FinishDeferredFromLookUp();
    if (APatchTyp == ptAudioOutDevice && IsDeferred(APatchTyp) && IsMainThread()) {
        // A deferred output comes first when no output stands before its place.
        const TuPatch* after =
            std::find_if(FDeferred.begin(), FDeferred.end(), [](const TDeferredDevice& d) {
                return d.Type == ptAudioOutDevice;
            })->After;
        bool before = false;
        // Looks for an audio output up to and including the patch the deferred one comes after.
        // With a MIDI input followed by an audio output, a deferred output placed after the MIDI
        // input would come first and is built; placed after the audio output it is left alone.
        for (const TuPatch* p : Patches) {
            if (p->PatchType() == ptAudioOutDevice) before = true;
            if (p == after) break;
        }
        // A null After means the start of the list. The loop never stops at null and may have met
        // a later output, so this case needs its own test.
        if (!before || !after) FinishDeferredFromLookUp();
    }
    for (TuPatch* p : Patches)
        if (p->PatchType() == APatchTyp) return p;
    return nullptr;
}

// Gives the position in Patches, or -1 if there is none. Unlike FindByCaption it wants the whole
// caption, letter case aside.
int32_t TuDevices_Panel::GetPatchOrderOrder(const std::string& ACaption) const {
    const std::string c = NormalisedCaption(ACaption);
    for (const TDeferredDevice& d : FDeferred)
        if (UpperCaseASCII(d.Caption) == c) {
            FinishDeferredFromLookUp();
            break;
        }
    for (size_t i = 0; i < Patches.size(); ++i)
        if (UpperCaseASCII(Patches[i]->GetCaption()) == c) return int32_t(i);
    return -1;
}

std::string TuDevices_Panel::GetOriginalDeviceCaptionCleaned(int32_t AID) const {
    if (TuPatch* p = GetPatchByID(AID, ptMIDIInDevice)) return p->OriginalDeviceCaptionCleaned;
    return {};
}

void TuDevices_Panel::ReorderChilds() {
    if (FClearing) return;
    InputsContainer->ReorderChilds();
    OutputsContainer->ReorderChilds();
}

void TuDevices_Panel::doReorganize(bool AForce) {
    MinHeight = 100;
    if (!FClearing) {
        // The two columns side by side, each half of the panel.
        const float w = std::max(91.0f, GetWidth() / 2 - 4);
        // At a width of 400 each column is 400 / 2 - 4 = 196 wide and the second starts at 200. At
        // 150 the half would be 71, so the minimum of 91 applies.
        InputsContainer->SetBoundsFast(0, 0, w, std::max(180.0f, GetHeight()));
        OutputsContainer->SetBoundsFast(w + 4, 0, w, std::max(180.0f, GetHeight()));
        InputsContainer->ReorderChilds();
        OutputsContainer->ReorderChilds();
    }
    TuPanel::doReorganize(AForce);
}

// ---- engine block ------------------------------------------------------------------------

void TuDevices_Panel::ProcessIn() {
    // Audio and MIDI outputs are emptied before the block, disabled ones too, because audio such
    // as that of AddAudioToDefaultOut is added to what is already there.
    for (TuPatch* p : Patches) {
        if (p->PatchType() == ptAudioOutDevice) p->ClearAudioIn();
        if (p->PatchType() == ptMIDIOutDevice) p->ClearMIDIIn();
    }
    ClearWorkspaceMIDI();
    const bool noAudio = KioskPolicy.ModeNoAudio.IsOn(), noVideo = KioskPolicy.ModeNoVideo.IsOn();
    for (TuPatch* p : Patches) {
        if (!p->GetEnabled()) continue;
        switch (p->PatchType()) {
        case ptAudioInDevice:
            if (!noAudio) p->Process(false);
            break;
        case ptMIDIInDevice:
            // The device number is used as an index into DirectMIDIinDevice, so it must lie
            // between 0 and MIDIInDeviceIdMax. The lock ends with this block, before the patch
            // itself runs.
            if (p->deviceID >= 0 && p->deviceID <= MIDIInDeviceIdMax && p->ReceiveMIDIClock) {
                // The per-device buffers are filled at the start of the block.
                TLockedScope lock(Lockers.LockMIDIInVar);
                const TGlobalMIDIEvt& buf = TarvoSettings.DirectMIDIinDevice[size_t(p->deviceID)];
                // The stored length is capped at the buffer's capacity, so the loop cannot read
                // past its end.
                const int32_t n = std::min(buf.len, TGlobalMIDIEvt::Capacity);
                for (int32_t i = 0; i < n; ++i)
                    ProcessTimeClockIn(buf.payload[size_t(i)]);
            }
            p->Process(false);
            break;
        case ptVideoInDevice:
            if (noVideo) break;
            [[fallthrough]];
        case ptDataInDevice:
            if (p->ThreadedDevice)
                p->ProcessThreaded();
            else
                p->Process(false);
            break;
        case ptOSCINDevice:
            // Until an enabled OSC input has been through a block, ProcessOSC returns at once.
            needProcessOSC.store(true, std::memory_order_release);
            if (p->ThreadedDevice) {
                p->ProcessThreaded();
            } else if (TryLock(Lockers.LockOSCInDeviceVar, this)) {
                // Runs only if the lock was free: while ProcessOSC holds it, the block passes over
                // the device rather than wait.
                p->Process(false);
                UnLock(Lockers.LockOSCInDeviceVar);
            }
            break;
        default:
            break;
        }
    }
}

// Sends a MIDI message that has a status byte and no data: clock 0xF8, start 0xFA or stop 0xFC. A
// host that supplies its own MIDISend takes the place of the direct output.
void TuDevices_Panel::SendTimeClock(int32_t ADeviceID, uint8_t AMsg) {
    const TMIDI m{1, AMsg, 0, 0};
    if (Host.MIDISend)
        Host.MIDISend(ADeviceID, m);
    else
        MIDISendOut(ADeviceID, m);
}

void TuDevices_Panel::StopMIDIClock(const TuPatch* APatch) {
    if (auto it = FClocks.find(APatch); it != FClocks.end()) FClocks.erase(it);
}

// Brings the clock senders into line with the patches: at most one for each MIDI output that wants
// the clock and has an active port. Entries whose patch has left the list go first; their keys are
// only compared, never followed.
void TuDevices_Panel::updateSendMidiClock() {
    for (auto it = FClocks.begin(); it != FClocks.end();)
        it = std::find(Patches.begin(), Patches.end(), it->first) == Patches.end() ? FClocks.erase(it)
                                                                                   : std::next(it);
    for (TuPatch* p : Patches) {
        if (p->PatchType() != ptMIDIOutDevice) continue;
        // Device 0 goes to the shared computers, not to a port: no clock there.
        const int32_t id = p->deviceID;
        // Without the host's hook every number above 0 counts as active.
        const bool active = id > 0 && (!Host.MIDIOutActive || Host.MIDIOutActive(id));
        if (!p->SendTimeClock || !active) {
            StopMIDIClock(p);
            continue;
        }
        // A sender already on the right port is kept, so a change to some other setting does not
        // interrupt its clock.
        if (auto it = FClocks.find(p); it != FClocks.end() && it->second.DeviceID == id) continue;
        StopMIDIClock(p);
        TMIDIClockSender::TSource src;
        // The sender reads time and tempo from atomics that ProcessOut stores at the end of each
        // block, so it needs no lock.
        src.NowMs = [this] { return ClockNowMs.load(std::memory_order_acquire); };
        src.Tempo = [this] { return ClockTempo.load(std::memory_order_acquire); };
        // The port number is captured by value: a sender stays with the port it was made for, and
        // a change of port makes a new one.
        src.Send = [this, id] { SendTimeClock(id, 0xF8); };
        FClocks[p] = TClock{id, std::make_unique<TMIDIClockSender>(std::move(src))};
    }
}

void TuDevices_Panel::ProcessOut() {
    const bool noAudio = KioskPolicy.ModeNoAudio.IsOn(), noVideo = KioskPolicy.ModeNoVideo.IsOn();
    // Read once, so all the MIDI outputs of this block see the same state.
    const bool syncOn = Host.SynchroOn && Host.SynchroOn();
    for (TuPatch* p : Patches) {
        if (!p->GetEnabled()) continue;
        switch (p->PatchType()) {
        case ptAudioOutDevice:
            if (!noAudio) p->Process(false);
            break;
        case ptMIDIOutDevice:
            p->Process(false);
            if (p->deviceID != -1 && !TarvoSettings.LoadingOrSaving.IsOn()) {
                // The master synchro's start and stop, in the block after its switch changed.
                if (p->SendTimeClock && OldGlobalSyncOn != syncOn)
                    SendTimeClock(p->deviceID, syncOn ? 0xFA : 0xFC);
                // Each message goes out once.
                for (int32_t k = 1; k <= p->PortCount(pkMIDIInPort); ++k)
                    if (TPatchNode* n = p->Port(pkMIDIInPort, k))
                        if (TEVT* e = n->NodePortEVT()) e->setLen(0);
            }
            break;
        case ptVideoOutDevice:
            if (noVideo) break;
            p->Process(false);
            p->ClearVideoIn();
            break;
        case ptOSCoutDevice:
        case ptDataOutDevice:
            if (p->ThreadedDevice)
                p->ProcessThreaded();
            else
                p->Process(false);
            break;
        default:
            break;
        }
    }
    // Stored after the loop; stored earlier, only the first MIDI output would notice the change.
    OldGlobalSyncOn = syncOn;
    ClockTempo.store(Host.Tempo ? Host.Tempo() : 0, std::memory_order_release);
    ClockNowMs.store(Host.EngineTimeMs ? Host.EngineTimeMs() : TarvoSettings.TickCountMs.load(),
                     std::memory_order_release);
}

void TuDevices_Panel::ProcessTimeClockIn(const TGlobalMIDIEvtDataElement& AMIDIEVT) {
    const TMIDI& m = AMIDIEVT.midi;
    switch (m.Msg) {
    case 0xF2: {
        // A song position comes as two 7-bit halves, the low one first, and counts sixteenths:
        // Data1 = 2 and Data2 = 1 give 130.
        const int32_t pos = m.Data2 * 128 + m.Data1;
        // A sixteenth is 6 clocks and the counter runs over 48, that is two quarter notes:
        // position 10 gives 60 % 48 = 12.
        ClockCountReceive = (pos * 6) % 48;
        // The bar length is in quarter notes: 4 gives 16 sixteenths. Position 18 is then 2
        // sixteenths into the bar, and ResyncPos gets 0.5 quarter notes.
        const int32_t sixteenths = Host.BarLength ? RoundEven(Host.BarLength() * 4.0) : 16;
        // A bar of no length has no position inside it.
        if (sixteenths > 0 && Host.ResyncPos) Host.ResyncPos((pos % sixteenths) * 0.25);
        // The count now starts somewhere inside the span of 48, so the stored start time does not
        // fit it. The flag makes the next full count pass without setting a tempo.
        songPosChanged = true;
        break;
    }
    case 0xF8:
        ++ClockCountReceive;
        // The first clock of a span marks its start and the 48th its end, which leaves 47
        // intervals between them.
        if (ClockCountReceive == 1) previousClockTime = AMIDIEVT.Time;
        if (ClockCountReceive >= 48) {
            ClockCountReceive = 0;
            if (!songPosChanged) {
                currentClockTime = AMIDIEVT.Time;
                // 47 clock intervals at 24 a quarter note; no span gives no tempo.
                const double span = currentClockTime - previousClockTime;
                // With times in milliseconds, 60000 * 47 / 24 = 117500. At 120 beats a minute the
                // span is about 979.2 ms, and 117500 / 979.2 rounds to 120.
                if (span > 0 && Host.SetTempo) Host.SetTempo(RoundEven(117500.0 / span));
            }
            songPosChanged = false;
        }
        break;
    case 0xFA:
        if (Host.Start) Host.Start();
        // The next clock then counts as the first and begins a new measurement.
        ClockCountReceive = 0;
        break;
    case 0xFB:
        // The count stays as it is, so one set by a song position just before still holds.
        if (Host.Continue) Host.Continue();
        break;
    case 0xFC:
        if (Host.Stop) Host.Stop();
        ClockCountReceive = 0;
        break;
    default:
        break;
    }
}

void TuDevices_Panel::AddAudioToDefaultOut(const TEVT& ALEVT, const TEVT& AREVT) {
    for (TuPatch* p : Patches) {
        if (p->PatchType() != ptAudioOutDevice || !p->GetEnabled() ||
            UpperCaseASCII(p->GetCaption()) != "PRE-LISTEN OUT")
            continue;
        const int32_t n = p->PortCount(pkAudioInPort);
        TEVT* ea = p->AudioInToWrite(1);
        // A device with one port gets the left signal alone. With two or more, both sides must be
        // writable or nothing is added.
        TEVT* eb = n >= 2 ? p->AudioInToWrite(2) : nullptr;
        if (n >= 2 && ea && eb) {
            ea->AddEVT(ALEVT);
            eb->AddEVT(AREVT);
        } else if (n == 1 && ea) {
            ea->AddEVT(ALEVT);
        }
        // Ends at the first enabled output of that name, so the sound is added to one device only.
        return;
    }
}

void TuDevices_Panel::ProcessOSC(const TTarvoOscMessage& AMessage) {
    if (!needProcessOSC.load(std::memory_order_acquire)) return;
    // The list is read under the lock its writers hold; a block in progress
    // runs the OSC devices itself, so the message is not lost by skipping.
    if (!TryLock(Lockers.MainAudioLock, this)) return;
    // The lock was taken by hand, so exceptions are caught here to make sure that the unlock below
    // is reached.
    try {
        for (TuPatch* p : Patches) {
            if (!IsLive(p) || p->PatchType() != ptOSCINDevice) continue;
            if (!p->IPfilterString.empty() && p->IPfilterString != "0.0.0.0" &&
                p->IPfilterString != AMessage.senderIP)
                continue;
            if (p->portFilter != 0 && p->portFilter != AMessage.localPort) continue;
            // Taken for each device while MainAudioLock is already held. ProcessIn only tries this
            // lock for an OSC device, so it does not wait here.
            TLockedScope lock(Lockers.LockOSCInDeviceVar);
            p->Process(false);
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "ProcessOSC", E);
    }
    UnLock(Lockers.MainAudioLock);
}

} // namespace tarvo
