// The devices panel's default devices, device files, device sets and saved data.
#include <algorithm>
#include <filesystem>

#include "app/panels/uDevicesPanel.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/modules/uModule.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uDocumentServices.h"

namespace tarvo {

namespace {

// One row of the default-device tables. Channels matters only for audio outputs, where it sets the
// number of channel modules; Option matters only for audio inputs, where it picks the outlets to
// wire.
struct TDefaultDevice {
    const char* Caption;
    TPatchType Type;
    int32_t Channels;
    int32_t Option;
};

// Module numbers are positions in the patch, counted from 0 in the order the modules were added.
bool Wire(TuPatch& P, int32_t SrcModule, int32_t Outlet, int32_t DstModule, int32_t Inlet) {
    return P.addConnexion(SrcModule, Outlet, TTout, DstModule, Inlet, TTIn);
}

// The first number of a triple picks the kind of module. The order of the triples fixes the module
// numbers that later Wire calls use, so reordering a list means renumbering its wires.
void AddModules(TuPatch& P, std::initializer_list<std::array<int32_t, 3>> AModules, int32_t AQuery = -1) {
    for (const auto& m : AModules)
        P.AddModule(m[0], float(m[1]), float(m[2]), "", "", false, AQuery, -1, true);
}

// A device file is a patch file that also keeps whether the device is
// switched on (a surround output starts off).
constexpr const char* DeviceEnabledKey = "DEVICEENABLED";

// Returns false when the file can't be opened for writing or the final write fails; exceptions
// pass to the caller.
bool SaveDeviceFile(TuPatch& P, const std::string& AFileName) {
    std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(AFileName, false);
    if (!ini) return false;
    P.SavePatchData(*ini, PatchKeyPrefix);
    // Surround outputs are created switched off, so their files get 0 here. DeferSwitchedOffDevice
    // later looks for that 0 to decide that the device can wait.
    ini->WriteInteger(PatchKeyPrefix, DeviceEnabledKey, P.GetEnabled() ? 1 : 0);
    return FinalSaveData(std::move(ini), PatchSaveLabel, false);
}

// A section without the key leaves the patch's enable state as it is.
void ReadDeviceEnabled(TuPatch& P, TuMemIniFile& AIni, const std::string& ASection) {
    if (AIni.ValueExists(ASection, DeviceEnabledKey))
        P.SetEnabled(AIni.ReadInteger(ASection, DeviceEnabledKey, 1) != 0);
}

// P must already exist and is filled in place. On false it may hold part of the data, so the
// caller has to discard it.
bool LoadDeviceFile(TuPatch& P, const std::string& AFileName) {
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(AFileName, true);
    const bool ok = ini && ini->Loaded() && P.LoadPatchData(*ini, PatchKeyPrefix);
    if (ok) {
        ReadDeviceEnabled(P, *ini, PatchKeyPrefix);
        // Comes last, so that neither the load nor the enable state leaves the patch marked as
        // edited.
        P.changed = false;
    } else {
        TraceError("not a device file: " + AFileName, true);
    }
    // Runs on the failed path as well as the good one.
    FinalLoadData(ini, true);
    return ok;
}

} // namespace

std::string TuDevices_Panel::DefaultDevicesFolder() {
    return uFileGetConfigPath() + "/Default Devices";
}

std::string TuDevices_Panel::DeviceFileOf(const std::string& ACaption) {
    // A caption from a device set may hold "../": cleaned, it names a file
    // inside the folder and nothing else.
    std::string name = CleanDeviceFileName(ACaption);
    // An empty name, or one made of dots only, gets a word in front: ".." becomes "device..",
    // giving the file "device...device" instead of a step up the folder tree.
    if (name.empty() || name.find_first_not_of('.') == std::string::npos) name = "device" + name;
    return DefaultDevicesFolder() + "/" + name + "." + DeviceFileExt;
}

// The patch returned belongs to the caller and is not in Patches. EnsureDefault uses it only as a
// template to write a device file, then deletes it.
TuPatch* TuDevices_Panel::CreateDefaultPatch(TPatchType APatchTyp, const std::string& AOriginDevice,
                                             int32_t AnbChan, int32_t AOptionalInfo) {
    const std::string origin = CleanDeviceFileName(AOriginDevice);
    // The range test relies on the ten device types being contiguous in the enum, from audio input
    // to data output.
    if (APatchTyp < ptAudioInDevice || APatchTyp > ptDataOutDevice) return nullptr;
    auto* p = new TuPatch(nullptr, APatchTyp);
    // Zero means that the panel has no engine format yet; the patch then keeps its own.
    if (BlocSize > 0) p->SetBlocSize(BlocSize);
    if (SampleRate > 0) p->SetSamplerate(SampleRate);
    p->OriginalDeviceCaption = origin;
    p->OriginalDeviceCaptionCleaned = CleanDeviceCaption(origin);
    TuPatch& P = *p;
    switch (APatchTyp) {
    case ptAudioInDevice:
        AddModules(P, {{{330, 100, 300}}, {{2, 300, 300}}, {{2, 300, 350}}});
        // Option 1 sends outlet 0 to both modules and option 2 sends outlet 1 to both, so a mono
        // input is heard on two sides. Any other value sends outlet 0 to module 1 and outlet 1 to
        // module 2.
        if (AOptionalInfo == 1 || AOptionalInfo == 2) {
            Wire(P, 0, AOptionalInfo - 1, 1, 0);
            Wire(P, 0, AOptionalInfo - 1, 2, 0);
        } else {
            Wire(P, 0, 0, 1, 0);
            Wire(P, 0, 1, 2, 0);
        }
        break;
    case ptMIDIInDevice:
        AddModules(P, {{{5, 100, 300}}, {{22, 400, 300}}, {{68, 250, 350}}});
        Wire(P, 0, 0, 1, 0);
        Wire(P, 0, 12, 1, 2);
        Wire(P, 2, 1, 1, 1);
        break;
    case ptDataInDevice:
        AddModules(P, {{{113, 300, 300}}});
        break;
    case ptVideoInDevice:
        AddModules(P, {{{505, 100, 300}}, {{504, 300, 300}}, {{174, 300, 400}}});
        Wire(P, 0, 0, 1, 0);
        Wire(P, 0, 0, 2, 11);
        break;
    case ptOSCINDevice:
        AddModules(P, {{{333, 100, 300}}}, 32);
        break;
    case ptAudioOutDevice: {
        AddModules(P, {{{331, 300, 300}}, {{1, 100, 300}}, {{1, 100, 350}}});
        // Channel modules beyond the two already added; a later test overrides an earlier one. 2
        // channels add none, 4 add 2, 8 add 6 and 16 add 14, so the total equals the channel count
        // for these sizes.
        int32_t more = 0;
        if (AnbChan > 3) more = 2;
        if (AnbChan > 7) more = 6;
        if (AnbChan >= 16) more = 14;
        for (int32_t k = 0; k < more; ++k)
            P.AddModule(1, 100, float(400 + 50 * k), "", "", false, -1, -1, true);
        // Module 0 is the output itself, so module k feeds inlet k - 1: with 16 channels, modules
        // 1 to 16 fill inlets 0 to 15.
        for (int32_t k = 1; k < P.TabModulesLength(); ++k)
            Wire(P, k, 0, 0, k - 1);
        // A surround output starts switched off.
        if (more > 0) P.SetEnabled(false);
        break;
    }
    case ptMIDIOutDevice:
        AddModules(P, {{{5, 100, 300}}, {{22, 300, 300}}});
        Wire(P, 0, 0, 1, 0);
        Wire(P, 0, 1, 1, 2);
        break;
    case ptOSCoutDevice:
        AddModules(P, {{{277, 300, 300}}, {{114, 100, 300}}, {{114, 100, 400}}}, -1);
        Wire(P, 1, 1, 0, 6);
        Wire(P, 2, 1, 0, 7);
        break;
    case ptVideoOutDevice:
        AddModules(P, {{{506, 300, 300}}, {{503, 100, 300}}});
        Wire(P, 1, 0, 0, 0);
        break;
    case ptDataOutDevice:
        AddModules(P, {{{114, 300, 300}}});
        break;
    default:
        break;
    }
    P.SetFileName("");
    // The patch is not listed yet, so the number is the count of devices before it, 0 for the
    // first. LoadOneFile subtracts one to get the same numbering, because its device is already in
    // the list.
    P.SetCaption(DeviceCaptionWord(APatchTyp) + " " + std::to_string(Patches.size()));
    return p;
}

// A device of that kind already matching the caption wins: its file is not read, but its device id
// is still updated. Otherwise the device is loaded from Afname. Null when there is neither a match
// nor a readable file.
TuPatch* TuDevices_Panel::TryAddDevicePatch(const std::string& Afname, const std::string& ACapt,
                                            TPatchType APatchTyp, int32_t AdeviceID) {
    const std::string capt = CleanDeviceFileName(ACapt);
    TuPatch* p = GetPatchByCaption(capt, {APatchTyp});
    if (!p) {
        if (!uFileExists(Afname)) return nullptr;
        // The device enters the list before its content is loaded, so a failed load has to take it
        // out again.
        p = AddPatch(APatchTyp);
        if (!p) return nullptr;
        // Captioned before its modules come: a camera module takes its camera from it.
        p->SetCaption(capt);
        if (!LoadDeviceFile(*p, Afname)) {
            // Frees p without asking; it must not be used afterwards.
            RemovePatch(p, true);
            return nullptr;
        }
        // The requested type and caption win over whatever the load left in the patch.
        p->FPatchType = APatchTyp;
        p->SetCaption(capt);
    }
    // Filled only when the file brought no original name, so a name stored there is kept.
    if (p->OriginalDeviceCaption.empty()) {
        p->OriginalDeviceCaption = capt;
        p->OriginalDeviceCaptionCleaned = CleanDeviceCaption(capt);
    }
    // Set for a found device too, since a MIDI port or camera can have another index than when the
    // device was saved.
    p->deviceID = AdeviceID;
    if (Host.DeviceAdded) Host.DeviceAdded(p);
    ReorderChilds();
    // Must follow the new device id, because the clock threads are chosen by port.
    if (p->PatchType() == ptMIDIOutDevice) updateSendMidiClock();
    return p;
}

namespace {

// Makes the default device's file when the folder has none (a file the user
// changed wins), then makes sure of the device.
TuPatch* EnsureDefault(TuDevices_Panel& APanel, const std::string& ACaption, TPatchType AType,
                       int32_t AChannels, int32_t AOption, int32_t ADeviceID) {
    const std::string path = TuDevices_Panel::DeviceFileOf(ACaption);
    if (!uFileExists(path)) {
        uFileForceDir(TuDevices_Panel::DefaultDevicesFolder());
        // The template is only written to disk and freed. The listed device is then loaded from
        // that file, so a first run and later runs build it the same way.
        if (TuPatch* p = APanel.CreateDefaultPatch(AType, ACaption, AChannels, AOption)) {
            SaveDeviceFile(*p, path);
            delete p;
        }
    }
    return APanel.TryAddDevicePatch(path, ACaption, AType, ADeviceID);
}

} // namespace

void TuDevices_Panel::CreateDefaultAudioDevices() {
    static constexpr TDefaultDevice defaults[] = {{"input 1", ptAudioInDevice, 2, 1},
                                                  {"input 2", ptAudioInDevice, 2, 2},
                                                  {"Stereo In", ptAudioInDevice, 2, 0},
                                                  {"Stereo Out", ptAudioOutDevice, 2, 0}};
    static constexpr TDefaultDevice surround[] = {{"Surround 4 Out", ptAudioOutDevice, 4, 0},
                                                  {"Surround 8 Out", ptAudioOutDevice, 8, 0},
                                                  {"Surround 16 Out", ptAudioOutDevice, 16, 0}};
    // The switch is a TLongBool whose default is -1: nonzero counts as on.
    if (AlwaysCreateDefaultDevice) {
        for (const TDefaultDevice& d : defaults)
            if (!DeferDefaultDevice(d.Caption, d.Type))
                EnsureDefault(*this, d.Caption, d.Type, d.Channels, d.Option, -1);
        // The recorder's default row comes with its device.
        if (!KioskPolicy.ModeNoRecordAudio.IsOn() && Host.RecordByCaption) {
            // Recording is asked for by caption, so the device has to exist first. While it waits,
            // the request is kept in FDeferredRecord and FinishDeferredDevices passes it on.
            if (IsDeferredCaption("Stereo Out"))
                FDeferredRecord = "Stereo Out";
            else if (FDeferredRecord.empty())
                Host.RecordByCaption("Stereo Out");
        }
    }
    // The switched-off check comes first on purpose. It queues the output without the StartDefault
    // mark, so it waits for its first use; the other check would have it made at the first idle
    // moment of the start.
    if (AlwaysCreateSurroundDevice)
        for (const TDefaultDevice& d : surround)
            if (!DeferSwitchedOffDevice(d.Caption) && !DeferDefaultDevice(d.Caption, d.Type))
                EnsureDefault(*this, d.Caption, d.Type, d.Channels, d.Option, -1);
    // Depends on neither of the two switches above.
    if (!DeferDefaultDevice("Pre-listen Out", ptAudioOutDevice))
        EnsureDefault(*this, "Pre-listen Out", ptAudioOutDevice, 2, 0, -1);
}

// True means that the device is waiting and the caller must not make it now. False sends the
// caller on to EnsureDefault, which also handles a device that already exists.
bool TuDevices_Panel::DeferDefaultDevice(const std::string& ACaption, TPatchType AType) {
    // While the queue is being worked off nothing may be queued again.
    if (!DeferDefaultDevices || FFinishing) return false;
    if (IsDeferredCaption(ACaption)) return true;
    if (FindByCaption(ACaption, {AType})) return false;
    // A missing file is written now, as the device is made.
    const std::string path = DeviceFileOf(ACaption);
    if (!uFileExists(path)) return false;
    // Remembers the current last device as the place to come back to. Several devices queued in a
    // row share the same After, and FinishDeferredDevices chains them.
    FDeferred.push_back({ACaption, path, Patches.empty() ? nullptr : Patches.back(), AType, true});
    return true;
}

// Compares the exact caption, unlike the caption look-up, which accepts a contained text.
bool TuDevices_Panel::IsDeferredCaption(const std::string& ACaption) const {
    return std::any_of(FDeferred.begin(), FDeferred.end(),
                       [&](const TDeferredDevice& d) { return d.Caption == ACaption; });
}

bool TuDevices_Panel::IsDeferred(TPatchType AType) const {
    return std::any_of(FDeferred.begin(), FDeferred.end(),
                       [AType](const TDeferredDevice& d) { return d.Type == AType; });
}

// True means that the output is queued, now or earlier. It reads the device file just for its
// enable flag, without building a patch.
bool TuDevices_Panel::DeferSwitchedOffDevice(const std::string& ACaption) {
    if (FFinishing) return false;
    if (IsDeferredCaption(ACaption)) return true;
    if (FindByCaption(ACaption, {ptAudioOutDevice})) return false;
    const std::string path = DeviceFileOf(ACaption);
    if (!uFileExists(path)) return false;
    // Only a file that says the device is off: any other is made now.
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(path, true);
    // An unreadable file, or one without the key, does not count as off, so the device is made at
    // once.
    const bool off = ini && ini->Loaded() && ini->ValueExists(PatchKeyPrefix, DeviceEnabledKey) &&
                     ini->ReadInteger(PatchKeyPrefix, DeviceEnabledKey, 1) == 0;
    FinalLoadData(ini, true);
    if (!off) return false;
    // Type and StartDefault keep their defaults: an audio output that is not part of the start's
    // queue.
    FDeferred.push_back({ACaption, path, Patches.empty() ? nullptr : Patches.back()});
    return true;
}

// Makes the queued devices and moves each to the place it would have had. With AStartDefaultsOnly,
// the others go back into the queue in their old order.
void TuDevices_Panel::FinishDeferredDevices(bool AStartDefaultsOnly) {
    if (FDeferred.empty() || FFinishing) return;
    // TryAddDevicePatch looks devices up by caption, and look-ups finish deferred devices; the
    // flag stops that from starting a second run inside this one.
    FFinishing = true;
    std::vector<TDeferredDevice> todo;
    todo.swap(FDeferred);
    // Each goes right after the device it followed, or after the one made
    // before it in its place.
    TuPatch* lastAfter = nullptr;
    TuPatch* lastMade = nullptr;
    for (TDeferredDevice& d : todo) {
        if (AStartDefaultsOnly && !d.StartDefault) {
            // A switched-off output keeps waiting for its first use, after
            // the device made before it in its place.
            if (lastMade && d.After == lastAfter) d.After = lastMade;
            FDeferred.push_back(std::move(d));
            continue;
        }
        TuPatch* p = TryAddDevicePatch(d.FileName, d.Caption, d.Type, -1);
        // A device whose file has gone or can't be loaded leaves the queue for good.
        if (!p) continue;
        // With the list A, B and X and Y both queued after A, X goes behind A; Y has the same
        // After, so it goes behind X. The result is A, X, Y, B.
        TuPatch* anchor = lastMade && d.After == lastAfter ? lastMade : d.After;
        // The engine walks Patches in each block, so the removal and the insertion share one lock
        // and it can't see the list without p.
        CallLocked(Lockers.MainAudioLock, this, [&] {
            // A new device was appended at the end; it is taken out here and put in behind its
            // anchor. A null anchor means the front, and an anchor no longer listed means the end.
            std::erase(Patches, p);
            auto at = std::find(Patches.begin(), Patches.end(), anchor);
            Patches.insert(
                anchor && at != Patches.end() ? at + 1 : (anchor ? Patches.end() : Patches.begin()), p);
        });
        // Keeps the original After, not the anchor used, so a third device queued after the same
        // one still compares equal and joins the chain.
        lastAfter = d.After;
        lastMade = p;
    }
    // The columns list the items in the devices' order.
    for (TuPatch* p : Patches)
        for (TuDevicesContainerPanel* col : {InputsContainer, OutputsContainer})
            for (int32_t i = 0; i < col->ComponentCount(); ++i)
                if (auto* it = dynamic_cast<TuDeviceItemPanel*>(col->Components(i)); it && it->Patch == p) {
                    // Taking each item out and inserting it again, in the order of Patches, sorts
                    // the columns. The walk ends here because the component list has just changed.
                    col->RemoveComponent(it);
                    col->InsertComponent(it);
                    break;
                }
    FFinishing = false;
    ReorderChilds();
    // The stored caption is cleared before the call, so the request goes out once.
    if (const std::string r = std::exchange(FDeferredRecord, {}); !r.empty() && Host.RecordByCaption)
        Host.RecordByCaption(r);
}

void TuDevices_Panel::CreateDefaultMIDIDevices() {
    try {
        auto side = [&](const std::function<std::vector<std::string>()>& ANames,
                        const std::function<bool(int32_t)>& AActive, TPatchType AType) {
            if (!ANames) return;
            const std::vector<std::string> names = ANames();
            // Counts every port name, including blank ones and inactive ports.
            if (AType == ptMIDIInDevice) TarvoSettings.MIDIinDriverCount = int32_t(names.size());
            for (size_t i = 0; i < names.size(); ++i) {
                const std::string name = TrimControls(names[i]);
                // Port 0 gets its device whether active or not; any other port must be reported
                // active, so without an activity callback only port 0 remains.
                if (name.empty() || (i > 0 && !(AActive && AActive(int32_t(i))))) continue;
                // The id is the port's index, not a running count: with ports "A", "" and "C", all
                // active, the devices get ids 0 and 2.
                EnsureDefault(*this, name, AType, 2, 0, int32_t(i));
            }
        };
        side(Host.MIDIInNames, Host.MIDIInActive, ptMIDIInDevice);
        side(Host.MIDIOutNames, Host.MIDIOutActive, ptMIDIOutDevice);
    } catch (const std::exception& E) {
        TraceExceptionProc("TuDevices_Panel.CreateDefaultMIDIDevices", E);
    }
    // Runs after a failure too, so the feedback list matches the devices that were made.
    CreateMIDIRemoteDevicesList();
}

void TuDevices_Panel::CreateDefaultVideoDevices() {
    if (!VideoIsActive()) return;
    EnsureDefault(*this, "Video Out", ptVideoOutDevice, 0, 0, -1);
    if (!VideoPolicy.VideoInDevicesList) return;
    // A copy: making a device may rebuild the list.
    const std::vector<TVideoInDevicesRec> cameras(VideoPolicy.VideoInDevicesList->begin(),
                                                  VideoPolicy.VideoInDevicesList->end());
    for (const TVideoInDevicesRec& r : cameras)
        if (r.active) CreateVideoInDevice(r);
}

TuPatch* TuDevices_Panel::CreateVideoInDevice(const TVideoInDevicesRec& ADevicesRec) {
    const std::string name = TrimControls(ADevicesRec.name);
    if (name.empty() || KioskPolicy.ModeNoVideo.IsOn()) return nullptr;
    // The device id is the camera's own index, which need not be its position in the list.
    return EnsureDefault(*this, name, ptVideoInDevice, 2, 0, ADevicesRec.index);
}

void TuDevices_Panel::ResetDevices() {
    if (!DocumentConfirm(tarvo::Translate("cmd_clear_all_devices") + " ?")) return;
    // The files go before the devices are remade: EnsureDefault keeps a file it finds, so a
    // leftover one would bring the old content back.
    uFileClearDefaultDevices();
    ClearAll(true);
    CreateDefaultAudioDevices();
    CreateDefaultMIDIDevices();
    CreateDefaultVideoDevices();
}

void TuDevices_Panel::SaveAllAsSeparateFiles() {
    // A waiting device is not in Patches and would be left out of the loop.
    FinishDeferredDevices();
    uFileForceDir(DefaultDevicesFolder());
    for (TuPatch* p : Patches) {
        // Caught per device, so one that fails does not keep the rest from being saved.
        try {
            SaveDeviceFile(*p, DeviceFileOf(p->GetCaption()));
        } catch (const std::exception& E) {
            TraceExceptionObjProc(this, "SaveAllAsSeparateFiles", E);
        }
    }
}

void TuDevices_Panel::SaveData(TuMemIniFile& AIniFile, const std::string& AName) {
    FinishDeferredDevices();
    TuPanel::SaveData(AIniFile, AName);
    AIniFile.WriteInteger(AName, "VERSION", DevicesSaveVersion);
    int32_t k = 0;
    for (TuPatch* p : Patches) {
        // Empty devices take no number, which keeps the sections gapless, as LoadData stops at the
        // first gap. Of three devices with the second empty, the file holds E1 and E2, and CNT is
        // 2.
        if (p->TPatchModel::IsEmpty()) continue;
        ++k;
        const std::string section = AName + "E" + std::to_string(k) + "-";
        p->SaveData(AIniFile, section);
        // Written next to the patch data in the same section, where LoadOneFile reads it back.
        AIniFile.WriteInteger(section, DeviceEnabledKey, p->GetEnabled() ? 1 : 0);
    }
    AIniFile.WriteInteger(AName, "CNT", k);
}

void TuDevices_Panel::LoadData(TuMemIniFile& AIniFile, const std::string& AName) {
    TraceLog("  LoadData", false);
    try {
        TuPanel::LoadData(AIniFile, AName);
        ClearAll(true);
        SaveVersion = int32_t(AIniFile.ReadInteger(AName, "VERSION", 0));
        // A damaged count stops at the first missing device.
        const int64_t n = std::clamp<int64_t>(AIniFile.ReadInteger(AName, "CNT", 0), 0, 100000);
        for (int64_t k = 1; k <= n; ++k) {
            // For a set named "DE" the first device is "DEE1"; LoadOneFile adds the dash that
            // SaveData put at the end of the section name.
            const std::string name = AName + "E" + std::to_string(k);
            if (!AIniFile.SectionExists(name + "-")) break;
            LoadOneFile(AIniFile, name);
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "LoadData", E);
    }
    // Defaults come after the loaded devices, so a loaded one with a matching caption is reused
    // and gets its current port id. They are also made when the load above failed.
    CreateDefaultMIDIDevices();
    CreateDefaultAudioDevices();
    CreateDefaultVideoDevices();
    updateSendMidiClock();
    doReorganize(false);
}

// AName comes without the trailing dash. Returns null for a type outside the device range, before
// anything is added to the list.
TuPatch* TuDevices_Panel::LoadOneFile(TuMemIniFile& AIniFile, const std::string& AName) {
    const std::string section = AName + "-";
    const auto type = TPatchType(AIniFile.ReadInteger(section, "PATCHTYPE", 0));
    if (type < ptAudioInDevice || type > ptDataOutDevice) return nullptr;
    TuPatch* p = AddPatch(type);
    if (!p) return nullptr;
    try {
        p->LoadData(AIniFile, section);
        ReadDeviceEnabled(*p, AIniFile, section);
        // A caption never becomes a path: the device's file is named from it.
        p->SetCaption(CleanDeviceFileName(p->GetCaption()));
    } catch (const std::exception& E) {
        // A load that fails midway keeps the device in the list with what it has read so far.
        TraceExceptionObjProc(this, "LoadOneFile", E);
    }
    // A device file holds no caption: the device is named after what it stands for.
    if (p->GetCaption().empty())
        p->SetCaption(!p->OriginalDeviceCaption.empty()
                          ? CleanDeviceFileName(p->OriginalDeviceCaption)
                          : DeviceCaptionWord(type) + " " + std::to_string(Patches.size() - 1));
    if (p->OriginalDeviceCaption.empty()) p->OriginalDeviceCaption = p->GetCaption();
    p->OriginalDeviceCaptionCleaned = CleanDeviceCaption(p->GetCaption());
    if (Host.DeviceAdded) Host.DeviceAdded(p);
    TraceLog("  Load " + p->OriginalDeviceCaption, false);
    ReorderChilds();
    if (type == ptMIDIOutDevice) updateSendMidiClock();
    return p;
}

void TuDevices_Panel::SaveAs() {
    std::string name, folder;
    if (DocumentServices().SaveFile &&
        DocumentServices().SaveFile(name, folder, DeviceSetFilter, DeviceSetFileExt))
        SaveName(name);
}

bool TuDevices_Panel::SaveName(const std::string& AFileName) {
    // Without a name the dialog asks for one, and SaveAs calls back here with the choice.
    if (AFileName.empty()) {
        SaveAs();
        return false;
    }
    try {
        std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(AFileName, false);
        if (!ini) return false;
        // The prefix must be the one that OpenName passes to LoadData.
        SaveData(*ini, "DE");
        // A set made for a room names its sound device too: the audio
        // device's choice (back end, device, rate, buffer, channels) goes with it.
        if (TuSetup_Panel* setup = SetupPanel())
            if (TuDeviceModule* audio = setup->AudioDevice) audio->SaveData(*ini, DeviceSetAudioSection);
        return FinalSaveData(std::move(ini), "DEVICES", false);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "SaveName", E);
        return false;
    }
}

void TuDevices_Panel::Open() {
    std::string name, folder;
    if (DocumentServices().OpenFile && DocumentServices().OpenFile(name, folder, DeviceSetFilter))
        OpenName(name);
}

bool TuDevices_Panel::OpenName(const std::string& AFileName) {
    // Tested before ClearAll, so a missing file leaves the current devices alone.
    if (!uFileExists(AFileName)) return false;
    try {
        ClearAll(true);
        std::unique_ptr<TuMemIniFile> ini = InitLoadData(AFileName, true);
        if (ini) LoadData(*ini, "DE");
        // A set that holds a sound device's choice switches the audio device to it.
        if (ini && ini->SectionExists(DeviceSetAudioSection))
            if (TuSetup_Panel* setup = SetupPanel())
                if (TuDeviceModule* audio = setup->AudioDevice) audio->LoadData(*ini, DeviceSetAudioSection);
        FinalLoadData(ini, true);
        return true;
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "OpenName", E);
        return false;
    }
}

void TuDevices_Panel::OpenOneDevice() {
    std::string name, folder;
    if (!DocumentServices().OpenFile || !DocumentServices().OpenFile(name, folder, DeviceFileFilter)) return;
    // The extension decides what happens next, so a device set picked in this dialog is handled as
    // well.
    DropFile(name);
}

// The result says that the extension was recognised, not that the load worked: a declined question
// or a failed load also gives true.
bool TuDevices_Panel::DropFile(const std::string& AFileName) {
    const std::string ext = uFileGetExt(AFileName);
    if (ext == DeviceSetFileExt) {
        // Asks first because opening a set replaces all current devices, while a single device
        // file only adds one.
        if (DocumentConfirm(tarvo::Translate("cmd_open_device_set") + " ?")) OpenName(AFileName);
        return true;
    }
    if (ext != DeviceFileExt) return false;
    try {
        std::unique_ptr<TuMemIniFile> ini = InitLoadData(AFileName, true);
        // Reads section "PA-", since LoadOneFile adds the dash.
        if (ini) LoadOneFile(*ini, "PA");
        FinalLoadData(ini, true);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "DropFile", E);
    }
    return true;
}

} // namespace tarvo
