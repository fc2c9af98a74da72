// The main form's direct-to-disk recorder: a floating window shown from its
// "REC" switch in the master section, its rows kept in the main workspace's
// "DIRECTTODISK" section, the default stereo output added by the devices panel.
#include "app/mainform/fMain.h"
#include "app/mainform/uFloatingPanelSection.h"
#include "app/panels/uDevicesPanel.h"
#include "app/panels/uDirectToDisk.h"
#include "app/panels/uMasterPanel.h"
#include "controls/panels/uShowSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"

namespace tarvo {

namespace {

class TuDirectToDiskSection : public TuFloatingPanelSection<TuDirectToDiskPanelIntf, TuDirectToDiskPanel> {
  public:
    using TuFloatingPanelSection::TuFloatingPanelSection;
    ~TuDirectToDiskSection() override {
        DocumentServices().SaveDirectToDiskSection = nullptr;
        DocumentServices().LoadDirectToDiskSection = nullptr;
        if (TuDevices_Panel* d = TheDevicesPanel()) d->Host.RecordByCaption = nullptr;
    }
    void Reorganize() override {
        if (IsLive(Panel)) Panel->UpdateHeight();
    }
    void Process() override { Panel->Process(); }
};

} // namespace

std::unique_ptr<TuDirectToDiskPanelIntf> TMainForm::MakeDirectToDiskPanel() {
    auto* panel = new TuDirectToDiskPanel(backPanel, 0, 0, 150, 200);
    panel->FindSource = [this](const std::string& ACaption) -> TuControlBase* {
        if (TuDevices_Panel* d = TheDevicesPanel()) {
            if (TuPatch* p = d->GetPatchByCaption(ACaption, {ptAudioInDevice})) return p;
            if (TuPatch* p = d->GetPatchByCaption(ACaption, {ptAudioOutDevice})) return p;
        }
        if (TuWorkspace_panel* w = currentWorkspace())
            for (TuRack* r : w->Racks())
                if (r->DisplayedCaption() == ACaption || r->GetCaption() == ACaption) return r;
        return nullptr;
    };
    panel->WorkspaceFileName = [this] {
        TuWorkspace_panel* w = currentWorkspace();
        return w ? w->GetFileName() : std::string();
    };
    panel->SetFloatingWindow(true);
    panel->SetVisible(false);
    if (TuMasterPanel* m = TheMasterPanel()) {
        panel->CreateShowSwitchMenu(panel->ShowSwitch, m, "REC");
        panel->ShowSwitch->SetSnapshotName("TARVO_SHOWSWITCH_DIRECTTODISK");
        m->MenuShowSwitches.push_back(panel->ShowSwitch);
    }
    // The rows are those of the devices made: a deferred default device and
    // its row come first, as at a start that made them at once.
    auto devicesMade = [] {
        if (TuDevices_Panel* d = TheDevicesPanel()) d->FinishDeferredDevices(true);
    };
    DocumentServices().SaveDirectToDiskSection = [panel, devicesMade](TuMemIniFile& AIni) {
        devicesMade();
        if (IsLive(panel)) panel->SaveData(AIni, "DIRECTTODISK");
    };
    DocumentServices().LoadDirectToDiskSection = [panel, devicesMade](TuMemIniFile& AIni) {
        devicesMade();
        if (IsLive(panel)) panel->LoadData(AIni, "DIRECTTODISK");
    };
    if (TuDevices_Panel* d = TheDevicesPanel())
        d->Host.RecordByCaption = [panel](const std::string& ACaption) {
            if (IsLive(panel)) panel->AddItemFromCaption(ACaption, true);
        };
    return std::make_unique<TuDirectToDiskSection>(panel);
}

} // namespace tarvo
