// The design view of a workspace: its rack container in the main window.
#include "app/mainform/uDesignViews.h"

#include "app/grid/uGridPanel.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uDesignPanel.h"
#include "app/panels/panIB.h"
#include "app/panels/uMasterPanel.h"
#include "app/panels/uMixerPanel.h"
#include "app/panels/uPlayListPanel.h"
#include "controls/base/uControlBase.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uControlVisualIntf.h"
#include "controls/panels/uShowSwitch.h"
#include "core/base/uPolicies.h"
#include "core/log/uMainThread.h"
#include "core/model/uLockers.h"
#include "core/services/uMessages.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/structure/uWorkspace.h"

namespace tarvo {

TuDesignViews::TuDesignViews(TMainForm& AForm, TuWorkspace_panel* AWorkspace) {
    if (!AWorkspace || !AForm.backPanel) return;
    FContainer = new TuDesignPanel(AForm.backPanel, AWorkspace);
    // Hidden until its workspace is the one shown; it may not show either, or
    // the root panel shown would bring it back over the current one's racks.
    FContainer->SetCanShow(false);
    FContainer->SetVisible(false);
    FContainer->OnBeforeCatalogue = [&AForm] {
        AForm.ShowDesignPanel();
        ProcessMessages();
        AForm.videAllQueues(false);
        ProcessMessages();
    };
    // A patch opened from its rack shows in the patch editor beside the racks.
    FContainer->OnOpenPatch = [&AForm](TuPatch* APatch) { AForm.TogglePatchInEditor(APatch); };
    DesignPanel = std::make_unique<TuControlPanelIntf>(FContainer, [] {});
    // The workspace's interface builder, hidden until its view is chosen.
    FIB = new TuIBPanel(AForm.backPanel, AWorkspace);
    IBPanel = std::make_unique<TuControlPanelIntf>(FIB, [] {});
    if (!KioskPolicy.ModeNoGrid.IsOn()) {
        // The workspace's grid, run by the engine from the workspace list;
        // it leaves the workspace under the main audio lock before it goes.
        auto* grid = new TuGridPanel(AForm.backPanel, AWorkspace, false, 0, 0, 1100, 200);
        grid->SetVisible(false);
        // Above the racks, which take the rest of the view.
        grid->SetAlign(TAlignLayout::Top);
        grid->MainIsOn = [&AForm] { return AForm.OnOff.IsOn(); };
        grid->StartEngine = [&AForm] {
            if (!AForm.OnOff.IsOn()) AForm.MainOn();
        };
        // The playlist opens its next entry into the grid's workspace.
        grid->OpenNextPlayListEntry = [&AForm, AWorkspace] {
            if (AForm.PlayList && IsLive(AForm.PlayList))
                AForm.PlayList->ProcessPreviousNext(1, false, AWorkspace);
        };
        {
            TLockedScope main(Lockers.MainAudioLock);
            AWorkspace->GridPanel = grid;
        }
        FGrid = grid;
        GridPanel = std::make_unique<TuControlPanelIntf>(grid, [AWorkspace, grid] {
            TLockedScope main(Lockers.MainAudioLock);
            if (AWorkspace->GridPanel == grid) AWorkspace->GridPanel = nullptr;
        });
    }
    if (KioskPolicy.ModeNoMixer.IsOn()) return;
    // The workspace's mixer, in a window of its own, opened by its switch in
    // the master section.
    auto* mixer = new TuMixerPanel(AForm.backPanel, AWorkspace, 0, 0, 400, 241);
    mixer->SetVisible(false);
    mixer->OnShowRackAlone = [c = FContainer](TuRack* ARack) {
        if (IsLive(c)) c->ShowOneRack(ARack);
    };
    FMixer = mixer;
    MixerPanel = std::make_unique<TuControlPanelIntf>(mixer, [mixer] {
        if (TuShowSwitch* s = mixer->ShowSwitch; s && IsLive(s)) {
            if (TuMasterPanel* m = TheMasterPanel()) std::erase(m->MenuShowSwitches, s);
            s->Free();
        }
    });
    mixer->SetFloatingWindow(true);
}

void TuDesignViews::CreateMixerShowSwitch(TuMasterPanel* AMaster, bool AInMenu) {
    TuMixerPanel* mixer = Mixer();
    if (!mixer || !AMaster || mixer->ShowSwitch) return;
    mixer->CreateShowSwitchMenu(mixer->ShowSwitch, AMaster, mixer->GetCaption());
    TuShowSwitch* sw = mixer->ShowSwitch;
    sw->SetSnapshotName("TARVO_SHOWSWITCH_MIXER");
    if (AInMenu) AMaster->MenuShowSwitches.push_back(sw);
    MixerShowSwitch = std::make_unique<TuControlPanelIntf>(sw);
}

bool TuDesignViews::RefreshMixerVumeters() {
    TuMixerPanel* m = Mixer();
    return m && m->RefreshVumeters();
}

TuGridPanel* TuDesignViews::Grid() const {
    return IsLive(FGrid) ? FGrid : nullptr;
}

bool TuDesignViews::GridIsEmpty() const {
    TuGridPanel* g = Grid();
    return !g || g->IsEmpty();
}

TuMixerPanel* TuDesignViews::Mixer() const {
    return IsLive(FMixer) ? FMixer : nullptr;
}

TuIBPanel* TuDesignViews::IB() const {
    return IsLive(FIB) ? FIB : nullptr;
}

void TuDesignViews::IBRealign() {
    if (TuIBPanel* ib = IB()) {
        // Realigned, not laid out anew: its controls keep the places they were given there.
        if (TuControlVisualIntf* v = ib->ControlVisual()) v->ForceRealign();
        ib->UpdateScroller();
    }
}

void TuDesignViews::VerifyIBVisibility() {
    TuIBPanel* ib = IB();
    TuMessagesHandler* h = MessagesHandler(qtMain);
    if (!ib || !h || !ib->FVisible.IsOn()) return;
    h->uPostMessage(ib, ib, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(ib)), MsgControl,
                    TuIBPanel::idVerifyIBVisibility, 0, 0);
}

bool TuDesignViews::IBIsEmpty() const {
    TuIBPanel* ib = IB();
    return !ib || ib->IsEmpty();
}

void TuDesignViews::ResetIBZoom() {
    if (TuIBPanel* ib = IB()) ib->ResetScale(true);
}

TuDesignPanel* TuDesignViews::Container() const {
    return IsLive(FContainer) ? FContainer : nullptr;
}

void TuDesignViews::ShowDesignContent() {
    TuDesignPanel* c = Container();
    if (!c) return;
    c->SetCanShow(true);
    c->SetVisible(true);
    c->SyncRacks();
    c->ShowAtLeastOneRack();
    c->doFullReorganize();
}

void TuDesignViews::DesignFullReorganize() {
    if (TuDesignPanel* c = Container()) c->doFullReorganize();
}

void TuDesignViews::DesignResized() {
    if (TuDesignPanel* c = Container()) {
        c->doReorganize(true);
        c->AskFullReorganize();
    }
}

void TuDesignViews::ResetDesignZoom() {
    if (TuDesignPanel* c = Container()) c->ResetScale(true);
}

void TuDesignViews::SelectPrevRack() {
    if (TuDesignPanel* c = Container()) c->SelectPrevRack();
}

void TuDesignViews::SelectNextRack() {
    if (TuDesignPanel* c = Container()) c->SelectNextRack();
}

void TuDesignViews::ShowOnlyPreviousRack() {
    if (TuDesignPanel* c = Container()) c->ShowOnlyPreviousRack();
}

void TuDesignViews::ShowOnlyNextRack() {
    if (TuDesignPanel* c = Container()) c->ShowOnlyNextRack();
}

std::unique_ptr<TuWorkspaceViewsIntf> MakeDesignViews(TMainForm& AForm, TuWorkspace_panel* AWorkspace) {
    return std::make_unique<TuDesignViews>(AForm, AWorkspace);
}

} // namespace tarvo
