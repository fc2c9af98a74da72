// Panel reorganisation and sizing: a table of layouts (columns, rows, single
// column, separators, ignored and turned children, height fitting) with the
// places every child takes and the panel's resulting size; auto-resize with
// its limits and the standard-width snap; the extent measures; the
// proportional width change.
#include <gtest/gtest.h>

#include <variant>

#include "ValueTestSupport.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

// One child of a layout: a control of that size, or a marker.
struct TItem {
    // The two breaks become separator components and have no expected place. The other kinds
    // become a control of the given size, with Ignored, Hidden and Turned each changing one thing
    // about it.
    enum TKind { Control, ColumnBreak, LineBreak, Ignored, Hidden, Turned } Kind = Control;
    float W = 0, H = 0;
    float ExpL = 0, ExpT = 0; // where the control lands (left, top)
};
// Short form for a plain control in the table: size first, then the expected left and top.
TItem C(float W, float H, float L, float T) {
    return {TItem::Control, W, H, L, T};
}

struct TLayoutCase {
    const char* Name;
    TReorgAlignement Align;
    // The height the panel starts with, which is also the bottom that columns are measured against
    // unless the height is fitted.
    float PanelH;
    std::vector<TItem> Items;
    float ExpW, ExpH;
    // Has a default so that only the rows that fit the height need to name it.
    bool FitAll = false;
};

// Joins the shared panel fixture with the table parameter, so each row runs as a test of its own
// with a fresh fixture.
class PanelLayoutTest : public PanelTest, public ::testing::WithParamInterface<TLayoutCase> {};

// Margin 2, no border, gaps and separators 1, header 18: the first row starts at 19.
TEST_P(PanelLayoutTest, ChildrenTakeTheirPlacesAndThePanelItsSize) {
    const TLayoutCase& c = GetParam();
    TuPanel p(nullptr, 0, 0, 300, c.PanelH);
    p.ReorgAlignement = c.Align;
    // When fitting, the tallest control decides the bottom: a height of 35 from 19 ends at 54 and
    // gives a panel of 55. The second control would reach 75 below the first, so it starts a new
    // column at 53.
    p.ReorgAdjustHeightForAll = ToLongBool(c.FitAll);
    // Without this flag doReorganize(false) leaves the children where they are.
    p.FAutoReorganization = LongBoolTrue;
    std::vector<TuRecControl*> controls;
    for (const TItem& it : c.Items) {
        if (it.Kind == TItem::ColumnBreak) {
            new TuColumnSeparator(&p);
            // An empty entry keeps this list in step with the items, so that index i means the
            // same child in both when the places are checked.
            controls.push_back(nullptr);
            continue;
        }
        if (it.Kind == TItem::LineBreak) {
            new TuLineSeparator(&p);
            controls.push_back(nullptr);
            continue;
        }
        // Every control starts at 77, 77, a place that no layout here gives. A control that is
        // skipped is therefore recognised by still being there.
        auto* ctrl = new TuRecControl(&p, 77, 77, it.W, it.H);
        if (it.Kind == TItem::Ignored) ctrl->IgnoredInReorganization = LongBoolTrue;
        if (it.Kind == TItem::Hidden) ctrl->SetCanShow(false);
        // Turning swaps the box around the control's centre. For 60 by 20 at -18, 39 the centre is
        // 12, 49, so the turned box is 20 by 60 and starts at 2, 19, the normal first place. That
        // is why a negative left is expected.
        if (it.Kind == TItem::Turned) ctrl->SetVertical(true);
        controls.push_back(ctrl);
    }
    p.SetVisible(true);
    // Runs the layout directly rather than through the queue, so the places can be read straight
    // after the call.
    p.doReorganize(false);
    for (size_t i = 0; i < c.Items.size(); ++i) {
        if (!controls[i]) continue;
        EXPECT_EQ(controls[i]->GetLeft(), c.Items[i].ExpL) << c.Name << " child " << i;
        EXPECT_EQ(controls[i]->GetTop(), c.Items[i].ExpT) << c.Name << " child " << i;
    }
    // The width is the right edge of the content plus the margin of 2: a control 200 wide at 2
    // gives 204, and a second column of 50 at 53 gives 105. In the row layouts whole columns of
    // 160 count instead, so one gives 2 + 160 + 2 = 164 and two give 324.
    EXPECT_EQ(p.GetWidth(), c.ExpW) << c.Name;
    EXPECT_EQ(p.GetHeight(), c.ExpH) << c.Name;
}

// Sizes and expected places stay zero, since the check loop passes over entries without a control.
const TItem ColumnBreak{TItem::ColumnBreak}, LineBreak{TItem::LineBreak};

// Controls on one line touch, while lines lie 1 apart: after a control of height 20 at 19 the next
// line is at 40, and a line separator makes that 41. In rows the tallest control counts, so 19 +
// 30 + 1 = 50. A single column is 160 wide from 2: a second control of 100 would end at 202, past
// 162, and wraps, while one of 50 after it ends at 152 and fits.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PanelLayoutTest,
    ::testing::Values(
        TLayoutCase{"a wide control takes its own line, the narrow ones share the next",
                    traVertical,
                    200,
                    {C(200, 20, 2, 19), C(50, 20, 2, 40), C(50, 20, 52, 40)},
                    204,
                    200},
        TLayoutCase{"a control crossing the bottom starts a column hGap to the right",
                    traVertical,
                    60,
                    {C(50, 20, 2, 19), C(50, 20, 2, 40), C(50, 20, 53, 19)},
                    105,
                    60},
        TLayoutCase{"a column separator starts a column sep to the right without looking at the bottom",
                    traVertical,
                    200,
                    {C(50, 20, 2, 19), ColumnBreak, C(50, 20, 53, 19)},
                    105,
                    200},
        TLayoutCase{"a line separator starts a line sep lower",
                    traVertical,
                    200,
                    {C(50, 20, 2, 19), LineBreak, C(50, 20, 2, 41)},
                    54,
                    200},
        TLayoutCase{"ignored and hidden controls keep their place and take no space",
                    traVertical,
                    200,
                    {C(50, 20, 2, 19),
                     {TItem::Ignored, 50, 20, 77, 77},
                     {TItem::Hidden, 50, 20, 77, 77},
                     C(50, 20, 2, 40)},
                    54,
                    200},
        TLayoutCase{"a turned control is placed by its turned box",
                    traVertical,
                    200,
                    {{TItem::Turned, 60, 20, -18, 39}},
                    24,
                    200},
        TLayoutCase{"height fitting takes the tallest control",
                    traVertical,
                    300,
                    {C(50, 20, 2, 19), C(50, 35, 53, 19)},
                    105,
                    55,
                    true},
        TLayoutCase{"no children: the minimum width, and the minimum height when fitting",
                    traVertical,
                    300,
                    {},
                    10,
                    18,
                    true},
        TLayoutCase{"single column wraps at the column width and never starts a column",
                    traSingleColumn,
                    30,
                    {C(100, 20, 2, 19), C(100, 20, 2, 40), C(50, 20, 102, 40)},
                    164,
                    30},
        TLayoutCase{"horizontal starts a column of ColumnWidth when a control would cross the bottom",
                    traHorizontal,
                    80,
                    {C(100, 20, 2, 19), C(100, 20, 2, 40), C(100, 20, 2, 61), C(100, 20, 162, 19)},
                    324,
                    80},
        TLayoutCase{"a line separator in rows starts a row sep below the tallest",
                    traHorizontal,
                    300,
                    {C(50, 30, 2, 19), C(50, 20, 52, 19), LineBreak, C(50, 20, 2, 50)},
                    164,
                    300}));

TEST_F(PanelTest, ScrollOffsetShiftsOnlyTheFirstRowOfARowLayout) {
    TuPanel p(nullptr, 0, 0, 300, 300);
    p.ReorgAlignement = traSingleColumn;
    auto* a = Child(&p, 100, 20);
    // Two controls of 100 do not fit in a column of 160, so the second one is sure to start a new
    // row.
    auto* b = Child(&p, 100, 20);
    p.SetVisible(true);
    p.FScrollPositionX = -10;
    p.doReorganize(true);
    // The first row starts at the margin plus the scroll offset, 2 - 10 = -8.
    EXPECT_EQ(a->GetLeft(), -8.0f);
    EXPECT_EQ(b->GetLeft(), 2.0f); // the new row starts at the row start
}

TEST_F(PanelTest, NoLayoutWithoutAutoReorganizationOrWhileMinimised) {
    TuPanel p(nullptr, 0, 0, 300, 300);
    auto* a = new TuRecControl(&p, 40, 50, 20, 20);
    p.SetVisible(true);
    p.doReorganize(false);
    EXPECT_EQ(a->GetLeft(), 40.0f);
    p.FAutoReorganization = LongBoolTrue;
    // Set directly in the field, because the setter would only queue a message and the panel would
    // not yet be minimised at the next call. With auto-reorganisation now on, this flag alone
    // holds the layout back.
    p.FMinimized = LongBoolTrue;
    p.doReorganize(false);
    EXPECT_EQ(a->GetLeft(), 40.0f);
    p.FMinimized = 0;
    p.doReorganize(false);
    EXPECT_EQ(a->GetLeft(), 2.0f);
}

// ---- auto-resize ----

struct TSizeCase {
    const char* Name;
    float ChildW, ChildH;
    // Two independent modes: one rounds the measured width to whole standard widths, the other
    // gives a reduced panel one standard width whatever its children measure.
    bool FitStandard, Reduced;
    float ExpW, ExpH;
};

class PanelAutoSizeTest : public PanelTest, public ::testing::WithParamInterface<TSizeCase> {};

// A child at (0, 20): the measured width is its right edge + 4, the height its bottom + 4.
TEST_P(PanelAutoSizeTest, SizeFollowsTheChildrenWithinTheLimits) {
    const TSizeCase& c = GetParam();
    TuPanel p(nullptr, 0, 0, 50, 50);
    new TuRecControl(&p, 0, 20, c.ChildW, c.ChildH);
    p.FAutoSize = LongBoolTrue;
    p.AutoSizeFitStandardSize = ToLongBool(c.FitStandard);
    p.SetReduced(c.Reduced);
    p.SetVisible(true);
    p.doAutoResize(false);
    EXPECT_EQ(p.GetWidth(), c.ExpW) << c.Name;
    EXPECT_EQ(p.GetHeight(), c.ExpH) << c.Name;
}

// A standard width is 110 and neighbours lie 1 apart, so two take 221. The measured width is
// divided by 110 and rounded with halves to even: 160 gives 1.45 and so 1, 165 gives 1.5 and so 2,
// 275 gives 2.5 and also 2. The tall child would need 20 + 5000 + 4 = 5024, which is cut to the
// maximum of 4096.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PanelAutoSizeTest,
    ::testing::Values(TSizeCase{"measured", 96, 30, false, false, 100, 54},
                      TSizeCase{"standard 200 -> 2 widths", 196, 30, true, false, 221, 54},
                      TSizeCase{"standard 160 -> 1 width", 156, 30, true, false, 110, 54},
                      TSizeCase{"standard 165: 1.5 rounds to 2", 161, 30, true, false, 221, 54},
                      TSizeCase{"standard 275: 2.5 rounds to 2", 271, 30, true, false, 221, 54},
                      TSizeCase{"reduced", 400, 30, false, true, 110, 54},
                      TSizeCase{"tiny child: the minimum width", 1, 1, false, false, 10, 22},
                      TSizeCase{"tall child: the maximum height", 96, 5000, false, false, 100, 4096}));

TEST_F(PanelTest, AutoResizeOfEmptyAndMinimisedPanels) {
    TuPanel p(nullptr, 0, 0, 150, 150);
    p.FAutoSize = LongBoolTrue;
    p.SetVisible(true);
    p.doAutoResize(false);
    EXPECT_EQ(p.GetWidth(), p.MinWidth);
    EXPECT_EQ(p.GetHeight(), p.MinHeight);
    p.FMinimized = LongBoolTrue;
    // A minimised panel takes this stored width and the header's height of 18, not the measure of
    // its children.
    p.MinimizedWidth = 77;
    p.doAutoResize(false);
    EXPECT_EQ(p.GetWidth(), 77.0f);
    EXPECT_EQ(p.GetHeight(), 18.0f);
    // The panel is still minimised here, so a width of 77 would come back if the call did
    // anything; 150 shows that the switch is looked at first.
    p.FAutoSize = 0;
    p.SetWidth(150);
    p.doAutoResize(false); // off: nothing
    EXPECT_EQ(p.GetWidth(), 150.0f);
}

TEST_F(PanelTest, ExtentMeasuresSkipWhatDoesNotBelongToTheContent) {
    TuPanel p(nullptr, 0, 0, 300, 300);
    p.SetHasHScroller(true);
    new TuRecControl(&p, 30, 40, 70, 20); // right edge 100
    new TuRecControl(&p, 50, 60, 53, 20); // right edge 103
    auto* tool = new TuRecControl(&p, 0, 0, 500, 500);
    // Marks a control of the panel's own tool bar. Counted as content, its right edge of 500 would
    // outdo all the others.
    tool->isToolBarControl = LongBoolTrue;
    auto* runaway = new TuRecControl(&p, 10, 30, 20000, 10);
    p.SetVisible(true);
    EXPECT_EQ(p.CalcRightMax(), 214.0f); // the runaway counts as 200 wide: 210 + 4
    // The limit of 200 applies to the measure only; the control keeps its real width.
    EXPECT_EQ(runaway->GetWidth(), 20000.0f);
    runaway->IgnoredInAutoResize = LongBoolTrue;
    EXPECT_EQ(p.CalcRightMax(), 104.0f); // 103 does not pass 100 + 4
    // The ignored control still counts on this side: its left of 10 less 4 gives 6, and its top of
    // 30 is the one used on the next line.
    EXPECT_EQ(p.CalcLeftMin(false), 6.0f);
    EXPECT_EQ(p.CalcTopMin(), 30 - 4 - 18.0f);
    // The lowest bottom is 60 + 20 = 80, and 4 is added below it.
    EXPECT_EQ(p.CalcTotalHeight(false), 84.0f);
    EXPECT_EQ(p.CalcContentWidth(), 104.0f - 6);
    EXPECT_EQ(p.FLeftMin, 6.0f);
    EXPECT_FALSE(p.IsEmpty());
}

TEST_F(PanelTest, ChangeWidthScalesChildrenAndNestedPanelsButNotThePanel) {
    TuPanel p(nullptr, 0, 0, 200, 200);
    auto* a = new TuRecControl(&p, 10, 0, 50, 20);
    auto* inner = new TuPanel(&p, 100, 0, 100, 50);
    auto* b = new TuRecControl(inner, 10, 0, 25, 20);
    // The factor is the new width over the present one, 300 / 200 = 1.5, and it applies to lefts
    // and widths at every depth. The panel's own width stays at 200, so setting it is left to the
    // caller.
    p.doChangeWidth(300);
    EXPECT_EQ(a->GetLeft(), 15.0f);
    EXPECT_EQ(a->GetWidth(), 75.0f);
    EXPECT_EQ(inner->GetLeft(), 150.0f);
    EXPECT_EQ(inner->GetWidth(), 150.0f);
    EXPECT_EQ(b->GetLeft(), 15.0f);
    EXPECT_EQ(b->GetWidth(), 38.0f); // 37.5 to the even 38
    EXPECT_EQ(p.GetWidth(), 200.0f);
    // A zero size would collapse every child: refused.
    p.doChangeWidth(0);
    EXPECT_EQ(a->GetWidth(), 75.0f);
}

TEST_F(PanelTest, ForceResizeButtonsChangeWidthsThroughTheCallBack) {
    TuPanel p(nullptr, 0, 0, 100, 100);
    auto* a = new TuRecControl(&p, 10, 0, 50, 20);
    // The message asks for a width of 260 on a panel of 100, a factor of 2.6, so 50 becomes 130
    // and 10 becomes 26.
    p.CallBack(&p, MsgControl, idForceResize260, 0);
    EXPECT_EQ(a->GetWidth(), 130.0f);
    EXPECT_EQ(a->GetLeft(), 26.0f);
}

} // namespace
