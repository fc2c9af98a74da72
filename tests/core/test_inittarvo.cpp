// Start-up and shutdown in a temporary bundle, the command line and kiosk flags,
// the setup files, the conversion of shipped scrambled files, the title, and the
// program started from the build's bundle and stopped by SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/base/uBasicUtils.h"
#include "core/base/uFloatingPoint.h"
#include "core/base/uOwnedItemsTrace.h"
#include "core/files/uFFmpegLibraries.h"
#include "core/files/uFolders.h"
#include "core/files/uPackageFiles.h"
#include "core/files/uScrambler.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uSetupFiles.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobalArrays.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "core/startup/uInitTarvo.h"
#include "temp_tree.h"
#include "tests/support/child_process.h"
#include "tests/core/log_lines.h"
#include "text_shape.h"

extern char** environ;

namespace fs = std::filesystem;

namespace tarvo {
namespace {

using test::MakeTempFolder;
using test::ReadBytes;
using test::WriteBytes;

std::string SetupText(const std::vector<std::pair<std::string, std::string>>& values) {
    std::string s = "[SETUP]\n";
    for (const auto& [k, v] : values)
        s += k + "=" + v + "\n";
    return s;
}

using test::LogLines;

// True when every expected text begins a line, in this order.
::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& expected) {
    size_t at = 0;
    for (const std::string& e : expected) {
        while (at < lines.size() && lines[at].rfind(e, 0) != 0)
            ++at;
        if (at == lines.size())
            return ::testing::AssertionFailure() << "missing or out of order: \"" << e << "\"";
        ++at;
    }
    return ::testing::AssertionSuccess();
}

bool AnyLineStartsWith(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& l : lines)
        if (l.rfind(text, 0) == 0) return true;
    return false;
}

// A bundle of its own for each test: Contents with its resources (the colour
// sets of the repository), and the global state the start-up writes restored
// afterwards.
class InitTarvoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = MakeTempFolder("tarvo-bundle");
        ASSERT_FALSE(root.empty());
        fs::create_directories(root + "/Contents/Resources");
        fs::create_directories(root + "/Contents/Config");
        fs::copy_file(std::string(TARVO_TEST_SOURCE_DIR) + "/resources/colorset.ini",
                      root + "/Contents/Resources/colorset.ini");
        savedPath = TarvoSettings.ApplicationPath;
        savedTemp = TarvoSettings.TempPath;
        savedHooks = GetPersistenceHooks();
        ResetSwitches();
        SetProgramParameters({"tarvo"});
    }
    void TearDown() override {
        TarvoSettings.Quiting = 0; // left set by FinalisationTarvo
        CloseLogFile();
        SetPersistenceHooks(savedHooks);
        SetStartupServices({});
        ResetSwitches();
        KioskPolicy.ApplicationName.clear();
        KioskPolicy.ApplicationVersion.clear();
        TarvoSettings.ApplicationPath = savedPath;
        TarvoSettings.TempPath = savedTemp;
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    static void ResetSwitches() {
        for (TSharedBool32* f :
             {&CommandLine.FullScreenAtStartupCommandLine, &CommandLine.ShowIBAtStartUpCommandLine,
              &CommandLine.ShowToolBoxAtStartUpCommandLine, &CommandLine.dontSaveSetupOnQuitCommandLine,
              &CommandLine.ShowGridAtStartUpCommandLine, &CommandLine.AutoPlayAtStartUpCommandLine,
              &TarvoSettings.forceSSE, &TarvoSettings.noOptimization, &KioskPolicy.ModeNoAudio,
              &KioskPolicy.ModeNoLight, &KioskPolicy.ModeNoVideo, &KioskPolicy.ModeNoLaser,
              &KioskPolicy.ModeNoMidi, &KioskPolicy.ModeNoOSC, &ExpertPolicy.GodMode})
            *f = LongBoolFalse;
        CommandLine.WorkspaceToLoadAtStartupCommandLine.clear();
    }

    void WriteSetup(const std::vector<std::pair<std::string, std::string>>& values) {
        WriteBytes(root + "/Contents/Config/Default-setup.ini", SetupText(values));
    }

    std::string root;
    std::string savedPath, savedTemp;
    TPersistenceHooks savedHooks;
};

// Names of the fields whose presence differs from Present.
std::string FieldsNot(bool Present) {
    std::string names;
    for (const TOwnedSharedList& l : OwnedSharedLists())
        if (l.Exists() != Present) names += std::string(l.Name) + " ";
    return names;
}

// The state that InitialisationTarvo creates, seen through its fields.
struct TCreatedState {
    bool lists, queues, locks, arrays, registry, osc, midiQueue;
};

TCreatedState Created() {
    return {FieldsNot(true).empty(),
            MessagesHandler(qtMain) && MessagesHandler(qtVideo) && MessagesHandler(qtRealTimeOther),
            Lockers.MainAudioLock && Lockers.LockTrace && Lockers.LockCreateSamplerMidi,
            GlobalArrayList && GlobalArrayHTPList && GlobalArrayHashIndex,
            GetGlobalIDList() != nullptr,
            NetworkPolicy.OSCOutQueue != nullptr,
            TarvoSettings.DirectMIDIinQueue != nullptr};
}

TEST_F(InitTarvoTest, StartsAndStopsTwiceInOneProcessWithFoldersStateAndLogInOrder) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // The second run also shows that the setup's kiosk flags are read
        // after the command line.
        if (run == 1) SetProgramParameters({"tarvo", "-noaudio", "-ib"});
        ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
        const std::string log = CurrentLogFileName();
        EXPECT_EQ(fs::path(log).parent_path(), fs::path(root + "/Contents/Log"));
        for (const char* f :
             {"/Contents/Config/Templates", "/Contents/Config/Trash", "/Contents/Config/AudioPeaks",
              "/Contents/Config/Startpage", "/Contents/Config/BrowserFavorite/Audio"})
            EXPECT_TRUE(fs::is_directory(root + f)) << f;
        EXPECT_EQ(SetupPolicy.SetupFileName, root + "/Contents/Config/Default-setup.ini");
        EXPECT_EQ(SetupPolicy.SaveTarvoFileName, root + "/Contents/Config/Default-settings.ini");
        EXPECT_EQ(SetupPolicy.AudioSetupFileName, root + "/Contents/Config/Audio-setup.ini");
        // Found in the package: a full path; missing: the bare name stays.
        EXPECT_EQ(SetupPolicy.ColorsFileName, root + "/Contents/Resources/colorset.ini");
        EXPECT_EQ(SetupPolicy.overrideSetupFileName, "override-setup.ini");
        const std::string temp = TarvoSettings.TempPath;
        ASSERT_FALSE(temp.empty());
        EXPECT_EQ(temp.back(), '/');
        EXPECT_TRUE(fs::is_directory(temp));
        EXPECT_EQ(fs::status(temp).permissions() & fs::perms::others_all, fs::perms::none);

        TCreatedState before = Created();
        EXPECT_FALSE(before.lists || before.queues || before.arrays);
        EXPECT_TRUE(before.registry); // made by the first step
        EXPECT_EQ(GetGlobalIDList(), TarvoSettings.uIDList.load());
        EXPECT_NE(TarvoSettings.PackageFilesList, nullptr);

        InitialisationTarvo();
        TCreatedState up = Created();
        EXPECT_TRUE(up.lists && up.queues && up.locks && up.arrays && up.registry && up.osc && up.midiQueue);
        EXPECT_EQ(FieldsNot(true), "");
        EXPECT_TRUE(TarvoSettings.GlobalWorkspaceSysExIn.evt.isValid());
        EXPECT_EQ(NetworkPolicy.OSCOutQueue->SizeMax, int64_t{1} << 20);
        EXPECT_EQ(TarvoSettings.DirectMIDIinQueue->SizeMax, int64_t{1} << 12);
        EXPECT_GE(VideoPolicy.VideoInDevicesList->Capacity(), 16);
        ASSERT_FALSE(TarvoFontList()->empty());
        EXPECT_EQ(TarvoFontList()->front(), "Default");
        EXPECT_EQ(TarvoSettings.ApplicationDisplayName, "Tarvo VA6 6.0.240701");
        EXPECT_EQ(TarvoSettings.TempFileName1, temp + "/Tarvo.tmp");
        EXPECT_EQ(TarvoSettings.BLOC.load(), 128);
        EXPECT_DOUBLE_EQ(TarvoSettings.TickCountIncrement.load(), 128.0 * 1000.0 / 44100.0);
        EXPECT_GE(TarvoSettings.PerformanceMinElapsedTime.load(), 1.0);
        EXPECT_GT(TarvoSettings.OSVersion.load(), 0.0f);
        EXPECT_FALSE(KioskPolicy.ModeNoAudio.IsOn());
        EXPECT_EQ(CommandLine.ShowIBAtStartUpCommandLine.IsOn(), run == 1);

        FinalisationTarvo();
        TCreatedState down = Created();
        EXPECT_FALSE(down.lists || down.queues || down.locks || down.arrays || down.registry || down.osc ||
                     down.midiQueue);
        // Every owned field is emptied, including those made outside the list step.
        EXPECT_EQ(FieldsNot(false), "");
        for (const auto& [name, p] : std::vector<std::pair<const char*, const void*>>{
                 {"OSCOutQueue", NetworkPolicy.OSCOutQueue},
                 {"IgnoredRacksNumberList", TarvoSettings.IgnoredRacksNumberList},
                 {"ModulesList", TarvoSettings.ModulesList},
                 {"uIDList", TarvoSettings.uIDList.load()},
                 {"PackageFilesList", TarvoSettings.PackageFilesList}})
            EXPECT_EQ(p, nullptr) << name;
        EXPECT_TRUE(TarvoSettings.TabGlobalBuses.empty());
        EXPECT_EQ(PackageFilesCount(), -1);
        EXPECT_FALSE(fs::exists(temp)); // the private temporary folder goes too

        const auto lines = LogLines(log);
        std::vector<std::string> expected = {"PreInitialisationTarvo",
                                             "Tarvo 6.0.240701",
                                             "Tarvo save version 124",
                                             "start DecryptUnauthorizedFiles",
                                             "end DecryptUnauthorizedFiles",
                                             "start ReadAllPackageFilesList",
                                             "end ReadAllPackageFilesList",
                                             "InitialisationTarvo",
                                             "params : ",
                                             "ipp disabled",
                                             "Application path : " + root,
                                             "Modules path : " + root + "/Contents/Resources/Modules",
                                             "Application Name = Tarvo VA6 6.0.240701",
                                             "Build Platform = ",
                                             "CPU",
                                             "  CPUCount : ",
                                             "OS Version : ",
                                             "  Name  : ",
                                             "  Major : ",
                                             "  Minor : ",
                                             "  Build : ",
                                             "Screen & Canvas",
                                             "  Canvas:",
                                             "  Hardware acceleration:",
                                             "  Screen Resolution:",
                                             "  Screen scale:",
                                             "Params",
                                             "  Param string 0 = tarvo",
                                             "Critical Sections created",
                                             "Messages Handlers created",
                                             "Colors loaded",
                                             "Color Style Read",
                                             "Initialization Mix"};
        if (VideoPolicy.VideoFFMPEGLoaded.IsOn()) {
            expected.push_back("Initialization av_codec");
            expected.push_back("Initialization av_codec done");
        }
        for (const char* s :
             {"InitialisationTarvo done", "FinalisationTarvo", "free lists", "free lists ok", "free lockers",
              "free lockers ok", "free Queues", "free Queues ok", "FinalisationTarvo done"})
            expected.push_back(s);
        EXPECT_TRUE(InOrder(lines, expected));
        CloseLogFile();
    }
}

TEST_F(InitTarvoTest, ASaveOverAnExistingDocumentKeepsTheOldOneInTheRecycleBin) {
    SetPersistenceHooks({}); // what the program has before it starts
    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    InitialisationTarvo();
    auto save = [](const std::string& file, const std::string& value) {
        auto ini = InitSaveDataRewrite(file, false);
        ini->WriteString("S", "k", value);
        return FinalSaveData(std::move(ini), "PATCH", false);
    };
    const std::string doc = root + "/My Patch.pat";
    ASSERT_TRUE(save(doc, "old"));
    ASSERT_TRUE(save(doc, "new"));
    EXPECT_NE(ReadBytes(doc).find("k=new"), std::string::npos);
    const fs::path item = uFileGetTrashFolder() + "/My Patch.pat";
    EXPECT_EQ(item.parent_path(), fs::path(root + "/Contents/Config/Trash"));
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(item))
        kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(test::HasShape(kept[0].filename().string(), "####-##-##-##-##-##-backup.pat")) << kept[0];
    EXPECT_NE(ReadBytes(kept[0]).find("k=old"), std::string::npos);

    // A document inside the recycle bin is saved over without a backup.
    ASSERT_TRUE(save(kept[0].string(), "again"));
    size_t items = 0;
    for (const auto& e : fs::recursive_directory_iterator(uFileGetTrashFolder()))
        items += e.is_regular_file();
    EXPECT_EQ(items, 1u);
    FinalisationTarvo();
}

// What the video queue's step saw of the state shutdown frees, each time it ran.
std::atomic<int32_t> gStepsRun{0}, gStepsMissingState{0};
void ProbeStateFromTheVideoQueue() {
    ++gStepsRun;
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // shutdown runs meanwhile
    if (!Lockers.LockVideoEngine || !Lockers.MainAudioLock || !TarvoSettings.GetBusesModulesList ||
        !MessagesHandler(qtVideo))
        ++gStepsMissingState;
}

TEST_F(InitTarvoTest, ShutdownStopsTheQueueThreadsBeforeItFreesWhatTheyUse) {
    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    InitialisationTarvo();
    gStepsRun = 0, gStepsMissingState = 0;
    SetVideoQueuePeriod(1);
    SetVideoQueueStep(ProbeStateFromTheVideoQueue);
    StartMessageQueueThreads(); // the main form starts them once it exists
    WakeVideoQueueThread();
    for (int i = 0; i < 60000 && gStepsRun.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(gStepsRun.load(), 0);
    FinalisationTarvo(); // a step is (or soon will be) running on the video thread
    SetVideoQueueStep(nullptr);
    EXPECT_TRUE(TarvoSettings.Quiting.IsOn());
    EXPECT_EQ(gStepsMissingState.load(), 0) << "of " << gStepsRun.load() << " steps";
    EXPECT_EQ(Lockers.LockVideoEngine, nullptr);
    EXPECT_EQ(MessagesHandler(qtVideo), nullptr);
}

// Fades still running at shutdown go with their list (the sanitizer build's
// leak check sees any left behind).
TEST_F(InitTarvoTest, FadesStillRunningAtShutdownAreFreedWithTheirList) {
    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    InitialisationTarvo();
    ASSERT_NE(TarvoSettings.PresetFadeList, nullptr);
    for (int i = 0; i < 2; ++i) {
        auto* it = new TFadeItem;
        it->Valid = ToLongBool(i == 0);
        TarvoSettings.PresetFadeList->Add(it);
    }
    FinalisationTarvo();
    EXPECT_EQ(TarvoSettings.PresetFadeList, nullptr);
}

std::vector<std::string> gOwnedEvents;

// Names of the events that begin with Prefix, in their order.
std::vector<std::string> WithPrefix(const std::vector<std::string>& events, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& e : events)
        if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
}

std::vector<std::string> Prefixed(const char* prefix, const std::vector<const char*>& names) {
    std::vector<std::string> out;
    for (const char* n : names)
        out.push_back(std::string(prefix) + n);
    return out;
}

TEST_F(InitTarvoTest, ListsQueuesAndLocksAreCreatedAndReleasedInTheirOrder) {
    const std::vector<const char*> lock = {"LockQuantizeVar",
                                           "LockOSCInDeviceVar",
                                           "LockDeviceOutVar",
                                           "LockRemoteVar",
                                           "LockMIDIInVar",
                                           "LockMIDIOut",
                                           "LockMIDISysExInVar",
                                           "LockDirectDMX",
                                           "LockLoadVideo",
                                           "LockModularManager",
                                           "LockTrace",
                                           "LockArtNetServer",
                                           "LockSACNServer",
                                           "LockArtNetIn",
                                           "LockSACNIn",
                                           "LockFTP",
                                           "MainAudioLock",
                                           "LockVideoEngine",
                                           "LockOSCSendThread",
                                           "LockSendOscSingleFloatValue",
                                           "LockLocalIPAddressesList",
                                           "LockFadePresets",
                                           "LockServerAPI",
                                           "LockCreateSamplerMidi"};
    std::vector<std::string> created = Prefixed("create list ", {"FixtureModulesList",
                                                                 "PlotChannelsModulesList",
                                                                 "SendChannelNameModulesList",
                                                                 "GetFromBusModulesList",
                                                                 "KeyPressedList",
                                                                 "SendToBusModulesList",
                                                                 "GetBusesModulesList",
                                                                 "MIDIRemoteOutDevicesList",
                                                                 "MIDIOutDevicesList",
                                                                 "SoloList",
                                                                 "PresetsBtnList",
                                                                 "PresetFadeList",
                                                                 "RecentWorkspacesList",
                                                                 "TraceModulesList",
                                                                 "ProceduresList",
                                                                 "CallProceduresModulesList",
                                                                 "MeshModulesList",
                                                                 "ViewPortModulesList",
                                                                 "ClustersList",
                                                                 "ClustersModulesList",
                                                                 "SwitchesModulesList",
                                                                 "FontList",
                                                                 "GridObjectsList",
                                                                 "AdditionalContainersList",
                                                                 "IsInAdditionalContainerList",
                                                                 "AllActiveGridElementsList",
                                                                 "BreakPointsList",
                                                                 "VideoInDevicesList",
                                                                 "LocalIPAddressesList",
                                                                 "LocalSubNetList",
                                                                 "globalArrayList",
                                                                 "ModularInOutletList",
                                                                 "OSCOutQueue",
                                                                 "ConnectedComputersList",
                                                                 "DirectMIDIinQueue"});
    for (const std::string& q : Prefixed("create queue ", {"main", "async", "graphic", "video", "real time",
                                                           "read wave files", "real time other"}))
        created.push_back(q);
    for (const std::string& l : Prefixed("create lock ", lock))
        created.push_back(l);

    // Queue threads stop first; the locks go in any order.
    std::vector<std::string> released = {"stop queue threads"};
    for (const std::string& l : Prefixed("free list ", {"GetFromBusModulesList",
                                                        "KeyPressedList",
                                                        "SendToBusModulesList",
                                                        "GetBusesModulesList",
                                                        "ConnectedComputersList",
                                                        "SoloList",
                                                        "MIDIRemoteOutDevicesList",
                                                        "MIDIOutDevicesList",
                                                        "PresetsBtnList",
                                                        "PresetFadeList",
                                                        "VideoInDevicesList",
                                                        "TraceModulesList",
                                                        "ProceduresList",
                                                        "CallProceduresModulesList",
                                                        "MeshModulesList",
                                                        "ViewPortModulesList",
                                                        "FixtureModulesList",
                                                        "PlotChannelsModulesList",
                                                        "SendChannelNameModulesList",
                                                        "FontList",
                                                        "LocalIPAddressesList",
                                                        "LocalSubNetList",
                                                        "ClustersList",
                                                        "ClustersModulesList",
                                                        "ModularInOutletList",
                                                        "SwitchesModulesList",
                                                        "GridObjectsList",
                                                        "AdditionalContainersList",
                                                        "IsInAdditionalContainerList",
                                                        "IgnoredRacksNumberList",
                                                        "AllActiveGridElementsList",
                                                        "BreakPointsList"}))
        released.push_back(l);
    std::vector<std::string> locks = Prefixed("free lock ", lock);
    std::sort(locks.begin(), locks.end());
    released.insert(released.end(), locks.begin(), locks.end());
    for (const std::string& l : Prefixed("free queue ", {"video", "real time", "main", "async", "graphic",
                                                         "read wave files", "real time other"}))
        released.push_back(l);
    for (const std::string& l : Prefixed(
             "free list ", {"OSCOutQueue", "RecentWorkspacesList", "DirectMIDIinQueue", "globalArrayList"}))
        released.push_back(l);

    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    gOwnedEvents.clear();
    SetOwnedItemObserver([](const std::string& e) { gOwnedEvents.push_back(e); });
    InitialisationTarvo();
    StartMessageQueueThreads();
    const std::vector<std::string> up = gOwnedEvents;
    gOwnedEvents.clear();
    FinalisationTarvo();
    SetOwnedItemObserver(nullptr);

    EXPECT_EQ(WithPrefix(up, "create "), created);
    EXPECT_EQ(WithPrefix(up, "free "), std::vector<std::string>{});
    // Later stops find no thread; only the first one counts.
    std::vector<std::string> down;
    for (const std::string& e : gOwnedEvents)
        if (e != "stop queue threads" || down.empty()) down.push_back(e);
    auto first =
        std::find_if(down.begin(), down.end(), [](auto& e) { return e.rfind("free lock ", 0) == 0; });
    auto last = std::find_if(first, down.end(), [](auto& e) { return e.rfind("free lock ", 0) != 0; });
    std::sort(first, last);
    EXPECT_EQ(down, released);
}

TEST_F(InitTarvoTest, OSCQueueIsSkippedWhenTheSwitchIsAlreadyOnAndFreedWhenTheSetupSetsItLater) {
    WriteSetup({{"noosc", "1"}, {"use intel ipp library", "1"}});
    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    InitialisationTarvo();
    // The signal-processing library does not exist here: one plain line, the
    // switch off, the built-ins kept, and no failed load traced.
    EXPECT_FALSE(TarvoSettings.useIPP.IsOn());
    auto lines = LogLines(CurrentLogFileName());
    EXPECT_TRUE(InOrder(lines, {"params : ", "ipp library not installed", "Application path : "}));
    EXPECT_FALSE(AnyLineStartsWith(lines, "Load library : libipps.so"));
    EXPECT_FALSE(AnyLineStartsWith(lines, "ipp disabled"));
    // The setup's flag is read after the queue is made.
    EXPECT_NE(NetworkPolicy.OSCOutQueue, nullptr);
    EXPECT_TRUE(KioskPolicy.ModeNoOSC.IsOn());
    FinalisationTarvo();
    EXPECT_EQ(NetworkPolicy.OSCOutQueue, nullptr);

    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    KioskPolicy.ModeNoOSC = LongBoolTrue; // on before the lists are made
    InitialisationTarvo();
    EXPECT_EQ(NetworkPolicy.OSCOutQueue, nullptr);
    FinalisationTarvo();
}

// Expected: the words of the fields that end on ("noaudio nomidi ib toolbox
// fullscreen nooptimization workspace").
struct TCommandCase {
    const char* name;
    std::vector<std::string> params;
    std::vector<std::pair<std::string, std::string>> setup;
    std::string on;
};

TEST_F(InitTarvoTest, CommandLineAndKioskFlagsFollowTheirPrecedence) {
    WriteBytes(root + "/show.wkp", "[VERSION]\n");
    const std::string show = root + "/show.wkp";
    const std::string missing = root + "/missing.wkp";
    // clang-format off
    const std::vector<TCommandCase> cases = {
        {"switch overwritten by an absent setup flag", {"-NoAudio"}, {}, ""},
        {"switch kept by the setup flag", {"-noaudio"}, {{"noaudio", "1"}}, "noaudio"},
        {"setup flag alone", {}, {{"noaudio", "1"}, {"nomidi", "1"}}, "noaudio nomidi"},
        {"setup flag 0 overwrites", {"-nomidi"}, {{"nomidi", "0"}}, ""},
        {"setup flag not 1 overwrites", {"-noaudio"}, {{"noaudio", "2"}}, ""},
        {"begins-with switch", {"-noaudioplease"}, {{"noaudio", "1"}}, "noaudio"},
        {"flags and an existing workspace", {"-ib", "-toolbox", show}, {}, "ib toolbox workspace"},
        {"flags and a missing workspace", {"-ib", "-toolbox", missing}, {}, "ib toolbox"},
        {"exact switches are exact", {"-ibx", "-FullScreen"}, {}, "fullscreen"},
        {"not understood, ignored", {"-bogus", "42", ""}, {}, ""},
        {"engine switch", {"-NOOPTIMIZATION"}, {}, "nooptimization"},
    };
    // clang-format on
    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSwitches();
        WriteSetup(c.setup);
        std::vector<std::string> params = {"tarvo"};
        params.insert(params.end(), c.params.begin(), c.params.end());
        SetProgramParameters(params);
        ParseCommandLine();
        ReadKioskFlags();
        std::string on;
        auto add = [&on](bool flag, const char* word) {
            if (flag) on += (on.empty() ? "" : " ") + std::string(word);
        };
        add(KioskPolicy.ModeNoAudio.IsOn(), "noaudio");
        add(KioskPolicy.ModeNoMidi.IsOn(), "nomidi");
        add(CommandLine.ShowIBAtStartUpCommandLine.IsOn(), "ib");
        add(CommandLine.ShowToolBoxAtStartUpCommandLine.IsOn(), "toolbox");
        add(CommandLine.FullScreenAtStartupCommandLine.IsOn(), "fullscreen");
        add(TarvoSettings.noOptimization.IsOn(), "nooptimization");
        add(!CommandLine.WorkspaceToLoadAtStartupCommandLine.empty(), "workspace");
        EXPECT_EQ(on, c.on);
        if (c.on.find("workspace") != std::string::npos) {
            EXPECT_EQ(CommandLine.WorkspaceToLoadAtStartupCommandLine, show);
        }
    }
    const auto lines = LogLines(CurrentLogFileName());
    EXPECT_TRUE(AnyLineStartsWith(lines, "params : -noaudio "));
    EXPECT_TRUE(AnyLineStartsWith(lines, "params : -bogus 42  "));
    EXPECT_TRUE(AnyLineStartsWith(lines, "Command-line parameter not understood, ignored : -bogus"));
    FinalisationTarvo();
}

TEST_F(InitTarvoTest, EveryKioskFlagIsReadFromTheSetup) {
    std::vector<std::pair<std::string, std::string>> all;
    for (const std::string& k : KioskFlagKeys())
        all.emplace_back(k, "1");
    WriteSetup(all);
    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    ReadKioskFlags();
    for (TSharedBool32* f :
         {&TarvoSettings.ForceSaveAudioSettings, &KioskPolicy.ModeNoPlugin, &KioskPolicy.ModeNoInternet,
          &KioskPolicy.ModeNoAddons, &KioskPolicy.ModeNoMixer, &KioskPolicy.ModeNoGrid,
          &KioskPolicy.ModeNoMultiWkp, &KioskPolicy.ModeNoDevice, &KioskPolicy.ModeNoPreset,
          &KioskPolicy.ModeNoBind, &KioskPolicy.ModeNoModular, &KioskPolicy.ModeNoLearn,
          &KioskPolicy.ModeNoRecAutomation, &KioskPolicy.ModeNoRecordAudio,
          &KioskPolicy.ModeMinimalAudioSetup, &KioskPolicy.ModeNoSynchro, &KioskPolicy.ModeNoLaser,
          &KioskPolicy.ModeNoVideo, &KioskPolicy.ModeNoLight})
        EXPECT_EQ(f->load(), LongBoolTrue);
    EXPECT_EQ(KioskFlagKeys().size(), 22u);
    WriteSetup({});
    ReadKioskFlags();
    EXPECT_FALSE(KioskPolicy.ModeNoSynchro.IsOn());
    FinalisationTarvo();
}

TEST_F(InitTarvoTest, SetupOverrideAdditionalAndProtectedFilesAreReadAsTheStartUpFindsThem) {
    const std::string res = root + "/Contents/Resources/";
    const std::string plainOverride =
        SetupText({{"application name", "Plain"}, {"ignored racks number", "3,5,x,3"}});
    const std::string protectedOverride = SetupText({{"application name", "Protected"}, {"god mode", "1"}});
    auto writeProtected = [&] {
        WriteBytes(res + "override-setup.Encrypted.ini", protectedOverride);
        ASSERT_TRUE(EncryptFile(res + "override-setup.Encrypted.ini", res + "override-setup.Encrypted.ini",
                                ScramblerKey()));
    };

    // Both present: the protected one is deleted and the plain one used.
    WriteBytes(res + "override-setup.ini", plainOverride);
    writeProtected();
    WriteSetup({{"application name", "FromSetup"}});
    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    EXPECT_TRUE(SetupPolicy.SetupOverride.IsOn());
    EXPECT_EQ(KioskPolicy.ApplicationName, "Plain");
    EXPECT_FALSE(fs::exists(res + "override-setup.Encrypted.ini"));
    ASSERT_NE(TarvoSettings.IgnoredRacksNumberList, nullptr);
    ASSERT_EQ(TarvoSettings.IgnoredRacksNumberList->Count(), 2);
    EXPECT_EQ((*TarvoSettings.IgnoredRacksNumberList)[0], 3);
    EXPECT_EQ((*TarvoSettings.IgnoredRacksNumberList)[1], 5);
    FinalisationTarvo();
    CloseLogFile();

    // Only the protected one: read from a temporary copy that is gone afterwards; it stays.
    fs::remove(res + "override-setup.ini");
    writeProtected();
    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    EXPECT_TRUE(SetupPolicy.SetupOverride.IsOn());
    EXPECT_EQ(KioskPolicy.ApplicationName, "Protected");
    EXPECT_EQ(ReadSetupInteger("god mode", 0), 1);
    EXPECT_TRUE(fs::exists(res + "override-setup.Encrypted.ini"));
    EXPECT_FALSE(fs::exists(SetupPolicy.SetupFileName));
    auto lines = LogLines(CurrentLogFileName());
    EXPECT_TRUE(InOrder(lines, {"end ReadAllPackageFilesList", "setup encrypted override"}));
    FinalisationTarvo();
    CloseLogFile();

    // No override: the setup file with the additional file laid over it.
    fs::remove(res + "override-setup.Encrypted.ini");
    WriteBytes(res + "additional-setup.ini", SetupText({{"god mode", "1"}, {"application version", "7"}}));
    WriteSetup({{"god mode", "0"}, {"application name", "FromSetup"}, {"hidden setup tab", "Audio,MIDI"}});
    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    EXPECT_FALSE(SetupPolicy.SetupOverride.IsOn());
    EXPECT_EQ(KioskPolicy.ApplicationName, "FromSetup");
    EXPECT_EQ(KioskPolicy.ApplicationVersion, "7");
    EXPECT_EQ(KioskPolicy.HiddenSetupTabList, "audio,midi");
    EXPECT_EQ(ReadSetupInteger("god mode", 0), 1);
    EXPECT_EQ(ReadSetupInteger("absent", 9), 9);
    FinalisationTarvo();
}

// Start-up asks some thirty setup values: the file is loaded once and loaded
// again only when its time or size says it changed. A file written in the
// last seconds is not trusted to show a change by its time and is read again.
TEST_F(InitTarvoTest, TheSetupFileIsReadOnceAndAgainOnlyWhenItChanges) {
    const std::string setup = root + "/Contents/Config/Default-setup.ini";
    const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    WriteSetup({{"god mode", "1"}});
    fs::last_write_time(setup, hourAgo);
    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    EXPECT_EQ(ReadSetupInteger("god mode", 0), 1);

    // Rewritten in place to the same size, its time put back: still the loaded values.
    WriteSetup({{"god mode", "2"}});
    fs::last_write_time(setup, hourAgo);
    EXPECT_EQ(ReadSetupInteger("god mode", 0), 1);
    // Its time changed, or its size.
    fs::last_write_time(setup, hourAgo + std::chrono::seconds(1));
    EXPECT_EQ(ReadSetupInteger("god mode", 0), 2);
    WriteSetup({{"god mode", "33"}});
    fs::last_write_time(setup, hourAgo + std::chrono::seconds(1));
    EXPECT_EQ(ReadSetupInteger("god mode", 0), 33);
    // Written just now: each change is seen, even within one clock tick.
    for (const char* v : {"4", "5", "6"}) {
        WriteSetup({{"god mode", v}});
        EXPECT_EQ(ReadSetupInteger("god mode", 0), std::atoi(v));
    }
    FinalisationTarvo();
}

// Values read together answer as one by one, from the file as it is at the
// read: a setup file that appears after a read of the missing one is seen.
TEST_F(InitTarvoTest, SetupValuesReadTogetherAnswerAsOneByOneAndSeeAFileThatCameSince) {
    const std::string setup = root + "/Contents/Config/Default-setup.ini";
    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    fs::remove(setup);
    const std::vector<std::pair<std::string, int32_t>> keys = {
        {"god mode", 0}, {"absent", 9}, {"too large", 4}, {"not a number", -1}};
    EXPECT_EQ(ReadSetupIntegers(keys), (std::vector<int32_t>{0, 9, 4, -1}));
    WriteSetup({{"god mode", "1"}, {"too large", "99999999999"}, {"not a number", "x"}});
    const std::vector<int32_t> together = ReadSetupIntegers(keys);
    EXPECT_EQ(together, (std::vector<int32_t>{1, 9, 4, -1}));
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(ReadSetupInteger(keys[i].first, keys[i].second), together[i]) << keys[i].first;
    FinalisationTarvo();
}

// The private temporary folder goes at the end of the run, and a start that
// follows an unfinished one in the same process takes the earlier folder away.
TEST_F(InitTarvoTest, ThePrivateTemporaryFolderNeverOutlivesItsStart) {
    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    const std::string first = TarvoSettings.TempPath;
    ASSERT_TRUE(fs::is_directory(first));
    WriteBytes(first + "/scratch.wav", "x");
    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    const std::string second = TarvoSettings.TempPath;
    EXPECT_NE(second, first);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::is_directory(second));
    TarvoSettings.TempPath = root + "/elsewhere/"; // pointed away meanwhile
    FinalisationTarvo();
    EXPECT_FALSE(fs::exists(second));
}

TEST_F(InitTarvoTest, TemporaryFilesOfInterruptedSavesGoWhenAskedAfterThePreInitialisation) {
    const std::string stale = root + "/Contents/Config/Templates/.mine.pat.tmp-Ab12Cd";
    const std::string kept = root + "/Contents/Config/.notes.tmp-Ab12"; // not a save's name
    WriteBytes(stale, "half a document");
    WriteBytes(kept, "a user's file");
    // Outside the bundle, reached only through links: never the bundle's to remove.
    const std::string outside = MakeTempFolder("tarvo-outside");
    WriteBytes(outside + "/.theirs.pat.tmp-Zz99Yy", "another program's");
    WriteBytes(outside + "/precious.wav", "a recording");
    fs::create_directory_symlink(outside, root + "/Contents/Resources/Linked");
    fs::create_symlink(outside + "/precious.wav", root + "/Contents/Config/.take.wav.tmp-Qq11Rr");
    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    // A save of this run, made once the start had begun, is no interrupted one.
    const std::string ours = root + "/Contents/Config/.Default-setup.ini.tmp-Mm22Nn";
    WriteBytes(ours, "being written");
    // The main form has them removed after the start's first idle moment.
    EXPECT_TRUE(fs::exists(stale));
    RemoveTempsOfInterruptedSaves();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_TRUE(fs::exists(ours));
    EXPECT_TRUE(fs::exists(outside + "/.theirs.pat.tmp-Zz99Yy"));
    EXPECT_TRUE(fs::exists(outside + "/precious.wav"));
    EXPECT_TRUE(fs::is_symlink(root + "/Contents/Config/.take.wav.tmp-Qq11Rr"));
    EXPECT_TRUE(AnyLineStartsWith(LogLines(CurrentLogFileName()),
                                  "removed the temporary file of an interrupted save : " + stale));
    FinalisationTarvo();
    // Without the start's listing the bundle is read for them: the same ones go.
    WriteBytes(stale, "half a document");
    RemoveTempsOfInterruptedSaves();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(outside + "/.theirs.pat.tmp-Zz99Yy"));
    EXPECT_TRUE(fs::exists(outside + "/precious.wav"));
    std::error_code ec;
    fs::remove_all(outside, ec);
}

TEST_F(InitTarvoTest, OverrideOrAdditionalFileInTheStartFolderButNotInThePackageIsNotUsed) {
    const std::string cwd = MakeTempFolder("tarvo-cwd");
    WriteBytes(cwd + "/override-setup.ini", SetupText({{"application name", "Stray"}}));
    WriteBytes(cwd + "/additional-setup.ini", SetupText({{"application version", "Stray"}}));
    const fs::path old = fs::current_path();
    fs::current_path(cwd);
    bool ok = PreInitialisationTarvoForRoot(root);
    // Nor later, when a settings line asks whether such a file fixes it.
    const bool fixed = SetupFileValueExists("application version");
    fs::current_path(old);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(SetupPolicy.SetupOverride.IsOn());
    EXPECT_EQ(KioskPolicy.ApplicationName, "");
    EXPECT_EQ(KioskPolicy.ApplicationVersion, "");
    EXPECT_FALSE(fixed);
    FinalisationTarvo();
    fs::remove_all(cwd);
}

TEST_F(InitTarvoTest, ScrambledPackageFilesAreConvertedInPlaceOnlyInsideTheBundle) {
    const std::string media = root + "/Contents/Resources/Medias/";
    const std::string outside = MakeTempFolder("tarvo-outside");
    const std::string secret = "RIFF plain bytes of a song";
    auto scrambled = [&](const std::string& path, const std::string& plain) {
        WriteBytes(path, plain);
        ASSERT_TRUE(EncryptFile(path, path, ScramblerKey()));
    };
    scrambled(media + "song.fka-wav", secret);
    scrambled(media + "deep/set.fka-wkp", "[VERSION]\n");
    scrambled(outside + "/x.fka-wav", "outside");
    fs::create_symlink(outside + "/x.fka-wav", media + "link.fka-wav");
    fs::create_directory_symlink(outside, media + "linkedfolder");
    scrambled(media + "odd.fka-", "no extension after the marker");
    scrambled(media + "Loud.FKA-wav", "the marker in capitals");
    scrambled(media + "blocked.fka-wav", "target is a folder");
    fs::create_directories(media + "blocked.wav");

    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    EXPECT_EQ(ReadBytes(media + "song.wav"), secret);
    EXPECT_FALSE(fs::exists(media + "song.fka-wav"));
    EXPECT_EQ(ReadBytes(media + "deep/set.wkp"), "[VERSION]\n");
    // Links are neither followed nor replaced; what cannot be converted stays.
    EXPECT_TRUE(fs::is_symlink(media + "link.fka-wav"));
    EXPECT_FALSE(fs::exists(media + "link.wav"));
    EXPECT_TRUE(fs::exists(outside + "/x.fka-wav"));
    EXPECT_FALSE(fs::exists(outside + "/x.wav"));
    EXPECT_TRUE(fs::exists(media + "odd.fka-"));
    EXPECT_TRUE(fs::exists(media + "blocked.fka-wav"));
    EXPECT_TRUE(fs::is_directory(media + "blocked.wav"));
    for (const auto& e : fs::directory_iterator(media))
        EXPECT_EQ(e.path().filename().string().rfind(".decrypt-", 0), std::string::npos) << e.path();
    // The converted file is in the package list under its new name.
    std::string name = "song.wav";
    EXPECT_TRUE(FindFileInPackage(name, false));
    EXPECT_EQ(name, media + "song.wav");

    const auto lines = LogLines(CurrentLogFileName());
    EXPECT_TRUE(InOrder(
        lines, {"start DecryptUnauthorizedFiles", "extract : song.fka-wav", "end DecryptUnauthorizedFiles"}));
    EXPECT_TRUE(AnyLineStartsWith(lines, "Cannot extract the protected file, it is left as it is : " + media +
                                             "blocked.fka-wav"));
    // The search finds the marker in any case; only the lower-case one is converted.
    EXPECT_TRUE(AnyLineStartsWith(lines, "not extracted (no protected extension) : " + media + "Loud.FKA-wav"));
    EXPECT_TRUE(fs::exists(media + "Loud.FKA-wav"));
    FinalisationTarvo();
    fs::remove_all(outside);
}

TEST_F(InitTarvoTest, ThePackageListNamesTheDeployedAndShippedFilesOnly) {
    const std::string contents = root + "/Contents/";
    WriteBytes(contents + "Deploy/Pictures/Shared.png", "deployed");
    WriteBytes(contents + "Resources/Images/shared.png", "shipped");
    WriteBytes(contents + "Resources/Images/deep/er/Only Shipped.txt", "deep");
    WriteBytes(contents + "Resources/Images/._fork.png", "a copied resource fork");
    WriteBytes(contents + "Config/mine.png", "the user's own");
    WriteBytes(root + "/beside.png", "beside the contents");
    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    const std::pair<const char*, std::string> cases[] = {
        {"SHARED.png", contents + "Deploy/Pictures/Shared.png"}, // the deployed one wins, any case
        {"only shipped.txt", contents + "Resources/Images/deep/er/Only Shipped.txt"},
        {"._fork.png", ""},
        {"mine.png", ""},
        {"beside.png", ""},
    };
    for (const auto& [asked, found] : cases) {
        std::string name = asked;
        EXPECT_EQ(FindFileInPackage(name, false), !found.empty()) << asked;
        EXPECT_EQ(name, found.empty() ? std::string(asked) : found) << asked;
    }
    FinalisationTarvo();
}

TEST_F(InitTarvoTest, TitleComesFromTheDeployedWorkspaceAndTheKioskName) {
    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    BuildApplicationTitle();
    EXPECT_EQ(ApplicationTitle(), "Tarvo VA6 6.0.240701");
    EXPECT_EQ(TarvoSettings.ApplicationDisplayName, "Tarvo VA6 6.0.240701");

    WriteBytes(root + "/Contents/Deploy/sub/show.Encrypted.wkp", "x");
    EXPECT_EQ(CountDeployedWorkspaces(), 1);
    KioskPolicy.ApplicationName = "Expo";
    BuildApplicationTitle();
    EXPECT_EQ(ApplicationTitle(), "Expo show");
    KioskPolicy.ApplicationVersion = "2";
    std::thread other([] { updateApplicationDisplayNameThreaded(); });
    other.join();
    EXPECT_EQ(ApplicationTitle(), "Expo 2");
    EXPECT_EQ(TarvoSettings.ApplicationDisplayName, "Expo 2");
    // Deployed but no kiosk name: no title, the display name stays.
    KioskPolicy.ApplicationName.clear();
    BuildApplicationTitle();
    EXPECT_EQ(ApplicationTitle(), "");
    EXPECT_EQ(TarvoSettings.ApplicationDisplayName, "Expo 2");
    FinalisationTarvo();
}

TEST(FloatingPoint, AudioThreadsFlushDenormalsWhileOtherThreadsKeepThem) {
    volatile float tiny = 1e-39f; // a denormal
    bool flushed = false;
    float product = 1;
    std::thread audio([&] {
        MaskFloatingPointExceptions();
        FlushDenormalsOnThisThread();
        flushed = DenormalsFlushedOnThisThread();
        product = tiny * 0.5f;
    });
    audio.join();
#if defined(__x86_64__) || defined(__aarch64__)
    EXPECT_TRUE(flushed);
    EXPECT_EQ(product, 0.0f);
#endif
    EXPECT_FALSE(DenormalsFlushedOnThisThread());
    EXPECT_NE(tiny * 1.0f, 0.0f);
    // Audio work lent to this thread flushes them only while it runs.
    {
        TDenormalsFlushedScope lent;
#if defined(__x86_64__) || defined(__aarch64__)
        EXPECT_TRUE(DenormalsFlushedOnThisThread());
        EXPECT_EQ(tiny * 0.5f, 0.0f);
#endif
        TDenormalsFlushedScope nested; // already flushed: leaves it so
    }
    EXPECT_FALSE(DenormalsFlushedOnThisThread());
    EXPECT_NE(tiny * 1.0f, 0.0f);
}

// The program from the build's bundle, as `make run` starts it without a display.
TEST(TarvoProgram, StartsWithoutADisplayRunsUntilSIGTERMAndExitsZero) {
    const std::string bundle = TARVO_TEST_BUNDLE;
    const std::string exe = bundle + "/Contents/bin/tarvo";
    ASSERT_TRUE(fs::exists(exe)) << exe;
    // A parameter of this run only, so that its log file is told from others.
    const std::string marker = "-testmarker" + std::to_string(::getpid()) + "x" +
                               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            v.rfind("QT_QPA_PLATFORM=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    const pid_t pid = test::SpawnTied({exe, marker}, {}, &env);
    ASSERT_GT(pid, 0);

    auto findLog = [&]() -> std::string {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(bundle + "/Contents/Log", ec)) {
            auto lines = LogLines(e.path().string());
            for (const auto& l : lines)
                if (l.find(marker) != std::string::npos) return e.path().string();
        }
        return {};
    };
    auto waitFor = [](auto pred, std::chrono::seconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };
    std::string log;
    bool started = waitFor(
        [&] {
            if (log.empty()) log = findLog();
            return !log.empty() && AnyLineStartsWith(LogLines(log), "InitialisationTarvo done");
        },
        std::chrono::seconds(120));
    // Still running: it waits to be told to stop.
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0);
    ::kill(pid, SIGTERM);
    pid_t done = 0;
    bool exited = waitFor(
        [&] {
            done = ::waitpid(pid, &status, WNOHANG);
            return done == pid;
        },
        std::chrono::seconds(120));
    if (!exited) status = test::StopTied(pid, SIGKILL);
    ASSERT_TRUE(started) << "no start logged";
    ASSERT_TRUE(exited) << "did not stop after SIGTERM";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const auto lines = LogLines(log);
    EXPECT_TRUE(InOrder(lines, {"PreInitialisationTarvo",
                                "PreInitialisationTarvo done",
                                "InitialisationTarvo",
                                "Command-line parameter not understood, ignored : " + marker,
                                "params : ",
                                "Application Name = Tarvo VA6 6.0.240701",
                                "CPU",
                                "  CPUCount : ",
                                "OS Version : ",
                                "  Screen Resolution:800x800", // the offscreen screen
                                "  Screen scale:1",
                                "  Param string 1 = " + marker,
                                "no optimization",
                                "Critical Sections created",
                                "Initialization Mix",
                                "no menu service",
                                "InitialisationTarvo done",
                                "Quit requested by SIGTERM",
                                "FinalisationTarvo",
                                "free lists ok",
                                "free lockers ok",
                                "free Queues ok",
                                "FinalisationTarvo done",
                                "Tarvo stopped"}));
    // The setup decides whether the signal-processing library is tried; an
    // earlier run of the program (which saves its setup) may have switched it on.
    EXPECT_TRUE(AnyLineStartsWith(lines, "ipp disabled") ||
                AnyLineStartsWith(lines, "ipp routines not bound: built-in block routines kept"));
}

} // namespace
} // namespace tarvo
