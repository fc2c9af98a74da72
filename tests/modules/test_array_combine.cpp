// Concatenation and split, combine and split, multi compare and random colour arrays.
#include "tests/modules/ArrayTestSupport.h"

namespace tarvo::testing {
namespace {

using ArrayCombine = ArrayModulesTest;

TEST_F(ArrayCombine, ConcatAndSplitOnTheirCases) {
    // Inputs are fed in the order written, and some rows depend on it: the NULL comes last, after
    // inlet 0 already holds 1, so both the inlet and the output must keep their earlier values. In
    // the wrapping split, three outlets of size 2 need six values and only five exist, so the
    // sixth is the first again. An empty input yields zeros at the full output size.
    Run({
        // Concat (2 inlets): 0, 1 in, 2 out
        {"concat", 483, {{0, {1, 2}}, {1, {3}}}, {{2, {1, 2, 3}}}},
        {"concat empty first", 483, {{1, {3}}, {0, E::Empty()}}, {{2, {3}}}},
        {"concat empty second", 483, {{0, {1, 2}}, {1, E::Empty()}}, {{2, {1, 2}}}},
        {"concat all empty", 483, {{0, E::Empty()}, {1, E::Empty()}}, {{2, E::Empty()}}},
        {"concat refuses NULL", 483, {{0, {1}}, {1, {2}}, {0, E::Null()}}, {{0, {1}}, {2, {1, 2}}}},
        {"concat of three", 483, {{0, {1}}, {2, {3}}, {1, E::Empty()}}, {{3, {1, 3}}}, 3},
        // Split (3 outlets): 0 in, 1 output size, 2 nb outputs, 3.. outlets
        {"split wraps", 706, {{1, {2}}, {0, {1, 2, 3, 4, 5}}}, {{3, {1, 2}}, {4, {3, 4}}, {5, {5, 1}}}, 3},
        {"split fewer outputs",
         706,
         {{1, {2}}, {0, {1, 2, 3}}, {2, {1}}},
         {{3, {1, 2}}, {4, E::Empty()}, {5, E::Empty()}},
         3},
        {"split of empty", 706, {{1, {3}}, {0, E::Empty()}}, {{3, {0, 0, 0}}, {4, {0, 0, 0}}}},
    });
}

TEST_F(ArrayCombine, ConcatJoinsTextsAndColoursAlike) {
    TuModule* s = MakeNum(484, 3);
    EXPECT_EQ(s->GetCaption(), "Concat String");
    // The empty text in the middle adds nothing and leaves no gap between its neighbours.
    for (auto [t, text] : {std::pair{0, "ab"}, {1, ""}, {2, "cd"}}) {
        TEVT ev(nullptr, 1);
        ev.SetText(text);
        T(s, t)->SetEVTValue(&ev);
    }
    EXPECT_EQ(T(s, 3)->EVT->GetText(), "abcd");
    EXPECT_EQ(T(s, 0)->SavedKeyName(), "string 1");
    TuModule* c = MakeNum(601);
    Feed(c, 0, {Bits(0xFF00FF00u)});
    Feed(c, 1, {Bits(0x80FFFFFFu), Bits(0x7FC00001u)}); // a colour and a NaN pattern
    // The comparison is by bits because a NaN is not equal even to itself, and because a colour
    // must come through unchanged.
    EXPECT_TRUE(SameBits(Out(c, 2), {Bits(0xFF00FF00u), Bits(0x80FFFFFFu), Bits(0x7FC00001u)}));
    EXPECT_EQ(T(c, 2)->SavedKeyName(), "color out");
}

TEST_F(ArrayCombine, ADamagedQueryAnswerStaysInsideTheSlots) {
    struct Case {
        int32_t Num, Q1;
        const char *Last, *PastLast;
    };
    // Q1 is a count far outside the range the module allows. The last caption must exist and the
    // next must not, which pins the count from both sides: 5000 inlets become 128, -7 outlets
    // become 2. The values of 681 count from 0, so "value 63" means 64 of them.
    for (const Case& c :
         {Case{483, 5000, "array in 128", "array in 129"}, Case{706, -7, "array out 2", "array out 3"},
          Case{713, 99, "array 32", "array 33"}, Case{681, 1000, "value 63", "value 64"}}) {
        TuModule* m = MakeNum(c.Num, c.Q1);
        EXPECT_GE(m->findFaderIndexByCaption(c.Last), 0) << c.Num;
        EXPECT_LT(m->findFaderIndexByCaption(c.PastLast), 0) << c.Num;
    }
}

TEST_F(ArrayCombine, CombineAndItsInverse) {
    // As a float the first pattern is subnormal, so arithmetic that flushes such numbers to zero
    // would destroy it. Elements have to be moved as they are.
    const float midi = Bits(0x00403C90u), colour = Bits(0xFF123456u);
    // With a combine size of 2, dealing out sends value i to array i modulo 2, and weaving takes
    // one value from each array in turn. The longest array sets the number of rounds.
    Run({
        // Combine Inv Arr (3 arrays): 0 combined, 1..3 arrays, 4 combine size
        {"deal out to 2", 713, {{0, {1, 2, 3, 4, 5}}, {4, {2}}}, {{1, {1, 3}}, {2, {2, 4}}, {3, E::Empty()}}},
        {"fewer values than arrays", 713, {{0, {7, 8}}}, {{1, {7}}, {2, {8}}, {3, E::Empty()}}},
        {"empty combined", 713, {{0, E::Empty()}}, {{1, E::Empty()}, {2, E::Empty()}, {3, E::Empty()}}},
        // Combine Arr: 0 combined (out), 1..3 arrays (in), 4 combine size
        {"weave, shorter repeated", 714, {{4, {2}}, {1, {1, 2, 3}}, {2, {10}}}, {{0, {1, 10, 2, 10, 3, 10}}}},
        {"weave with an empty array", 714, {{4, {2}}, {1, {1, 2}}, {2, E::Empty()}}, {{0, {1, 0, 2, 0}}}},
        {"weave two empty", 714, {{4, {2}}, {1, E::Empty()}, {2, E::Empty()}}, {{0, E::Empty()}}},
    });
    TuModule* c = MakeNum(714);
    Feed(c, 4, {2});
    Feed(c, 1, {midi, midi});
    Feed(c, 2, {colour, colour});
    EXPECT_TRUE(SameBits(Out(c, 0), {midi, colour, midi, colour}));
    TuModule* s = MakeNum(713);
    // The size must match the one used for weaving, or the values would be dealt to the wrong
    // arrays.
    Feed(s, 4, {2});
    Feed(s, 0, Out(c, 0));
    EXPECT_TRUE(SameBits(Out(s, 1), {midi, midi}));
    EXPECT_TRUE(SameBits(Out(s, 2), {colour, colour}));
}

TEST_F(ArrayCombine, MultiComparePlacesEveryElement) {
    TuModule* m = MakeNum(681, 3); // 0 in, 1..3 values, 4..7 between, 8 index, 9..11 equal, 12 index
    EXPECT_EQ(T(m, 4)->GetCaption(), " < val 0");
    EXPECT_EQ(T(m, 5)->GetCaption(), ">= val 0 & < val 1");
    EXPECT_EQ(T(m, 7)->GetCaption(), " >= val 2");
    EXPECT_EQ(T(m, 11)->GetCaption(), "= val 2");
    Feed(m, 2, {10});
    Feed(m, 3, {20});
    // Value 0 is not fed and acts as 0 here. So 5 lies in interval 1, -1 below all in interval 0,
    // and 20 reaches the last limit, interval 3. Only 20 equals a value, number 2; the others
    // report -1.
    Feed(m, 0, {5, -1, 20});
    EXPECT_TRUE(Equal(Out(m, 4), {0, 1, 0}));
    EXPECT_TRUE(Equal(Out(m, 5), {1, 0, 0}));
    EXPECT_TRUE(Equal(Out(m, 7), {0, 0, 1}));
    EXPECT_TRUE(Equal(Out(m, 8), {1, 0, 3}));
    EXPECT_TRUE(Equal(Out(m, 11), {0, 0, 1}));
    EXPECT_TRUE(Equal(Out(m, 12), {-1, -1, 2}));
    Feed(m, 0, {std::nanf("")});
    EXPECT_TRUE(Equal(Out(m, 8), {-1})); // NaN lies in no interval
    EXPECT_TRUE(Equal(Out(m, 12), {-1}));
}

TEST_F(ArrayCombine, RandomColorOnTrigger) {
    TuModule* m = MakeNum(589);   // 0 trigger, 1 size, 2 A, 3 R, 4 G, 5 B, 6 colour array
    EXPECT_EQ(Out(m, 6).Len, 16); // generated once at creation
    Feed(m, 2, {0.5f});
    Feed(m, 3, {0});
    Press(m, 0);
    EXPECT_EQ(Out(m, 0).V.at(0), 0); // the trigger goes back to 0
    const TEVT& c = *T(m, 6)->EVT;
    // The length is checked first, since the loop below would pass without testing anything on an
    // empty array.
    ASSERT_EQ(c.Flen, 16);
    for (int32_t i = 0; i < c.Flen; ++i) {
        // The 0.5 fed to A shows up as 128 in the top byte, and the 0 fed to R as an empty red
        // byte.
        EXPECT_EQ(c.RawCell(i) >> 24, 128u);
        EXPECT_EQ((c.RawCell(i) >> 16) & 0xFF, 0u);
        EXPECT_LE(c.RawCell(i) & 0xFF, 254u);
    }
    // A size of 0 must clear the array on the next trigger, not leave the previous 16 colours.
    Feed(m, 1, {0});
    Press(m, 0);
    EXPECT_EQ(Out(m, 6).Len, 0);
}

} // namespace
} // namespace tarvo::testing
