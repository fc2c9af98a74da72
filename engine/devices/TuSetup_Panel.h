#pragma once
// TuSetup_Panel: the setup panel's device half. It finds the device libraries
// of the bundle, keeps every loaded one (standing for the hidden patch that
// will hold them as modules), gives the first library of each kind its slot,
// reads the audio device's channel counts, and runs the per-block counters
// that every engine driver calls. Its settings, tabs and reactions come with
// the panel itself.
//
// Loading: the user-module host turns a library file into a module
// (LoadUserDeviceLibrary), opening only libraries that lie in the trusted
// folders once every link is resolved; tests may install another loader with
// SetDeviceLibraryLoader. The files this panel offers lie below the bundle's
// "/Contents/Resources/Devices". The panel hands the libraries the engine's
// audio and MIDI callbacks through the host table and receives their
// notifications (NotifyTarvo's setup target).
//
// Threads: everything here runs on the main thread, except UpdateCounters,
// CalcCPUBegin and CalcMemCpu (the thread that drives the engine, inside a
// block) and the slot reads of the engine drivers (audio and MIDI threads).
// The slots are written at start-up before the engine runs and emptied before
// their modules are freed.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model/uGlobals.h"
#include "core/services/uComponent.h"
#include "engine/devices/uDeviceModule.h"

namespace tarvo {

// Turns a device library file (full path) into a loaded module; may throw or
// return null when the library cannot be loaded. Null restores the
// user-module host's loader.
using TDeviceLibraryLoader = std::function<std::unique_ptr<TuDeviceModule>(const std::string& fileName)>;
void SetDeviceLibraryLoader(TDeviceLibraryLoader loader);

// Notifications a device library sends to the setup panel (NotifyTarvo, target 2).
inline constexpr intptr_t NotifyAudioDriverChanged = 0xFAB000;
inline constexpr intptr_t NotifyMIDIDriverChanged = 0xFAB001;
inline constexpr intptr_t NotifySampleRateChanged = 0xFAB002; // WParam: the rate
inline constexpr intptr_t NotifyBlocSizeChanged = 0xFAB003;   // WParam: the size
inline constexpr intptr_t NotifyMIDIDevicesRescanned = 0xFAB67D;
// The deferred change of the audio device after its state is loaded (control
// message, WParam 1, LParam 0).
inline constexpr intptr_t AudioDeviceStartParam = 1;
// The message every device module gets once the program has loaded.
inline constexpr intptr_t NotifyTarvoLoadedMsg = 0xFAB009;
// Callback ids of the panel's MIDI device steps (Msg 0xFAB679, LParam 0).
inline constexpr intptr_t CallBackResetMIDIDevices = 0xFABD095;
inline constexpr intptr_t CallBackRescanMIDIDevices = 0xFABD096;
inline constexpr intptr_t CallBackActivateAllMIDIIn = 0xFABD097;
inline constexpr intptr_t CallBackActivateAllMIDIOut = 0xFABD098;
inline constexpr intptr_t CallBackRecreateMIDIDevices = 0xFABD099;

class TuSetup_Panel : public TuComponent {
  public:
    // The first panel created becomes the process's setup panel (SetupPanel()).
    explicit TuSetup_Panel(TuComponent* AOwner = nullptr);
    ~TuSetup_Panel() override;

    // ---- device slots (not owning: DeviceLibraries owns) ----
    TShared<TuDeviceModule*> AudioDevice;
    TShared<TuDeviceModule*> MIDIDevice;
    TShared<TuDeviceModule*> DMXDevice;
    TShared<TuDeviceModule*> LaserDevice;
    TShared<TuDeviceModule*> PlugInListerUserModule;
    // Every loaded library in load order (the hidden patch's modules).
    std::vector<std::unique_ptr<TuDeviceModule>> DeviceLibraries;
    // The loaded libraries whose kind is not 6, in load order.
    std::vector<TuDeviceModule*> DevicesModules;

    // Full paths of the device library files below the bundle's devices folder:
    // those of the program's extension, then those of the universal one (once
    // each when the two extensions are the same).
    TStringList GetDevicesFilesList() const;
    // Sets PluginWrapperFileName and PluginWrapperShortFileName from the last
    // device file whose name contains "PluginWrapper".
    void SetPluginWrapperFileName();
    // Loads every device library (AddDevicesFromList); without an audio device
    // the no-audio mode is switched on.
    void FindDevices();
    // Loads the listed libraries and fills the slots: the first of each kind
    // wins, later ones are traced "duplicated device:" and stay loaded.
    void AddDevicesFromList(const TStringList& AList);
    // Empties the slots, then frees every library.
    void DestroyDevices();
    // AudioNumOfInputs / AudioNumOfOutputs from the audio device's "num of
    // inputs" and "num of outputs" controls, at most 256 each.
    void GetNbAudioInOut();
    // Posts the loaded notice to every listed device module.
    void NotifyTarvoLoaded();

    // The audio device's own state in the audio setup file, section "AUDIO".
    // Nothing without an audio device; failures leave file and device as they
    // were. Loading then posts the device its deferred change of parameter 1,
    // on which it starts.
    void SaveAudioDeviceOnly();
    void LoadAudioDeviceOnly();

    // ---- MIDI device steps (main thread) ----
    // Pulse the MIDI device's "reset devices" / "rescan devices" control (1,
    // then 0); a request within 1000 ms of the previous one is ignored, and
    // nothing happens before the start-up has loaded. A rescan then queues
    // AfterRescanMIDIDevices.
    void resetMIDIDevices();
    void RescanMIDIDevices();
    // Loads the MIDI device library again (its ports are those of the moment)
    // in the old module's place, then queues AfterRescanMIDIDevices.
    void recreateMidiDevice();
    // Queues: activate all inputs and outputs (500 ms), reset (1000 ms).
    void AfterRescanMIDIDevices();
    // With the "activate all" setting on, switch on every MIDI input ("In...")
    // or output ("Out...") switch of the MIDI device, except the network's
    // ("MIDI lan"); inputs are then reset.
    void ActivateAllMIDIInputs();
    void ActivateAllMIDIOutputs();
    double LastResetMIDIDevicesTime = 0;
    double LastRescanMIDIDevicesTime = 0;

    // The device notifications and the MIDI device steps; the rest goes to the
    // component's own callback.
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

    // The refresh periods for the current format and the "refresh speed"
    // setting: CptRefreshMax, SlowCptMax, RefreshSpeedMs(Int), BlocDurationMs
    // and BlocDurationNano.
    void CalcRefreshSpeed();
    // Told the new RefreshSpeedMsInt after every CalcRefreshSpeed (the main
    // form's message timer follows it). Main thread.
    std::function<void(uint32_t)> OnRefreshSpeedMs;

    // ---- small device services (main thread) ----
    // Warns once per run when the audio buffer exceeds 512 samples while video,
    // DMX, Art-Net or sACN output is on.
    void TestBufferSizeTooLarge();
    bool TestBufferSizeTooLargeDone = false;
    // VideoSpeedMS from VideoSpeedFPS (a rate below 1 counts as 100).
    void CalcVideoSpeed();
    // The first video input whose name equals AName, ASCII letters compared
    // without case; null when none.
    TVideoInDevicesRec* GetVideoDeviceInfoByName(const std::string& AName);

    // ---- per-block counters (the engine's thread, inside a block; real-time safe) ----
    // Refresh counters, TickCountMs += the block's duration (the format's
    // TickCountIncrement, or the duration a no-audio step gives), TickCountNano,
    // EngineCount + 1.
    void UpdateCounters(double blockDurationMs);
    // Start of the measured block, on this panel's refresh turn.
    void CalcCPUBegin();
    // CPU load of the measured block, on the same turn.
    void CalcMemCpu();
};

// The process's setup panel, or null before it exists.
TuSetup_Panel* SetupPanel();

// Availability of areas that the kiosk switches and the devices decide.
bool VideoIsActive();
bool LaserIsActive(); // a laser device is loaded and laser is not switched off
bool MIDILearnIsAvailable();

} // namespace tarvo
