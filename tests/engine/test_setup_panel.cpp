// The setup panel: factory values, the catalogue written to the setup file
// and read back (with the additional and override files), the reactions to
// setting changes against a running engine on the null audio device, the
// status counters with an injected stopwatch, and the settings import.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "controls/base/uControlMessages.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/files/uPasswordHash.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uSetupFiles.h"
#include "core/ini/uTranslate.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uKioskPasswords.h"
#include "engine/devices/uSetupImport.h"
#include "engine/devices/uUserDeviceModule.h"
#include "tests/core/temp_tree.h"
#include "tests/engine/device_library_support.h"

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

// What the panel asked of the window.
struct THostProbe {
    int Retranslated = 0, ProcessOrder = 0, Messages = 0, UDP = 0;
    std::vector<bool> Protect;
    int CameraFormat = -1;
};

class SetupPanelTest : public DeviceLibraryTest {
  protected:
    void SetUp() override {
        DeviceLibraryTest::SetUp();
        folder = test::MakeTempFolder("tarvo-setup");
        savedSetup = SetupPolicy.SetupFileName;
        savedAdditional = SetupPolicy.additionalSetupFileName;
        SetupPolicy.SetupFileName = folder + "/Default-setup.ini";
        SetupPolicy.additionalSetupFileName = folder + "/additional-setup.ini";
        TSetupPanelHost& h = SetupPanelHost();
        h = TSetupPanelHost{};
        h.Retranslate = [this] { ++probe.Retranslated; };
        h.NeedCalcProcessOrder = [this] { ++probe.ProcessOrder; };
        h.ShowMessage = [this](const std::string&) { ++probe.Messages; };
        h.UpdateUDPServers = [this] { ++probe.UDP; };
        h.ApplyProtectMode = [this](bool on) { probe.Protect.push_back(on); };
        h.CameraFormatChanged = [this](int32_t i) { probe.CameraFormat = i; };
        TarvoSettings.StartupLoadingDone = false;
        TarvoSettings.RestartMsgDisplayed = false;
        KioskPolicy.State = 0;
        Panel->SetFactoryValues();
    }
    void TearDown() override {
        SetupPanelHost() = TSetupPanelHost{};
        SetStatusTicksClock(nullptr);
        SetupPolicy.SetupFileName = savedSetup;
        SetupPolicy.additionalSetupFileName = savedAdditional;
        TarvoSettings.StartupLoadingDone = false;
        KioskPolicy.State = 0;
        // The engine's tests run without a language: the one loaded here goes.
        SetGlobalTranslator(nullptr);
        TarvoSettings.LanguagePrefix.clear();
        DeviceLibraryTest::TearDown();
        fs::remove_all(folder);
    }
    void Change(intptr_t id, intptr_t LParam = 0) { Panel->CallBack(Panel.get(), MsgControl, id, LParam); }
    // The panel's lines written into a fresh file, as the file's text.
    std::string SavedText() {
        auto ini = InitSaveDataRewrite(SetupPolicy.SetupFileName, false);
        if (!ini) return {};
        Panel->SaveData(*ini, "SETUP");
        FinalSaveData(std::move(ini), "SETUP", false);
        return test::ReadBytes(SetupPolicy.SetupFileName);
    }
    std::string folder, savedSetup, savedAdditional;
    THostProbe probe;
};

TEST_F(SetupPanelTest, AFirstStartRunsOnTheFactoryValues) {
    EXPECT_EQ(TarvoSettings.BLOC.load(), 128);
    EXPECT_EQ(TarvoSettings.SampleRate.load(), 44100.0);
    EXPECT_EQ(TarvoSettings.BlocSizeIndex.load(), 2);
    EXPECT_EQ(TarvoSettings.RefreshSpeed.load(), 1);
    EXPECT_EQ(LightPolicy.ArtNetPortOut.load(), 6454);
    EXPECT_EQ(LightPolicy.ArtNetPortIn.load(), 6454);
    EXPECT_EQ(LightPolicy.SACNPortOut.load(), 5568);
    EXPECT_EQ(NetworkPolicy.SHAREPort.load(), 2004);
    EXPECT_EQ(NetworkPolicy.OSCPorts, "2002");
    // The refresh periods of 44100 Hz, 128 samples and the 25 ms choice.
    EXPECT_EQ(TarvoSettings.CptRefreshMax.load(), 9);
    EXPECT_EQ(TarvoSettings.SlowCptMax.load(), 344);
    EXPECT_NEAR(TarvoSettings.BlocDurationMs.load(), 2.9024944, 1e-6);
    // No password is built in, and the remote id is 26 upper-case characters (130 random bits).
    EXPECT_TRUE(KioskPolicy.Password.empty());
    EXPECT_EQ(NetworkPolicy.InternetRemoteID.size(), 26u);
    EXPECT_EQ(NetworkPolicy.InternetRemoteID, UpperCaseASCII(NetworkPolicy.InternetRemoteID));
    EXPECT_GE(NetworkPolicy.InternetRemotePort.load(), 1024); // no privileges needed
}

// Every line kind writes its own value form and reads it back; lines that
// are not saved and empty texts write no key.
TEST_F(SetupPanelTest, TheCatalogueIsWrittenToTheSetupFileAndReadBack) {
    TarvoSettings.BlocSizeIndex = 3;
    TarvoSettings.SoftClipping = 0;
    TarvoSettings.MaxThreads = 12;
    TarvoSettings.CPUProtect = 55.0f;
    NetworkPolicy.OSCPorts = "9000,9001";
    TarvoSettings.LibraryDir[1] = "/tmp/patches";
    KioskPolicy.ApplicationName.clear();
    TarvoSettings.AddonFileTime = 0x1234;
    const std::string text = SavedText();
    for (const char* line :
         {"block size=3", "soft clipping=0", "max number of threads=12", "network opened ports=9000,9001",
          "patch library 2=/tmp/patches", "addons filetime=$00001234", "save setup on quit=1"})
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line;
    for (const char* key : {"application name=", "audio engine running=", "share port=", "host name=",
                            "toggle kiosk mode", "kiosk mode activated="})
        EXPECT_EQ(text.find(std::string("\n") + key), std::string::npos) << key;
    EXPECT_NE(text.find("[VERSION]"), std::string::npos);

    Panel->SetFactoryValues();
    TarvoSettings.LibraryDir[1].clear();
    TarvoSettings.AddonFileTime = 0;
    auto ini = InitLoadDataWithOverride(SetupPolicy.SetupFileName, "", false);
    ASSERT_NE(ini, nullptr);
    Panel->LoadData(*ini, "SETUP");
    EXPECT_EQ(TarvoSettings.BlocSizeIndex.load(), 3);
    EXPECT_FALSE(TarvoSettings.SoftClipping.IsOn());
    EXPECT_EQ(TarvoSettings.MaxThreads.load(), 12);
    EXPECT_FLOAT_EQ(TarvoSettings.CPUProtect.load(), 55.0f);
    EXPECT_EQ(NetworkPolicy.OSCPorts, "9000,9001");
    EXPECT_EQ(TarvoSettings.LibraryDir[1], "/tmp/patches");
    EXPECT_EQ(TarvoSettings.AddonFileTime.load(), 0x1234);
    // The reactions of the loaded lines run after the load, from the main queue.
    EXPECT_EQ(TarvoSettings.BLOC.load(), 128);
    Pump();
    EXPECT_EQ(TarvoSettings.BLOC.load(), 64);
    // The lines built for the load went with it; the next save builds them
    // again and writes what was read.
    EXPECT_EQ(Panel->nbOfSettings, 0);
    EXPECT_EQ(SavedText(), text);
}

// The additional file's values lie over the setup file's and make their lines
// read-only; a key missing from both leaves the factory value.
TEST_F(SetupPanelTest, TheAdditionalFileWinsOverTheSetupFileAndLocksItsLines) {
    test::WriteBytes(SetupPolicy.SetupFileName, "[SETUP]\nblock size=1\nmax number of threads=20\n");
    test::WriteBytes(SetupPolicy.additionalSetupFileName, "[SETUP]\nblock size=3\n");
    auto ini =
        InitLoadDataWithOverride(SetupPolicy.SetupFileName, SetupPolicy.additionalSetupFileName, false);
    ASSERT_NE(ini, nullptr);
    Panel->LoadData(*ini, "SETUP");
    EXPECT_EQ(TarvoSettings.BlocSizeIndex.load(), 3);
    EXPECT_EQ(TarvoSettings.MaxThreads.load(), 20);
    EXPECT_FLOAT_EQ(TarvoSettings.CPUProtect.load(), 90.0f);
    Pump();
    EXPECT_EQ(TarvoSettings.BLOC.load(), 64);
    Panel->CreateSettings();
    ASSERT_NE(Panel->GetSetting("block size"), nullptr);
    EXPECT_TRUE(Panel->GetSetting("block size")->ReadOnly);
    EXPECT_FALSE(Panel->GetSetting("max number of threads")->ReadOnly);
}

// The kiosk password is kept as a salted hash under its own key; a clear
// text found in an old file is hashed when it is read.
// The NETWORK tab's "OSC in" line: the port OSC listens on, and that it
// listens only while the network is active.
TEST(SetupOscLine, SaysThePortAndThatTheNetworkMustBeActive) {
    EXPECT_EQ(TuSetup_Panel::OSCListenInfo(false, "2002"), "UDP 2002 once network active");
    EXPECT_EQ(TuSetup_Panel::OSCListenInfo(true, " 2002 "), "listening on UDP 2002");
    EXPECT_EQ(TuSetup_Panel::OSCListenInfo(true, ""), "no port: not received");
}

TEST_F(SetupPanelTest, TheKioskPasswordIsStoredAsASaltedHash) {
    test::WriteBytes(SetupPolicy.SetupFileName, "[SETUP]\nkiosk password=open sesame\n");
    auto ini = InitLoadDataWithOverride(SetupPolicy.SetupFileName, "", false);
    ASSERT_NE(ini, nullptr);
    Panel->LoadData(*ini, "SETUP");
    const std::string stored = KioskPolicy.Password;
    EXPECT_TRUE(IsPasswordHash(stored));
    // Hashed as the keyboard types it (upper case), its length kept beside it.
    EXPECT_TRUE(PasswordMatches(stored, "OPEN SESAME"));
    EXPECT_FALSE(PasswordMatches(stored, "OPEN SESAMEE"));
    EXPECT_EQ(KioskPasswordLength().load(), 11);
    EXPECT_FALSE(PasswordMatches("open sesame", "open sesame")) << "clear text never matches";
    KioskPolicy.Password = "typed anew";
    const std::string text = SavedText();
    EXPECT_EQ(text.find("open sesame"), std::string::npos);
    EXPECT_EQ(text.find("typed anew"), std::string::npos);
    EXPECT_NE(text.find("kiosk password=$argon2"), std::string::npos);
    EXPECT_NE(text.find("kiosk password length=10"), std::string::npos);
    EXPECT_NE(HashPassword("typed anew"), HashPassword("typed anew")) << "salted";
    KioskPolicy.Password.clear();
}

// Tabs follow the kiosk switches and the "hidden setup tab" list.
TEST_F(SetupPanelTest, TabsFollowTheKioskSwitches) {
    KioskPolicy.HiddenSetupTabList = "tab_audio,tab_midi";
    Panel->CreateSettings();
    EXPECT_FALSE(Panel->SettingsTabVisible("tab_audio"));
    EXPECT_FALSE(Panel->SettingsTabVisible("tab_midi"));
    EXPECT_TRUE(Panel->SettingsTabVisible("tab_video"));
    EXPECT_EQ(Panel->GetSettingsTabName(0), "tab_global");
    EXPECT_EQ(Panel->GetSettingsTabName(1), "tab_audio");
    EXPECT_TRUE(TuSetup_Panel::isInvisibleSetupTab("TAB_MIDI"));

    KioskPolicy.HiddenSetupTabList.clear();
    KioskPolicy.ModeNoAudio = LongBoolTrue;
    Panel->CreateSettings();
    EXPECT_LT(Panel->GetSettingsTabNum("tab_audio"), 0);
    const PTSettingsType block = Panel->GetSetting("block size");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->TabNum, Panel->GetSettingsTabNum("tab_global"));
    KioskPolicy.ModeNoAudio = 0;
}

// Each change of a setting and each request on a table of cases, against the
// running engine of the null audio device.
TEST_F(SetupPanelTest, EachSettingChangeTakesEffect) {
    Panel->FindDevices();
    ASSERT_NE(Panel->AudioDevice.load(), nullptr);
    UseStep(0, 0);
    Panel->LoadAudioDeviceOnly();
    Pump(1);
    ASSERT_TRUE(RunBlocks(5));
    TarvoSettings.StartupLoadingDone = true;

    struct Row {
        const char* What;
        std::function<void()> Set;
        intptr_t Id;
        std::function<bool()> Took;
    };
    const Row rows[] = {
        {"block size 64", [] { TarvoSettings.BlocSizeIndex = 3; }, CallBackBlocSize,
         [] { return TarvoSettings.BLOC == 64 && TarvoSettings.CptRefreshMax == 18; }},
        {"refresh speed 5 ms", [] { TarvoSettings.RefreshSpeed = 0; }, CallBackRefreshSpeed,
         [] { return TarvoSettings.RefreshSpeedMs == 5.0 && TarvoSettings.CptRefreshMax == 4; }},
        {"max threads", [] { TarvoSettings.MaxThreads = 8; }, CallBackMaxThreads,
         [this] { return probe.ProcessOrder == 1; }},
        {"share on switches the network on",
         [] {
             NetworkPolicy.NetworkActive = 0;
             NetworkPolicy.SHAREActive = LongBoolTrue;
         },
         CallBackShareActive, [this] { return NetworkPolicy.NetworkActive.IsOn() && probe.UDP == 1; }},
        {"share off leaves the network on", [] { NetworkPolicy.SHAREActive = 0; }, CallBackShareActive,
         [] { return NetworkPolicy.NetworkActive.IsOn(); }},
        {"remote id as an identifier",
         [] { NetworkPolicy.InternetRemoteID = " ab/c1" + std::string(24, 'x') + " "; },
         CallBackRemoteControl,
         [] { return NetworkPolicy.InternetRemoteID == "AB-C1" + std::string(24, 'X'); }},
        // Too short to resist guessing: a random one takes its place.
        {"short remote id replaced", [] { NetworkPolicy.InternetRemoteID = "ab/c1"; }, CallBackRemoteControl,
         [] {
             return NetworkPolicy.InternetRemoteID.size() == 26 && NetworkPolicy.InternetRemoteID != "AB-C1";
         }},
        {"kiosk on", [] {}, CallBackToggleKiosk,
         [this] { return KioskPolicy.State.IsOn() && probe.Protect == std::vector<bool>{true}; }},
        {"kiosk off", [] {}, CallBackToggleKiosk,
         [this] {
             return !KioskPolicy.State.IsOn() && probe.Protect == std::vector<bool>{true, false};
         }},
        {"camera 3's format", [] {}, 0xFF9203, [this] { return probe.CameraFormat == 3; }},
        {"video frame rate", [] { VideoPolicy.VideoSpeedFPS = 50; }, CallBackVideoFrameRate,
         [] { return VideoPolicy.VideoSpeedMS == 20; }},
        {"language fr", [] { TarvoSettings.LanguageIndex = 1; }, CallBackLanguage,
         [this] { return TarvoSettings.LanguagePrefix == "fr" && probe.Retranslated == 1; }},
        {"language out of the table", [] { TarvoSettings.LanguageIndex = 9; }, CallBackLanguage,
         [this] {
             return TarvoSettings.LanguagePrefix == "en" && TarvoSettings.LanguageIndex == 0 &&
                    probe.Retranslated == 2;
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.What);
        r.Set();
        Change(r.Id);
        EXPECT_TRUE(r.Took());
        EXPECT_TRUE(RunBlocks(3)) << "the engine runs on";
    }
    // The device's notifications: a new sample rate moves the format.
    Panel->CallBack(Panel.get(), NotifySampleRateChanged, 48000, 0);
    EXPECT_EQ(TarvoSettings.SampleRate.load(), 48000.0);
    EXPECT_EQ(TarvoSettings.SlowCptMax.load(), 48000 / 64);
    EXPECT_TRUE(RunBlocks(3));
    // A known id with LParam 1 is not a setting change; 0xFAB67E is ignored.
    TarvoSettings.BlocSizeIndex = 1;
    Change(CallBackBlocSize, 1);
    Panel->CallBack(Panel.get(), NotifyIgnored, CallBackBlocSize, 0);
    EXPECT_EQ(TarvoSettings.BLOC.load(), 64);
}

// The restart notice: shown once outside protect mode, traced after; nothing
// while the start-up loads.
TEST_F(SetupPanelTest, TheRestartNoticeIsShownOnceAndNeverDuringLoading) {
    Change(CallBackRestart);
    EXPECT_EQ(probe.Messages, 0);
    TarvoSettings.StartupLoadingDone = true;
    Change(CallBackRestart);
    Change(CallBackRestart);
    EXPECT_EQ(probe.Messages, 1);
    TarvoSettings.RestartMsgDisplayed = false;
    KioskPolicy.State = LongBoolTrue;
    Change(CallBackRestart);
    EXPECT_EQ(probe.Messages, 1) << "in protect mode only the trace says it";
}

// Block sizes 64 -> 256 -> 128 while the null audio device drives the engine:
// every block is counted once and the engine clock advances by the duration
// of the block size in force.
TEST_F(SetupPanelTest, BlockSizeChangesWhileRunningLoseAndDoubleNoBlock) {
    Panel->FindDevices();
    TTestEngineStep& step = UseStep(0, 0);
    struct TSeen {
        int32_t Bloc;
        double Tick;
        uint64_t Count;
    };
    std::vector<TSeen> seen;
    seen.reserve(100000);
    step.OnProcess = [&] {
        if (seen.size() < seen.capacity())
            seen.push_back({TarvoSettings.BLOC, TarvoSettings.TickCountMs, TarvoSettings.EngineCount});
    };
    Panel->LoadAudioDeviceOnly();
    Pump(1);
    ASSERT_TRUE(RunBlocks(10));
    for (int32_t index : {3, 1, 2}) {
        TarvoSettings.BlocSizeIndex = index;
        Change(CallBackBlocSize);
        EXPECT_EQ(TarvoSettings.BLOC.load(), BlocSizeIndexToSize(index));
        ASSERT_TRUE(RunBlocks(20));
    }
    Panel->DestroyDevices(); // the clock stops
    ASSERT_GT(seen.size(), 60u);
    std::map<int32_t, int> sizes;
    for (size_t i = 1; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(seen[i].Count, seen[i - 1].Count + 1) << "one count per block";
        EXPECT_NEAR(seen[i].Tick - seen[i - 1].Tick, seen[i].Bloc * 1000.0 / 44100.0, 1e-6);
        ++sizes[seen[i].Bloc];
    }
    for (int32_t b : {64, 256, 128})
        EXPECT_GE(sizes[b], 10) << b;
}

// The status figures against their formulas, with the stopwatch injected.
double gTicks = 0;
TEST_F(SetupPanelTest, CountersCpuAndMemoryFollowTheirFormulas) {
    SetStatusTicksClock([] { return gTicks; });
    TarvoSettings.CptRefresh = 0;
    TarvoSettings.SlowCpt = 0;
    TarvoSettings.PerformanceMinElapsedTime = 1;
    ExpertPolicy.SmoothCPUValueInPatches = 0;
    const double blocNano = TarvoSettings.BlocDurationNano;
    // A block that took 30 % of its duration, measured on the panel's turn.
    auto block = [&] {
        Panel->UpdateCounters(TarvoSettings.TickCountIncrement);
        Panel->CalcCPUBegin();
        gTicks += 0.3 * blocNano + 1;
        Panel->CalcMemCpu();
        gTicks += 0.7 * blocNano;
    };
    const int32_t cycle = TarvoSettings.CptRefreshMax;
    for (int i = 0; i < cycle; ++i)
        block();
    EXPECT_NEAR(TarvoSettings.CpuUsage.load(), 30.0, 1e-3) << "without smoothing it jumps at once";
    ExpertPolicy.SmoothCPUValueInPatches = LongBoolTrue;
    TarvoSettings.CpuUsage = 90;
    for (int i = 0; i < cycle * 2000; ++i)
        block();
    EXPECT_NEAR(TarvoSettings.CpuUsage.load(), 30.0, 0.1) << "the moving average settles at the load";
    EXPECT_NEAR(TarvoSettings.MemUsage.load(), GetUsedMemoryGB(), 0.05);
    EXPECT_TRUE(Panel->AudioIsRunning());
    gTicks += 20000000.0;
    EXPECT_FALSE(Panel->AudioIsRunning()) << "no block for 2 s";
    // A block longer than its duration shows 100.
    ExpertPolicy.SmoothCPUValueInPatches = 0;
    TarvoSettings.CptRefresh = 0;
    for (int i = 0; i < cycle; ++i) {
        Panel->UpdateCounters(TarvoSettings.TickCountIncrement);
        Panel->CalcCPUBegin();
        gTicks += 3 * blocNano;
        Panel->CalcMemCpu();
    }
    EXPECT_FLOAT_EQ(TarvoSettings.CpuUsage.load(), 100.0f);
}

// Ping needs no rights: where the system allows no datagram ping socket it
// says so, and a host that cannot be reached is an error text, never a throw.
TEST_F(SetupPanelTest, PingAnswersWithATextInEveryCase) {
    const std::string local = Panel->Ping("127.0.0.1", "");
    EXPECT_TRUE(local.rfind("reply from 127.0.0.1", 0) == 0 || local == "ping unavailable") << local;
    const std::string none = Panel->Ping("no-such-host.invalid", "");
    EXPECT_TRUE(none == "ping error, not reachable" || none == "ping unavailable") << none;
}

// A package copy that fails halfway leaves the configuration as it was; one
// that succeeds takes its place and keeps the previous one aside.
TEST_F(SetupPanelTest, ASettingsImportSwapsInOnlyACompleteCopy) {
    const std::string config = folder + "/Config";
    const std::string package = folder + "/package";
    fs::create_directories(config + "/Trash");
    test::WriteBytes(config + "/Default-settings.ini", "[OLD]\n");
    test::WriteBytes(config + "/Trash/kept.pat", "trash");
    fs::create_directories(package + "/Templates");
    test::WriteBytes(package + "/Default-settings.ini", "[NEW]\n");
    test::WriteBytes(package + "/Templates/a.txt", "a");
    // A FIFO cannot be copied: the copy fails after the first files.
    ASSERT_EQ(::mkfifo((package + "/zz-pipe").c_str(), 0644), 0);
    std::string kept;
    EXPECT_FALSE(SwapInSettingsPackage(package, config, kept));
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(test::ReadBytes(config + "/Default-settings.ini"), "[OLD]\n");
    EXPECT_TRUE(fs::exists(config + "/Trash/kept.pat"));
    EXPECT_FALSE(fs::exists(config + ".import"));

    fs::remove(package + "/zz-pipe");
    ASSERT_TRUE(SwapInSettingsPackage(package, config, kept));
    EXPECT_EQ(test::ReadBytes(config + "/Default-settings.ini"), "[NEW]\n");
    EXPECT_TRUE(fs::exists(config + "/Templates/a.txt"));
    ASSERT_FALSE(kept.empty());
    EXPECT_TRUE(fs::exists(kept + "/Trash/kept.pat")) << "the previous configuration is kept aside";
}

// The "hidden setup tab" list is written by hand: its items name tabs in full
// or plainly, in any case, between commas, semicolons, spaces or quotes; a
// part of a name names no tab.
TEST_F(SetupPanelTest, TheHiddenTabListTakesFullAndPlainNames) {
    struct Row {
        const char* List;
        const char* Tab;
        bool Hidden;
    };
    const Row rows[] = {
        {"tab_audio,tab_midi", "tab_midi", true}, {"audio,midi", "tab_audio", true},
        {"Audio; MIDI", "TAB_MIDI", true},        {"\"audio\" \"video\"", "tab_video", true},
        {"tab_audio", "audio", true},             {"tab_video", "tab_audio", false},
        {"tab_audio", "tab_a", false},            {"audio,midi", "tab_audio_out", false},
        {"", "tab_audio", false},                 {"audio,", "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.List) + " / " + r.Tab);
        KioskPolicy.HiddenSetupTabList = r.List;
        EXPECT_EQ(TuSetup_Panel::isInvisibleSetupTab(r.Tab), r.Hidden);
    }
    // As a deployment writes it, the tabs are hidden in the panel.
    KioskPolicy.HiddenSetupTabList = "audio,midi";
    Panel->CreateSettings();
    EXPECT_FALSE(Panel->SettingsTabVisible("tab_audio"));
    EXPECT_FALSE(Panel->SettingsTabVisible("tab_midi"));
    EXPECT_TRUE(Panel->SettingsTabVisible("tab_folders"));
    KioskPolicy.HiddenSetupTabList.clear();
}

// What the MIDI device library says of itself (empty without one).
std::string MIDIDescription(TuSetup_Panel& p) {
    auto* m = dynamic_cast<TuUserDeviceModule*>(p.MIDIDevice.load());
    return m && m->Library().ModuleInfo.Description ? m->Library().ModuleInfo.Description : "";
}
// The back end it runs on.
std::string MIDIBackEndInUse(TuSetup_Panel& p) {
    return MIDIDescription(p).rfind("MIDI ports of the JACK", 0) == 0 ? "JACK" : "ALSA";
}

// The chosen MIDI back end against what the machine offers (its own ALSA
// sequencer, the test's own JACK server): the chosen one when it is there,
// else the other one, else the chosen one kept; the device says why.
TEST_F(SetupPanelTest, TheMIDIDeviceRunsOnTheChosenBackEndOrFallsBackAndSaysWhy) {
    const bool alsa = fs::exists("/dev/snd/seq");
    struct Row {
        int32_t Choice; // 0 ALSA, 1 JACK
        bool Server;
    };
    std::unique_ptr<JackSession> jack;
    for (const Row r : {Row{0, false}, Row{1, false}, Row{0, true}, Row{1, true}}) {
        SCOPED_TRACE(std::string(r.Choice ? "JACK" : "ALSA") + (r.Server ? ", server up" : ", no server"));
        if (r.Server && !jack) {
            jack = std::make_unique<JackSession>(48000, 256, false);
            if (!jack->up) GTEST_SKIP() << "jackd (Debian jackd2) could not start a dummy server here";
        }
        const std::string chosen = r.Choice ? "JACK" : "ALSA";
        const std::string want = r.Choice == 0 ? (alsa || !r.Server ? "ALSA" : "JACK")
                                               : (r.Server || !alsa ? "JACK" : "ALSA");
        const bool neither = !alsa && !r.Server;
        TarvoSettings.MIDIBackEnd = r.Choice;
        const auto saysWhy = [&] {
            const std::string said = MIDIDescription(*Panel);
            return (said.find("instead of " + chosen) != std::string::npos) == (want != chosen) &&
                   (said.find("none available") != std::string::npos) == neither;
        };
        Panel->FindDevices();
        // A server just started, on a busy machine, may miss the probes' time
        // limit: the device then keeps the chosen back end with none
        // available. Probed again until it answers (a bound only a hang reaches).
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (r.Server && (MIDIBackEndInUse(*Panel) != want || !saysWhy()) &&
               std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            Panel->FindDevices();
        }
        ASSERT_NE(Panel->MIDIDevice.load(), nullptr);
        EXPECT_EQ(Panel->MIDIDeviceBackEnd, r.Choice);
        EXPECT_EQ(MIDIBackEndInUse(*Panel), want);
        EXPECT_TRUE(saysWhy()) << MIDIDescription(*Panel);
    }
    Panel->DestroyDevices();
    TarvoSettings.MIDIBackEnd = 0;
}

// Loads of the MIDI device library, as the progress line shows them.
int gMIDILoads = 0;
void CountMIDILoads(const std::string& AText) {
    if (AText.find("DeviceMidi") != std::string::npos) ++gMIDILoads;
}

// A change of the "MIDI back end" line loads the MIDI device again on the
// chosen back end and queues the rescan's activation and reset; the same
// choice again changes nothing. The choice is saved in the setup file and,
// read back, puts the MIDI device on its back end before the device reads
// its own state.
TEST_F(SetupPanelTest, AChangeOfTheMIDIBackEndReopensMIDIOnItAndIsSaved) {
    JackSession jack(48000, 256, false);
    if (!jack.up) GTEST_SKIP() << "jackd (Debian jackd2) could not start a dummy server here";
    TTraceHooks hooks = GetTraceHooks();
    hooks.ShowProgress = CountMIDILoads;
    SetTraceHooks(hooks);
    TarvoSettings.MIDIBackEnd = 0;
    Panel->FindDevices();
    Panel->CreateSettings();
    ASSERT_NE(Panel->GetSetting("MIDI back end"), nullptr);
    ASSERT_NE(Panel->MIDIDevice.load(), nullptr);
    EXPECT_EQ(Panel->MIDIDeviceBackEnd, 0);
    TarvoSettings.StartupLoadingDone = true;

    gMIDILoads = 0;
    TarvoSettings.MIDIBackEnd = 1;
    Change(CallBackMIDIBackEnd);
    ASSERT_NE(Panel->MIDIDevice.load(), nullptr);
    EXPECT_EQ(gMIDILoads, 1) << "loaded again";
    EXPECT_EQ(Panel->MIDIDeviceBackEnd, 1);
    // A busy machine may keep the new server from answering the probe in
    // time: the device then stays on JACK with none available.
    const auto onJack = [&] {
        return MIDIBackEndInUse(*Panel) == "JACK" &&
               MIDIDescription(*Panel).find("none available") == std::string::npos;
    };
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!onJack() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Panel->recreateMidiDevice();
    }
    EXPECT_TRUE(onJack()) << MIDIDescription(*Panel);
    EXPECT_TRUE(WaitUntil([&] {
        Pump(1);
        return Panel->LastResetMIDIDevicesTime > 0.0;
    })) << "the rescan's reset follows";
    gMIDILoads = 0;
    Change(CallBackMIDIBackEnd);
    EXPECT_EQ(gMIDILoads, 0) << "the same choice loads nothing again";

    EXPECT_NE(SavedText().find("\nMIDI back end=1\n"), std::string::npos);
    TarvoSettings.MIDIBackEnd = 0;
    Panel->FindDevices();
    EXPECT_EQ(Panel->MIDIDeviceBackEnd, 0);
    gMIDILoads = 0;
    auto ini = InitLoadDataWithOverride(SetupPolicy.SetupFileName, "", false);
    ASSERT_NE(ini, nullptr);
    Panel->LoadData(*ini, "SETUP");
    EXPECT_EQ(TarvoSettings.MIDIBackEnd.load(), 1);
    EXPECT_EQ(Panel->MIDIDeviceBackEnd, 1);
    EXPECT_EQ(gMIDILoads, 1) << "loaded again on the saved back end";
    Pump();
    EXPECT_EQ(gMIDILoads, 1) << "the line's own reaction finds it there";
    Panel->DestroyDevices();
    TarvoSettings.MIDIBackEnd = 0;
}

} // namespace
