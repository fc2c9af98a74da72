// Animations of node properties on a clock the test moves by hand, and once
// on the real frame timer.
#include <gtest/gtest.h>

#include <cmath>

#include "UiTestSupport.h"
#include "platform/ui/uUiAnimation.h"

namespace tarvo {
namespace {
using namespace uitest;

// Checks animations by moving time by hand: the fixture gives the animation service a clock that
// reads a field, and a helper sets that field and ticks, so a test picks the exact moment it looks
// at. The tests start an animation, jump to a moment and compare the node's property, the running
// state and the finish event. The clock is shared by all animations, so it is set before each
// fixture test and taken away after it. The last two tests do without it: one waits for the real
// frame timer, the other calls the curve function directly.
class UiAnimation : public ::testing::Test {
  protected:
    void SetUp() override {
        Form = NewForm(100, 100);
        UiAnimations::SetClock([this] { return NowMs; });
    }
    // The clock's lambda holds a pointer to this fixture, so it must be gone before the fixture is
    // destroyed.
    void TearDown() override { UiAnimations::SetClock(nullptr); }
    // Ms is a point on the clock, not a step. The clock starts at 1000, so At(1500) shows an
    // animation started at once after 500 ms.
    void At(double Ms) {
        NowMs = Ms;
        UiAnimations::Tick();
    }
    std::unique_ptr<TForm> Form;
    double NowMs = 1000;
};

TEST_F(UiAnimation, AFadeReachesItsEndAndFinishesOnce) {
    auto* node = AddRect(Form->Root(), 0, 0, 50, 50, claRed);
    TFloatAnimation fade(node, TFloatAnimation::TProperty::Opacity);
    // Duration is in seconds while the clock counts milliseconds: this fade runs from 1000 to
    // 2000.
    fade.StartValue = 1, fade.StopValue = 0, fade.Duration = 1;
    int finished = 0;
    fade.OnFinish = [&](TAnimation*) {
        ++finished;
        node->SetVisible(false); // the fade-out hides what it faded
    };
    fade.Start();
    EXPECT_TRUE(fade.Running());
    EXPECT_FLOAT_EQ(node->Opacity(), 1);
    At(1500);
    EXPECT_NEAR(node->Opacity(), 0.5f, 1e-5);
    EXPECT_EQ(finished, 0);
    // 100 ms past the end: the value must stop at 0 and not run on to -0.1.
    At(2100);
    EXPECT_FLOAT_EQ(node->Opacity(), 0);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(fade.Running());
    EXPECT_FALSE(node->Visible());
    At(3000);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(UiAnimations::RunningCount(), 0);
}

TEST_F(UiAnimation, AColourAnimationPaintsItsSteps) {
    auto* node = AddRect(Form->Root(), 0, 0, 50, 50, claRed);
    TColorAnimation anim(node, TColorAnimation::TProperty::FillColor);
    anim.StartValue = claRed, anim.StopValue = claBlue, anim.Duration = 0.2f;
    TAlphaColor before = 0;
    anim.OnFinish = [&](TAnimation*) { before = node->Fill.Color; };
    anim.Start();
    At(1100);
    TUiBitmap shot;
    Form->PaintTo(shot);
    // Half of the 0.2 s has passed, so red and blue both stand near 127.5; the tolerance of 1
    // accepts either rounding.
    EXPECT_TRUE(Near(shot.Pixel(25, 25), {128, 0, 127, 255}, 1));
    At(1200);
    EXPECT_EQ(before, claBlue); // the end value is set before the finish event
    Form->PaintTo(shot);
    EXPECT_TRUE(Near(shot.Pixel(25, 25), {0, 0, 255, 255}, 0));
    // Stop ends at once at the end value; StopAtCurrent keeps the step.
    anim.StopValue = claLime;
    // The same object runs again from 1200, from claRed towards the new end, so 1250 is a quarter
    // of the way.
    anim.Start();
    At(1250);
    anim.StopAtCurrent();
    EXPECT_FALSE(anim.Running());
    TAlphaColor mid = node->Fill.Color;
    EXPECT_NE(mid, claLime);
    anim.Start();
    int finished = 0;
    anim.OnFinish = [&](TAnimation*) { ++finished; };
    // No tick came since Start, so the end value and the finish event both come from Stop itself.
    anim.Stop();
    EXPECT_EQ(node->Fill.Color, claLime);
    EXPECT_EQ(finished, 1);
}

TEST_F(UiAnimation, TimingOptions) {
    struct Case {
        const char* Name;
        std::function<void(TFloatAnimation&)> Set;
        double AtMs; // after the start
        float Value; // NAN: no value set yet
        bool Running;
    };
    auto delay = [](TFloatAnimation& A) { A.Delay = 0.5f; };
    auto reverse = [](TFloatAnimation& A) { A.AutoReverse = true; };
    auto inverse = [](TFloatAnimation& A) { A.Inverse = true; };
    auto loop = [](TFloatAnimation& A) { A.Loop = true; };
    auto easeInOut = [](TFloatAnimation& A) {
        A.Interpolation = TInterpolationType::Quadratic;
        A.AnimationType = TAnimationType::InOut;
    };
    auto easeOut = [](TFloatAnimation& A) {
        A.Interpolation = TInterpolationType::Quadratic;
        A.AnimationType = TAnimationType::Out;
    };
    // Worked from 0 to 100 over one second: the delayed case at 750 has run 250 ms, giving 25;
    // auto reverse at 1500 is halfway back, giving 50; the loop at 3250 is 250 ms into its fourth
    // round. Quadratic in-out gives 2 * 0.25² = 0.125, and out gives 1 - 0.75² = 0.4375.
    const Case cases[] = {
        {"linear", nullptr, 250, 25, true},
        {"delayed, waiting", delay, 250, NAN, true},
        {"delayed", delay, 750, 25, true},
        {"delayed, ended", delay, 1500, 100, false},
        {"auto reverse, back", reverse, 1500, 50, true},
        {"auto reverse, ended", reverse, 2000, 0, false},
        {"inverse", inverse, 250, 75, true},
        {"inverse, ended", inverse, 1000, 0, false},
        {"loop", loop, 3250, 25, true},
        {"ease in-out", easeInOut, 250, 12.5f, true},
        {"ease out", easeOut, 250, 43.75f, true},
    };
    for (const auto& k : cases) {
        float value = NAN;
        TFloatAnimation a(nullptr, TFloatAnimation::TProperty::Custom);
        a.StartValue = 0, a.StopValue = 100, a.Duration = 1;
        // The linear case has an empty function, and calling that would throw.
        if (k.Set) k.Set(a);
        a.Start();
        // Set after Start, so only values from the tick below are recorded; NAN remains if that
        // tick gives none.
        a.OnValue = [&](float V) { value = V; };
        // The clock is not turned back between cases, so each moment counts from the present time.
        At(NowMs + k.AtMs);
        if (std::isnan(k.Value))
            EXPECT_TRUE(std::isnan(value)) << k.Name;
        else
            EXPECT_NEAR(value, k.Value, 1e-3) << k.Name;
        EXPECT_EQ(a.Running(), k.Running) << k.Name;
        a.StopAtCurrent();
    }
}

TEST_F(UiAnimation, ANodeThatGoesAwayStopsItsAnimation) {
    auto* node = AddRect(Form->Root(), 0, 0, 50, 50, claRed);
    TFloatAnimation move(node, TFloatAnimation::TProperty::PositionX);
    // The start is read from the node, which is why it is moved to 20 before Start: halfway from
    // 20 to 40 is 30.
    move.StartFromCurrent = true;
    move.StopValue = 40;
    move.Duration = 1;
    bool finished = false;
    move.OnFinish = [&](TAnimation*) { finished = true; };
    node->SetPosition({20, 0});
    move.Start();
    At(NowMs + 500);
    EXPECT_FLOAT_EQ(node->Position().X, 30);
    delete node;
    // The target is cleared by the deletion itself, before another tick could reach the dead node.
    EXPECT_EQ(move.Target(), nullptr);
    At(NowMs + 1000);
    EXPECT_FALSE(move.Running());
    EXPECT_FALSE(finished);
    // An animation freed by its own finish event is left alone afterwards.
    auto* other = AddRect(Form->Root(), 0, 0, 50, 50, claRed);
    // Allocated with new because its finish handler deletes it; the pointer must not be used after
    // the tick below.
    auto* once = new TFloatAnimation(other, TFloatAnimation::TProperty::Width);
    once->StopValue = 80;
    once->Duration = 0.1f;
    once->OnFinish = [](TAnimation* A) { delete A; };
    once->Start();
    At(NowMs + 200);
    EXPECT_FLOAT_EQ(other->Width(), 80);
    EXPECT_EQ(UiAnimations::RunningCount(), 0);
}

// A plain TEST, so no hand-moved clock is set and real time has to pass.
TEST(UiAnimationTimer, TheFrameTimerDrivesAnimations) {
    auto form = NewForm(100, 100);
    auto* node = AddRect(form->Root(), 0, 0, 50, 50, claRed);
    TFloatAnimation a(node, TFloatAnimation::TProperty::Height);
    a.StopValue = 10;
    a.Duration = 0.05f;
    bool finished = false;
    a.OnFinish = [&](TAnimation*) { finished = true; };
    a.Start();
    EXPECT_TRUE(PumpUntil([&] { return finished; }));
    EXPECT_FLOAT_EQ(node->Height(), 10);
}

TEST(UiAnimationCurves, EveryCurveRunsFromStartToStop) {
    for (auto i : {TInterpolationType::Linear, TInterpolationType::Quadratic, TInterpolationType::Cubic,
                   TInterpolationType::Sinusoidal, TInterpolationType::Exponential})
        for (auto t : {TAnimationType::In, TAnimationType::Out, TAnimationType::InOut}) {
            EXPECT_NEAR(InterpolateProgress(0, i, t), 0, 1e-3) << int(i) << "/" << int(t);
            EXPECT_EQ(InterpolateProgress(1, i, t), 1) << int(i) << "/" << int(t);
            float prev = 0;
            for (float x = 0.05f; x < 1; x += 0.05f) {
                float p = InterpolateProgress(x, i, t);
                // A curve may be flat but must not turn back; the small slack covers float
                // rounding.
                EXPECT_GE(p, prev - 1e-6) << int(i) << "/" << int(t) << " at " << x;
                prev = p;
            }
        }
}

} // namespace
} // namespace tarvo
