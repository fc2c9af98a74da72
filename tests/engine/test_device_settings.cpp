// The setup's device tabs show the device libraries' own settings lines (the
// bundle's real libraries, on a JACK server of the test's own): the audio
// library's back ends, devices, the rates and buffers the opened device
// offers and its channel counts, a change made on a line applied live; the
// MIDI library's port switches, following ports that come and go; the DMX
// and laser outputs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/modules/uModule.h"
#include "tests/core/temp_tree.h"
#include "tests/engine/device_library_support.h"

namespace tarvo::testing {
namespace {

// The lines a tab's device module shows: the module's controls by caption.
class DeviceSettingsTest : public DeviceLibraryTest {
  protected:
    TuModule* TabModule(const std::string& tab) {
        return dynamic_cast<TuModule*>(Panel->GetModuleToEditSetting(0, tab));
    }
    static TuFader* Line(TuModule* m, const std::string& caption) {
        for (int32_t i = 0; m && i < m->LengthTabFaders; ++i)
            if (TuFader* c = m->TabFaders[size_t(i)].Control; c && c->GetCaption() == caption) return c;
        return nullptr;
    }
    static std::vector<std::string> Items(TuFader* f) {
        auto* b = dynamic_cast<TuListBox*>(f);
        return b ? SplitCommaText(b->GetCommaText(), true) : std::vector<std::string>{};
    }
    static std::string Chosen(TuFader* f) {
        auto* b = dynamic_cast<TuListBox*>(f);
        return b ? b->GetSelectedText() : std::string();
    }
    // Chooses an item of a list line as a user does; false when it is not offered.
    static bool Choose(TuFader* f, const std::string& item) {
        auto* b = dynamic_cast<TuListBox*>(f);
        const int32_t i = b ? b->FindItemIndex(item) : -1;
        if (i < 0) return false;
        b->setItemIndex(i);
        Pump();
        return true;
    }
    // Loads the devices until the JACK clients' ports are there and the audio
    // library has claimed the slot (a busy machine answers late).
    bool LoadOnJack() {
        auto settled = [&] {
            return Panel->MIDIDevice && ControlIndex(*Panel->MIDIDevice, "seq:out") >= 0 && Panel->AudioDevice &&
                   Panel->AudioDevice->ShortFname() == "DeviceAudio";
        };
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        Panel->FindDevices();
        while (!settled() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Panel->FindDevices();
        }
        return settled();
    }
    // A rescan as the MIDI tab's button makes one (outside the 1 s window of the last).
    void Rescan() {
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        TarvoSettings.StartupLoadingDone = true;
        Panel->RescanMIDIDevices();
        Pump();
    }
    void TearDown() override {
        TarvoSettings.StartupLoadingDone = false;
        DeviceLibraryTest::TearDown();
    }
};

TEST_F(DeviceSettingsTest, TheLightAndLaserTabsShowTheirOutputs) {
    Panel->FindDevices();
    TuModule* light = TabModule("tab_light");
    ASSERT_NE(light, nullptr) << "the light tab shows the DMX library's lines";
    ASSERT_NE(Line(light, "output 1"), nullptr);
    EXPECT_EQ(Items(Line(light, "output 1")), (std::vector<std::string>{"off", "null", "DMX USB Pro", "Open DMX"}));
    EXPECT_NE(Line(light, "output 4 port"), nullptr);
    TuModule* laser = TabModule("TAB_LASER");
    ASSERT_NE(laser, nullptr) << "tab names are compared without case";
    EXPECT_EQ(Items(Line(laser, "device 0")), (std::vector<std::string>{"off", "null", "network DAC"}));
    EXPECT_EQ(TabModule("tab_video"), nullptr) << "other tabs have no device module";
    EXPECT_EQ(TabModule("tab_laser"), laser) << "the module is kept with its device";

    // A change made on a line reaches the library: its state says so.
    ASSERT_TRUE(Choose(Line(light, "output 2"), "null"));
    float backEnd = -1;
    ASSERT_TRUE(Panel->DMXDevice->ControlValue("output 2", backEnd));
    EXPECT_EQ(backEnd, 1.0f);
    Panel->DestroyDevices();
}

TEST_F(DeviceSettingsTest, TheAudioTabChoosesBackEndRateBufferAndChannelsLive) {
    JackSession jack(48000, 256, true);
    if (!jack.up) GTEST_SKIP() << "jackd (Debian jackd2) could not start a dummy server here";
    ASSERT_TRUE(LoadOnJack()) << ::testing::PrintToString(Errors());
    TTestEngineStep& step = UseStep(2, 2);
    (void)step;
    Panel->LoadAudioDeviceOnly();
    Pump(1);
    ASSERT_TRUE(RunBlocks(4)) << ::testing::PrintToString(Errors());
    Pump();
    TuModule* audio = TabModule("tab_audio");
    ASSERT_NE(audio, nullptr) << "the audio tab shows the audio library's lines";
    EXPECT_EQ(Items(Line(audio, "back end")), (std::vector<std::string>{"JACK", "PulseAudio", "ALSA", "null"}));
    EXPECT_EQ(Chosen(Line(audio, "back end")), "JACK");
    ASSERT_FALSE(Items(Line(audio, "device")).empty());
    EXPECT_EQ(Items(Line(audio, "device")).front(), jack.name) << "on JACK the devices are the servers";
    // The server runs at its own rate; its period is the buffer chosen.
    EXPECT_EQ(Items(Line(audio, "sample rate")), (std::vector<std::string>{"48000"}));
    EXPECT_EQ(Chosen(Line(audio, "buffer size")), "256");
    ASSERT_NE(Line(audio, "num of inputs"), nullptr);
    EXPECT_EQ(TarvoSettings.BLOC, 256) << "the server's period reached the engine's format";

    // More inputs than the server has capture ports: the count follows the device.
    Line(audio, "num of inputs")->SetValue(16, true);
    Pump();
    ASSERT_TRUE(RunBlocks(4));
    Pump();
    EXPECT_EQ(Line(audio, "num of inputs")->EVT->GetValue(), 2.0f) << "the dummy server has two capture ports";
    EXPECT_EQ(TarvoSettings.AudioNumOfInputs, 2);

    // The null back end: the patches keep running, on the wall clock at the
    // rate chosen, with the engine's block as the buffer.
    ASSERT_TRUE(Choose(Line(audio, "back end"), "null"));
    ASSERT_TRUE(Choose(Line(audio, "sample rate"), "96000"));
    Pump();
    ASSERT_TRUE(RunBlocks(8)) << "the null back end drives the engine";
    Pump();
    EXPECT_EQ(TarvoSettings.SampleRate, 96000.0) << "the new rate reached the engine's format";
    EXPECT_EQ(Items(Line(audio, "buffer size")), (std::vector<std::string>{"256"}));
    EXPECT_EQ(Chosen(Line(audio, "sample rate")), "96000");
    EXPECT_EQ(jack.Ports().find("Tarvo"), std::string::npos) << "the JACK stream was closed";

    // Back on JACK: the server's rate again, and the choice is the device's saved state.
    ASSERT_TRUE(Choose(Line(audio, "back end"), "JACK"));
    Pump();
    ASSERT_TRUE(WaitUntil([&] {
        Pump(2);
        return TarvoSettings.SampleRate == 48000.0;
    })) << ::testing::PrintToString(Errors());
    EXPECT_TRUE(RunBlocks(4));
    TuMemIniFile state("");
    Panel->AudioDevice->SaveData(state, "AUDIO");
    EXPECT_FALSE(state.ReadString("AUDIO", "CHUNK", "").empty());
    Panel->DestroyDevices();
    EXPECT_FALSE(Traced("cannot open")) << ::testing::PrintToString(Errors());
}

// A second JACK server, chosen by its name on the device line: the stream
// moves there at the server's rate, a buffer chosen becomes the server's
// period and the engine's block, and the choice is the state a restart opens.
TEST_F(DeviceSettingsTest, TheAudioTabMovesToASecondJackServerByNameAndKeepsItsPeriod) {
    JackSession first(48000, 256, false);
    JackSession second(96000, 256, false, "-second");
    if (!first.up || !second.up)
        GTEST_SKIP() << "jackd (Debian jackd2) could not start two dummy servers here";
    const std::string folder = test::MakeTempFolder("tarvo-audio-setup");
    ASSERT_FALSE(folder.empty());
    SetupPolicy.AudioSetupFileName = folder + "/Audio-setup.ini";
    UseStep(2, 2);
    auto load = [&] {
        Panel->FindDevices();
        Panel->LoadAudioDeviceOnly();
        Pump(1);
        const bool running = RunBlocks(4);
        Pump(); // the lines show what the device opened
        return running;
    };
    ASSERT_TRUE(load()) << ::testing::PrintToString(Errors());
    ASSERT_EQ(Panel->AudioDevice->ShortFname(), "DeviceAudio");
    TuModule* audio = TabModule("tab_audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(Items(Line(audio, "device")), (std::vector<std::string>{first.name, second.name}))
        << "the environment's server first, then the others by name";
    EXPECT_EQ(Chosen(Line(audio, "device")), first.name);
    EXPECT_NE(first.Ports().find("Tarvo"), std::string::npos);

    ASSERT_TRUE(Choose(Line(audio, "device"), second.name));
    ASSERT_TRUE(WaitUntil([&] {
        Pump(2);
        return TarvoSettings.SampleRate == 96000.0;
    })) << "the second server's rate reached the engine's format "
        << ::testing::PrintToString(Errors());
    EXPECT_TRUE(RunBlocks(4)) << "the second server drives the engine";
    EXPECT_EQ(first.Ports().find("Tarvo"), std::string::npos) << "the stream left the first server";
    EXPECT_NE(second.Ports().find("Tarvo"), std::string::npos) << "and plays on the second";
    Pump();
    EXPECT_EQ(Items(Line(audio, "sample rate")), (std::vector<std::string>{"96000"}));

    ASSERT_TRUE(Choose(Line(audio, "buffer size"), "128"));
    ASSERT_TRUE(WaitUntil([&] {
        Pump(2);
        return TarvoSettings.BLOC == 128;
    })) << "the period chosen reached the engine's block " << ::testing::PrintToString(Errors());
    EXPECT_TRUE(RunBlocks(4));
    Pump();
    EXPECT_EQ(Chosen(Line(audio, "buffer size")), "128");
    EXPECT_EQ(Chosen(Line(audio, "device")), second.name);
    EXPECT_EQ(first.Ports().find("Tarvo"), std::string::npos);

    // Quit and start again: the saved state opens the second server at that period.
    Panel->SaveAudioDeviceOnly();
    Panel->DestroyDevices();
    Pump();
    EXPECT_EQ(second.Ports().find("Tarvo"), std::string::npos);
    SetEngineFormat(44100, 256);
    ASSERT_TRUE(load()) << ::testing::PrintToString(Errors());
    ASSERT_TRUE(WaitUntil([&] {
        Pump(2);
        return TarvoSettings.SampleRate == 96000.0 && TarvoSettings.BLOC == 128;
    })) << ::testing::PrintToString(Errors());
    EXPECT_NE(second.Ports().find("Tarvo"), std::string::npos);
    EXPECT_EQ(first.Ports().find("Tarvo"), std::string::npos);
    Panel->DestroyDevices();
    SetupPolicy.AudioSetupFileName.clear();
    std::filesystem::remove_all(folder);
    EXPECT_FALSE(Traced("cannot open")) << ::testing::PrintToString(Errors());
}

TEST_F(DeviceSettingsTest, TheMIDITabHasASwitchPerPortAndFollowsPortsThatComeAndGo) {
    JackSession jack(48000, 512, true);
    if (!jack.up) GTEST_SKIP() << "jackd (Debian jackd2) could not start a dummy server here";
    TarvoSettings.MIDIBackEnd = 1; // JACK MIDI
    ASSERT_TRUE(LoadOnJack()) << ::testing::PrintToString(Errors());
    TuModule* midi = TabModule("tab_midi");
    ASSERT_NE(midi, nullptr);
    ASSERT_NE(Line(midi, "seq:out"), nullptr) << "the sequencer's output is an input port of ours";
    ASSERT_NE(Line(midi, "reset devices"), nullptr);

    // Switched on from its line: the port opens on the server.
    Line(midi, "seq:out")->SetValue(1, true);
    Pump();
    EXPECT_TRUE(WaitUntil([&] { return jack.Ports().find(":in 1") != std::string::npos; })) << jack.Ports();

    // A port that appears: a rescan lists it, the switched-on one stays on.
    const pid_t extra = Spawn({"jack_midiseq", "seqtwo", "4800", "0", "62", "2400"});
    ASSERT_GT(extra, 0);
    ASSERT_TRUE(WaitUntil([&] { return jack.Ports().find("seqtwo:out") != std::string::npos; }));
    Rescan();
    ASSERT_TRUE(WaitUntil([&] {
        Pump(2);
        return Line(TabModule("tab_midi"), "seqtwo:out") != nullptr;
    })) << "the new port has its switch";
    midi = TabModule("tab_midi");
    ASSERT_NE(Line(midi, "seq:out"), nullptr);
    EXPECT_EQ(Line(midi, "seq:out")->EVT->GetValue(), 1.0f) << "the port's switch kept its state";
    EXPECT_TRUE(WaitUntil([&] { return jack.Ports().find(":in 1") != std::string::npos; }))
        << "and the port was opened again: " << jack.Ports();

    // A port that goes: its switch goes too.
    ::kill(extra, SIGTERM);
    ::waitpid(extra, nullptr, 0);
    ASSERT_TRUE(WaitUntil([&] { return jack.Ports().find("seqtwo:out") == std::string::npos; }));
    Rescan();
    EXPECT_TRUE(WaitUntil([&] {
        Pump(2);
        return TabModule("tab_midi") && Line(TabModule("tab_midi"), "seqtwo:out") == nullptr;
    }));
    Panel->DestroyDevices();
    TarvoSettings.MIDIBackEnd = 0;
}

} // namespace
} // namespace tarvo::testing
