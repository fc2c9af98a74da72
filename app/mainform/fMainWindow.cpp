// TMainForm: the main window's views and commands: which workspace and which
// view show, hide-all, full screen, caption, zoom, keys and the settings
// inspectors. Main thread only; view changes swallow their failures.
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "app/mainform/fMain.h"
#include "app/mainform/uDebugTools.h"
#include "app/mainform/uDesignPanel.h"
#include "app/mainform/uDesignViews.h"
#include "app/mainform/uMainFramePanels.h"
#include "app/panels/uMasterPanel.h"
#include "app/panels/uMixerPanel.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "controls/panels/uPanel.h"
#include "controls/panels/uShowSwitch.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uHintManager.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uSetupFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "engine/structure/uWorkspaceList.h"
#include "modules/video/pgVideoGLShader.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiForm.h"

namespace tarvo {

namespace {

// ChangeSplitterAlign posts this id and WindowCommand answers it with doChangeSplitterAlign. It is
// a case label there, so it must differ from the other ids in that switch.
constexpr intptr_t idSplitterAlign = 0xFABD09A;

// Queues a command id to the form itself, so the work runs after the calling method rather than
// inside it. The id travels as WParam with LParam 0, the value WindowCommand requires for most of
// its commands. When the queue has no handler the command is dropped without a trace.
void PostToSelf(TMainForm& F, TMessagesQueueType AQueue, intptr_t AWParam, int32_t ADelay = 0) {
    if (TuMessagesHandler* h = MessagesHandler(AQueue))
        h->uPostMessage(&F, &F, MakeCallBack<&TMainForm::CallBack>(&F), MsgControl, AWParam, 0, ADelay);
}

bool Kiosk() {
    return KioskPolicy.State.IsOn();
}

// Show and Allow set two separate flags: what is visible now, and whether the panel may be shown.
// Both accept null, because a named panel or a mode's panel may be absent.
void Show(TuPanelIntf* P, bool V) {
    if (P) P->SetVisible(V);
}

void Allow(TuPanelIntf* P, bool V) {
    if (P) P->SetCanShow(V);
}

bool Visible(const TuPanelIntf* P) {
    return P && P->GetVisible();
}

// Only the current workspace's mixer has its switch in the master section's
// menu: the menu's "more" view shows every switch it lists.
void MixerSwitchInMenu(TuWorkspaceViewsIntf* V, bool AIn) {
    auto* d = dynamic_cast<TuDesignViews*>(V);
    TuMixerPanel* mixer = d ? d->Mixer() : nullptr;
    TuMasterPanel* m = TheMasterPanel();
    if (!m || !mixer || !mixer->ShowSwitch || !IsLive(mixer->ShowSwitch)) return;
    TuShowSwitch* s = mixer->ShowSwitch;
    // Taken out before it is put back, so the switch is listed once however often this is called
    // with AIn true.
    std::erase(m->MenuShowSwitches, s);
    if (AIn) {
        m->MenuShowSwitches.insert(m->MenuShowSwitches.begin(), s);
        return;
    }
    s->SetCanShow(false);
    s->SetVisible(false);
}

// Ends AProc at its first exception, whatever its type, and traces nothing. The steps already done
// stay done and the rest are skipped, so the order of steps inside each caller decides what state
// a failure leaves.
template <class F> void Swallowed(const F& AProc) {
    try {
        AProc();
    } catch (...) {
    }
}

} // namespace

// ---- the panels' adapters ----

TuDeferredPanelIntf::TuDeferredPanelIntf(std::function<std::unique_ptr<TuPanelIntf>()> AMake)
    : FMake(std::move(AMake)), FSelf(std::make_shared<TuDeferredPanelIntf*>(this)) {}
// The closures handed out by MakeLater share this cell and may outlive the object. Clearing it
// turns a late call into a no-op instead of a call on a destroyed panel.
TuDeferredPanelIntf::~TuDeferredPanelIntf() {
    *FSelf = nullptr;
}
// Builds the real panel on first need and returns the same one from then on. A missing maker, or
// one that returns null, yields a plain TuPanelIntf, so callers get a non-null pointer. The maker
// is dropped only after it returns: if it throws, FPanel is still empty and the next call tries
// again. A can-show flag set before the build is passed on here.
TuPanelIntf* TuDeferredPanelIntf::Made() {
    if (FPanel) return FPanel.get();
    std::unique_ptr<TuPanelIntf> p = FMake ? FMake() : nullptr;
    FMake = nullptr;
    FPanel = p ? std::move(p) : std::make_unique<TuPanelIntf>();
    if (FCanShowKept) FPanel->SetCanShow(FCanShow);
    return FPanel.get();
}
std::function<void()> TuDeferredPanelIntf::MakeLater() {
    // Captures the shared cell by value, not this, so the closure can tell whether the object
    // still exists when it finally runs.
    return [self = FSelf] {
        if (*self) (*self)->Made();
    };
}
bool TuDeferredPanelIntf::GetVisible() const {
    return FPanel && FPanel->GetVisible();
}
void TuDeferredPanelIntf::SetVisible(bool V) {
    // Hiding a panel that was never built is already true, so only showing it triggers the build.
    if (V || FPanel) Made()->SetVisible(V);
}
bool TuDeferredPanelIntf::GetCanShow() const {
    // Before the build the answer comes from the kept flag. With nothing set it is true; after
    // SetCanShow(false) it is !true || false, so false.
    return FPanel ? FPanel->GetCanShow() : !FCanShowKept || FCanShow;
}
void TuDeferredPanelIntf::SetCanShow(bool V) {
    if (FPanel) return FPanel->SetCanShow(V);
    FCanShowKept = true;
    FCanShow = V;
}
float TuDeferredPanelIntf::GetWidth() const {
    // Unlike visibility, a size can't be answered without the real panel, so even this const
    // getter builds it. Reading a width or height therefore ends the deferral.
    return const_cast<TuDeferredPanelIntf*>(this)->Made()->GetWidth();
}
void TuDeferredPanelIntf::SetWidth(float W) {
    Made()->SetWidth(W);
}
float TuDeferredPanelIntf::GetHeight() const {
    return const_cast<TuDeferredPanelIntf*>(this)->Made()->GetHeight();
}
void TuDeferredPanelIntf::SetHeight(float H) {
    Made()->SetHeight(H);
}
void TuDeferredPanelIntf::Reorganize() {
    if (FPanel) FPanel->Reorganize();
}

TuControlPanelIntf::~TuControlPanelIntf() {
    // FOnFree also marks ownership: without it the control belongs to someone else and is left
    // alone. The callback runs first and IsLive is asked after it, so a control the callback has
    // already freed is not freed twice.
    if (!FOnFree) return;
    FOnFree();
    if (IsLive(Control)) Control->Free();
}

bool TuControlPanelIntf::GetVisible() const {
    // The control can be freed while this adapter still points to it, so each method here asks
    // IsLive before touching it. A dead control reads as hidden, not showable and of size 0, and
    // the setters do nothing.
    return IsLive(Control) && Control->FVisible;
}
void TuControlPanelIntf::SetVisible(bool V) {
    if (IsLive(Control)) Control->SetVisible(V);
}
bool TuControlPanelIntf::GetCanShow() const {
    return IsLive(Control) && Control->GetCanShow();
}
void TuControlPanelIntf::SetCanShow(bool V) {
    if (IsLive(Control)) Control->SetCanShow(V);
}
float TuControlPanelIntf::GetWidth() const {
    return IsLive(Control) ? Control->GetWidth() : 0;
}
void TuControlPanelIntf::SetWidth(float W) {
    if (IsLive(Control)) Control->SetWidth(W);
}
float TuControlPanelIntf::GetHeight() const {
    return IsLive(Control) ? Control->GetHeight() : 0;
}
void TuControlPanelIntf::SetHeight(float H) {
    if (IsLive(Control)) Control->SetHeight(H);
}
void TuControlPanelIntf::Reorganize() {
    if (IsLive(Control)) Control->Reorganize();
}

// Each slot starts with a plain panel, which is why callers such as ToggleShowIBPanel dereference
// DesignPanel and IBPanel without a null test once they have the views.
TuWorkspaceViewsIntf::TuWorkspaceViewsIntf()
    : Workspace(std::make_unique<TuPanelIntf>()), DesignPanel(std::make_unique<TuPanelIntf>()),
      IBPanel(std::make_unique<TuPanelIntf>()), GridPanel(std::make_unique<TuPanelIntf>()),
      MixerPanel(std::make_unique<TuPanelIntf>()), MixerShowSwitch(std::make_unique<TuPanelIntf>()),
      DMXPanel(std::make_unique<TuPanelIntf>()) {}

// ---- workspaces ----

void TMainForm::CreateWorkspaceViews() {
    // The order matters: currentViews picks slot 1 for workspace number 1 and slot 0 otherwise.
    // Either pointer may be null when it is passed to MakeDesignViews.
    TuWorkspace_panel* ws[2] = {WorkspaceList ? WorkspaceList->mainWorkspace : nullptr,
                                WorkspaceList ? WorkspaceList->additionalWorkspace : nullptr};
    for (int i = 0; i < 2; ++i)
        WorkspaceViews[i] = MakeDesignViews(*this, ws[i]);
}

TuWorkspace_panel* TMainForm::currentWorkspace() const {
    if (!WorkspaceList) return nullptr;
    // The second workspace needs all three: the mode permits it, the number is 1 and it exists. If
    // one fails the main workspace is returned, so a stored number of 1 does no harm in a
    // single-workspace mode.
    if (!KioskPolicy.ModeNoMultiWkp.IsOn() && TarvoSettings.CurrentWorkspaceNum.load() == 1 &&
        WorkspaceList->additionalWorkspace)
        return WorkspaceList->additionalWorkspace;
    return WorkspaceList->mainWorkspace;
}

TuWorkspace_panel* TMainForm::additionalWorkspace() const {
    if (KioskPolicy.ModeNoMultiWkp.IsOn() || !WorkspaceList) return nullptr;
    return WorkspaceList->additionalWorkspace;
}

TuWorkspaceViewsIntf* TMainForm::currentViews() const {
    // Same choice as currentWorkspace, but the fallback depends on the views in slot 1 rather than
    // on the workspace itself. The result is null until CreateWorkspaceViews has filled slot 0, so
    // callers test it.
    const bool second = !KioskPolicy.ModeNoMultiWkp.IsOn() && TarvoSettings.CurrentWorkspaceNum.load() == 1;
    return WorkspaceViews[second && WorkspaceViews[1] ? 1 : 0].get();
}

TuControlBase* TMainForm::CurrentDesignContainer() const {
    auto* v = dynamic_cast<TuDesignViews*>(currentViews());
    return v ? v->Container() : nullptr;
}

void TMainForm::ToggleWorkspace() {
    if (KioskPolicy.ModeNoMultiWkp.IsOn()) {
        TraceWarning(Translate("warning_feature_unavailable"));
        return;
    }
    Swallowed([&] {
        // Everything up to the change of number acts on the workspace being left, because
        // currentViews still returns it. Moving the change earlier would hide the panels of the
        // workspace being entered.
        HideDesignPanel();
        TuWorkspaceViewsIntf* v = currentViews();
        if (!v) return;
        if (!KioskPolicy.ModeNoMixer.IsOn()) {
            Allow(v->MixerPanel.get(), false);
            Show(v->MixerPanel.get(), false);
            Show(v->MixerShowSwitch.get(), false);
            MixerSwitchInMenu(v, false);
        }
        if (!KioskPolicy.ModeNoLight.IsOn()) {
            Allow(v->DMXPanel.get(), false);
            Show(v->DMXPanel.get(), false);
        }
        // From here currentViews means the other workspace, so v must be read again. A stored 1
        // becomes 0 and any other value becomes 1.
        TarvoSettings.CurrentWorkspaceNum = TarvoSettings.CurrentWorkspaceNum.load() == 1 ? 0 : 1;
        v = currentViews();
        if (!KioskPolicy.ModeNoMixer.IsOn()) {
            MixerSwitchInMenu(v, true);
            Allow(v->MixerShowSwitch.get(), true);
            Show(v->MixerShowSwitch.get(), true);
        }
        const bool light =
            !KioskPolicy.ModeNoLight.IsOn() && ArtNetDMXManager && ArtNetDMXManager->LightisActive();
        // Set before ShowDesignPanel, which places the light row again below the header only when
        // the row's can-show flag is already true.
        Allow(v->DMXPanel.get(), light);
        Show(v->DMXPanel.get(), light);
        ShowDesignPanel();
        v->SetMainFormCaption();
    });
}

// ---- views ----

bool TMainForm::StartPageVisible() const {
    return Visible(PanelNamed("StartPanel"));
}

void TMainForm::ShowDesignPanel() {
    Swallowed([&] {
        TuWorkspaceViewsIntf* v = currentViews();
        if (!v) return;
        if (ExpertPolicy.ShowToolBoxAtStartUp.IsOn() || CommandLine.ShowToolBoxAtStartUpCommandLine.IsOn())
            PostToSelf(*this, qtMain, 0xFF27);
        Show(MainSettingsPanel.get(), false);
        Allow(PatchMainPanel.get(), false);
        // The header first: the menu then aligns below it, not beside it.
        if (TopHeader) {
            TopHeader->SetHeight(StandardHeaderHeight);
            TopHeader->SetVisible(true);
        }
        if (MenuLeft) {
            MenuLeft->SetVisible(true);
            MenuLeft->Reorganize();
        }
        // The light row aligns below the header and right of the menu only
        // when it is placed after them: it is shown again, whenever shown before.
        if (!KioskPolicy.ModeNoLight.IsOn() && ArtNetDMXManager && ArtNetDMXManager->LightisActive() &&
            v->DMXPanel && v->DMXPanel->GetCanShow()) {
            v->DMXPanel->SetVisible(false);
            v->DMXPanel->SetVisible(true);
        }
        Allow(v->Workspace.get(), true);
        Show(v->Workspace.get(), true);
        if (MasterPanel && MasterPanel->GetCanShow()) MasterPanel->SetVisible(true);
        // 0xFF14 toggles the grid, so it is posted only while the grid is hidden; posted for a
        // visible grid it would hide it.
        if (!KioskPolicy.ModeNoGrid.IsOn() &&
            (ExpertPolicy.ShowGridAtStartUp.IsOn() || CommandLine.ShowGridAtStartUpCommandLine.IsOn()) &&
            !v->GridIsEmpty() && !v->GridPanel->GetVisible())
            PostToSelf(*this, qtMain, 0xFF14);
        const bool ib = ExpertPolicy.ShowIBAtStartUp.IsOn() || CommandLine.ShowIBAtStartUpCommandLine.IsOn();
        // One of the two is posted each time: 0xFF23 leads to ShowIBPanel, 0xFF24 to HideIBPanel.
        // The second route also allows DesignPanel again, which HideDesignPanel had forbidden, so
        // the choice between the two panels is made after this method rather than in it.
        PostToSelf(*this, qtMain, ib ? 0xFF23 : 0xFF24);
        if (!Kiosk()) {
            Allow(MasterPanel.get(), true);
            if (!KioskPolicy.ModeNoSynchro.IsOn()) Allow(PanelNamed("MasterSynchro"), true);
        }
        videAllQueues(true);
        if (TuPanelIntf* start = PanelNamed("StartPanel")) {
            start->SetVisible(false);
            // The erase may destroy the panel, so start must not be used after it.
            Panels.erase("StartPanel");
        }
        videAllQueues(true);
        v->ShowDesignContent();
    });
}

void TMainForm::HideDesignPanel() {
    Swallowed([&] {
        TraceLog("start HideDesignPanel", false);
        videAllQueues(true);
        // Drops a pending hide-all without restoring it. The next ProcessHideAll then records the
        // panels afresh instead of bringing back those noted before the design was hidden.
        TarvoSettings.HideAllState = false;
        Show(PatchMainPanel.get(), false);
        Allow(PanelNamed("BrowserPanel"), false);
        Allow(MainSettingsPanel.get(), false);
        Show(MainSettingsPanel.get(), false);
        if (MenuLeft) MenuLeft->SetVisible(false);
        TuWorkspaceViewsIntf* v = currentViews();
        if (v) Show(v->Workspace.get(), false);
        if (TopHeader) TopHeader->SetVisible(false);
        // The light row goes with the header; it may show again with the design.
        if (v) Show(v->DMXPanel.get(), false);
        if (v && !KioskPolicy.ModeNoGrid.IsOn()) Show(v->GridPanel.get(), false);
        // Hidden for good: a panel shown later around it never brings it back.
        if (v) Allow(v->DesignPanel.get(), false);
        if (v) Show(v->DesignPanel.get(), false);
        if (v && !KioskPolicy.ModeNoMixer.IsOn()) {
            Allow(v->MixerPanel.get(), false);
            Show(v->MixerPanel.get(), false);
        }
        LatestClickedControlForEditSettings = nullptr;
        videAllQueues(true);
        TraceLog("end HideDesignPanel", false);
    });
}

void TMainForm::ShowIBPanel() {
    Swallowed([&] {
        videAllQueues(true);
        ProcessMessages();
        TuWorkspaceViewsIntf* v = currentViews();
        if (!v) return;
        Allow(v->Workspace.get(), true);
        Show(v->Workspace.get(), true);
        // IBPanel and DesignPanel replace each other: one is allowed and shown, the other
        // forbidden and hidden. HideIBPanel makes the same change the other way round, and
        // ToggleShowIBPanel reads the pair to tell which is up.
        Allow(v->IBPanel.get(), true);
        Show(v->IBPanel.get(), true);
        Allow(v->DesignPanel.get(), false);
        Show(v->DesignPanel.get(), false);
        if (TopHeader) TopHeader->SetVisible(true);
        videAllQueues(true);
        // Brings the switch in line when the panel was opened by another route, such as a posted
        // command. The variant without callback is used so that setting it does not start the
        // switch's own command again.
        if (ShowIB) ShowIB->SetValueNoCallBack(1);
        // Comes after the panel is shown, since FormResize realigns the IB content only while
        // IBPanel is visible.
        FormResize();
        ProcessMessages();
    });
}

void TMainForm::HideIBPanel() {
    Swallowed([&] {
        videAllQueues(true);
        TuWorkspaceViewsIntf* v = currentViews();
        if (!v) return;
        Allow(v->Workspace.get(), true);
        Allow(v->DesignPanel.get(), true);
        Show(v->DesignPanel.get(), true);
        Allow(v->IBPanel.get(), false);
        Show(v->IBPanel.get(), false);
        if (ShowIB) ShowIB->SetValueNoCallBack(0);
        videAllQueues(true);
    });
}

void TMainForm::ToggleShowIBPanel() {
    TuWorkspaceViewsIntf* v = currentViews();
    // Only the exact state "design hidden, IB visible" leads back to the design. Any other mix,
    // both hidden included, ends with the IB panel shown.
    if (v && !v->DesignPanel->GetVisible() && v->IBPanel->GetVisible())
        HideIBPanel();
    else
        ShowIBPanel();
}

void TMainForm::AutoShowIB() {
    TuWorkspaceViewsIntf* v = currentViews();
    if (Kiosk() && v && !v->IBIsEmpty()) ShowIBPanel();
}

// A toggle held in HideAllState. The first call records which panels are visible, with the patch
// panel's width and the grid's height, then hides them; the second call restores from that record.
// The record must be complete before the first Show(false), or it would note the panels as already
// hidden.
void TMainForm::ProcessHideAll() {
    TuWorkspaceViewsIntf* v = currentViews();
    TuPanelIntf* patch = PatchMainPanel.get();
    TuPanelIntf* browser = PanelNamed("BrowserPanel");
    TuPanelIntf* grid = v ? v->GridPanel.get() : nullptr;
    const bool useGrid = grid && !KioskPolicy.ModeNoGrid.IsOn();
    if (!TarvoSettings.HideAllState.load()) {
        if (patch) {
            PatchMainPanelVisibleState = patch->GetVisible() ? 1 : 0;
            // Read only while the patch panel is visible, so LastEditedPatch otherwise keeps the
            // patch noted by an earlier hide-all.
            if (PatchMainPanelVisibleState == 1) LastEditedPatch = PatchMainPanel->GetCurrentPatch();
            TarvoSettings.PatchMainPanelWidth = patch->GetWidth();
        }
        TarvoSettings.BrowserWasVisible = Visible(browser);
        TarvoSettings.SettingsWasVisible = Visible(MainSettingsPanel.get());
        if (useGrid) {
            TarvoSettings.GridWasVisible = grid->GetVisible();
            TarvoSettings.OldGridHeight = grid->GetHeight();
        }
        TarvoSettings.HideAllState = true;
        Show(patch, false);
        Show(browser, false);
        Show(MainSettingsPanel.get(), false);
        // The grid is the exception to hide-all: one with content is shown, and an empty one is
        // left as it is.
        if (useGrid && !v->GridIsEmpty()) {
            grid->SetCanShow(true);
            grid->SetVisible(true);
        }
        return;
    }
    TarvoSettings.HideAllState = false;
    if (patch) {
        // A saved width of 0 means none was recorded. A patch panel in its floating window keeps
        // the width it has there.
        if (TarvoSettings.PatchMainPanelWidth.load() != 0 && !TarvoSettings.FloatingWindowPatch.IsOn())
            patch->SetWidth(TarvoSettings.PatchMainPanelWidth.load());
        if (PatchMainPanelVisibleState != 1) {
            patch->SetVisible(false);
        } else {
            if (LastEditedPatch) PatchMainPanel->ShowItem(LastEditedPatch);
            patch->SetCanShow(true);
            patch->SetVisible(true);
        }
    }
    // The test for being visible now keeps a panel open that was opened during hide-all. The
    // browser and the settings below follow the same rule.
    if (useGrid && (TarvoSettings.GridWasVisible.load() || grid->GetVisible())) {
        // The taller of the two heights wins: 200 saved and 350 now gives 350, and 350 saved with
        // 200 now also gives 350.
        grid->SetHeight(std::max(TarvoSettings.OldGridHeight.load(), grid->GetHeight()));
        grid->SetCanShow(true);
        grid->SetVisible(true);
    }
    if (browser && (TarvoSettings.BrowserWasVisible.load() || browser->GetVisible())) {
        browser->SetCanShow(true);
        browser->SetVisible(true);
    }
    if (MainSettingsPanel && (TarvoSettings.SettingsWasVisible.load() || MainSettingsPanel->GetVisible())) {
        MainSettingsPanel->SetCanShow(true);
        MainSettingsPanel->SetVisible(true);
    }
}

void TMainForm::ToggleShowMenu() {
    if (StartPageVisible() || !MenuLeft) return;
    // The toggle follows the can-show flag, not visibility, because that is the flag HideMenu
    // clears. A menu that is allowed but hidden for the moment is therefore forbidden by the first
    // call and shown by the second.
    const bool may = !MenuLeft->GetCanShow();
    MenuLeft->SetCanShow(may);
    MenuLeft->SetVisible(may);
}

void TMainForm::ShowMenu() {
    if (!MenuLeft) return;
    MenuLeft->SetCanShow(true);
    MenuLeft->SetVisible(true);
}

void TMainForm::HideMenu() {
    if (MenuLeft) MenuLeft->SetCanShow(false);
}

void TMainForm::ChangeSplitterAlign() {
    // Delayed and put on the graphic queue, so the splitter is realigned after the layout change
    // that asked for it rather than in the middle of it.
    PostToSelf(*this, qtGraphic, idSplitterAlign, 20);
}

void TMainForm::doChangeSplitterAlign() {
    TuPanelIntf* splitter = PanelNamed("SplitterPatch");
    if (splitter && splitter->GetVisible()) splitter->Reorganize();
}

void TMainForm::ChangeMenuBorderFullScreen(bool AFullScreenOn) {
    const float border = AFullScreenOn ? 6 : 0;
    for (TuPanel* p : {static_cast<TuPanel*>(TopHeader), static_cast<TuPanel*>(MenuLeft)})
        if (p) {
            p->SetBorderWidth(border);
            p->Reorganize();
        }
}

void TMainForm::ToggleFullScreen() {
    Swallowed([&] {
        // Changed first, because the border width and the window both follow this flag.
        // SetFullScreenOff and SaveWindowPlace read it too, so full screen should be switched
        // through this method.
        FFullScreen = !FFullScreen;
        ChangeMenuBorderFullScreen(FFullScreen);
        // Leaving full screen, the window system gives the window back the
        // place and size it had before; maximising here would lose them.
        Form().SetFullScreen(FFullScreen);
        if (StartPageVisible()) PostToSelf(*this, qtAsync, 0xFF7);
        ClearLoadingFlag();
        ChangeSplitterAlign();
    });
}

void TMainForm::SetFullScreenOff() {
    if (FFullScreen) ToggleFullScreen();
}

void TMainForm::FitToClientArea(TuPanelIntf& APanel) {
    // In the root panel's units.
    const float zoom = backPanel && backPanel->GetZoomScale() > 0 ? backPanel->GetZoomScale() : 1.0f;
    // The panel is scaled by the root's zoom when drawn, so the client size is divided by it: 1600
    // wide at zoom 2 gives a width of 800. Without a root panel, or with a zoom of 0 or less, the
    // factor is 1.
    APanel.SetWidth(float(Form().ClientWidth()) / zoom);
    APanel.SetHeight(float(Form().ClientHeight()) / zoom);
}

void TMainForm::FormResize() {
    Swallowed([&] {
        if (TuPanelIntf* bar = PanelNamed("MainMenuBar")) bar->Reorganize();
        // The start page covers the whole client area, whatever size it takes.
        if (TuPanelIntf* start = PanelNamed("StartPanel"); start && start->GetVisible()) {
            FitToClientArea(*start);
            start->Reorganize();
        }
        if (TuWorkspaceViewsIntf* v = currentViews()) {
            v->DesignResized();
            if (v->IBPanel->GetVisible()) v->IBRealign();
        }
        // These keep the client size as the window reports it, not divided by the zoom as in
        // FitToClientArea.
        TarvoSettings.TarvoWindowWidth = float(Form().ClientWidth());
        TarvoSettings.TarvoWindowHeight = float(Form().ClientHeight());
        TarvoSettings.TarvoWindowScale = UiApplication::Exists() ? GetUiScreenScale() : 1.0f;
        // The shader modules' GL views follow the window.
        UpdateAllShaderGLPanels();
    });
}

void TMainForm::SetMainFormCaption(const std::string& AFileName) {
    std::string name = AFileName;
    // Removes each ".Encrypted" (10 characters) before the file type is examined: "a.x.Encrypted"
    // becomes "a.x", so uFileIsWorkspace sees the real extension.
    for (size_t at; (at = name.find(".Encrypted")) != std::string::npos;)
        name.erase(at, 10);
    name = uFileExtractName(name);
    // Stored before the extension is removed, so the setting holds the full file name while the
    // caption shows the short one.
    TarvoSettings.ApplicationCurrentWorkspaceName = name;
    if (uFileIsWorkspace(name)) name = uFileRemoveExt(name);
    const std::string& app = TarvoSettings.ApplicationDisplayName;
    // With the program called "App", a file "Set1" gives "App-Set1". An empty name, or one that is
    // part of the program's name such as "Ap", gives "App" alone, so the title does not repeat
    // itself.
    const std::string caption =
        (name.empty() || name == app || app.find(name) != std::string::npos) ? app : app + "-" + name;
    Form().SetCaption(caption);
    if (ProgressForm) ProgressForm->setText(caption);
}

void TMainForm::SetGlobalZoomScale(float Z) {
    // FitToClientArea divides by the zoom, so zero, negative, infinite and NaN values are refused
    // here and the previous zoom stays.
    if (!backPanel || !std::isfinite(Z) || Z <= 0) return;
    backPanel->SetZoomScale(Z);
    BackPanelZoom = Z;
}

float TMainForm::GetGlobalZoomScale() const {
    return backPanel ? backPanel->GetZoomScale() : 1.0f;
}

void TMainForm::RepaintAll() {
    if (backPanel) backPanel->uFullPaintAllChilds();
    if (MenuLeft) MenuLeft->uFullPaintAllChilds();
}

void TMainForm::SendOnTop() {
    if (backPanel) backPanel->SendOnTop();
}

void TMainForm::SendBackPanelToBack() {
    if (backPanel) backPanel->SendToBack();
}

void TMainForm::ResetCaptured(TuControlBase* Sender) {
    Form().SetFocused(nullptr);
    auto* last = static_cast<TuControlBase*>(TarvoSettings.LastClickedControl);
    // The stored pointer can outlive its control, so IsLive must come before GetVisible. Sender is
    // left out because it is the control now being used.
    if (last && last != Sender && IsLive(last) && last->GetVisible()) last->ResetMouseUp();
}

void TMainForm::SetColorForm() {
    TraceLog("TMainForm.SetColorForm", false);
    try {
        TuControlBase* c = LatestClickedControlForEditDesign;
        if (!ColorChooserFull) return;
        // No live control: the chooser colours the interface. A control open to design edits, or
        // one with ForceQuickColorSet, is opened with its quick colour. Any other control only
        // resets the caption, unless it is part of the chooser itself, in which case nothing
        // changes.
        if (!c || !IsLive(c))
            ColorChooserFull->ShowForInterface();
        else if (c->CanEditDesign || c->ForceQuickColorSet)
            ColorChooserFull->ShowForControl(c, c->GetQuickColor());
        else if (!ColorChooserFull->OwnsControl(c))
            ColorChooserFull->ResetCaption();
        TraceLog("TMainForm.SetColorForm ok", false);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "SetColorForm", E);
    }
}

void TMainForm::setDefaultSize() {
    int32_t w = ReadSetupInteger("window width at startup", 1244);
    int32_t h = ReadSetupInteger("window height at startup", 700);
    // A stored size below 100 counts as unusable: a width of 99 becomes 1244, while 100 is kept.
    // The defaults are then cut to the first screen, so the list from GetUiScreens must not be
    // empty.
    if (w < 100) w = 1244;
    if (h < 100) h = 700;
    const TRectF screen = GetUiScreens().front();
    w = std::min(w, int32_t(screen.Width()));
    h = std::min(h, int32_t(screen.Height()));
    Form().SetClientSize(w, h);
    // The place the window had when the program last quit, when its top
    // left corner is still on a screen; otherwise centred on the main one.
    const int32_t l = ReadSetupInteger(WindowLeftKey, INT32_MIN),
                  t = ReadSetupInteger(WindowTopKey, INT32_MIN);
    // On a screen from 0 to 1920 a left edge of 1869 is accepted and 1870 is not, so more than 50
    // units of the window stay within reach. The same margin holds at the bottom.
    for (const TRectF& s : GetUiScreens())
        if (l != INT32_MIN && t != INT32_MIN && float(l) >= s.Left && float(l) < s.Right - 50 &&
            float(t) >= s.Top && float(t) < s.Bottom - 50) {
            Form().SetPosition(l, t);
            return;
        }
    // On a 1920 by 1080 screen at 0,0 a window of 1244 by 700 lands at 338,190.
    Form().SetPosition(int32_t(screen.Left + (screen.Width() - float(w)) / 2),
                       int32_t(screen.Top + (screen.Height() - float(h)) / 2));
}

void TMainForm::SaveWindowPlace(TuMemIniFile& AIni) {
    const char* keys[4] = {"window width at startup", "window height at startup", WindowLeftKey,
                           WindowTopKey};
    // A place captured at quit goes before the live window. Its four numbers must be in the order
    // of keys: width, height, left, top.
    if (FPlaceAtQuit) {
        for (int i = 0; i < 4; ++i)
            AIni.WriteInteger(tarvo::SetupSection, keys[i], (*FPlaceAtQuit)[size_t(i)]);
        return;
    }
    // A full-screen window says nothing of the size the user chose: what
    // the setup held stays.
    if (FFullScreen || Form().FullScreen() || !Form().Visible()) {
        // Copies the stored values into AIni again. A key that was never stored is left out, so
        // INT32_MIN is not written as if it were a position.
        for (const char* k : keys)
            if (const int32_t v = ReadSetupInteger(k, INT32_MIN); v != INT32_MIN)
                AIni.WriteInteger(tarvo::SetupSection, k, v);
        return;
    }
    // The client size and the outer position, because setDefaultSize gives them back through
    // SetClientSize and SetPosition.
    const int32_t values[4] = {Form().ClientWidth(), Form().ClientHeight(), Form().Left(), Form().Top()};
    for (int i = 0; i < 4; ++i)
        AIni.WriteInteger(tarvo::SetupSection, keys[i], values[i]);
}

// ---- keys ----

bool IsTypedWordKey(char32_t AKeyChar, TShiftState AShift) {
    // Shift is allowed, so a capital A counts as typed while Ctrl+A does not. Only the ASCII
    // digits and letters pass; a space or an accented letter does not.
    if (AShift & (ssCtrl | ssCommand | ssAlt)) return false;
    return (AKeyChar >= U'0' && AKeyChar <= U'9') || (AKeyChar >= U'A' && AKeyChar <= U'Z') ||
           (AKeyChar >= U'a' && AKeyChar <= U'z');
}

void TMainForm::MainKeyDown(uint16_t Key, char32_t KeyChar, TShiftState Shift) {
    // Cleared before the base class dispatches the key, so the value given to KeyToRemote
    // describes this key and not the one before.
    FKeyDispatched = false;
    TuForm::KeyDown(Key, KeyChar, Shift);
    KeyToRemote(uint16_t(NormalizeShortcutKey(Key, KeyChar)), KeyChar, Shift, false, FKeyDispatched);
    if (IsTypedWordKey(KeyChar, Shift)) FLastTypedCharMs = GetElapsedMs();
    // Typed command words only while no in-place editor has the keys.
    doShortCutsDwn(uint16_t(NormalizeShortcutKey(Key, KeyChar)), Shift,
                   TarvoSettings.CurrentLocalEditControlVisual == nullptr);
    // While LockSwitch is on, MoveKeyArrow uses the arrow commands to move and size the selected
    // controls, so the key is not passed to the selected control as well. The selection is read
    // after the shortcuts have run, since one of them may have changed it.
    if (LockSwitch && LockSwitch->IsOn()) return;
    std::vector<TuControlBase*>& selected = CurrentSelectedControl();
    if (selected.empty() || !IsLive(selected.front())) return;
    // Ctrl and Command are merged into one modifier, so a control handles both in the same way.
    const TKeyModifiers mods{(Shift & ssShift) != 0, (Shift & ssAlt) != 0,
                             (Shift & (ssCtrl | ssCommand)) != 0};
    selected.front()->NotifyKeyDown(this, uint16_t(NormalizeShortcutKey(Key, KeyChar)), KeyChar, mods);
}

void TMainForm::CancelEsc() {
    if (!KioskPolicy.ModeNoLearn.IsOn() && LearnSwitch && LearnSwitch->IsOn())
        LearnSwitch->SetValue(LearnSwitch->EVT->FMin, true);
    if (LockSwitch && LockSwitch->IsOn()) LockSwitch->SetValue(LockSwitch->EVT->FMin, true);
    Show(PanelNamed("TemplatesPanel"), false);
}

bool TMainForm::MoveKeyArrow(int32_t Adirection) {
    // Directions 1 to 8: right, left, down, up, lower, taller, narrower, wider.
    struct TMove {
        float Left, Top, Width, Height;
    };
    // Indexed by direction minus 1: direction 7 takes {0, 0, -1, 0}, one unit narrower. The order
    // of rows must match the numbers WindowCommand passes.
    static constexpr TMove moves[] = {{1, 0, 0, 0},  {-1, 0, 0, 0}, {0, 1, 0, 0},  {0, -1, 0, 0},
                                      {0, 0, 0, -1}, {0, 0, 0, 1},  {0, 0, -1, 0}, {0, 0, 1, 0}};
    // False means the key was not used for moving. The 0xEFF14 and 0xEFF15 commands rely on it to
    // select a rack instead, so it must also be false when LockSwitch is on but no selected
    // control could change.
    if (!LockSwitch || !LockSwitch->IsOn() || Adirection < 1 || Adirection > 8) return false;
    bool changed = false;
    // A copy, so the loop stays valid if moving or resizing a control alters the selection.
    std::vector<TuControlBase*> selected = CurrentSelectedControl();
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        TuControlBase* c = *it;
        if (!IsLive(c) || !c->ResizeGripEnabled || !c->CanResize) continue;
        const TMove& m = moves[size_t(Adirection - 1)];
        if (m.Left != 0 || m.Top != 0) c->SetLeftTop(c->GetLeft() + m.Left, c->GetTop() + m.Top);
        if (m.Width != 0) c->SetWidth(c->GetWidth() + m.Width);
        if (m.Height != 0) c->SetHeight(c->GetHeight() + m.Height);
        // The parent's repaint and layout, and the message with the position, are done for the
        // first changed control only, which is the last one in the selection.
        if (!changed) {
            changed = true;
            if (TuControlBase* p = c->Parent(); p && IsLive(p)) {
                p->uFullPaint();
                p->AutoResize();
                p->Reorganize();
            }
            if (QuantizePanel) {
                auto n = [](float v) { return std::to_string(int32_t(std::nearbyint(v))); };
                QuantizePanel->ShowMessage("left " + n(c->GetLeft()) + ", top " + n(c->GetTop()) +
                                               ", width " + n(c->GetWidth()) + ", height " +
                                               n(c->GetHeight()),
                                           true, 2000, 104);
            }
        }
    }
    return changed;
}

// ---- settings inspectors ----

void TMainForm::AddSettingsPanel(TuSettingsPanelIntf* APanel) {
    // Null and repeated entries are refused. Entry 0 is the docked inspector, which is why the
    // loops over the other inspectors start at 1.
    if (APanel && std::find(SettingsPanels.begin(), SettingsPanels.end(), APanel) == SettingsPanels.end())
        SettingsPanels.push_back(APanel);
}

void TMainForm::RemoveSettingsPanel(TuSettingsPanelIntf* APanel) {
    // The docked inspector stays first for the form's whole life.
    if (!SettingsPanels.empty() && SettingsPanels.front() == APanel) return;
    std::erase(SettingsPanels, APanel);
}

void TMainForm::ExecuteSettingsPanel(TuControlBase* ACtrl, const std::string& AActiveTab, bool AForceReedit,
                                     bool AIgnorePin, bool AReset) {
    // An extra inspector already editing this control takes the request, so the control is not
    // opened a second time in the docked one.
    for (size_t i = 1; i < SettingsPanels.size(); ++i)
        if (SettingsPanels[i]->ControlToEdit == ACtrl) {
            SettingsPanels[i]->Execute(ACtrl, AActiveTab, AForceReedit, AIgnorePin, AReset);
            return;
        }
    if (MainSettingsPanel) MainSettingsPanel->Execute(ACtrl, AActiveTab, AForceReedit, AIgnorePin, AReset);
}

TuSettingsPanelIntf* TMainForm::getSettingsPanelForControl(TuControlBase* AControl) const {
    if (!AControl) return nullptr;
    // An inspector matches when it edits the control itself or the module that holds it. A dead
    // control is compared by address only, never asked for its module. A null module matches
    // nothing, since ControlToEdit is tested first.
    TuControlBase* module = IsLive(AControl) ? AControl->GetModuleParent() : nullptr;
    for (TuSettingsPanelIntf* p : SettingsPanels)
        if (p->GetVisible() && p->ControlToEdit &&
            (p->ControlToEdit == AControl || p->ControlToEdit == module))
            return p;
    return nullptr;
}

bool TMainForm::SettingsPanelAlreadyExists(TuControlBase* ACtrl, bool AIncludeMainSettings) const {
    // Hidden inspectors count too, unlike in getSettingsPanelForControl.
    for (size_t i = AIncludeMainSettings ? 0 : 1; i < SettingsPanels.size(); ++i)
        if (SettingsPanels[i]->ControlToEdit == ACtrl) return true;
    return false;
}

void TMainForm::CloseSettingsPanelsForControl(TuControlBase* ACtrl) {
    if (MainSettingsPanel && MainSettingsPanel->ControlToEdit == ACtrl) {
        // The docked inspector is emptied rather than closed, as it stays in the list; the others
        // are closed.
        MainSettingsPanel->ResetSettings();
        return;
    }
    // Closing may take an inspector out of the list.
    const std::vector<TuSettingsPanelIntf*> panels = SettingsPanels;
    for (size_t i = 1; i < panels.size(); ++i)
        if (panels[i]->ControlToEdit == ACtrl) panels[i]->Close();
}

void TMainForm::RepaintAllSettings() {
    for (TuSettingsPanelIntf* p : SettingsPanels)
        if (p->GetVisible()) p->GetAllValues();
}

void TMainForm::ToggleShowSetup() {
    if (!MainSettingsPanel) return;
    // Hides the inspector only when it is showing the setup. If it is hidden, or shows a control's
    // settings, the command switches it to the setup instead.
    if (MainSettingsPanel->ShowsSetupPanel() && MainSettingsPanel->GetVisible())
        MainSettingsPanel->SetVisible(false);
    else
        MainSettingsPanel->EditSetup("");
}

void TMainForm::HideSettings() {
    Show(MainSettingsPanel.get(), false);
}

// ---- commands ----

bool TMainForm::WindowCommand(intptr_t WParam, intptr_t LParam) {
    // The result says whether the id was recognised, not whether anything changed: a command that
    // a mode forbids or whose panel is absent still returns true. Two commands carry a non-zero
    // LParam and must be tested first, because any other id with one is refused just below.
    TuWorkspaceViewsIntf* v = currentViews();
    // With LParam 2 this id resets the design, header and IB zooms together and brings the forms
    // back on screen. With LParam 0 it resets one control only, further down.
    if (WParam == 0xFF8A && LParam == 2) {
        KeepAllFormsOnScreen();
        if (v) v->ResetDesignZoom();
        if (TopHeader) TopHeader->ResetScale(true);
        if (v) v->ResetIBZoom();
        return true;
    }
    if (WParam == 0xFF9 && (LParam == 0 || LParam == 1)) {
        // A click on the trash: its settings (the list) in the inspector, or hidden again.
        if (auto* t = dynamic_cast<TuControlPanelIntf*>(PanelNamed("TrashPanel")); t && IsLive(t->Control))
            t->Control->EditHideSettings("", false);
        return true;
    }
    if (LParam != 0) return false;
    // Tries the last clicked control, then the wheeled one, then the racks, moving on only when
    // one is missing or dead. A live but hidden control ends the search with null, so the zoom
    // commands then do nothing.
    auto zoomTarget = [&]() -> TuControlBase* {
        TuControlBase* c = LatestClickedControlForResetZoom;
        if (!c || !IsLive(c)) c = WheelZoomTarget();
        // Nothing clicked or wheeled yet: the racks on screen.
        if (!c || !IsLive(c)) c = CurrentDesignContainer();
        return c && IsLive(c) && c->GetVisible() ? c : nullptr;
    };
    // The arrow commands and their directions.
    static constexpr std::pair<intptr_t, int32_t> arrows[] = {{0xEFF10, 2},  {0xEFF11, 1}, {0xEFF101, 4},
                                                              {0xEFF111, 3}, {0xEFF12, 5}, {0xEFF13, 6}};
    // These six are taken even when nothing moves. Directions 7 and 8 are not in the table because
    // their commands fall back to selecting a rack.
    for (const auto& [id, direction] : arrows)
        if (WParam == id) {
            MoveKeyArrow(direction);
            return true;
        }
    // The catalogue commands of the setup panel run on the current racks.
    if (auto* c = dynamic_cast<TuDesignPanel*>(CurrentDesignContainer()); c && WParam >= 0xCFFFA1 &&
                                                                          WParam <= 0xCFFFA4 + 4) {
        // The eight ids run without a gap from 0xCFFFA1 to 0xCFFFA8. If the current container is
        // not a TuDesignPanel this block is skipped and they end as unrecognised.
        switch (WParam) {
        case 0xCFFFA1: c->DebugCreateAllModules(true); break;
        case 0xCFFFA2: c->DebugCreateAllDesignModules(); break;
        case 0xCFFFA3: c->DebugCreateAllSimpleModules(); break;
        case 0xCFFFA4: c->DebugCreateAllUserModules(); break;
        case 0xCFFFA4 + 1: c->DebugCreateAllSubPatches(); break;
        case 0xCFFFA4 + 2: c->DebugCreateAllScripts(); break;
        case 0xCFFFA4 + 3: c->DebugCreateAllLibrary(); break;
        case 0xCFFFA4 + 4: c->DebugCreateAllModularRacks(); break;
        default: return false;
        }
        return true;
    }
    if (WParam == 0xCFFFB) {
        if (auto* c = dynamic_cast<TuDesignPanel*>(CurrentDesignContainer())) c->DebugCreateAllRandomModules();
        return true;
    }
    switch (WParam) {
    case 0xFF6:
        ToggleShowSetup();
        return true;
    case 0xFF10:
        ProcessHideAll();
        return true;
    case 0xFF14:
        if (!KioskPolicy.ModeNoGrid.IsOn() && v) {
            TuPanelIntf* g = v->GridPanel.get();
            if (g->GetVisible()) {
                g->SetVisible(false);
            } else {
                g->SetCanShow(true);
                g->SetVisible(true);
            }
        }
        return true;
    case 0xFF16:
        if (!MainSettingsPanel) return true;
        if (MainSettingsPanel->GetVisible()) {
            MainSettingsPanel->SetVisible(false);
        } else {
            LatestClickedControlForEditSettings = nullptr; // the rack container, once it is a control
            MainSettingsPanel->SetCanShow(true);
            MainSettingsPanel->SetVisible(true);
            // Opened empty, it shows the focused workspace's settings.
            if (TuWorkspace_panel* w = currentWorkspace(); w && !MainSettingsPanel->ControlToEdit) {
                // The settings are created before the inspector opens on them.
                w->CreateSettingsIfNeeded();
                ExecuteSettingsPanel(w, "", false, true, true);
            }
        }
        return true;
    case 0xFF21:
        if (StartPageVisible()) return true;
        // Follows the switch's state rather than flipping the panel. ShowIBPanel and HideIBPanel
        // then set the same value without callback, so the command does not come round again.
        if (ShowIB && ShowIB->IsOn())
            ShowIBPanel();
        else
            HideIBPanel();
        return true;
    case 0xFF23:
        ShowIBPanel();
        return true;
    case 0xFF24:
        HideIBPanel();
        return true;
    case 0xFF25:
        ToggleWorkspace();
        return true;
    case 0xFF26:
        TarvoSettings.HelpModeActivated = HelpModeSwitch && HelpModeSwitch->IsOn();
        return true;
    case 0xFF8D:
        if (ColorChooserFull && ColorChooserFull->GetVisible())
            ColorChooserFull->SetVisible(false);
        else
            SetColorForm();
        return true;
    case 0xFF8A:
        if (TuControlBase* c = zoomTarget()) c->ResetScale(true);
        return true;
    case 0xFF8B:
    case 0xFF8C:
        if (TuControlBase* c = zoomTarget())
            if (TuMessagesHandler* h = MessagesHandler(qtGraphic))
                h->uPostMessage(c, c, MakeCallBack<&TuControlBase::CallBack>(c), MsgControl,
                                WParam == 0xFF8B ? idZoomIn : idZoomOut, 0, 0);
        return true;
    case 0xEFF14:
        // MoveKeyArrow has to be asked first: it narrows the selection when it can, and only its
        // false lets the key select the previous rack. 0xEFF15 does the same with direction 8 and
        // the next rack.
        if (!MoveKeyArrow(7) && !Kiosk() && v) v->SelectPrevRack();
        return true;
    case 0xEFF15:
        if (!MoveKeyArrow(8) && !Kiosk() && v) v->SelectNextRack();
        return true;
    case 0xEFF16:
        if (!Kiosk() && v) v->ShowOnlyPreviousRack();
        return true;
    case 0xEFF17:
        if (!Kiosk() && v) v->ShowOnlyNextRack();
        return true;
    case 0xFABD087:
        // Layout editing ends whenever this command runs, so the keys are not still moving
        // controls while learn mode is on.
        if (LockSwitch && LockSwitch->IsOn()) LockSwitch->SetValue(LockSwitch->EVT->FMin, true);
        // Leaving learn mode ends the learns it armed: the key that left it is learned by none.
        if (!(LearnSwitch && LearnSwitch->IsOn()))
            if (const auto& cancel = ControlServices().RemoteCancelLearn) cancel();
        RepaintAll();
        return true;
    case 0xFABD088:
        SetDragHintText(nullptr, "", false);
        // The root panel's lock is the reverse of the switch: LockSwitch on unlocks the panel, the
        // same state in which MoveKeyArrow will move controls.
        if (!Kiosk() && backPanel) backPanel->SetLocked(!(LockSwitch && LockSwitch->IsOn()));
        RepaintAll();
        if (MenuLeft) MenuLeft->BringToFront();
        return true;
    case idSplitterAlign:
        doChangeSplitterAlign();
        return true;
    case 0xEDFF4B:
        ToggleFullScreen();
        return true;
    default:
        return false;
    }
}

} // namespace tarvo
