// TMainForm: the master synchro. It sits in the top header, follows the main
// switch and runs in every engine block while the main switch is on; and the
// event recorder, which plays after the racks of each block.
#include "app/mainform/fMain.h"

#include "app/grid/uRecorderPanel.h"
#include "app/mainform/uInfoMessagePanel.h"
#include "app/mainform/uMainFramePanels.h"
#include "app/mainform/uNetworkManager.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uQuantizedPosition.h"
#include "core/log/uTrace.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/structure/uWorkspace.h"
#include "engine/structure/uWorkspaceList.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "engine/synchro/uQuantize.h"
#include "platform/ui/uUiApplication.h"

namespace tarvo {

namespace {

// Quantized changes wait while both the main switch and the master synchro
// run, and the synchro's quantize points apply them. Patches carry no synchro
// of their own, so every change waits for whichever synchro reaches its point.
void InstallQuantizeQueue(TMainForm& F) {
    TStandardControlServices& c = StandardControlServices();
    c.TransportRunning = [&F] {
        return F.OnOff.IsOn() && F.MasterSynchro && F.MasterSynchro->onOff &&
               F.MasterSynchro->onOff->EVT->GetValue() == 1;
    };
    c.AddQuantizedChange = [](TuControlBase* C, int32_t L, bool LA, float V) {
        AddQuantizedChange(C, nullptr, L, LA, false, V);
    };
    QuantizedPositionHook() = [](TuControlBase* C, int32_t L, bool LA, float P) {
        AddQuantizedChange(C, nullptr, L, LA, true, P);
    };
    SynchroServices().ProcessQuantizeQueue = [](int32_t ALevel, TuSynchroPanel* ASynchro) {
        ProcessQuantizeQueue(ALevel, lhpDirect, ASynchro);
    };
    // Both only post: the hide comes from the block thread.
    TQuantizeServices& q = QuantizeServices();
    q.ShowWaiting = [] { PostToInfoLine(idInfoQuantize); };
    q.HideWaiting = [] { PostToInfoLine(idInfoHide); };
}

} // namespace

void TMainForm::ShowWorkspacePresets() {
    TuWorkspace_panel* w = WorkspaceList ? WorkspaceList->mainWorkspace : nullptr;
    if (!TopHeader || !w || !w->Presets() || !IsLive(w->Presets())) return;
    TuPresetPanel* p = w->Presets();
    p->ChangeOwner(TopHeader);
    p->SetParent(TopHeader);
    p->SetWidth(160);
    p->SetCanShow(true);
    p->SetVisible(true);
    p->DoOnResize();
    TopHeader->Reorganize();
}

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
    s.SendSynchroInfo = [this](const std::string&, const std::string& AText) {
        if (auto* n = dynamic_cast<TuNetworkManager*>(NetworkManager.get())) n->SendSynchroInfo(AText);
    };
    InstallQuantizeQueue(*this);
    DocumentServices().SaveSynchroSection = [this](TuMemIniFile& AIni) {
        if (MasterSynchro) MasterSynchro->SaveWorkspaceSection(AIni);
    };
    DocumentServices().LoadSynchroSection = [this](TuMemIniFile& AIni) {
        if (MasterSynchro) MasterSynchro->LoadWorkspaceSection(AIni);
    };
    Panels["MasterSynchro"] = std::make_unique<TuControlPanelIntf>(MasterSynchro, [this] {
        SynchroServices() = TSynchroServices{};
        StandardControlServices().TransportRunning = nullptr;
        StandardControlServices().AddQuantizedChange = nullptr;
        QuantizedPositionHook() = nullptr;
        QuantizeServices() = TQuantizeServices{};
        ClearQuantizeQueue();
        DocumentServices().SaveSynchroSection = nullptr;
        DocumentServices().LoadSynchroSection = nullptr;
        InstallMasterSynchro(nullptr);
        MasterSynchro = nullptr;
    });
}

// The event recorder: the remote input records into it and the engine block
// plays it. Its record and play switches and its time-code fader sit in the
// top header beside the master synchro, whose time code they follow.
void TMainForm::CreateRecorderPanel() {
    TuComponent* host =
        TopHeader ? static_cast<TuComponent*>(TopHeader) : static_cast<TuComponent*>(backPanel);
    auto* r = new TuRecorder_panel(host, 0, 0, 200, 70);
    if (TopHeader) {
        r->SetWidth(124);
        r->SetHeight(r->MinHeight);
        r->SetCanShow(true);
        r->SetVisible(true);
        TopHeader->Reorganize();
    } else {
        r->SetCanShow(false);
        r->SetVisible(false);
    }
    InstallProgramRecorder(r, WorkspaceList.get());
    Panels["RecorderPanel"] = std::make_unique<TuControlPanelIntf>(r, [] { InstallProgramRecorder(nullptr, nullptr); });
}

} // namespace tarvo
