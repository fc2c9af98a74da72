// The light rig in the real main window, headless: the master's row of show
// buttons and its plot count, the plot's commands (groups, clear, lock), its
// settings reaching the engine, files dropped on a plot, and an offscreen
// picture of a plot with its fixtures centred.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "RackContainerTestSupport.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uDebugTools.h"
#include "app/mainform/uInspectorPanels.h"
#include "app/mainform/uMainFramePanels.h"
#include "app/panels/uDevicesPanel.h"
#include "app/panels/uPlotPanel.h"
#include "app/settings/panSettings.h"
#include "controls/base/uControlMessages.h"
#include "controls/panels/uFloatingForm.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uTracePanel.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/model/uColors.h"
#include "core/model/uLockers.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/modules/uPresetThreader.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
#include "engine/structure/uWorkspaceList.h"
#include "modules/light/pgLightFixture.h"
#include "modules/light/uFixture.h"
#include "modules/light/uFixtureParameter.h"
#include "modules/light/uLightMaster.h"
#include "platform/net/uUdpServer.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {
namespace {

// Base of the tests: builds the real main window headless, finds the light bar of the main
// workspace and lends the tests helpers for making fixtures, finding settings lines and running
// engine blocks by hand. The light settings are process-wide, so what SetUp reads TearDown must
// write back, or one test would change the start of the next.
class PlotPanelTest : public ::testing::Test {
  protected:
    // Order counts here: the policies are saved, the plot count is set before the program is built
    // from it, and the bar is looked up once the window has been served. A test body may therefore
    // use bar without a null check, since a failed ASSERT here keeps the body from running.
    void SetUp() override {
        // Read before the first possible early return: GoogleTest calls TearDown even when SetUp
        // fails fatally, and TearDown writes this value back without asking how far SetUp came.
        savedPlots = LightPolicy.LightnbPlots.load();
        savedDMX = LightPolicy.LightDMXActive.load(); // a new fixture may switch it on
        LightPolicy.LightnbPlots = 4;
        test::BeginMainFormTest(folder);
        // A fatal failure inside a helper leaves just that helper, not its caller, so it has to be
        // asked for here before the form is built on a folder that was not prepared.
        if (HasFatalFailure()) return;
        // Tests set Answer to false or true midway to decline or accept the questions the program
        // asks, so one form serves both paths of a command.
        test::AnswerMessagesWith(Answer);
        form = test::BuildTestProgram();
        test::ServeMainWindow();
        auto* views = form->WorkspaceViews[0].get();
        ASSERT_NE(views, nullptr);
        auto* intf = dynamic_cast<TuControlPanelIntf*>(views->DMXPanel.get());
        ASSERT_NE(intf, nullptr) << "the master's row is the workspace's light panel";
        bar = dynamic_cast<TuMasterLightBar*>(intf->Control);
        ASSERT_NE(bar, nullptr);
        // Compares addresses: the bar must show the main workspace's own master and not an equal
        // copy, because later tests act through form->mainWorkspace() and expect to see the effect
        // on bar.
        ASSERT_EQ(&bar->Master, form->mainWorkspace()->DMXPanel);
    }

    void TearDown() override {
        // The form goes first, while the folder still exists and the light policies still have the
        // test's values. From here on bar points at a destroyed control.
        form.reset();
        test::EndMainFormTest(folder);
        LightPolicy.LightnbPlots = savedPlots;
        LightPolicy.LightDMXActive = savedDMX;
    }

    // Makes a fixture with a single dimmer parameter on P's plot and has the panel catch up.
    // Returns null when the definition gives no fixture, so callers check the result before using
    // it. With an empty plot the parameter lands on channel 1, the next fixture's on channel 2.
    TuFixture* AddDimmer(TuPlotPanel& P, float L, float T) {
        TuFixture* f = P.Plot.CreateFixtureFromCommaText(JoinCommaText({"Dim", "d,0,255"}, true), 1);
        if (f) {
            f->Left = L;
            f->Top = T;
        }
        // The fixture was made on the engine's side of the plot; this call gives it its panel. The
        // place is written before it, so that the panel is made where the fixture stands.
        P.SyncFixtures();
        return f;
    }

    // A fixture from ALines on plot 1 with its settings page built.
    TuFixturePanel* PagedFixture(const std::vector<std::string>& ALines, TuFixture*& AFixture) {
        // Uses the first plot because Slot() reads that plot's frame: a test can change a line on
        // the page and then look at the byte it gives.
        TuPlotPanel& p = *bar->PlotPanel(0);
        AFixture = p.Plot.CreateFixtureFromCommaText(JoinCommaText(ALines, true), 1);
        if (!AFixture) return nullptr;
        p.SyncFixtures();
        TuFixturePanel* fp = p.PanelOf(AFixture);
        if (!fp) return nullptr;
        // The page is built by hand, without the inspector showing it, so tests can read and write
        // the Settings lines straight away. A later rebuild replaces these lines, and references
        // to them have to be taken again.
        fp->ClearSettings();
        fp->CreateSettings();
        return fp;
    }

    // The names of the page's shown lines from "general" on.
    static std::vector<std::string> Visible(const TuControlBase& AFixture) {
        std::vector<std::string> names;
        // Turns true at the "general" line and stays true, so the lines before it are left out
        // whatever they hold, while the order of the rest is kept for comparison with a literal
        // list.
        bool mine = false;
        for (const TSettingsType& l : AFixture.Settings) {
            mine = mine || l.SavedName == "general";
            if (mine && !l.Invisible) names.push_back(l.SavedName);
        }
        return names;
    }
    // Returns the first line with that name. Names may repeat, as "+" does once per parameter, so
    // a line with a shared name must be found by its value's address through IndexOf() instead.
    static TSettingsType& Line(TuControlBase& AFixture, const std::string& AName) {
        for (TSettingsType& l : AFixture.Settings)
            if (l.SavedName == AName) return l;
        // The failure is recorded without leaving the test, as a function that returns a reference
        // cannot use ASSERT. The first line stands in as the result, which needs a page with at
        // least one line.
        ADD_FAILURE() << "no line " << AName;
        return AFixture.Settings.front();
    }
    // Finds a line by the address of the bool it edits, not by its name or content, so the several
    // "+" lines can be told apart. Gives -1 when no line edits that bool.
    static int32_t IndexOf(const TuControlBase& AFixture, const TLongBool* AValue) {
        for (size_t i = 0; i < AFixture.Settings.size(); ++i)
            if (AFixture.Settings[i].PValBoolean == AValue) return int32_t(i);
        return -1;
    }
    // One block of a plot, kept apart from the form's engine as every block is.
    static void PlotBlock(TuPlot& APlot) {
        // Held for the whole block. Values queued with SetValue or through a panel's callback
        // reach the parameter and the frame in ProcessFinal, so tests call this between setting a
        // value and reading it.
        TLockedScope lock(Lockers.MainAudioLock);
        APlot.ProcessFinal();
    }

    // One block of the rig; the frame of plot 1 as the engine left it.
    // Light is on for the block only, with the plot sending nowhere.
    uint8_t Slot(int32_t AChannel) {
        // PlotPanel() makes the panel if the plot has none yet, so calling Slot() also brings the
        // first plot's panel into being. Tests that check for a missing panel use MadePlotPanel()
        // instead.
        TuPlot& plot = bar->PlotPanel(0)->Plot;
        TuArtNetSettings quiet = *plot.NetworkSettings();
        // The three outputs are switched off in a copy of the settings which is then handed over
        // whole. They are not switched on again afterwards, so the plot stays quiet for the rest
        // of the test.
        quiet.ArtNetsend = quiet.sACNsend = quiet.ArtNetBroadcast = false;
        plot.SetNetworkSettings(quiet);
        const int32_t saved = LightPolicy.LightDMXActive.load();
        // -1 is the "on" value of this flag. It is set just before the block and put back after
        // it, so a test that starts with light off still has it off after reading a byte.
        LightPolicy.LightDMXActive = -1;
        uint8_t slot = 0;
        {
            // Read under the lock too: the engine's own blocks write the
            // packet as well.
            TLockedScope lock(Lockers.MainAudioLock);
            // Both halves of the master's block run in the engine's order under one lock, so no
            // block of the engine's own can fall between them or between the block and the read.
            bar->Master.ProcessInitial();
            bar->Master.ProcessFinal();
            // Channels count from 1 and the payload from 0: channel 17 is Payload[16]. Channel 0
            // stands for "no channel" elsewhere and must not be asked for here, since the index
            // would wrap to a huge number.
            slot = plot.ArtNetPacket.Payload[size_t(AChannel - 1)];
        }
        LightPolicy.LightDMXActive = saved;
        return slot;
    }

    std::string WriteFile(const std::string& AName, const std::string& AText) {
        const std::string name = folder.Root + "/" + AName;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete when its name is returned. Binary mode keeps the line ends as
        // given.
        std::ofstream(name, std::ios::binary) << AText;
        return name;
    }

    // Declared before form: members are destroyed in reverse order, so the folder's object
    // outlives the form even if TearDown's reset were skipped.
    test::TAppFolder folder;
    std::unique_ptr<TMainForm> form;
    TuMasterLightBar* bar = nullptr;
    bool Answer = true;
    int32_t savedPlots = 1, savedDMX = 0;
};

TEST_F(PlotPanelTest, TheMastersRowShowsInTheWindowWhileLightIsActive) {
    EXPECT_FALSE(bar->GetVisible()) << "light is off";
    const int32_t saved = LightPolicy.LightDMXActive.load();
    LightPolicy.LightDMXActive = -1;
    LightPolicy.LightnbPlots = 4;
    // Setting the flag alone leaves the row as it was; the form has to apply it, and the window
    // has to be served, before visibility can be read. The same trio of steps is used below to
    // switch light off.
    form->ActivateLight();
    test::ServeMainWindow();
    EXPECT_TRUE(bar->GetVisible());
    EXPECT_TRUE(bar->ShowPlot[3]->GetVisible());
    EXPECT_FALSE(bar->ShowPlot[4]->GetVisible()) << "four plots in use";
    EXPECT_TRUE(bar->Panic->GetVisible());
    // One row, panic after the last button in use.
    for (int32_t i = 1; i < 4; ++i)
        EXPECT_GT(bar->ShowPlot[size_t(i)]->GetLeft(), bar->ShowPlot[size_t(i - 1)]->GetLeft() + 59);
    // Equal tops prove one row. The distances of more than 59 above and below fit buttons 60 wide:
    // two lefts at least 60 apart mean that the buttons do not overlap.
    EXPECT_EQ(bar->ShowPlot[3]->GetTop(), bar->ShowPlot[0]->GetTop());
    EXPECT_GT(bar->Panic->GetLeft(), bar->ShowPlot[3]->GetLeft() + 59);
    LightPolicy.LightDMXActive = 0;
    form->ActivateLight();
    test::ServeMainWindow();
    EXPECT_FALSE(bar->GetVisible());
    // The setup's "num of plots" line tells every workspace's master of a new
    // count, the one not shown too: a plot no longer in use closes.
    ASSERT_NE(form->WorkspaceViews[1], nullptr);
    auto* other = dynamic_cast<TuControlPanelIntf*>(form->WorkspaceViews[1]->DMXPanel.get());
    ASSERT_NE(other, nullptr);
    auto* otherBar = dynamic_cast<TuMasterLightBar*>(other->Control);
    ASSERT_NE(otherBar, nullptr);
    // Without this check a shared bar would make the rest of the test pass while proving nothing
    // about the workspace that is not shown.
    ASSERT_NE(otherBar, bar);
    // Index 2 is the third plot. It is in use with the count at 4 and falls out when the count
    // drops to 2, which keeps indices 0 and 1.
    otherBar->ToggleShowPlot(2);
    ASSERT_TRUE(otherBar->PlotPanel(2)->GetVisible());
    LightPolicy.LightDMXActive = saved;
    LightPolicy.LightnbPlots = 2;
    ASSERT_NE(SetupPanel(), nullptr);
    // The message is sent to the setup panel and not to a bar, so that the test covers the way
    // from the setup to both masters.
    SetupPanel()->CallBack(nullptr, MsgControl, 0xFFAB62, 0);
    EXPECT_FALSE(otherBar->PlotPanel(2)->GetVisible());
    EXPECT_FALSE(otherBar->ShowPlot[2]->GetCanShow());
    // Twelve plots bring button 11, the last in use, on both bars. Twelve is also beyond ten, so
    // the buttons shrink from 60 to 40, which the last check reads.
    LightPolicy.LightnbPlots = 12;
    SetupPanel()->CallBack(nullptr, MsgControl, 0xFFAB62, 0);
    EXPECT_TRUE(bar->ShowPlot[11]->GetCanShow());
    EXPECT_TRUE(otherBar->ShowPlot[11]->GetCanShow());
    EXPECT_EQ(bar->ShowPlot[0]->GetWidth(), 40);
}

// The row lies below the header and right of the menu however the design
// view came back: after the start page, or the other workspace and back.
TEST_F(PlotPanelTest, TheMastersRowStaysBelowTheHeaderWhenTheDesignViewShowsAgain) {
    const int32_t saved = LightPolicy.LightDMXActive.load();
    LightPolicy.LightDMXActive = -1;
    form->ActivateLight();
    test::ServeMainWindow();
    ASSERT_TRUE(bar->GetVisible());
    ASSERT_NE(form->TopHeader, nullptr);
    ASSERT_NE(form->MenuLeft, nullptr);
    // An ASSERT in this lambda leaves the lambda and not the test, so a failure in one state still
    // lets the later states run. The trace text tells which state failed.
    auto belowTheHeader = [&](const char* AWhen) {
        SCOPED_TRACE(AWhen);
        test::ServeMainWindow();
        ASSERT_TRUE(bar->GetVisible());
        const TRectF row = bar->GetAbsoluteRect(), header = form->TopHeader->GetAbsoluteRect();
        // One pixel of slack in both directions, so fractional coordinates of neighbouring
        // controls do not count as an overlap.
        EXPECT_GE(row.Top, header.Bottom - 1);
        EXPECT_GE(row.Left, form->MenuLeft->GetAbsoluteRect().Right - 1);
        EXPECT_LE(header.Top, 1.f) << "the header stays at the top";
    };
    belowTheHeader("shown first");
    form->HideDesignPanel();
    test::ServeMainWindow();
    EXPECT_FALSE(bar->GetVisible()) << "the row goes with the header";
    form->ActivateLight(); // the setup applied while the design view is away
    form->ShowDesignPanel();
    belowTheHeader("after the design view was hidden");
    // Two toggles lead to the other workspace and back to the first, whose bar is the one
    // examined.
    form->ToggleWorkspace();
    form->ToggleWorkspace();
    belowTheHeader("after the other workspace and back");
    // The light flag is put back and applied to the form as well, so the window does not go on
    // showing a row for light that is off.
    LightPolicy.LightDMXActive = saved;
    form->ActivateLight();
}

// While the engine is off, an open plot whose fixture a patch plays says so where its drop
// hint shows, and says nothing more once the engine runs.
TEST_F(PlotPanelTest, AnOpenPlotSaysWhenItsPatchPlayedFixturesWaitForTheEngine) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    TuFixture* f = AddDimmer(p, 10, 10);
    ASSERT_NE(f, nullptr);
    bar->ToggleShowPlot(0);
    test::ServeMainWindow();
    ASSERT_TRUE(p.GetVisible());
    // The engine counts as running while its device called back in the last second.
    testing::TKeptGlobals kept;
    // Registers both globals so that they get their old values back when kept goes out of scope,
    // on a failed ASSERT too.
    kept.Keep(TarvoSettings.AudioRunningTime, TarvoSettings.AudioRunning);
    // A last callback this far in the past makes the engine count as stopped. Both values are
    // written, since the running flag and the time of the last callback are separate globals.
    TarvoSettings.AudioRunningTime = -1e9;
    TarvoSettings.AudioRunning = 0;
    EXPECT_FALSE(p.CanShowCommentText()) << "a plot with fixtures and no patch playing them shows no hint";
    TuRack* rack = form->mainWorkspace()->AddEmptyRack();
    // The module names its fixture by the text of the fixture's unique id. With it the plot has a
    // fixture which a patch plays, the condition the hint was missing a line earlier.
    ASSERT_NE(CreateFixtureModule(rack->Patches[0], 0, 0, std::to_string(f->FUID)), nullptr);
    // The hint does not change in the call that made the module, it follows while messages are
    // handled, so the test pumps until it shows or the wait gives up.
    EXPECT_TRUE(test::PumpUntil([&] { return p.CanShowCommentText(); })) << "the plot says the engine is off";
    EXPECT_EQ(p.GetCommentText(), tarvo::Translate("comment_plot_engine_off"));
    // A callback time later than any clock reading keeps the age below one second however long the
    // test takes, so the engine goes on counting as running.
    TarvoSettings.AudioRunningTime = 1e300;
    TarvoSettings.AudioRunning = -1;
    EXPECT_TRUE(test::PumpUntil([&] { return !p.CanShowCommentText(); }))
        << "the engine runs: nothing to say";
    EXPECT_EQ(p.GetCommentText(), tarvo::Translate("comment_plot"));
}

TEST_F(PlotPanelTest, ShowButtonsFollowThePlotCountAndShowAndHideTheirPlot) {
    EXPECT_EQ(bar->ShowPlot[0]->GetTarvoObjectCaption(), "show-plot01");
    EXPECT_EQ(bar->ShowPlot[19]->GetTarvoObjectCaption(), "show-plot20");
    EXPECT_EQ(bar->PlotPanel(2)->GetTarvoObjectCaption(), "plot03");
    const struct {
        int32_t Plots;
        float Width;
    } counts[] = {{4, 60}, {10, 60}, {11, 40}, {20, 40}, {1, 60}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.Plots);
        LightPolicy.LightnbPlots = c.Plots;
        // Called by hand because the count was written straight to the policy, which does not tell
        // the bar.
        bar->nbPlotsChanged();
        // Walks the twenty buttons in each round, so the ones beyond the count are checked for
        // being withheld as well as the others for being offered.
        for (int32_t i = 0; i < 20; ++i) {
            EXPECT_EQ(bar->ShowPlot[size_t(i)]->GetCanShow(), i < c.Plots) << i;
            EXPECT_EQ(bar->ShowPlot[size_t(i)]->GetWidth(), c.Width);
        }
    }
    // A press shows the plot; the next hides it. The button carries its caption.
    LightPolicy.LightnbPlots = 4;
    bar->nbPlotsChanged();
    TuPlotPanel* p = bar->PlotPanel(1);
    // Set on the plot's panel, read from the button: the caption travels from plot to row without
    // a refresh by the test.
    p->SetCaption("Stage left");
    EXPECT_EQ(bar->ShowPlot[1]->GetCaption(), "Stage left");
    EXPECT_FALSE(p->GetVisible());
    bar->ShowPlot[1]->SetValue(1, false);
    test::ServeMainWindow();
    EXPECT_TRUE(p->GetVisible());
    // Puts the button back to off, so the value 1 that follows is a second press and not a repeat
    // of the value it holds.
    bar->ShowPlot[1]->SetOFFValue();
    bar->ShowPlot[1]->SetValue(1, false);
    test::ServeMainWindow();
    EXPECT_FALSE(p->GetVisible());
    // A plot beyond the count is hidden when the count drops.
    bar->ToggleShowPlot(3);
    ASSERT_TRUE(bar->PlotPanel(3)->GetVisible());
    // The open plot has index 3. A count of 2 keeps indices 0 and 1, so the plot must close by
    // itself, without its button being pressed.
    LightPolicy.LightnbPlots = 2;
    bar->nbPlotsChanged();
    EXPECT_FALSE(bar->PlotPanel(3)->GetVisible());
}

TEST_F(PlotPanelTest, CommandsMakeGroupsClearAfterAskingAndMergeTheMastersCommands) {
    TuPlotPanel& p = *bar->PlotPanel(2);
    p.ClearCommands();
    p.CreateCommands();
    std::vector<std::string> captions;
    for (const auto& c : p.Commands)
        captions.push_back(c.Caption);
    // Gives a position in captions, so two results can be compared for order as well as with end()
    // for presence.
    auto at = [&](const std::string& C) { return std::find(captions.begin(), captions.end(), C); };
    for (const char* c : {"cmd_clear_plot", "cmd_open_plot", "cmd_save_plot_as", "cmd_create_fixture_group",
                          "cmd_paste_fixture", "cmd_clear_plots_set", "cmd_save_plots_set_as"})
        EXPECT_NE(at(c), captions.end()) << c;
    EXPECT_LT(at("cmd_paste_fixture"), at("cmd_clear_plots_set")) << "the master's commands come last";

    // Two groups in a row: GROUP1 and GROUP2, both at the margin.
    p.CallBack(&p, MsgControl, idPlotCreateGroup, 0);
    p.CallBack(&p, MsgControl, idPlotCreateGroup, 0);
    ASSERT_EQ(p.FixturePanels().size(), 2u);
    EXPECT_EQ(p.Plot.FixturesList()[0]->GetCaption(), "GROUP1");
    EXPECT_EQ(p.Plot.FixturesList()[1]->GetCaption(), "GROUP2");
    for (TuFixturePanel* f : p.FixturePanels()) {
        EXPECT_EQ(f->GetLeft(), 2);
        EXPECT_EQ(f->GetTop(), 2);
        // The panel repeats the caption of its fixture; a difference would mean that the panel and
        // the fixture it stands for have come apart.
        EXPECT_EQ(f->GetCaption(), f->Fixture()->GetCaption());
    }

    // Declined: nothing changes. Agreed: empty, caption, dimmer and universe back.
    p.SetCaption("Truss");
    p.MasterDimmer = 0.25f;
    p.UniverseNum = 9;
    // The message carries the dimmer's id, yet the universe set one line above arrives as well:
    // this one callback hands over both of the panel's fields.
    p.CallBack(&p, MsgControl, idPlotMasterDimmer, 0);
    EXPECT_EQ(p.Plot.UniverseNum, 9);
    EXPECT_EQ(p.Plot.ArtNetPacket.GetUniverseNum(), 9) << "the frame's universe at once";
    EXPECT_FLOAT_EQ(p.Plot.MasterDimmer, 0.25f);
    Answer = false;
    p.CallBack(&p, MsgControl, idPlotClear, 0);
    EXPECT_EQ(p.Plot.FixturesList().size(), 2u);
    Answer = true;
    // The defaults that come back depend on the plot's index: plot 2 is captioned "3", counted
    // from 1, and sends on universe 2, counted from 0.
    p.CallBack(&p, MsgControl, idPlotClear, 0);
    EXPECT_TRUE(p.Plot.IsEmpty());
    EXPECT_TRUE(p.FixturePanels().empty());
    EXPECT_TRUE(p.CanShowCommentText());
    EXPECT_EQ(p.GetCaption(), Translate("caption_plot") + " 3");
    EXPECT_FLOAT_EQ(p.Plot.MasterDimmer, 1);
    EXPECT_EQ(p.Plot.UniverseNum, 2);
    EXPECT_EQ(p.Plot.ArtNetPacket.GetUniverseNum(), 2);
    // An empty plot clears without asking.
    Answer = false;
    // With answers set to "no", a question would have kept the plot as it is and given false. True
    // therefore shows that an empty plot did not let the answer stop it.
    EXPECT_TRUE(p.ClearAll(false));

    // The lock switch: locked while off.
    p.LockSwitch->SetValue(1, false);
    test::ServeMainWindow();
    EXPECT_FALSE(p.GetLocked());
    p.LockSwitch->SetValue(0, false);
    test::ServeMainWindow();
    EXPECT_TRUE(p.GetLocked());
}

TEST_F(PlotPanelTest, SettingsLinesReachTheEngine) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    p.ClearSettings();
    p.CreateSettings();
    for (const char* line :
         {"master dimmer", "universe num", "always send", "send ArtNet", "ArtNet IP address",
          "ArtNet IP addresses per universe", "sACN mode", "sACN priority", "DMX USB device"})
        EXPECT_TRUE(p.SettingNameExists(line)) << line;
    p.FAlwaysSend = LongBoolTrue;
    p.FsACNsend = LongBoolTrue;
    p.FsACNPriority = 250;
    p.Net.sACNNetworkMode = 1;
    // One entry is a universe and its address joined by "=". GetUniverseIP(3) below looks the
    // universe up in the parsed list, so the check covers the parsing as well.
    p.Net.ArtNetIPAddressOverrideCommaText = "3=10.0.0.3";
    // A single callback passes on all the fields set above, the sACN ones included, although the
    // id is that of the per-universe address line.
    p.CallBack(&p, MsgControl, idPlotIPPerUniverse, 0);
    const TuArtNetSettings& s = *p.Plot.NetworkSettings();
    EXPECT_TRUE(s.AlwaysSend);
    EXPECT_TRUE(s.sACNsend);
    EXPECT_EQ(s.sACNNetworkMode, 1);
    // 250 was typed and 200 is stored: the value is limited on its way to the engine instead of
    // being refused.
    EXPECT_EQ(s.sACNPriority, 200) << "held to its range";
    EXPECT_EQ(s.GetUniverseIP(3), "10.0.0.3");
    // Disabled: the plot's block writes nothing. The form's engine runs the
    // plot's blocks meanwhile; it is kept out, so that these blocks are the
    // ones that take the value.
    TLockedScope lock(Lockers.MainAudioLock);
    // SetValue queues the value for a block to take. The lock above has to be held before this, or
    // a block of the engine could consume it and leave nothing for the two calls below.
    AddDimmer(p, 0, 0)->Params()[0]->SetValue(1);
    p.SetEnabled(false);
    // ProcessFinal tells whether the block wrote something. The same waiting value gives false
    // while the plot is disabled and true once it is enabled again, so being switched off does not
    // use it up.
    EXPECT_FALSE(p.Plot.ProcessFinal());
    p.SetEnabled(true);
    EXPECT_TRUE(p.Plot.ProcessFinal());
}

TEST_F(PlotPanelTest, DroppedFilesAddFixturesOrOpenPlotsAfterAsking) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    // The drag handlers are called on the panel's visual, which exists only after this call, so it
    // must come before VisualOf().
    p.TestAndCreateCtrl();
    TuControlBaseVisual* v = VisualOf(&p);
    ASSERT_NE(v, nullptr);
    // Plays a drag as the window does: first the question whether the files are welcome, then the
    // drop, which is left out when they are refused. The result is the acceptance, not whether
    // something changed.
    auto drag = [&](const std::string& AFile, TPointF At = {5, 5}) {
        TDragObject d;
        d.Files = {AFile};
        const bool accepted = v->doAcceptDragOver(v, d, At);
        if (accepted) v->doOnDragDrop(v, d, At);
        test::ServeMainWindow();
        return accepted;
    };
    // The upper-case extension and the space are part of the test. The caption comes from the file
    // name's first word and a running number, "Spot1" here and "Spot2" for the same file opened
    // again further down.
    const std::string spot = WriteFile("Spot 250.DMX", "Dimmer\nd,0,255\nPan\nd,0,255\n");
    EXPECT_FALSE(drag(WriteFile("notes.txt", "x")));
    EXPECT_TRUE(drag(spot, {40, 30}));
    ASSERT_EQ(p.FixturePanels().size(), 1u);
    TuFixture* f = p.Plot.FixturesList()[0];
    EXPECT_EQ(f->Caption(), "Spot1");
    EXPECT_EQ(p.FixturePanels()[0]->GetLeft(), 40) << "at the drop point";
    EXPECT_EQ(p.FixturePanels()[0]->GetTop(), 30);

    // A plot file: declined leaves the plot; agreed replaces it.
    const std::string plot = folder.Root + "/two.plot";
    AddDimmer(p, 100, 0);
    ASSERT_TRUE(p.Plot.SaveName(plot));
    // Taken out after saving, so the file holds two fixtures and the plot one. The count then
    // tells the two answers apart: 1 after "no", 2 after "yes".
    p.Plot.RemoveFixture(p.Plot.FixturesList()[1]);
    p.SyncFixtures();
    Answer = false;
    // True although the user declines: the drag is accepted for the kind of file, and the question
    // is asked later, in the drop.
    EXPECT_TRUE(drag(plot));
    EXPECT_EQ(p.FixturePanels().size(), 1u);
    Answer = true;
    EXPECT_TRUE(drag(plot));
    EXPECT_EQ(p.FixturePanels().size(), 2u);
    EXPECT_EQ(p.FixturePanels()[1]->GetLeft(), 100);

    // A plot set dropped on a plot goes into the master.
    const std::string set = folder.Root + "/rig.plotsset";
    ASSERT_TRUE(bar->Master.SaveName(set));
    // Empties the rig after saving the set, so the two fixtures found in the first plot afterwards
    // can only have come out of the dropped file.
    bar->ClearAll(true);
    EXPECT_EQ(TuPlotPanel::DropHint(set), "draghint_open_plots_group");
    EXPECT_TRUE(drag(set));
    EXPECT_EQ(bar->PlotPanel(0)->FixturePanels().size(), 2u);

    // The open command takes a fixture definition too: it joins the rig,
    // nothing is asked and nothing is cleared.
    const auto savedOpen = DocumentServices().OpenFile;
    std::string offered;
    // Stands in for the user choosing the spot file. The filter it is given is kept, as it shows
    // which kinds of file the dialog would have offered.
    DocumentServices().OpenFile = [&](std::string& AName, std::string&, const std::string& AFilter) {
        offered = AFilter;
        AName = spot;
        return true;
    };
    // Left at "no" during the open: a question would have blocked the fixture, so a third fixture
    // shows that none stood in the way.
    Answer = false;
    p.Open();
    DocumentServices().OpenFile = savedOpen;
    Answer = true;
    EXPECT_NE(offered.find("*.dmx"), std::string::npos) << offered;
    EXPECT_NE(offered.find("*.plot"), std::string::npos) << offered;
    ASSERT_EQ(p.FixturePanels().size(), 3u);
    EXPECT_EQ(p.Plot.FixturesList()[2]->Caption(), "Spot2");

    // A fixture sent to the trash leaves the plot.
    p.FixturePanels()[0]->ProcessSendToTrash(nullptr);
    EXPECT_EQ(p.Plot.FixturesList().size(), 2u);
    EXPECT_EQ(p.FixturePanels().size(), 2u);
}

// Fixtures stay where they were placed when the plot is shown, hidden and
// shown again: their places are what the plot saves.
TEST_F(PlotPanelTest, ShowingThePlotLeavesItsFixturesWhereTheyWerePlaced) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    TuFixture* a = AddDimmer(p, 10, 40);
    TuFixture* b = AddDimmer(p, 100, 40);
    ASSERT_TRUE(a && b);
    p.SetFloatingWindow(false);
    p.SetWidth(400);
    p.SetHeight(300);
    p.SetCanShow(true);
    // Two rounds of showing and hiding, then a last show: a small shift made at each change would
    // add up and be seen in the places read below.
    for (int i = 0; i < 2; ++i) {
        p.SetVisible(true);
        p.SetVisible(false);
    }
    p.SetVisible(true);
    EXPECT_FLOAT_EQ(a->Left, 10);
    EXPECT_FLOAT_EQ(a->Top, 40);
    EXPECT_FLOAT_EQ(b->Left, 100);
    EXPECT_FLOAT_EQ(p.FixturePanels()[1]->GetLeft(), 100);
}

// A rig wholly out of view is centred when the plot shows.
TEST_F(PlotPanelTest, AnOffscreenScreenshotShowsTheFixturesCentred) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    // Both fixtures lie far outside the 400 by 300 panel set further down, the condition for
    // centring. Had one been in view, the rig would have stayed in its place.
    TuFixture* a = AddDimmer(p, 1000, 1000);
    TuFixture* b = AddDimmer(p, 1100, 1050);
    ASSERT_TRUE(a && b);
    a->BorderColor = Palette(clRed);
    b->BorderColor = Palette(clRed);
    // Full dimmers: the light zones and borders show the fixture's colour.
    a->Params()[0]->SetValueDirect(1);
    b->Params()[0]->SetValueDirect(1);
    // Not floating, so the plot is drawn inside the main window and becomes part of the picture
    // taken from the form.
    p.SetFloatingWindow(false);
    p.SetWidth(400);
    p.SetHeight(300);
    p.SetCanShow(true);
    // The centring happens here. The corners' mean is (1050, 1025) and the panel's middle (200,
    // 150), hence the shift by (-850, -875): 1000 becomes 150 across and 125 down, 1100 becomes
    // 250.
    p.SetVisible(true);
    // Moved by (-850, -875): the mean of the corners lands in the middle.
    EXPECT_FLOAT_EQ(a->Left, 150);
    EXPECT_FLOAT_EQ(a->Top, 125);
    EXPECT_FLOAT_EQ(b->Left, 250);
    EXPECT_FLOAT_EQ(p.FixturePanels()[1]->GetLeft(), 250);
    // Zoom 2 shows half as much: the rig moves by a quarter of the panel to stay centred.
    p.SetZoomScale(2);
    EXPECT_FLOAT_EQ(a->Left, 150 - 100);
    EXPECT_FLOAT_EQ(a->Top, 125 - 75);
    p.SetZoomScale(1);
    EXPECT_FLOAT_EQ(a->Left, 150);
    // Dragging the background with the left button moves the rig, scaled back.
    p.TestAndCreateCtrl();
    TuControlBaseVisual* v = VisualOf(&p);
    ASSERT_NE(v, nullptr);
    // The first move, without a button, gives the drag its starting point. The next one then
    // counts as (20, 5) and not as a jump from wherever the mouse was last seen.
    v->MouseMove(0, 10, 10);
    v->MouseMove(ssLeft, 30, 15);
    EXPECT_FLOAT_EQ(a->Left, 170);
    // b stood at 1050 - 875 = 175 after centring; the drag adds 5. Reading the other fixture in
    // the other direction shows that the whole rig moves along both axes.
    EXPECT_FLOAT_EQ(b->Top, 180);
    v->MouseMove(0, 50, 50);
    EXPECT_FLOAT_EQ(a->Left, 170) << "no button: nothing moves";
    // Takes back the drag of (20, 5), so that the picture below shows the rig centred again.
    p.MoveALLFixtures(-20, -5);
    test::ServeMainWindow();
    const TForm& F = form->Form();
    TUiBitmap shot(F.ClientWidth(), F.ClientHeight());
    form->Form().PaintTo(shot);
    // Set this variable to a file name to keep the picture for looking at a failure; without it
    // nothing is written.
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) shot.SaveToFile(keep);
    // The part of a control's area that is exactly red, from 0 to 1, read from the picture at the
    // control's absolute place. Alpha is masked out on both sides of the comparison, and an empty
    // area gives 0 instead of a division by zero.
    auto share = [&](const TuControlBase* C) {
        const TRectF r = C->GetAbsoluteRect();
        int n = 0, all = 0;
        for (int y = int(r.Top); y < int(r.Bottom); ++y)
            for (int x = int(r.Left); x < int(r.Right); ++x, ++all)
                if ((shot.Pixel(x, y) & 0xFFFFFF) == (Palette(clRed) & 0xFFFFFF)) ++n;
        return all ? double(n) / all : 0.0;
    };
    for (TuFixturePanel* f : p.FixturePanels())
        EXPECT_GT(share(f), 0.3) << "light zone and border in the fixture's colour";
    // Counter-check that the red belongs to the fixtures. Two panels of 87 by 44 cover about 6 %
    // of the 400 by 300 plot, so a share near 0.2 would mean that something else is painted red.
    EXPECT_LT(share(&p), 0.2);
}

// Every command menu the window builds names its keys as Linux does: each
// control's commands rebuilt as its menu rebuilds them, the fixture's and a
// rack's among them; no caption or key text holds a Mac key glyph.
TEST_F(PlotPanelTest, EveryCommandMenuNamesItsKeysCtrlAltShiftWithoutMacGlyphs) {
    TuPlotPanel& plot = *bar->PlotPanel(0);
    // Puts a fixture on the plot so that the fixture's menu is among those walked; the rack added
    // below does the same for the rack's.
    ASSERT_NE(AddDimmer(plot, 10, 10), nullptr);
    TuWorkspace_panel* ws = form->currentWorkspace();
    ASSERT_NE(ws, nullptr);
    if (ws->Racks().empty()) ws->AddEmptyRack();
    ASSERT_FALSE(ws->Racks().empty());
    static const char* const glyphs[] = {"⌘", "⌥", "⌃", "⇧", "⌫", "⌦", "⎋", "⇥", "↩", "⇞", "⇟"};
    // Each component is visited once. The three walks below may reach the same controls, and a
    // component that turned up again would otherwise repeat its whole branch.
    std::set<TuComponent*> seen;
    std::vector<std::string> wrong;
    std::map<std::string, std::string> keys; // caption key -> key text
    // A std::function and not auto, because the lambda calls itself by name and must therefore
    // have a type before its body is complete.
    std::function<void(TuComponent*)> walk = [&](TuComponent* c) {
        if (!c || c->IsDestroyed() || !seen.insert(c).second) return;
        if (auto* k = dynamic_cast<TuControlBase*>(c)) {
            // Rebuilt instead of read as found, since the list may be empty until a menu has been
            // opened.
            k->ClearCommands();
            k->CreateCommands();
            for (const TCommandType& cmd : k->Commands) {
                const std::string key = ShortCutToText(uint16_t(cmd.ShortCut));
                const std::string shown =
                    (cmd.DontTranslate ? cmd.Caption : Translate(cmd.Caption)) + " " + key;
                for (const char* g : glyphs)
                    if (shown.find(g) != std::string::npos) wrong.push_back(shown);
                // A caption found on several controls keeps the key text seen last. Commands
                // without a shortcut are left out, so an expected caption missing from the map
                // reads as an empty text and fails below.
                if (cmd.ShortCut != 0) keys[cmd.Caption] = key;
            }
        }
        for (int32_t i = 0; i < c->ComponentCount(); ++i)
            walk(c->Components(i));
    };
    // Three roots, because the walk follows component ownership and the workspace and the plot
    // need not be owned by the form. Where they are, seen makes the second visit stop at once.
    walk(form.get());
    walk(ws);
    walk(&plot);
    EXPECT_TRUE(wrong.empty()) << JoinCommaText(wrong, true);
    // Guards against an empty success: a walk that ended early would find no wrong captions
    // either.
    EXPECT_GT(seen.size(), 100u) << "the walk reached the window's controls";
    const std::map<std::string, std::string> expected{
        {"cmd_copy_fixture", "Ctrl+C"},      {"cmd_paste_fixture", "Ctrl+V"},
        {"cmd_cut_fixture", "Ctrl+X"},       {"cmd_duplicate_fixture", "Ctrl+D"},
        {"cmd_delete_fixture", "Backspace"}, {"cmd_duplicate_rack", "Ctrl+D"},
    };
    for (const auto& [caption, key] : expected)
        EXPECT_EQ(keys[caption], key) << caption;
}

TEST_F(PlotPanelTest, FixtureCommandsCopyPasteDuplicateAndDelete) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    TuFixture* f = AddDimmer(p, 10, 10);
    ASSERT_NE(f, nullptr);
    TuFixturePanel* fp = p.PanelOf(f);
    ASSERT_NE(fp, nullptr);
    fp->ClearCommands();
    fp->CreateCommands();
    std::vector<std::string> captions;
    for (const auto& c : fp->Commands)
        if (c.CallBack) captions.push_back(c.Caption);
    EXPECT_NE(std::find(captions.begin(), captions.end(), "cmd_duplicate_fixture_nth"), captions.end());

    // A value line queues the parameter's value; the block writes it.
    fp->ClearSettings();
    fp->CreateSettings();
    ASSERT_EQ(fp->Values.size(), 1u);
    fp->Values[0] = 1;
    // The id is that of the first value line; the line of parameter n uses idFixtureValue + n. The
    // value at 1 becomes byte 255 in the block that follows.
    fp->CallBack(fp, MsgControl, idFixtureValue, 0);
    PlotBlock(p.Plot);
    EXPECT_EQ(p.Plot.ArtNetPacket.Payload[0], 255);

    // Copy then paste: a copy beside it, captioned by the master.
    fp->CallBack(fp, MsgControl, idFixtureCopy, 0);
    // Copy and paste are both sent to the fixture's panel, not to the plot, and the new fixture is
    // still added to the same plot.
    fp->CallBack(fp, MsgControl, idFixturePaste, 0);
    ASSERT_EQ(p.FixturePanels().size(), 2u);
    EXPECT_EQ(p.Plot.FixturesList()[1]->Caption(), "FIX1");

    // Duplicate n times: the answer asked for; anything but a number makes none.
    std::string answer;
    // Takes over from the plain yes or no given through Answer. It reads answer by reference, so
    // changing the string changes what the next input dialog returns; other dialogs get just the
    // OK.
    UiDialogs::SetResponder([&](const TDialogRequest& q) {
        TDialogAnswer a;
        a.Result = mrOk;
        if (q.Kind == TDialogKind::Input) a.Value = answer;
        return a;
    });
    // No number, nothing, a negative count and one beyond 32 bits. The dialog itself is confirmed
    // in each case, so it is the text that must be refused and not the click.
    for (const char* bad : {"x", "", "-2", "99999999999"}) {
        answer = bad;
        fp->CallBack(fp, MsgControl, idFixtureDuplicateNth, 0);
        EXPECT_EQ(p.Plot.FixturesList().size(), 2u) << bad;
    }
    answer = "3";
    fp->CallBack(fp, MsgControl, idFixtureDuplicateNth, 0);
    ASSERT_EQ(p.FixturePanels().size(), 5u);
    // Channel 4 for the last of the three copies puts them on 2, 3 and 4, one after the other,
    // instead of having them share the channel of their source.
    EXPECT_EQ(p.Plot.FixturesList()[4]->Params()[0]->Channel, 4) << "each copy after the channels in use";

    // Delete: the fixture and its panel go.
    TuFixturePanel* last = p.FixturePanels().back();
    // The id is taken while the panel still exists. After the delete, last must not be used, and
    // the fixture can only be looked up by its id.
    const int64_t id = last->FixtureID();
    last->CallBack(last, MsgControl, idFixtureDelete, 0);
    EXPECT_EQ(p.Plot.GetFixtureByID(id), nullptr);
    EXPECT_EQ(p.FixturePanels().size(), 4u);
    // Undo brings it back, with a panel.
    p.Undo();
    EXPECT_NE(p.Plot.GetFixtureByID(id), nullptr);
    EXPECT_EQ(p.FixturePanels().size(), 5u);
}

// The plot paints a fixture's colour from one moment: while the engine's
// fold holds the fixture's values half written (red on, blue not yet off),
// the light zone waits for it instead of showing magenta.
TEST_F(PlotPanelTest, TheLightZoneNeverShowsAColourHalfWritten) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    TuFixture* f = p.Plot.CreateFixtureFromCommaText(JoinCommaText({"r", "g", "b"}, true), 1);
    ASSERT_NE(f, nullptr);
    p.SyncFixtures();
    TuFixturePanel* fp = p.PanelOf(f);
    ASSERT_NE(fp, nullptr);
    ASSERT_TRUE(f->HasRGBParams);
    TuFixtureParameter *r = f->R[0], *b = f->B[0];
    // Starts as pure blue. The thread turns it to pure red in two writes, and between them both
    // are at full, which would paint as magenta, 0xFF00FF.
    r->SetValueDirect(0);
    b->SetValueDirect(1);
    std::atomic<bool> halfWritten{false};
    std::thread fold([&] {
        // The whole change is made under the fixture's token lock; a reader that takes the same
        // lock cannot see the state between the two writes.
        std::lock_guard<TTokensLock> g(f->TokensLock());
        r->SetValueDirect(1);
        // Raised inside the lock and after the first write, so the main thread asks for the
        // colours while the lock is held. The sleep keeps that moment long enough to be met.
        halfWritten = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        b->SetValueDirect(0);
    });
    while (!halfWritten)
        std::this_thread::yield();
    // Has to wait here for about the rest of the 100 ms. Without waiting it would return at once
    // with red and blue both on.
    const std::vector<TAlphaColor> cells = fp->LightZoneColors();
    // Joined before the first ASSERT: leaving the test with a thread that can still be joined
    // would end the whole program.
    fold.join();
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0] & 0xFFFFFF, 0xFF0000u) << "red whole, blue gone: the colour as the fold left it";
}

// A direct DMX send on a fixture's channel goes out until the fixture writes
// there again: the plot shows what goes out, then the fixture's level again.
TEST_F(PlotPanelTest, ADirectSendOnAFixturesChannelShowsOnThePlotUntilTheFixtureWritesAgain) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    p.SetVisible(true);
    TuFixture* f = AddDimmer(p, 10, 120);
    ASSERT_NE(f, nullptr);
    TuFixturePanel* fp = p.PanelOf(f);
    // Has the panel take in the levels that moved since the last paint and then looks for AText in
    // its caption, so a check does not depend on when the window repaints.
    const auto shows = [&](const std::string& AText) {
        p.RepaintMovedLevels();
        return fp->GetCaption().find(AText) != std::string::npos;
    };
    f->Params()[0]->SetValue(1);
    ASSERT_EQ(Slot(1), 255);
    EXPECT_TRUE(shows("CH1  100%")) << fp->GetCaption();

    // A direct DMX channel sets channel 1 to 0 (light on for the send, sending nowhere).
    const int32_t saved = LightPolicy.LightDMXActive.load();
    LightPolicy.LightDMXActive = -1;
    // Goes past the fixture straight to the master. The parameter keeps its value of 1 and has
    // nothing new to write, which is why the next block leaves the 0 in place.
    bar->Master.SendByteValue(0, 1, 0);
    LightPolicy.LightDMXActive = saved;
    EXPECT_EQ(Slot(1), 0) << "the direct value stays while the fixture does not write";
    EXPECT_TRUE(shows("CH1  0%")) << fp->GetCaption();
    // The level shown is read from what goes out and not from the parameter, which still stands at
    // full.
    EXPECT_EQ(p.ShownLevel(*f->Params()[0]), 0.f);

    f->Params()[0]->SetValue(0.5f);
    // Half of 255 is 127.5, rounded up to 128. Writing a new value is what ends the direct one.
    ASSERT_EQ(Slot(1), 128);
    EXPECT_TRUE(shows("CH1  50%")) << "the fixture's own level again: " << fp->GetCaption();
}

// A copy lands beside its fixture when that spot is free, on the next free
// spot when a neighbour stands there, and Ctrl+Z on the fixture takes it back.
TEST_F(PlotPanelTest, ADuplicateLandsOnAFreeSpotAndCtrlZTakesItBack) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    p.SetWidth(600);
    p.SetHeight(400);
    // Counts the pairs of panels that cover each other, each pair once as j starts behind i. The
    // comparisons are strict, so panels that merely touch, one ending at 97 where the next begins,
    // do not count.
    const auto overlapping = [&] {
        int n = 0;
        const auto& all = p.FixturePanels();
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j) {
                const TuFixturePanel *a = all[i], *b = all[j];
                n += a->GetLeft() < b->GetLeft() + b->GetWidth() && b->GetLeft() < a->GetLeft() + a->GetWidth() &&
                     a->GetTop() < b->GetTop() + b->GetHeight() && b->GetTop() < a->GetTop() + a->GetHeight();
            }
        return n;
    };
    // Looks a command up by its shortcut and runs it, so the test also proves that the key is
    // bound. False means that no such command exists or that it has no action.
    const auto command = [](TuFixturePanel* F, int32_t AShortCut) {
        F->ClearCommands();
        F->CreateCommands();
        for (const TCommandType& c : F->Commands)
            if (c.CallBack && c.ShortCut == AShortCut) {
                // Returns right after the call without looking at the list again, because the
                // command may have changed the fixtures or the list being walked.
                c.CallBack(F, MsgControl, c.CallbackID, 0);
                return true;
            }
        return false;
    };
    for (const bool neighbour : {false, true}) {
        SCOPED_TRACE(neighbour ? "a neighbour where the copy would go" : "room beside");
        // Starts both rounds from an empty plot, so the neighbour and the copies of one round
        // cannot stand in the way of the other.
        p.ClearAll(true);
        // Below the plot's buttons and preset strip, which a copy keeps clear of too.
        TuFixture* f = AddDimmer(p, 10, 120);
        ASSERT_NE(f, nullptr);
        TuFixturePanel* fp = p.PanelOf(f);
        // The spot beside it, as wide as a fixture and a little more.
        if (neighbour) AddDimmer(p, 10 + fp->GetWidth() + 4, 120);
        const size_t before = p.FixturePanels().size();
        // The starting layout must be free of overlaps, or the check after duplicating could not
        // tell who caused one. With panels 87 wide the neighbour stands at 10 + 87 + 4 = 101, four
        // units clear.
        ASSERT_EQ(overlapping(), 0);
        ASSERT_TRUE(command(fp, scCommand | 'D')) << "Ctrl+D duplicates";
        ASSERT_EQ(p.FixturePanels().size(), before + 1);
        EXPECT_EQ(overlapping(), 0) << "the copy hides no fixture";
        const TuFixturePanel* copy = p.FixturePanels().back();
        if (!neighbour) {
            // The copy starts where the fixture ends, give or take 10, so the exact gap between
            // the two may change without breaking the test.
            EXPECT_NEAR(copy->GetLeft(), fp->GetLeft() + fp->GetWidth(), 10) << "beside its fixture";
            EXPECT_EQ(copy->GetTop(), fp->GetTop());
        }
        // Sent to the original fixture and not to the copy: the undo belongs to the plot and must
        // be reachable from whichever fixture is chosen.
        EXPECT_TRUE(command(fp, scCommand | 'Z')) << "Ctrl+Z with the fixture chosen";
        EXPECT_EQ(p.FixturePanels().size(), before) << "the copy is taken back";
    }
}

TEST_F(PlotPanelTest, AGroupTakesDroppedFixturesAndItsItemsLetThemGo) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    TuFixture* a = AddDimmer(p, 0, 100);
    TuFixture* b = AddDimmer(p, 90, 100);
    ASSERT_TRUE(a && b);
    a->SetCaption("Left");
    b->BorderColor = Palette(cl5);
    b->SetCaption("Right");
    p.CallBack(&p, MsgControl, idPlotCreateGroup, 0);
    // A new group comes last in the list, so back() is its panel. The check below makes the later
    // static_cast to TuFixtureGroup valid.
    TuFixturePanel* g = p.FixturePanels().back();
    ASSERT_TRUE(g->IsGroup());
    g->TestAndCreateCtrl();
    TuControlBaseVisual* gv = VisualOf(g);
    ASSERT_NE(gv, nullptr);
    // Plays a drag of one control onto the group. The dragged control needs its visual first,
    // because that is what the drag object names as its source; a refused drag is not dropped.
    auto drop = [&](TuControlBase* ADragged) {
        ADragged->TestAndCreateCtrl();
        TDragObject d;
        d.Source = VisualOf(ADragged);
        const bool accepted = gv->doAcceptDragOver(gv, d, {5, 5});
        if (accepted) gv->doOnDragDrop(gv, d, {5, 5});
        return accepted;
    };
    EXPECT_TRUE(drop(p.PanelOf(a)));
    EXPECT_TRUE(drop(p.PanelOf(b)));
    EXPECT_FALSE(drop(g)) << "a group never joins itself";
    auto* group = static_cast<TuFixtureGroup*>(g->Fixture());
    ASSERT_EQ(group->Members().size(), 2u);
    ASSERT_EQ(g->Items().size(), 2u);
    EXPECT_EQ(g->Items()[1]->GetCaption(), "Right");
    EXPECT_EQ(g->Items()[1]->GetBackColor(), Palette(cl5)) << "the member's colour";
    // A group without members would be too low for its items, so this shows that its height has
    // followed them.
    EXPECT_GT(g->GetHeight(), g->Items()[1]->GetTop()) << "the group holds its items";

    // An item dropped on another takes its place.
    TuItemFixtureGroupPanel* second = g->Items()[1];
    second->TestAndCreateCtrl();
    g->Items()[0]->TestAndCreateCtrl();
    TuControlBaseVisual* first = VisualOf(g->Items()[0]);
    ASSERT_NE(first, nullptr);
    TDragObject d;
    d.Source = VisualOf(second);
    // Here the target is an item and not the group. The member dropped, second until now, takes
    // the first place and pushes the other one down, so the order becomes b, a.
    ASSERT_TRUE(first->doAcceptDragOver(first, d, {2, 2}));
    first->doOnDragDrop(first, d, {2, 2});
    EXPECT_EQ(group->Members()[0], b);
    EXPECT_EQ(g->Items()[0]->GetCaption(), "Right");
    EXPECT_GT(g->Items()[1]->GetTop(), g->Items()[0]->GetTop());
    // A fixture dropped on an item joins the group as if dropped on the group.
    TuFixture* c = AddDimmer(p, 180, 100);
    TDragObject dc;
    p.PanelOf(c)->TestAndCreateCtrl();
    dc.Source = VisualOf(p.PanelOf(c));
    TuControlBaseVisual* item = VisualOf(g->Items()[0]);
    ASSERT_TRUE(item->doAcceptDragOver(item, dc, {2, 2}));
    item->doOnDragDrop(item, dc, {2, 2});
    ASSERT_EQ(group->Members().size(), 3u);
    p.PanelOf(c)->ProcessSendToTrash(nullptr);
    ASSERT_EQ(group->Members().size(), 2u);

    // A group value reaches every member in compact mode.
    g->ClearSettings();
    g->CreateSettings();
    ASSERT_FALSE(g->Values.empty());
    // In compact mode one value line stands for the same parameter of all members. The two dimmers
    // are on channels 1 and 2, so both payload bytes must read 255 after a single callback.
    g->Values[0] = 1;
    g->CallBack(g, MsgControl, idFixtureValue, 0);
    PlotBlock(p.Plot);
    EXPECT_EQ(p.Plot.ArtNetPacket.Payload[0], 255);
    EXPECT_EQ(p.Plot.ArtNetPacket.Payload[1], 255);

    // The item's delete command; then a member freed from the plot leaves the group.
    g->Items()[1]->CallBack(g->Items()[1], MsgControl, idFixtureDelete, 0);
    ASSERT_EQ(group->Members().size(), 1u);
    EXPECT_EQ(g->Items().size(), 1u);
    p.PanelOf(b)->ProcessSendToTrash(nullptr);
    EXPECT_TRUE(group->Members().empty());
    EXPECT_TRUE(g->Items().empty());
}

TEST_F(PlotPanelTest, TheCaptionAndStateTravelWithThePlotAndAWorkspaceClearResetsThem) {
    // Index 4 shows the two ways of counting: the default caption ends in 5 and the default
    // universe is 4.
    TuPlotPanel& p = *bar->PlotPanel(4);
    AddDimmer(p, 0, 0);
    p.SetCaption("Front truss");
    p.SetEnabled(false);
    p.UniverseNum = 11;
    // The universe typed in the panel's field reaches the plot through this message; the caption
    // and the enabled state set above go through their setters and need none.
    p.CallBack(&p, MsgControl, idPlotUniverse, 0);
    const std::string file = folder.Root + "/front.plot";
    ASSERT_TRUE(p.Plot.SaveName(file));
    // What empties the rig without the panel (a workspace clear) empties the panel too.
    form->mainWorkspace()->ClearAll(true, false);
    EXPECT_TRUE(p.FixturePanels().empty());
    EXPECT_EQ(p.GetCaption(), Translate("caption_plot") + " 5");
    EXPECT_EQ(p.Plot.UniverseNum, 4);
    EXPECT_EQ(p.UniverseNum, 4) << "the settings follow";
    // Opened through the plot and not through the panel, so the panel, its button and the settings
    // fields must follow changes they did not start.
    ASSERT_TRUE(p.Plot.OpenName(file, true));
    EXPECT_EQ(p.GetCaption(), "Front truss");
    EXPECT_EQ(bar->ShowPlot[4]->GetCaption(), "Front truss");
    EXPECT_FALSE(p.GetEnabled());
    EXPECT_FALSE(p.Plot.Enabled);
    EXPECT_EQ(p.UniverseNum, 11);
    EXPECT_EQ(p.FixturePanels().size(), 1u);
}

// The fixture's panel: its size, the cells of its light zone, the wheel on its
// masters, a dropped picture, and the live colours on an offscreen picture.
TEST_F(PlotPanelTest, AFixtureDrawsItsLightZoneAndTakesTheWheelAndPictures) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    p.SetCanShow(true);
    p.SetVisible(true);
    const struct {
        const char* Name;
        std::vector<std::string> Def;
        int32_t Ramp;
        size_t Cells;
    } rigs[] = {
        {"rgb 4-4-3", {"R", "R", "R", "R", "G", "G", "G", "G", "B", "B", "B"}, 1, 3},
        {"dimmer and pan, 4 copies", {"Dim", "d,0,255", "Pan"}, 4, 4},
        {"one copy of four", {"Dim", "d,0,255", "Pan", "Tilt", "Zoom"}, 1, 1},
        {"a cell per parameter", {"Pan"}, 1, 1},
    };
    for (const auto& r : rigs) {
        SCOPED_TRACE(r.Name);
        // The fixtures stay on the plot after their round, so the list holds them in table order
        // and the code below picks them by index, 1 to 3.
        TuFixture* f = p.Plot.CreateFixtureFromCommaText(JoinCommaText(r.Def, true), r.Ramp);
        ASSERT_NE(f, nullptr);
        p.SyncFixtures();
        TuFixturePanel* fp = p.PanelOf(f);
        ASSERT_NE(fp, nullptr);
        EXPECT_FLOAT_EQ(fp->GetWidth(), 87);
        EXPECT_FLOAT_EQ(fp->GetHeight(), 44);
        EXPECT_EQ(fp->LightZoneColors().size(), r.Cells);
    }
    // Each copy's cell shows its own dimmer; with no master the cell is black.
    TuFixture* ramp = p.Plot.FixturesList()[1];
    ramp->BorderColor = 0xFFFF0000;
    ASSERT_EQ(ramp->Params().size(), 8u);
    // Two parameters per copy: index 2 is the dimmer of the second copy and index 3 its pan. Cell
    // 1 alone must light up, with cells 0 and 2 on either side of it dark.
    ramp->Params()[2]->SetValueDirect(1);
    ramp->Params()[3]->SetValueDirect(1); // pan of copy 2: not a master
    const auto cells = p.PanelOf(ramp)->LightZoneColors();
    EXPECT_EQ(cells[0] & 0xFFFFFF, 0u);
    EXPECT_EQ(cells[1], 0xFFFF0000u);
    EXPECT_EQ(cells[2] & 0xFFFFFF, 0u);
    TuFixture* pan = p.Plot.FixturesList()[3];
    pan->Params()[0]->SetValueDirect(0.5f);
    EXPECT_NE(p.PanelOf(pan)->LightZoneColors()[0] & 0xFFFFFF, 0u)
        << "a cell per parameter, lit by its value";

    // The wheel: down adds a step to the masters (clamped), up takes one off.
    TuFixture* dim = p.Plot.FixturesList()[2];
    TuFixturePanel* dp = p.PanelOf(dim);
    // Close to the top on purpose. The first step goes beyond 1 and is held there; the way back
    // then starts from exactly 1 and ends at 0.975, which makes a step 0.025.
    dim->Params()[0]->SetValueDirect(0.98f);
    dp->TestAndCreateCtrl();
    TuControlBaseVisual* v = VisualOf(dp);
    ASSERT_NE(v, nullptr);
    bool handled = false;
    // The wheel queues new values like a settings line does, so a block has to run before Value()
    // shows them.
    v->MouseWheel(0, -120, handled);
    EXPECT_TRUE(handled);
    PlotBlock(p.Plot);
    EXPECT_FLOAT_EQ(dim->Params()[0]->Value(), 1);
    EXPECT_FLOAT_EQ(dim->Params()[1]->Value(), 0) << "only masters";
    v->MouseWheel(0, 120, handled);
    PlotBlock(p.Plot);
    EXPECT_FLOAT_EQ(dim->Params()[0]->Value(), 0.975f);

    // A text file is refused and changes nothing; an image becomes the
    // picture, the panel grows by its height and the fixture keeps it.
    auto drop = [&](const std::string& AFile) {
        TDragObject d;
        d.Files = {AFile};
        const bool accepted = v->doAcceptDragOver(v, d, {5, 5});
        // Dropped even when refused, unlike a real window would, to check that the drop itself
        // also leaves the fixture alone with a file it cannot use.
        v->doOnDragDrop(v, d, {5, 5});
        return accepted;
    };
    EXPECT_FALSE(drop(WriteFile("notes.txt", "x")));
    EXPECT_FLOAT_EQ(dp->GetHeight(), 44);
    EXPECT_TRUE(dim->Picture.empty());
    // Wider than the panel's 87, so the width must grow to 120, and 30 high, so the height becomes
    // 44 + 30 = 74.
    TUiBitmap pic(120, 30);
    pic.Clear(0xFF00FF00);
    const std::string png = folder.Root + "/par.png";
    ASSERT_TRUE(pic.SaveToFile(png));
    EXPECT_TRUE(drop(png));
    EXPECT_EQ(dim->Picture, png);
    EXPECT_FLOAT_EQ(dp->GetHeight(), 74);
    EXPECT_FLOAT_EQ(dp->GetWidth(), 120) << "as wide as the picture";
    // A panel made again (an undo, a load) shows the fixture's picture.
    const int64_t id = dim->FUID;
    p.StoreForUndo();
    p.Undo();
    TuFixturePanel* again = p.PanelOf(p.Plot.GetFixtureByID(id));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Fixture()->Picture, png);
    EXPECT_FLOAT_EQ(again->GetHeight(), 74);
}

TEST_F(PlotPanelTest, AnOffscreenFixtureShowsItsLiveColoursAndCaption) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    TuFixture* f = p.Plot.CreateFixtureFromCommaText(
        JoinCommaText({"Dim", "d,0,255", "R", "G", "B", "R", "G", "B"}, true), 1);
    ASSERT_NE(f, nullptr);
    f->SetCaption("par");
    {
        // The form's engine plays the plot meanwhile: a channel moves between its blocks.
        TLockedScope lock(Lockers.MainAudioLock);
        f->Params()[0]->Channel = 17;
    }
    f->Params()[0]->SetValueDirect(0.5f);
    // First group: red at full. Second group: blue at full and green at half, which is 0x80,
    // giving 0x0080FF. The dimmer stands at 0.5 and the expected cell colours are still the plain
    // colour values.
    f->R[0]->SetValueDirect(1);
    f->B[1]->SetValueDirect(1);
    f->G[1]->SetValueDirect(0.5f);
    EXPECT_EQ(f->GetCaption(), "par\nCH17  50%");
    p.SetFloatingWindow(false);
    p.SetWidth(400);
    p.SetHeight(300);
    p.SetCanShow(true);
    p.SetVisible(true);
    p.SyncFixtures();
    test::ServeMainWindow();
    TUiBitmap shot(form->Form().ClientWidth(), form->Form().ClientHeight());
    form->Form().PaintTo(shot);
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) shot.SaveToFile(keep);
    TuFixturePanel* fp = p.PanelOf(f);
    ASSERT_NE(fp, nullptr);
    const TRectF r = fp->GetAbsoluteRect();
    // The light zone: two cells across the width under the top border.
    const int y = int(r.Top + 1 + 7);
    EXPECT_EQ(shot.Pixel(int(r.Left + 20), y) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shot.Pixel(int(r.Right - 20), y) & 0xFFFFFF, 0x0080FFu);
    // The caption area below it holds white text.
    int white = 0;
    for (int yy = int(r.Top) + 16; yy < int(r.Bottom) - 2; ++yy)
        for (int x = int(r.Left) + 2; x < int(r.Right) - 2; ++x)
            if (const TAlphaColor c = shot.Pixel(x, yy);
                (c & 0xFF) > 0xC0 && (c >> 8 & 0xFF) > 0xC0 && (c >> 16 & 0xFF) > 0xC0)
                ++white;
    EXPECT_GT(white, 20);
}

TEST_F(PlotPanelTest, AFixturesSettingsPageEditsCaptionValuesAndChannels) {
    TuFixture* f = nullptr;
    TuFixturePanel* fp = PagedFixture({"Dim", "d,0,255", "Pan"}, f);
    ASSERT_NE(fp, nullptr);
    // These lines may belong to other controls' pages; a fixture's page must not have them even
    // hidden, so the raw Settings list is searched and not just the visible names.
    for (const TSettingsType& l : fp->Settings)
        for (const char* gone : {"on top", "opacity", "shape type", "edit enabled"})
            EXPECT_NE(l.SavedName, gone);
    const std::vector<std::string> expected = {"general",
                                               "caption",
                                               "image",
                                               "see all parameters",
                                               "parameters",
                                               "dim",
                                               "chan dim",
                                               "+",
                                               "pan",
                                               "chan pan",
                                               "+",
                                               "various",
                                               tarvo::Translate("cmd_reset"),
                                               "ramp count",
                                               "",
                                               "file",
                                               "preset options",
                                               "saved in preset",
                                               "fade preset",
                                               "VCA settings",
                                               "VCA"};
    EXPECT_EQ(Visible(*fp), expected);
    // Looks the line up at each call, so the name stays valid in the test even after the page has
    // been built again.
    auto line = [&](const std::string& AName) -> TSettingsType& { return Line(*fp, AName); };
    const TSettingsType& pan = line("pan");
    // The id is a base plus the parameter's index: pan is the second parameter, so 1 is added. The
    // callback gets from the id which value changed.
    EXPECT_EQ(pan.CallbackID, idFixtureValue + 1);
    EXPECT_TRUE(pan.DirectCallBackProc && pan.IsFixtureSetting && pan.ForceUpdateInPatch);
    ASSERT_TRUE(pan.DefferedGetSymbol);
    f->Params()[1]->SetValueDirect(1);
    // The text beside the slider is worked out when asked for, from the parameter's value at that
    // moment: full gives 255.
    EXPECT_NE(pan.DefferedGetSymbol().find("255"), std::string::npos) << pan.DefferedGetSymbol();
    EXPECT_TRUE(line("chan pan").HiddenInModule && line("chan pan").DontSavedInSnapshot);
    EXPECT_EQ(line("image").PropName, "UserBackGroundBitmapName1");
    EXPECT_TRUE(line("image").DefaultFolder.ends_with("/Contents/Resources/Images/Fixtures/"));

    // The caption line renames the fixture.
    ASSERT_NE(line("caption").PValString, nullptr);
    *line("caption").PValString = "par";
    fp->CallBack(fp, MsgControl, idFixtureCaption, 0);
    EXPECT_EQ(f->Caption(), "par");
    // A new first channel moves the followers; a later one moves alone.
    fp->Channels[0] = 10;
    fp->CallBack(fp, MsgControl, idFixtureChannel, 0);
    EXPECT_EQ(f->Params()[0]->Channel, 10);
    EXPECT_EQ(f->Params()[1]->Channel, 11);
    EXPECT_EQ(fp->Channels[1], 11) << "the lines show the renumbered channels";
    fp->Channels[1] = 40;
    fp->CallBack(fp, MsgControl, idFixtureChannel, 0);
    EXPECT_EQ(f->Params()[0]->Channel, 10);
    EXPECT_EQ(f->Params()[1]->Channel, 40);
    fp->Channels[1] = 9999;
    fp->CallBack(fp, MsgControl, idFixtureChannel, 0);
    // 9999 is pulled back to the last channel of a universe instead of being refused.
    EXPECT_EQ(f->Params()[1]->Channel, 512) << "kept inside the universe";
}

TEST_F(PlotPanelTest, TheFoldedAdditionalSettingsOpenPerParameterAndReachTheBytes) {
    TuFixture* f = nullptr;
    TuFixturePanel* fp = PagedFixture({"Dim", "d,0,255", "Pan"}, f);
    ASSERT_NE(fp, nullptr);
    const std::vector<std::string> block = {"additional settings pan",
                                            "master pan",
                                            "additional channels pan",
                                            "add chan 1 pan",
                                            "add chan 8 pan",
                                            "mapping pan",
                                            "inverse pan",
                                            "range min pan",
                                            "range max pan"};
    // Folded lines are present but invisible, so their names can be looked up before they are
    // opened. Being kept out of modules is a separate flag and is checked separately.
    for (const std::string& name : block) {
        EXPECT_TRUE(Line(*fp, name).Invisible) << name;
        EXPECT_TRUE(Line(*fp, name).HiddenInModule) << name;
    }
    EXPECT_EQ(Line(*fp, "master pan").DisplayedCaption, tarvo::Translate("master"));
    EXPECT_EQ(Line(*fp, "inverse pan").DisplayedCaption, "inverse");
    EXPECT_EQ(Line(*fp, "range max pan").Max, 2);
    EXPECT_EQ(Line(*fp, "range max pan").DefaultValue, 1);

    // The "+" of pan opens pan's block alone, through a rebuild too, and closes it again.
    const auto unfold = [&](bool AOn) {
        // The line's index is part of its callback id, so it has to be looked up at each use and
        // not kept across a rebuild.
        const int32_t at = IndexOf(*fp, &fp->Additional[1].Shown);
        ASSERT_GE(at, 0);
        EXPECT_EQ(fp->Settings[size_t(at)].CallbackID, idFixtureFold + at);
        fp->Additional[1].Shown = AOn ? LongBoolTrue : 0;
        fp->CallBack(fp, MsgControl, idFixtureFold + at, 0);
    };
    unfold(true);
    // The second round rebuilds the page. The open state has to come from the fixture's parameter
    // then, since the old lines are gone.
    for (bool rebuilt : {false, true}) {
        if (rebuilt) {
            fp->ClearSettings();
            fp->CreateSettings();
        }
        for (const std::string& name : block)
            EXPECT_FALSE(Line(*fp, name).Invisible) << name << (rebuilt ? " after a rebuild" : "");
        EXPECT_TRUE(Line(*fp, "additional settings dim").Invisible);
        EXPECT_TRUE(Line(*fp, "add chan 1 dim").Invisible);
    }
    unfold(false);
    EXPECT_TRUE(Line(*fp, "range max pan").Invisible);
    EXPECT_FALSE(f->Params()[1]->AdditionalSettingsVisible);

    // An additional channel repeats pan's byte; inverse maps it; a dropped one is cleared.
    f->Params()[1]->SetValue(0.25f);
    fp->Additional[1].Channels[0] = 20;
    // An additional channel uses the same message as a main one. 0.25 gives 63.75, so both channel
    // 2 and channel 20 must read about 64.
    fp->CallBack(fp, MsgControl, idFixtureChannel, 0);
    EXPECT_EQ(f->Params()[1]->AdditionalChannels[0], 20);
    EXPECT_EQ(f->Params()[1]->Channel, 2) << "the main channel stays";
    EXPECT_NEAR(Slot(2), 64, 1);
    EXPECT_NEAR(Slot(20), 64, 1);
    fp->Additional[1].Inverse = LongBoolTrue;
    fp->CallBack(fp, MsgControl, idFixtureMapping, 0);
    // Inverted, the same 0.25 gives 0.75 of 255, about 191. The parameter's value was not set
    // again, so the mapping change itself has to cause the write.
    EXPECT_NEAR(Slot(2), 191, 1) << "a new mapping is written without a new value";
    // 0 in an additional slot means no channel. Dropping it must also clear the byte it had been
    // writing, or channel 20 would keep its last level.
    fp->Additional[1].Channels[0] = 0;
    fp->CallBack(fp, MsgControl, idFixtureChannel, 0);
    Slot(2);
    EXPECT_EQ(Slot(20), 0) << "a channel no longer repeated keeps no stale byte";
    // The master switch and the VCA reach the fixture.
    fp->Additional[1].Master = LongBoolTrue;
    fp->CallBack(fp, MsgControl, idFixtureMaster, 0);
    // The dimmer was a master from the start; pan joins it and makes two.
    EXPECT_EQ(f->GetNumberOfMasters(), 2);
    ASSERT_TRUE(fp->RemoteLine().OnVCAChanged);
    fp->EditRemoteLine().VCACoeff = 0.5f;
    fp->RemoteLine().OnVCAChanged();
    EXPECT_EQ(f->VCACoeff, 0.5f);

    // A whole-valued parameter shows no decimals and has no additional block.
    f->Params()[1]->IsInteger = true;
    fp->ClearSettings();
    fp->CreateSettings();
    EXPECT_EQ(Line(*fp, "pan").FormatString, "%.0f");
    EXPECT_EQ(Line(*fp, "dim").FormatString, "%.3f");
    EXPECT_FALSE(fp->SettingNameExists("mapping pan"));
    EXPECT_TRUE(fp->SettingNameExists("mapping dim"));
}

TEST_F(PlotPanelTest, SeeAllParametersShowsTheSubParametersUnderBracketedCaptions) {
    TuFixture* f = nullptr;
    // The first parameter gets three kinds of sub-parameter: a slider from 0 to 9, a switch from
    // 10 to 19 and a function from 20 to 29. The second has none.
    TuFixturePanel* fp = PagedFixture({"Colour", "v,0,9,Open", "s,10,19,Red", "f,20,29,Fx", "Shutter"}, f);
    ASSERT_NE(fp, nullptr);
    // A slice of the visible names. Both ends are limited to the list's size, so a page that is
    // too short fails the comparison and does not read past the end.
    const auto head = [&](size_t AFrom, size_t ACount) {
        const std::vector<std::string> v = Visible(*fp);
        return std::vector<std::string>(v.begin() + long(std::min(AFrom, v.size())),
                                        v.begin() + long(std::min(AFrom + ACount, v.size())));
    };
    EXPECT_EQ(head(3, 8), (std::vector<std::string>{"see all parameters", "colour", "chan colour", "+",
                                                    "shutter", "chan shutter", "+", "various"}))
        << "sub-parameters present: no \"parameters\" caption";

    Line(*fp, "see all parameters").PValBoolean[0] = LongBoolTrue;
    fp->CallBack(fp, MsgControl, idFixtureVerbose, 0);
    // The callback asks for a rebuild that happens later, while messages are handled. Lines held
    // from before are gone by then, which is why open and red are fetched after this.
    ASSERT_TRUE(test::PumpUntil([&] { return fp->SettingNameExists("[colour]"); }))
        << "the page is built anew";
    EXPECT_TRUE(f->VerboseMode);
    EXPECT_EQ(head(3, 12), (std::vector<std::string>{"see all parameters", "[colour]", "colour",
                                                     "chan colour", "+", "colour - open", "colour - red",
                                                     "[shutter]", "shutter", "chan shutter", "+", "various"}))
        << "a function sub-parameter has no line";
    const TSettingsType& open = Line(*fp, "colour - open");
    const TSettingsType& red = Line(*fp, "colour - red");
    EXPECT_EQ(open.CallbackID, idFixtureSubValue + 0);
    // Sub-parameters are numbered in a range of ids of their own, from 0: the slider comes first
    // and the switch second.
    EXPECT_EQ(red.CallbackID, idFixtureSubValue + 1);
    EXPECT_TRUE(open.PValFloat && red.PValBoolean && red.IsFixtureSubParam && red.IsFixtureSetting &&
                red.DirectCallBackProc);

    // A switch sends the middle of its range; a slider its place in its range, resetting the switch.
    *red.PValBoolean = LongBoolTrue;
    fp->CallBack(fp, MsgControl, red.CallbackID, 0);
    // The middle of 10 to 19 is 14.5, so 14 and 15 are both accepted. The slider at 1 then gives
    // the top of its own range, 9 and not 255.
    EXPECT_NEAR(Slot(1), 14.5, 0.6);
    *open.PValFloat = 1;
    fp->CallBack(fp, MsgControl, open.CallbackID, 0);
    EXPECT_NEAR(Slot(1), 9, 0.6);
    EXPECT_EQ(*red.PValBoolean, 0) << "the other sub-parameters' lines follow the reset";
}

TEST_F(PlotPanelTest, AGroupsPageFollowsItsModeAndNamesItsMembersLines) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    TuFixture* a = AddDimmer(p, 10, 10);
    TuFixture* b = AddDimmer(p, 110, 10);
    ASSERT_TRUE(a && b);
    a->SetCaption("par1");
    b->SetCaption("par2");
    p.addFixtureGroup();
    ASSERT_EQ(p.FixturePanels().size(), 3u);
    TuFixturePanel* gp = p.FixturePanels().back();
    ASSERT_TRUE(gp->IsGroup());
    // Joined in this order, which is the order in which the group's page lists their lines once it
    // is no longer compact.
    ASSERT_TRUE(gp->AddMember(p.PanelOf(a)) && gp->AddMember(p.PanelOf(b)));
    gp->ClearSettings();
    gp->CreateSettings();
    const std::vector<std::string> compact = {
        "general", "caption", "compact", "parameters", "dim", "various", tarvo::Translate("cmd_reset"),
        "",        "file"};
    EXPECT_EQ(Visible(*gp), compact) << "no picture, ramp, preset options or VCA for a group";

    *Line(*gp, "compact").PValBoolean = 0;
    gp->CallBack(gp, MsgControl, idGroupCompact, 0);
    // Leaving compact mode builds the page anew in the message loop, with a line per member and
    // the group's own dimmer, so the test waits for a line that just this mode has.
    ASSERT_TRUE(test::PumpUntil([&] { return gp->SettingNameExists("master dimmer"); }));
    const std::vector<std::string> full = {"general",
                                           "caption",
                                           "compact",
                                           "master dimmer",
                                           "parameters",
                                           "par1-dim",
                                           "par2-dim",
                                           "various",
                                           tarvo::Translate("cmd_reset"),
                                           "",
                                           "file"};
    EXPECT_EQ(Visible(*gp), full);
    TSettingsType& dimmer = Line(*gp, "master dimmer");
    EXPECT_EQ(dimmer.Max, 2);
    *dimmer.PValFloat = 0.5f;
    gp->CallBack(gp, MsgControl, idGroupMasterDimmer, 0);
    auto* g = static_cast<TuFixtureGroup*>(gp->Fixture());
    EXPECT_EQ(g->GroupMasterDimmer, 0.5f);
    // The member's dimmer at full through the group gives half.
    *Line(*gp, "par2-dim").PValFloat = 1;
    // The member's line brings its own callback id, taken from the line. The value 1 times the
    // group's 0.5 is 127.5 of 255, so about 128 goes out.
    gp->CallBack(gp, MsgControl, Line(*gp, "par2-dim").CallbackID, 0);
    EXPECT_NEAR(Slot(b->Params()[0]->Channel), 128, 1);
}

TEST_F(PlotPanelTest, TheFileLineRebuildsTheFixtureAndARefusedDefinitionLeavesIt) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    TuFixture* f = nullptr;
    TuFixturePanel* fp = PagedFixture({"Dim", "d,0,255", "Pan"}, f);
    ASSERT_NE(fp, nullptr);
    {
        TLockedScope lock(Lockers.MainAudioLock);
        // Moved off channel 1, so that a rebuild which numbered the channels from the start would
        // be noticed. The followers are renumbered under the same lock: pan goes to 6.
        f->Params()[0]->Channel = 5;
        f->IncrementChannelsFromFirst();
    }
    fp->ClearSettings();
    fp->CreateSettings();
    TSettingsType& file = Line(*fp, "file");
    ASSERT_EQ(file.PValString, &fp->DefinitionText);
    EXPECT_EQ(*file.PValString, f->CommatextFile);
    EXPECT_TRUE(file.HiddenInModule && file.DirectCallBackProc);

    const std::string three = JoinCommaText({"Dim", "d,0,255", "Pan", "Tilt"}, true);
    fp->DefinitionText = three;
    fp->CallBack(fp, MsgControl, idFixtureFile, 0);
    // The fixture is rebuilt in place: the object f and its panel are the same as before and just
    // the parameters change, so the pointers held by the test stay good.
    ASSERT_EQ(p.PanelOf(f), fp);
    ASSERT_EQ(f->Params().size(), 3u);
    EXPECT_EQ(f->Params()[2]->Caption, "tilt");
    EXPECT_EQ(f->Params()[0]->Channel, 5) << "the first channel is kept";
    // Counted on from the first channel that was kept: 5, 6 and 7.
    EXPECT_EQ(f->Params()[2]->Channel, 7);
    ASSERT_TRUE(test::PumpUntil([&] { return fp->SettingNameExists("chan tilt"); }));

    // A definition too long to be taken. Its text was already in the panel's field, so besides
    // leaving the fixture as it is, the panel has to put the old text back.
    std::vector<std::string> huge(4097, "Ch");
    fp->DefinitionText = JoinCommaText(huge, true);
    fp->CallBack(fp, MsgControl, idFixtureFile, 0);
    EXPECT_EQ(f->Params().size(), 3u) << "a refused definition changes nothing";
    EXPECT_EQ(f->CommatextFile, three);
    EXPECT_EQ(fp->DefinitionText, three);
}

TEST_F(PlotPanelTest, TheChannelsListEditsEveryFixtureChannelAndResetsThemAfterAsking) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    TuFixture* f = AddDimmer(p, 10, 10);
    ASSERT_NE(f, nullptr);
    f->SetCaption("Par1");
    TuFixture* pan = p.Plot.CreateFixtureFromCommaText(JoinCommaText({"Pan", "Tilt"}, true), 1);
    ASSERT_NE(pan, nullptr);
    pan->SetCaption("Head");
    p.addFixtureGroup();
    p.SyncFixtures();
    // A member of a group must still have its lines in the list, while the group adds none of its
    // own.
    ASSERT_TRUE(p.FixturePanels().back()->AddMember(p.PanelOf(f)));
    {
        TLockedScope lock(Lockers.MainAudioLock);
        // An additional channel on the other fixture, so the reset further down has something to
        // clear besides the main channels.
        pan->Params()[0]->AdditionalChannels[0] = 40;
    }
    // The message builds the page on the button's own Settings, so the lines below are read from
    // the button and not from the plot's panel.
    p.CallBack(p.ChannelsList, MsgControl, idPlotChannelsList, 0);
    TuChannelsListButton& page = *p.ChannelsList;
    std::vector<std::string> names;
    bool mine = false;
    for (const TSettingsType& l : page.Settings) {
        mine = mine || l.SavedName == "channels list";
        if (mine) names.push_back(l.SavedName);
    }
    // Head comes before Par1 although it was made later, so the order is that of the captions.
    // Each parameter has two lines, the value first and then its channel.
    EXPECT_EQ(names,
              (std::vector<std::string>{"channels list", "reset to 0", "1-Head-pan", "chan-1-Head-pan",
                                        "1-Head-tilt", "chan-1-Head-tilt", "1-Par1-dim", "chan-1-Par1-dim"}))
        << "fixtures by caption, no group lines";
    TSettingsType& dim = Line(page, "1-Par1-dim");
    TSettingsType& dimChan = Line(page, "chan-1-Par1-dim");
    EXPECT_EQ(dim.FormatString, "%.3f");
    EXPECT_EQ(dimChan.Min, 1);
    EXPECT_EQ(dimChan.Max, 512);
    ASSERT_TRUE(dim.PValFloat && dimChan.PValInteger);
    EXPECT_EQ(*dimChan.PValInteger, f->Params()[0]->Channel);

    // A value line drives the parameter, a channel line moves it.
    *dim.PValFloat = 0.5f;
    p.CallBack(&page, MsgControl, dim.CallbackID, 0);
    *dimChan.PValInteger = 30;
    p.CallBack(&page, MsgControl, dimChan.CallbackID, 0);
    EXPECT_EQ(f->Params()[0]->Channel, 30);
    // Read on the new channel: the queued value and the move both have to be done by then. 0.5
    // gives 127.5, about 128.
    EXPECT_NEAR(Slot(30), 128, 1);

    // "reset to 0": refused, nothing moves; confirmed, every fixture channel and repeat is 0.
    Answer = false;
    p.CallBack(&page, MsgControl, idPlotResetChannels, 0);
    EXPECT_EQ(f->Params()[0]->Channel, 30);
    Answer = true;
    p.CallBack(&page, MsgControl, idPlotResetChannels, 0);
    for (const TuFixture* x : {f, pan})
        for (const TuFixtureParameter* q : x->Params()) {
            EXPECT_EQ(q->Channel, 0) << x->Caption() << " " << q->Caption;
            EXPECT_EQ(q->AdditionalChannels[0], 0);
        }
    // The parameters are already at 0 here, the page follows through the message loop. The name is
    // asked for first, because Line() reports a failure when the page is between two states.
    ASSERT_TRUE(test::PumpUntil([&] {
        return page.SettingNameExists("chan-1-Par1-dim") && *Line(page, "chan-1-Par1-dim").PValInteger == 0;
    })) << "the page shows the new channels";

    // A fixture removed while the page shows: its lines do nothing.
    const intptr_t stale = Line(page, "chan-1-Head-pan").CallbackID;
    p.Plot.RemoveFixture(pan);
    p.SyncFixtures();
    *Line(page, "chan-1-Head-pan").PValInteger = 7;
    p.CallBack(&page, MsgControl, stale, 0);
    EXPECT_EQ(f->Params()[0]->Channel, 0);
}

TEST_F(PlotPanelTest, ThePolledNodeChosenInTheDevicesListBecomesTheArtNetAddress) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    TuArtNetDMXManager* engine = bar->Master.EngineInUse();
    ASSERT_NE(engine, nullptr);
    for (const char* ip : {"127.0.0.8", "127.0.0.9"}) {
        TMArtPollReplyPacket r;
        // Index 8 is the last digit of the address, so the two nodes get different names. The
        // packet is given to the reader directly, with no socket involved.
        BuildArtPollReply(r, IPAddressToBytes(ip), 6454, std::string("node") + ip[8], "host");
        uint32_t from = 0;
        ParseIPv4(ip, from);
        engine->ReadArtNet(reinterpret_cast<const uint8_t*>(&r), sizeof r, TUdpPeer{ip, from, 6454});
    }
    ASSERT_EQ(engine->ArtNetDevicesCount(), 2u);
    p.ClearSettings();
    p.CreateSettings();
    TSettingsType& list = Line(p, "ArtNet devices list");
    EXPECT_EQ(list.List, engine->ArtNetDevicesListToCommaText());
    EXPECT_TRUE(list.DontSave);
    EXPECT_EQ(list.inOutletMode, siomIn);
    ASSERT_EQ(list.PValInteger, &p.selectedDevice);
    // -1 means that no node is chosen. The field goes back to it after each choice, so picking the
    // same node twice counts as two choices.
    EXPECT_EQ(p.selectedDevice, -1);
    const std::string before = p.Plot.NetworkSettings()->ArtNetIPAddress;
    *list.PValInteger = 5;
    // Two nodes give the indices 0 and 1, so 5 points at none of them. Index 1, chosen next, is
    // the node that answered second.
    p.CallBack(&p, MsgControl, idPlotDevicesList, 0);
    EXPECT_EQ(p.Plot.NetworkSettings()->ArtNetIPAddress, before) << "no node there: the address stays";
    *list.PValInteger = 1;
    p.CallBack(&p, MsgControl, idPlotDevicesList, 0);
    EXPECT_EQ(p.Plot.NetworkSettings()->ArtNetIPAddress, "127.0.0.9");
    EXPECT_EQ(p.selectedDevice, -1);
}

TEST_F(PlotPanelTest, PingTracesTheReplyOfTheDestinationOfThePlotsUniverse) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    TuArtNetSettings s = *p.Plot.NetworkSettings();
    s.ArtNetIPAddress = "192.0.2.1";
    // The first plot sends on universe 0, so this entry applies to it and must win over the
    // general address set a line above.
    s.ArtNetIPAddressOverrideCommaText = "0=127.0.0.1";
    p.Plot.SetNetworkSettings(s);
    std::vector<std::string> traced;
    // Registered under the address of the test object and taken off again with the same key. The
    // lambda writes into a local, so it must be gone before the test returns.
    AddTraceReceiver(this, [&](const std::string& l) { traced.push_back(l); });
    p.ClearSettings();
    p.CreateSettings();
    EXPECT_TRUE(p.SettingNameExists("ping"));
    p.CallBack(&p, MsgControl, idPlotPing, 0);
    // Other lines may come meanwhile (a loaded machine's skipped blocks).
    const auto ping = [&] {
        // rfind with position 0 matches just the start of a line, so a line that mentions a ping
        // further on is not taken for the reply.
        return std::find_if(traced.begin(), traced.end(),
                            [](const std::string& l) { return l.rfind("ping ", 0) == 0; });
    };
    ASSERT_TRUE(test::PumpUntil([&] { return ping() != traced.end(); }));
    RemoveTraceReceiver(this);
    const std::string line = *ping();
    EXPECT_EQ(line.rfind("ping 127.0.0.1 : ", 0), 0u) << line;
    // Longer than the bare prefix: some result has to follow the address, whatever it says, as the
    // outcome depends on the machine.
    EXPECT_GT(line.size(), std::string("ping 127.0.0.1 : ").size());
    ASSERT_NE(form->TracePanel, nullptr);
    EXPECT_TRUE(form->TracePanel->GetVisible());
}

TEST_F(PlotPanelTest, AFixtureMadeWithNoLightOutputOnSwitchesDMXOnAndShowsTheMastersRow) {
    LightPolicy.LightDMXActive = 0;
    form->ActivateLight();
    test::ServeMainWindow();
    ASSERT_FALSE(bar->GetVisible());
    // AddDimmer makes the fixture on the plot itself, without the light switch or the setup being
    // touched, so the flag and the row can only have changed because of the new fixture.
    ASSERT_NE(AddDimmer(*bar->PlotPanel(1), 10, 10), nullptr);
    test::ServeMainWindow();
    EXPECT_TRUE(LightPolicy.LightDMXActive.IsOn());
    EXPECT_TRUE(bar->GetVisible());
}

TEST_F(PlotPanelTest, APlotsPresetsHoldItsFixturesAndARecallFromThePresetThreadRunsBesideRigChanges) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    ASSERT_NE(p.Presets, nullptr);
    EXPECT_EQ(p.PresetPanel, p.Presets);
    TuFixture* a = AddDimmer(p, 10, 10);
    TuFixture* b = AddDimmer(p, 110, 10);
    ASSERT_TRUE(a && b);
    p.addFixtureGroup();
    ASSERT_TRUE(p.FixturePanels().back()->AddMember(p.PanelOf(a)));
    // a is recorded although it sits in a group, b is left out. After the recall a must have the
    // preset's value and b whatever it was given since.
    p.PanelOf(b)->SavedInPreset = 0;
    a->Params()[0]->SetValueDirect(0.7f);
    b->Params()[0]->SetValueDirect(0.2f);
    p.Presets->AddNewPreset();
    ASSERT_EQ(p.Presets->GetNbPresets(), 1);
    const std::string text = p.Presets->PresetAt(0)->ContentText();
    EXPECT_NE(text.find("FIXTUREV0"), std::string::npos) << text;
    // Both are changed after the preset was stored and a block is run, so the recall has something
    // to bring back: a must return from 0 to 0.7, and b must stay at 0.4.
    a->Params()[0]->SetValue(0);
    b->Params()[0]->SetValue(0.4f);
    Slot(1);
    // On the main thread a recall sets the values at once; a fixture left out of presets keeps its own.
    p.Presets->RecallPreset(0, 0, 0);
    // 0.7 of 255 is 178.5, about 179, while b's own 0.4 gives 102. The 0.2 it had when the preset
    // was stored would have given 51.
    EXPECT_NEAR(Slot(a->Params()[0]->Channel), 179, 1);
    EXPECT_NEAR(Slot(b->Params()[0]->Channel), 102, 1);

    // The preset thread recalls while the main thread adds and frees fixtures.
    a->Params()[0]->SetValue(0);
    Slot(1);
    std::atomic<bool> done{false};
    // Two hundred recalls on a thread of their own, with a threader made there. What they leave to
    // the main thread is counted by PendingRecalls(), so the loop below has to go on handling
    // messages.
    std::thread presets([&] {
        TPresetThreader threader(false);
        for (int k = 0; k < 200; ++k) {
            threader.AddItem(p.Presets, 0);
            threader.doRecallThread();
        }
        done = true;
    });
    // At least 20 rounds, and as many more as the thread needs. No ASSERT stands between here and
    // the join, since leaving early would destroy a running thread.
    for (int k = 0; !done || k < 20; ++k) {
        if (TuFixture* extra =
                p.Plot.CreateFixtureFromCommaText(JoinCommaText({"Dim", "d,0,255"}, true), 1)) {
            p.SyncFixtures();
            ProcessMessages();
            p.Plot.RemoveFixture(extra);
            p.SyncFixtures();
        }
        ProcessMessages();
    }
    presets.join();
    // The thread has ended, but recalls it handed over may still wait. They are pumped through
    // before the byte is read.
    ASSERT_TRUE(test::PumpUntil([&] { return p.PendingRecalls() == 0; }));
    EXPECT_NEAR(Slot(a->Params()[0]->Channel), 179, 1) << "the recalls reached the fixture";

    // The presets travel with the plot's file.
    const std::string file = folder.Root + "/rig.plot";
    ASSERT_TRUE(p.Plot.SaveName(file));
    // The presets and the fixtures are both emptied, so the one preset found after opening comes
    // from the file.
    p.Presets->ClearAll();
    ASSERT_EQ(p.Presets->GetNbPresets(), 0);
    ASSERT_TRUE(p.ClearAll(true));
    p.Plot.OpenName(file, true);
    p.SyncFixtures();
    EXPECT_EQ(p.Presets->GetNbPresets(), 1);
}

TEST_F(PlotPanelTest, APlotsPresetRecalledWithAFadeMovesEveryChannelOverTheBlocks) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    ASSERT_NE(p.Presets, nullptr);
    TuFixture* par = p.Plot.CreateFixtureFromCommaText(JoinCommaText({"Red", "Green", "Blue"}, true), 1);
    ASSERT_NE(par, nullptr);
    p.SyncFixtures();
    ASSERT_EQ(par->Params().size(), 3u);
    for (TuFixtureParameter* c : par->Params())
        EXPECT_FALSE(c->Master) << "colour channels are no masters";
    par->Params()[0]->SetValueDirect(1.0f);
    par->Params()[1]->SetValueDirect(0.0f);
    par->Params()[2]->SetValueDirect(0.5f);
    p.Presets->AddNewPreset();
    // Red and green are turned round against the preset, and blue is left at the preset's own
    // value, so that one channel rises, one falls and one has nowhere to go.
    par->Params()[0]->SetValue(0);
    par->Params()[1]->SetValue(1);
    par->Params()[2]->SetValue(0.5f);
    const int32_t first = par->Params()[0]->Channel;
    EXPECT_EQ(Slot(first), 0);

    // The blocks' clock is the test's: each block below is a moment of the fade.
    // The engine's own clock thread reads it too.
    static std::atomic<double> now{0};
    now = 1000;
    // The lambda captures nothing, which works because now is static. It also lets the engine's
    // thread read the clock without depending on this call's stack.
    SetFixtureFadeClock([] { return now.load(); });
    p.Presets->RecallPreset(0, 2000, 0);
    ASSERT_TRUE(test::PumpUntil([&] { return p.PendingRecalls() == 0; }));
    EXPECT_EQ(RunningFixtureFades(), 2u) << "the two channels that change fade, the third has its value";
    EXPECT_EQ(Slot(first), 0) << "nothing jumps at the recall";
    EXPECT_EQ(Slot(first + 1), 255);
    int lastRed = 0;
    for (const double ms : {500.0, 1000.0, 1500.0}) {
        now = 1000 + ms;
        const int red = Slot(first);
        // At 500 ms of 2000 red is at 63.75 and green at 191.25, their sum still 255. One step of
        // rounding is allowed, and lastRed makes sure that red does rise from moment to moment.
        EXPECT_NEAR(red, 255 * ms / 2000, 1) << ms;
        EXPECT_NEAR(Slot(first + 1), 255 * (1 - ms / 2000), 1) << ms;
        EXPECT_EQ(Slot(first + 2), 128) << ms;
        EXPECT_GT(red, lastRed);
        lastRed = red;
    }
    // 1000 + 2000 ms, the exact end: both channels must have arrived and the fades must be gone
    // from the list.
    now = 3000;
    EXPECT_EQ(Slot(first), 255);
    EXPECT_EQ(Slot(first + 1), 0);
    EXPECT_EQ(Slot(first + 2), 128);
    EXPECT_EQ(RunningFixtureFades(), 0u);
    // Gives the fades their normal clock back; with the test's clock standing still, a later fade
    // in this process would not move.
    SetFixtureFadeClock(nullptr);

    // A fixture that does not fade its presets takes the values at once.
    p.PanelOf(par)->FadePresets = 0;
    par->Params()[0]->SetValue(0);
    Slot(first);
    p.Presets->RecallPreset(0, 2000, 0);
    ASSERT_TRUE(test::PumpUntil([&] { return p.PendingRecalls() == 0; }));
    EXPECT_EQ(RunningFixtureFades(), 0u);
    EXPECT_EQ(Slot(first), 255);
}

TEST_F(PlotPanelTest, ThePlotsSettingsComeBackFromAWorkspaceOpenedInTheRunningProgram) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    p.SetVisible(true);
    ASSERT_NE(AddDimmer(p, 10, 10), nullptr);
    // Typed in the plot's page, which the inspector goes on showing.
    p.TryEditSettings("", true, true, true, false, false);
    p.Net.ArtNetIPAddress = "127.0.0.2";
    p.UniverseNum = 3;
    p.CallBack(&p, MsgControl, idPlotNetwork, 0);
    p.CallBack(&p, MsgControl, idPlotUniverse, 0);
    ASSERT_EQ(p.Plot.NetworkSettings()->ArtNetIPAddress, "127.0.0.2");
    TuWorkspace_panel* ws = form->mainWorkspace();
    ws->AddEmptyRack();
    const std::string file = folder.Root + "/show.wkp";
    ASSERT_TRUE(ws->SaveName(file, true, false));
    // Changed after the save: the open gives back what the file holds.
    p.Net.ArtNetIPAddress = "127.0.0.3";
    // Different from both the defaults and the file, so the values found after the open can only
    // have been read from it.
    p.UniverseNum = 5;
    p.CallBack(&p, MsgControl, idPlotNetwork, 0);
    p.CallBack(&p, MsgControl, idPlotUniverse, 0);
    ASSERT_TRUE(form->OpenWorkSpace(file, false, false, false));
    test::ServeMainWindow();
    // The panel is fetched from the bar again instead of using p, because opening a workspace may
    // replace the plot's panel.
    TuPlotPanel& q = *bar->PlotPanel(0);
    EXPECT_EQ(q.Plot.NetworkSettings()->ArtNetIPAddress, "127.0.0.2");
    EXPECT_EQ(q.Plot.UniverseNum, 3);
    EXPECT_EQ(q.Net.ArtNetIPAddress, "127.0.0.2") << "the page's field follows the plot";
    EXPECT_EQ(q.Plot.FixturesList().size(), 1u);
    // A line of the page handed over again keeps the loaded address.
    q.CallBack(&q, MsgControl, idPlotNetwork, 0);
    // The message hands the page's fields to the plot. If the page had kept the values typed
    // before the open, they would overwrite the loaded address here.
    EXPECT_EQ(q.Plot.NetworkSettings()->ArtNetIPAddress, "127.0.0.2");
}

// A fixture's VCA name, typed on its page, is part of the workspace: it comes
// back with the fixture when the workspace is opened again.
TEST_F(PlotPanelTest, AFixturesVCANameComesBackWithTheWorkspace) {
    TuFixture* f = nullptr;
    TuFixturePanel* fp = PagedFixture({"Dim", "d,0,255"}, f);
    ASSERT_NE(fp, nullptr);
    TSettingsType& vca = Line(*fp, "VCA");
    ASSERT_NE(vca.PValString, nullptr);
    *vca.PValString = "front wash";
    fp->CallBack(fp, MsgControl, vca.CallbackID, 0);
    // Typed in lower case and kept in upper case, so the comparison after the reload uses the
    // upper-case form as well.
    ASSERT_EQ(fp->RemoteLine().VCAString, "FRONT WASH");
    TuWorkspace_panel* ws = form->mainWorkspace();
    ws->AddEmptyRack();
    const std::string file = folder.Root + "/vca.wkp";
    ASSERT_TRUE(ws->SaveName(file, true, false));
    ASSERT_TRUE(form->OpenWorkSpace(file, false, false, false));
    test::ServeMainWindow();
    TuPlotPanel& q = *bar->PlotPanel(0);
    ASSERT_EQ(q.FixturePanels().size(), 1u);
    EXPECT_EQ(q.FixturePanels()[0]->RemoteLine().VCAString, "FRONT WASH");
}

// The inspector follows the document: a fixture's page shown when another
// workspace is opened goes with the fixture (the control, its caption), and the
// fixture of the new workspace shows when clicked.
TEST_F(PlotPanelTest, TheInspectorLeavesAFixtureOfTheWorkspaceThatWasReplaced) {
    TuSettings_Panel* inspector = InspectorOf(form->MainSettingsPanel.get());
    ASSERT_NE(inspector, nullptr);
    TuPlotPanel& p = *bar->PlotPanel(0);
    p.SetVisible(true);
    TuWorkspace_panel* ws = form->mainWorkspace();
    ws->AddEmptyRack();
    ASSERT_NE(AddDimmer(p, 10, 10), nullptr);
    // This file holds the dimmer. The plot is then cleared and given another fixture, so the open
    // has to replace the one whose page is showing.
    const std::string other = folder.Root + "/other.wkp";
    ASSERT_TRUE(ws->SaveName(other, true, false));
    ASSERT_TRUE(p.ClearAll(true));
    TuFixture* par = p.Plot.CreateFixtureFromCommaText(JoinCommaText({"Par", "Red", "Green"}, true), 1);
    ASSERT_NE(par, nullptr);
    p.SyncFixtures();
    TuFixturePanel* shown = p.PanelOf(par);
    ASSERT_NE(shown, nullptr);
    form->ExecuteSettingsPanel(shown, "", true, true, true);
    test::ServeMainWindow();
    ASSERT_EQ(inspector->ControlToEdit, shown);
    ASSERT_TRUE(inspector->GetVisible());
    const std::string parCaption = inspector->GetCaption();
    // A number taken while the panel lives. The stamp can be looked up after the panel has gone,
    // whereas the pointer shown could by then lead to something else.
    const int64_t parStamp = shown->OriginalUID.load();
    ASSERT_NE(parStamp, 0);

    ASSERT_TRUE(form->OpenWorkSpace(other, false, false, false));
    test::ServeMainWindow();
    TuPlotPanel& q = *bar->PlotPanel(0);
    ASSERT_EQ(q.FixturePanels().size(), 1u);
    // Asked by the par panel's identity stamp: its address may already hold
    // another control built by the open.
    EXPECT_EQ(GetGlobalIDList()->FindByOriginalUID(parStamp), nullptr) << "the par went with its workspace";
    TuControlBase* now = inspector->ControlToEdit;
    // Either answer is right: an inspector with nothing to edit, or one that has moved on to a
    // control that exists. Pointing at the removed fixture is what must not happen.
    EXPECT_TRUE(now == nullptr || IsLive(now)) << "the inspector edits no control that is gone";
    EXPECT_NE(inspector->GetCaption(), parCaption);
    // The new workspace's fixture takes the page when it is chosen.
    form->ExecuteSettingsPanel(q.FixturePanels()[0], "", true, true, true);
    test::ServeMainWindow();
    EXPECT_EQ(inspector->ControlToEdit, q.FixturePanels()[0]);
}

TEST_F(PlotPanelTest, ThePlotsWindowOpensAtItsSavedPlaceAndSize) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    ASSERT_NE(AddDimmer(p, 10, 10), nullptr);
    bar->ToggleShowPlot(0);
    test::ServeMainWindow();
    TuFloatingFormIntf* f = p.LiveFloatingForm();
    ASSERT_NE(f, nullptr);
    // Place and size are given values that differ from those set after saving, 10, 10 and 200 by
    // 200, so the ones read back at the end show which state was restored.
    f->SetFormPosition(120, 90);
    f->SetFormClientSize(520, 340);
    test::ServeMainWindow();
    TuWorkspace_panel* ws = form->mainWorkspace();
    ws->AddEmptyRack();
    const std::string file = folder.Root + "/show.wkp";
    ASSERT_TRUE(ws->SaveName(file, true, false));
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Checks the file before relying on it: without the window's section the open would have
    // nothing to restore, and the failure would appear far from its cause.
    ASSERT_NE(text.find("PLOTPLOT0FORM"), std::string::npos);
    // Closed, moved and resized after the save, so the open has to show the window again as well
    // as put it back.
    bar->ToggleShowPlot(0);
    f->SetFormPosition(10, 10);
    f->SetFormClientSize(200, 200);
    ASSERT_TRUE(form->OpenWorkSpace(file, false, false, false));
    TuPlotPanel& q = *bar->PlotPanel(0);
    EXPECT_TRUE(q.GetVisible()) << "saved open, the plot opens again";
    test::ServeMainWindow();
    TuFloatingFormIntf* g = q.LiveFloatingForm();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->FormClientSize().Width, 520);
    EXPECT_EQ(g->FormClientSize().Height, 340);
    EXPECT_EQ(g->FormPosition().X, 120);
    EXPECT_EQ(g->FormPosition().Y, 90);
}

// Whether a plot's window is open travels with the plot: a workspace opened
// in a program where the plot's panel was never made (as after a fresh
// start) opens it; one saved closed closes it; a file without the key leaves
// the window as it is.
TEST_F(PlotPanelTest, APlotSavedOpenOpensAgainAndOneSavedClosedCloses) {
    auto* other = dynamic_cast<TuControlPanelIntf*>(form->WorkspaceViews[1]->DMXPanel.get());
    ASSERT_NE(other, nullptr);
    auto* fresh = dynamic_cast<TuMasterLightBar*>(other->Control);
    ASSERT_NE(fresh, nullptr);
    // MadePlotPanel() just looks and may give null, while PlotPanel() makes what is missing. Using
    // the second here would destroy the condition under test.
    ASSERT_EQ(fresh->MadePlotPanel(0), nullptr);
    ASSERT_NE(AddDimmer(*bar->PlotPanel(0), 10, 10), nullptr);
    // Brings the first plot's window to the wanted state, toggling just when it differs, and saves
    // the rig into an ini held in memory. Nothing touches the disk.
    auto saved = [&](bool AOpen) {
        if (bar->PlotPanel(0)->GetVisible() != AOpen) bar->ToggleShowPlot(0);
        test::ServeMainWindow();
        auto f = std::make_unique<TuMemIniFile>("");
        bar->Master.SaveData(*f, "WSL");
        return f;
    };
    // The ini is a temporary which lives until the end of this statement, long enough for the load
    // to read it.
    fresh->Master.LoadData(*saved(true), "WSL");
    test::ServeMainWindow();
    ASSERT_NE(fresh->MadePlotPanel(0), nullptr);
    EXPECT_TRUE(fresh->MadePlotPanel(0)->GetVisible()) << "saved open: open in the new program";
    EXPECT_FALSE(fresh->PlotPanel(1)->GetVisible()) << "the plots saved closed stay closed";
    fresh->Master.LoadData(*saved(false), "WSL");
    test::ServeMainWindow();
    EXPECT_FALSE(fresh->MadePlotPanel(0)->GetVisible()) << "saved closed: the open window closes";
    std::unique_ptr<TuMemIniFile> older = saved(false);
    // Turns a file saved closed into one without the key. The window is opened before loading, so
    // a missing key read as "closed" would be noticed.
    older->DeleteKey("WSLPLOT0", "VISIBLE");
    fresh->ToggleShowPlot(0);
    fresh->Master.LoadData(*older, "WSL");
    test::ServeMainWindow();
    EXPECT_TRUE(fresh->MadePlotPanel(0)->GetVisible()) << "no key: the window stays as it was";
}

// A plot's preset panel waits without its strip of controls until the plot is
// shown or the presets used, and saves the same bytes.
TEST_F(PlotPanelTest, AHiddenPlotsPresetStripWaitsUntilShownOrUsedAndSavesTheSameBytes) {
    for (size_t i = 0; i < LightPlotsMax; ++i) {
        // Makes the panels of the whole rig without showing them, so each is in the state the test
        // is about: complete but for its strip.
        TuPlotPanel* p = bar->PlotPanel(i);
        ASSERT_NE(p->Presets, nullptr);
        EXPECT_FALSE(p->Presets->StripBuilt()) << p->GetTarvoObjectCaption();
    }
    // So do the device patches', hidden under their shown control panels.
    ASSERT_NE(TheDevicesPanel(), nullptr);
    ASSERT_FALSE(TheDevicesPanel()->Patches.empty());
    for (TuPatch* d : TheDevicesPanel()->Patches) {
        ASSERT_NE(d->Presets(), nullptr);
        EXPECT_FALSE(d->Presets()->StripBuilt()) << d->GetCaption();
    }
    // Saves a plot and returns the file's bytes, so two states of a panel can be compared exactly.
    // The object caption in the name keeps the plots' files apart.
    auto saved = [&](TuPlotPanel& P) {
        const std::string file = folder.Root + "/" + P.GetTarvoObjectCaption() + ".plot";
        EXPECT_TRUE(P.Plot.SaveName(file));
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    // Saved before being shown, then in the state a panel made at once has.
    TuPlotPanel& never = *bar->PlotPanel(1);
    AddDimmer(never, 10, 10);
    const std::string first = saved(never);
    never.Presets->EnsureStrip();
    never.Presets->SetVisible(true);
    EXPECT_EQ(saved(never), first);
    // The strip's button is in the file although it had not been built when first was saved, so
    // the waiting panel has to write its part for it.
    EXPECT_NE(first.find("PRESETSSTORENEWBTN"), std::string::npos) << first;
    EXPECT_FALSE(never.GetVisible());

    // Shown, the plot shows its strip.
    TuPlotPanel& shown = *bar->PlotPanel(2);
    bar->ToggleShowPlot(2);
    ASSERT_TRUE(shown.GetVisible());
    EXPECT_TRUE(shown.Presets->StripBuilt());
    EXPECT_TRUE(shown.Presets->GetVisible());
    EXPECT_NE(shown.Presets->ListPresetCB, nullptr);

    // A preset opened into a never-shown plot, recalled by the panel's UID from the preset thread.
    TuPlotPanel& source = *bar->PlotPanel(3);
    TuFixture* f = AddDimmer(source, 10, 10);
    ASSERT_NE(f, nullptr);
    f->Params()[0]->SetValueDirect(0.7f);
    source.Presets->AddNewPreset();
    const std::string file = folder.Root + "/one.plot";
    ASSERT_TRUE(source.Plot.SaveName(file));
    // The first plot is the target because Slot() runs and reads that one. Its panel has not been
    // shown, so the preset must work without a visible strip.
    TuPlotPanel& target = *bar->PlotPanel(0);
    EXPECT_FALSE(target.Presets->StripBuilt());
    ASSERT_TRUE(target.Plot.OpenName(file, true));
    ASSERT_EQ(target.Presets->GetNbPresets(), 1);
    ASSERT_EQ(target.FixturePanels().size(), 1u);
    TuFixture* g = target.FixturePanels()[0]->Fixture();
    ASSERT_NE(g, nullptr);
    g->Params()[0]->SetValue(0);
    Slot(1);
    ASSERT_NEAR(g->Params()[0]->Value(), 0, 0.01f);
    // Read on the main thread and passed by value: the recalling thread gets a number and looks
    // the panel up by it, with no pointer to a control.
    const int64_t uid = target.Presets->UID();
    std::thread presets([uid] {
        TPresetThreader threader(false);
        threader.AddItemByUID(uid, 0);
        threader.doRecallThread();
    });
    presets.join();
    // The recall is handed to the main thread and needs messages to be handled, then a block to
    // write the value. Reading before both would still find 0.
    ASSERT_TRUE(test::PumpUntil([&] { return target.PendingRecalls() == 0; }));
    Slot(1);
    EXPECT_NEAR(g->Params()[0]->Value(), 0.7f, 0.01f);
    EXPECT_FALSE(target.GetVisible());
}

TEST_F(PlotPanelTest, AFixturesOwnPresetsShowBelowItRecallFromThePresetThreadAndStayWithIt) {
    TuPlotPanel& p = *bar->PlotPanel(0);
    p.SetCanShow(true);
    p.SetVisible(true);
    TuFixture* f = AddDimmer(p, 10, 10);
    ASSERT_NE(f, nullptr);
    TuFixturePanel* fp = p.PanelOf(f);
    ASSERT_NE(fp, nullptr);
    ASSERT_NE(fp->Presets, nullptr);
    EXPECT_EQ(fp->PresetPanel, fp->Presets);
    EXPECT_FALSE(fp->Presets->GetVisible()) << "hidden until the tool bar shows it";
    EXPECT_EQ(p.FixturePanels().size(), 1u);
    const float h0 = fp->GetHeight();
    fp->ClearCommands();
    fp->CreateCommands();
    bool listed = false;
    for (const auto& c : fp->Commands)
        listed = listed || (c.Caption == "toolbar-preset" && c.CallbackID == idFixtureShowPresets);
    EXPECT_TRUE(listed) << "the menu shows the presets";
    fp->CallBack(fp, MsgControl, idFixtureShowPresets, 0);
    ASSERT_TRUE(fp->Presets->GetVisible());
    // Shown presets add their own height and one gap to the fixture's panel; h0, taken before, is
    // what it has to return to once they are hidden.
    EXPECT_EQ(fp->GetHeight(), h0 + fp->Presets->GetHeight() + fp->ReorganizeInterspaceV);
    EXPECT_GE(fp->GetWidth(), fp->Presets->GetWidth() + 2);
    // The one unit is the border under the strip, counted from the panel's lower edge.
    EXPECT_EQ(fp->Presets->GetTop(), fp->GetHeight() - fp->Presets->GetHeight() - 1) << "at the bottom";
    fp->CallBack(fp, MsgControl, idFixtureShowPresets, 0);
    EXPECT_FALSE(fp->Presets->GetVisible());
    EXPECT_EQ(fp->GetHeight(), h0);

    f->Params()[0]->SetValueDirect(0.6f);
    fp->Presets->AddNewPreset();
    ASSERT_EQ(fp->Presets->GetNbPresets(), 1);
    f->Params()[0]->SetValue(0);
    Slot(1);
    std::thread presets([&] {
        TPresetThreader threader(false);
        // The recalls go to the fixture's own presets while the main thread adds and removes other
        // fixtures of the plot. The fixture f itself stays, so its preset panel remains valid for
        // the thread.
        for (int k = 0; k < 50; ++k) {
            threader.AddItem(fp->Presets, 0);
            threader.doRecallThread();
        }
    });
    for (int k = 0; k < 20; ++k) {
        if (TuFixture* extra =
                p.Plot.CreateFixtureFromCommaText(JoinCommaText({"Dim", "d,0,255"}, true), 1)) {
            p.Plot.RemoveFixture(extra);
            p.SyncFixtures();
        }
        ProcessMessages();
    }
    presets.join();
    ASSERT_TRUE(test::PumpUntil([&] { return fp->PendingRecalls() == 0; }));
    // 0.6 of 255. The parameter was set to 0 before the thread started, so the value can only come
    // from a recall.
    EXPECT_NEAR(Slot(1), 153, 1) << "the preset's 0.6";

    // An undo makes the panel again: the presets stay; the plot's file carries them.
    p.StoreForUndo();
    p.Undo();
    // Undo has replaced the fixtures, so f and fp are not used from here on and the single fixture
    // is fetched from the list.
    TuFixture* again = p.Plot.FixturesList().front();
    ASSERT_NE(p.PanelOf(again), nullptr);
    ASSERT_NE(p.PanelOf(again)->Presets, nullptr);
    EXPECT_EQ(p.PanelOf(again)->Presets->GetNbPresets(), 1);
    const std::string file = folder.Root + "/presets.plot";
    ASSERT_TRUE(p.Plot.SaveName(file));
    ASSERT_TRUE(p.ClearAll(true));
    p.Plot.OpenName(file, true);
    p.SyncFixtures();
    ASSERT_EQ(p.FixturePanels().size(), 1u);
    TuFixturePanel* loaded = p.FixturePanels().front();
    ASSERT_NE(loaded->Presets, nullptr);
    ASSERT_EQ(loaded->Presets->GetNbPresets(), 1);
    loaded->Fixture()->Params()[0]->SetValue(0);
    Slot(1);
    loaded->Presets->RecallPreset(0, 0, 0);
    EXPECT_NEAR(Slot(1), 153, 1);
}

// The window makes no plot panel: a plot's panel is made, whole, when the plot
// is shown or first used; one never made writes back what was read for it.
TEST_F(PlotPanelTest, APlotsPanelIsMadeOnFirstUseAndAPlotNeverMadeSavesWhatItRead) {
    auto* other = dynamic_cast<TuControlPanelIntf*>(form->WorkspaceViews[1]->DMXPanel.get());
    ASSERT_NE(other, nullptr);
    auto* otherBar = dynamic_cast<TuMasterLightBar*>(other->Control);
    ASSERT_NE(otherBar, nullptr);
    // Runs before anything touches a plot. A call of PlotPanel() or a save earlier in this test
    // would make panels and break this starting point.
    for (const TuMasterLightBar* b : {bar, otherBar})
        for (size_t i = 0; i < LightPlotsMax; ++i)
            EXPECT_EQ(b->MadePlotPanel(i), nullptr) << i;
    EXPECT_EQ(bar->ShowPlot[1]->GetCaption(), tarvo::Translate("caption_plot") + " 2");
    // Saves a whole rig to text, so two states can be compared line by line. Saving also makes the
    // panels of plots for which nothing was read.
    auto text = [](TuMasterLightPanel& AMaster) {
        TuMemIniFile f("");
        AMaster.SaveData(f, "WSL");
        return f.Items().Text();
    };
    // Parses the text again to read a section's UID, 0 when there is none, so the test does not
    // depend on where the line stands.
    auto uidOf = [](const std::string& AText, const std::string& ASection) {
        TuMemIniFile f("");
        f.Items().SetText(AText);
        return f.ReadInteger(ASection, "UID", 0);
    };

    // Shown: made.
    otherBar->ToggleShowPlot(2);
    ASSERT_NE(otherBar->MadePlotPanel(2), nullptr);
    EXPECT_TRUE(otherBar->MadePlotPanel(2)->GetVisible());
    EXPECT_EQ(otherBar->MadePlotPanel(1), nullptr);

    // A plot renamed and switched off; saving makes the panels never read, as
    // they would have been.
    TuPlotPanel& named = *bar->PlotPanel(1);
    named.SetCaption("Stage left");
    named.SetEnabled(false);
    const std::string saved = text(bar->Master);
    for (size_t i = 0; i < LightPlotsMax; ++i)
        EXPECT_NE(bar->MadePlotPanel(i), nullptr) << i;
    const int64_t namedUID = uidOf(saved, "WSLPLOT1PRESETS");
    ASSERT_EQ(namedUID, named.Presets->UID());
    // Its panel gone (its UID free again), the plot reads what it wrote.
    named.Free();
    // Free() lets the panel go in the message loop and not in the call. From here on named leads
    // nowhere, and the plot is back to having no panel.
    ASSERT_TRUE(test::PumpUntil([&] { return bar->MadePlotPanel(1) == nullptr; }));

    TuMemIniFile in("");
    in.Items().SetText(saved);
    bar->Master.LoadData(in, "WSL");
    EXPECT_EQ(bar->MadePlotPanel(1), nullptr) << "an empty plot without presets waits";
    EXPECT_EQ(bar->ShowPlot[1]->GetCaption(), "Stage left");
    EXPECT_FALSE(bar->Master.Plot(1).Enabled);
    // Loading left the second plot without a panel, and saving must not make one up for it: it
    // writes back the text it read, UID included.
    EXPECT_EQ(text(bar->Master), saved) << "what was read, line for line";

    // Shown later: made with what was read, the same bytes again.
    bar->ToggleShowPlot(1);
    TuPlotPanel* shown = bar->MadePlotPanel(1);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetCaption(), "Stage left");
    EXPECT_FALSE(shown->GetEnabled());
    // The same UID as before the panel was freed, so whatever refers to these presets by UID
    // reaches the new panel.
    EXPECT_EQ(shown->Presets->UID(), namedUID);
    EXPECT_EQ(FindPresetPanelByUID(namedUID), shown->Presets);
    // Its window, open, and the window's place and size join what was read.
    std::string now = text(bar->Master);
    const size_t window = now.find("[WSLPLOT1FORM]\n");
    ASSERT_NE(window, std::string::npos);
    // Cuts the window's section out, from its heading up to the heading of the next one. The 1
    // keeps the bracket of that heading and removes the line break before it.
    now.erase(window, now.find("\n[", window) + 1 - window);
    const size_t open = now.find("VISIBLE=1\n", now.find("[WSLPLOT1]\n"));
    // The key must lie between the plot's own heading and that of its presets, so it is this
    // plot's and not a later one's. A search without result gives the largest size and fails here
    // too.
    ASSERT_LT(open, now.find("[WSLPLOT1PRESETS]\n"));
    // Replaces nine characters, "VISIBLE=1", and leaves the line break. With the window's section
    // gone as well, opening the window must be the whole difference.
    now.replace(open, 9, "VISIBLE=0");
    EXPECT_EQ(now, saved);

    // A plot with a fixture and a preset is made as it is loaded, its presets
    // found by UID; the empty ones wait.
    TuPlotPanel& rig = *bar->PlotPanel(3);
    ASSERT_NE(AddDimmer(rig, 10, 10), nullptr);
    rig.Presets->AddNewPreset();
    TuMemIniFile withRig("");
    withRig.Items().SetText(text(bar->Master));
    // Gives an empty plot something to remember without a fixture or a preset: its caption shows
    // on the button while the panel goes on waiting.
    withRig.WriteString("WSLPLOT5", "caption", "Truss");
    // The text comes from one master and is loaded into the other, so the objects the test finds
    // there were made by the load.
    otherBar->Master.LoadData(withRig, "WSL");
    TuPlotPanel* loaded = otherBar->MadePlotPanel(3);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->FixturePanels().size(), 1u);
    ASSERT_EQ(loaded->Presets->GetNbPresets(), 1);
    EXPECT_EQ(FindPresetPanelByUID(loaded->Presets->UID()), loaded->Presets);
    EXPECT_EQ(otherBar->MadePlotPanel(4), nullptr);

    // Cleared, a waiting plot forgets what it read and makes a new panel to save.
    ASSERT_EQ(otherBar->MadePlotPanel(5), nullptr);
    EXPECT_EQ(otherBar->ShowPlot[5]->GetCaption(), "Truss");
    ASSERT_TRUE(otherBar->ClearAll(true));
    // Clearing must not make the panel, it just drops what was read: the button shows the default
    // caption again, counted from 1.
    EXPECT_EQ(otherBar->MadePlotPanel(5), nullptr);
    EXPECT_TRUE(otherBar->Master.Plot(3).IsEmpty());
    EXPECT_EQ(otherBar->ShowPlot[5]->GetCaption(), tarvo::Translate("caption_plot") + " 6");
    const std::string cleared = text(otherBar->Master);
    ASSERT_NE(otherBar->MadePlotPanel(5), nullptr);
    EXPECT_EQ(otherBar->MadePlotPanel(5)->GetCaption(), tarvo::Translate("caption_plot") + " 6");
    // The UID in the text must be that of the panel the save has just made, which shows that the
    // text was written from the panel and not from what was read earlier.
    EXPECT_EQ(uidOf(cleared, "WSLPLOT5PRESETS"), otherBar->MadePlotPanel(5)->Presets->UID());
}

} // namespace
} // namespace tarvo
