// The splitter bar dragged with the mouse: the target control it resizes,
// the limits it keeps, its catch-up after the window shrank, and its look
// and cursor for each alignment.
#include <gtest/gtest.h>

#include "controls/visual/uSplitter.h"
#include "platform/ui/uUiSynth.h"
#include "tests/controls/VisualTestSupport.h"

namespace tarvo::testing {
namespace {

using uitest::At;

// A target aligned right in the panel with the bar to its left, as beside
// the patch editor.
class SplitterTest : public VisualTest {
  protected:
    void SetUp() override {
        VisualTest::SetUp();
        Target = Add(300, 0, 100, 300, claWhite, "target");
        Target->SetAlign(TAlignLayout::Right);
        Bar = new TuSplitter(VisualOf(Panel));
        Bar->FTargetControl = Target;
        Serve(10);
    }
    void TearDown() override {
        delete Bar;
        VisualTest::TearDown();
    }
    // A drag of the bar with the left button, in window coordinates.
    void Drag(float FromX, std::initializer_list<float> ToX, float Y = 150) {
        UiSynth::MouseMove(F(), {FromX, Y});
        UiSynth::MouseDown(F(), TMouseButton::mbLeft, {FromX, Y}, 0);
        float last = FromX;
        for (float x : ToX) {
            UiSynth::MouseMove(F(), {x, Y}, ssLeft);
            last = x;
        }
        UiSynth::MouseUp(F(), TMouseButton::mbLeft, {last, Y}, 0);
        Serve(5);
    }
    float BarLeft() const { return Bar->Position().X; }
    TuRecControl* Target = nullptr;
    TuSplitter* Bar = nullptr;
};

TEST_F(SplitterTest, DraggingLeftWidensTheTargetAndKeepsItsRightEdge) {
    ASSERT_FLOAT_EQ(BarLeft(), 295);
    Drag(297, {282, 267});
    EXPECT_FLOAT_EQ(Target->GetWidth(), 130);
    EXPECT_FLOAT_EQ(Target->GetLeft(), 270);
    EXPECT_FLOAT_EQ(Target->GetLeft() + Target->GetWidth(), 400);
    EXPECT_FLOAT_EQ(BarLeft(), 265);
    EXPECT_FALSE(Bar->Pressed());
}

TEST_F(SplitterTest, ADragStopsAtTheLimitsAndResumesOncePastThem) {
    // The room the panel leaves: its width less the minimum and the bar.
    Drag(297, {10});
    EXPECT_FLOAT_EQ(Target->GetWidth(), 400 - 20 - 5);
    const float reached = BarLeft();
    // Further out, and back short of where the limit was reached: no change.
    UiSynth::MouseMove(F(), {reached + 2, 150});
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {reached + 2, 150}, 0);
    UiSynth::MouseMove(F(), {reached - 30, 150}, ssLeft);
    UiSynth::MouseMove(F(), {reached + 1, 150}, ssLeft);
    EXPECT_FLOAT_EQ(Target->GetWidth(), 375);
    UiSynth::MouseMove(F(), {reached + 12, 150}, ssLeft);
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {reached + 12, 150}, 0);
    EXPECT_FLOAT_EQ(Target->GetWidth(), 365);
    // To the right the target keeps the minimum.
    Drag(BarLeft() + 2, {399});
    EXPECT_FLOAT_EQ(Target->GetWidth(), 20);
    EXPECT_FLOAT_EQ(Target->GetLeft(), 380);
}

TEST_F(SplitterTest, ForceUpdateBringsTheTargetUnderTheNewMaximum) {
    Drag(297, {10});
    ASSERT_FLOAT_EQ(Target->GetWidth(), 375);
    Panel->SetWidth(200);
    Serve(5);
    Bar->ForceUpdate();
    EXPECT_FLOAT_EQ(Target->GetWidth(), 200 - 20 - 5);
    // Inside the limits it moves nothing.
    Bar->ForceUpdate();
    EXPECT_FLOAT_EQ(Target->GetWidth(), 175);
}

TEST_F(SplitterTest, ABarWithoutAShownTargetMovesNothing) {
    Target->SetVisible(false);
    Serve(5);
    Drag(397, {300});
    EXPECT_FLOAT_EQ(Target->GetWidth(), 100);
    Bar->FTargetControl = nullptr;
    Drag(397, {300});
    EXPECT_FALSE(Bar->Pressed());
}

TEST_F(SplitterTest, CursorAndLineFollowTheAlignment) {
    const auto dark = [](const uitest::Rgba& P) { return P.R == 0x55 && P.G == 0x55 && P.B == 0x55; };
    Bar->Color = 0xFF00C000;
    Serve(5);
    EXPECT_EQ(Bar->Cursor(), TCursor::crHSplit);
    auto shot = Shot();
    // A vertical line through the bar's centre, 200 long.
    EXPECT_TRUE(dark(At(*shot, 297, 150)));
    EXPECT_TRUE(dark(At(*shot, 297, 60)));
    EXPECT_FALSE(dark(At(*shot, 297, 20)));
    EXPECT_EQ(At(*shot, 295, 150).G, 0xC0);

    Target->SetAlign(TAlignLayout::Top);
    Target->SetHeight(100);
    Bar->SetAlign(TAlignLayout::Top);
    Bar->SetHeight(5);
    Serve(10);
    EXPECT_EQ(Bar->Cursor(), TCursor::crVSplit);
    shot = Shot();
    const float y = Bar->Position().Y + 2;
    EXPECT_FLOAT_EQ(Bar->Position().Y, 100);
    EXPECT_TRUE(dark(At(*shot, 200, int(y))));
    EXPECT_TRUE(dark(At(*shot, 110, int(y))));
    EXPECT_FALSE(dark(At(*shot, 50, int(y))));
    // Dragged down, the target above grows.
    UiSynth::MouseMove(F(), {200, y});
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {200, y}, 0);
    UiSynth::MouseMove(F(), {200, y + 25}, ssLeft);
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {200, y + 25}, 0);
    EXPECT_FLOAT_EQ(Target->GetHeight(), 125);
}

} // namespace
} // namespace tarvo::testing
