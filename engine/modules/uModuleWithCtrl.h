#pragma once
// TuModuleWithCtrl: the base of every module that shows a control of its own
// (a fader, a display, a video view, a container ...): a module panel held in
// panCtrl. It saves the panel into its own section (nam + "CTRL"), keeps the
// panel's geometry in presets, merges the panel's settings into the module's,
// forwards what happens on the panel (mouse, wheel, gesture, bitmap, dropped
// files) to standard outlets, and places the panel where its "where" list
// says: a control panel, a container or pop-up of the patch, a panel of the
// main form or the workspace, or a numbered additional container that another
// module offers (uControlLocation.h).
//
// Threads: the panel's mouse and wheel reports (RetreiveMouseInfo,
// RetreiveWheelInfo) and placement run on the main thread; they set the
// outlets without reports, and the patch reads them in the next block. The
// resets of "dbl click" and "mouse wheel" come back as posted messages, so an
// outlet keeps its value for at least one message cycle (the wheel for at
// least one refresh period).
#include <cstdint>
#include <optional>
#include <string>

#include "core/model/uSharedRecords.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModulePanel.h"

namespace tarvo {

class TuListBox;

class TuModuleWithCtrl : public TuModule {
  public:
    TuModuleWithCtrl(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                     bool AIsAbstractModule);
    ~TuModuleWithCtrl() override;

    // ---- Virtual operations added ----
    virtual void SetCtrlLocation();
    void ShowPanCtrl();
    virtual void SetControlsCaption(const std::string& capt);
    // Control modules save their panel themselves.
    virtual bool SavesItsPanelItself() const { return false; }
    // The control that the "where" list places, that is saved under the
    // "CTRL" suffix and whose settings merge into the module's: panCtrl
    // unless a module shows a control of another kind (the control modules).
    virtual TuControlBase* PanelControl() const { return panCtrl; }

    // ---- Overrides ----
    void doFillGestureInfo(int32_t ID, float D1, float D2, float D3, float D4, float D5) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;
    void CanvasChanged() override;
    void EditSettingsCallBackProc() override;
    void CreateSettings() override;
    void BasicModuleCallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetAlwaysDrawn(bool V) override;
    bool ProcessQuery(bool ALoadSnapShot) override;
    void ExportMedia(const std::string& Dir) override;
    void CreateBasicModuleSettings() override;
    void AfterPaste() override;
    bool IsInpopup() const override;
    TuControlBase* GetPanCtrl() const override { return PanelControl(); }

    // ---- Standard inlets and outlets ----
    void CreateEndListControls(bool ACreateReset, bool ACreateDrop);
    void CreateMousePressed();
    void CreateDlClickOut();
    void CreateMouseXYOut();
    void CreateWheelOut();
    void CreateGestureOut();
    void CreateBitMapFadersIn();
    void CreateBitMapFadersOut();
    void CreateClear();
    void CreateDropFilenameOut();

    // ---- What the panel's visual reports (main thread) ----
    void RetreiveMouseInfo(TuControlBase* sender, TPanelMouseState mouseState, float X, float Y);
    void RetreiveWheelInfo(TuControlBase* sender, TPanelWheelState wheelState, int32_t WheelDelta);
    void ResetWheel();
    // The control or pool frame whose picture becomes the panel's background.
    void SetBackGroundCanvasControlByPointer(const void* AObject);
    void CheckPanCtrlSizeAndPos() {}

    // ---- Control location and additional containers ----
    void CreateControlLocation();
    void CreateControlLocationShortList();
    void CreateAdditionalContainer();
    void AdditionalContainerChanged();
    void RemoveAdditionalContainer();
    bool AdditionalContainerExists(int32_t ANum) const;
    // The registered container ANum of the module's workspace.
    std::optional<TAdditionalContainerRec> GetAdditionalContainer(int32_t ANum) const;
    void ChangeOwnedControlsLocation();
    void RemoveFromAlsoVisibleInIB();
    // The "where" choice (-1 without a "where" list).
    int32_t LocationChoice() const;
    // The registered number this module offers (0: none).
    int32_t AdditionalContainerChoice() const;

    // ---- Fields ----
    TuListBox* ControlLocation = nullptr;
    TuFader* BitMapPointerIn = nullptr;
    TuFader* BitMapPointerOut = nullptr;
    TuFader* GestureOut = nullptr;
    TuFader *MouseXPos = nullptr, *MouseYPos = nullptr;
    TuFader* MousePressure = nullptr;
    TuSwitch* MousePressed = nullptr;
    TuSwitch* MouseDBlClick = nullptr;
    TuFader* MouseWheel = nullptr;
    TuSwitch* AllowDropSwitch = nullptr;
    TuFader* DropFilename = nullptr;
    TuButton* ClearDropFilename = nullptr;
    TuFader *TopPos = nullptr, *LeftPos = nullptr;
    bool isContainer = false;
    TuListBox* AdditionalContainer = nullptr;

  protected:
    void ForgetControl(const TuFader* AControl) override;
    // The panel control, when alive.
    TuControlBase* LivePanel() const;

  private:
    // Posts the rebuild of every "where" list to the main form (500 ms later):
    // always with AForce, else only while this module is a registered container.
    void RefreshContainerNames(bool AForce);
    // The "where" list with these items, on "control panel".
    void CreateLocationList(const std::string& AItems);
};

// Rebuilds the location texts and gives every "where" list the new items.
void UpdateAllControlLocationLists();
// Installs what the module base offers the layers below it: the names of
// additional containers, and the panel visuals' mouse, wheel and drop reports.
void InstallModuleBaseServices();

} // namespace tarvo
