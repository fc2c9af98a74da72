// TMainForm: what the setup panel asks of the main window: protect mode,
// captions in a new language, the network servers, questions to the user and
// the reload after a settings import.
#include "app/mainform/fMain.h"
#include "app/form/uDialogs.h"
#include "app/mainform/uBenchmark.h"
#include "app/mainform/uConvolverPanel.h"
#include "app/mainform/uMainFormCommands.h"
#include "app/mainform/uMainFramePanels.h"
#include "app/mainform/uNetworkManager.h"
#include "app/mainform/uServerAPI.h"
#include "app/panels/uDevicesPanel.h"
#include "app/panels/uMasterPanel.h"
#include "controls/standard/uFader.h"
#include "controls/visual/uTracePanel.h"
#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "core/model/uGlobals.h"
#include "core/model/uSharedRecords.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/structure/uWorkspaceList.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/utility/uHelpChecks.h"
#include "modules/video/pgVideoDeviceIn.h"
#include "modules/video/uVideoTool.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

// Fills the table of callbacks through which the setup panel reaches the window. Panels and
// managers are looked up when a callback runs, not now, so the table can be filled before they
// exist, and a missing one is skipped. Most callbacks capture the form, so none may be called
// after it has gone.
void TMainForm::InstallSetupPanelHost() {
    TSetupPanelHost& h = SetupPanelHost();
    h.ApplyProtectMode = [this](bool AOn) { ApplyProtectMode(AOn); };
    h.Retranslate = [this] { RetranslateWindow(); };
    h.FullReorganizeDesign = [this] {
        if (TuWorkspaceViewsIntf* v = currentViews()) v->DesignFullReorganize();
    };
    h.NeedCalcProcessOrder = [this] {
        if (WorkspaceList) WorkspaceList->needCalcProcessOrder = true;
    };
    h.UpdateUDPServers = [this] {
        // Until the servers have been started a changed setting does nothing here, so the setup
        // panel cannot open them early. The remote socket and the light below wait for the same
        // flag.
        if (FUDPServersStarted) UpdateUDPServers();
    };
    h.ReCreateRemoteSocket = [this] {
        if (FUDPServersStarted) ReCreateRemoteSocket();
    };
    h.CameraFormatChanged = [](int32_t ACamera) {
        // Valid indexes run from 0 to Count() - 1: with two cameras, 2 is already refused. The
        // module pointer is stored untyped, so the cast below relies on InputModule holding
        // nothing but a TpgDevice_Input_Video.
        if (!VideoPolicy.VideoInDevicesList || ACamera < 0 ||
            ACamera >= VideoPolicy.VideoInDevicesList->Count())
            return;
        // A module clears its record's InputModule when it goes.
        if (void* m = (*VideoPolicy.VideoInDevicesList)[ACamera].InputModule)
            static_cast<TpgDevice_Input_Video*>(m)->ChangeFormat();
    };
    h.CameraSwitched = [](int32_t ACamera) {
        TuDevices_Panel* d = TheDevicesPanel();
        if (!d || KioskPolicy.ModeNoDevice.IsOn() || !VideoPolicy.VideoInDevicesList || ACamera < 0 ||
            ACamera >= VideoPolicy.VideoInDevicesList->Count())
            return;
        // Works on a copy of the record, so creating the device does not depend on the list entry
        // staying where it is. Switching a camera off needs no action here.
        const TVideoInDevicesRec rec = (*VideoPolicy.VideoInDevicesList)[ACamera];
        if (rec.active) d->CreateVideoInDevice(rec);
    };
    h.ConvertVideo = [](intptr_t AId) {
        // The identifiers are those of the setup panel's commands and do not follow the order of
        // the cases. An unknown one is ignored, unlike in RunBenchmark, where the default case
        // does work.
        switch (AId) {
        case 0xFF8102:
            AskAndConvertVideoToJpgImages();
            break;
        case 0xFF8106:
            AskAndConvertVideoToPngImages();
            break;
        case 0xFF8103:
            AskAndConvertVideoToMotionJpeg();
            break;
        case 0xFF8105:
            AskAndConvertVideoToHAP();
            break;
        case 0xFF8104:
            AskAndExtractAudioFromVideo();
            break;
        default:
            break;
        }
    };
    h.ActivateLight = [this] {
        if (FUDPServersStarted) ActivateLight();
    };
    h.LightPlotsCountChanged = [this] {
        if (WorkspaceList) WorkspaceList->DMXnbPlotsChanged();
    };
    h.PollArtNet = [this] {
        if (ArtNetDMXManager) ArtNetDMXManager->PollArtNet();
    };
    h.TestInternetConnection = [this] {
        // The check comes first so that the repaint can show its result.
        CheckInternetConnection();
        RepaintAllSettings();
    };
    h.RepaintAllSettings = [this] { RepaintAllSettings(); };
    h.LoadOscTranslator = [this](bool AIn) {
        if (auto* m = dynamic_cast<TuNetworkManager*>(NetworkManager.get())) m->LoadOscTranslator(AIn);
    };
    h.ShowMessage = [](const std::string& AText) {
        // The text is copied into the queued call, because the box opens after this callback has
        // returned and the caller's string may be gone by then.
        QueueOnMainThread([AText] { UiDialogs::ShowMessage(AText); });
    };
    h.AskYesNo = [](const std::string& AText) {
        // Unlike ShowMessage this waits, since the caller needs the answer. No is the default
        // button, and any result other than Yes, such as a closed box, counts as no.
        return UiDialogs::MessageDlg(AText, TMsgDlgType::mtConfirmation, mbYesNo,
                                     static_cast<int32_t>(TMsgDlgBtn::mbNo)) == mrYes;
    };
    h.SelectFolder = [](const std::string& ACaption, std::string& AFolder) {
        return UiDialogs::FolderChooser(ACaption, "", AFolder);
    };
    h.ClearAllQueues = [this] { clearAllQueues(); };
    h.ReloadTarvo = [this] { LoadTarvo(false); };
    h.HideQuantize = [this] {
        if (QuantizePanel) QuantizePanel->HideQuantize();
    };
    h.Progress = [this](const std::string& AText) { progress(AText, true, 3000, 104); };
    h.DeviceNotice = [this](const std::string& AText, bool AKeep) {
        // A kept notice goes only while the line still shows it.
        if (AText.empty()) {
            // An empty text ends a kept notice. If "A" was kept and the line has since changed to
            // "B", the two texts differ, so "B" stays on screen and "A" is merely forgotten.
            if (!FDeviceNotice.empty() && FLastProgressText == FDeviceNotice) HideProgress();
            FDeviceNotice.clear();
            return;
        }
        // Only a kept notice is remembered. A passing one clears the memory, so a later empty text
        // does not hide the line on its account.
        FDeviceNotice = AKeep ? AText : std::string();
        progress(AText, !AKeep, 6000, 104);
    };
    h.BackPanel = [this]() -> TuControlBase* { return backPanel; };
    h.ShowConvolverPanel = [this] {
        if (TuConvolverPanel* p = ConvolverPanelOf(*this)) {
            p->SetCanShow(true);
            p->SetVisible(true);
        }
    };
    h.RunHelpCheck = [](intptr_t AId) { RunHelpCheck(AId); };
    h.MIDIDriverChanged = [] {
        if (TuMasterPanel* m = TheMasterPanel()) m->ChangeDisplayMIDI();
    };
    h.RunBenchmark = [](intptr_t AId) {
        // The default case takes every identifier not listed, so a new benchmark needs its own
        // case, or it would end in the memory test's question.
        switch (AId) {
        case 0xCFFFB1:
            BenchmarkMonoCore();
            break;
        case 0xCFFFB2:
            BenchmarkMulti();
            break;
        case 0xCFFFB3:
            CpuStress();
            break;
        case 0xCFFFB4:
            BenchBloc();
            break;
        default:
            // The memory test may take the machine to its limits: asked first.
            if (MessageDialog(Translate("dlg_may_crash"), TMsgDlgType::mtConfirmation, mbYesNo, true) == mrYes) {
                RefreshTracePanel();
                BenchmarkMemoryAllocation();
            }
        }
    };
}

// Captions come from the command table, so a new command is translated once it is listed there; a
// command without a control is skipped. The hint is read back from the control and therefore
// always equals the caption it has just taken. The setup panel is not a command and is handled
// separately.
void TMainForm::RetranslateWindow() {
    for (const TMainCommand& c : MainFormCommands())
        if (TuFader* ctl = Command(c.Field)) {
            ctl->SetCaption(Translate(c.CaptionKey));
            ctl->MouseOverHint = ctl->GetCaption();
        }
    if (SetupPanelOwned) SetupPanelOwned->SetCaption(Translate("caption_setup"));
}

// Decides what may be shown, item by item. With protection on, items are either hidden outright or
// follow their own Hide policy; with it off, the normal tools come back. It sets states and does
// not toggle them, so calling it again with the same value, for instance after a policy change, is
// fine.
void TMainForm::ApplyProtectMode(bool AOn) {
    const TKioskPolicy& K = KioskPolicy;
    // Controls are found by field name at run time. A name that matches nothing is skipped
    // silently, so a misspelled one shows up only as a button that does not react; the same goes
    // for the panels below.
    auto cmd = [this](const char* AField, bool ACanShow) {
        if (TuFader* c = Command(AField)) c->SetCanShow(ACanShow);
    };
    auto named = [this](const char* AField, bool ACanShow) {
        if (TuPanelIntf* p = PanelNamed(AField)) p->SetCanShow(ACanShow);
    };
    TuWorkspaceViewsIntf* v = currentViews();
    if (AOn) {
        for (const char* f :
             {"ShowIB", "ShowBrowserBtn", "ShowInspector", "ShowSettings", "LockSwitch", "showConsoleBtn"})
            cmd(f, false);
        // The policies say what to hide, so each is inverted: HideSetup on gives
        // SetCanShow(false). Items that belong to a disabled mode, such as learning or devices,
        // are not touched at all.
        cmd("ShowSetupBtn", !K.HideSetup.IsOn());
        if (!K.ModeNoLearn.IsOn()) cmd("LearnSwitch", !K.HideMIDIlearn.IsOn());
        cmd("FullScreenBtn", !K.HideFullScreen.IsOn());
        if (!K.ModeNoDevice.IsOn()) cmd("ShowDevicesBtn", !K.HideDevicesButton.IsOn());
        cmd("ShowStartPage", !K.HideStartPageButton.IsOn());
        cmd("SaveWorkspaceBtn", !K.HideSaveWorkspace.IsOn());
        cmd("OpenWorkspaceBtn", !K.HideOpenWorkspace.IsOn());
        if (!K.ModeNoRecAutomation.IsOn()) cmd("RecAutomationSwitch", !K.HideRecAutomationSwitch.IsOn());
        if (!K.ModeNoGrid.IsOn()) cmd("ShowGridNew", false);
        for (const char* f : {"ResetZoomBtn", "ZoomPlusBtn", "ZoomMoinsBtn"})
            cmd(f, !K.HideZoom.IsOn());
        for (const char* f :
             {"TrashPanel", "ContextualMenu", "PlayListPanel", "BrowserPanel", "ToolBoxPanel"})
            named(f, false);
        // The work panels have no Hide policy and always go in protect mode; only the synchro and
        // master panels below can stay.
        if (v && !K.ModeNoMixer.IsOn() && v->MixerPanel) v->MixerPanel->SetCanShow(false);
        if (v && !K.ModeNoGrid.IsOn() && v->GridPanel) v->GridPanel->SetCanShow(false);
        if (v && !K.ModeNoLight.IsOn() && v->DMXPanel) v->DMXPanel->SetCanShow(false);
        if (DevicesPanel && !K.ModeNoDevice.IsOn()) DevicesPanel->SetCanShow(false);
        if (MasterSynchro) MasterSynchro->SetCanShow(!K.HideGlobalSynchrPanel.IsOn());
        if (TracePanel) TracePanel->SetCanShow(false);
        if (MainSettingsPanel) MainSettingsPanel->SetCanShow(false);
        if (PatchMainPanel) PatchMainPanel->SetCanShow(false);
        if (MasterPanel) MasterPanel->SetCanShow(!K.HideMasterPanel.IsOn());
        // The menu goes only when every command it could still show is hidden.
        const bool allHidden =
            K.HideZoom.IsOn() && K.HideMainOnOff.IsOn() && K.HideRecAutomationSwitch.IsOn() &&
            K.HideMIDIlearn.IsOn() && K.HideSetup.IsOn() && K.HideSaveWorkspace.IsOn() &&
            K.HideOpenWorkspace.IsOn() && K.HideDevicesButton.IsOn() && K.HideStartPageButton.IsOn();
        // This branch only ever hides the menu. If one of the policies is off the menu keeps its
        // present state, and it is leaving protect mode that shows it again.
        if (allHidden && MenuLeft) MenuLeft->SetCanShow(false);
        AutoShowIB();
    } else {
        if (MenuLeft) MenuLeft->SetCanShow(true);
        for (const char* f : {"ZoomPlusBtn", "ZoomMoinsBtn", "ResetZoomBtn", "ShowIB", "ShowBrowserBtn",
                              "ShowInspector", "ShowSetupBtn", "FullScreenBtn", "LockSwitch",
                              "showConsoleBtn", "ShowSettings", "ShowStartPage"})
            cmd(f, true);
        named("ContextualMenu", true);
        named("TrashPanel", true);
        if (!K.ModeNoLearn.IsOn()) cmd("LearnSwitch", true);
        if (!K.ModeNoRecAutomation.IsOn()) cmd("RecAutomationSwitch", true);
        if (!K.ModeNoDevice.IsOn()) cmd("ShowDevicesBtn", true);
        if (!K.ModeNoGrid.IsOn()) cmd("ShowGridNew", true);
        // The light panel comes back only while the light is active, the same condition
        // ActivateLight applies, so leaving protect mode does not bring up a panel for unused
        // light.
        if (v && v->DMXPanel && ArtNetDMXManager && ArtNetDMXManager->LightisActive())
            v->DMXPanel->SetCanShow(true);
        // These two exist for protect mode only.
        cmd("SaveWorkspaceBtn", false);
        cmd("OpenWorkspaceBtn", false);
        ShowDesignPanel();
    }
    // Laid out once, after all the changes, so both branches end with a single pass over the
    // window.
    if (backPanel) backPanel->Reorganize();
}

// Applies the light settings, then brings the light panel and the DMX thread in line with the
// result. Without a manager there is nothing to do.
void TMainForm::ActivateLight() {
    if (!ArtNetDMXManager) return;
    ArtNetDMXManager->ActivateArtNetAndSACN();
    // Read after the activation, because the call above is what may change it.
    const bool on = ArtNetDMXManager->LightisActive();
    if (TuWorkspaceViewsIntf* v = currentViews(); v && v->DMXPanel && !KioskPolicy.ModeNoLight.IsOn()) {
        // On the start page with the light on, the panel is allowed to show but kept invisible;
        // with the light off it is not allowed at all. When light is disabled by policy the panel
        // is left alone, yet the thread below is still woken.
        v->DMXPanel->SetCanShow(on);
        // On the start page the row waits for the design view (which shows it below the header).
        if (on && StartPageVisible()) v->DMXPanel->SetVisible(false);
    }
    // The thread takes the light frame period (or idles) at once.
    WakeDMXUpdate();
}

} // namespace tarvo
