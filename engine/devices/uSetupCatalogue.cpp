// TuSetup_Panel: the factory values, the catalogue of settings lines (which is
// also the list of keys of the setup file's section "SETUP"), the saving and
// loading of the setup, and the device module shown with a tab.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "controls/base/uControlMessages.h"
#include "controls/base/uLinesForTheCall.h"
#include "controls/visual/uMousePosition.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/base/uSystemRandom.h"
#include "core/base/uVideoPlayerPolicy.h"
#include "core/base/uWebServicePolicy.h"
#include "core/files/uDynamicLibraries.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/files/uPackageFiles.h"
#include "core/files/uPasswordHash.h"
#include "core/ini/uColorSets.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uMSCItems.h"
#include "core/services/uMessages.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uEngineDriver.h"
#include "engine/devices/uKioskPasswords.h"
#include "engine/patch/uPatchPassword.h"

namespace tarvo {

namespace {

// The languages whose file ships, in the order of their index: a language
// without its file would only show the keys.
std::string ShippedLanguages() {
    // The first language goes in without a file check, so the list has at least one entry. The
    // position of a code in this comma text is the number stored in LanguageIndex by the "main
    // language" line.
    std::string list = LanguageCodes[0];
    for (size_t i = 1; i < std::size(LanguageCodes); ++i) {
        std::string f = std::string("language.") + LanguageCodes[i] + ".txt";
        const bool shipped = FindFileInPackage(f, false) ||
                             uFileExists(TarvoSettings.ApplicationPath + "/Contents/Resources/Languages/" + f);
        // Stops at the first missing file instead of skipping it, which keeps list positions equal
        // to the indexes of LanguageCodes. If code 2 had no file and were skipped, code 3 would be
        // shown at position 2 and choosing it would store the index of code 2.
        if (!shipped) break;
        list += std::string(",") + LanguageCodes[i];
    }
    return list;
}

// The add-on contributor's name starts as the login name.
std::string LoginUserName() {
    // The record belongs to the C library and a later call may overwrite it, so the name is copied
    // at once. A user id without an entry gives a null pointer and falls through to the fixed name
    // below.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return LowerCaseASCII(pw->pw_name);
    return "user";
}

constexpr TAlphaColor WarningColor = 0xFFFF8C00;

// Adds the lines of one tab: each line is added by the caller, then Done
// translates its caption, attaches the panel's callback and sets its flags
// ("I" invisible, "R" read-only, "N" not saved, "O" read-only when the key is
// in the override or additional setup file, "M" hidden while MIDI learn is
// unavailable, "H" hidden in modules, "<" in, ">" out, "-" neither).
struct TLines {
    // A reference, so a TLines must not outlive its panel. It holds no record of the lines it
    // adds: "the last setting" is the panel's own state, and two TLines on the same panel share
    // it.
    TuSetup_Panel& P;
    int32_t Tab;

    // Everything here acts on the line the panel added last, so Done must run before another line
    // is added. An AId of 0 attaches no callback, and ATranslate false leaves the caption as the
    // caller made it, for device names and texts set by hand.
    void Done(intptr_t AId = 0, const char* AFlags = "", bool ATranslate = true) {
        if (ATranslate) P.TranslateSetting();
        if (AId) P.SetLastSettingCallback(&P, MakeCallBack<&TuSetup_Panel::CallBack>(&P), AId);
        // The order of the letters doesn't matter. "IRN>" gives a line that is hidden, read-only,
        // left out of the setup file and offered as an output; "<MO" gives an input that
        // disappears without MIDI learn and is locked by an override.
        const std::string f = AFlags;
        auto has = [&](char c) { return f.find(c) != std::string::npos; };
        // MIDI learn is asked about while the line is built, so a later change of its availability
        // shows after the next CreateSettings.
        if (has('I') || (has('M') && !MIDILearnIsAvailable())) P.SetLastSettingInvisible();
        if (has('R')) P.SetLastSettingReadOnly();
        if (has('N')) P.SetLastSettingNotSaved();
        if (has('O')) P.SetLastSettingReadOnlyIfLineExistsInAdditionalOrOverride();
        if (has('<')) P.SetLastSettingInOutletMode(siomIn);
        if (has('>')) P.SetLastSettingInOutletMode(siomOut);
        if (has('-')) P.SetLastSettingInOutletMode(siomNone);
        if (has('H')) P.SetLastSettingHiddenInModule();
        // "S" marks the line as secret; the remote ID and the web service token use it.
        if (has('S')) P.SetLastSettingSecret();
    }
    void Bool(TSharedBool32& AField, const char* AKey, intptr_t AId = 0, const char* AFlags = "O") {
        P.AddLineSharedBool(Tab, &AField, AKey);
        Done(AId, AFlags);
    }
    void Int(TShared<int32_t>& AField, const char* AKey, float AMin, float AMax, const char* ASymbol,
             intptr_t AId = 0, const char* AFlags = "O") {
        // The line is created with a null target because the field is a TShared and not a plain
        // integer; BindLastSettingShared then ties it to the field. Binding has to come before the
        // next line is added, as it too works on the last one. IntField, List and Float follow the
        // same two steps.
        P.AddLineInteger(Tab, nullptr, AKey, AMin, AMax, 1, ASymbol, 0);
        P.BindLastSettingShared(&AField);
        Done(AId, AFlags);
    }
    // An integer typed in a field.
    void IntField(TShared<int32_t>& AField, const char* AKey, float AMin, float AMax, const char* ASymbol,
                  intptr_t AId = 0, const char* AFlags = "O") {
        P.AddLineIntegerValue(Tab, nullptr, AKey, AMin, AMax, ASymbol, 0);
        P.BindLastSettingShared(&AField);
        Done(AId, AFlags);
    }
    void List(TShared<int32_t>& AField, const char* AKey, const std::string& AItems, intptr_t AId = 0,
              const char* AFlags = "O") {
        P.AddLineListBox(Tab, nullptr, AKey, AItems);
        P.BindLastSettingShared(&AField);
        Done(AId, AFlags);
    }
    void Float(TShared<float>& AField, const char* AKey, const char* ASymbol, float AMin, float AMax,
               float AReset, const char* AFormat, intptr_t AId = 0, const char* AFlags = "O") {
        P.AddLineFloat(Tab, nullptr, AKey, 1, ASymbol, AMin, AMax, AReset, AFormat);
        P.BindLastSettingShared(&AField);
        Done(AId, AFlags);
    }
    void Text(std::string& AField, const char* AKey, intptr_t AId = 0, const char* AFlags = "O") {
        P.AddLineString(Tab, &AField, AKey);
        Done(AId, AFlags);
    }
    void Block(std::string& AField, const char* AKey, float AHeight, const char* AFlags) {
        // The field holds a comma text, which the line shows as a block of AHeight.
        P.AddLineCommaText(Tab, &AField, AKey, AHeight, false);
        Done(0, AFlags);
    }
    void Folder(std::string& AField, const std::string& AKey, intptr_t AId = 0, const char* AFlags = "") {
        P.AddLineFileDir(Tab, &AField, AKey, "");
        Done(AId, AFlags);
    }
    void File(std::string& AField, const char* AKey, TSettingFileNameType AType, intptr_t AId = 0,
              const char* AFlags = "O") {
        P.AddLineFileName(Tab, &AField, AKey, AType, "");
        Done(AId, AFlags);
    }
    void Button(const char* AKey, intptr_t AId, const char* AFlags = "<", bool ATranslate = true) {
        // The id is passed to the button itself and again to Done, so both must stay the same
        // number. The default flags leave out "O", because a button has no value that an override
        // file could fix.
        P.AddLineButton(Tab, AKey, MakeCallBack<&TuSetup_Panel::CallBack>(&P), AId);
        Done(AId, AFlags, ATranslate);
    }
    void Caption(const char* AKey, bool ATranslate = true, TAlphaColor AColor = 0) {
        // Captions don't go through Done, so they take no flags. A caller that wants one hidden
        // calls the panel's SetLastSetting method itself, right after adding it.
        P.AddLineCaption(Tab, AKey, AColor);
        if (ATranslate) P.TranslateSetting();
    }
    void TextLine(const char* AKey, bool ATranslate = true, TAlphaColor AColor = 0) {
        P.AddLineTextLine(Tab, AKey, AColor);
        if (ATranslate) P.TranslateSetting();
    }
    // The read-only short file name of a device library.
    void DeviceFile(std::string& AHolder, const char* AKey, const TuDeviceModule* ADevice) {
        // The line gets the address of AHolder, so callers pass a string member of the panel and
        // not a local. The name is read from the loaded module at each build, which is why the
        // line is neither editable nor saved.
        AHolder = ADevice ? ADevice->ShortFname() : std::string();
        P.AddLineFileName(Tab, &AHolder, AKey, sfntUserModule, "");
        Done(0, "RN", false);
    }
    // The device's library, under its caption, or the caption saying none is loaded.
    void DeviceSection(std::string& AHolder, const char* AKey, const TuDeviceModule* ADevice,
                       const char* ALoaded, const char* AMissing) {
        // Without a device there is just a caption, and AHolder keeps the text it had, since no
        // line shows it.
        if (!ADevice) {
            Caption(AMissing, false);
            return;
        }
        Caption(ALoaded, false);
        DeviceFile(AHolder, AKey, ADevice);
    }
};

} // namespace

void TuSetup_Panel::SetFactoryValues() {
    TTarvoSettings& S = TarvoSettings;
    // Writes the starting values straight into the shared settings and policy records, without
    // going through the settings lines. It must come before LoadData: run after it, it would put
    // the defaults back over what the user had saved. Some calls in between derive further values,
    // so a default has to be set above the call that reads it.
    CanEditSettings = LongBoolTrue;
    S.RefreshSpeed = 1;
    S.EnableHDGraphics = 0;
    S.TarvoVersion = "6.0.240701";
    S.RecordAudioDir = uFileGetMusicFolder();
    S.RecordVideoDir = uFileGetMoviesFolder();
    TraceLog("  Music Path : " + S.RecordAudioDir, false);
    TraceLog("  Video Path : " + S.RecordVideoDir, false);
    S.SoftClipping = LongBoolTrue;
    // CreateSettings offers this text as the choices of "color style", so it has to be filled
    // before the lines are built.
    S.ColorNamesList = GetColorSetNames();
    SetCaption(tarvo::Translate("caption_setup"));
    TNetworkPolicy& N = NetworkPolicy;
    N.OSCPorts = "2002";
    // Defaults that have a line in CreateSettings should stay inside that line's range: this one
    // lies within 128 to 65536, and the network speed of 20 below lies within 1 to 50.
    N.NetworkInputBufferSize = 32768;
    N.SHAREPort = 2004;
    N.SHAREMaxDecompressedMB = 16;
    N.NetworkThreadSpeed = 20;
    N.SHAREBroadcastAddress = "255.255.255.255";
    N.SHARESendGlobalArrayActive = LongBoolTrue;
    ExpertPolicy.BezierCurvesInPatches = LongBoolTrue;
    TouchPolicy.TouchTraceGesture = 0;
    TouchPolicy.TouchUseVirtualKeyboardZoomScale = 1.2f;
    TouchPolicy.TouchEnabled = LongBoolTrue;
    S.acknowledgementList = tarvo::Translate("setup_acknowledgements");
    S.WaveBufferSize = 2000;
    S.MIDIMemorizeDeviceNameInlearn = LongBoolTrue;
    S.MIDIBackEnd = 0; // ALSA
    ExpertPolicy.SettingsPanelWidth = 220.0f;
    S.CPUProtect = 90.0f;
    S.DisableRenameExportedMedias = LongBoolTrue;
    ExpertPolicy.DisableRemoteHilite = 0;
    ExpertPolicy.DisableMouseOverEffect = 0;
    ExpertPolicy.SmoothCPUValueInPatches = LongBoolTrue;
    S.GlobalFastTextCanvas = 0;
    // On only where the optional library is installed: elsewhere the line would do nothing.
    S.useIPP = ToLongBool(!ResolveLibraryPath("libipps.so").empty());
    S.MaxThreads = 64;
    S.MaxSubThreads = 16;
    S.MIDIFileMaxBeats = 1000000;
    S.FloatingWindowSettingsHeightPc = 90;
    // An index into the block size choices, not a size. BlocSizeIndexToSize turns it into samples
    // a few lines below, so it must be set before that call.
    S.BlocSizeIndex = 2;
    S.MAXBLOC = 512;
    ExpertPolicy.NbMaxOpenedFiles = 150;
    ExpertPolicy.AdaptAudioFilePitch = LongBoolTrue;
    // The sample rate starts at 44100 with the engine format (start-up) and
    // then follows the audio device.
    TraceLog("  Call BlocSizeChanged", false);
    // The trace lines around this call and the next ones show in the log which step was reached if
    // start-up stops here.
    BlocSizeChanged(BlocSizeIndexToSize(S.BlocSizeIndex), false);
    TraceLog("  Call BlocSizeChanged ok", false);
    TraceLog("  Call ApplyRateChanged", false);
    ApplyRateChanged();
    TraceLog("  Call ApplyRateChanged ok", false);
    S.IgnoreActiveSensing = LongBoolTrue;
    S.SendAllNoteOffOnStopSync = LongBoolTrue;
    // Drawn at the full length that UpdateHostName asks for, so the new ID passes its length test
    // and is kept. A fresh one is made on each run of this method; a saved ID is then loaded over
    // it.
    N.InternetRemoteID = SystemRandomIdentifier(SecureIdentifierChars);
    // Port 80 needs privileges on Linux.
    N.InternetRemotePort = 8080;
    // The relay is reached only when the user switches remote control on, and
    // only over HTTPS.
    N.InternetRemoteServer = "https://remote.tarvo.invalid/";
    TWebServicePolicy& W = WebServicePolicy;
    W.WebServiceAddress = "https://www.tarvo.invalid";
    // The service's shared token is the product label.
    W.WebServiceToken = TarvoSettings.ApplicationDisplayShortName;
    W.AddonUserName = LoginUserName();
    W.OfflineManualIndex =
        "http://localhost/manuals/" + LowerCaseASCII(TarvoSettings.ApplicationDisplayShortName) + "/en/index";
    N.TraceNetworkErrors = LongBoolTrue;
    TLightPolicy& L = LightPolicy;
    L.LightnbPlots = 2;
    L.LightSpeedFPS = 25;
    L.LightClearOnStop = 0;
    L.ArtNetPortOut = 6454;
    L.ArtNetPortIn = 6454;
    L.SACNPortOut = 5568;
    L.SACNPortIn = 5568;
    // A plain bool, unlike the word-sized switches around it. Its settings line therefore works on
    // FArtNetAutoPoll, which CreateSettings fills from here and LoadData copies back.
    L.ArtNetAutoPoll = true;
    VideoPolicy.VideoSpeedFPS = 100;
    VideoPolicy.VideoConversionQuality = 3;
    VideoPolicy.VideoMixStrategy = 1;
    VideoPolicy.VideoDisableConversion = LongBoolTrue;
    VideoPlayerPolicy.HardwareDecoding = 0;
    VideoPlayerPolicy.MemoryMB = 1024;
    CalcVideoSpeed();
    S.modularWireWidth = 4.0f;
    S.modularWireGravity = 0.4f;
    S.modularWireOpacity = 0.8f;
    LaserPolicy.LaserSpeedPPS = 30000;
    S.modularRangeKnob = LongBoolTrue;
    // The same record as the ExpertPolicy fields set by name further up, so a default changed here
    // must not be set there as well.
    TExpertPolicy& E = ExpertPolicy;
    E.hintDelayms = 700;
    E.CleanTarvoOnQuit = 0;
    E.SaveSetupOnQuit = LongBoolTrue;
    E.AutoPlayAtStartUp = 0;
    E.ShowGridAtStartUp = 0;
    E.ShowIBAtStartUp = 0;
    E.ShowToolBoxAtStartUp = 0;
    E.AutoPlayGridAtStartUp = LongBoolTrue;
    E.StartUpWindowWidth = 1244;
    E.StartUpWindowHeight = 700;
    E.DisableIconsInContextualMenu = LongBoolTrue;
    TKioskPolicy& K = KioskPolicy;
    // No password is built into the program: a deployment's setup file brings it.
    K.HideMainOnOff = 0;
    K.HideZoom = 0;
    K.HideSaveWorkspace = 0;
    K.HideFullScreen = 0;
    K.HideMIDIlearn = 0;
    K.HideSetup = 0;
    K.HideGlobalSynchrPanel = LongBoolTrue;
    K.HideMasterPanel = LongBoolTrue;
    K.HideOpenWorkspace = LongBoolTrue;
    K.HideRecAutomationSwitch = LongBoolTrue;
    K.HideDevicesButton = LongBoolTrue;
    K.ApplicationName.clear();
    K.ApplicationVersion.clear();
    K.ApplicationSplashImage = "progressbarhidef.png";
    K.StartPageItemsSize = 35;
    S.AudioQueryTitleAnsi = "caption_number_of_channels";
    S.BlocSizeListAnsi = BlocSizeItems;
    S.AudioQueryModulesListAnsi = "\"mono\",\"stereo\",\"4 channels\",\"8 channels\",\"16 channels\",\"32 "
                                  "channels\",\"64 channels\",\"5.1\",\"22.2\",\"17.1\"";
    S.RecordPathAnsi = S.RecordAudioDir.empty() ? uFileGetMusicFolder() : S.RecordAudioDir;
    // LanguagePrefix is read here but not set in this method, so the language must have been
    // chosen before the factory values are applied.
    S.TarvoLanguageAnsi = S.LanguagePrefix;
    CalcRefreshSpeed();
    TraceLog("  Call GetNetworkInfo", false);
    GetNetworkInfo();
    TraceLog("  Call GetNetworkInfo ok", false);
    FHelpKey = "setup";
}

void TuSetup_Panel::CreateSettings() {
    // Builds the whole list of lines anew from the current settings and loaded devices. The key
    // given to a line is also its name in the setup file, so renaming one loses the value users
    // have saved under the old name. A line that a mode or missing device leaves out has no key
    // during that build, so neither loading nor saving through the lines reaches it.
    const TKioskPolicy& K = KioskPolicy;
    TTarvoSettings& S = TarvoSettings;
    TNetworkPolicy& N = NetworkPolicy;
    TLightPolicy& L = LightPolicy;
    TVideoPolicy& V = VideoPolicy;
    TExpertPolicy& E = ExpertPolicy;
    // Worked out again at each build: one deployed workspace is enough. Deployment leaves out the
    // import button and the floating window lines, and hides the expert, kiosk and about tabs.
    DeploymentMode = CountDeployedWorkspaces() > 0;
    const bool deploy = DeploymentMode;
    // Both lists are emptied first, since the method may run again and would otherwise add its
    // lines to those of the previous build.
    ClearSettings();
    ClearSettingsTabs();
    // Some tabs are asked for twice by name, first to take their place in the row and later to
    // receive their lines. Hiding a tab doesn't stop the caller from adding lines to it, so the
    // settings of a hidden tab still belong to the catalogue.
    auto tab = [&](const char* AName, bool AHiddenInDeployment = false) {
        const int32_t t = AddSettingsTab(AName);
        if (isInvisibleSetupTab(AName) || (AHiddenInDeployment && deploy))
            SetSettingsTabVisibility(AName, false);
        return TLines{*this, t};
    };
    // Decides which tab gets "block size": the global one without audio, the audio one otherwise.
    // The two conditions are opposites, so the key occurs once in a build.
    const bool noAudio = K.ModeNoAudio.IsOn();

    // ---- global ----
    TLines g = tab("tab_global");
    AddLineSeparator(g.Tab);
    if (!deploy) g.Button("import old setup", CallBackImportButton);
    g.Caption("global interface", false);
    // Hidden, read-only and unsaved: the three window lines serve as outputs carrying the current
    // window geometry. The size at start-up is set by two other lines, in the expert tab.
    g.Float(S.TarvoWindowWidth, "tarvo window width", "", 100, 7580, 0, "%.0f", 0, "IRN>");
    g.Float(S.TarvoWindowHeight, "tarvo window height", "", 100, 7580, 0, "%.0f", 0, "IRN>");
    g.Float(S.TarvoWindowScale, "tarvo window scale", "", 0, 10, 0, "%.3f", 0, "IRN>");
    // The stored value is a position in the list, so it depends on ShippedLanguages keeping the
    // order of LanguageCodes.
    g.List(S.LanguageIndex, "main language", ShippedLanguages(), CallBackLanguage);
    g.List(S.ColorStyle, "color style", S.ColorNamesList, CallBackColorStyle);
    // The zoom is a property of the back panel and not a settings field. The hook may be unset or
    // return null, and then the line isn't built.
    if (TuControlBase* back = SetupPanelHost().BackPanel ? SetupPanelHost().BackPanel() : nullptr) {
        AddPropertySingle(g.Tab, nullptr, "ZoomScale", "global zoom scale", 1, 0.8f, 2, 1, "", "%.4f", back);
        g.Done(CallBackZoom, "O");
    }
    // The empty flags replace the default "O", so this line stays editable even when an additional
    // or override file contains its key.
    g.List(S.EnableHDGraphics, "hardware acceleration", "\"no acceleration\",\"skia\"", CallBackRestart, "");
    g.Bool(S.useIPP, "use intel ipp library", CallBackRestart);
    g.Caption("performances");
    g.Bool(S.GlobalBufferedCanvas, "buffered drawing");
    g.Bool(S.GlobalFastTextCanvas, "fast text canvas");
    g.List(S.GraphicQuality, "graphic quality", tarvo::Translate("graphic_quality_items_list"));
    g.List(S.RefreshSpeed, "refresh speed", tarvo::Translate("refresh_speed_items_list"),
           CallBackRefreshSpeed);
    if (noAudio) g.List(S.BlocSizeIndex, "block size", BlocSizeItems, CallBackBlocSize);
    g.Int(S.MaxThreads, "max number of threads", 1, 96, "", CallBackMaxThreads);
    // Hidden but without "N", so the value is still saved and loaded with the setup although the
    // panel doesn't show it.
    g.Int(S.MaxSubThreads, "max number of sub threads", 2, 32, "", CallBackRestart, "I");
    g.Int(S.WaveBufferSize, "disk buffer size", 100, 10000, "ms");
    g.Float(S.CPUProtect, "CPU load max", "%", 20, 100, 90, "%.0f");
    g.Bool(S.PrefereIDLEClock, "draw in background thread");
    if (!deploy) {
        g.Caption("floating windows");
        g.Bool(S.FloatingWindowPatch, "floating window for patches", CallBackRestart);
        g.Bool(S.FloatingWindowSettings, "floating window for settings", CallBackRestart);
        g.Int(S.FloatingWindowSettingsHeightPc, "settings window height", 10, 100, "%", CallBackRestart);
        g.Bool(S.FloatingWindowGrid, "floating window for grid", CallBackRestart);
    }
    // A hidden colour line is used here as a carrier: bound to AddonFileTime, it lets the setup
    // file keep that value between sessions.
    AddLineColor(g.Tab, nullptr, "addons filetime");
    BindLastSettingShared(&S.AddonFileTime);
    g.Done(0, "I");

    // The device tabs follow the global one, whatever adds their lines later.
    if (!noAudio) tab("tab_audio");
    // These calls only fix the order of the tabs; the TLines they return is dropped. The audio,
    // MIDI and light sections further down ask for the same names again and fill them.
    if (!K.ModeNoMidi.IsOn()) tab("tab_midi");
    if (!K.ModeNoLight.IsOn()) tab("tab_light");

    // ---- video ----
    if (!K.ModeNoVideo.IsOn()) {
        TLines v = tab("tab_video");
        v.Bool(V.VideoActive, "video active", 0xFF8100);
        if (!K.ModeNoDevice.IsOn() && V.VideoInDevicesList && V.VideoInDevicesList->Count() > 0) {
            v.Caption("video in devices");
            // The limit keeps the callback ids of the devices within two short runs, 0xFF9100 to
            // 0xFF9110 for the switches and 0xFF9200 to 0xFF9210 for the formats. Device 3 gets
            // 0xFF9103 and 0xFF9203, so the low byte is the device's index in both.
            const int32_t n = std::min<int32_t>(V.VideoInDevicesList->Count(), 17);
            for (int32_t i = 0; i < n; ++i) {
                // The try is inside the loop, so a device whose lines can't be built is traced and
                // the next ones still get theirs.
                try {
                    // The lines below receive addresses of fields of this record. The list must
                    // therefore not move or drop its records while the lines exist; after such a
                    // change the settings have to be built again.
                    TVideoInDevicesRec& rec = (*V.VideoInDevicesList)[i];
                    AddLineLongBool(v.Tab, &rec.active, rec.name);
                    v.Done(0xFF9100 + i, "O", false);
                    // The index makes the key unique, as each device has a format line: "video
                    // format 0", "video format 1". The next call hides the number by setting the
                    // same translated caption for them all.
                    AddLineListBox(v.Tab, &rec.currentIndex, "video format " + std::to_string(i),
                                   rec.settingsCommaText);
                    SetLastSettingDisplayedCaption(tarvo::Translate("video format"));
                    // No translation here: the caption was set just above and must stay as it is.
                    v.Done(0xFF9200 + i, "", false);
                    AddLineSeparator(v.Tab);
                } catch (const std::exception& Ex) {
                    TraceExceptionObjProc(this, "CreateSetttings", Ex);
                }
            }
        }
        v.Caption("render engine");
        v.List(V.VideoAspectRatio, "video aspect ratio",
               "not defined,16:9,4:3,3:2,21:9,2:1,5:4,16:10,1:1,25:16,19:10,5:3,1.85:1,2.35:1,2.39:1,2.55:1");
        v.Int(V.VideoSpeedFPS, "video frame rate", 10, 300, "fps", CallBackVideoFrameRate);
        v.List(V.VideoMixStrategy, "video mix strategy", "\"smallest win\",\"largest win\"");
        v.Bool(V.VideoHiQualityResampling, "hi quality resampling");
        v.Bool(V.VideoUseOpenGLOutputDevice, "use stand alone OpenGL output", CallBackRestart);
        v.Bool(V.VideoPreloadImagesInPool, "preload images", CallBackRestart);
        v.Bool(V.VideoOutAbsolutePriority, "video absolute priority");
        v.Caption("video player");
        v.Bool(VideoPlayerPolicy.HardwareDecoding, "hardware video decoding");
        v.Int(VideoPlayerPolicy.MemoryMB, "video player memory", 64, 65536, "MB");
        v.Bool(V.VideoDisableConversion, "disable video conversion");
        v.Caption("tools");
        // The conversion tools need the FFmpeg library. Without it the compression setting has no
        // line either, only a text saying so.
        if (V.VideoFFMPEGLoaded.IsOn()) {
            v.Button("convert video to JPG frames", 0xFF8102);
            v.Button("convert video to PNG frames", 0xFF8106);
            v.Button("convert video to motionJPEG", 0xFF8103);
            v.Int(V.VideoConversionQuality, "video conversion compression", 1, 5, "", 0, "<");
            v.Button("convert video to HAP", 0xFF8105);
            v.Button("extract audio from video", 0xFF8104);
        } else {
            v.TextLine("external lib not loaded", false);
        }
    }

    // ---- laser ----
    if (!K.ModeNoLaser.IsOn()) {
        TLines l = tab("tab_laser");
        // The missing device is only reported: the speed and the stop buttons are built all the
        // same, so the saved speed is still loaded and kept.
        if (!LaserDevice) l.TextLine("not available");
        l.Caption("laser", false);
        l.Int(LaserPolicy.LaserSpeedPPS, "laser speed", 1000, 100000, "pps");
        // The stop is a latch, so it has its own release button below in place of one button that
        // toggles.
        l.Button("laser emergency stop", CallBackLaserEmergencyStop);
        l.Button("release laser emergency stop", CallBackLaserEmergencyRelease);
    }

    // ---- folders ----
    {
        TLines f = tab("tab_folders");
        // The "last path" lines are hidden but saved, which is how the program finds the folders
        // last used again in the next session.
        f.Folder(S.LastBankPath, "last bank path", 0, "I");
        f.Folder(S.LastSoundPath, "last sound path", 0, "I");
        f.Folder(S.LastSoundRecPath, "last sound rec path", 0, "I");
        f.Folder(S.LastPatchPath, "last patch path", 0, "I");
        f.Folder(S.LastMIDIPath, "last midi path", 0, "I");
        f.Folder(S.LastOtherPath, "last other path", 0, "I");
        f.Folder(S.LastImagePath, "last image path", 0, "I");
        // Adds the four folders of a library under keys ending in 1 to 4, stored in elements 0 to
        // 3. They share one callback id, so the id tells which library changed but not which of
        // its folders.
        auto numbered = [&](std::array<std::string, 4>& AField, const char* APrefix, intptr_t AId) {
            const std::string prefix = APrefix;
            for (int n = 1; n <= 4; ++n) {
                f.Folder(AField[size_t(n - 1)], prefix + std::to_string(n), AId);
                // The number is taken out of the translation, so a single entry for the trimmed
                // prefix serves all four captions. The key itself keeps the space before its
                // number, as in "patch library 1".
                SetLastSettingDisplayedCaption(tarvo::Translate(TrimControls(prefix)) + " " +
                                               std::to_string(n));
            }
        };
        f.Caption("tab_library");
        numbered(S.LibraryDir, "patch library ", 0xFFC5);
        if (!noAudio) {
            f.Caption("tab_sounds");
            numbered(S.SoundDir, "sound library ", 0xFFC3);
            if (!K.ModeNoRecordAudio.IsOn()) {
                f.Caption("record audio", false);
                f.Folder(S.RecordAudioDir, "recorded audio files", 0xFFCA1);
            }
        }
        if (!K.ModeNoVideo.IsOn()) {
            f.Caption("tab_video");
            numbered(S.VideoDir, "video library ", 0xFFC7);
            f.Caption("record video", false);
            f.Folder(S.RecordVideoDir, "recorded video files", 0xFFCA2);
        }
        f.Caption("tab_various");
        if (!K.ModeNoMidi.IsOn()) {
            f.Folder(S.BanksDir, "banks files", 0xFFC9);
            f.Folder(S.MIDIDir, "midi files", 0xFFC4);
        }
        if (!K.ModeNoLight.IsOn()) f.Folder(S.FixturesDir, "fixtures files", 0xFFC6);
        f.Folder(S.UserModuleDir, "user modules files", 0xFFC8);
        f.Bool(S.UseLocalTempPath, "use local temp path", CallBackRestart);
        f.Caption("cache");
        f.Button("clear images cache", CallBackClearImagesCache);
        f.Button("clear audio peak cache", CallBackClearPeakCache);
    }

    // ---- plug-ins (first part) ----
    if (!K.ModeNoPlugin.IsOn() && (PlugInListerUserModule || !S.PluginWrapperShortFileName.empty())) {
        // Built when there is a lister or a wrapper to show. Otherwise the tab is first asked for
        // near the end of the catalogue.
        TLines p = tab("tab_plugins");
        p.Caption("plugin devices", false);
        if (PlugInListerUserModule) p.DeviceFile(FListerFile, "lister", PlugInListerUserModule);
        if (!S.PluginWrapperShortFileName.empty()) {
            AddLineFileName(p.Tab, &S.PluginWrapperShortFileName, "wrapper", sfntUserModule, "");
            p.Done(0, "RN", false);
        }
    }

    // ---- modular ----
    if (!K.ModeNoModular.IsOn()) {
        TLines m = tab("tab_modular");
        m.Caption("modular settings");
        // The three wire lines share one callback id, so a change to opacity, gravity or width is
        // answered in the same way.
        m.Float(S.modularWireOpacity, "wire opacity", "%", 0, 1, 1, "%.2f", CallBackWires);
        m.Float(S.modularWireGravity, "wire gravity", "%", 0, 1, 1, "%.2f", CallBackWires);
        m.Float(S.modularWireWidth, "wire width", "pix", 1, 8, 6, "%.0f", CallBackWires);
        m.Bool(S.modularRangeKnob, "display range knob on tlet");
    }

    // ---- network ----
    {
        TLines n = tab("tab_network");
        n.Caption("network settings");
        n.Bool(N.NetworkActive, "network active", CallBackNetwork);
        n.Int(N.NetworkThreadSpeed, "network speed", 1, 50, "ms");
        if (!K.ModeNoOSC.IsOn()) {
            n.Text(FOSCListenInfo, "OSC in", 0, "RN>");
            n.Text(N.OSCPorts, "network opened ports", CallBackNetwork);
            n.IntField(N.NetworkInputBufferSize, "network buffer size", 128, 65536, "", CallBackNetwork);
            n.File(N.OSCInTranslatorFile, "OSC in translator file", sfntOscTranslator, 0xFFE6A);
            n.File(N.OSCOutTranslatorFile, "OSC out translator file", sfntOscTranslator, 0xFFE6B);
        }
        n.Bool(N.TraceNetworkErrors, "show network errors");
        n.Caption("IP & name");
        // The hidden line carries the bare addresses as an output, while the next one shows them
        // with their masks. GetLocalIPandSubNetMasks writes both texts in the same pass, so they
        // agree.
        n.Block(N.LocalIPAddressesCommaText, "local IP addresses", 80, "IRN>");
        n.Block(N.LocalIPandSubnetForDisplay, "local IP add & subnet", 80, "RN>");
        n.Text(N.HostName, "host name", 0, "RN>");
        n.Button("refresh", CallBackNetworkRefresh);
        n.Caption("share");
        n.Bool(N.SHAREActive, "share active", CallBackShareActive);
        // Shown for information: the user can't edit it and it isn't saved, so it keeps the value
        // the program gave it. The same port ends the host name shown above.
        n.IntField(N.SHAREPort, "share port", 0, 65535, "", 0, "RN");
        n.Text(N.SHAREBroadcastAddress, "share broadcast mask", CallBackNetwork);
        n.Bool(N.SHARESendSynchro, "send tempo and synchro info");
        n.Bool(N.SHARESendSectionsInfo, "send sections info");
        n.Bool(N.SHARESendPlaylistInfo, "send playlist info");
        n.Bool(N.SHARESendGlobalArrayActive, "send global arrays");
        n.Bool(N.SHARECompressNetworkFlows, "compress network flows");
        AddLineSharedBool(n.Tab, &N.SHAREUseSmallMTU, "use small MTU");
        n.IntField(N.SHAREMaxDecompressedMB, "share decompression limit MB", 1, 1024, "");
        n.Done(0, "O", false);
        n.Caption("connected computers");
        n.Block(N.ConnectedComputers, "computers", 180, "RN>");
        if (!K.ModeNoInternet.IsOn()) {
            n.Caption("internet", false);
            n.Bool(N.IsConnectedToInternet, "connected to internet", 0, "RN>");
            n.Text(N.InternetIPAddress, "IP address internet", 0, "RN>");
            n.Button("test internet connection", 0xFFF41);
            n.Caption("remote control");
            // The switch, ID, server, port and response file share one callback id, so a change to
            // one of them reaches the same case of the panel's CallBack.
            n.Bool(N.InternetRemoteActive, "enable remote control", CallBackRemoteControl);
            n.Text(N.InternetRemoteID, "remote ID", CallBackRemoteControl, "OS");
            n.Text(N.InternetRemoteServer, "remote server", CallBackRemoteControl);
            n.IntField(N.InternetRemotePort, "remote port", 0, 65535, "", CallBackRemoteControl);
            n.File(N.InternetRemoteFile, "response file", sfntHtml, CallBackRemoteControl);
            n.Bool(N.InternetRemoteConnected, "remote control connected", 0, "RN>");
            n.Caption("web service");
            TWebServicePolicy& W = WebServicePolicy;
            n.Text(W.WebServiceAddress, "web service address");
            n.Text(W.WebServiceToken, "web service token", 0, "OS");
            n.File(W.WebServiceCertificates, "web service certificates", sfntAll);
            n.Text(W.AddonUserName, "add-on user name");
            n.Text(W.AddonAdministrators, "add-on administrators");
            n.Text(W.OfflineManualIndex, "offline manual index");
            n.Text(W.HelpSiteAddress, "help site address");
        }
    }

    // ---- audio ----
    if (!noAudio) {
        TLines a = tab("tab_audio");
        // The counterpart of the "block size" line in the global tab, with the same field, key and
        // callback.
        a.List(S.BlocSizeIndex, "block size", BlocSizeItems, CallBackBlocSize);
        a.Caption("audio out");
        a.Bool(S.SoftClipping, "soft clipping");
        a.Caption("audio engine");
        a.Bool(S.AudioRunning, "audio engine running", 0, "RN>");
        if (!K.ModeMinimalAudioSetup.IsOn()) {
            a.Caption("pre-listen");
            a.Float(S.PrelistenGain, "pre-listen gain", "db", -80, 12, -12, "%.0f");
            a.Caption("external editors");
            a.File(S.ExternalWavEditor, "wave editor", sfntExe, 0, "");
        }
        // The two captions cover both cases: with a device its library name follows, without one
        // the second caption stands alone.
        a.DeviceSection(FAudioFile, "audio", AudioDevice, "audio device", "no audio device loaded");
    }

    // ---- MIDI ----
    if (!K.ModeNoMidi.IsOn()) {
        TLines m = tab("tab_midi");
        m.Caption("MIDI options");
        if (!MIDILearnIsAvailable()) m.TextLine("not available");
        // The button for recreating the devices disappears without MIDI learn. The two below it
        // are hidden outright, yet keep their input mode.
        m.Button("recreate MIDI devices", CallBackRecreateMIDIDevices, "<M");
        m.Button("rescan MIDI devices", CallBackRescanMIDIDevices, "I<");
        m.Button("reset MIDI devices", CallBackResetMIDIDevices, "I<");
        m.List(S.MIDIBackEnd, "MIDI back end", MIDIBackEndItems, CallBackMIDIBackEnd, "<O");
        m.Bool(S.MIDIMemorizeDeviceNameInlearn, "memorize device name in learn", 0, "MO");
        if (!K.ModeNoDevice.IsOn()) {
            m.Bool(S.MIDIFeedbackToAll, "MIDI feedback to all devices", 0, "MO");
            // This change is the devices panel's to answer.
            if (TuComponent* devices =
                    SetupPanelHost().DevicesPanel ? SetupPanelHost().DevicesPanel() : nullptr)
                SetLastSettingCallback(devices, MakeCallBack<&TuComponent::CallBack>(devices),
                                       CallBackMIDIFeedbackToAll);
        }
        m.Bool(S.SendAllNoteOffOnStopSync, "send all notes OFF on stop sync", 0, "MO");
        m.Bool(S.IgnoreActiveSensing, "ignore active sensing messages", 0, "MO");
        m.IntField(S.MIDIFileMaxBeats, "midi file max beats", 1000, 100000000, "", 0, "MO");
        m.Bool(S.ActivateAllMIDIin, "always activate all MIDI in", CallBackActivateAllMIDIIn, "<MO");
        m.Bool(S.ActivateAllMIDIOut, "always activate all MIDI out", CallBackActivateAllMIDIOut, "<MO");
        m.Caption("MIDI show control IN");
        // The caption takes no "M" flag because it doesn't pass through Done, so the same test is
        // made by hand. It must directly follow the caption, or it would hide another line.
        if (!MIDILearnIsAvailable()) SetLastSettingInvisible();
        m.List(S.MSCdeviceID, "MSC device ID", MSCDeviceItems(false), 0, "MO");
        m.List(S.MSCGroup, "MSC group", MSCGroupItems, 0, "MO");
        m.List(S.MSCformat, "MSC format", MSCFormatItems, 0, "MO");
        m.DeviceSection(FMIDIFile, "midi", MIDIDevice, "MIDI device", "no midi device loaded");
    }

    // ---- plug-ins (end) ----
    if (!K.ModeNoPlugin.IsOn()) {
        // Ends the section. When neither a lister nor a wrapper was there earlier, this call is
        // also the one that asks for the tab, which then comes after the network tab.
        TLines p = tab("tab_plugins");
        p.Caption("", false);
    }

    // ---- light ----
    if (!K.ModeNoLight.IsOn()) {
        TLines l = tab("tab_light");
        if (!DMXDevice) l.Caption("no DMX USB device loaded", false, WarningColor);
        l.Caption("light");
        l.IntField(L.LightnbPlots, "num of plots", 1, 20, "", 0xFFAB62);
        l.Caption("DMX", false);
        // The switch is for the USB device and is left out without one. The ArtNet and sACN lines
        // below don't depend on that device and are built in either case.
        if (DMXDevice) l.Bool(L.LightDMXActive, "DMX active", 0xFFAB61);
        l.Caption("ArtNet");
        // The ArtNet settings share one callback id and the sACN ones another, which the two light
        // network address lines also use. A new setting of either protocol should take its group's
        // id to be applied like the rest.
        l.Bool(L.ArtNetActive, "ArtNet active", 0xFFAB6);
        l.IntField(L.ArtNetPortOut, "ArtNet port out", 0, 65535, "", 0xFFAB6);
        l.IntField(L.ArtNetPortIn, "ArtNet port in", 0, 65535, "", 0xFFAB6);
        // A one-byte flag: the line keeps a word of its own and copies it (see CallBack).
        FArtNetAutoPoll = L.ArtNetAutoPoll ? LongBoolTrue : 0;
        AddLineLongBool(l.Tab, &FArtNetAutoPoll, "ArtNet automatic poll");
        l.Done(0xFFAB6, "O");
        l.Button("poll ArtNet", CallBackPollArtNet);
        l.Caption("ArtNet devices");
        l.Block(FArtNetDevicesList, "ArtNet devices list", 80, "RN>");
        l.Caption("sACN");
        l.Bool(L.SACNActive, "sACN active", 0xFFAB6B);
        l.IntField(L.SACNPortOut, "sACN port out", 0, 65535, "", 0xFFAB6B);
        l.Bool(L.SACNInActive, "sACN in active", 0xFFAB6B);
        l.IntField(L.SACNPortIn, "sACN port in", 0, 65535, "", 0xFFAB6B);
        // Empty: the universes of the plots in use.
        l.Text(FSACNInUniverses, "sACN in universes", 0xFFAB6B);
        // Hidden but saved, so the identifier stays the same from one session to the next. sACN
        // receivers tell sources apart by it, and a new one would look like a second sender.
        l.Text(FSACNCid, "sACN cid", 0, "IO");
        l.Caption("network", false);
        l.Text(FLightBindAddress, "light bind address", 0xFFAB6B);
        l.Text(FLightMulticastInterface, "light multicast interface", 0xFFAB6B);
        l.Caption("refresh speed");
        l.Int(L.LightSpeedFPS, "DMX frame rate", 1, 200, "fps");
        l.Caption("strategy");
        l.Bool(L.LightClearOnStop, "clear on stop");
        if (DMXDevice) {
            l.Caption("DMX device", false);
            l.DeviceFile(FDMXFile, "dmx", DMXDevice);
        } else {
            l.Caption("no DMX USB device loaded", false, WarningColor);
        }
    }

    // ---- expert ----
    {
        // The second argument hides this tab in deployment mode. Its lines are still created, so a
        // deployment's setup file can carry these settings.
        TLines x = tab("tab_expert", true);
        x.Caption("startup options");
        x.Bool(E.FullScreenAtStartup, "fullscreen at startup");
        // The upper bound follows the main screen but doesn't fall below the lower one. A screen
        // width of 1920 gives 100 to 1920, while a width still at 0 gives 100 to 100 and not a
        // reversed range.
        x.IntField(E.StartUpWindowWidth, "window width at startup", 100,
                   std::nearbyint(std::max(100.0f, S.MainScreenWidth.load())), "pix");
        x.IntField(E.StartUpWindowHeight, "window height at startup", 100,
                   std::nearbyint(std::max(100.0f, S.MainScreenHeight.load())), "pix");
        x.Bool(E.AutoPlayAtStartUp, "auto play at startup");
        if (!K.ModeNoGrid.IsOn()) {
            x.Bool(E.AutoPlayGridAtStartUp, "auto play grid at startup");
            x.Bool(E.ShowGridAtStartUp, "show grid at startup");
        }
        x.Bool(E.ShowIBAtStartUp, "show interface builder at startup");
        x.Bool(E.ShowToolBoxAtStartUp, "show toolbox at startup");
        x.Caption("on quit tarvo");
        x.Bool(E.SaveSetupOnQuit, "save setup on quit");
        x.Bool(E.CleanTarvoOnQuit, "clean tarvo on quit");
        x.Caption("layout & design");
        x.Float(E.SettingsPanelWidth, "settings width", "pix", 160, 251, 200, "%.0f");
        x.Bool(E.DisableDrawSelectedGlobal, "disable draw selection square");
        x.Bool(E.DisableRedDisplayWhenLenIsZero, "disable red display when size equal 0");
        x.Bool(E.BezierCurvesInPatches, "bezier curves in patches");
        x.Bool(E.SmoothCPUValueInPatches, "smooth cpu value in patches");
        x.Bool(E.DisableRemoteHilite, "disable remote hilite");
        x.Bool(E.DisableIconsInContextualMenu, "disable icons in contextual menu");
        x.Bool(E.DisableMouseOverEffect, "disable mouse over effect");
        x.Bool(E.HideLearnIndicator, "hide learn indicator");
        x.Bool(E.DisablePinAsStandAloneWindows, "disable pin as separated window", CallBackRestart);
        x.Caption("internet", false);
        x.Bool(E.DisableInternet, "disable internet connection", CallBackRestart);
        x.Bool(E.DisableUpgradeMsg, "disable upgrade message");
        x.Caption("hints & tooltips");
        x.Bool(E.DisableHint, "disable hints", CallBackHints);
        x.Bool(E.DisableModulesHint, "disable hints on modules", CallBackHints);
        x.Int(E.hintDelayms, "hints delay", 0, 2000, "ms");
        x.Bool(E.DisableTips, "disable tips");
        x.Caption("audio files");
        x.Bool(E.AdaptAudioFilePitch, "adapt audio files pitch to sample rate");
        x.Bool(E.DisableLocateAudioFile, "disable locate audio files");
        x.Int(E.NbMaxOpenedFiles, "max nb opened files", 100, 10000, "");
        x.Caption("keyboard & mouse");
        x.Bool(E.ExtendedAccentsCharSet, "extended accents char set");
        x.Bool(E.DisableLockedWarning, "disable warning locked objects");
        x.Bool(E.DisableClickToUseMouseWheel, "disable click to use mouse wheel");
        x.Bool(E.DisableHiddenStrings, "disable hidden strings");
        // Three settings use this list and store the position chosen: 0 for no, 1 for always, 2
        // for kiosk mode. New choices belong at the end, or saved values change their meaning.
        const char* noAlwaysKiosk = "\"no\",\"always\",\"kiosk mode\"";
        x.List(E.DisableAllKeylearn, "disable all key learn", noAlwaysKiosk);
        x.List(E.DisableAltClickToRename, "disable alt click to rename", noAlwaysKiosk);
        x.Bool(E.DisableMouseWheelZoom, "disable mouse wheel zoom");
        // The field belongs to MousePosition, not to the expert policy, but is saved under this
        // tab like its neighbours.
        x.Bool(MousePosition.AllowPatches, "allow patches to move and click the mouse");
        x.Caption("other");
        x.Bool(S.ExportSeparatedPatches, "export separated rack/patch");
        x.Bool(E.DisableFileLister, "disable file lister modules");
        x.List(E.DisableShowTraceOnErrors, "disable show trace on error", noAlwaysKiosk);
        x.Button("convolver panel", CallBackConvolverPanel);
        x.Caption("various");
        // Left without "O", as is the next line, so an override or additional file doesn't lock
        // them.
        x.Bool(E.GodMode, "god mode", CallBackRestart, "");
        x.Bool(E.ExtendedTarvoObjects, "extended objects address", CallBackRestart, "");
        x.Bool(S.CreateAITemplatesMode, "learn templates");
        x.Bool(E.ScriptsMayUseAnyFile, "scripts may use any file");
        x.Int(E.ScriptFileLoadLimitMB, "script file load limit", 0, 1024, "MiB");
        x.Int(E.ScriptFileSearchLimit, "script file search limit", 0, 10000000, "");
        x.Caption("utilities");
        // "-" gives these tools neither an input nor an output. With translation off, the key
        // itself is what the user reads on most of them.
        x.Button("benchmark mono-core", 0xCFFFB1, "-", false);
        x.Button("benchmark multi-core", 0xCFFFB2, "-", false);
        x.Button("benchmark bloc calculation", 0xCFFFB4, "-", false);
        x.Button("cpu stress", 0xCFFFB3, "-", false);
        x.Button("test memory capacity", 0xBFFF1, "-");
        x.Button("verify tutorials", 0xCFFFDF, "-", false);
        x.Button("find unused waves", 0xCFFFBF, "-", false);
        x.Button("verify short descriptions", 0xCFFFCF, "-", false);
        x.Button("verify hints modules", 0xCFFFEF, "-", false);
        x.Button("verify hints panels", 0xCFFFEE, "-", false);
        x.Button("more colour contrast", 0xAFFFE1, "-", false);
        x.Button("less colour contrast", 0xAFFFE2, "-", false);
    }

    // ---- kiosk ----
    {
        TLines k = tab("tab_kiosk", true);
        TKioskPolicy& KK = KioskPolicy;
        k.Caption("kiosk mode");
        k.Button("toggle kiosk mode", CallBackToggleKiosk, "");
        k.Bool(KK.State, "kiosk mode activated", 0, "IRN>");
        k.Caption("caption_password");
        // Passwords have their own kind of line, added directly on the panel, so Done is called by
        // hand to lock it when an override holds the key. HashKioskPassword turns the typed text
        // into a hash before it is saved.
        AddLinePassword(k.Tab, &KK.Password, "kiosk password");
        k.Done(0, "O");
        // Hidden but saved: the length can't be worked out from a hash, so it has to travel in the
        // setup file beside the password.
        k.Int(KioskPasswordLength(), "kiosk password length", 0, 1000, "", 0, "IO");
        AddLinePassword(k.Tab, &MasterPatchPassword(), "master patch password");
        k.Done(0, "O");
        k.Caption("menu elements to hide");
        k.Bool(KK.HideMainOnOff, "hide main on-off");
        k.Bool(KK.HideMasterPanel, "hide master");
        k.Bool(KK.HideGlobalSynchrPanel, "hide global synchro");
        k.Bool(KK.HideRecAutomationSwitch, "hide rec automation");
        k.Bool(KK.HideMIDIlearn, "hide midi learn");
        k.Bool(KK.HideZoom, "hide zoom");
        k.Bool(KK.HideSaveWorkspace, "hide save workspace");
        k.Bool(KK.HideOpenWorkspace, "hide open workspace");
        k.Bool(KK.HideSetup, "hide setup");
        k.Bool(KK.HideFullScreen, "hide fullscreen");
        k.Bool(KK.HideDevicesButton, "hide devices button");
        k.Bool(KK.HideStartPageButton, "hide start page button");
        k.Caption("application settings");
        k.Text(KK.ApplicationName, "application name");
        k.Text(KK.ApplicationVersion, "application version");
        k.Bool(KK.WorkspaceReadOnly, "workspaces are read only");
        k.Text(KK.ApplicationSplashImage, "splash image");
        k.Text(KK.StartPageLogo, "startpage image");
        k.Int(KK.StartPageItemsSize, "startpage items size", 25, 100, "pix");
    }

    // ---- about ----
    {
        TLines a = tab("tab_about", true);
        a.Caption("version", false);
        a.Text(S.TarvoVersion, "tarvo version number", 0, "RN>");
        a.Caption("copyright");
        // Called directly because the caption has no flags; it matches the "H" of the text block
        // below, so the two disappear together in modules.
        SetLastSettingHiddenInModule();
        a.Block(S.acknowledgementList, "acknowledgementlist", 390, "RNH");
    }
}

TShared<int32_t>& KioskPasswordLength() {
    // Made on first use and kept until the program ends, so the settings line can be bound to it
    // and each caller gets the same object.
    static TShared<int32_t> length;
    return length;
}

// The kiosk and master patch passwords live in the setup file as salted
// hashes; a typed or old clear-text value is hashed before it is written or kept.
void HashKioskPassword() {
    // May be run again without harm: a value that already is a hash is left alone, along with the
    // length stored for it. That is why both SaveData and LoadData can call it.
    std::string& kiosk = KioskPolicy.Password;
    if (kiosk.empty())
        KioskPasswordLength() = 0;
    else if (!IsPasswordHash(kiosk)) {
        // The length must be taken before the next line replaces the text. "Show1" stores 5 and
        // leaves the hash of "SHOW1"; counting afterwards would give the length of the hash. The
        // count is in bytes, not in characters.
        KioskPasswordLength() = int32_t(kiosk.size());
        // Hashed in upper case, so a check has to convert the typed text in the same way before
        // comparing. The master patch password below is hashed as typed and keeps its case.
        kiosk = HashPassword(UpperCaseASCII(kiosk));
    }
    std::string& master = MasterPatchPassword();
    if (!master.empty() && !IsPasswordHash(master)) master = HashPassword(master);
}

void TuSetup_Panel::SaveData(TuMemIniFile& AIniFile, const std::string& AName) {
    // Must come first: the lines read the password fields directly, and a password typed since the
    // last save would otherwise be written as plain text.
    HashKioskPassword();
    {
        // The extra block limits how long the borrowed lines are held: they are given back before
        // the device sections are written.
        TLinesForTheCall forTheCall(*this, TLinesForTheCall::PanelIsNoModule);
        SaveSettings(AIniFile, -1, AName, false, llAll);
    }
    // Saving may happen while the devices are still being looked for. LoadData then keeps a copy
    // of the file's content, and this branch reads the device sections from it.
    if (FDevicesDeferred && FDeferredDevicesData) {
        // Not found yet: their sections go back as they were read.
        TStringList sections, idents;
        FDeferredDevicesData->ReadSections(sections);
        for (const std::string& section : sections) {
            // Compares at position 0 only, so it is a test for the prefix: "DEVICE-3" passes,
            // "SETUP" does not.
            if (section.rfind("DEVICE-", 0) != 0) continue;
            FDeferredDevicesData->ReadSection(section, idents);
            for (const std::string& ident : idents)
                AIniFile.WriteString(section, ident, FDeferredDevicesData->ReadString(section, ident, ""));
        }
        // The loop below must not run as well: it uses the same section names and would overwrite
        // the entries just copied back.
        return;
    }
    for (size_t i = 0; i < DevicesModules.size(); ++i) {
        TuDeviceModule* m = DevicesModules[i];
        // One try per device, so a module that fails is traced and the others are still saved.
        try {
            // The section is named after the module's position, so the first one writes
            // "DEVICE-0". LoadDevicesData reads by the same rule: if the order of DevicesModules
            // changes between saving and loading, a module gets another one's state.
            m->SaveData(AIniFile, "DEVICE-" + std::to_string(i));
        } catch (const std::exception& E) {
            TraceExceptionObjProc(this, "savedata device", E);
        }
    }
}

void TuSetup_Panel::LoadData(TuMemIniFile& AIniFile, const std::string& AName) {
    // The lines are the setup's own (the values live in the settings they
    // name): built for the load and its log, then given back, as after a save.
    TLinesForTheCall forTheCall(*this, TLinesForTheCall::PanelIsNoModule);
    // The settings' own values must be in place before the steps below, which read them: the
    // password fields, the MIDI back end and the word behind the ArtNet poll line.
    LoadSettings(AIniFile, -1, AName, false, llAll);
    // A password that an older or hand-made file holds as plain text is replaced by its hash here,
    // without waiting for the next save.
    HashKioskPassword();
    // The MIDI device on its saved back end before it reads its own state
    // (the ports it had switched on are those of that back end).
    FollowMIDIBackEnd();
    // A one-byte flag behind a word-sized line.
    LightPolicy.ArtNetAutoPoll = FArtNetAutoPoll != 0;
    // The devices can't take their state yet, so it is kept whole for later. SaveData also relies
    // on this copy, to write the device sections back if it runs first.
    if (FDevicesDeferred) {
        // A copy: the file's own ini goes once the setup is read.
        TStringList lines;
        AIniFile.GetStrings(lines);
        FDeferredDevicesData = std::make_unique<TuMemIniFile>(std::string());
        FDeferredDevicesData->SetStrings(lines, false);
    } else
        LoadDevicesData(AIniFile);
    // The audio device starts once its own file has been read after this
    // (LoadAudioDeviceOnly posts its deferred change): a second start here
    // would open its stream twice.
    DumpSettings();
    // The progress hook is optional and is tested before each use, here and in LoadDevicesData.
    if (SetupPanelHost().Progress) SetupPanelHost().Progress(tarvo::Translate("trace_setup_loaded"));
}

void TuSetup_Panel::LoadDevicesData(TuMemIniFile& AIniFile) {
    // Takes the ini as a parameter and keeps nothing of it, so it works as well on a kept copy as
    // on the file being read. Sections are matched to modules by position, as in SaveData.
    for (size_t i = 0; i < DevicesModules.size(); ++i) {
        TuDeviceModule* m = DevicesModules[i];
        // Announced before the load, so the name on display is that of the device being waited
        // for.
        if (SetupPanelHost().Progress)
            SetupPanelHost().Progress(tarvo::Translate("trace_load_device") + " " + m->ShortFname());
        try {
            m->LoadData(AIniFile, "DEVICE-" + std::to_string(i));
        } catch (const std::exception& E) {
            TraceExceptionObjProc(this, "LoadData", E);
        }
    }
}

TuDeviceModule* TuSetup_Panel::DeviceModuleOfTab(const std::string& ATabName) {
    // Tab names are compared in lower case. A null result covers several cases alike: a tab
    // without a device, a mode that turns the device off, and a device that isn't loaded.
    const std::string t = LowerCaseASCII(ATabName);
    const TKioskPolicy& K = KioskPolicy;
    if (t == "tab_midi") return MIDIDevice;
    // The device pointers are shared, so load() takes one reading of them as a plain pointer for
    // the caller. It doesn't keep the device alive: that pointer must not be stored beyond a
    // change of device.
    if (t == "tab_audio") return K.ModeNoAudio.IsOn() ? nullptr : AudioDevice.load();
    if (t == "tab_laser") return K.ModeNoLaser.IsOn() ? nullptr : LaserDevice.load();
    if (t == "tab_light") return K.ModeNoLight.IsOn() ? nullptr : DMXDevice.load();
    if (t == "tab_plugins") return K.ModeNoPlugin.IsOn() ? nullptr : PlugInListerUserModule.load();
    return nullptr;
}

TuControlBase* TuSetup_Panel::GetModuleToEditSetting(int32_t, const std::string& ATabName) {
    // The choice rests on the tab name alone. Null tells the caller that this tab has no module to
    // show with it.
    TuDeviceModule* d = DeviceModuleOfTab(ATabName);
    if (!d) return nullptr;
    TuControlBase* m = d->SettingsModule();
    // Refreshed on each request, so the module opens with the device's present values. A device
    // without a settings module is not asked to refresh.
    if (m) d->RefreshSettings();
    return m;
}

void TuSetup_Panel::RefreshDeviceSettings(TuDeviceModule* ADevice) {
    // A null device is accepted and does nothing, so callers can pass the result of a lookup
    // unchecked.
    if (ADevice) ADevice->RefreshSettings();
}

void TuSetup_Panel::SetBlocSize(int32_t ASize) {
    // The panel takes the new size first, then passes it on to the devices. Empty places in the
    // list are skipped.
    TuPanel::SetBlocSize(ASize);
    // The hidden patch's modules are the device libraries: each learns the
    // size (the null clock runs at it).
    for (TuDeviceModule* m : DevicesModules)
        if (m) m->SetBlocSize(ASize);
}

} // namespace tarvo
