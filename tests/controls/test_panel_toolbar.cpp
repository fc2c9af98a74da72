// The panel's header tool bar: which members exist for a set, where they sit,
// which ones follow the mouse, what each does to the panel, its saved data,
// and the menus' show switches.
#include <gtest/gtest.h>

#include "ValueTestSupport.h"
#include "controls/base/uControlMessages.h"
#include "controls/panels/uShowSwitch.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

// Drives a panel's header tool bar through its public calls and fields and checks what comes out.
// A test usually makes a panel shown, hands it a set of members, then sends idShowToolBar or
// idHideToolBar to stand in for the mouse entering or leaving. The order matters: members are not
// built while the panel is hidden, and lock and reset stay invisible until the mouse message.
// Clicks are played either by setting a member's value, with queues to be drained, or by calling
// the panel's CallBack directly with the member as sender.
class ToolBarTest : public PanelTest {
  protected:
    // ExpertPolicy is global, and one test turns the mouse-over effect off. Resetting it here
    // rather than in that test also covers a failed ASSERT, which returns early and would leave
    // the policy on for later tests.
    void TearDown() override {
        ExpertPolicy.DisableMouseOverEffect = 0;
        PanelTest::TearDown();
    }
    static TToolBarSet Set(std::initializer_list<TToolBar> AMembers) {
        TToolBarSet s;
        for (TToolBar m : AMembers)
            s.Include(m);
        return s;
    }
    static TToolBarSet All() {
        TToolBarSet s;
        // Walks the enum by number, so it relies on tbsClose being the first and tbsGroup the last
        // member without gaps. A member added outside these ends would be missing from the full
        // set.
        for (int m = tbsClose; m <= tbsGroup; ++m)
            s.Include(static_cast<TToolBar>(m));
        return s;
    }
    // Tool-bar controls the panel owns.
    static int ToolBarControls(const TuPanel& p) {
        int n = 0;
        // The cast gives null for components that are not controls, and the test on c keeps the
        // flag from being read then. Hidden members count too, so a result of 0 means freed or not
        // built, not just invisible.
        for (int32_t i = 0; i < p.ComponentCount(); ++i)
            if (auto* c = dynamic_cast<TuControlBase*>(p.Components(i)); c && c->isToolBarControl) ++n;
        return n;
    }
    static TRectF Box(const TuControlBase* c) {
        return {c->FLeft, c->FTop, c->FLeft + c->FWidth, c->FTop + c->GetHeight()};
    }
};

// The left group runs close, minimize, reduce with gaps of 1, and the caption starts 2 after
// reduce. For the first row: 1 + 16 + 1 = 18, 18 + 10 + 1 = 29, 29 + 16 + 2 = 47. Enable hangs
// from the right edge, 300 - 17 = 283, and a border of 1 moves it to 282. The top stays 1 in both
// rows. Minimize is 10 wide and one taller than the icon, while enable is 15 square whatever the
// icon size.
TEST_F(ToolBarTest, HeaderMembersSitWhereTheLayoutPutsThem) {
    struct {
        float Border, Margin;
        float Icon, Close, Minimize, Reduce, Enable, CaptionLeft;
    } cases[] = {
        // The constructor's defaults: icons 16 at top 1.
        {0, 4, 16, 1, 18, 29, 283, 47},
        // A border of 1 and no auto-size margin: icons 17.
        {1, 0, 17, 2, 20, 31, 282, 50},
    };
    for (const auto& c : cases) {
        TuPanel p(nullptr, 0, 0, 300, 100);
        p.AutoSizeMargin = c.Margin;
        p.SetBorderWidth(c.Border);
        p.SetVisible(true);
        p.SetToolBarSet(Set({tbsClose, tbsMinimize, tbsReduce, tbsEnable}));
        p.CallBack(&p, MsgControl, idShowToolBar, 0); // the mouse over the panel
        ASSERT_TRUE(p.TBClose && p.TBMinimize && p.TBReduce && p.TBEnable);
        EXPECT_EQ(Box(p.TBClose), TRectF(c.Close, 1, c.Close + c.Icon, 1 + c.Icon)) << c.Border;
        EXPECT_EQ(Box(p.TBMinimize), TRectF(c.Minimize, 1, c.Minimize + 10, 1 + c.Icon + 1)) << c.Border;
        EXPECT_EQ(Box(p.TBReduce), TRectF(c.Reduce, 1, c.Reduce + c.Icon, 1 + c.Icon)) << c.Border;
        EXPECT_EQ(Box(p.TBEnable), TRectF(c.Enable, 1, c.Enable + 15, 16)) << c.Border;
        EXPECT_EQ(p.CaptionLeftPosition, c.CaptionLeft);
        EXPECT_EQ(p.CaptionRightPositionMax, c.Enable);
    }
}

TEST_F(ToolBarTest, RightGroupReadsFromTheCaptionToEnableAndFoldedPanelsParkThreeMembers) {
    TuPanel p(nullptr, 0, 0, 400, 100);
    p.SetVisible(true);
    p.SetToolBarSet(All());
    p.CallBack(&p, MsgControl, idShowToolBar, 0); // the mouse over the panel
    // From the caption rightwards, 18 pixels a member (16 + a gap of 2).
    const std::vector<TuFader*> leftToRight{p.TBGroup,    p.TBReset, p.TBRandomize, p.TBList,
                                            p.TBPrevious, p.TBNext,  p.TBInfo,      p.TBPreset,
                                            p.TBPopup,    p.TBLock,  p.TBAxis};
    // Eleven members end where enable begins: 400 - 17 = 383, less 198 gives 185 for group. Axis,
    // the last, stands at 365 and ends its 18 pixels at 383.
    float x = 400 - 17 - 18 * 11;
    for (TuFader* m : leftToRight) {
        ASSERT_TRUE(m);
        EXPECT_EQ(m->FLeft, x) << m->FCaption;
        EXPECT_EQ(m->FTop, 1.0f) << m->FCaption;
        x += 18;
    }
    EXPECT_EQ(p.CaptionRightPositionMax, 400 - 17 - 18 * 11);

    // The flag is written directly, so the layout has to be asked for by hand.
    p.FMinimized = LongBoolTrue;
    p.PlaceToolBarControls();
    // A folded panel keeps these three members but moves them far below its own area. The gap
    // closes: lock stays at 347, right of the parked ones, while group moves three places right,
    // from 185 to 239, because eight members remain in the row.
    for (TuFader* m : std::initializer_list<TuFader*>{p.TBPopup, p.TBPreset, p.TBInfo})
        EXPECT_EQ(m->FTop, 32345.0f) << m->FCaption;
    EXPECT_EQ(p.TBLock->FLeft, 400 - 17 - 18 * 2);
    EXPECT_EQ(p.TBGroup->FLeft, 400 - 17 - 18 * 8);
    p.FMinimized = 0;
}

TEST_F(ToolBarTest, MembersAreMadeAsTheirRowsSay) {
    TuPanel p(nullptr, 0, 0, 400, 100);
    p.SetVisible(true);
    p.SetToolBarSet(All());
    EXPECT_EQ(p.TBClose->CallBackID, 0xFABD05D);
    EXPECT_EQ(p.TBEnable->CallBackID, 0xFABD05C);
    EXPECT_EQ(p.TBReset->CallBackID, 0xFABD058);
    EXPECT_EQ(p.TBClose->FCaption, "toolbar-close");
    EXPECT_EQ(p.TBClose->GetUserBackGroundBitmapName1(), "toolbar close.png");
    EXPECT_EQ(p.TBLock->FUserBackGroundBitmapName2, "toolbar lock on.png");
    EXPECT_EQ(p.TBMinimize->GetUserBackGroundBitmapName1(), "toolbar minimize.png");
    EXPECT_EQ(p.TBMinimize->FUserBackGroundBitmapName2, "toolbar minimize on.png");
    EXPECT_EQ(p.TBEnable->layout, 3); // a circle
    // This flag goes with the enable switch acting on the panel without a queue, which
    // MembersActOnThePanel checks.
    EXPECT_TRUE(p.TBEnable->DirectCallBackProc);
    EXPECT_FALSE(p.TBClose->CanRemote || p.TBClose->CanEditSettings);
    EXPECT_TRUE(p.TBNext->DontNeedSave && p.TBNext->CanQuantize);
    // The switches start from the panel's own state. Lock is inverted: it is on when the panel
    // cannot be edited.
    EXPECT_TRUE(p.TBEnable->IsOn()); // the panel is enabled
    EXPECT_FALSE(p.TBLock->IsOn());  // and editable
    EXPECT_EQ(p.TBAxis->GetBackColor(), 0u);
    // The casts give both pointers one type, which the braced list needs to deduce its element
    // type.
    for (TuFader* m : {static_cast<TuFader*>(p.TBClose), static_cast<TuFader*>(p.TBInfo)}) {
        EXPECT_TRUE(m->isToolBarControl && m->dontDrawSelected);
        EXPECT_EQ(m->Owner(), &p);
        EXPECT_EQ(m->Parent(), &p);
    }
}

TEST_F(ToolBarTest, TheSetDecidesWhatExists) {
    TuPanel p(nullptr, 0, 0, 300, 100);
    p.SetToolBarSet(Set({tbsClose, tbsMinimize}));
    EXPECT_EQ(ToolBarControls(p), 0); // hidden: not built yet
    p.SetVisible(true);
    ASSERT_TRUE(p.TBClose && p.TBMinimize);

    // The same set again rebuilds nothing.
    TuSwitch* close = p.TBClose;
    // Serves as a mark: building or placing the members again could turn the flag back on or
    // replace the switch, and either would show in the next check.
    close->SetCanShow(false);
    p.SetToolBarSet(p.FToolBarSet);
    EXPECT_FALSE(close->GetCanShow());

    // Dropping close hides it; dropping minimize frees it, and adding it makes a new one.
    p.SetToolBarSet(Set({tbsReduce}));
    // Close is treated differently from minimize: it survives being dropped from the set, as the
    // same object, and the next mouse entry shows it again although the set no longer names it.
    // Code that holds TBMinimize across a set change is left with a dangling pointer.
    EXPECT_EQ(p.TBClose, close);
    EXPECT_FALSE(p.TBClose->GetVisible());
    EXPECT_EQ(p.TBMinimize, nullptr);
    p.CallBack(&p, MsgControl, idShowToolBar, 0); // the mouse enters
    EXPECT_TRUE(p.TBClose->GetVisible());
    p.SetToolBarSet(Set({tbsReduce, tbsMinimize}));
    EXPECT_NE(p.TBMinimize, nullptr);

    // The header off leaves no tool bar, whatever the set.
    p.SetShowHeader(false);
    // The count of 0 includes close, which outlived its removal from the set above but does not
    // outlive the header.
    EXPECT_EQ(ToolBarControls(p), 0);
    EXPECT_EQ(p.TBReduce, nullptr);

    // An empty set frees every member even while the panel is hidden.
    p.SetShowHeader(true);
    // Turning the header back on rebuilds the members from the stored set at once, since the panel
    // is visible.
    ASSERT_NE(p.TBReduce, nullptr);
    p.SetVisible(false);
    // Building waits for the panel to be shown, but freeing does not.
    p.SetToolBarSet(TToolBarSet{});
    EXPECT_EQ(ToolBarControls(p), 0);
    EXPECT_EQ(p.TBClose, nullptr);
}

TEST_F(ToolBarTest, OnlyEnableCloseAndMinimizeStayShownWhenTheMouseLeaves) {
    TuPanel a(nullptr, 0, 0, 300, 100);
    a.SetVisible(true);
    a.SetToolBarSet(Set({tbsClose, tbsMinimize, tbsEnable, tbsLock, tbsReset}));
    auto shown = [&] {
        return std::vector<bool>{a.TBClose->GetVisible(), a.TBMinimize->GetVisible(),
                                 a.TBEnable->GetVisible(), a.TBLock->GetVisible(), a.TBReset->GetVisible()};
    };
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, true, false, false}));
    a.CallBack(&a, MsgControl, idShowToolBar, 0);
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, true, true, true}));
    a.CallBack(&a, MsgControl, idHideToolBar, 0);
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, true, false, false}));

    // With the effect off, the hide message leaves lock and reset visible, so members stay usable
    // without hovering.
    ExpertPolicy.DisableMouseOverEffect = LongBoolTrue;
    a.CallBack(&a, MsgControl, idShowToolBar, 0);
    a.CallBack(&a, MsgControl, idHideToolBar, 0);
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, true, true, true}));
}

TEST_F(ToolBarTest, MembersActOnThePanel) {
    TuRecPanel owner(nullptr, 0, 0, 600, 400);
    owner.SetVisible(true);
    auto* p = new TuRecPanel(&owner, 0, 0, 300, 100);
    p->SetVisible(true);
    p->SetToolBarSet(Set({tbsClose, tbsMinimize, tbsReduce, tbsLock, tbsEnable}));

    // The lock switch works through the main queue, so the panel changes only after Settle and
    // Drain have run. Checking FEditEnabled sooner would test the old state.
    p->TBLock->SetValue(1, false);
    Settle();
    Drain(qtMain);
    EXPECT_FALSE(p->FEditEnabled);

    // The enable switch reaches the panel at once, not through a queue.
    p->TBEnable->SetValue(0, false);
    EXPECT_FALSE(p->GetEnabled());

    p->TBMinimize->SetValue(1, false);
    Drain(qtMain);
    Settle();
    EXPECT_TRUE(p->GetMinimized());
    // Minimizing has to send the panel at least one show message of its own, as no mouse message
    // is played here.
    EXPECT_GE(p->Count(idShowToolBar), 1);

    // Reduce and close answer a notification kind of 0 and ignore a double click, so a quick
    // second click does not act again. The direct call skips the queues, which is why nothing is
    // drained before the checks.
    p->CallBack(p->TBReduce, MsgControl, idToolBarReduce, 0);
    EXPECT_EQ(p->Reduces, 1);
    EXPECT_TRUE(p->FReduceMouseUpProtection);
    p->CallBack(p->TBReduce, MsgControl, idToolBarReduce, ncDblClick); // other kinds: nothing
    EXPECT_EQ(p->Reduces, 1);

    p->CallBack(p->TBClose, MsgControl, idToolBarClose, ncDblClick);
    EXPECT_TRUE(p->GetVisible());
    p->CallBack(p->TBClose, MsgControl, idToolBarClose, 0);
    EXPECT_FALSE(p->GetVisible());
    // Closing clears CanShow as well as the visibility, so the panel is not merely hidden for the
    // moment.
    EXPECT_FALSE(p->GetCanShow());
}

TEST_F(ToolBarTest, SavedDataTravelsUnderTheMembersKeys) {
    TuMemIniFile ini("");
    int64_t closeId = 0, enableId = 0;
    {
        TuPanel a(nullptr, 0, 0, 300, 100);
        a.SetVisible(true);
        a.SetToolBarSet(Set({tbsClose, tbsEnable}));
        // The ids are copied out because panel a and its members are gone when the block ends.
        closeId = a.TBClose->UID();
        enableId = a.TBEnable->UID();
        a.SaveToolbar(ini, "P");
    }
    EXPECT_TRUE(ini.SectionExists("PTBCLOSESE"));
    EXPECT_TRUE(ini.SectionExists("PTBENABLESE"));
    EXPECT_FALSE(ini.SectionExists("PTBLOCKSE"));

    TuPanel b(nullptr, 0, 0, 300, 100);
    // Loading before the members exist has to pass without effect. The second load, after the set
    // has built them, is the one that brings the saved ids over.
    b.LoadToolBar(ini, "P"); // nothing built: nothing read
    b.SetVisible(true);
    b.SetToolBarSet(Set({tbsClose, tbsEnable}));
    b.LoadToolBar(ini, "P");
    EXPECT_EQ(b.TBClose->UID(), closeId);
    EXPECT_EQ(b.TBEnable->UID(), enableId);
}

TEST_F(ToolBarTest, ShowSwitchTogglesItsPanelAndADoubleClickShowsIt) {
    TuPanel owner(nullptr, 0, 0, 400, 300);
    owner.SetVisible(true);
    auto* p = new TuPanel(&owner, 0, 0, 100, 60);
    TuShowSwitch* sw = nullptr;
    // The switch comes back through the first argument and belongs to owner, not to the panel. The
    // panel learns of it by the assignment that follows.
    p->CreateShowSwitchMenu(sw, &owner, "trace");
    p->ShowSwitch = sw;
    ASSERT_TRUE(sw);
    EXPECT_EQ(sw->panel, p);
    EXPECT_EQ(sw->CallBackID, idShowSwitchPressed);
    EXPECT_EQ(sw->FWidth, 45.0f);
    EXPECT_EQ(sw->GetHeight(), 14.0f);

    p->SetVisible(true);
    p->CallBack(sw, MsgControl, idShowSwitchPressed, 0);
    EXPECT_FALSE(p->GetVisible());
    p->CallBack(sw, MsgControl, idShowSwitchPressed, 0);
    EXPECT_TRUE(p->GetVisible());
    // A double click shows it, even when it is visible already.
    p->CallBack(sw, MsgControl, idShowSwitchPressed, ncDblClick);
    EXPECT_TRUE(p->GetVisible());
    // Starts the double click from a panel that may not be shown, so it has to lift that bar as
    // well as make the panel visible.
    p->SetCanShow(false);
    p->CallBack(sw, MsgControl, idShowSwitchPressed, ncDblClick);
    EXPECT_TRUE(p->GetVisible());

    // Both p and sw dangle from here on. A count of 0 shows that the panel and its switch have
    // both left their owner.
    delete p; // the panel frees its switch, which forgets it
    EXPECT_EQ(owner.ComponentCount(), 0);
}

} // namespace
