// The multi-touch panel: the touch rule, the physics cycles stepped by hand
// (run conditions, resets, rebuilds), its physics thread, and the grid.
#include <gtest/gtest.h>

#include "core/services/uRealTimeThread.h"
#include "engine/modules/papgDrawMultiTouchPanel.h"
#include "platform/ui/uUiSynth.h"
#include "tests/controls/VisualTestSupport.h"

namespace tarvo::testing {
namespace {

// The panel's run condition is replaced by the Running flag, and the tests call the physics step
// themselves, so apart from the thread test each step happens exactly where the test puts it.
class MultiTouchPanel : public VisualTest {
  protected:
    void SetUp() override {
        VisualTest::SetUp();
        P = new TuMultiTouchPanel(Panel, 0, 0, 400, 300);
        P->HasPhysicalEngine = LongBoolTrue;
        P->RunConditions = [this](const TuMultiTouchPanel&) { return Running; };
        P->SetVisible(true);
    }
    // Controls are 20 by 20, so the centre lies 10 right of and below the given place; the
    // distances and jumps below rely on that. The axes can float separately.
    TuRecControl* Float(float L, float T, bool fx = true, bool fy = true) {
        auto* c = new TuRecControl(P, L, T, 20, 20, "f");
        c->FloatingPanelX = fx ? LongBoolTrue : 0;
        c->FloatingPanelY = fy ? LongBoolTrue : 0;
        c->FCanShow = LongBoolTrue;
        c->SetVisible(true);
        return c;
    }
    // One call is one pass of the physics loop, run on the test's own thread.
    void Cycle(int n = 1) {
        for (int i = 0; i < n; ++i)
            P->ProcessThread(nullptr);
    }
    TuMultiTouchPanel* P = nullptr;
    bool Running = true;
};

// Distances count to the centres, here a at (210, 110) and b at (310, 110). A touch at x 260 is 50
// from both and goes to a, the first owned. At (111, 110) the fixed and the hidden control are
// nearer than a but are passed over.
TEST_F(MultiTouchPanel, TouchGoesToTheNearestFloatingControl) {
    auto* fixed = new TuRecControl(P, 100, 100, 20, 20, "fixed");
    fixed->SetVisible(true);
    auto* a = Float(200, 100);
    auto* b = Float(300, 100);
    auto* hidden = Float(150, 100);
    hidden->SetVisible(false);
    struct {
        int32_t mode;
        bool enabled;
        float x, y;
        TuControlBase* answer;
    } cases[] = {
        {0, true, 250, 110, nullptr},  // exact position: not redirected
        {1, false, 250, 110, nullptr}, // disabled panel
        {1, true, 111, 110, a},        // the fixed and the hidden controls are never chosen
        {1, true, 260, 110, a},        // equal distances: the first owned wins
        {1, true, 290, 200, b},
    };
    for (const auto& tc : cases) {
        P->TouchSelectMode = tc.mode;
        P->SetEnabled(tc.enabled);
        EXPECT_EQ(P->GetBestTouchControl(tc.x, tc.y), tc.answer) << tc.mode << " " << tc.x;
        EXPECT_FLOAT_EQ(a->FLeft, 200) << "mode 1 moves nothing";
    }
    // Mode 2 also moves the control it finds: a touch at (330, 150) less half the size of 20 puts
    // b at (320, 140).
    P->TouchSelectMode = 2;
    P->SetEnabled(true);
    auto* v = static_cast<TuControlBaseVisual*>(P->ControlVisual());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(P->GetBestTouchControl(330, 150), b);
    EXPECT_FLOAT_EQ(b->FLeft, 320) << "nearest & move puts its centre under the finger";
    EXPECT_FLOAT_EQ(b->FTop, 140);
    // A control counts as floating if either axis floats, so both flags are cleared on both
    // controls.
    a->FloatingPanelX = a->FloatingPanelY = b->FloatingPanelX = b->FloatingPanelY = 0;
    EXPECT_EQ(P->GetBestTouchControl(330, 150), nullptr) << "no floating control";
}

// A press on the panel's empty area takes the nearest floating control, which
// the drag then moves and throws into the running physics.
TEST_F(MultiTouchPanel, PressElsewhereDragsAndThrowsTheNearestControl) {
    auto* c = Float(200, 100);
    UiSynth::MouseMove(F(), {60, 200});
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, 200});
    Serve(5);
    // The press at (60, 200) less 10 each way gives (50, 190).
    EXPECT_FLOAT_EQ(c->FLeft, 50) << "jumped under the finger";
    EXPECT_FLOAT_EQ(c->FTop, 190);
    EXPECT_TRUE(c->IsMouseDownLeft());
    for (float x = 70; x <= 150; x += 10) {
        UiSynth::MouseMove(F(), {x, 200});
        Serve(2);
    }
    EXPECT_GT(c->FLeft, 100) << "dragged";
    EXPECT_GT(c->SpeedX, 0);
    // Physics is switched on only now, with the button still down, so the world is built around a
    // control that is being held and already has a speed from the drag.
    P->PhysicsEnabled = LongBoolTrue;
    P->PhysicsStartWithRandom = 0;
    Cycle();
    // The place is taken after the cycle that builds the world, so the next cycle is compared with
    // a world that already runs.
    const float held = c->FLeft;
    Cycle();
    EXPECT_FLOAT_EQ(c->FLeft, held) << "a held control is not moved";
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {150, 200});
    Serve(5);
    Cycle(3);
    EXPECT_GT(c->FLeft, held) << "thrown to the right";
}

TEST_F(MultiTouchPanel, CyclesBuildStepAndReleaseTheWorld) {
    auto* c = Float(190, 100);
    P->PhysicsGravityY = 1000;
    P->PhysicsStartWithRandom = 0;
    Cycle();
    EXPECT_FALSE(P->HasWorld()) << "physics off";
    P->PhysicsEnabled = LongBoolTrue;
    Cycle();
    ASSERT_TRUE(P->HasWorld());
    EXPECT_GT(c->FTop, 100) << "falls";
    const float top = c->FTop;
    // A failed run condition releases the world but leaves the controls where the physics had put
    // them.
    Running = false; // e.g. the patch stopped
    Cycle();
    EXPECT_FALSE(P->HasWorld());
    EXPECT_FLOAT_EQ(c->FTop, top);
    Running = true;
    // With speed 0 the world is rebuilt but nothing moves, so the unchanged top shows that the new
    // world starts from the control's present place.
    P->PhysicsSpeed = 0;
    Cycle();
    EXPECT_TRUE(P->HasWorld()) << "rebuilt";
    EXPECT_FLOAT_EQ(c->FTop, top);
}

TEST_F(MultiTouchPanel, ResetPositionsMovesFloatingControlsAndRebuilds) {
    auto* both = Float(190, 100);
    auto* xOnly = Float(50, 100, true, false);
    P->PhysicsResetPosX = 0.5f;
    P->PhysicsResetPosY = 0.25f;
    // Speed 0 keeps gravity and drift out, so any move seen here comes from the reset.
    P->PhysicsSpeed = 0;
    P->ResetPositions();
    EXPECT_FLOAT_EQ(both->FLeft, 190) << "physics off: nothing";
    P->PhysicsEnabled = LongBoolTrue;
    P->PhysicsStartWithRandom = 0;
    Cycle();
    ASSERT_TRUE(P->HasWorld());
    P->ResetPositions();
    // The reset value 0.5 names the place of the centre within the working area: half its width,
    // less 10 for half the control, plus the border, because FLeft counts from the panel's outer
    // edge.
    const float x = P->GetWorkingWidth() / 2 - 10 + P->FBorderWidth;
    EXPECT_NEAR(both->FLeft, x, 0.5f);
    EXPECT_NEAR(xOnly->FLeft, x, 0.5f);
    // The reset leaves an axis that does not float alone, so only this control's left changes.
    EXPECT_FLOAT_EQ(xOnly->FTop, 100);
    // A rebuild takes two cycles: the first one only releases the old world, and the next builds
    // the new one.
    Cycle();
    EXPECT_FALSE(P->HasWorld()) << "the old world is released";
    Cycle();
    EXPECT_TRUE(P->HasWorld());
    EXPECT_NEAR(both->FLeft, x, 0.5f) << "the new world starts from the reset places";
    P->ReInitPhys();
    Cycle();
    EXPECT_FALSE(P->HasWorld());
}

TEST_F(MultiTouchPanel, PhysicsThreadMovesControlsUntilThePanelGoes) {
    auto* c = Float(190, 100);
    P->PhysicsGravityY = 1000;
    P->PhysicsStartWithRandom = 0;
    EXPECT_FALSE(P->HasPhysicsThread());
    P->EditSettingsCallBackProc();
    EXPECT_FALSE(P->HasPhysicsThread()) << "made the first time physics is switched on";
    P->PhysicsEnabled = LongBoolTrue;
    P->EditSettingsCallBackProc();
    ASSERT_TRUE(P->HasPhysicsThread());
    // The thread runs in its own time, so the test waits for a condition and does not count cycles
    // as the other tests do.
    EXPECT_TRUE(ServeUntil([&] { return c->FTop > 150; }));
    P->PhysicsEnabled = 0;
    P->EditSettingsCallBackProc();
    EXPECT_TRUE(ServeUntil([&] { return !P->HasWorld(); }));
    P->PhysicsEnabled = LongBoolTrue;
    P->EditSettingsCallBackProc();
    EXPECT_TRUE(ServeUntil([&] { return P->HasWorld(); }));
    delete P; // stops the thread before the world and the controls go
    P = nullptr;
    Serve(20);
}

// Without the grip, a request to unlock is ignored and the panel stays locked; locking itself does
// not need it.
TEST_F(MultiTouchPanel, UnlockingNeedsTheResizeGrip) {
    P->SetLocked(true);
    P->ResizeGripEnabled = 0;
    P->SetLocked(false);
    EXPECT_TRUE(P->GetLocked());
    P->ResizeGripEnabled = LongBoolTrue;
    P->SetLocked(false);
    EXPECT_FALSE(P->GetLocked());
}

// Positions run from the centre down to the lower edge and then from the centre up. The step
// doubles until it reaches the minimum (4, 8, 16), which gives 50, 34, 18, 2 and then 66, 82, 98.
TEST(MultiTouchGrid, LinesAreSpacedAtLeastTheMinimumAndAlwaysEnd) {
    // A 4-pixel step under a 10-pixel minimum doubles to 16.
    EXPECT_EQ(GridLinePositions(50, 4, 0, 100, 10), (std::vector<float>{50, 34, 18, 2, 66, 82, 98}));
    // No minimum and a spacing far below a pixel still ends (one pixel apart).
    EXPECT_EQ(GridLinePositions(2, 0.001f, 0, 4, 0).size(), 5u);
    // A spacing of zero or NaN could never reach the minimum by doubling, so it gives no lines at
    // all.
    EXPECT_TRUE(GridLinePositions(50, 0, 0, 100, 10).empty());
    EXPECT_TRUE(GridLinePositions(50, NAN, 0, 100, 10).empty());
}

TEST_F(MultiTouchPanel, GridIsPaintedThroughTheCentre) {
    P->SetBackColor(claWhite);
    P->showGrid = LongBoolTrue;
    P->gridColor = claBlack;
    P->gridXStep = P->gridYStep = 0.25f;
    P->uFullPaint();
    Serve(20);
    auto shot = Shot();
    const float cx = P->GetWorkingWidth() / 2 + P->FBorderWidth;
    // A one-pixel line on a whole coordinate half-covers the pixels on both sides.
    EXPECT_LT(shot->Pixel(static_cast<int>(cx), 200) & 0xFF, 0xA0u) << "a column through the centre";
    // The line is black on white, so the lowest byte of one colour channel is enough to tell a
    // darkened pixel from the background.
    EXPECT_LT(shot->Pixel(static_cast<int>(cx) - 1, 200) & 0xFF, 0xA0u);
    EXPECT_EQ(shot->Pixel(static_cast<int>(cx) + 20, 200) & 0xFFFFFF, 0xFFFFFFu) << "nothing between lines";
}

} // namespace
} // namespace tarvo::testing
