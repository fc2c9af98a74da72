// The trace panel: numbered lines wrapped to its width and indented under
// their number, lines kept while it is hidden, clearing, the five-second
// pop-up on errors, and traces reaching it through the trace's hooks.
#include <gtest/gtest.h>

#include "VisualTestSupport.h"
#include "controls/standard/uListbox.h"
#include "controls/visual/uTracePanel.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uEVT.h"

namespace tarvo::testing {
namespace {

// Fixture with a fresh 200-wide panel for each test. Only the pointer is kept here and the fixture
// never deletes P, which is built on Panel.
class TracePanelTest : public VisualTest {
  protected:
    void SetUp() override {
        VisualTest::SetUp();
        P = new TuTracePanel(Panel, 0, 0, 200, 200);
        // Without alignment the panel keeps the width set on the next line, which the wrapping
        // test counts on.
        P->SetAlign(TAlignLayout::None);
        P->SetWidth(200);
    }
    void TearDown() override {
        // Unhooked before the base class tears its objects down, so that no trace can reach P from
        // then on. It runs after each test, even one that never installed the panel.
        InstallTracePanel(nullptr);
        VisualTest::TearDown();
    }
    // Makes the panel visible, which also flushes the lines held while it was hidden. The width is
    // set again at the end so that wrapping is measured against 200.
    void Show() {
        P->SetCanShow(true);
        P->SetVisible(true);
        P->SetWidth(200);
    }
    const std::vector<std::string>& Lines() const { return P->LBTrace->Items(); }
    TuTracePanel* P = nullptr;
};

TEST_F(TracePanelTest, LinesAreNumberedWrappedToTheWidthAndIndentedUnderTheirNumber) {
    Show();
    // A two-digit number makes the prefix "[12] " five characters long, so the lines that follow
    // must start with five spaces.
    P->CptTrace = 12;
    P->doTrace("the quick brown fox jumps over the lazy dog again", false);
    ASSERT_GE(Lines().size(), 2u);
    EXPECT_EQ(Lines()[0].rfind("[12] ", 0), 0u);
    for (const std::string& l : Lines())
        EXPECT_LE(l.size(), 5u + 28u) << l; // 200 / 6 = 33, less the number's 5
    EXPECT_EQ(Lines()[1].rfind("     ", 0), 0u);

    P->ClearTrace();
    // The separator is a slash followed by the letter n, not a newline character. The count
    // restarts at 0 after the clear, so the prefix "[0] " and the indent are both four characters.
    P->doTrace("a/nb/nc", true);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"[0] a", "    b", "    c"}));
    EXPECT_EQ(P->CptTrace, 1); // one number a trace
}

TEST_F(TracePanelTest, LinesTracedWhileHiddenWaitForTheNextShowing) {
    P->doTrace("early", false);
    EXPECT_TRUE(Lines().empty());
    // The number is taken when the line is traced, not when it is shown: the list is still empty,
    // yet the counter has moved on.
    EXPECT_EQ(P->CptTrace, 1);
    Show();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"[0] early"}));
}

TEST_F(TracePanelTest, AnErrorShowsAHiddenPanelForAWhileButLeavesAnOpenedOneAlone) {
    P->ShowOnError();
    EXPECT_TRUE(P->GetVisible());
    ASSERT_TRUE(P->HideTimer);
    // Calls the timer's handler directly instead of waiting out the delay.
    P->OnHideTimer();
    EXPECT_FALSE(P->GetVisible());

    Serve(5);
    Show(); // opened by the user
    P->ShowOnError();
    // A panel that is already visible gets no timer, so nothing will close it behind the user's
    // back.
    EXPECT_FALSE(P->HideTimer);
    EXPECT_TRUE(P->GetVisible());
}

// A warning needs no answer: it waits in the hidden panel, which an error
// still brings up.
TEST_F(TracePanelTest, AWarningLeavesTheHiddenPanelHiddenAndAnErrorShowsIt) {
    InstallTracePanel(P);
    TraceWarning("careful");
    Serve(20);
    EXPECT_FALSE(P->GetVisible()) << "no window over the work or a dialog";
    TraceError("boom", false);
    Serve(20);
    EXPECT_TRUE(P->GetVisible());
    std::string all;
    // A bar closes each line, so a search for "careful|" matches only where a line ends with that
    // word.
    for (const std::string& l : Lines())
        all += l + "|";
    EXPECT_NE(all.find("careful|"), std::string::npos) << "the warning's line is there once shown: " << all;
}

TEST_F(TracePanelTest, TracesArriveThroughTheHooks) {
    Show();
    InstallTracePanel(P);
    TraceError("boom", false);
    TraceWarning("careful");
    Serve(20);
    // The marker on the numbered line (painted in its colour), the text under it.
    std::string all;
    for (const std::string& l : Lines())
        all += l + "|";
    // The search starts at the closing bracket so as not to depend on the number, and the bar
    // right after the marker proves that the message went to a line of its own.
    EXPECT_NE(all.find("] Error : |"), std::string::npos) << all;
    EXPECT_NE(all.find("boom|"), std::string::npos) << all;
    EXPECT_NE(all.find("] Warning : |"), std::string::npos) << all;
    EXPECT_NE(all.find("careful|"), std::string::npos) << all;
    // The clear command arrives as a control message and resets the counter along with the lines.
    P->CallBack(P, MsgControl, TuTracePanel::idClearTrace, 0);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(P->CptTrace, 0);
}

// At namespace scope because the console hook is a lambda without captures. It outlives a test,
// hence the clear at the start.
std::vector<std::string> gConsole;

TEST_F(TracePanelTest, ReceiversGetEveryTraceAsTracedAndTheConsoleEveryShownLine) {
    gConsole.clear();
    // Changes one hook in a copy of the current set, so the others stay as they were.
    TTraceHooks h = GetTraceHooks();
    h.AddToConsole = [](const std::string& S) { gConsole.push_back(S); };
    SetTraceHooks(h);
    std::vector<std::string> a, b;
    // The address of each vector serves as the receiver's key, and the same address removes it
    // later. The lambdas hold references to these locals, so both must be unregistered before the
    // test ends.
    AddTraceReceiver(&a, [&](const std::string& S) { a.push_back(S); });
    AddTraceReceiver(&b, [&](const std::string& S) {
        b.push_back(S);
        RemoveTraceReceiver(&b); // leaving while the line is handed out
    });
    P->doTrace("while hidden", false);
    EXPECT_TRUE(gConsole.empty());
    Show();
    P->doTrace("shown", false);
    RemoveTraceReceiver(&a);
    P->doTrace("after", false);
    // Receivers get the bare text at once, even with the panel hidden. The console gets numbered
    // lines, and "[0] while hidden" reaches it only when the panel shows.
    EXPECT_EQ(a, (std::vector<std::string>{"while hidden", "shown"}));
    EXPECT_EQ(b, (std::vector<std::string>{"while hidden"}));
    EXPECT_EQ(gConsole, (std::vector<std::string>{"[0] while hidden", "[1] shown", "[2] after"}));
}

TEST_F(TracePanelTest, SwitchesTurnTheTraceFlagsOnAndOffAndFollowTheModes) {
    // The flags and policies are global, so the destructor puts them back however the test body is
    // left.
    struct TKeep {
        ~TKeep() {
            TarvoSettings.TraceMIDIIn = 0;
            NetworkPolicy.OSCTraceIn = 0;
            KioskPolicy.ModeNoOSC = 0;
            ExpertPolicy.GodMode = 0;
        }
    } keep;
    P->CreateSettings();
    EXPECT_TRUE(P->SettingNameExists("trace midi in"));
    EXPECT_TRUE(P->SettingNameExists("trace OSC in messages"));
    EXPECT_FALSE(P->SettingNameExists("expert")); // expert lines only in god mode
    EXPECT_FALSE(P->SettingNameExists("trace internal clock"));

    TEVT e(nullptr, 1);
    e.Pvalue[0] = 1;
    P->SetSettingValueByName("trace midi in", &e);
    EXPECT_EQ(TarvoSettings.TraceMIDIIn.load(), LongBoolTrue);
    P->GetSettingValueByName("trace midi in", &e);
    EXPECT_EQ(e.Pvalue[0], 1.0f);

    // Saved with the panel's settings and read back into the flag.
    TuMemIniFile ini("");
    P->SaveSettingsData(ini, "TRACE");
    // Cleared between saving and loading, so the flag can only be on again because the ini data
    // was read.
    TarvoSettings.TraceMIDIIn = 0;
    P->LoadSettingsData(ini, "TRACE");
    EXPECT_TRUE(TarvoSettings.TraceMIDIIn.IsOn());
    e.Pvalue[0] = 0;
    P->SetSettingValueByName("trace midi in", &e);
    EXPECT_FALSE(TarvoSettings.TraceMIDIIn.IsOn());

    KioskPolicy.ModeNoOSC = LongBoolTrue;
    ExpertPolicy.GodMode = LongBoolTrue;
    // The list of lines depends on the modes in force when it is built, so it has to be rebuilt
    // after they change.
    P->CreateSettings();
    EXPECT_FALSE(P->SettingNameExists("trace OSC in messages"));
    EXPECT_TRUE(P->SettingNameExists("trace all UDP packets"));
    EXPECT_TRUE(P->SettingNameExists("trace internal clock"));
}

} // namespace
} // namespace tarvo::testing
