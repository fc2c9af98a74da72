#pragma once
// Preset management inside patches. TpgTarvo_Preset_Module (276, "Preset
// Module") owns a preset list of its own, shown as its panel, and drives it
// from terminals: names, selection, previous and next, store and remove by
// number, files with or without a prompt, direct recall buttons and the scope
// of the presets. TpgTarvo_Preset_Settings (640, "Preset Settings") shows as
// settings the current number, the names, the fade duration and the
// recalling flag of the preset list of a chosen scope.
//
// Threads: the terminals report through the main queue, so the callbacks run
// on the main thread; "clear all" reports directly and, when a patch's block
// changes it, is handed to the main queue (a block holds its patch lock, and
// the preset lock is always taken before a patch lock). Process (the block)
// only writes the "recalling preset" led.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/modules/uModuleWithCtrl.h"
#include "engine/modules/uPresetPanel.h"

namespace tarvo {

class TModuleTypeTable;

inline constexpr int32_t PresetModuleNum = 276;
inline constexpr int32_t PresetSettingsModuleNum = 640;
inline constexpr int32_t MaxPresetModuleSlots = 64;

// The scopes of both modules' "target" list.
inline constexpr const char* PresetScopeList =
    "\"current patch\",\"parent patch\",\"top parent patch\",\"rack\",\"workspace\"";

// The preset list of a scope seen from a patch (0 the patch, 1 its parent, 2
// its top patch, 3 the top patch's rack, 4 the workspace's); null when none.
TuPresetPanel* PresetPanelOfScope(TuModuleOwner* APatch, int32_t AScope);
TuPanel* PresetTargetOfScope(TuModuleOwner* APatch, int32_t AScope);

class TpgTarvo_Preset_Module : public TuModuleWithCtrl, public TPresetPanelClient {
  public:
    TpgTarvo_Preset_Module(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract);
    // The section of its preset list, after the module's own.
    static constexpr const char* PanelSection = "PRESETPANEL";

    void onQuery() override;
    void CreateControls() override;
    void CreateBasicControls(int32_t nb, float H);
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    bool SavesItsPanelItself() const override { return true; }
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;

    // ---- Told by the preset list ----
    void SetRecalling() override;
    void SetSelectNum() override;
    void RetrieveFromPanel() override;

    void SelectPreset(int32_t n);
    void AssignNames();
    void SetPresetFilesExtension();
    TuPresetPanel* Panel() const { return static_cast<TuPresetPanel*>(panCtrl); }
    // The file of a direct save or load: inside the user's document folders
    // unless "allow any path" is on (never in kiosk mode); empty, with the
    // refusal traced, when it is outside.
    // The file name inlet's file to read, or to write when AForWrite.
    std::string DirectFileName(bool AForWrite) const;

    TuFader* CurrentPresetName = nullptr;
    std::vector<TuFader*> names;
    std::vector<TuButton*> recall;
    TuListBox* Select = nullptr;
    TuFader* NumToStoreOrRemove = nullptr;
    int32_t nbPresetsMax = 8;
    TuButton *previous = nullptr, *next = nullptr, *clearAllBtn = nullptr, *Remove = nullptr, *Store = nullptr;
    TuListBox* target = nullptr;
    TuButton *SaveToFile = nullptr, *LoadFromFile = nullptr;
    TuFader *FileExtension = nullptr, *FileName = nullptr;
    TuButton *SaveToFileDirect = nullptr, *LoadFromFileDirect = nullptr;
    TuSwitch *recalling = nullptr, *loadingOrSaving = nullptr;
    std::atomic<bool> askForRecalling{false};
    TLongBool AllowAnyPath = 0;

  private:
    void FollowTarget();
};

class TpgTarvo_Preset_Settings : public TuModuleWithCtrl {
  public:
    TpgTarvo_Preset_Settings(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract);
    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void doCreateControls();
    // A change of "current preset num" recalls that preset (not while the patch loads).
    void EditSettingsCallBackProcModule() override;

    TuListBox* target = nullptr;
    TuPresetPanel* PresetPan = nullptr; // not owned
    int32_t PresetNum = 0;              // the settings line's copy of the current number
};

void RegisterPresetModules(TModuleTypeTable& Table);

} // namespace tarvo
