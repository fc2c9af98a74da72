#pragma once
// TMainForm: the application window and the owner of every application-wide
// panel, worker thread and UDP listener. Its creation is the start-up of the
// running program (FormCreate, CreateTarvo, CreateTarvoPhase2, LoadTarvo,
// AfterLoadTarvo); its per-block step (Process) is the engine step every
// driver runs; its 10 ms pump drains the main-thread queues and, while no
// audio device runs, drives the engine itself; its UDP servers route every
// datagram by the local port it arrived on.
//
// Threads:
//   - main thread: creation, CleanTarvo, the pump, CallBack, MainOn/MainOff,
//     the queue operations, the UDP server rebuild.
//   - the thread that drives the engine, under MainAudioLock: Process and the
//     MIDI-learn steps (real-time safe as far as the panels it calls are).
//   - each worker thread: its own body; the UDP listener threads:
//     IdUDPServerUDPRead and ServerExceptionHandler.
//   - any thread: progress and its relatives (posted to the main thread,
//     never waited for).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/form/uForm.h"
#include "app/mainform/uMainFormPanels.h"
#include "app/mainform/uMainFormState.h"
#include "app/mainform/uUdpPeerFilter.h"
#include "core/base/uShared.h"
#include "engine/devices/uEngineBlockStep.h"

namespace tarvo {

class TuRealTimeThread;
class TuRemote_Socket;
class TuSetup_Panel;
class TuNoAudioClock;
class TUiTimer;
class TUiReadWatch;
class TUdpServer;
class TuFramePoolNew;
class TuWorkspaceList;
class TuWorkspace_panel;
class TuPlayListPanel;
class TuImagePool;
class TuTracePanel;
class TuHintManager;
class TuPanel;
class TuPatch;
class TuControlBase;
class TuFader;
class TuSwitch;
class TuButton;
class TuColumnSeparator;
class TuTop_Header_Panel;
class TuMenuLeftPanel;
class TuMemIniFile;
class TuSynchroPanel;
class TPresetThreader;
struct TMainCommand;

// The main form's command ids (WParam of MsgControl) and message ids.
inline constexpr intptr_t MsgKeyDown = 0xFAB006;
inline constexpr intptr_t MsgKeyUp = 0xFAB007;
inline constexpr intptr_t MsgIdleClock = 0xFAB693;
inline constexpr intptr_t MsgInternalCommand = 0xFAB698;
inline constexpr intptr_t MsgReady = 0xFAB6A1;
// The device libraries' preloading thread has ended (posted from it).
inline constexpr intptr_t MsgDevicesPreloaded = 0xFAB6A2;
inline constexpr intptr_t CmdMainSwitch = 0xAFF10;
inline constexpr intptr_t CmdCpuOverload = 0xFABD002;
inline constexpr intptr_t CmdHideQuantize = 0xFABD003;
inline constexpr intptr_t CmdDeferredQuit = 0xFFFF7;
inline constexpr intptr_t CmdQuit = 0xFABD018;
// The instance-network ports: datagrams arriving on them are its commands.
inline constexpr uint16_t SharePortFirst = 2004, SharePortLast = 2008;

// The main on/off switch as the engine sees it (value 1 on, 0 off) with what
// it shows. Until the standard switch exists the form keeps the value itself.
struct TMainSwitch {
    TShared<int32_t> Value{0};
    std::string Caption;     // "error" while the pump drives the engine without audio
    bool ShowBorder = false; // main thread
    int32_t Repaints = 0;    // main thread
    bool IsOn() const { return Value.load() == 1; }
};

// A letter or digit typed without Ctrl or Alt: a key of a typed word.
bool IsTypedWordKey(char32_t AKeyChar, TShiftState AShift);
// How soon after such a key a Space counts as the space of a typed word.
inline constexpr double TypedWordSpaceMs = 1000;

class TMainForm : public TuForm {
  public:
    // Runs the whole start-up (FormCreate). Main thread; one main form at a time.
    explicit TMainForm(TuComponent* AOwner = nullptr);
    // Runs CleanTarvo when it has not run.
    ~TMainForm() override;

    // ---- start-up ----
    void FormCreate();
    void CreateTarvo();
    void CreateTarvoPhase2();
    void AuthorizeAudioAndVideo();
    // Devices (found and loaded with AFindDevices; the audio device in its
    // slot then starts), the network listeners, the workspaces (the main one
    // gets an empty rack when it has none) and the application state.
    void LoadTarvo(bool AFindDevices);
    // The application-state file's sections of ANames (in their reading order).
    void LoadTarvoState(const std::vector<std::string>& ANames);
    // The setup file's section "SETUP": an override setup is read as it is;
    // otherwise the setup file with the additional setup over it, when its
    // version is compatible and its save version at least 117; an older or
    // foreign one is refused with "error_setup_not_compatible" and the setup
    // keeps its defaults. False when refused; the message names the file.
    bool LoadSetup();
    // The setup file rewritten with its section "SETUP" (not while an
    // override setup is in force). A file refused at loading is never
    // written over: it is kept beside ("<name>.not-compatible") first.
    void SaveSetup();
    // Writes the application-state file, its sections in their writing order.
    void SaveTarvo();
    // An empty rack added to the main workspace.
    void CreateWkpVide();
    TuWorkspace_panel* mainWorkspace() const;
    void AfterLoadTarvo();
    // The devices the start left to their preloading thread, once it has
    // ended: found, given their setup sections and the audio one started, and
    // told that the program has loaded, as the start would have done.
    // Nothing once the form cleans up or when none are waiting.
    void AdoptDeferredDevices();
    // Starts mapping the device libraries on their thread.
    void StartDevicePreload();
    // The start went on without the devices and they are not adopted yet.
    bool DevicesPending() const;
    void ProcessLanguage();
    // Stops every timer and thread this form started (in the reverse order of
    // their creation), the engine step and the UDP servers, and frees the
    // panels. Each step is traced; a failed step does not stop the others.
    void CleanTarvo();
    // Stops and frees the device libraries (their threads end here).
    void DestroyDevices();
    // The engine's audio device channels, promised with the master section
    // (when nobody made them before), made when the first audio device module
    // or the first idle moment comes, and freed once no block and no patch uses them.
    void CreateDeviceChannels();
    void FreeDeviceChannels();

    // ---- the first workspace, workspace files and quitting (fMainWorkspaces.cpp) ----
    // Deployment: any deployed workspace switches kiosk mode on; exactly one
    // is opened (read-only when the kiosk says so) and the start page goes;
    // with the kiosk hiding the main switch the engine is switched on. Shift
    // held skips it all. True when the one workspace was opened.
    bool ProcessUniqueDeploy();
    // The internet worker the browser installs (MainFormPanelFactories), while it runs.
    std::shared_ptr<void> FInternetWorker;
    // Opens the workspace file named on the command line. The name is data:
    // only an existing regular "*.wkp" file is opened; anything else is
    // refused with a trace saying why.
    void OpenFileCommandLine(const std::string& AFileName);
    // Opens a workspace file into the current workspace. Without AForce,
    // nothing (false) while a file loads or saves.
    bool OpenWorkSpace(const std::string& AFileName, bool AClearFileName, bool AAddToRecent, bool AForce);
    // The open dialog, then the workspace chosen in it laid out and, from the
    // start page, shown in the page's place as one opened from the recent
    // list is.
    bool OpenWorkspaceAsked();
    // (Re)builds the start page over the whole window and shows it.
    void showStartPageProc();
    // Saves the main workspace, then (unless there is one workspace only and
    // only when the first save succeeded) the additional one, each when not
    // empty. False when a save failed or was cancelled.
    bool SaveWorkspaces();
    // The first workspace (main, then additional) that has racks and changed.
    TuWorkspace_panel* WorkspaceNeedingAttention() const;
    // Shift held now (or forced).
    static bool ShiftHeld();
    // Quitting with a changed workspace: in kiosk mode with the save hidden,
    // only whether to quit; otherwise whether to save it first (yes, no,
    // cancel). False when the user cancels or a save fails.
    bool AskBeforeQuit();
    // The lines of what is not saved, each after a line break, for the quit question.
    std::string UnsavedList() const;
    // Ended without quitting: offers to save the state and a changed workspace
    // (keeps it as a recovery instead when the stop was asked from outside).
    void AskCrashSave();
    // Writes every changed workspace to the recovery folder next to the setup,
    // leaving its own file untouched, and lists it first among the recent
    // workspaces so that the next start offers it. The files written.
    std::vector<std::string> SaveRecovery();
    // The recovery folder ("Recovery" beside the setup file), and whether a
    // file lies in it.
    static std::string RecoveryFolder();
    static bool IsRecoveryFile(const std::string& AFileName);
    // With "clean tarvo on quit": both workspaces and the devices panel emptied.
    void CleanOnQuit();

    // ---- per-block engine step ----
    // One block; true when the main switch was on and the transport steps ran.
    bool Process();
    // Switches the transport on while an audio device (or, in the no-audio
    // mode, the no-audio clock) drives the engine; otherwise opens the audio
    // setup, leaves the switch off and says why (not in kiosk mode nor while a
    // document loads or saves).
    void MainOn();
    bool AudioIsRunning() const;
    // "auto play at startup" or "-autoplay": MainOn once the audio device
    // has started (at once when it runs already).
    void AutoPlay();
    void MainOff();
    // Nothing until start-up loading is done.
    void ToggleMainOnOff();
    // A show-control command (main thread): 1 GO starts the transport when it
    // is off and moves the main workspace's grid to its next section and on,
    // 2 STOP and 3 RESUME switch that grid off and on (not under the kiosk's
    // "no grid"), 8 ALL_OFF stops the transport.
    void ShowControlCommand(int32_t ACommand);
    void SetBlocSize(int32_t ASize);
    void SetSamplerate(double ASamplerate);
    void ProcessLearnModeDevice();
    void ProcessLearnModeNoDevice();
    // Recomputes the refresh speed; in the no-audio mode starts the no-audio
    // clock unless it runs.
    void CreateModeNoAudioThreader();

    // ---- worker-thread bodies ----
    void ProcessFadeThread(TuRealTimeThread* AThread);
    void ProcessRemoteUpdateThread(TuRealTimeThread* AThread);
    void ProcessNetworkUpdateThread(TuRealTimeThread* AThread);
    void ProcessDMXUpdateThread(TuRealTimeThread* AThread);
    // Wake the remote-feedback and DMX workers at once (any thread).
    void WakeRemoteUpdate();
    void WakeDMXUpdate();
    void ProcessOSCSendThread(TuRealTimeThread* AThread);

    // ---- main-thread pump and queues ----
    void MessagesTimerTimer();
    void TimerTimeControlTimer();
    // The pump runs at the refresh rate while it has work and slows down once
    // it has found none for a second; a post to the main thread's queues, a
    // pointer read by another thread or the user's input bring it back at once.
    bool PumpSlowed() const { return FPumpSlowed; }
    void PumpAtFullRate();
    void ProcessMessagesQueues(bool AForce);
    void videAllQueues(bool AForce);
    void clearAllQueues();
    // Drops the pending messages of what the workspaces hold, before one opens.
    void clearWorkspaceQueues();

    // ---- progress (any thread; posted to the main thread, never waited for) ----
    void progress(const std::string& AText, bool AAutoOff = true, int32_t AOffTimeOut = 3000,
                  int32_t AColor = 0);
    void HideProgress();
    void progresspc(float APercent);
    void incProgresspc();

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // Switches the engine off, saves the application state (unless
    // ADirectMode, the setup says not to or "-dontsavesetup" was given) and
    // ends the event loop. False, and nothing done, while a file is being
    // loaded or saved.
    bool Quit(bool ADirectMode);
    // A stop asked from outside (a signal, the session ending): never waits
    // for a person. Changed workspaces go to the recovery folder, then the
    // quit goes on as the user's does, saving the state.
    bool QuitFromOutside();
    // APanel (the start page) sized to the whole client area.
    void FitToClientArea(TuPanelIntf& APanel);
    // Every AutoKeepSeconds with unsaved edits, a copy goes to the recovery
    // folder: a run ended by a crash or a kill is offered at the next start.
    void KeepUnsavedChanges();
    // Closing the main window quits.
    void doOnClose(TCloseAction& Action) override;

    // ---- UDP servers ----
    void ReCreateUDP(std::unique_ptr<TUdpServer>& AServer, uint16_t APort, int32_t ABuffSize);
    // A server that hands its datagrams to the form, not yet open.
    std::unique_ptr<TUdpServer> NewUDPServer(int32_t ABuffSize);
    // Tells the network a server opened (a datagram to every listener of its port).
    void AnnounceUDPServer(TUdpServer& AServer);
    void UpdateUDPServers();
    // The light engine follows the setup's light lines; the light master
    // shows while light is active (main thread).
    void ActivateLight();
    void DestroyAllUDPServers();
    void RecreateSharedServer();
    void DestroyUDPServer(std::unique_ptr<TUdpServer>& AServer);
    void IdUDPServerUDPRead(const uint8_t* AData, size_t ASize, const TUdpPeer& ASender, uint16_t ALocalPort);
    void ServerExceptionHandler(const std::string& AMessage, const TUdpPeer& APeer);
    // The OSC ports of the network settings: ";" or "," separated integers,
    // clamped to 0..65535; other entries skipped.
    static std::vector<uint16_t> ParseOSCPorts(const std::string& APorts);
    // Frees the remote socket and, unless kiosk mode forbids the internet,
    // opens a new one when the internet remote is active (main thread).
    void ReCreateRemoteSocket();

    // ---- main window: frame, tool bar, views (fMainWindow*.cpp) ----
    // The image pool with the tool-bar icons, and the control visuals.
    void CreateImagePool();
    // The video frame pool, installed as the main pool while the form holds it.
    void CreateFramePool();
    void CreateTopHeader();
    // The main workspace's preset list goes into the top header, beside the master synchro.
    void ShowWorkspacePresets();
    void CreateInvisiblePanels();
    void CreateMenuLeft();
    void CreatePatchMainPanel();
    void CreateColorChoosers();
    void CreateTracePanel();
    // The master synchro in the top header, installed as the program's musical clock.
    void CreateMasterSynchro();
    void CreateRecorderPanel();
    // The master section in the top header.
    void CreateMasterPanel();
    // The remote, binds, devices and direct-to-disk panels as the program's
    // panel set makes them (BuildProgram): each Make* is the shipped factory.
    std::unique_ptr<TuRemotePanelIntf> MakeRemotePanel();
    std::unique_ptr<TuBindsPanelIntf> MakeBindsPanel();
    std::unique_ptr<TuDevicesPanelIntf> MakeDevicesPanel();
    // Runs the start's load of the devices' state; the default audio devices
    // it would make are made after the first idle moment (or when first needed).
    void LoadStartDevicesState(const std::function<void()>& ALoad);
    std::unique_ptr<TuDirectToDiskPanelIntf> MakeDirectToDiskPanel();
    // Stores a key press or release for the remote panel and offers it there;
    // a key the tool-bar commands took only completes a key learn.
    void KeyToRemote(uint16_t AKey, char32_t AKeyChar, TShiftState AShift, bool AUp, bool ADispatched);
    // The playlist in a window of its own, opened by its switch in the master section.
    void CreatePlayListPanel();
    // (MakeDevicesPanel: the devices panel in a window of its own, opened from
    // the tool bar and its switch in the master section.)
    // Shows a patch (a rack's or a device) in the patch editor.
    void OpenPatchInEditor(TuPatch* APatch);
    // The editor closes when it shows APatch already; otherwise it opens on
    // it. True when the editor now shows the patch.
    bool TogglePatchInEditor(TuPatch* APatch);
    // The patch editor opens wire monitors over the main window.
    void InstallWireMonitors();
    void CreateHintManager();
    // The tool-bar commands AFrom to ATo (1-based rows of the command table).
    void CreateMainCommands(int32_t AFrom, int32_t ATo);
    void CreateWorkspaceViews();
    // The clean-up of the window: first its hooks into other layers go, then
    // its parts one by one in the clean-up's order, last the visual services.
    void UnhookWindow();
    void FreeHintManager();
    void FreeInvisiblePanels();
    void FreeImagePool();
    void FreeFramePool();
    void ReleaseWindowServices();
    // The main window's commands; true when WParam was one of them.
    bool WindowCommand(intptr_t WParam, intptr_t LParam);
    // A key code with its modifiers pressed as its tool-bar command; true when one took it.
    bool DispatchShortCut(int32_t AKey, TShiftState AShift);
    TuFader* Command(const std::string& AField) const;
    // When Sender is the menu command ACommandId and the panel it opens has
    // not been installed, says so on the info line and in the trace: true
    // then, and the command does nothing else.
    bool SayPanelNotAvailable(TuComponent* Sender, intptr_t ACommandId);

    // Workspaces.
    TuWorkspace_panel* currentWorkspace() const;
    TuWorkspace_panel* additionalWorkspace() const;
    // The views of the current workspace (never null once the window exists).
    TuWorkspaceViewsIntf* currentViews() const;
    // The current workspace's rack container, null when its views have none.
    TuControlBase* CurrentDesignContainer() const;
    void ToggleWorkspace();
    // Views.
    void ShowDesignPanel();
    void HideDesignPanel();
    void ShowIBPanel();
    void HideIBPanel();
    void ToggleShowIBPanel();
    void AutoShowIB();
    void ProcessHideAll();
    void ToggleShowMenu();
    void ShowMenu();
    void HideMenu();
    void ChangeSplitterAlign();
    void doChangeSplitterAlign();
    void ToggleFullScreen();
    void SetFullScreenOff();
    void ChangeMenuBorderFullScreen(bool AFullScreenOn);
    void FormResize();
    void SetMainFormCaption(const std::string& AFileName);
    void SetGlobalZoomScale(float Z);
    float GetGlobalZoomScale() const;
    void RepaintAll();
    void SendOnTop();
    void SendBackPanelToBack();
    void ResetCaptured(TuControlBase* Sender);
    // The full colour chooser for the control being designed, else for the
    // whole interface.
    void SetColorForm();
    // Window size from the setup ("window width at startup", "window height
    // at startup"), within the main screen, centred.
    void setDefaultSize();
    // The window's size and place into the setup's section, read back by
    // setDefaultSize at the next start (not while full screen).
    void SaveWindowPlace(TuMemIniFile& AIni);
    static constexpr const char* WindowLeftKey = "window left at startup";
    static constexpr const char* WindowTopKey = "window top at startup";
    bool StartPageVisible() const;
    // Keyboard.
    void MainKeyDown(uint16_t Key, char32_t KeyChar, TShiftState Shift);
    void CancelEsc() override;
    bool MoveKeyArrow(int32_t Adirection);
    // Settings inspectors: index 0 is the docked one.
    void ExecuteSettingsPanel(TuControlBase* ACtrl, const std::string& AActiveTab, bool AForceReedit,
                              bool AIgnorePin, bool AReset);
    TuSettingsPanelIntf* getSettingsPanelForControl(TuControlBase* AControl) const;
    bool SettingsPanelAlreadyExists(TuControlBase* ACtrl, bool AIncludeMainSettings) const;
    void CloseSettingsPanelsForControl(TuControlBase* ACtrl);
    void RepaintAllSettings();
    void ToggleShowSetup();
    // The setup panel's hooks into this window (fMainSetupPanel.cpp).
    void InstallSetupPanelHost();
    // Protect mode hides (AOn) or shows again the window's controls.
    void ApplyProtectMode(bool AOn);
    // The menu's captions and hints in the language just loaded.
    void RetranslateWindow();
    void HideSettings();
    // A stand-alone inspector joins or leaves the list (its own code calls these).
    void AddSettingsPanel(TuSettingsPanelIntf* APanel);
    void RemoveSettingsPanel(TuSettingsPanelIntf* APanel);

    std::unique_ptr<TuImagePool> ImagePool;
    TuTop_Header_Panel* TopHeader = nullptr; // owned by the back panel
    TuMenuLeftPanel* MenuLeft = nullptr;     // owned by the back panel
    TuPanel *PanelForInvisibleObjects = nullptr, *PanelForInvisibleModules = nullptr;
    TuColumnSeparator* ColSeparator1 = nullptr;
    TuTracePanel* TracePanel = nullptr;
    TuSynchroPanel* MasterSynchro = nullptr; // owned by the top header
    TuPlayListPanel* PlayList = nullptr;     // owned by the back panel
    TuHintManager* HintManager = nullptr;
    // The tool-bar commands by field name (owned by the left menu).
    std::map<std::string, TuFader*> Commands;
    TuSwitch *ShowIB = nullptr, *LearnSwitch = nullptr, *LockSwitch = nullptr, *RecAutomationSwitch = nullptr,
             *HelpModeSwitch = nullptr;
    // The main switch as a control that modules borrow (it never shows): a
    // value set on it switches the main audio; each pump tick it follows OnOff.
    TuSwitch* OnOffSwitch = nullptr;
    static constexpr intptr_t idOnOffSwitch = 0xAFF10F;
    std::unique_ptr<TuPatchEditorIntf> PatchMainPanel;
    std::unique_ptr<TuColorChooserIntf> ColorChooserFull, ColorChooserSmall;
    std::unique_ptr<TuWorkspaceViewsIntf> WorkspaceViews[2];
    std::vector<TuSettingsPanelIntf*> SettingsPanels;
    bool FFullScreen = false;
    int32_t PatchMainPanelVisibleState = 0;
    void* LastEditedPatch = nullptr;
    TuControlBase *LatestClickedControlForResetZoom = nullptr, *LatestClickedControlForEditSettings = nullptr,
                  *LatestClickedControlForEditDesign = nullptr;

    // ---- fields ----
    std::unique_ptr<TUiTimer> MessagesTimer;
    // Once a second: the current workspace's time control.
    std::unique_ptr<TUiTimer> TimerTimeControl;
    TMainSwitch OnOff;
    bool Authorized = false;
    double TmpDoubleValue = 0;
    int64_t maxWorkCount = 0;
    int32_t ProgressCpt = 0;
    // The info line's last text, and the sound device's notice kept shown (main thread).
    std::string FLastProgressText, FDeviceNotice;

    std::unique_ptr<TuNetworkManagerIntf> NetworkManager;
    std::unique_ptr<TuRemote_Socket> RemoteSocket;
    std::unique_ptr<TuSettingsPanelIntf> MainSettingsPanel;
    std::unique_ptr<TuArtNetDMXManagerIntf> ArtNetDMXManager;
    std::unique_ptr<TuMasterPanelIntf> MasterPanel;
    std::unique_ptr<TuRemotePanelIntf> RemotePanel;
    std::unique_ptr<TuDevicesPanelIntf> DevicesPanel;           // null with ModeNoDevice
    std::unique_ptr<TuBindsPanelIntf> BindsPanel;               // null with ModeNoBind
    std::unique_ptr<TuDirectToDiskPanelIntf> DirectToDiskPanel; // null with ModeNoRecordAudio
    std::unique_ptr<TuInfoMessagePanelIntf> QuantizePanel;
    std::unique_ptr<TuProgressFormIntf> ProgressForm;
    std::unique_ptr<TuWavePoolIntf> WavePool;
    // The panels the form only creates, shows and hides, by field name.
    std::map<std::string, std::unique_ptr<TuPanelIntf>> Panels;
    TuPanelIntf* PanelNamed(const std::string& AField) const;
    TuSetup_Panel* SetupPanelOwned = nullptr; // the setup panel, owned by the form
    std::unique_ptr<TuFramePoolNew> FramePoolNew;
    // The two workspaces; every block runs their racks.
    std::unique_ptr<TuWorkspaceList> WorkspaceList;
    // The keepers of the application-state sections, by section name.
    std::map<std::string, std::unique_ptr<TuStateSectionIntf>> StateSections;
    // The keeper of the setup file's section "SETUP".
    std::unique_ptr<TuStateSectionIntf> SetupSection;
    // The workspaces as documents.
    std::unique_ptr<TuWorkspaceFilesIntf> WorkspaceFiles;

    std::unique_ptr<TuRealTimeThread> FadeThreader, RemoteUpdateThreader, NetworkUpdateThread,
        DMXUpdateThread, OSCSendThread;
    // Set once when the workers start, before anyone may call them; they stay
    // safe to call after their thread is gone.
    std::function<void()> FRemoteWake, FDMXWake;
    // The process's preset thread (grid activations recall on it).
    std::unique_ptr<TPresetThreader> PresetThreader;
    std::unique_ptr<TuNoAudioClock> ModeNoAudioThreader;

    std::unique_ptr<TUdpServer> SharedServer;
    std::vector<std::unique_ptr<TUdpServer>> OSCServers;
    std::atomic<bool> FRecreatingOSCServers{false};
    // The start-up builds the UDP servers once, after the setup is read; the
    // setup's network lines read before that only set the settings.
    bool FUDPServersStarted = false;
    std::atomic<bool> OSCSendThreadError{false};
    // Datagrams dropped because their sender is not an allowed peer.
    std::atomic<uint64_t> DroppedDatagrams{0};
    TUdpPeerFilter AllowedPeers; // written under LockOSCSendThread
    // The allowed senders as the setup gives them ("udp allowed peers"):
    // networks "a.b.c.d/len" or "a.b.c.d/mask"; empty: loopback and the
    // networks of this computer's addresses.
    std::string AllowedPeersSetting;

  private:
    class TEngineStep;
    // The control whose remote assignments a state section holds (a
    // tool-bar command or a master-synchro control); empty for the others.
    std::function<TuControlBase*()> StateSectionControl(const std::string& ASection);
    void StartThread(std::unique_ptr<TuRealTimeThread>& AField, const std::string& AName,
                     void (TMainForm::*ABody)(TuRealTimeThread*), uint32_t APeriod, int32_t APriority,
                     const std::string& ATrace);
    void Stopping(const std::string& AName, std::function<void()> AStop);
    void Step(const char* AName, const std::function<void()>& AProc);
    // One traced step of CleanTarvo ("free X", then "free X ok").
    void FreeTraced(const std::string& AName, const std::function<void()>& AFree);
    void DoProgress(const std::string& AText, bool AAutoOff, int32_t AOffTimeOut, int32_t AColor);
    void LoadRecentWorkspaces();
    // The setup file LoadSetup refused, still in place (empty otherwise).
    std::string FRefusedSetupFile;

    std::unique_ptr<TEngineStep> FEngineStep;
    // What CleanTarvo stops, in the order it was started.
    std::vector<std::pair<std::string, std::function<void()>>> FStarted;
    bool FCleaned = false;
    // The quit under way was asked from outside: no question is asked.
    bool FQuitFromOutside = false;
    // The window's client size and place as the quit found it, before it hid
    // the window (width, height, left, top); empty when it was full screen.
    std::optional<std::array<int32_t, 4>> FPlaceAtQuit;
    // The workspace's edit count at its last kept copy, and the seconds since
    // an edit was first left without one.
    uint32_t FKeptChangeCount = 0;
    // The last copy of the unsaved changes could not be written whole.
    bool FRecoveryFailed = false;
    int32_t FUnkeptSeconds = 0;
    bool FStartupLoaded = false; // AfterLoadTarvo ran: deferred devices may be adopted
    bool FPreloadToCome = false; // the device libraries map once the window shows
    bool FOwnsDeviceChannels = false;
    int32_t FPumpCounter = 0;
    // An automatic start that waits for the audio device's first blocks.
    bool FAutoPlayPending = false;
    int32_t FGraphicToggle = 0;
    // The pump's pace (main thread).
    bool PumpHasWork();
    void PacePump(bool AHadWork);
    std::unique_ptr<TUiReadWatch> FPumpWake;
    int32_t FIdlePumps = 0;
    bool FPumpSlowed = false;
    bool FKeyDispatched = false; // the key being pressed pressed a tool-bar command
    // When the last letter or digit without Ctrl or Alt went down (ms): a
    // Space soon after it is the space of a typed word, not the engine's
    // on/off.
    double FLastTypedCharMs = -1e12;
    bool FMetersShown = false;   // the mixer's meters were refreshed at the last pump
    bool FInPump = false;
    int32_t FExploreCounter = 0;
    std::atomic<uint64_t> FClockTraceCounter{0};
};

// The main form while it exists, else null.
TMainForm* TheMainForm();

} // namespace tarvo
