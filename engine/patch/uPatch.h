#pragma once
// TuPatch: a patch as a panel. It holds modules (every one a TuModule, made
// through the module type table), keeps their wires, runs its compiled list
// each block (TPatchModel) and gives its modules the services they ask of
// their owner (TuModuleOwner).
//
// Threads: see TPatchModel and TuModuleOwner. CallBack runs on the main
// thread (the data-only step posted by modules arrives there).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controls/panels/uPanel.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/modules/uTarvoObject.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatchModel.h"

namespace tarvo {

class TuControlPanel;

class TuPatch : public TuPanel, public TuModuleOwner, public TPatchModel {
  public:
    // Without APanelShown (and for a device's patch) the control panel starts
    // hidden and makes its look and tool bar when first shown.
    explicit TuPatch(TuComponent* AOwner, TPatchType AType = ptNormal, bool APanelShown = true);
    ~TuPatch() override;
    // The key of the patch's caption in its section of a rack or workspace file.
    static constexpr const char* CaptionKey = "CAPTION";
    // The section of the patch's control panel (its own lines and enable state), after the patch's prefix.
    static constexpr const char* ControlPanelKey = "CONTROLPANEL";

    // ---- Modules ----
    // Makes a module of type Num (after the table's renamed numbers and fixed
    // answers) and appends it. A type that cannot be made gives a placeholder
    // when CreateEmpty, else null. Never throws.
    TuModule* AddModule(int32_t Num, float L, float T, const std::string& AFileName = "",
                        const std::string& OptionalContent = "", bool FromUI = false, int32_t QueryIdx1 = -1,
                        int32_t QueryIdx2 = -1, bool CreateEmpty = false);
    TuModule* findModuleByIndex(int32_t Index) const;
    int32_t findModuleIndexByModule(const TuComponent* AModule) const;
    bool delModule(TuModule* AModule);
    using TPatchModel::delModule;

    // ---- Look-ups ----
    // The last module whose user name matches (ASCII case ignored); Owner is
    // the patch where it was found.
    TuModule* findModuleByUserName(const std::string& Name, TuPatch*& Owner, bool SearchInSub = true);
    int32_t findModuleIndexByUserName(const std::string& Name) const;
    // The upper-cased user names, last module first, as comma text.
    std::string getModulesUserNamesList() const;
    // A module or a module's control by its id; null when none.
    TuComponent* FindCtrlById(int64_t Id) const;
    bool ContainsModularTlet() const;
    std::string GetTarvoObjectCaption() const override;
    // The patch's info page when PatchInfoPage shows one, else the panel's help.
    void ShowInfo() override;

    // Passed to every module.
    void Randomize() override;
    void doReset() override;
    void AllNotesOFF() override;
    void SetBlocSize(int32_t ASize) override;
    void SetSamplerate(double ASampleRate) override;

    // ---- Panel ----
    // Caption and enable state are shared with the control panel.
    void SetCaption(const std::string& C) override;
    void SetEnabled(bool V) override;
    // The control panel switched: the patch takes the state, without asking it back.
    void SyncEnabledFromPanel(bool V) { TuPanel::SetEnabled(V); }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // A device patch's own lines ("send midi clock", "receive midi clock",
    // "motorized device", "threaded device", the OSC filters) after the panel's.
    void CreateSettings() override;
    // Called on the main thread when "send midi clock" or "motorized device"
    // changes (the devices panel sets it on the devices it holds).
    std::function<void(TuPatch*)> OnDeviceSettingChanged;
    static constexpr intptr_t idDeviceSettingChanged = 0xFABD1B2;
    // The panel's own keys, then the patch's, in section nam.
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    std::string GetPatchCaption() const override { return GetCaption(); }
    // The name a person sees: its caption, or for a patch never named its address name (patch01...).
    std::string ShownCaption() const { return GetCaption().empty() ? GetTarvoObjectCaption() : GetCaption(); }
    void SetPatchCaption(const std::string& C) override { SetCaption(C); }
    bool PatchIsRunning() override { return IsRunning(); }
    bool PatchJustActivated() override { return JustActivatedNow(); }
    std::string GetFileName() const override { return TuPanel::GetFileName(); }
    void SetFileName(const std::string& F) override { TuPanel::SetFileName(F); }
    std::string PatchClipboardFilename() const override { return TuPanel::GetClipboardFilename(""); }
    bool PanelEnabled() const override { return GetEnabled(); }
    TuModuleOwner* ModulesOwner() override { return this; }
    // Presets: scope 0 and 1 take every module saved in presets.
    void GetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, int32_t AScope) override;
    void SetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, float AFadeTime,
                              int32_t AScope, int32_t AShape) override;
    // The patch's preset list (null in kiosk mode "nopreset").
    TuPresetPanel* Presets() const { return FPresets; }
    // Undo steps of the patch (the panel's entry points).
    void doStoreForUndo() override { StoreUndoStep(); }
    void Undo() override { UndoStep(); }
    void Redo() override { RedoStep(); }
    float GridFadeCoeff = 1.0f;
    TuControlBase* FParentRack = nullptr;
    // Password lock: set by the patch's password module when it loads a
    // password (a TPatchPasswordCheck), cleared with the patch and once the
    // password has been given to the editor.
    bool PatchProtected = false;
    TuModule* PasswordModule = nullptr;

    // ---- What modules ask of their patch ----
    void LockPatch() override { TPatchModel::LockPatch(); }
    void unLockPatch() override { TPatchModel::unLockPatch(); }
    bool TryLockPatch() override { return TPatchModel::TryLockPatch(); }
    void AfterPatchLock(std::function<void()> A) override { TPatchModel::AfterPatchLock(std::move(A)); }
    bool HoldsPatchLock() override { return TPatchModel::HoldsPatchLock(); }
    // An inner patch takes its root's lock: the root's blocks are the ones that wait.
    bool YieldLockToWaitingBlock() override {
        TuModuleOwner* root = getRootPatch();
        return root && root != this ? root->YieldLockToWaitingBlock()
                                    : TPatchModel::YieldLockToWaitingBlock();
    }
    TuControlBase* PatchControl() override { return this; }
    TPatchType PatchType() const override { return FPatchType; }
    // Inner patches (held by a module) answer their holder's; a top patch itself.
    TuModuleOwner* getRootPatch() override { return this; }
    TuModuleOwner* getParentPatch() override { return this; }
    bool loading() const override { return TPatchModel::loading(); }
    TuControlBase* GetControlPanel() override;
    // The patch's own control panel (made with the patch, freed with it).
    TuControlPanel* ControlPanel() const { return FControlPanel; }
    float GetControlPanelBestYPos() override;
    // The panel of the patch's container module; null without one.
    TuControlBase* GetContainer() override;
    // The container of the patch holding this one (a top patch's own).
    TuControlBase* GetParentContainer() override;
    // The container of the root patch.
    TuControlBase* GetTopParentContainer() override;
    // The panel of the patch's popup module; null without one.
    TuControlBase* GetPopup() override;
    // The first container and popup modules made in the patch (cleared by
    // those modules when they go).
    TuModule* ContainerModule = nullptr;
    TuModule* PopupModule = nullptr;
    // Randomizes every module that may be randomized (sub-patches through
    // their holders), except the module that asks.
    void RandomizePopup(const TuModule* AAsker);
    TuControlBase* ParentRack() override { return FParentRack; }
    int32_t LoadedSaveVersion() const override { return SaveVersion; }
    float GetGridFadeCoeff(TGetGridFadeMode) override { return GridFadeCoeff; }
    float GetGridAudioVolumeCoeff(TGetGridFadeMode) override { return GridFadeCoeff; }
    int32_t GetGridFadeState() override { return 0; }
    // 1 while running; while stopping it falls with the countdown (2/3, 1/3).
    float GetAboutToStopCoeff() override;
    // Never processed since activation, counting down to a stop, or switched off.
    bool StoppedOrStopping() override { return FProcessCounter == 0 || AboutToStop != 0 || !GetEnabled(); }
    bool IsConnectedInput(const TuComponent* AModule, int32_t ATerminal) override;
    bool IsConnectedOutput(const TuComponent* AModule, int32_t ATerminal) override;
    using TPatchModel::IsConnectedInput;
    using TPatchModel::IsConnectedOutput;
    void SetNeedRecompile(bool V) override { TPatchModel::SetNeedRecompile(V); }
    // Asks the root patch to rebuild its "patch" dictionary 1000 ms later, on
    // the "main" queue (any thread).
    void PostMessageCreateTarvoObject() override;
    // Builds a new "patch" dictionary of this patch and swaps it in.
    void BuildTarvoObject();
    // The dictionary in place; null before the first build.
    std::shared_ptr<TuTarvoObject> TarvoObject() const { return FTarvoObject.Get(); }
    static constexpr intptr_t idBuildTarvoObject = 0xFABD1B1;
    void AdditionalContainerChanged() override {}
    // The module header's icons, the same for every patch; the patch editor
    // supplies them (null until it does, and the headers draw none).
    const TUiBitmap* ExpandIcon() const override { return FEditorIcons[0]; }
    const TUiBitmap* SearchIcon() const override { return FEditorIcons[1]; }
    static void SetEditorIcons(const TUiBitmap* AExpand, const TUiBitmap* ASearch) {
        FEditorIcons[0] = AExpand;
        FEditorIcons[1] = ASearch;
    }

  protected:
    TTarvoObjectSlot FTarvoObject;
    void SavePatchExtras(TuMemIniFile& Ini, const std::string& P) override;
    void LoadPatchExtras(TuMemIniFile& Ini, const std::string& P) override;
    void LoadPatchFace(TuMemIniFile& Ini, const std::string& P) override;
    void PatchCleared() override;
    // The workspace holding the patch has changes to save.
    void EditStarts() override;
    // The modules' own orders (TuModule::ModulesToRunFirst).
    void AddRunOrder(std::vector<TGraphModule>& Graph) override;

  private:
    std::unique_ptr<TPatchNode> MakeNode(const TNodeRequest& R);
    TuPresetPanel* FPresets = nullptr;
    TuControlPanel* FControlPanel = nullptr;
    static inline const TUiBitmap* FEditorIcons[2] = {nullptr, nullptr};
};

// Shows the info page of a patch (its info module's); false when it has none.
std::function<bool(TuPatch&)>& PatchInfoPage();

} // namespace tarvo
