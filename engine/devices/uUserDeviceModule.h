#pragma once
// TuUserDeviceModule: a device library loaded through the user-module host.
// The library is opened only from the trusted folders, describes itself and
// its parameters, and gets a value event per parameter (the module's controls
// until module panels exist). The setup panel loads every device library this
// way unless a test installs another loader.
//
// Threads: created, set, saved and destroyed on the main thread; the exports
// are called by the output procedures on the engine's thread; PortCaption may
// be called from a MIDI input thread (the captions do not change after Open).
#include <memory>
#include <string>

#include "engine/devices/uDeviceModule.h"
#include "engine/usermodules/uUserLibrary.h"

namespace tarvo {

class TuDeviceSettingsModule;

class TuUserDeviceModule : public TuDeviceModule {
  public:
    TuUserDeviceModule();
    ~TuUserDeviceModule() override;

    // Opens the library (handing its creation the option text, "key=value"
    // lines), makes its parameters, runs InitModule and binds the output
    // exports. False when the library is refused or gives no instance.
    bool Open(const std::string& fileName, const std::string& options = {});

    int32_t ModuleType() const override;
    std::string ShortFname() const override;
    std::string PortCaption(int32_t n) const override;
    bool ControlValue(const std::string& caption, float& value) const override;
    std::vector<TDeviceControl> Controls() const override;
    bool SetControl(int32_t index, float value) override;
    void SaveData(TFastIniFile& ini, const std::string& name) override;
    void LoadData(TFastIniFile& ini, const std::string& name) override;
    void PostToModule(intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    TuControlBase* SettingsModule() override;
    void SetBlocSize(int32_t ASize) override;
    void RefreshSettings() override;

    TuUserLibrary& Library() { return *FLibrary; }

  private:
    // Parameter n (of all, outlets included) to value, as a user's change.
    bool SetParam(size_t n, float value);
    std::unique_ptr<TuUserLibrary> FLibrary;
    TuDeviceSettingsModule* FSettings = nullptr; // owned
};

// The setup panel's loader: a module for the library file, or null when it
// cannot be loaded (untrusted, missing, not a library, no instance).
std::unique_ptr<TuDeviceModule> LoadUserDeviceLibrary(const std::string& fileName,
                                                      const std::string& options = {});

} // namespace tarvo
