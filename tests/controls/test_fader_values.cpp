// The arithmetic of value controls: positions and curves, clipping orders,
// and the readers of typed texts.
#include <gtest/gtest.h>

#include <cmath>

#include "controls/standard/uFaderValues.h"
#include "core/model/uEVT.h"
#include "core/model/uEvtText.h"

namespace tarvo {
namespace {

// Checks the functions that turn a value into a fader position and back, clip and round numbers,
// and read typed text. Tables of rows drive the position, number list and hexadecimal tests, and
// each failure message names its row. The list reader changes an event in place, so every row
// there starts from a fresh event with known cells and limits.
struct TPosCase {
    float v, lo, hi;
    int32_t curve;
    float pos;
};

// The value's fraction of the range is held to 0..1 and then bent by the curve. LogScaleExp
// squares it: 0 in -84..12 is 84 / 96 = 0.875, which gives 0.765625. An empty or reversed range
// has no usable fraction and gives 0.
TEST(FaderValues, ValueToPositionOnEachCurve) {
    const TPosCase cases[] = {
        {0.5f, 0, 1, LogScaleLinear, 0.5f},
        {2.0f, 0, 1, LogScaleLinear, 1.0f},    // above the range
        {-1.0f, 0, 1, LogScaleLinear, 0.0f},   // below the range
        {0.0625f, 0, 1, LogScaleLog, 0.5f},    // fraction^0.25
        {-36.0f, -84, 12, LogScaleExp, 0.25f}, // gain: fraction 0.5 squared
        {0.0f, -84, 12, LogScaleExp, 0.765625f},
        {3.0f, 5, 5, LogScaleLinear, 0.0f},  // empty range
        {5.0f, 10, 0, LogScaleLinear, 0.0f}, // reversed range
        {0.5f, 0, 1, 7, 0.5f},               // unknown curve reads linear
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ValueToFaderPosition(c.v, c.lo, c.hi, c.curve), c.pos, 1e-6f)
            << c.v << " in " << c.lo << ".." << c.hi << " curve " << c.curve;
}

// The last argument is the value handed back when the range is empty; the flag before it selects
// whole numbers.
TEST(FaderValues, PositionToValueAndBack) {
    EXPECT_NEAR(FaderPositionToValue(0.5f, -84, 12, LogScaleExp, false, 0), -84 + 96 * std::sqrt(0.5f),
                1e-4f);
    // The same call against a plain number, so the check does not rest on the formula alone.
    EXPECT_NEAR(FaderPositionToValue(0.5f, -84, 12, LogScaleExp, false, 0), -16.12f, 0.01f);
    EXPECT_FLOAT_EQ(FaderPositionToValue(0.5f, 0, 1, LogScaleLog, false, 0), 0.0625f);
    // An empty range leaves the value as it was.
    EXPECT_FLOAT_EQ(FaderPositionToValue(0.3f, 5, 5, LogScaleLinear, false, 7.25f), 7.25f);
    // Integer controls round half to even.
    EXPECT_FLOAT_EQ(FaderPositionToValue(0.5f, 0, 5, LogScaleLinear, true, 0), 2.0f);
    // 0.7 of 5 is 3.5 and goes up to 4, while 2.5 above goes down to 2. Rounding half up would
    // give 3 there, and truncation 3 here.
    EXPECT_FLOAT_EQ(FaderPositionToValue(0.7f, 0, 5, LogScaleLinear, true, 0), 4.0f);
    // The two directions are inverse on every curve.
    for (int32_t curve : {LogScaleLinear, LogScaleLog, LogScaleExp})
        for (float p : {0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f})
            EXPECT_NEAR(
                ValueToFaderPosition(FaderPositionToValue(p, -84, 12, curve, false, 0), -84, 12, curve), p,
                1e-5f)
                << "curve " << curve << " position " << p;
}

TEST(FaderValues, ClipOrdersDifferOnReversedRanges) {
    // With the limits reversed, 5 is both above the maximum 0 and below the minimum 10. The limit
    // tested first decides and the other is not applied to the result; applying both in turn would
    // swap these two answers.
    EXPECT_FLOAT_EQ(ClipMaxFirst(5, 10, 0), 0);
    EXPECT_FLOAT_EQ(ClipMinFirst(5, 10, 0), 10);
    EXPECT_FLOAT_EQ(ClipMaxFirst(0.5f, 0, 1), 0.5f);
    EXPECT_FLOAT_EQ(ClipMinFirst(-2, 0, 1), 0);
    EXPECT_FLOAT_EQ(RoundFloatHalfEven(2.5f), 2);
    EXPECT_FLOAT_EQ(RoundFloatHalfEven(3.5f), 4);
    // Halfway between -1 and 0, the even neighbour is 0; the comparison also accepts negative
    // zero.
    EXPECT_FLOAT_EQ(RoundFloatHalfEven(-0.5f), 0);
}

struct TListCase {
    const char* text;
    // When true, a number typed without a sign is taken as negative: "3" gives -3, while "+3"
    // stays 3.
    bool negative;
    float lo, hi;
    // Nonzero switches off the clipping to lo..hi, so 5 in 0..1 stays 5.
    int32_t noLimit;
    std::vector<float> expect; // empty: the event is left as it was
    // The accepted numbers as typed, before clipping and without the implied minus, each ending in
    // a semicolon. A decimal comma becomes a point and unreadable items drop out.
    const char* valueText;
};

TEST(FaderValues, NumberListTexts) {
    const TListCase cases[] = {
        {"1,5;2", false, -10, 10, 0, {1.5f, 2}, "1.5;2;"},
        {"x;3", false, -10, 10, 0, {3}, "3;"},
        {"3", true, -10, 10, 0, {-3}, "3;"},
        {"-3", true, -10, 10, 0, {-3}, "-3;"},
        {"+3", true, -10, 10, 0, {3}, "+3;"},
        {"5;-5;0.5", false, 0, 1, 0, {1, 0, 0.5f}, "5;-5;0.5;"},
        {"5", false, 0, 1, 1, {5}, "5;"},
        // Integers beyond 32 bits keep their size (and their sign).
        {"3000000000", false, 0, 1, 0, {1}, "3000000000;"},
        {"3000000000", false, 0, 1, 1, {3e9f}, "3000000000;"},
        {"-3000000000", false, -1, 1, 0, {-1}, "-3000000000;"},
        {"abc;;", false, 0, 1, 0, {}, ""},
        {"", false, 0, 1, 0, {}, ""},
    };
    for (const auto& c : cases) {
        TEVT e(nullptr, 2);
        e.Pvalue[0] = 0.25f;
        e.Pvalue[1] = 0.75f;
        e.FMin = c.lo;
        e.FMax = c.hi;
        e.MinMaxNoLimit = c.noLimit;
        // Some old text, to show that input without any number still empties it although the event
        // keeps its cells.
        std::string vt = "old";
        const int32_t n = ReadNumberListText(e, c.text, c.negative, vt);
        EXPECT_EQ(n, static_cast<int32_t>(c.expect.size())) << c.text;
        EXPECT_EQ(vt, c.valueText) << c.text;
        if (c.expect.empty()) {
            ASSERT_EQ(e.Flen, 2) << c.text;
            EXPECT_FLOAT_EQ(e.Pvalue[0], 0.25f);
            EXPECT_FLOAT_EQ(e.Pvalue[1], 0.75f);
            continue;
        }
        // Stops the test on a wrong length, because the loop below indexes the cells up to n.
        ASSERT_EQ(e.Flen, n) << c.text;
        for (int32_t i = 0; i < n; ++i)
            EXPECT_FLOAT_EQ(e.Pvalue[i], c.expect[i]) << c.text << " element " << i;
    }
}

// The $ is optional and changes nothing: "255" without it is still 0x255, which is 597.
TEST(FaderValues, CardinalTextsAreHexadecimal) {
    const struct {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"ff", true, 0xFF},
        {"255", true, 0x255},
        {"$FF", true, 0xFF},
        {"FFFFFFFF", true, ~0u},
        {"$FF00FF00", true, 0xFF00FF00},
        {"zz", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        uint32_t v = 0;
        EXPECT_EQ(ReadCardinalText(c.text, v), c.ok) << c.text;
        // After a failed read only the return value is checked, not what v holds.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

} // namespace
} // namespace tarvo
