#pragma once
// TuSetup_Panel: the setup panel's device half. It finds the device libraries
// of the bundle, keeps every loaded one (standing for the hidden patch that
// will hold them as modules), gives the first library of each kind its slot,
// reads the audio device's channel counts, and runs the per-block counters
// that every engine driver calls. Its settings, tabs and reactions come with
// the panel itself.
//
// Loading: the user-module host turns a library file into a module; until it
// is wired in, SetDeviceLibraryLoader installs the function that does it (tests
// install their own). Whatever the loader is, it decides which folders are
// trusted; the files this panel offers it all lie below the bundle's
// "/Contents/Resources/Devices".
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
// return null when the library cannot be loaded.
using TDeviceLibraryLoader = std::function<std::unique_ptr<TuDeviceModule>(const std::string& fileName)>;
void SetDeviceLibraryLoader(TDeviceLibraryLoader loader);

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

    // The refresh periods for the current format and the "refresh speed"
    // setting: CptRefreshMax, SlowCptMax, RefreshSpeedMs(Int), BlocDurationMs
    // and BlocDurationNano.
    void CalcRefreshSpeed();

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
