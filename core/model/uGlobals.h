#pragma once
// Global settings and policy records: one instance each for the whole process,
// named by their type (`TarvoSettings`, `VideoPolicy`, `KioskPolicy`, ...).
// Start-up fills what is known before the user interface exists, the setup and
// settings panels the rest; every subsystem reads them directly.
//
// Threads: the records have no lock. Every single-word field (flag, counter,
// time, size) is a TShared, written by one thread and read by others (the audio
// thread included) without a lock. Texts and object references are written at
// start-up or on the main thread only; the lists and queues the records hold
// carry their own locks or are guarded by the named locks their users name.
//
// Owned objects (lists, queues, string lists, the id registry, the package file
// list) are held by pointer: start-up creates them before any worker thread
// runs and shutdown frees them, so every such field is null before and after.
// The ring queue, the registry and the package list are only declared here, to
// keep this widely included header light.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "core/model/uSharedRecords.h"

namespace tarvo {

class TuIDList;
class TPackageFilesList;
template <class T> class TGFlQueue;

using TStringList = std::vector<std::string>; // a string list, one text a line
using TModuleRefList = TuList<TObject*>;      // references, not owned

// A std::atomic whose plain reads and writes are acquire loads and release
// stores (plain moves on x86), so that a flag set on one thread and read on the
// audio thread needs no lock and no special syntax.
template <class T> struct TShared : std::atomic<T> {
    constexpr TShared() noexcept : std::atomic<T>(T{}) {}
    constexpr TShared(T v) noexcept : std::atomic<T>(v) {}
    TShared(const TShared&) = delete;
    TShared& operator=(const TShared&) = delete;
    operator T() const noexcept { return this->load(std::memory_order_acquire); }
    // A shared object reference reads through like the pointer it holds.
    T operator->() const noexcept requires std::is_pointer_v<T> {
        return this->load(std::memory_order_acquire);
    }
    TShared& operator=(T v) noexcept {
        this->store(v, std::memory_order_release);
        return *this;
    }
    // A 32-bit Boolean reads as true for any non-zero value.
    bool IsOn() const noexcept { return this->load(std::memory_order_acquire) != T{}; }
};

using TSharedBool32 = TShared<int32_t>; // 32-bit Boolean: 0 false, all bits set (-1) true
using TSharedBool8 = TShared<bool>;     // 8-bit Boolean

// Application state and settings.
struct TTarvoSettings {
    // The process's id registry, the one GetGlobalIDList returns (uIDList.h).
    TShared<TuIDList*> uIDList;
    std::string ApplicationDisplayShortName = "VA6"; // short product label
    std::string ApplicationDisplayName;              // shown in the window caption
    std::string ApplicationPlatform;                 // build platform label
    std::string ApplicationPath;                     // application root, no trailing "/"
    std::string ApplicationCurrentWorkspaceName;     // file name of the open workspace
    std::string TarvoVersion;
    std::string TarvoVersionAnsi; // "6.0.240701" in UTF-8
    TShared<float> OSVersion;     // major * 100 + minor
    TSharedBool32 GlobalFastTextCanvas;
    TSharedBool32 GlobalBufferedCanvas;
    TShared<int32_t> GraphicQuality;
    TShared<int32_t> EnableHDGraphics; // the setup's "hardware acceleration" value, kept for the canvas
    TSharedBool32 PrefereIDLEClock;
    TSharedBool32 forceSSE;       // "-forcesse"
    TSharedBool32 noOptimization; // "-nooptimization": the vector library is never loaded
    TSharedBool32 useIPP;
    TShared<float> MainScreenHeight;
    TShared<float> MainScreenWidth;
    TShared<float> TarvoWindowWidth;
    TShared<float> TarvoWindowHeight;
    TShared<float> TarvoWindowScale;
    TShared<float> PatchMainPanelWidth;
    TSharedBool8 HideAllState;
    TSharedBool8 BrowserWasVisible;
    TSharedBool8 GridWasVisible;
    TSharedBool8 SettingsWasVisible;
    TShared<float> OldGridHeight;
    TSharedBool8 EditSettingsDisabled;
    TSharedBool32 SuperUser;
    TSharedBool32 Quiting;
    TShared<double> StartupLoadingDoneTime; // elapsed ms
    TSharedBool8 ReadyToPlay;
    TSharedBool8 StartupLoadingDone;
    TSharedBool8 LoadingOrSaving; // raised around document loads and saves; engine threads hold back work
    TSharedBool8 DisableSnapshotLoading;
    void* MenuService = nullptr;                   // platform menu service
    void* CurrentLocalEditControlVisual = nullptr; // control whose in-place editor is open
    TShared<double> CurrentLocalEditCreateTime;
    void* LastClickedControl = nullptr;
    TSharedBool32 CancelAllDrawSelected;
    TSharedBool32 ExportSeparatedPatches;
    TSharedBool32 DisableRenameExportedMedias;
    TStringList* FontList = nullptr; // "Default", then the system's font families
    std::string FontListCommaText;
    std::string DefaultFontName; // empty = system default
    std::string SystemLanguageID;
    TShared<int32_t> LanguageIndex;
    std::string LanguagePrefix;
    std::string TarvoLanguageAnsi;
    TShared<int32_t> LastExecutedTemplate;
    TSharedBool8 HelpModeActivated;
    TShared<int32_t> CurrentWorkspaceNum;
    TSharedBool8 DialogShowing;
    std::string CurrentVersionInfo;
    std::array<float, 2> ControlSizeClipboard{}; // width, height
    std::string latestEnteredPassword;
    TShared<int32_t> OLDBLOC;
    TShared<int32_t> MAXBLOC;
    TShared<int32_t> BLOC{128}; // block size in samples
    TShared<float> BLOCF{128.0f};
    TShared<int32_t> BlocSizeIndex;
    TShared<float> BlocDurationNano;
    TShared<float> BlocDurationMs;
    TShared<float> AudioBufferSize;
    TShared<int32_t> WaveBufferSize;
    TShared<double> SampleRate{44100.0};
    TSharedBool32 OldAudioRunning;
    TSharedBool32 AudioRunning;
    TShared<double> AudioRunningTime;
    TShared<float> PrelistenGain;
    TSharedBool32 SoftClipping;
    TSharedBool8 IsRecording;
    TSharedBool8 BreakPoint;
    TShared<float> CpuUsage;
    TShared<float> MemUsage;
    TShared<double> CPUBeginTime;
    TSharedBool8 cpuOverLoad;
    TShared<float> CPUProtect;
    TShared<int32_t> MaxThreads;
    TShared<int32_t> MaxSubThreads;
    TSharedBool32 LockTimeout; // lock watching on
    std::string AudioInputCaptionsList;
    std::string AudioOutputCaptionsList;
    std::vector<int32_t> AudioInputActive;  // 32-bit Booleans, one per audio input
    std::vector<int32_t> AudioOutputActive; // 32-bit Booleans, one per audio output
    TShared<int32_t> AudioNumOfInputs;
    TShared<int32_t> AudioNumOfOutputs;
    std::string AudioQueryTitleAnsi;
    std::string BlocSizeListAnsi;
    TSharedBool32 FullASIOaudioNotRunningProtection;
    TSharedBool32 FullASIOmode;
    TShared<int32_t> FullASIOdriverIndex;
    TShared<int32_t> FullASIOnbChannelsIN;
    TShared<int32_t> FullASIOnbChannelsOUT;
    TShared<int32_t> FullASIOMaxNbChannels;
    TSharedBool32 FullASIOCanSaveSettings;
    TSharedBool32 ForceSaveAudioSettings;
    TSharedBool32 TraceLatency;
    TSharedBool32 TraceNames;
    TSharedBool32 TraceBus;
    TSharedBool32 TraceMessagesCapacity;
    TSharedBool32 TraceFPS;
    TSharedBool32 TraceClock;
    TSharedBool32 TraceMIDIIn;
    TSharedBool32 TraceMIDIOut;
    TSharedBool32 TraceKeyIn;
    TSharedBool32 TraceLaserOut;
    TSharedBool8 CtrlPressed;
    TSharedBool8 AltPressed;
    TSharedBool8 ShiftPressed;
    TSharedBool8 forceCtrlPressed;
    TSharedBool8 forceAltPressed;
    TSharedBool8 forceShiftPressed;
    TShared<double> KeyCurrentTime;
    TShared<uint16_t> KeyShortCut;
    std::string KeyShortCutText;
    TShared<uint16_t> KeyCurrentKey;
    TSharedBool8 KeyUp{true}; // the last key event was a release
    std::string KeyShortCutChar;
    S31 CurrentKeyString; // typed key characters, at most 31
    S31 HiddenKeyString;
    TSharedBool8 ESCPressedAsked;
    TShared<double> LastNoAudioTickCount;
    TShared<double> newNoAudioTickCount;
    TShared<double> incrementNoAudioTickCount;
    TShared<double> IDLEClockCount;
    TShared<double> IDLEClockCountMoyen;
    TShared<double> EngineTickCountMs;
    TShared<double> TickCountNano;
    TShared<double> TickCountMs;
    TShared<uint64_t> EngineCount; // engine block counter
    TShared<double> LastTickCountMs;
    TShared<double> PerformanceMinElapsedTime;
    TShared<double> TickCountIncrement; // block duration in ms: BLOCF * 1000 / SampleRate
    TShared<double> TickCountIncrementx2;
    TShared<int32_t> CptRefresh;
    TShared<int32_t> SlowCpt;
    TShared<int32_t> CptRefreshMax{20};
    TShared<int32_t> CptSharedExplore;
    TShared<int32_t> SlowCptMax{660};
    TShared<double> RefreshSpeedMs;
    TShared<uint32_t> RefreshSpeedMsInt;
    TShared<int32_t> RefreshSpeed;
    std::string TempFileName1;
    std::string TempFileName2;
    std::string ListClipBoardFileName;
    std::string ExportDir;
    std::string TempPath; // ends with "/"
    std::string SoundPathAnsi;
    std::string PatchPathAnsi;
    std::string ApplicationPathAnsi;
    std::string RecordPathAnsi;
    std::string TempPathAnsi;
    std::string PlugInsPathAnsi;
    std::string AudioQueryModulesListAnsi;
    TStringList* RecentWorkspacesList = nullptr;
    std::string LastBankPath;
    std::string LastSoundPath;
    std::string LastSoundRecPath;
    std::string LastPatchPath;
    std::string LastMIDIPath;
    std::string LastImagePath;
    std::string LastOtherPath;
    std::string MIDIDir;
    std::string UserModuleDir;
    std::string BanksDir;
    std::string FixturesDir;
    TSharedBool8 SkipAllLocateFile;
    std::array<std::string, 4> VideoDir;
    std::string RecordVideoDir;
    std::string RecordAudioDir;
    std::array<std::string, 4> LibraryDir;
    std::array<std::string, 4> SoundDir;
    std::string ExternalWavEditor;
    TShared<int32_t> AddonFileTime;
    TSharedBool32 UseLocalTempPath;
    std::string UserModuleExtension;
    std::string UserModuleUniversalExtension;
    std::string PluginWrapperFileName;
    std::string PluginWrapperShortFileName;
    std::string PluginsPath; // root + "/Contents/Config/Plug-Ins"
    TShared<int32_t> nbFilesOpened;
    TShared<int32_t> FaderMouseMode;
    TSharedBool8 MouseDownLeft;
    TSharedBool8 MouseDownRight;
    TSharedBool8 MouseDownMiddle;
    TSharedBool8 MouseDownXbutton1;
    TSharedBool8 MouseDownXbutton2;
    TShared<float> MouseWheelDelta;
    TShared<float> MouseX;
    TShared<float> MouseY;
    TShared<double> TouchTime;
    TShared<double> MouseTime;
    TShared<float> MouseXpc;
    TShared<float> MouseYpc;
    TShared<double> MouseWheelTime;
    void* lastMouseEnterPanel = nullptr;
    TSharedBool32 WacomTabletsEnabled;
    TShared<int32_t> BusesNumberCounter;
    TTabGlobalBuses TabGlobalBuses; // the named buses

    // Audio bus storage, 32 buses of 144 channels, indexed from 1 as the engine
    // numbers them: BulkAudioBus(1..32, 1..144).
    static constexpr int32_t BulkBusCount = 32;
    static constexpr int32_t BulkChannelCount = 144;
    TBulkAudioData& BulkAudioBus(int32_t bus, int32_t channel) {
        return BulkAudioBuses[static_cast<size_t>(bus - 1)][static_cast<size_t>(channel - 1)];
    }
    // Frees the lock of every bulk audio channel that has one (shutdown).
    void DestroyBulkBuses();

  private:
    std::array<std::array<TBulkAudioData, BulkChannelCount>, BulkBusCount> BulkAudioBuses{};

  public:
    TuList<uint16_t>* KeyPressedList = nullptr; // codes of the keys held down
    TModuleRefList* GetFromBusModulesList = nullptr;
    TModuleRefList* SendToBusModulesList = nullptr;
    TModuleRefList* GetBusesModulesList = nullptr;
    TModuleRefList* TraceModulesList = nullptr;
    TModuleRefList* SwitchesModulesList = nullptr;
    TModuleRefList* FixtureModulesList = nullptr;
    TModuleRefList* PlotChannelsModulesList = nullptr;
    TModuleRefList* SendChannelNameModulesList = nullptr;
    TModuleRefList* PresetsBtnList = nullptr;
    TuList<PTFadeItem>* PresetFadeList = nullptr; // guarded by LockFadePresets
    TNativeList<TObject*>* SoloList = nullptr;    // controls in solo
    TuList<TClusterItem>* ClustersList = nullptr;
    TModuleRefList* ClustersModulesList = nullptr;
    TModuleRefList* ModularInOutletList = nullptr; // panel-level patch-cord in- and outlets
    TStringList* ModulesList = nullptr;            // available module files
    TModuleRefList* GridObjectsList = nullptr;
    TModuleRefList* ProceduresList = nullptr;
    TModuleRefList* CallProceduresModulesList = nullptr;
    TModuleRefList* MeshModulesList = nullptr;
    TModuleRefList* ViewPortModulesList = nullptr;
    TuList<TAdditionalContainerRec>* AdditionalContainersList = nullptr;
    TModuleRefList* IsInAdditionalContainerList = nullptr;
    TModuleRefList* AllActiveGridElementsList = nullptr;
    TModuleRefList* BreakPointsList = nullptr;
    TuList<int32_t>* IgnoredRacksNumberList = nullptr; // setup "ignored racks number"
    TuList<TMidiOutDevice>* MIDIRemoteOutDevicesList = nullptr;
    TuList<TMidiOutDevice>* MIDIOutDevicesList = nullptr;
    TEVT MIDIAllNoteOffEvent; // holds the all-notes-off messages
    TSharedBool32 PanicPressed;
    TSharedBool32 NeedAllNotesOff;
    std::array<TGlobalMIDIEvt, 65> DirectMIDIinDevice;  // incoming MIDI per device
    std::array<TGlobalMIDIEvt, 64> DirectMIDIoutDevice; // outgoing MIDI per device
    // Incoming SysEx per device: one 8-byte slot each, laid out by the MIDI devices.
    std::array<std::array<uint8_t, 8>, 65> DirectSysExInDevice{};
    TGFlQueue<TGlobalMIDIEvtDataElement>* DirectMIDIinQueue = nullptr; // incoming MIDI, 2^12 slots
    TShared<int32_t> MIDIinDriverCount;
    std::string MIDIInDriverList;
    std::string MIDIOutDriverList;
    std::array<TMIDIOutQueue, 64> MIDIOutQueue{}; // outgoing MIDI per device
    TGlobalMIDIEvt GlobalWorkspaceMIDIin;         // MIDI input of the workspace for this block
    TGlobalSysExEvt GlobalWorkspaceSysExIn;       // its event is created at start-up
    TSharedBool32 SendAllNoteOffOnStopSync;
    TSharedBool32 IgnoreActiveSensing;
    TSharedBool32 MIDIFeedbackToAll;
    TSharedBool32 MIDIMemorizeDeviceNameInlearn;
    TSharedBool32 ActivateAllMIDIin;
    TSharedBool32 ActivateAllMIDIOut;
    TSharedBool32 IgnoreMTC;
    TShared<int32_t> MSCdeviceID;
    TShared<int32_t> MSCGroup;
    TShared<int32_t> MSCformat;
    std::string DragHint;
    void* DragHintTarget = nullptr;
    void* DragWireSrc = nullptr;
    TShared<int32_t> ColorStyle;
    std::string ColorNamesList;
    std::string acknowledgementList;
    std::string ControlLocationCommaText;
    std::string AdditionalContainersCommaText;
    TSharedBool32 FloatingWindowPatch;
    TSharedBool32 FloatingWindowSettings;
    TShared<int32_t> FloatingWindowSettingsHeightPc;
    TSharedBool32 FloatingWindowGrid;
    TSharedBool8 RestartMsgDisplayed;
    TSharedBool8 isFadingGrid;
    TSharedBool8 OldIsFadingGrid;
    TShared<float> modularWireWidth;
    TShared<float> modularWireGravity;
    TShared<float> modularWireOpacity;
    TSharedBool32 modularRangeKnob;
    // File name (lower case) -> full path of the files shipped in the bundle;
    // read and replaced through uPackageFiles.h, which guards it.
    TPackageFilesList* PackageFilesList = nullptr;
    TSharedBool32 CreateAITemplatesMode;
};

struct TVideoPolicy {
    TSharedBool32 VideoActive;
    TShared<int32_t> VideoAspectRatio;
    TuList<TVideoInDevicesRec>* VideoInDevicesList = nullptr; // room for 16 at start
    std::string VideoInDevicesListCommaText;
    TShared<int32_t> VideoSpeedMS;
    TShared<int32_t> VideoSpeedFPS;
    TShared<int32_t> VideoConversionQuality;
    TShared<int32_t> VideoMixStrategy;
    TSharedBool32 VideoDisableConversion;
    TSharedBool32 VideoUseOpenGLOutputDevice;
    TSharedBool32 VideoHiQualityResampling;
    TSharedBool32 VideoPreloadImagesInPool;
    TSharedBool32 VideoOutAbsolutePriority;
    TSharedBool32 VideoFFMPEGLoaded;
    TSharedBool8 VideoRequestAbsolutePriority;
};

struct TLightPolicy {
    TSharedBool32 LightDMXTraceOut;
    TSharedBool32 LightDMXTraceIn;
    TSharedBool32 LightDMXActive;
    TShared<int32_t> LightSpeedFPS;
    TShared<double> LightFPScpt;
    TShared<int32_t> LightnbPlots;
    TSharedBool8 ArtNetAutoPoll;
    TSharedBool32 LightClearOnStop;
    TSharedBool32 ArtNetActive;
    TShared<int32_t> ArtNetPortOut;
    TShared<int32_t> ArtNetPortIn;
    TSharedBool32 SACNActive;
    TShared<int32_t> SACNPortOut;
    TSharedBool32 SACNInActive;
    TShared<int32_t> SACNPortIn;
};

struct TLaserPolicy {
    TShared<int32_t> LaserSpeedPPS;
};

struct TNetworkPolicy {
    TSharedBool32 NetworkActive;
    TShared<int32_t> NetworkInputBufferSize;
    std::string LocalIPAddressesCommaText;
    TStringList* LocalIPAddressesList = nullptr; // guarded by LockLocalIPAddressesList
    std::string LocalSubNetCommaText;
    TStringList* LocalSubNetList = nullptr;
    std::string LocalIPandSubnetForDisplay;
    TShared<int32_t> NetworkThreadSpeed; // ms
    std::string HostName;
    TSharedBool32 IsConnectedToInternet;
    TSharedBool32 SHAREActive;
    TShared<int32_t> SHAREAdapter;
    std::string SHAREBroadcastAddress;
    TShared<int32_t> SHAREPort;
    TSharedBool32 SHARESendSynchro;
    TSharedBool32 SHARESendSectionsInfo;
    TSharedBool32 SHARESendPlaylistInfo;
    TSharedBool32 SHARETracePingTime;
    TSharedBool32 SHARESendGlobalArrayActive;
    TSharedBool32 SHARETraceReceiveGlobalArray;
    TSharedBool32 SHARETraceSendGlobalArray;
    TSharedBool32 SHARETraceGlobalArrayErrors;
    TSharedBool32 SHARECompressNetworkFlows;
    TSharedBool32 SHAREUseSmallMTU;
    std::string OSCInTranslatorFile;
    std::string OSCOutTranslatorFile;
    std::string OSCPorts;
    TSharedBool32 OSCTraceIn;
    TSharedBool32 OSCTraceOut;
    TSharedBool32 OSCTraceAllUDP;
    TSharedBool32 OSCTraceAllCommand;
    TSharedBool32 OSCTraceAllCommands;
    std::string InternetIPAddress;
    std::string InternetRemoteID;
    std::string InternetRemoteFile;
    TShared<int32_t> InternetRemotePort;
    TSharedBool32 InternetRemoteActive;
    TSharedBool32 InternetRemoteConnected;
    TSharedBool32 InternetRemoteTrace;
    std::string InternetRemoteServer;
    TuList<TConnectedComputers>* ConnectedComputersList = nullptr;
    std::string ConnectedComputers; // comma text
    TSharedBool32 TraceNetworkErrors;
    TGFlQueue<TOSCPaketToSend>* OSCOutQueue = nullptr; // packets waiting to be sent, 2^20 slots
};

// The ModeNo switches come from the setup keys named, five of them also from the
// command line; each area tests its own switch.
struct TKioskPolicy {
    TSharedBool32 State; // kiosk mode on
    std::string Password;
    TSharedBool32 HideSaveWorkspace;
    TSharedBool32 HideOpenWorkspace;
    TSharedBool32 HideZoom;
    TSharedBool32 HideMainOnOff;
    TSharedBool32 HideGlobalSynchrPanel;
    TSharedBool32 HideMasterPanel;
    TSharedBool32 HideRecAutomationSwitch;
    TSharedBool32 HideMIDIlearn;
    TSharedBool32 HideSetup;
    TSharedBool32 HideFullScreen;
    TSharedBool32 HideColorPalette;
    TSharedBool32 HideDevicesButton;
    TSharedBool32 HideStartPageButton;
    TSharedBool32 WorkspaceReadOnly;
    std::string ApplicationName;    // setup "application name"
    std::string ApplicationVersion; // setup "application version"
    std::string ApplicationSplashImage;
    std::string StartPageLogo;
    TShared<int32_t> StartPageItemsSize;
    std::string HiddenSetupTabList;      // setup "hidden setup tab", lower case
    TSharedBool32 ModeNoAudio;           // "noaudio"
    TSharedBool32 ModeNoLight;           // "nolight"
    TSharedBool32 ModeNoVideo;           // "novideo"
    TSharedBool32 ModeNoMidi;            // "nomidi"
    TSharedBool32 ModeNoLaser;           // "nolaser"
    TSharedBool32 ModeNoPlugin;          // "noplugin"
    TSharedBool32 ModeNoOSC;             // "noosc"
    TSharedBool32 ModeNoInternet;        // "nointernet"
    TSharedBool32 ModeNoAddons;          // "noaddons"
    TSharedBool32 ModeNoMixer;           // "nomixer"
    TSharedBool32 ModeNoGrid;            // "nogrid"
    TSharedBool32 ModeNoMultiWkp;        // "nomultiwkp"
    TSharedBool32 ModeNoDevice;          // "nodevice"
    TSharedBool32 ModeNoPreset;          // "nopreset"
    TSharedBool32 ModeNoBind;            // "nobind"
    TSharedBool32 ModeNoModular;         // "nomodular"
    TSharedBool32 ModeNoLearn;           // "nolearn"
    TSharedBool32 ModeNoRecAutomation;   // "norecordautomation"
    TSharedBool32 ModeNoRecordAudio;     // "norecordaudio"
    TSharedBool32 ModeMinimalAudioSetup; // "minimalaudiosetup"
    TSharedBool32 ModeNoSynchro;         // "nosynchro"
};

struct TExpertPolicy {
    TShared<int32_t> hintDelayms;
    // "disable show trace on error": 0 "no", 1 "always", 2 "kiosk mode"
    TShared<int32_t> DisableShowTraceOnErrors;
    TShared<int32_t> DisableAllKeylearn;
    TShared<int32_t> DisableAltClickToRename;
    TSharedBool32 DisableIconsInContextualMenu;
    TSharedBool32 DisableHint;
    TSharedBool32 DisableModulesHint;
    TSharedBool32 DisableTips;
    TSharedBool32 BezierCurvesInPatches;
    TSharedBool32 SmoothCPUValueInPatches;
    TSharedBool32 AdaptAudioFilePitch;
    TSharedBool32 DisableLocateAudioFile;
    TSharedBool32 ExtendedAccentsCharSet;
    TSharedBool32 DisableRemoteHilite;
    TSharedBool32 DisableMouseOverEffect;
    TSharedBool32 HideLearnIndicator;
    TSharedBool32 DisableClickToUseMouseWheel;
    TSharedBool32 DisableInternet;
    TSharedBool32 DisableLockedWarning;
    TSharedBool32 DisableDrawSelectedGlobal;
    TSharedBool32 DisableRedDisplayWhenLenIsZero;
    TSharedBool32 DisableFileLister;
    TSharedBool32 DisableMouseWheelZoom;
    TSharedBool32 DisableHiddenStrings;
    TSharedBool32 DisablePinAsStandAloneWindows;
    TShared<float> SettingsPanelWidth;
    TShared<int32_t> NbMaxOpenedFiles;
    TSharedBool32 ExtendedTarvoObjects;
    TSharedBool32 GodMode; // setup "god mode" = 1
    TSharedBool32 DebugReplaceNoFoundWavesByRandom;
    TSharedBool32 DebugReplaceNoFoundImagesByRandom;
    TSharedBool32 DebugForceSamplersOnDisk;
    TSharedBool32 DebugDisableScriptCompilation;
    TSharedBool32 FullScreenAtStartup;
    TSharedBool32 ShowGridAtStartUp;
    TSharedBool32 AutoPlayAtStartUp;
    TSharedBool32 ShowIBAtStartUp;
    TSharedBool32 ShowToolBoxAtStartUp;
    TSharedBool32 AutoPlayGridAtStartUp;
    TSharedBool32 SaveSetupOnQuit;
    TSharedBool32 CleanTarvoOnQuit;
    TShared<int32_t> StartUpWindowWidth;
    TShared<int32_t> StartUpWindowHeight;
};

struct TTouchPolicy {
    TSharedBool32 TouchEnabled;
    TSharedBool32 TouchScreenPresent;
    TSharedBool32 TouchUseVirtualKeyboard;
    TShared<float> TouchUseVirtualKeyboardZoomScale;
    TSharedBool32 TouchDoubleClick;
    TSharedBool32 TouchTraceGesture;
    TSharedBool32 DisableTouchProtection;
    TShared<double> lastTouchTime; // elapsed ms
    TSharedBool8 isTouching;
    TShared<int32_t> TouchCount;
};

// File names of the setup files.
struct TSetupPolicy {
    std::string SaveTarvoFileName;              // "Default-settings.ini", full name
    std::string SetupFileName;                  // the setup file in use
    std::string overrideSetupFileName;          // "override-setup.ini"
    std::string overrideEncryptedSetupFileName; // "override-setup.Encrypted.ini"
    std::string additionalSetupFileName;        // "additional-setup.ini"
    TSharedBool32 SetupOverride;                // an override setup is loaded
    void* SetupOverrideInifile = nullptr;       // the loaded override setup (memory ini file)
    std::string ColorsFileName;                 // "colorset.ini"
    std::string OverrideColorsFileName;         // "override-colorset.ini"
    std::string AudioSetupFileName;             // "Audio-setup.ini", full name
};

// Command-line switches; the main window's start-up acts on them.
struct TCommandLine {
    TSharedBool32 FullScreenAtStartupCommandLine; // "-fullscreen"
    std::string WorkspaceToLoadAtStartupCommandLine;
    TSharedBool32 ShowGridAtStartUpCommandLine;    // "-showgrid"
    TSharedBool32 AutoPlayAtStartUpCommandLine;    // "-autoplay"
    TSharedBool32 ShowIBAtStartUpCommandLine;      // "-ib"
    TSharedBool32 ShowToolBoxAtStartUpCommandLine; // "-toolbox"
    TSharedBool32 dontSaveSetupOnQuitCommandLine;  // "-dontsavesetup"
};

extern TTarvoSettings TarvoSettings;
extern TVideoPolicy VideoPolicy;
extern TLightPolicy LightPolicy;
extern TLaserPolicy LaserPolicy;
extern TNetworkPolicy NetworkPolicy;
extern TKioskPolicy KioskPolicy;
extern TExpertPolicy ExpertPolicy;
extern TTouchPolicy TouchPolicy;
extern TSetupPolicy SetupPolicy;
extern TCommandLine CommandLine;

} // namespace tarvo
