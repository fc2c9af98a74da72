// Element access: reading, finding, writing, copying into, sizing, searching and
// filling arrays, with empty arrays, out-of-range and negative indexes.
#include <cmath>
#include <map>

#include "core/model/uGlobals.h"
#include "tests/modules/ArrayTestSupport.h"

namespace tarvo::testing {
namespace {

using ArrayValues = ArrayModulesTest;

// Each row gives a label, a module number, the arrays to feed as pin and values, and the arrays
// expected on the outlets. A pin may appear twice in one row: "size of empty" and "contains:
// empty" first feed a filled array, then an empty one, so the outlets have to follow an array that
// becomes empty.
TEST_F(ArrayValues, ReadWriteAndSearchByIndex) {
    // NaN never equals itself in a float comparison, so the row that finds it can pass only if the
    // search compares bit patterns. Both sides of that row therefore use this one value.
    const float nan = std::nanf("");
    // Index 2.5 picks element 2 (30), where rounding halves up would pick 40; interpolated, it
    // lies midway between 30 and 40, giving 35. Values to set are reused in turn, so the third
    // index takes 7 again. Indexes outside the array are dropped by Set Val, while Copy To grows
    // the array to reach them. Copying {8, 9} to -1 puts 8 before the start, where it is lost, and
    // 9 on element 0.
    Run({
        // Get Val: 0 in, 1 indexes, 2 values, 3 interpolation
        {"get: 2.5 rounds to even, 9 skipped",
         139,
         {{0, {10, 20, 30, 40}}, {1, {0, 2.5f, 9}}},
         {{2, {10, 30}}}},
        {"get: interpolated, outside gives 0",
         139,
         {{0, {10, 20, 30, 40}}, {1, {0, 2.5f, 9}}, {3, {1}}},
         {{2, {10, 35, 0}}}},
        {"get: last index exact", 139, {{0, {10, 20, 30, 40}}, {3, {1}}, {1, {3}}}, {{2, {40}}}},
        {"get: negative and NaN indexes", 139, {{0, {10, 20}}, {1, {-1, nan, 1}}}, {{2, {10, 20}}}},
        {"get: empty indexes", 139, {{0, {10, 20}}, {1, E::Empty()}}, {{2, E::Empty()}}},
        {"get: empty array", 139, {{0, E::Empty()}, {1, {0, 1}}}, {{2, E::Empty()}}},
        // Find Index: 0 in, 1 value, 2 index, 3 fill -1
        {"find: all positions", 656, {{0, {5, 3, 5}}, {1, {5}}}, {{2, {0, 2}}}},
        {"find: fill -1", 656, {{0, {5, 3, 5}}, {1, {5}}, {3, {1}}}, {{2, {0, -1, 2}}}},
        {"find: grouped by wanted value", 656, {{0, {5, 3}}, {1, {3, 5}}}, {{2, {1, 0}}}},
        {"find: a value wanted twice", 656, {{0, {5, 3, 5}}, {1, {5, 5}}}, {{2, {0, 2, 0, 2}}}},
        {"find: nothing", 656, {{0, {5, 3}}, {1, {7}}}, {{2, E::Empty()}}},
        {"find: NaN finds the same NaN", 656, {{0, {1, nan}}, {1, {nan}}}, {{2, {1}}}},
        // Set Val: 0 in, 1 indexes, 2 values, 3 out, 4 set value
        {"set: one value at two indexes", 140, {{0, {1, 2, 3}}, {2, {7}}, {1, {0, 2}}}, {{3, {7, 2, 7}}}},
        {"set: values cycle", 140, {{0, {1, 2, 3}}, {2, {7, 8}}, {1, {0, 1, 2}}}, {{3, {7, 8, 7}}}},
        {"set: past the end and negative ignored",
         140,
         {{0, {1, 2, 3}}, {2, {7}}, {1, {3, -1}}},
         {{3, {1, 2, 3}}}},
        {"set: switched off", 140, {{0, {1, 2, 3}}, {2, {7}}, {1, {0}}, {4, {0}}}, {{3, {1, 2, 3}}}},
        // Copy To: 0 in, 1 index, 2 array to copy, 3 out
        {"copy: grows with zeros between",
         778,
         {{0, {1, 2, 3}}, {2, {8, 9}}, {1, {5}}},
         {{3, {1, 2, 3, 0, 0, 8, 9}}}},
        {"copy: below 0 skipped", 778, {{0, {1, 2, 3}}, {2, {8, 9}}, {1, {-1}}}, {{3, {9, 2, 3}}}},
        // Get Size: 0 in, 1 size
        {"size", 149, {{0, {1, 2, 3}}}, {{1, {3}}}},
        {"size of empty", 149, {{0, {1}}, {0, E::Empty()}}, {{1, {0}}}},
        // Set Size: 0 in, 1 out, 2 new size, 3 default value
        {"set size: pads with 0", 229, {{0, {1, 2, 3}}, {2, {5}}}, {{1, {1, 2, 3, 0, 0}}}},
        {"set size: pads with default", 229, {{0, {1, 2, 3}}, {3, {7}}, {2, {5}}}, {{1, {1, 2, 3, 7, 7}}}},
        {"set size: cuts", 229, {{0, {1, 2, 3, 4, 5}}, {2, {3}}}, {{1, {1, 2, 3}}}},
        {"set size: negative is NULL", 229, {{0, {1, 2}}, {2, {-1}}}, {{1, E::Null()}}},
        // Limit Size: 0 bypass, 1 in, 2 out, 3 size max (16)
        {"limit: short stays", 582, {{1, E(std::vector<float>(10, 1))}}, {{2, E(std::vector<float>(10, 1))}}},
        {"limit: long cut", 582, {{1, E(std::vector<float>(20, 1))}}, {{2, E(std::vector<float>(16, 1))}}},
        {"limit: bypass passes",
         582,
         {{1, E(std::vector<float>(20, 1))}, {0, {1}}},
         {{2, E(std::vector<float>(20, 1))}}},
        // Contains: 0 in, 1 sub array, 2 all, 3 one, 4 count
        {"contains: repeated counts each time",
         654,
         {{0, {1, 2}}, {1, {1, 1, 9}}},
         {{2, {0}}, {3, {1}}, {4, {2}}}},
        {"contains: all", 654, {{0, {1, 2}}, {1, {2, 1}}}, {{2, {1}}, {3, {1}}, {4, {2}}}},
        {"contains: empty", 654, {{0, {1, 2}}, {1, {1}}, {1, E::Empty()}}, {{2, {0}}, {3, {0}}, {4, {0}}}},
        // Fill: 0 out, 1 size, 2 value; Fill Ramp: 0 out, 1 size, 2 start
        {"fill", 231, {{2, {2}}, {1, {3}}}, {{0, {2, 2, 2}}}},
        {"fill: size 0", 231, {{1, {0}}}, {{0, E::Empty()}}},
        {"fill: negative size is empty", 231, {{1, {-4}}}, {{0, E::Empty()}}},
        {"ramp", 240, {{2, {-1}}, {1, {3}}}, {{0, {-1, 0, 1}}}},
        {"ramp: negative size is NULL", 240, {{1, {-1}}}, {{0, E::Null()}}},
    });
}

// A float comparison would match both zeros and return {0, 1}; only the second has the sign bit
// set, hence {1}.
TEST_F(ArrayValues, PatternsAreComparedAndCopiedBitForBit) {
    const float negZero = Bits(0x80000000u), colour = Bits(0xFF102030u);
    TuModule* find = MakeNum(656);
    Feed(find, 0, {0.0f, negZero});
    Feed(find, 1, {negZero});
    EXPECT_TRUE(Equal(Out(find, 2), {1})); // -0.0 is not 0.0
    TuModule* set = MakeNum(140);
    Feed(set, 0, {1, 2});
    Feed(set, 2, {colour});
    Feed(set, 1, {1});
    // The cell is read as an integer because the test is about its bits. As a float the pattern is
    // a finite number near -1.9e38, which a decimal comparison could blur.
    EXPECT_EQ(T(set, 3)->EVT->RawCell(1), 0xFF102030u);
}

TEST_F(ArrayValues, FillStartsAtTheBlockSizeAndSizesAreBounded) {
    TuModule* fill = MakeNum(231);
    // Nothing has been fed yet, so this is the length a new module starts with. A negative setting
    // counts as 0.
    EXPECT_EQ(Out(fill, 0).Len, std::max<int32_t>(TarvoSettings.BLOC.load(), 0));
    Feed(fill, 1, {1e9f});
    EXPECT_EQ(Out(fill, 0).Len, ArrayLenLimit);
    TuModule* setSize = MakeNum(229);
    Feed(setSize, 0, {1});
    // 3e9 is above the int32_t maximum of 2147483647, so the bound has to take effect before the
    // value becomes an integer.
    Feed(setSize, 2, {3e9f});
    EXPECT_EQ(Out(setSize, 1).Len, ArrayLenLimit);
    TuModule* copy = MakeNum(778);
    Feed(copy, 2, {1});
    // Here the position, not a size, is huge: one element placed at 2e9 would need an array of 2e9
    // + 1 cells.
    Feed(copy, 1, {2e9f});
    EXPECT_EQ(Out(copy, 3).Len, ArrayLenLimit);
}

// A number registered twice would replace a module of another family in the factory.
TEST_F(ArrayValues, EveryKindHasANumberOfItsOwn) {
    std::map<int32_t, std::string> seen;
    for (const TModuleKind& k : Kinds()) {
        // emplace leaves an existing entry alone, so on a clash the message names both the class
        // that took the number first and the one repeating it.
        const auto [it, fresh] = seen.emplace(k.Num, k.ClassName);
        EXPECT_TRUE(fresh) << k.Num << ": " << k.ClassName << " and " << it->second;
    }
    // The count is fixed by hand and has to change whenever an array kind is added or removed.
    EXPECT_EQ(ArrayModuleKinds().size(), 49u); // with the queues and the array display
}

// With whole indexes "%.0f" shows 2.5 as 2, the element that is read. Once interpolation is on the
// fraction matters, so "%g" shows 2.5 and the inlet stops being an integer one.
TEST_F(ArrayValues, InterpolationSwitchesTheIndexFormat) {
    TuModule* m = MakeNum(139);
    EXPECT_EQ(T(m, 1)->FormatString, "%.0f");
    Feed(m, 3, {1});
    EXPECT_EQ(T(m, 1)->FormatString, "%g");
    EXPECT_EQ(T(m, 1)->IsInteger, 0);
    EXPECT_EQ(m->GetCaption(), "Get Val");
}

} // namespace
} // namespace tarvo::testing
