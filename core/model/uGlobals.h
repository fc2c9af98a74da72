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
#include <memory>
#include <type_traits>
#include <vector>

#include "core/base/uEngineFormat.h"
#include "core/base/uPolicies.h"
#include "core/model/uSharedRecords.h"

namespace tarvo {

class TuIDList;
class TPackageFilesList;
template <class T> class TGFlQueue;

using TModuleRefList = TuList<TObject*>; // references, not owned

// Application state and settings. Each group of fields says which thread
// writes it and which threads read it.
struct TTarvoSettings {
    // ---- Identity and paths of the program. Written by start-up before any worker
    // thread runs; read by every thread.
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
    // ---- Drawing and processing switches of the setup. Written by start-up and the
    // setup panel (main thread); read by every thread.
    TSharedBool32 GlobalFastTextCanvas;
    TSharedBool32 GlobalBufferedCanvas;
    TShared<int32_t> GraphicQuality;
    TShared<int32_t> EnableHDGraphics; // the setup's "hardware acceleration" value, kept for the canvas
    TSharedBool32 PrefereIDLEClock;
    TSharedBool32 forceSSE;       // "-forcesse"
    TSharedBool32 noOptimization; // "-nooptimization": the vector library is never loaded
    TSharedBool32 useIPP;
    // ---- Window and panel layout. Main thread only.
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
    // ---- Program state. Written by the main thread (start-up, quitting); the loading
    // flag by any thread through SetLoadingFlag. Read by every thread, the audio
    // thread included.
    TSharedBool32 SuperUser;
    TSharedBool32 Quiting;
    TShared<double> StartupLoadingDoneTime; // elapsed ms
    TSharedBool8 ReadyToPlay;
    TSharedBool8 StartupLoadingDone;
    TSharedBool8 LoadingOrSaving; // raised around document loads and saves; engine threads hold back work
    TSharedBool8 DisableSnapshotLoading;
    // ---- User-interface objects and editing state. Main thread only.
    void* MenuService = nullptr;                   // platform menu service
    void* CurrentLocalEditControlVisual = nullptr; // control whose in-place editor is open
    TShared<double> CurrentLocalEditCreateTime;
    void* LastClickedControl = nullptr;
    TSharedBool32 CancelAllDrawSelected;
    TSharedBool32 ExportSeparatedPatches;
    TSharedBool32 DisableRenameExportedMedias;
    // ---- Fonts, language and dialogs. Written by start-up and the main thread; read
    // by any thread.
    // "Default", then the system's font families; read through TarvoFontList().
    TStringList* FontList = nullptr;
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
    // ---- Engine format and audio state. BLOC, BLOCF, SampleRate and the tick
    // increments name the published format (core/base/uEngineFormat.h) and only
    // SetEngineFormat changes them; the rest is written by the engine driver's
    // thread. Read by every thread, the audio thread included.
    TShared<int32_t> OLDBLOC;
    TShared<int32_t> MAXBLOC;
    const TShared<int32_t>& BLOC = EngineFormatValues.BLOC; // block size in samples
    const TShared<float>& BLOCF = EngineFormatValues.BLOCF;
    TShared<int32_t> BlocSizeIndex;
    TShared<float> BlocDurationNano;
    TShared<float> BlocDurationMs;
    TShared<float> AudioBufferSize;
    TShared<int32_t> WaveBufferSize;
    const TShared<double>& SampleRate = EngineFormatValues.SampleRate;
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
    // The setup's "midi file max beats": the largest beat a read MIDI file may hold (0: the default).
    TShared<int32_t> MIDIFileMaxBeats;
    TSharedBool32& LockTimeout = LockTimeoutWatching; // lock watching on (held by the locks)
    // ---- Audio device setup. Written by the main thread (audio setup panel); read
    // by the engine driver.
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
    // ---- Trace switches. Written by the main thread; read by every thread.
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
    // ---- Keyboard. Written by the main thread; read by every thread.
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
    // ---- Engine clock and refresh counters. Written by the engine's thread (the
    // audio thread while audio runs; TickCountMs is core/base/uEngineFormat.h's
    // EngineClockMs); read by every thread.
    TShared<double> LastNoAudioTickCount;
    TShared<double> newNoAudioTickCount;
    TShared<double> incrementNoAudioTickCount;
    TShared<double> IDLEClockCount;
    TShared<double> IDLEClockCountMoyen;
    TShared<double> EngineTickCountMs;
    TShared<double> TickCountNano;
    TShared<double>& TickCountMs = EngineClockMs;
    TShared<uint64_t> EngineCount; // engine block counter
    TShared<double> LastTickCountMs;
    TShared<double> PerformanceMinElapsedTime;
    const TShared<double>& TickCountIncrement =
        EngineFormatValues.TickCountIncrement; // BLOCF * 1000 / SampleRate
    const TShared<double>& TickCountIncrementx2 = EngineFormatValues.TickCountIncrementx2;
    TShared<int32_t> CptRefresh;
    TShared<int32_t> SlowCpt;
    TShared<int32_t> CptRefreshMax{20};
    TShared<int32_t> CptSharedExplore;
    TShared<int32_t> SlowCptMax{660};
    TShared<double> RefreshSpeedMs;
    TShared<uint32_t> RefreshSpeedMsInt;
    TShared<int32_t> RefreshSpeed;
    // ---- Files and folders. Written by start-up and the settings panels (main
    // thread); read by every thread.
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
    // ---- Mouse, pointer and tablet. Written by the main thread; read by every thread.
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
    // ---- Buses. The named buses are changed on the main thread; the bulk channels
    // are written and read by the audio and rack threads under each channel's lock.
    TShared<int32_t> BusesNumberCounter;
    TTabGlobalBuses TabGlobalBuses; // the named buses

    // Audio bus storage, 32 buses of 144 channels, indexed from 1 as the engine
    // numbers them: BulkAudioBus(1..32, 1..144).
    static constexpr int32_t BulkBusCount = 32;
    static constexpr int32_t BulkChannelCount = 144;
    TBulkAudioData& BulkAudioBus(int32_t bus, int32_t channel) {
        return BulkAudioBuses.get()[static_cast<size_t>(bus - 1) * BulkChannelCount +
                                    static_cast<size_t>(channel - 1)];
    }
    // Frees the lock of every bulk audio channel that has one (shutdown).
    void DestroyBulkBuses();

  private:
    // Nine megabytes that come zeroed from the system: they cost memory (and the
    // start the time to clear them) only where a channel is used.
    struct TFreeBulkBuses {
        void operator()(TBulkAudioData* p) const;
    };
    static TBulkAudioData* AllocateBulkBuses();
    std::unique_ptr<TBulkAudioData[], TFreeBulkBuses> BulkAudioBuses{AllocateBulkBuses()};

  public:
    // ---- Owned lists and queues. Created by start-up before any worker thread and
    // freed at shutdown after every thread has stopped (null before and after);
    // their contents are guarded by their own locks or the named locks given.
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
    // ---- MIDI. The device threads write the incoming slots and queue; the audio
    // thread reads them and writes the outgoing ones; switches are written by the
    // main thread.
    TEVT MIDIAllNoteOffEvent; // holds the all-notes-off messages
    TSharedBool32 PanicPressed;
    TSharedBool32 NeedAllNotesOff;
    TMIDIInBuffers DirectMIDIinDevice;                  // incoming MIDI per device
    // Incoming SysEx per device: one 8-byte slot each, laid out by the MIDI devices.
    std::array<std::array<uint8_t, 8>, 65> DirectSysExInDevice{};
    TGFlQueue<TGlobalMIDIEvtDataElement>* DirectMIDIinQueue = nullptr; // incoming MIDI, 2^12 slots
    TShared<int32_t> MIDIinDriverCount;
    std::string MIDIInDriverList;
    std::string MIDIOutDriverList;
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
    TShared<int32_t> MIDIBackEnd; // the "MIDI back end" line: 0 ALSA, 1 JACK
    // ---- Patch editing. Main thread only.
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
    // ---- Packaged files and modes.
    // File name (lower case) -> full path of the files shipped in the bundle;
    // read and replaced through uPackageFiles.h, which guards it.
    TPackageFilesList* PackageFilesList = nullptr;
    TSharedBool32 CreateAITemplatesMode;
};

extern TTarvoSettings TarvoSettings;

// The font list and its comma text, completed first while the start-up still
// reads the system's families. Any thread.
const TStringList* TarvoFontList();
const std::string& TarvoFontListCommaText();

} // namespace tarvo
