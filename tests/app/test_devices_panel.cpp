// The devices panel in the real main window, headless: default devices made,
// saved as device files and restored (a changed file wins), device sets, a
// hostile caption that stays in the device folder, caption look-ups and
// cleaning, default MIDI devices, MIDI clock tempo, OSC filters, and an
// offscreen picture of the two columns.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "RackContainerTestSupport.h"
#include "app/mainform/fMain.h"
#include "app/panels/uDevicesPanel.h"
#include "engine/devices/TuSetup_Panel.h"
#include "app/panels/uMasterPanel.h"
#include "controls/panels/uShowSwitch.h"
#include "core/base/uEngineFormat.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "core/base/uPolicies.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/devices/uNoAudioClock.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uRackStripItem.h"
#include "engine/structure/uWorkspace.h"
#include "platform/ui/uUiBitmap.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

class DevicesPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::BeginMainFormTest(folder);
        if (HasFatalFailure()) return;
        test::AnswerMessagesWith(Answer);
        form = std::make_unique<TMainForm>();
        test::ServeMainWindow();
        // The blocks run here, one at a time.
        form->ModeNoAudioThreader.reset();
        panel = TheDevicesPanel();
        ASSERT_NE(panel, nullptr);
        panel->ClearAll(true);
        Folder = TuDevices_Panel::DefaultDevicesFolder();
    }

    void TearDown() override {
        form.reset();
        TarvoSettings.LoadingOrSaving = false;
        test::EndMainFormTest(folder);
    }

    std::vector<std::string> Captions() const {
        std::vector<std::string> r;
        for (TuPatch* p : panel->Patches)
            r.push_back(p->GetCaption());
        return r;
    }

    test::TAppFolder folder;
    std::unique_ptr<TMainForm> form;
    TuDevices_Panel* panel = nullptr;
    std::string Folder;
    bool Answer = true;
};

TEST_F(DevicesPanelTest, DefaultDevicesAreMadeSavedAsFilesAndRestored) {
    panel->CreateDefaultAudioDevices();
    const std::vector<std::string> all = {"input 1",         "input 2",        "Stereo In",
                                          "Stereo Out",      "Surround 4 Out", "Surround 8 Out",
                                          "Surround 16 Out", "Pre-listen Out"};
    EXPECT_EQ(Captions(), all);
    for (const std::string& c : all)
        EXPECT_TRUE(fs::exists(Folder + "/" + c + ".device")) << c;
    // An 8-channel output: the device module and 8 inputs wired to its terminals 0 to 7, off at first.
    TuPatch* s8 = panel->GetPatchByCaption("Surround 8 Out", {ptAudioOutDevice});
    ASSERT_NE(s8, nullptr);
    EXPECT_EQ(s8->TabModulesLength(), 9);
    for (int32_t k = 1; k <= 8; ++k)
        EXPECT_TRUE(s8->ConnexionExists(k, 0, 0, k - 1)) << k;
    EXPECT_FALSE(s8->GetEnabled());
    TuPatch* stereo = panel->GetPatchByCaption("Stereo Out", {ptAudioOutDevice});
    ASSERT_NE(stereo, nullptr);
    EXPECT_TRUE(stereo->GetEnabled());
    EXPECT_EQ(stereo->TabModulesLength(), 3);
    EXPECT_EQ(panel->GetPatchByCaption("Stereo In", {ptAudioInDevice})->TabModulesLength(), 3);

    // The panel data: an empty device is left out and leaves no gap.
    panel->AddPatch(ptDataInDevice)->SetCaption("empty one");
    TuMemIniFile ini("");
    panel->SaveData(ini, "DEFAULT DEVICES");
    EXPECT_EQ(ini.ReadInteger("DEFAULT DEVICES", "CNT", 0), int64_t(all.size()));
    EXPECT_EQ(ini.ReadInteger("DEFAULT DEVICES", "VERSION", 0), 124);
    EXPECT_TRUE(ini.SectionExists("DEFAULT DEVICESE1-"));
    stereo->deviceID = 7;
    panel->LoadData(ini, "DEFAULT DEVICES");
    EXPECT_EQ(Captions(), all) << "the saved devices, then the defaults find them by caption";
    EXPECT_EQ(panel->GetPatchByCaption("Surround 8 Out", {ptAudioOutDevice})->TabModulesLength(), 9);
    EXPECT_EQ(panel->SaveVersion, 124);
}

// Rack strips find their devices by caption: a new rack plays through the
// first audio output, a saved item waits for its device under its caption
// and binds when the device comes, and binds again when it is made anew.
TEST_F(DevicesPanelTest, RackStripsBindTheirDevicesByCaption) {
    panel->AlwaysCreateSurroundDevice = 0;
    panel->CreateDefaultAudioDevices();
    TuWorkspace_panel* ws = form->mainWorkspace();
    ws->ClearAll(true, false);
    auto items = [](TuRack* R) {
        std::vector<std::string> r;
        if (auto* s = dynamic_cast<TuRackInOutPanel*>(R->FirstOut()))
            for (TuItemDeviceRackInOut* it : s->Devices)
                r.push_back(it->GetCaption() + (it->SrcPatch() ? "" : " (unbound)"));
        return r;
    };
    TuRack* rack = ws->AddEmptyRack();
    EXPECT_EQ(items(rack), (std::vector<std::string>{"Stereo Out"}));
    auto* out = dynamic_cast<TuRackInOutPanel*>(rack->FirstOut());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->BusCount(), 2);
    out->AddDeviceOutByName("surround 8");
    EXPECT_EQ(items(rack).size(), 1u) << "no such device yet";

    // Saved with a surround output that this computer does not have yet.
    panel->AlwaysCreateSurroundDevice = -1;
    panel->CreateDefaultAudioDevices();
    out->AddDeviceOutByName("Surround 8 Out");
    EXPECT_EQ(items(rack), (std::vector<std::string>{"Stereo Out", "Surround 8 Out"}));
    EXPECT_EQ(out->BusCount(), 8);
    const std::string file = folder.Root + "/bound.wkp";
    ASSERT_TRUE(ws->SaveName(file, false, false));
    panel->RemovePatch(panel->GetPatchByCaption("Surround 8 Out", {ptAudioOutDevice}), true);
    ws->ClearAll(true, false);
    ASSERT_TRUE(form->WorkspaceFiles->OpenName(*ws, file, false, false, true, -1));
    ASSERT_EQ(ws->Racks().size(), 1u);
    rack = ws->Racks()[0];
    EXPECT_EQ(items(rack), (std::vector<std::string>{"Stereo Out", "Surround 8 Out (unbound)"}));
    // The device comes: the waiting item takes it.
    panel->CreateDefaultAudioDevices();
    EXPECT_EQ(items(rack), (std::vector<std::string>{"Stereo Out", "Surround 8 Out"}));
    // Removed, the item keeps the caption and takes the device made anew.
    panel->RemovePatch(panel->GetPatchByCaption("Surround 8 Out", {ptAudioOutDevice}), true);
    EXPECT_EQ(items(rack), (std::vector<std::string>{"Stereo Out", "Surround 8 Out (unbound)"}));
    panel->CreateDefaultAudioDevices();
    EXPECT_EQ(items(rack), (std::vector<std::string>{"Stereo Out", "Surround 8 Out"}));
    // No devices: a new rack has none.
    KioskPolicy.ModeNoDevice = -1;
    TuRack* bare = ws->AddEmptyRack();
    KioskPolicy.ModeNoDevice = 0;
    EXPECT_TRUE(items(bare).empty());
}

TEST_F(DevicesPanelTest, AChangedDeviceFileWinsOverTheBuiltInContent) {
    // The user's "Stereo Out" holds one more input module.
    TuPatch* own = panel->CreateDefaultPatch(ptAudioOutDevice, "Stereo Out", 2, 0);
    own->AddModule(ModuleTypeAudioIn, 100, 400);
    fs::create_directories(Folder);
    ASSERT_TRUE(own->SavePatch(Folder + "/Stereo Out.device"));
    delete own;
    panel->AlwaysCreateSurroundDevice = 0;
    panel->CreateDefaultAudioDevices();
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"input 1", "input 2", "Stereo In", "Stereo Out", "Pre-listen Out"}));
    EXPECT_EQ(panel->GetPatchByCaption("Stereo Out", {ptAudioOutDevice})->TabModulesLength(), 4);
    // Without either setting only the pre-listen output is made.
    panel->ClearAll(true);
    panel->AlwaysCreateDefaultDevice = 0;
    panel->CreateDefaultAudioDevices();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Pre-listen Out"}));
}

TEST_F(DevicesPanelTest, DeviceSetsAndDeviceFilesReplaceAndAddDevices) {
    panel->AddNewDevice(0);
    panel->AddNewDevice(1);
    panel->AddNewDevice(2);
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"AUDIO in device 0", "AUDIO out device 1", "MIDI in device 2"}));
    EXPECT_EQ(panel->AddNewDevice(10), nullptr);
    const std::string set = folder.Root + "/show.deviceset";
    ASSERT_TRUE(panel->SaveName(set));
    panel->ClearAll(true);
    panel->AlwaysCreateDefaultDevice = 0;
    panel->AlwaysCreateSurroundDevice = 0;
    ASSERT_TRUE(panel->OpenName(set));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"AUDIO in device 0", "AUDIO out device 1",
                                                    "MIDI in device 2", "Pre-listen Out"}));
    EXPECT_FALSE(TarvoSettings.LoadingOrSaving.IsOn()) << "the loading flag is cleared";

    // A dropped device file adds one device, named after what it stands for.
    TuPatch* one = panel->CreateDefaultPatch(ptAudioOutDevice, "Desk Out", 4, 0);
    const std::string file = folder.Root + "/desk.device";
    ASSERT_TRUE(one->SavePatch(file));
    delete one;
    EXPECT_TRUE(panel->DropFile(file));
    EXPECT_EQ(Captions().back(), "Desk Out");
    EXPECT_EQ(panel->Patches.back()->TabModulesLength(), 5);
    EXPECT_FALSE(panel->DropFile(folder.Root + "/other.wav"));
    // A dropped set asks first; declined, nothing changes.
    Answer = false;
    EXPECT_TRUE(panel->DropFile(set));
    EXPECT_EQ(Captions().back(), "Desk Out");
}

TEST_F(DevicesPanelTest, AHostileCaptionStaysInTheDeviceFolder) {
    const std::string outside = fs::path(Folder).parent_path().string() + "/victim.device";
    fs::create_directories(Folder);
    std::ofstream(outside) << "keep";
    // A device set whose device is captioned to climb out of the folder.
    TuMemIniFile ini("");
    TuPatch* p = panel->CreateDefaultPatch(ptAudioOutDevice, "x", 2, 0);
    p->SetCaption("../victim");
    p->SaveData(ini, "DEE1-");
    delete p;
    ini.WriteInteger("DE", "CNT", 1);
    panel->AlwaysCreateDefaultDevice = 0;
    panel->AlwaysCreateSurroundDevice = 0;
    panel->LoadData(ini, "DE");
    ASSERT_GE(panel->Patches.size(), 1u);
    TuPatch* hostile = panel->Patches.front();
    panel->SaveAllAsSeparateFiles();
    const std::string inside = TuDevices_Panel::DeviceFileOf(hostile->GetCaption());
    EXPECT_EQ(fs::path(inside).parent_path(), fs::path(Folder));
    EXPECT_TRUE(fs::exists(inside));
    panel->RemovePatch(hostile, true);
    EXPECT_FALSE(fs::exists(inside));
    std::ifstream in(outside);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep") << "neither written nor deleted";
    for (const char* c : {"../../etc/passwd", "..", "a/../../b", "\\..\\x"}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(fs::path(TuDevices_Panel::DeviceFileOf(c)).parent_path(), fs::path(Folder));
    }
}

TEST_F(DevicesPanelTest, CaptionLookUpsAndCleaning) {
    panel->AddPatch(ptAudioInDevice)->SetCaption("input 10");
    panel->AddPatch(ptAudioInDevice)->SetCaption("input 1");
    panel->AddPatch(ptAudioOutDevice)->SetCaption("out");
    EXPECT_EQ(panel->GetPatchByCaption("input 1", {ptAudioInDevice}), panel->Patches[0]) << "containment";
    EXPECT_EQ(panel->GetPatchByCaption("OUT", {ptAudioInDevice}), nullptr) << "another kind";
    EXPECT_EQ(panel->GetPatchOrderOrder("Input 1"), 1) << "equality";
    EXPECT_EQ(panel->GetPatchOrderOrder("none"), -1);
    panel->Patches[1]->deviceID = 3;
    EXPECT_EQ(panel->GetPatchByID(3, ptAudioInDevice), panel->Patches[1]);
    EXPECT_EQ(panel->GetFirstPatch(ptAudioOutDevice), panel->Patches[2]);

    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"IN Korg", "Korg"},
        {"OUT Korg", "Korg"},
        {"Korg INPUT 1 input", "Korg  1"},
        {"Korg Input 1", "Korg Input 1"},
        {"OUTPUT Desk", "Desk"},
        {"  plain ", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanDeviceCaption(c.In), c.Out) << c.In;
}

TEST_F(DevicesPanelTest, DefaultMIDIDevicesFollowThePortList) {
    panel->Host.MIDIInNames = [] { return std::vector<std::string>{"Keys", "Pads", "Spare"}; };
    panel->Host.MIDIInActive = [](int32_t i) { return i == 1; };
    panel->Host.MIDIOutNames = [] { return std::vector<std::string>{"Lights"}; };
    panel->Host.MIDIOutActive = [](int32_t) { return false; };
    panel->CreateDefaultMIDIDevices();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Keys", "Pads", "Lights"}))
        << "the first entry even when off, an inactive later one not";
    EXPECT_EQ(panel->Patches[1]->deviceID, 1);
    EXPECT_EQ(panel->Patches[2]->PatchType(), ptMIDIOutDevice);
    EXPECT_EQ(TarvoSettings.MIDIinDriverCount.load(), 3);
    // A known device only gets the new id.
    panel->Host.MIDIInNames = [] { return std::vector<std::string>{"Pads"}; };
    panel->CreateDefaultMIDIDevices();
    EXPECT_EQ(panel->Patches.size(), 3u);
    EXPECT_EQ(panel->Patches[1]->deviceID, 0);
    EXPECT_EQ(panel->AddNewDeviceMIDIFromTarvo()->deviceID, 64);
    EXPECT_EQ(panel->AddNewDeviceMIDIFromTarvo(), panel->Patches.back()) << "made once";
}

TEST_F(DevicesPanelTest, RemoteFeedbackGoesToTheActiveMIDIOutputDevices) {
    TuList<TMidiOutDevice> outs;
    TuList<TMidiOutDevice>* saved = std::exchange(TarvoSettings.MIDIRemoteOutDevicesList, &outs);
    auto ids = [&] {
        std::vector<int32_t> r;
        for (int32_t i = 0; i < outs.Count(); ++i)
            r.push_back(outs[i].ID);
        return r;
    };
    panel->Host.MIDIInNames = [] { return std::vector<std::string>{}; };
    panel->Host.MIDIOutNames = [] { return std::vector<std::string>{"Faders", "Lights", "Spare"}; };
    panel->Host.MIDIOutActive = [](int32_t i) { return i < 2; };
    panel->CreateDefaultMIDIDevices();
    EXPECT_EQ(ids(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(outs[0].deviceName, panel->Patches[0]->OriginalDeviceCaptionCleaned.empty()
                                      ? panel->Patches[0]->GetCaption()
                                      : panel->Patches[0]->OriginalDeviceCaptionCleaned);
    EXPECT_FALSE(panel->HasMotorizedDevice());
    panel->Patches[0]->MotorizedDevice = true;
    EXPECT_TRUE(panel->HasMotorizedDevice());

    // "MIDI feedback to all devices": every output, device or not.
    TarvoSettings.MIDIFeedbackToAll = 1;
    panel->CallBack(panel, MsgControl, CallBackMIDIFeedbackToAll, 0);
    EXPECT_EQ(ids(), (std::vector<int32_t>{0, 1, 2}));
    TarvoSettings.MIDIFeedbackToAll = 0;
    panel->RemovePatch(panel->Patches[1], true);
    EXPECT_EQ(ids(), (std::vector<int32_t>{0}));
    TarvoSettings.MIDIRemoteOutDevicesList = saved;
}

TEST_F(DevicesPanelTest, MIDIClockSetsTheTempoAndNoSpanGivesNone) {
    std::vector<int32_t> tempi;
    std::vector<double> positions;
    panel->Host.SetTempo = [&](int32_t t) { tempi.push_back(t); };
    panel->Host.ResyncPos = [&](double p) { positions.push_back(p); };
    float bar = 4;
    panel->Host.BarLength = [&] { return bar; };
    auto msg = [&](uint8_t AMsg, double ATime, uint8_t D1 = 0, uint8_t D2 = 0) {
        TGlobalMIDIEvtDataElement e;
        e.midi = {1, AMsg, D1, D2};
        e.Time = ATime;
        panel->ProcessTimeClockIn(e);
    };
    auto clocks = [&](double AStep) {
        for (int i = 0; i < 48; ++i)
            msg(0xF8, 1000 + i * AStep);
    };
    clocks(10);
    EXPECT_EQ(tempi, std::vector<int32_t>{250});
    clocks(0);
    EXPECT_EQ(tempi.size(), 1u) << "equal time stamps give no tempo";
    msg(0xF2, 0, 5, 0);
    EXPECT_EQ(panel->ClockCountReceive, 30);
    EXPECT_EQ(positions, std::vector<double>{1.25});
    for (int i = 0; i < 18; ++i)
        msg(0xF8, 2000 + i * 10);
    EXPECT_EQ(tempi.size(), 1u) << "no measurement across a song position";
    msg(0xF2, 0, 0, 1);
    EXPECT_EQ(panel->ClockCountReceive, 0);
    EXPECT_EQ(positions.back(), 0.0);
    bar = 0;
    msg(0xF2, 0, 5, 0);
    EXPECT_EQ(positions.size(), 2u) << "a bar of no length gives no position";
    int starts = 0, stops = 0;
    panel->Host.Start = [&] { ++starts; };
    panel->Host.Stop = [&] { ++stops; };
    msg(0xFA, 0);
    msg(0xFC, 0);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(panel->ClockCountReceive, 0);
}

// The master synchro's switch sends one start or stop to each MIDI output
// device with "send midi clock" and a port, in the block after it changed,
// and nothing while a document loads.
TEST_F(DevicesPanelTest, TheSynchroSwitchSendsStartAndStopToMIDIOutputs) {
    std::vector<std::pair<int32_t, TMIDI>> sent;
    panel->Host.MIDISend = [&](int32_t ADevice, TMIDI AMessage) { sent.push_back({ADevice, AMessage}); };
    bool on = false;
    panel->Host.SynchroOn = [&] { return on; };
    TuPatch* clocked = panel->AddPatch(ptMIDIOutDevice);
    TuPatch* silent = panel->AddPatch(ptMIDIOutDevice);
    TuPatch* portless = panel->AddPatch(ptMIDIOutDevice);
    ASSERT_TRUE(clocked && silent && portless);
    clocked->deviceID = 3;
    clocked->SendTimeClock = true;
    silent->deviceID = 4;
    portless->deviceID = -1;
    portless->SendTimeClock = true;
    auto block = [&] { CallLocked(Lockers.MainAudioLock, panel, [&] { panel->ProcessOut(); }); };
    // The first block takes the switch as it is (the window's synchro may have been on).
    block();
    sent.clear();
    block();
    EXPECT_TRUE(sent.empty()) << "no change, nothing sent";
    on = true;
    block();
    block();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 3);
    EXPECT_EQ(sent[0].second.Msg, 0xFA);
    EXPECT_EQ(sent[0].second.Channel, 1);
    on = false;
    block();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].second.Msg, 0xFC);
    TarvoSettings.LoadingOrSaving = true;
    on = true;
    block();
    TarvoSettings.LoadingOrSaving = false;
    EXPECT_EQ(sent.size(), 2u) << "nothing while a document loads";
}

TEST_F(DevicesPanelTest, PreListenAudioWrittenInOneBlockIsSilentInTheNextAndIdlePortsFollowTheBlockSize) {
    panel->CreateDefaultAudioDevices();
    TuPatch* pre = panel->GetPatchByCaption("Pre-listen Out", {ptAudioOutDevice});
    ASSERT_NE(pre, nullptr);
    pre->SetEnabled(true);
    ASSERT_GE(pre->PortCount(pkAudioInPort), 2);
    const TEVT& left = *pre->Port(pkAudioInPort, 1)->NodePortEVT();
    const TEVT& right = *pre->Port(pkAudioInPort, 2)->NodePortEVT();
    const int32_t block = EVTBlockSize();
    TEVT l(nullptr, block), r(nullptr, block);
    for (int32_t i = 0; i < block; ++i) {
        l.Pvalue[i] = 0.25f;
        r.Pvalue[i] = -0.5f;
    }
    // Twice: the second write comes after blocks that had nothing to clear.
    for (int32_t round = 0; round < 2; ++round) {
        panel->ProcessIn();
        panel->AddAudioToDefaultOut(l, r);
        EXPECT_FLOAT_EQ(left.Pvalue[block - 1], 0.25f) << round;
        EXPECT_FLOAT_EQ(right.Pvalue[0], -0.5f) << round;
        for (int32_t idle = 0; idle < 2; ++idle) {
            panel->ProcessIn();
            EXPECT_TRUE(left.isSilence()) << round << " " << idle;
            EXPECT_TRUE(right.isSilence()) << round << " " << idle;
        }
    }
    // Ports no one writes still take a new block size.
    const int32_t was = EngineFormatValues.BLOC;
    EngineFormatValues.BLOC = was * 2;
    panel->ProcessIn();
    EngineFormatValues.BLOC = was;
    EXPECT_EQ(left.Flen, was * 2);
    EXPECT_EQ(right.Flen, was * 2);
    panel->ProcessIn();
    EXPECT_EQ(left.Flen, was);
}

TEST_F(DevicesPanelTest, OSCInputDevicesRunOnlyForAllowedSources) {
    TuPatch* any = panel->AddPatch(ptOSCINDevice);
    TuPatch* one = panel->AddPatch(ptOSCINDevice);
    one->IPfilterString = "192.168.1.5";
    TuPatch* port = panel->AddPatch(ptOSCINDevice);
    port->portFilter = 9000;
    TTarvoOscMessage m;
    m.senderIP = "10.0.0.2";
    m.localPort = 8000;
    auto runs = [&](TuPatch* p) { return p->FProcessCounter.load(); };
    panel->ProcessOSC(m);
    EXPECT_EQ(runs(any), 0u) << "nothing before an OSC device ran in a block";
    panel->ProcessIn();
    const uint64_t a = runs(any), o = runs(one), q = runs(port);
    panel->ProcessOSC(m);
    EXPECT_EQ(runs(any), a + 1);
    EXPECT_EQ(runs(one), o) << "another source";
    EXPECT_EQ(runs(port), q) << "another port";
    m.senderIP = "192.168.1.5";
    m.localPort = 9000;
    panel->ProcessOSC(m);
    EXPECT_EQ(runs(one), o + 1);
    EXPECT_EQ(runs(port), q + 1);
}

TEST_F(DevicesPanelTest, TheMainWindowOpensThePanelAndAnOffscreenPictureShowsBothColumns) {
    ASSERT_NE(panel->ShowSwitch, nullptr);
    EXPECT_EQ(panel->ShowSwitch->Owner(), TheMasterPanel()) << "opened from the master section";
    EXPECT_FALSE(form->DevicesPanel->GetVisible());
    form->CallBack(nullptr, MsgControl, 0xFF19, 0);
    EXPECT_TRUE(form->DevicesPanel->GetVisible()) << "the tool bar's devices command";
    panel->AddNewDevice(0);
    panel->AddNewDevice(3);
    panel->AddNewDevice(1);
    panel->SetFloatingWindow(false);
    panel->SetCanShow(true);
    panel->SetVisible(true);
    panel->SetBoundsFast(0, 0, 400, 300);
    panel->doReorganize(true);
    test::ServeMainWindow();
    const TForm& F = form->Form();
    TUiBitmap shot(F.ClientWidth(), F.ClientHeight());
    form->Form().PaintTo(shot);
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) shot.SaveToFile(keep);
    auto share = [&](const TuControlBase* C, TAlphaColor AColor) {
        const TRectF r = C->GetAbsoluteRect();
        const double area = double(r.Right - r.Left) * double(r.Bottom - r.Top);
        return area > 0 ? test::Near(shot, r, AColor, 0) / area : 0.0;
    };
    auto item = [](TuDevicesContainerPanel* C, int32_t I) {
        std::vector<TuDeviceItemPanel*> r;
        for (int32_t i = 0; i < C->ComponentCount(); ++i)
            if (auto* it = dynamic_cast<TuDeviceItemPanel*>(C->Components(i))) r.push_back(it);
        return size_t(I) < r.size() ? r[size_t(I)] : nullptr;
    };
    TuDeviceItemPanel* in = item(panel->InputsContainer, 0);
    TuDeviceItemPanel* out0 = item(panel->OutputsContainer, 0);
    TuDeviceItemPanel* out1 = item(panel->OutputsContainer, 1);
    ASSERT_TRUE(in && out0 && out1);
    EXPECT_EQ(out0->GetCaption(), "AUDIO out device 2") << "ordered by kind";
    EXPECT_EQ(out1->GetCaption(), "MIDI out device 1");
    EXPECT_GT(share(in, Palette(clAudioFlow)), 0.3);
    EXPECT_GT(share(out0, Palette(clAudioFlow)), 0.3);
    EXPECT_GT(share(out1, Palette(clMIDIFlow)), 0.3);
    EXPECT_LT(in->GetAbsoluteRect().Right, out0->GetAbsoluteRect().Left + 1) << "inputs left of outputs";
}

} // namespace
} // namespace tarvo
