// The main form run for real, headless: start-up order, the engine ticking
// from the no-audio clock, a clean quit, the per-block step, the main switch,
// the pump without audio, progress from workers and the UDP routing.
#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AppTestSupport.h"
#include "app/mainform/fColors.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uMainFramePanels.h"
#include "app/mainform/uRemoteSocket.h"
#include "app/panels/uMasterPanel.h"
#include "app/uProgram.h"
#include "app/uStartupServices.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "controls/base/uImagePool.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "controls/visual/uMousePosition.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/model/uRingQueue.h"
#include "core/services/uMainPumpWake.h"
#include "core/services/uMessages.h"
#include "core/services/uNetworkListeners.h"
#include "core/services/uRealTimeThread.h"
#include "core/startup/uInitTarvo.h"
#include "engine/commands/uInternalMessages.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/devices/uEngineDriver.h"
#include "engine/devices/uNoAudioClock.h"
#include "engine/modules/uModuleIds.h"
#include "engine/modules/uModuleServices.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchTypes.h"
#include "engine/structure/uAudioDeviceChannels.h"
#include "engine/structure/uBusModules.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uWorkspace.h"
#include "engine/structure/uWorkspaceList.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/light/uLightMaster.h"
#include "platform/net/uUdpServer.h"
#include "platform/ui/uUiDialogs.h"
#include "platform/ui/uUiSynth.h"
#include "platform/ui/uUiTimer.h"
#include "tests/core/WebSocketClient.h"
#include "tests/core/log_lines.h"
#include "tests/core/temp_tree.h"
#include "tests/support/machine_turn.h"
#include "tests/support/own_network.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using test::TCallRecorder;

TCallRecorder gCalls;

struct TProbeBinds : TuBindsPanelIntf {
    void Process() override { gCalls.Add("binds"); }
};
struct TProbeRemote : TuRemotePanelIntf {
    void ProcessRecord() override { gCalls.Add("record"); }
    void ProcessBindCtrl() override { gCalls.Add("bindctrl"); }
    void TryMIDILearn(const TMIDI&, const std::string& d) override { gCalls.Add("learn " + d); }
};
struct TProbeDevices : TuDevicesPanelIntf {
    void ProcessIn() override { gCalls.Add("devices in"); }
    void ProcessOut() override { gCalls.Add("devices out"); }
};
struct TProbeDisk : TuDirectToDiskPanelIntf {
    void Process() override { gCalls.Add("disk"); }
};
struct TProbeWaves : TuWavePoolIntf {
    void doPrelisten() override { gCalls.Add("prelisten"); }
};
struct TProbeSettings : TuSettingsPanelIntf {
    void EditSetup(const std::string& tab) override { gCalls.Add("edit setup " + tab); }
};
struct TProbeInfo : TuInfoMessagePanelIntf {
    void ShowMessage(const std::string& t, bool, int32_t, int32_t) override { gCalls.Add("info " + t); }
    void ShowCpuOverload() override { gCalls.Add("overload shown"); }
    void HideQuantize() override { gCalls.Add("overload hidden"); }
};
struct TProbeNetwork : TuNetworkManagerIntf {
    void ParseCommand(const uint8_t* d, size_t n, const TUdpPeer&, uint16_t local) override {
        gCalls.Add("command " + std::string(reinterpret_cast<const char*>(d), n) + " @" +
                   std::to_string(local));
    }
    void ParseOSCPacket(const uint8_t* d, size_t n, const TUdpPeer& from, uint16_t local) override {
        gCalls.Add("osc " + std::string(reinterpret_cast<const char*>(d), n) + " from " + from.Address +
                   " @" + std::to_string(local));
    }
};

using test::LogLines;

// Every expected line, in this order (other lines may stand between).
::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& expected) {
    size_t at = 0;
    for (const std::string& e : expected) {
        while (at < lines.size() && lines[at] != e)
            ++at;
        if (at == lines.size())
            return ::testing::AssertionFailure() << "missing or out of order: \"" << e << "\"";
        ++at;
    }
    return ::testing::AssertionSuccess();
}

class MainFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureHeadlessApplication();
        ASSERT_TRUE(folder.Make());
        root = folder.Root;
        SetProgramParameters({"tarvo"});
        auto& f = Probes;
        f.BindsPanel = [](TMainForm&) { return std::make_unique<TProbeBinds>(); };
        f.RemotePanel = [](TMainForm&) { return std::make_unique<TProbeRemote>(); };
        f.DevicesPanel = [](TMainForm&) { return std::make_unique<TProbeDevices>(); };
        f.DirectToDiskPanel = [](TMainForm&) { return std::make_unique<TProbeDisk>(); };
        f.WavePool = [](TMainForm&) { return std::make_unique<TProbeWaves>(); };
        f.SettingsPanel = [](TMainForm&) { return std::make_unique<TProbeSettings>(); };
        f.QuantizePanel = [](TMainForm&) { return std::make_unique<TProbeInfo>(); };
        f.NetworkManager = [](TMainForm&) { return std::make_unique<TProbeNetwork>(); };
        f.GlobalArrayProcessHTP = [] { gCalls.Add("htp"); };
        UiDialogs::SetResponder([](const TDialogRequest&) {
            gCalls.Add("dialog");
            TDialogAnswer a;
            a.Result = mrOk;
            return a;
        });
        // A sanitizer's runtime starts a thread of its own at the first thread.
        std::thread([] {}).join();
        threadsBefore = test::SteadyThreadCount();
        threadIdsBefore = test::ThreadIds();
        TarvoSettings.AudioRunningTime = -1e9; // no device has called back
        InstallStartupServices();              // as the program's entry does
        ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    }

    // The main form with its devices: a library still probing is waited for.
    void Start() {
        form = BuildStandInProgram();
        ASSERT_TRUE(test::PumpUntil([&] { return !form->DevicesPending(); }));
        gCalls.Take();
    }

    // CleanTarvo and the last start-up step, as the program quits.
    void Stop() {
        form.reset();
        FinalisationTarvo();
        logFile = CurrentLogFileName();
        CloseLogFile();
    }

    void TearDown() override {
        if (form) Stop();
        TarvoSettings.Quiting = 0;
        TarvoSettings.StartupLoadingDone = false;
        TarvoSettings.ReadyToPlay = false;
        TarvoSettings.AudioRunning = 0;
        TarvoSettings.CpuUsage = 0;
        TarvoSettings.CPUProtect = 0;
        TarvoSettings.cpuOverLoad = false;
        for (TSharedBool32* f : {&KioskPolicy.ModeNoAudio, &KioskPolicy.ModeNoDevice, &KioskPolicy.State,
                                 &NetworkPolicy.NetworkActive, &NetworkPolicy.SHAREActive})
            *f = 0;
        NetworkPolicy.OSCPorts.clear();
        MainFormPanelFactories() = {};
        Probes = {};
        UiDialogs::SetResponder(nullptr);
        SetStartupServices({});
        folder.Remove();
        gCalls.Take();
    }

    // Stops the clock so that only the test drives blocks.
    void StopClock() {
        form->ModeNoAudioThreader.reset();
        gCalls.Take();
    }
    // What the setup panel's audio test sees: a block just ran, or the last
    // one ran 3 s ago.
    static void BlocksArrived(bool lately) {
        if (TarvoSettings.EngineCount == 0) TarvoSettings.EngineCount = 1;
        TarvoSettings.TickCountNano = StatusTicks() - (lately ? 0.0 : 3e7);
    }

    // The program as main() builds it, with the probes in place of the
    // panels they stand for.
    std::unique_ptr<TMainForm> BuildStandInProgram() {
        return BuildProgram([this](TMainFormPanelFactories& f) {
            auto put = [](auto& AInto, const auto& AProbe) {
                if (AProbe) AInto = AProbe;
            };
            put(f.NetworkManager, Probes.NetworkManager);
            put(f.SettingsPanel, Probes.SettingsPanel);
            put(f.ArtNetDMXManager, Probes.ArtNetDMXManager);
            put(f.RemotePanel, Probes.RemotePanel);
            put(f.DevicesPanel, Probes.DevicesPanel);
            put(f.BindsPanel, Probes.BindsPanel);
            put(f.DirectToDiskPanel, Probes.DirectToDiskPanel);
            put(f.QuantizePanel, Probes.QuantizePanel);
            put(f.ProgressForm, Probes.ProgressForm);
            put(f.WavePool, Probes.WavePool);
            put(f.ColorChooser, Probes.ColorChooser);
            put(f.GlobalArrayProcessHTP, Probes.GlobalArrayProcessHTP);
            put(f.WorkspaceFiles, Probes.WorkspaceFiles);
            put(f.InternetWorker, Probes.InternetWorker);
            for (const auto& [name, make] : Probes.Panels)
                f.Panels[name] = make;
            for (const auto& [name, make] : Probes.StateSections)
                f.StateSections[name] = make;
        });
    }

    test::TAppFolder folder;
    std::string root, logFile;
    // What the test watches in place of the shipped panels.
    TMainFormPanelFactories Probes;
    std::unique_ptr<TMainForm> form;
    int32_t threadsBefore = 0;
    std::vector<std::string> threadIdsBefore;
};

TEST_F(MainFormTest, HeadlessStartUpRunsInOrderTicksTheEngineAndQuitsWithNoThreadLeft) {
    TarvoSettings.ControlLocationCommaText = "";
    Start();
    // The start-up built the "where" lists; modules reach the form for their rebuild.
    EXPECT_NE(TarvoSettings.ControlLocationCommaText, "");
    ASSERT_TRUE(ModuleServices().MainFormTarget);
    EXPECT_EQ(ModuleServices().MainFormTarget(), form.get());
    TarvoSettings.ControlLocationCommaText = "";
    form->CallBack(form.get(), MsgControl, idUpdateAllControlLocationLists, 0);
    EXPECT_NE(TarvoSettings.ControlLocationCommaText, "");
    // The engine runs from the no-audio clock: no device library is in this bundle.
    EXPECT_TRUE(KioskPolicy.ModeNoAudio.IsOn());
    ASSERT_NE(form->ModeNoAudioThreader, nullptr);
    const double t0 = TarvoSettings.TickCountMs;
    ASSERT_TRUE(
        test::PumpUntil([&] { return TarvoSettings.TickCountMs > t0 + 50 && gCalls.Count("binds") > 3; }));
    // The "ready" message arrives through the pump.
    ASSERT_TRUE(test::PumpUntil([] { return TarvoSettings.StartupLoadingDone.load(); }));
    EXPECT_TRUE(TarvoSettings.ReadyToPlay);
    EXPECT_GT(test::ThreadCount(), threadsBefore + 8);

    Stop();
    EXPECT_EQ(test::ThreadsLeftSince(threadIdsBefore), 0) << "threads the start made are still running";
    EXPECT_EQ(EngineBlockStep(), nullptr);
    const auto lines = LogLines(logFile);
    EXPECT_TRUE(InOrder(lines, {"InitialisationTarvo done",
                                "initialization Tarvo done",
                                "network manager created",
                                "top header created",
                                "start create setup panel",
                                "setup panel created",
                                "settings panel created",
                                "ArtNetDMXManager created",
                                "colors form created",
                                "panel for invisible object created",
                                "menu left created",
                                "patch main panel created",
                                "master panel created",
                                "global synchro created",
                                "remote panel created",
                                "toolbox panel created",
                                "devices panel created",
                                "Binds panel created",
                                "trace panel created",
                                "browser panel createpanel start",
                                "browser panel created",
                                "playlist panel created",
                                "directtodisk panel created",
                                "splitter patch created",
                                "contextual menu panel created",
                                "templates panel created",
                                "quantize panel created",
                                "Hint Manager created",
                                "convoler panel created",
                                "FadeThreader Created",
                                "RealTimeQueueThreader Created",
                                "RealTimeOtherQueueThreader Created",
                                "ReadWaveFilesThreader Created",
                                "RemoteUpdateThreader Created",
                                "NetworkUpdateThread created",
                                "DMXUpdateThread created",
                                "OSCSendThread created",
                                "start AuthorizeAudioAndVideo",
                                "end AuthorizeAudioAndVideo",
                                "start LoadTarvo",
                                "ModeNoAudioThreader Created",
                                "end LoadTarvo",
                                "start NotifyTarvoLoaded",
                                "end NotifyTarvoLoaded",
                                "AfterLoadTarvo done",
                                "ready"}));
    // The light thread, which reads the workspaces, and the queue threads,
    // which deliver to them, stop before they go; the other threads stop in
    // the reverse order of their creation, then the panels go in their fixed
    // order.
    EXPECT_TRUE(InOrder(lines, {"TMainForm Destroy",
                                "TMainForm Start Clean Tarvo",
                                "start CleanTarvo",
                                "DestroyAllUDPServers",
                                "DestroyAllUDPServers ok",
                                "free DMXUpdateThread ok",
                                "free queue threads ok",
                                "free MessagesTimer",
                                "free MessagesTimer ok",
                                "free ModeNoAudioThreader ok",
                                "free OSCSendThread ok",
                                "free NetworkUpdateThread ok",
                                "free RemoteUpdateThreader ok",
                                "free FadeThreader ok",
                                "free NetworkManager",
                                "free NetworkManager ok",
                                "free HintManager ok",
                                "free TracePanel ok",
                                "free MasterPanel ok",
                                "free MenuLeft ok",
                                "free TopHeader ok",
                                "free ImagePool ok",
                                "free PanelForInvisibleObject ok",
                                "free WavePool ok",
                                "free ToolBoxPanel ok",
                                "free TuSetupPanel ok",
                                "free QuantizePanel ok",
                                "CleanTarvo ok",
                                "FinalisationTarvo done"}));
}

TEST_F(MainFormTest, TheBundlesDevicesDriveTheEngineAndStopFirstAtQuit) {
    fs::copy(std::string(TARVO_TEST_BUNDLE) + "/Contents/Resources/Devices",
             root + "/Contents/Resources/Devices");
    Start();
    TuSetup_Panel* setup = SetupPanel();
    ASSERT_NE(setup, nullptr);
    // Whichever audio library can run here (a sound server or the null
    // device) takes the slot and starts: no no-audio clock.
    ASSERT_NE(setup->AudioDevice.load(), nullptr);
    EXPECT_NE(setup->MIDIDevice.load(), nullptr);
    EXPECT_FALSE(KioskPolicy.ModeNoAudio.IsOn());
    EXPECT_EQ(form->ModeNoAudioThreader, nullptr);
    ASSERT_TRUE(test::PumpUntil([] { return TarvoSettings.AudioRunning.IsOn(); }));
    const double t0 = TarvoSettings.TickCountMs;
    ASSERT_TRUE(
        test::PumpUntil([&] { return TarvoSettings.TickCountMs > t0 + 50 && gCalls.Count("binds") > 3; }));

    Stop();
    EXPECT_EQ(test::ThreadsLeftSince(threadIdsBefore), 0) << "threads the start made are still running";
    EXPECT_EQ(SetupPanel(), nullptr);
    EXPECT_TRUE(
        InOrder(LogLines(logFile),
                {"start LoadTarvo", "end LoadTarvo", "start NotifyTarvoLoaded", "end NotifyTarvoLoaded",
                 "start CleanTarvo", "destroy setup devices", "destroy setup devices ok",
                 "free MessagesTimer ok", "free FadeThreader ok", "CleanTarvo ok"}));
}

// The devices panel's share of a block: the device patches run around the racks.
struct TDevicePatches : TuDevicesPanelIntf {
    static inline TuPatch *In = nullptr, *Out = nullptr;
    void ProcessIn() override {
        if (In) In->Process(false);
        if (Out) Out->ClearAudioIn();
    }
    void ProcessOut() override {
        if (Out) Out->Process(false);
    }
};

// A sine on the device's input 1 crosses the first rack's input strip, a
// patch and the output strip at -6 dB back to the device's output 1, on a
// device buffer of 1024 frames (eight blocks a callback) and on one of the
// block size; the blocks follow the device's frames.
TEST_F(MainFormTest, DeviceAudioCrossesTheStripsAndAPatchBackToTheDevice) {
    Probes.DevicesPanel = [](TMainForm&) { return std::make_unique<TDevicePatches>(); };
    Start();
    ASSERT_TRUE(test::PumpUntil([] { return TarvoSettings.StartupLoadingDone.load(); }));
    StopClock();
    test::ServeFirstIdle();
    ASSERT_NE(AudioDeviceChannels(), nullptr) << "the main form made the device channels at its first idle moment";
    auto devIn = std::make_unique<TuPatch>(nullptr, ptAudioInDevice);
    devIn->AddModule(715, 0, 0);
    devIn->AddModule(ModuleTypeAudioOut, 0, 0);
    devIn->addConnexion(0, 1, TTout, 1, 0, TTIn);
    auto devOut = std::make_unique<TuPatch>(nullptr, ptAudioOutDevice);
    devOut->AddModule(ModuleTypeAudioIn, 0, 0);
    devOut->AddModule(757, 0, 0);
    devOut->addConnexion(0, 0, TTout, 1, 0, TTIn);
    TDevicePatches::In = devIn.get();
    TDevicePatches::Out = devOut.get();
    TuRack* r = form->mainWorkspace()->Racks()[0];
    TuPatch* p = r->Patches[0];
    p->AddModule(ModuleTypeAudioIn, 0, 0);
    p->AddModule(ModuleTypeAudioOut, 0, 0);
    p->addConnexion(0, 0, TTout, 1, 0, TTIn);
    auto* in = CreateRackStrip(*r, tisInput);
    auto* out = CreateRackStrip(*r, tisOutput);
    ASSERT_NE(in->AddDeviceFrom(devIn.get()), nullptr);
    ASSERT_NE(out->AddDeviceFrom(devOut.get()), nullptr);
    out->Gain->SetValue(-6, false);
    form->WorkspaceList->needCalcProcessOrder = true;
    TarvoSettings.AudioNumOfInputs = 1;
    TarvoSettings.AudioNumOfOutputs = 1;
    TarvoSettings.ReadyToPlay = true;
    TarvoSettings.AudioRunning = LongBoolTrue; // the device calls back: the switch goes on
    BlocksArrived(true);
    TarvoSettings.CPUProtect = 100.0f; // no block dropped on a busy machine
    form->MainOn();
    ASSERT_TRUE(form->OnOff.IsOn());

    for (int32_t frames : {1024, TarvoSettings.BLOC.load()}) {
        SCOPED_TRACE(frames);
        FreeAudioFifos();
        std::vector<float> inBuf(static_cast<size_t>(frames)), outBuf(static_cast<size_t>(frames)), sent, got;
        const float* ins[] = {inBuf.data()};
        float* outs[] = {outBuf.data()};
        const uint64_t blocks0 = TarvoSettings.EngineCount;
        const int32_t callbacks = 40 * 1024 / frames;
        for (int32_t cb = 0; cb < callbacks; ++cb) {
            for (int32_t k = 0; k < frames; ++k)
                inBuf[size_t(k)] = 0.8f * std::sin(float(sent.size() + size_t(k)) * 0.05f);
            sent.insert(sent.end(), inBuf.begin(), inBuf.end());
            AudioDeviceIOCallback(ins, 1, outs, 1, frames);
            got.insert(got.end(), outBuf.begin(), outBuf.end());
        }
        EXPECT_EQ(TarvoSettings.EngineCount - blocks0, sent.size() / size_t(TarvoSettings.BLOC));
        // Once the strip's gain has settled, the output is the input at -6 dB
        // and without delay: every stage runs in the block that reads the device.
        // The master volume comes last.
        constexpr float Minus6dB = 0.50118723f;
        const float master = TheMasterPanel()->MasterGain();
        float worst = 0;
        for (size_t k = 8192; k < got.size(); ++k)
            worst = std::max(worst, std::abs(got[k] - Minus6dB * master * sent[k]));
        EXPECT_LT(worst, 1e-4f);
    }
    Stop();
    TDevicePatches::In = TDevicePatches::Out = nullptr;
}

// The 512 device channels hold one block each, not the largest block size;
// a block size that grows grows them before the next block, so that no
// block has to.
TEST_F(MainFormTest, TheDeviceChannelsHoldOneBlockAndGrowWithTheBlockSize) {
    Start();
    ASSERT_TRUE(test::PumpUntil([] { return TarvoSettings.StartupLoadingDone.load(); }));
    test::ServeFirstIdle();
    TuAudioDeviceChannels* ch = AudioDeviceChannels();
    ASSERT_NE(ch, nullptr);
    const int32_t before = TarvoSettings.BLOC;
    ASSERT_LT(before, TarvoSettings.MAXBLOC.load());
    const int32_t grown = before * 2;
    auto storage = [&](const std::array<TuVuMeter*, DeviceAudioChannels>& AMeters) {
        std::pair<int32_t, int32_t> r{INT32_MAX, 0};
        for (const TuVuMeter* m : AMeters) {
            r.first = std::min(r.first, m->EVT->StorageLen());
            r.second = std::max(r.second, m->EVT->StorageLen());
        }
        return r;
    };
    for (const auto* side : {&ch->inputsAudio, &ch->outputsAudio}) {
        EXPECT_GE(storage(*side).first, before);
        EXPECT_LT(storage(*side).second, TarvoSettings.MAXBLOC.load());
    }
    BlocSizeChanged(grown, false);
    EXPECT_EQ(TarvoSettings.BLOC, grown);
    EXPECT_GE(storage(ch->inputsAudio).first, grown);
    EXPECT_GE(storage(ch->outputsAudio).first, grown);
    BlocSizeChanged(before, false);
    Stop();
}

// A device library as the setup panel sees it, saying what it is told.
TCallRecorder gDeviceCalls;
struct TProbeDevice : TuDeviceModule {
    TProbeDevice(std::string AName, int32_t AKind) : Name(std::move(AName)), Kind(AKind) {}
    int32_t ModuleType() const override { return Kind; }
    std::string ShortFname() const override { return Name; }
    std::string PortCaption(int32_t) const override { return {}; }
    bool ControlValue(const std::string&, float&) const override { return false; }
    void PostToModule(intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        gDeviceCalls.Add(Name + (Msg == NotifyTarvoLoadedMsg       ? " loaded"
                                 : Msg == AudioDeviceFineTimingMsg ? " timing " + std::to_string(LParam)
                                 : WParam == AudioDeviceStartParam ? " start"
                                                                   : " other"));
    }
    std::string Name;
    int32_t Kind;
};

TEST_F(MainFormTest, OnlyTheAudioSlotStartsAndEveryListedDeviceHearsThatLoadingEnded) {
    const std::string devices = root + "/Contents/Resources/Devices";
    fs::create_directories(devices);
    const std::pair<const char*, int32_t> files[] = {{"DeviceAudioA", DeviceKindAudio},
                                                     {"DeviceAudioB", DeviceKindAudio},
                                                     {"DeviceMidi", DeviceKindMIDI},
                                                     {"Hidden", DeviceKindHidden}};
    for (const auto& f : files)
        std::ofstream(devices + "/" + f.first + ".usr-linux64") << "probe";
    SetDeviceLibraryLoader([&](const std::string& path) -> std::unique_ptr<TuDeviceModule> {
        for (const auto& f : files)
            if (path.find(std::string("/") + f.first + ".") != std::string::npos)
                return std::make_unique<TProbeDevice>(f.first, f.second);
        return nullptr;
    });
    gDeviceCalls.Take();
    Start();
    SetDeviceLibraryLoader(nullptr);
    TuSetup_Panel* setup = SetupPanel();
    ASSERT_NE(setup->AudioDevice.load(), nullptr);
    const std::string audio = setup->AudioDevice->ShortFname();
    // The first audio library listed takes the slot; the folder gives the order.
    std::vector<std::string> calls = gDeviceCalls.Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], audio + " start");
    std::sort(calls.begin() + 1, calls.end());
    // It also hears that nothing needs every block at its own time (no MIDI).
    EXPECT_EQ(calls, (std::vector<std::string>{audio + " start", "DeviceAudioA loaded", audio + " timing 0",
                                               "DeviceAudioB loaded", "DeviceMidi loaded"}));
}

TEST_F(MainFormTest, EachBlockRunsItsStepsInOrderAndTheSwitchDecidesTheTransportSteps) {
    Start();
    StopClock();
    KioskPolicy.ModeNoAudio = 0; // pre-listening runs only with audio
    TarvoSettings.GlobalWorkspaceMIDIin.len = 1;
    TarvoSettings.GlobalWorkspaceMIDIin.payload[0].deviceName = "keys";
    TarvoSettings.PanicPressed = LongBoolTrue;
    struct Case {
        int32_t Switch;
        std::vector<std::string> Calls;
        bool Result, EngineTimeMoves;
    } cases[] = {
        {1,
         {"htp", "devices in", "binds", "record", "bindctrl", "disk", "prelisten", "devices out",
          "learn keys"},
         true,
         true},
        {0, {"htp", "devices in", "binds", "prelisten", "devices out", "learn keys"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Switch);
        form->OnOff.Value = c.Switch;
        const double engineMs = TarvoSettings.EngineTickCountMs;
        gCalls.Take();
        EXPECT_EQ(form->Process(), c.Result);
        EXPECT_EQ(gCalls.Take(), c.Calls);
        EXPECT_EQ(TarvoSettings.EngineTickCountMs > engineMs, c.EngineTimeMoves);
        EXPECT_FALSE(TarvoSettings.PanicPressed.IsOn()); // seen by one block only
    }
    TarvoSettings.GlobalWorkspaceMIDIin.len = 0;

    // Without devices the learn walks the direct MIDI buffers of the block.
    KioskPolicy.ModeNoDevice = LongBoolTrue;
    KioskPolicy.ModeNoMidi = LongBoolTrue; // keeps the buffers as set here
    TarvoSettings.MIDIinDriverCount = 2;
    TarvoSettings.DirectMIDIinDevice.Open(0).len = 0;
    TarvoSettings.DirectMIDIinDevice.Open(1).len = 2;
    TarvoSettings.DirectMIDIinDevice.Open(1).payload[0].deviceName = "pads";
    TarvoSettings.DirectMIDIinDevice.Open(1).payload[1].deviceName = "pads";
    TarvoSettings.DirectMIDIinDevice.Open(2).len = 1; // beyond the driver count
    form->OnOff.Value = 0;
    gCalls.Take();
    form->Process();
    EXPECT_EQ(gCalls.Take(),
              (std::vector<std::string>{"htp", "binds", "prelisten", "learn pads", "learn pads"}));
    for (size_t d = 0; d < TarvoSettings.DirectMIDIinDevice.size(); ++d)
        if (TGlobalMIDIEvt* b = TarvoSettings.DirectMIDIinDevice.Find(d)) b->len = 0;
    TarvoSettings.MIDIinDriverCount = 0;
    KioskPolicy.ModeNoDevice = 0;
    KioskPolicy.ModeNoMidi = 0;
}

TEST_F(MainFormTest, AnOverloadedBlockIsSkippedWholeUnlessABreakPointIsSet) {
    Start();
    StopClock();
    form->OnOff.Value = 1;
    TarvoSettings.AudioRunning = LongBoolTrue;
    TarvoSettings.CPUProtect = 80;
    TarvoSettings.CpuUsage = 95;
    EXPECT_FALSE(form->Process());
    EXPECT_EQ(gCalls.Take(), std::vector<std::string>{});
    EXPECT_TRUE(TarvoSettings.cpuOverLoad);
    TarvoSettings.CpuUsage = 10;
    EXPECT_TRUE(form->Process());
    EXPECT_FALSE(TarvoSettings.cpuOverLoad);
    gCalls.Take();
    form->videAllQueues(true);
    EXPECT_EQ(gCalls.Take(), (std::vector<std::string>{"overload shown", "overload hidden"}));

    // With a break point the guard never skips.
    TObject marker;
    TarvoSettings.BreakPointsList->Add(&marker);
    TarvoSettings.CpuUsage = 95;
    EXPECT_TRUE(form->Process());
    TarvoSettings.BreakPointsList->Clear();
    TarvoSettings.AudioRunning = 0;
}

TEST_F(MainFormTest, MainOnWithoutAudioOpensTheSetupAndLeavesTheSwitchOff) {
    Start();
    // In the no-audio mode the clock is the engine's device: the switch goes on.
    ASSERT_TRUE(KioskPolicy.ModeNoAudio.IsOn());
    form->MainOn();
    EXPECT_EQ(form->OnOff.Value.load(), 1);
    form->MainOff();
    EXPECT_EQ(form->OnOff.Value.load(), 0);
    StopClock();
    KioskPolicy.ModeNoAudio = 0;
    // The flag alone no longer counts: no block for 2 s is no audio.
    TarvoSettings.AudioRunning = LongBoolTrue;
    BlocksArrived(false);
    form->MainOn();
    EXPECT_EQ(form->OnOff.Value.load(), 0);
    TarvoSettings.AudioRunning = 0;
    EXPECT_EQ(gCalls.Take(), std::vector<std::string>{"edit setup audio"});
    // The message is shown without holding up the caller.
    EXPECT_TRUE(test::PumpUntil([] { return gCalls.Count("dialog") == 1; }));
    gCalls.Take();
    // Kiosk mode refuses silently.
    KioskPolicy.State = LongBoolTrue;
    form->MainOn();
    EXPECT_EQ(gCalls.Take(), std::vector<std::string>{});
    KioskPolicy.State = 0;
    // With audio the switch goes on; the toggle waits for the ready message.
    TarvoSettings.AudioRunning = LongBoolTrue;
    BlocksArrived(true);
    TarvoSettings.StartupLoadingDone = false;
    form->ToggleMainOnOff();
    EXPECT_EQ(form->OnOff.Value.load(), 0);
    TarvoSettings.StartupLoadingDone = true;
    form->ToggleMainOnOff();
    EXPECT_EQ(form->OnOff.Value.load(), 1);
    form->ToggleMainOnOff();
    EXPECT_EQ(form->OnOff.Value.load(), 0);
}

TEST_F(MainFormTest, WithoutAudioThePumpRunsOneBlockPerPumpAndTheClockAdvancesOnce) {
    Start();
    StopClock();
    // The pump comes as often as its blocks last: the refresh period, whichever it is.
    ASSERT_NE(form->MessagesTimer, nullptr);
    EXPECT_EQ(form->MessagesTimer->Interval(), int32_t(TarvoSettings.RefreshSpeedMsInt));
    const int32_t refreshSpeed = TarvoSettings.RefreshSpeed;
    TarvoSettings.RefreshSpeed = 2;
    ApplyRateChanged();
    EXPECT_EQ(TarvoSettings.RefreshSpeedMsInt, 50u);
    EXPECT_EQ(form->MessagesTimer->Interval(), 50);
    TarvoSettings.RefreshSpeed = refreshSpeed;
    ApplyRateChanged();
    KioskPolicy.ModeNoAudio = 0;
    TarvoSettings.AudioRunning = 0;
    const double period = TarvoSettings.RefreshSpeedMsInt;
    ASSERT_GT(period, 0);
    // Switch off: no block, but the switch says "error".
    form->OnOff.Value = 0;
    gCalls.Take();
    form->ProcessMessagesQueues(false);
    EXPECT_EQ(gCalls.Count("binds"), 0u);
    EXPECT_EQ(form->OnOff.Caption, "error");
    form->OnOff.Value = 1;
    for (int i = 0; i < 3; ++i) {
        const double t = TarvoSettings.TickCountMs;
        form->ProcessMessagesQueues(false);
        EXPECT_EQ(gCalls.Count("binds"), size_t(i + 1));
        // The clock's sum rounds at its own magnitude: one step within a nanosecond.
        EXPECT_NEAR(TarvoSettings.TickCountMs - t, period, 1e-6);
    }
    // A device called back just now: it drives the engine, not the pump.
    TarvoSettings.AudioRunningTime = GetElapsedMs();
    form->ProcessMessagesQueues(false);
    EXPECT_EQ(gCalls.Count("binds"), 3u);
    EXPECT_EQ(form->OnOff.Caption, "");
}

// With a device driving the engine and nothing to do, the pump slows down; a
// post from another thread, a pointer read by another thread or the user's
// input bring it back at once. A delayed message waiting (its delay counts in
// passes) or no device running keep it at its rate.
TEST_F(MainFormTest, AnIdlePumpSlowsDownAndComesBackAtOnceForWork) {
    Start();
    StopClock();
    ASSERT_NE(form->MessagesTimer, nullptr);
    const int32_t full = int32_t(TarvoSettings.RefreshSpeedMsInt);
    TarvoSettings.StartupLoadingDone = true;
    auto pump = [&](int times) {
        for (int i = 0; i < times; ++i) {
            TarvoSettings.AudioRunningTime = GetElapsedMs(); // a device called back just now
            form->MessagesTimerTimer();
        }
    };
    // A second of pumps is more than the idle time the pump waits for.
    const int second = 1000 / std::max(1, full) + 1;
    auto slowDown = [&] {
        form->clearAllQueues();
        pump(second);
        return form->PumpSlowed() && form->MessagesTimer->Interval() > full;
    };
    ASSERT_TRUE(slowDown());
    struct TCounted : TuComponent {
        TCounted() : TuComponent(nullptr) {}
        std::atomic<int> calls{0};
        void CallBack(TuComponent*, intptr_t, intptr_t, intptr_t) override { ++calls; }
    } target;
    const TCallBackProc count = MakeCallBack<&TCounted::CallBack>(&target);
    std::thread([&] { MessagesHandler(qtMain)->uPostMessage(nullptr, &target, count, 1, 0, 0, 0); }).join();
    ASSERT_TRUE(test::PumpUntil([&] { return !form->PumpSlowed(); }));
    EXPECT_EQ(form->MessagesTimer->Interval(), full);
    EXPECT_EQ(target.calls.load(), 1) << "the wake ran a pump at once";

    // A display refresh is the exception: it neither wakes the slowed pump
    // nor brings back its full rate, and the slowed pass delivers it.
    ASSERT_TRUE(slowDown());
    std::thread([&] { MessagesHandler(qtMain)->uPostDisplayMessage(nullptr, &target, count, 3, 0, 0); }).join();
    pollfd wake{MainPumpWakeFd(), POLLIN, 0};
    EXPECT_EQ(poll(&wake, 1, 0), 0) << "the wake's descriptor was written";
    pump(1);
    EXPECT_EQ(target.calls.load(), 2);
    EXPECT_TRUE(form->PumpSlowed());
    EXPECT_GT(form->MessagesTimer->Interval(), full);
    std::thread([&] { MessagesHandler(qtMain)->uPostMessage(nullptr, &target, count, 1, 0, 0, 0); }).join();
    ASSERT_TRUE(test::PumpUntil([&] { return !form->PumpSlowed(); })) << "work after it still wakes the pump";
    EXPECT_EQ(target.calls.load(), 3);

    ASSERT_TRUE(slowDown());
    std::thread([] { MousePosition.GetCursorPos(); }).join();
    ASSERT_TRUE(test::PumpUntil([&] { return !form->PumpSlowed(); }));
    pump(second);
    EXPECT_TRUE(form->PumpSlowed()) << "no reader since: it slows again";
    std::thread([] { MousePosition.GetCursorPos(); }).join();
    ASSERT_TRUE(test::PumpUntil([&] { return !form->PumpSlowed(); }));

    ASSERT_TRUE(slowDown());
    UiSynth::MouseMove(form->Form(), TPointF{5, 5});
    ASSERT_TRUE(test::PumpUntil([&] { return !form->PumpSlowed(); }));

    form->clearAllQueues();
    MessagesHandler(qtAsync)->uPostMessage(nullptr, &target, count, 2, 0, 0, 60000);
    pump(2 * second);
    EXPECT_FALSE(form->PumpSlowed()) << "a delayed message counts down at each pass";
    form->clearAllQueues();
    ASSERT_TRUE(slowDown());
    TarvoSettings.AudioRunningTime = -1e9;
    form->MessagesTimerTimer();
    EXPECT_FALSE(form->PumpSlowed()) << "without a device the pump drives the engine";
    EXPECT_EQ(form->MessagesTimer->Interval(), full);
}

TEST_F(MainFormTest, ProgressFromAWorkerHoldingALockDoesNotWaitForTheMainThread) {
    Start();
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        Lock(Lockers.LockOSCSendThread, nullptr);
        form->progress("from a worker");
        UnLock(Lockers.LockOSCSendThread);
        returned = true;
    });
    worker.join(); // the main thread pumped nothing meanwhile
    EXPECT_TRUE(returned);
    EXPECT_EQ(gCalls.Count("info from a worker"), 0u);
    ASSERT_TRUE(test::PumpUntil([] { return gCalls.Count("info from a worker") == 1; }));
}

TEST_F(MainFormTest, DatagramsAreRoutedByTheirLocalPortAndStrangersAreDroppedAndCounted) {
    Start();
    NetworkPolicy.NetworkActive = LongBoolTrue;
    NetworkPolicy.SHAREActive = LongBoolTrue;
    NetworkPolicy.SHAREPort = 2004;
    NetworkPolicy.NetworkInputBufferSize = 4096;
    // Port 0: the system picks a free port, which no parallel test can take first.
    NetworkPolicy.OSCPorts = "0;notaport";
    form->UpdateUDPServers();
    ASSERT_NE(form->SharedServer, nullptr);
    ASSERT_TRUE(form->SharedServer->Active());
    const uint16_t share = form->SharedServer->LocalPort();
    EXPECT_EQ(NetworkPolicy.SHAREPort.load(), share); // the setting follows the port found
    ASSERT_EQ(form->OSCServers.size(), 1u);
    ASSERT_TRUE(form->OSCServers[0]->Active());
    uint16_t osc = form->OSCServers[0]->LocalPort();
    ASSERT_NE(osc, 0);
    test::PumpUntil([] { return false; }, std::chrono::milliseconds(100)); // own announcements arrive
    gCalls.Take();

    // The sender's port plays no part: a datagram from the share port range to
    // the OSC port is OSC, one to the share port is a command.
    TUdpServer peer(64);
    std::string error;
    const uint16_t from = share == 2004 ? 2005 : 2004;
    if (!peer.Open("127.0.0.1", from, error)) {
        ASSERT_TRUE(peer.Open("127.0.0.1", 0, error)) << error;
    }
    auto send = [&](const std::string& s, uint16_t to) {
        peer.SendTo("127.0.0.1", to, reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    send("/a", osc);
    send("PING", share);
    const std::string oscCall = "osc /a from 127.0.0.1 @" + std::to_string(osc);
    const std::string commandCall = "command PING @" + std::to_string(share);
    ASSERT_TRUE(
        test::PumpUntil([&] { return gCalls.Count(oscCall) == 1 && gCalls.Count(commandCall) == 1; }));

    // Only the allowed peers: loopback is not among them now. A malformed
    // entry is skipped; it does not bring back the default (which allows loopback).
    form->AllowedPeersSetting = "10.99.0.0/16, not-a-network";
    form->UpdateUDPServers();
    ASSERT_EQ(form->OSCServers.size(), 1u);
    osc = form->OSCServers[0]->LocalPort();                                // port 0 opened anew
    test::PumpUntil([] { return false; }, std::chrono::milliseconds(300)); // own announcements land first
    const uint64_t dropped = form->DroppedDatagrams;
    send("/b", osc);
    ASSERT_TRUE(test::PumpUntil([&] { return form->DroppedDatagrams == dropped + 1; }));
    EXPECT_EQ(gCalls.Count("osc /b from 127.0.0.1 @" + std::to_string(osc)), 0u);
    // The modules' listeners (trackers) read the same senders.
    EXPECT_FALSE(ListenerPeerAllowed(0x7F000001u));
    EXPECT_TRUE(ListenerPeerAllowed(0x0A630102u));

    // Network off: no server listens.
    NetworkPolicy.NetworkActive = 0;
    form->UpdateUDPServers();
    EXPECT_EQ(form->SharedServer, nullptr);
    for (auto& s : form->OSCServers)
        EXPECT_EQ(s, nullptr);
    EXPECT_EQ(form->NetworkUpdateThread->TimeOut.load(), 10000u);
}

TEST_F(MainFormTest, ARemotePageSwitchesTheEngineOnlyWithTheRemoteIdentifier) {
    Start();
    TarvoSettings.AudioRunning = LongBoolTrue;
    TarvoSettings.StartupLoadingDone = true;
    BlocksArrived(true);
    const std::string savedId = NetworkPolicy.InternetRemoteID;
    NetworkPolicy.InternetRemoteID = "QZ7XK2PW";
    NetworkPolicy.InternetRemotePort = 0;
    NetworkPolicy.InternetRemoteActive = LongBoolTrue;
    form->ReCreateRemoteSocket();
    ASSERT_NE(form->RemoteSocket, nullptr);
    ASSERT_TRUE(form->RemoteSocket->Active());
    testing::TWebSocketReader page;
    ASSERT_TRUE(page.Connect(form->RemoteSocket->LocalPort()));
    ASSERT_TRUE(test::PumpUntil([&] { return page.Count() >= 1; }));
    EXPECT_NE(page.Last().find(R"("remoteid":"","ip":)"), std::string::npos) << page.Last();
    EXPECT_NE(page.Last().find(R"("status":"stopped")"), std::string::npos) << page.Last();

    // Without the identifier nothing happens (it would toggle back off).
    page.Write(R"({"id":"QZ7XK2PX","onoff":1})");
    page.Write(R"({"onoff":1})");
    page.Write(R"({"id":"QZ7XK2PW","onoff":1})");
    ASSERT_TRUE(test::PumpUntil([&] { return page.Count() >= 2; }));
    EXPECT_EQ(form->OnOff.Value.load(), 1);
    EXPECT_NE(page.Last().find(R"("status":"running")"), std::string::npos) << page.Last();
    page.Close();

    // Switched off in the setup, the socket goes.
    NetworkPolicy.InternetRemoteActive = 0;
    form->ReCreateRemoteSocket();
    EXPECT_EQ(form->RemoteSocket, nullptr);
    NetworkPolicy.InternetRemoteID = savedId;
    TarvoSettings.AudioRunning = 0;
}

TEST_F(MainFormTest, TheSharePortSearchStopsAtTheLastPortAndLeavesSharingOff) {
    Start();
    // The last port is one for the whole computer: the test has a network of
    // its own (without root, where none can be made, the runs take turns).
    testing::TOwnNetwork net;
    std::optional<testing::TMachineTurn> turn;
    if (!net.Entered()) turn.emplace("udp-port-65535");
    TUdpServer holder(16);
    std::string error;
    if (!holder.Open("0.0.0.0", 65535, error)) GTEST_SKIP() << "port 65535 is taken here: " << error;
    NetworkPolicy.SHAREActive = LongBoolTrue;
    NetworkPolicy.SHAREPort = 65535;
    form->RecreateSharedServer();
    EXPECT_EQ(form->SharedServer, nullptr);
    EXPECT_EQ(NetworkPolicy.SHAREPort.load(), 65535);
    holder.Close();
    form->RecreateSharedServer();
    ASSERT_NE(form->SharedServer, nullptr);
    EXPECT_TRUE(form->SharedServer->Active());
    form->DestroyAllUDPServers();
    NetworkPolicy.SHAREPort = 2004;
}

TEST_F(MainFormTest, QueuedOSCLeavesThroughTheFirstOSCServerWhenABlockWakesTheSendThread) {
    Start();
    // The test runs the block itself: the clock must not run the same step beside it.
    ASSERT_TRUE(test::PumpUntil([] { return TarvoSettings.StartupLoadingDone.load(); }));
    StopClock();
    NetworkPolicy.NetworkActive = LongBoolTrue;
    NetworkPolicy.NetworkInputBufferSize = 1024;
    NetworkPolicy.OSCPorts = "0"; // a free port of the system's choosing
    form->UpdateUDPServers();
    ASSERT_EQ(form->OSCServers.size(), 1u);
    ASSERT_TRUE(form->OSCServers[0]->Active());
    const uint16_t osc = form->OSCServers[0]->LocalPort();

    std::mutex guard;
    std::vector<std::pair<std::string, uint16_t>> received;
    TUdpServer target(256);
    target.OnRead = [&](const uint8_t* d, size_t n, const TUdpPeer& from, uint16_t) {
        std::lock_guard<std::mutex> g(guard);
        received.emplace_back(std::string(reinterpret_cast<const char*>(d), n), from.Port);
    };
    std::string error;
    ASSERT_TRUE(target.Open("127.0.0.1", 0, error)) << error;
    auto packet = [](const std::string& bytes, const std::string& host, uint16_t port) {
        TOSCPaketToSend p;
        p.bytes.assign(bytes.begin(), bytes.end());
        p.DestHost = host;
        p.DestPort = port;
        return p;
    };
    NetworkPolicy.OSCOutQueue->push(packet("/nowhere", "", target.LocalPort())); // no host: dropped
    NetworkPolicy.OSCOutQueue->push(packet("/one", "127.0.0.1", target.LocalPort()));
    NetworkPolicy.OSCOutQueue->push(packet("/two", "127.0.0.1", target.LocalPort()));
    form->Process();
    ASSERT_TRUE(test::PumpUntil([&] {
        std::lock_guard<std::mutex> g(guard);
        return received.size() >= 2;
    }));
    std::lock_guard<std::mutex> g(guard);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], std::make_pair(std::string("/one"), osc)); // sent from the OSC server's own port
    EXPECT_EQ(received[1].first, "/two");
    EXPECT_EQ(NetworkPolicy.OSCOutQueue->length(), 0);
}

TEST_F(MainFormTest, TheExploreStringLeavesOnceEveryFiveSecondsOfRefreshTicks) {
    struct TProbeExplore : TuNetworkManagerIntf {
        void SendExploreString() override { gCalls.Add("explore"); }
    };
    Probes.NetworkManager = [](TMainForm&) { return std::make_unique<TProbeExplore>(); };
    Start();
    StopClock();
    form->NetworkUpdateThread.reset(); // the test runs the body itself
    TuRealTimeThread idle(
        "idle", [](TuRealTimeThread*) {}, nullptr, 100000, tpIDLE);
    NetworkPolicy.NetworkActive = LongBoolTrue;
    NetworkPolicy.NetworkThreadSpeed = 7;
    TarvoSettings.RefreshSpeedMsInt = 20;
    std::vector<int> sentAt;
    for (int run = 1; run <= 252 + 251; ++run) {
        form->ProcessNetworkUpdateThread(&idle);
        const auto calls = gCalls.Take();
        if (std::count(calls.begin(), calls.end(), "explore") == 1) sentAt.push_back(run);
    }
    EXPECT_EQ(sentAt, (std::vector<int>{252, 503})); // the 251st run after the previous one
    EXPECT_EQ(idle.TimeOut.load(), 7u);
    // Network off: the body does nothing and keeps the long period.
    NetworkPolicy.NetworkActive = 0;
    idle.TimeOut = 10007;
    form->ProcessNetworkUpdateThread(&idle);
    EXPECT_EQ(idle.TimeOut.load(), 10007u);
    NetworkPolicy.NetworkThreadSpeed = 0;
}

// Section headers of an ini file, in file order.
std::vector<std::string> SectionHeaders(const std::string& AFile) {
    std::vector<std::string> r;
    std::ifstream in(AFile);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            r.push_back(line.substr(1, line.size() - 2));
    }
    return r;
}

struct TProbeSection : TuStateSectionIntf {
    void SaveSection(TuMemIniFile& AIni, const std::string& ASection) override {
        gCalls.Add("save " + ASection);
        AIni.WriteString(ASection, "probe", "written");
    }
    void LoadSection(TuMemIniFile& AIni, const std::string& ASection) override {
        gCalls.Add("load " + ASection + "=" + AIni.ReadString(ASection, "probe", ""));
    }
};

TEST_F(MainFormTest, TheStateFileIsWrittenInItsSectionOrderAndReadBackWhole) {
    // Every section stored out of order, as another version might have.
    const std::string file = SetupPolicy.SaveTarvoFileName;
    ASSERT_FALSE(file.empty());
    fs::create_directories(fs::path(file).parent_path());
    {
        std::ofstream out(file);
        const auto& all = TarvoStateAllSections();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            out << "[" << *it << "]\nkept=" << *it << "\n";
    }
    Probes.StateSections["TRASH"] = [](TMainForm&) {
        return std::make_unique<TProbeSection>();
    };
    gCalls.Take();
    form = BuildStandInProgram();
    EXPECT_EQ(gCalls.Count("load TRASH="), 1u); // the panel read its own section
    gCalls.Take();

    form->SaveTarvo();
    EXPECT_EQ(gCalls.Count("save TRASH"), 1u);
    std::vector<std::string> written;
    for (const std::string& h : SectionHeaders(file))
        if (std::find(TarvoStateAllSections().begin(), TarvoStateAllSections().end(), h) !=
            TarvoStateAllSections().end())
            written.push_back(h);
    // The no-audio mode of this bundle leaves the convolver out.
    EXPECT_TRUE(KioskPolicy.ModeNoAudio.IsOn());
    const auto order = TarvoStateSaveOrder();
    EXPECT_EQ(std::count(order.begin(), order.end(), "CONVOL"), 0);
    EXPECT_EQ(written, order);

    // Read back by a new start: the sections of panels not built yet are kept.
    Stop();
    auto ini = TuMemIniFile::LoadForRead(file, "test");
    ASSERT_TRUE(ini);
    for (const std::string& name : order) {
        if (name == "TRASH" || name == "MASTER" || name == "PLAYLIST" || name == "COLORS")
            continue; // read and written by their panels
        EXPECT_EQ(ini->ReadString(name, "kept", ""), name);
    }
    EXPECT_EQ(ini->ReadString("TRASH", "probe", ""), "written");
    Probes.StateSections["TRASH"] = [](TMainForm&) {
        return std::make_unique<TProbeSection>();
    };
    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    form = BuildStandInProgram();
    EXPECT_EQ(gCalls.Count("load TRASH=written"), 1u);
}

// The lines of section AName of AFile, in file order.
std::vector<std::string> SectionLines(const std::string& AFile, const std::string& AName) {
    std::vector<std::string> r;
    std::ifstream in(AFile);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            inside = line == "[" + AName + "]";
        else if (inside && !line.empty())
            r.push_back(line);
    }
    return r;
}

TEST_F(MainFormTest, TheColourChoosersAreMadeWhenFirstOpenedAndTheirSectionWaitsForThem) {
    const std::string file = SetupPolicy.SaveTarvoFileName;
    fs::create_directories(fs::path(file).parent_path());
    const std::vector<std::string> colors = {"LEFT=40",         "TOP=30",        "CLIENTWIDTH=182",
                                             "CLIENTHEIGHT=440", "LastColor-0=$FF123456", "AUTOCLOSE=0",
                                             "SATURATION=0.5",   "from another version=1"};
    {
        std::ofstream out(file);
        out << "[COLORS]\n";
        for (const std::string& l : colors)
            out << l << "\n";
    }
    form = BuildStandInProgram();
    ASSERT_TRUE(form->ColorChooserFull && form->ColorChooserSmall);
    // Neither form is made: the spectrum's picture is drawn by the first one made.
    TuImagePool* pool = ImagePool();
    ASSERT_TRUE(pool);
    EXPECT_FALSE(pool->IsInPool("color palette 2.png"));
    EXPECT_FALSE(form->ColorChooserFull->GetVisible());
    ASSERT_TRUE(ControlServices().ColorChooserExists && ControlServices().ColorChooserExists());

    // Saved while never opened: the section as it was read.
    form->SaveTarvo();
    EXPECT_EQ(SectionLines(file, "COLORS"), colors);
    EXPECT_FALSE(pool->IsInPool("color palette 2.png"));
    // A later read changes the keys it holds, as it would on the form.
    std::ofstream(file) << "[COLORS]\nSATURATION=0.25\n";
    form->LoadTarvoState({"COLORS"});

    // Opened later: it shows what was read.
    form->ColorChooserFull->ShowForInterface();
    TColorsForm* full = ColorsFormOf(form->ColorChooserFull.get());
    ASSERT_TRUE(full && full->AutoClose);
    EXPECT_TRUE(full->Form().Visible());
    EXPECT_TRUE(pool->IsInPool("color palette 2.png"));
    EXPECT_EQ(full->LastColors[0], 0xFF123456u);
    EXPECT_EQ(full->ButtonColor(40), 0xFF123456u);
    EXPECT_FALSE(full->AutoClose->IsOn());
    EXPECT_NEAR(full->GlobalSaturation, 0.25f, 1e-6);
    full->Form().Hide();

    // A colour fader's small chooser is made by the fader's own entry.
    std::unique_ptr<TuFader> fader(TuFader::CreateColorFader(nullptr, "stroke", 0, 0));
    fader->SetColorValue(0xFF336699, -1);
    ASSERT_TRUE(StandardControlServices().EditColor);
    StandardControlServices().EditColor(fader.get(), true, 1);
    TColorsForm* small = ColorsFormOf(form->ColorChooserSmall.get());
    ASSERT_TRUE(small);
    EXPECT_TRUE(small->Form().Visible());
    EXPECT_EQ(small->Target, fader.get());
    small->Form().Hide();
    fader.reset();

    // Once made, the form writes its own values.
    full->addToLastColors(0xFF654321);
    form->SaveTarvo();
    auto ini = TuMemIniFile::LoadForRead(file, "test");
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->ReadColor("COLORS", "LastColor-1", 0), 0xFF654321u);
    EXPECT_EQ(ini->ReadInteger("COLORS", "AUTOCLOSE", 1), 0);
}

TEST_F(MainFormTest, TemporaryFilesOfInterruptedSavesGoJustAfterTheFirstIdleMoment) {
    const std::string stale = root + "/Contents/Config/.Default-settings.ini.tmp-Xy12Zw";
    fs::create_directories(fs::path(stale).parent_path());
    std::ofstream(stale) << "half a document";
    // Left before the start, as an interrupted save of an earlier run is: the
    // start's listing of the bundle finds it.
    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    Start();
    EXPECT_TRUE(fs::exists(stale));
    // The loop waits for the quit: that wait is its idle moment.
    QueueOnMainThread([] { UiApplication::Quit(0); }, 50);
    UiApplication::Run();
    EXPECT_FALSE(fs::exists(stale));
}

TEST_F(MainFormTest, AColourChooserNeverReadNorOpenedSavesTheNewFormsValues) {
    form = BuildStandInProgram();
    form->SaveTarvo();
    auto ini = TuMemIniFile::LoadForRead(SetupPolicy.SaveTarvoFileName, "test");
    ASSERT_TRUE(ini);
    for (const char* key : {"LEFT", "CLIENTWIDTH", "LastColor-7", "AUTOCLOSE", "SATURATION"})
        EXPECT_TRUE(ini->ValueExists("COLORS", key)) << key;
    EXPECT_EQ(ini->ReadInteger("COLORS", "AUTOCLOSE", 0), 1);
}

TEST_F(MainFormTest, TheCommandAndSynchroSectionsKeepTheirControlsRemoteAssignments) {
    form = BuildStandInProgram();
    ASSERT_TRUE(form->LockSwitch && form->MasterSynchro && form->MasterSynchro->TempoFader);
    // MIDI learned on the lock switch and the tempo fader.
    struct Learned {
        TuControlBase* Control;
        int32_t Status, Number, Channel;
    } learned[] = {{form->LockSwitch, 176, 7, 3}, {form->MasterSynchro->TempoFader, 176, 21, 10}};
    for (const Learned& l : learned) {
        l.Control->CanRemote = LongBoolTrue;
        l.Control->EditRemoteLine().MIDICtrl = l.Status;
        l.Control->EditRemoteLine().MIDICtrlNum = l.Number;
        l.Control->EditRemoteLine().MIDIChan = l.Channel;
        l.Control->CalcNeedSaveRemote();
    }
    form->SaveTarvo();
    const std::string file = SetupPolicy.SaveTarvoFileName;
    // A key another version wrote into a command section survives.
    std::ofstream(file, std::ios::app) << "[FULLSCREEN]\nfrom another version=1\n";
    Stop();
    ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    form = BuildStandInProgram();
    TuControlBase* again[] = {form->LockSwitch, form->MasterSynchro->TempoFader};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(again[i]->RemoteLine().MIDICtrl, learned[i].Status);
        EXPECT_EQ(again[i]->RemoteLine().MIDICtrlNum, learned[i].Number);
        EXPECT_EQ(again[i]->RemoteLine().MIDIChan, learned[i].Channel);
    }
    EXPECT_EQ(form->Command("FullScreenBtn")->RemoteLine().MIDICtrl, 0);
    form->SaveTarvo();
    auto ini = TuMemIniFile::LoadForRead(file, "test");
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->ReadString("FULLSCREEN", "from another version", ""), "1");
}

// A setup file as a given version of the program wrote it.
void WriteSetupFile(int32_t ASaveVersion, const std::string& AProduct, const std::string& ASetupLines) {
    fs::create_directories(fs::path(SetupPolicy.SetupFileName).parent_path());
    std::ofstream(SetupPolicy.SetupFileName)
        << "[VERSION]\nsave version=" << ASaveVersion << "\ntarvo version=" << AProduct << "\n[SETUP]\n"
        << ASetupLines;
}

// Device libraries still being made when the start reaches them: the window
// shows without them, and they are adopted as the start would have done once
// they are made: their setup sections read, the audio slot started, every one
// told that loading ended. A save meanwhile keeps their sections. They are
// only begun once the start's own threads exist, so that making those never
// waits for the libraries' loading.
TEST_F(MainFormTest, DevicesStillBeingMadeAreAdoptedAfterTheWindowShowsWithTheirSetupSections) {
    struct TSectionDevice : TProbeDevice {
        using TProbeDevice::TProbeDevice;
        void LoadData(TFastIniFile& ini, const std::string& name) override {
            gDeviceCalls.Add(Name + " read " + ini.ReadString(name, "x", "none"));
        }
    };
    const std::string devices = root + "/Contents/Resources/Devices";
    fs::create_directories(devices);
    for (const char* f : {"DeviceAudioA", "DeviceMidi"})
        std::ofstream(devices + "/" + f + ".usr-linux64") << "probe";
    // The libraries are made once the gate opens; it opens at the end in any
    // case, so that a failed check does not leave the quit waiting for them.
    struct TGate {
        std::mutex Guard;
        std::condition_variable Opened;
        bool IsOpen = false;
        void Open() {
            {
                std::lock_guard<std::mutex> g(Guard);
                IsOpen = true;
            }
            Opened.notify_all();
        }
    };
    auto gate = std::make_shared<TGate>();
    // The names of the process's threads when the first library is loaded.
    auto threadsAtFirstLoad = std::make_shared<std::vector<std::string>>();
    struct TOpenAtEnd {
        std::shared_ptr<TGate> Gate;
        ~TOpenAtEnd() {
            Gate->Open();
            SetDeviceLibraryLoader(nullptr);
        }
    } openAtEnd{gate};
    SetDeviceLibraryLoader(
        [gate, threadsAtFirstLoad](const std::string& path) -> std::unique_ptr<TuDeviceModule> {
            std::unique_lock<std::mutex> lock(gate->Guard);
            if (threadsAtFirstLoad->empty())
                for (const auto& t : fs::directory_iterator("/proc/self/task")) {
                    std::string name;
                    std::getline(std::ifstream(t.path() / "comm"), name);
                    threadsAtFirstLoad->push_back(name.empty() ? "?" : name);
                }
            // Bounded: a start that waited for its devices fails the checks instead of hanging.
            gate->Opened.wait_for(lock, std::chrono::seconds(5), [&] { return gate->IsOpen; });
            const bool midi = path.find("/DeviceMidi.") != std::string::npos;
            return std::make_unique<TSectionDevice>(midi ? "DeviceMidi" : "DeviceAudioA",
                                                    midi ? DeviceKindMIDI : DeviceKindAudio);
        });
    WriteSetupFile(CurrentSaveVersion, TarvoSettings.ApplicationDisplayShortName,
                   "\n[DEVICE-0]\nx=audio\n[DEVICE-1]\nx=midi\n");
    gDeviceCalls.Take();
    form = BuildStandInProgram();
    TuSetup_Panel* setup = SetupPanel();
    EXPECT_TRUE(form->Form().Visible());
    EXPECT_TRUE(form->DevicesPending());
    EXPECT_EQ(setup->AudioDevice.load(), nullptr);
    // Saved meanwhile: the sections stay as they were read.
    form->SaveSetup();
    {
        std::ifstream in(SetupPolicy.SetupFileName);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(text.find("[DEVICE-0]\nx=audio"), std::string::npos) << text;
        EXPECT_NE(text.find("[DEVICE-1]\nx=midi"), std::string::npos) << text;
    }
    gate->Open();
    ASSERT_TRUE(test::PumpUntil([&] { return !form->DevicesPending(); }));
    {
        std::lock_guard<std::mutex> g(gate->Guard);
        for (const char* name : {"FadeThreader", "OSCSendThread"})
            EXPECT_NE(std::find(threadsAtFirstLoad->begin(), threadsAtFirstLoad->end(), name),
                      threadsAtFirstLoad->end())
                << name;
    }
    ASSERT_NE(setup->AudioDevice.load(), nullptr);
    EXPECT_NE(setup->MIDIDevice.load(), nullptr);
    EXPECT_FALSE(KioskPolicy.ModeNoAudio.IsOn());
    EXPECT_EQ(form->ModeNoAudioThreader, nullptr);
    // The audio device also reads its own file (none here) before it starts.
    EXPECT_EQ(gDeviceCalls.Take(), (std::vector<std::string>{"DeviceAudioA read audio",
                                                             "DeviceMidi read midi", "DeviceAudioA read none",
                                                             "DeviceAudioA start", "DeviceAudioA timing 0",
                                                             "DeviceAudioA loaded", "DeviceMidi loaded"}));
    // Adopted once: the preloading thread's notice changes nothing more.
    test::PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(gDeviceCalls.Take().empty());
}

TEST_F(MainFormTest, QuittingSavesTheStateAndTheSetupByDefaultUnlessDirectOrToldNotTo) {
    // A probe audio device: its state goes to the audio setup file.
    const std::string devices = root + "/Contents/Resources/Devices";
    fs::create_directories(devices);
    std::ofstream(devices + "/DeviceAudioA.usr-linux64") << "probe";
    SetDeviceLibraryLoader([](const std::string&) -> std::unique_ptr<TuDeviceModule> {
        return std::make_unique<TProbeDevice>("DeviceAudioA", DeviceKindAudio);
    });
    struct Case {
        bool Direct, DontSave;
        const char* SetupLines; // the user's setup
        bool ForceAudio;
        bool StateWritten, AudioWritten;
    } cases[] = {
        {false, false, "", false, true, true}, // the factory setting saves
        {false, true, "", false, false, false},
        {true, false, "", false, false, false},
        {false, false, "save setup on quit=0\n", false, false, false},
        {false, false, "save setup on quit=0\n", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Direct) + std::to_string(c.DontSave) + c.SetupLines +
                     std::to_string(c.ForceAudio));
        WriteSetupFile(CurrentSaveVersion, TarvoSettings.ApplicationDisplayShortName, c.SetupLines);
        Start();
        ASSERT_NE(SetupPanel()->AudioDevice.load(), nullptr);
        for (const std::string& f :
             {SetupPolicy.SaveTarvoFileName, SetupPolicy.SetupFileName, SetupPolicy.AudioSetupFileName})
            fs::remove(f);
        CommandLine.dontSaveSetupOnQuitCommandLine = c.DontSave ? LongBoolTrue : 0;
        TarvoSettings.ForceSaveAudioSettings = c.ForceAudio ? LongBoolTrue : 0;
        form->OnOff.Value = 1;
        EXPECT_TRUE(form->Quit(c.Direct));
        EXPECT_FALSE(form->OnOff.IsOn());
        EXPECT_TRUE(TarvoSettings.Quiting.IsOn());
        EXPECT_EQ(fs::exists(SetupPolicy.SaveTarvoFileName), c.StateWritten);
        EXPECT_EQ(fs::exists(SetupPolicy.SetupFileName), c.StateWritten);
        EXPECT_EQ(fs::exists(SetupPolicy.AudioSetupFileName), c.AudioWritten);
        if (c.StateWritten) {
            auto ini = TuMemIniFile::LoadForRead(SetupPolicy.SetupFileName, "test");
            ASSERT_TRUE(ini);
            EXPECT_TRUE(ini->ReadBool("SETUP", "save setup on quit", false));
            EXPECT_FALSE(ini->ReadBool("SETUP", "clean tarvo on quit", true));
        }
        Stop();
        TarvoSettings.Quiting = 0;
        ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    }
    SetDeviceLibraryLoader(nullptr);
    CommandLine.dontSaveSetupOnQuitCommandLine = 0;
    TarvoSettings.ForceSaveAudioSettings = 0;
}

TEST_F(MainFormTest, ASetupOfAnOldOrForeignVersionIsRefusedKeptAsideAndTheRestOfTheStateStillLoads) {
    std::vector<std::string> shown;
    UiDialogs::SetResponder([&](const TDialogRequest& r) {
        shown.push_back(r.Text);
        TDialogAnswer a;
        a.Result = mrOk;
        return a;
    });
    Probes.StateSections["TRASH"] = [](TMainForm&) {
        return std::make_unique<TProbeSection>();
    };
    struct Case {
        int32_t SaveVersion;
        bool Foreign, Accepted;
    } cases[] = {{116, false, false}, {117, false, true}, {CurrentSaveVersion, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.SaveVersion);
        shown.clear();
        WriteSetupFile(c.SaveVersion, c.Foreign ? "XX9" : TarvoSettings.ApplicationDisplayShortName,
                       "save setup on quit=0\n");
        gCalls.Take();
        form = BuildStandInProgram();
        EXPECT_EQ(gCalls.Count("load TRASH="), 1u);
        ASSERT_TRUE(test::PumpUntil([] { return TarvoSettings.StartupLoadingDone.load(); }));
        EXPECT_EQ(ExpertPolicy.SaveSetupOnQuit.IsOn(), !c.Accepted);
        const std::string file = SetupPolicy.SetupFileName;
        EXPECT_EQ(shown, c.Accepted ? std::vector<std::string>{}
                                    : std::vector<std::string>{Translate("error_setup_not_compatible") +
                                                               ": " + file});
        const std::string before = test::ReadBytes(file);
        // The quit saves a new setup; a refused one is kept beside it, never overwritten.
        EXPECT_TRUE(form->Quit(false));
        Stop();
        TarvoSettings.Quiting = 0;
        fs::remove(SetupPolicy.SaveTarvoFileName); // the next case starts from the state it writes itself
        const std::string kept = file + ".not-compatible";
        EXPECT_EQ(fs::exists(kept), !c.Accepted);
        EXPECT_TRUE(fs::exists(file));
        if (!c.Accepted) {
            EXPECT_EQ(test::ReadBytes(kept), before);
        }
        fs::remove(kept);
        ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    }
}

TEST_F(MainFormTest, TheFirstWorkspaceHasOneRackAndEveryBlockRunsTheWorkspaces) {
    Start();
    ASSERT_TRUE(test::PumpUntil([] { return TarvoSettings.StartupLoadingDone.load(); }));
    StopClock();
    ASSERT_NE(form->mainWorkspace(), nullptr);
    ASSERT_EQ(form->mainWorkspace()->Racks().size(), 1u);
    // Blocks reach the workspaces with the switch on and off alike (an empty
    // rack is left out of the order until it holds a patch).
    for (int32_t sw : {1, 0}) {
        SCOPED_TRACE(sw);
        form->OnOff.Value = sw;
        const uint64_t listBlocks = form->WorkspaceList->FProcessCounter;
        for (int i = 0; i < 3; ++i) {
            TLockedScope lock(Lockers.MainAudioLock);
            form->Process();
        }
        EXPECT_EQ(form->WorkspaceList->FProcessCounter, listBlocks + 3);
    }
}

TEST_F(MainFormTest, AfterStartUpAPatchOfAnOperatorAndABusIsMadeSavedAndLoadedAndNoFamilyRegistersTwice) {
    size_t numbers = 0;
    for (int run = 0; run < 2; ++run) { // a second start in the same process
        SCOPED_TRACE(run);
        if (run == 1) {
            ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
        }
        Start();
        StopClock();
        const size_t known = TModuleTypeTable::Global().Numbers().size();
        if (run == 0) numbers = known;
        EXPECT_EQ(known, numbers);
        ASSERT_EQ(form->mainWorkspace()->Racks().size(), 1u);
        TuPatch* patch = form->mainWorkspace()->Racks()[0]->AddPatch();
        ASSERT_NE(patch, nullptr);
        TuModule* mult = patch->AddModule(38, 0, 0);
        TuModule* bus = patch->AddModule(ModuleTypeSetBus, 0, 0);
        ASSERT_NE(mult, nullptr);
        ASSERT_NE(bus, nullptr);
        const std::string classes[] = {mult->ClassName(), bus->ClassName()};
        TuMemIniFile ini("");
        patch->SavePatchData(ini, "PATCH");
        TuPatch loaded(nullptr);
        ASSERT_TRUE(loaded.LoadPatchData(ini, "PATCH"));
        ASSERT_EQ(loaded.TabModulesLength(), 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(loaded.findModuleByIndex(i)->ClassName(), classes[i]);
        // The window's patch editor is the real one: it shows the patch.
        form->PatchMainPanel->ShowItem(patch);
        EXPECT_EQ(form->PatchMainPanel->GetCurrentPatch(), patch);
        Stop();
        for (const std::string& line : LogLines(logFile))
            EXPECT_EQ(line.find("registered again"), std::string::npos) << line;
    }
}

// A line posted from another thread runs on the main thread when the form's
// queue is delivered, against the first patch of the first rack.
TEST_F(MainFormTest, PostedInternalCommandsRunOnTheMainThreadAgainstTheWorkspace) {
    Start();
    StopClock();
    ASSERT_FALSE(form->mainWorkspace()->Racks()[0]->Patches.empty());
    TuPatch* patch = form->mainWorkspace()->Racks()[0]->Patches[0];
    std::thread poster([] {
        for (const char* line :
             {"SET_TARGET_PATCH 0 0", "CREATE_MODULE POSTED 38 0 0", "SET_VALUE POSTED 1 4"})
            EXPECT_TRUE(PostInternalMessage(nullptr, line, 987654));
    });
    poster.join();
    ASSERT_TRUE(test::PumpUntil([&] { return patch->TabModulesLength() == 1; }));
    EXPECT_TRUE(test::PumpUntil(
        [&] { return patch->findModuleByIndex(0)->TabFader(1).Control->EVT->GetValue() == 4; }));
    EXPECT_EQ(patch->findModuleByIndex(0)->ModuleUserName(), "POSTED");
    Stop();
    // Once the form is gone nothing takes a posted line.
    EXPECT_FALSE(PostInternalMessage(nullptr, "SET_VAR LATE 1", 987654));
}

// Workspace files as the main form uses them: opens and saves recorded, the
// change flag and the save's success set by the test.
struct TProbeWorkspaceFiles : TuWorkspaceFilesIntf {
    static inline bool Changed = false, SaveOk = true;
    bool OpenName(TuWorkspace_panel&, const std::string& f, bool clear, bool recent, bool, int32_t) override {
        gCalls.Add("open " + fs::path(f).filename().string() + (clear ? " clear" : "") +
                   (recent ? " recent" : ""));
        return true;
    }
    bool HasChanged(TuWorkspace_panel&) override { return Changed; }
    std::vector<std::string> Unsaved(TuWorkspace_panel&) override {
        return Changed ? std::vector<std::string>{"rack stage"} : std::vector<std::string>{};
    }
    bool Save(TuWorkspace_panel& w) override {
        gCalls.Add(w.WorkspaceOrder == 0 ? "save main" : "save additional");
        return SaveOk;
    }
};

// Work waiting in a queue.
struct TQueuedProbe : TuComponent {
    TQueuedProbe() : TuComponent(nullptr) {}
    void CallBack(TuComponent*, intptr_t, intptr_t, intptr_t) override { gCalls.Add("queued work"); }
};

class MainFormWorkspaceTest : public MainFormTest {
  protected:
    void SetUp() override {
        MainFormTest::SetUp();
        Probes.WorkspaceFiles = [](TMainForm&) {
            return std::make_unique<TProbeWorkspaceFiles>();
        };
        Probes.Panels["StartPanel"] = [](TMainForm&) {
            return std::make_unique<TuPanelIntf>();
        };
        UiDialogs::SetResponder([this](const TDialogRequest& r) {
            gCalls.Add("ask " + r.Text);
            TDialogAnswer a;
            a.Result = Answer;
            return a;
        });
    }
    void TearDown() override {
        MainFormTest::TearDown();
        TProbeWorkspaceFiles::Changed = false;
        TProbeWorkspaceFiles::SaveOk = true;
        CommandLine.WorkspaceToLoadAtStartupCommandLine.clear();
        for (TSharedBool32* f : {&KioskPolicy.WorkspaceReadOnly, &KioskPolicy.HideMainOnOff,
                                 &KioskPolicy.HideSaveWorkspace, &ExpertPolicy.CleanTarvoOnQuit})
            *f = 0;
        KioskPolicy.ApplicationName.clear();
        TarvoSettings.forceShiftPressed = false;
    }
    // A file below the bundle, made with its folders.
    std::string Touch(const std::string& ARelative) {
        const std::string f = root + "/" + ARelative;
        fs::create_directories(fs::path(f).parent_path());
        std::ofstream(f) << "[VERSION]\n";
        return f;
    }
    TModalResult Answer = mrNo;
};

TEST_F(MainFormWorkspaceTest, TheFirstViewIsTheDeployedWorkspaceTheCommandLineOneOrTheStartPage) {
    struct Case {
        const char* Name;
        std::vector<std::string> Deployed;
        bool Shift, ReadOnly, HideMainOnOff;
        std::string CommandLine;
        bool Kiosk, StartPage;
        std::vector<std::string> Calls;
        bool SwitchOn;
    } cases[] = {
        // clang-format off
        //  name, deployed, shift, read-only, switch hidden, command line, kiosk, start page, opened, switch on
        {"one deployed", {"Contents/Deploy/show.wkp"}, false, true, false, "", true, false,
         {"open show.wkp clear"}, false},
        {"one in a subfolder, switch hidden", {"Contents/Deploy/a/b/show.wkp"}, false, false, true, "", true,
         false, {"open show.wkp"}, true},
        {"two deployed", {"Contents/Deploy/one.wkp", "Contents/Deploy/sub/two.wkp"}, false, false, false, "",
         true, true, {}, false},
        {"shift held", {"Contents/Deploy/show.wkp"}, true, false, true, "", false, true, {}, false},
        {"command line", {}, false, false, false, "mine.wkp", false, false, {"open mine.wkp recent"}, false},
        {"command line not a workspace", {}, false, false, false, "mine.sh", false, false, {}, false},
        {"command line gone", {}, false, false, false, "gone.wkp", false, false, {}, false},
        {"nothing", {}, false, false, false, "", false, true, {}, false},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const std::string& d : c.Deployed)
            Touch(d);
        if (!c.CommandLine.empty()) {
            CommandLine.WorkspaceToLoadAtStartupCommandLine = root + "/docs/" + c.CommandLine;
            if (c.CommandLine != "gone.wkp") Touch("docs/" + c.CommandLine);
        }
        TarvoSettings.forceShiftPressed = c.Shift;
        KioskPolicy.WorkspaceReadOnly = c.ReadOnly ? LongBoolTrue : 0;
        // The kiosk switches are lines of the setup file.
        WriteSetupFile(CurrentSaveVersion, TarvoSettings.ApplicationDisplayShortName,
                       c.HideMainOnOff ? "hide main on-off=1\n" : "hide main on-off=0\n");
        gCalls.Take();
        form = BuildStandInProgram();
        std::vector<std::string> opens;
        for (const std::string& call : gCalls.Take())
            if (call.rfind("open ", 0) == 0) opens.push_back(call);
        EXPECT_EQ(opens, c.Calls);
        EXPECT_EQ(KioskPolicy.State.IsOn(), c.Kiosk);
        TuPanelIntf* start = form->PanelNamed("StartPanel");
        EXPECT_EQ(start && start->GetVisible(), c.StartPage);
        EXPECT_EQ(form->OnOff.IsOn(), c.SwitchOn);
        // The opened deployment takes the start-page command off the menu.
        ASSERT_NE(form->Command("ShowStartPage"), nullptr);
        EXPECT_EQ(form->Command("ShowStartPage")->GetCanShow(), !(c.Kiosk && !c.StartPage));
        Stop();
        std::error_code ec;
        fs::remove_all(root + "/Contents/Deploy", ec);
        fs::remove_all(root + "/docs", ec);
        CommandLine.WorkspaceToLoadAtStartupCommandLine.clear();
        KioskPolicy.State = 0;
        ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    }
}

TEST_F(MainFormWorkspaceTest, TheStartPageCommandRebuildsThePageOverTheWindowAndHidesTheDesignView) {
    Start();
    ASSERT_TRUE(form->StartPageVisible());
    form->ShowDesignPanel();
    EXPECT_EQ(form->PanelNamed("StartPanel"), nullptr);
    ASSERT_TRUE(form->MenuLeft->GetVisible());
    // The menu shown again leaves the commands that exist for their keys hidden.
    EXPECT_TRUE(form->Command("ShowBrowserBtn")->GetVisible());
    EXPECT_FALSE(form->Command("HideAll")->GetVisible());
    form->CallBack(form.get(), MsgControl, 0xFF7, 0);
    TuPanelIntf* page = form->PanelNamed("StartPanel");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->GetVisible());
    EXPECT_EQ(page->GetWidth(), float(form->Form().ClientWidth()));
    EXPECT_EQ(page->GetHeight(), float(form->Form().ClientHeight()));
    EXPECT_FALSE(form->MenuLeft->GetVisible());
}

TEST_F(MainFormWorkspaceTest, OpeningAWorkspaceWaitsForALoadUnlessForced) {
    Start();
    // The engine pump may run a block meanwhile: only the opening calls count.
    auto opens = [] {
        std::vector<std::string> out;
        for (const std::string& c : gCalls.Take())
            if (c.rfind("open ", 0) == 0) out.push_back(c);
        return out;
    };
    TarvoSettings.LoadingOrSaving = true;
    EXPECT_FALSE(form->OpenWorkSpace(root + "/a.wkp", false, true, false));
    EXPECT_EQ(opens(), std::vector<std::string>{});
    EXPECT_TRUE(form->OpenWorkSpace(root + "/a.wkp", false, true, true));
    EXPECT_EQ(opens(), std::vector<std::string>{"open a.wkp recent"});
    TarvoSettings.LoadingOrSaving = false;
}

// A check that posts itself again with a delay (a device's, the window's)
// goes on after a workspace opens; what the workspace held is dropped.
TEST_F(MainFormWorkspaceTest, AMessageThatRepostsItselfWithADelayOutlivesAWorkspaceOpening) {
    Start();
    TarvoSettings.StartupLoadingDone = true;
    TuWorkspace_panel* ws = form->WorkspaceList ? form->WorkspaceList->mainWorkspace : nullptr;
    ASSERT_NE(ws, nullptr);
    struct TRepeating : TuComponent {
        explicit TRepeating(TuComponent* AOwner) : TuComponent(AOwner) {}
        int calls = 0;
        void Post() {
            MessagesHandler(qtMain)->uPostMessage(this, this, MakeCallBack<&TRepeating::CallBack>(this), 1, 0, 0,
                                                  1);
        }
        void CallBack(TuComponent*, intptr_t, intptr_t, intptr_t) override {
            ++calls;
            Post();
        }
    };
    TRepeating outside(nullptr);
    auto* inside = new TRepeating(ws); // the workspace frees it
    outside.Post();
    inside->Post();
    const auto passes = [](int n) {
        for (int i = 0; i < n; ++i)
            MessagesHandler(qtMain)->ProcessPostedMsg();
    };
    passes(6);
    ASSERT_GT(outside.calls, 0);
    ASSERT_GT(inside->calls, 0);
    const int was = outside.calls, inWas = inside->calls;
    ASSERT_TRUE(form->OpenWorkSpace(root + "/a.wkp", false, true, false));
    passes(6);
    EXPECT_GT(outside.calls, was) << "the check outside the workspace goes on";
    EXPECT_EQ(inside->calls, inWas) << "what the workspace held is dropped";
    MessagesHandler(qtMain)->DeleteAllMessages(&outside);
}

TEST_F(MainFormWorkspaceTest, QuittingWithAChangedWorkspaceAsksFirstAndACancelOrFailedSaveKeepsRunning) {
    struct Case {
        const char* Name;
        bool Changed, Kiosk, Direct;
        TModalResult Answer;
        bool SaveOk, Quits;
        std::vector<std::string> Calls;
        bool QueuedWorkKept = false;
    } cases[] = {
        // clang-format off
        {"yes saves", true, false, false, mrYes, true, true,
         {"ask dlg_save_before_quit ?\nworkspace: rack stage\nadditional workspace: rack stage", "save main", "save additional"}},
        {"no quits unsaved", true, false, false, mrNo, true, true, {"ask dlg_save_before_quit ?\nworkspace: rack stage\nadditional workspace: rack stage"}},
        {"cancel stays", true, false, false, mrCancel, true, false, {"ask dlg_save_before_quit ?\nworkspace: rack stage\nadditional workspace: rack stage"}, true},
        {"failed save stays", true, false, false, mrYes, false, false,
         {"ask dlg_save_before_quit ?\nworkspace: rack stage\nadditional workspace: rack stage", "save main"}},
        {"kiosk asks only to quit", true, true, false, mrNo, true, false,
         {"ask dlg_do_you_want_quit Show ?"}, true},
        {"unchanged asks nothing", false, false, false, mrCancel, true, true, {}},
        {"direct asks nothing", true, false, true, mrCancel, true, true, {}},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Start();
        // The additional workspace holds a rack too: it is saved after the main one.
        form->WorkspaceList->additionalWorkspace->AddRack();
        TProbeWorkspaceFiles::Changed = c.Changed;
        TProbeWorkspaceFiles::SaveOk = c.SaveOk;
        KioskPolicy.State = c.Kiosk ? LongBoolTrue : 0;
        KioskPolicy.HideSaveWorkspace = c.Kiosk ? LongBoolTrue : 0;
        KioskPolicy.ApplicationName = "Show";
        Answer = c.Answer;
        TQueuedProbe probe;
        MessagesHandler(qtMain)->uPostMessage(&probe, &probe, MakeCallBack<&TQueuedProbe::CallBack>(&probe),
                                              MsgControl, 0, 0, 0);
        gCalls.Take();
        EXPECT_EQ(form->Quit(c.Direct), c.Quits);
        if (!c.Quits) {
            form->videAllQueues(true);
            EXPECT_EQ(gCalls.Count("queued work"), c.QueuedWorkKept ? 1u : 0u);
        }
        DeleteAllMessagesOfTarget(&probe);
        EXPECT_EQ(TarvoSettings.Quiting.IsOn(), c.Quits);
        std::vector<std::string> calls;
        for (const std::string& call : gCalls.Take())
            if (call.rfind("ask ", 0) == 0 || call.rfind("save ", 0) == 0) calls.push_back(call);
        EXPECT_EQ(calls, c.Calls);
        TProbeWorkspaceFiles::Changed = false; // no crash question in the clean-up
        Stop();
        TarvoSettings.Quiting = 0;
        KioskPolicy.State = 0;
        ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    }
}

TEST_F(MainFormWorkspaceTest, AQuitFromOutsideAsksNothingAndKeepsAChangedWorkspaceAsARecovery) {
    // Quitting at once, and refused while a file loads (the program then ends
    // through its clean-up): neither asks; both keep the change.
    for (bool loading : {false, true}) {
        SCOPED_TRACE(loading ? "refused while loading" : "quits");
        Start();
        TuWorkspace_panel* ws = form->mainWorkspace();
        ASSERT_NE(ws, nullptr);
        const std::string own = root + "/docs/show.wkp";
        ws->SetFileName(own);
        ws->Racks()[0]->SetCaption("kept rack");
        TProbeWorkspaceFiles::Changed = true;
        Answer = mrYes; // a question asked would save the workspace itself
        std::error_code ec;
        fs::remove_all(TMainForm::RecoveryFolder(), ec);
        gCalls.Take();
        TarvoSettings.LoadingOrSaving = loading;
        EXPECT_EQ(form->QuitFromOutside(), !loading);
        TarvoSettings.LoadingOrSaving = false;
        if (loading) Stop();
        std::vector<std::string> asked;
        for (const std::string& call : gCalls.Take())
            if (call.rfind("ask ", 0) == 0 || call.rfind("save ", 0) == 0) asked.push_back(call);
        EXPECT_EQ(asked, std::vector<std::string>{});
        const std::string recovery = TMainForm::RecoveryFolder() + "/show (recovered).wkp";
        ASSERT_TRUE(fs::exists(recovery));
        std::ifstream in(recovery);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("kept rack"), std::string::npos);
        EXPECT_FALSE(fs::exists(own)) << "the workspace's own file is not written";
        // The next start offers it first among the recent workspaces.
        std::ifstream recent(TarvoSettings.ApplicationPath + "/Contents/Config/Recent/Recent.txt");
        std::string first;
        std::getline(recent, first);
        if (first.rfind("\xEF\xBB\xBF", 0) == 0) first.erase(0, 3);
        EXPECT_EQ(first, recovery);
        if (!loading) {
            // Opened again, it is a new document: no save goes back into the folder.
            gCalls.Take();
            TProbeWorkspaceFiles::Changed = false;
            ws->HasChanged = false;
            ASSERT_TRUE(form->OpenWorkSpace(recovery, false, true, true));
            EXPECT_EQ(gCalls.Take(), std::vector<std::string>{"open show (recovered).wkp clear recent"});
            EXPECT_TRUE(ws->HasChanged) << "a quit asks before it goes";
            TProbeWorkspaceFiles::Changed = false;
            Stop();
        }
        TarvoSettings.Quiting = 0;
        ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    }
}

// Unsaved edits go to the recovery folder after a while; a copy that could not
// be written is tried again, not taken as kept until the next edit.
TEST_F(MainFormWorkspaceTest, AnUnsavedChangeIsKeptAgainAfterACopyThatFailed) {
    Start();
    TuWorkspace_panel* ws = form->mainWorkspace();
    ASSERT_NE(ws, nullptr);
    ws->Racks()[0]->SetCaption("kept rack");
    ++ws->ChangeCount;
    TProbeWorkspaceFiles::Changed = true;
    const std::string folder = TMainForm::RecoveryFolder();
    const std::string recovery = folder + "/untitled (recovered).wkp";
    std::error_code ec;
    fs::remove_all(folder, ec);
    // A file where the folder goes: the copy cannot be written.
    { std::ofstream(folder) << "in the way"; }
    for (int second = 0; second < 40; ++second)
        form->KeepUnsavedChanges();
    EXPECT_FALSE(fs::exists(recovery));
    fs::remove(folder, ec);
    for (int second = 0; second < 20; ++second)
        form->KeepUnsavedChanges();
    ASSERT_TRUE(fs::exists(recovery)) << "kept at the next turn, with no new edit";
    std::ifstream in(recovery);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("kept rack"), std::string::npos);
    TProbeWorkspaceFiles::Changed = false;
    Stop();
}

TEST_F(MainFormWorkspaceTest, EndingWithoutQuittingOffersToSaveAChangedWorkspaceAndTheState) {
    for (TModalResult answer : {mrNo, mrYes}) {
        SCOPED_TRACE(answer);
        Start();
        std::error_code ec;
        fs::remove(SetupPolicy.SaveTarvoFileName, ec);
        TProbeWorkspaceFiles::Changed = true;
        Answer = answer;
        gCalls.Take();
        Stop();
        std::vector<std::string> expected = {"ask dlg_crash_save_before_quit ?"};
        if (answer == mrYes) expected.push_back("save main");
        std::vector<std::string> calls;
        for (const std::string& call : gCalls.Take())
            if (call.rfind("ask ", 0) == 0 || call.rfind("save ", 0) == 0) calls.push_back(call);
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(fs::exists(SetupPolicy.SaveTarvoFileName), answer == mrYes);
        EXPECT_TRUE(
            InOrder(LogLines(logFile), {"TMainForm Destroy", "TMainForm Prepare dlg_crash_save_before_quit",
                                        "TMainForm Start Clean Tarvo", "start CleanTarvo"}));
        ASSERT_TRUE(PreInitialisationTarvoForRoot(root));
    }
}

TEST_F(MainFormWorkspaceTest, CleaningOnQuitEmptiesBothWorkspacesWithoutAddingARack) {
    Start();
    form->WorkspaceList->additionalWorkspace->AddRack();
    ExpertPolicy.CleanTarvoOnQuit = LongBoolTrue;
    EXPECT_TRUE(form->Quit(true));
    EXPECT_TRUE(form->mainWorkspace()->Racks().empty());
    EXPECT_TRUE(form->WorkspaceList->additionalWorkspace->Racks().empty());
    Stop();
    EXPECT_TRUE(
        InOrder(LogLines(logFile),
                {"MainWorkspace.DesignPanel.ClearAll", "MainWorkspace.DesignPanel.ClearAll ok",
                 "AdditionalWorkspace.DesignPanel.ClearAll", "AdditionalWorkspace.DesignPanel.ClearAll ok",
                 "DevicesPanel.ClearAll", "DevicesPanel.ClearAll ok", "terminate application"}));
}

TEST(MainFormPorts, OSCPortTextGivesClampedPortsInOrderAndSkipsWords) {
    struct Case {
        const char* Text;
        std::vector<uint16_t> Ports;
    } cases[] = {
        {"8000;9000,word", {8000, 9000}}, {"70000", {65535}}, {"-5", {0}},
        {" 8000 , 8000 ", {8000, 8000}},  {"", {}},           {"99999999999999999999", {65535}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TMainForm::ParseOSCPorts(c.Text), c.Ports) << c.Text;
}

} // namespace
} // namespace tarvo

namespace tarvo {
namespace {

TEST(UdpPeerFilter, NetworksByLengthOrMaskAndTheDefaultOfLoopbackAndOwnNetworks) {
    auto ip = [](const char* s) {
        uint32_t v = 0;
        EXPECT_TRUE(ParseIPv4(s, v)) << s;
        return v;
    };
    TUdpPeerFilter f;
    std::string error;
    ASSERT_TRUE(f.Parse("10.1.0.0/16; 192.168.5.7 , 172.16.0.0/255.240.0.0", error));
    struct Case {
        const char* Address;
        bool Allowed;
    } cases[] = {{"10.1.200.3", true},   {"10.2.0.1", false},   {"192.168.5.7", true}, {"192.168.5.8", false},
                 {"172.31.255.1", true}, {"172.32.0.1", false}, {"127.0.0.1", false}};
    for (const Case& c : cases)
        EXPECT_EQ(f.Allows(ip(c.Address)), c.Allowed) << c.Address;

    // A bad entry is named; the good ones still count.
    EXPECT_FALSE(f.Parse("10.0.0.0/8, 300.1.1.1, 1.2.3.4/40", error));
    EXPECT_EQ(error, "300.1.1.1, 1.2.3.4/40");
    EXPECT_TRUE(f.Allows(ip("10.9.9.9")));

    f.SetDefault({"192.0.2.2", "198.51.100.7"}, {"255.255.255.0", "255.255.0.0"});
    EXPECT_TRUE(f.Allows(ip("127.0.0.1")));
    EXPECT_TRUE(f.Allows(ip("127.1.2.3")));
    EXPECT_TRUE(f.Allows(ip("192.0.2.200")));
    EXPECT_FALSE(f.Allows(ip("192.0.3.1")));
    EXPECT_TRUE(f.Allows(ip("198.51.3.3")));
    EXPECT_FALSE(f.Allows(ip("8.8.8.8")));
}

// The master synchro lives in the top header, is the program's clock, runs
// in the blocks of the main switch and follows the switch.
TEST_F(MainFormTest, TheMasterSynchroRunsInTheBlocksOfTheMainSwitch) {
    Start();
    StopClock();
    TuSynchroPanel* s = form->MasterSynchro;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(MasterSynchro(), s);
    EXPECT_EQ(s->Parent(), form->TopHeader);
    double now = 1000;
    s->ElapsedMs = [&now] { return now; };
    form->OnOff.Value = 1;
    form->Process(); // the first running block restarts from the beginning
    now += 500;
    form->Process();
    EXPECT_NEAR(s->GetTimeInfo().PpqPos, 1, 1e-9);
    form->MainOff();
    EXPECT_EQ(s->onOff->EVT->GetValue(), 0);
    now += 500;
    form->Process();
    EXPECT_NEAR(s->GetTimeInfo().PpqPos, 1, 1e-9) << "no block of the synchro while the switch is off";
    Stop();
    EXPECT_EQ(MasterSynchro(), nullptr);
}

// Each workspace gets its light rig from the light engine; the form's blocks
// run it while light is on.
TEST_F(MainFormTest, EveryWorkspaceHasALightRigThatTheBlocksRun) {
    const int32_t savedDMX = LightPolicy.LightDMXActive.load(), savedPlots = LightPolicy.LightnbPlots.load();
    LightPolicy.LightDMXActive = -1;
    LightPolicy.LightnbPlots = 2;
    Start();
    StopClock();
    TuWorkspaceList& l = *form->WorkspaceList;
    auto* m = dynamic_cast<TuMasterLightPanel*>(l.mainWorkspace->DMXPanel);
    ASSERT_NE(m, nullptr);
    if (l.additionalWorkspace) {
        EXPECT_NE(dynamic_cast<TuMasterLightPanel*>(l.additionalWorkspace->DMXPanel), nullptr);
    }
    std::vector<std::string> def{"Dim", "d,0,255"};
    TuFixture* f = m->Plot(1).CreateFixtureFromCommaText(JoinCommaText(def, true), 1);
    ASSERT_NE(f, nullptr);
    f->Params()[0]->SetValue(1);
    TuMasterPanel* master = TheMasterPanel();
    ASSERT_TRUE(master && master->LedLightMasterOut);
    master->LedLightMasterOut->FlashEvenNotVisible = LongBoolTrue;
    form->Process();
    EXPECT_EQ(m->Plot(1).ArtNetPacket.Payload[0], 255);
    EXPECT_TRUE(m->Changed);
    EXPECT_TRUE(master->LedLightMasterOut->EstAllume.IsOn()) << "a queued frame flashes the DMX-out LED";
    Stop();
    LightPolicy.LightDMXActive = savedDMX;
    LightPolicy.LightnbPlots = savedPlots;
}

// The fade, feedback and light workers have no period of their own while idle:
// they sleep until whoever gives them work wakes them, and take their working
// period at once when woken.
TEST_F(MainFormTest, IdleWorkersSleepUntilTheirWorkWakesThem) {
    struct TFeedbackRemote : TProbeRemote {
        std::atomic<bool> pending{false};
        std::atomic<int> sends{0};
        bool HasSendsPending() override { return pending; }
        void TrySendMIDIProc() override { ++sends; }
    };
    static TFeedbackRemote* remote = nullptr;
    Probes.RemotePanel = [](TMainForm&) {
        auto r = std::make_unique<TFeedbackRemote>();
        remote = r.get();
        return r;
    };
    const int32_t savedDMX = LightPolicy.LightDMXActive.load();
    LightPolicy.LightDMXActive = 0;
    Start();
    ASSERT_NE(remote, nullptr);
    constexpr uint32_t asleep = TuRealTimeThread::UntilWoken;
    auto period = [](const std::unique_ptr<TuRealTimeThread>& t) { return t->TimeOut.load(); };
    ASSERT_TRUE(test::PumpUntil([&] {
        return period(form->FadeThreader) == asleep && period(form->RemoteUpdateThreader) == asleep &&
               period(form->DMXUpdateThread) == asleep;
    }));

    remote->pending = true;
    form->WakeRemoteUpdate();
    ASSERT_TRUE(test::PumpUntil([&] { return remote->sends.load() > 0; }));
    EXPECT_EQ(period(form->RemoteUpdateThreader), std::max<uint32_t>(1, TarvoSettings.RefreshSpeedMsInt));
    remote->pending = false;
    ASSERT_TRUE(test::PumpUntil([&] { return period(form->RemoteUpdateThreader) == asleep; }));

    LightPolicy.LightDMXActive = -1;
    form->ActivateLight();
    ASSERT_TRUE(test::PumpUntil([&] { return period(form->DMXUpdateThread) != asleep; }));
    // Awake, it waits at most a frame: to the next frame's due time, less the
    // millisecond it sleeps to the nanosecond.
    EXPECT_LE(period(form->DMXUpdateThread), uint32_t(form->ArtNetDMXManager->LightFramePeriodMs()));
    LightPolicy.LightDMXActive = 0;
    form->ActivateLight();
    ASSERT_TRUE(test::PumpUntil([&] { return period(form->DMXUpdateThread) == asleep; }));
    Stop();
    remote = nullptr;
    LightPolicy.LightDMXActive = savedDMX;
}

} // namespace
} // namespace tarvo
