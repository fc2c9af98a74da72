// A fixture parameter's preset fade: a recall with a fade time moves every
// parameter (not only the masters) along the fade's curve as the light
// master's blocks step it, ends on the recalled value, gives way to a newer
// recall or to the user's value, and dies with its parameter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "core/model/uMix.h"
#include "modules/light/uFixtureParameter.h"

namespace tarvo {
namespace {

// The parameter's value once the block has folded what the fade queued.
float Folded(TuFixtureParameter& P) {
    P.ProcessTokens();
    return P.Value();
}

// The fades run on a clock of the test's own.
double gNow = 1000;
class FixtureFades : public ::testing::Test {
  protected:
    void SetUp() override { SetFixtureFadeClock([] { return gNow; }); }
    void TearDown() override { SetFixtureFadeClock(nullptr); }
};

TEST_F(FixtureFades, EveryParameterMovesAlongItsCurveAndEndsOnTheRecalledValue) {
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
        const double start = gNow;
        p.SetValuePresetFade(0.8f, 2000, c.Shape);
        EXPECT_EQ(RunningFixtureFades(), 1u);
        EXPECT_FLOAT_EQ(p.Value(), 0.2f) << "nothing jumps at the recall";

        for (const double part : {0.25, 0.5, 0.75}) {
            StepFixtureFades(start + 2000 * part);
            EXPECT_NEAR(Folded(p), 0.2f + 0.6f * FadeShapeValue(c.Shape, float(part)), 1e-5f) << part;
        }
        StepFixtureFades(start + 2000);
        EXPECT_FLOAT_EQ(Folded(p), 0.8f);
        EXPECT_EQ(RunningFixtureFades(), 0u) << "the fade ends once it wrote its end value";
    }
}

TEST_F(FixtureFades, NoTimeOrNoChangeSetsAtOnceAndANewerRecallOrTheUserWins) {
    TuFixtureParameter p;
    for (const double ms : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
        p.SetValuePresetFade(0.5f, ms, 0);
        EXPECT_EQ(RunningFixtureFades(), 0u) << ms;
        EXPECT_FLOAT_EQ(Folded(p), 0.5f) << ms;
    }
    p.SetValuePresetFade(0.5f, 2000, 0);
    EXPECT_EQ(RunningFixtureFades(), 0u) << "the value it has already";

    // A newer recall takes the parameter from where the first left it.
    p.SetValuePresetFade(1.0f, 1000, 0);
    StepFixtureFades(gNow + 500);
    EXPECT_FLOAT_EQ(Folded(p), 0.75f);
    gNow += 500;
    p.SetValuePresetFade(0.0f, 1000, 0);
    EXPECT_EQ(RunningFixtureFades(), 1u);
    StepFixtureFades(gNow + 500);
    EXPECT_FLOAT_EQ(Folded(p), 0.375f);
    StepFixtureFades(gNow + 1000);
    EXPECT_FLOAT_EQ(Folded(p), 0.0f);

    // The user's value ends a running fade.
    p.SetValuePresetFade(1.0f, 1000, 0);
    StopFixtureFade(&p);
    p.SetValue(0.3f);
    StepFixtureFades(gNow + 1000);
    EXPECT_FLOAT_EQ(Folded(p), 0.3f);
    EXPECT_EQ(RunningFixtureFades(), 0u);
}

TEST_F(FixtureFades, AParameterFreedWhileItFadesLeavesNothingToStep) {
    auto p = std::make_unique<TuFixtureParameter>();
    TuFixtureParameter other;
    p->SetValuePresetFade(1.0f, 5000, 0);
    other.SetValuePresetFade(1.0f, 5000, 0);
    EXPECT_EQ(RunningFixtureFades(), 2u);
    p.reset();
    EXPECT_EQ(RunningFixtureFades(), 1u);
    // The step writes the fade that is left and touches nothing freed.
    StepFixtureFades(gNow + 6000);
    EXPECT_FLOAT_EQ(Folded(other), 1.0f);
}

} // namespace
} // namespace tarvo
