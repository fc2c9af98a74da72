// TMainForm: the master synchro. It sits in the top header, follows the main
// switch and runs in every engine block while the main switch is on.
#include "app/mainform/fMain.h"
#include "app/mainform/uMainFramePanels.h"
#include "core/log/uTrace.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/structure/uWorkspaceList.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "platform/ui/uUiApplication.h"

namespace tarvo {

void TMainForm::CreateMasterSynchro() {
    TuComponent* host =
        TopHeader ? static_cast<TuComponent*>(TopHeader) : static_cast<TuComponent*>(backPanel);
    MasterSynchro = new TuSynchroPanel(host, 0, 0, 300, 65);
    MasterSynchro->WorkspaceList = WorkspaceList.get();
    InstallMasterSynchro(MasterSynchro);
    TSynchroServices& s = SynchroServices();
    s.SetMainSwitchOn = [this] { OnOff.Value = 1; };
    s.MainSwitchIsOn = [this] { return OnOff.IsOn(); };
    // A timecode may arrive on any thread; the engine starts on the main thread.
    s.MainOn = [this] { QueueOnMainThread([this] { MainOn(); }); };
    DocumentServices().SaveSynchroSection = [this](TuMemIniFile& AIni) {
        if (MasterSynchro) MasterSynchro->SaveWorkspaceSection(AIni);
    };
    DocumentServices().LoadSynchroSection = [this](TuMemIniFile& AIni) {
        if (MasterSynchro) MasterSynchro->LoadWorkspaceSection(AIni);
    };
    Panels["MasterSynchro"] = std::make_unique<TuControlPanelIntf>(MasterSynchro, [this] {
        SynchroServices() = TSynchroServices{};
        DocumentServices().SaveSynchroSection = nullptr;
        DocumentServices().LoadSynchroSection = nullptr;
        InstallMasterSynchro(nullptr);
        MasterSynchro = nullptr;
    });
}

} // namespace tarvo
