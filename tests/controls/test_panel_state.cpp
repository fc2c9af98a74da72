// Minimising, maximising and reducing a panel, and the state it saves and
// loads in an ini section: visibility, minimised and reduced state with the
// size before reducing, the extended view and the legacy scroller key.
#include <gtest/gtest.h>

#include "ValueTestSupport.h"
#include "core/ini/uMemIniFile.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

// Minimising hides ordinary children, keeps those marked for the tool bar and shrinks the panel to
// its header. Maximising restores the size and the children, except one that is not allowed to
// show.
TEST_F(PanelTest, MinimisingKeepsTheHeaderAndTheToolBarAndMaximisingRestores) {
    TuPanel p(nullptr, 0, 0, 300, 200);
    auto* plain = Child(&p, 50, 20);
    auto* tool = Child(&p, 10, 10);
    tool->isToolBarControl = LongBoolTrue;
    // Hidden before and after: maximising must not simply show every child, but respect
    // SetCanShow.
    auto* barred = Child(&p, 50, 20);
    barred->SetCanShow(false);
    // Lets the panel offer reducing, so the test can see tbsReduce leave the tool bar set while
    // minimised and return on maximising.
    p.CanReduce = LongBoolTrue;
    int minimised = 0, maximised = 0;
    p.OnMinimize = [&] { ++minimised; };
    p.OnMaximize = [&] { ++maximised; };
    p.SetVisible(true);
    FakeOf(p)->TextW = 60; // a caption of 64 with its margin
    p.SetShowCaption(true);
    p.NeedCalcSizes = true;
    p.CallBack(&p, MsgControl, idShowToolBar, 0); // the mouse over the panel shows its tool bar

    p.Minimize();
    EXPECT_TRUE(p.GetMinimized());
    EXPECT_EQ(p.GetWidth(), 64.0f); // the header width
    EXPECT_EQ(p.GetHeight(), 18.0f);
    EXPECT_EQ(p.HeightBeforeMinimize, 200.0f);
    EXPECT_EQ(p.WidthBeforeMinimize, 300.0f);
    EXPECT_FALSE(plain->GetVisible());
    EXPECT_TRUE(tool->GetVisible());
    EXPECT_FALSE(p.FToolBarSet.Contains(tbsReduce));
    EXPECT_EQ(minimised, 1);
    plain->SetVisible(true); // a minimised panel's child does not show
    EXPECT_FALSE(plain->GetVisible());

    p.Maximize();
    EXPECT_FALSE(p.GetMinimized());
    EXPECT_EQ(p.GetWidth(), 300.0f);
    EXPECT_EQ(p.GetHeight(), 200.0f);
    EXPECT_TRUE(plain->GetVisible());
    EXPECT_FALSE(barred->GetVisible());
    EXPECT_TRUE(p.FToolBarSet.Contains(tbsReduce));
    EXPECT_EQ(maximised, 1);
}

TEST_F(PanelTest, MinimisedWidthAndForgottenSizes) {
    TuPanel p(nullptr, 0, 0, 300, 200);
    auto* c = Child(&p, 50, 20);
    p.SetVisible(true);
    p.MinimizedWidth = 90;
    p.Minimize();
    EXPECT_EQ(p.GetWidth(), 90.0f);
    // A second call must not store the sizes again, or the remembered width would become the
    // minimised 90 in place of 300.
    p.Minimize(); // already minimised: nothing
    EXPECT_EQ(p.WidthBeforeMinimize, 300.0f);
    // Zero stands for no remembered size. Maximising then must not apply it, which would collapse
    // the panel.
    p.HeightBeforeMinimize = p.WidthBeforeMinimize = 0;
    p.Maximize(); // nothing remembered: the size stays, the children come back
    EXPECT_EQ(p.GetWidth(), 90.0f);
    EXPECT_EQ(p.GetHeight(), 18.0f);
    EXPECT_TRUE(c->GetVisible());
}

// Reducing and minimising exclude each other in this direction: the call leaves both the state and
// the width as they were.
TEST_F(PanelTest, AReducedPanelDoesNotMinimise) {
    TuPanel p(nullptr, 0, 0, 300, 200);
    p.SetReduced(true);
    p.Minimize();
    EXPECT_FALSE(p.GetMinimized());
    EXPECT_EQ(p.GetWidth(), 300.0f);
}

// ---- saved state ----

class PanelStateIni : public PanelTest {
  protected:
    // The test framework builds a new fixture for each test, so every test starts with an empty
    // ini file and what one saves does not reach the next.
    TuMemIniFile Ini{""};
};

// Saves a reduced panel and loads it into one of another size. The values are set field by field
// to differ from the panel's real size, so 250 in the file must come from widthBeforeReduce and
// not from the current 300.
TEST_F(PanelStateIni, SavedStateComesBack) {
    TuPanel a(nullptr, 0, 0, 300, 200);
    a.SetVisible(true);
    a.CanReduce = LongBoolTrue;
    a.SetReduced(true);
    a.widthBeforeReduce = 250;
    a.heightBeforeReduce = 150;
    a.backColorBeforeReduce = 0xFF102030;
    a.PresetVisibleBeforeReduce = true;
    a.FMoreWasVisible = true;
    // Set directly, so the state is saved as minimised without Minimize changing the size.
    a.FMinimized = LongBoolTrue;
    a.SaveData(Ini, "P");
    struct {
        const char* Key;
        const char* Value;
    } keys[] = {{"VISIBLE", "1"},
                {"MINIMIZED", "1"},
                {"REDUCED", "1"},
                {"BACKCOLORBEFOREREDUCED", "$FF102030"},
                {"PRESETVISIBEBEFOREREDUCED", "1"},
                {"MOREWASVISIBLE", "1"}};
    // The keys are compared literally, spelling included, because loading finds the values by
    // these names. Booleans are stored as 1 and the colour as hexadecimal after a dollar sign.
    for (const auto& k : keys)
        EXPECT_EQ(Ini.ReadString("P", k.Key, "?"), k.Value) << k.Key;
    EXPECT_EQ(Ini.ReadFloat("P", "WIDTHBEFOREREDUCED", 0), 250.0);

    TuRecPanel b(nullptr, 0, 0, 10, 10);
    b.CanReduce = LongBoolTrue;
    b.LoadData(Ini, "P");
    EXPECT_EQ(b.GetWidth(), 250.0f); // the full size first
    EXPECT_EQ(b.GetHeight(), 150.0f);
    EXPECT_EQ(b.GetBackColor(), 0xFF102030u);
    EXPECT_TRUE(b.FMoreWasVisible);
    // Loading restores the full size and leaves reducing to a message. Minimising comes as a
    // message too, which is why it is counted after Settle has let the queue run.
    EXPECT_EQ(b.Reduces, 0); // reduced again later
    Settle();
    EXPECT_EQ(b.Count(idMinimize), 1);
}

TEST_F(PanelStateIni, NothingOfTheReducedStateIsSavedOrLoadedWhenNotReduced) {
    TuPanel a(nullptr, 0, 0, 300, 200);
    a.CanReduce = LongBoolTrue;
    a.SaveData(Ini, "P");
    for (const char* k : {"REDUCED", "WIDTHBEFOREREDUCED", "HEIGHTBEFOREREDUCED", "BACKCOLORBEFOREREDUCED",
                          "PRESETVISIBEBEFOREREDUCED", "MINIMIZED", "MOREWASVISIBLE"})
        EXPECT_FALSE(Ini.ValueExists("P", k)) << k;
    // A leftover size without the REDUCED key must have no effect: the width stays 120 and no
    // idLoadReduce message is sent.
    Ini.WriteFloat("P", "WIDTHBEFOREREDUCED", 999); // without REDUCED: ignored
    TuRecPanel b(nullptr, 0, 0, 120, 80);
    b.CanReduce = LongBoolTrue;
    b.LoadData(Ini, "P");
    EXPECT_EQ(b.GetWidth(), 120.0f);
    Settle();
    EXPECT_EQ(b.Count(idLoadReduce), 0);
}

// Both panels read the same section. The docked one becomes hidden and minimised, the floating one
// keeps its own state.
TEST_F(PanelStateIni, AFloatingPanelIgnoresVisibilityAndMinimisedState) {
    Ini.WriteBool("P", "VISIBLE", false);
    Ini.WriteBool("P", "MINIMIZED", true);
    TuPanel owner(nullptr, 0, 0, 400, 400);
    auto* floating = new TuRecPanel(&owner, 0, 0, 100, 100);
    floating->SetFloatingWindow(true);
    auto* docked = new TuRecPanel(&owner, 0, 0, 100, 100);
    owner.SetVisible(true);
    floating->LoadData(Ini, "P");
    docked->LoadData(Ini, "P");
    // The minimised state is applied by a message, so it can be checked only after the queue has
    // run.
    Settle();
    EXPECT_TRUE(floating->GetVisible());
    EXPECT_FALSE(floating->GetMinimized());
    EXPECT_FALSE(docked->GetVisible());
    EXPECT_TRUE(docked->GetMinimized());
}

TEST_F(PanelStateIni, MissingVisibilityTakesTheDefault) {
    TuPanel owner(nullptr, 0, 0, 400, 400);
    auto* shown = new TuPanel(&owner, 0, 0, 100, 100);
    auto* hidden = new TuPanel(&owner, 0, 0, 100, 100);
    hidden->VisibleByDefault = 0;
    owner.SetVisible(true);
    shown->LoadData(Ini, "P");
    hidden->LoadData(Ini, "P");
    EXPECT_TRUE(shown->GetVisible());
    EXPECT_FALSE(hidden->GetVisible());
}

// The old key has the opposite sense of the field, so true turns the scroller off and false turns
// it on. It lies in the section with SE added to the panel's own name, and without it the default
// of shown stays.
TEST_F(PanelStateIni, LegacyHideScrollerKeyTurnsTheScrollerOffOnlyWhenPresent) {
    TuPanel p(nullptr, 0, 0, 100, 100);
    p.LoadData(Ini, "P");
    EXPECT_TRUE(p.FShowHScroller);
    Ini.WriteBool("PSE", "hide H scroller", true);
    p.LoadData(Ini, "P");
    EXPECT_FALSE(p.FShowHScroller);
    Ini.WriteBool("PSE", "hide H scroller", false);
    p.LoadData(Ini, "P");
    EXPECT_TRUE(p.FShowHScroller);
}

TEST_F(PanelTest, ALoadedReducedStateWaitsForItsWorkspaceToLoad) {
    TuRecPanel p(nullptr, 0, 0, 100, 100);
    // No delay, so the repeated messages come due without waiting.
    p.reduceDelay = 0;
    int loadingPasses = 2;
    // Answers true twice and then false, as the counter goes 2, 1, 0. The direct call and the
    // first posted message each find the workspace loading and post again; the third pass reduces
    // the panel.
    ControlServices().WorkspaceIsLoading = [&](TuControlBase*) { return loadingPasses-- > 0; };
    p.CallBack(&p, MsgControl, idLoadReduce, 0);
    EXPECT_EQ(p.Reduces, 0);
    Settle();
    EXPECT_EQ(p.Reduces, 1);
    EXPECT_EQ(p.Count(idLoadReduce), 3); // ours, then posted again twice while loading
}

// A panel as descendants configure it: its design and size lines are saved.
class TuEditablePanel : public TuPanel {
  public:
    TuEditablePanel() : TuPanel(nullptr, 0, 0, 200, 100) {
        CanEditSettings = CanEditDesign = CanAutoSize = CanReorganize = LongBoolTrue;
    }
};

TEST_F(PanelStateIni, SettingsComeBackThroughTheSettingsSection) {
    TuEditablePanel a;
    // The settings lines must exist on both panels before saving and loading, since these values
    // travel through the lines and not through keys of their own.
    a.CreateSettingsIfNeeded();
    a.AutoSizeMargin = 7;
    a.ReorganizeMargin = 3;
    a.HeaderHeight = 22;
    a.PlainHeader = LongBoolTrue;
    // Switched away from shown, so that loading has a change to bring to the second panel.
    a.SetShowHeader(false);
    a.SetHeaderColor(0xFF336699);
    a.SaveData(Ini, "P");

    TuEditablePanel b;
    b.CreateSettingsIfNeeded();
    b.LoadData(Ini, "P");
    EXPECT_EQ(b.AutoSizeMargin, 7.0f);
    EXPECT_EQ(b.ReorganizeMargin, 3.0f);
    EXPECT_EQ(b.HeaderHeight, 22.0f);
    EXPECT_TRUE(b.PlainHeader);
    EXPECT_FALSE(b.GetShowHeader());
    EXPECT_EQ(b.GetHeaderColor(), 0xFF336699u);
    EXPECT_EQ(b.globalColor, 0xFF336699u); // through the property's setter
}

} // namespace
