#include "core/files/uDynamicLibraries.h"
#include "core/startup/uInitTarvo.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/base/uBasicUtils.h"
#include "core/base/uFloatingPoint.h"
#include "core/base/uFontsList.h"
#include "core/base/uOwnedItemsTrace.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFFmpegLibraries.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/files/uPackageFiles.h"
#include "core/files/uScrambler.h"
#include "core/ini/uColorSets.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uSetupFiles.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGeometry.h"
#include "core/model/uGlobalArrays.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/model/uMIDIText.h"
#include "core/model/uMix.h"
#include "core/model/uRingQueue.h"
#include "core/model/uSetEngineFormat.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "core/services/uThreadStarts.h"
#include "core/startup/uEntry.h"

namespace fs = std::filesystem;

namespace tarvo {

namespace {

std::mutex gGuard;
TStartupServices gServices;
std::vector<std::string> gParams;
bool gParamsGiven = false;
std::string gTitle;
std::once_flag gClockStarted;
std::string gPrivateTempFolder; // made under the system's temporary folder by this start
// The bundle's listing of this start, kept for the next one (KeepBundleListing).
std::unique_ptr<TuKeptTreeListing> gBundleListing;
// The temporary files of interrupted saves that the start's listing found,
// removed after the first idle moment; without a listing the bundle is read then.
std::optional<std::vector<std::string>> gStaleTemps;

void RemovePrivateTempFolder() {
    if (gPrivateTempFolder.empty()) return;
    std::error_code ec;
    fs::remove_all(gPrivateTempFolder, ec);
    gPrivateTempFolder.clear();
}

float gScreenScale = 1;
TuIDList* gOwnIDList = nullptr; // the registry this unit made (a test may install its own)

constexpr int32_t OSCOutQueuePower = 20;
constexpr int32_t VideoInDevicesRoom = 16;
constexpr int32_t DirectMIDIinQueuePower = 12;
// The ignored racks are released between the lists of these free orders.
constexpr int32_t IgnoredRacksFreeOrder = 30;

// Creates a list into an empty field; an existing list is kept.
template <class L> void CreateListField(L*& field) {
    if (!field) field = new L();
}
// Empties the field first, then frees what it held.
template <class L> void FreeListField(L*& field) {
    delete std::exchange(field, nullptr);
}

// The list goes first, under its lock, so that a late fade step finds none;
// then the fades still running with it.
void FreePresetFadeList() {
    Lock(Lockers.LockFadePresets, nullptr);
    TuList<PTFadeItem>* list = std::exchange(TarvoSettings.PresetFadeList, nullptr);
    UnLock(Lockers.LockFadePresets);
    if (!list) return;
    for (PTFadeItem it : *list)
        delete it;
    delete list;
}

// Frees the registry this unit made; the field is emptied first, and only when
// it still holds that registry.
void FreeOwnIDList() {
    if (TarvoSettings.uIDList == gOwnIDList) TarvoSettings.uIDList = nullptr;
    delete std::exchange(gOwnIDList, nullptr);
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// Whole numbers without decimals, others in the general format.
std::string NumberText(double v) {
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return std::to_string(static_cast<int64_t>(v));
    return FloatToStrGeneral(v);
}

std::vector<std::string> ReadOwnCommandLine() {
    std::vector<std::string> params;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(in, arg, '\0'))
        params.push_back(arg);
    return params;
}

// An optional file is present only when the package list resolved its name to
// a path: a bare name would otherwise be looked for in whatever folder the
// program was started from.
bool PackagedFileExists(const std::string& name) {
    return name.find('/') != std::string::npos && uFileExists(name);
}

std::string OptionalPackageFile(const char* bareName) {
    std::string name = bareName;
    FindFileInPackage(name, false);
    return name;
}

// --- The start-up steps of units that are reached through their own headers ---

// The engine's first format; publishing it builds the mix curves.
void InitialiseMixCurves() {
    SetEngineFormat(44100.0, 128);
}
void BuildMidiMessageTable() {
    InitMidiMessageTable();
}

void CreateWorkspaceSysExEvent() {
    TEVT& e = TarvoSettings.GlobalWorkspaceSysExIn.evt;
    if (!e.isDestroyed()) e.destroy();
    e.create(nullptr, 1);
}

} // namespace

bool QuitDuringStartup(const char* nextStep) {
    if (!QuitRequested()) return false;
    TraceLog(std::string("start-up stopped before ") + nextStep + " : quit requested", false);
    return true;
}

namespace {

// --- Lists ---------------------------------------------------------------------

// The lists and queues of the records that start-up creates and shutdown
// frees, one entry each in the order of creation. FreeOrder is the entry's
// place when the shared lists are released; 0 keeps it until the message
// queues are gone (see FinalisationTarvo).
#define TARVO_OWNED(rec, field, order)                                                                              \
    TOwnedSharedList {                                                                                              \
#field,                                                                                                     \
            [] { CreateListField(rec.field); },                                                                     \
                                             [] { FreeListField(rec.field); },                                      \
                                                                            [] { return rec.field !=                \
                                                                                        nullptr; },    \
                                                                                                              order \
    }
} // namespace

const std::vector<TOwnedSharedList>& OwnedSharedLists() {
    static const std::vector<TOwnedSharedList> lists = {
        TARVO_OWNED(TarvoSettings, FixtureModulesList, 17),
        TARVO_OWNED(TarvoSettings, PlotChannelsModulesList, 18),
        TARVO_OWNED(TarvoSettings, SendChannelNameModulesList, 19),
        TARVO_OWNED(TarvoSettings, GetFromBusModulesList, 1),
        TARVO_OWNED(TarvoSettings, KeyPressedList, 2),
        TARVO_OWNED(TarvoSettings, SendToBusModulesList, 3),
        TARVO_OWNED(TarvoSettings, GetBusesModulesList, 4),
        TARVO_OWNED(TarvoSettings, MIDIRemoteOutDevicesList, 7),
        TARVO_OWNED(TarvoSettings, MIDIOutDevicesList, 8),
        TARVO_OWNED(TarvoSettings, SoloList, 6),
        TARVO_OWNED(TarvoSettings, PresetsBtnList, 9),
        {"PresetFadeList", [] { CreateListField(TarvoSettings.PresetFadeList); }, FreePresetFadeList,
         [] { return TarvoSettings.PresetFadeList != nullptr; }, 10},
        TARVO_OWNED(TarvoSettings, RecentWorkspacesList, 0),
        TARVO_OWNED(TarvoSettings, TraceModulesList, 12),
        TARVO_OWNED(TarvoSettings, ProceduresList, 13),
        TARVO_OWNED(TarvoSettings, CallProceduresModulesList, 14),
        TARVO_OWNED(TarvoSettings, MeshModulesList, 15),
        TARVO_OWNED(TarvoSettings, ViewPortModulesList, 16),
        TARVO_OWNED(TarvoSettings, ClustersList, 23),
        TARVO_OWNED(TarvoSettings, ClustersModulesList, 24),
        TARVO_OWNED(TarvoSettings, SwitchesModulesList, 26),
        TARVO_OWNED(TarvoSettings, FontList, 20),
        TARVO_OWNED(TarvoSettings, GridObjectsList, 27),
        TARVO_OWNED(TarvoSettings, AdditionalContainersList, 28),
        TARVO_OWNED(TarvoSettings, IsInAdditionalContainerList, 29),
        TARVO_OWNED(TarvoSettings, AllActiveGridElementsList, 31),
        TARVO_OWNED(TarvoSettings, BreakPointsList, 32),
        {"VideoInDevicesList",
         [] {
             if (VideoPolicy.VideoInDevicesList) return;
             VideoPolicy.VideoInDevicesList = new TuList<TVideoInDevicesRec>();
             VideoPolicy.VideoInDevicesList->SetCapacity(VideoInDevicesRoom);
         },
         [] { FreeListField(VideoPolicy.VideoInDevicesList); },
         [] { return VideoPolicy.VideoInDevicesList != nullptr; }, 11},
        TARVO_OWNED(NetworkPolicy, LocalIPAddressesList, 21),
        TARVO_OWNED(NetworkPolicy, LocalSubNetList, 22),
        TARVO_OWNED(TarvoSettings, ModularInOutletList, 25),
        TARVO_OWNED(NetworkPolicy, ConnectedComputersList, 5),
        {"DirectMIDIinQueue",
         [] {
             if (!TarvoSettings.DirectMIDIinQueue)
                 TarvoSettings.DirectMIDIinQueue =
                     new TGFlQueue<TGlobalMIDIEvtDataElement>(DirectMIDIinQueuePower);
         },
         [] { FreeListField(TarvoSettings.DirectMIDIinQueue); },
         [] { return TarvoSettings.DirectMIDIinQueue != nullptr; }, 0},
    };
    return lists;
}
#undef TARVO_OWNED

namespace {

void CreateSharedLists() {
    for (const TOwnedSharedList& l : OwnedSharedLists()) {
        // Two made between the entries of the table, each freed by a step of its own.
        if (std::strcmp(l.Name, "ModularInOutletList") == 0) {
            globalArrayCreateList();
            NoteOwnedItem("create", "list", "globalArrayList");
        }
        // The OSC queue is the one that a switch leaves out.
        if (std::strcmp(l.Name, "ConnectedComputersList") == 0 && !KioskPolicy.ModeNoOSC.IsOn() &&
            !NetworkPolicy.OSCOutQueue) {
            NetworkPolicy.OSCOutQueue = new TGFlQueue<TOSCPaketToSend>(OSCOutQueuePower);
            NoteOwnedItem("create", "list", "OSCOutQueue");
        }
        l.Create();
        NoteOwnedItem("create", "list", l.Name);
    }
}

void FreeOwnedList(const TOwnedSharedList& l) {
    if (!l.Exists()) return;
    l.Free();
    NoteOwnedItem("free", "list", l.Name);
}

// The shared lists in their release order; the ones of order 0 stay for later.
void FreeSharedLists() {
    EndFontsList(); // its worker has ended and nothing fills a freed list
    std::vector<const TOwnedSharedList*> order;
    for (const TOwnedSharedList& l : OwnedSharedLists())
        if (l.FreeOrder > 0) order.push_back(&l);
    std::sort(order.begin(), order.end(), [](const TOwnedSharedList* a, const TOwnedSharedList* b) {
        return a->FreeOrder < b->FreeOrder;
    });
    for (const TOwnedSharedList* l : order) {
        // Made by the first start-up step, released among the others.
        if (l->FreeOrder > IgnoredRacksFreeOrder && TarvoSettings.IgnoredRacksNumberList) {
            FreeListField(TarvoSettings.IgnoredRacksNumberList);
            NoteOwnedItem("free", "list", "IgnoredRacksNumberList");
        }
        FreeOwnedList(*l);
        if (l->FreeOrder == 4) TarvoSettings.TabGlobalBuses.clear(); // with the bus lists
    }
    FreeListField(TarvoSettings.IgnoredRacksNumberList);
}

// The lists of order 0, released after the message queues.
void FreeLateSharedLists() {
    for (const TOwnedSharedList& l : OwnedSharedLists())
        if (l.FreeOrder == 0) FreeOwnedList(l);
}

// --- Command line and kiosk flags ---------------------------------------------------

struct TSwitch {
    const char* text;
    bool exact; // equal, else "begins with"
    TSharedBool32* field;
};

const std::vector<TSwitch>& Switches() {
    static const std::vector<TSwitch> table = {
        {"-fullscreen", true, &CommandLine.FullScreenAtStartupCommandLine},
        {"-ib", true, &CommandLine.ShowIBAtStartUpCommandLine},
        {"-toolbox", true, &CommandLine.ShowToolBoxAtStartUpCommandLine},
        {"-dontsavesetup", true, &CommandLine.dontSaveSetupOnQuitCommandLine},
        {"-showgrid", true, &CommandLine.ShowGridAtStartUpCommandLine},
        {"-autoplay", true, &CommandLine.AutoPlayAtStartUpCommandLine},
        {"-noaudio", false, &KioskPolicy.ModeNoAudio},
        {"-nolight", false, &KioskPolicy.ModeNoLight},
        {"-novideo", false, &KioskPolicy.ModeNoVideo},
        {"-nolaser", false, &KioskPolicy.ModeNoLaser},
        {"-nomidi", false, &KioskPolicy.ModeNoMidi},
        {"-forcesse", false, &TarvoSettings.forceSSE},
        {"-nooptimization", false, &TarvoSettings.noOptimization},
    };
    return table;
}

struct TKioskFlag {
    const char* key;
    TSharedBool32* field;
};

const std::vector<TKioskFlag>& KioskFlags() {
    static const std::vector<TKioskFlag> table = {
        {"force save audio settings", &TarvoSettings.ForceSaveAudioSettings},
        {"noaudio", &KioskPolicy.ModeNoAudio},
        {"nolight", &KioskPolicy.ModeNoLight},
        {"novideo", &KioskPolicy.ModeNoVideo},
        {"nomidi", &KioskPolicy.ModeNoMidi},
        {"nolaser", &KioskPolicy.ModeNoLaser},
        {"noplugin", &KioskPolicy.ModeNoPlugin},
        {"noosc", &KioskPolicy.ModeNoOSC},
        {"nointernet", &KioskPolicy.ModeNoInternet},
        {"noaddons", &KioskPolicy.ModeNoAddons},
        {"nomixer", &KioskPolicy.ModeNoMixer},
        {"nogrid", &KioskPolicy.ModeNoGrid},
        {"nomultiwkp", &KioskPolicy.ModeNoMultiWkp},
        {"nodevice", &KioskPolicy.ModeNoDevice},
        {"nopreset", &KioskPolicy.ModeNoPreset},
        {"nobind", &KioskPolicy.ModeNoBind},
        {"nomodular", &KioskPolicy.ModeNoModular},
        {"nolearn", &KioskPolicy.ModeNoLearn},
        {"norecordautomation", &KioskPolicy.ModeNoRecAutomation},
        {"norecordaudio", &KioskPolicy.ModeNoRecordAudio},
        {"minimalaudiosetup", &KioskPolicy.ModeMinimalAudioSetup},
        {"nosynchro", &KioskPolicy.ModeNoSynchro},
    };
    return table;
}

// --- Decryption of shipped scrambled files ----------------------------------------------

// x.fka-wkp -> x.wkp; empty when the extension does not begin with "fka-".
std::string DecryptedName(const fs::path& p) {
    std::string name = p.filename().string();
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.compare(dot + 1, 4, "fka-") != 0 || name.size() <= dot + 5)
        return {};
    return (p.parent_path() / (name.substr(0, dot + 1) + name.substr(dot + 5))).string();
}

// Unscrambles Source into Target, which is replaced whole and takes the
// permissions of the shipped file.
bool DecryptOne(const std::string& Source, const std::string& Target) {
    std::string data;
    struct stat st {};
    if (!uFileReadAllBytes(Source, data) || ::stat(Source.c_str(), &st) != 0 ||
        data.size() > static_cast<size_t>(INT32_MAX))
        return false;
    if (!EncryptBuffer(data.data(), static_cast<int32_t>(data.size()), ScramblerKey())) return false;
    try {
        TuAtomicReplace file(Target, static_cast<int32_t>(st.st_mode & 0777));
        file.Write(data);
        file.Commit();
    } catch (const std::exception& e) {
        TraceExceptionProcArg("DecryptUnauthorizedFiles", Target, e);
        return false;
    }
    return true;
}

// --- Machine description ---------------------------------------------------------------

void LogMachineDescription() {
    TMachineDescription m = DescribeMachine();
    TStartupServices s = GetStartupServices();
    TraceLog("Application Name = " + TarvoSettings.ApplicationDisplayName, false);
    TraceLog("Build Platform = " + TarvoSettings.ApplicationPlatform, false);
    TraceLog("CPU", false);
    TraceLog("  CPUCount : " + std::to_string(m.CPUCount), false);
    TraceLog("OS Version : " + m.OSVersionText, false);
    TraceLog("  Name  : " + m.OSName, false);
    TraceLog("  Major : " + std::to_string(m.Major), false);
    TraceLog("  Minor : " + std::to_string(m.Minor), false);
    TraceLog("  Build : " + std::to_string(m.Build), false);
    TarvoSettings.OSVersion = static_cast<float>(m.Major * 100 + m.Minor);
    TraceLog("Screen & Canvas", false);
    TraceLog("  Canvas:" + (s.CanvasClassName ? s.CanvasClassName() : std::string("none")), false);
    TraceLog("  Hardware acceleration:" + std::to_string(TarvoSettings.EnableHDGraphics.load()), false);
    TraceLog("  Screen Resolution:" + NumberText(TarvoSettings.MainScreenWidth) + "x" +
                 NumberText(TarvoSettings.MainScreenHeight),
             false);
    TraceLog("  Screen scale:" + NumberText(gScreenScale), false);
    TraceLog("Params", false);
    std::vector<std::string> params = ProgramParameters();
    for (size_t i = 0; i < params.size(); ++i)
        TraceLog("  Param string " + std::to_string(i) + " = " + params[i], false);
}

std::string LocaleLanguageID() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string id = v;
        id = id.substr(0, id.find_first_of(".@"));
        if (id == "C" || id == "POSIX") return {};
        return id;
    }
    return {};
}

void LoadIPPLibrary() {
    // The signal-processing library is not made for this platform; opening it
    // by name keeps the choice with whoever installs a build of it.
    if (ResolveLibraryPath("libipps.so").empty()) {
        // Optional: without it the built-in block routines run, as they do with it off.
        TraceLog("ipp library not installed: built-in block routines used", false);
        TarvoSettings.useIPP = 0;
        return;
    }
    TLibHandle lib = LoadDynamicLibrary("libipps.so");
    TStartupServices s = GetStartupServices();
    if (lib && s.BindIPPRoutines && s.BindIPPRoutines(lib)) return;
    TraceLog("ipp routines not bound: built-in block routines kept", false);
}

} // namespace

// --- Services and parameters -------------------------------------------------------------

void SetStartupServices(const TStartupServices& Services) {
    std::lock_guard<std::mutex> g(gGuard);
    gServices = Services;
}

TStartupServices GetStartupServices() {
    std::lock_guard<std::mutex> g(gGuard);
    return gServices;
}

void SetProgramParameters(const std::vector<std::string>& Params) {
    std::lock_guard<std::mutex> g(gGuard);
    gParams = Params;
    gParamsGiven = true;
}

std::vector<std::string> ProgramParameters() {
    {
        std::lock_guard<std::mutex> g(gGuard);
        if (gParamsGiven) return gParams;
    }
    return ReadOwnCommandLine();
}

std::vector<std::string> KioskFlagKeys() {
    std::vector<std::string> keys;
    for (const auto& f : KioskFlags())
        keys.push_back(f.key);
    return keys;
}

bool IsHeadlessStart() {
    auto set = [](const char* var) {
        const char* v = std::getenv(var);
        return v && *v;
    };
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    if (qpa && std::string(qpa) == "offscreen") return true;
    return !set("DISPLAY") && !set("WAYLAND_DISPLAY");
}

TMachineDescription DescribeMachine() {
    TMachineDescription m;
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    m.CPUCount = n > 0 ? static_cast<int32_t>(n) : 1;
    struct utsname u {};
    if (::uname(&u) == 0) {
        m.OSName = u.sysname;
        m.OSRelease = u.release;
        m.OSVersionText = std::string(u.sysname) + " " + u.release + " " + u.version;
        int a = 0, b = 0, c = 0;
        std::sscanf(u.release, "%d.%d.%d", &a, &b, &c);
        m.Major = a;
        m.Minor = b;
        m.Build = c;
    }
    return m;
}

// --- Steps ------------------------------------------------------------------------------

void ParseCommandLine() {
    std::string all;
    try {
        std::vector<std::string> params = ProgramParameters();
        for (size_t i = 1; i < params.size(); ++i) {
            const std::string& param = params[i];
            std::string p = LowerCaseASCII(param);
            all += p + " ";
            auto sw = std::find_if(Switches().begin(), Switches().end(), [&](const TSwitch& s) {
                return s.exact ? p == s.text : p.rfind(s.text, 0) == 0;
            });
            if (sw != Switches().end()) {
                *sw->field = LongBoolTrue;
            } else if (uFileIsWorkspace(param) && (uFileExists(param) || RestoreHeldOld(param))) {
                CommandLine.WorkspaceToLoadAtStartupCommandLine = param;
            } else {
                TraceToPanel("Command-line parameter not understood, ignored : " + param, false,
                             tmTraceAndLog);
            }
        }
    } catch (const std::exception& e) {
        TraceExceptionProc("ParseCommandLine", e);
    }
    TraceLog("params : " + all, false);
}

void ReadKioskFlags() {
    std::vector<std::pair<std::string, int32_t>> keys;
    for (const auto& f : KioskFlags())
        keys.emplace_back(f.key, 0);
    const std::vector<int32_t> values = ReadSetupIntegers(keys);
    for (size_t i = 0; i < values.size(); ++i)
        *KioskFlags()[i].field = ToLongBool(values[i] == 1);
}

void ParseIgnoredRacksNumber() {
    try {
        FreeListField(TarvoSettings.IgnoredRacksNumberList);
        TarvoSettings.IgnoredRacksNumberList = new TuList<int32_t>();
        for (const std::string& item : SplitCommaText(ReadSetupString("ignored racks number"), true))
            if (IsIntegerText(item)) TarvoSettings.IgnoredRacksNumberList->AddUnique(StrToIntFast(item));
    } catch (const std::exception& e) {
        TraceExceptionProc("ParseIgnoredRacksNumber", e);
    }
}

namespace {
bool HoldsProtectedMark(const std::string& APath) {
    // ".fka-" in any case; each dot of the path is looked at, not each letter.
    const char* const end = APath.data() + APath.size();
    for (const char* p = APath.data(); end - p >= 5; ++p) {
        p = static_cast<const char*>(std::memchr(p, '.', static_cast<size_t>(end - p) - 4));
        if (!p) return false;
        if ((p[1] | 0x20) == 'f' && (p[2] | 0x20) == 'k' && (p[3] | 0x20) == 'a' && p[4] == '-') return true;
    }
    return false;
}
} // namespace

int32_t DecryptUnauthorizedFiles(const std::vector<std::string>* ABundleFiles) {
    const std::string root = TarvoSettings.ApplicationPath;
    if (root.empty()) return 0;
    constexpr const char* Mask = "*.fka-*";
    std::vector<std::string> found;
    if (!ABundleFiles)
        found = uFileFindFilesArray(Mask, root, true);
    else
        for (const std::string& file : *ABundleFiles)
            // Only a path that holds ".fka-" (in any case) may name such a file.
            if (HoldsProtectedMark(file) && uFileNameMatchesMask(Mask, uFileExtractName(file)))
                found.push_back(file);
    int32_t changed = 0;
    for (const std::string& file : found) {
        try {
            std::error_code ec;
            // Only plain files of the bundle itself: a link could point anywhere.
            if (!fs::is_regular_file(fs::symlink_status(file, ec))) {
                TraceLog("not extracted (not a plain file) : " + file, false);
                continue;
            }
            std::string target = DecryptedName(file);
            if (target.empty()) {
                TraceLog("not extracted (no protected extension) : " + file, false);
                continue;
            }
            if (fs::is_symlink(fs::symlink_status(target, ec))) {
                TraceLog("not extracted (target is a link) : " + file, false);
                continue;
            }
            if (!DecryptOne(file, target)) {
                TraceToPanel("Cannot extract the protected file, it is left as it is : " + file, false,
                             tmTraceAndLog);
                continue;
            }
            TraceLog("extract : " + uFileExtractName(file), false);
            ++changed;
            uFileDeleteFile(file);
        } catch (const std::exception& e) {
            TraceExceptionProcArg("DecryptUnauthorizedFiles", file, e);
        }
    }
    return changed;
}

void BuildApplicationTitle() {
    std::string name, version;
    bool named = false;
    if (CountDeployedWorkspaces() < 1) {
        name = std::string("Tarvo ") + TarvoDisplayShortName;
        version = TarvoVersionText;
        named = true;
    } else if (!KioskPolicy.ApplicationName.empty()) {
        name = KioskPolicy.ApplicationName;
        version = KioskPolicy.ApplicationVersion;
        if (version.empty())
            version = ReplaceAllText(uFileRemoveExt(uFileExtractName(GetFirstDeployedWorkspace())),
                                     ".Encrypted", "");
        named = true;
    }
    if (named) TarvoSettings.ApplicationDisplayName = Trim(name + " " + version);
    std::string title = named ? Trim(name + " " + version) : std::string();
    TStartupServices s = GetStartupServices();
    {
        std::lock_guard<std::mutex> g(gGuard);
        gTitle = title;
    }
    if (s.SetApplicationTitle) s.SetApplicationTitle(title);
    if (s.MainFormExists && s.MainFormExists() && s.SetMainFormCaption)
        s.SetMainFormCaption(TarvoSettings.ApplicationDisplayName);
}

void updateApplicationDisplayNameThreaded() {
    TStartupServices s = GetStartupServices();
    if (!IsMainThread() && s.RunOnMainThreadAndWait)
        s.RunOnMainThreadAndWait([] { BuildApplicationTitle(); });
    else
        BuildApplicationTitle();
}

std::string ApplicationTitle() {
    std::lock_guard<std::mutex> g(gGuard);
    return gTitle;
}

// --- The three phases ------------------------------------------------------------------------

void KeepBundleListing() {
    const std::unique_ptr<TuKeptTreeListing> listing = std::move(gBundleListing);
    if (!listing) return;
    try {
        listing->Save();
    } catch (const std::exception& e) {
        TraceExceptionProc("KeepBundleListing", e);
    }
}

void RemoveTempsOfInterruptedSaves() {
    if (std::optional<std::vector<std::string>> listed = std::exchange(gStaleTemps, std::nullopt)) {
        uFileRemoveStaleTempsAmong(*listed);
        return;
    }
    const std::string root = TarvoSettings.ApplicationPath;
    if (!root.empty()) uFileRemoveStaleTempsBelow(root);
}

bool PreInitialisationTarvo() {
    return PreInitialisationTarvoForRoot(uFileGetApplicationRoot());
}

bool PreInitialisationTarvoForRoot(const std::string& Root) {
    // A save over a patch or workspace keeps the old one in the recycle bin;
    // the trash panel replaces this service with its own once it exists.
    TarvoSettings.Quiting = 0; // an earlier run in this process may have quit
    TPersistenceHooks persistence = GetPersistenceHooks();
    persistence.SendFileToTrash = uFileSendToTrash;
    SetPersistenceHooks(persistence);
    TarvoSettings.ApplicationPath = Root;
    TarvoSettings.ApplicationPathAnsi = Root;
    if (!StartNewLogFile(uFileGetLogFolder())) return false;
    TraceLog("PreInitialisationTarvo", false);
    FreeOwnIDList(); // left by an earlier start in this process
    gOwnIDList = new TuIDList();
    TarvoSettings.uIDList = gOwnIDList;

    if (QuitDuringStartup("the setup files")) return false;
    const std::string config = uFileGetConfigPath();
    SetupPolicy.SaveTarvoFileName = config + "/" + "Default-settings.ini";
    SetupPolicy.SetupFileName = config + "/" + "Default-setup.ini";
    SetupPolicy.AudioSetupFileName = config + "/" + "Audio-setup.ini";
    SetupPolicy.SetupOverride = LongBoolFalse;
    FreeSetupOverride();

    TarvoSettings.UseLocalTempPath = ToLongBool(ReadSetupInteger("use local temp path", 0) == 1);
    // A folder an earlier start in this process made and never finalised goes first.
    RemovePrivateTempFolder();
    std::string temp;
    if (!TarvoSettings.UseLocalTempPath.IsOn()) temp = uFileCreateSystemTempFolder();
    gPrivateTempFolder = temp;
    // The local folder also serves when no private system folder can be made.
    if (temp.empty()) temp = config + "/Temp/";
    TarvoSettings.TempPath = temp;
    TarvoSettings.TempPathAnsi = temp;
    uFileCreateConfigFolders();

    TraceLog(std::string("Tarvo ") + TarvoVersionText, false);
    TraceLog("Tarvo save version " + std::to_string(CurrentSaveVersion), false);
    if (QuitDuringStartup("DecryptUnauthorizedFiles")) return false;
    TraceLog("start DecryptUnauthorizedFiles", false);
    // One listing of the bundle serves both steps, unless files changed between them.
    // The folders unchanged since the last start come from its listing.
    gBundleListing = std::make_unique<TuKeptTreeListing>(config + "/Cache/bundle-listing.txt");
    const std::vector<std::string> bundle = gBundleListing->ListFiles(Root);
    gStaleTemps.reset();
    if (!bundle.empty()) gStaleTemps = uFileTempSiblingsAmong(bundle);
    TraceLog("bundle listed: " + std::to_string(bundle.size()) + " files, " +
                 std::to_string(gBundleListing->FoldersRead()) + " folders read",
             false);
    const bool decrypted = DecryptUnauthorizedFiles(&bundle) > 0;
    TraceLog("end DecryptUnauthorizedFiles", false);
    if (QuitDuringStartup("ReadAllPackageFilesList")) return false;
    TraceLog("start ReadAllPackageFilesList", false);
    ReadAllPackageFilesList(decrypted ? nullptr : &bundle);
    TraceLog("end ReadAllPackageFilesList", false);

    if (QuitDuringStartup("the optional setup files")) return false;
    SetupPolicy.OverrideColorsFileName = OptionalPackageFile("override-colorset.ini");
    SetupPolicy.ColorsFileName = OptionalPackageFile("colorset.ini");
    SetupPolicy.overrideSetupFileName = OptionalPackageFile("override-setup.ini");
    SetupPolicy.additionalSetupFileName = OptionalPackageFile("additional-setup.ini");
    SetupPolicy.overrideEncryptedSetupFileName = OptionalPackageFile("override-setup.Encrypted.ini");

    if (PackagedFileExists(SetupPolicy.overrideSetupFileName)) {
        TraceLog("setup override", false);
        if (PackagedFileExists(SetupPolicy.overrideEncryptedSetupFileName))
            uFileDeleteFile(SetupPolicy.overrideEncryptedSetupFileName);
        SetupPolicy.SetupFileName = SetupPolicy.overrideSetupFileName;
        SetupPolicy.SetupOverride = ToLongBool(LoadSetupOverride(SetupPolicy.overrideSetupFileName));
    }
    if (PackagedFileExists(SetupPolicy.overrideEncryptedSetupFileName)) {
        TraceLog("setup encrypted override", false);
        std::string tmp = uFileGetTempFileNameExt("", "tmp");
        SetupPolicy.SetupFileName = tmp;
        bool loaded = DecryptFile(SetupPolicy.overrideEncryptedSetupFileName, tmp, ScramblerKey()) &&
                      LoadSetupOverride(tmp);
        SetupPolicy.SetupOverride = ToLongBool(loaded);
        uFileDeleteFile(tmp);
    }

    if (QuitDuringStartup("the kiosk settings")) return false;
    KioskPolicy.ApplicationName = ReadSetupString("application name");
    KioskPolicy.ApplicationVersion = ReadSetupString("application version");
    KioskPolicy.HiddenSetupTabList = LowerCaseASCII(ReadSetupString("hidden setup tab"));
    ParseIgnoredRacksNumber();
    TraceLog("PreInitialisationTarvo done", false);
    return true;
}

void InitialisationTarvo() {
    TraceLog("InitialisationTarvo", false);
    MaskFloatingPointExceptions();
    CreateSharedLists();
    CreateMessagesHandlers();
    if (QuitDuringStartup("the command line")) return;
    TPointF screen = GetScreenSize();
    gScreenScale = GetScreenScale();
    ExpertPolicy.GodMode = ToLongBool(ReadSetupInteger("god mode", 0) == 1);
    ParseCommandLine();
    ReadKioskFlags();

    if (QuitDuringStartup("the ipp library")) return;
    TarvoSettings.useIPP = ToLongBool(ReadSetupInteger("use intel ipp library", 0) == 1);
    if (TarvoSettings.useIPP.IsOn())
        LoadIPPLibrary();
    else
        TraceLog("ipp disabled", false);

    TarvoSettings.MainScreenHeight = screen.Y;
    TarvoSettings.MainScreenWidth = screen.X;
    double t0 = GetElapsedTicks();
    double t1 = GetElapsedTicks();
    TarvoSettings.PerformanceMinElapsedTime = std::max(1.0, t1 - t0);

    TarvoSettings.TarvoVersionAnsi = TarvoVersionText;
    const std::string root = TarvoSettings.ApplicationPath;
    TraceLog("Application path : " + root, false);
    TraceLog("Modules path : " + root + "/Contents/Resources/Modules", false);
    TarvoSettings.ApplicationDisplayShortName = TarvoDisplayShortName;
    TarvoSettings.ApplicationPlatform = TarvoBuildPlatform;
    updateApplicationDisplayNameThreaded();
    std::call_once(gClockStarted, [] { InitStartTime(); });

    TarvoSettings.UserModuleUniversalExtension = UserModuleExtensionLinux;
    TarvoSettings.UserModuleExtension = UserModuleExtensionLinux;
    TarvoSettings.PluginsPath = uFileGetConfigPath() + "/Plug-Ins";
    TarvoSettings.PlugInsPathAnsi = TarvoSettings.PluginsPath;
    const std::string& temp = TarvoSettings.TempPath;
    TarvoSettings.TempFileName1 = temp + "/" + "Tarvo.tmp";
    TarvoSettings.TempFileName2 = temp + "/" + "RoruvER.tmp";
    TarvoSettings.ListClipBoardFileName = temp + "/" + "List.tmp";

    if (QuitDuringStartup("the fonts list")) return;
    TStartupServices s = GetStartupServices();
    TarvoSettings.SystemLanguageID = s.SystemLanguageID ? s.SystemLanguageID() : LocaleLanguageID();
    // Reading the system's families takes milliseconds: a worker reads them,
    // started once the start's held threads are (just after its first idle
    // moment); the first reader of the list waits for it, or reads them itself
    // before then. Nothing of the first window lists the families.
    FillFontsListLater(*TarvoSettings.FontList, TarvoSettings.FontListCommaText,
                       [](std::function<void()> AStart) { return HoldThreadStart(std::move(AStart)) != 0; });
    TarvoSettings.DefaultFontName.clear();

    LogMachineDescription();

    if (QuitDuringStartup("the named locks")) return;
    CreateGlobalLockers(nullptr);
    if (s.BindBlockRoutines)
        s.BindBlockRoutines();
    else
        TraceLog("block routines not bound: no binding installed", false);
    TraceLog("Critical Sections created", false);

    TarvoSettings.KeyUp = true;
    TarvoSettings.CptRefreshMax = 20;
    TarvoSettings.SlowCptMax = 660;
    CreateWorkspaceSysExEvent();
    TraceLog("Messages Handlers created", false);

    // The catalogue of module files is read when it is first looked in
    // (ModulesCatalogue): the first window shows none of it.
    if (QuitDuringStartup("the colour style")) return;
    LoadColors();
    TraceLog("Color Style Read", false);
    SetFormatDecimalSeparator('.');
    InitialiseMixCurves();
    TraceLog("Initialization Mix", false);

    if (QuitDuringStartup("the video libraries")) return;
    if (FindFFmpegLibraries()) {
        TraceLog("Initialization av_codec", false);
        // The registration calls are gone from these library versions: they
        // register everything themselves.
        TraceLog("Initialization av_codec done", false);
    }

    TarvoSettings.MenuService = s.MenuService ? s.MenuService() : nullptr;
    if (!TarvoSettings.MenuService) {
        if (s.MenuService && !IsHeadlessStart())
            throw std::runtime_error("Unsupported platform service: IFMXMenuService");
        TraceLog("no menu service (start without a display)", false);
    }

    if (QuitDuringStartup("the module hints")) return;
    BuildMidiMessageTable();
    if (s.LoadModuleHints) s.LoadModuleHints();
    if (s.BuildControlLocationLists) s.BuildControlLocationLists();
    TraceLog("InitialisationTarvo done", false);
}

void FinalisationTarvo() {
    TraceLog("FinalisationTarvo", false);
    gBundleListing.reset(); // a start that ended before its first idle moment keeps nothing
    gStaleTemps.reset();
    try {
        // Every queue thread has ended before anything it uses goes: the video
        // queue's thread takes LockVideoEngine, and the threads read the lists.
        TarvoSettings.Quiting = LongBoolTrue;
        StopMessageQueueThreads();
        TraceLog("free lists", false);
        FreeSharedLists();
        TraceLog("free lists ok", false);

        TraceLog("free lockers", false);
        FreeGlobalLockers();
        TraceLog("free lockers ok", false);

        TraceLog("free Queues", false);
        FreeMessagesHandlers();
        // Freed whatever the OSC switch says now: the setup may have set it
        // after the queue was made.
        if (NetworkPolicy.OSCOutQueue) {
            FreeListField(NetworkPolicy.OSCOutQueue);
            NoteOwnedItem("free", "list", "OSCOutQueue");
        }
        TraceLog("free Queues ok", false);

        FreeListField(TarvoSettings.ModulesList);
        FreeLateSharedLists();
        FreeOwnIDList();
        FreePackageFilesList();
        FreeSetupOverride();
        TarvoSettings.DestroyBulkBuses();
        globalArrayDestroyList();
        NoteOwnedItem("free", "list", "globalArrayList");
        TStartupServices s = GetStartupServices();
        if (s.FreeModuleHints) s.FreeModuleHints();

        if (TarvoSettings.UseLocalTempPath.IsOn()) uFileClearTemp();
        // The private folder made under the system's temporary folder goes with the
        // process, even when the temporary path was pointed elsewhere meanwhile.
        RemovePrivateTempFolder();
    } catch (const std::exception& e) {
        TraceExceptionProc("FinalisationTarvo", e);
    }
    TraceLog("FinalisationTarvo done", false);
}

} // namespace tarvo
