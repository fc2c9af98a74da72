// Unit conversions against their closed forms, the scale snapping of Freq to
// Note, the bypass of Round Freq, and the power and exponential shapers.
#include <cmath>
#include <limits>

#include "controls/standard/uListbox.h"
#include "modules/operators/pgScales.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// Modules are created by number with MakeNum; Feed and Out address controls by index, and Out
// returns a copyable E holding a length and its values.
class Conversion : public ModulesTest {};

// Closed forms in double precision; the modules compute in single precision.
double LinToFreq(double x) {
    // The clamp pins inputs outside 0 to 1 to the ends. x = 1 gives 2204 / 2205, not 1, which is
    // why row 803 feeds exactly that value to get 1 back.
    return (std::pow(2205.0, std::clamp(x, 0.0, 1.0)) - 1) / 2205;
}
double NoteHz(double n) {
    // Note 69 is 440 Hz and twelve notes double it, so 81 gives 880.
    return 440.0 * std::pow(2.0, (n - 69) / 12);
}

TEST_F(Conversion, OneInputRowsAgainstClosedForms) {
    struct Case {
        int32_t Num, In, Out;
        // Want is indexed by X's positions, so both need the same length.
        std::vector<float> X;
        std::vector<double> Want;
    };
    // In row 450, 450 Hz lies at note 69.39 and falls to 440, while 463 Hz lies at 69.88 and rises
    // to note 70. An input of 0 gives 8.1758 / 4, two octaves below note 0, and -450 gives the
    // same 440 as 450.
    const std::vector<Case> cases = {
        {802, 0, 1, {0, 0.5f, 1, -3, 7, NaN}, {0, LinToFreq(0.5), 2204.0 / 2205, 0, 2204.0 / 2205, 0}},
        {803, 0, 1, {0, float(LinToFreq(0.25)), 2204.0f / 2205, -1, NaN}, {0, 0.25, 1, 0, 0}},
        {86, 0, 1, {69, 60, 0, 81}, {440, NoteHz(60), NoteHz(0), 880}},
        {450, 1, 2, {450, 440, 0, -450, 463}, {440, 440, 8.175798915 / 4, 440, NoteHz(70)}},
        {97,
         0,
         1,
         {1, 0, 2, 0.5f, -1, NaN, 10},
         {0, -200, 20 * std::log10(2.0), 20 * std::log10(0.5), -200, -200, 20}},
        {98, 0, 1, {0, 20, -200, 6.0206f}, {1, 10, 1e-10, 2}},
        {451, 0, 1, {12, -12, 7, 0}, {2, 0.5, std::pow(2.0, 7.0 / 12), 1}},
        {452, 0, 1, {2, 0.5f, 1, 1.5f}, {12, -12, 0, 12 * std::log2(1.5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Num);
        TuModule* m = MakeNum(c.Num);
        ASSERT_NE(m, nullptr);
        Feed(m, c.In, E(c.X));
        const E got = Out(m, c.Out);
        ASSERT_EQ(got.Len, int32_t(c.X.size()));
        // The tolerance is relative above 1 and absolute below: 880 may be off by 0.00176, while
        // for the wanted 1e-10 the check only proves a result near zero.
        for (size_t i = 0; i < c.X.size(); ++i)
            EXPECT_NEAR(got.V[i], c.Want[i], 2e-6 * std::max(1.0, std::fabs(c.Want[i]))) << "element " << i;
        // An empty input has to empty the outlet rather than leave the previous values standing.
        Feed(m, c.In, E::Empty());
        EXPECT_EQ(Out(m, c.Out).Len, 0);
    }
}

TEST_F(Conversion, InitialValuesAndSkippedElements) {
    EXPECT_EQ(Out(MakeNum(97), 1).V[0], -200);
    EXPECT_EQ(Out(MakeNum(98), 1).V[0], 1);
    EXPECT_EQ(Out(MakeNum(451), 1).V[0], 1);
    TuModule* pitch = MakeNum(452);
    EXPECT_EQ(Out(pitch, 0).V[0], 1);
    // An element that is not positive keeps what the outlet held there.
    Feed(pitch, 0, {2, 4});
    Feed(pitch, 0, {0, -1, NaN});
    // The first feed left 12 and 24, from 12 * log2(2) and 12 * log2(4). The third element had no
    // earlier value, so only the length covers it.
    const E got = Out(pitch, 1);
    ASSERT_EQ(got.Len, 3);
    EXPECT_NEAR(got.V[0], 12, 1e-5);
    EXPECT_NEAR(got.V[1], 24, 1e-5);
}

TEST_F(Conversion, RoundFreqBypassPassesEverything) {
    TuModule* m = MakeNum(450);
    ASSERT_EQ(T(m, 0), m->Bypass);
    m->Bypass->SetValue(1, false);
    // Without the bypass 450 would come out as 440, so an unchanged 450 shows that no rounding
    // took place.
    for (const E& e : {E{450, 3}, E::Empty(), E{Inf}}) {
        Feed(m, 1, e);
        EXPECT_TRUE(Equal(Out(m, 2), e)) << Show(e);
    }
}

TEST_F(Conversion, FreqToNoteSnapsIntoTheScale) {
    struct Case {
        int32_t Scale, Root;
        std::vector<float> In;
        E Note;
        std::vector<double> Float;
    };
    const double a = 69 + 12 * std::log2(452.0 / 440);
    // In scale 1 with root 0, 470 Hz is note 70.14: it rounds to 70 (A#), which the scale lacks,
    // and is raised to 71. The float note stays unsnapped at 70.14.
    const std::vector<Case> cases = {
        {0, 0, {440, 452}, {69, 69}, {69, a}},
        {1,
         0,
         {440, 446, 470},
         {69, 69, 71},
         {69, 69 + 12 * std::log2(446.0 / 440), 69 + 12 * std::log2(470.0 / 440)}},
        {0, 0, {440, 0.5f}, {69, 0}, {69, 69}}, // below 1 Hz: note 0, the float note carried
        {0, 0, {0.5f, NaN}, {0, 0}, {0, NaN}},
        {1, 2, {float(NoteHz(63))}, {64}, {63}}, // D major: D# is raised to E
        {0, 0, {Inf}, {float(INT32_MAX)}, {Inf}},
    };
    // One module serves all rows. The carried float note must not cross from one row to the next:
    // after a row ending on 69, an opening 0.5 Hz still expects 0.
    TuModule* m = MakeNum(87);
    auto* scale = dynamic_cast<TuListBox*>(T(m, 3));
    auto* root = dynamic_cast<TuListBox*>(T(m, 4));
    ASSERT_TRUE(scale && root);
    EXPECT_EQ(scale->GetCaption(), "scale");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Scale * 100 + c.Root);
        scale->setItemIndex(c.Scale);
        root->setItemIndex(c.Root);
        Feed(m, 0, E(c.In));
        // The callback for control 3 comes once both lists and the input are set, so the outputs
        // compared belong to the whole row.
        m->CallBack(m, MsgControl, 3, 0);
        EXPECT_TRUE(Equal(Out(m, 1), c.Note)) << Show(Out(m, 1));
        const E fl = Out(m, 2);
        ASSERT_EQ(fl.Len, int32_t(c.Float.size()));
        for (size_t i = 0; i < c.Float.size(); ++i) {
            // EXPECT_NEAR cannot match NaN, nor two infinities whose difference is NaN, so these
            // go through Same.
            if (std::isnan(c.Float[i]) || std::isinf(c.Float[i]))
                EXPECT_TRUE(Same(fl.V[i], float(c.Float[i]))) << i;
            else
                EXPECT_NEAR(fl.V[i], c.Float[i], 1e-4) << i;
        }
    }
}

TEST_F(Conversion, UserScaleIsSharedAndLimitedToTwelveClasses) {
    SetUserScale(0xF001); // C only; the high bits are not pitch classes
    EXPECT_EQ(ScaleMask(UserScaleIndex), 0x001);
    // Snapping goes upwards only: from 61 the next C is 72, although 60 is nearer.
    EXPECT_EQ(SnapToScale(UserScaleIndex, 0, 61), 72);
    EXPECT_EQ(SnapToScale(UserScaleIndex, 0, 60), 60);
    SetUserScale(0);
    EXPECT_EQ(SnapToScale(UserScaleIndex, 0, 61), 73); // an empty scale: twelve steps, then it stops
    SetUserScale(0x0FFF);
    EXPECT_TRUE(NoteInScale(1, -1, 60));  // no root selected counts as C
    EXPECT_TRUE(NoteInScale(1, 0, 200));  // limited to 127 (G), not read as 200 (G#)
    // The cut to a byte has to come before the limit: limiting 300 first would give 127, a G,
    // which the scale contains.
    EXPECT_FALSE(NoteInScale(1, 0, 300)); // taken as a byte: 44 (G#)
}

TEST_F(Conversion, PowerAndExpScales) {
    struct Case {
        int32_t Num;
        E In, Coeff, Want;
    };
    // This is the exponent for coefficient 1, about 4.232. The curve bends around 0.5: 0.75 lies
    // halfway to the top, 0.5 to that power is about 0.053, and half of it added to 0.5 gives
    // about 0.527.
    const float p1 = std::exp(1.442695f);
    // One input with two coefficients gives one output for each: 4 to the powers 0.5 and 2 is 2
    // and 16.
    const std::vector<Case> cases = {
        {146, {0, 0.25f, 0.5f, 1}, {0}, {0, 0.25f, 0.5f, 1}},
        {146, {0.75f, 0.25f}, {1}, {0.5f + 0.5f * std::pow(0.5f, p1), 0.5f - 0.5f * std::pow(0.5f, p1)}},
        {146, E::Empty(), {1}, E::Empty()},
        {147, {0.5f, 0.25f}, {2}, {0.25f, 0.0625f}},
        {147, {4}, {0.5f, 2}, {2, 16}},
        {147, E::Empty(), {2}, E::Empty()},
    };
    for (const Case& c : cases) {
        TuModule* m = MakeNum(c.Num);
        // The coefficient goes in first, so that it is in place when the input arrives.
        Feed(m, 1, c.Coeff);
        Feed(m, 0, c.In);
        EXPECT_TRUE(Equal(Out(m, 2), c.Want)) << c.Num << " " << Show(Out(m, 2)) << " want " << Show(c.Want);
    }
    // A negative first value writes nothing (the outlet keeps its cells).
    TuModule* m = MakeNum(147);
    Feed(m, 1, {2});
    Feed(m, 0, {3, 5});
    // Had only the negative element been skipped, the second cell would now hold 0.0625 instead of
    // 25.
    Feed(m, 0, {-0.5f, 0.25f});
    EXPECT_TRUE(Equal(Out(m, 2), {9, 25}));
    EXPECT_TRUE(T(MakeNum(146), 2)->DontNeedSave);
    EXPECT_FALSE(MakeNum(147)->DontNeedProcess);
}

} // namespace
} // namespace tarvo::testing
