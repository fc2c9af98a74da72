// TMainForm: start-up, commands and clean-up.
#include "app/mainform/fMain.h"

#include "app/mainform/fInspector.h"
#include "app/mainform/uDebugTools.h"
#include "app/mainform/uDocumentDialogs.h"
#include "app/mainform/uListenAddress.h"
#include "controls/base/uSnapshotListing.h"
#include "engine/patch/uModuleTypeTable.h"
#include "modules/script/pgScriptFiles.h"
#include "modules/video/pgVideoDeviceIn.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>
#include <utility>

#include "app/grid/uGridPanel.h"
#include "app/mainform/uMainFormCommandHost.h"
#include "app/mainform/uMainFormCommands.h"
#include "app/mainform/uMainFormEngineStep.h"
#include "app/mainform/uMainFramePanels.h"
#include "app/mainform/uMainMenuBarView.h"
#include "app/mainform/uNetworkManager.h"
#include "app/mainform/uRemoteSocket.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uImagePool.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "controls/values/uPresetFades.h"
#include "core/base/uBasicUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uSetupFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uMainPumpWake.h"
#include "core/services/uMessages.h"
#include "core/services/uRealTimeThread.h"
#include "core/startup/uInitTarvo.h"
#include "engine/commands/uInternalMessages.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/devices/uEngineDriver.h"
#include "engine/devices/uNoAudioClock.h"
#include "engine/modules/uModuleIds.h"
#include "engine/modules/uModuleServices.h"
#include "engine/modules/uModuleWithCtrl.h"
#include "engine/modules/uPresetThreader.h"
#include "engine/modules/uVideoJobPool.h"
#include "engine/structure/uAudioDeviceChannels.h"
#include "engine/structure/uWorkspaceList.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "platform/net/uUdpServer.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiForm.h"
#include "platform/ui/uUiReadWatch.h"
#include "platform/ui/uUiTimer.h"
#include "primitives/uFramePool.h"

namespace tarvo {

namespace {

std::atomic<TMainForm*> gMainForm{nullptr};

template <class T, class F> std::unique_ptr<T> Make(const F& factory, TMainForm& form) {
    std::unique_ptr<T> p = factory ? factory(form) : nullptr;
    return p ? std::move(p) : std::make_unique<T>();
}

} // namespace

TMainFormPanelFactories& MainFormPanelFactories() {
    static TMainFormPanelFactories f;
    return f;
}

TMainForm* TheMainForm() {
    return gMainForm.load(std::memory_order_acquire);
}

TMainForm::TMainForm(TuComponent* AOwner) : TuForm(AOwner) {
    // The module families may still be registering on their worker: the
    // form's workspaces and patches, and the hooks the families set, need them.
    TModuleTypeTable::WaitForFamilies();
    InstallDocumentDialogs();
    // "Save Workspace" of the script editors.
    ScriptFileDialogs().SaveWorkspace = [] {
        if (TMainForm* m = TheMainForm()) {
            m->SaveTarvo();
            m->SaveWorkspaces();
        }
    };
    FormCreate();
}

TMainForm::~TMainForm() {
    TraceLog("TMainForm Destroy", false);
    // Ended without quitting: a changed workspace is still offered a save.
    if (!TarvoSettings.Quiting.IsOn() && !FCleaned) Step("TMainForm.Destroy", [&] { AskCrashSave(); });
    TraceLog("TMainForm Start Clean Tarvo", false);
    CleanTarvo();
    TMainForm* self = this;
    if (gMainForm.compare_exchange_strong(self, nullptr)) ModuleServices().MainFormTarget = nullptr;
}

TuPanelIntf* TMainForm::PanelNamed(const std::string& AField) const {
    auto it = Panels.find(AField);
    return it == Panels.end() ? nullptr : it->second.get();
}

void TMainForm::Step(const char* AName, const std::function<void()>& AProc) {
    try {
        AProc();
    } catch (const std::exception& E) {
        TraceExceptionProc(AName, E);
    } catch (...) {
        TraceError(std::string("PROC:") + AName + "/nERROR:unknown", true);
    }
}

void TMainForm::LoadRecentWorkspaces() {
    const std::string file = TarvoSettings.ApplicationPath + "/Contents/Config/Recent/Recent.txt";
    if (!uFileExists(file) || !TarvoSettings.RecentWorkspacesList) return;
    // A FIFO, a device or an endless file in its place is skipped, not waited for.
    TStringList lines;
    if (!uFileLoadLines(file, lines, MaxStartupListBytes)) {
        TraceWarning("recent workspaces not read from " + file + ": " + std::strerror(errno));
        return;
    }
    TarvoSettings.RecentWorkspacesList->clear();
    for (std::string& line : lines) {
        if (line.empty()) continue;
        // Only documents: a device or a pipe named here would be read without end.
        if (uFileExists(line) && !uFileIsRegular(line)) {
            const std::string text = "recent workspaces: " + line + " is not a regular file and is left out";
            TraceWarning(text);
            TraceLog(TraceWarningPrefix + text, false);
            continue;
        }
        TarvoSettings.RecentWorkspacesList->push_back(std::move(line));
    }
}

void TMainForm::FormCreate() {
    // The panels made below look their snapshots up in one listing of the
    // folders, and each name once: the start writes no snapshot file.
    TSnapshotFolderListing snapshots;
    TSnapshotSearchScope searches;
    // The reactions of the setup's loaded lines run before the start-up has
    // loaded: none of them may ask for a restart.
    TarvoSettings.StartupLoadingDone = false;
    // 1. Exceptions that reach the event loop are traced and the program runs on.
    UiApplication::SetExceptionHandler([](const std::string& Message) {
        TraceError("OBJECT:TMainForm/nPROC:GlobalException/nERROR:" + Message, true);
    });
    // 2. Alive marker and FormsList come with the base form.
    // 3. Image pool (with the control visuals) and video frame pool.
    CreateImagePool();
    CreateFramePool();
    // 4. Global initialisation, then the language.
    InitialisationTarvo();
    if (QuitDuringStartup("the main form's panels")) return;
    ProcessLanguage();
    // 5. The main form is known to everyone from here on.
    gMainForm = this;
    SetApplicationMainForm(this);
    ModuleServices().MainFormTarget = [] { return static_cast<TuComponent*>(TheMainForm()); };
    ModuleServices().InfoLine = [](const std::string& AText, int32_t AMs, int32_t AColor) {
        if (TMainForm* f = TheMainForm()) f->progress(AText, true, AMs, AColor);
    };
    ModuleServices().MainFormRunsAnimations = [] {
        TMainForm* f = TheMainForm();
        return f && f->OnOff.IsOn() && !(f->LockSwitch && f->LockSwitch->IsOn());
    };
    ModuleServices().BackPanel = []() -> TuControlBase* {
        TMainForm* f = TheMainForm();
        return f ? f->backPanel : nullptr;
    };
    ModuleServices().ShowControlCommand = [](int32_t ACommand) {
        QueueOnMainThread([ACommand] {
            if (TMainForm* f = TheMainForm()) f->ShowControlCommand(ACommand);
        });
    };
    InstallGridModuleServices([]() -> TuWorkspace_panel* {
        TMainForm* f = TheMainForm();
        return f ? f->currentWorkspace() : nullptr;
    });
    GridSectionsInfoSender() = [](int32_t ACurrent, const std::string& AList) {
        if (TuNetworkManager* n = TuNetworkManager::Shared()) n->SendSectionsInfo(ACurrent, AList);
    };
    // 6. Splash form.
    ProgressForm = Make<TuProgressFormIntf>(MainFormPanelFactories().ProgressForm, *this);
    ProgressForm->SetVisible(true);
    // 7. Optional start-up delay.
    const int32_t delay = ReadSetupInteger("startupdelayms", 0);
    if (delay > 0) {
        ProgressForm->setText("startup delay : " + std::to_string(delay) + "ms");
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    // 8. Recent workspaces.
    AutoFocus = true;
    LoadRecentWorkspaces();
    TraceLog("recent files loaded", false);
    TraceLog("initialization Tarvo done", false);
    // 9. Wave pool. The window has no system menu on this platform.
    WavePool = Make<TuWavePoolIntf>(MainFormPanelFactories().WavePool, *this);
    Form().SetCaption(TarvoSettings.ApplicationDisplayName);
    // 10. The panels, then pending events.
    Form().SetClientSize(1028, 656);
    Form().PositionKind = TFormPosition::ScreenCenter;
    CreateTarvo();
    if (QuitDuringStartup("the first workspace")) return;
    ProcessMessages();
    // 11. The deployed or requested workspace, else the start page.
    if (!ProcessUniqueDeploy()) {
        if (!CommandLine.WorkspaceToLoadAtStartupCommandLine.empty())
            OpenFileCommandLine(CommandLine.WorkspaceToLoadAtStartupCommandLine);
        else
            showStartPageProc();
    }
    // 12. The window.
    Form().Show();
    TraceLog("main window shown", false);
    StartDevicePreload();
    if (ExpertPolicy.FullScreenAtStartup.IsOn() || CommandLine.FullScreenAtStartupCommandLine.IsOn())
        ToggleFullScreen();
    else
        setDefaultSize();
    // 13.
    videAllQueues(true);
    // 14. The "ready" message, 500 ms (as the main queue counts) from now.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TMainForm::CallBack>(this), MsgReady, 0, 0, 500);
    // 15. A workspace the start opened only in part says so in its place.
    const TuWorkspace_panel* opened = currentWorkspace();
    const std::string partial = opened && opened->LastLoadPartial ? opened->PartialNotice : std::string();
    if (QuantizePanel)
        QuantizePanel->ShowMessage(partial.empty() ? Translate("trace_ready_to_start") : partial, true,
                                   partial.empty() ? 3000 : 15000, 104);
    // 16. The internet fetches stay off until the web services exist; they
    // must never delay the start.
    if (!KioskPolicy.ModeNoInternet.IsOn()) TraceLog("internet fetches at start: not available", false);
}

void TMainForm::ProcessLanguage() {
    LoadLanguage();
    TranslateGlobalCaptions();
}

std::function<TuControlBase*()> TMainForm::StateSectionControl(const std::string& ASection) {
    for (const TMainCommand& c : MainFormCommands())
        if (ASection == c.SaveKey && c.Kind != TMainCommandKind::PlaySwitch) {
            const std::string field = c.Field;
            return [this, field]() -> TuControlBase* { return Command(field); };
        }
    // The master synchro's transport controls.
    using S = TuSynchroPanel;
    static const std::pair<const char*, TuControlBase* (*)(S&)> synchro[] = {
        {"SYNCONOFF", [](S& s) -> TuControlBase* { return s.onOff; }},
        {"SYNCRESTART", [](S& s) -> TuControlBase* { return s.RestartBtn; }},
        {"SYNCRESETTAP", [](S& s) -> TuControlBase* { return s.ResetTapBtn; }},
        {"SYNCMULT2", [](S& s) -> TuControlBase* { return s.mult2Btn; }},
        {"SYNCDIV2", [](S& s) -> TuControlBase* { return s.Div2Btn; }},
        {"SYNCTAP", [](S& s) -> TuControlBase* { return s.TapBtn; }},
        {"SYNCTEMPO", [](S& s) -> TuControlBase* { return s.TempoFader; }},
        {"SYNCRESTARTTIMECODE", [](S& s) -> TuControlBase* { return s.RestartTimecode; }},
        {"SYNCTIMECODEON", [](S& s) -> TuControlBase* { return s.TimecodeON; }},
    };
    for (const auto& [name, get] : synchro)
        if (ASection == name)
            return [this, get = get]() -> TuControlBase* {
                return MasterSynchro && IsLive(MasterSynchro) ? get(*MasterSynchro) : nullptr;
            };
    return nullptr;
}

void TMainForm::CreateTarvo() {
    auto& F = MainFormPanelFactories();
    InstallTypedCommands(*this);
    auto panel = [&](const std::string& field) {
        auto it = F.Panels.find(field);
        Panels[field] = Make<TuPanelIntf>(it == F.Panels.end() ? nullptr : it->second, *this);
        return Panels[field].get();
    };
    VisibleFormsList().push_back(this);
    // The workspaces exist before any block can run.
    WorkspaceList = std::make_unique<TuWorkspaceList>();
    WorkspaceList->CreateWorkspaces();
    CreateWorkspaceViews();
    InstallMainFormCommandHost(*this);
    for (const std::string& name : TarvoStateAllSections()) {
        auto it = F.StateSections.find(name);
        if (it == F.StateSections.end() || !it->second) {
            // A command's or a synchro control's section: its remote assignments.
            if (std::function<TuControlBase*()> c = StateSectionControl(name)) {
                StateSections[name] = std::make_unique<TuControlStateSection>(std::move(c));
                continue;
            }
        }
        StateSections[name] =
            Make<TuStateSectionIntf>(it == F.StateSections.end() ? nullptr : it->second, *this);
    }
    SetupSection = std::make_unique<TuSetupSectionKeeper>();
    WorkspaceFiles = Make<TuWorkspaceFilesIntf>(F.WorkspaceFiles, *this);
    NetworkManager = F.NetworkManager ? Make<TuNetworkManagerIntf>(F.NetworkManager, *this)
                                      : std::make_unique<TuNetworkManager>(TuNetworkManager::HostOf(*this));
    TuNetworkManager::SetShared(dynamic_cast<TuNetworkManager*>(NetworkManager.get()));
    TraceLog("network manager created", false);
    CreateTopHeader();
    TraceLog("top header created", false);
    Panels["MainMenuBar"] = std::make_unique<TuMainMenuBarView>(Form());
    TraceLog("start create setup panel", false);
    UpdateVideoInDevicesList(); // the setup's camera lines
    SetupPanelOwned = SetupPanel() ? SetupPanel() : new TuSetup_Panel(this);
    InstallSetupPanelHost();
    if (SetupPanelOwned->Owner() == this) SetupPanelOwned->SetFactoryValues();
    // The device libraries map once the window shows (StartDevicePreload):
    // their loading holds the loader's lock, which every new thread of the
    // start would wait for. The devices are adopted once they are made.
    FPreloadToCome = SetupPanelOwned->PrepareDevicePreload();
    // The pump's period is the refresh period: the pump's blocks last that long
    // (a slowed pump takes it when it comes back).
    SetupPanelOwned->OnRefreshSpeedMs = [this](uint32_t AMs) {
        if (MessagesTimer && !FPumpSlowed)
            MessagesTimer->SetInterval(static_cast<int32_t>(std::max<uint32_t>(1, AMs)));
    };
    TraceLog("setup panel created", false);
    MainSettingsPanel = Make<TuSettingsPanelIntf>(F.SettingsPanel, *this);
    SettingsPanels.assign(1, MainSettingsPanel.get());
    TraceLog("settings panel created", false);
    ArtNetDMXManager = Make<TuArtNetDMXManagerIntf>(F.ArtNetDMXManager, *this);
    TraceLog("ArtNetDMXManager created", false);
    CreateColorChoosers();
    TraceLog("colors form created", false);
    CreateInvisiblePanels();
    TraceLog("panel for invisible object created", false);
    CreateMenuLeft();
    TraceLog("menu left created", false);
    CreatePatchMainPanel();
    TraceLog("patch main panel created", false);
    CreateDeviceChannels();
    CreateMasterPanel();
    TraceLog("master panel created", false);
    CreateMasterSynchro();
    TraceLog("global synchro created", false);
    CreateRecorderPanel();
    ShowWorkspacePresets();
    RemotePanel = Make<TuRemotePanelIntf>(F.RemotePanel, *this);
    TraceLog("remote panel created", false);
    // The tool box's window opens when asked (its switch, the start-up switch or
    // its saved state): shown at every start it covered the start page, empty.
    panel("ToolBoxPanel")->SetVisible(false);
    TraceLog("toolbox panel created", false);
    if (!KioskPolicy.ModeNoDevice.IsOn()) DevicesPanel = Make<TuDevicesPanelIntf>(F.DevicesPanel, *this);
    TraceLog("devices panel created", false);
    InstallWireMonitors();
    if (!KioskPolicy.ModeNoBind.IsOn()) {
        BindsPanel = Make<TuBindsPanelIntf>(F.BindsPanel, *this);
        TraceLog("Binds panel created", false);
    }
    CreateTracePanel();
    TraceLog("trace panel created", false);
    TraceLog("browser panel createpanel start", false);
    panel("BrowserPanel");
    TraceLog("browser panel created", false);
    QuantizePanel = Make<TuInfoMessagePanelIntf>(F.QuantizePanel, *this);
    QuantizePanel->ShowMessage(Translate("trace_create_interface"), true, 3000, 0);
    ProcessMessages();
    CreatePlayListPanel();
    TraceLog("playlist panel created", false);
    if (!KioskPolicy.ModeNoRecordAudio.IsOn()) {
        DirectToDiskPanel = Make<TuDirectToDiskPanelIntf>(F.DirectToDiskPanel, *this);
        TraceLog("directtodisk panel created", false);
    }
    CreateMainCommands(1, 28);
    panel("SplitterPatch");
    TraceLog("splitter patch created", false);
    CreateMainCommands(29, 30);
    panel("TrashPanel");
    QuantizePanel->ShowMessage(Translate("trace_loading_tarvo"), true, 3000, 0);
    CreateMainCommands(31, 31);
    CreateMainCommands(32, int32_t(MainFormCommands().size()));
    panel("ContextualMenu");
    TraceLog("contextual menu panel created", false);
    panel("TemplatesPanel");
    TraceLog("templates panel created", false);
    TraceLog("quantize panel created", false);
    CreateHintManager();
    if (MenuLeft) MenuLeft->Reorganize();
    if (!KioskPolicy.ModeNoAudio.IsOn()) {
        panel("ConvolverPanel");
        TraceLog("convoler panel created", false);
    }
    if (QuitDuringStartup("the worker threads")) return;
    CreateTarvoPhase2();
    AuthorizeAudioAndVideo();
    if (QuitDuringStartup("the devices")) return;
    TraceLog("start LoadTarvo", false);
    LoadTarvo(true);
    TraceLog("end LoadTarvo", false);
    if (QuitDuringStartup("the message pump")) return;
    AfterLoadTarvo();
}

void TMainForm::Stopping(const std::string& AName, std::function<void()> AStop) {
    FStarted.emplace_back(AName, std::move(AStop));
}

void TMainForm::StartThread(std::unique_ptr<TuRealTimeThread>& AField, const std::string& AName,
                            void (TMainForm::*ABody)(TuRealTimeThread*), uint32_t APeriod, int32_t APriority,
                            const std::string& ATrace) {
    AField = std::make_unique<TuRealTimeThread>(
        AName, [this, ABody](TuRealTimeThread* t) { (this->*ABody)(t); }, this, APeriod,
        static_cast<TTarvoThreadPriority>(APriority));
    TraceLog(ATrace, false);
    Stopping(AName, [&AField] { AField.reset(); });
}

void TMainForm::CreateTarvoPhase2() {
    try {
        videAllQueues(true);
        ProcessMessages();
        StartThread(FadeThreader, "FadeThreader", &TMainForm::ProcessFadeThread, 25, tpMedium,
                    "FadeThreader Created");
        SetPresetFadeWake(FadeThreader->Waker());
        Stopping("fade wake", [] { SetPresetFadeWake(nullptr); });
        // The queue threads of "video", "real time", "real time other" and
        // "read wave files" belong to the message queues.
        StartMessageQueueThreads();
        TraceLog("RealTimeQueueThreader Created", false);
        TraceLog("RealTimeOtherQueueThreader Created", false);
        TraceLog("ReadWaveFilesThreader Created", false);
        Stopping("queue threads", [] { StopMessageQueueThreads(); });
        // "QueueVideoThreader" idles until "video active" or the first video module starts it.
        ActivateVideo();
        Stopping("video job pool", [] { FreeVideoJobPool(); });
        if (!KioskPolicy.ModeNoLearn.IsOn())
            StartThread(RemoteUpdateThreader, "RemoteUpdateThreader", &TMainForm::ProcessRemoteUpdateThread,
                        25, tpSlow, "RemoteUpdateThreader Created");
        if (RemoteUpdateThreader) FRemoteWake = RemoteUpdateThreader->Waker();
        const uint32_t speed = uint32_t(std::max<int32_t>(1, NetworkPolicy.NetworkThreadSpeed));
        StartThread(NetworkUpdateThread, "NetworkUpdateThread", &TMainForm::ProcessNetworkUpdateThread,
                    NetworkPolicy.NetworkActive.IsOn() ? speed : speed + 10000, tpMedium,
                    "NetworkUpdateThread created");
        if (!KioskPolicy.ModeNoLight.IsOn())
            StartThread(DMXUpdateThread, "DMXUpdateThread", &TMainForm::ProcessDMXUpdateThread, 50,
                        tpRealTime, "DMXUpdateThread created");
        if (DMXUpdateThread) FDMXWake = DMXUpdateThread->Waker();
        PresetThreader = std::make_unique<TPresetThreader>();
        SetMainPresetThreader(PresetThreader.get());
        TraceLog("presetThread created", false);
        Stopping("PresetThreader", [this] {
            TraceLog("free PresetThreader", false);
            SetMainPresetThreader(nullptr);
            PresetThreader.reset();
            TraceLog("free PresetThreader ok", false);
        });
        if (!KioskPolicy.ModeNoOSC.IsOn())
            StartThread(OSCSendThread, "OSCSendThread", &TMainForm::ProcessOSCSendThread, 500, tpRealTime,
                        "OSCSendThread created");
        CreateModeNoAudioThreader();
        Form().OnResize = [this](TForm*) { FormResize(); };
        TraceLog("resize handle OK", false);
        TraceLog("clear MainForm caption", false);
        SetMainFormCaption("");
    } catch (const std::exception& E) {
        TraceExceptionProc("TMainForm.CreateTarvoPhase2", E);
    }
}

void TMainForm::AuthorizeAudioAndVideo() {
    TraceLog("start AuthorizeAudioAndVideo", false);
    // Linux asks no permission for microphones and cameras.
    TraceLog("media access: no permission request on this system", false);
    Authorized = true;
    TraceLog("end AuthorizeAudioAndVideo", false);
}

void TMainForm::LoadTarvo(bool AFindDevices) {
    progresspc(10);
    progress(Translate("trace_load_devices"), true, 3000, 104);
    TraceLog("trace_load_devices", false);
    progresspc(20);
    // The default devices and the binds come before the devices themselves.
    std::vector<std::string> before, after;
    for (const std::string& name : TarvoStateLoadOrder())
        (TarvoStateReadBeforeSetup(name) ? before : after).push_back(name);
    Step("TMainForm.LoadTarvo state", [&] {
        if (AFindDevices)
            LoadStartDevicesState([&] { LoadTarvoState(before); });
        else
            LoadTarvoState(before);
    });
    progress(Translate("trace_loading_tarvo"), true, 3000, 104);
    videAllQueues(true);
    TuSetup_Panel* setup = SetupPanel();
    if (setup) {
        Step("TMainForm.LoadTarvo devices", [&] {
            if (!KioskPolicy.ModeNoPlugin.IsOn()) setup->SetPluginWrapperFileName();
            // Libraries still probing the sound system are adopted once they
            // are made: the window shows without waiting for them.
            if (AFindDevices && (FPreloadToCome || setup->PreloadPending()))
                setup->DeferDevices();
            else if (AFindDevices)
                setup->FindDevices();
        });
        for (int i = 0; i < 2; ++i) {
            videAllQueues(true);
            ProcessMessages();
        }
    }
    Step("TMainForm.LoadTarvo setup", [&] { LoadSetup(); });
    if (setup) {
        // The audio device reads its own state and starts on the deferred
        // change this queues.
        Step("TMainForm.LoadTarvo audio device", [&] { setup->LoadAudioDeviceOnly(); });
        // The setup switches to the no-audio mode when no audio device loads.
        CreateModeNoAudioThreader();
    }
    progresspc(30);
    videAllQueues(true);
    progress("setup loaded", true, 3000, 104);
    ProcessMessages();
    progresspc(40);
    TraceLog("load setup done", false);
    progresspc(50);
    AllowedPeersSetting = ReadSetupString("udp allowed peers");
    ApplyListenAddressSetting(ReadSetupString("listen address"));
    FUDPServersStarted = true;
    Step("TMainForm.LoadTarvo network", [&] { UpdateUDPServers(); });
    Step("TMainForm.LoadTarvo remote socket", [&] { ReCreateRemoteSocket(); });
    Step("TMainForm.LoadTarvo light", [&] { ActivateLight(); });
    Step("TMainForm.LoadTarvo state", [&] { LoadTarvoState(after); });
    // The first workspace: the user starts with one empty rack.
    Step("TMainForm.LoadTarvo workspace", [&] {
        if (mainWorkspace() && mainWorkspace()->Racks().empty()) CreateWkpVide();
    });
    progress(Translate("trace_loading_done"), true, 3000, 104);
    TraceLog("load panels done", false);
    progresspc(100);
}

TuWorkspace_panel* TMainForm::mainWorkspace() const {
    return WorkspaceList ? WorkspaceList->mainWorkspace : nullptr;
}

void TMainForm::CreateWkpVide() {
    if (TuWorkspace_panel* w = mainWorkspace()) w->AddRack();
}

void TMainForm::LoadTarvoState(const std::vector<std::string>& ANames) {
    const std::string file = SetupPolicy.SaveTarvoFileName;
    if (file.empty()) return;
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(file, true);
    if (!ini) return;
    // A missing file reads as empty: every section keeps its defaults.
    for (const std::string& name : ANames) {
        auto it = StateSections.find(name);
        if (it != StateSections.end() && it->second)
            Step(("TMainForm.LoadTarvo " + name).c_str(), [&] { it->second->LoadSection(*ini, name); });
    }
    FinalLoadData(ini, true);
}

void TMainForm::SaveTarvo() {
    videAllQueues(false);
    if (!SetupPolicy.SetupOverride.IsOn()) Step("SaveTarvo1", [&] { SaveSetup(); });
    const std::string file = SetupPolicy.SaveTarvoFileName;
    if (file.empty()) return;
    std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(file, true);
    if (!ini) {
        ClearLoadingFlag();
        return;
    }
    for (const std::string& name : TarvoStateSaveOrder()) {
        auto it = StateSections.find(name);
        if (it != StateSections.end() && it->second)
            Step(("TMainForm.SaveTarvo " + name).c_str(), [&] { it->second->SaveSection(*ini, name); });
    }
    FinalSaveData(std::move(ini), "TARVO-GLOBAL", true);
    if (QuantizePanel) QuantizePanel->ShowMessage(Translate("trace_save_settings_done"), true, 3000, 104);
    videAllQueues(false);
}

void TMainForm::AfterLoadTarvo() {
    try {
        videAllQueues(true);
        ProcessMessages();
        MessagesTimer = std::make_unique<TUiTimer>();
        MessagesTimer->SetInterval(
            static_cast<int32_t>(std::max<uint32_t>(1, TarvoSettings.RefreshSpeedMsInt)));
        MessagesTimer->OnTimer = [this](TUiTimer*) { MessagesTimerTimer(); };
        MessagesTimer->SetEnabled(true);
        TimerTimeControl = std::make_unique<TUiTimer>();
        TimerTimeControl->SetInterval(1000);
        TimerTimeControl->OnTimer = [this](TUiTimer*) { TimerTimeControlTimer(); };
        TimerTimeControl->SetEnabled(true);
        // A slowed pump comes back at the wake, at once, and at the user's input.
        FPumpWake = std::make_unique<TUiReadWatch>(MainPumpWakeFd());
        FPumpWake->OnReadable = [this](TUiReadWatch*) {
            const bool slowed = FPumpSlowed;
            PumpAtFullRate();
            // Not inside a pump that waits in a nested loop (a dialog of a message).
            if (slowed && MessagesTimer && !FInPump) MessagesTimerTimer();
        };
        UiApplication::SetUserInputHook([this] {
            if (FPumpSlowed)
                PumpAtFullRate();
            else
                FIdlePumps = 0;
        });
        Stopping("MessagesTimer", [this] {
            UiApplication::SetUserInputHook(nullptr);
            FPumpWake.reset();
            DisarmMainPumpWake();
            FPumpSlowed = false;
            MessagesTimer.reset();
        });
        TraceLog("start NotifyTarvoLoaded", false);
        if (TuSetup_Panel* setup = SetupPanel()) setup->NotifyTarvoLoaded();
        TraceLog("end NotifyTarvoLoaded", false);
        videAllQueues(true);
        // Devices whose thread ended meanwhile come now; the others when its
        // message arrives (one that arrived before this was not acted on).
        FStartupLoaded = true;
        if (TuSetup_Panel* setup = SetupPanel(); setup && !FPreloadToCome && !setup->PreloadPending())
            AdoptDeferredDevices();
        UiApplication::RunAfterFirstIdle(RemoveTempsOfInterruptedSaves);
        UiApplication::RunAfterFirstIdle(KeepBundleListing);
        if (const auto& make = MainFormPanelFactories().InternetWorker) {
            FInternetWorker = make();
            Stopping("internet worker", [this] { FInternetWorker.reset(); });
        }
        TraceLog("AfterLoadTarvo done", false);
    } catch (const std::exception& E) {
        TraceExceptionProc("TMainForm.AfterLoadTarvo", E);
    }
}

bool TMainForm::DevicesPending() const {
    const TuSetup_Panel* setup = SetupPanel();
    return setup && setup->DevicesDeferred();
}

void TMainForm::StartDevicePreload() {
    if (!FPreloadToCome) return;
    FPreloadToCome = false;
    TuSetup_Panel* setup = SetupPanel();
    if (!setup) return;
    setup->PreloadDeviceLibraries([this] {
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(this, this, MakeCallBack<&TMainForm::CallBack>(this), MsgDevicesPreloaded, 0, 0,
                            0);
    });
    // Nothing to map: the devices are made here.
    if (!setup->PreloadPending()) AdoptDeferredDevices();
}

void TMainForm::AdoptDeferredDevices() {
    TuSetup_Panel* setup = SetupPanel();
    if (!setup || !setup->DevicesDeferred() || !FStartupLoaded || FCleaned || TarvoSettings.Quiting.IsOn())
        return;
    TraceLog("start adopting the devices", false);
    Step("TMainForm.AdoptDeferredDevices devices", [&] { setup->AdoptDeferredDevices(); });
    Step("TMainForm.AdoptDeferredDevices audio device", [&] { setup->LoadAudioDeviceOnly(); });
    CreateModeNoAudioThreader();
    setup->NotifyTarvoLoaded();
    TraceLog("devices adopted", false);
    // Devices adopted after the "ready" message end the start.
    if (TarvoSettings.StartupLoadingDone.IsOn()) QueueOnMainThread(GiveBackFreedHeapMemory);
}

void TMainForm::CleanTarvo() {
    if (FCleaned) return;
    FCleaned = true;
    TraceLog("start CleanTarvo", false);
    TarvoSettings.Quiting = LongBoolTrue;
    RemoveMainFormCommandHost();
    // The devices drive the engine: they stop before anything they call goes.
    Step("CleanTarvo devices", [&] { DestroyDevices(); });
    // No block may run the form's step once it starts to go.
    Step("CleanTarvo engine step", [&] {
        if (FEngineStep && EngineBlockStep() == static_cast<TuEngineBlockStep*>(FEngineStep.get()))
            SetEngineBlockStep(nullptr);
    });
    if (!KioskPolicy.ModeNoAudio.IsOn())
        FreeTraced("stop prelisten", [&] {
            if (WavePool) WavePool->StopPrelisten();
        });
    Step("CleanTarvo remote socket", [&] { RemoteSocket.reset(); });
    TraceLog("DestroyAllUDPServers", false);
    Step("CleanTarvo UDP servers", [&] { DestroyAllUDPServers(); });
    Step("CleanTarvo light sockets", [&] {
        if (ArtNetDMXManager) ArtNetDMXManager->DestroyUDPServers();
    });
    TraceLog("DestroyAllUDPServers ok", false);
    // No block runs any more: the racks and their threads go. The views go
    // first: they were made on the workspaces and leave them as they go.
    // The light thread reads the workspaces' pixel mappers, and the queue
    // threads deliver to the workspaces and their modules (a workspace's
    // object list is rebuilt there): they stop before the workspaces go.
    for (const char* early : {"DMXUpdateThread", "queue threads"})
        if (auto it = std::find_if(FStarted.begin(), FStarted.end(),
                                   [early](const auto& AStarted) { return AStarted.first == early; });
            it != FStarted.end()) {
            auto [name, stop] = std::move(*it);
            FStarted.erase(it);
            FreeTraced(name, stop);
        }
    // What waits in the queues is never delivered now: dropped at once, it is
    // not searched again for every control that goes (a huge workspace's
    // load leaves the queues full, and each search reads them whole).
    Step("CleanTarvo pending messages", [] {
        for (int32_t i = 0; i < MessagesQueueCount; ++i)
            if (TuMessagesHandler* h = MessagesHandler(static_cast<TMessagesQueueType>(i))) h->ClearPostedMsg();
    });
    Step("CleanTarvo workspaces", [&] {
        WorkspaceViews[0].reset();
        WorkspaceViews[1].reset();
        if (MasterSynchro) MasterSynchro->WorkspaceList = nullptr;
        WorkspaceList.reset();
    });
    // No patch holds a device channel any more.
    Step("CleanTarvo device channels", [&] { FreeDeviceChannels(); });
    while (!FStarted.empty()) {
        auto [name, stop] = std::move(FStarted.back());
        FStarted.pop_back();
        FreeTraced(name, stop);
    }
    Step("CleanTarvo window hooks", [&] { UnhookWindow(); });
    Step("CleanTarvo panels", [&] {
        auto panel = [this](const char* AField) { return [this, AField] { Panels.erase(AField); }; };
        FreeTraced("NetworkManager", [&] { NetworkManager.reset(); });
        FreeTraced("SplitterPatch", panel("SplitterPatch"));
        FreeTraced("SettingsPanel", [&] {
            std::erase(SettingsPanels, MainSettingsPanel.get());
            MainSettingsPanel.reset();
        });
        FreeTraced("TemplatesPanel", panel("TemplatesPanel"));
        FreeTraced("HintManager", [&] { FreeHintManager(); });
        FreeTraced("PlayListPanel", panel("PlayListPanel"));
        FreeTraced("ContextualMenu", panel("ContextualMenu"));
        FreeTraced("BrowserPanel", panel("BrowserPanel"));
        FreeTraced("TracePanel", panel("TracePanel"));
        FreeTraced("TrashPanel", panel("TrashPanel"));
        FreeTraced("StartPanel", panel("StartPanel"));
        FreeTraced("MasterPanel", [&] { MasterPanel.reset(); });
        FreeTraced("GlobalSynchr", panel("MasterSynchro"));
        FreeTraced("RemotePanel", [&] { RemotePanel.reset(); });
        FreeTraced("MenuLeft", panel("MenuLeft"));
        FreeTraced("TopHeader", panel("TopHeader"));
        FreeTraced("PatchMainPanel", [&] { PatchMainPanel.reset(); });
        FreeTraced("ImagePool", [&] { FreeImagePool(); });
        FreeTraced("PanelForInvisibleObject", [&] { FreeInvisiblePanels(); });
        FreeTraced("WavePool", [&] { WavePool.reset(); });
        FreeTraced("ColorChooser", [&] {
            ColorChooserFull.reset();
            ColorChooserSmall.reset();
        });
        FreeTraced("ProgressForm", [&] { ProgressForm.reset(); });
        if (!KioskPolicy.ModeNoAudio.IsOn()) FreeTraced("ConvolverPanel", panel("ConvolverPanel"));
        if (!KioskPolicy.ModeNoRecordAudio.IsOn())
            FreeTraced("DirectToDiskPanel", [&] { DirectToDiskPanel.reset(); });
        FreeTraced("ToolBoxPanel", panel("ToolBoxPanel"));
        if (!KioskPolicy.ModeNoBind.IsOn()) FreeTraced("BindsPanel", [&] { BindsPanel.reset(); });
        if (!KioskPolicy.ModeNoDevice.IsOn()) FreeTraced("DevicesPanel", [&] { DevicesPanel.reset(); });
        FreeTraced("FramePoolNew", [&] { FreeFramePool(); });
        FreeTraced("TuSetupPanel", [&] {
            TuSetup_Panel* setup = std::exchange(SetupPanelOwned, nullptr);
            if (setup) setup->OnRefreshSpeedMs = nullptr;
            SetupPanelHost() = TSetupPanelHost{};
            if (setup && setup->Owner() == this) setup->Free();
        });
        FreeTraced("ArtNetDmxManager", [&] { ArtNetDMXManager.reset(); });
        FreeTraced("QuantizePanel", [&] { QuantizePanel.reset(); });
        FreeTraced("SettingsPanelsStandAlone", [&] { SettingsPanels.clear(); });
        // Whatever a later panel added.
        Panels.clear();
        DirectToDiskPanel.reset();
        BindsPanel.reset();
        DevicesPanel.reset();
    });
    Step("CleanTarvo window services", [&] { ReleaseWindowServices(); });
    TraceLog("CleanTarvo ok", false);
}

void TMainForm::CreateDeviceChannels() {
    if (AudioDeviceChannels()) return;
    // The first frame shows no channel: they are made with the first audio
    // device module or just after the first idle moment, whichever comes first.
    FOwnsDeviceChannels = true;
    PromiseAudioDeviceChannels(true);
    UiApplication::RunAfterFirstIdle([] { AudioDeviceChannelsForModules(); });
}

void TMainForm::FreeDeviceChannels() {
    if (!std::exchange(FOwnsDeviceChannels, false)) return;
    TLockedScope lock(Lockers.MainAudioLock);
    FreeAudioDeviceChannels();
}

void TMainForm::FreeTraced(const std::string& AName, const std::function<void()>& AFree) {
    TraceLog("free " + AName, false);
    Step(("CleanTarvo " + AName).c_str(), AFree);
    TraceLog("free " + AName + " ok", false);
}

void TMainForm::DestroyDevices() {
    TuSetup_Panel* setup = SetupPanel();
    if (!setup) return;
    TraceLog("destroy setup devices", false);
    setup->DestroyDevices();
    TraceLog("destroy setup devices ok", false);
}

bool TMainForm::Quit(bool ADirectMode) {
    Form().Activate();
    if (TarvoSettings.LoadingOrSaving) return false;
    if (!ADirectMode && !AskBeforeQuit()) return false;
    // The setup is written once the window is hidden: it keeps the place seen.
    if (Form().Visible() && !FFullScreen && !Form().FullScreen())
        FPlaceAtQuit = std::array<int32_t, 4>{Form().ClientWidth(), Form().ClientHeight(), Form().Left(), Form().Top()};
    Form().Hide();
    TarvoSettings.ReadyToPlay = false;
    ModeNoAudioThreader.reset();
    OnOff.Value = 0;
    MainOff();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    TarvoSettings.Quiting = LongBoolTrue;
    if (MessagesTimer) MessagesTimer->SetEnabled(false);
    if (TimerTimeControl) TimerTimeControl->SetEnabled(false);
    if (!ADirectMode && !SetupPolicy.SetupOverride.IsOn() && ExpertPolicy.SaveSetupOnQuit.IsOn() &&
        !CommandLine.dontSaveSetupOnQuitCommandLine.IsOn())
        SaveTarvo();
    else if (TarvoSettings.ForceSaveAudioSettings.IsOn())
        if (TuSetup_Panel* setup = SetupPanel()) setup->SaveAudioDeviceOnly();
    CleanOnQuit();
    TraceLog("terminate application", true);
    DestroyAllUDPServers();
    if (UiApplication::Exists()) UiApplication::Quit(0);
    return true;
}

void TMainForm::doOnClose(TCloseAction& Action) {
    Action = TCloseAction::caNone;
    Quit(false);
}

void TMainForm::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    try {
        switch (Msg) {
        case MsgIdleClock: {
            const double now = TarvoSettings.TickCountMs;
            TmpDoubleValue = std::abs(now - TarvoSettings.IDLEClockCount);
            if (TmpDoubleValue != 0) {
                TarvoSettings.IDLEClockCountMoyen =
                    0.8 * TarvoSettings.IDLEClockCountMoyen + 0.2 * TmpDoubleValue;
                TraceToPanel(
                    "clock=" + std::to_string(int64_t(std::nearbyint(TarvoSettings.IDLEClockCountMoyen))) +
                        " ms",
                    false, tmTraceOnly);
                TarvoSettings.IDLEClockCount = now;
            }
            return;
        }
        case MsgDevicesPreloaded:
            AdoptDeferredDevices();
            return;
        case MsgReady:
            TarvoSettings.StartupLoadingDoneTime = GetElapsedMs();
            TarvoSettings.ReadyToPlay = true;
            TarvoSettings.StartupLoadingDone = true;
            TraceLog("ready", false);
            // The MIDI device came after the devices were loaded: its ports get their devices now.
            if (TuSetup_Panel* setup = SetupPanel()) setup->MIDIPortsChanged();
            // The splash of the start closes by itself once loading is done.
            if (ProgressForm && ProgressForm->GetVisible()) ProgressForm->setText("");
            // The start is over: what it freed in each thread's heap (its
            // temporary texts, tables and file reads) goes back to the
            // system. Devices adopted later do the same then.
            if (!DevicesPending()) QueueOnMainThread(GiveBackFreedHeapMemory);
            break;
        case MsgInternalCommand:
            // WParam is a slot of the internal-message ring, not a command id.
            RunPostedInternalMessage(WParam);
            return;
        case MsgKeyDown:
            ProcessKeyDownShortCut(int32_t(WParam), int32_t(LParam));
            break;
        case MsgKeyUp:
            ProcessKeyUpShortCut(int32_t(WParam), int32_t(LParam));
            break;
        case MsgControl:
            break;
        default:
            TuForm::CallBack(Sender, Msg, WParam, LParam);
            break;
        }
        if (Msg == MsgControl && WParam == idOnOffSwitch && Sender == OnOffSwitch && OnOffSwitch) {
            // A value set on the borrowable switch: the main audio follows it.
            if (OnOffSwitch->IsOn() != OnOff.IsOn()) {
                if (OnOffSwitch->IsOn())
                    MainOn();
                else
                    MainOff();
            }
            OnOffSwitch->SetValueNoCallBack(OnOff.IsOn() ? 1 : 0);
            return;
        }
        if (LParam == 0 && SayPanelNotAvailable(Sender, WParam)) return;
        if (WindowCommand(WParam, LParam)) return;
        if (LParam != 0) return;
        auto toggle = [](TuPanelIntf* p) {
            if (p) p->SetVisible(!p->GetVisible());
        };
        switch (WParam) {
        case 0xFF7:
            showStartPageProc();
            break;
        case 0xAFF2:
            SaveTarvo();
            SaveWorkspaces();
            break;
        case 0xAFF0:
            if (TuWorkspace_panel* w = currentWorkspace()) w->ClearAll(false, true);
            break;
        case 0xAFF1:
            OpenWorkspaceAsked();
            break;
        case 0xAFF3:
            if (TuWorkspace_panel* w = currentWorkspace(); w && WorkspaceFiles) WorkspaceFiles->SaveAs(*w);
            break;
        case 0xAFF4:
            if (TuWorkspace_panel* w = currentWorkspace()) w->Reload();
            break;
        case 0xFF18:
            // The design view's hiding (before the start page) forbids the
            // browser; asking for it allows it again, from any view.
            if (TuPanelIntf* p = PanelNamed("BrowserPanel")) {
                const bool show = !p->GetVisible();
                if (show) p->SetCanShow(true);
                p->SetVisible(show);
            }
            break;
        case 0xFF22:
            ToggleInspector();
            break;
        case 0xFFA:
            ToggleInspectorConsole();
            break;
        case 0xFF19:
            if (!KioskPolicy.ModeNoDevice.IsOn()) toggle(DevicesPanel.get());
            break;
        case 0xFF15:
        case 0xFF27:
            if (TuPanelIntf* p = PanelNamed("ToolBoxPanel"))
                p->SetVisible(WParam == 0xFF27 || !p->GetVisible());
            break;
        case CmdMainSwitch:
            if (OnOff.Value.load() == 0)
                MainOff();
            else
                MainOn();
            break;
        case CmdCpuOverload:
            if (QuantizePanel) QuantizePanel->ShowCpuOverload();
            break;
        case CmdHideQuantize:
            if (QuantizePanel) QuantizePanel->HideQuantize();
            break;
        case 0xFABD089:
            // On, a control touched starts recording its moves; off ends every
            // automation recording.
            if (KioskPolicy.ModeNoRecAutomation.IsOn() || !RecAutomationSwitch) break;
            TarvoSettings.IsRecording = RecAutomationSwitch->IsOn();
            if (!RecAutomationSwitch->IsOn() && RemotePanel) RemotePanel->StopRecord();
            break;
        case CmdDeferredQuit:
            if (TuMessagesHandler* h = MessagesHandler(qtAsync))
                h->uPostMessage(this, this, MakeCallBack<&TMainForm::CallBack>(this), MsgControl, CmdQuit, 0,
                                0);
            break;
        case CmdQuit:
            Quit(false);
            break;
        case idUpdateAllControlLocationLists:
            UpdateAllControlLocationLists();
            break;
        default:
            break;
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "TMainForm.CallBack", E);
    }
}

} // namespace tarvo
