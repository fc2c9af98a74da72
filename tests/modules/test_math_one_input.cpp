// One-input maths, trigonometry and rounding, A*in+B: element by element over
// the inlet's length, the zero and NaN branches, initial outlets, bypass.
#include <cmath>
#include <limits>

#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();
const float Pi = float(M_PI);

class OneInput : public ModulesTest {};

TEST_F(OneInput, TableOfCases) {
    struct Case {
        int32_t Num;
        E In, Want;
    };
    // Some rows pin the choice between nearby rules. For 23, 2.5 gives 2 and 3.5 gives 4, so ties
    // go to the even neighbour. For 364, 3.5 gives 0: it is rounded to 4 before the parity test,
    // where cutting it to 3 would give 1. For 24, infinity stops at 2^63, about 9.223372e18, and
    // NaN gives 0.
    const std::vector<Case> cases = {
        {13, {1, 0, -1, NaN}, {0, 0, 0, 0}},
        {13, {float(M_E)}, {1}},
        {14, {100, 0, -5}, {2, 0, 0}},
        {15, {0, 1}, {1, float(M_E)}},
        {16, {2, 0, -4, NaN}, {0.5f, 0, -0.25f, 0}},
        {17, {9, -4, 0}, {3, 0, 0}},
        {401, {-3}, {9}},
        {18, {-0.0f, -2}, {0, 2}},
        {19, {2, -3}, {-2, 3}},
        {290, {0.2f, 0.7f}, {0.8f, 0.3f}},
        {291, {1}, {2}},
        {298, {1}, {0}},
        {310, {-3, 0, 2, -0.0f}, {-1, 0, 1, 0}},
        {364, {2.5f, 3.5f, -3, 1e30f, NaN}, {0, 0, 1, 0, 0}},
        {11, {Pi / 2}, {1}},
        {12, {Pi}, {-1}},
        {454, {0}, {0}},
        {788, {Pi / 2, Pi, 3 * Pi / 2}, {1, 0, -1}},
        {26, {1}, {Pi / 2}},
        {27, {1}, {0}},
        {301, {0, 1, NaN}, {10000, 0.7853982f, 10000}},
        {815, {180}, {3.1415927f}},
        {816, {Pi}, {180}},
        {23, {2.5f, 3.5f, -2.5f}, {2, 4, -2}},
        {24, {-1.7f, Inf, NaN}, {-1, 9.223372e18f, 0}},
        {455, {-1.5f, 1.2f, 3}, {-1, 2, 3}},
        {453, {2.75f, -1.25f}, {0.75f, -0.25f}},
        {11, E::Empty(), E::Empty()},
    };
    for (const Case& c : cases) {
        // Rows carry no name, so a failure is reported with the module number.
        SCOPED_TRACE(c.Num);
        TuModule* m = MakeNum(c.Num);
        ASSERT_NE(m, nullptr);
        Feed(m, 0, c.In);
        const E got = Out(m, 1);
        EXPECT_TRUE(Equal(got, c.Want)) << "got " << Show(got) << " want " << Show(c.Want);
    }
}

TEST_F(OneInput, RoundStopsAtAValueBeyondTheIntegerRange) {
    TuModule* m = MakeNum(23);
    // Fills the outlet with 7 first, so that cells the next feed leaves unwritten can be told
    // apart: 1.4 becomes 1, 1e30 ends the loop, and 2.6 is never reached, leaving 7 rather than 3.
    Feed(m, 0, {7, 7, 7});
    Feed(m, 0, {1.4f, 1e30f, 2.6f});
    EXPECT_TRUE(Equal(Out(m, 1), {1, 7, 7}));
}

TEST_F(OneInput, InitialOutletsAndIdentity) {
    struct Case {
        int32_t Num;
        const char* Caption;
        float Out;
    };
    // Nothing is fed here, so these are the values at creation. They need not match the result for
    // an input of 0: module 310 starts at 1, yet turns a fed 0 into 0.
    for (const Case& c : {Case{310, "Sign", 1}, Case{364, "Odd", 1}, Case{298, "X-1", -1},
                          Case{290, "1-X", 1}, Case{15, "Exp", 1}, Case{13, "Ln", 0}, Case{53, "Not", 1}}) {
        TuModule* m = MakeNum(c.Num);
        EXPECT_EQ(m->GetCaption(), c.Caption);
        EXPECT_EQ(m->Num, c.Num);
        EXPECT_EQ(Out(m, 1).V.at(0), c.Out) << c.Caption;
        EXPECT_EQ(T(m, 0)->GetCaption(), "in");
        EXPECT_TRUE(T(m, 0)->AllowZeroLenAsInput);
        EXPECT_TRUE(T(m, 1)->EVT->MinMaxNoLimit);
    }
}

TEST_F(OneInput, OneMinusBypassPassesThroughAndRecomputesWhenOff) {
    TuModule* m = MakeNum(290);
    ASSERT_NE(m->Bypass, nullptr);
    m->Bypass->SetValue(1, false);
    Feed(m, 0, {0.2f, 0.7f});
    EXPECT_TRUE(Equal(Out(m, 1), {0.2f, 0.7f}));
    // No new feed follows: switching the bypass off must itself recompute from the input already
    // held, 1 - 0.2 = 0.8.
    m->Bypass->SetValue(0, false);
    EXPECT_TRUE(Equal(Out(m, 1), {0.8f, 0.3f}));
}

TEST_F(OneInput, AxPlusB) {
    struct Case {
        E In, A, B, Want;
    };
    // Only the first element of A counts: with {2, 10} the second result is 2*2+1 = 5, not 2*10+1
    // = 21. An empty B empties the outlet even though the input has two elements.
    for (const Case& c :
         {Case{{1, 2, 3}, {2}, {1}, {3, 5, 7}}, Case{{1, 2, 3}, {2, 10}, {1}, {3, 5, 7}},
          Case{{1, 2}, {2}, E::Empty(), E::Empty()}, Case{E::Empty(), {2}, {1}, E::Empty()}}) {
        TuModule* m = MakeNum(73);
        Feed(m, 0, c.In);
        Feed(m, 1, c.A);
        Feed(m, 2, c.B);
        EXPECT_TRUE(Equal(Out(m, 3), c.Want)) << Show(Out(m, 3));
    }
}

} // namespace
} // namespace tarvo::testing
