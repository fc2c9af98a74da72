// The bundle's device libraries through the user-module host: discovery and
// trust, the null audio device ticking the engine, the MIDI device's controls
// and the setup panel's MIDI steps, the audio device's saved state, and the
// audio and MIDI devices driving the engine through a JACK server started here.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/uPolicies.h"
#include "core/files/uFolders.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/model/uRingQueue.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "controls/standard/uListbox.h"
#include "engine/devices/uDeviceSettingsModule.h"
#include "engine/devices/uMIDIDeviceIO.h"
#include "engine/devices/uUserDeviceModule.h"
#include "platform/devices/uDeviceLibrary.h"
#include "platform/devices/uJackMidiPort.h"
#include "tests/core/temp_tree.h"
#include "tests/engine/device_library_support.h"
#include "tests/engine/engine_test_support.h"

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

TEST_F(DeviceLibraryTest, TheBundleHoldsOneAudioClaimantAndTheMIDIDevice) {
    // As the program starts: the libraries are mapped on another thread first.
    Panel->PreloadDeviceLibraries();
    Panel->FindDevices();
    ASSERT_EQ(Panel->DeviceLibraries.size(), 5u) << "every library of the bundle loads";
    ASSERT_NE(Panel->MIDIDevice.load(), nullptr);
    EXPECT_EQ(Panel->MIDIDevice->ShortFname(), "DeviceMidi");
    ASSERT_NE(Panel->DMXDevice.load(), nullptr);
    EXPECT_EQ(Panel->DMXDevice->ShortFname(), "DeviceDMX");
    ASSERT_NE(Panel->LaserDevice.load(), nullptr);
    EXPECT_EQ(Panel->LaserDevice->ShortFname(), "DeviceLaser");
    // Whichever can run here claims the audio slot; the other stands aside,
    // loaded but not listed, so nothing is reported as a duplicate.
    ASSERT_NE(Panel->AudioDevice.load(), nullptr);
    EXPECT_EQ(Panel->DevicesModules.size(), 4u);
    int audioKinds = 0;
    for (const auto& m : Panel->DeviceLibraries)
        audioKinds += m->ModuleType() == DeviceKindAudio;
    EXPECT_EQ(audioKinds, 1);
    EXPECT_FALSE(Traced("duplicated device:"));
    EXPECT_FALSE(KioskPolicy.ModeNoAudio.IsOn());

    // Only the device in the slot starts, on the panel's deferred change: the
    // other never opens a stream or a clock of its own.
    UseStep(0, 2);
    Panel->LoadAudioDeviceOnly();
    Pump(1);
    EXPECT_TRUE(RunBlocks(20));
    EXPECT_FALSE(Traced("cannot open the stream"));
}

TEST_F(DeviceLibraryTest, ALibraryLinkedFromOutsideTheTrustedFoldersIsRefused) {
    const std::string root = test::MakeTempFolder("tarvo-trust");
    const std::string outside = test::MakeTempFolder("tarvo-outside");
    ASSERT_FALSE(root.empty());
    ASSERT_FALSE(outside.empty());
    const fs::path devices = fs::path(root) / "Contents/Resources/Devices";
    fs::create_directories(devices);
    fs::copy_file(Library("DeviceMidi"), devices / "DeviceMidi.usr-linux64");
    fs::copy_file(Library("DeviceAudioTimer"), fs::path(outside) / "DeviceAudioTimer.usr-linux64");
    fs::create_symlink(fs::path(outside) / "DeviceAudioTimer.usr-linux64",
                       devices / "DeviceAudioLink.usr-linux64");
    TarvoSettings.ApplicationPath = root;

    // Mapping ahead of the loading runs no code the loader would refuse.
    Panel->PreloadDeviceLibraries();
    Panel->FindDevices();
    const std::string refused = (fs::path(outside) / "DeviceAudioTimer.usr-linux64").string();
    EXPECT_EQ(::dlopen(refused.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr);
    ASSERT_EQ(Panel->DeviceLibraries.size(), 1u);
    EXPECT_EQ(Panel->MIDIDevice->ShortFname(), "DeviceMidi");
    EXPECT_EQ(Panel->AudioDevice.load(), nullptr);
    EXPECT_TRUE(Traced("user module library outside the module folders, not loaded"));
    EXPECT_TRUE(KioskPolicy.ModeNoAudio.IsOn())
        << "without an audio device the program runs on its own clock";

    Panel->DestroyDevices();
    fs::remove_all(root);
    fs::remove_all(outside);
}

// The null audio device ticks the engine at the wall clock's pace, with
// silent inputs, with outputs only, or with no channels at all.
TEST_F(DeviceLibraryTest, TheNullAudioDeviceTicksTheEngineAtTheTruePace) {
    struct Case {
        float inputs, outputs;
    } cases[] = {{0, 2}, {2, 2}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.inputs << " in, " << c.outputs << " out");
        auto device = LoadUserDeviceLibrary(Library("DeviceAudioTimer"));
        ASSERT_NE(device, nullptr);
        const auto controls = device->Controls();
        ASSERT_EQ(controls.size(), 3u);
        EXPECT_EQ(controls[0].Caption, "num of inputs");
        EXPECT_EQ(controls[1].Caption, "num of outputs");
        device->SetControl(0, c.inputs);
        device->SetControl(1, c.outputs);
        TTestEngineStep& step = UseStep(static_cast<int32_t>(c.inputs), static_cast<int32_t>(c.outputs));
        const double tick0 = TarvoSettings.TickCountMs;
        const uint64_t count0 = TarvoSettings.EngineCount;
        const auto start = std::chrono::steady_clock::now();
        device->PostToModule(TSDK_MSG_VALUE_CHANGE, AudioDeviceStartParam, 0); // the panel's deferred change
        Pump(1);
        ASSERT_TRUE(RunBlocks(150));
        const double wallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        device.reset(); // stops the clock
        const double blocks = static_cast<double>(TarvoSettings.EngineCount - count0);
        const double blockMs = 128 * 1000.0 / 44100.0;
        EXPECT_NEAR(TarvoSettings.TickCountMs - tick0, blocks * blockMs, 1e-6)
            << "the engine clock advances one block duration per block";
        EXPECT_LE(blocks * blockMs, wallMs + 2 * blockMs) << "never faster than the wall clock";
        for (const auto& received : step.Recorded)
            EXPECT_TRUE(std::all_of(received.begin(), received.end(), [](float v) { return v == 0.0f; }));
    }
}

// Without MIDI going in or out the null device runs the blocks of 1,024
// samples a wake (8 of 128 here); once the MIDI device reports a port open
// (the network's input here), sharing is on or light goes out it wakes every
// 256 samples, and again less often when none is. The engine's clock keeps the wall clock's pace throughout.
TEST_F(DeviceLibraryTest, TheNullAudioDeviceWakesPerBlockPairWhileMIDIOrFramesNeedIt) {
    Panel->FindDevices();
    TuDeviceModule* audio = Panel->AudioDevice;
    TuDeviceModule* midi = Panel->MIDIDevice;
    ASSERT_NE(midi, nullptr);
    float backEnd = -1;
    if (!audio || !audio->ControlValue("back end", backEnd) || backEnd != 3)
        GTEST_SKIP() << "a sound card or audio server holds the audio slot here";
    int32_t lan = -1;
    const auto controls = midi->Controls();
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].Caption == "MIDI lan") lan = static_cast<int32_t>(i);
    ASSERT_GE(lan, 0);

    TTestEngineStep& step = UseStep(0, 2);
    std::mutex guard;
    std::vector<std::chrono::steady_clock::time_point> at;
    step.OnProcess = [&] {
        std::lock_guard<std::mutex> g(guard);
        at.push_back(std::chrono::steady_clock::now());
    };
    // The blocks one wake runs, read from a stretch of n blocks in which the
    // machine let the clock keep its times: the blocks of a wake run back to
    // back (under a millisecond apart) and each wake comes one wake's span of
    // blocks after the one before. 0 for a stretch a loaded machine disturbed
    // (a late wake running with the next one, a wake cut by a preemption).
    const double blockMs = 128 * 1000.0 / 44100.0;
    auto stretch = [&](int64_t n) {
        {
            std::lock_guard<std::mutex> g(guard);
            at.clear();
        }
        EXPECT_TRUE(RunBlocks(n));
        std::vector<std::chrono::steady_clock::time_point> seen;
        {
            std::lock_guard<std::mutex> g(guard);
            seen = at;
        }
        struct Run {
            std::chrono::steady_clock::time_point start;
            int blocks;
        };
        std::vector<Run> runs;
        for (size_t i = 0; i < seen.size(); ++i)
            if (i > 0 && seen[i] - seen[i - 1] < std::chrono::milliseconds(1))
                ++runs.back().blocks;
            else
                runs.push_back({seen[i], 1});
        // The first and last runs may be cut by the stretch's ends; four
        // wakes between them, so that no pair of late wakes passes for one.
        if (runs.size() < 6) return 0;
        const int wake = runs[1].blocks;
        for (size_t i = 1; i + 1 < runs.size(); ++i) {
            const double gapMs =
                std::chrono::duration<double, std::milli>(runs[i].start - runs[i - 1].start).count();
            if (runs[i].blocks != wake || (i > 1 && std::abs(gapMs - wake * blockMs) > wake * blockMs / 2))
                return 0;
        }
        return wake;
    };
    // A loaded machine disturbs many stretches: the first it left alone, within
    // a bound only a hang reaches.
    auto blocksPerWake = [&](int64_t n) {
        int wake = 0;
        for (int attempt = 0; attempt < 2000 && wake == 0; ++attempt)
            wake = stretch(n);
        return wake;
    };
    // The timing notices travel by the main queue; the clock takes a change
    // at its next wake.
    auto settle = [&] {
        Pump(5);
        EXPECT_TRUE(RunBlocks(24));
    };

    const double tick0 = TarvoSettings.TickCountMs;
    const uint64_t count0 = TarvoSettings.EngineCount;
    const auto start = std::chrono::steady_clock::now();
    Panel->LoadAudioDeviceOnly(); // starts the clock, then says nothing needs fine timing
    settle();
    EXPECT_EQ(blocksPerWake(64), 8);

    midi->SetControl(lan, 1);
    settle();
    EXPECT_EQ(Panel->MIDIPortsOpen, 1);
    EXPECT_EQ(blocksPerWake(64), 2);

    midi->SetControl(lan, 0);
    settle();
    EXPECT_EQ(Panel->MIDIPortsOpen, 0);
    EXPECT_EQ(blocksPerWake(64), 8);

    // MIDI to the shared computers needs the same.
    NetworkPolicy.SHAREActive = LongBoolTrue;
    Panel->React(CallBackShareActive);
    settle();
    EXPECT_EQ(blocksPerWake(64), 2);
    NetworkPolicy.SHAREActive = 0;
    NetworkPolicy.NetworkActive = 0;
    Panel->React(CallBackShareActive);
    settle();
    EXPECT_EQ(blocksPerWake(64), 8);

    // Light going out is seen within a second of engine time.
    LightPolicy.ArtNetActive = LongBoolTrue;
    for (int i = 0; i < 150 && blocksPerWake(64) != 2; ++i)
        Pump(5);
    EXPECT_EQ(blocksPerWake(64), 2);
    LightPolicy.ArtNetActive = 0;
    for (int i = 0; i < 150 && blocksPerWake(64) != 8; ++i)
        Pump(5);
    EXPECT_EQ(blocksPerWake(64), 8);

    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    Panel->DestroyDevices(); // stops the clock
    const double blocks = static_cast<double>(TarvoSettings.EngineCount - count0);
    EXPECT_NEAR(TarvoSettings.TickCountMs - tick0, blocks * blockMs, 1e-6);
    EXPECT_LE(blocks * blockMs, wallMs + 2 * blockMs) << "never faster than the wall clock";
    // A clock that stalls for ten wakes starts afresh: only a quiet machine
    // (`make check-timing`) keeps it from falling behind.
    if (std::getenv("TARVO_TIMING_CHECKS")) {
        EXPECT_GE(blocks * blockMs, wallMs - 200) << "nor falling behind it";
    }
}

// The MIDI device: reset, rescan and the network's switch come first, so that
// parameter id + 2 is input device id; the panel's steps find them by caption.
TEST_F(DeviceLibraryTest, TheMIDIDeviceOffersItsControlsToThePanelsSteps) {
    Panel->FindDevices();
    TuDeviceModule* midi = Panel->MIDIDevice;
    ASSERT_NE(midi, nullptr);
    const auto controls = midi->Controls();
    ASSERT_GE(controls.size(), 3u);
    EXPECT_EQ(controls[0].Caption, "reset devices");
    EXPECT_EQ(controls[1].Caption, "rescan devices");
    EXPECT_EQ(GetMIDIInDeviceName(0), "MIDI lan");
    for (size_t i = 3; i < controls.size(); ++i)
        EXPECT_TRUE(controls[i].SavedName.rfind("In ", 0) == 0 ||
                    controls[i].SavedName.rfind("Out ", 0) == 0);

    TarvoSettings.StartupLoadingDone = true;
    TarvoSettings.ActivateAllMIDIin = LongBoolTrue;
    Panel->RescanMIDIDevices();
    EXPECT_GT(Panel->LastRescanMIDIDevicesTime, 0.0);
    const double first = Panel->LastRescanMIDIDevicesTime;
    Panel->RescanMIDIDevices();
    EXPECT_EQ(Panel->LastRescanMIDIDevicesTime, first) << "a second request within 1000 ms is ignored";
    // The rescan queued the activation and a reset; the network's switch stays off.
    for (int i = 0; i < 6000 && Panel->LastResetMIDIDevicesTime == 0.0; ++i) {
        Pump(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(Panel->LastResetMIDIDevicesTime, 0.0);
    float lan = 1;
    ASSERT_TRUE(midi->ControlValue("MIDI lan", lan));
    EXPECT_EQ(lan, 0.0f);

    // Loaded again, the MIDI device takes the old one's place in the list.
    const auto place = std::find(Panel->DevicesModules.begin(), Panel->DevicesModules.end(), midi) -
                       Panel->DevicesModules.begin();
    Panel->recreateMidiDevice();
    ASSERT_NE(Panel->MIDIDevice.load(), nullptr);
    EXPECT_EQ(Panel->DeviceLibraries.size(), 5u);
    ASSERT_EQ(Panel->DevicesModules.size(), 4u);
    EXPECT_EQ(Panel->DevicesModules[static_cast<size_t>(place)], Panel->MIDIDevice.load());
    EXPECT_EQ(Panel->MIDIDevice->ShortFname(), "DeviceMidi");
    TarvoSettings.StartupLoadingDone = false;
    TarvoSettings.ActivateAllMIDIin = 0;
}

TEST_F(DeviceLibraryTest, TheAudioDevicesStateIsSavedAndLoadedAsItsChunk) {
    const std::string folder = test::MakeTempFolder("tarvo-audio-setup");
    ASSERT_FALSE(folder.empty());
    SetupPolicy.AudioSetupFileName = folder + "/Audio-setup.ini";
    Panel->FindDevices();
    TuDeviceModule* audio = Panel->AudioDevice;
    ASSERT_NE(audio, nullptr);
    auto index = [&](const char* caption) {
        const auto c = audio->Controls();
        for (size_t i = 0; i < c.size(); ++i)
            if (c[i].Caption == caption) return static_cast<int32_t>(i);
        return -1;
    };
    ASSERT_GE(index("num of inputs"), 0);
    audio->SetControl(index("num of inputs"), 1);
    Panel->SaveAudioDeviceOnly();
    audio->SetControl(index("num of inputs"), 0);
    Panel->LoadAudioDeviceOnly();
    float inputs = -1;
    ASSERT_TRUE(audio->ControlValue("num of inputs", inputs));
    EXPECT_EQ(inputs, 1.0f);
    Panel->GetNbAudioInOut();
    EXPECT_EQ(TarvoSettings.AudioNumOfInputs, 1);

    std::unique_ptr<TuMemIniFile> ini = InitLoadData(SetupPolicy.AudioSetupFileName, false);
    ASSERT_NE(ini, nullptr);
    EXPECT_FALSE(ini->ReadString("AUDIO", "CHUNK", "").empty()) << "the state lies in section AUDIO";
    FinalLoadData(ini, false);
    Panel->DestroyDevices();
    SetupPolicy.AudioSetupFileName.clear();
    fs::remove_all(folder);
}

TEST_F(DeviceLibraryTest, TheDeviceLibrariesDriveTheEngineThroughAJackServer) {
    JackSession jack;
    if (!jack.up) GTEST_SKIP() << "jackd (Debian jackd2) could not start a dummy server here";
    // The MIDI device takes the ports of the moment, and each audio library
    // asks the server whether it answers: load until the clients' ports are
    // there and the audio device has claimed the slot.
    auto settled = [&] {
        return Panel->MIDIDevice && ControlIndex(*Panel->MIDIDevice, "seq:out") >= 0 && Panel->AudioDevice &&
               Panel->AudioDevice->ShortFname() == "DeviceAudio" && Panel->DevicesModules.size() == 4;
    };
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30); // a busy machine answers late
    Panel->FindDevices();
    while (!settled() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Panel->FindDevices();
    }
    ASSERT_TRUE(settled())
        << "with the server up, the audio device claims the slot and the null device stands aside ("
        << (Panel->AudioDevice ? Panel->AudioDevice->ShortFname() : "none") << ", "
        << Panel->DevicesModules.size() << " listed, "
        << (Panel->MIDIDevice ? Panel->MIDIDevice->Controls().size() : 0) << " MIDI controls) "
        << ::testing::PrintToString(Errors()) << ::testing::PrintToString(PanelLines());

    // Every block takes the queued MIDI and sends a note to output device 1.
    // (Held by the step, which the devices may still call after a failed assertion.)
    auto notesIn = std::make_shared<std::atomic<int>>(0);
    TTestEngineStep& step = UseStep(2, 2);
    step.OnProcess = [notesIn] {
        PopDirectMIDIinQueue();
        const TGlobalMIDIEvt& in = TarvoSettings.DirectMIDIinDevice[1];
        for (int32_t k = 0; k < in.len; ++k)
            if (in.payload[size_t(k)].midi.Msg == 0x90 && in.payload[size_t(k)].midi.Data1 == 60) ++*notesIn;
        MIDISendOut(1, TMIDI{0, 0x90, 61, 100});
    };
    TarvoSettings.ActivateAllMIDIin = LongBoolTrue;
    TarvoSettings.ActivateAllMIDIOut = LongBoolTrue;
    Panel->ActivateAllMIDIInputs();
    Panel->ActivateAllMIDIOutputs();
    Panel->LoadAudioDeviceOnly(); // no saved state: the device starts as it is
    Pump(1);                      // opens the stream; the server's rate and period come back as notices
    ASSERT_TRUE(RunBlocks(1)) << "the stream calls the engine; traced: "
                              << ::testing::PrintToString(Errors());
    Pump();
    EXPECT_EQ(TarvoSettings.SampleRate, 48000.0) << "the engine follows the server's rate";
    EXPECT_EQ(TarvoSettings.BLOC, 512) << "and takes the server's period as its block";
    EXPECT_EQ(TarvoSettings.AudioNumOfOutputs, 2) << "the driver notice recounted the channels";
    // The audio device shows the server's xruns.
    auto xruns = [&] {
        Pump(3);
        for (const TUserParam& p :
             dynamic_cast<TuUserDeviceModule&>(*Panel->AudioDevice.load()).Library().Params)
            if (p.Caption == "xruns" && p.EVT && p.EVT->Flen > 0) return p.EVT->Pvalue[0];
        return -1.0f;
    };
    const float xrunsBefore = xruns();
    ASSERT_GE(xrunsBefore, 0.0f) << "the audio device shows its xruns";
    ASSERT_TRUE(RunBlocks(25)); // about a quarter of a second
    EXPECT_EQ(TarvoSettings.AudioBufferSize, 512.0f)
        << "one call per server period, straight from its buffers";
    EXPECT_TRUE(WaitUntil([&] { return *notesIn >= 2; })) << "the sequencer's notes reach the block buffers";
    EXPECT_TRUE(WaitUntil([&] { return jack.Dumped().find("90 3d 64") != std::string::npos; }))
        << "the engine's notes reach the monitor";
    // Whether a cycle misses its period depends on the machine's load, not on
    // the engine (bench/devices counts xruns); the count only never goes back.
    EXPECT_GE(xruns(), xrunsBefore);

    // A rescan closes the input whose port went away.
    ASSERT_NE(jack.Ports().find(":in 1"), std::string::npos) << "the sequencer's input is open";
    jack.StopSequencer();
    TarvoSettings.StartupLoadingDone = true;
    Panel->RescanMIDIDevices();
    TarvoSettings.StartupLoadingDone = false;
    EXPECT_TRUE(WaitUntil([&] { return jack.Ports().find(":in 1") == std::string::npos; }));
    Panel->DestroyDevices(); // closes the stream and the ports before the engine goes
    TarvoSettings.ActivateAllMIDIin = 0;
    TarvoSettings.ActivateAllMIDIOut = 0;
    EXPECT_FALSE(Traced("cannot open"));
}

// Where nothing opens, the audio library still holds the slot, on its null
// back end, offering every back end; the window is told nothing is heard.
TEST_F(DeviceLibraryTest, WithNothingToOpenTheAudioLibraryRunsItsNullBackEndAndSaysNothingIsHeard) {
    const char* env = std::getenv("JACK_DEFAULT_SERVER");
    const std::string savedServer = env ? env : "";
    ::setenv("JACK_DEFAULT_SERVER", ("tarvo-none-" + std::to_string(::getpid())).c_str(), 1);
    std::vector<std::pair<std::string, bool>> notices;
    SetupPanelHost().DeviceNotice = [&](const std::string& AText, bool AKeep) { notices.emplace_back(AText, AKeep); };
    Panel->FindDevices();
    TuDeviceModule* audio = Panel->AudioDevice;
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->ShortFname(), "DeviceAudio") << "the full library, not the stand-in clock";
    EXPECT_FALSE(Traced("duplicated device:"));
    float backEnd = -1;
    ASSERT_TRUE(audio->ControlValue("back end", backEnd));
    if (backEnd == 3) {
        const auto& params = dynamic_cast<TuUserDeviceModule&>(*audio).Library().Params;
        EXPECT_EQ(params[0].ListBoxStrings, "JACK,PulseAudio,ALSA,null");
        UseStep(0, 2);
        Panel->LoadAudioDeviceOnly();
        Pump(1);
        EXPECT_TRUE(RunBlocks(20)) << "the null back end drives the engine";
        Pump();
        EXPECT_EQ(Panel->AudioDeviceState, adsNone);
        ASSERT_FALSE(notices.empty());
        EXPECT_FALSE(notices.back().first.empty());
        EXPECT_TRUE(notices.back().second) << "kept shown while nothing is heard";
        notices.clear();
        Panel->ShowAudioDeviceState(true); // the main switch goes on
        EXPECT_EQ(notices.size(), 1u) << "said again when the person expects sound";
    }
    Panel->DestroyDevices();
    SetupPanelHost().DeviceNotice = nullptr;
    savedServer.empty() ? ::unsetenv("JACK_DEFAULT_SERVER") : ::setenv("JACK_DEFAULT_SERVER", savedServer.c_str(), 1);
    if (backEnd != 3) GTEST_SKIP() << "a sound card or audio server answers here";
}

// The JACK servers are listed each time the device list opens: one started
// after the devices were loaded is there to be chosen.
TEST_F(DeviceLibraryTest, TheDeviceListShowsTheJackServersThatRunWhenItOpens) {
    JackSession jack(48000, 512, false);
    if (!jack.up) GTEST_SKIP() << "jackd (Debian jackd2) could not start a dummy server here";
    Panel->FindDevices();
    auto* audio = dynamic_cast<TuUserDeviceModule*>(Panel->AudioDevice.load());
    ASSERT_NE(audio, nullptr);
    auto* settings = dynamic_cast<TuDeviceSettingsModule*>(audio->SettingsModule());
    ASSERT_NE(settings, nullptr);
    auto* list = dynamic_cast<TuListBox*>(settings->ParamControl(1));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCommaText().find(jack.name), 0u) << "the running default server first: " << list->GetCommaText();
    JackSession late(48000, 256, false, "-late");
    ASSERT_TRUE(late.up);
    EXPECT_EQ(list->GetCommaText().find(late.name), std::string::npos) << "not asked yet";
    ASSERT_TRUE(list->onPopupOpening);
    list->onPopupOpening(list);
    EXPECT_NE(list->GetCommaText().find(late.name), std::string::npos) << list->GetCommaText();
    EXPECT_EQ(list->GetSelectedText(), jack.name) << "the choice stays";
    Panel->DestroyDevices();
}

// A JACK server that dies while the stream plays: the device is said lost,
// the engine goes on at the wall clock's pace, and the stream comes back by
// itself once the server runs again under its name.
TEST_F(DeviceLibraryTest, ALostJackServerIsSaidAndPlaysAgainByItselfWhenItReturns) {
    JackSession jack(48000, 512, false);
    if (!jack.up) GTEST_SKIP() << "jackd (Debian jackd2) could not start a dummy server here";
    std::vector<std::string> notices;
    SetupPanelHost().DeviceNotice = [&](const std::string& AText, bool) { notices.push_back(AText); };
    Panel->FindDevices();
    ASSERT_NE(Panel->AudioDevice.load(), nullptr);
    UseStep(0, 2);
    Panel->LoadAudioDeviceOnly();
    Pump(1);
    ASSERT_TRUE(RunBlocks(5)) << ::testing::PrintToString(Errors());
    auto pumpUntil = [&](TAudioDeviceState AState) {
        return WaitUntil([&] {
            Pump(2);
            return Panel->AudioDeviceState == AState;
        });
    };
    ASSERT_TRUE(pumpUntil(adsPlays));
    // A workspace opened meanwhile empties the main queue: the watch goes on.
    MessagesHandler(qtMain)->ClearPostedMsg();
    Pump(2);

    // The MIDI device by its library's id (a module made again may lie where the old one lay).
    auto midiId = [&]() -> int64_t {
        auto* midi = dynamic_cast<TuUserDeviceModule*>(Panel->MIDIDevice.load());
        return midi ? midi->Library().OriginalUID.load() : 0;
    };
    const int64_t midiBefore = midiId();
    ASSERT_NE(midiBefore, 0);
    jack.StopServer();
    EXPECT_TRUE(pumpUntil(adsLost)) << "the loss is said";
    EXPECT_TRUE(RunBlocks(10)) << "the engine goes on meanwhile";
    jack.StartServer();
    ASSERT_TRUE(jack.up);
    EXPECT_TRUE(pumpUntil(adsBack)) << "tried again and playing; the trace:\n"
                                    << ::testing::PrintToString(PanelLines());
    EXPECT_TRUE(WaitUntil([&] {
        Pump(2);
        return midiId() != 0 && midiId() != midiBefore;
    })) << "the MIDI device is made again, its JACK ports with it";
    const float buffer = TarvoSettings.AudioBufferSize;
    EXPECT_TRUE(RunBlocks(10));
    EXPECT_EQ(buffer, 512.0f) << "the blocks come from the server's periods again";
    EXPECT_GE(notices.size(), 2u);
    Panel->DestroyDevices();
    SetupPanelHost().DeviceNotice = nullptr;
}

// The JACK server's MIDI ports the MIDI device opens: each a client of its
// own, closed by the client's close alone.
TEST(JackMidiPort, ReceivesSendsInOrderAndGoesWithItsClose) {
    JackSession jack;
    if (!jack.up) GTEST_SKIP() << "jackd (Debian jackd2) could not start a dummy server here";
    std::string error;
    EXPECT_EQ(devices::TJackMidiPort::Open(true, "nobody:out", "in 9", nullptr, nullptr, error), nullptr);
    EXPECT_EQ(error, "") << "a port gone from the server is no fault to tell";

    // What an input received: notes counted, numbered ones checked for order.
    struct TReceived {
        std::atomic<int> Notes{0}, Numbered{0}, OutOfOrder{0};
        int Next = 0;
        std::mutex Guard;
        std::vector<unsigned char> SysEx;
    };
    auto receive = [](double, std::vector<unsigned char>* m, void* user) {
        TReceived& r = *static_cast<TReceived*>(user);
        if ((*m)[0] == 0xF0) {
            std::lock_guard<std::mutex> g(r.Guard);
            r.SysEx = *m;
        } else if (m->size() == 3 && (*m)[0] == 0x90 && (*m)[2] == 0x11) {
            r.OutOfOrder += (*m)[1] != r.Next;
            r.Next = ((*m)[1] + 1) % 128;
            ++r.Numbered;
        } else if (m->size() == 3 && (*m)[0] == 0x90 && (*m)[1] == 60) {
            ++r.Notes;
        }
    };
    TReceived fromSequencer, fromOurs;
    auto in = devices::TJackMidiPort::Open(true, "seq:out", "in 7", receive, &fromSequencer, error);
    ASSERT_NE(in, nullptr) << error;
    auto out = devices::TJackMidiPort::Open(false, "midi-monitor:input", "out 7", nullptr, nullptr, error);
    ASSERT_NE(out, nullptr) << error;
    EXPECT_TRUE(WaitUntil([&] { return fromSequencer.Notes >= 2; })) << "the sequencer's notes arrive";
    const unsigned char note[] = {0x90, 0x3e, 0x64};
    EXPECT_TRUE(out->Send(note, sizeof note));
    EXPECT_TRUE(WaitUntil([&] { return jack.Dumped().find("90 3e 64") != std::string::npos; }))
        << "what is sent reaches the monitor";

    // Queued while the server stands still: what fits goes out in order in
    // the cycles after (more than one cycle's buffer holds), what does not
    // is refused, never cut.
    auto loop = devices::TJackMidiPort::Open(true, out->Name(), "in 8", receive, &fromOurs, error);
    ASSERT_NE(loop, nullptr) << error;
    jack.Pause(true);
    int queued = 0;
    for (unsigned char k = 0;; k = (k + 1) % 128) {
        const unsigned char numbered[] = {0x90, k, 0x11};
        if (!out->Send(numbered, sizeof numbered)) break;
        ++queued;
    }
    const unsigned char sysex[] = {0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7};
    EXPECT_FALSE(out->Send(sysex, sizeof sysex)) << "a full queue refuses";
    jack.Pause(false);
    ASSERT_GT(queued, 1000);
    EXPECT_TRUE(WaitUntil([&] { return fromOurs.Numbered == queued; })) << fromOurs.Numbered << " of " << queued;
    EXPECT_EQ(fromOurs.OutOfOrder, 0);
    EXPECT_TRUE(out->Send(sysex, sizeof sysex));
    EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> g(fromOurs.Guard);
        return fromOurs.SysEx == std::vector<unsigned char>(sysex, sysex + sizeof sysex);
    })) << "a SysEx goes whole";

    in.reset();
    loop.reset();
    out.reset();
    EXPECT_TRUE(WaitUntil([&] {
        const std::string ports = jack.Ports();
        return ports.find(":in 7") == std::string::npos && ports.find(":out 7") == std::string::npos;
    })) << "the closed clients' ports go: " << jack.Ports();
}

TEST(DeviceXrunReport, ABurstOfXrunsSendsOneNoticeUntilTheCountIsShown) {
    devices::TRateLimitedReport r;
    uint64_t total = 0;
    std::vector<bool> turns;
    for (int i = 0; i < 3; ++i) {
        r.Count(total);
        turns.push_back(r.TakeShowTurn());
    }
    EXPECT_EQ(turns, (std::vector<bool>{true, false, false})) << "one notice in flight for the burst";
    r.Shown(); // the main thread shows the count: the next xrun tells it again
    r.Count(total);
    EXPECT_TRUE(r.TakeShowTurn());
    EXPECT_EQ(r.Total(), 4u);
}

} // namespace
