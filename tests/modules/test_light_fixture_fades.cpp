// A fixture parameter's preset fade: a recall with a fade time moves every
// parameter (not only the masters) along the fade's curve as the light
// master's blocks step it, ends on the recalled value, gives way to a newer
// recall or to the user's value, and dies with its parameter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "core/base/uBasicUtils.h"
#include "core/model/uMix.h"
#include "modules/light/uFixtureParameter.h"

namespace tarvo {
namespace {

// The parameter's value once the block has folded what the fade queued.
float Folded(TuFixtureParameter& P) {
    P.ProcessTokens();
    return P.Value();
}

// Starts a fade and tells the window of times its start lies in.
struct TStarted {
    double From = 0, To = 0;
};
TStarted StartFade(TuFixtureParameter& P, float AValue, double AMs, int32_t AShape) {
    TStarted s;
    s.From = GetElapsedMs();
    P.SetValuePresetFade(AValue, AMs, AShape);
    s.To = GetElapsedMs();
    return s;
}

TEST(FixtureFades, EveryParameterMovesAlongItsCurveAndEndsOnTheRecalledValue) {
    struct Case {
        const char* Name;
        bool Master;
        int32_t Shape;
    };
    for (const Case& c : {Case{"linear, not a master", false, 0}, Case{"linear master", true, 0},
                          Case{"exponential", false, 1}, Case{"S-curve", false, 7}}) {
        SCOPED_TRACE(c.Name);
        TuFixtureParameter p;
        p.Master = c.Master;
        p.SetValueDirect(0.2f);
        const TStarted at = StartFade(p, 0.8f, 2000, c.Shape);
        EXPECT_EQ(RunningFixtureFades(), 1u);
        EXPECT_FLOAT_EQ(p.Value(), 0.2f) << "nothing jumps at the recall";

        // Halfway through, by the curve; the start lies somewhere in [From, To].
        const double now = at.To + 1000;
        StepFixtureFades(now);
        const float early = 0.2f + 0.6f * FadeShapeValue(c.Shape, float((now - at.To) / 2000));
        const float late = 0.2f + 0.6f * FadeShapeValue(c.Shape, float((now - at.From) / 2000));
        const float v = Folded(p);
        EXPECT_GE(v, std::min(early, late) - 1e-4f);
        EXPECT_LE(v, std::max(early, late) + 1e-4f);
        EXPECT_GT(v, 0.2f);
        EXPECT_LT(v, 0.8f);

        StepFixtureFades(at.To + 2000);
        EXPECT_FLOAT_EQ(Folded(p), 0.8f);
        EXPECT_EQ(RunningFixtureFades(), 0u) << "the fade ends once it wrote its end value";
    }
}

TEST(FixtureFades, NoTimeOrNoChangeSetsAtOnceAndANewerRecallOrTheUserWins) {
    TuFixtureParameter p;
    for (const double ms : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
        p.SetValuePresetFade(0.5f, ms, 0);
        EXPECT_EQ(RunningFixtureFades(), 0u) << ms;
        EXPECT_FLOAT_EQ(Folded(p), 0.5f) << ms;
    }
    p.SetValuePresetFade(0.5f, 2000, 0);
    EXPECT_EQ(RunningFixtureFades(), 0u) << "the value it has already";

    // A newer recall takes the parameter from where the first left it.
    const TStarted first = StartFade(p, 1.0f, 1000, 0);
    StepFixtureFades(first.To + 500);
    const float between = Folded(p);
    EXPECT_GT(between, 0.5f);
    const TStarted second = StartFade(p, 0.0f, 1000, 0);
    EXPECT_EQ(RunningFixtureFades(), 1u);
    StepFixtureFades(second.To + 1000);
    EXPECT_FLOAT_EQ(Folded(p), 0.0f);

    // The user's value ends a running fade.
    const TStarted third = StartFade(p, 1.0f, 1000, 0);
    StopFixtureFade(&p);
    p.SetValue(0.3f);
    StepFixtureFades(third.To + 1000);
    EXPECT_FLOAT_EQ(Folded(p), 0.3f);
    EXPECT_EQ(RunningFixtureFades(), 0u);
}

TEST(FixtureFades, AParameterFreedWhileItFadesLeavesNothingToStep) {
    auto p = std::make_unique<TuFixtureParameter>();
    TuFixtureParameter other;
    p->SetValuePresetFade(1.0f, 5000, 0);
    other.SetValuePresetFade(1.0f, 5000, 0);
    EXPECT_EQ(RunningFixtureFades(), 2u);
    p.reset();
    EXPECT_EQ(RunningFixtureFades(), 1u);
    // The step writes the fade that is left and touches nothing freed.
    StepFixtureFades(GetElapsedMs() + 6000);
    EXPECT_FLOAT_EQ(Folded(other), 1.0f);
}

} // namespace
} // namespace tarvo
