// The ruler panel: where values fall on its three scales, the ranges it
// refuses, and the ticks it paints and thins on the default decibel scale.
#include <gtest/gtest.h>

#include "modules/widgets/papgDrawRuler.h"
#include "tests/controls/VisualTestSupport.h"

namespace tarvo::testing {
namespace {

using uitest::At;

class RulerPanel : public VisualTest {};

TEST_F(RulerPanel, ValuesFallOnTheScaleFromTheBottomOrTheLeft) {
    TuRulerPanel* v = TuRulerPanel::CreateRulerV(Panel, 10, 10, 40, 200);
    struct {
        int32_t Scale;
        float Value, Expected;
    } cases[] = {
        {TuRulerPanel::rsExp, 0, 200 * (1 - (84.0f / 96) * (84.0f / 96))},
        {TuRulerPanel::rsExp, 12, 0},
        {TuRulerPanel::rsExp, -84, 200},
        {TuRulerPanel::rsExp, -100, 200}, // below the minimum: the minimum's place
        {TuRulerPanel::rsLinear, -36, 100},
        {TuRulerPanel::rsLog, -84 + 96.0f / 16, 100}, // (1/16)^0.25 = 1/2
    };
    for (const auto& c : cases) {
        v->LogScale = c.Scale;
        EXPECT_NEAR(v->ValueToPosition(c.Value), c.Expected, 1e-3) << c.Scale << " " << c.Value;
    }
    TuRulerPanel h(Panel, 0, 0, 300, 30);
    h.LogScale = TuRulerPanel::rsLinear;
    h.SetBorderWidth(2);
    EXPECT_NEAR(h.ValueToPosition(-36), 2 + 296 * 0.5f, 1e-3);
}

TEST_F(RulerPanel, EqualEndsAreRefused) {
    TuRulerPanel* v = TuRulerPanel::CreateRulerV(Panel, 10, 10, 40, 200);
    EXPECT_FALSE(v->SetRange(5, 5));
    EXPECT_EQ(v->min, -84.0f);
    EXPECT_EQ(v->max, 12.0f);
    EXPECT_TRUE(v->SetRange(0, 10));
    // A range made equal another way still paints without failing.
    v->min = v->max = 3;
    EXPECT_EQ(v->ValueToPosition(3), 200.0f);
    v->SetVisible(true);
    Serve(5);
    Shot();
}

TEST_F(RulerPanel, DefaultDecibelTicksAreThinnedNearTheBottom) {
    TuRulerPanel* v = TuRulerPanel::CreateRulerV(Panel, 10, 10, 40, 200);
    v->gridColor = claBlack;
    v->showValues = 0;
    v->showMainLine = 0;
    v->SetVisible(true);
    Serve(5);
    auto shot = Shot();
    // A one-pixel line on a whole coordinate covers the rows on both sides of it.
    auto inked = [&](int Y) { return At(*shot, 10 + 4, Y).R < 200 || At(*shot, 10 + 4, Y - 1).R < 200; };
    for (float db : {0.0f, -12.0f, -24.0f, -36.0f, -48.0f, -60.0f, -72.0f})
        EXPECT_TRUE(inked(10 + int(std::nearbyint(v->ValueToPosition(db))))) << db;
    EXPECT_FALSE(inked(10 + 105)); // between -12 and -24
    // -84 lies 3 pixels below -72: thinned away, and the bottom stays clear.
    EXPECT_FALSE(inked(10 + 200));
}

} // namespace
} // namespace tarvo::testing
