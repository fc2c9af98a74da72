// Comparison and logic: the element rules of the logic base, "null flow if
// false", exact tests (no tolerance, NaN false), texts and the negation.
#include <limits>

#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

// A NaN compares unequal even to itself, so the "= NaN" row must give 0 although both inputs hold
// the same constant.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

class Logical : public ModulesTest {};

TEST_F(Logical, TableOfCases) {
    struct Case {
        const char* Name;
        int32_t Num;
        E A, B;
        // State of the "null flow if false" switch while the row is evaluated.
        bool Block;
        E Want;
    };
    // The And, Or and Xor rows count 1 as true but not 0.99, 0.5 or 2. With two arrays the shorter
    // length wins: "3x5" tests 1>0, 5>9 and 3>1, giving {1, 0, 1}. A single value is compared with
    // each element of the other side. Null flow empties a lone false result, while {1, 3} > {2, 2}
    // stays {0, 1}.
    const std::vector<Case> cases = {
        {"> equal", 41, {2}, {2}, false, {0}},
        {">= equal", 43, {2}, {2}, false, {1}},
        {"= equal", 49, {2}, {2}, false, {1}},
        {"<> equal", 45, {2}, {2}, false, {0}},
        {"< ", 42, {1}, {2}, false, {1}},
        {"<= ", 44, {3}, {2}, false, {0}},
        {"= no tolerance", 49, {1}, {1.0000001f}, false, {0}},
        {"<> NaN", 45, {NaN}, {1}, false, {0}},
        {"= NaN", 49, {NaN}, {NaN}, false, {0}},
        {"And 0.99", 50, {1}, {0.99f}, false, {0}},
        {"And", 50, {1}, {1}, false, {1}},
        {"Or halves", 51, {0.5f}, {0.5f}, false, {0}},
        {"Or", 51, {0}, {1}, false, {1}},
        {"Xor 1 1", 52, {1}, {1}, false, {0}},
        {"Xor 0 1", 52, {0}, {1}, false, {1}},
        {"Xor 2 0", 52, {2}, {0}, false, {0}},
        {"false with null flow", 41, {1}, {2}, true, E::Empty()},
        {"true with null flow", 41, {3}, {2}, true, {1}},
        {"3x5", 41, {1, 5, 3}, {0, 9, 1, 1, 1}, false, {1, 0, 1}},
        {"1x5", 41, {2}, {1, 2, 3, 0, 5}, false, {1, 0, 0, 1, 0}},
        {"5x1", 42, {1, 2, 3}, {2}, false, {1, 0, 0}},
        {"arrays keep zeros under null flow", 41, {1, 3}, {2, 2}, true, {0, 1}},
        {"empty A", 41, E::Empty(), {1, 2}, false, E::Empty()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each row gets a fresh module, so no input or switch state carries over from the row
        // before.
        auto* m = dynamic_cast<TpgOperatorLogic_2_1*>(MakeNum(c.Num));
        ASSERT_NE(m, nullptr);
        m->Block->SetValue(c.Block ? 1 : 0, false);
        Feed(m, 0, c.A);
        Feed(m, 1, c.B);
        const E got = Read(*m->LogicOut->EVT);
        EXPECT_TRUE(Equal(got, c.Want)) << "got " << Show(got) << " want " << Show(c.Want);
    }
}

TEST_F(Logical, InitialOutletsBlockSwitchAndItsSavedName) {
    // The expected values are those of two equal inputs that are not 1: > gives 0, the three tests
    // that admit equality give 1, And gives 0.
    for (auto [num, want] :
         std::vector<std::pair<int32_t, float>>{{41, 0}, {43, 1}, {44, 1}, {49, 1}, {50, 0}}) {
        auto* m = dynamic_cast<TpgOperatorLogic_2_1*>(MakeNum(num));
        EXPECT_EQ(m->LogicOut->EVT->Pvalue[0], want) << num;
        EXPECT_EQ(m->Block->SavedName, "block");
        EXPECT_FALSE(m->TabFader(3).TerminalIn || m->TabFader(3).TerminalOut);
    }
    // Switching "null flow if false" recomputes at once.
    auto* m = dynamic_cast<TpgOperatorLogic_2_1*>(MakeNum(41));
    // 1 > 2 is false, so turning the switch on must empty the outlet without any new input.
    Feed(m, 0, {1});
    Feed(m, 1, {2});
    m->Block->SetValue(1, false);
    EXPECT_EQ(m->LogicOut->EVT->Flen, 0);
}

TEST_F(Logical, TextEquality) {
    auto* m = dynamic_cast<TpgOperatorLogic_2_1*>(MakeNum(396));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->LogicOut->EVT->Pvalue[0], 1.0f);
    // Unlike the numeric tests, a false text comparison still yields one value with this switch
    // on, hence the Flen of 1 expected for each pair.
    m->Block->SetValue(1, false);
    struct Case {
        const char *A, *B;
        float Want;
    };
    for (const Case& c :
         {Case{"abc", "abc", 1}, Case{"abc", "ABC", 0}, Case{"", "", 1}, Case{"ab", "abc", 0}}) {
        m->In1->SetTextValue(c.A);
        m->In2->SetTextValue(c.B);
        m->In1->EVT->SetText(c.A);
        m->In2->EVT->SetText(c.B);
        // The module is called by hand so that the outlet reflects the new pair before it is read.
        m->CallBack(m, MsgControl, 0, 0);
        EXPECT_EQ(m->LogicOut->EVT->Flen, 1) << c.A << "|" << c.B;
        EXPECT_EQ(m->LogicOut->EVT->Pvalue[0], c.Want) << c.A << "|" << c.B;
    }
}

TEST_F(Logical, Not) {
    TuModule* m = MakeNum(53);
    EXPECT_TRUE(Equal(Out(m, 1), {1}));
    // The threshold lies above 0.5: 0.5 still negates to 1, 0.6 to 0. Negative values and NaN
    // count as false and give 1.
    Feed(m, 0, {0, 0.5f, 0.6f, -3, NaN});
    EXPECT_TRUE(Equal(Out(m, 1), {1, 1, 0, 1, 1}));
    // Empty input passes through as empty; it is not treated as a false to be negated.
    Feed(m, 0, E::Empty());
    EXPECT_TRUE(Equal(Out(m, 1), E::Empty()));
}

} // namespace
} // namespace tarvo::testing
