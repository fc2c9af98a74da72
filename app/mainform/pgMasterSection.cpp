/*
 * Makes two module types that stand on the application's master panel and registers them in the
 * module table. The first builds a table of controls owned by other objects and registers those
 * that exist and are live as its terminals; it runs once and takes no part in processing. The
 * second owns its two array controls and refills them in Process from the panel's meters, in the
 * unit its combo box selects. Both look the panel up when they need it and accept that there is
 * none, so a patch can hold them without a master section.
 */
#include "app/mainform/pgMasterSection.h"

#include <algorithm>
#include <exception>

#include "app/mainform/fMain.h"
#include "app/panels/uMasterPanel.h"
#include "app/panels/uMixerPanel.h"
#include "app/remote/panBinds.h"
#include "app/remote/panRemote.h"
#include "controls/panels/uShowSwitch.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "controls/visual/uTracePanel.h"
#include "core/base/uPolicies.h"
#include "core/model/uColors.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uWorkspace.h"
#include "engine/structure/uBusRegistry.h"

namespace tarvo {

namespace {

// The master section's menu switch of the panel whose snapshot name is AName.
TuShowSwitch* MenuSwitch(TuMasterPanel* M, const std::string& AName) {
    if (!M) return nullptr;
    // The live test comes before the name is read, so a switch that is no longer live is passed
    // over and never asked for its name.
    for (TuShowSwitch* s : M->MenuShowSwitches)
        if (IsLive(s) && s->GetSnapshotName() == AName) return s;
    return nullptr;
}

// The show switch of AWorkspace's mixer: the menu lists only the current
// workspace's one.
TuShowSwitch* MixerSwitch(TuControlBase* AWorkspace) {
    // A null or foreign AWorkspace ends as null here, since dynamic_cast passes null through; the
    // caller's table then simply skips the row.
    auto* ws = dynamic_cast<TuWorkspace_panel*>(AWorkspace);
    auto* mixer = ws ? dynamic_cast<TuMixerPanel*>(ws->MixerPanel) : nullptr;
    return mixer && IsLive(mixer) && mixer->ShowSwitch && IsLive(mixer->ShowSwitch) ? mixer->ShowSwitch : nullptr;
}

} // namespace

void TpgTarvo_Master_Settings::CreateControls() {
    SetBackColor(Palette(clInterfaceCtrlModuleColor));
    SavedInPreset = 0;
    DontNeedProcess = true;
    registerTrackCtrl();
}

void TpgTarvo_Master_Settings::registerTrackCtrl() {
    // Clearing first lets the method be run again: the table below is registered from scratch
    // instead of on top of the earlier terminals.
    unregisterAllControls();
    TMainForm* F = TheMainForm();
    TuMasterPanel* M = TheMasterPanel();
    const TKioskPolicy& K = KioskPolicy;
    // Without a main window each command comes out as null, which the loop below treats like a
    // control that was not made.
    auto cmd = [F](const char* AField) { return F ? F->Command(AField) : nullptr; };
    TuShowSwitch* binds = nullptr;
    // BindsPanel is a hook that may be unset, so it is tested before it is called.
    if (BusServices().BindsPanel)
        if (auto* b = dynamic_cast<TuBindsPanel*>(BusServices().BindsPanel())) binds = b->ShowSwitch;
    TuRemotePanel* remote = TheRemotePanel();
    // One row for each candidate terminal: the borrowed control, whether it gets an inlet and an
    // outlet, and whether the kiosk policy drops it. With ModeNoGrid on, the "ShowGridNew" row has
    // LeftOut set and is skipped although its button exists.
    struct TRow {
        TuFader* C;
        bool In, Out;
        bool LeftOut;
    };
    // The rows are registered in this order. The kiosk modes are read while the table is built, so
    // a mode changed later has no effect until the method runs again.
    const TRow rows[] = {
        {M ? M->MasterVolume : nullptr, true, true, false},
        // The window draws the main switch itself; this control stands for it.
        {F ? F->OnOffSwitch : nullptr, true, true, false},
        {M ? M->wkpSelector : nullptr, true, true, K.ModeNoMultiWkp.IsOn()},
        {M ? M->cpuUsage : nullptr, false, true, false},
        {M ? M->memUsage : nullptr, false, true, false},
        {M ? M->panic : nullptr, true, false, false},
        {M ? M->Update : nullptr, true, false, K.ModeNoLearn.IsOn()},
        {M ? M->LedNetworkIn : nullptr, false, true, false},
        {M ? M->LedNetworkOut : nullptr, false, true, false},
        {M ? M->LedLightMasterIn : nullptr, false, true, K.ModeNoLight.IsOn()},
        {M ? M->LedLightMasterOut : nullptr, false, true, K.ModeNoLight.IsOn()},
        {cmd("LearnSwitch"), true, true, K.ModeNoLearn.IsOn()},
        {cmd("RecAutomationSwitch"), true, true, K.ModeNoRecAutomation.IsOn()},
        {cmd("LockSwitch"), true, true, false},
        {cmd("HideAll"), true, false, false},
        {cmd("SaveWorkspaceBtn"), true, false, false},
        {cmd("OpenWorkspaceBtn"), true, false, false},
        {M ? M->ShowMenu : nullptr, true, false, false},
        {cmd("ShowIB"), true, false, false},
        {cmd("ShowGridNew"), true, false, K.ModeNoGrid.IsOn()},
        {cmd("ShowBrowserBtn"), true, false, false},
        {cmd("ShowInspector"), true, false, false},
        {cmd("ResetZoomBtn"), true, false, false},
        {cmd("ShowStartPage"), true, false, false},
        {cmd("ShowSetupBtn"), true, false, false},
        {cmd("FullScreenBtn"), true, false, false},
        {cmd("showConsoleBtn"), true, false, false},
        // The panels with a switch in the master section's menu.
        {MenuSwitch(M, "TARVO_SHOWSWITCH_TOOLBOX"), true, true, false},
        {F && F->TracePanel && IsLive(F->TracePanel) ? F->TracePanel->ShowSwitch : nullptr, true, true, false},
        {MixerSwitch(GetParentWorkspace()), true, true, K.ModeNoMixer.IsOn()},
        {MenuSwitch(M, "TARVO_SHOWSWITCH_PLAYLIST"), true, true, false},
        {MenuSwitch(M, "TARVO_SHOWSWITCH_DIRECTTODISK"), true, true, K.ModeNoRecordAudio.IsOn()},
        {binds, true, true, K.ModeNoBind.IsOn()},
        {remote && IsLive(remote) ? remote->ShowSwitch : nullptr, true, true, K.ModeNoLearn.IsOn()},
    };
    // An exception ends the loop at the row that raised it: later rows are not registered and the
    // led flags below are not set.
    try {
        for (const TRow& r : rows) {
            // Controls the program has not made (a panel not built, a kiosk switch) are left out.
            if (r.LeftOut || !r.C || !IsLive(r.C)) continue;
            registerControlNoCallBack(r.C, r.In, r.Out, true);
            SetVirtualParam(r.C, true);
        }
        // The activity leds pulse on their outlets while the section is hidden too.
        if (M)
            for (TuSwitch* led : {M->LedNetworkIn, M->LedNetworkOut, M->LedLightMasterIn, M->LedLightMasterOut})
                if (led) led->FlashEvenNotVisible = true;
    } catch (const std::exception&) {
        // The terminals borrowed so far stay.
    }
}

void TpgTarvo_Master_Vu_Meters::CreateControls() {
    SetBackColor(Palette(clInterfaceCtrlModuleColor));
    // The flag goes on the shared panel and not on this module, because Process copies values that
    // the panel's own meters hold.
    if (TuMasterPanel* M = TheMasterPanel()) M->AlwaysUpdateVumeters = true;
    VuMetersIn = TuFader::CreateArrayValue(this, "in", 0, 0, "", "%.2f");
    registerControl(VuMetersIn, false, true, true);
    VumetersOut = TuFader::CreateArrayValue(this, "out", 0, 0, "", "%.2f");
    registerControl(VumetersOut, false, true, true);
    // Process tells the items apart by index: 1 takes FFaderPosition, 2 takes peak and any other
    // value takes DisplayValue. Reordering the names means changing that choice too.
    scaleLB = TuListBox::CreateComboBox(this, "scale", 0, 0, "dB,linear,rms");
    registerControl(scaleLB, true, false, false);
    scaleLB->ForceItemIndexNoCallBack(0);
}

void TpgTarvo_Master_Vu_Meters::Process() {
    if (!needCptRefresh()) return;
    TuMasterPanel* M = TheMasterPanel();
    const int32_t scale = scaleLB ? scaleLB->getItemIndex() : 0;
    // Packs the levels of the active channels without gaps. With an active list of 0, 5, 1 and
    // only two meters, channel 5 is skipped and the array gets two values, for channels 0 and 1; a
    // position in the array is therefore not a channel number. AActive has to hold at least ACount
    // entries.
    auto fill = [&](TuFader* AOut, const auto& AMeters, const auto& AActive, int32_t ACount) {
        TEVT& e = *AOut->EVT;
        int32_t n = 0;
        // Sized for the largest possible result before any write, then cut to the n values really
        // written; a negative count becomes an empty array.
        e.setLen(std::max(0, ACount));
        for (int32_t i = 0; i < ACount; ++i) {
            const int32_t ch = AActive[size_t(i)];
            const TuVuMeter* m = ch >= 0 && size_t(ch) < AMeters.size() ? AMeters[size_t(ch)] : nullptr;
            if (!m) continue;
            e.Pvalue[n++] = scale == 1 ? m->FFaderPosition : scale == 2 ? m->peak : m->DisplayValue;
        }
        e.setLen(n);
    };
    // With no panel both arrays are emptied, so the outlets do not go on showing the last levels.
    if (!M) {
        VuMetersIn->EVT->setLen(0);
        VumetersOut->EVT->setLen(0);
        return;
    }
    fill(VuMetersIn, M->inputsAudio, M->ActiveInputsAudioList, M->ActiveInputsCount);
    fill(VumetersOut, M->outputsAudio, M->ActiveOutputsAudioList, M->ActiveOutputsCount);
}

// The creators cast Owner with static_cast, which checks nothing, so whoever creates a module
// through the table must pass a TuComponent there.
void RegisterMasterSectionModules(TModuleTypeTable& Table) {
    Table.Register({ModuleTypeMasterSettings, "TpgTarvo_Master_Settings", "Master Settings", "System",
                    [](const TModuleCreateArgs& a) -> TuModule* {
                        return NewModule<TpgTarvo_Master_Settings>(static_cast<TuComponent*>(a.Owner), a.L, a.T,
                                                                   a.QIdx1, a.QIdx2, false);
                    }});
    Table.Register({ModuleTypeMasterVuMeters, "TpgTarvo_Master_Vu_Meters", "Master Vu-Meters", "System",
                    [](const TModuleCreateArgs& a) -> TuModule* {
                        return NewModule<TpgTarvo_Master_Vu_Meters>(static_cast<TuComponent*>(a.Owner), a.L,
                                                                    a.T, a.QIdx1, a.QIdx2, false);
                    }});
}

} // namespace tarvo
