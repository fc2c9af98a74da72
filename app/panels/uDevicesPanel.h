#pragma once
// TuDevices_Panel: every input and output device of the program. A device is
// a patch whose type is one of the ten device types; the panel keeps them in
// Patches (creation and load order: the order of processing, saving and
// caption look-ups) and shows one item per device in its inputs or outputs
// column. The engine runs the device patches each block through ProcessIn and
// ProcessOut; received OSC runs the OSC input devices at once (ProcessOSC);
// incoming MIDI clock sets the master synchro's tempo (ProcessTimeClockIn).
//
// Default devices, device files (".device", one per device in the
// default-devices folder), device sets (".deviceset") and the saved panel
// data are here too (uDevicesPanelFiles.cpp).
//
// Threads: Patches changes only on the main thread under MainAudioLock;
// ProcessIn, ProcessOut, ProcessTimeClockIn and AddAudioToDefaultOut run on the
// engine thread under that lock. ProcessOSC runs on a network thread: it
// tries MainAudioLock (never waiting for the engine) to read the list and
// takes LockOSCInDeviceVar for each device it runs; the engine only tries
// that lock. Everything else runs on the main thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/base/uSettingsTypes.h"
#include "controls/panels/uPanel.h"
#include "core/model/uOscPackets.h"
#include "core/model/uSharedRecords.h"
#include "engine/patch/uPatchTypes.h"

namespace tarvo {

class TEVT;
class TMIDIClockSender;
class TuMemIniFile;
class TuPatch;
class TuDevices_Panel;

// Command ids: the ten add commands are idAddDeviceBase + the command index of
// their kind (audio in 0, audio out 1, MIDI in 2, MIDI out 3, data in 4, data
// out 5, OSC in 6, OSC out 7, video in 8, video out 9).
inline constexpr intptr_t idAddDeviceBase = 0x3D0E100;
inline constexpr intptr_t idOpenDevice = 0x3D0E110;
inline constexpr intptr_t idClearAllDevices = 0x3D0E111;
inline constexpr intptr_t idOpenDeviceSet = 0x3D0E112;
inline constexpr intptr_t idSaveDeviceSetAs = 0x3D0E113;
inline constexpr const char* DeviceFileExt = "device";
inline constexpr const char* DeviceSetFileExt = "deviceset";
// The section of a device-set file that holds the audio device's choice.
inline constexpr const char* DeviceSetAudioSection = "AUDIO";
inline constexpr const char* DeviceSetFilter = "Devices set files (*.deviceset)| *.deviceset";
inline constexpr const char* DeviceFileFilter = "Device files (*.device)| *.device";
inline constexpr const char* DeviceMIDIFromTarvo = "MIDI from Tarvo";
inline constexpr int32_t DeviceMIDIFromTarvoID = 64;
inline constexpr int32_t DevicesSaveVersion = 124;

// The device kind of an add command's index; ptNormal for any other index.
TPatchType DeviceTypeOfCommand(int32_t AIndex);
// "AUDIO in device" ... the caption word of a kind; empty for no device kind.
std::string DeviceCaptionWord(TPatchType AType);
// A driver's device name shortened for remote feedback and incoming MIDI.
std::string CleanDeviceCaption(const std::string& ACaption);
// The characters a file name cannot hold become spaces, then trimmed.
std::string CleanDeviceFileName(const std::string& ACaption);

// What the panel reads of the rest of the program; each is optional (a test
// sets its own). The main form fills it from the master panel and synchro.
struct TDevicesPanelHost {
    // The MIDI port names of the master panel, in port order.
    std::function<std::vector<std::string>()> MIDIInNames, MIDIOutNames;
    std::function<bool(int32_t)> MIDIInActive, MIDIOutActive;
    // The master synchro (engine thread): bar length in quarter notes, the
    // measured tempo, a new position in quarter notes, start / continue / stop.
    std::function<float()> BarLength;
    std::function<void(int32_t)> SetTempo;
    std::function<void(double)> ResyncPos;
    std::function<void()> Start, Continue, Stop;
    // Whether the master synchro's on/off switch is on (engine thread).
    std::function<bool()> SynchroOn;
    // The master synchro's tempo (engine thread); none sends no timing clock.
    std::function<double()> Tempo;
    // Engine time in milliseconds (engine thread; the engine clock when empty).
    std::function<double()> EngineTimeMs;
    // Sends one MIDI message to an output device (MIDISendOut when empty).
    std::function<void(int32_t ADeviceID, TMIDI AMessage)> MIDISend;
    // The racks re-bind their items to the device of a caption.
    std::function<void(TuPatch*)> DeviceAdded;
    // The racks forget a device that goes.
    std::function<void(TuPatch*)> DeviceRemoved;
    // The direct-to-disk recorder records the source of that caption.
    std::function<void(const std::string&)> RecordByCaption;
    // Shows a device patch for editing (its modules and its control panel).
    std::function<void(TuPatch*)> OpenDevice;
    // The outputs that remote feedback goes to were listed anew and there are some.
    std::function<void()> FeedbackOutputsListed;
};

// One device's line in a column: its caption in the kind's colour. Its
// enable state is the device patch's.
class TuDeviceItemPanel : public TuPanel {
  public:
    TuDeviceItemPanel(TuComponent* AOwner, TuPatch* APatch);
    std::string GetCaption() const override;
    void SetEnabled(bool V) override;
    TuPatch* Patch;
};

class TuDevicesContainerPanel : public TuPanel {
  public:
    TuDevicesContainerPanel(TuComponent* AOwner, float L, float T, float W, float H);
    // Items by device kind, 1 to 10, keeping the order within a kind.
    void ReorderChilds();
};

class TuDevices_Panel : public TuPanel {
  public:
    TuDevices_Panel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuDevices_Panel() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    std::string GetCaption() const override;
    void CreateSettings() override;
    void CreateCommands() override;
    void SetBlocSize(int32_t ASize) override;
    void SetSamplerate(double ASampleRate) override;

    // ---- device list (main thread) ----
    // A new device patch of that kind, appended; null when the type is no device.
    TuPatch* AddPatch(TPatchType APatchType);
    // The add command of index AType (0 to 9); others do nothing.
    TuPatch* AddNewDevice(int32_t AType);
    TuPatch* AddNewDeviceMIDIFromTarvo();
    // Removes and frees APatch (asks first unless ANoPrompt or the device is
    // empty); its default-device file goes, a non-empty device is kept in
    // the recycle bin.
    void RemovePatch(TuPatch* APatch, bool ANoPrompt);
    void ClearAll(bool ANoPrompt);
    bool IsEmpty() const;
    // The first device of a type in the set whose upper-cased caption or
    // original caption contains the cleaned, upper-cased ACaption.
    TuPatch* GetPatchByCaption(const std::string& ACaption, TPatchTypeSet APatchTyp) const;
    TuPatch* GetPatchByID(int32_t AID, TPatchType APatchTyp) const;
    TuPatch* GetFirstPatch(TPatchType APatchTyp) const;
    int32_t GetPatchOrderOrder(const std::string& ACaption) const;
    // The cleaned original caption of the MIDI input device of that id.
    std::string GetOriginalDeviceCaptionCleaned(int32_t AID) const;
    void ReorderChilds();
    void doReorganize(bool AForce) override;
    // Rebuilds the process's list of MIDI outputs that receive remote feedback:
    // every MIDI output in the "nodevice" kiosk mode or with "MIDI feedback to
    // all devices", otherwise each active MIDI output device that has a port.
    void CreateMIDIRemoteDevicesList();
    // A MIDI device with motorized faders is active.
    bool HasMotorizedDevice() const;

    // ---- engine block (engine thread, MainAudioLock held; real-time safe) ----
    void ProcessIn();
    void ProcessOut();
    void ProcessTimeClockIn(const TGlobalMIDIEvtDataElement& AMIDIEVT);
    // One MIDI system real-time byte (start 0xFA, stop 0xFC ...) to a MIDI output device.
    void SendTimeClock(int32_t ADeviceID, uint8_t AMsg);
    // Main thread: each MIDI output device with "send midi clock" and an
    // active port (above 0: device 0 is the shared computers) gets its
    // timing-clock thread, every other one loses it
    // (stopped and joined). Called when devices, their ports or that
    // setting change.
    void updateSendMidiClock();
    bool HasMIDIClock(const TuPatch* APatch) const { return FClocks.count(APatch) != 0; }
    // The tempo and engine time the clock threads follow, published by each
    // ProcessOut (and read by those threads).
    std::atomic<double> ClockTempo{0}, ClockNowMs{0};
    void AddAudioToDefaultOut(const TEVT& ALEVT, const TEVT& AREVT);
    // A network thread: one received OSC message.
    void ProcessOSC(const TTarvoOscMessage& AMessage);

    // ---- default devices and files (uDevicesPanelFiles.cpp, main thread) ----
    // The default-devices folder and the file of a caption inside it (the
    // caption made a safe file name: never outside the folder).
    static std::string DefaultDevicesFolder();
    static std::string DeviceFileOf(const std::string& ACaption);
    // A device patch of a kind with its default content, not in the list.
    TuPatch* CreateDefaultPatch(TPatchType APatchTyp, const std::string& AOriginDevice, int32_t AnbChan,
                                int32_t AOptionalInfo);
    TuPatch* TryAddDevicePatch(const std::string& Afname, const std::string& ACapt, TPatchType APatchTyp,
                               int32_t AdeviceID);
    // The surround outputs whose device files keep them switched off are made
    // when first needed: any look-up that could name them, showing the panel
    // and saving make them first (FinishDeferredDevices), in the place
    // they would have had in the list. With DeferDefaultDevices set (the
    // start, until its first idle moment) every default audio device that
    // has its file already waits so.
    void CreateDefaultAudioDevices();
    // AStartDefaultsOnly: only those deferred by DeferDefaultDevices.
    void FinishDeferredDevices(bool AStartDefaultsOnly = false);
    bool DeferDefaultDevices = false;
    bool HasDeferredDevices() const { return !FDeferred.empty(); }
    void CreateDefaultMIDIDevices();
    // "Video Out" while video is active, and a video input device for every
    // camera the setup switched on.
    void CreateDefaultVideoDevices();
    // The video input device of one camera: its name (made a file name) as
    // caption, its index as device id.
    TuPatch* CreateVideoInDevice(const TVideoInDevicesRec& ADevicesRec);
    void ResetDevices();
    void SaveAllAsSeparateFiles();
    void SaveData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& AName) override;
    TuPatch* LoadOneFile(TuMemIniFile& AIniFile, const std::string& AName);
    void SaveAs();
    bool SaveName(const std::string& AFileName);
    void Open();
    bool OpenName(const std::string& AFileName);
    void OpenOneDevice();
    // A double click on a device's item: the device opens for editing.
    void OpenDevice(TuPatch* APatch);
    // A device or device-set file dropped on the panel; false for another file.
    bool DropFile(const std::string& AFileName);

    // Written on the main thread under MainAudioLock; read in the block.
    std::vector<TuPatch*> Patches;
    TLongBool AlwaysCreateDefaultDevice = -1;
    TLongBool AlwaysCreateSurroundDevice = -1;
    TuDevicesContainerPanel* InputsContainer = nullptr;
    TuDevicesContainerPanel* OutputsContainer = nullptr;
    // MIDI clock reception (engine thread).
    int32_t ClockCountReceive = 0;
    double previousClockTime = 0, currentClockTime = 0;
    bool songPosChanged = false;
    bool OldGlobalSyncOn = false;
    int32_t SaveVersion = 0;
    std::atomic<bool> needProcessOSC{false};
    TDevicesPanelHost Host;
    // The engine format passed to new devices.
    int32_t BlocSize = 0;
    double SampleRate = 0;

    // Shown, the panel lists every device.
    void SetVisible(bool v) override;

  private:
    // A switched-off device not made yet: its caption, its file and the
    // device it comes after (null: the front of the list).
    struct TDeferredDevice {
        std::string Caption, FileName;
        TuPatch* After = nullptr;
        TPatchType Type = ptAudioOutDevice;
        bool StartDefault = false;
    };
    std::vector<TDeferredDevice> FDeferred;
    bool FFinishing = false;
    bool DeferSwitchedOffDevice(const std::string& ACaption);
    // Defers a default device whose file exists (DeferDefaultDevices).
    bool DeferDefaultDevice(const std::string& ACaption, TPatchType AType);
    bool IsDeferred(TPatchType AType) const;
    bool IsDeferredCaption(const std::string& ACaption) const;
    // The recorder's row of a deferred device, added once the device is made.
    std::string FDeferredRecord;
    // FinishDeferredDevices from a look-up, where they can be made now.
    void FinishDeferredFromLookUp() const;
    void FinishDeferredFor(const std::string& ACaption, TPatchTypeSet ATypes) const;
    TuPatch* FindByCaption(const std::string& ACaption, TPatchTypeSet APatchTyp) const;
    void AddDeviceItem(TuPatch* APatch);
    void RemoveDeviceItem(TuPatch* APatch);
    void AppendLocked(TuPatch* APatch);
    void FreeDevice(TuPatch* APatch);
    bool FClearing = false;
    void StopMIDIClock(const TuPatch* APatch);
    struct TClock {
        int32_t DeviceID;
        std::unique_ptr<TMIDIClockSender> Sender;
    };
    std::map<const TuPatch*, TClock> FClocks;
};

// The program's devices panel (the first one made), null before and after it.
// Any thread; the list itself is read as the threads comment above says.
TuDevices_Panel* TheDevicesPanel();

} // namespace tarvo
