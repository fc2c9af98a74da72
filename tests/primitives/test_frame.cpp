/*
 * Exercises TuFrame from its memory up to its image files: sizing and spare capacity, single pixel
 * access, whole-frame operations, drawing, then saving and loading. Pixels are compared through
 * their packed 32-bit value, so a wrong alpha fails a check as surely as a wrong colour. Drawing
 * checks turn a frame into the set of positions that differ from opaque black, which works only if
 * the frame was erased first. SetSize, LoadFromFile and SaveToFile are called without a result to
 * test, so their failures are looked for in the captured trace.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <utility>

#include "primitives/TuFrame.h"
#include "primitives/uPixelOps.h"
#include "tests/primitives/test_frame_support.h"

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::frametest;

namespace {

using Points = std::set<std::pair<int32_t, int32_t>>;

// The positions of pixels that are no longer opaque black.
Points Drawn(const TuFrame& f) {
    // The whole packed value is compared, so a black pixel whose alpha is not 255 counts as drawn
    // too.
    Points out;
    for (int32_t y = 0; y < f.Height(); ++y)
        for (int32_t x = 0; x < f.Width(); ++x)
            if (f.GetPixelNoCheck(x, y).I != PixelOpaqueBlack) out.insert({x, y});
    return out;
}

// Limits are inclusive and count pixels, not sides: 320x200 is 64000 and stays in class 0, while
// 64001x1 is already class 1. In the same way 2000x2000 (4,000,000) is class 4 and 2001x2000 is
// class 5.
TEST(FrameSize, SizeClassesFollowTheLimitTable) {
    struct Case {
        int32_t w, h, cls;
    } cases[] = {{320, 200, 0},   {64001, 1, 1},   {1024, 576, 1},  {1366, 768, 2},  {1366, 769, 3},
                 {1920, 1080, 3}, {2000, 2000, 4}, {2001, 2000, 5}, {3000, 3000, 5}, {3000, 3001, 6}};
    for (const auto& c : cases) {
        TuFrame f(nullptr, c.w, c.h);
        EXPECT_EQ(f.resolutionIndex, c.cls) << c.w << "x" << c.h;
        // Widening before the multiplication keeps the product in 64 bits. The free function must
        // agree with the index the frame stored for itself.
        EXPECT_EQ(FrameSizeClass(int64_t{c.w} * c.h), c.cls);
    }
}

// RealSize is the capacity and NbPixels the part in use. After 200x100 and back to 100x100 they
// are 20000 and 10000, and the frame is still valid with the two apart. The class follows the
// pixels in use, hence 0 although 20000 are held.
TEST(FrameSize, ArrayGrowsButNeverShrinksUntilTrimmed) {
    TuFrame f(nullptr, 100, 100);
    f.SetSize(200, 100);
    f.SetSize(100, 100);
    EXPECT_EQ(f.RealSize(), 20000);
    EXPECT_EQ(f.resolutionIndex, 0);
    EXPECT_EQ(f.NbPixels(), 10000);
    EXPECT_TRUE(f.isValidFrame());
    f.TrimSize();
    EXPECT_EQ(f.RealSize(), 10000);
    EXPECT_TRUE(f.isValidFrame());
}

TEST(FrameSize, NegativeSizeGivesAnEmptyFrame) {
    TuFrame f(nullptr, -5, 10);
    // Only the negative side becomes 0; the height of 10 is kept, so code that looks at one side
    // alone can't tell that the frame is empty.
    EXPECT_EQ(f.Width(), 0);
    EXPECT_EQ(f.Height(), 10);
    EXPECT_EQ(f.GetData(), nullptr);
    // With no pixels to fill, Clear still takes the alpha flag from the colour, here alpha 0x80.
    f.Clear(0x80FFFFFFu);
    EXPECT_TRUE(f.HasAlpha);
    // There is no edge pixel to clamp to in an empty frame, so the bounded read falls back to
    // opaque black just like the unbounded one.
    EXPECT_EQ(f.GetPixelNotBounded(0, 0).I, PixelOpaqueBlack);
    EXPECT_EQ(f.GetPixelBounded(3, 3).I, PixelOpaqueBlack);
}

TEST(FrameSize, SizeBeyondAddressableIsTracedAndLeavesTheFrame) {
    TuFrame f(nullptr, 4, 4);
    TraceCapture trace;
    // 100000 x 100000 is 10,000,000,000 pixels, beyond a 32-bit count. The request must be refused
    // before the old size or array is touched.
    f.SetSize(100000, 100000);
    EXPECT_EQ(f.Width(), 4);
    EXPECT_EQ(f.Height(), 4);
    EXPECT_TRUE(trace.Contains("PROC:SetSize"));
}

TEST(FrameSize, NewFrameIsZeroFilledAndAlive) {
    TuFrame f(nullptr, 3, 2);
    EXPECT_EQ(f.checkcode, FrameCheckCode);
    EXPECT_EQ(f.Dimmer, 1.0f);
    EXPECT_FALSE(f.HasAlpha);
    // Zero means alpha 0 as well, so a new frame is transparent black and not the opaque black
    // that Erase leaves.
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(f.GetData()[i].I, 0u);
}

// Growing through small blocks, blocks mapped on their own and room the array
// already had: the pixels held keep their values and every new one is 0.
TEST(FrameSize, GrownPixelsAreZeroWhereverTheMemoryComesFrom) {
    const int32_t steps[][2] = {{150, 100}, {180, 100}, {800, 600}, {1920, 1080}, {1920, 1200}, {1930, 1200}};
    TuFrame f(nullptr, 3, 2);
    // The multiplication wraps in 32 bits and spreads the values; setting the lowest bit makes
    // each mark nonzero, so a kept pixel can't be mistaken for a cleared one.
    auto mark = [](int32_t i) { return uint32_t(i) * 2654435761u | 1u; };
    int32_t held = 0;
    for (const auto& s : steps) {
        const int32_t before = f.RealSize();
        f.SetSize(s[0], s[1]);
        ASSERT_TRUE(f.isValidFrame()) << s[0] << "x" << s[1];
        // The pointer is fetched again after each SetSize, because growing may move the array.
        const TuPixel* p = f.GetData();
        // The check runs to the capacity and not just to the pixels in use, so spare room must be
        // zero as well. From 150x100 to 180x100, indexes 0 to 14999 must hold their marks and
        // 15000 onwards must be 0.
        for (int32_t i = 0; i < f.RealSize(); ++i) {
            const uint32_t want = i < held ? mark(i) : 0u;
            if (p[i].I != want) FAIL() << s[0] << "x" << s[1] << " pixel " << i << " of " << before;
        }
        for (int32_t i = 0; i < f.NbPixels(); ++i)
            f.GetData()[i].I = mark(i);
        // Only pixels marked in this round are expected to survive the next one; the six of the
        // first 3x2 frame were never marked and are expected as 0.
        held = f.NbPixels();
    }
}

TEST(FramePixels, BoundedAccessClampsOrIgnoresOutside) {
    TuFrame f(nullptr, 4, 3);
    FillPattern(f);
    // Each coordinate is clamped on its own: (-3, 1) reads (0, 1) and (9, 9) reads the last pixel,
    // (3, 2).
    EXPECT_EQ(f.GetPixelBounded(-3, 1).I, Px(0, 1, 1).I);
    EXPECT_EQ(f.GetPixelBounded(9, 9).I, Px(3, 2, 5).I);
    EXPECT_EQ(f.GetPixelNotBounded(4, 0).I, PixelOpaqueBlack);
    EXPECT_EQ(f.GetPixelNotBounded(-1, 0).I, PixelOpaqueBlack);
    EXPECT_EQ(f.GetPixelNotBounded(2, 1).I, Px(2, 1, 3).I);

    std::vector<uint32_t> before;
    for (int32_t i = 0; i < f.NbPixels(); ++i)
        before.push_back(f.GetData()[i].I);
    // One position just past each of the four edges. Writes there are dropped rather than clamped,
    // unlike bounded reads.
    for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 3}}) {
        f.SetPixelBounded(x, y, Px(9, 9, 9));
        f.AddPixelBounded(x, y, Px(9, 9, 9));
    }
    for (int32_t i = 0; i < f.NbPixels(); ++i)
        EXPECT_EQ(f.GetData()[i].I, before[i]);

    f.SetPixelBounded(1, 1, Px(250, 10, 0, 7));
    f.AddPixelBounded(1, 1, Px(10, 10, 10, 200));
    EXPECT_EQ(f.GetPixelNoCheck(1, 1).I, Px(255, 20, 10, 7).I); // saturated, alpha kept

    // GetPixel checks the computed index, not x and y. In this 4x3 frame (3, 2) is 2 * 4 + 3 = 11,
    // the last one; 12 and -1 fall outside and give the first pixel instead of null.
    EXPECT_EQ(f.GetPixel(3, 2), &f.GetData()[11]);
    EXPECT_EQ(f.GetPixel(4, 2), f.GetData()); // index 12 is outside
    EXPECT_EQ(f.GetPixel(-1, 0), f.GetData());
}

// Coordinates one step outside come back in at the opposite edge. With 5 columns and 4 rows, (0,
// -1) becomes row 3, index 15, and (2, 4) becomes row 0, index 2. Index 13 converts back as 2 * 5
// + 3.
TEST(FramePixels, IndexWrapsOnceAndConvertsBack) {
    TuFrame f(nullptr, 5, 4);
    EXPECT_EQ(f.XYtoIndex(-1, 0), 4);
    EXPECT_EQ(f.XYtoIndex(5, 0), 0);
    EXPECT_EQ(f.XYtoIndex(0, -1), 15);
    EXPECT_EQ(f.XYtoIndex(2, 4), 2);
    int32_t x = 0, y = 0;
    f.IndexToXY(13, x, y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 2);
}

TEST(FramePixels, ARGBClampsColoursButNotAlpha) {
    TuFrame f(nullptr, 2, 2);
    // Alpha keeps its low byte, so 0x1FE gives 0xFE, whereas 300 is held at 255 and -5 at 0.
    f.SetPixelARGB(1, 1, 0x1FE, 300, 128, -5);
    EXPECT_EQ(f.GetPixelNoCheck(1, 1).I, Px(255, 128, 0, 0xFE).I);
    EXPECT_EQ(f.GetColorNoCheck(1, 1), 0xFEFF8000u);
}

TEST(FramePixels, BilinearAtIntegerCoordinatesScalesBy65025Over65536) {
    TuFrame f(nullptr, 3, 3);
    Fill(f, Px(200, 100, 255, 77));
    TuPixel r;
    // Even on an exact pixel the weights are 255 * 255 and the sum is shifted right by 16, so
    // colours lose a little: 200 * 65025 / 65536 is 198.4, stored as 198. Alpha is not weighted.
    f.BilinearInterpolationAt(1, 1, r);
    EXPECT_EQ(r.I, Px(198, 99, 253, 77).I);
    // Half way between black and white columns: weights 128/127.
    TuFrame g(nullptr, 2, 1);
    g.SetPixelNoCheck(0, 0, Px(0, 0, 0));
    g.SetPixelNoCheck(1, 0, Px(255, 255, 255));
    g.BilinearInterpolationAt(0.5f, 0, r);
    // White has weight 128 here, so 128 * 255 * 255 shifted right by 16 gives 127.
    EXPECT_EQ(r.R, (128 * 255 * 255) >> 16);
}

TEST(FrameWhole, ClearEraseAndAlphaFlag) {
    TuFrame f(nullptr, 3, 3);
    f.Clear(0x80102030u);
    EXPECT_TRUE(f.HasAlpha);
    EXPECT_EQ(f.GetPixelNoCheck(2, 2).I, Px(0x10, 0x20, 0x30, 0x80).I);
    f.Erase();
    EXPECT_FALSE(f.HasAlpha);
    EXPECT_EQ(Drawn(f).size(), 0u);
    f.checkcode = 0; // a dead frame is not filled
    f.Clear(0xFFFFFFFFu);
    // The live code is put back before the pixels are counted. Had Clear filled the dead frame,
    // all nine pixels would be white instead of the opaque black left by Erase.
    f.checkcode = FrameCheckCode;
    EXPECT_EQ(Drawn(f).size(), 0u);
}

TEST(FrameWhole, CopyBetweenSizesCopiesTheOverlap) {
    TuFrame src(nullptr, 4, 4);
    FillPattern(src);
    src.HasAlpha = true;
    src.Dimmer = 0.25f;
    TuFrame small(nullptr, 2, 2);
    // The target keeps its own 2x2 size and gets the top left part of the source, along with the
    // alpha flag and the dimmer.
    src.CopyTo(&small);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
            EXPECT_EQ(small.GetPixelNoCheck(x, y).I, src.GetPixelNoCheck(x, y).I);
    EXPECT_TRUE(small.HasAlpha);
    EXPECT_EQ(small.Dimmer, 0.25f);

    TuFrame big(nullptr, 8, 8);
    Fill(big, Px(1, 2, 3));
    // Pixels of the larger target outside the 4x4 overlap keep what they had; they are not
    // blackened.
    big.CopyFrom(&src);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(big.GetPixelNoCheck(x, y).I,
                      (x < 4 && y < 4) ? src.GetPixelNoCheck(x, y).I : Px(1, 2, 3).I);

    TuFrame same(nullptr, 4, 4);
    src.CopyTo(&same);
    EXPECT_EQ(same.GetPixelNoCheck(3, 3).I, src.GetPixelNoCheck(3, 3).I);
}

TEST(FrameWhole, AddSaturatesEveryPixelAndMakesItOpaque) {
    TuFrame a(nullptr, 3, 2), b(nullptr, 3, 2);
    Fill(a, Px(200, 10, 0, 5));
    Fill(b, Px(100, 20, 1, 9));
    // Red stops at 255 instead of wrapping to 44, and the alphas 5 and 9 are not summed but
    // replaced by 255.
    a.Add(&b);
    for (int32_t i = 0; i < a.NbPixels(); ++i)
        EXPECT_EQ(a.GetData()[i].I, Px(255, 30, 1, 255).I) << i;

    TuFrame c(nullptr, 3, 2), d(nullptr, 1, 1);
    Fill(c, Px(10, 10, 10, 5));
    d.SetPixelNoCheck(0, 0, Px(5, 5, 5));
    c.Add(&d); // outside the smaller frame counts as opaque black
    EXPECT_EQ(c.GetPixelNoCheck(0, 0).I, Px(15, 15, 15).I);
    EXPECT_EQ(c.GetPixelNoCheck(2, 1).I, Px(10, 10, 10).I);
}

TEST(FrameWhole, ConcatWritesOnlyInside) {
    TuFrame f(nullptr, 4, 2), piece(nullptr, 3, 3);
    f.Erase();
    Fill(piece, Px(9, 9, 9));
    // The piece lands at column 2, row 0. Its third column would be column 4 and its third row row
    // 2, both outside a 4x2 frame, so they are cut off rather than wrapped into the next row.
    f.Concat(2, &piece);
    EXPECT_EQ(Drawn(f), (Points{{2, 0}, {3, 0}, {2, 1}, {3, 1}}));
}

TEST(FrameWhole, TransparencyPremultipliesOntoBlack) {
    TuFrame f(nullptr, 2, 1);
    f.SetPixelNoCheck(0, 0, Px(200, 100, 50, 128));
    f.SetPixelNoCheck(1, 0, Px(200, 100, 50, 255));
    // The flag is worked out from the pixels: one alpha below 255 is enough. After the
    // transparency has been applied the same scan finds none and leaves it false.
    f.TestHasAlpha();
    EXPECT_TRUE(f.HasAlpha);
    f.ApplyTransparencyIfHasAlpha();
    EXPECT_FALSE(f.HasAlpha);
    // Colours are scaled by alpha 128 of 255, so 200, 100, 50 become 100, 50, 25, and the pixel
    // ends up opaque.
    EXPECT_EQ(f.GetPixelNoCheck(0, 0).I, Px(100, 50, 25, 255).I);
    EXPECT_EQ(f.GetPixelNoCheck(1, 0).I, Px(200, 100, 50, 255).I);
    f.TestHasAlpha();
    EXPECT_FALSE(f.HasAlpha);
}

TEST(FrameWhole, DimmerIsAppliedOnceThenReset) {
    TuFrame f(nullptr, 2, 2);
    Fill(f, Px(200, 100, 0, 40));
    f.Dimmer = 0.5f;
    f.ApplyDimmer();
    EXPECT_EQ(f.Dimmer, 1.0f);
    EXPECT_EQ(f.GetPixelNoCheck(1, 1).I, Px(100, 50, 0, 40).I);
    // The first call put the dimmer back to 1, so this one must not darken the pixels again.
    f.ApplyDimmer();
    EXPECT_EQ(f.GetPixelNoCheck(1, 1).I, Px(100, 50, 0, 40).I);
}

class FrameDrawing : public ::testing::Test {
  protected:
    // A new frame is zero-filled, which is not opaque black; without Erase, Drawn would report all
    // 80 positions.
    void SetUp() override { f.Erase(); }
    TuFrame f{nullptr, 10, 8};
    static constexpr TAlphaColor Red = 0xFFFF0000u;
};

TEST_F(FrameDrawing, FillRectExcludesRightAndBottomEdges) {
    // The corners are given in reverse and must be put in order first. The rectangle then spans 2
    // to 5 and covers 2, 3 and 4 each way.
    f.FillRect(5, 5, 2, 2, Red);
    Points want;
    for (int32_t y = 2; y < 5; ++y)
        for (int32_t x = 2; x < 5; ++x)
            want.insert({x, y});
    EXPECT_EQ(Drawn(f), want);
    EXPECT_EQ(f.GetPixelNoCheck(2, 2).I, Px(255, 0, 0).I);
}

TEST_F(FrameDrawing, FillRectClampsAndRejects) {
    f.FillRect(-5, -5, 2, 1, Red);
    EXPECT_EQ(Drawn(f), (Points{{0, 0}, {1, 0}}));
    f.Erase();
    f.FillRect(8, 6, 50, 50, Red);
    EXPECT_EQ(Drawn(f), (Points{{8, 6}, {9, 6}, {8, 7}, {9, 7}}));
    f.Erase();
    // Rectangles wholly left, right, above and below the frame. They must be rejected, as clamping
    // alone could leave a strip along the border.
    for (auto r : {std::array{-4, 0, -1, 5}, std::array{10, 0, 12, 5}, std::array{0, -3, 5, -1},
                   std::array{0, 8, 5, 9}})
        f.FillRect(r[0], r[1], r[2], r[3], Red);
    EXPECT_TRUE(Drawn(f).empty());
}

TEST_F(FrameDrawing, LinesIncludeBothEndsAndAreClampedIntoTheFrame) {
    f.HorzLine(7, 3, 20, Red, false);
    f.VertLine(1, -4, 1, Red, false);
    f.HorzLine(-3, 20, 4, Red, false); // row outside
    f.VertLine(12, 0, 4, Red, false);  // column outside
    f.HorzLine(-5, 5, -1, Red, false); // both ends left of the frame
    EXPECT_EQ(Drawn(f), (Points{{7, 3}, {8, 3}, {9, 3}, {1, 0}, {1, 1}}));
}

TEST_F(FrameDrawing, RectangleInAdditionModeAddsCornersTwice) {
    f.Clear(0xFF000000u);
    // The sides are lines that include both ends, so each corner is hit by two of them: 100 + 100
    // = 200.
    f.DrawRect(1, 1, 4, 3, 0xFF640000u, true); // red 100
    EXPECT_EQ(f.GetPixelNoCheck(1, 1).R, 200);
    EXPECT_EQ(f.GetPixelNoCheck(4, 3).R, 200);
    EXPECT_EQ(f.GetPixelNoCheck(2, 1).R, 100);
    EXPECT_EQ(f.GetPixelNoCheck(1, 2).R, 100);
    EXPECT_EQ(f.GetPixelNoCheck(2, 2).R, 0);
}

// Without the last-pixel flag a sloped line stops one short of its end: (0, 0) to (3, 1) gives
// three pixels, and four with it. Horizontal and vertical lines draw both ends even when the flag
// is false.
TEST_F(FrameDrawing, BresenhamLines) {
    struct Case {
        int32_t x1, y1, x2, y2;
        bool last;
        Points want;
    } cases[] = {
        {0, 0, 3, 0, false, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {0, 0, 3, 1, false, {{0, 0}, {1, 0}, {2, 1}}},
        {0, 0, 3, 1, true, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {0, 0, 1, 3, true, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {3, 3, 0, 0, false, {{3, 3}, {2, 2}, {1, 1}}},
        {2, 0, 2, 2, false, {{2, 0}, {2, 1}, {2, 2}}},
        {-5, 0, -1, 7, true, {}},   // entirely left of the frame
        {-10, 4, 30, 4, false, {}}, // horizontal crossing: clipped border to border
    };
    for (auto& c : cases) {
        f.Erase();
        f.Line(c.x1, c.y1, c.x2, c.y2, Red, c.last, false);
        // The table leaves this case's expected set empty, so the full row of ten pixels is built
        // here instead.
        if (c.x1 == -10) {
            Points row;
            for (int32_t x = 0; x < 10; ++x)
                row.insert({x, 4});
            EXPECT_EQ(Drawn(f), row);
        } else {
            EXPECT_EQ(Drawn(f), c.want) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        }
    }
}

TEST_F(FrameDrawing, DiagonalLineThroughTheFrameIsClippedToItsBorders) {
    // Clipping must keep the line on its own diagonal. The frame is only 8 rows high, so it leaves
    // at (7, 7) although there are 10 columns.
    f.Line(-20, -20, 40, 40, Red, true, false);
    Points want;
    for (int32_t i = 0; i < 8; ++i)
        want.insert({i, i});
    EXPECT_EQ(Drawn(f), want);
    // Any line at all stays inside the frame (the sanitizer build checks writes).
    std::mt19937 rng(5);
    // The range reaches well past the 10x8 frame on each side, so lines cross it, miss it or end
    // within it.
    std::uniform_int_distribution<int32_t> d(-50, 60);
    for (int32_t i = 0; i < 2000; ++i) {
        f.Line(d(rng), d(rng), d(rng), d(rng), Red, true, true);
        f.AntialisedLine(d(rng), d(rng), d(rng), d(rng), Red, i % 2 == 0);
    }
}

TEST_F(FrameDrawing, AntialiasedHorizontalLineHasFullIntensityAndAlphaOne) {
    f.AntialisedLine(1, 2, 6, 2, 0xFF204080u, false);
    for (int32_t x = 2; x < 6; ++x)
        EXPECT_EQ(f.GetPixelNoCheck(x, 2).I, Px(0x20, 0x40, 0x80, 1).I) << x;
    // The pair's second pixel has intensity 0 and writes black with alpha 1.
    EXPECT_EQ(f.GetPixelNoCheck(3, 3).I, Px(0, 0, 0, 1).I);
    // End columns carry half coverage (xgap 0.5).
    EXPECT_EQ(f.GetPixelNoCheck(1, 2).R, 16);
    // The colour's red is 0x20, or 32, so half coverage gives 16.
    EXPECT_EQ(f.GetPixelNoCheck(6, 2).R, 16);
}

TEST_F(FrameDrawing, AntialiasedDiagonalSplitsIntensityAcrossRows) {
    f.Clear(0xFF000000u);
    f.AntialisedLine(0, 0, 7, 3, 0xFFC8C8C8u, true); // grey 200, added
    int32_t total = 0;
    // The end columns are left out because they carry reduced coverage. At x = 3 the line is at
    // about y = 1.29, so row 1 gets some 71 percent and row 2 the rest; rounding each share
    // explains the tolerance of 2.
    for (int32_t x = 1; x < 7; ++x) {
        int32_t column = 0;
        for (int32_t y = 0; y < 8; ++y)
            column += f.GetPixelNoCheck(x, y).R;
        EXPECT_NEAR(column, 200, 2) << x; // the two rows of a column share the colour
        total += column;
    }
    EXPECT_GT(total, 0);
    EXPECT_EQ(f.GetPixelNoCheck(3, 1).A, 255); // addition keeps the alpha
}

// Image files ---------------------------------------------------------------

class FrameFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folder, which TearDown deletes whole.
        dir = fs::temp_directory_path() / ("tarvo-frame-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    fs::path dir;
};

TEST_F(FrameFiles, PngSavedAndLoadedIsByteIdentical) {
    TuFrame f(nullptr, 37, 23);
    std::mt19937 rng(11);
    for (int32_t i = 0; i < f.NbPixels(); ++i)
        f.GetData()[i].I = rng();
    f.SaveToFile(Path("a.png"));
    TuFrame g(nullptr, 1, 1);
    // Both are set to values a new frame doesn't have, so a reset during loading would be noticed.
    g.HasAlpha = true;
    g.Dimmer = 0.5f;
    g.LoadFromFile(Path("a.png"));
    ASSERT_EQ(g.Width(), 37);
    ASSERT_EQ(g.Height(), 23);
    for (int32_t i = 0; i < f.NbPixels(); ++i)
        ASSERT_EQ(g.GetData()[i].I, f.GetData()[i].I) << i;
    EXPECT_TRUE(g.HasAlpha); // not touched by loading
    EXPECT_EQ(g.Dimmer, 0.5f);
}

// An outside reader sees the true colours: red stays red.
TEST_F(FrameFiles, PngShowsTrueColoursToAnotherProgram) {
    TuFrame f(nullptr, 3, 1);
    f.SetPixelNoCheck(0, 0, Px(255, 0, 0));
    f.SetPixelNoCheck(1, 0, Px(0, 255, 0));
    f.SetPixelNoCheck(2, 0, Px(10, 20, 230));
    f.SaveToFile(Path("rgb.png"));
    std::string cmd = "pngtopnm '" + Path("rgb.png") + "' > '" + Path("rgb.ppm") + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "pngtopnm (netpbm) is needed";
    std::ifstream in(Path("rgb.ppm"), std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxv = 0;
    in >> magic >> w >> h >> maxv;
    // Exactly one whitespace byte separates the header from the binary data; skipping more could
    // eat pixel bytes.
    in.get();
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 1);
    ASSERT_EQ(maxv, 255);
    unsigned char rgb[9];
    in.read(reinterpret_cast<char*>(rgb), 9);
    EXPECT_EQ(std::vector<int>(rgb, rgb + 9), (std::vector<int>{255, 0, 0, 0, 255, 0, 10, 20, 230}));
}

TEST_F(FrameFiles, JpegKeepsColoursApproximately) {
    TuFrame f(nullptr, 16, 16);
    Fill(f, Px(200, 40, 90));
    // The upper-case extension must be recognised as well.
    f.SaveToFile(Path("a.JPG"));
    TuFrame g(nullptr, 1, 1);
    g.LoadFromFile(Path("a.JPG"));
    ASSERT_EQ(g.Width(), 16);
    TuPixel p = g.GetPixelNoCheck(8, 8);
    // JPEG is lossy, so even a flat colour may come back a few steps off.
    EXPECT_NEAR(p.R, 200, 4);
    EXPECT_NEAR(p.G, 40, 4);
    EXPECT_NEAR(p.B, 90, 4);
    EXPECT_EQ(p.A, 255);
}

TEST_F(FrameFiles, FailuresAreTracedWithProcedureAndFileName) {
    TuFrame f(nullptr, 2, 2);
    FillPattern(f);
    {
        TraceCapture trace;
        f.LoadFromFile(Path("missing.png"));
        // The "/n" is a slash and the letter n, not a line break.
        EXPECT_TRUE(trace.Contains("PROC:LoadFromFile/nIDENT:" + Path("missing.png")));
        EXPECT_EQ(f.Width(), 2);
    }
    {
        // The temporary stream is destroyed at the end of this statement, so the text is on disk
        // before the load.
        std::ofstream(Path("junk.png")) << "not a picture";
        TraceCapture trace;
        f.LoadFromFile(Path("junk.png"));
        EXPECT_TRUE(trace.Contains("PROC:LoadFromFile"));
    }
    {
        // This block only prepares the file: leaving it closes the stream, so the half-length PNG
        // is complete on disk before the next block loads it.
        std::ofstream out(Path("cut.png"), std::ios::binary);
        TuFrame big(nullptr, 64, 64);
        big.SaveToFile(Path("whole.png"));
        std::ifstream whole(Path("whole.png"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(whole)), {});
        out << bytes.substr(0, bytes.size() / 2);
    }
    {
        TraceCapture trace;
        f.LoadFromFile(Path("cut.png"));
        EXPECT_TRUE(trace.Contains("PROC:LoadFromFile"));
    }
    {
        TraceCapture trace;
        f.SaveToFile(Path("a.xyz"));
        EXPECT_TRUE(trace.Contains("PROC:SaveToFile/nIDENT:" + Path("a.xyz")));
        // An unknown extension must be refused before the file is opened, or an empty one would be
        // left behind.
        EXPECT_FALSE(fs::exists(Path("a.xyz")));
    }
    {
        TraceCapture trace;
        f.SaveToFile(Path("no-such-dir/a.png"));
        EXPECT_TRUE(trace.Contains("PROC:SaveToFile"));
    }
}

} // namespace
