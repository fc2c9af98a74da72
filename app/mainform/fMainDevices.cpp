// The main form's devices panel: created in a floating window, opened from the
// tool bar and from its show switch in the master section, its data kept in
// the application state ("DEFAULT DEVICES") and every device as a file of its
// own when the state is saved.
#include "app/mainform/fMain.h"
#include "app/mainform/uFloatingPanelSection.h"
#include "app/panels/uDevicesPanel.h"
#include "app/panels/uMasterPanel.h"
#include "app/panels/uWireMonitor.h"
#include "controls/panels/uShowSwitch.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "engine/editor/uPatchEditorServices.h"
#include "engine/patch/panControlPanel.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uWorkspace.h"
#include "engine/structure/uWorkspaceList.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "platform/ui/uUiApplication.h"

namespace tarvo {

namespace {

// Adapts the devices panel to the interface the form works with. Reorganize and ClearAll check
// that the panel is still live and do nothing otherwise. The block, size, rate and OSC calls go
// straight through Panel, so the panel has to be alive whenever they are made.
class TuDevicesSection : public TuFloatingPanelSection<TuDevicesPanelIntf, TuDevices_Panel> {
  public:
    using TuFloatingPanelSection::TuFloatingPanelSection;
    // The strip lookups are global and hold the raw panel pointer given to them in
    // MakeDevicesPanel. Assigning a default-constructed value drops them all in one step when the
    // section goes.
    ~TuDevicesSection() override { StripDeviceServices() = TStripDeviceServices{}; }
    void Reorganize() override {
        if (IsLive(Panel)) Panel->doReorganize(false);
    }
    void ProcessIn() override { Panel->ProcessIn(); }
    void ProcessOut() override { Panel->ProcessOut(); }
    void SetBlocSize(int32_t ASize) override { Panel->SetBlocSize(ASize); }
    void SetSamplerate(double ARate) override { Panel->SetSamplerate(ARate); }
    void AddAudioToDefaultOut(const TEVT& ALeft, const TEVT& ARight) override {
        Panel->AddAudioToDefaultOut(ALeft, ARight);
    }
    void ClearAll() override {
        if (IsLive(Panel)) Panel->ClearAll(true);
    }
    void ProcessOSC(const TTarvoOscMessage& AMessage) override { Panel->ProcessOSC(AMessage); }
};

// "DEFAULT DEVICES": the devices of the last run; saving also writes every
// device to the default-devices folder.
class TuDevicesStateSection : public TuStateSectionIntf {
  public:
    // The panel is borrowed, not owned: it can be freed before this section, so every save and
    // load asks IsLive first.
    explicit TuDevicesStateSection(TuDevices_Panel* APanel) : FPanel(APanel) {}
    void SaveSection(TuMemIniFile& AIni, const std::string& ASection) override {
        if (!IsLive(FPanel)) return;
        FPanel->SaveData(AIni, ASection);
        FPanel->SaveAllAsSeparateFiles();
    }
    void LoadSection(TuMemIniFile& AIni, const std::string& ASection) override {
        if (IsLive(FPanel)) FPanel->LoadData(AIni, ASection);
    }

  private:
    TuDevices_Panel* FPanel;
};

// Splits the master panel's comma text at the time of the call, so a later change of the port list
// is seen by the next caller. Without a master panel the list is empty.
std::vector<std::string> PortNames(bool AInputs) {
    TuMasterPanel* m = TheMasterPanel();
    if (!m) return {};
    return SplitCommaText(AInputs ? m->MIDIInPortsCommaText : m->MIDIOutPortsCommaText, true);
}

} // namespace

void TMainForm::InstallWireMonitors() {
    PatchEditorServices().AddWireMonitor = [](TuPatch* APatch, const TWireItem& AItem) {
        AddWireMonitor(APatch, AItem);
    };
}

// Returns whether the editor shows APatch after the call. It closes only when it is visible and
// already on that patch. With A open, toggling B switches to B and returns true; toggling B again
// hides the editor and returns false.
bool TMainForm::TogglePatchInEditor(TuPatch* APatch) {
    if (!PatchMainPanel) return false;
    TuPatchEditorIntf& e = *PatchMainPanel;
    if (e.GetVisible() && e.GetCurrentPatch() == APatch) {
        e.SetVisible(false);
        e.SetCanShow(false);
        // This value goes together with the visibility: 0 here, 1 in OpenPatchInEditor. A path
        // that changes one without the other leaves the two in disagreement.
        PatchMainPanelVisibleState = 0;
        return false;
    }
    OpenPatchInEditor(APatch);
    return true;
}

void TMainForm::OpenPatchInEditor(TuPatch* APatch) {
    if (!PatchMainPanel) return;
    // The patch is set before the panel is made visible, so the editor does not come up on the
    // patch it held before.
    PatchMainPanel->ShowItem(APatch);
    LastEditedPatch = APatch;
    PatchMainPanelVisibleState = 1;
    PatchMainPanel->SetCanShow(true);
    PatchMainPanel->SetVisible(true);
}

void TMainForm::LoadStartDevicesState(const std::function<void()>& ALoad) {
    TuDevices_Panel* panel = TheDevicesPanel();
    // Without a panel to hold deferred devices, or an application to run the idle callback, the
    // load runs directly and nothing is put off.
    if (!panel || !UiApplication::Exists()) return ALoad();
    // The first frame shows no device: the default audio devices of the
    // start's load are made just after its first idle moment, or sooner when
    // something looks for one, shows the panel or saves.
    panel->DeferDefaultDevices = true;
    ALoad();
    // Deferring covers only this one load. With the flag down again, later loads are not treated
    // as the start's.
    panel->DeferDefaultDevices = false;
    if (panel->HasDeferredDevices())
        UiApplication::RunAfterFirstIdle([panel] {
            // This runs after the function has returned, when the panel may have been freed or
            // replaced. The captured pointer is used only if it is still the current panel and
            // live.
            if (panel == TheDevicesPanel() && IsLive(panel)) panel->FinishDeferredDevices(true);
        });
}

// Builds the hidden floating panel, fills its Host with callbacks into the form, master section
// and synchro, then returns the section that wraps it. Most callbacks look up their target when
// called and fall back to a neutral value if it is absent.
std::unique_ptr<TuDevicesPanelIntf> TMainForm::MakeDevicesPanel() {
    auto* panel = new TuDevices_Panel(backPanel, 0, 0, 400, 300);
    TDevicesPanelHost& h = panel->Host;
    h.MIDIInNames = [] { return PortNames(true); };
    h.MIDIOutNames = [] { return PortNames(false); };
    h.FeedbackOutputsListed = [this] { WakeRemoteUpdate(); };
    h.MIDIInActive = [](int32_t i) {
        TuMasterPanel* m = TheMasterPanel();
        return m && m->MIDIInActive(i);
    };
    h.MIDIOutActive = [](int32_t i) {
        TuMasterPanel* m = TheMasterPanel();
        return m && m->MIDIOutActive(i);
    };
    // The bar length is the first element of the fader's event. Without a synchro or its fader it
    // is 4.
    h.BarLength = [this] {
        return MasterSynchro && MasterSynchro->BarLengthFader
                   ? MasterSynchro->BarLengthFader->EVT->GetArrayValue(0)
                   : 4.0f;
    };
    h.SetTempo = [this](int32_t ATempo) {
        if (MasterSynchro && MasterSynchro->TempoFader)
            MasterSynchro->TempoFader->SetValue(float(ATempo), false);
    };
    h.ResyncPos = [this](double APos) {
        if (MasterSynchro) MasterSynchro->ResyncPos(APos);
    };
    // Start rewinds before switching on, so playing begins from the top. Continue below only
    // switches on, which makes the rewind the whole difference between the two.
    h.Start = [this] {
        if (!MasterSynchro) return;
        MasterSynchro->RestartBeginning();
        if (MasterSynchro->onOff) MasterSynchro->onOff->SetONValue();
    };
    h.Continue = [this] {
        if (MasterSynchro && MasterSynchro->onOff) MasterSynchro->onOff->SetONValue();
    };
    h.Stop = [this] {
        if (MasterSynchro && MasterSynchro->onOff) MasterSynchro->onOff->SetOFFValue();
    };
    h.SynchroOn = [this] { return MasterSynchro && MasterSynchro->onOff && MasterSynchro->onOff->IsOn(); };
    // A missing synchro gives a tempo of 0, so a caller that divides by the tempo has to test for
    // it.
    h.Tempo = [this] { return MasterSynchro ? double(MasterSynchro->Tempo()) : 0.0; };
    // A device loaded or added binds the rack items waiting for its caption.
    h.DeviceAdded = [this](TuPatch* APatch) {
        if (!WorkspaceList || !APatch) return;
        // The device list is refreshed first, then the waiting items are bound. The caption is
        // passed in upper case: a device called "Main Out" is looked up as "MAIN OUT".
        WorkspaceList->UpdateDevicesList();
        WorkspaceList->RetreivePatchDevicesByCaptions(UpperCaseASCII(APatch->GetCaption()), APatch);
    };
    TStripDeviceServices& strips = StripDeviceServices();
    strips.Named = [panel](const std::string& ACleanName) -> TuPatch* {
        // The order lookup gives an index into Patches, negative when the name is unknown, and a
        // dead panel is mapped to -1 as well. Index 0 is a valid device, hence the test for >= 0.
        const int32_t i = IsLive(panel) ? panel->GetPatchOrderOrder(ACleanName) : -1;
        return i >= 0 ? panel->Patches[size_t(i)] : nullptr;
    };
    strips.Containing = [panel](const std::string& ACleanName, TPatchTypeSet AKinds) -> TuPatch* {
        return IsLive(panel) ? panel->GetPatchByCaption(ACleanName, AKinds) : nullptr;
    };
    strips.FirstOfKind = [panel](TPatchType AKind) -> TuPatch* {
        return IsLive(panel) ? panel->GetFirstPatch(AKind) : nullptr;
    };
    strips.Dragged = [](TuControlBase* ADragged) -> TuPatch* {
        // Any control can be dragged, so the cast filters out everything but device items. The
        // item can outlast its patch, which is why the patch is checked too.
        auto* item = dynamic_cast<TuDeviceItemPanel*>(ADragged);
        return item && IsLive(item->Patch) ? item->Patch : nullptr;
    };
    h.DeviceRemoved = [this](TuPatch* APatch) {
        if (!WorkspaceList) return;
        // Both workspaces are walked, not just the current one, since racks in either can refer to
        // the removed device. Either pointer may be null.
        for (TuWorkspace_panel* w : {WorkspaceList->mainWorkspace, WorkspaceList->additionalWorkspace})
            if (w)
                for (TuRack* r : w->Racks())
                    r->RemoveDevice(APatch, false);
    };
    // A device opened from its item shows in the patch editor, as a rack's patch does.
    h.OpenDevice = [this](TuPatch* APatch) { OpenPatchInEditor(APatch); };
    // Device patches hand their control panels' commands (delete) to this panel.
    TuControlPanel::DevicesPanel = [] { return static_cast<TuComponent*>(TheDevicesPanel()); };
    panel->SetFloatingWindow(true);
    panel->SetVisible(false);
    // The show switch is made only if the master panel already exists, so the master section has
    // to be created before this call for the devices panel to get one.
    if (TuMasterPanel* m = TheMasterPanel()) {
        panel->CreateShowSwitchMenu(panel->ShowSwitch, m, panel->GetCaption());
        panel->ShowSwitch->SetSnapshotName("TARVO_SHOWSWITCH_DEVICES");
        m->MenuShowSwitches.push_back(panel->ShowSwitch);
    }
    // A section registered in the factories under this name takes precedence; the built-in one is
    // added only when there is none.
    if (MainFormPanelFactories().StateSections.find("DEFAULT DEVICES") ==
        MainFormPanelFactories().StateSections.end())
        StateSections["DEFAULT DEVICES"] = std::make_unique<TuDevicesStateSection>(panel);
    return std::make_unique<TuDevicesSection>(panel);
}

} // namespace tarvo
