// Value transforms: clip, gate, delete values, remove duplicates, running sum,
// normalise, smooth, sort, reverse and resample; bypass on every one.
#include <cmath>
#include <random>

#include "tests/modules/ArrayTestSupport.h"

namespace tarvo::testing {
namespace {

using ArrayTransforms = ArrayModulesTest;

TEST_F(ArrayTransforms, TheFamilyOnItsCases) {
    // A NaN fails every ordered comparison, so it never reaches the gate's threshold and lands in
    // the inverse outlet. The threshold itself passes: 0.5 against 0.5 goes to "out gate". Each
    // outlet puts 0 where the other holds the value, so positions are kept.
    const float nan = std::nanf("");
    // Each row holds a name, a module number, inlet values and expected outlet values. Trim ends 3
    // and 1 act as the range 1 to 3, both ends included, while several values in trim min are a
    // list to delete. Normalize computes (4 - 2) / (6 - 2) = 0.5 and gives 0 when all values are
    // equal. Sorted indexes are zero-based source positions. Factor 0.5 turns four elements into
    // two, 1 + 2 and 3 + 4 when accumulating; ten elements at 0.01 leave none.
    Run({
        // Clip: 1 in, 2 out, 3 min, 4 max
        {"clip", 227, {{3, {0}}, {4, {1}}, {1, {-1, 0.5f, 2}}}, {{2, {0, 0.5f, 1}}}},
        {"clip empty", 227, {{1, E::Empty()}}, {{2, E::Empty()}}},
        // Gate: 1 in, 2 out gate, 3 out inverse, 4 threshold
        {"gate", 228, {{4, {0.5f}}, {1, {0.2f, 0.5f, 0.9f}}}, {{2, {0, 0.5f, 0.9f}}, {3, {0.2f, 0, 0}}}},
        {"gate NaN goes to inverse", 228, {{4, {0.5f}}, {1, {nan, 1}}}, {{2, {0, 1}}, {3, {nan, 0}}}},
        // Delete Value: 1 in, 2 trim min, 3 trim max, 4 out
        {"delete range, ends given reversed", 369, {{1, {0, 1, 2, 3, 4}}, {2, {3}}, {3, {1}}}, {{4, {0, 4}}}},
        {"delete listed values", 369, {{1, {1, 2, 3, 1}}, {2, {1, 3}}}, {{4, {2}}}},
        {"delete with an empty trim passes", 369, {{1, {1, 2}}, {3, E::Empty()}}, {{4, {1, 2}}}},
        // Remove Duplicate, Recursive Add, Normalize: 1 in, 2 out
        {"duplicates", 653, {{1, {1, 2, 1, 3, 2}}}, {{2, {1, 2, 3}}}},
        {"duplicates of empty", 653, {{1, E::Empty()}}, {{2, E::Empty()}}},
        {"running sum", 655, {{1, {1, 2, 3}}}, {{2, {1, 3, 6}}}},
        {"normalize", 868, {{1, {2, 4, 6}}}, {{2, {0, 0.5f, 1}}}},
        {"normalize equal values", 868, {{1, {5, 5}}}, {{2, {0, 0}}}},
        {"normalize one value", 868, {{1, {7}}}, {{2, {0}}}},
        // Smooth: 1 in, 2 out, 3 amount
        {"smooth 0 returns the input", 696, {{3, {0}}, {1, {0, 4, 0, 1}}}, {{2, {0, 4, 0, 1}}}},
        {"smooth two elements", 696, {{3, {0.9f}}, {1, {1, 9}}}, {{2, {1, 9}}}},
        {"smooth both ways, max kept", 696, {{3, {0.5f}}, {1, {0, 4, 0, 0}}}, {{2, {0, 4, 1.6f, 0}}}},
        // Sort: 1 in, 2 out, 3 sorted indexes; Reverse: 1 in, 2 out
        {"sort", 137, {{1, {3, 1, 2}}}, {{2, {1, 2, 3}}, {3, {1, 2, 0}}}},
        {"sort one", 137, {{1, {4}}}, {{2, {4}}, {3, {0}}}},
        {"reverse", 138, {{1, {1, 2, 3}}}, {{2, {3, 2, 1}}}},
        // Expand: 1 in, 2 out, 3 factor, 4 mode (0 linear, 1 accumulation, 2 none)
        {"expand without interpolation", 230, {{3, {2}}, {1, {1, 2}}}, {{2, {1, 1, 2, 2}}}},
        {"compress by accumulation", 230, {{4, {1}}, {3, {0.5f}}, {1, {1, 2, 3, 4}}}, {{2, {3, 7}}}},
        {"compress to the mean", 230, {{4, {0}}, {3, {0.25f}}, {1, {1, 2, 3, 4}}}, {{2, {2.5f}}}},
        {"compress to nothing", 230, {{3, {0.01f}}, {1, E(std::vector<float>(10, 1))}}, {{2, E::Empty()}}},
        {"factor 1 copies", 230, {{1, {1, 2, 3}}}, {{2, {1, 2, 3}}}},
    });
}

// 0.01f lies slightly below 1/100, so its exact product with 100 is just under 1, and a length
// simply cut down from that would be 0. One element must come out: 4950 / 100 = 49.5.
TEST_F(ArrayTransforms, ExpandToOneElementOfAHundredIsTheirMean) {
    TuModule* m = MakeNum(230);
    Feed(m, 4, {0});
    Feed(m, 3, {0.01f});
    std::vector<float> v(100);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = float(i);
    Feed(m, 1, E(v));
    EXPECT_TRUE(Equal(Out(m, 2), {49.5f}));
}

TEST_F(ArrayTransforms, BypassGivesTheInputUnchanged) {
    for (int32_t num : {227, 228, 369, 653, 655, 868, 696, 137, 138, 230}) {
        TuModule* m = MakeNum(num);
        Feed(m, 0, {1});
        // Unsorted and with a repeated 3, so sorting, reversing or removing duplicates would
        // visibly change it.
        Feed(m, 1, {3, 1, 2, 3});
        EXPECT_TRUE(Equal(Out(m, num == 369 ? 4 : 2), {3, 1, 2, 3})) << num;
        if (num == 228) {
            EXPECT_TRUE(Equal(Out(m, 3), {3, 1, 2, 3}));
        } else if (num == 137) {
            // With nothing sorted, the index outlet counts 0, 1, 2, 3 and so still matches the
            // values beside it.
            EXPECT_TRUE(Equal(Out(m, 3), {0, 1, 2, 3}));
        }
    }
}

// The fast paths against the rule they implement, on random arrays with many repeats.
TEST_F(ArrayTransforms, RemoveDuplicateAndDeleteListedMatchTheirRules) {
    std::mt19937 rng(7);
    // Halved below, this gives at most 81 distinct values from -20 to 20, so 3000 elements are
    // bound to repeat.
    std::uniform_int_distribution<int> d(-40, 40);
    std::vector<float> in(3000), list(25);
    for (float& f : in)
        f = float(d(rng)) * 0.5f;
    for (float& f : list)
        f = float(d(rng)) * 0.5f;
    // Bits here turns a pattern into a float. The random values never produce -0.0, because
    // float(0) * 0.5f is +0.0, so it has to be planted.
    in[10] = Bits(0x80000000u); // -0.0 beside 0.0
    in[11] = 0.0f;
    std::vector<float> unique, kept;
    // Compares bytes, so -0.0 and 0.0 count as two different values, which == would merge. The
    // plain linear search serves as the reference for the modules' results.
    auto has = [](const std::vector<float>& v, float x) {
        for (float y : v)
            if (std::memcmp(&x, &y, 4) == 0) return true;
        return false;
    };
    // The first occurrence of a value stays, in input order. Deleting by list keeps repeats of the
    // values that are not listed.
    for (float x : in) {
        if (!has(unique, x)) unique.push_back(x);
        if (!has(list, x)) kept.push_back(x);
    }
    TuModule* dup = MakeNum(653);
    Feed(dup, 1, E(in));
    EXPECT_TRUE(SameBits(Out(dup, 2), E(unique)));
    TuModule* del = MakeNum(369);
    Feed(del, 1, E(in));
    // The list arrives after the array, so the module has to apply a changed trim to the input it
    // already holds.
    Feed(del, 2, E(list));
    EXPECT_TRUE(SameBits(Out(del, 4), E(kept)));
}

TEST_F(ArrayTransforms, SortKeepsEveryValueWithItsPosition) {
    std::mt19937 rng(3);
    // Only 51 possible values for 5000 elements, so there are many ties. The order of positions
    // among equal values is left open: the loop below asks only that each index leads to the value
    // it stands beside.
    std::uniform_int_distribution<int> d(0, 50);
    std::vector<float> in(5000);
    for (float& f : in)
        f = float(d(rng));
    TuModule* m = MakeNum(137);
    Feed(m, 1, E(in));
    const E out = Out(m, 2), idx = Out(m, 3);
    // Guards the loop, which indexes the output by the input's size. Positions travel as floats,
    // which hold whole numbers up to 2^24 exactly, so the cast back to size_t loses nothing here.
    ASSERT_EQ(out.Len, int32_t(in.size()));
    EXPECT_TRUE(std::is_sorted(out.V.begin(), out.V.end()));
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(in[size_t(idx.V[i])], out.V[i]) << i;
}

} // namespace
} // namespace tarvo::testing
