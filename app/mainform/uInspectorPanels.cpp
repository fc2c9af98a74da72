// The docked settings inspector and the trash panel of the main window, and
// the services of the control model they serve while they live.
#include "app/mainform/uInspectorPanels.h"

#include <algorithm>
#include <memory>

#include "app/mainform/fMain.h"
#include "app/mainform/uMainFramePanels.h"
#include "app/mainform/uSettingsStandAlone.h"
#include "app/settings/panSettings.h"
#include "app/settings/panTrash.h"
#include "app/settings/uLocateFile.h"
#include "controls/base/uControlServices.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uVisualServices.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/model/uGlobals.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/structure/uWorkspace.h"
#include "engine/usermodules/uUserModuleFiles.h"

namespace tarvo {

namespace {

// The user-module host's search for a library a patch names: the missing-file
// search, without its prompt off the main thread.
std::string LocateUserModuleLibrary(const std::string& AFileName) {
    // LocateFile takes the name by reference and may rewrite it, so it works on a copy.
    std::string name = AFileName;
    tarvo::LocateFile(name, nullptr, !IsMainThread());
    // Success is judged by the disk and not by LocateFile: the name left in the copy counts only
    // if such a file exists. An empty string tells the caller that nothing was found.
    return uFileExists(name) ? name : std::string();
}

// The docked inspector as the main form sees it.
class TuInspectorIntf : public TuSettingsPanelIntf {
  public:
    // The services capture this object's address, so it must not move or go away before the
    // destructor has cleared them.
    TuInspectorIntf(TMainForm& AForm, TuSettings_Panel* APanel) : Form(AForm), Panel(APanel) { Install(); }
    // The services go first, because their closures use this object and its panel and must not be
    // called while these are torn down. The panel also has a component owner, backPanel, which may
    // have freed it already; the IsLive test prevents a second free.
    ~TuInspectorIntf() override {
        Uninstall();
        if (Panel && IsLive(Panel)) Panel->Free();
    }
    // Once the panel is gone it reads as hidden and of size zero, and the setters do nothing, so
    // the form need not test for it.
    bool GetVisible() const override { return Alive() && Panel->GetVisible(); }
    void SetVisible(bool V) override {
        if (!Alive()) return;
        Panel->SetVisible(V);
        Sync();
    }
    bool GetCanShow() const override { return Alive() && Panel->GetCanShow(); }
    void SetCanShow(bool V) override {
        if (Alive()) Panel->SetCanShow(V);
    }
    float GetWidth() const override { return Alive() ? Panel->GetWidth() : 0; }
    void SetWidth(float W) override {
        if (Alive()) Panel->SetWidth(W);
    }
    float GetHeight() const override { return Alive() ? Panel->GetHeight() : 0; }
    void SetHeight(float H) override {
        if (Alive()) Panel->SetHeight(H);
    }
    void Reorganize() override {
        if (Alive()) Panel->Reorganize();
    }
    void EditSetup(const std::string& ATab) override {
        TuSetup_Panel* setup = Form.SetupPanelOwned;
        // Without a live panel or a setup panel there is nothing to dock, so the base class
        // handles the request.
        if (!Alive() || !setup) {
            TuSettingsPanelIntf::EditSetup(ATab);
            return;
        }
        // The old rows go before the catalogue is rebuilt under them; the
        // rebuild follows the devices and kiosk switches of now.
        Panel->ResetSettings(true);
        Panel->ControlToEdit = nullptr;
        setup->CreateSettings();
        Panel->SetCanShow(true);
        Panel->SetVisible(true);
        // The tab is chosen only now, after CreateSettings, so its visibility is asked of the
        // rebuilt setup. The flags force a new edit and ignore the pin; the reset is left out
        // because it was done above.
        Panel->Execute(setup, SetupTabToShow(*setup, ATab), true, true, false);
        Sync();
    }
    bool ShowsSetupPanel() const override { return Alive() ? Panel->ShowsSetupPanel() : FShowsSetup; }
    void Execute(TuControlBase* ACtrl, const std::string& AActiveTab, bool AForceReedit, bool AIgnorePin,
                 bool AReset) override {
        if (!Alive()) return;
        FShowsSetup = false;
        Panel->SetCanShow(true);
        Panel->SetVisible(true);
        Panel->Execute(ACtrl, AActiveTab, AForceReedit, AIgnorePin, AReset);
        Sync();
    }
    // Empties the inspector but leaves its visibility alone. Sync runs even without a live panel,
    // which then clears the interface's ControlToEdit.
    void ResetSettings() override {
        if (Alive()) {
            Panel->ResetSettings(true);
            Panel->ClearTabs();
            Panel->ControlToEdit = nullptr;
            // Nothing edited: the inspector's own caption, not the last control's.
            Panel->SetCaption(Translate("caption_settings"));
        }
        Sync();
    }
    void GetAllValues() override {
        if (Alive()) Panel->GetAllValues(false);
    }
    void Close() override { SetVisible(false); }

    // Panel is a plain pointer and is not cleared when the panel is freed elsewhere, so this test
    // has to come before it is used.
    bool Alive() const { return Panel && IsLive(Panel); }
    // The named tab ("audio" or "tab_audio"), else the one shown last, as long
    // as the setup shows it; else its first shown tab. A hidden tab is never
    // opened by name.
    std::string SetupTabToShow(const TuSetup_Panel& ASetup, const std::string& ATab) const {
        // Brings the accepted spellings to one form: "Audio" becomes "audio" and then "tab_audio",
        // while "tab_audio" stays as it is. An empty name gets no prefix, so the loop below can
        // skip it.
        std::string named = LowerCaseASCII(ATab);
        if (!named.empty() && !named.starts_with("tab_")) named = "tab_" + named;
        // The order of the list is the order of preference. If "tab_audio" is hidden and
        // "tab_midi" was shown last, "tab_midi" is taken, provided the setup still shows it.
        for (const std::string& t : {named, Panel->LastSettingTabName})
            if (!t.empty() && ASetup.SettingsTabVisible(t)) return t;
        return ASetup.GetFirstVisibleTabName();
    }
    // Copies the edited control from the panel to the field that users of the interface read. A
    // method that may change what the panel edits has to end with this call, or the two disagree.
    void Sync() { ControlToEdit = Alive() ? Panel->ControlToEdit : nullptr; }

    TMainForm& Form;
    TuSettings_Panel* Panel;

  private:
    // Fills the program-wide service tables and the user-module hook with closures over this
    // object and the form. Whatever is set here must also be cleared in Uninstall, or a later call
    // would reach a destroyed object. The tables have one place per entry, so the code counts on
    // one docked inspector at a time.
    void Install() {
        TControlServices& s = ControlServices();
        TuInspectorIntf* me = this;
        TMainForm* form = &Form;
        s.SettingsPanelVisible = [me] { return me->GetVisible(); };
        // A press on a control hands the control, or its module, to the
        // inspector while the inspector shows; a hidden inspector stays hidden.
        VisualServices().TryEditSettings = [](TuControlBase* C, bool, bool AForceReedit, bool AIgnorePin,
                                              bool ARecreate) {
            if (C && IsLive(C)) C->TryEditSettings("", false, AForceReedit, AIgnorePin, ARecreate, false);
        };
        // Asks the panel itself and not the copy made by Sync, so a control the panel has taken up
        // since the last Sync counts too. Null gives false even while nothing is edited.
        s.SettingsPanelShows = [me](const TuControlBase* C) {
            return me->Alive() && C && me->Panel->ControlToEdit == C;
        };
        // Only the pointers are dropped, in the panel and in the copy; the rows are not reset
        // here.
        s.SettingsPanelForget = [me] {
            if (me->Alive()) me->Panel->ControlToEdit = nullptr;
            me->Sync();
        };
        s.SettingsPanelAllowShow = [me] { me->SetCanShow(true); };
        s.SettingsPanelBringToFront = [me] {
            if (me->Alive()) me->Panel->BringToFront();
        };
        s.HideSettingsPanel = [me] { me->SetVisible(false); };
        s.ExecuteSettingsPanel = [form](TuControlBase* C, const std::string& T, bool F, bool P) {
            form->ExecuteSettingsPanel(C, T, F, P, true);
        };
        s.SettingsPanelGetAllValues = [me] { me->GetAllValues(); };
        s.RepaintAllSettings = [form] { form->RepaintAllSettings(); };
        // Walks up the chain of owners, not of visual parents. It starts at the control itself, so
        // the inspector counts as inside itself; null gives false.
        s.IsInsideSettingsPanel = [](const TuControlBase* C) {
            for (const TuComponent* o = C; o; o = o->Owner())
                if (dynamic_cast<const TuSettings_Panel*>(o)) return true;
            return false;
        };
        // Extends the test already in place instead of replacing it. The old function is copied
        // into prev before the assignment overwrites the entry, and it may be empty, so it is
        // tested before the call.
        s.IsEditorPanel = [prev = s.IsEditorPanel](const TuComponent* C) {
            return dynamic_cast<const TuSettings_Panel*>(C) != nullptr || (prev && prev(C));
        };
        // The false allows the prompt, unlike the user-module search, so this entry is for the
        // main thread.
        s.LocateFile = [](std::string& N, TuComponent* O) { tarvo::LocateFile(N, O, false); };
        s.LocateInFolder = [](std::string& N, const std::string& F) { return tarvo::LocateInFolder(N, F); };
        SetLocateUserModuleHook(&LocateUserModuleLibrary);
        TInspectorServices& i = InspectorServices();
        // The null test is needed: in a form without a setup panel, a null C would equal
        // SetupPanelOwned and pass for the setup.
        i.IsSetupPanel = [form](const TuComponent* C) {
            return C && (C == form->SetupPanelOwned || dynamic_cast<const TuSetup_Panel*>(C));
        };
        i.LockSwitchOn = [form] { return form->LockSwitch && form->LockSwitch->IsOn(); };
        // The workspace is asked for at each call, as the current one can change while the
        // inspector lives. With none open the mark is dropped.
        i.WorkspaceChanged = [form] {
            if (TuWorkspace_panel* w = form->currentWorkspace()) w->MarkChanged();
        };
        i.CurrentWorkspace = [form]() -> TuControlBase* { return form->currentWorkspace(); };
        i.PanelForInvisibleObjects = [form]() -> TuControlBase* { return form->PanelForInvisibleObjects; };
        i.OtherInspectorShows = [form](TuControlBase* C) {
            return form->SettingsPanelAlreadyExists(C, false);
        };
        i.ShiftDown = [] { return bool(TarvoSettings.ShiftPressed); };
        i.SetupClosed = [form] {
            // The quit saves on its own; a reload must not write what it replaces.
            if (!TarvoSettings.Quiting && !TarvoSettings.LoadingOrSaving) form->SaveSetup();
        };
        // The policy is read once, at installation, so a later change has no effect on an
        // inspector that already lives.
        if (!ExpertPolicy.DisablePinAsStandAloneWindows.IsOn())
            i.OpenStandAlone = [form](TuControlBase* C, const std::string& T) {
                OpenStandAloneSettings(*form, C, T);
            };
        TLocateServices& l = LocateServices();
        // For a live control its own workspace counts, for anything else the current one. A live
        // control without a workspace gives an empty name and does not fall back to the current
        // one.
        l.WorkspaceFileOf = [form](TuComponent* C) -> std::string {
            auto* c = dynamic_cast<TuControlBase*>(C);
            TuControlBase* w = c && IsLive(c) ? c->GetParentWorkspace() : form->currentWorkspace();
            auto* p = dynamic_cast<TuPanel*>(w);
            return p ? p->GetFileName() : std::string();
        };
        // The message turns itself off after a while, so the search needs no closing call to
        // remove it.
        l.Progress = [form](int32_t ACount) {
            form->progress(tarvo::Translate("caption_search") + " " + std::to_string(ACount), true, 3000, 0);
        };
        // Goes from the control to its module (or takes the control itself as one), then to the
        // module's patch and up to the root patch, whose file is reported. On false both outputs
        // are untouched. On true the caption is set only if the root has a control, so the caller
        // should give it a starting value.
        l.PatchOf = [](TuComponent* C, std::string& AFile, std::string& ACaption) {
            auto* c = dynamic_cast<TuControlBase*>(C);
            if (!c || !IsLive(c)) return false;
            auto* m = dynamic_cast<TuModule*>(c->GetModuleParent() ? c->GetModuleParent() : c);
            TuModuleOwner* p = m ? m->Patch() : nullptr;
            if (p) p = p->getRootPatch();
            if (!p) return false;
            AFile = p->GetFileName();
            if (TuControlBase* pc = p->PatchControl()) ACaption = pc->GetCaption();
            return true;
        };
    }
    // The control services are cleared one by one, which leaves other entries of that table alone;
    // a new entry in Install needs its own line here. The inspector and locate tables are replaced
    // whole by empty ones.
    void Uninstall() {
        TControlServices& s = ControlServices();
        s.SettingsPanelVisible = nullptr;
        VisualServices().TryEditSettings = nullptr;
        s.SettingsPanelShows = nullptr;
        s.SettingsPanelForget = nullptr;
        s.SettingsPanelAllowShow = nullptr;
        s.SettingsPanelBringToFront = nullptr;
        s.HideSettingsPanel = nullptr;
        s.ExecuteSettingsPanel = nullptr;
        s.SettingsPanelGetAllValues = nullptr;
        s.RepaintAllSettings = nullptr;
        s.IsInsideSettingsPanel = nullptr;
        s.IsEditorPanel = nullptr;
        s.LocateFile = nullptr;
        s.LocateInFolder = nullptr;
        SetLocateUserModuleHook(nullptr);
        InspectorServices() = {};
        LocateServices() = {};
        // The search's form goes last, when the entries that could bring it up again are cleared.
        FreeLocateFileForm();
    }
};

// The trash panel's saved state ("TRASH"): its settings; loading purges.
class TTrashSection : public TuStateSectionIntf {
  public:
    explicit TTrashSection(TMainForm& AForm) : Form(AForm) {}
    void SaveSection(TuMemIniFile& AIni, const std::string& ASection) override {
        if (TuTrashPanel* t = Trash()) t->SaveData(AIni, ASection);
    }
    void LoadSection(TuMemIniFile& AIni, const std::string& ASection) override {
        if (TuTrashPanel* t = Trash()) t->LoadData(AIni, ASection);
    }
    // Looked up at each call and not kept, so no pointer goes stale if the form replaces the
    // panel. A missing panel, another kind of wrapper or a control that is no live trash panel
    // gives null, and saving or loading then does nothing.
    TuTrashPanel* Trash() const {
        auto* p = dynamic_cast<TuControlPanelIntf*>(Form.PanelNamed("TrashPanel"));
        auto* t = p ? dynamic_cast<TuTrashPanel*>(p->Control) : nullptr;
        return t && IsLive(t) ? t : nullptr;
    }
    TMainForm& Form;
};

} // namespace

// The result is also null once the panel has been freed, so ask again at each use and do not keep
// it.
TuSettings_Panel* InspectorOf(TuSettingsPanelIntf* APanel) {
    auto* i = dynamic_cast<TuInspectorIntf*>(APanel);
    return i && i->Alive() ? i->Panel : nullptr;
}

// A factory is added only where its place is empty, so a second call changes nothing, and a
// different panel has to be registered before this call.
void InstallInspectorPanels(TMainFormPanelFactories& F) {
    if (!F.SettingsPanel)
        F.SettingsPanel = [](TMainForm& AForm) -> std::unique_ptr<TuSettingsPanelIntf> {
            // With an item width of 300 the panel starts 350 wide and 600 high. backPanel becomes
            // its owner, while the wrapper frees it too if it is still live.
            auto* p = new TuSettings_Panel(AForm.backPanel, 0, 0, GlobalSettingsItemWidth() + 50, 600);
            return std::make_unique<TuInspectorIntf>(AForm, p);
        };
    if (!F.Panels.count("TrashPanel"))
        F.Panels["TrashPanel"] = [](TMainForm& AForm) -> std::unique_ptr<TuPanelIntf> {
            // The trash goes into the left menu if there is one, else onto the back panel.
            TuComponent* owner = AForm.MenuLeft ? static_cast<TuComponent*>(AForm.MenuLeft) : AForm.backPanel;
            auto* t = new TuTrashPanel(owner, 0, 0, 34, 68);
            t->CallBackProc = MakeCallBack<&TMainForm::CallBack>(&AForm);
            t->CallBackID = 0xFF9;
            t->SetVisible(true);
            return std::make_unique<TuControlPanelIntf>(t);
        };
    if (!F.StateSections.count("TRASH"))
        F.StateSections["TRASH"] = [](TMainForm& AForm) -> std::unique_ptr<TuStateSectionIntf> {
            // The section keeps only the form, so it can be made before the trash panel exists.
            return std::make_unique<TTrashSection>(AForm);
        };
}

} // namespace tarvo
