// Panel visuals: header, caption, comment rows, the painting a panel skips,
// the vertical scroller's thumb and its drag, and the tool bars that follow
// the mouse from panel to panel.
#include <gtest/gtest.h>

#include "VisualTestSupport.h"
#include "controls/panels/uPanel.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uPanelVisual.h"
#include "controls/visual/uSwitchVisual.h"
#include "core/base/uPolicies.h"

namespace tarvo::testing {
namespace {

using uitest::At;
using uitest::Near;

constexpr TAlphaColor Ink = 0xFF000000;
constexpr TAlphaColor HeaderRed = 0xFFC00000;

class PanelVisual : public VisualTest {
  protected:
    // A 300 × 200 panel at (20, 20) of the window, white with a red header.
    TuPanel* Make(const std::string& ACaption = "Panel") {
        auto* p = new TuPanel(Panel, 20, 20, 300, 200);
        p->SetCaption(ACaption);
        p->SetBackColor(claWhite);
        p->SetHeaderColor(HeaderRed);
        p->SetBorderWidth(0);
        p->SetCaptionFontColor(Ink);
        p->CaptionHAlignment = 1;
        p->CommentTextFontColor = Ink;
        p->SetVisible(true);
        return p;
    }
    // Pixels of the window's picture in [X0, X1) × [Y0, Y1) near colour C.
    static int Count(const TUiBitmap& B, int X0, int Y0, int X1, int Y1, TAlphaColor C) {
        return uitest::CountNear(B, X0, Y0, X1, Y1, C, 60);
    }
};

TEST_F(PanelVisual, AChildShownPutsTheLockedChildrenInFrontOrBehindAsTheyAsk) {
    TuPanel* p = Make();
    auto child = [&](bool ALocked, int32_t AOnTop) {
        auto* c = new TuRecControl(p, 10, 30, 50, 50, "c");
        c->FLocked = ToLongBool(ALocked);
        c->IsOnTop = AOnTop;
        c->SetVisible(true);
        return c;
    };
    TuRecControl* front = child(true, 1);
    TuRecControl* back = child(true, 2);
    TuRecControl* free = child(false, 0);
    VisualOf(back)->BringToFront();
    VisualOf(free)->BringToFront();
    Serve(200);
    child(false, 0); // showing a child asks its panel for the order 100 ms later
    EXPECT_NE(VisualOf(front)->Index(), int32_t(VisualOf(p)->Children().size()) - 1);
    Serve(200);
    EXPECT_EQ(VisualOf(front)->Index(), int32_t(VisualOf(p)->Children().size()) - 1);
    EXPECT_EQ(VisualOf(back)->Index(), 0);
}

// A control class of this test alone, and the visual a creator added late gives it.
class TuMarkedControl : public TuRecControl {
  public:
    using TuRecControl::TuRecControl;
};
class TMarkedVisual : public TuControlBaseVisual {
  public:
    using TuControlBaseVisual::TuControlBaseVisual;
};

TEST_F(PanelVisual, EachControlClassGetsItsVisualAlsoOnceACreatorIsAddedForIt) {
    const auto kind = [](TuControlBase* C) -> std::string {
        TuControlVisualIntf* v = C->ControlVisual();
        if (dynamic_cast<TMarkedVisual*>(v)) return "marked";
        if (dynamic_cast<TuSwitchVisual*>(v)) return "switch";
        if (dynamic_cast<TuPanelVisual*>(v)) return "panel";
        return v && typeid(*v) == typeid(TuControlBaseVisual) ? "plain" : "other";
    };
    const auto marked = [this] {
        auto* c = new TuMarkedControl(Panel, 5, 5, 20, 20, "marked");
        c->SetVisible(true);
        return c;
    };
    // Twice each: the second control of a class is answered as the first.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(kind(Make()), "panel");
        EXPECT_EQ(kind(Add(5, 5, 20, 20, claWhite)), "plain");
        TuSwitch* on = TuSwitch::CreateSwitch(Panel, "on", 5, 40);
        on->SetVisible(true);
        EXPECT_EQ(kind(on), "switch");
        EXPECT_EQ(kind(marked()), "plain");
    }
    AddVisualCreator([](TuControlBase& C) -> TuControlVisualIntf* {
        return dynamic_cast<TuMarkedControl*>(&C) ? new TMarkedVisual(C) : nullptr;
    });
    EXPECT_EQ(kind(marked()), "marked");
    EXPECT_EQ(kind(marked()), "marked");
    EXPECT_EQ(kind(Add(5, 5, 20, 20, claWhite)), "plain");
    EXPECT_EQ(kind(Make()), "panel");
}

TEST_F(PanelVisual, HeaderIsAStripUnlessPlainAndTheCaptionRunsBetweenTheToolBarGroups) {
    TuPanel* p = Make("Caption");
    auto shot = Shot();
    // The strip of 7 pixels at the header's left, then background.
    EXPECT_TRUE(Near(HeaderRed, At(*shot, 20 + 3, 20 + 8)));
    EXPECT_TRUE(Near(claWhite, At(*shot, 20 + 250, 20 + 8)));
    // The caption from 12 (no tool bar) onwards, in the header.
    EXPECT_GT(Count(*shot, 20 + 12, 20, 20 + 80, 20 + 18, Ink), 10);
    EXPECT_EQ(Count(*shot, 20 + 12, 20 + 18, 20 + 80, 20 + 40, Ink), 0);

    p->PlainHeader = LongBoolTrue;
    p->uInvalidate();
    shot = Shot();
    EXPECT_TRUE(Near(HeaderRed, At(*shot, 20 + 250, 20 + 8)));

    // With a tool bar, the caption starts after close, minimise and reduce.
    p->SetToolBarSet(TToolBarSet::FromBits((1u << tbsClose) | (1u << tbsMinimize) | (1u << tbsReduce) |
                                           (1u << tbsEnable)));
    p->CallBack(p, MsgControl, idShowToolBar, 0); // the mouse over the panel
    ASSERT_TRUE(p->TBClose && VisualOf(p->TBClose) && VisualOf(p->TBReduce));
    EXPECT_EQ(p->CaptionLeftPosition, 47.0f);
    EXPECT_EQ(VisualOf(p->TBClose)->Position(), TPointF(1, 1));
    EXPECT_EQ(VisualOf(p->TBMinimize)->Position(), TPointF(18, 1));
    EXPECT_EQ(VisualOf(p->TBReduce)->Position(), TPointF(29, 1));
    EXPECT_EQ(VisualOf(p->TBEnable)->Position(), TPointF(283, 1));
    p->uInvalidate();
    shot = Shot();
    EXPECT_GT(Count(*shot, 20 + 47, 20, 20 + 120, 20 + 18, Ink), 10);
}

TEST_F(PanelVisual, CommentLinesAreRowsOfFontSizePlusThree) {
    TuPanel* p = Make("");
    p->SetCommentText("one,two,three");
    p->CommentTextFontSize = 12;
    p->uInvalidate();
    auto shot = Shot();
    // Rows below the header (18): 18..33, 33..48, 48..63, then nothing.
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(Count(*shot, 20, 20 + 18 + 15 * i, 20 + 100, 20 + 33 + 15 * i, Ink), 5) << i;
    EXPECT_EQ(Count(*shot, 20, 20 + 64, 20 + 100, 20 + 120, Ink), 0);

    ExpertPolicy.DisableTips = LongBoolTrue; // panels show no comment then
    p->uInvalidate();
    shot = Shot();
    ExpertPolicy.DisableTips = 0;
    EXPECT_EQ(Count(*shot, 20, 20 + 18, 20 + 100, 20 + 120, Ink), 0);
}

// A tip wider than its panel goes on at the next rows, broken between
// words: all of it shows inside the panel, nothing beyond its right edge.
TEST_F(PanelVisual, ATipWiderThanItsPanelWrapsBetweenWords) {
    TuPanel* p = Make("");
    p->SetWidth(90);
    p->SetCommentText("drop workspace files here to play them in order");
    p->CommentTextFontSize = 12;
    p->uInvalidate();
    auto shot = Shot();
    int rows = 0;
    for (int i = 0; i < 6; ++i)
        if (Count(*shot, 20, 20 + 18 + 15 * i, 20 + 90, 20 + 33 + 15 * i, Ink) > 5) ++rows;
    EXPECT_GE(rows, 3) << "the tip takes several rows";
    EXPECT_EQ(Count(*shot, 20 + 90, 20, 20 + 300, 20 + 200, Ink), 0) << "nothing is drawn right of the panel";

    p->SetCommentText("a-single-word-longer-than-the-panel-is-wide");
    p->uInvalidate();
    shot = Shot();
    EXPECT_GT(Count(*shot, 20, 20 + 18, 20 + 90, 20 + 33, Ink), 5) << "a word without a break stays on its row";
    EXPECT_EQ(Count(*shot, 20, 20 + 34, 20 + 90, 20 + 120, Ink), 0);
}

// A panel that is never given a quick colour (an empty mixer or play list)
// still shows its tip, in the default caption colour.
TEST_F(PanelVisual, ATipShowsWithoutAQuickColor) {
    PaletteColors[clFontLight] = 0xFF0000C0;
    auto* p = new TuPanel(Panel, 20, 20, 300, 200);
    p->SetBackColor(claWhite);
    p->SetBorderWidth(0);
    p->SetCommentText("drop something here");
    p->SetVisible(true);
    p->uInvalidate();
    EXPECT_GT(Count(*Shot(), 20, 20, 320, 120, 0xFF0000C0), 5);
}

TEST_F(PanelVisual, ANoPaintPanelShowsItsBackgroundOnlyAndAMinimisedOneNoBorder) {
    TuPanel* p = Make("Caption");
    p->SetCommentText("comment");
    p->DontNeedPaint = LongBoolTrue;
    p->uInvalidate();
    auto shot = Shot();
    EXPECT_EQ(Count(*shot, 20, 20, 20 + 300, 20 + 80, Ink), 0);
    EXPECT_EQ(Count(*shot, 20, 20, 20 + 300, 20 + 80, HeaderRed), 0);

    p->DontNeedPaint = 0;
    p->SetBorderWidth(2);
    p->SetShowBorder(true);
    p->SetBorderColor(0xFF0000FF);
    p->ShowBottomBar = LongBoolTrue;
    p->uInvalidate();
    shot = Shot();
    EXPECT_TRUE(Near(0xFF0000FF, At(*shot, 20 + 150, 20 + 199)));
    p->FMinimized = LongBoolTrue;
    p->uInvalidate();
    shot = Shot();
    p->FMinimized = 0;
    EXPECT_FALSE(Near(0xFF0000FF, At(*shot, 20 + 150, 20 + 199)));
}

TEST_F(PanelVisual, ScrollerThumbFollowsItsFractionsAndItsDragMovesByHeight) {
    TuPanel* p = Make("");
    p->VScrollerEnabled = LongBoolTrue;
    p->VScrollerColor = 0xFF00A000;
    p->VScrollerSizePc = 0.25f;
    p->VScrollerPosPc = 0.5f;
    p->uInvalidate();
    auto shot = Shot();
    auto* v = dynamic_cast<TuPanelVisual*>(p->ControlVisual());
    ASSERT_TRUE(v);
    // Track 200 − 18 = 182 long below the header, 14 wide at the right edge.
    EXPECT_EQ(v->VScrollerRect, TRectF(286, 18 + 91, 300, 18 + 91 + 45.5f));
    EXPECT_TRUE(Near(0xFF00A000, At(*shot, 20 + 292, 20 + 130)));
    EXPECT_FALSE(Near(0xFF00A000, At(*shot, 20 + 292, 20 + 100)));

    // Ten pixels down on a panel 200 high: 0.05, whatever the track.
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {20 + 292, 20 + 120});
    UiSynth::MouseMove(F(), {20 + 292, 20 + 130});
    EXPECT_NEAR(p->VScrollerPosPc, 0.55f, 1e-5);
    UiSynth::MouseMove(F(), {20 + 292, 20 + 400}); // never past the end
    EXPECT_FLOAT_EQ(p->VScrollerPosPc, 0.75f);
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {20 + 292, 20 + 400});
    UiSynth::MouseMove(F(), {20 + 292, 20 + 20});
    EXPECT_FLOAT_EQ(p->VScrollerPosPc, 0.75f); // released: the thumb stays

    // All content visible: no scroller.
    p->VScrollerSizePc = 1;
    p->uInvalidate();
    shot = Shot();
    EXPECT_FALSE(Near(0xFF00A000, At(*shot, 20 + 292, 20 + 130)));
}

TEST_F(PanelVisual, TheMouseTakesTheToolBarFromPanelToPanel) {
    auto* a = new TuPanel(Panel, 0, 0, 190, 100);
    auto* b = new TuPanel(Panel, 200, 0, 190, 100);
    const TToolBarSet set = TToolBarSet::FromBits((1u << tbsClose) | (1u << tbsLock));
    for (TuPanel* p : {a, b}) {
        p->SetVisible(true);
        p->SetToolBarSet(set);
        ASSERT_TRUE(p->TBLock);
        EXPECT_FALSE(p->TBLock->GetVisible());
    }
    UiSynth::MouseMove(F(), {50, 60});
    Serve(30);
    EXPECT_TRUE(a->TBLock->GetVisible());
    EXPECT_EQ(LastEnteredPanel(), a);
    UiSynth::MouseMove(F(), {250, 60});
    Serve(30);
    EXPECT_FALSE(a->TBLock->GetVisible());
    EXPECT_TRUE(b->TBLock->GetVisible());
    EXPECT_TRUE(a->TBClose->GetVisible()); // close always stays
}

} // namespace
} // namespace tarvo::testing

namespace tarvo::testing {
namespace {

// A new place and size given at once reach the visual whole: the visual's
// resize after the width never puts its old height back into the panel.
TEST_F(PanelVisual, NewBoundsReachTheVisualWithBothSizes) {
    TuPanel* p = Make();
    Serve(50);
    p->SetBounds({30, 40, 30 + 410, 40 + 260});
    Serve(50);
    EXPECT_FLOAT_EQ(p->GetWidth(), 410);
    EXPECT_FLOAT_EQ(p->GetHeight(), 260);
    EXPECT_FLOAT_EQ(VisualOf(p)->Width(), 410);
    EXPECT_FLOAT_EQ(VisualOf(p)->Height(), 260);
    EXPECT_FLOAT_EQ(VisualOf(p)->Position().X, 30);
}

} // namespace
} // namespace tarvo::testing
