// Moving, cutting and repeating: whole and fractional shifts and rolls, extracts
// and crops past the ends, inserts and deletes outside the array, repeats and
// the stored shuffle permutation.
#include <numeric>

#include "tests/modules/ArrayTestSupport.h"

namespace tarvo::testing {
namespace {

using ArrayMoves = ArrayModulesTest;

TEST_F(ArrayMoves, TheFamilyOnItsCases) {
    const E abc{1, 2, 3};
    Run({
        // Shift, Roll: 1 in, 2 out, 3 amount
        {"shift 1", 207, {{1, abc}, {3, {1}}}, {{2, {0, 1, 2}}}},
        {"shift -1", 207, {{1, abc}, {3, {-1}}}, {{2, {2, 3, 0}}}},
        {"shift 0.5", 207, {{1, abc}, {3, {0.5f}}}, {{2, {0.5f, 1.5f, 2.5f}}}},
        {"shift -0.5", 207, {{1, abc}, {3, {-0.5f}}}, {{2, {1.5f, 2.5f, 1.5f}}}},
        {"shift past the length", 207, {{1, abc}, {3, {40000}}}, {{2, {0, 0, 0}}}},
        {"roll 1", 475, {{1, abc}, {3, {1}}}, {{2, {3, 1, 2}}}},
        {"roll -1", 475, {{1, abc}, {3, {-1}}}, {{2, {2, 3, 1}}}},
        {"roll 0.5", 475, {{1, abc}, {3, {0.5f}}}, {{2, {2, 1.5f, 2.5f}}}},
        {"roll 4 is roll 1", 475, {{1, abc}, {3, {4}}}, {{2, {3, 1, 2}}}},
        {"roll of empty", 475, {{3, {2}}, {1, E::Empty()}}, {{2, E::Empty()}}},
        // Extract: 3 startpos, 4 length, 5 pad with 0
        {"extract padded", 246, {{1, abc}, {3, {1}}, {4, {5}}}, {{2, {2, 3, 0, 0, 0}}}},
        {"extract unpadded", 246, {{1, abc}, {3, {1}}, {4, {5}}, {5, {0}}}, {{2, {2, 3}}}},
        {"extract from a negative start", 246, {{1, abc}, {4, {3}}, {3, {-1}}}, {{2, {0, 1, 2}}}},
        {"extract a negative length padded", 246, {{1, abc}, {4, {-2}}}, {{2, E::Null()}}},
        // Crop: 3 columns, 4 lines, 5 start column, 6 start line, 7 width, 8 height
        {"crop",
         860,
         {{1, {1, 2, 3, 4, 5, 6, 7, 8}}, {3, {4}}, {4, {2}}, {5, {1}}, {6, {0}}, {7, {2}}, {8, {2}}},
         {{2, {2, 3, 6, 7}}}},
        {"crop cut to the matrix",
         860,
         {{1, {1, 2, 3, 4, 5, 6, 7, 8}}, {3, {4}}, {4, {2}}, {5, {3}}, {6, {1}}, {7, {2}}, {8, {2}}},
         {{2, {8}}}},
        {"crop wraps a short input",
         860,
         {{1, abc}, {3, {2}}, {4, {2}}, {7, {2}}, {8, {2}}},
         {{2, {1, 2, 3, 1}}}},
        // Insert: 1 in, 2 array to insert, 3 index, 4 out
        {"insert past the end", 774, {{1, {1, 2}}, {2, {9}}, {3, {10}}}, {{4, {1, 2, 9}}}},
        {"insert at 0", 774, {{1, {1, 2}}, {3, {0}}, {2, {9}}}, {{4, {9, 1, 2}}}},
        {"insert at a negative index", 774, {{1, {1, 2}}, {2, {9}}, {3, {-3}}}, {{4, {9, 1, 2}}}},
        // Delete: 1 in, 2 out, 3 index, 4 length
        {"delete one", 822, {{1, abc}, {3, {1}}, {4, {1}}}, {{2, {1, 3}}}},
        {"delete outside", 822, {{1, abc}, {4, {1}}, {3, {3}}}, {{2, abc}}},
        {"delete past the end", 822, {{1, abc}, {3, {1}}, {4, {10}}}, {{2, {1}}}},
        {"delete a negative length", 822, {{1, abc}, {3, {1}}, {4, {-2}}}, {{2, abc}}},
        // Duplicate, Repeat: 3 count
        {"duplicate", 447, {{1, {1, 2}}, {3, {2}}}, {{2, {1, 2, 1, 2}}}},
        {"duplicate 0", 447, {{1, {1, 2}}, {3, {0}}}, {{2, E::Empty()}}},
        {"duplicate negative", 447, {{1, {1, 2}}, {3, {-1}}}, {{2, E::Null()}}},
        {"repeat", 707, {{1, {1, 2}}, {3, {2}}}, {{2, {1, 1, 2, 2}}}},
        // Shuffle: 1 in, 2 out, 3 shuffle, 4 amount, 5 reset
        {"shuffle nothing", 594, {{4, {0}}, {1, {1, 2, 3, 4}}}, {{2, {1, 2, 3, 4}}}},
    });
}

TEST_F(ArrayMoves, BypassGivesTheInputUnchanged) {
    for (int32_t num : {207, 475, 246, 860, 447, 707, 594}) {
        TuModule* m = MakeNum(num);
        Feed(m, 0, {1});
        Feed(m, 1, {3, 1, 2});
        EXPECT_TRUE(Equal(Out(m, 2), {3, 1, 2})) << num;
    }
    for (int32_t num : {774, 822}) { // "array out" after the index inlets
        TuModule* m = MakeNum(num);
        Feed(m, 0, {1});
        Feed(m, 1, {3, 1, 2});
        EXPECT_TRUE(Equal(Out(m, num == 774 ? 4 : 2), {3, 1, 2})) << num;
    }
}

TEST_F(ArrayMoves, ShuffleKeepsItsPermutationUntilAskedForANewOne) {
    TuModule* m = MakeNum(594);
    std::vector<float> a(10), b(10);
    std::iota(a.begin(), a.end(), 0.0f);
    std::iota(b.begin(), b.end(), 100.0f);
    Feed(m, 1, E(a));
    const E first = Out(m, 2);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_NE(first.V[size_t(i)], float(i)) << "amount 1 leaves no element in place";
    std::vector<float> sorted = first.V;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, a);
    Feed(m, 1, E(b)); // same length: the same permutation
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(Out(m, 2).V[size_t(i)], first.V[size_t(i)] + 100) << i;
    Press(m, 5); // reset: the input unshuffled, the permutation kept
    EXPECT_TRUE(Equal(Out(m, 2), E(b)));
    Feed(m, 1, E(a));
    EXPECT_TRUE(Equal(Out(m, 2), first));
}

} // namespace
} // namespace tarvo::testing
