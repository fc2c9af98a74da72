#pragma once
// The master section in a patch: "Master Settings" (153) borrows the master
// section's controls, the main window's tool-bar commands and the show
// switches of the application's panels as its terminals; "Master Vu-Meters"
// (756) gives the levels of the master section's meters as two arrays.
#include <cstdint>

#include "engine/modules/uModule.h"

namespace tarvo {

class TModuleTypeTable;
class TuListBox;

inline constexpr int32_t ModuleTypeMasterSettings = 153;
inline constexpr int32_t ModuleTypeMasterVuMeters = 756;

class TpgTarvo_Master_Settings : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override;
    // The borrowed controls save themselves where they live.
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override { SaveBasicData(AIniFile, nam); }
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override { LoadBasicData(AIniFile, nam); }
    // Empties the terminals, then borrows every control that exists.
    void registerTrackCtrl();
};

class TpgTarvo_Master_Vu_Meters : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override;
    void Process() override;

    TuFader* VuMetersIn = nullptr;
    TuFader* VumetersOut = nullptr;
    TuListBox* scaleLB = nullptr;
};

void RegisterMasterSectionModules(TModuleTypeTable& Table);

} // namespace tarvo
