// TMainForm: the master section. It sits in the top header before the master
// synchro; the engine step hands it the device outputs before and after every
// block, the master synchro takes its panic requests, the MIDI port modules
// its list of MIDI outputs, and the application state keeps it in "MASTER".
#include "app/mainform/fMain.h"
#include "app/mainform/uDesignViews.h"
#include "app/mainform/uMainFramePanels.h"
#include "app/mainform/uNetworkManager.h"
#include "app/panels/uDevicesPanel.h"
#include "app/panels/uMasterPanel.h"
#include "app/panels/uMixerPanel.h"
#include "app/panels/uPlayListPanel.h"
#include "controls/base/uControlServices.h"
#include "controls/panels/uShowSwitch.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "engine/structure/uMIDIPortModules.h"
#include "engine/structure/uWorkspace.h"
#include "engine/synchro/TuSynchroPanel.h"

namespace tarvo {

namespace {

// This and the next two are plain functions, as their addresses are handed to the MIDI port
// services. Each finds the master panel when called and gives an empty result without one.
std::vector<int32_t> ActiveMIDIOutputs() {
    TuMasterPanel* m = TheMasterPanel();
    return m ? m->ActiveOutputsMIDIListID : std::vector<int32_t>{};
}

std::string MIDIOutputsList() {
    TuMasterPanel* m = TheMasterPanel();
    return m ? m->GetMIDIOutputDevicesList() : std::string();
}

// Returns -1 when there is no master panel, so a caller must test the ID before using it.
int32_t MIDIOutputByCaption(const std::string& AName) {
    TuMasterPanel* m = TheMasterPanel();
    return m ? m->GetMIDIOutputIDByCaption(AName) : -1;
}

// Wraps the master panel for the form and owns it: the destructor frees it. Queries on a dead
// panel answer false and commands do nothing, except the two audio calls, which use the panel
// unchecked and need it alive.
class TuMasterSection : public TuMasterPanelIntf {
  public:
    explicit TuMasterSection(TuMasterPanel* APanel) : Panel(APanel) {}
    ~TuMasterSection() override {
        // The global hooks set by CreateMasterPanel are cleared before the panel is freed, so no
        // service can call into the form or panel during or after the teardown. A hook added there
        // needs its reset here.
        SynchroServices().TakePanicButton = nullptr;
        ControlServices().CurrentWorkspace = nullptr;
        TMIDIPortServices& midi = MIDIPortServices();
        midi.ActiveOutputIDs = nullptr;
        midi.OutputDevicesList = nullptr;
        midi.OutputIDByCaption = nullptr;
        // The check avoids a second free if the panel is already gone.
        if (IsLive(Panel)) Panel->Free();
    }
    bool GetVisible() const override { return IsLive(Panel) && Panel->FVisible; }
    void SetVisible(bool V) override {
        if (IsLive(Panel)) Panel->SetVisible(V);
    }
    bool GetCanShow() const override { return IsLive(Panel) && Panel->GetCanShow(); }
    void SetCanShow(bool V) override {
        if (IsLive(Panel)) Panel->SetCanShow(V);
    }
    void Reorganize() override {
        if (IsLive(Panel)) Panel->doReorganize(false);
    }
    void FlashNetworkIn() override {
        // A LED is optional, so both the panel and the LED are tested before flashing.
        if (IsLive(Panel) && Panel->LedNetworkIn) Panel->LedNetworkIn->Flash();
    }
    void FlashNetworkOut() override {
        if (IsLive(Panel) && Panel->LedNetworkOut) Panel->LedNetworkOut->Flash();
    }
    void FlashLightIn() override {
        if (IsLive(Panel) && Panel->LedLightMasterIn) Panel->LedLightMasterIn->Flash();
    }
    void FlashLightOut() override {
        if (IsLive(Panel) && Panel->LedLightMasterOut) Panel->LedLightMasterOut->Flash();
    }
    void SetBlocSize(int32_t ASize) override {
        if (IsLive(Panel)) Panel->SetBlocSize(ASize);
    }
    bool ClearAudioOut() override {
        Panel->ClearAudioOut();
        return true;
    }
    void ProcessAudioOut() override { Panel->processAudioOut(); }
    TuMasterPanel* Panel;
};

// The "MASTER" section of the application state.
class TuMasterStateSection : public TuStateSectionIntf {
  public:
    // Keeps the form rather than the panel, so each save or load reaches whichever master panel
    // the form holds at that moment. The form has to outlive this section.
    explicit TuMasterStateSection(TMainForm& AForm) : FForm(AForm) {}
    void SaveSection(TuMemIniFile& AIni, const std::string& ASection) override {
        if (TuMasterPanel* m = Panel()) m->SaveData(AIni, ASection);
    }
    void LoadSection(TuMemIniFile& AIni, const std::string& ASection) override {
        if (TuMasterPanel* m = Panel()) m->LoadData(AIni, ASection);
    }

  private:
    TuMasterPanel* Panel() const {
        // The cast gives null when the form has no master section or one of another type. Saving
        // and loading then leave the state untouched.
        auto* s = dynamic_cast<TuMasterSection*>(FForm.MasterPanel.get());
        return s && IsLive(s->Panel) ? s->Panel : nullptr;
    }
    TMainForm& FForm;
};

// The "PLAYLIST" section of the application state.
class TuPlayListStateSection : public TuStateSectionIntf {
  public:
    // The list panel is borrowed, so it is checked for life at each save and load.
    explicit TuPlayListStateSection(TuPlayListPanel* APanel) : FPanel(APanel) {}
    void SaveSection(TuMemIniFile& AIni, const std::string& ASection) override {
        if (IsLive(FPanel)) FPanel->SaveData(AIni, ASection);
    }
    void LoadSection(TuMemIniFile& AIni, const std::string& ASection) override {
        if (IsLive(FPanel)) FPanel->LoadData(AIni, ASection);
    }

  private:
    TuPlayListPanel* FPanel;
};

} // namespace

// Creates the hidden playlist window, connects it to the network manager and the workspace files,
// and registers it in Panels with its cleanup.
void TMainForm::CreatePlayListPanel() {
    auto* list = new TuPlayListPanel(backPanel, 0, 0, 420, 300);
    PlayList = list;
    list->SendPlaylistInfo = [this](int32_t AIndex) {
        // With no network manager, or one of another type, the cast gives null and the information
        // is not sent.
        if (auto* n = dynamic_cast<TuNetworkManager*>(NetworkManager.get())) n->SendPlaylistInfo(AIndex);
    };
    list->OpenWorkspace = [this](TuWorkspace_panel* ATarget, const std::string& AFileName, bool ANoPrompt) {
        // A null target means the main workspace. The result is false if there is no workspace or
        // no file handler, otherwise it is what OpenName returns.
        TuWorkspace_panel* ws = ATarget ? ATarget : mainWorkspace();
        return ws && WorkspaceFiles && WorkspaceFiles->OpenName(*ws, AFileName, false, false, ANoPrompt, -1);
    };
    list->SetVisible(false);
    if (TuMasterPanel* m = TheMasterPanel()) {
        list->CreateShowSwitchMenu(list->ShowSwitch, m, list->GetCaption());
        list->ShowSwitch->SetSnapshotName("TARVO_SHOWSWITCH_PLAYLIST");
        m->MenuShowSwitches.push_back(list->ShowSwitch);
    }
    list->SetFloatingWindow(true);
    Panels["PlayListPanel"] = std::make_unique<TuControlPanelIntf>(list, [list] {
        if (TuShowSwitch* s = list->ShowSwitch; s && IsLive(s)) {
            // The switch is taken out of the master panel's list before it is freed; otherwise the
            // list would keep a dangling pointer. The master panel may already be gone, and then
            // only the switch is freed.
            if (TuMasterPanel* m = TheMasterPanel()) std::erase(m->MenuShowSwitches, s);
            s->Free();
        }
    });
    if (MainFormPanelFactories().StateSections.find("PLAYLIST") ==
        MainFormPanelFactories().StateSections.end())
        StateSections["PLAYLIST"] = std::make_unique<TuPlayListStateSection>(list);
}

// Creates the master panel, hands it to its section, then installs the services that look it up.
// The port callback and the mixer switches come last because they need the finished panel.
void TMainForm::CreateMasterPanel() {
    TMainFormPanelFactories& F = MainFormPanelFactories();
    InstallVCAServices();
    // Controls outside a workspace's own tree (rack strips) belong to the
    // current workspace: their VCA groups go to its mixer.
    ControlServices().CurrentWorkspace = [this]() -> TuControlBase* { return currentWorkspace(); };
    // The panel goes into the top header if there is one, else onto the back panel. The casts
    // bring the two pointer types to the common base that the conditional needs.
    TuComponent* host =
        TopHeader ? static_cast<TuComponent*>(TopHeader) : static_cast<TuComponent*>(backPanel);
    auto* panel = new TuMasterPanel(host, 0, 0, 600, 65);
    panel->OnShowMenu = [this] { ToggleShowMenu(); };
    panel->OnToggleWorkspace = [this] { ToggleWorkspace(); };
    panel->SetVisible(true);
    // From here the form owns the panel through the section, and replacing MasterPanel destroys
    // both.
    MasterPanel = std::make_unique<TuMasterSection>(panel);
    SynchroServices().TakePanicButton = [] {
        TuMasterPanel* m = TheMasterPanel();
        return m && m->TakePanic();
    };
    TMIDIPortServices& midi = MIDIPortServices();
    midi.ActiveOutputIDs = &ActiveMIDIOutputs;
    midi.OutputDevicesList = &MIDIOutputsList;
    midi.OutputIDByCaption = &MIDIOutputByCaption;
    // Each listed port reaches the workspace through its MIDI device.
    panel->OnMIDIPortsListed = [] {
        TuDevices_Panel* d = TheDevicesPanel();
        // No default devices are made without a devices panel or when the kiosk mode rules devices
        // out. Otherwise they are created before the clock update, so that it runs with the new
        // devices in place.
        if (!d || KioskPolicy.ModeNoDevice.IsOn()) return;
        d->CreateDefaultMIDIDevices();
        d->updateSendMidiClock();
    };
    // Called only after OnMIDIPortsListed is set, so that ports listed during this call already
    // reach the devices panel.
    panel->ChangeDisplayMIDI();
    // Only design views get a mixer switch; other kinds fail the cast and are skipped. The second
    // argument is true just for the view that is current now.
    for (auto& v : WorkspaceViews)
        if (auto* d = dynamic_cast<TuDesignViews*>(v.get())) d->CreateMixerShowSwitch(panel, v.get() == currentViews());
    if (F.StateSections.find("MASTER") == F.StateSections.end())
        StateSections["MASTER"] = std::make_unique<TuMasterStateSection>(*this);
}

} // namespace tarvo
