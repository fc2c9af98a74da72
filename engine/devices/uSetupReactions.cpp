// TuSetup_Panel: the reactions to a change of a settings line, to the
// requests other parts post to the panel and to the device libraries'
// notifications; protect mode, the restart notice, the network identity, the
// audio-running test and ping.
#include <exception>
#include <string>
#include <utility>

#include "controls/base/uControlMessages.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFolders.h"
#include "core/ini/uColorSets.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/services/uMessages.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uEngineDriver.h"
#include "engine/devices/uKioskPasswords.h"
#include "engine/devices/uMIDIDeviceIO.h"
#include "engine/devices/uNetworkIdentity.h"
#include "engine/modules/uVideoJobPool.h"
#include "platform/net/uPing.h"

namespace tarvo {

TSetupPanelHost& SetupPanelHost() {
    static TSetupPanelHost host;
    return host;
}

namespace {

template <class F, class... A> void Call(const F& AHook, A&&... AArgs) {
    if (AHook) AHook(std::forward<A>(AArgs)...);
}

// The ids of "restart": these settings take effect at the next start.
bool IsRestartOnly(intptr_t AId) {
    return AId == CallBackRestart;
}

} // namespace

void TuSetup_Panel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (IsDestroyed()) return;
    switch (Msg) {
    case NotifyAudioDriverChanged:
        // The master panel's captions follow with the main form.
        GetNbAudioInOut();
        RefreshDeviceSettings(AudioDevice);
        return;
    case NotifyMIDIDriverChanged:
        // The ports have changed (a rescan found some come or go): the
        // library is loaded again with the ports of now, the switched-on
        // ones kept by name.
        if (TarvoSettings.StartupLoadingDone) ReloadMIDIDeviceKeepingState();
        return;
    case NotifyJackServerChanged:
        // Its JACK ports leave the old server before the stream opens on the new one.
        if (MIDIDevice)
            ReloadMIDIDeviceKeepingState("the audio device moves to another JACK server", "tab_audio");
        StartAudioDevice();
        return;
    case NotifyAudioDeviceState:
        AudioDeviceState = static_cast<TAudioDeviceState>(std::clamp<intptr_t>(WParam, adsPlays, adsBack));
        ShowAudioDeviceState(false);
        // A JACK server that came back: the MIDI device's JACK ports died with it.
        if (AudioDeviceState == adsBack && LParam != 0 && MIDIDevice)
            ReloadMIDIDeviceKeepingState("the JACK server answers again", "tab_audio");
        return;
    case NotifyMIDIPortsOpen:
        MIDIPortsOpen = static_cast<int32_t>(WParam);
        PostAudioDeviceTiming();
        // A switch of the MIDI tab went on or off: its port reaches the workspace now.
        MIDIPortsChanged();
        return;
    case NotifyFramesTimingChanged:
        PostAudioDeviceTiming();
        return;
    case NotifySampleRateChanged:
        SampleRateChanged(static_cast<double>(WParam));
        return;
    case NotifyBlocSizeChanged:
        BlocSizeChanged(static_cast<int32_t>(WParam), false);
        return;
    case NotifyPluginListRescanned:
        // The plug-in browser rescans itself once it exists.
        return;
    case NotifyMIDIDevicesRescanned:
        AfterRescanMIDIDevices();
        return;
    case NotifyIgnored:
        return;
    default:
        break;
    }
    if (LParam == 0 && React(WParam)) return;
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
}

bool TuSetup_Panel::React(intptr_t AId) {
    TTarvoSettings& S = TarvoSettings;
    TSetupPanelHost& host = SetupPanelHost();
    const TKioskPolicy& K = KioskPolicy;
    auto restart = [&] {
        if (S.StartupLoadingDone) TraceRestartMsgBox();
    };
    if (IsRestartOnly(AId)) {
        restart();
        return true;
    }
    // The camera lines: a change of camera i's switch or format.
    if (AId >= 0xFF9100 && AId <= 0xFF9110) {
        Call(host.CameraSwitched, int32_t(AId - 0xFF9100));
        return true;
    }
    if (AId >= 0xFF9200 && AId <= 0xFF9210) {
        Call(host.CameraFormatChanged, int32_t(AId - 0xFF9200));
        return true;
    }
    switch (AId) {
    case CallBackLanguage: {
        // A number read from a file may lie outside the table: English then.
        int32_t n = S.LanguageIndex & 0xFF;
        if (n >= LanguageCount) n = 0;
        S.LanguageIndex = n;
        // The language loaded at start answers the loaded line: only a change reloads.
        if (S.LanguagePrefix != LanguageCodes[n]) {
            S.LanguagePrefix = LanguageCodes[n];
            S.TarvoLanguageAnsi = S.LanguagePrefix;
            LoadLanguageIndex(n);
            Call(host.Retranslate);
        }
        restart();
        return true;
    }
    case CallBackColorStyle:
        LoadColorSet(S.ColorStyle);
        restart();
        return true;
    case CallBackZoom:
        Call(host.FullReorganizeDesign);
        return true;
    case CallBackRefreshSpeed:
        CalcRefreshSpeed();
        return true;
    case CallBackBlocSize:
        BlocSizeChanged(BlocSizeIndexToSize(S.BlocSizeIndex), false);
        return true;
    case CallBackMaxThreads:
        Call(host.NeedCalcProcessOrder);
        return true;
    case CallBackHints:
        S.DragHint.clear();
        return true;
    case CallBackWires:
        return true;
    case CallBackToggleKiosk:
        SetProtectMode(!K.State.IsOn());
        return true;
    case CallBackImportButton:
        // The import asks questions: it runs after the click has been handled.
        if (TuMessagesHandler* h = MessagesHandler(qtAsync))
            h->uPostMessage(this, this, MakeCallBack<&TuSetup_Panel::CallBack>(this), MsgControl,
                            CallBackImport, 0, 0);
        return true;
    case CallBackImport:
        importSettings();
        return true;
    case 0xCFFFDF: // the bundle's tutorials
    case 0xCFFFBF: // its unused audio files
    case 0xCFFFCF: // short descriptions of its library
    case 0xCFFFEF: // hints of every module type
    case 0xCFFFEE: // hints of every panel
    case 0xAFFFE1: // every control's colours, more contrast
    case 0xAFFFE2: // less contrast
        Call(host.RunHelpCheck, AId);
        return true;
    case 0xCFFFB1: // benchmark mono-core
    case 0xCFFFB2: // benchmark multi-core
    case 0xCFFFB3: // cpu stress
    case 0xCFFFB4: // benchmark bloc calculation
    case 0xBFFF1:  // test memory capacity
        Call(host.RunBenchmark, AId);
        return true;
    case 0xFFC5:
        S.PatchPathAnsi = S.LibraryDir[0];
        return true;
    case 0xFFC3:
        if (!K.ModeNoAudio.IsOn()) S.SoundPathAnsi = S.SoundDir[0];
        return true;
    case 0xFFCA1:
        if (!K.ModeNoRecordAudio.IsOn()) S.RecordPathAnsi = S.RecordAudioDir;
        return true;
    case 0xFFC7:
    case 0xFFC9:
    case 0xFFC4:
    case 0xFFC6:
    case 0xFFC8:
    case 0xFFCA2:
        // The browser's tabs take their roots from these folders when it exists.
        return true;
    case CallBackConvolverPanel:
        if (!K.ModeNoAudio.IsOn()) Call(host.ShowConvolverPanel);
        return true;
    case CallBackLaserEmergencyStop:
    case CallBackLaserEmergencyRelease:
        LaserEmergencyStop(AId == CallBackLaserEmergencyStop);
        return true;
    case CallBackClearImagesCache:
        Call(host.Progress, tarvo::Translate("clear images cache"));
        uFileClearCache();
        return true;
    case CallBackClearPeakCache:
        Call(host.Progress, tarvo::Translate("clear audio peak cache"));
        uFileClearAudioPeaks();
        return true;
    case 0xBFFFD:
        uFileClearVideoConversion();
        return true;
    case CallBackActivateAllMIDIIn:
        ActivateAllMIDIInputs();
        return true;
    case CallBackActivateAllMIDIOut:
        ActivateAllMIDIOutputs();
        return true;
    case CallBackResetMIDIDevices:
        resetMIDIDevices();
        return true;
    case CallBackRescanMIDIDevices:
    case CallBackRecreateMIDIDevices:
        RescanMIDIDevices();
        return true;
    case CallBackMIDIBackEnd:
        FollowMIDIBackEnd();
        return true;
    case CallBackNetworkRefresh:
    case CallBackNetworkRefresh2:
        GetNetworkInfo();
        return true;
    case CallBackNetwork:
        GetNetworkInfo();
        Call(host.UpdateUDPServers);
        return true;
    case CallBackShareActive:
        // Sharing needs the network.
        if (NetworkPolicy.SHAREActive.IsOn()) NetworkPolicy.NetworkActive = LongBoolTrue;
        Call(host.UpdateUDPServers);
        GetNetworkInfo();
        PostAudioDeviceTiming(); // MIDI to the shared computers
        return true;
    case CallBackRemoteControl:
        NetworkPolicy.InternetRemoteID = NameToIdentifier(NetworkPolicy.InternetRemoteID);
        UpdateHostName();
        Call(host.ReCreateRemoteSocket);
        return true;
    case 0xFFAB6:
        LightPolicy.ArtNetAutoPoll = FArtNetAutoPoll != 0;
        Call(host.ActivateLight);
        return true;
    case 0xFFE6A:
    case 0xFFE6B:
        Call(host.LoadOscTranslator, AId == 0xFFE6A);
        return true;
    case CallBackPollArtNet:
        if (!K.ModeNoLight.IsOn()) {
            FArtNetDevicesList.clear();
            Call(host.PollArtNet);
        }
        return true;
    case 0xFFAB62:
        Call(host.LightPlotsCountChanged);
        Call(host.ActivateLight);
        return true;
    case 0xFFAB61:
    case 0xFFAB6B:
        Call(host.ActivateLight);
        return true;
    case 0xFFF41:
        Call(host.TestInternetConnection);
        return true;
    case 0xFF8100:
    case 0xFABD09B:
        ActivateVideo();
        return true;
    case CallBackVideoFrameRate:
        CalcVideoSpeed();
        return true;
    case 0xFF8102:
    case 0xFF8103:
    case 0xFF8104:
    case 0xFF8105:
    case 0xFF8106:
        Call(host.ConvertVideo, AId);
        return true;
    default:
        return false;
    }
}

bool TuSetup_Panel::SetProtectMode(bool AOn) {
    if (AOn) {
        // A password typed in the setup and not yet saved works from now on.
        HashKioskPassword();
        KioskPolicy.State = LongBoolTrue;
        Call(SetupPanelHost().ApplyProtectMode, true);
        return true;
    }
    KioskPolicy.State = 0;
    // During start-up loading nothing is shown again yet.
    if (TarvoSettings.StartupLoadingDone) Call(SetupPanelHost().ApplyProtectMode, false);
    return true;
}

bool TuSetup_Panel::AudioIsRunning() const {
    // The engine's last block started less than 2 s ago (stopwatch ticks of 100 ns).
    return TarvoSettings.EngineCount > 0 && StatusTicks() - TarvoSettings.TickCountNano < 20000000.0;
}

namespace {

// A tab's name without case and without its "tab_" prefix.
std::string PlainTabName(const std::string& AName) {
    std::string n = LowerCaseASCII(AName);
    return n.rfind("tab_", 0) == 0 ? n.substr(4) : n;
}

} // namespace

bool TuSetup_Panel::isInvisibleSetupTab(const std::string& AName) {
    // The list is written by hand: its items name a tab in full ("tab_audio")
    // or plainly ("audio"), in any case, between commas, semicolons, spaces
    // or quotes. A part of a name ("tab_a") names no tab.
    const std::string name = PlainTabName(AName);
    if (name.empty()) return false;
    const std::string& list = KioskPolicy.HiddenSetupTabList;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find_first_of(",; \t\"", start);
        if (end == std::string::npos) end = list.size();
        if (end > start && PlainTabName(list.substr(start, end - start)) == name) return true;
        start = end + 1;
    }
    return false;
}

void TuSetup_Panel::TraceRestartMsgBox() {
    const std::string text = tarvo::Translate("dlg_restart_msg");
    if (!TarvoSettings.RestartMsgDisplayed && !KioskPolicy.State.IsOn()) {
        TarvoSettings.RestartMsgDisplayed = true;
        if (SetupPanelHost().ShowMessage) {
            SetupPanelHost().ShowMessage(text);
            return;
        }
    }
    TraceToPanel(text, false, tmTraceOnly);
}

std::string TuSetup_Panel::OSCListenInfo(bool ANetworkActive, const std::string& APorts) {
    // Short enough for the line's value beside its caption.
    const std::string ports = TrimControls(APorts);
    if (ports.empty()) return "no port: not received";
    if (ANetworkActive) return "listening on UDP " + ports;
    return "UDP " + ports + " once network active";
}

void TuSetup_Panel::GetNetworkInfo() {
    try {
        FOSCListenInfo = OSCListenInfo(NetworkPolicy.NetworkActive.IsOn(), NetworkPolicy.OSCPorts);
        GetLocalIPandSubNetMasks();
        UpdateHostName();
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "GetNeworkInfo", E);
    }
    Call(SetupPanelHost().RepaintAllSettings);
}

std::string TuSetup_Panel::Ping(const std::string& AHost, const std::string& /*AQueryString*/) {
    std::string reply;
    switch (PingOnce(AHost, 1000, reply)) {
    case TPingResult::Reply:
        return reply;
    case TPingResult::Unavailable:
        return "ping unavailable";
    case TPingResult::NoReply:
        break;
    }
    return "ping error, not reachable";
}

void TuSetup_Panel::SetArtNetDevicesList(const std::string& AText) {
    FArtNetDevicesList = AText;
    TryRefreshEditSettings();
}

} // namespace tarvo
