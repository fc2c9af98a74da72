// The horizontal scroller: the offset clamped to the content and rounded,
// children shifted by its changes, the scroller shown only while the content
// is wider than the panel, created and freed with HasHScroller, driven by
// dragging and the wheel; the client height it leaves.
#include <gtest/gtest.h>

#include "ValueTestSupport.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

// A content of 300 in a panel of 200 gives offsets from -100 to 0. The child starts at 10 and
// moves by the change actually applied, not the one asked for: ScrollRight(150) stops at -100,
// which puts it at -90. Halves round to the even number, so -10.5 becomes -10 and -11.5 becomes
// -12.
TEST_F(PanelTest, OffsetStaysBetweenTheContentOverhangAndZero) {
    TuPanel p(nullptr, 0, 0, 200, 100);
    auto* a = new TuRecControl(&p, 10, 30, 20, 20);
    p.ContentWidth = 300;
    struct {
        std::function<void()> Act;
        float Offset, ChildLeft;
    } steps[] = {
        {[&] { p.ScrollRight(150); }, -100, -90},        {[&] { p.ScrollLeft(30); }, -70, -60},
        {[&] { p.SetScrollPositionX(-10.5f); }, -10, 0}, {[&] { p.SetScrollPositionX(-11.5f); }, -12, -2},
        {[&] { p.SetScrollPositionX(25); }, 0, 10},
    };
    // The steps share one panel, so their order matters: ScrollLeft(30) gives -70 because the step
    // before it left the offset at -100.
    for (auto& s : steps) {
        s.Act();
        EXPECT_EQ(p.GetScrollPositionX(), s.Offset);
        EXPECT_EQ(a->GetLeft(), s.ChildLeft);
    }
    p.ContentWidth = 150; // the content fits: always 0
    p.SetScrollPositionX(-40);
    EXPECT_EQ(p.GetScrollPositionX(), 0.0f);
}

// With automatic reorganising on, a new offset places the children afresh from that offset. At -50
// the first lands at -48, 2 to the right of it, and the second directly after it at -48 + 150 =
// 102.
TEST_F(PanelTest, AnAutoReorganisingPanelLaysOutAgainInsteadOfShifting) {
    TuPanel p(nullptr, 0, 0, 100, 300);
    p.ReorgAlignement = traSingleColumn;
    p.ColumnWidth = 400;
    p.MaxWidth = 100;
    p.FAutoReorganization = LongBoolTrue;
    auto* a = new TuRecControl(&p, 0, 0, 150, 20);
    auto* b = new TuRecControl(&p, 0, 0, 150, 20);
    p.SetVisible(true);
    p.doReorganize(false);
    // Widens the range to 400 - 100 = 300, so the -50 below is not clamped.
    p.ContentWidth = 400;
    p.SetScrollPositionX(-50);
    EXPECT_EQ(a->GetLeft(), -48.0f);
    EXPECT_EQ(b->GetLeft(), 102.0f);
}

TEST_F(PanelTest, ScrollerShowsOnlyWhileTheContentIsWiderThanThePanelAndItsMargins) {
    struct {
        const char* Name;
        float ContentRight; // right edge of the one child
        bool ShowScroller, AutoSize, Shown;
    } cases[] = {
        {"wider", 300, true, false, true},
        // The content measures from 0 (left 4 - margin) to right + 4: 200 + 2 * 4 exactly.
        {"exactly the panel and two margins", 204, true, false, false},
        {"narrower", 100, true, false, false},
        {"not allowed to show", 300, false, false, false},
        {"auto-sizing grows instead", 300, true, true, false},
    };
    for (const auto& c : cases) {
        TuPanel p(nullptr, 0, 0, 200, 100);
        // The child starts at 4, so subtracting 4 from the width puts its right edge exactly on
        // ContentRight. The value 300 measures 304, more than 208, and shows the scroller; 204
        // measures 208, which is not wider, and does not.
        new TuRecControl(&p, 4, 30, c.ContentRight - 4, 20);
        p.SetHasHScroller(true);
        p.FShowHScroller = ToLongBool(c.ShowScroller);
        p.FAutoSize = ToLongBool(c.AutoSize);
        p.SetVisible(true);
        p.doUpdateScroller();
        EXPECT_EQ(p.HScrollerPanel->GetVisible(), c.Shown) << c.Name;
        // The recursion guard must be down again after an update, whether it showed the scroller
        // or hid it.
        EXPECT_FALSE(p.FAvoidRecursiveUpdateScroller) << c.Name;
    }
}

TEST_F(PanelTest, ShrinkingTheContentHidesTheScrollerAndResetsTheOffset) {
    TuPanel p(nullptr, 0, 0, 200, 100);
    auto* a = new TuRecControl(&p, 4, 30, 396, 20);
    p.SetHasHScroller(true);
    p.SetVisible(true);
    p.doUpdateScroller();
    ASSERT_TRUE(p.HScrollerPanel->GetVisible());
    // ContentWidth is not assigned in this test, so the room for -100 comes from measuring the
    // child: its right edge at 400 lies far beyond the panel's 200.
    p.SetScrollPositionX(-100);
    EXPECT_EQ(p.GetScrollPositionX(), -100.0f);
    // Narrowing the child alone is enough: the update that follows measures the content again,
    // hides the scroller and brings the offset back to 0 without a call to SetScrollPositionX.
    a->SetWidth(50);
    p.doUpdateScroller();
    EXPECT_FALSE(p.HScrollerPanel->GetVisible());
    EXPECT_EQ(p.GetScrollPositionX(), 0.0f);
}

TEST_F(PanelTest, HasHScrollerCreatesAndFreesTheScrollerWithChildClipping) {
    TuPanel p(nullptr, 0, 0, 200, 100);
    p.SetHasHScroller(true);
    ASSERT_NE(p.HScrollerPanel, nullptr);
    EXPECT_EQ(p.HScrollerPanel->Owner(), &p);
    EXPECT_TRUE(p.GetClipChildren());
    p.SetHasHScroller(true); // a second time: the same one
    EXPECT_EQ(p.ComponentCount(), 1);
    p.ContentWidth = 500;
    p.SetScrollPositionX(-30);
    // Kept as an address to look up in the registry. The object is freed by the next line, so this
    // pointer must not be dereferenced afterwards.
    const TuComponent* scroller = p.HScrollerPanel;
    p.SetHasHScroller(false);
    EXPECT_EQ(p.HScrollerPanel, nullptr);
    EXPECT_FALSE(registry.IsRegistered(scroller));
    EXPECT_FALSE(p.GetClipChildren());
    EXPECT_EQ(p.GetScrollPositionX(), -30.0f); // the offset stays
}

// The overhang is 600 - 200 = 400. DragTo takes a fraction of it, so 0.5 gives -200; WheelBy adds
// to the offset, so 30 gives -170. DragTo(2) would give -800 and stops at -400.
TEST_F(PanelTest, DraggingAndWheelingTheScrollerSetTheOwnersOffset) {
    TuPanel p(nullptr, 0, 0, 200, 100);
    p.SetHasHScroller(true);
    p.ContentWidth = 600;
    p.HScrollerPanel->DragTo(0.5f);
    EXPECT_EQ(p.GetScrollPositionX(), -200.0f);
    p.HScrollerPanel->WheelBy(30);
    EXPECT_EQ(p.GetScrollPositionX(), -170.0f);
    p.HScrollerPanel->DragTo(2); // beyond the end: clamped
    EXPECT_EQ(p.GetScrollPositionX(), -400.0f);
}

TEST_F(PanelTest, ResettingTheLeftPositionPutsTheLeftmostChildAtTheMargin) {
    TuPanel p(nullptr, 0, 0, 200, 100);
    auto* a = new TuRecControl(&p, -60, 30, 50, 20);
    auto* b = new TuRecControl(&p, 20, 30, 50, 20);
    p.SetVisible(true);
    // Written to the field and not through the setter, so the children stay where they were
    // placed. The reset then moves both by 64, from -60 to 4 and from 20 to 84, which keeps the
    // distance between them.
    p.FScrollPositionX = -64;
    p.ResetScrollerLeftPosition();
    EXPECT_EQ(a->GetLeft(), 4.0f);
    EXPECT_EQ(b->GetLeft(), 84.0f);
    EXPECT_EQ(p.GetScrollPositionX(), 0.0f);
}

TEST_F(PanelTest, ClientHeightLeavesRoomForAShownScroller) {
    TuPanel p(nullptr, 0, 0, 200, 100);
    // The argument divides what remains after 2 is taken off the height: (100 - 2) / 1 = 98 and
    // (100 - 2) / 2 = 49. A shown scroller takes another 14 first.
    EXPECT_EQ(p.CalcClientHeight(1), 98.0f);
    EXPECT_EQ(p.CalcClientHeight(2), 49.0f);
    new TuRecControl(&p, 4, 30, 500, 20);
    p.SetHasHScroller(true);
    p.SetVisible(true);
    p.doUpdateScroller();
    ASSERT_TRUE(p.HScrollerPanel->GetVisible());
    EXPECT_EQ(p.CalcClientHeight(1), 100.0f - 14 - 2);
}

TEST_F(PanelTest, ScrollerSettingsBindTheScrollerAndThePanel) {
    TuPanel p(nullptr, 0, 0, 200, 100);
    p.CanEditDesign = LongBoolTrue;
    p.HasVScroller = LongBoolTrue;
    // The scroller has to exist before its settings lines are made, because the height line is
    // bound to the scroller object itself, while the line that shows or hides it is bound to the
    // panel.
    p.SetHasHScroller(true);
    p.CreateScrollerSettings();
    for (const char* name :
         {"horizontal scroller", "show H scroller", "H scroller height", "H scroller color",
          "H scroller back color", "H scroller opacity", "vertical scroller", "show V scroller",
          "V scroller width", "V scroller color", "V scroller back color", "V scroller opacity"})
        EXPECT_GE(p.GetSettingIndex(name), 0) << name;
    PTSettingsType h = p.GetSetting("H scroller height");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->PropTarget, p.HScrollerPanel);
    PTSettingsType show = p.GetSetting("show H scroller");
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->PropTarget, &p);

    TuPanel plain(nullptr, 0, 0, 200, 100);
    plain.CreateScrollerSettings(); // no design editing: no lines
    EXPECT_EQ(plain.nbOfSettings, 0);
}

} // namespace
