// The bundle's device libraries through the user-module host: discovery and
// trust, the null audio device ticking the engine, the MIDI device's controls
// and the setup panel's MIDI steps, the audio device's saved state, and the
// audio device driving the engine through a JACK server started here.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/base/uPolicies.h"
#include "core/files/uFolders.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "engine/devices/uMIDIDeviceIO.h"
#include "engine/devices/uUserDeviceModule.h"
#include "tests/core/temp_tree.h"
#include "tests/engine/engine_test_support.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

const std::string Bundle = TARVO_TEST_BUNDLE;
const std::string DevicesFolder = Bundle + "/Contents/Resources/Devices";

std::string Library(const std::string& name) {
    return DevicesFolder + "/" + name + ".usr-linux64";
}

// The engine at 44100 Hz with blocks of 128 and the program's bundle, with
// the message queues and the component registry the notifications travel by.
class DeviceLibraryTest : public EngineDriverTest {
  protected:
    void SetUp() override {
        savedRegistry = GetGlobalIDList();
        SetGlobalIDList(&registry);
        CreateMessagesHandlers();
        savedRoot = TarvoSettings.ApplicationPath;
        TarvoSettings.ApplicationPath = Bundle;
        TarvoSettings.UserModuleExtension = "usr-linux64";
        TarvoSettings.UserModuleUniversalExtension = "usr-linux64";
        KioskPolicy.ModeNoAudio = 0;
        KioskPolicy.ModeNoMidi = 0;
        EngineDriverTest::SetUp();
    }
    void TearDown() override {
        Panel.reset();
        EngineDriverTest::TearDown();
        KioskPolicy.ModeNoAudio = 0;
        TarvoSettings.ApplicationPath = savedRoot;
        FreeMessagesHandlers();
        SetGlobalIDList(savedRegistry);
    }
    static void Pump(int passes = 20) {
        for (int i = 0; i < passes; ++i)
            ProcessMessagesQueue(qtMain);
    }
    // Waits until the engine has run n more blocks; false after 10 s.
    static bool RunBlocks(int64_t n) {
        const uint64_t target = TarvoSettings.EngineCount + static_cast<uint64_t>(n);
        return WaitUntil([&] { return TarvoSettings.EngineCount >= target; });
    }
    static bool Traced(const std::string& part) {
        for (const std::string& s : Errors())
            if (s.find(part) != std::string::npos) return true;
        for (const std::string& s : PanelLines())
            if (s.find(part) != std::string::npos) return true;
        return false;
    }
    TuIDList registry;
    TuIDList* savedRegistry = nullptr;
    std::string savedRoot;
};

TEST_F(DeviceLibraryTest, TheBundleHoldsOneAudioClaimantAndTheMIDIDevice) {
    Panel->FindDevices();
    ASSERT_EQ(Panel->DeviceLibraries.size(), 3u) << "every library of the bundle loads";
    ASSERT_NE(Panel->MIDIDevice.load(), nullptr);
    EXPECT_EQ(Panel->MIDIDevice->ShortFname(), "DeviceMidi");
    // Whichever can run here claims the audio slot; the other stands aside,
    // loaded but not listed, so nothing is reported as a duplicate.
    ASSERT_NE(Panel->AudioDevice.load(), nullptr);
    EXPECT_EQ(Panel->DevicesModules.size(), 2u);
    int audioKinds = 0;
    for (const auto& m : Panel->DeviceLibraries)
        audioKinds += m->ModuleType() == DeviceKindAudio;
    EXPECT_EQ(audioKinds, 1);
    EXPECT_FALSE(Traced("duplicated device:"));
    EXPECT_FALSE(KioskPolicy.ModeNoAudio.IsOn());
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

    Panel->FindDevices();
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
        TTestEngineStep step(static_cast<int32_t>(c.inputs), static_cast<int32_t>(c.outputs));
        SetEngineBlockStep(&step);
        const double tick0 = TarvoSettings.TickCountMs;
        const uint64_t count0 = TarvoSettings.EngineCount;
        const auto start = std::chrono::steady_clock::now();
        device->PostToModule(NotifyTarvoLoadedMsg, 0, 0);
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
        SetEngineBlockStep(nullptr);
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
    for (int i = 0; i < 200 && Panel->LastResetMIDIDevicesTime == 0.0; ++i) {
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
    EXPECT_EQ(Panel->DeviceLibraries.size(), 3u);
    ASSERT_EQ(Panel->DevicesModules.size(), 2u);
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

// A JACK server of our own (dummy back end, a name no other run uses).
class JackServer {
  public:
    JackServer() {
        name = "tarvo-test-" + std::to_string(::getpid());
        std::vector<std::string> args = {"jackd", "-n", name,    "-r", "-d",
                                         "dummy", "-r", "48000", "-p", "1024"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid, "jackd", &actions, nullptr, argv.data(), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    }
    ~JackServer() {
        ::unsetenv("JACK_DEFAULT_SERVER");
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    bool Alive() const { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }
    pid_t pid = 0;
    std::string name;
};

TEST_F(DeviceLibraryTest, TheAudioDeviceDrivesTheEngineThroughAJackServer) {
    JackServer jack;
    // Once the server answers, the audio device claims the slot and the null
    // device stands aside.
    auto audioLoaded = [&] {
        return Panel->AudioDevice && Panel->AudioDevice->ShortFname() == "DeviceAudio";
    };
    for (int i = 0; i < 100 && jack.Alive() && !audioLoaded(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Panel->FindDevices();
    }
    if (!audioLoaded()) GTEST_SKIP() << "jackd (Debian jackd2) could not start a dummy server here";
    EXPECT_EQ(Panel->DevicesModules.size(), 2u);
    EXPECT_FALSE(Traced("duplicated device:"));

    TTestEngineStep step(2, 2);
    SetEngineBlockStep(&step);
    Panel->NotifyTarvoLoaded();
    Pump(1); // opens the stream; the server's rate comes back as a notice
    ASSERT_TRUE(RunBlocks(1)) << "the stream calls the engine";
    Pump();
    EXPECT_EQ(TarvoSettings.SampleRate, 48000.0) << "the engine follows the server's rate";
    ASSERT_TRUE(RunBlocks(100)); // about a quarter of a second at 48000 Hz
    EXPECT_EQ(TarvoSettings.AudioBufferSize, 1024.0f) << "one call per server period, through the FIFOs";
    EXPECT_EQ(TarvoSettings.AudioNumOfOutputs, 2) << "the driver notice recounted the channels";
    Panel->DestroyDevices(); // closes the stream before the engine goes
    SetEngineBlockStep(nullptr);
    EXPECT_FALSE(Traced("xrun"));
    EXPECT_FALSE(Traced("cannot open the stream"));
}

} // namespace
