// Array statistics on empty, single, NaN-holding and ordinary arrays, and the
// two-input bitwise operators, the complement and the CRC over cell bytes.
#include <cstring>
#include <limits>

#include "primitives/uBlockRoutines.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

// The Sum and Avg rows expect this as a result, so they rely on Equal accepting NaN against NaN,
// which plain == never does.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Makes a cell from a raw 32-bit pattern. P(1) is the pattern 0x00000001, a tiny denormal, whereas
// 1.0f has the pattern 0x3F800000; the bitwise tables mix both forms, so the two must not be
// swapped.
float P(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
// The inverse of P. Results are compared as integers because patterns such as 0xFFFFFFFF are NaN
// and unequal to themselves as floats, while 0x80000000 is -0.0 and would compare equal to 0.
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

class ArrayStatistics : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        InitVector(false);
    }
};

enum { Max = 132, Min = 133, MaxAbs = 817, MaxPos = 210, MinPos = 224, Sum = 141, Avg = 142, Mid = 884,
       StdDev = 143 };

TEST_F(ArrayStatistics, TableOfArrays) {
    struct Case {
        int32_t Num;
        E In;
        float Want;
    };
    // On a tie the first position wins: {3, 7, 7, 1} gives index 1. StdDev of one value is 0
    // instead of a division by n - 1 = 0; for {1, 2, 3, 4} the squared deviations from 2.5 add up
    // to 5, divided by 3. Mid of {2, 9, 4} is (2 + 9) / 2. A leading NaN keeps position 0, since
    // comparing 5 with it is false.
    const std::vector<Case> cases = {
        {MaxPos, {3, 7, 7, 1}, 1},
        {MinPos, {3, 7, 7, 1}, 3},
        {MaxPos, {5}, 0},
        {StdDev, {5}, 0},
        {Max, {-4}, -4},
        {Min, {-4}, -4},
        {MaxAbs, {-4}, 4},
        {Mid, {-4}, -4},
        {Max, {1, -9, 3}, 3},
        {Min, {1, -9, 3}, -9},
        {MaxAbs, {1, -9, 3}, 9},
        {Sum, {1, 2, 3, 4}, 10},
        {Avg, {1, 2, 3, 4}, 2.5f},
        {Mid, {1, 2, 3, 4}, 2.5f},
        {StdDev, {1, 2, 3, 4}, std::sqrt(5.0f / 3.0f)}, // n - 1, not n
        {Mid, {2, 9, 4}, 5.5f},                         // middle of the range, not the median
        // A NaN after the first element is never taken as an extreme.
        {MaxPos, {1, NaN, 5, 2}, 2},
        {MinPos, {1, NaN, -5, 2}, 2},
        {Max, {1, NaN, 5, 2}, 5},
        {Min, {1, NaN, -5, 2}, -5},
        {MaxPos, {NaN, 5}, 0},
        {Sum, {1, NaN}, NaN},
        {Avg, {NaN, 1}, NaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Num) + " " + Show(c.In));
        TuModule* m = MakeNum(c.Num);
        Feed(m, 0, c.In);
        EXPECT_TRUE(Equal(Out(m, 1), {c.Want})) << Show(Out(m, 1));
    }
}

TEST_F(ArrayStatistics, EmptyAndNullGiveOneZero) {
    for (int32_t num : {Max, Min, MaxAbs, MaxPos, MinPos, Sum, Avg, Mid, StdDev}) {
        SCOPED_TRACE(num);
        TuModule* m = MakeNum(num);
        // Leaves an earlier result behind, such as 8 for Max or 11 for Sum, so the zero expected
        // next has to come from the empty input.
        Feed(m, 0, {3, 8});
        T(m, 1)->EVT->setLen(5); // whatever the outlet held, one value comes out
        Feed(m, 0, E::Empty());
        EXPECT_TRUE(Equal(Out(m, 1), {0}));
        m->CallBack(m, MsgControl, 0, 0);
        EXPECT_TRUE(Equal(Out(m, 1), {0}));
        // The event is changed in place, not through Feed, so the test calls CallBack itself to
        // make the module read it.
        T(m, 0)->EVT->SetNULL(); // a NULL event as it stands in the inlet
        m->CallBack(m, MsgControl, 0, 0);
        EXPECT_TRUE(Equal(Out(m, 1), {0}));
    }
}

TEST_F(ArrayStatistics, PositionsAreSavedAsOutAndCaptionedIndex) {
    TuModule* m = MakeNum(MaxPos);
    // The outlet shows one name and is saved under another, so the caption and the key are checked
    // separately.
    EXPECT_EQ(T(m, 1)->GetCaption(), "index");
    EXPECT_EQ(T(m, 1)->SavedKeyName(), "out");
    EXPECT_EQ(T(m, 0)->GetCaption(), "array in");
    std::vector<float> big(20000, 0.0f);
    big[18000] = 1;
    Feed(m, 0, E(big));
    EXPECT_TRUE(Equal(Out(m, 1), {18000})); // unclamped past the shown range
}

class BitwiseOperators : public ModulesTest {};

// Module numbers for MakeNum. All of these deliver their result at outlet 2, even Not and Crc,
// which are fed through inlet 0 alone.
enum { And = 460, Or = 463, Xor = 464, Shl = 465, Shr = 466, Not = 467, Crc = 833 };

TEST_F(BitwiseOperators, TableOfCases) {
    struct Case {
        const char* Name;
        int32_t Num;
        E A, B;
        std::vector<uint32_t> Want; // empty: an empty outlet
    };
    // Operands of and, or and xor are patterns, but a shift count is read as a number: 2.5 shifts
    // by 2, giving 4, 33 shifts by 1, giving 2, and -1 shifts by 31. A single cell is combined
    // with each cell of the other side, so 1 with {2, 4} gives {3, 5}; two arrays stop at the
    // shorter one.
    const std::vector<Case> cases = {
        {"and", And, {P(0xF0)}, {P(0x3C)}, {0x30}},
        {"or", Or, {P(0xF0)}, {P(0x3C)}, {0xFC}},
        {"xor", Xor, {P(0xF0)}, {P(0x3C)}, {0xCC}},
        {"float as pattern", And, {1.0f}, {P(0xFFFFFFFF)}, {0x3F800000}},
        {"one with array", Or, {P(1)}, {P(2), P(4)}, {3, 5}},
        {"arrays over the shorter", Xor, {P(1), P(2), P(3)}, {P(1), P(1)}, {0, 3}},
        {"empty operand", And, {P(1)}, E::Empty(), {}},
        {"shl", Shl, {P(1)}, {4}, {16}},
        {"shl rounds the count", Shl, {P(1)}, {2.5f}, {4}},
        {"shl count modulo 32", Shl, {P(1)}, {33}, {2}},
        {"shl by -1 is 31", Shl, {P(1)}, {-1}, {0x80000000}},
        {"shr is logical", Shr, {P(0xFFFFFFFF)}, {28}, {15}},
        {"shl one by many", Shl, {P(1)}, {1, 2, 3}, {2, 4, 8}},
        {"shr many by one", Shr, {P(16), P(32)}, {4}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TuModule* m = MakeNum(c.Num);
        // B goes in first, so both operands are in place when A arrives.
        Feed(m, 1, c.B);
        Feed(m, 0, c.A);
        const E got = Out(m, 2);
        // Must stop the case on a wrong length, because the loop below indexes got.V by the size
        // of Want.
        ASSERT_EQ(got.Len, int32_t(c.Want.size()));
        for (size_t i = 0; i < c.Want.size(); ++i)
            EXPECT_EQ(Bits(got.V[i]), c.Want[i]) << i;
    }
}

TEST_F(BitwiseOperators, NotKeepsTheLengthAndHidesB) {
    TuModule* m = MakeNum(Not);
    EXPECT_FALSE(m->TabFader(1).TerminalIn);
    EXPECT_EQ(T(m, 0)->GetCaption(), "in");
    Feed(m, 0, {P(0), P(1)});
    E got = Out(m, 2);
    ASSERT_EQ(got.Len, 2);
    EXPECT_EQ(Bits(got.V[0]), 0xFFFFFFFFu);
    EXPECT_EQ(Bits(got.V[1]), 0xFFFFFFFEu);
    Feed(m, 0, E::Empty());
    EXPECT_EQ(Out(m, 2).Len, 0);
}

TEST_F(BitwiseOperators, Crc32OverTheCellBytes) {
    struct Case {
        E In;
        uint32_t Want;
    };
    // "1234" and "5678" as cells: the bytes of the text "12345678" in order,
    // least significant byte of each cell first.
    const uint32_t c1 = '1' | '2' << 8 | '3' << 16 | uint32_t('4') << 24;
    const uint32_t c2 = '5' | '6' << 8 | '7' << 16 | uint32_t('8') << 24;
    // Zero cells give 0 whether one or three are fed, just as an empty input does. A CRC-32 that
    // starts from all ones and inverts its result would not give 0 for four zero bytes.
    const std::vector<Case> cases = {
        {{0.0f}, 0},
        {{0.0f, 0.0f, 0.0f}, 0},
        {{1.0f}, 0x8DE5B576},
        {{P(1)}, 0xB8BC6765},
        {E::Empty(), 0},
        {{P(c1), P(c2)}, 0xFFC205C6u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.In));
        TuModule* m = MakeNum(Crc);
        // A nonzero input first shows that each CRC starts afresh: nothing of this one may remain
        // in the next result, and the expected zeros can't be left over from a new module.
        Feed(m, 0, {P(0x12345678)});
        Feed(m, 0, c.In);
        const E got = Out(m, 2);
        ASSERT_EQ(got.Len, 1);
        EXPECT_EQ(Bits(got.V[0]), c.Want);
    }
}

} // namespace
} // namespace tarvo::testing
