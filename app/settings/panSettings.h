#pragma once
// TuSettings_Panel: the settings inspector. It shows the settings lines of one
// control, panel or module (ControlToEdit), one tab at a time: one editing
// control (a "row") per visible line of the shown tab, wired back to its line
// (row Tag = line index, row CallBackID = row position, the row's direct
// callback = the inspector's CallBack, the line's PParameterEVT = the row's
// value event while the row exists). Every edit is written to the inspected
// control at once; values changed elsewhere come back through GetAllValues.
// A module lends its own inlet and outlet faders as rows and gets them back
// when the rows are taken down. Under the rows of some tabs stands a row of
// settings snapshots (panSettingsSnapshots.cpp).
//
// Threads: main thread only, except RefreshAllSettings, which only posts.
// Lifetime: the inspector owns its header controls, tab switches and rows; it
// never owns the inspected control, its lines, the panel objects of lines or
// the borrowed faders.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/base/uControlMessages.h"
#include "controls/panels/uPanel.h"
#include "controls/standard/uButton.h"
#include "controls/visual/uPanelVisual.h"

namespace tarvo {

class TuSwitch;
class TuButton;
class TuFader;

// Ids the inspector answers in its CallBack (WParam).
inline constexpr intptr_t idSaveSnapShot = 65507;
inline constexpr intptr_t idRefreshAllSettings = 0xFABD043;
inline constexpr intptr_t idPinDetach = 0xFABD0AF;
inline constexpr intptr_t idTabSwitchBase = 0xAAAAAA;
inline constexpr intptr_t idLastRowPosition = 2815;

// What the inspector needs of the main window and the program around it; an
// empty entry skips its step. Filled by the main window (main thread).
struct TInspectorServices {
    // The protect (kiosk) mode; the process policy when empty.
    std::function<bool()> ProtectMode;
    // The setup panel is treated apart (all its tabs, module rows on every tab).
    std::function<bool(const TuComponent*)> IsSetupPanel;
    // The main window's lock switch: values are not refreshed while it is on.
    std::function<bool()> LockSwitchOn;
    // The focused workspace changed (an edit) / the one to show after a detach.
    std::function<void()> WorkspaceChanged;
    std::function<TuControlBase*()> CurrentWorkspace;
    // Where handed-back panel objects of lines go.
    std::function<TuControlBase*()> PanelForInvisibleObjects;
    // True while the shared pop-up list is open (list rows are then not refreshed).
    std::function<bool()> PopupListVisible;
    // Detach: whether another inspector edits the control; opens one for it.
    std::function<bool(TuControlBase*)> OtherInspectorShows;
    std::function<void(TuControlBase*, const std::string& ATab)> OpenStandAlone;
    // Shift held (with god mode, a snapshot is saved as "DEFAULT").
    std::function<bool()> ShiftDown;
    // The control panel of a patch (null when AControl is not a patch).
    std::function<TuControlBase*(TuControlBase* AControl)> PatchControlPanel;
    // The setup was shown and its panel closed: the setup is kept at once.
    std::function<void()> SetupClosed;
};
TInspectorServices& InspectorServices();

// The global settings item width (220 at start).
float GlobalSettingsItemWidth();
void SetGlobalSettingsItemWidth(float W);

class TuSettings_Panel;

// A snapshot's button: a click (event kind 4) applies it, a drop on the trash
// deletes its file.
class TuSettingsPanelSnapShotButton : public TuButton {
  public:
    using TuButton::TuButton;
    void ProcessSendToTrash(TuControlBase* ACtrl) override;
    TuSettings_Panel* Inspector = nullptr;
};

class TuSettings_Panel : public TuPanel {
  public:
    TuSettings_Panel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuSettings_Panel() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetVisible(bool V) override;
    void TestAndCreateCtrl() override;
    void doHelp(bool ATestMode) override;

    // ---- Showing a control (panSettings.cpp) ----
    void Execute(TuControlBase* ACtrl, const std::string& AActiveTab, bool AForceReedit, bool AIgnorePin,
                 bool AReset);
    virtual void ResetSettings(bool AChangeOwner);
    void ResetIncludedPanels();
    void GetAllValues(bool forceRepaint);
    void SetAllValues();
    void SetOneValue(int32_t i);
    void RefreshAllSettings();
    TuControlBase* FindSettingFader(const std::string& ACaption) const;
    void SetCurrentCaption();
    std::string GetCurrentTabName() const;
    bool TabIsEnabled(const std::string& ATabName) const;
    bool TabEmpty(TuControlBase* Ctrl, int32_t Num) const;
    void CreateTabs();
    void ClearTabs();
    void SortSettingsTabs();
    float GetSettingsItemWidth() const {
        return UseFixedWidth ? FSettingsItemWidth : GlobalSettingsItemWidth();
    }
    bool ShowsSetupPanel() const;

    // ---- Rows and layout (panSettingsRows.cpp) ----
    void FillForm(const std::string& ActiveTab);
    bool FillFormModule();
    void CalcLinesHeight();
    void ApplyVScroller();
    // One wheel step (WheelDelta 120 moves the scroller by 0.05).
    void doOnMouseWheel(int32_t WheelDelta);

    // ---- Snapshots (panSettingsSnapshots.cpp) ----
    TuControlBase* GetTargetSnapShotControl() const;
    void doSaveSnapShot();
    void doLoadSnapShot(int32_t n);
    void doDeleteSnapshot(int32_t n);
    void GetSnapShotFilesList();
    void SetSnapShotButtons();
    float GetSnapShotSize() const;
    void CallBackLoadSnapShot(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam);

    // ---- Fields ----
    std::vector<std::string> SnapShotFileList;
    int32_t CurrentSettingsTab = -1;
    std::string LastSettingTabName;
    std::vector<TuControlBase*> SettingsLine; // row controls by row position; null: no row
    std::vector<float> SettingsLineNumber;    // display row of each row position
    TuButton* SaveSnapShotBtn = nullptr;
    TuSwitch* PinSwitch = nullptr;
    TuButton* PinButton = nullptr;
    TuButton* FindInPatchBtn = nullptr;
    std::vector<TuSwitch*> TabSwitches; // by tab index; null for a tab not enabled
    TuControlBase* ControlToEdit = nullptr;
    std::string CurrentActiveTab;
    float FTotalHeight = 0;
    float nbTotalLines = 0;
    bool HideTabs = false;
    bool UseFixedWidth = false;
    float FSettingsItemWidth = 220;
    std::array<float, 34> lastScrollPosTab{};

  protected:
    // The inspected control while alive and not being destroyed.
    TuControlBase* LiveEdited() const;
    void AddRow(TuControlBase* ARow);

  private:
    void DispatchRowEdit(TuComponent* Sender, intptr_t WParam, intptr_t LParam);
    void ChangeTab(int32_t ATab);
    void Detach();
    TuControlBase* MakeRow(int32_t ALine, const TSettingsType& S, float W);
    // The module faders borrowed as rows: their previous owners, by row.
    std::vector<TuComponent*> FBorrowed;
};

// The inspector's visual: the wheel scrolls whole display rows.
class TuSettings_Panel_Visual : public TuPanelVisual {
  public:
    explicit TuSettings_Panel_Visual(TuSettings_Panel& APanel) : TuPanelVisual(APanel), Inspector(&APanel) {}
    void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;
    TuSettings_Panel* Inspector;
};

} // namespace tarvo
