#pragma once
// TuSetup_Panel: the application settings and the devices. It holds the
// settings catalogue (tabs of settings lines bound to the fields of the global
// records, which the settings inspector shows and the setup file stores under
// "SETUP", one key per saved line), answers every change of a line in
// CallBack, finds the device libraries of the bundle, keeps every loaded one
// (standing for the hidden patch that holds them as modules), gives the first
// library of each kind its slot, reads the audio device's channel counts, and
// runs the per-block counters that every engine driver calls.
//
// The panel has nothing of its own on screen. What it asks of the main window
// (hiding controls in protect mode, re-translating captions, restarting the
// network servers, questions to the user) goes through SetupPanelHost(), which
// the main form fills; an empty hook does nothing.
//
// Loading: the user-module host turns a library file into a module
// (LoadUserDeviceLibrary), opening only libraries that lie in the trusted
// folders once every link is resolved; tests may install another loader with
// SetDeviceLibraryLoader. The files this panel offers lie below the bundle's
// "/Contents/Resources/Devices". The panel hands the libraries the engine's
// audio and MIDI callbacks through the host table and receives their
// notifications (NotifyTarvo's setup target).
//
// Threads: everything here runs on the main thread (the preloading thread
// only creates modules that no one else reaches until FindDevices takes them),
// except UpdateCounters,
// CalcCPUBegin and CalcMemCpu (the thread that drives the engine, inside a
// block) and the slot reads of the engine drivers (audio and MIDI threads).
// The slots are written at start-up before the engine runs and emptied before
// their modules are freed.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controls/panels/uPanel.h"
#include "core/model/uGlobals.h"
#include "core/services/uComponent.h"
#include "engine/devices/uDeviceModule.h"

namespace tarvo {

// Turns a device library file (full path) into a loaded module; may throw or
// return null when the library cannot be loaded. Null restores the
// user-module host's loader (the one that hands the MIDI device library its
// chosen back end).
using TDeviceLibraryLoader = std::function<std::unique_ptr<TuDeviceModule>(const std::string& fileName)>;
void SetDeviceLibraryLoader(TDeviceLibraryLoader loader);

// Notifications a device library sends to the setup panel (NotifyTarvo, target 2).
inline constexpr intptr_t NotifyAudioDriverChanged = 0xFAB000;
inline constexpr intptr_t NotifyMIDIDriverChanged = 0xFAB001;
inline constexpr intptr_t NotifySampleRateChanged = 0xFAB002; // WParam: the rate
inline constexpr intptr_t NotifyBlocSizeChanged = 0xFAB003;   // WParam: the size
inline constexpr intptr_t NotifyMIDIDevicesRescanned = 0xFAB67D;
inline constexpr intptr_t NotifyMIDIPortsOpen = 0xFAB00A; // WParam: the MIDI device's open ports
// The deferred change of the audio device after its state is loaded (control
// message, WParam 1, LParam 0).
inline constexpr intptr_t AudioDeviceStartParam = 1;
// The message every device module gets once the program has loaded.
inline constexpr intptr_t NotifyTarvoLoadedMsg = 0xFAB009;
// The audio device's timing need (LParam 1: MIDI goes in or out, every block
// must run at its own time; 0: blocks may be run together).
inline constexpr intptr_t AudioDeviceFineTimingMsg = 0xFAB00B;
// The panel's own notice that light or video began or ceased making frames.
inline constexpr intptr_t NotifyFramesTimingChanged = 0xFAB00C;
// The audio device's stream moves to another JACK server: the MIDI device is
// loaded again there before the audio device starts again.
inline constexpr intptr_t NotifyJackServerChanged = 0xFAB00D;
// What the audio device plays (WParam, TAudioDeviceState): the window says it.
// LParam 1 with adsBack: its JACK server came back, and the MIDI device's JACK
// ports are made again.
inline constexpr intptr_t NotifyAudioDeviceState = 0xFAB00F;
enum TAudioDeviceState : int32_t {
    adsUnknown = -1,
    adsPlays = 0, // a sound device plays
    adsNone = 1,  // the null back end: nothing is heard
    adsLost = 2,  // the device stopped; it is tried again
    adsBack = 3   // the lost device plays again
};
// Callback ids of the panel's MIDI device steps (Msg 0xFAB679, LParam 0).
inline constexpr intptr_t CallBackResetMIDIDevices = 0xFABD095;
inline constexpr intptr_t CallBackRescanMIDIDevices = 0xFABD096;
inline constexpr intptr_t CallBackActivateAllMIDIIn = 0xFABD097;
inline constexpr intptr_t CallBackActivateAllMIDIOut = 0xFABD098;
inline constexpr intptr_t CallBackRecreateMIDIDevices = 0xFABD099;
inline constexpr intptr_t CallBackMIDIBackEnd = 0xFABD09C;

// Callback ids of the panel's own lines and requests (Msg 0xFAB679, LParam 0).
inline constexpr intptr_t CallBackRestart = 0xAFFF9;
inline constexpr intptr_t CallBackLanguage = 0xAFBC;
inline constexpr intptr_t CallBackColorStyle = 0xAFBD1;
inline constexpr intptr_t CallBackZoom = 0xFFFC;
inline constexpr intptr_t CallBackRefreshSpeed = 0xFDDF;
inline constexpr intptr_t CallBackBlocSize = 0xFFA6;
inline constexpr intptr_t CallBackMaxThreads = 0xFFFA;
inline constexpr intptr_t CallBackHints = 0xACCF9;
inline constexpr intptr_t CallBackWires = 0xAFBC1;
inline constexpr intptr_t CallBackToggleKiosk = 0xFFF7;
inline constexpr intptr_t CallBackImportButton = 0xAFBE1F;
inline constexpr intptr_t CallBackImport = 0xAFBE1E;
inline constexpr intptr_t CallBackNetworkRefresh = 0xFFF3;
inline constexpr intptr_t CallBackNetworkRefresh2 = 0xFFF4;
inline constexpr intptr_t CallBackNetwork = 0xFFF6;
inline constexpr intptr_t CallBackShareActive = 0xFABD0B5;
inline constexpr intptr_t CallBackRemoteControl = 0xFFF42;
inline constexpr intptr_t CallBackVideoFrameRate = 0xFF810A;
inline constexpr intptr_t CallBackClearImagesCache = 0xBFFFB;
inline constexpr intptr_t CallBackClearPeakCache = 0xBFFFC;
// Latches and releases the laser emergency stop (LaserEmergencyStop).
inline constexpr intptr_t CallBackLaserEmergencyStop = 0xBFF20;
inline constexpr intptr_t CallBackLaserEmergencyRelease = 0xBFF21;
inline constexpr intptr_t CallBackPollArtNet = 0xFFAB65;
inline constexpr intptr_t CallBackMIDIFeedbackToAll = 0xFABD046;
inline constexpr intptr_t CallBackConvolverPanel = 0xDFFFB2;
// Messages the panel ignores or hands to the plug-in browser.
inline constexpr intptr_t NotifyPluginListRescanned = 0xFAB004;
inline constexpr intptr_t NotifyIgnored = 0xFAB67E;

// The lists of the block-size and language lines.
inline constexpr const char* BlocSizeItems = "512,256,128,64,32,16,8";
// The MIDI back ends of the "MIDI back end" line (TarvoSettings.MIDIBackEnd is
// the index), named to the MIDI device library as "backend=" + item.
inline constexpr const char* MIDIBackEndItems = "ALSA,JACK";

// What the setup panel asks of the main window (main thread). The main form
// fills the hooks when it creates the panel; tests fill their own.
struct TSetupPanelHost {
    // Protect mode: hides or shows the window's controls (the panel has set
    // TKioskPolicy.State already).
    std::function<void(bool AOn)> ApplyProtectMode;
    // The window's captions in the language just loaded.
    std::function<void()> Retranslate;
    // The zoom of the rack container changed: lay it out again.
    std::function<void()> FullReorganizeDesign;
    // The rack groups are computed again before the next block.
    std::function<void()> NeedCalcProcessOrder;
    std::function<void()> UpdateUDPServers;
    // A remote-control line changed: the remote socket opens again with it.
    std::function<void()> ReCreateRemoteSocket;
    // "OSC in translator file" (AIn) or "OSC out translator file" changed.
    std::function<void(bool AIn)> LoadOscTranslator;
    // The light lines changed: the light engine opens or closes its sockets
    // and the light master shows or hides; "poll ArtNet" polls the nodes.
    std::function<void()> ActivateLight;
    // "num of plots" changed: the light masters' rows follow it.
    std::function<void()> LightPlotsCountChanged;
    std::function<void()> PollArtNet;
    // "test internet connection": the web service is asked for this computer's address.
    std::function<void()> TestInternetConnection;
    // Camera ACamera of the video-input list got another format: its module captures in it.
    std::function<void(int32_t ACamera)> CameraFormatChanged;
    // Camera ACamera's switch changed (on: its video input device is made).
    std::function<void(int32_t ACamera)> CameraSwitched;
    // One of the video tools' commands (0xFF8102 to 0xFF8106): asks for a
    // video file and converts it in the background.
    std::function<void(intptr_t AId)> ConvertVideo;
    std::function<void()> RepaintAllSettings;
    // A plain message box.
    std::function<void(const std::string& AText)> ShowMessage;
    // Yes (true) or No (the default) to AText.
    std::function<bool(const std::string& AText)> AskYesNo;
    // A folder chosen by the user; false when cancelled.
    std::function<bool(const std::string& ACaption, std::string& AFolder)> SelectFolder;
    // Settings import: drops the pending queued messages, then reloads the
    // devices, the setup and the panels' state.
    std::function<void()> ClearAllQueues;
    std::function<void()> ReloadTarvo;
    std::function<void()> HideQuantize;
    std::function<void(const std::string& AText)> Progress;
    // The info line says what the sound device does: AKeep leaves it shown
    // until the next notice; an empty text takes a kept notice away.
    std::function<void(const std::string& AText, bool AKeep)> DeviceNotice;
    // The control whose zoom the "global zoom scale" line shows (the main
    // window's back panel), and the devices panel that answers "MIDI feedback
    // to all devices"; null when there is none.
    std::function<TuControlBase*()> BackPanel;
    std::function<TuComponent*()> DevicesPanel;
    // Lets the main window's convolver panel show, and shows it.
    std::function<void()> ShowConvolverPanel;
    // Runs the maintenance command of an id (the bundle's tutorials, its unused
    // audio files, the contrast of every control's colours).
    std::function<void(intptr_t AId)> RunHelpCheck;
    // Runs the benchmark or load tool of an id (mono-core, multi-core, stress, memory).
    std::function<void(intptr_t AId)> RunBenchmark;
    // The MIDI device's ports or their switches changed (a port switched on
    // or off, the library loaded again): the window's MIDI port captions and
    // the devices that carry the ports' messages to the workspace follow.
    std::function<void()> MIDIDriverChanged;
};
TSetupPanelHost& SetupPanelHost();

class TuSetup_Panel : public TuPanel {
  public:
    // The first panel created becomes the process's setup panel (SetupPanel()).
    explicit TuSetup_Panel(TuComponent* AOwner = nullptr);
    ~TuSetup_Panel() override;

    // ---- factory values, catalogue and setup file (main thread) ----
    // Puts the factory values into the global records and applies the block
    // size and refresh periods (the main form, once, right after creating it).
    void SetFactoryValues();
    // Rebuilds every tab and line for the devices and kiosk switches of now.
    void CreateSettings() override;
    // The lines into section AName, then device i under "DEVICE-" + i.
    void SaveData(TuMemIniFile& AIniFile, const std::string& AName) override;
    // The lines from section AName (each line's reaction is then posted), the
    // devices, the audio device's deferred start, and the settings dump.
    void LoadData(TuMemIniFile& AIniFile, const std::string& AName) override;
    // The device module whose own settings a tab shows, or null (device
    // modules are libraries, not controls: the inspector asks for them here).
    TuDeviceModule* DeviceModuleOfTab(const std::string& ATabName);
    // The module whose own controls the tab shows below the panel's lines:
    // the device library's settings lines of the tab's device, or null.
    TuControlBase* GetModuleToEditSetting(int32_t ATabNum, const std::string& ATabName) override;
    // The device's settings lines show what the library set itself; the
    // inspector is shown again when it shows this panel.
    void RefreshDeviceSettings(TuDeviceModule* ADevice);
    // Every device module learns the block size.
    void SetBlocSize(int32_t ASize) override;
    // True when the bundle holds a deployed workspace: the expert, kiosk and
    // about tabs hide and a few lines are left out.
    bool DeploymentMode = false;

  private:
    // A library the preloading thread loaded, with the MIDI back end it was
    // given; null when it did not load (FindDevices then loads it again and
    // traces why).
    struct TPreloaded {
        std::string Path;
        int32_t MIDIBackEnd = 0;
        std::unique_ptr<TuDeviceModule> Module;
    };
    // What PostAudioDeviceTiming last told, and to which device.
    TuDeviceModule* FTimingDevice = nullptr;
    bool FTimingFine = false;
    // Whether light or video makes frames, as the engine's once-a-second step last saw it.
    std::atomic<bool> FFramesMade{false};
    std::thread FPreload;
    std::vector<TPreloaded> FPreloaded;     // written by FPreload until it is joined
    std::atomic<bool> FPreloadDone{false};  // set by FPreload before its end notice
    std::vector<std::string> FPreloadPaths; // listed by PrepareDevicePreload
    // The devices' sections of the setup read while the devices were still
    // being found: applied when they are, written back by a save meanwhile.
    bool FDevicesDeferred = false;
    std::unique_ptr<TuMemIniFile> FDeferredDevicesData;
    // The setup's device sections ("DEVICE-<index>") into the listed modules.
    void LoadDevicesData(TuMemIniFile& AIniFile);
    // The module the preloading thread made for APath with the back end now
    // chosen, taken out of the list; null when there is none.
    std::unique_ptr<TuDeviceModule> TakePreloaded(const std::string& APath);
    void EndPreload();

    // What the read-only device-file and Art-Net lines show, and the word the
    // "ArtNet automatic poll" line binds for its one-byte flag.
    std::string FListerFile, FAudioFile, FMIDIFile, FDMXFile, FArtNetDevicesList;
    TLongBool FArtNetAutoPoll = 0;

  public:
    // The light engine's lines ("light bind address", "light multicast
    // interface", "sACN in universes") and the sACN component id it keeps
    // ("sACN cid", saved, not shown). Main thread.
    std::string FLightBindAddress, FLightMulticastInterface, FSACNInUniverses, FSACNCid;
    // Main thread: the text the "ArtNet devices list" line shows.
    void SetArtNetDevicesList(const std::string& AText);
    // Main thread: what the "OSC in" line of the network tab says: the UDP
    // ports OSC listens on, and that it listens only while the network is
    // active.
    std::string FOSCListenInfo;
    static std::string OSCListenInfo(bool ANetworkActive, const std::string& APorts);
    // ---- status (main thread) ----
    // Protect mode on or off; true in every case.
    bool SetProtectMode(bool AOn);
    // Audio blocks arrived during the last 2 s of the engine's clock.
    bool AudioIsRunning() const;
    // The tab is named in the kiosk's "hidden setup tab" list.
    static bool isInvisibleSetupTab(const std::string& AName);
    // Tells the user once per run (outside protect mode) that a restart is
    // needed; later only the trace says it.
    void TraceRestartMsgBox();
    // The local addresses and host name again, then every open settings panel.
    void GetNetworkInfo();
    // One ICMP echo to AHost through an unprivileged datagram socket: the
    // reply's text, "ping error, not reachable", or "ping unavailable" where
    // the system allows no such socket.
    std::string Ping(const std::string& AHost, const std::string& AQueryString);
    // Asks for a settings package and imports it (see uSetupImport.h).
    void importSettings();

    // ---- device slots (not owning: DeviceLibraries owns) ----
    TShared<TuDeviceModule*> AudioDevice;
    TShared<TuDeviceModule*> MIDIDevice;
    TShared<TuDeviceModule*> DMXDevice;
    TShared<TuDeviceModule*> LaserDevice;
    TShared<TuDeviceModule*> PlugInListerUserModule;
    // Every loaded library in load order (the hidden patch's modules).
    std::vector<std::unique_ptr<TuDeviceModule>> DeviceLibraries;
    // The loaded libraries whose kind is not 6, in load order.
    std::vector<TuDeviceModule*> DevicesModules;

    // Full paths of the device library files below the bundle's devices folder:
    // those of the program's extension, then those of the universal one (once
    // each when the two extensions are the same).
    TStringList GetDevicesFilesList() const;
    // Sets PluginWrapperFileName and PluginWrapperShortFileName from the last
    // device file whose name contains "PluginWrapper".
    void SetPluginWrapperFileName();
    // Loads the device libraries FindDevices will load (those the loader
    // trusts) on a thread of its own, while the main thread goes on building
    // the window: their mapping and their creation, where the audio and MIDI
    // libraries ask the system which back ends answer. FindDevices waits for
    // it and takes the modules made for the files it loads, in its own order;
    // a file it skips, or a MIDI library made for another back end than the
    // one chosen by then, is freed and loaded again as without preloading.
    // Only at start-up, before any device is loaded.
    // AOnDone is called on the preloading thread once its last library is made.
    void PreloadDeviceLibraries(std::function<void()> AOnDone = {});
    // Lists the libraries PreloadDeviceLibraries would load, for it to load
    // later; false when there are none.
    bool PrepareDevicePreload();
    // The preloading thread still runs: FindDevices would wait for it.
    bool PreloadPending() const;
    // The devices are found later (AdoptDeferredDevices): the setup's device
    // sections read meanwhile are kept for them, and a save meanwhile writes
    // them back as they were read.
    void DeferDevices();
    bool DevicesDeferred() const { return FDevicesDeferred; }
    // FindDevices, then the device sections the setup read meanwhile (the
    // MIDI device on its saved back end first). Nothing when not deferred.
    void AdoptDeferredDevices();
    // Loads every device library (AddDevicesFromList); without an audio device
    // the no-audio mode is switched on.
    void FindDevices();
    // Loads the listed libraries and fills the slots: the first of each kind
    // wins, later ones are traced "duplicated device:" and stay loaded.
    void AddDevicesFromList(const TStringList& AList);
    // Empties the slots, then frees every library.
    void DestroyDevices();
    // AudioNumOfInputs / AudioNumOfOutputs from the audio device's "num of
    // inputs" and "num of outputs" controls, at most 256 each.
    void GetNbAudioInOut();
    // Posts the loaded notice to every listed device module.
    void NotifyTarvoLoaded();

    // The audio device's own state in the audio setup file, section "AUDIO".
    // Nothing without an audio device; failures leave file and device as they
    // were. Loading then posts the device its deferred change of parameter 1,
    // on which it starts.
    void SaveAudioDeviceOnly();
    // Starts (or starts again) the device in the audio slot, after its state is loaded.
    void StartAudioDevice();
    void LoadAudioDeviceOnly();
    // Posts the audio device whether its blocks must each run at their own
    // time (MIDI goes in or out: ports the MIDI device reported open, or
    // sharing with other computers on; light or video makes frames) after its
    // start, and again when that changes.
    void PostAudioDeviceTiming();
    int32_t MIDIPortsOpen = 0;
    // What the audio device last said it plays, and the window's notice of it
    // (shown again when the main switch goes on while nothing is heard).
    TAudioDeviceState AudioDeviceState = adsUnknown;
    void ShowAudioDeviceState(bool AReminder);

    // ---- MIDI device steps (main thread) ----
    // Pulse the MIDI device's "reset devices" / "rescan devices" control (1,
    // then 0); a request within 1000 ms of the previous one is ignored, and
    // nothing happens before the start-up has loaded. A rescan then queues
    // AfterRescanMIDIDevices.
    void resetMIDIDevices();
    void RescanMIDIDevices();
    // Loads the MIDI device library again (its ports are those of the moment)
    // in the old module's place, then queues AfterRescanMIDIDevices.
    void recreateMidiDevice();
    // recreateMidiDevice with the MIDI device's state (its switched-on ports,
    // by name) handed to the new module, and the inspector shown again: the
    // port list follows the ports that came or went.
    // An inspector that showed the setup shows ATab afterwards.
    void ReloadMIDIDeviceKeepingState(const std::string& AWhy = "the ports have changed",
                                      const std::string& ATab = "tab_midi");
    // Queues: activate all inputs and outputs (500 ms), reset (1000 ms).
    void AfterRescanMIDIDevices();
    // Once started up and with a MIDI device: the host's MIDIDriverChanged.
    void MIDIPortsChanged();
    // With the "activate all" setting on, switch on every MIDI input ("In...")
    // or output ("Out...") switch of the MIDI device, except the network's
    // ("MIDI lan"); inputs are then reset.
    void ActivateAllMIDIInputs();
    void ActivateAllMIDIOutputs();
    // The MIDI device follows the "MIDI back end" line: when its library was
    // loaded for another back end it is loaded again (recreateMidiDevice) on
    // the chosen one, which the library falls back from, with a warning in
    // the trace, when it is not available.
    void FollowMIDIBackEnd();
    // The back end (index in MIDIBackEndItems) the MIDI device library was
    // last loaded for; -1 before.
    int32_t MIDIDeviceBackEnd = -1;
    double LastResetMIDIDevicesTime = 0;
    double LastRescanMIDIDevicesTime = 0;

    // The device notifications, every line's reaction and the requests posted
    // to the panel; the rest goes to the panel's own callback.
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // The reaction to one callback id (Msg 0xFAB679, LParam 0); false for an
    // id that is not the panel's.
    bool React(intptr_t AId);

    // The refresh periods for the current format and the "refresh speed"
    // setting: CptRefreshMax, SlowCptMax, RefreshSpeedMs(Int), BlocDurationMs
    // and BlocDurationNano.
    void CalcRefreshSpeed();
    // Told the new RefreshSpeedMsInt after every CalcRefreshSpeed (the main
    // form's message timer follows it). Main thread.
    std::function<void(uint32_t)> OnRefreshSpeedMs;

    // ---- small device services (main thread) ----
    // Warns once per run when the audio buffer lasts longer than one light
    // frame while video, DMX, Art-Net or sACN output is on.
    void TestBufferSizeTooLarge();
    bool TestBufferSizeTooLargeDone = false;
    // VideoSpeedMS from VideoSpeedFPS (a rate below 1 counts as 100).
    void CalcVideoSpeed();
    // The first video input whose name equals AName, ASCII letters compared
    // without case; null when none.
    TVideoInDevicesRec* GetVideoDeviceInfoByName(const std::string& AName);

    // ---- per-block counters (the engine's thread, inside a block; real-time safe) ----
    // Refresh counters, TickCountMs += the block's duration (the format's
    // TickCountIncrement, or the duration a no-audio step gives), TickCountNano,
    // EngineCount + 1.
    void UpdateCounters(double blockDurationMs);
    // Start of the measured block, on this panel's refresh turn.
    void CalcCPUBegin();
    // CPU load of the measured block, on the same turn; the process's resident
    // memory once per slow cycle, on the panel's slow turn.
    void CalcMemCpu();
};

// The stopwatch the status services read (ticks of 100 ns since the start);
// null restores GetElapsedTicks. Tests inject their own time.
using TStatusTicksClock = double (*)();
void SetStatusTicksClock(TStatusTicksClock AClock);
double StatusTicks(); // real-time safe

// The process's setup panel, or null before it exists.
TuSetup_Panel* SetupPanel();

// Availability of areas that the kiosk switches and the devices decide.
bool VideoIsActive();
bool LaserIsActive(); // a laser device is loaded and laser is not switched off
bool MIDILearnIsAvailable();

} // namespace tarvo
