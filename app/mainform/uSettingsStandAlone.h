#pragma once
// TuSettings_Panel_Stand_Alone: the settings inspector detached into a
// floating window of its own for one control, so that the settings of several
// controls stay open side by side. It is listed in the main form's
// SettingsPanels while open; closing it unlists it at once and posts its own
// destruction to the main queue, so it is never freed inside its close event.
//
// Threads: main thread only (creation waits briefly for the engine block).
#include <memory>
#include <string>

#include "app/settings/panSettings.h"

namespace tarvo {

class TMainForm;
class TuSettingsPanelIntf;

// The window's own request to be freed (WParam of a posted MsgControl).
inline constexpr intptr_t idStandAloneFree = 0xFABD0AE;

class TuSettings_Panel_Stand_Alone : public TuSettings_Panel {
  public:
    // Opens the window for ACtrl on tab AActiveTab at (L, T) from the main window's top-left corner.
    TuSettings_Panel_Stand_Alone(TMainForm& AMainForm, TuControlBase* ACtrl, const std::string& AActiveTab,
                                 float L, float T);
    ~TuSettings_Panel_Stand_Alone() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // Forgets the control, leaves the main form's list and posts its own destruction.
    void doOnClose();
    // What the main form's list holds for this window.
    TuSettingsPanelIntf* Listed() const { return FListed.get(); }

  private:
    TMainForm& FMainForm;
    std::unique_ptr<TuSettingsPanelIntf> FListed;
    bool FClosed = false;
};

// The docked inspector's detach: a window for ACtrl at the next cascade step.
void OpenStandAloneSettings(TMainForm& AMainForm, TuControlBase* ACtrl, const std::string& AActiveTab);
// The cascade step of the next window: (count mod 10) × 10 + 10.
float StandAloneOffset(size_t ASettingsPanelsCount);

} // namespace tarvo
