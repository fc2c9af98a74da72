#pragma once
// The container module "Container" (208), a framed group of controls inside
// the patch's control panel, and the popup module "Popup" (264), a panel kept
// hidden until it is shown at the mouse or in a window of its own. The first
// of each made in a patch is the one the patch's modules send their controls
// to ("where": container, popup window). Main thread.
#include <memory>

#include "engine/modules/uModuleWithCtrl.h"

namespace tarvo {

class TPatchModel;
class TuContainerPanel;
class TuPopupPanel;

// Marks a patch as loading until it is released, then sets its deadline back
// to now, whatever happened in between.
class TLoadingHold {
  public:
    TLoadingHold() = default;
    TLoadingHold(const TLoadingHold&) = delete;
    TLoadingHold& operator=(const TLoadingHold&) = delete;
    ~TLoadingHold() { Release(); }
    void Hold(TPatchModel* APatch, double AMs);
    void Release() noexcept;

  private:
    TPatchModel* FPatch = nullptr;
};

namespace detail {
// A base that outlives the module base while a module is torn down, so the
// hold spans the module's whole destruction.
struct TTeardownHold {
    TLoadingHold TeardownHold;
};
} // namespace detail

class TpgPanel_Container : private detail::TTeardownHold, public TuModuleWithCtrl {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    ~TpgPanel_Container() override;
    void CreateControls() override;
    TuContainerPanel* Panel() const;
};

class TpgPanel_Popup : public TuModuleWithCtrl {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    ~TpgPanel_Popup() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Randomize() override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void CreateControls() override;
    void doDblClick() override { ShowHidePopup(); }
    void ShowHidePopup();
    TuPopupPanel* Panel() const;

    static constexpr intptr_t idShowHidePopup = 9966250, idShowPopup = 9966251, idHidePopup = 9966252,
                              idCreateToolbarIcon = 9966253, idFloatingWindow = 262918323;
    TuButton *showForm = nullptr, *hideForm = nullptr, *showHideForm = nullptr;
    TuSwitch *floating = nullptr, *addIconToolbar = nullptr;

  private:
    void SetAsPatchPopup(bool AOn);
    void HidePopup();
    void ShowPopup();
    void UpdateToolbarPopupIcon(bool AShow);
    void SwitchPanelOff();
    bool IsPatchPopup() const;
};

} // namespace tarvo
