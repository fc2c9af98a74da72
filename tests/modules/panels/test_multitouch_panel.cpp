// The multi-touch panel: the touch rule, the physics cycles stepped by hand
// (run conditions, resets, rebuilds), its physics thread, and the grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/services/uRealTimeThread.h"
#include "modules/panels/papgDrawMultiTouchPanel.h"
#include "platform/ui/uUiSynth.h"
#include "tests/controls/VisualTestSupport.h"

namespace tarvo::testing {
namespace {

// Exercises a 400 x 300 panel made afresh for each test, mostly with physics cycles called by
// hand, so that a result depends on a known number of calls rather than on time. Tests add 20 x 20
// child controls, then either ask the panel for a touch target directly or send synthetic mouse
// and touch input through the form. Controls, world and panel share state: a cycle may build, step
// or release the world, and the controls carry the resulting positions. One test hands the cycles
// to the panel's own thread and waits for results; the painting tests read pixels back instead.
class MultiTouchPanel : public VisualTest {
  protected:
    void SetUp() override {
        VisualTest::SetUp();
        P = new TuMultiTouchPanel(Panel, 0, 0, 400, 300);
        P->HasPhysicalEngine = LongBoolTrue;
        // The lambda reads Running at each call, so a test can flip the flag between two cycles.
        // It is a plain bool without synchronisation; the test that starts the physics thread
        // leaves it alone.
        P->RunConditions = [this](const TuMultiTouchPanel&) { return Running; };
        P->SetVisible(true);
    }
    // The 20 x 20 size matters to the expected numbers below: a control's centre lies 10 right of
    // and 10 below its FLeft and FTop. The fx and fy arguments choose the axes on which it floats.
    TuRecControl* Float(float L, float T, bool fx = true, bool fy = true) {
        auto* c = new TuRecControl(P, L, T, 20, 20, "f");
        c->FloatingPanelX = fx ? LongBoolTrue : 0;
        c->FloatingPanelY = fy ? LongBoolTrue : 0;
        c->FCanShow = LongBoolTrue;
        c->SetVisible(true);
        return c;
    }
    // Runs the cycles on the calling thread. Use it only while the panel has no physics thread, or
    // two threads would step the same world.
    void Cycle(int n = 1) {
        for (int i = 0; i < n; ++i)
            P->ProcessThread(nullptr);
    }
    TuMultiTouchPanel* P = nullptr;
    bool Running = true;
};

TEST_F(MultiTouchPanel, TouchGoesToTheNearestFloatingControl) {
    auto* fixed = new TuRecControl(P, 100, 100, 20, 20, "fixed");
    fixed->SetVisible(true);
    auto* a = Float(200, 100);
    auto* b = Float(300, 100);
    auto* hidden = Float(150, 100);
    hidden->SetVisible(false);
    // The centres are a (210, 110) and b (310, 110). At x 111 the fixed control (centre 110) and
    // the hidden one (centre 160) are both nearer than a, yet a is the answer. At x 260 both
    // candidates are 50 away, and a was created first.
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
    P->TouchSelectMode = 2;
    P->SetEnabled(true);
    auto* v = static_cast<TuControlBaseVisual*>(P->ControlVisual());
    ASSERT_NE(v, nullptr);
    // The finger is nearest to b, which then moves so that its centre is at (330, 150): left 330 -
    // 10 = 320, top 150 - 10 = 140.
    EXPECT_EQ(P->GetBestTouchControl(330, 150), b);
    EXPECT_FLOAT_EQ(b->FLeft, 320) << "nearest & move puts its centre under the finger";
    EXPECT_FLOAT_EQ(b->FTop, 140);
    a->FloatingPanelX = a->FloatingPanelY = b->FloatingPanelX = b->FloatingPanelY = 0;
    EXPECT_EQ(P->GetBestTouchControl(330, 150), nullptr) << "no floating control";
}

// A press on the panel's empty area takes the nearest floating control, which
// the drag then moves and throws into the running physics.
TEST_F(MultiTouchPanel, PressElsewhereDragsAndThrowsTheNearestControl) {
    // The control is at (200, 100), so the press at (60, 200) lands well outside it. The touch
    // mode is left at its default here, and the jump to (50, 190) depends on that default.
    auto* c = Float(200, 100);
    UiSynth::MouseMove(F(), {60, 200});
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, 200});
    Serve(5);
    EXPECT_FLOAT_EQ(c->FLeft, 50) << "jumped under the finger";
    EXPECT_FLOAT_EQ(c->FTop, 190);
    EXPECT_TRUE(c->IsMouseDownLeft());
    for (float x = 70; x <= 150; x += 10) {
        UiSynth::MouseMove(F(), {x, 200});
        Serve(2);
    }
    EXPECT_GT(c->FLeft, 100) << "dragged";
    EXPECT_GT(c->SpeedX, 0);
    // Physics is switched on only after the drag, with the button still down. The first cycle
    // builds the world, and the position is noted after it, so the second cycle is a plain step
    // that must leave the held control alone.
    P->PhysicsEnabled = LongBoolTrue;
    P->PhysicsStartWithRandom = 0;
    Cycle();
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
    // This single cycle both builds the world and takes a step, as the control has already fallen
    // when it returns.
    Cycle();
    ASSERT_TRUE(P->HasWorld());
    EXPECT_GT(c->FTop, 100) << "falls";
    const float top = c->FTop;
    Running = false; // e.g. the patch stopped
    Cycle();
    EXPECT_FALSE(P->HasWorld());
    EXPECT_FLOAT_EQ(c->FTop, top);
    Running = true;
    // At speed 0 the rebuilt world does not move the control, so its top can be compared exactly
    // with the value from before the stop.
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
    // With no movement from the physics itself, any change of position in this test comes from the
    // reset.
    P->PhysicsSpeed = 0;
    P->ResetPositions();
    EXPECT_FLOAT_EQ(both->FLeft, 190) << "physics off: nothing";
    P->PhysicsEnabled = LongBoolTrue;
    P->PhysicsStartWithRandom = 0;
    Cycle();
    ASSERT_TRUE(P->HasWorld());
    // The controls move during this call, but the world follows in the cycles: the next one
    // releases it and the one after builds a new one. A test that expects a world after a single
    // cycle would fail.
    P->ResetPositions();
    // A reset position of 0.5 puts the control's centre in the middle of the working width, hence
    // the 10 taken off. With a width of 400 and no border x is 190, where the first control
    // already stands; the second, coming from 50, shows the move.
    const float x = P->GetWorkingWidth() / 2 - 10 + P->FBorderWidth;
    EXPECT_NEAR(both->FLeft, x, 0.5f);
    EXPECT_NEAR(xOnly->FLeft, x, 0.5f);
    EXPECT_FLOAT_EQ(xOnly->FTop, 100);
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
    // The thread runs at its own pace, so the test waits for a condition instead of counting
    // cycles. Releasing and rebuilding the world are awaited below in the same way.
    EXPECT_TRUE(ServeUntil([&] { return c->FTop > 150; }));
    P->PhysicsEnabled = 0;
    P->EditSettingsCallBackProc();
    EXPECT_TRUE(ServeUntil([&] { return !P->HasWorld(); }));
    P->PhysicsEnabled = LongBoolTrue;
    P->EditSettingsCallBackProc();
    EXPECT_TRUE(ServeUntil([&] { return P->HasWorld(); }));
    // Physics is on and a world exists at this point, so the deletion happens while the thread has
    // work. Serving afterwards gives anything still queued the chance to run without the panel.
    delete P; // stops the thread before the world and the controls go
    P = nullptr;
    Serve(20);
}

// Locking is accepted at any grip setting tried here, but unlocking is refused, without an error,
// while the grip is off.
TEST_F(MultiTouchPanel, UnlockingNeedsTheResizeGrip) {
    P->SetLocked(true);
    P->ResizeGripEnabled = 0;
    P->SetLocked(false);
    EXPECT_TRUE(P->GetLocked());
    P->ResizeGripEnabled = LongBoolTrue;
    P->SetLocked(false);
    EXPECT_FALSE(P->GetLocked());
}

// A floating control that records the gestures it is given.
class TuGestureControl : public TuRecControl {
  public:
    using TuRecControl::TuRecControl;
    void doFillGestureInfo(int32_t ID, float, float, float, float, float) override { Gestures.push_back(ID); }
    std::vector<int32_t> Gestures;
};

// Two fingers landing on empty space pinch the nearest floating control, not
// the panel; with "exact position" they stay where they land.
TEST_F(MultiTouchPanel, FingersAndTheirGesturesGoToTheNearestControl) {
    auto gesturing = [&](float L) {
        auto* c = new TuGestureControl(P, L, 100, 20, 20, "g");
        c->FloatingPanelX = c->FloatingPanelY = LongBoolTrue;
        c->FCanShow = LongBoolTrue;
        c->SetVisible(true);
        return c;
    };
    auto* a = gesturing(200);
    auto* b = gesturing(300);
    const int32_t zoom = int32_t(TInteractiveGesture::Zoom);
    // The fingers land 20 apart, report one move without a change of place, then spread to 60. The
    // start times passed in, 1000 and 3000, keep the two pinches apart.
    auto pinch = [&](uint64_t t) {
        UiSynth::Touch(F(), {{{320, 200}, 1}, {{340, 200}, 2}}, TTouchAction::Down, t);
        UiSynth::Touch(F(), {{{320, 200}, 1}, {{340, 200}, 2}}, TTouchAction::Move, t + 20);
        UiSynth::Touch(F(), {{{300, 200}, 1}, {{360, 200}, 2}}, TTouchAction::Move, t + 50);
        UiSynth::Touch(F(), {{{300, 200}, 1}, {{360, 200}, 2}}, TTouchAction::Up, t + 100);
        Serve(5);
    };
    pinch(1000);
    EXPECT_TRUE(a->Gestures.empty());
    ASSERT_FALSE(b->Gestures.empty());
    EXPECT_EQ(b->Gestures.front(), zoom);
    // The left edge is 320 - 10, from where the first finger landed. Its later move to 300 does
    // not drag the control along.
    EXPECT_FLOAT_EQ(b->FLeft, 310) << "nearest & move: under the first finger";
    EXPECT_FLOAT_EQ(b->FTop, 190);
    P->TouchSelectMode = 0;
    b->SetLeft(300);
    b->SetTop(100);
    b->Gestures.clear();
    pinch(3000);
    EXPECT_TRUE(b->Gestures.empty()) << "exact position: the pinch stays on the panel";
    EXPECT_FLOAT_EQ(b->FLeft, 300);
}

TEST(MultiTouchGrid, LinesAreSpacedAtLeastTheMinimumAndAlwaysEnd) {
    // A 4-pixel step under a 10-pixel minimum doubles to 16.
    EXPECT_EQ(GridLinePositions(50, 4, 0, 100, 10), (std::vector<float>{50, 34, 18, 2, 66, 82, 98}));
    // No minimum and a spacing far below a pixel still ends (one pixel apart).
    EXPECT_EQ(GridLinePositions(2, 0.001f, 0, 4, 0).size(), 5u);
    // Doubling a spacing of 0 never reaches the minimum, and NAN fails every comparison, so both
    // must give an empty list rather than a loop without end.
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
    // Half-covered black on white gives about 0x80, hence the limit of 0xA0. Row 200 is used
    // because the horizontal line through the centre lies near 150.
    const float cx = P->GetWorkingWidth() / 2 + P->FBorderWidth;
    // A one-pixel line on a whole coordinate half-covers the pixels on both sides.
    EXPECT_LT(shot->Pixel(static_cast<int>(cx), 200) & 0xFF, 0xA0u) << "a column through the centre";
    EXPECT_LT(shot->Pixel(static_cast<int>(cx) - 1, 200) & 0xFF, 0xA0u);
    EXPECT_EQ(shot->Pixel(static_cast<int>(cx) + 20, 200) & 0xFFFFFF, 0xFFFFFFu) << "nothing between lines";
}

// Axes, centre point and centre circle on the base panel and on the
// container and popup panels, in the top and the rear view.
TEST_F(MultiTouchPanel, AxesCentreAndCircleArePaintedOnEveryKindOfPanel) {
    // The panels built below take the same place as P, so it must not be painted there.
    P->SetVisible(false);
    struct Case {
        const char* kind;
        T3Dview view;
        int redDx, blueDx, blueDy; // where the red and the oblique blue axis go
    } cases[] = {
        {"multi-touch", t3dTopView, 30, -25, 25},
        {"container", t3dTopView, 30, -25, 25},
        {"popup", t3dTopView, 30, -25, 25},
        {"multi-touch", t3dRearView, -30, 0, -30},
    };
    // Whether a pixel within one of (x, y) passes.
    auto near = [](const TUiBitmap& b, int x, int y, auto pass) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (pass(b.Pixel(x + dx, y + dy))) return true;
        return false;
    };
    // Accepts a pixel whose channel at the given shift is above 0xC0 while the other two add up to
    // less than 0x100. White fails on the sum (0x1FE) and black on the channel itself.
    auto mostly = [](int shift) {
        return [shift](TAlphaColor c) {
            const int v = int(c >> shift) & 0xFF,
                      others = int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF) - v;
            return v > 0xC0 && others < 0x100;
        };
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.kind) + (k.view == t3dRearView ? " rear" : " top"));
        std::unique_ptr<TuMultiTouchPanel> q;
        if (k.kind[0] == 'c')
            q = std::make_unique<TuContainerPanel>(Panel, 0, 0, 400, 300);
        else if (k.kind[0] == 'p')
            q = std::make_unique<TuPopupPanel>(Panel, 0, 0, 400, 300);
        else
            q = std::make_unique<TuMultiTouchPanel>(Panel, 0, 0, 400, 300);
        q->SetBackColor(claWhite);
        q->SetVisible(true);
        q->mode3D = true;
        q->view = k.view;
        q->showAxis = q->ShowOrthogonalAxis = LongBoolTrue;
        q->AxisSize = 60;
        q->AxisOpacity = 1;
        q->showCenterPoint = LongBoolTrue;
        q->CenterPointColor = claBlack;
        q->centerPointSize = 4;
        q->showCenterCircle = LongBoolTrue;
        q->centerCircleColor = 0xFFFF00FF;
        q->centerCircleDiameter = 0.5f; // a radius of a quarter of the shorter side
        q->uFullPaint();
        Serve(20);
        auto shot = Shot();
        const int cx = int(q->FBorderWidth + q->GetWorkingWidth() / 2),
                  cy = int(q->GetRealCaptionHeight() + q->GetWorkingHeight() / 2);
        // Half a diameter of 0.5 is a quarter of the shorter side: 300 / 4 = 75 for a height of
        // 300.
        const int r = int(std::min(q->FWidth, q->GetHeight()) / 4);
        EXPECT_EQ(shot->Pixel(cx, cy) & 0xFFFFFF, 0u) << "centre point";
        EXPECT_TRUE(near(*shot, cx + k.redDx, cy, mostly(16))) << "red axis";
        EXPECT_FALSE(near(*shot, cx - k.redDx, cy, mostly(16))) << "red axis on one side only";
        EXPECT_TRUE(
            near(*shot, cx, cy + (k.view == t3dTopView ? 30 : -30), mostly(k.view == t3dTopView ? 8 : 0)))
            << "green down in the top view, blue up in the rear view";
        if (k.view == t3dTopView) {
            EXPECT_TRUE(near(*shot, cx + k.blueDx, cy + k.blueDy, mostly(0))) << "oblique blue";
        }
        // Magenta needs its own test: its blue adds only 0xFF to the sum, so mostly(16) would
        // accept it as well as pure red.
        EXPECT_TRUE(near(*shot, cx, cy - r, [](TAlphaColor c) {
            return ((c >> 16) & 0xFF) > 0xC0 && (c & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) < 0x80;
        })) << "centre circle";
        EXPECT_EQ(shot->Pixel(cx + 100, cy + 100) & 0xFFFFFF, 0xFFFFFFu) << "nothing else";
    }
}

} // namespace
} // namespace tarvo::testing
