/*
 * Brings the master light bar into a patch as a module: the bar's buttons become its inlets, and
 * its settings lines edit the bar's plots directly. Creation finds the bar and registers the
 * buttons, and the settings are built from the bar found then. The module owns neither buttons nor
 * plot panels, so MasterLightBarGoing must be called while the bar still exists; it makes each
 * live module drop its controls and settings lines.
 */
#include "app/panels/pgMasterLightSettings.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/panels/uPlotPanel.h"
#include "controls/standard/uButton.h"
#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "core/model/uLockers.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/patch/uModuleEntry.h"
#include "engine/patch/uModuleTypeTable.h"
#include "modules/light/uLightMaster.h"

namespace tarvo {

namespace {

class TpgTarvo_Master_Light_Settings;

// The live modules, for the row's end.
std::vector<TpgTarvo_Master_Light_Settings*>& LiveModules() {
    // Holds plain pointers without owning them. Modules join in CreateControls and leave in their
    // destructor.
    static std::vector<TpgTarvo_Master_Light_Settings*> v;
    return v;
}

class TpgTarvo_Master_Light_Settings : public TuModule {
  public:
    using TuModule::TuModule;
    ~TpgTarvo_Master_Light_Settings() override {
        auto& v = LiveModules();
        // Does no harm when the module never joined, since remove then finds nothing to erase.
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }

    void CreateControls() override {
        LiveModules().push_back(this);
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        DontNeedSave = LongBoolTrue;
        DontNeedProcess = true;
        CanShowInfo = LongBoolTrue;
        // Sets FBar, which CreateSettings reads; without a bar the plot lines are left out.
        registerTrackCtrl();
        ExpandState = 2;
    }

    void CreateSettings() override {
        TuModule::CreateSettings();
        CreateInfoEditorSettings();
        TuMasterLightBar* bar = FBar;
        if (KioskPolicy.ModeNoLight.IsOn() || !bar) return;
        const int32_t t = AddSettingsTab("tab_properties");
        for (int32_t i = 0; i < LightPlotsMax; ++i) {
            TuPlotPanel* p = bar->PlotPanel(size_t(i));
            // A missing panel is skipped without closing the gap, so the plot at index 2 is
            // labelled 3 whatever comes before it.
            if (!p) continue;
            // Comes before the lines are added, so that they open on the plot's current values.
            p->PullFromPlot();
            const std::string n = " " + std::to_string(i + 1);
            const TCallBackProc plot = MakeCallBack<&TuPlotPanel::CallBack>(p);
            // Attaches to the line added last, so each call must directly follow its own line.
            auto on = [&](intptr_t AId) { SetLastSettingCallback(p, plot, AId); };
            AddLineCaption(t, "plot settings" + n, 0);
            AddLineIntegerValue(t, &p->UniverseNum, "universe num" + n, 0, 32767, "", 0);
            on(idPlotUniverse);
            AddLineFloat(t, &p->MasterDimmer, "master dimmer" + n, 1, "", 0, 1, 1, "%.2f");
            on(idPlotMasterDimmer);
            AddLineButton(t, tarvo::Translate("cmd_reset") + n, plot, idPlotReset);
            SetLastSettingInOutletMode(siomIn);
            // The plot edits a copy of its network settings: each line hands it over.
            AddLineString(t, &p->Net.ArtNetIPAddress, "ArtNet IP address" + n);
            on(idPlotNetwork);
            AddLineLongBool(t, &p->FArtNetBroadcast, "ArtNet broadcast" + n);
            on(idPlotNetwork);
            AddLineString(t, &p->Net.ArtNetBroadcastMask, "ArtNet broadcast mask" + n);
            on(idPlotNetwork);
            AddLineLongBool(t, &p->FAlwaysSend, "ArtNet always send" + n);
            on(idPlotNetwork);
            AddLineComboBox(t, &p->Net.sACNNetworkMode, "sACN mode", "unicast,multicast,broadcast");
            on(idPlotNetwork);
            AddLineString(t, &p->Net.sACNUnicastIPAddress, "sACN unicast IP" + n);
            on(idPlotNetwork);
            AddLineString(t, &p->Net.sACNBroadcastMask, "sACN broadcast mask" + n);
            on(idPlotNetwork);
            AddLineLongBool(t, &p->FAlwaysSend, "sACN always send" + n);
            on(idPlotNetwork);
            AddLineSeparator(t);
        }
    }

    // The inlets: the show buttons of plots 1 to 20, then panic.
    void registerTrackCtrl() {
        // Starting from nothing lets this run again without registering a button twice, and FBar
        // stays null on both early returns.
        unregisterAllControls();
        FBar = nullptr;
        if (KioskPolicy.ModeNoLight.IsOn()) return;
        TuMasterLightBar* bar = MasterLightBarOf(LightMasterOf(this));
        if (!bar) return;
        FBar = bar;
        auto lend = [this](TuFader* AButton) {
            if (!AButton) return;
            registerControlNoCallBack(AButton, true, false, true);
            SetVirtualParam(AButton, true);
        };
        for (TuShowPlotButton* b : bar->ShowPlot)
            lend(b);
        // Lent after the plot buttons, so panic comes last. Missing buttons are skipped by lend.
        lend(bar->Panic);
    }

    void BarGoing(TuMasterLightBar& ABar) {
        // Each live module is told of each bar that goes; one using another bar has nothing to do.
        if (FBar != &ABar) return;
        {
            // The controls, the bar pointer and the recompile request change together under the
            // lock, so code holding it never meets half of the change.
            TLockedScope lock(Lockers.MainAudioLock);
            unregisterAllControls();
            FBar = nullptr;
            if (TuModuleOwner* o = Patch()) o->SetNeedRecompile(true);
        }
        // The lines point into the bar's plot panels and must be gone before those are. The
        // refresh then brings the settings display in step.
        ClearSettings();
        TryRefreshEditSettings();
    }

  private:
    TuMasterLightBar* FBar = nullptr;
};

} // namespace

void MasterLightBarGoing(TuMasterLightBar& ABar) {
    // Loops over a copy, so a module joining or leaving the list meanwhile can't invalidate the
    // iteration.
    for (TpgTarvo_Master_Light_Settings* m : std::vector(LiveModules()))
        m->BarGoing(ABar);
}

void RegisterMasterLightSettingsModule(TModuleTypeTable& Table) {
    // The class is local to this file, so the factory can reach it only through this entry.
    Table.Register(PlainModuleEntry<TpgTarvo_Master_Light_Settings>(
        {MasterLightSettingsModuleNum, "TpgTarvo_Master_Light_Settings", "Master Light Settings", "System"}));
}

} // namespace tarvo
