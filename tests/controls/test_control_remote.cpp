// The remote line: learned MIDI, keys and OSC registered with the remote
// panel, saved in the remote section and loaded back; clearing each kind of
// learn; value mapping; short cuts.
#include <gtest/gtest.h>

#include <algorithm>

#include "ControlTestSupport.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

// The remote panel as the control sees it: assignments by kind, learns cancelled.
struct TFakeRemotePanel {
    // Pairs of a control and a trt kind, in the order they were registered. The pointers serve as
    // identity and are not dereferenced here, so an entry may outlast its control.
    std::vector<std::pair<TuControlBase*, int32_t>> Assigned;
    // Rises on a plain cancel and on each RemoteRemove, so a clear that removes and then cancels
    // adds two. Tests that read it set it to 0 just before the step they measure.
    int Cancels = 0;
    // The services keep lambdas that capture this object, so it must stay at its address while
    // controls may call them; a copy of the panel would not receive the calls.
    void Install() {
        TControlServices& s = ControlServices();
        s.MainFormExists = [] { return true; };
        // Registering the same pair again changes nothing, so repeated AfterRemoteLoad calls still
        // leave a list that can be compared exactly.
        s.RemoteAdd = [this](TuControlBase* c, int32_t k) {
            if (!Has(c, k)) Assigned.push_back({c, k});
        };
        // The count goes up even when the pair was not registered: it tells how often removal was
        // asked for, not how often it removed something.
        s.RemoteRemove = [this](TuControlBase* c, int32_t k) {
            std::erase(Assigned, std::pair<TuControlBase*, int32_t>{c, k});
            ++Cancels;
        };
        // Spares the control's trtRecord pair and the pairs of other controls, and leaves Cancels
        // as it is.
        s.RemoteRemoveAllExceptRecord = [this](TuControlBase* c) {
            std::erase_if(Assigned, [c](auto& a) { return a.first == c && a.second != trtRecord; });
        };
        s.RemoteCancelLearn = [this] { ++Cancels; };
        // Knows a single code. A "?" in a keyString means the test used a short cut this fake has
        // no text for.
        s.ShortCutToText = [](int32_t k) { return k == 0x4046 ? std::string("⌃F") : std::string("?"); };
    }
    bool Has(TuControlBase* c, int32_t k) const {
        return std::find(Assigned.begin(), Assigned.end(), std::pair<TuControlBase*, int32_t>{c, k}) !=
               Assigned.end();
    }
    // The kinds are sorted, so the order of registration does not matter, but an expected list
    // must be written in rising order of the trt constants.
    std::vector<int32_t> Kinds(TuControlBase* c) const {
        std::vector<int32_t> r;
        for (auto& a : Assigned)
            if (a.first == c) r.push_back(a.second);
        std::sort(r.begin(), r.end());
        return r;
    }
};

class TuLearnable : public TuRecControl {
  public:
    explicit TuLearnable(TuComponent* AOwner = nullptr) : TuRecControl(AOwner) {
        // Set after the base constructor has run, so whatever that constructor does still sees the
        // base defaults of these flags.
        CanRemote = CanKeyLearn = CanOSCLearn = CanQuantize = LongBoolTrue;
        HasZoomSettings = HasCaptionSettings = HasBorderSettings = HasBackgroundSettings = 0;
        IgnoredInTarvoObjectsList = true;
    }
};

class RemoteTest : public ControlTest {
  protected:
    void SetUp() override {
        // The base set-up runs first, so the panel's handlers are the last ones written to the
        // shared services.
        ControlTest::SetUp();
        Panel.Install();
    }
    TFakeRemotePanel Panel;
};

TEST_F(RemoteTest, LearnedAssignmentsAreSavedInTheirSectionAndRegisteredOnLoad) {
    TuMemIniFile ini("");
    {
        // This control ends with the inner block, so the checks that follow can rest on the ini
        // alone.
        TuLearnable c;
        c.EditRemoteLine().MIDIChan = 3;
        c.EditRemoteLine().MIDICtrl = 176;
        c.EditRemoteLine().MIDICtrlNum = 74;
        c.EditRemoteLine().MIDIDeviceName = "IN Keystation INPUT";
        c.EditRemoteLine().keyString = "q";
        c.EditRemoteLine().OSCMessage = "/mix/fader1";
        // The edits above just fill the fields. This call registers them with the panel and turns
        // the key q into Q, which is the form the ini then holds.
        c.AfterRemoteLoad();
        EXPECT_EQ(Panel.Kinds(&c), (std::vector<int32_t>{trtMidi, trtKey, trtOsc}));
        EXPECT_TRUE(c.RemoteLine().NeedSave);
        EXPECT_TRUE(c.IsLearned());
        // The section name is the given name with SE appended: BTN1 is written to BTN1SE.
        c.SaveRemoteData(ini, "BTN1");
    }
    EXPECT_EQ(ini.ReadInteger("BTN1SE", "channel", 0), 3);
    EXPECT_EQ(ini.ReadInteger("BTN1SE", "control num", 0), 74);
    EXPECT_EQ(ini.ReadString("BTN1SE", "key", ""), "Q");
    EXPECT_EQ(ini.ReadString("BTN1SE", "osc message", ""), "/mix/fader1");
    EXPECT_FALSE(ini.ValueExists("BTN1SE", "hint")) << "only the remote tab";

    TuLearnable d;
    d.LoadRemoteData(ini, "BTN1");
    Drain(qtMain); // the loaded lines' callbacks register the assignments
    EXPECT_EQ(Panel.Kinds(&d), (std::vector<int32_t>{trtMidi, trtKey, trtOsc}));
    // "IN Keystation INPUT" has lost its leading IN and trailing INPUT by the time it is read
    // here. The test does not pin down which step on the way drops them.
    EXPECT_EQ(d.RemoteLine().MIDIDeviceName, "Keystation");
    EXPECT_EQ(d.RemoteLine().MIDICtrl, 176);

    // A control whose only assignment is a timecode writes identity keys only.
    TuMemIniFile ini2("");
    TuLearnable t;
    t.EditRemoteLine().TimeCodeIn = 4;
    t.AfterRemoteLoad();
    EXPECT_TRUE(Panel.Has(&t, trtTimecode));
    // Being registered and being worth saving are separate: the timecode reaches the panel, yet
    // NeedSave stays false and the 4 is not written.
    EXPECT_FALSE(t.RemoteLine().NeedSave);
    t.SaveRemoteData(ini2, "T");
    TStringList keys;
    ini2.ReadSection("TSE", keys);
    EXPECT_EQ(keys, (TStringList{"UID", "PRESETUID"}));

    // Loaded from the identity alone, a control has nothing assigned and
    // makes neither its settings table nor its mapping curve's panel.
    TuLearnable u;
    u.LoadRemoteData(ini2, "T");
    Drain(qtMain);
    EXPECT_FALSE(u.IsLearned());
    EXPECT_EQ(u.nbOfSettings, 0);
    EXPECT_EQ(u.RemoteLine().Mapper, nullptr);
    // One holding an assignment of its own (a command's key) registers it as
    // a load of its lines would, still without a settings table.
    TuLearnable k;
    // The key is set before the load, and the section holds no key line. The trtKey pair can
    // therefore come just from the value already in the line, which the load must not wipe.
    k.EditRemoteLine().keyString = "q";
    k.LoadRemoteData(ini2, "T");
    Drain(qtMain);
    EXPECT_TRUE(Panel.Has(&k, trtKey));
    EXPECT_EQ(k.nbOfSettings, 0);
}

struct TRegisterCase {
    const char* Name;
    int32_t Chan, Ctrl, Num;
    std::string Key;
    int32_t ShortCut;
    // Whether a trtMidi pair is expected. Whether a key pair is expected is not stored but follows
    // from Key being non-empty.
    bool Midi;
    std::string KeyAfter;
};

class RegisterTest : public RemoteTest, public ::testing::WithParamInterface<TRegisterCase> {};

// The rows pin the limits: channel 16 is taken and 17 refused, number 60 is taken and 128 refused,
// and a control type of 0 counts as no MIDI assignment even with a valid channel.
TEST_P(RegisterTest, AfterRemoteLoadRegistersValidAssignments) {
    const TRegisterCase& p = GetParam();
    TuLearnable c;
    c.EditRemoteLine().MIDIChan = p.Chan;
    c.EditRemoteLine().MIDICtrl = p.Ctrl;
    c.EditRemoteLine().MIDICtrlNum = p.Num;
    c.EditRemoteLine().keyString = p.Key;
    c.EditRemoteLine().ShortCut = p.ShortCut;
    c.AfterRemoteLoad();
    EXPECT_EQ(Panel.Has(&c, trtMidi), p.Midi);
    EXPECT_EQ(c.RemoteLine().keyString, p.KeyAfter);
    // Judged by the key before the call, not after it: the single blank of the blankStays row is
    // not empty, so it is kept as it is and still registered.
    EXPECT_EQ(Panel.Has(&c, trtKey), !p.Key.empty());
}

// Trimming and upper case are separate steps: " b " becomes B, while " f " with a short cut set is
// trimmed to f and keeps its case. The lambda turns Name into the test's suffix, so names must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RegisterTest,
                         ::testing::Values(TRegisterCase{"midi", 16, 144, 60, "", 0, true, ""},
                                           TRegisterCase{"channel17", 17, 176, 1, "", 0, false, ""},
                                           TRegisterCase{"num128", 1, 176, 128, "", 0, false, ""},
                                           TRegisterCase{"keyTrimmedUpper", 1, 0, 0, " b ", 0, false, "B"},
                                           TRegisterCase{"blankStays", 1, 0, 0, " ", 0, false, " "},
                                           TRegisterCase{"shortcutKeepsCase", 1, 0, 0, " f ", 0x4046, false,
                                                         "f"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RemoteTest, ClearingEachKind) {
    TuLearnable c;
    c.CanRecord = LongBoolTrue;
    c.EditRemoteLine().MIDICtrl = 176;
    c.EditRemoteLine().keyString = "K";
    c.EditRemoteLine().OSCMessage = "/a";
    c.EditRemoteLine().BindBusString = "BUS";
    c.EditRemoteLine().DMXChannel = 5;
    c.AfterRemoteLoad();
    // Put in by hand because nothing else in this test registers a record. The count is then
    // zeroed, so the registrations above do not show in the sums below.
    Panel.Assigned.push_back({&c, trtRecord});
    Panel.Cancels = 0;

    c.ClearKeyLearn();
    EXPECT_FALSE(Panel.Has(&c, trtKey));
    EXPECT_EQ(c.RemoteLine().KeyLearnMode, 1);
    EXPECT_EQ(Panel.Cancels, 1) << "the removal only; a running learn stays";
    // The count runs on from the 1 left by the key: one more for the removal and one for the
    // cancelled learn make 3.
    c.ClearOSCLearn();
    EXPECT_EQ(c.RemoteLine().OSCFeedbackPort, 2002);
    EXPECT_EQ(Panel.Cancels, 3) << "removal and cancelled learn";
    c.ClearMidiLearn();
    EXPECT_EQ(c.RemoteLine().MIDIChan, 1);
    EXPECT_EQ(c.RemoteLine().MapperCurve, 2);
    EXPECT_TRUE(c.RemoteLine().NeedSave) << "the bus and DMX are still learned";
    // The pair pushed by hand must survive this. A clear that went through RemoteRemove with
    // trtRecord would lose it.
    c.ClearAllLearn();
    EXPECT_EQ(Panel.Kinds(&c), (std::vector<int32_t>{trtRecord})) << "the record stays";
    EXPECT_FALSE(c.RemoteLine().NeedSave);
    // "Nothing assigned" has a different value per field: -1 for the bus index and remoteOn, 0 for
    // the DMX channel and a marker constant for the old bound value.
    EXPECT_EQ(c.RemoteLine().BindBusIndex, -1);
    EXPECT_EQ(c.RemoteLine().DMXChannel, 0);
    EXPECT_EQ(c.RemoteLine().remoteOn, -1);
    EXPECT_EQ(c.RemoteLine().BindCtrlOldValue, BindCtrlNoValue);
}

// A workspace makes controls by the thousand while the user may be learning
// an assignment on another one: a new control starts with the default line
// and leaves that learn alone.
TEST_F(RemoteTest, MakingControlsLeavesARunningLearnAlone) {
    TuLearnable owner;
    Panel.Cancels = 0;
    auto* f = new TuFader(&owner, 0, 0, 10, 10, "f");
    new TuSwitch(&owner, 0, 0, 10, 10, "s");
    // The named constructors give a switch its own learn mode without a reset.
    TuSwitch* made[] = {TuSwitch::CreateSwitch(&owner, "a", 0, 0),
                        TuSwitch::CreateRightLed(&owner, "b", 0, 0),
                        TuSwitch::CreateExpander(&owner, "c", 0, 0)};
    EXPECT_EQ(Panel.Cancels, 0);
    for (TuSwitch* s : made) {
        EXPECT_EQ(s->RemoteLine().MIDILearnMode, 2) << s->GetCaption();
        EXPECT_EQ(s->RemoteLine().MIDIChan, 1);
    }
    // The fader keeps learn mode 0, so the 2 seen above belongs to the switches and not to the
    // line every control starts from.
    EXPECT_EQ(f->RemoteLine().MIDILearnMode, 0);
    EXPECT_EQ(f->RemoteLine().KeyLearnMode, 1);
    EXPECT_EQ(f->EditRemoteLine().MIDIChan, 1);
    f->EditRemoteLine().MIDIChan = 5;
    // The channel goes from 5 back to 1, and the reset cancels exactly once.
    f->ResetRemoteLine();
    EXPECT_EQ(f->RemoteLine().MIDIChan, 1);
    EXPECT_EQ(Panel.Cancels, 1) << "an explicit reset still ends the learn";
}

// A control that is never assigned has no remote line of its own: loading
// and clearing read the defaults and still report; a write makes the line
// of that control only.
TEST_F(RemoteTest, AnUnassignedControlReadsTheDefaultsAndWritesItsOwnLine) {
    TuLearnable owner;
    auto* f = new TuFader(&owner, 0, 0, 10, 10, "f");
    auto* g = new TuFader(&owner, 0, 0, 10, 10, "g");
    Panel.Cancels = 0;
    // Three calls that may look at the remote line. None of them may create one, which
    // HasRemoteLine checks right after.
    f->AfterRemoteLoad();
    f->ClearAllLearn();
    f->updateVCA();
    EXPECT_FALSE(f->HasRemoteLine());
    EXPECT_FALSE(f->IsLearned());
    EXPECT_GE(Panel.Cancels, 1) << "clearing still ends a running learn";
    EXPECT_EQ(f->RemoteLine().MIDIChan, 1);
    EXPECT_EQ(f->RemoteLine().BindBusIndex, -1);
    EXPECT_EQ(f->RemoteLine().OSCFeedbackPort, OSCFeedbackDefaultPort);

    // EditRemoteLine is the writing access and gives g a line of its own, whereas RemoteLine on f
    // goes on reading the shared defaults.
    g->EditRemoteLine().MIDIChan = 9;
    g->EditRemoteLine().BindBusString = "FX";
    EXPECT_TRUE(g->HasRemoteLine());
    EXPECT_EQ(g->RemoteLine().MIDIChan, 9);
    EXPECT_EQ(f->RemoteLine().MIDIChan, 1) << "the defaults are not written through";
    EXPECT_EQ(TuControlBase::DefaultRemoteLine().BindBusString, "");
    // Clears the bus binding alone; channel 9 in the same line must stay.
    g->ClearBindBusLearn();
    EXPECT_EQ(g->RemoteLine().BindBusString, "");
    EXPECT_EQ(g->RemoteLine().MIDIChan, 9);
}

TEST_F(RemoteTest, BusBindingResolvesWhenTheBusExists) {
    int32_t buses = 0;
    // Captures buses by reference, so setting it to 1 later changes the answer without installing
    // another handler. A name other than FX gives -1 in both states.
    ControlServices().BusIndexOf = [&](const std::string& n, int32_t) { return n == "FX" && buses ? 2 : -1; };
    TuLearnable c;
    c.EditRemoteLine().BindBusString = "FX";
    c.AfterRemoteLoad();
    EXPECT_EQ(c.RemoteLine().BindBusIndex, -1);
    EXPECT_EQ(c.RemoteLine().BindBusString, "FX") << "kept for when the bus comes back";
    buses = 1;
    // The index is looked up inside AfterRemoteLoad, so a bus that appears later is bound by the
    // next call and not by itself.
    c.AfterRemoteLoad();
    EXPECT_EQ(c.RemoteLine().BindBusIndex, 2);
}

TEST_F(RemoteTest, MappingAndShortCuts) {
    // The results follow Min + In * (Max - Min). For 0.8 to 0.2 and an input of 0.25 that is 0.8 +
    // 0.25 * -0.6 = 0.65.
    struct {
        float Min, Max, In, Out;
    } cases[] = {{0.2f, 0.8f, 0.5f, 0.5f}, {0, 1, 0.3f, 0.3f}, {0.5f, 1, 0, 0.5f},
                 // A maximum below the minimum maps inversely.
                 {0.8f, 0.2f, 0, 0.8f}, {0.8f, 0.2f, 1, 0.2f}, {0.8f, 0.2f, 0.25f, 0.65f}};
    TuLearnable c;
    for (auto& k : cases) {
        c.EditRemoteLine().RangeMin = k.Min;
        c.EditRemoteLine().RangeMax = k.Max;
        // A working copy, because MappSingleValue writes its result back into the argument.
        float v = k.In;
        c.MappSingleValue(v);
        EXPECT_FLOAT_EQ(v, k.Out) << k.Min << ".." << k.Max;
    }
    // 70000 does not fit in 16 bits. It is refused as a whole: the field stays 0 and no key is
    // registered.
    c.SetRemoteShortCut(70000);
    EXPECT_EQ(c.RemoteLine().ShortCut, 0);
    EXPECT_FALSE(Panel.Has(&c, trtKey));
    // A short cut has no kind of its own. Its text goes into keyString and it is registered as
    // trtKey.
    c.SetRemoteShortCut(0x4046);
    EXPECT_EQ(c.RemoteLine().ShortCut, 0x4046);
    EXPECT_EQ(c.RemoteLine().keyString, "⌃F");
    EXPECT_TRUE(Panel.Has(&c, trtKey));
}

TEST_F(RemoteTest, LearnCommandsReachTheRemotePanel) {
    std::vector<std::pair<TuControlBase*, int32_t>> armed;
    // The panel installs no handler for arming a learn, so the test supplies one that notes the
    // calls in order.
    ControlServices().RemoteArmLearn = [&](TuControlBase* c, int32_t k) { armed.push_back({c, k}); };
    TuLearnable c;
    // The lines must be built first, since GetSetting finds the buttons by name among them.
    c.CreateSettings();
    // The buttons of the remote tab post to the control's own CallBack.
    for (const char* b : {"start MIDI learn", "start KEY learn", "start OSC learn"}) {
        const PTSettingsType s = c.GetSetting(b);
        ASSERT_TRUE(s) << b;
        // Runs the line's own callback with its own ID, as a press would. No Drain follows, so the
        // learn must be armed within the call.
        s->AsyncCallBackProc(&c, MsgControl, s->CallbackID, 0);
    }
    EXPECT_EQ(armed,
              (std::vector<std::pair<TuControlBase*, int32_t>>{{&c, trtMidi}, {&c, trtKey}, {&c, trtOsc}}));
    // Editing a remote line re-registers.
    TEVT e(&c, 1);
    e.SetText("/x");
    c.SetSettingValueByName("osc message", &e);
    const PTSettingsType osc = c.GetSetting("osc message");
    // Writing the value and telling the control are two steps. The text is stored first, then the
    // line's callback is run by hand, after which the OSC pair must be there.
    osc->CallbackProc(&c, MsgControl, osc->CallbackID, 0);
    EXPECT_TRUE(Panel.Has(&c, trtOsc));
}

} // namespace
