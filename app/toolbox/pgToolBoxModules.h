#pragma once
// The modules through which a patch drives a panel of the main window. None
// runs in the engine block; all act on the main thread.
// - TpgTarvo_ToolBox_Settings ("ToolBox Settings"): shows, hides and puts the
//   tool box into full screen; its settings are the tool box's own.
// - TpgPanel_Browser ("Browser"): a browser window of its own with up to
//   eight tabs that its fields define.
// - TpgTarvo_Trash_Settings ("Trash Settings"): a trash can among the
//   patch's controls; a control dropped on it goes to the trash.
#include <array>
#include <cstdint>

#include "engine/modules/uModule.h"
#include "engine/modules/uModuleWithCtrl.h"

namespace tarvo {

class TModuleTypeTable;
class TuBrowserPanelBase;
class TuButton;
class TuSwitch;

inline constexpr int32_t ModuleTypeToolBoxSettings = 864;
inline constexpr int32_t ModuleTypeBrowser = 876;
inline constexpr int32_t ModuleTypeTrashSettings = 438;

// The ids of the tool box settings' buttons.
enum TToolBoxButtonId : intptr_t {
    idToolBoxFullScreenOn = 0xFBA01,
    idToolBoxFullScreenOff = 0xFBA02,
    idToolBoxFullScreenToggle = 0xFBA03,
    idToolBoxShow = 0xFBB01,
    idToolBoxHide = 0xFBB02,
    idToolBoxShowHide = 0xFBB03
};

class TpgTarvo_ToolBox_Settings : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
};

inline constexpr intptr_t idBrowserApplyTabs = 0xFAC01;
inline constexpr intptr_t idBrowserToggle = 0x9812AA;
inline constexpr intptr_t idBrowserShow = 0x9812AB;
inline constexpr intptr_t idBrowserHide = 0x9812AC;
inline constexpr intptr_t idBrowserFloating = 262918323;
inline constexpr int32_t BrowserModuleTabs = 8;

class TpgPanel_Browser : public TuModuleWithCtrl {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    ~TpgPanel_Browser() override;
    // The browser panel is no module panel: it is the control shown.
    TuControlBase* PanelControl() const override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void doDblClick() override { ToggleBrowser(); }
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;

    // Rebuilds all eight tabs of the panel from the fields.
    void ApplyTabs();
    void ShowBrowser();
    void HideBrowser();
    void ToggleBrowser();
    // The browser panel while it is alive.
    TuBrowserPanelBase* Browser() const;

    std::array<TuFader*, BrowserModuleTabs> tabNames{}, tabFilters{}, tabRootsTitles{}, tabRoots{};
    std::array<TuSwitch*, BrowserModuleTabs> tabDescription{}, tabSearch{};
    TuButton *showForm = nullptr, *hideForm = nullptr, *ShowHideForm = nullptr;
    TuSwitch* floating = nullptr;

  private:
    TuBrowserPanelBase* FBrowser = nullptr;
};

class TpgTarvo_Trash_Settings : public TuModuleWithCtrl {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    void CreateControls() override;
};

// Registers the three modules in the module factory.
void RegisterToolBoxModules(TModuleTypeTable& Table);

} // namespace tarvo
