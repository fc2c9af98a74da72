// The master section run in the real main window, headless: where it sits,
// what it does to the device outputs around each block (silence, the master
// volume as a ramp), its level meters (peak hold, clip hold, decay), panic at
// the next block, the solo indicator, its saved state, its MIDI port lists.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/mainform/fMain.h"
#include "controls/panels/uShowSwitch.h"
#include "controls/visual/uTracePanel.h"
#include "app/mainform/pgMasterSection.h"
#include "app/mainform/uMainFramePanels.h"
#include "app/panels/uDevicesPanel.h"
#include "app/panels/uMasterPanel.h"
#include "app/uModuleFamilies.h"
#include "app/uProgram.h"
#include "app/uStartupServices.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "controls/values/uPresetFades.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uTrace.h"
#include "core/model/uAudioDriverLayout.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/model/uMix.h"
#include "core/startup/uInitTarvo.h"
#include "engine/devices/uDeviceModule.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/devices/uEngineBlockStep.h"
#include "engine/patch/uPatch.h"
#include "engine/devices/uNoAudioClock.h"
#include "engine/structure/uAudioDeviceChannels.h"
#include "engine/structure/uMIDIPortModules.h"
#include "engine/structure/uRackStripItem.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiDialogs.h"
#include "tests/core/setup_file.h"

namespace tarvo {
namespace {

class MasterSectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureHeadlessApplication();
        ASSERT_TRUE(folder.Make());
        SetProgramParameters({"tarvo"});
        UiDialogs::SetResponder([](const TDialogRequest&) { return TDialogAnswer{}; });
        InstallStartupServices();
        ASSERT_TRUE(PreInitialisationTarvoForRoot(folder.Root));
        setup = std::make_unique<test::TTestSetup>(folder.Root);
        // The window opens on its design view, not on the start page.
        form = BuildProgram([](TMainFormPanelFactories& f) { f.Panels.erase("StartPanel"); });
        test::ServeMainWindow();
        // The blocks run here, one at a time.
        form->ModeNoAudioThreader.reset();
        KioskPolicy.ModeNoAudio = 0;
        // The master section alone reaches the outputs: the default output
        // devices would add their silence to them too.
        if (TuDevices_Panel* d = TheDevicesPanel()) d->ClearAll(true);
        M = TheMasterPanel();
        ASSERT_NE(M, nullptr);
        TarvoSettings.CptRefreshMax = 1; // every block is a refresh tick
        TarvoSettings.CptRefresh = 0;
        TarvoSettings.TickCountMs = 10000;
        UseChannels(2, 2);
    }

    void TearDown() override {
        form.reset();
        FinalisationTarvo();
        CloseLogFile();
        setup.reset();
        TarvoSettings.Quiting = 0;
        TarvoSettings.StartupLoadingDone = false;
        TarvoSettings.ReadyToPlay = false;
        TarvoSettings.AudioNumOfInputs = 0;
        TarvoSettings.AudioNumOfOutputs = 0;
        KioskPolicy.ModeNoAudio = 0;
        MainFormPanelFactories() = {};
        UiDialogs::SetResponder(nullptr);
        SetStartupServices({});
        folder.Remove();
    }

    // The audio device opened AIns inputs and AOuts outputs.
    void UseChannels(int32_t AIns, int32_t AOuts) {
        TarvoSettings.AudioNumOfInputs = AIns;
        TarvoSettings.AudioNumOfOutputs = AOuts;
        M->ChangeDisplayAudioFromAudioDevice();
    }

    static TEVT& Out(int32_t AChannel) { return *AudioDeviceChannels()->outputsAudio[size_t(AChannel)]->EVT; }

    static void Fill(TEVT& E, float V) {
        E.setLen(TarvoSettings.BLOC);
        for (int32_t i = 0; i < E.Flen; ++i)
            E.Pvalue[i] = V;
    }

    // One block as the audio callback runs it, the patches writing AOut0 to
    // output channel 1 (AOut2 to channel 3, which the device does not use).
    void Block(float AOut0, float AOut2 = 0.7f, double AMs = 10) {
        TarvoSettings.TickCountMs = TarvoSettings.TickCountMs + AMs;
        TLockedScope lock(Lockers.MainAudioLock);
        TuEngineBlockStep* step = EngineBlockStep();
        ASSERT_NE(step, nullptr);
        Fill(Out(2), AOut2);
        step->ClearAudioOut();
        EXPECT_FLOAT_EQ(Out(0).Pvalue[0], 1e-10f) << "the used outputs start silent";
        EXPECT_FLOAT_EQ(Out(2).Pvalue[0], AOut2) << "an output the device does not use is left alone";
        form->Process();
        Fill(Out(0), AOut0);
        step->ProcessAudioOut();
    }

    void SetVolume(float ADB) {
        M->MasterVolume->SetValue(ADB, false);
        test::ServeMainWindow();
    }

    test::TAppFolder folder;
    std::unique_ptr<test::TTestSetup> setup;
    std::unique_ptr<TMainForm> form;
    TuMasterPanel* M = nullptr;
};

TEST_F(MasterSectionTest, SitsInTheTopHeaderBeforeTheSynchroAndShowsTheChannelsTheDeviceUses) {
    ASSERT_EQ(M->Owner(), form->TopHeader);
    ASSERT_EQ(form->MasterSynchro->Owner(), form->TopHeader);
    auto index = [](const TuComponent* AOwner, const TuComponent* C) {
        for (int32_t i = 0; i < AOwner->ComponentCount(); ++i)
            if (AOwner->Components(i) == C) return i;
        return -1;
    };
    EXPECT_LT(index(form->TopHeader, M), index(form->TopHeader, form->MasterSynchro));
    // Two inputs and two outputs in use: their meters show; the others are
    // not even made.
    EXPECT_EQ(M->ActiveInputsCount, 2);
    EXPECT_EQ(M->ActiveOutputsCount, 2);
    auto shows = [](const TuVuMeter* m) { return m && m->GetCanShow(); };
    for (int32_t c = 0; c < 4; ++c) {
        EXPECT_EQ(shows(M->outputsAudio[size_t(c)]), c < 2) << c;
        EXPECT_EQ(shows(M->inputsAudio[size_t(c)]), c < 2) << c;
    }
    int32_t meters = 0;
    for (int32_t i = 0; i < M->ComponentCount(); ++i)
        meters += dynamic_cast<TuVuMeter*>(M->Components(i)) != nullptr;
    EXPECT_EQ(meters, 4);
    EXPECT_EQ(M->AudioOutCaptionsCommaText, "audio out 1,audio out 2");
    EXPECT_EQ(M->AudioOutVisible, (std::vector<float>{1, 1}));
    // A device that opens another count is followed from its next block.
    TarvoSettings.AudioNumOfOutputs = 3;
    {
        TLockedScope lock(Lockers.MainAudioLock);
        Fill(Out(2), 0.7f);
        EngineBlockStep()->ClearAudioOut();
        EXPECT_FLOAT_EQ(Out(2).Pvalue[0], 1e-10f) << "the third output is used from this block";
        // Its meter comes with the next main-thread pass; the meters measure
        // without it until then.
        EngineBlockStep()->ProcessAudioOut();
        EXPECT_EQ(M->outputsAudio[2], nullptr);
    }
    test::ServeMainWindow();
    EXPECT_EQ(M->ActiveOutputsCount, 3);
    ASSERT_TRUE(shows(M->outputsAudio[2]));
    // The new meter takes its place after the second output's, before the LEDs.
    EXPECT_EQ(index(M, M->outputsAudio[2]) - 1, index(M, M->outputsAudio[1]));
    EXPECT_GT(M->outputsAudio[2]->GetAbsoluteRect().Left, M->outputsAudio[1]->GetAbsoluteRect().Left);
    EXPECT_LT(M->outputsAudio[2]->GetAbsoluteRect().Right, M->LedNetworkIn->GetAbsoluteRect().Left);
    UseChannels(2, 0);
    EXPECT_EQ(M->AudioOutCaptionsCommaText, "");
    EXPECT_TRUE(M->AudioOutVisible.empty());
}

TEST_F(MasterSectionTest, RebuiltChannelsArePublishedAsOneDriverLayout) {
    UseChannels(3, 2);
    TAudioDriverLayout l;
    uint32_t generation = 0;
    ASSERT_TRUE(TryReadAudioDriverLayout(l, generation));
    EXPECT_EQ(l.Inputs, 3);
    EXPECT_EQ(l.Outputs, 2);
    EXPECT_EQ(l.InputNames, M->AudioInCaptionsCommaText);
    EXPECT_EQ(l.OutputNames, "audio out 1,audio out 2");
    EXPECT_EQ(l.InputActive, (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(l.OutputActive, M->AudioOutVisible);
    UseChannels(0, 0);
    ASSERT_TRUE(TryReadAudioDriverLayout(l, generation));
    EXPECT_EQ(l.Inputs, 0);
    EXPECT_TRUE(l.InputNames.empty());
    EXPECT_TRUE(l.OutputActive.empty());
    ClearAudioDriverLayout();
}

TEST_F(MasterSectionTest, TheMasterVolumeReachesTheOutputsAsARampNeverAStep) {
    Block(0.5f);
    // -6 dB from the start.
    EXPECT_NEAR(Out(0).Pvalue[0], 0.5f * DBToGain(-6), 1e-6);
    EXPECT_NEAR(Out(1).Pvalue[0], 1e-10f * DBToGain(-6), 1e-12) << "a silent output stays silent";

    SetVolume(0);
    EXPECT_FLOAT_EQ(M->MasterGain(), 1.0f);
    Block(0.5f);
    ASSERT_EQ(M->CurrCoeff.Flen, TarvoSettings.BLOC) << "a per-sample ramp while the gain moves";
    EXPECT_FLOAT_EQ(M->CurrCoeff.Pvalue[0], DBToGain(-6));
    for (int32_t i = 1; i < M->CurrCoeff.Flen; ++i)
        ASSERT_GE(M->CurrCoeff.Pvalue[i], M->CurrCoeff.Pvalue[i - 1]);
    EXPECT_NEAR(Out(0).Pvalue[1], 0.5f * M->CurrCoeff.Pvalue[1], 1e-6);
    for (int i = 0; i < 20; ++i)
        Block(0.5f);
    EXPECT_EQ(M->CurrCoeff.Flen, 1) << "one value once the target is reached";
    EXPECT_FLOAT_EQ(Out(0).Pvalue[5], 0.5f);

    // -84 dB and below silences the outputs.
    SetVolume(-90);
    for (int i = 0; i < 200; ++i)
        Block(0.5f);
    EXPECT_FLOAT_EQ(M->MasterGain(), 0.0f);
    EXPECT_LE(std::fabs(Out(0).Pvalue[3]), 1e-9f);
}

TEST_F(MasterSectionTest, LevelMetersHoldPeaksAndClipsTwoSecondsThenDecay) {
    SetVolume(0);
    // Shown, the meters measure as they paint; hidden with the meters module
    // reading them, they measure in place without painting.
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "shown");
        M->AlwaysUpdateVumeters = hidden;
        M->SetVisible(!hidden);
        for (int i = 0; i < 60; ++i)
            Block(0.01f);
        // The third output's meter made, then no longer in use.
        UseChannels(2, 3);
        UseChannels(2, 2);
        TuVuMeter* m = M->outputsAudio[0];
        TuVuMeter* idle = M->outputsAudio[2];
        ASSERT_NE(idle, nullptr);
        Block(1.5f); // above full scale
        EXPECT_TRUE(m->Clipping);
        EXPECT_NEAR(m->lastPeak, 1.5f, 1e-4);
        EXPECT_NEAR(m->DisplayValue, GainToDB(1.5f), 1e-3);
        EXPECT_EQ(idle->peak, 0) << "a channel the device does not use is not measured";
        // 1.9 s of quiet blocks: clip and peak held.
        for (int i = 0; i < 19; ++i)
            Block(0.01f, 0.7f, 100);
        EXPECT_TRUE(m->Clipping);
        EXPECT_NEAR(m->lastPeak, 1.5f, 1e-4);
        EXPECT_LT(m->DisplayValue, GainToDB(1.5f) - 1) << "the level itself falls";
        // Past 2 s: the clip goes and the held peak decays by 8 % a tick.
        Block(0.01f, 0.7f, 200);
        EXPECT_FALSE(m->Clipping);
        const float held = m->lastPeak;
        EXPECT_LT(held, 1.5f);
        Block(0.01f);
        EXPECT_NEAR(m->lastPeak, held * VuDecay, 1e-5);
        // The bar of a -6 dB level: ((-6 + 84) / 96)².
        for (int i = 0; i < 200; ++i)
            Block(DBToGain(-6));
        EXPECT_NEAR(m->FFaderPosition, VuPositionOfDB(-6), 1e-3);
    }
    M->AlwaysUpdateVumeters = false;
    M->SetVisible(true);
}

TEST_F(MasterSectionTest, PanicReachesTheEngineAtTheNextBlockOnly) {
    form->OnOff.Value = 1;
    TarvoSettings.NeedAllNotesOff = 0;
    M->ShowMore(true);
    ASSERT_TRUE(M->panic->GetCanShow());
    {
        // Pressed while a block is running: nothing happens inside that block.
        TLockedScope lock(Lockers.MainAudioLock);
        M->panic->SetValue(1, false);
        EXPECT_FALSE(TarvoSettings.NeedAllNotesOff.IsOn());
    }
    {
        TLockedScope lock(Lockers.MainAudioLock);
        form->Process();
        EXPECT_TRUE(TarvoSettings.NeedAllNotesOff.IsOn()) << "all notes off in the next block";
        form->Process();
        EXPECT_FALSE(TarvoSettings.NeedAllNotesOff.IsOn()) << "one block only";
    }
    form->OnOff.Value = 0;
}

// The "fade" button ends the running fades at their end values at once.
TEST_F(MasterSectionTest, TheFadeButtonEndsTheRunningFadesAtTheirEndValues) {
    M->ShowMore(true);
    ASSERT_TRUE(M->CancelFade->GetCanShow());
    TuFader* volume = M->MasterVolume;
    volume->SetValue(-6, false);
    volume->SetValuePresetFade(-30, 60000, 0, LongBoolTrue);
    ProcessPresetFades();
    ASSERT_TRUE(PresetFadesRunning());
    ASSERT_GT(volume->EVT->GetValue(), -29) << "a minute to go";
    M->CallBack(M->CancelFade, MsgControl, idMasterCancelFade, 0);
    ProcessPresetFades();
    EXPECT_FLOAT_EQ(volume->EVT->GetValue(), -30);
    EXPECT_FALSE(PresetFadesRunning());
    EXPECT_FALSE(CancelRequested) << "taken by the fades";
}

TEST_F(MasterSectionTest, TheSoloSwitchShowsAnySoloAndSwitchesEveryOneOff) {
    TObject a, b;
    ASSERT_TRUE(SoloListAdd(&a));
    SoloListAdd(&b);
    // The solo light follows the list at the next slow refresh.
    TarvoSettings.SlowCptMax = 1;
    TarvoSettings.SlowCpt = 0;
    TarvoSettings.CpuUsage = 42;
    Block(0.1f);
    test::ServeMainWindow();
    EXPECT_TRUE(M->Solo->IsOn());
    EXPECT_FLOAT_EQ(M->cpuUsage->EVT->GetValue(), 42) << "the CPU display follows too";
    TarvoSettings.CpuUsage = 0;
    M->CallBack(M->Solo, MsgControl, idMasterSolo, 0);
    EXPECT_EQ(SoloListCount(), 0);
    EXPECT_FALSE(M->Solo->IsOn());
}

TEST_F(MasterSectionTest, TheVolumeIsSavedWithTheStateAndASetupValueOverridesIt) {
    SetVolume(-12);
    TuMemIniFile ini(folder.Root + "/state.ini");
    M->SaveData(ini, "MASTER");
    SetVolume(0);
    M->LoadData(ini, "MASTER");
    EXPECT_FLOAT_EQ(M->MasterVolume->EVT->GetValue(), -12);
    EXPECT_FLOAT_EQ(M->MasterGain(), DBToGain(-12));
    setup->Set({{"master volume", "-3"}});
    M->LoadData(ini, "MASTER");
    EXPECT_FLOAT_EQ(M->MasterVolume->EVT->GetValue(), -3);
    EXPECT_FLOAT_EQ(M->MasterGain(), DBToGain(-3));
}

// A MIDI device module as the master section reads it: its port switches.
class TFakeMIDIDevice : public TuDeviceModule {
  public:
    int32_t ModuleType() const override { return DeviceKindMIDI; }
    std::string ShortFname() const override { return "midi"; }
    std::string PortCaption(int32_t) const override { return {}; }
    bool ControlValue(const std::string&, float&) const override { return false; }
    std::vector<TDeviceControl> Controls() const override { return Ports; }
    std::vector<TDeviceControl> Ports;
};

TEST_F(MasterSectionTest, MIDIPortsGetCaptionsAndTheModulesFindTheActiveOutputs) {
    TFakeMIDIDevice dev;
    auto port = [](const char* AName, const char* ASaved, float AValue, bool AShown = true) {
        TDeviceControl c;
        c.Caption = AName;
        c.SavedName = ASaved;
        c.ParamType = 9;
        c.InModulePanel = AShown;
        c.Value = AValue;
        return c;
    };
    dev.Ports = {port("reset devices", "", 0),          port("MIDI lan", "In MIDI lan", 0),
                 port("Keys/1", "In Keys/1", 1),        port("", "In ", 1),
                 port("Pads", "In Pads", 1, false),     port("Synth", "Out Synth", 1),
                 port("Drum, kit", "Out Drum, kit", 1), port("Off", "Out Off", 0)};
    NetworkPolicy.SHAREActive = 0;
    M->MIDIDeviceModule = &dev;
    M->ChangeDisplayMIDI();
    EXPECT_EQ(M->MIDIInIdxOffset, 1);
    EXPECT_EQ(M->MIDIOutIdxOffset, 5);
    EXPECT_EQ(M->captionsInMIDI[1], "IN KEYS 1");
    EXPECT_EQ(M->captionsInMIDI[2], "IN") << "an empty caption shows as IN";
    EXPECT_EQ(M->captionsInMIDI[4], "not connected") << "no input port past the run";
    EXPECT_TRUE(M->inputsMIDI[1]->GetCanShow());
    EXPECT_FALSE(M->inputsMIDI[0]->GetCanShow()) << "switched off";
    EXPECT_FALSE(M->inputsMIDI[3]->GetCanShow()) << "hidden in the device's panel";
    EXPECT_EQ(M->MIDIInPortsCommaText, "IN MIDI LAN,IN KEYS 1,IN PADS");
    EXPECT_EQ(M->MIDIInPortsCount, 3);
    EXPECT_EQ(M->ActiveOutputsMIDIListID, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(M->GetMIDIOutputDevicesList(), "OUT SYNTH,\"OUT DRUM, KIT\"");
    EXPECT_FALSE(NetworkPolicy.SHAREActive.IsOn()) << "a device setting never opens the network";

    const struct {
        const char* Caption;
        int32_t In, Out, ByName;
    } rows[] = {
        {"MIDI from Tarvo", 64, -1, -1}, {"in keys 1", 1, -1, -1},
        {"OUT SYNTH", -1, 0, 0},         {"synth", -1, -1, 0},
        {"out synth", -1, -1, 0},        {"off", -1, -1, -1}, // inactive
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Caption);
        EXPECT_EQ(M->CaptionToDeviceMIDIInNum(r.Caption), r.In);
        EXPECT_EQ(M->CaptionToDeviceMIDIOutNum(r.Caption), r.Out);
        EXPECT_EQ(M->GetMIDIOutputIDByCaption(r.Caption), r.ByName);
    }
    // The MIDI output modules reach the list through their hooks.
    ASSERT_NE(MIDIPortServices().OutputIDByCaption, nullptr);
    EXPECT_EQ(MIDIPortServices().OutputIDByCaption("Drum, kit"), 1);
    M->MIDIDeviceModule = nullptr;
    M->UseSetupMIDIDevice = false;
}

TEST_F(MasterSectionTest, AnOffscreenScreenshotShowsTheLevelsOfTheUsedOutputs) {
    SetVolume(0);
    for (int i = 0; i < 5; ++i)
        Block(DBToGain(-1));
    test::ServeMainWindow();
    const TForm& F = form->Form();
    TUiBitmap shot(F.ClientWidth(), F.ClientHeight());
    form->Form().PaintTo(shot);
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) shot.SaveToFile(keep);
    const TRectF header = form->TopHeader->GetAbsoluteRect();
    auto inHeader = [&](const TuControlBase* C) {
        const TRectF r = C->GetAbsoluteRect();
        return C->GetVisible() && r.Width() > 0 && r.Top >= header.Top && r.Bottom <= header.Bottom + 1;
    };
    EXPECT_TRUE(inHeader(M->MasterVolume));
    EXPECT_TRUE(inHeader(M->outputsAudio[0]));
    EXPECT_TRUE(!M->outputsAudio[2] || !M->outputsAudio[2]->GetVisible());
    // The meter of a loud output is lit over most of its height, the one of a
    // silent output hardly at all.
    auto lit = [&](const TuControlBase* C) {
        const TRectF r = C->GetAbsoluteRect();
        int n = 0, all = 0;
        for (int y = int(r.Top); y < int(r.Bottom); ++y)
            for (int x = int(r.Left); x < int(r.Right); ++x) {
                const TAlphaColor c = shot.Pixel(x, y);
                ++all;
                if (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) > 3 * 0x60) ++n;
            }
        return all ? double(n) / all : 0.0;
    };
    EXPECT_GT(lit(M->outputsAudio[0]), lit(M->outputsAudio[1]) + 0.2);
}

// "Master Settings" takes the section's and the window's own controls as its
// terminals, in their order, leaving out what a kiosk switch removes; deleting
// it leaves them in place.
TEST_F(MasterSectionTest, MasterSettingsBorrowsTheSectionAndTheWindowCommands) {
    RegisterModuleFamilies();
    TuPatch patch(nullptr);
    auto terminals = [&] {
        auto* m = patch.AddModule(ModuleTypeMasterSettings, 0, 0);
        EXPECT_NE(dynamic_cast<TpgTarvo_Master_Settings*>(m), nullptr);
        std::vector<const TTabFaderElmt*> v;
        for (int32_t i = 0; m && i < m->LengthTabFaders; ++i)
            v.push_back(&m->TabFader(i));
        return std::make_pair(m, v);
    };
    auto [m, t] = terminals();
    ASSERT_GE(t.size(), 20u);
    EXPECT_EQ(t[0]->Control, M->MasterVolume);
    EXPECT_TRUE(t[0]->TerminalIn && t[0]->TerminalOut);
    // The main switch's stand-in comes second: a value on it switches the
    // main audio, and it follows the main switch.
    ASSERT_NE(form->OnOffSwitch, nullptr);
    EXPECT_EQ(t[1]->Control, form->OnOffSwitch);
    EXPECT_TRUE(t[1]->TerminalIn && t[1]->TerminalOut);
    if (M->wkpSelector) {
        EXPECT_EQ(t[2]->Control, M->wkpSelector);
    }
    form->OnOff.Value = 1;
    form->OnOffSwitch->SetValueNoCallBack(1);
    form->OnOffSwitch->SetValue(0, true);
    form->ProcessMessagesQueues(true); // the switch's report comes through the main queue
    EXPECT_FALSE(form->OnOff.IsOn());
    form->OnOff.Value = 1;
    form->MessagesTimerTimer();
    EXPECT_TRUE(form->OnOffSwitch->IsOn());
    form->MainOff();
    auto at = [&](const std::vector<const TTabFaderElmt*>& V, const TuFader* C) {
        for (size_t i = 0; i < V.size(); ++i)
            if (V[i]->Control == C) return int(i);
        return -1;
    };
    const int cpu = at(t, M->cpuUsage);
    ASSERT_GE(cpu, 0);
    EXPECT_TRUE(!t[size_t(cpu)]->TerminalIn && t[size_t(cpu)]->TerminalOut);
    EXPECT_EQ(t[size_t(cpu)]->Location, OriginalLocation);
    EXPECT_EQ(M->MasterVolume->FModuleParent, nullptr) << "a borrowed control gets no module parent";
    const int grid = at(t, form->Command("ShowGridNew"));
    const int browser = at(t, form->Command("ShowBrowserBtn"));
    ASSERT_GE(grid, 0);
    EXPECT_EQ(browser, grid + 1);
    EXPECT_TRUE(M->LedNetworkIn->FlashEvenNotVisible);
    // The tool box's menu switch is borrowed too, and the trace panel's after it.
    EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const TTabFaderElmt* e) {
        return e->Control && e->Control->GetSnapshotName() == "TARVO_SHOWSWITCH_TOOLBOX";
    }));
    ASSERT_NE(form->TracePanel->ShowSwitch, nullptr);
    const int toolbox = [&] {
        for (size_t i = 0; i < t.size(); ++i)
            if (t[i]->Control && t[i]->Control->GetSnapshotName() == "TARVO_SHOWSWITCH_TOOLBOX") return int(i);
        return -1;
    }();
    ASSERT_GE(toolbox, 0);
    ASSERT_LT(size_t(toolbox + 1), t.size());
    EXPECT_EQ(t[size_t(toolbox + 1)]->Control, static_cast<TuFader*>(form->TracePanel->ShowSwitch));
    // The direct-to-disk recorder's switch follows the playlist's, unless recording is switched off.
    auto named = [](const std::vector<const TTabFaderElmt*>& V, const char* AName) {
        for (size_t i = 0; i < V.size(); ++i)
            if (V[i]->Control && V[i]->Control->GetSnapshotName() == AName) return int(i);
        return -1;
    };
    const int playlist = named(t, "TARVO_SHOWSWITCH_PLAYLIST");
    ASSERT_GE(playlist, 0);
    EXPECT_EQ(named(t, "TARVO_SHOWSWITCH_DIRECTTODISK"), playlist + 1);
    KioskPolicy.ModeNoRecordAudio = -1;
    auto [m3, t3] = terminals();
    KioskPolicy.ModeNoRecordAudio = 0;
    EXPECT_EQ(named(t3, "TARVO_SHOWSWITCH_DIRECTTODISK"), -1);
    patch.delModule(m3);

    KioskPolicy.ModeNoGrid = -1;
    auto [m2, t2] = terminals();
    KioskPolicy.ModeNoGrid = 0;
    EXPECT_EQ(at(t2, form->Command("ShowGridNew")), -1);
    EXPECT_EQ(at(t2, form->Command("ShowBrowserBtn")), grid);

    patch.delModule(m);
    patch.delModule(m2);
    patch.flushToDelete();
    EXPECT_TRUE(IsLive(M->MasterVolume));
    EXPECT_TRUE(IsLive(form->Command("ShowGridNew")));
}

// "Master Vu-Meters" gives one element per meter the device uses, in dB, as
// the bar's position or as the peak, while the section is hidden too.
TEST_F(MasterSectionTest, MasterVuMetersGiveOneElementPerMeterInUse) {
    RegisterModuleFamilies();
    UseChannels(3, 2);
    TuPatch patch(nullptr);
    auto* m = dynamic_cast<TpgTarvo_Master_Vu_Meters*>(patch.AddModule(ModuleTypeMasterVuMeters, 0, 0));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(M->AlwaysUpdateVumeters);
    M->SetVisible(false);
    for (int i = 0; i < 30; ++i)
        Block(0.5f);
    const TuVuMeter* first = M->outputsAudio[size_t(M->ActiveOutputsAudioList[0])];
    for (const auto& [scale, expected] : std::vector<std::pair<int32_t, float>>{
             {0, first->DisplayValue}, {1, first->FFaderPosition}, {2, first->peak}}) {
        m->scaleLB->setItemIndex(scale);
        m->Process();
        EXPECT_EQ(m->VuMetersIn->EVT->Flen, 3);
        ASSERT_EQ(m->VumetersOut->EVT->Flen, 2);
        EXPECT_FLOAT_EQ(m->VumetersOut->EVT->Pvalue[0], expected) << scale;
    }
    EXPECT_GT(first->peak, 0.1f);
    M->SetVisible(true);
}

} // namespace
} // namespace tarvo
