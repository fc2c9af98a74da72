/*
 * Checks the per-pixel frame routines in two ways. The earlier tests mostly use small frames and
 * compare chosen pixels with numbers worked out by hand. The fixture tests then run the routines
 * over random pictures and compare each pixel with a plain scalar version written in the test, bit
 * for bit, so truncation, clamping and alpha have to agree exactly. The random data comes from
 * fixed seeds, so a failing pixel index can be reproduced. Input that a routine refuses is checked
 * through captured trace text, an output left as it was, or both.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "primitives/uFramePool.h"
#include "primitives/uPixelOps.h"
#include "tests/primitives/test_frame_support.h"

using namespace tarvo;
using namespace tarvo::frametest;

namespace {

// Prints the whole 32-bit pixel word with eight digits, so a failed comparison shows which channel
// differs. Eight digits and the terminator fit well inside the 16 bytes.
std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

// One row is one call: a and b fill the two inputs, out fills the output beforehand, and want is
// the complete pixel expected afterwards, alpha included.
struct Mode3Case {
    TProcessPixels3 mode;
    TuPixel a, b, out; // out: what AOut holds before the call
    float level;
    TuPixel want;
};

// The alpha of 99 appears in neither input of the table below, so a 99 in the result can only be
// the output's own alpha left in place.
const TuPixel O = Px(7, 7, 7, 99); // AOut's prior pixel, to see which modes keep its alpha
// Both rely on the default alpha of Px. The growth test further down counts a Black pixel among
// those equal to PixelOpaqueBlack, so that default has to stay opaque.
const TuPixel Black = Px(0, 0, 0), White = Px(255, 255, 255);

// Rows sit on the edges of each rule. At level 0.5 the red key takes (200, 90, 100), since 100 /
// 200 equals the level, and leaves (200, 110, 10), since 110 / 200 is 0.55. The transparency row
// has alpha 55, so the second pixel is weighted by 255 - 55 = 200: 200 * 200 >> 8 = 156. Luminance
// 75 turns 200 into 200 * 75 >> 8 = 58. ppDifference gives white once one channel differs by 13,
// which is no longer below L.
const Mode3Case Mode3Cases[] = {
    {ppAddPixels3, Px(200, 10, 0, 5), Px(100, 20, 1, 6), O, 0, Px(255, 30, 1, 99)},
    {ppAndPixels3, Px(0xF0, 0x0F, 0xFF, 0x3C), Px(0x3C, 0xFF, 0x0F, 0xF0), O, 0, Px(0x30, 0x0F, 0x0F, 0x30)},
    {ppSubPixels3, Px(10, 200, 30, 4), Px(20, 100, 30, 9), O, 0, Px(0, 100, 0, 255)},
    {ppOrPixels3, Px(0xF0, 0x01, 0, 0x10), Px(0x0F, 0x02, 0, 0x01), O, 0, Px(0xFF, 0x03, 0, 0x11)},
    {ppXorPixels3, Px(0xFF, 0x0F, 1, 3), Px(0x0F, 0x0F, 2, 3), O, 0, Px(0xF0, 0x00, 3, 255)},
    {ppReplaceIfBlack, Px(20, 20, 20, 1), Px(9, 8, 7, 6), O, 0.1f, Px(9, 8, 7, 6)},
    {ppReplaceIfBlack, Px(27, 0, 0, 1), Px(9, 8, 7, 6), O, 0.1f, Px(27, 0, 0, 1)},
    {ppReplaceIfBlack, Px(0, 0, 26, 1), Px(9, 8, 7, 6), O, 0.1f, Px(9, 8, 7, 6)}, // 26 is not above L = 26
    {ppReplaceIfWhite, Px(240, 250, 255, 1), Px(9, 8, 7, 6), O, 0.1f, Px(9, 8, 7, 6)},
    {ppReplaceIfWhite, Px(228, 255, 255, 1), Px(9, 8, 7, 6), O, 0.1f, Px(228, 255, 255, 1)},
    {ppReplaceIfRed, Px(200, 90, 100, 1), Px(9, 8, 7, 6), O, 0.5f, Px(9, 8, 7, 6)},
    {ppReplaceIfRed, Px(200, 110, 10, 1), Px(9, 8, 7, 6), O, 0.5f, Px(200, 110, 10, 1)},
    {ppReplaceIfRed, Px(0, 0, 0, 1), Px(9, 8, 7, 6), O, 0.5f, Px(0, 0, 0, 1)},
    {ppReplaceIfGreen, Px(90, 200, 100, 1), Px(9, 8, 7, 6), O, 0.5f, Px(9, 8, 7, 6)},
    {ppReplaceIfGreen, Px(90, 200, 101, 1), Px(9, 8, 7, 6), O, 0.5f, Px(90, 200, 101, 1)},
    {ppReplaceIfBlue, Px(100, 90, 200, 1), Px(9, 8, 7, 6), O, 0.5f, Px(9, 8, 7, 6)},
    {ppReplaceIfBlue, Px(200, 0, 200, 1), Px(9, 8, 7, 6), O, 0.5f, Px(200, 0, 200, 1)},
    {ppReplaceIfTransparent, Px(1, 1, 1, 55), Px(200, 100, 255, 3), O, 0, Px(156, 78, 199, 255)},
    {ppMaxPixel, Px(10, 200, 30, 1), Px(20, 100, 30, 2), O, 0, Px(20, 200, 30, 99)},
    {ppApplyLuminance, Px(200, 100, 50, 1), White, O, 0, Px(199, 99, 49, 99)},
    {ppApplyLuminance, Px(200, 100, 50, 1), Px(0, 128, 0), O, 0, Px(58, 29, 14, 99)}, // luminance 75
    {ppDistanceGray, Px(255, 0, 0, 1), Px(0, 255, 0, 2), O, 0, Px(74, 74, 74, 99)},   // 150 - 76
    {ppDistanceGrayContrasted, Px(255, 0, 0, 1), Px(0, 255, 0, 2), O, 0.2f, White},   // 74 > 51
    {ppDistanceGrayContrasted, Px(255, 0, 0, 1), Px(0, 255, 0, 2), O, 0.3f, Black},   // 74 <= 77
    {ppAdd5050, Px(255, 0, 9, 1), Px(254, 1, 10, 2), O, 0, Px(254, 0, 9, 99)},
    {ppDifference, Px(100, 100, 100, 1), Px(110, 95, 100, 2), O, 0.05f, Black}, // all below L = 13
    {ppDifference, Px(100, 100, 100, 1), Px(113, 95, 100, 2), O, 0.05f, White},
    {ppMinPixel, Px(10, 200, 30, 1), Px(20, 100, 30, 2), O, 0, Px(10, 100, 30, 99)},
};

TEST(ProcessPixels3, EveryModeOnATableOfPixels) {
    // Collects the modes the table has exercised. It is a set, so several rows for one mode count
    // once.
    std::set<int32_t> covered;
    for (const auto& c : Mode3Cases) {
        // Six pixels per frame make one group of four and two left over, and the loop below
        // compares them all, so a routine that handles the remainder differently would show here.
        TuFrame a(nullptr, 3, 2), b(nullptr, 3, 2), out(nullptr, 3, 2);
        Fill(a, c.a);
        Fill(b, c.b);
        Fill(out, c.out);
        ProcessPixels3(&a, &b, &out, c.mode, c.level);
        for (int32_t i = 0; i < out.NbPixels(); ++i)
            ASSERT_EQ(Hex(out.GetData()[i].I), Hex(c.want.I)) << "mode " << c.mode << " pixel " << i;
        covered.insert(c.mode);
    }
    // The table covers 18 distinct modes. Dropping the last row of a mode fails here, and a new
    // mode needs both a row and a higher number.
    EXPECT_EQ(covered.size(), 18u);
}

// The colour-key modes against the plain float ratios of their definition,
// on every key value and a spread of levels.
TEST(ProcessPixels3, ColourKeysFollowTheFloatRatios) {
    TuFrame a(nullptr, 256, 64), b(nullptr, 256, 64), out(nullptr, 256, 64);
    std::mt19937 rng(7); // 16,384 pixels: every key value many times over
    // Each generator value is a full 32-bit pixel, so the alpha is random too. With 16,384 pixels,
    // each of the 256 values of a channel turns up about 64 times.
    for (int32_t i = 0; i < a.NbPixels(); ++i)
        a.GetData()[i].I = rng();
    Fill(b, Px(1, 2, 3, 4));
    // The odd levels have definite meanings under the float rule: 0 takes only pixels whose other
    // two channels are 0, 2.5 lets the others exceed the key, while -1 and NaN take nothing
    // because no ratio compares as less than or equal to them.
    const float levels[] = {0.0f, 0.1f, 1.0f / 3.0f, 0.5f, 0.99f, 1.0f, 2.5f, -1.0f, std::nanf("")};
    const TProcessPixels3 modes[] = {ppReplaceIfRed, ppReplaceIfGreen, ppReplaceIfBlue};
    for (int32_t m = 0; m < 3; ++m)
        for (float level : levels) {
            ProcessPixels3(&a, &b, &out, modes[m], level);
            for (int32_t i = 0; i < a.NbPixels(); ++i) {
                const TuPixel p = a.GetData()[i];
                const float c[3] = {float(p.R), float(p.G), float(p.B)};
                // Picks the key channel by mode and the two remaining channels in R, G, B order:
                // for green (m = 1) the others are c[0] and c[2], for blue (m = 2) they are c[0]
                // and c[1].
                const float key = c[m], o1 = c[m == 0 ? 1 : 0], o2 = c[m == 2 ? 1 : 2];
                // A key channel of 0 is not taken at any level, so black keeps its own colour even
                // at level 2.5. A pixel that is taken comes whole from b, alpha included; one that
                // is not stays whole from a.
                const bool take = key != 0 && o1 / key <= level && o2 / key <= level;
                ASSERT_EQ(out.GetData()[i].I, take ? b.GetData()[i].I : p.I)
                    << "mode " << modes[m] << " level " << level << " pixel " << i;
            }
        }
}

// The output may be the same frame as either input. The first call stores the maximum in a and
// leaves its alpha of 40; the second subtracts b from that new a and writes into b, giving 20 -
// 20, 200 - 100 and 30 - 30 with alpha 255.
TEST(ProcessPixels3, OutputMayBeAnInputAndKeepsItsAlpha) {
    TuFrame a(nullptr, 2, 2), b(nullptr, 2, 2);
    Fill(a, Px(10, 200, 30, 40));
    Fill(b, Px(20, 100, 30, 50));
    ProcessPixels3(&a, &b, &a, ppMaxPixel, 0);
    EXPECT_EQ(a.GetPixelNoCheck(1, 1).I, Px(20, 200, 30, 40).I);
    ProcessPixels3(&a, &b, &b, ppSubPixels3, 0);
    EXPECT_EQ(b.GetPixelNoCheck(0, 0).I, Px(0, 100, 0, 255).I);
}

// The modes listed here write only the colour channels by default, so the output's earlier alpha
// shows through. The final argument true makes them store 255 instead, which matters when a frame
// is reused and its old alpha means nothing.
TEST(ProcessPixels3, TheOpaqueFormWritesAlpha255WhereAModeLeavesIt) {
    TuFrame a(nullptr, 2, 1), b(nullptr, 2, 1), out(nullptr, 2, 1);
    Fill(a, Px(10, 200, 30, 40));
    Fill(b, Px(20, 100, 30, 50));
    for (TProcessPixels3 mode :
         {ppAddPixels3, ppMaxPixel, ppMinPixel, ppApplyLuminance, ppDistanceGray, ppAdd5050}) {
        Fill(out, Px(1, 2, 3, 7)); // a reused frame's stale alpha
        ProcessPixels3(&a, &b, &out, mode, 0, true);
        EXPECT_EQ(out.GetPixelNoCheck(1, 0).A, 255) << mode;
        // The stale pixel has to be put back, because the opaque call just set its alpha to 255
        // and the default form is expected to leave 7.
        Fill(out, Px(1, 2, 3, 7));
        ProcessPixels3(&a, &b, &out, mode, 0);
        EXPECT_EQ(out.GetPixelNoCheck(1, 0).A, 7) << mode;
    }
    // Channel reordering takes the same flag: GRB turns (10, 200, 30) into (200, 10, 30), and the
    // alpha becomes 255 in place of the 7 already there.
    TuFrame dst(nullptr, 2, 1);
    Fill(dst, Px(1, 2, 3, 7));
    ChangePixelColor(&a, &dst, GRB, true);
    EXPECT_EQ(dst.GetPixelNoCheck(0, 0).I, Px(200, 10, 30, 255).I);
}

// The inputs share their width and differ by one row, so comparing widths alone would not be
// enough. The output must still be 4 by 4 afterwards, which means the size check has to come
// before the output is resized.
TEST(ProcessPixels3, UnequalSizesAreTracedAndNothingIsWritten) {
    TuFrame a(nullptr, 10, 10), b(nullptr, 10, 11), out(nullptr, 4, 4);
    Fill(out, Px(1, 2, 3));
    TraceCapture trace;
    ProcessPixels3(&a, &b, &out, ppAddPixels3, 0);
    EXPECT_TRUE(trace.Contains("ProcessPixels3/ncan't processPixels (sizes are different)"));
    EXPECT_EQ(out.Width(), 4);
    EXPECT_EQ(out.GetPixelNoCheck(3, 3).I, Px(1, 2, 3).I);
}

// The output starts as a single pixel and has to be resized to 5 by 3 before it is written. The
// last pixel is read, so a result that covered only the old size would fail.
TEST(ProcessPixels3, OutputTakesTheInputSize) {
    TuFrame a(nullptr, 5, 3), b(nullptr, 5, 3), out(nullptr, 1, 1);
    Fill(a, Px(1, 1, 1));
    Fill(b, Px(2, 2, 2));
    ProcessPixels3(&a, &b, &out, ppOrPixels3, 0);
    ASSERT_EQ(out.Width(), 5);
    ASSERT_EQ(out.Height(), 3);
    EXPECT_EQ(out.GetPixelNoCheck(4, 2).I, Px(3, 3, 3).I);
}

TEST(PixelConversions, AlphaColourAndPixelExchangeRedAndBlue) {
    EXPECT_EQ(AlphaColorToPixel(0x80112233u), Px(0x11, 0x22, 0x33, 0x80).I);
    EXPECT_EQ(PixelToAlphaColor(Px(0x11, 0x22, 0x33, 0x80).I), 0x80112233u);
    // The luminance weights 77, 151 and 28 add up to 256, so white gives exactly 255 after the
    // shift by 8, and pure red gives 77 * 255 >> 8 = 76.
    EXPECT_EQ(PixelLuminance(White), 255);
    EXPECT_EQ(PixelLuminance(Px(255, 0, 0)), 76);
    // Differences equal to the tolerance still pass, and one channel over it is enough to fail:
    // red differs by 6 against a tolerance of 5. The threshold works the other way round, since a
    // single blue of 11 lies above 10 while 10 itself does not.
    EXPECT_TRUE(ColorsWithinTolerance(Px(10, 20, 30), Px(15, 15, 35), 0x105));
    EXPECT_FALSE(ColorsWithinTolerance(Px(10, 20, 30), Px(16, 20, 30), 5));
    EXPECT_TRUE(ColorAboveThreshold(Px(0, 0, 11), 10));
    EXPECT_FALSE(ColorAboveThreshold(Px(10, 10, 10), 0x30A));
    TuPixel p = Px(1, 2, 3, 4);
    SetPixelOpaqueWhite(&p);
    EXPECT_EQ(p.I, PixelOpaqueWhite);
    SetPixelOpaqueBlack(&p);
    EXPECT_EQ(p.I, PixelOpaqueBlack);
    // The two additions treat alpha differently. AddPixelInto adds its first pixel to the second,
    // clamps 250 + 10 to 255 and keeps the target's alpha of 9; AddPixelsSaturated writes 255 and
    // ignores the source alphas.
    TuPixel r = Px(250, 5, 0, 9), s = Px(10, 10, 10, 1);
    AddPixelInto(&s, &r);
    EXPECT_EQ(r.I, Px(255, 15, 10, 9).I);
    AddPixelsSaturated(&s, &s, &r);
    EXPECT_EQ(r.I, Px(20, 20, 20, 255).I);
    // -255 and 510 are the extremes that the difference and the sum of two bytes can reach.
    EXPECT_EQ(Saturate(-255), 0);
    EXPECT_EQ(Saturate(510), 255);
    EXPECT_EQ(Saturate(77), 77);
}

TEST(PixelConversions, ChannelOrdersAndYuv) {
    // A mode's letters name the source channels that land in R, G and B: BRG turns (1, 2, 3) into
    // (3, 1, 2). Plain RGB copies the alpha as well, the other orders keep the target's 99, and
    // YUV takes the source alpha. For pure red, Y is 76, U would be negative and becomes 0, and V
    // is (255 - 76) * 224 >> 8 = 156.
    struct Case {
        TChangePixelColor mode;
        TuPixel src, want;
    } cases[] = {
        {RGB, Px(1, 2, 3, 4), Px(1, 2, 3, 4)},
        {BRG, Px(1, 2, 3, 4), Px(3, 1, 2, 99)},
        {BGR, Px(1, 2, 3, 4), Px(3, 2, 1, 99)},
        {GBR, Px(1, 2, 3, 4), Px(2, 3, 1, 99)},
        {GRB, Px(1, 2, 3, 4), Px(2, 1, 3, 99)},
        {RBG, Px(1, 2, 3, 4), Px(1, 3, 2, 99)},
        {YUV, Px(255, 255, 255, 255), Px(255, 0, 0, 255)},
        {YUV, Px(255, 0, 0, 7), Px(76, 0, 156, 7)},
        {YUV, Px(0, 0, 255, 7), Px(27, 111, 0, 7)},
    };
    for (const auto& c : cases) {
        TuFrame src(nullptr, 2, 1), dst(nullptr, 2, 1);
        Fill(src, c.src);
        Fill(dst, Px(0, 0, 0, 99));
        ChangePixelColor(&src, &dst, c.mode);
        EXPECT_EQ(Hex(dst.GetPixelNoCheck(1, 0).I), Hex(c.want.I)) << "mode " << c.mode;
    }
    // Unlike ProcessPixels3, this routine does not fit the target to the source: a target of
    // another size is reported in the trace.
    TuFrame src(nullptr, 2, 2), wrong(nullptr, 1, 1);
    TraceCapture trace;
    ChangePixelColor(&src, &wrong, BGR);
    EXPECT_TRUE(trace.Contains("ChangePixelColor"));
}

TEST(PixelConversions, SwappingRedAndBlueTwiceRestores) {
    TuFrame f(nullptr, 3, 3);
    FillPattern(f);
    TuFrame g(nullptr, 3, 3);
    f.CopyTo(&g);
    FrameRGBAToBGRA(&g);
    // The pattern pixel at (2, 1) is (2, 1, 3), with three different channels, so a swap of the
    // wrong pair cannot pass unnoticed.
    EXPECT_EQ(g.GetPixelNoCheck(2, 1).I, Px(3, 1, 2).I);
    FrameBGRAToRGBA(&g);
    EXPECT_EQ(g.GetPixelNoCheck(2, 1).I, f.GetPixelNoCheck(2, 1).I);
    // The raw copy receives 3 by 3 pixels without padding, so index 5 is x = 2, y = 1, the same
    // pixel as checked above.
    std::vector<uint32_t> raw(9);
    CopyPixelsSwapRB(f.GetData(), raw.data(), 3, 3);
    EXPECT_EQ(raw[5], Px(3, 1, 2).I);
}

TEST(FrameOps, AddFrameToSaturatesEveryByteAndTakesTheSourceSize) {
    TuFrame src(nullptr, 2, 2), dst(nullptr, 1, 1);
    Fill(src, Px(200, 10, 0, 255));
    src.HasAlpha = false;
    // The first call enlarges the one-pixel target, and nothing from before may add to the sum:
    // after the second call green has to be 10 + 10 = 20, while red stops at 255 instead of 400.
    AddFrameTo(&src, &dst);
    ASSERT_EQ(dst.Width(), 2);
    AddFrameTo(&src, &dst);
    EXPECT_EQ(dst.GetPixelNoCheck(1, 1).I, Px(255, 20, 0, 255).I);
}

TEST(FrameOps, Dimming) {
    TuFrame f(nullptr, 2, 2);
    Fill(f, Px(200, 100, 2, 40));
    // Level 1 leaves the pixel untouched, where a product with 255 would already turn 200 into
    // 199. At 0.5 the colours are halved and alpha 40 survives; at 0 the whole pixel becomes
    // opaque black, so the alpha changes too.
    DimFrame(&f, 1.0f);
    EXPECT_EQ(f.GetPixelNoCheck(0, 0).I, Px(200, 100, 2, 40).I);
    DimFrame(&f, 0.5f); // byte level 128
    EXPECT_EQ(f.GetPixelNoCheck(0, 0).I, Px(100, 50, 1, 40).I);
    DimFrame(&f, 0.0f);
    EXPECT_EQ(f.GetPixelNoCheck(0, 0).I, PixelOpaqueBlack);

    // The copying form writes alpha 255, except at exactly 1.0, where the source pixel arrives
    // unchanged with its alpha of 40. A level of 7.0 is clamped but still multiplied, so 200
    // becomes 200 * 255 >> 8 = 199 and the result is opaque.
    TuFrame src(nullptr, 2, 2), dst(nullptr, 2, 2);
    Fill(src, Px(200, 100, 2, 40));
    DimFrameTo(&src, &dst, 0.5f);
    EXPECT_EQ(dst.GetPixelNoCheck(1, 1).I, Px(100, 50, 1, 255).I);
    DimFrameTo(&src, &dst, 1.0f);
    EXPECT_EQ(dst.GetPixelNoCheck(1, 1).I, Px(200, 100, 2, 40).I);
    DimFrameTo(&src, &dst, std::numeric_limits<float>::quiet_NaN()); // byte level 0
    EXPECT_EQ(dst.GetPixelNoCheck(1, 1).I, Px(0, 0, 0, 255).I);
    DimFrameTo(&src, &dst, 7.0f); // clamped to 255
    EXPECT_EQ(dst.GetPixelNoCheck(1, 1).I, Px(199, 99, 1, 255).I);
}

TEST(FrameOps, Thresholds) {
    // Gray pixels have a luminance equal to their channel value, so 50, 128 and 200 lie below, on
    // and above a level of 128. Equality counts as white in ThresholdFrame, yet is not enough to
    // be kept by ThresholdKeepFrame. With the flag set the test is reversed: the dark pixel is
    // kept and the bright one goes black.
    TuFrame src(nullptr, 3, 1), dst(nullptr, 3, 1);
    src.SetPixelNoCheck(0, 0, Px(50, 50, 50, 9));
    src.SetPixelNoCheck(1, 0, Px(128, 128, 128, 9));
    src.SetPixelNoCheck(2, 0, Px(200, 200, 200, 9));
    ThresholdFrame(&src, &dst, 0.5f); // 128
    EXPECT_EQ(dst.GetPixelNoCheck(0, 0).I, PixelOpaqueBlack);
    EXPECT_EQ(dst.GetPixelNoCheck(1, 0).I, PixelOpaqueWhite);
    ThresholdKeepFrame(&src, &dst, false, 0.5f);
    EXPECT_EQ(dst.GetPixelNoCheck(1, 0).I, PixelOpaqueBlack); // 128 is not above 128
    EXPECT_EQ(dst.GetPixelNoCheck(2, 0).I, src.GetPixelNoCheck(2, 0).I);
    ThresholdKeepFrame(&src, &dst, true, 0.3f); // level from 0.7: 178
    EXPECT_EQ(dst.GetPixelNoCheck(0, 0).I, src.GetPixelNoCheck(0, 0).I);
    EXPECT_EQ(dst.GetPixelNoCheck(2, 0).I, PixelOpaqueBlack);
}

// Counts the pixels whose whole word equals v, alpha included; each comparison adds 0 or 1.
int32_t CountEqual(const TuFrame& f, uint32_t v) {
    int32_t n = 0;
    for (int32_t i = 0; i < f.NbPixels(); ++i)
        n += f.GetData()[i].I == v;
    return n;
}

TEST(FrameOps, GrowingAndOutlines) {
    TuFrame src(nullptr, 9, 9), dst(nullptr, 9, 9), tmp(nullptr, 9, 9);
    src.Erase();
    src.SetPixelNoCheck(4, 4, White);
    // Growth goes to the four direct neighbours and not to the diagonals: one pass makes a plus of
    // 5 pixels, two passes a diamond of 1 + 4 + 8 = 13.
    GrowWhiteFrame(&src, &dst, 1, false, 0);
    EXPECT_EQ(CountEqual(dst, PixelOpaqueWhite), 5);
    EXPECT_EQ(dst.GetPixelNoCheck(4, 3).I, PixelOpaqueWhite);
    EXPECT_EQ(dst.GetPixelNoCheck(3, 3).I, PixelOpaqueBlack);
    GrowWhiteFrame(&src, &dst, 2, true, 0.5f);
    EXPECT_EQ(CountEqual(dst, PixelOpaqueWhite), 13);

    Fill(src, White);
    src.SetPixelNoCheck(0, 0, Black); // black grows from a corner, within the frame
    // The corner has only two neighbours inside the frame, so the result is 3 black pixels. Growth
    // that wrapped to the next row or to the other side would change the count.
    GrowBlackFrame(&src, &dst, 1, false, 0);
    EXPECT_EQ(CountEqual(dst, PixelOpaqueBlack), 3);

    // Outline: the pixels eroded by one pass of black become white.
    src.Erase();
    // The right and bottom limits are exclusive, so this fills 5 by 5 pixels. One pass of black
    // leaves the inner 3 by 3, and the outline is the difference: 25 - 9 = 16.
    src.FillRect(2, 2, 7, 7, 0xFFFFFFFFu);
    OutlineFrame(&src, &dst, &tmp, 1, 0.5f);
    EXPECT_EQ(CountEqual(dst, PixelOpaqueWhite), 16); // the 5x5 square's border ring
    EXPECT_EQ(dst.GetPixelNoCheck(2, 2).I, PixelOpaqueWhite);
    EXPECT_EQ(dst.GetPixelNoCheck(4, 4).I, PixelOpaqueBlack);
}

TEST(FrameOps, ConvolveKeepsUniformFramesInsideABlackBorder) {
    TuFrame src(nullptr, 5, 4), dst(nullptr, 1, 1);
    Fill(src, Px(90, 60, 30, 7));
    // Nine ones over a divisor of 9 return a uniform colour unchanged. With radius 1 the kernel
    // does not fit around the outermost pixels, so these become opaque black, and just x 1 to 3
    // and y 1 to 2 carry the picture.
    ConvolveFrame(&src, &dst, std::vector<int32_t>(9, 1), 1, 9);
    ASSERT_EQ(dst.Width(), 5);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
            EXPECT_EQ(dst.GetPixelNoCheck(x, y).I, inside ? Px(90, 60, 30, 255).I : PixelOpaqueBlack)
                << x << y;
        }
    // Offsets: horizontal outer, vertical inner. A kernel picking (+1, 0) shifts left.
    FillPattern(src);
    std::vector<int32_t> k(9, 0);
    k[2 * 3 + 1] = 1; // i = +1, j = 0
    // The single weight makes output (2, 1) a copy of source (3, 1), which is (3, 1, 4). A routine
    // that took the kernel with the vertical offset outermost would read (2, 2) instead.
    ConvolveFrame(&src, &dst, k, 1, 1);
    EXPECT_EQ(dst.GetPixelNoCheck(2, 1).I, Px(3, 1, 4, 255).I);
}

TEST(FrameOps, ConvolveRefusesAKernelOfTheWrongLength) {
    TuFrame src(nullptr, 5, 5), dst(nullptr, 5, 5);
    Fill(dst, Px(1, 2, 3));
    TraceCapture trace;
    // Radius 2 needs 5 * 5 = 25 weights and gets 9. The next call has radius -1, whose side of 2 *
    // -1 + 1 = -1 squares to 1 and so matches the one-element kernel; a length check alone would
    // let it through.
    ConvolveFrame(&src, &dst, std::vector<int32_t>(9, 1), 2, 9);
    ConvolveFrame(&src, &dst, std::vector<int32_t>(1, 1), -1, 9);
    EXPECT_TRUE(trace.Contains("ConvolveFrame"));
    EXPECT_EQ(dst.GetPixelNoCheck(2, 2).I, Px(1, 2, 3).I);
    ConvolveFrame(&src, &dst, std::vector<int32_t>(9, 1), 1, 0); // divisor 0: nothing
    EXPECT_EQ(dst.GetPixelNoCheck(2, 2).I, Px(1, 2, 3).I);
}

TEST(FrameOps, PosterizeSmoothAndFlip) {
    TuFrame src(nullptr, 2, 1), dst(nullptr, 2, 1);
    src.SetPixelNoCheck(0, 0, Px(100, 255, 0, 33));
    // Each channel is rounded down to a multiple of the step: 100 becomes 7 * 13 = 91 and 255
    // becomes 19 * 13 = 247. Alpha stays at 33.
    PosterizeFrame(&src, &dst, 0.1f); // step 13
    EXPECT_EQ(dst.GetPixelNoCheck(0, 0).I, Px(91, 247, 0, 33).I);
    PosterizeFrame(&src, &dst, 0.0f); // step 1 keeps the picture
    EXPECT_EQ(dst.GetPixelNoCheck(0, 0).I, Px(100, 255, 0, 33).I);

    TuFrame u(nullptr, 3, 3);
    Fill(u, Px(120, 120, 120, 5));
    // The weights sum to 6 * 170 = 1020 rather than 1024, so even a flat area loses a little
    // brightness with each call: 120 becomes 119.
    SmoothFrameCross(&u);
    EXPECT_EQ(u.GetPixelNoCheck(1, 1).I, Px(119, 119, 119, 5).I); // 6 x 120 x 170 >> 10

    TuFrame f(nullptr, 2, 3), g(nullptr, 2, 3);
    FillPattern(f);
    FlipFrameVertical(&f, &g);
    EXPECT_EQ(g.GetPixelNoCheck(1, 0).I, f.GetPixelNoCheck(1, 2).I);
    EXPECT_EQ(g.GetPixelNoCheck(0, 2).I, f.GetPixelNoCheck(0, 0).I);
    TraceCapture trace;
    // Source and target must be different frames. Copying rows in place would overwrite the ones
    // still to be read, so the call is traced instead.
    FlipFrameVertical(&f, &f);
    EXPECT_TRUE(trace.Contains("FlipFrameVertical"));
}

TEST(FrameOps, FadeEdgesRampAlphaThenPremultiply) {
    TuFrame src(nullptr, 8, 2), dst(nullptr, 8, 2);
    Fill(src, Px(200, 200, 200, 255));
    // The four numbers are the widths of the left, right, top and bottom edges. At x = 1 the alpha
    // is 255 * 64 >> 8 = 63 and the colour 200 * 63 >> 8 = 49. From x = 4 on the pixel is still
    // opaque and keeps its 200.
    FadeFrameEdges(&src, &dst, 4, 0, 0, 0);
    // Alpha factors 0, 64, 128, 192 (>> 8), then premultiplied and opaque.
    const int32_t want[] = {0, 49, 99, 149, 200, 200};
    for (int32_t x = 0; x < 6; ++x)
        EXPECT_EQ(dst.GetPixelNoCheck(x, 1).R, want[x]) << x;
    EXPECT_EQ(dst.GetPixelNoCheck(0, 0).A, 255);

    // The right edge falls off towards the border, starting at 255 and not 256, so even its first
    // column loses one step: alpha 254 gives 200 * 254 >> 8 = 198.
    FadeFrameEdges(&src, &dst, 0, 2, 0, 1);
    EXPECT_EQ(dst.GetPixelNoCheck(6, 0).R, 198); // factor 255: alpha 254
    EXPECT_EQ(dst.GetPixelNoCheck(7, 0).R, 98);  // factor 127: alpha 126
    EXPECT_EQ(dst.GetPixelNoCheck(0, 1).R, 198); // bottom row, factor 255
    // Edges wider than the frame stay inside it.
    FadeFrameEdges(&src, &dst, 50, 50, 50, 50);
}

TEST(FrameOps, DrawPointsLeasesAFrameAndFillsASquarePerPoint) {
    TuFramePoolNew pool;
    // The routine takes its result from the main pool, so the pool has to be set before the call,
    // and the test does not delete the frames it gets.
    SetMainFramePool(&pool);
    // The colours are bit patterns carried in floats. Read as a number, 0xFFFF0000 is a NaN, so
    // they must be taken as raw bits and not converted or computed with.
    const float red = std::bit_cast<float>(0xFFFF0000u), blue = std::bit_cast<float>(0xFF0000FFu);
    const float points[] = {0.0f, 0.0f, 0.0f, 1.0f, 0.5f,
                            0.0f, 0.5f, 1.0f, 9.0f, 7.0f}; // last one incomplete
    const float colours[] = {red, blue};
    // Ten floats make three points of three values and one left over, which draws nothing. The
    // first two values are the position: (1.0, 0.5) lands at 1.0 * (12 - 2) = 10 and 0.5 * (10 -
    // 2) = 4. Scaling by the frame size less the square keeps a point at 1.0 wholly inside.
    TuFrame* f = DrawPointsFrame(nullptr, 12, 10, points, 10, colours, 2, 2);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(pool.Contains(f));
    // Positions scale by width - size and height - size: (0, 0), (10, 4), (5, 8).
    EXPECT_EQ(f->GetPixelNoCheck(1, 1).I, Px(255, 0, 0).I);
    EXPECT_EQ(f->GetPixelNoCheck(2, 2).I, PixelOpaqueBlack);
    EXPECT_EQ(f->GetPixelNoCheck(10, 4).I, Px(0, 0, 255).I);
    EXPECT_EQ(f->GetPixelNoCheck(11, 5).I, Px(0, 0, 255).I);
    EXPECT_EQ(f->GetPixelNoCheck(5, 8).I, Px(255, 0, 0).I); // colours repeat
    int32_t lit = 0;
    for (int32_t i = 0; i < f->NbPixels(); ++i)
        lit += f->GetData()[i].I != PixelOpaqueBlack;
    // Three separate squares of 2 by 2 pixels, so 12. A fourth square from the incomplete point,
    // or one cut off at the border, would change the number.
    EXPECT_EQ(lit, 12);
    TuFrame* none = DrawPointsFrame(nullptr, 4, 4, points, 3, nullptr, 0, 1); // no colours: 0
    EXPECT_EQ(none->GetPixelNoCheck(0, 0).I, AlphaColorToPixel(0));
    // The pool is a local of this test, so the global pointer must be cleared before it goes out
    // of scope; later tests would otherwise see a dangling pool.
    SetMainFramePool(nullptr);
}

// The whole-frame routines against their definitions written out plainly,
// pixel by pixel, on random pictures: the routines themselves run as vector
// lanes and in other orders.
class FrameDefinitions : public ::testing::Test {
  protected:
    // The seed is the same for each test, so each starts from an identical picture. The target is
    // not filled here; a test whose routine keeps the target's alpha sets it up itself.
    void SetUp() override {
        std::mt19937 rng(21);
        for (int32_t i = 0; i < src.NbPixels(); ++i)
            src.GetData()[i].I = rng();
    }
    // The reference luminance. The fraction is cut off by the shift, not rounded, and the weights
    // sum to 256, so the result stays within 0 to 255.
    static int32_t Lum(TuPixel p) { return (77 * p.R + 151 * p.G + 28 * p.B) >> 8; }
    // A width of 67 is 16 groups of four and three single pixels, so each row also goes through
    // the path for the remainder.
    TuFrame src{nullptr, 67, 41};
    TuFrame dst{nullptr, 67, 41};
};

TEST_F(FrameDefinitions, Convolution) {
    std::mt19937 rng(4);
    // Weights are drawn between lo and hi. The cases mix negative weights, negative divisors, a
    // radius of 0 (no border at all), a divisor far larger than the sums, and weights near two
    // thousand million whose products do not fit 32 bits. In the last case nine weights of 14 over
    // 126 are an exact average.
    struct Case {
        int32_t radius, lo, hi, divisor;
    } cases[] = {
        {1, -3, 5, 7}, {1, -3, 5, -6},       {2, -20, 40, 33},  {1, 0, 2, 1},
        {0, 1, 1, 1},  {1, 0, 20000, 16383}, {1, -5, 5, 20000}, {2, -2000000000, 2000000000, 1000000},
        {2, -5, 5, 3}, {1, -14, 14, -5},     {1, 14, 14, 126}};
    for (const auto& c : cases) {
        const int32_t side = 2 * c.radius + 1;
        std::vector<int32_t> k(static_cast<size_t>(side * side));
        for (auto& v : k)
            v = std::uniform_int_distribution<int32_t>(c.lo, c.hi)(rng);
        ConvolveFrame(&src, &dst, k, c.radius, c.divisor);
        const int32_t w = src.Width(), h = src.Height();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                TuPixel want = Px(0, 0, 0);
                if (x >= c.radius && x < w - c.radius && y >= c.radius && y < h - c.radius) {
                    // The reference adds in 64 bits: 25 weights of 2,000,000,000 times 255 come to
                    // about 1.3e13. This way only the routine under test has to deal with the
                    // narrower range.
                    int64_t sum[3] = {0, 0, 0};
                    int32_t t = 0;
                    // The weight index t runs on with the inner vertical offset, so the kernel is
                    // stored column by column. Swapping these loops would test a transposed
                    // kernel.
                    for (int32_t i = -c.radius; i <= c.radius; ++i)
                        for (int32_t j = -c.radius; j <= c.radius; ++j, ++t) {
                            const TuPixel p = src.GetPixelNoCheck(x + i, y + j);
                            sum[0] += int64_t{k[t]} * p.R, sum[1] += int64_t{k[t]} * p.G,
                                sum[2] += int64_t{k[t]} * p.B;
                        }
                    auto byte = [&](int64_t v) {
                        // The division truncates towards zero and comes before the clamp. With a
                        // negative divisor a positive sum turns negative and ends at 0.
                        return uint8_t(std::clamp<int64_t>(v / c.divisor, 0, 255));
                    };
                    want = Px(byte(sum[0]), byte(sum[1]), byte(sum[2]));
                }
                ASSERT_EQ(dst.GetPixelNoCheck(x, y).I, want.I)
                    << "radius " << c.radius << " divisor " << c.divisor << " at " << x << "," << y;
            }
    }
}

// The marking scan, literally: every AInto pixel beside an AGrow pixel is
// marked, then the marks become AGrow.
void GrowByMarks(TuFrame& f, int32_t passes, uint32_t grow, uint32_t into) {
    const int32_t w = f.Width(), h = f.Height();
    uint32_t* d = &f.GetData()->I;
    for (int32_t pass = 0; pass < passes; ++pass) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // New marks differ from the growing colour, so a pixel marked in this pass does
                // not spread before the next one. Writing the growing colour at once would let it
                // run along a whole row in a single pass. The mark has alpha 0, and the pictures
                // given to this function are opaque, so no real pixel is mistaken for one.
                if (d[x + y * w] != grow) continue;
                if (x > 0 && d[x - 1 + y * w] == into) d[x - 1 + y * w] = 0x20000;
                if (x < w - 1 && d[x + 1 + y * w] == into) d[x + 1 + y * w] = 0x20000;
                if (y > 0 && d[x + (y - 1) * w] == into) d[x + (y - 1) * w] = 0x20000;
                if (y < h - 1 && d[x + (y + 1) * w] == into) d[x + (y + 1) * w] = 0x20000;
            }
        for (int32_t i = 0; i < w * h; ++i)
            if (d[i] == 0x20000) d[i] = grow;
    }
}

TEST_F(FrameDefinitions, GrowingByMarks) {
    // Pixels of other colours neither spread nor get overwritten, so they act as obstacles. They
    // are made opaque, which keeps them apart from the mark value.
    for (int32_t i = 0; i < src.NbPixels(); ++i) // mostly black and white, some other colours
        src.GetData()[i].I = src.GetData()[i].I % 7 == 0  ? 0xFF000000u | src.GetData()[i].I
                             : src.GetData()[i].I % 5 < 3 ? PixelOpaqueBlack
                                                          : PixelOpaqueWhite;
    for (int32_t passes : {1, 3}) {
        TuFrame ref(nullptr, src.Width(), src.Height());
        src.CopyTo(&ref);
        GrowByMarks(ref, passes, PixelOpaqueWhite, PixelOpaqueBlack);
        GrowWhiteFrame(&src, &dst, passes, false, 0);
        for (int32_t i = 0; i < ref.NbPixels(); ++i)
            ASSERT_EQ(dst.GetData()[i].I, ref.GetData()[i].I) << passes << " passes, pixel " << i;
    }
}

// Thresholding and the first pass of growth run together, row by row; the
// result is the thresholded picture grown by the marking scan, on shapes
// where the rows around a row are missing or one pixel long.
TEST_F(FrameDefinitions, GrowingThresholdedPictures) {
    // The sizes include single rows, single columns and one lone pixel, where neighbours are
    // missing on two or more sides. Zero passes means that only the threshold is applied.
    std::mt19937 rng(5);
    for (auto [w, h] : {std::pair{67, 41}, {1, 5}, {5, 1}, {1, 1}, {2, 2}, {6, 3}})
        for (int32_t passes : {0, 1, 2})
            for (bool white : {true, false}) {
                TuFrame in(nullptr, w, h), out(nullptr, w, h), ref(nullptr, w, h);
                for (int32_t i = 0; i < in.NbPixels(); ++i)
                    in.GetData()[i].I = rng();
                // Filled with a colour that is neither black nor white, so a pixel the routine
                // forgets to write fails the comparison.
                Fill(out, Px(1, 2, 3, 4));
                for (int32_t i = 0; i < in.NbPixels(); ++i)
                    ref.GetData()[i].I = Lum(in.GetData()[i]) < 115 ? PixelOpaqueBlack : PixelOpaqueWhite;
                const uint32_t grow = white ? PixelOpaqueWhite : PixelOpaqueBlack;
                // Growing black is the same scan with the two colours exchanged, so one reference
                // serves both routines.
                GrowByMarks(ref, passes, grow, white ? PixelOpaqueBlack : PixelOpaqueWhite);
                if (white)
                    GrowWhiteFrame(&in, &out, passes, true, 0.45f); // level 115
                else
                    GrowBlackFrame(&in, &out, passes, true, 0.45f);
                for (int32_t i = 0; i < ref.NbPixels(); ++i)
                    ASSERT_EQ(Hex(out.GetData()[i].I), Hex(ref.GetData()[i].I))
                        << w << "x" << h << ", " << passes << " passes, white " << white << ", pixel " << i;
            }
}

// Luminance is worked out in vector lanes: every colour, and the alpha kept
// or replaced, against the weighted sum.
TEST_F(FrameDefinitions, GrayScaleAndThresholdOfEveryColour) {
    TuFrame in(nullptr, 4099, 64), gray(nullptr, 4099, 64), bw(nullptr, 4099, 64); // 4099: a pixel tail
    // Each round covers 4099 * 64 = 262,336 colours, so 64 rounds reach all 2^24. The last one
    // runs a little past the end, and the mask wraps it back to the first colours. The top byte
    // takes the low eight bits of the pixel index, which varies the alpha.
    for (uint32_t first = 0; first < (1u << 24); first += uint32_t(in.NbPixels())) {
        for (int32_t i = 0; i < in.NbPixels(); ++i)
            in.GetData()[i].I = ((first + uint32_t(i)) & 0xFFFFFFu) | (uint32_t(i) << 24);
        GrayScaleFrame(&in, &gray);
        ThresholdFrame(&in, &bw, 0.3f); // level 76
        for (int32_t i = 0; i < in.NbPixels(); ++i) {
            const TuPixel p = in.GetData()[i];
            const uint8_t l = uint8_t(Lum(p));
            ASSERT_EQ(gray.GetData()[i].I, Px(l, l, l, p.A).I) << Hex(p.I);
            ASSERT_EQ(bw.GetData()[i].I, l < 76 ? PixelOpaqueBlack : PixelOpaqueWhite) << Hex(p.I);
        }
    }
}

// The byte-wise forms of the combining rules against the rule on each
// channel, made opaque or keeping the output's alpha, on a width whose last
// pixels fall outside whole groups of four.
TEST_F(FrameDefinitions, CombiningByChannel) {
    TuFrame b(nullptr, src.Width(), src.Height());
    std::mt19937 rng(9);
    // Every fifth pixel is the same in both inputs, which gives maximum and minimum their ties and
    // makes exclusive-or yield 0 in each colour channel.
    for (int32_t i = 0; i < b.NbPixels(); ++i)
        b.GetData()[i].I = i % 5 == 0 ? src.GetData()[i].I : rng(); // some equal channels
    // Each rule states the result for one colour channel as a plain function. The flag marks the
    // mode that stores alpha 255 even without the opaque argument.
    struct Rule {
        TProcessPixels3 mode;
        int32_t (*channel)(int32_t, int32_t);
        bool alwaysOpaque;
    } rules[] = {
        {ppAddPixels3, [](int32_t x, int32_t y) { return std::min(x + y, 255); }, false},
        {ppMaxPixel, [](int32_t x, int32_t y) { return std::max(x, y); }, false},
        {ppMinPixel, [](int32_t x, int32_t y) { return std::min(x, y); }, false},
        {ppXorPixels3, [](int32_t x, int32_t y) { return x ^ y; }, true},
    };
    for (const Rule& r : rules)
        for (bool opaque : {true, false}) {
            // The target is refilled in each round with alphas that vary from pixel to pixel.
            // Otherwise the 255 left by the opaque round would hide a mode that fails to keep the
            // alpha. The product wraps, which is defined for unsigned values.
            for (int32_t i = 0; i < dst.NbPixels(); ++i)
                dst.GetData()[i].I = uint32_t(i) * 0x01030507u;
            // The call overwrites dst, so the alphas that should survive are taken from this copy.
            TuFrame before(nullptr, dst.Width(), dst.Height());
            dst.CopyTo(&before);
            ProcessPixels3(&src, &b, &dst, r.mode, 0, opaque);
            for (int32_t i = 0; i < dst.NbPixels(); ++i) {
                const TuPixel x = src.GetData()[i], y = b.GetData()[i];
                const uint8_t a = opaque || r.alwaysOpaque ? 255 : before.GetData()[i].A;
                const TuPixel want = Px(uint8_t(r.channel(x.R, y.R)), uint8_t(r.channel(x.G, y.G)),
                                        uint8_t(r.channel(x.B, y.B)), a);
                ASSERT_EQ(Hex(dst.GetData()[i].I), Hex(want.I)) << r.mode << " opaque " << opaque << " " << i;
            }
        }
}

// Heights are chosen for the grouping: 46 is five groups of eight, one of four and a pair, and 15
// is 8 + 4 + 2 + 1. Widths from 1 to 3 leave hardly any room for a row that works ahead of the
// next one.
TEST_F(FrameDefinitions, SmoothingInPlace) {
    // Rows are smoothed eight at a time, then four, a pair and an odd last row.
    const std::pair<int32_t, int32_t> sizes[] = {{67, 41}, {67, 40}, {67, 46}, {67, 15}, {9, 7}, {1, 1},
                                                 {1, 4},   {2, 8},   {1, 9},   {5, 1},   {3, 2}, {1, 3}};
    std::mt19937 rng(3);
    for (auto [w, h] : sizes) {
        TuFrame frame(nullptr, w, h), ref(nullptr, w, h);
        for (int32_t i = 0; i < frame.NbPixels(); ++i)
            frame.GetData()[i].I = rng();
        frame.CopyTo(&ref);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // Reads ref as it is at that moment. Going through the picture row by row, the
                // pixels above and to the left are already smoothed while those to the right and
                // below are still old, and the routine has to reproduce this order. Beyond the
                // border the nearest edge pixel is used, so a 1 by 1 frame averages with itself.
                auto at = [&](int32_t i, int32_t j) {
                    return ref.GetPixelNoCheck(std::clamp(i, 0, w - 1), std::clamp(j, 0, h - 1));
                };
                TuPixel c = at(x, y);
                const TuPixel up = at(x, y - 1), dn = at(x, y + 1), lf = at(x - 1, y), rt = at(x + 1, y);
                // The largest value, 6 * 255 * 170 >> 10 = 254, fits a byte, so no clamp is
                // needed. Alpha stays as it was because c began as a copy of the pixel.
                c.R = uint8_t(((2 * c.R + up.R + dn.R + lf.R + rt.R) * 170) >> 10);
                c.G = uint8_t(((2 * c.G + up.G + dn.G + lf.G + rt.G) * 170) >> 10);
                c.B = uint8_t(((2 * c.B + up.B + dn.B + lf.B + rt.B) * 170) >> 10);
                ref.SetPixelNoCheck(x, y, c);
            }
        SmoothFrameCross(&frame);
        for (int32_t i = 0; i < w * h; ++i)
            ASSERT_EQ(frame.GetData()[i].I, ref.GetData()[i].I) << w << "x" << h << " pixel " << i;
    }
}

void PremultiplyLiterally(TuFrame& f) {
    for (int32_t i = 0; i < f.NbPixels(); ++i) {
        TuPixel& p = f.GetData()[i];
        if (p.A == 255) continue;
        // The colours are multiplied before alpha is overwritten with 255, since they need its old
        // value. A pixel with alpha 0 ends up opaque black.
        p.R = uint8_t((p.R * p.A) >> 8), p.G = uint8_t((p.G * p.A) >> 8), p.B = uint8_t((p.B * p.A) >> 8);
        p.A = 255;
    }
}

// Opaque pixels stay as they are (a product with 255 would change them).
TEST_F(FrameDefinitions, ApplyTransparencyPremultipliesWhatIsNotOpaque) {
    // Random alphas are rarely 255, so every third pixel is made opaque to give the unchanged path
    // plenty of cases.
    for (int32_t i = 0; i < src.NbPixels(); i += 3)
        src.GetData()[i].A = 255;
    TuFrame ref(nullptr, src.Width(), src.Height());
    src.CopyTo(&ref);
    PremultiplyLiterally(ref);
    src.ApplyTransparency();
    for (int32_t i = 0; i < src.NbPixels(); ++i)
        ASSERT_EQ(src.GetData()[i].I, ref.GetData()[i].I) << "pixel " << i;
}

// Edges in the order left, right, top, bottom, each pixel taking every factor
// that covers it; sides wider than the frame overlap.
TEST_F(FrameDefinitions, FadedEdgesTakeTheirFactorsInOrder) {
    // In the second set the edges overlap, 50 + 40 on a width of 67, and the bottom edge of 45 is
    // taller than the 41 rows.
    for (auto [l, r, t, b] : {std::array{9, 5, 3, 7}, std::array{50, 40, 30, 45}}) {
        TuFrame ref(nullptr, src.Width(), src.Height());
        src.CopyTo(&ref);
        const int32_t w = ref.Width(), h = ref.Height();
        auto scale = [&](int32_t x, int32_t y, int32_t f) {
            TuPixel p = ref.GetPixelNoCheck(x, y);
            // The fraction is dropped after each factor, which is why the order counts: alpha 3
            // scaled by 192 and then 128 ends at 1, but by 128 and then 192 it ends at 0.
            p.A = uint8_t((p.A * f) >> 8);
            ref.SetPixelNoCheck(x, y, p);
        };
        // The ramp starts at 0 and stays below 256 because i is less than n. A width of 0 does not
        // reach the division, as the loops then make no round.
        auto ramp = [](int32_t n, int32_t i) { return ((1048576 / n) * i) >> 12; };
        for (int32_t i = 0; i < std::min(l, w); ++i)
            for (int32_t y = 0; y < h; ++y)
                scale(i, y, ramp(l, i));
        for (int32_t i = 0; i < r; ++i)
            if (w - r + i >= 0)
                for (int32_t y = 0; y < h; ++y)
                    scale(w - r + i, y, 255 - ramp(r, i));
        for (int32_t i = 0; i < std::min(t, h); ++i)
            for (int32_t x = 0; x < w; ++x)
                scale(x, i, ramp(t, i));
        // The rows above the frame are skipped, but the ramp still counts from the start of the
        // edge. With 45 rows on a height of 41, the top row is step 4 and has the factor 255 - 22
        // = 233.
        for (int32_t i = 0; i < b; ++i)
            if (h - b + i >= 0)
                for (int32_t x = 0; x < w; ++x)
                    scale(x, h - b + i, 255 - ramp(b, i));
        PremultiplyLiterally(ref);
        FadeFrameEdges(&src, &dst, l, r, t, b);
        for (int32_t i = 0; i < w * h; ++i)
            ASSERT_EQ(dst.GetData()[i].I, ref.GetData()[i].I) << l << " pixel " << i;
    }
}

TEST_F(FrameDefinitions, RecolouringDimmingAndPosterizing) {
    // The reordering modes keep the target's alpha, so it is varied here and saved before the
    // first call.
    for (int32_t i = 0; i < dst.NbPixels(); ++i)
        dst.GetData()[i].A = uint8_t(i);
    std::vector<uint8_t> destAlpha;
    for (int32_t i = 0; i < dst.NbPixels(); ++i)
        destAlpha.push_back(dst.GetData()[i].A);
    ChangePixelColor(&src, &dst, GBR);
    for (int32_t i = 0; i < src.NbPixels(); ++i) {
        const TuPixel s = src.GetData()[i];
        ASSERT_EQ(dst.GetData()[i].I, Px(s.G, s.B, s.R, destAlpha[i]).I) << i;
    }
    ChangePixelColor(&src, &dst, YUV);
    for (int32_t i = 0; i < src.NbPixels(); ++i) {
        const TuPixel s = src.GetData()[i];
        // Both differences are signed, and negative ones become 0 before the shift. The largest
        // results, 111 for U and 156 for V, fit a byte.
        const int32_t y = Lum(s), u = (s.B - y) * 125, v = (s.R - y) * 224;
        ASSERT_EQ(dst.GetData()[i].I,
                  Px(uint8_t(y), uint8_t(u < 0 ? 0 : u >> 8), uint8_t(v < 0 ? 0 : v >> 8), s.A).I);
    }
    DimFrameTo(&src, &dst, 0.3f); // byte level 76
    for (int32_t i = 0; i < src.NbPixels(); ++i) {
        const TuPixel s = src.GetData()[i];
        ASSERT_EQ(dst.GetData()[i].I,
                  Px(uint8_t(s.R * 76 >> 8), uint8_t(s.G * 76 >> 8), uint8_t(s.B * 76 >> 8)).I);
    }
    PosterizeFrame(&src, &dst, 0.37f); // step 47
    // The quotient is found with a truncated reciprocal, not a true division, and that shows at
    // exact multiples: 47 * 22310 = 1,048,570 lies just below 2^20, so 47 maps to 0 and not to 47.
    const int32_t f = 1048576 / 47;
    for (int32_t i = 0; i < src.NbPixels(); ++i) {
        const TuPixel s = src.GetData()[i];
        auto q = [&](int32_t c) { return uint8_t(47 * ((c * f) >> 20)); };
        ASSERT_EQ(dst.GetData()[i].I, Px(q(s.R), q(s.G), q(s.B), s.A).I);
    }
}

} // namespace
