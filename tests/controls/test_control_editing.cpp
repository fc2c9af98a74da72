// Handing a control to the settings inspector (kiosk gates, module first),
// values written into lines from messages (only from an in-process owner of
// the event), help keys, hints and the deferred refresh.
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

// Drives the settings inspector through a fake that stands behind the ControlServices callbacks
// and records the requests to open it. Tests set flags on a control and its module, ask for the
// settings, and read from Opened which control and tab got through. Opening acts at once, while a
// refresh first makes the inspector forget the control and reopens it when the main queue is
// drained. The value test instead sends an event's address to a control and checks which line is
// written and which callback follows. The kiosk settings are global and are cleared after each
// test.
struct TFakeInspector {
    bool Visible = true;
    const TuControlBase* Shows = nullptr;
    std::vector<std::pair<TuControlBase*, std::string>> Opened;
    // The lambdas hold this, so the fake must stay in place for as long as the services may be
    // called; the fixture keeps it as a member.
    void Install() {
        TControlServices& s = ControlServices();
        s.SettingsPanelVisible = [this] { return Visible; };
        s.SettingsPanelShows = [this](const TuControlBase* c) { return c == Shows; };
        s.SettingsPanelForget = [this] { Shows = nullptr; };
        s.ExecuteSettingsPanel = [this](TuControlBase* c, const std::string& tab, bool, bool) {
            Opened.push_back({c, tab});
            Shows = c;
        };
    }
};

class EditingTest : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        Inspector.Install();
    }
    void TearDown() override {
        KioskPolicy.State = 0;
        KioskPolicy.HideMIDIlearn = 0;
        ControlTest::TearDown();
    }
    TFakeInspector Inspector;
};

TEST_F(EditingTest, KioskModeOpensOnlyTheRemoteTab) {
    TuRecControl c(nullptr);
    c.CanRemote = LongBoolTrue;
    c.CreateSettings();
    KioskPolicy.State = LongBoolTrue;
    // An empty tab name is refused in kiosk mode, while naming tab_remote passes. TryEditSettings
    // fills in tab_remote by itself, and HideMIDIlearn closes that way too.
    c.EditSettings("", false, false, false);
    EXPECT_TRUE(Inspector.Opened.empty());
    c.EditSettings("tab_remote", false, false, false);
    ASSERT_EQ(Inspector.Opened.size(), 1u);
    c.TryEditSettings("", true, false, false, false, false);
    ASSERT_EQ(Inspector.Opened.size(), 2u);
    EXPECT_EQ(Inspector.Opened[1].second, "tab_remote") << "a click in kiosk mode shows the remote tab";
    KioskPolicy.HideMIDIlearn = LongBoolTrue;
    c.TryEditSettings("", true, false, false, false, false);
    EXPECT_EQ(Inspector.Opened.size(), 2u);
}

TEST_F(EditingTest, ControlOfAnEditableModuleOpensTheModule) {
    TuRecControl module(nullptr);
    module.CanEditSettings = LongBoolTrue;
    TuRecControl fader(&module);
    fader.FModuleParent = &module;
    fader.CanEditSettings = LongBoolTrue;
    fader.TryEditSettings("", true, false, false, false, false);
    ASSERT_EQ(Inspector.Opened.size(), 1u);
    EXPECT_EQ(Inspector.Opened[0].first, &module);
    // Without a module, and with an inspector hidden, nothing opens for a plain control.
    TuRecControl plain(nullptr);
    plain.TryEditSettings("", true, false, false, false, false);
    Inspector.Visible = false;
    // With its module gone the fader, still editable, would open itself; the hidden panel is the
    // only thing left to stop it.
    fader.FModuleParent = nullptr;
    fader.TryEditSettings("", true, false, false, false, false);
    EXPECT_EQ(Inspector.Opened.size(), 1u);
}

TEST_F(EditingTest, RefreshRebuildsThroughTheMainQueue) {
    TuRecControl c(nullptr);
    c.CanEditSettings = LongBoolTrue;
    c.TryRefreshEditSettings(); // not shown: nothing
    EXPECT_EQ(Pending(qtMain), 0);
    Inspector.Shows = &c;
    c.TryRefreshEditSettings();
    EXPECT_EQ(Inspector.Shows, nullptr);
    EXPECT_TRUE(Inspector.Opened.empty());
    Drain(qtMain);
    ASSERT_EQ(Inspector.Opened.size(), 1u);
    EXPECT_EQ(Inspector.Opened[0].first, &c);
    // The test never builds the settings itself, so a count above 0 shows that the refresh did.
    EXPECT_GT(c.nbOfSettings, 0);
}

// A control with a button, a value line with a direct and a posted callback,
// and a plain value line.
class TuLines : public TuRecControl {
  public:
    using TuRecControl::TuRecControl;
    // The lines get indexes in the order they are added: 0 for the button, 1 for gain, 2 for
    // steps. The two SetLastSetting calls apply to the line added last, so they must stay between
    // the two value lines or the callbacks would land on steps.
    void CreateSettings() override {
        const TCallBackProc own = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
        const int32_t t = AddSettingsTab("tab_properties");
        AddLineButton(t, "go", own, 101);
        AddLineFloat(t, &Gain, "gain", 0, "", 0, 1, 0, "%.2f");
        SetLastSettingCallback(this, own, 102);
        SetLastSettingDirectCallback(this, own, 103);
        AddLineInteger(t, &Steps, "steps", 0, 10, 0, "", 0);
    }
    float Gain = 0;
    int32_t Steps = 0;
};

TEST_F(EditingTest, ValuePostedWithAnEventIsWrittenAndCallsOneCallback) {
    TuLines c(nullptr);
    c.CreateSettings();
    TuRecControl module(nullptr);
    TEVT e(&module, 1);
    e.Pvalue[0] = 0.75f;
    // Invalid index, null event, or an event that does not belong to the sender: nothing.
    for (intptr_t i : {intptr_t{-1}, intptr_t{3}})
        c.CallBackSetSettingValueLocked(&module, MsgControl, i, reinterpret_cast<intptr_t>(&e));
    c.CallBackSetSettingValueLocked(&module, MsgControl, 1, 0);
    TuRecControl stranger(nullptr);
    // The event belongs to module. Its address travels as a plain integer, so a sender that is not
    // its owner, or is null, is turned away before Gain is touched.
    c.CallBackSetSettingValueLocked(&stranger, MsgControl, 1, reinterpret_cast<intptr_t>(&e));
    c.CallBackSetSettingValueLocked(nullptr, MsgControl, 1, reinterpret_cast<intptr_t>(&e));
    EXPECT_EQ(c.Gain, 0);
    EXPECT_TRUE(c.Got().empty());

    c.CallBackSetSettingValueLocked(&module, MsgControl, 1, reinterpret_cast<intptr_t>(&e));
    EXPECT_FLOAT_EQ(c.Gain, 0.75f);
    EXPECT_EQ(c.Got(), (std::vector<TReceived>{{&c, MsgControl, 103, 0}})) << "the direct one only";
    c.Forget();
    c.CallBackSetSettingValueNotLocked(&module, MsgControl, 0, reinterpret_cast<intptr_t>(&e));
    EXPECT_EQ(c.Got(), (std::vector<TReceived>{{&c, MsgControl, 101, 0}})) << "the button's";
    c.Forget();
    // The event carries its value as a float even for an integer line; 4 arrives in Steps as the
    // integer 4.
    e.Pvalue[0] = 4;
    c.CallBackSetSettingValueNotLocked(&module, MsgControl, 2, reinterpret_cast<intptr_t>(&e));
    EXPECT_EQ(c.Steps, 4);
    EXPECT_TRUE(c.Got().empty()) << "no callback set";
}

TEST_F(EditingTest, HelpKeysAndHints) {
    UseVisuals();
    TuRecControl panel(nullptr);
    panel.FHelpKey = "mixer";
    TuRecControl c(&panel);
    EXPECT_EQ(c.GetHelpKey(), "mixer");
    c.FHelpKey = "fader";
    EXPECT_EQ(c.GetHelpKey(), "fader");

    std::vector<std::string> hints;
    ControlServices().ShowDragHint = [&](TuControlBase*, const std::string& t) { hints.push_back(t); };
    ControlServices().RemoteAssignmentsHint = [](const TuControlBase*) { return std::string("midi : 7"); };
    // The two characters /n stand for a line break in the stored hint.
    c.MouseOverHint = "one/ntwo";
    c.ShowHint();
    EXPECT_TRUE(hints.empty()) << "not shown";
    panel.SetVisible(true);
    c.SetVisible(true);
    c.ShowHint();
    // Without a text of its own the control falls back on the remote assignments hint.
    c.MouseOverHint.clear();
    c.ShowHint();
    EXPECT_EQ(hints, (std::vector<std::string>{"one\ntwo", "midi : 7"}));

    std::vector<std::pair<TuControlBase*, bool>> help;
    ControlServices().ShowControlHelp = [&](TuControlBase* t, bool test) {
        help.push_back({t, test});
        return true;
    };
    c.ShowInfo();
    // Once a module is set, help is asked for the module in place of the control.
    c.FModuleParent = &panel;
    c.doHelp(true);
    EXPECT_EQ(help, (std::vector<std::pair<TuControlBase*, bool>>{{&c, false}, {&panel, true}}));
}

} // namespace
