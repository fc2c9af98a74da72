// The value-control base: the state of a new control, flow types, the range
// setters with their clamping rules, randomize and reset through the hooks,
// and the fade entry points that either queue or set at once.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "ValueTestSupport.h"
#include "core/model/uFlowTypes.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

using ParameterTest = FadeTest;

// Checks a value control without a window: its initial state, its range and flow type, and the
// ways its value is changed. Tests write the starting value straight into EVT, call one entry
// point, then read EVT again or the lists Sets and Colors, where the test control notes the value
// and colour calls that reach it. A fade request either shows up in those lists at once or becomes
// an item in the shared fade list, and the last tests check which of the two happens and how items
// end.
TEST_F(ParameterTest, NewControlHoldsZeroInAOneElementFloatEventOverTheUnitRange) {
    TuTestParam p(nullptr);
    EXPECT_EQ(p.EVT, &p.FEVT);
    EXPECT_EQ(p.OldEVT, &p.FOldEVT);
    EXPECT_EQ(p.EVT->Flen, 1);
    EXPECT_EQ(p.EVT->Pvalue[0], 0.0f);
    EXPECT_EQ(p.GetFlowType(), DATA_FLOAT);
    EXPECT_EQ(p.EVT->FlowColor, TFlowType(DATA_FLOAT).getFlowColor());
    EXPECT_EQ(p.EVT->FMin, 0.0f);
    EXPECT_EQ(p.EVT->FMax, 1.0f);
    EXPECT_EQ(p.EVT->FOwner, &p);
    EXPECT_EQ(p.DefaultValue, 0.0f);
    // Infinity equals no finite value, so the old event cannot be mistaken for the current 0.
    EXPECT_TRUE(std::isinf(p.OldEVT->Pvalue[0]) && p.OldEVT->Pvalue[0] > 0);
    EXPECT_TRUE(p.equal0());
    EXPECT_FALSE(p.equal1());
    EXPECT_EQ(p.GetBorderWidth(), 0.0f);
    EXPECT_TRUE(p.ShowValue && p.CanBind && p.CanQuantize && p.CanKeyLearn && p.HasUserAddress);
    EXPECT_FALSE(p.CanOSCLearn || p.HasEnabledSettings || p.ReportEnabledOpacity);
    EXPECT_EQ(p.DefaultWidth, 160.0f);
    EXPECT_EQ(p.DefaultHeight, 14.0f);
}

// The match is on the whole flow type, not on a bit: AUDIO alone empties the event, but AUDIO
// combined with DATA_FLOAT keeps its three elements. The length is set to 3 first so that an
// untouched event differs from both an emptied one and the default of one element.
TEST_F(ParameterTest, AudioAndMidiEmptyTheEventOtherFlowTypesKeepItsLength) {
    struct {
        uint32_t Flow;
        int32_t Len;
    } cases[] = {{AUDIO, 0}, {MIDI, 0}, {DATA_FLOAT, 3}, {COLOR, 3}, {TEXT, 3}, {AUDIO | DATA_FLOAT, 3}};
    for (const auto& c : cases) {
        TuTestParam p(nullptr);
        p.EVT->setLen(3);
        p.SetFlowType(c.Flow);
        EXPECT_EQ(p.EVT->Flen, c.Len) << std::hex << c.Flow;
        EXPECT_EQ(p.GetFlowType(), c.Flow);
        EXPECT_EQ(p.EVT->FlowColor, TFlowType(c.Flow).getFlowColor());
        EXPECT_EQ(p.EVT->FlowLiteColor, TFlowType(c.Flow).getLiteFlowColor());
    }
}

// The stored ends are sorted, but the value is clamped as max(Ami, min(value, Ama)) with the
// unsorted arguments. For 9 with (5, 2) the inner step gives 2 and the outer one 5, so a swapped
// call lands on Ami whatever the value was. Sorting before clamping would leave 3 at 3 and break
// the second row.
TEST_F(ParameterTest, SetMinMaxOrdersTheEndsAndClampsWithTheArgumentsAsPassed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        float Before, Ami, Ama, Min, Max, After;
    } cases[] = {
        {0.0f, 5, 2, 2, 5, 5},     {3.0f, 5, 2, 2, 5, 5},    {9.0f, 5, 2, 2, 5, 5}, // swapped: always Ami
        {20.0f, 0, 10, 0, 10, 10}, {-1.0f, 0, 10, 0, 10, 0}, {4.0f, 0, 10, 0, 10, 4},
    };
    for (const auto& c : cases) {
        TuTestParam p(nullptr);
        p.EVT->Pvalue[0] = c.Before;
        p.SetMinMax(c.Ami, c.Ama);
        EXPECT_EQ(p.EVT->FMin, c.Min);
        EXPECT_EQ(p.EVT->FMax, c.Max);
        EXPECT_EQ(p.EVT->Pvalue[0], c.After) << c.Before << " " << c.Ami << " " << c.Ama;
        EXPECT_EQ(p.EVT->Flen, 1);
    }
    TuTestParam p(nullptr);
    // Comparisons with NaN are false, so neither end catches it and it stays in the event.
    p.EVT->Pvalue[0] = nan;
    p.SetMinMax(0, 1);
    EXPECT_TRUE(std::isnan(p.EVT->Pvalue[0]));
    EXPECT_TRUE(p.Sets.empty());
}

// SetMinValue spares a value equal to the current maximum, and SetMaxValue one equal to the
// current minimum. With the value at 1 and a new minimum of 2, the value stays 1 and lies outside
// the range, so callers that move both ends one after the other can pass through such a state.
TEST_F(ParameterTest, MinAndMaxSettersClampUnlessTheValueSitsOnTheOtherEnd) {
    struct {
        const char* Name;
        float Value;
        bool SetMin;
        float End, After;
    } cases[] = {
        {"below new minimum", 0.2f, true, 0.5f, 0.5f},
        {"on the maximum, minimum above it", 1.0f, true, 2.0f, 1.0f},
        {"on the maximum, maximum below it", 1.0f, false, 0.5f, 0.5f},
        {"above new maximum", 0.8f, false, 0.5f, 0.5f},
        {"on the minimum, maximum below it", 0.0f, false, -1.0f, 0.0f},
        {"inside", 0.7f, true, 0.5f, 0.7f},
    };
    for (const auto& c : cases) {
        TuTestParam p(nullptr);
        p.EVT->Pvalue[0] = c.Value;
        // The length acts as a detector: a clamp that writes the value brings it back to 1, while
        // an untouched value leaves it at 0. NeedUpdate is cleared as well, and has to be set
        // again even when the value did not move.
        p.EVT->setLen(0);
        p.NeedUpdate = 0;
        if (c.SetMin)
            p.SetMinValue(c.End);
        else
            p.SetMaxValue(c.End);
        EXPECT_EQ(p.EVT->Pvalue[0], c.After) << c.Name;
        EXPECT_EQ(p.EVT->Flen, c.After != c.Value ? 1 : 0) << c.Name;
        EXPECT_EQ(c.SetMin ? p.EVT->FMin : p.EVT->FMax, c.End) << c.Name;
        EXPECT_TRUE(p.NeedUpdate) << c.Name;
    }
}

// Saves the global palette and puts it back when the test's scope ends, also when a failed ASSERT
// leaves the test early. Without it the marker colours would leak into later tests.
class PaletteGuard {
  public:
    PaletteGuard() {
        for (int k = 0; k < ColorSetCount; ++k)
            Saved[k] = PaletteColors[k].load();
    }
    ~PaletteGuard() {
        for (int k = 0; k < ColorSetCount; ++k)
            PaletteColors[k] = Saved[k];
    }
    TAlphaColor Saved[ColorSetCount];
};

TEST_F(ParameterTest, RandomColourComesFromTheSixteenEntriesFavouringTheirFirstQuarters) {
    PaletteGuard keep;
    // Gives each entry its own index as colour, so the drawn entry can be read back from the low
    // byte.
    for (int k = 0; k < ColorSetCount; ++k)
        PaletteColors[k] = 0xFF000000u + static_cast<TAlphaColor>(k);
    TuTestParam p(nullptr);
    p.SetFlowType(COLOR);
    // An unusual range, to show that a random colour neither uses nor changes it.
    p.SetMinMax(-3, 7);
    std::map<int, int> hits;
    const int draws = 24000;
    for (int i = 0; i < draws; ++i) {
        p.Randomize();
        ASSERT_EQ(p.Colors.back().Index, -1);
        hits[static_cast<int>(p.Colors.back().Color & 0xFF) - cl0]++;
    }
    EXPECT_TRUE(p.Sets.empty());
    EXPECT_EQ(p.EVT->FMin, -3.0f);
    EXPECT_EQ(p.EVT->FMax, 7.0f);
    for (const auto& [k, n] : hits) {
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 16);
        // Entries 0 to 3 and 8 to 11 come up twice as often as the others. The weights add up: 8 ×
        // 2/24 + 8 × 1/24 = 1. With 24000 draws that is 2000 or 1000 hits, give or take 400, so
        // the two bands cannot overlap.
        const bool favoured = (k % 8) < 4;
        // 2/24 or 1/24 of the draws each.
        EXPECT_NEAR(n, draws * (favoured ? 2 : 1) / 24, draws / 60) << k;
    }
    // The loop above visits just the entries that were hit, so an entry that was never drawn would
    // go unnoticed without this count.
    EXPECT_EQ(hits.size(), 16u);
}

TEST_F(ParameterTest, RandomValueStaysInTheRangeAndFollowsTheScaleMode) {
    double mean[3] = {};
    for (int mode = 0; mode < 3; ++mode) {
        TuTestParam p(nullptr);
        p.SetMinMax(10, 20);
        // Relies on the three modes being numbered 0 to 2. A uniform draw x is bent before it is
        // spread over the range: x = 0.5 gives 15 in linear mode, about 10.63 with x^4 in log mode
        // and about 18.41 with x^(1/4) in exp mode.
        p.LogScale = static_cast<TLogScale>(mode);
        for (int i = 0; i < 4000; ++i) {
            p.Randomize();
            const TSetCall c = p.Sets.back();
            ASSERT_TRUE(c.Record);
            ASSERT_GE(c.Value, 10.0f);
            ASSERT_LE(c.Value, 20.0f);
            // Maps the value back to 0..1 and adds its share of the mean. Over 4000 draws the
            // tolerance of 0.03 is more than six standard errors wide, so chance failures are very
            // unlikely.
            mean[mode] += (c.Value - 10) / 10 / 4000;
        }
    }
    // E[x] = 1/2, E[x^4] = 1/5, E[x^(1/4)] = 4/5.
    EXPECT_NEAR(mean[lsLinear], 0.5, 0.03);
    EXPECT_NEAR(mean[lsLog], 0.2, 0.03);
    EXPECT_NEAR(mean[lsExp], 0.8, 0.03);
}

// The flow type picks which default is used, and a colour flow still counts as one when combined
// with ARRAY. The first control has both defaults set, so taking the wrong one would show up in
// Colors.
TEST_F(ParameterTest, ResetGoesBackToTheDefaultValueOrColourAndRecordsIt) {
    TuTestParam v(nullptr);
    v.DefaultValue = 0.25f;
    v.DefaultValueAsColor = 0xFF112233;
    v.EVT->Pvalue[0] = 0.9f;
    v.doReset();
    ASSERT_EQ(v.Sets.size(), 1u);
    EXPECT_EQ(v.Sets[0].Value, 0.25f);
    EXPECT_TRUE(v.Sets[0].Record);
    EXPECT_TRUE(v.Colors.empty());

    TuTestParam c(nullptr);
    c.SetFlowType(COLOR | ARRAY);
    c.DefaultValueAsColor = 0xFF112233;
    c.doReset();
    ASSERT_EQ(c.Colors.size(), 1u);
    EXPECT_EQ(c.Colors[0].Color, 0xFF112233u);
    EXPECT_EQ(c.Colors[0].Index, -1);
    EXPECT_TRUE(c.Sets.empty());
}

// A fade needs a positive time, the enabled flag and a target that differs from the present value.
// Each row breaks one of these. The value is still set and recorded when it equals the present
// one, so a request is not dropped silently. A NaN time is not greater than 0 and has to take the
// same path.
TEST_F(ParameterTest, FadeEntryPointsSetAtOnceWhenNoFadeIsAsked) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        const char* Name;
        float Value, Time;
        TLongBool Enabled;
    } cases[] = {
        {"zero time", 0.7f, 0, LongBoolTrue},
        {"disabled", 0.7f, 500, 0},
        {"same value", 0.3f, 500, LongBoolTrue},
        {"NaN time", 0.7f, nan, LongBoolTrue},
    };
    for (const auto& c : cases) {
        TuTestParam p(nullptr);
        p.EVT->Pvalue[0] = 0.3f;
        p.SetValuePresetFade(c.Value, c.Time, 0, c.Enabled);
        ASSERT_EQ(p.Sets.size(), 1u) << c.Name;
        EXPECT_EQ(p.Sets[0].Value, c.Value) << c.Name;
        EXPECT_TRUE(p.Sets[0].Record) << c.Name;

        const TAlphaColor same = 0xFF010203;
        p.EVT->PCardinalvalue[0] = same;
        // The name is turned into a std::string so that the text is compared, not the pointers.
        // The other rows ask for a different colour, which leaves the time or the flag as the sole
        // reason not to fade.
        p.SetValuePresetFadeColor(c.Name == std::string("same value") ? same : 0xFFFFFFFF, c.Time, 0,
                                  c.Enabled);
        ASSERT_EQ(p.Colors.size(), 1u) << c.Name;
        EXPECT_EQ(p.Colors[0].Index, -1);
        EXPECT_EQ(Fades().Count(), 0) << c.Name;
    }
}

TEST_F(ParameterTest, AFadeRequestQueuesOneItemAndReplacesTheEarlierOne) {
    TuTestParam p(nullptr);
    p.EVT->Pvalue[0] = 0.2f;
    p.SetValuePresetFade(0.8f, 1000, 3, LongBoolTrue);
    ASSERT_EQ(Fades().Count(), 1);
    const TFadeItem& a = *Fades()[0];
    EXPECT_EQ(a.FadeType, ftSimpleFade);
    EXPECT_EQ(a.Target, static_cast<TuComponent*>(&p));
    EXPECT_TRUE(a.Valid);
    EXPECT_EQ(a.FadeTime, 1000.0);
    EXPECT_EQ(a.InitialValue, 0.2f);
    EXPECT_EQ(a.DeltaValue, 0.8f - 0.2f);
    EXPECT_EQ(a.TargetValue, 0.8f);
    EXPECT_EQ(a.CurveShape, 3);
    EXPECT_TRUE(p.Sets.empty()); // nothing moves before the next step

    p.SetValuePresetFade(0.5f, 200, 0, LongBoolTrue);
    p.SetValuePresetFadeColor(0xFF00FF00, 300, 1, LongBoolTrue);
    // Replaced items stay in the list with Valid off, which is why the colour fade is found at
    // index 2 while one item counts as valid. A colour fade also replaces a value fade of the same
    // control.
    ASSERT_EQ(ValidFades(), 1);
    const TFadeItem& c = *Fades()[2];
    EXPECT_TRUE(c.Valid);
    EXPECT_EQ(c.FadeType, ftColorFade);
    EXPECT_EQ(c.InitialColor, p.EVT->PCardinalvalue[0]);
    EXPECT_EQ(c.FinalColor, 0xFF00FF00u);
    EXPECT_EQ(c.ArrayIndex, -1);
}

// Items hold a plain pointer to their control, so a fade still valid after Free would lead the
// next step into freed memory. The item is switched off rather than removed, and the count stays
// 2.
TEST_F(ParameterTest, DestroyingAControlEndsItsFadesAndNoOtherOnes) {
    auto* p = new TuTestParam(nullptr);
    TuTestParam other(nullptr);
    p->SetValuePresetFade(1, 1000, 0, LongBoolTrue);
    other.SetValuePresetFade(1, 1000, 0, LongBoolTrue);
    p->Free();
    ASSERT_EQ(Fades().Count(), 2);
    EXPECT_FALSE(Fades()[0]->Valid);
    EXPECT_TRUE(Fades()[1]->Valid);
}

TEST_F(ParameterTest, WithoutAFadeListTheEntryPointsSetAtOnce) {
    // The global pointer becomes null before the list is deleted, so nothing can reach the list
    // during its destruction. The inner block makes the control's destructor run without a list
    // too.
    delete std::exchange(TarvoSettings.PresetFadeList, nullptr);
    {
        TuTestParam p(nullptr);
        p.SetValuePresetFade(0.9f, 100, 0, LongBoolTrue);
        p.SetValuePresetFadeColor(0xFF0000FF, 100, 0, LongBoolTrue);
        // Stepping and cancelling both have to accept the null list.
        ProcessPresetFades();
        CancelFades();
        // Nothing could ever move them, so they are set at once rather than lost.
        ASSERT_EQ(p.Sets.size(), 1u);
        EXPECT_EQ(p.Sets[0].Value, 0.9f);
        ASSERT_EQ(p.Colors.size(), 1u);
        EXPECT_EQ(p.Colors[0].Color, 0xFF0000FF);
    }
    // Puts an empty list back for code that runs after this test and expects one.
    TarvoSettings.PresetFadeList = new TuList<PTFadeItem>;
}

} // namespace
