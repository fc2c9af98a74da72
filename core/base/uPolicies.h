#pragma once
// The policy records of the global state: switches and texts of the setup, the
// kiosk mode and the command line, one instance each (`KioskPolicy`,
// `ExpertPolicy`, ...). They hold no model values, so they sit in base where the
// trace and the file layers read them; the settings record with the engine's
// values is in core/model/uGlobals.h, which includes this header.
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/uShared.h"

namespace tarvo {

template <class T> class TuList;
template <class T> class TGFlQueue;
struct TVideoInDevicesRec;
class TuMemIniFile;
struct TConnectedComputers;
struct TOSCPaketToSend;

using TStringList = std::vector<std::string>; // a string list, one text a line

// Video. Written by start-up and the setup panel (main thread); the video
// engine's threads read it. VideoInDevicesList: created by start-up, its
// contents changed by the capture devices' thread under its own lock.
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

// Light (DMX, Art-Net, sACN). Written by the main thread; read by the light
// and network threads. LightFPScpt is the light thread's own counter.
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

// Laser. Written by the main thread; read by the laser thread.
struct TLaserPolicy {
    TShared<int32_t> LaserSpeedPPS;
};

// Network. Switches and texts written by start-up and the setup panel (main
// thread); read by the network threads. IsConnectedToInternet and
// InternetRemoteConnected are written by the network threads. The lists are
// created at start-up and guarded as noted; OSCOutQueue carries its own lock.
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
    TShared<int32_t> SHAREMaxDecompressedMB; // a compressed share datagram opens to at most this (0: 16)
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
// Kiosk mode. Written by start-up (setup and command line); read by every
// thread, the trace included.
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

// Expert settings. Written by start-up and the setup panel (main thread);
// read by every thread, the trace and the audio thread included.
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
    TSharedBool32 DisableUpgradeMsg; // no notice for a patch saved by a newer version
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
    // "scripts may use any file": scripts' file routines leave the allowed folders (never in kiosk mode).
    TSharedBool32 ScriptsMayUseAnyFile;
    // "script file load limit" in MiB and "script file search limit" in entries; 0: the defaults.
    TShared<int32_t> ScriptFileLoadLimitMB;
    TShared<int32_t> ScriptFileSearchLimit;
};

// Touch. Written by the main thread (setup, touch events); read by the main
// thread and the controls.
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

// File names of the setup files. Written by start-up (main thread), the
// override setup under the setup files' own lock; read by any thread.
struct TSetupPolicy {
    std::string SaveTarvoFileName;                // "Default-settings.ini", full name
    std::string SetupFileName;                    // the setup file in use
    std::string overrideSetupFileName;            // "override-setup.ini"
    std::string overrideEncryptedSetupFileName;   // "override-setup.Encrypted.ini"
    std::string additionalSetupFileName;          // "additional-setup.ini"
    TSharedBool32 SetupOverride;                  // an override setup is loaded
    TuMemIniFile* SetupOverrideInifile = nullptr; // the loaded override setup (owned, core/ini/uSetupFiles.h)
    std::string ColorsFileName;                   // "colorset.ini"
    std::string OverrideColorsFileName;           // "override-colorset.ini"
    std::string AudioSetupFileName;               // "Audio-setup.ini", full name
};

// Command-line switches; the main window's start-up acts on them. Written
// by start-up only; read by the main thread.
struct TCommandLine {
    TSharedBool32 FullScreenAtStartupCommandLine; // "-fullscreen"
    std::string WorkspaceToLoadAtStartupCommandLine;
    TSharedBool32 ShowGridAtStartUpCommandLine;    // "-showgrid"
    TSharedBool32 AutoPlayAtStartUpCommandLine;    // "-autoplay"
    TSharedBool32 ShowIBAtStartUpCommandLine;      // "-ib"
    TSharedBool32 ShowToolBoxAtStartUpCommandLine; // "-toolbox"
    TSharedBool32 dontSaveSetupOnQuitCommandLine;  // "-dontsavesetup"
};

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
