// The remote panel: learning MIDI, SysEx, keys and OSC and playing them (with
// DMX) into faders, switches, buttons and list boxes; soft take-over; remote
// changes that wait for the beat of a running synchro; MIDI and OSC feedback;
// a learn whose control goes; the rows that open and delete assignments; and
// list edits while MIDI, OSC and feedback run on their own threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "RackContainerTestSupport.h"
#include "app/form/uForm.h"
#include "app/mainform/fMain.h"
#include "app/panels/uMasterPanel.h"
#include "app/remote/panRemote.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "controls/standard/uButton.h"
#include "controls/base/uDMXLearn.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uControlVisuals.h"
#include "core/base/uPolicies.h"
#include "core/model/uGlobals.h"
#include "core/model/uRingQueue.h"
#include "core/model/uSetEngineFormat.h"
#include "core/model/uSharedRecords.h"
#include "core/services/uIDList.h"
#include "engine/devices/uMIDIDeviceIO.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "engine/synchro/uQuantize.h"

namespace tarvo {
namespace {

constexpr uint8_t NoteOff = 128, NoteOn = 144, CC = 176, Program = 192, Aftertouch = 208, Bend = 224;

struct TPresses {
    std::atomic<int> Count{0};
    void On(TuComponent*, intptr_t, intptr_t, intptr_t) { ++Count; }
};

class RemotePanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureHeadlessApplication();
        // Bound controls and posted refreshes find controls by their id.
        FormerRegistry = GetGlobalIDList();
        SetGlobalIDList(&Registry);
        InstallControlVisuals();
        Main = new TuForm();
        Main->Form().SetClientSize(700, 700);
        Panel = new TuRemotePanel(Main->backPanel, 0, 0, 450, 500);
        SetTheRemotePanel(Panel);
        InstallRemoteServices(Panel);
        Panel->Services.EngineTimeMs = [this] { return Now; };
        TarvoSettings.MIDIMemorizeDeviceNameInlearn = 0;
    }
    void TearDown() override {
        StandardControlServices().TransportRunning = nullptr;
        SynchroServices() = TSynchroServices{};
        ClearQuantizeQueue();
        delete Main; // the panel and the controls with it
        SetTheRemotePanel(nullptr);
        RemoveControlVisuals();
        SetGlobalIDList(FormerRegistry);
        TarvoSettings.MIDIMemorizeDeviceNameInlearn = 0;
        TarvoSettings.MIDIRemoteOutDevicesList = nullptr;
    }

  public:
    TuFader* Fader(float AMin = 0, float AMax = 1, bool AInteger = false) {
        auto* f = TuFader::CreateFloatSlider(Main->backPanel, "level", 0, 0, "", "%.2f");
        f->SetMinMax(AMin, AMax);
        f->IsInteger = ToLongBool(AInteger);
        f->SetValue(AMin, false);
        return f;
    }
    TuSwitch* Switch() { return TuSwitch::CreateSwitch(Main->backPanel, "on", 0, 0); }
    TuButton* Button(TPresses& APresses) {
        auto* b = TuButton::CreateButton(Main->backPanel, "go", 0, 0, false);
        b->CallBackID = 7;
        b->DirectCallBackProc = MakeCallBack<&TPresses::On>(&APresses);
        return b;
    }
    TuListBox* List4() { return TuListBox::CreateListBox(Main->backPanel, "pick", 0, 0, 100, 60, "a,b,c,d"); }

  protected:
    // The control learns the message (and takes the mode), as its menu's "start MIDI learn" does.
    void LearnMIDI(TuControlBase* C, TMIDI M, int32_t AMode = 0) {
        Panel->ArmMIDIlearn(C);
        Panel->TryMIDILearn(M, "keys");
        C->EditRemoteLine().MIDILearnMode = AMode;
    }
    void Midi(uint8_t AMsg, uint8_t D1, uint8_t D2, uint8_t ACh = 1) {
        Panel->TryMIDILearn(TMIDI{ACh, AMsg, D1, D2}, "keys");
    }
    void Key(const std::string& AText, bool AUp = false) {
        TarvoSettings.KeyShortCut = uint16_t(AText[0]);
        TarvoSettings.KeyShortCutText = AText;
        TarvoSettings.KeyShortCutChar = AText;
        TarvoSettings.KeyUp = AUp;
        if (!AUp) TarvoSettings.CurrentKeyString.Assign(AText);
        Panel->TryKeyLearn();
    }
    static TTarvoOscMessage Osc(const std::string& AAddress, std::vector<float> AArgs) {
        TTarvoOscMessage m;
        m.address = AAddress;
        m.hasTypeTags = true;
        for (float v : AArgs) {
            m.tags += 'f';
            m.values.push_back(v);
            m.args.push_back(TOscArg{'f', {v}, {}});
        }
        return m;
    }
    static float V(const TuParameter* C) { return C->EVT->GetValue(); }

    TuIDList Registry;
    TuIDList* FormerRegistry = nullptr;
    TuForm* Main = nullptr;
    TuRemotePanel* Panel = nullptr;
    double Now = 10000;
};

// ---- MIDI learn and play ----

TEST_F(RemotePanelTest, LearnedMidiMovesEachKindOfControl) {
    struct TStep {
        TMIDI M;
        float Expected;
    };
    struct TRow {
        const char* What;
        std::function<TuParameter*(RemotePanelTest&)> Make;
        TMIDI Learn;
        int32_t Mode;
        bool Inverse;
        std::vector<TStep> Play;
    } rows[] = {
        {"switch on note on, off on its note off",
         [](RemotePanelTest& t) { return t.Switch(); },
         {1, NoteOn, 60, 100},
         0,
         false,
         {{{1, NoteOn, 60, 100}, 1},
          {{1, NoteOff, 60, 0}, 0},
          {{1, NoteOn, 61, 100}, 0},
          {{2, NoteOn, 60, 9}, 0}}},
        {"toggle switch flips on each note on and ignores note off",
         [](RemotePanelTest& t) { return t.Switch(); },
         {1, NoteOn, 60, 100},
         2,
         false,
         {{{1, NoteOn, 60, 100}, 1}, {{1, NoteOff, 60, 64}, 1}, {{1, NoteOn, 60, 100}, 0}}},
        {"fader follows a control change",
         [](RemotePanelTest& t) { return t.Fader(); },
         {3, CC, 7, 10},
         0,
         false,
         {{{3, CC, 7, 127}, 1}, {{3, CC, 7, 0}, 0}, {{3, CC, 8, 127}, 0}}},
        {"integer fader steps in relative mode",
         [](RemotePanelTest& t) { return t.Fader(0, 10, true); },
         {1, CC, 20, 1},
         1,
         false,
         {{{1, CC, 20, 1}, 1}, {{1, CC, 20, 1}, 2}, {{1, CC, 20, 127}, 1}}},
        {"pitch bend is 14 bits",
         [](RemotePanelTest& t) { return t.Fader(); },
         {1, Bend, 0, 64},
         0,
         false,
         {{{1, Bend, 0, 127}, 1}, {{1, Bend, 0, 0}, 0}}},
        {"inverted pitch bend",
         [](RemotePanelTest& t) { return t.Fader(); },
         {1, Bend, 0, 64},
         0,
         true,
         {{{1, Bend, 0, 0}, 1}, {{1, Bend, 0, 127}, 0}}},
        {"program change takes every program number as its value",
         [](RemotePanelTest& t) { return t.Fader(0, 127, true); },
         {1, Program, 5, 0},
         0,
         false,
         {{{1, Program, 42, 0}, 42}, {{1, Program, 127, 0}, 127}}},
        {"channel aftertouch",
         [](RemotePanelTest& t) { return t.Fader(0, 127, true); },
         {1, Aftertouch, 0, 0},
         0,
         false,
         {{{1, Aftertouch, 127, 0}, 127}}},
        {"list box of four items",
         [](RemotePanelTest& t) { return t.List4(); },
         {1, CC, 1, 0},
         0,
         false,
         {{{1, CC, 1, 127}, 3}, {{1, CC, 1, 0}, 0}, {{1, CC, 1, 70}, 2}}},
        {"list box steps in relative mode, wrapping",
         [](RemotePanelTest& t) { return t.List4(); },
         {1, CC, 1, 0},
         1,
         false,
         {{{1, CC, 1, 1}, 3}, {{1, CC, 1, 65}, 0}, {{1, CC, 1, 127}, 1}}},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.What);
        TuParameter* c = r.Make(*this);
        LearnMIDI(c, r.Learn, r.Mode);
        c->EditRemoteLine().inverse = ToLongBool(r.Inverse);
        EXPECT_EQ(c->RemoteLine().MIDICtrl, r.Learn.Msg);
        EXPECT_EQ(c->RemoteLine().MIDIChan, r.Learn.Channel);
        EXPECT_EQ(Panel->indexOf(c, trtMidi), Panel->Count(trtMidi) - 1);
        for (const TStep& s : r.Play) {
            Panel->TryMIDILearn(s.M, "keys");
            EXPECT_FLOAT_EQ(V(c), s.Expected)
                << int(s.M.Msg) << " " << int(s.M.Data1) << " " << int(s.M.Data2);
        }
        c->Free();
    }
    EXPECT_EQ(Panel->Count(trtMidi), 0);
}

TEST_F(RemotePanelTest, ButtonsFireOnlyOnWhatTheirModeTakes) {
    TPresses p;
    TuButton* b = Button(p);
    LearnMIDI(b, {1, CC, 64, 127}, 0);
    Midi(CC, 64, 127);
    Midi(CC, 64, 0); // a release does not fire in absolute mode
    EXPECT_EQ(p.Count, 1);
    b->EditRemoteLine().MIDILearnMode = 1;
    Midi(CC, 64, 0);
    EXPECT_EQ(p.Count, 2);
}

TEST_F(RemotePanelTest, LearnKeepsItsOwnRules) {
    TuFader* f = Fader();
    TuSwitch* k = Switch();
    Panel->ArmMIDIlearn(f);
    Panel->ArmKeyLearn(k);
    Midi(248, 0, 0); // a clock byte neither learns nor moves
    EXPECT_EQ(Panel->CurrentMIDIToLearn(), f);
    Key("\x1b"); // Escape leaves key learn armed
    EXPECT_EQ(Panel->CurrentKeyToLearn(), k);
    // So does a modifier pressed alone: it waits for the key it is held with.
    for (uint16_t modifier : {16, 17, 18, 91}) {
        TarvoSettings.KeyShortCut = modifier;
        TarvoSettings.KeyShortCutText = "Ctrl+";
        TarvoSettings.KeyShortCutChar = "";
        Panel->TryKeyLearn();
        EXPECT_EQ(Panel->CurrentKeyToLearn(), k) << modifier;
    }
    f->EditRemoteLine().MIDIDeviceName = "old";
    Midi(Program, 99, 0);
    EXPECT_EQ(f->RemoteLine().MIDICtrlNum, 0);        // a program change stores number 0
    EXPECT_EQ(f->RemoteLine().MIDIDeviceName, "old"); // not memorized: kept
    EXPECT_EQ(Panel->CurrentKeyToLearn(), nullptr); // a completed learn ends the others
    EXPECT_EQ(Panel->indexOf(k, trtKey), -1);
    Panel->ArmMIDIlearn(f);
    Panel->TrySysExLearn("F0 7E 01 F7", "keys");
    EXPECT_EQ(f->RemoteLine().MIDISysEx, "F0 7E 01 F7");
    EXPECT_EQ(f->RemoteLine().MIDIDeviceName, ""); // a SysEx learn empties it
    Panel->AddRemote(f, trtMidi);
    Panel->AddRemote(f, trtOsc);
    EXPECT_EQ(Panel->Count(trtMidi), 1);
    Panel->Remove(f, trtOsc);
    EXPECT_EQ(Panel->indexOf(f, trtMidi), 0);
}

TEST_F(RemotePanelTest, MemorizedDeviceNameFiltersTheDevice) {
    TarvoSettings.MIDIMemorizeDeviceNameInlearn = -1;
    TuFader* f = Fader();
    LearnMIDI(f, {1, CC, 7, 0});
    EXPECT_EQ(f->RemoteLine().MIDIDeviceName, "keys");
    Panel->TryMIDILearn({1, CC, 7, 127}, "pads");
    EXPECT_FLOAT_EQ(V(f), 0);
    Panel->TryMIDILearn({1, CC, 7, 127}, "keys");
    EXPECT_FLOAT_EQ(V(f), 1);
}

// ---- SysEx, keys, OSC, DMX ----

TEST_F(RemotePanelTest, SysExKeysOscAndDmxReachTheirControls) {
    TPresses p;
    TuButton* b = Button(p);
    Panel->ArmMIDIlearn(b);
    Panel->TrySysExLearn("F0 01 F7", "keys");
    Panel->TrySysExLearn("F0 02 F7", "keys");
    Panel->TrySysExLearn("F0 01 F7", "keys");
    EXPECT_EQ(p.Count, 1);

    // A key pair raises with its first key and lowers with its second.
    TuFader* f = Fader(0, 10, true);
    f->EditRemoteLine().keyString = "q-w";
    Panel->AddRemote(f, trtKey);
    Key("q");
    Key("q");
    Key("w");
    EXPECT_FLOAT_EQ(V(f), 1);
    // A learned key toggles a switch; its release does nothing in toggle mode.
    TuSwitch* s = Switch();
    Panel->ArmKeyLearn(s);
    Key("z");
    EXPECT_EQ(s->RemoteLine().keyString, "z");
    Key("z");
    Key("z", true);
    EXPECT_TRUE(s->IsOn());
    Key("z");
    EXPECT_FALSE(s->IsOn());

    // OSC: the learned address takes the argument its tag order names.
    TuFader* o = Fader(0, 100);
    Panel->ArmOscLearn(o);
    Panel->ProcessOSC(Osc("/mix/level", {3}));
    EXPECT_EQ(o->RemoteLine().OSCMessage, "/mix/level");
    EXPECT_FLOAT_EQ(V(o), 3); // the teaching message sets the value too
    o->EditRemoteLine().OscTagOrder = 2;
    Panel->ProcessOSC(Osc("/mix/level", {3, 40}));
    EXPECT_FLOAT_EQ(V(o), 40);
    Panel->ProcessOSC(Osc("/mix/level", {3}));    // its argument missing: unchanged
    Panel->ProcessOSC(Osc("/mix/Level", {3, 9})); // addresses are case-sensitive
    EXPECT_FLOAT_EQ(V(o), 40);
    o->EditRemoteLine().OscMode = 1;
    Panel->ProcessOSC(Osc("/mix/level", {0, 0.25f}));
    EXPECT_FLOAT_EQ(V(o), 25);

    // DMX: a list box, a switch and a fader on three channels of universe 2.
    TuListBox* l = List4();
    TuSwitch* d = Switch();
    TuFader* g = Fader();
    int ch = 1;
    for (TuControlBase* c :
         {static_cast<TuControlBase*>(l), static_cast<TuControlBase*>(d), static_cast<TuControlBase*>(g)}) {
        c->EditRemoteLine().DMXUniverse = 2;
        c->EditRemoteLine().DMXChannel = ch++;
        Panel->AddRemote(c, trtDMX);
    }
    TuArtNetDMXPacket frame;
    frame.Create();
    frame.SetUniverseNum(2);
    frame.Payload[0] = 255;
    frame.Payload[1] = 128;
    frame.Payload[2] = 51;
    Panel->ProcessDMX(frame, 0);
    EXPECT_EQ(l->getItemIndex(), 3);
    EXPECT_TRUE(d->IsOn());
    EXPECT_NEAR(g->FFaderPosition, 0.2f, 1e-6);
    frame.SetUniverseNum(3);
    frame.Payload[1] = 0;
    Panel->ProcessDMX(frame, 0); // another universe
    EXPECT_TRUE(d->IsOn());
}

// A desk sends its whole universe again and again: the channel learned is the one that
// moves, in the universe it moves in, and the learn ends there.
TEST_F(RemotePanelTest, DmxLearnTakesTheChannelThatMoves) {
    TuFader* f = Fader();
    TuFader* other = Fader();
    Panel->ArmDMXLearn(f);
    Panel->ArmMIDIlearn(other);
    const auto frame = [](int32_t AUniverse, std::initializer_list<std::pair<int, uint8_t>> ASlots) {
        TuArtNetDMXPacket p;
        p.Create();
        p.SetUniverseNum(AUniverse);
        for (const auto& [ch, v] : ASlots)
            p.Payload[size_t(ch - 1)] = v;
        return p;
    };
    // The first frame of each universe is what the others are compared with.
    Panel->ProcessDMX(frame(3, {{1, 200}, {7, 10}}), 0);
    Panel->ProcessDMX(frame(3, {{1, 200}, {7, 10}}), 0);
    Panel->ProcessDMX(frame(4, {{2, 90}}), 0);
    EXPECT_EQ(Panel->CurrentDMXToLearn(), f);
    EXPECT_EQ(f->RemoteLine().DMXChannel, 0);
    // A peer outside the allow-list teaches nothing.
    Panel->Services.SourceAllowed = [](uint32_t A) { return A == 0; };
    Panel->ProcessDMX(frame(3, {{1, 200}, {7, 99}}), 0x0A000001);
    EXPECT_EQ(f->RemoteLine().DMXChannel, 0);
    Panel->ProcessDMX(frame(3, {{1, 200}, {7, 102}}), 0);
    EXPECT_EQ(f->RemoteLine().DMXUniverse, 3);
    EXPECT_EQ(f->RemoteLine().DMXChannel, 7);
    EXPECT_TRUE(f->RemoteLine().NeedSave);
    EXPECT_NEAR(f->FFaderPosition, 0.4f, 1e-6); // the learned frame already moves it
    EXPECT_EQ(Panel->CurrentDMXToLearn(), nullptr);
    EXPECT_EQ(Panel->CurrentMIDIToLearn(), nullptr); // a completed learn ends the others
    EXPECT_EQ(Panel->indexOf(f, trtDMX), 0);
    // From now on the channel plays the fader; other channels and universes do not.
    Panel->ProcessDMX(frame(3, {{7, 255}}), 0);
    EXPECT_NEAR(f->FFaderPosition, 1.f, 1e-6);
    Panel->ProcessDMX(frame(4, {{7, 0}}), 0);
    EXPECT_NEAR(f->FFaderPosition, 1.f, 1e-6);
    // A learn armed again starts from new frames, and a cancelled one learns nothing.
    Panel->ArmDMXLearn(other);
    Panel->ProcessDMX(frame(3, {{7, 255}}), 0);
    Panel->CancelLearn();
    Panel->ProcessDMX(frame(3, {{7, 0}, {9, 1}}), 0);
    EXPECT_EQ(other->RemoteLine().DMXChannel, 0);
}

TEST_F(RemotePanelTest, IgnoredZeroLeavesOnlyThatControl) {
    TuFader* a = Fader(0, 10);
    TuFader* b = Fader(0, 10);
    for (TuFader* f : {a, b}) {
        f->EditRemoteLine().OSCMessage = "/x";
        f->SetValue(5, false);
        Panel->AddRemote(f, trtOsc);
    }
    a->IgnoreOscLearnZeroValue = LongBoolTrue;
    Panel->ProcessOSC(Osc("/x", {0}));
    EXPECT_FLOAT_EQ(V(a), 5);
    EXPECT_FLOAT_EQ(V(b), 0);
}

// Each DMX button has its own last value: a rising edge of one channel does not
// hide or fake the edge of another.
TEST_F(RemotePanelTest, DmxButtonsFireOnTheirOwnRisingEdge) {
    TPresses p1, p2;
    TuButton* b1 = Button(p1);
    TuButton* b2 = Button(p2);
    b1->EditRemoteLine().DMXChannel = 1;
    b2->EditRemoteLine().DMXChannel = 2;
    Panel->AddRemote(b1, trtDMX);
    Panel->AddRemote(b2, trtDMX);
    TuArtNetDMXPacket f;
    f.Create();
    const std::vector<std::pair<uint8_t, uint8_t>> frames = {
        {255, 0}, {255, 255}, {200, 255}, {100, 0}, {255, 255}};
    for (auto [c1, c2] : frames) {
        f.Payload[0] = c1;
        f.Payload[1] = c2;
        Panel->ProcessDMX(f, 0);
    }
    EXPECT_EQ(p1.Count, 2); // rises at frames 1 and 5
    EXPECT_EQ(p2.Count, 2); // rises at frames 2 and 5
}

TEST_F(RemotePanelTest, OscAndDmxFromSendersOutsideTheAllowListDoNothing) {
    Panel->Services.SourceAllowed = [](uint32_t A) { return (A >> 24) == 127; };
    TuFader* o = Fader();
    o->EditRemoteLine().OSCMessage = "/x";
    o->EditRemoteLine().DMXChannel = 1;
    Panel->AddRemote(o, trtOsc);
    Panel->AddRemote(o, trtDMX);
    TTarvoOscMessage m = Osc("/x", {1});
    m.senderIPValue = 0x0A000001; // 10.0.0.1
    Panel->ProcessOSC(m);
    TuArtNetDMXPacket f;
    f.Create();
    f.Payload[0] = 255;
    Panel->ProcessDMX(f, 0x0A000001);
    EXPECT_FLOAT_EQ(V(o), 0);
    Panel->ArmOscLearn(o);
    m.address = "/y";
    Panel->ProcessOSC(m);
    EXPECT_EQ(o->RemoteLine().OSCMessage, "/x"); // nor teach
    m.senderIPValue = 0x7F000001;
    m.address = "/x";
    Panel->CancelLearn();
    Panel->ProcessOSC(m);
    EXPECT_FLOAT_EQ(V(o), 1);
}

// ---- take-over and quantize ----

TEST_F(RemotePanelTest, SoftTakeOverWaitsUntilTheControllerComesNear) {
    TuFader* f = Fader();
    LearnMIDI(f, {1, CC, 7, 0});
    f->EditRemoteLine().SoftTakeOver = LongBoolTrue;
    f->SetFaderPosition(0.5f, false);
    f->EditRemoteLine().LastChageTime = Now - 2000;
    Panel->SetRemoteValueWithTakeOver(f, nullptr, 0.6f);
    EXPECT_FLOAT_EQ(f->FFaderPosition, 0.5f);
    Panel->SetRemoteValueWithTakeOver(f, nullptr, 0.53f);
    EXPECT_FLOAT_EQ(f->FFaderPosition, 0.53f);
    Now += 900;
    Panel->SetRemoteValueWithTakeOver(f, nullptr, 0.6f);
    EXPECT_FLOAT_EQ(f->FFaderPosition, 0.6f);
    Now += 1000;
    Midi(CC, 7, 127); // a second on, far away again
    EXPECT_FLOAT_EQ(f->FFaderPosition, 0.6f);
}

TEST_F(RemotePanelTest, QuantizedRemoteChangesLandOnTheBeat) {
    SetEngineFormat(44100.0, 512);
    auto* sync = new TuSynchroPanel(Main->backPanel, 0, 0, 300, 65);
    double clock = 1000;
    sync->ElapsedMs = [&clock] { return clock; };
    SynchroServices().ProcessQuantizeQueue = [](int32_t ALevel, TuSynchroPanel* S) {
        ProcessQuantizeQueue(ALevel, lhpDirect, S);
    };
    StandardControlServices().TransportRunning = [sync] { return sync->onOff->EVT->GetValue() == 1; };
    sync->onOff->SetValue(1, false);
    TuSwitch* s = Switch();
    LearnMIDI(s, {1, NoteOn, 36, 100});
    s->EditRemoteLine().Quantize = 3; // beat
    const double blockMs = 1000.0 * 512 / 44100.0;
    auto block = [&] {
        clock += blockMs;
        sync->Process();
        return double(sync->TotPPQposFader->EVT->GetValue());
    };
    double ppq = block();
    for (int i = 0; i < 7; ++i)
        ppq = block();
    Midi(NoteOn, 36, 100);
    EXPECT_FALSE(s->IsOn());
    EXPECT_TRUE(IsWaitingForQuantize(s));
    int blocks = 0;
    double before = ppq;
    while (!s->IsOn() && blocks < 200) {
        before = ppq;
        ppq = block();
        ++blocks;
    }
    ASSERT_TRUE(s->IsOn());
    // It turned on in the block that crossed a beat, not before.
    EXPECT_GT(std::floor(ppq), std::floor(before));
    EXPECT_GT(blocks, 1);
    SetEngineFormat(44100.0, 128);
}

// ---- feedback ----

TEST_F(RemotePanelTest, MidiFeedbackSendsChangesOnlyAndAgainWhenForced) {
    TuList<TMidiOutDevice> outs;
    outs.Add({3, "motors"});
    TarvoSettings.MIDIRemoteOutDevicesList = &outs;
    std::vector<std::pair<int32_t, TMIDI>> sent;
    Panel->Services.MIDISendOut = [&](int32_t D, TMIDI M) { sent.push_back({D, M}); };
    TuFader* f = Fader();
    LearnMIDI(f, {2, Bend, 0, 64});
    f->EditRemoteLine().Motorized = LongBoolTrue;
    Midi(Bend, 0, 127, 2); // the value came from the controller: no echo
    Panel->TrySendMIDIProc();
    EXPECT_TRUE(sent.empty());
    f->SetValue(0.5f, false);
    Panel->TrySendMIDIProc();
    Panel->TrySendMIDIProc();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 3);
    EXPECT_EQ(sent[0].second.Channel, 2);
    EXPECT_EQ(sent[0].second.Msg, Bend);
    EXPECT_EQ(sent[0].second.Data1, 63);
    EXPECT_EQ(sent[0].second.Data2, 63);
    f->SetValue(1, false);
    Panel->TrySendMIDIProc();
    EXPECT_EQ(sent.back().second.Data1, 0);
    EXPECT_EQ(sent.back().second.Data2, 127);
    Panel->forceMIDIUpdate();
    Panel->TrySendMIDIProc();
    EXPECT_EQ(sent.size(), 3u);
    f->EditRemoteLine().MackieMode = LongBoolTrue; // echoes what it receives
    Midi(Bend, 0, 0, 2);
    Panel->TrySendMIDIProc();
    EXPECT_EQ(sent.size(), 4u);
}

TEST_F(RemotePanelTest, OscFeedbackQueuesOneFloatMessage) {
    TGFlQueue<TOSCPaketToSend> queue(4);
    NetworkPolicy.OSCOutQueue = &queue;
    NetworkPolicy.SHAREBroadcastAddress = "192.168.1.255";
    TuFader* f = Fader(-1, 1);
    f->EditRemoteLine().OSCMessage = "/fx/mix";
    f->EditRemoteLine().OSCFeedback = LongBoolTrue;
    f->EditRemoteLine().OSCFeedbackPort = 9001;
    f->EditRemoteLine().OscMode = 1;
    f->EditRemoteLine().OldControlValueOSC = RemoteSendAgainMarker;
    Panel->AddRemote(f, trtOsc);
    f->SetValue(0, false);
    Panel->TrySendOSCProc();
    Panel->TrySendOSCProc();
    NetworkPolicy.OSCOutQueue = nullptr;
    ASSERT_EQ(queue.length(), 1);
    TOSCPaketToSend p;
    ASSERT_TRUE(queue.pop(p));
    EXPECT_TRUE(p.broadcast);
    EXPECT_EQ(p.DestHost, "192.168.1.255");
    EXPECT_EQ(p.DestPort, 9001);
    const uint8_t expected[] = {'/', 'f', 'x', '/', 'm', 'i', 'x', 0, ',', 'f', 0, 0, 0x3F, 0, 0, 0}; // 0.5
    ASSERT_EQ(p.bytes.size(), sizeof(expected));
    EXPECT_EQ(std::memcmp(p.bytes.data(), expected, sizeof(expected)), 0);
}

// ---- lifetime ----

TEST_F(RemotePanelTest, AControlDestroyedWhileArmedEndsOnlyItsOwnLearn) {
    TuFader* gone = Fader();
    TuFader* waiting = Fader();
    Panel->ArmMIDIlearn(gone);
    Panel->ArmOscLearn(waiting);
    gone->Free();
    EXPECT_EQ(Panel->CurrentMIDIToLearn(), nullptr);
    EXPECT_EQ(Panel->CurrentOscToLearn(), waiting);
    Midi(CC, 1, 1); // nothing left to learn it, nothing to move
    Panel->ProcessOSC(Osc("/w", {1}));
    EXPECT_EQ(waiting->RemoteLine().OSCMessage, "/w");
}

TEST_F(RemotePanelTest, ABindWhoseSourceIsGoneClearsAndRefreshesOnTheMainThread) {
    TuFader* src = Fader(0, 10);
    TuFader* f = Fader(0, 10);
    f->EditRemoteLine().BindCtrlID = src->UIDStr();
    Panel->AddRemote(f, trtBindCtrl);
    src->SetValue(5, false);
    Panel->ProcessBindCtrl();
    EXPECT_FLOAT_EQ(V(f), 5);
    src->Free();
    std::thread engine([&] { Panel->ProcessBindCtrl(); });
    engine.join();
    EXPECT_TRUE(f->RemoteLine().BindCtrlID.empty());
    EXPECT_EQ(Panel->Count(trtBindCtrl), 0);
    f->EditRemoteLine().NeedSave = true;
    // The clear's inspector and list refresh ran later, on this thread.
    EXPECT_TRUE(test::PumpUntil([&] { return !f->RemoteLine().NeedSave; }));
}

TEST_F(RemotePanelTest, TheBlocksBindPassesLeaveTheirWorkToTheNextBlockWhileTheListsAreEdited) {
    TuFader* src = Fader(0, 10);
    TuFader* f = Fader(0, 10);
    f->EditRemoteLine().BindCtrlID = src->UIDStr();
    Panel->AddRemote(f, trtBindCtrl);
    src->SetValue(5, false);
    // The main thread holds the lists (an edit, a paint that counts them):
    // the engine's passes return at once instead of waiting for it.
    Lock(Lockers.LockRemoteVar, nullptr);
    std::thread engine([&] {
        Panel->ProcessBindCtrl();
        Panel->ProcessBindBus();
    });
    engine.join(); // a pass that waited for the lock would never end here
    UnLock(Lockers.LockRemoteVar);
    EXPECT_FLOAT_EQ(V(f), 0) << "the bind waits for a block with the lists free";
    std::thread next([&] { Panel->ProcessBindCtrl(); });
    next.join();
    EXPECT_FLOAT_EQ(V(f), 5) << "and follows its source in that block";
}

// ---- rows and hint ----

TEST_F(RemotePanelTest, RowsOpenAndDeleteTheirAssignment) {
    TuFader* a = Fader();
    TuFader* b = Fader();
    for (TuFader* f : {a, b}) {
        f->EditRemoteLine().DMXUniverse = 1;
        f->EditRemoteLine().DMXChannel = 4;
        Panel->AddRemote(f, trtDMX);
    }
    Panel->updateList();
    int infoRows = 0;
    for (int32_t i = 0; i < Panel->nbOfSettings; ++i)
        if (Panel->Settings[size_t(i)].AdditionalInfo == TuRemotePanel::GetRemoteControlPathText(a))
            ++infoRows;
    EXPECT_EQ(infoRows, 1); // equal rows show once
    std::vector<TuControlBase*> opened;
    Panel->OnOpenAssignment = [&](TuControlBase* C) { opened.push_back(C); };
    Panel->CallBack(Panel, MsgControl, 0x8000, 0);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], a);
    Panel->CallBack(Panel, MsgControl, 0x12000, 0);
    EXPECT_EQ(a->RemoteLine().DMXChannel, 0);
    EXPECT_EQ(Panel->indexOf(b, trtDMX), 0);
}

TEST_F(RemotePanelTest, HintListsTheAssignments) {
    TuFader* f = Fader();
    f->CanTimecodeLearnTrigger = LongBoolTrue;
    f->EditRemoteLine().keyString = "k";
    f->EditRemoteLine().TimeCodeIn = 61000;
    EXPECT_EQ(ControlServices().RemoteAssignmentsHint(f),
              "key : K\ntimecode : " + TuRemotePanel::GetRemoteAssignmentText(trtTimecode, f) + "\n");
}

// ---- threads ----

// The lists change on this thread while MIDI, OSC and feedback passes run on
// theirs, and controls in the lists are destroyed under them; the
// thread-sanitizer build runs it too.
TEST_F(RemotePanelTest, ListEditsRaceNeitherInputNorFeedback) {
    TuList<TMidiOutDevice> outs;
    outs.Add({1, "out"});
    TarvoSettings.MIDIRemoteOutDevicesList = &outs;
    std::atomic<int> sent{0};
    Panel->Services.MIDISendOut = [&](int32_t, TMIDI) { ++sent; };
    TuFader* midi = Fader();
    LearnMIDI(midi, {1, CC, 1, 0});
    midi->EditRemoteLine().Motorized = LongBoolTrue;
    midi->EditRemoteLine().MackieMode = LongBoolTrue; // every value it receives goes back
    TuFader* osc = Fader();
    osc->EditRemoteLine().OSCMessage = "/o";
    Panel->AddRemote(osc, trtOsc);
    std::atomic<bool> stop{false};
    std::atomic<int> midiPasses{0}, oscPasses{0};
    std::thread engine([&] {
        for (uint8_t v = 0; !stop; ++v, ++midiPasses)
            Panel->TryMIDILearn({1, CC, 1, uint8_t(v & 127)}, "in");
    });
    std::thread reader([&] {
        TTarvoOscMessage m = Osc("/o", {0});
        for (int i = 0; !stop; ++i, ++oscPasses) {
            m.args[0].values[0] = float(i % 100) / 100;
            Panel->ProcessOSC(m);
        }
    });
    std::thread feedback([&] {
        while (!stop) {
            Panel->TrySendMIDIProc();
            Panel->TrySendOSCProc();
        }
    });
    // At least 300 edits, and on until every thread has run its passes among them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; i < 300 || ((sent == 0 || midiPasses < 100 || oscPasses < 100) &&
                                std::chrono::steady_clock::now() < deadline);
         ++i) {
        TuFader* extra = Fader();
        extra->EditRemoteLine().MIDIChan = 1;
        extra->EditRemoteLine().MIDICtrl = CC;
        extra->EditRemoteLine().MIDICtrlNum = 1;
        extra->EditRemoteLine().OSCMessage = "/o";
        Panel->AddRemote(extra, trtMidi);
        Panel->AddRemote(extra, trtOsc);
        if (i % 2) Panel->Remove(extra, trtOsc);
        extra->Free(); // leaves every list, while the passes run
    }
    stop = true;
    engine.join();
    reader.join();
    feedback.join();
    EXPECT_EQ(Panel->Count(trtMidi), 1);
    EXPECT_EQ(Panel->Count(trtOsc), 1);
    EXPECT_GT(sent.load(), 0);
}

} // namespace
} // namespace tarvo

namespace tarvo {
namespace {

// The remote panel of the real main window: a control armed from its remote
// settings learns from the MIDI the engine block offers, from SysEx input and
// from the window's keys, and the master section's update button marks it to
// be sent again.
class RemoteInMainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::BeginMainFormTest(folder);
        if (HasFatalFailure()) return;
        test::AnswerMessagesWith(Yes);
        form = test::BuildTestProgram();
        test::ServeMainWindow();
    }
    void TearDown() override {
        form.reset();
        test::EndMainFormTest(folder);
    }
    // One message as the engine block offers it to the window's remote panel.
    void BlockWithMidi(TMIDI M) { form->RemotePanel->TryMIDILearn(M, "keys"); }
    test::TAppFolder folder;
    bool Yes = true;
    std::unique_ptr<TMainForm> form;
};

TEST_F(RemoteInMainWindowTest, ControlsLearnFromTheirSettingsCommands) {
    TuRemotePanel* panel = TheRemotePanel();
    ASSERT_NE(panel, nullptr);
    auto* f = TuFader::CreateFloatSlider(form->backPanel, "level", 0, 0, "", "%.2f");
    f->CanRemote = LongBoolTrue;
    f->CallBack(f, MsgControl, idArmMIDILearn, 0);
    EXPECT_EQ(panel->CurrentMIDIToLearn(), f);
    BlockWithMidi({1, CC, 7, 0});
    EXPECT_EQ(f->RemoteLine().MIDICtrl, CC) << "still armed: " << (panel->CurrentMIDIToLearn() == f)
                                          << " destroyed " << f->IsDestroyed() << " alive " << IsLive(f);
    BlockWithMidi({1, CC, 7, 127});
    EXPECT_FLOAT_EQ(f->EVT->GetValue(), 1);

    f->CallBack(f, MsgControl, idArmMIDILearn, 0);
    const uint8_t sysex[] = {0xF0, 0x01, 0x02, 0xF7};
    MidiSysExDeviceCallback(1, 0, sysex, 4);
    EXPECT_FALSE(f->RemoteLine().MIDISysEx.empty());

    f->CallBack(f, MsgControl, idArmKeyLearn, 0);
    form->MainKeyDown('k', U'k', 0);
    EXPECT_EQ(f->RemoteLine().keyString, "k");
    EXPECT_GE(panel->indexOf(f, trtKey), 0);

    // The key that leaves learn mode ends the learns it armed and becomes no shortcut,
    // whichever way the key comes: pressed while a learn waits, or leaving the mode.
    auto* g = TuFader::CreateFloatSlider(form->backPanel, "other", 0, 0, "", "%.2f");
    g->CanRemote = LongBoolTrue;
    for (const bool learnOn : {false, true}) {
        SCOPED_TRACE(learnOn ? "leaving learn mode" : "a learn armed from the settings");
        if (learnOn) form->LearnSwitch->SetValue(form->LearnSwitch->EVT->FMax, true);
        g->CallBack(g, MsgControl, idArmKeyLearn, 0);
        g->CallBack(g, MsgControl, idArmDMXLearn, 0);
        form->Form().DispatchKey(true, 'M', U'm', ssCtrl);
        form->Form().DispatchKey(false, 'M', U'm', ssCtrl);
        test::ServeMainWindow();
        EXPECT_EQ(g->RemoteLine().keyString, "");
        EXPECT_EQ(g->RemoteLine().ShortCut, 0);
        EXPECT_EQ(panel->indexOf(g, trtKey), -1);
        if (learnOn) {
            EXPECT_FALSE(form->LearnSwitch->IsOn());
            EXPECT_EQ(panel->CurrentKeyToLearn(), nullptr);
            EXPECT_EQ(panel->CurrentDMXToLearn(), nullptr);
        }
        panel->CancelLearn();
    }

    TuMasterPanel* master = TheMasterPanel();
    ASSERT_NE(master, nullptr);
    master->CallBack(master, MsgControl, idMasterUpdate, 0);
    EXPECT_EQ(f->RemoteLine().OldControlValueMIDI, RemoteSendAgainMarker);
    f->Free();
    EXPECT_EQ(panel->Count(trtMidi), 0);
}

} // namespace
} // namespace tarvo
