// The 2-D physics: contact impulses and integration against closed-form
// results, and worlds of controls stepped by hand (falling, colliding,
// bouncing off the walls, friction, held and fixed controls).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "ControlTestSupport.h"
#include "controls/physics/drPhysCtrl.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

TBody Box(TVector2 pos, float w, float h, float m = 100) {
    TBody b;
    b.position = pos;
    b.m = m;
    b.i = 1;
    const TVector2 v[4] = {{-w / 2, -h / 2}, {-w / 2, h / 2}, {w / 2, h / 2}, {w / 2, -h / 2}};
    PolyCreate(b, v, 4);
    b.i += PolyMomentOfInertia(v, 4, m);
    return b;
}

TEST(PhysicsShapes, RectangleEdgesPointOutAndFollowTheBody) {
    TBody b = Box({50, 40}, 20, 10);
    const TPoly& p = *b.shapes[0].shape;
    ASSERT_EQ(p.m_v, 4);
    // Edge 0 joins top-left to bottom-left: the left side, normal (-1, 0).
    EXPECT_FLOAT_EQ(p.ed[0].n.x, -1);
    EXPECT_FLOAT_EQ(p.ed[0].d, -40);
    EXPECT_TRUE(PolyContainsPoint(p, {41, 36}));
    EXPECT_TRUE(PolyContainsPoint(p, {60, 45})); // a corner is inside
    EXPECT_FALSE(PolyContainsPoint(p, {61, 40}));
    // A quarter turn swaps the extents.
    b.angle = std::numbers::pi_v<float> / 2;
    BodyIntegrate(b, {0, 0}, 0);
    EXPECT_TRUE(PolyContainsPoint(p, {50, 49}));
    EXPECT_FALSE(PolyContainsPoint(p, {59, 40}));
    // Solid rectangle about its centre: m (w² + h²) / 12.
    EXPECT_NEAR(b.i - 1, 100 * (400 + 100) / 12.f, 1e-2);
    const TVector2 many[21] = {};
    TBody other;
    EXPECT_EQ(PolyCreate(other, many, 21), nullptr);
    EXPECT_EQ(PolyCreate(other, many, 2), nullptr);
    EXPECT_TRUE(other.shapes.empty());
}

// A central contact (no lever arm) between a moving body and a resting one
// of the same mass: vA' = v (1 - e) / 2, vB' = v (1 + e) / 2.
TEST(PhysicsImpulse, CentralCollisionOfEqualMassesMatchesTheClosedForm) {
    for (float e : {1.f, 0.5f, 0.f}) {
        TBody a, b;
        a.m = b.m = 100;
        a.i = b.i = 1;
        a.e = b.e = std::sqrt(e);
        a.velocity = {30, 0};
        const TContact c{{10, 0}, {1, 0}, {0, 0}, {0, 0}, 0};
        ResolveContact(a, b, c);
        EXPECT_NEAR(a.velocity.x, 30 * (1 - e) / 2, 1e-4) << e;
        EXPECT_NEAR(b.velocity.x, 30 * (1 + e) / 2, 1e-4) << e;
        EXPECT_FLOAT_EQ(a.velocity.x + b.velocity.x, 30) << e;
        // Separating bodies are never pulled together.
        ResolveContact(a, b, c);
        EXPECT_NEAR(b.velocity.x, 30 * (1 + e) / 2, 1e-4) << e;
    }
}

// A body hitting an immovable wall with normal speed vn and sliding speed
// vt: the normal speed is reflected by e, the sliding one loses at most
// f (1 + e) vn, and the wall takes nothing.
TEST(PhysicsImpulse, WallReflectsAndFrictionBrakesUpToItsLimit) {
    struct {
        float e, f, vt, vtAfter;
    } cases[] = {
        {1, 0, 8, 8},     // no friction: sliding unchanged
        {1, 0.5f, 8, 6},  // limited: loses 0.5 × 2 × 2
        {0, 0.5f, 8, 7},  // inelastic: half the normal impulse
        {1, 10, 8, 0},    // enough friction to stop the slide
        {1, -0.5f, 8, 6}, // a negative friction from a file brakes as its size
    };
    for (const auto& tc : cases) {
        TBody wall, b;
        wall.m = wall.i = INFINITY;
        wall.e = wall.f = 1;
        b.m = 100;
        b.i = 1;
        b.e = tc.e;
        b.f = tc.f;
        b.velocity = {tc.vt, 2};                             // moving down into a floor below it
        const TContact c{{0, 5}, {0, 1}, {0, 0}, {0, 0}, 0}; // no lever arm
        ResolveContact(b, wall, c);
        EXPECT_NEAR(b.velocity.y, -2 * tc.e, 1e-5) << tc.e << " " << tc.f;
        EXPECT_NEAR(b.velocity.x, tc.vtAfter, 1e-4) << tc.e << " " << tc.f;
        EXPECT_EQ(wall.velocity, TVector2{});
        EXPECT_EQ(wall.w, 0);
    }
}

TEST(PhysicsCollide, OverlapTouchingAndCrossingBars) {
    TBody a = Box({0, 0}, 10, 10), b = Box({10, 0}, 10, 10);
    a.e = b.e = 1;
    EXPECT_EQ(BodiesCollide(a, b), 1) << "touching edges count";
    TBody far = Box({10.5f, 0}, 10, 10);
    EXPECT_EQ(BodiesCollide(a, far), 0);
    // Two crossing bars: overlapping, yet no vertex of one inside the other,
    // so nothing is pushed.
    TBody h = Box({0, 0}, 40, 4), v = Box({0, 0}, 4, 40);
    h.velocity = {1, 2};
    EXPECT_EQ(BodiesCollide(h, v), 1);
    EXPECT_EQ(h.position, TVector2{});
    EXPECT_EQ(v.position, TVector2{});
    EXPECT_EQ(h.velocity, TVector2(1, 2));
}

// A panel with controls, and a world stepped by hand.
class PhysWorldTest : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        panel = std::make_unique<TuTestPanel>(nullptr, 0, 0, 400, 300);
        panel->HeaderHeight = 20;
    }
    void TearDown() override {
        world.reset();
        panel.reset();
        ControlTest::TearDown();
    }
    TuRecControl* Add(float L, float T, float W = 20, float H = 20, bool fx = true, bool fy = true) {
        auto* c = new TuRecControl(panel.get(), L, T, W, H);
        c->FCanShow = LongBoolTrue;
        c->FloatingPanelX = fx ? LongBoolTrue : 0;
        c->FloatingPanelY = fy ? LongBoolTrue : 0;
        return c;
    }
    TPhysCtrl& Make(bool blowUp = false) {
        world = std::make_unique<TPhysCtrl>(panel.get(), blowUp);
        return *world;
    }
    void Step(int n = 1, bool same = true) {
        for (int i = 0; i < n; ++i) {
            world->UpdateSettings(same);
            world->Update();
            ClearQueues();
        }
    }
    static float CentreX(const TuControlBase* c) { return c->FLeft + c->FWidth / 2; }
    static float CentreY(const TuControlBase* c) { return c->FTop + c->GetHeight() / 2; }
    std::unique_ptr<TuTestPanel> panel;
    std::unique_ptr<TPhysCtrl> world;
};

TEST_F(PhysWorldTest, BuildsBodiesOfShownControlsAndFourWalls) {
    Add(10, 30);
    auto* ignored = Add(50, 30);
    ignored->IgnoredInPhysicalEngine = LongBoolTrue;
    Add(90, 30)->FCanShow = 0;
    auto* fixed = Add(130, 30, 20, 20, false, false);
    TPhysCtrl& w = Make();
    ASSERT_EQ(w.FCtrlsList.size(), 2u);
    EXPECT_FALSE(w.FCtrlsList[0].Body->_static);
    EXPECT_EQ(w.FCtrlsList[1].Ctrl, fixed);
    EXPECT_TRUE(w.FCtrlsList[1].Body->_static);
    EXPECT_EQ(w.FCtrlsList[0].Body->position, TVector2(20, 40));
    EXPECT_EQ(w.FCtrlsList[0].Body->velocity, TVector2{}) << "no random start without blow-up";
    ASSERT_EQ(w.FBody.shapes.size(), 4u);
    EXPECT_TRUE(PolyContainsPoint(*w.FBody.shapes[0].shape, {200, 21.5f}));  // top, below the caption
    EXPECT_TRUE(PolyContainsPoint(*w.FBody.shapes[1].shape, {200, 301}));    // bottom
    EXPECT_TRUE(PolyContainsPoint(*w.FBody.shapes[2].shape, {0.5f, 150}));   // left
    EXPECT_TRUE(PolyContainsPoint(*w.FBody.shapes[3].shape, {399.5f, 150})); // right
}

// A step works on the copies Gather made and touches no control, so it may
// run on another thread while the main thread reads and moves them; the
// controls take its results only when Apply writes them.
TEST_F(PhysWorldTest, AStepWorksOnTheGatheredCopiesAndOnlyApplyMovesTheControls) {
    auto* c = Add(190, 100);
    TPhysCtrl& w = Make();
    w.GravityY = 1000;
    w.Gather();
    std::atomic<bool> done{false};
    std::thread physics([&] {
        for (int i = 0; i < 20; ++i)
            w.Step();
        done = true;
    });
    float seen = 0;
    do { // the main thread drags and reads meanwhile
        c->SetLeftTopFast(50, 60, false, false);
        seen = c->FTop;
    } while (!done);
    physics.join();
    EXPECT_FLOAT_EQ(seen, 60);
    EXPECT_FLOAT_EQ(c->FLeft, 50) << "no step wrote the control";
    w.Apply();
    EXPECT_FLOAT_EQ(c->FLeft, 190) << "placed from the copy";
    EXPECT_GT(c->FTop, 100) << "fallen";
    EXPECT_GT(c->SpeedY, 0);
}

TEST_F(PhysWorldTest, RandomStartOnlyForFloatingControlsOfABlownUpWorld) {
    Add(10, 30);
    Add(130, 30, 20, 20, false, false);
    TPhysCtrl& w = Make(true);
    const TBody& f = *w.FCtrlsList[0].Body;
    EXPECT_GE(f.velocity.x, -4);
    EXPECT_LE(f.velocity.x, 5);
    EXPECT_GE(f.velocity.y, -4);
    EXPECT_LE(f.velocity.y, 5);
    EXPECT_TRUE(f.w >= 0.39f && f.w <= 0.71f) << f.w;
    EXPECT_EQ(w.FCtrlsList[1].Body->velocity, TVector2{});
    EXPECT_EQ(w.FCtrlsList[1].Body->w, 0);
}

// Semi-implicit Euler over n substeps of dt: v = n g dt, y = g dt² n (n + 1) / 2.
TEST_F(PhysWorldTest, FallingBodyFollowsTheIntegrator) {
    auto* c = Add(190, 100);
    TPhysCtrl& w = Make();
    w.GravityY = 1000;
    Step();
    const float dt = 0.005f, n = 20;
    EXPECT_NEAR(c->FTop, 100 + 1000 * dt * dt * n * (n + 1) / 2, 1e-3);
    EXPECT_FLOAT_EQ(c->FLeft, 190);
    EXPECT_NEAR(c->SpeedY, n * 1000 * dt / 400, 1e-5);
    EXPECT_EQ(c->SpeedX, 0);
    EXPECT_FALSE(c->GetCollide());
}

// A control floating in x only keeps its y and turns the fall sideways:
// its x speed grows by g dt each substep.
TEST_F(PhysWorldTest, HorizontalOnlyControlTurnsGravitySideways) {
    auto* c = Add(190, 100, 20, 20, true, false);
    TPhysCtrl& w = Make();
    w.GravityY = 1000;
    Step();
    const float dt = 0.005f;
    EXPECT_FLOAT_EQ(c->FTop, 100);
    EXPECT_NEAR(c->FLeft, 190 + 1000 * dt * dt * 190, 1e-3); // 0 + 1 + ... + 19 steps of g dt
    EXPECT_NEAR(c->SpeedX, 20 * 1000 * dt / 400, 1e-5);
    EXPECT_EQ(c->SpeedY, 0);
}

TEST_F(PhysWorldTest, EqualBodiesCollideReportEachOtherAndKeepMomentum) {
    auto* a = Add(100, 100);
    auto* b = Add(160, 100);
    TPhysCtrl& w = Make();
    w.FCtrlsList[0].Body->velocity = {400, 0};
    bool hit = false;
    for (int i = 0; i < 20 && !hit; ++i) {
        Step();
        hit = a->GetCollide();
    }
    ASSERT_TRUE(hit);
    EXPECT_TRUE(b->GetCollide());
    EXPECT_EQ(a->GetCollideInfo(), 1);
    EXPECT_EQ(b->GetCollideInfo(), 0);
    Step(3);
    const TBody &ba = *w.FCtrlsList[0].Body, &bb = *w.FCtrlsList[1].Body;
    EXPECT_NEAR(ba.velocity.x + bb.velocity.x, 400, 1e-2) << "momentum";
    EXPECT_NEAR(ba.velocity.y + bb.velocity.y, 0, 1e-2);
    EXPECT_GT(bb.velocity.x, ba.velocity.x) << "they move apart";
    EXPECT_GT(CentreX(b) - CentreX(a), 20);
}

TEST_F(PhysWorldTest, BodyBouncesOffTheRightWall) {
    auto* c = Add(340, 140);
    TPhysCtrl& w = Make();
    w.FCtrlsList[0].Body->velocity = {300, 0};
    bool wall = false;
    for (int i = 0; i < 20 && !wall; ++i) {
        Step();
        wall = c->GetCollideInfo() == CollideRightWall;
    }
    ASSERT_TRUE(wall);
    EXPECT_TRUE(panel->GetCollide());
    EXPECT_EQ(panel->GetCollideInfo(), 0);
    Step(5);
    EXPECT_LT(c->SpeedX, 0) << "reflected";
    EXPECT_LE(CentreX(c), 400);
}

TEST_F(PhysWorldTest, FrictionSlowsABodySlidingOnTheFloor) {
    float slid[2] = {};
    for (int f = 0; f < 2; ++f) {
        world.reset();
        panel = std::make_unique<TuTestPanel>(nullptr, 0, 0, 400, 300);
        panel->HeaderHeight = 20;
        auto* c = Add(50, 279);
        TPhysCtrl& w = Make();
        w.GravityY = 1000;
        w.Friction = f ? 1.f : 0.f;
        w.Elasticity = 0;
        w.FCtrlsList[0].Body->velocity = {100, 0};
        Step(10);
        slid[f] = c->SpeedX;
        EXPECT_EQ(c->GetCollideInfo(), CollideBottomWall);
    }
    EXPECT_NEAR(slid[0], 100.f / 400, 0.03);
    EXPECT_LT(slid[1], slid[0] * 0.8f);
}

TEST_F(PhysWorldTest, OutsideCentreIsPutBackWithItsSpeedReversed) {
    Add(100, 100);
    TPhysCtrl& w = Make();
    TBodyVis& c = w.FCtrlsList[0];
    c.Body->position = {-5, 10};
    c.Body->velocity = {-3, -4};
    w.ChecklBodyPos(c);
    EXPECT_EQ(c.Body->position, TVector2(0, 20));
    EXPECT_EQ(c.Body->velocity, TVector2(3, 4));
    c.Body->position = {405, 305};
    w.ChecklBodyPos(c);
    EXPECT_EQ(c.Body->position, TVector2(400, 300));
    EXPECT_EQ(c.Body->velocity, TVector2(-3, -4));
}

TEST_F(PhysWorldTest, SpeedZeroStillWritesBackAndSubstepsAreBounded) {
    auto* c = Add(100, 100);
    c->SpeedX = 1;
    TPhysCtrl& w = Make();
    w.FCtrlsList[0].Body->velocity = {300, 0};
    w.Speed = 0;
    Step();
    EXPECT_FLOAT_EQ(c->FLeft, 100);
    EXPECT_EQ(c->SpeedX, 0);
    struct {
        float speed;
        int32_t max, steps;
    } cases[] = {{1, 400, 20}, {0.125f, 400, 2}, {0.375f, 400, 8}, {100, 400, 400},
                 {100, 0, 0},  {-1, 400, 0},     {NAN, 400, 0},    {1e30f, 400, 400}};
    for (const auto& tc : cases) {
        w.Speed = tc.speed;
        w.MaxSubSteps = tc.max;
        EXPECT_EQ(w.SubSteps(), tc.steps) << tc.speed;
    }
}

class THeldControl : public TuRecControl {
  public:
    using TuRecControl::TuRecControl;
    bool IsMouseDownLeft() const override { return Held; }
    bool Held = true;
};

TEST_F(PhysWorldTest, HeldControlIsNotMovedAndThrowsWithItsDragSpeed) {
    auto* c = new THeldControl(panel.get(), 100, 100, 20, 20);
    c->FCanShow = c->FloatingPanelX = c->FloatingPanelY = LongBoolTrue;
    c->SpeedX = 2;
    TPhysCtrl& w = Make();
    w.GravityY = 1000;
    Step();
    EXPECT_FLOAT_EQ(c->FLeft, 100);
    EXPECT_FLOAT_EQ(c->FTop, 100);
    EXPECT_EQ(w.FCtrlsList[0].Body->velocity, TVector2(80, 0));
    c->Held = false; // released: thrown at its drag speed
    Step();
    EXPECT_GT(c->FLeft, 100);
}

TEST_F(PhysWorldTest, OverlappingFixedControlsNeverMove) {
    auto* a = Add(100, 100, 40, 40, false, false);
    auto* b = Add(120, 110, 40, 40, false, false);
    TPhysCtrl& w = Make();
    Step();
    EXPECT_TRUE(a->GetCollide());
    EXPECT_NE(w.FCtrlsList[1].Body->position, TVector2(140, 130)) << "pushed within the step";
    Step();
    EXPECT_FLOAT_EQ(a->FLeft, 100);
    EXPECT_FLOAT_EQ(b->FLeft, 120);
    EXPECT_FLOAT_EQ(b->FTop, 110);
}

TEST_F(PhysWorldTest, EmptyWorldDestroyedControlsAndWeightlessControls) {
    Add(10, 30)->IgnoredInPhysicalEngine = LongBoolTrue;
    Make().Update();
    EXPECT_TRUE(world->FCtrlsList.empty());
    EXPECT_FALSE(panel->GetCollide());

    auto* gone = Add(100, 100);
    auto* flat = Add(200, 100, 20, 0); // no area: weighed by area it would have no mass
    TPhysCtrl& w = Make();
    w.GravityY = 1000;
    w.FCtrlsList[1].Body->velocity = {-2000, 0};
    delete gone;
    Step(10, false);
    EXPECT_FALSE(w.NeedRecreate);
    EXPECT_TRUE(std::isfinite(flat->FLeft) && std::isfinite(flat->FTop));
    EXPECT_GT(w.FCtrlsList[1].Body->m, 0);
}

} // namespace
