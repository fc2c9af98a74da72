// Two-input arithmetic: length rules (1x1, 1xn, nx1, nxm, absent), zero
// divisors, NaN and infinity, and the outlet left unchanged where the rule says so.
#include <cmath>
#include <limits>

#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// One module takes the pairs of a case in turn, and only its last result is compared with Want. A
// case about a kept value therefore has two pairs: 6 / 3 first leaves 2 in the outlet, then 6 / 0
// must leave that 2 there.
struct TwoCase {
    const char* Name;
    int32_t Num;
    std::vector<std::pair<E, E>> Feeds; // A then B, in order; the last gives the result
    E Want;
};

class TwoInputs : public ModulesTest {};

TEST_F(TwoInputs, TableOfCases) {
    // Min, Max and Hypot repeat the shorter input, so Min of {1, 5, 2} and {4, 0} pairs the last 2
    // with 4, where the sum of unequal lengths stops at the shorter one. Mod works on whole
    // numbers, 7.9 and 2.5 giving 7 mod 2 = 1, so a divisor of 0.5 counts as zero. A dividend
    // saturated to the lowest 64-bit integer must not reach the C++ % with -1, whose quotient
    // overflows. ATan2 takes X as the first argument of atan2: X = 1, Y = 0 gives pi / 2.
    const std::vector<TwoCase> cases = {
        {"+ 1x1", 35, {{{2}, {3}}}, {5}},
        {"+ nx0", 35, {{{1, 2, 3}, E::Empty()}}, {1, 2, 3}},
        {"+ 0x1", 35, {{E::Empty(), {4}}}, {4}},
        {"+ 1xn", 35, {{{2}, {10, 20}}}, {12, 22}},
        {"+ nx1", 35, {{{10, 20}, {2}}}, {12, 22}},
        {"+ nxm shorter wins", 35, {{{1, 2, 3}, {10, 20}}}, {11, 22}},
        {"+ 0x0", 35, {{E::Empty(), E::Empty()}}, E::Empty()},
        {"- 0x1 negates", 36, {{E::Empty(), {2}}}, {-2}},
        {"- 0xn negates", 36, {{E::Empty(), {2, -3}}}, {-2, 3}},
        {"- 1xn", 36, {{{5}, {1, 2}}}, {4, 3}},
        {"- nx1", 36, {{{5, 6}, {1}}}, {4, 5}},
        {"- nxm", 36, {{{5, 6, 7}, {1, 2}}}, {4, 4}},
        {"- nx0", 36, {{{5, 6}, E::Empty()}}, {5, 6}},
        {"* absent", 38, {{{1, 2}, E::Empty()}}, E::Empty()},
        {"* 1xn", 38, {{{3}, {1, 2}}}, {3, 6}},
        {"* nx1", 38, {{{1, 2}, {3}}}, {3, 6}},
        {"* nxm", 38, {{{1, 2, 3}, {2, 2}}}, {2, 4}},
        {"* inf", 38, {{{Inf}, {2}}}, {Inf}},
        {"/ nx zero", 37, {{{6, 8}, {0}}}, {6, 8}},
        {"/ nxm zero", 37, {{{6, 8}, {2, 0}}}, {3, 0}},
        {"/ 1x1 zero keeps", 37, {{{6}, {3}}, {{6}, {0}}}, {2}},
        {"/ 1xn zero keeps element", 37, {{{12}, {3, 4}}, {{12}, {6, 0}}}, {2, 3}},
        {"/ absent", 37, {{E::Empty(), {2}}}, E::Empty()},
        {"Div truncates", 39, {{{-7}, {2}}}, {-3}},
        {"Div zero truncates previous", 39, {{{7.5f}, {1}}, {{7.5f}, {0}}}, {7}},
        {"Div inf saturates", 39, {{{Inf}, {1}}}, {9.223372e18f}},
        {"Div NaN gives 0", 39, {{{NaN}, {1}}}, {0}},
        {"Mod sign of dividend", 40, {{{-7}, {3}}}, {-1}},
        {"Mod truncates operands", 40, {{{7.9f}, {2.5f}}}, {1}},
        {"Mod divisor truncating to 0", 40, {{{7}, {0.5f}}}, {0}},
        {"Mod 1xn", 40, {{{7}, {2, 3, 0}}}, {1, 1, 0}},
        {"Mod nx zero", 40, {{{7, 8}, {0.2f}}}, {0, 0}},
        {"Mod huge saturates, -1 divisor", 40, {{{-Inf}, {-1}}}, {0}},
        {"Mod absent", 40, {{{7}, E::Empty()}}, E::Empty()},
        {"fMod", 398, {{{-7}, {3}}}, {-1}},
        {"fMod Circular", 846, {{{-7}, {3}}}, {2}},
        {"fMod zero", 398, {{{5}, {0}}}, {0}},
        {"fMod Circular zero", 846, {{{5, 6}, {0}}}, {0, 0}},
        {"Min cyclic", 46, {{{1, 5, 2}, {4, 0}}}, {1, 0, 2}},
        {"Min A absent", 46, {{E::Empty(), {3, 4}}}, {3, 4}},
        {"Max cyclic", 47, {{{1, 5, 2}, {4, 0}}}, {4, 5, 4}},
        {"Max B absent", 47, {{{1, 2}, E::Empty()}}, {1, 2}},
        {"Hypot", 456, {{{3}, {4}}}, {5}},
        {"Hypot A absent", 456, {{E::Empty(), {4}}}, {4}},
        {"Hypot cyclic", 456, {{{3, 0}, {4}}}, {5, 4}},
        {"ATan2 X=1 Y=0", 502, {{{1}, {0}}}, {float(M_PI / 2)}},
        {"ATan2 X=0 Y=-1", 502, {{{0}, {-1}}}, {float(M_PI)}},
        {"Power", 48, {{{2, 3}, {2}}}, {4, 9}},
        {"Power negative A0 keeps", 48, {{{5, 6}, {1}}, {{-2, 3}, {2}}}, {5, 6}},
        {"Power later negative", 48, {{{2, -2}, {0.5f}}}, {std::sqrt(2.0f), NaN}},
        {"Int Power no sign test", 400, {{{-2, 3}, {2}}}, {4, 9}},
        {"Power B absent", 48, {{{2, 3}, E::Empty()}}, {2, 3}},
    };
    for (const TwoCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TuModule* m = MakeNum(c.Num);
        // A fatal assertion leaves the whole test, so a module that can't be made also ends the
        // cases after it.
        ASSERT_NE(m, nullptr);
        // A goes in before B, so the A of a second pair first meets the B of the pair before. In
        // the kept Power case {-2, 3} meets the old exponent 1 first, and {5, 6} has to survive
        // that step too.
        for (const auto& [a, b] : c.Feeds) {
            Feed(m, 0, a);
            Feed(m, 1, b);
        }
        const E got = Out(m, 2);
        EXPECT_TRUE(Equal(got, c.Want)) << "got " << Show(got) << " want " << Show(c.Want);
    }
}

// Squares of these leave the float range: the result must not.
TEST_F(TwoInputs, HypotKeepsHugeAndTinyValues) {
    TuModule* m = MakeNum(456);
    // At 1e20 the square of 3k is 9e40, above the float maximum of about 3.4e38; at 1e-30 it is
    // 9e-60, which a float rounds to zero.
    for (const float k : {1e20f, 1e-30f, 1e18f}) {
        Feed(m, 0, {3 * k});
        Feed(m, 1, {4 * k});
        // Dividing by 5k makes the tolerance relative. Compared directly, a result of 0 would pass
        // for k = 1e-30, as 5e-30 is far below 1e-6.
        EXPECT_NEAR(Out(m, 2).V[0] / (5 * k), 1.0f, 1e-6f) << k;
    }
}

TEST_F(TwoInputs, TerminalsAndNamesAreThoseOfPatchFiles) {
    TuModule* atan2 = MakeNum(502);
    EXPECT_EQ(T(atan2, 0)->GetCaption(), "X");
    EXPECT_EQ(T(atan2, 1)->GetCaption(), "Y");
    EXPECT_EQ(atan2->Num, 502);
    EXPECT_EQ(atan2->ClassName(), "TpgTrigonometric_ArcTan2");
    // Nothing is fed here, so this reads the inlet's starting value; a start of 0 would make an
    // unwired B a zero divisor.
    EXPECT_EQ(Out(MakeNum(398), 1).V[0], 1.0f); // fMod's B starts at 1
    EXPECT_TRUE(T(MakeNum(400), 1)->IsInteger);
    TuModule* add = MakeNum(35);
    EXPECT_EQ(add->GetCaption(), "+");
    EXPECT_TRUE(add->DontNeedProcess);
}

TEST_F(TwoInputs, EqualValueAgainRecomputesNothing) {
    TuModule* m = MakeNum(35);
    Feed(m, 0, {1});
    Feed(m, 1, {2});
    // Written straight into the outlet's buffer, past SetValue, so that 99 stays until the module
    // computes 1 + 2 again.
    T(m, 2)->EVT->Pvalue[0] = 99; // a recompute would overwrite it
    Feed(m, 1, {2});
    EXPECT_EQ(Out(m, 2).V[0], 99);
    // A standard id goes to the module base and computes nothing either.
    m->CallBack(m, MsgControl, idResetButton, 0);
    EXPECT_EQ(Out(m, 2).V[0], 99);
}

TEST_F(TwoInputs, SwapExchangesWiresUnlessBypassed) {
    TuModule* m = MakeNum(906);
    // Bypass takes terminal 0, which moves the inlets to 1 and 2 and the outlets to 3 and 4,
    // unlike the arithmetic modules above.
    ASSERT_EQ(T(m, 0), m->Bypass);
    EXPECT_EQ(T(m, 3)->GetCaption(), "out A");
    EXPECT_EQ(T(m, 4)->GetCaption(), "out B");
    Feed(m, 1, {1, 2});
    // An absent input is swapped like a value: it must empty out A, not leave an older value
    // there.
    Feed(m, 2, E::Empty());
    EXPECT_TRUE(Equal(Out(m, 3), E::Empty()));
    EXPECT_TRUE(Equal(Out(m, 4), {1, 2}));
    m->Bypass->SetValue(1, false); // direct: recomputes at once
    EXPECT_TRUE(Equal(Out(m, 3), {1, 2}));
    EXPECT_TRUE(Equal(Out(m, 4), E::Empty()));
}

} // namespace
} // namespace tarvo::testing
