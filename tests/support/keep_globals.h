#pragma once
// Process-wide values put back as they were when kept. A test program runs
// all its tests in one process: a test that changes a global (a setting, a
// policy switch, an installed factory) keeps it first, and the tests after it
// find it as it was. Put back in the reverse order of keeping, at Restore or
// at the keeper's end.
#include <atomic>
#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/uEngineFormat.h"
#include "core/base/uPolicies.h"
#include "core/base/uWebServicePolicy.h"
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"

namespace tarvo::testing {

class TKeptGlobals {
  public:
    TKeptGlobals() = default;
    TKeptGlobals(const TKeptGlobals&) = delete;
    TKeptGlobals& operator=(const TKeptGlobals&) = delete;
    ~TKeptGlobals() { Restore(); }

    template <class... T> void Keep(T&... AValues) { (KeepOne(AValues), ...); }
    // A value with a writer of its own (one that derives others from it) is
    // put back by that writer.
    void Then(std::function<void()> APutBack) { FPutBack.push_back(std::move(APutBack)); }

    void Restore() {
        for (auto it = FPutBack.rbegin(); it != FPutBack.rend(); ++it)
            (*it)();
        FPutBack.clear();
    }

  private:
    // The shared values (atomics) are read and written whole, not copied.
    template <class T> void KeepOne(std::atomic<T>& AValue) {
        FPutBack.push_back([&AValue, was = AValue.load()] { AValue.store(was); });
    }
    template <class T>
        requires std::copy_constructible<T> && std::is_copy_assignable_v<T>
    void KeepOne(T& AValue) {
        FPutBack.push_back([&AValue, was = AValue] { AValue = was; });
    }

    std::vector<std::function<void()>> FPutBack;
};

// The engine format goes back through its one writer, which publishes the
// values derived from it with it.
inline void KeepEngineFormat(TKeptGlobals& AKept) {
    AKept.Then([was = GetEngineFormat()] { SetEngineFormat(was.SampleRate, was.BLOC); });
}

// What the setup sets for the whole process, its factory values and a setup
// file's (a setup panel sets them as it is made, a start-up as it reads the
// setup): the program settings, the kiosk, expert, network, touch, light,
// video, laser and web service values, and the engine format.
inline void KeepTheSetup(TKeptGlobals& AKept) {
    TTarvoSettings& S = TarvoSettings;
    AKept.Keep(S.MAXBLOC, S.BlocSizeIndex, S.SoftClipping, S.CPUProtect, S.MaxThreads, S.MaxSubThreads,
               S.WaveBufferSize, S.MIDIFileMaxBeats, S.RefreshSpeed, S.modularWireWidth,
               S.modularWireGravity, S.modularWireOpacity, S.modularRangeKnob, S.EnableHDGraphics,
               S.GlobalFastTextCanvas, S.useIPP, S.MIDIMemorizeDeviceNameInlearn, S.MIDIBackEnd,
               S.IgnoreActiveSensing, S.SendAllNoteOffOnStopSync, S.DisableRenameExportedMedias,
               S.FloatingWindowSettingsHeightPc);
    // The recorders' folders: a test's lie in its own folder, gone after it.
    AKept.Keep(S.RecordAudioDir, S.RecordVideoDir, S.RecordPathAnsi);
    TNetworkPolicy& N = NetworkPolicy;
    AKept.Keep(N.NetworkActive, N.NetworkInputBufferSize, N.NetworkThreadSpeed, N.SHAREActive,
               N.SHAREAdapter, N.SHAREBroadcastAddress, N.SHAREPort, N.SHARESendSynchro,
               N.SHARESendSectionsInfo, N.SHARESendPlaylistInfo, N.SHARETracePingTime,
               N.SHARESendGlobalArrayActive, N.SHARETraceReceiveGlobalArray, N.SHARETraceSendGlobalArray,
               N.SHARETraceGlobalArrayErrors, N.SHARECompressNetworkFlows, N.SHAREUseSmallMTU,
               N.SHAREMaxDecompressedMB, N.OSCInTranslatorFile, N.OSCOutTranslatorFile, N.OSCPorts,
               N.OSCTraceIn, N.OSCTraceOut, N.OSCTraceAllUDP, N.OSCTraceAllCommand,
               N.OSCTraceAllCommands);
    AKept.Keep(N.InternetIPAddress, N.InternetRemoteID, N.InternetRemoteFile, N.InternetRemotePort,
               N.InternetRemoteActive, N.InternetRemoteTrace, N.InternetRemoteServer,
               N.TraceNetworkErrors);
    TTouchPolicy& T = TouchPolicy;
    AKept.Keep(T.TouchEnabled, T.TouchScreenPresent, T.TouchUseVirtualKeyboard,
               T.TouchUseVirtualKeyboardZoomScale, T.TouchDoubleClick, T.TouchTraceGesture,
               T.DisableTouchProtection);
    TLightPolicy& L = LightPolicy;
    AKept.Keep(L.LightDMXTraceOut, L.LightDMXTraceIn, L.LightSpeedFPS, L.LightnbPlots, L.ArtNetAutoPoll,
               L.LightClearOnStop, L.ArtNetActive, L.ArtNetPortOut, L.ArtNetPortIn, L.SACNActive,
               L.SACNPortOut, L.SACNInActive, L.SACNPortIn);
    TVideoPolicy& V = VideoPolicy;
    AKept.Keep(V.VideoAspectRatio, V.VideoSpeedMS, V.VideoSpeedFPS, V.VideoConversionQuality,
               V.VideoMixStrategy, V.VideoDisableConversion, V.VideoUseOpenGLOutputDevice,
               V.VideoHiQualityResampling, V.VideoPreloadImagesInPool, V.VideoOutAbsolutePriority,
               V.VideoFFMPEGLoaded, LaserPolicy.LaserSpeedPPS, WebServicePolicy);
    TKioskPolicy& K = KioskPolicy;
    AKept.Keep(K.State, K.Password, K.HideSaveWorkspace, K.HideOpenWorkspace, K.HideZoom, K.HideMainOnOff,
               K.HideGlobalSynchrPanel, K.HideMasterPanel, K.HideRecAutomationSwitch, K.HideMIDIlearn,
               K.HideSetup, K.HideFullScreen, K.HideColorPalette, K.HideDevicesButton,
               K.HideStartPageButton, K.WorkspaceReadOnly, K.ApplicationName, K.ApplicationVersion,
               K.ApplicationSplashImage, K.StartPageLogo, K.StartPageItemsSize, K.HiddenSetupTabList);
    AKept.Keep(K.ModeNoAudio, K.ModeNoLight, K.ModeNoVideo, K.ModeNoMidi, K.ModeNoLaser, K.ModeNoPlugin,
               K.ModeNoOSC, K.ModeNoInternet, K.ModeNoAddons, K.ModeNoMixer, K.ModeNoGrid,
               K.ModeNoMultiWkp, K.ModeNoDevice, K.ModeNoPreset, K.ModeNoBind, K.ModeNoModular,
               K.ModeNoLearn, K.ModeNoRecAutomation, K.ModeNoRecordAudio, K.ModeMinimalAudioSetup,
               K.ModeNoSynchro);
    TExpertPolicy& E = ExpertPolicy;
    AKept.Keep(E.hintDelayms, E.DisableShowTraceOnErrors, E.DisableAllKeylearn, E.DisableAltClickToRename,
               E.DisableIconsInContextualMenu, E.DisableHint, E.DisableModulesHint, E.DisableTips,
               E.BezierCurvesInPatches, E.SmoothCPUValueInPatches, E.AdaptAudioFilePitch,
               E.DisableLocateAudioFile, E.ExtendedAccentsCharSet, E.DisableRemoteHilite,
               E.DisableMouseOverEffect, E.HideLearnIndicator, E.DisableClickToUseMouseWheel,
               E.DisableInternet, E.DisableLockedWarning, E.DisableDrawSelectedGlobal,
               E.DisableRedDisplayWhenLenIsZero, E.DisableFileLister, E.DisableMouseWheelZoom,
               E.DisableHiddenStrings, E.DisablePinAsStandAloneWindows, E.DisableUpgradeMsg,
               E.SettingsPanelWidth, E.NbMaxOpenedFiles, E.ExtendedTarvoObjects, E.GodMode);
    AKept.Keep(E.DebugReplaceNoFoundWavesByRandom, E.DebugReplaceNoFoundImagesByRandom,
               E.DebugForceSamplersOnDisk, E.DebugDisableScriptCompilation, E.FullScreenAtStartup,
               E.ShowGridAtStartUp, E.AutoPlayAtStartUp, E.ShowIBAtStartUp, E.ShowToolBoxAtStartUp,
               E.AutoPlayGridAtStartUp, E.SaveSetupOnQuit, E.CleanTarvoOnQuit, E.StartUpWindowWidth,
               E.StartUpWindowHeight, E.ScriptsMayUseAnyFile, E.ScriptFileLoadLimitMB,
               E.ScriptFileSearchLimit);
    KeepEngineFormat(AKept);
}

} // namespace tarvo::testing
