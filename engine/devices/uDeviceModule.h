#pragma once
// TuDeviceModule: a loaded device library (audio, MIDI, DMX, laser, plug-in
// lister) as the setup panel and the engine drivers see it. The user-module
// host's module for a library implements it; until that host exists, the
// setup panel gets its modules from an installed loader (TuSetup_Panel.h).
//
// Also the exports of a library that the output procedures call (each takes
// the library's own module handle first; each may be missing).
//
// Threads: a module is created and destroyed on the main thread. The engine
// drivers call its exports on the audio thread and the MIDI library's threads;
// PortCaption may be called from a MIDI input thread.
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/uObject.h"
#include "core/model/uEVT.h"

namespace tarvo {

// Device kinds, from the ModuleType a library declares.
inline constexpr int32_t DeviceKindAudio = 3;
inline constexpr int32_t DeviceKindMIDI = 4;
inline constexpr int32_t DeviceKindHidden = 6; // loaded, never listed
inline constexpr int32_t DeviceKindPluginLister = 7;
inline constexpr int32_t DeviceKindDMX = 8;
inline constexpr int32_t DeviceKindLaser = 9;

// To a device library, on the main thread, just before the list of its
// parameter WParam opens: it may list what is there now.
inline constexpr intptr_t DeviceListOpeningMsg = 0xFAB00E;

// Limits the host table announces to every library.
inline constexpr int32_t MAX_AUDIO_INPUTS = 256;
inline constexpr int32_t MAX_AUDIO_OUTPUTS = 256;
inline constexpr int32_t MAX_MIDI_DEVICES = 64;
inline constexpr int32_t MAX_AUDIO_CHANNELS = 144;

class TFastIniFile;
class TuControlBase;

// One inlet control of a device module, as the setup panel's switching steps see it.
struct TDeviceControl {
    std::string Caption;
    std::string SavedName;
    int32_t ParamType = 0;      // the library's parameter type (9 is a switch)
    bool InModulePanel = false; // shown in the module's panel (not invisible)
    float Value = 0;
};

extern "C" {
// Exports of a device library.
using TMidiSendOutProc = void (*)(void* Module, int32_t deviceID, TMIDI Code);
using TMidiSendOutArrayProc = void (*)(void* Module, int32_t deviceID, const TMIDI* ArrayCode, int32_t size);
using TMidiSysexSendOutProc = void (*)(void* Module, int32_t deviceID, const uint8_t* SysEx,
                                       int32_t SysExSize);
using TLaserSendOutProc = void (*)(void* Module, int32_t deviceID, const TuILDAFrameLine* ArrayPoint,
                                   int32_t size, int32_t speedPPS);
using TLaserKeepAliveProc = void (*)(void* Module);
using TLaserEmergencyStopProc = void (*)(void* Module, int32_t Latched);
// ALen DMX slots for output numID of a DMX device, of universe UniverseNum.
using TDMXSendOutProc = void (*)(void* Module, int32_t numID, const uint8_t* ByteArray, int32_t len,
                                 int32_t UniverseNum);
}

class TuDeviceModule : public TObject {
  public:
    ~TuDeviceModule() override = default;

    // The ModuleType the library declared (see the kinds above).
    virtual int32_t ModuleType() const = 0;
    // The library's file name without folder and extension.
    virtual std::string ShortFname() const = 0;
    // Caption of the module's port number n (inlets and outlets in order), or
    // empty when there is no such port.
    virtual std::string PortCaption(int32_t n) const = 0;
    // Value of the control with that caption; false when there is none.
    virtual bool ControlValue(const std::string& caption, float& value) const = 0;

    // The module's inlet controls in order; none by default.
    virtual std::vector<TDeviceControl> Controls() const { return {}; }
    // Sets inlet control index (of Controls) to value, as a user would: the
    // library sees the change. False when there is no such control.
    virtual bool SetControl(int32_t index, float value) {
        (void)index;
        (void)value;
        return false;
    }
    // The module's own state (the library's chunk) in section name.
    virtual void SaveData(TFastIniFile& ini, const std::string& name) {
        (void)ini;
        (void)name;
    }
    virtual void LoadData(TFastIniFile& ini, const std::string& name) {
        (void)ini;
        (void)name;
    }
    // The module whose controls are the library's own settings lines (the
    // setup tab of the device shows them), or null when it has none. Made on
    // first use and kept with the device; main thread.
    virtual TuControlBase* SettingsModule() { return nullptr; }
    // The settings lines show the library's values and lists again (after
    // the library changed them itself). Main thread.
    virtual void RefreshSettings() {}
    // The engine's new block size (under the main audio lock: the library
    // only takes note).
    virtual void SetBlocSize(int32_t ASize) { (void)ASize; }
    // Posts a message to the module's own callback on the main queue (it reaches the library).
    virtual void PostToModule(intptr_t Msg, intptr_t WParam, intptr_t LParam) {
        (void)Msg;
        (void)WParam;
        (void)LParam;
    }

    // Bound exports; each may be null. Handle is the first argument of each.
    void* Handle = nullptr;
    TMidiSendOutProc FMidiSendOut = nullptr;
    TMidiSendOutArrayProc FMidiSendOutArray = nullptr;
    TMidiSysexSendOutProc FMidiSysexSendOut = nullptr;
    TLaserSendOutProc FLaserSendOut = nullptr;
    TLaserKeepAliveProc FLaserKeepAlive = nullptr;
    TLaserEmergencyStopProc FLaserEmergencyStop = nullptr;
    TDMXSendOutProc FDMXSendOut = nullptr;
};

} // namespace tarvo
