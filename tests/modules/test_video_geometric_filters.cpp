// The geometric filters on small frames built in memory, run through
// ProcessVideo and checked against pixels computed here.
#include <algorithm>
#include <set>

#include "core/base/uPolicies.h"
#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

// Runs modules that move, repeat, crop or scale pixels and checks where the output pixels came
// from. Most inputs are painted by Where, which writes a pixel's own coordinates into its colour,
// so an output colour can be read back as a source position. Make creates a module by number,
// SetValue sets its controls, Run processes the frames and Out gives the result. Settings and
// computed maps stay in a module from run to run, so some tests use a new module for a case and
// others reuse one on purpose.
constexpr int32_t FlipH = 512, FlipV = 513, MirrorV = 537, MirrorH = 538, Tile = 539, Bands = 684,
                  FishEye = 682, Shuffle = 683, PixelsDistrib = 545, AspectRatio = 575, Resize = 548;

using VideoGeometricFilters = VideoTest;
using Pixels = std::vector<TuPixel>;

// Every pixel tells where it came from.
TuPixel Where(int32_t x, int32_t y) {
    // Red and green hold the low bytes of x and y; blue holds the higher bits, x in its low four
    // and y in its high four. (1499, 1079) gives red 219, green 55 and blue 5 + 4 x 16 = 69. Below
    // 256 blue is 0, and red and green are the coordinates themselves. Positions stay distinct up
    // to 4095 in both directions.
    return Px(uint8_t(x), uint8_t(y), uint8_t((x >> 8) | (y >> 8) << 4));
}

// Without a frame the result is empty, so a comparison of sizes fails before any pixel is read.
Pixels PixelsOf(const TuFrame* F) {
    return F ? Pixels(F->GetData(), F->GetData() + F->NbPixels()) : Pixels{};
}

TEST_F(VideoGeometricFilters, FlipsAndMirrorsMoveWholePixels) {
    // The alpha of 9 in b shows that alpha travels with the colour.
    const TuPixel a = Px(1, 1, 1), b = Px(2, 2, 2, 9), c = Px(3, 3, 3), d = Px(4, 4, 4), e = Px(5, 5, 5);
    // Pixels are listed row by row and the height follows from the width: 6 pixels at width 3 are
    // 2 rows. The mirrors depend on parity: four columns a b c d become a c c a, taking columns 0
    // and 2 and reflecting them, while five columns keep the first three and reflect around the
    // middle one. A single column has nothing to reflect and stays as it is.
    struct Case {
        int32_t num;
        int32_t w;
        Pixels in, out;
    } cases[] = {
        {FlipH, 3, {a, b, c, d, e, a}, {c, b, a, a, e, d}},
        {FlipV, 3, {a, b, c, d, e, a}, {d, e, a, a, b, c}},
        {MirrorV, 4, {a, b, c, d}, {a, c, c, a}},
        {MirrorV, 5, {a, b, c, d, e}, {a, b, c, b, a}},
        {MirrorV, 1, {a, b}, {a, b}},
        {MirrorH, 1, {a, b, c, d}, {a, c, c, a}},
        {MirrorH, 2, {a, b, c, d, e, a}, {a, b, c, d, a, b}},
    };
    for (const Case& t : cases) {
        TuVideoJobModule* m = Make(t.num);
        Run(m, {Frame(t.w, int32_t(t.in.size()) / t.w,
                      [&](int32_t x, int32_t y) { return t.in[size_t(y * t.w + x)]; })});
        const Pixels got = PixelsOf(Out(m));
        ASSERT_EQ(got.size(), t.out.size()) << t.num;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(SamePixel(got[i], t.out[i])) << t.num << " width " << t.w << " pixel " << i;
    }
    // Frames without columns or rows: nothing written, nothing read.
    for (int32_t num : {MirrorV, MirrorH})
        for (const auto& [w, h] : {std::pair{0, 3}, std::pair{3, 0}}) {
            // The output is not examined; the case passes when Run comes back from a frame of no
            // pixels.
            TuVideoJobModule* m = Make(num);
            Run(m, {Frame(w, h, a)});
        }
}

// A tile is 100 / 3 = 33 pixels wide, three of them cover 99, and so column 99 and row 99 are left
// over.
TEST_F(VideoGeometricFilters, TileRepeatsTheScaledPictureAndLeavesTheRemainderBlack) {
    TuFrame* in = Frame(100, 100, Where);
    TuVideoJobModule* m = Make(Tile);
    SetValue(m, "number", 3);
    Run(m, {in});
    TuFrame* o = Out(m);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->Width(), 100);
    for (int32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(o->GetPixelNoCheck(99, i).I, PixelOpaqueBlack) << i;
        EXPECT_EQ(o->GetPixelNoCheck(i, 99).I, PixelOpaqueBlack) << i;
    }
    // Nine equal 33 x 33 tiles, each the whole picture scaled down.
    for (int32_t y = 0; y < 33; ++y)
        for (int32_t x = 0; x < 33; ++x)
            for (int32_t tile = 1; tile < 9; ++tile)
                ASSERT_TRUE(SamePixel(o->GetPixelNoCheck(x + 33 * (tile % 3), y + 33 * (tile / 3)),
                                      o->GetPixelNoCheck(x, y)))
                    << x << "," << y << " tile " << tile;
    // Red is the source column, so these two bounds show a tile spanning the whole picture and not
    // a cut-out: its last column, 32, comes from about 32 x 100 / 33 = 96.9. The bounds leave room
    // for the scaler's rounding.
    EXPECT_LE(o->GetPixelNoCheck(0, 0).R, 2);
    EXPECT_GE(o->GetPixelNoCheck(32, 32).R, 96);
    // One tile: the picture at its own size.
    SetValue(m, "number", 1);
    // With nothing to scale, the output must match the input byte for byte, at four bytes a pixel.
    Run(m, {in});
    EXPECT_EQ(std::memcmp(PixelsOf(Out(m)).data(), in->GetData(), size_t(in->NbPixels()) * 4), 0);
}

// Kept pixels are expected at their own coordinates, so a band that was copied but shifted would
// fail too. Direction 0 cuts the picture into columns, 1 into rows. A single band ignores the gap,
// and a gap of 0 leaves no black.
TEST_F(VideoGeometricFilters, BandsCopyColumnRangesWithGapsBetween) {
    TuFrame* in = Frame(20, 3, Where);
    struct Case {
        float bands, gap;
        int32_t direction;
        std::function<bool(int32_t, int32_t)> kept; // (x, y) copied, else black
    } cases[] = {
        {1, 0.5f, 0, [](int32_t, int32_t) { return true; }},
        {3, 0, 0, [](int32_t, int32_t) { return true; }},
        // e = 5.5, f = 12.75: band 0 is columns 0..6, band 1 13..18; the last column stays black.
        {2, 0.5f, 0, [](int32_t x, int32_t) { return x <= 6 || (x >= 13 && x <= 18); }},
        // Rows of 3: e = 0.825, f = 1.9125: rows 0 and 2..1 (none) - only row 0.
        {2, 0.5f, 1, [](int32_t, int32_t y) { return y == 0; }},
    };
    for (const Case& c : cases) {
        TuVideoJobModule* m = Make(Bands);
        SetValue(m, "num bands", c.bands);
        SetValue(m, "gap", c.gap);
        SetValue(m, "direction", float(c.direction));
        Run(m, {in});
        TuFrame* o = Out(m);
        ASSERT_NE(o, nullptr);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 20; ++x)
                EXPECT_EQ(o->GetPixelNoCheck(x, y).I, c.kept(x, y) ? Where(x, y).I : PixelOpaqueBlack)
                    << c.bands << " bands, gap " << c.gap << " dir " << c.direction << " at " << x << ","
                    << y;
    }
}

TEST_F(VideoGeometricFilters, FishEyeWithFlatFactorsAndOutsideTheLensCopies) {
    TuFrame* in = Frame(16, 12, Where);
    TuVideoJobModule* flat = Make(FishEye);
    SetValue(flat, "lens factor x", 0);
    SetValue(flat, "lens factor y", 0);
    Run(flat, {in});
    EXPECT_EQ(std::memcmp(PixelsOf(Out(flat)).data(), in->GetData(), 16 * 12 * 4), 0);
    // The default lens (radius 6 around (8, 6)) leaves the corners alone and moves the inside.
    TuVideoJobModule* lens = Make(FishEye);
    // The distance from the centre decides: (0, 0) is 10 away and (15, 11) about 8.6, both beyond
    // the radius of 6, while (10, 6) is 2 away. There the base is 0.433, its root 0.658, and 0.658
    // x 2 + 8 = 9.3 rounds to column 9.
    Run(lens, {in});
    TuFrame* o = Out(lens);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(0, 0), Where(0, 0)));
    EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(15, 11), Where(15, 11)));
    // At (10, 6): e = 2, base = 2/6 + 0.1, source column round(base^0.5 * 2 + 8) = 9.
    EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(10, 6), Where(9, 6))) << Show(o->GetPixelNoCheck(10, 6));
}

TEST_F(VideoGeometricFilters, ShufflePermutesCellsAndReshufflesOnAsk) {
    TuFrame* in = Frame(10, 10, Where);
    // One division is a single cell, which can only land on itself, so the picture comes out
    // unchanged.
    TuVideoJobModule* one = Make(Shuffle);
    SetValue(one, "num divisions", 1);
    Run(one, {in});
    EXPECT_EQ(std::memcmp(PixelsOf(Out(one)).data(), in->GetData(), 400), 0);

    TuVideoJobModule* m = Make(Shuffle); // 5 divisions: cells of 2 x 2
    // Which input cell each output cell shows; every cell exactly once, whole.
    auto arrangement = [&] {
        Run(m, {in});
        TuFrame* o = Out(m);
        std::vector<int32_t> cells;
        std::set<int32_t> seen;
        for (int32_t cy = 0; cy < 5; ++cy)
            for (int32_t cx = 0; cx < 5; ++cx) {
                // The top left pixel names the source cell: even coordinates mean the cell starts
                // on a cell border, and the loop below checks that its other pixels follow. Red 4
                // and green 6 are cell 2 + 5 x 3 = 17.
                const TuPixel p = o->GetPixelNoCheck(2 * cx, 2 * cy);
                EXPECT_EQ(p.R % 2, 0);
                EXPECT_EQ(p.G % 2, 0);
                for (int32_t dy = 0; dy < 2; ++dy)
                    for (int32_t dx = 0; dx < 2; ++dx)
                        EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(2 * cx + dx, 2 * cy + dy),
                                              Where(p.R + dx, p.G + dy)));
                cells.push_back(p.R / 2 + 5 * (p.G / 2));
                seen.insert(cells.back());
            }
        // 25 different numbers from 25 output cells mean that no input cell is lost or shown
        // twice.
        EXPECT_EQ(seen.size(), 25u);
        return cells;
    };
    const std::vector<int32_t> first = arrangement();
    EXPECT_EQ(arrangement(), first);                                    // kept from frame to frame
    dynamic_cast<TpgVideo_Filter_Simple_10*>(m)->FParamsChanged = true; // what "shuffle" does
    EXPECT_NE(arrangement(), first);
    // Remainder pixels (11 = 5 x 2 + 1) take the nearest cell and stay inside the picture.
    TuFrame* odd = Frame(11, 11, Where);
    // The same module now gets another frame size, so an arrangement made for 10 x 10 must not be
    // applied as it is.
    Run(m, {odd});
    TuFrame* o = Out(m);
    ASSERT_NE(o, nullptr);
    for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 11; ++x) {
            const TuPixel p = o->GetPixelNoCheck(x, y);
            // Colours double as bounds checks: a pixel of this picture has red and green below 11,
            // blue 0 and full alpha.
            EXPECT_TRUE(p.R < 11 && p.G < 11 && p.B == 0 && p.A == 255) << x << "," << y;
        }
}

// Output pixels are black or white, and the brightness error of one pixel is passed on to its
// neighbours. Black input has no error to pass on, so it must stay entirely black.
TEST_F(VideoGeometricFilters, PixelsDistribDiffusesBrightnessDownAndAcross) {
    TuVideoJobModule* black = Make(PixelsDistrib);
    Run(black, {Frame(5, 4, Px(0, 0, 0))});
    for (TuPixel p : PixelsOf(Out(black)))
        EXPECT_EQ(p.I, PixelOpaqueBlack);
    // White is 254 on the average: the first pixel stays black, its error whitens the one below.
    TuVideoJobModule* white = Make(PixelsDistrib);
    Run(white, {Frame(5, 4, Px(255, 255, 255))});
    TuFrame* o = Out(white);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetPixelNoCheck(0, 0).I, PixelOpaqueBlack);
    EXPECT_EQ(o->GetPixelNoCheck(0, 1).I, PixelOpaqueWhite);
    // Beyond the first two pixels the pattern itself is left open; just the number of whites is
    // bounded.
    int32_t whites = 0;
    for (TuPixel p : PixelsOf(o))
        whites += p.I == PixelOpaqueWhite;
    EXPECT_GE(whites, 17); // nearly all of 20: the brightness is kept
}

// Cropping 1920 x 1080 to a square removes (1920 - 1080) / 2 = 420 columns on either side, so the
// output runs from source column 420 to 420 + 1079 = 1499.
TEST_F(VideoGeometricFilters, AspectRatioCropsTheCentreAndResizeScales) {
    TuVideoJobModule* crop = Make(AspectRatio);
    SetValue(crop, "ratio", 7); // "1:1"
    Run(crop, {Frame(1920, 1080, Where)});
    TuFrame* o = Out(crop);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Width(), 1080);
    EXPECT_EQ(o->Height(), 1080);
    EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(0, 0), Where(420, 0)));
    EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(1079, 1079), Where(1499, 1079)));
    SetValue(crop, "ratio", 0); // 16:9 on 16:9: a copy
    Run(crop, {Frame(32, 18, Where)});
    ASSERT_NE(Out(crop), nullptr);
    EXPECT_EQ(Out(crop)->Width(), 32);
    EXPECT_TRUE(SamePixel(Out(crop)->GetPixelNoCheck(31, 17), Where(31, 17)));

    // With the ratio kept, the smaller scale wins: 1280 / 640 = 2 and 720 / 480 = 1.5, so 640 x
    // 480 becomes 960 x 720. Without it both sides are stretched to the size asked for.
    struct Case {
        int32_t inW, inH;
        float w, h;
        bool keep;
        int32_t outW, outH;
    } cases[] = {{640, 480, 1280, 720, true, 960, 720},
                 {640, 480, 1280, 720, false, 1280, 720},
                 {64, 48, 64, 48, false, 64, 48}};
    for (const Case& c : cases) {
        TuVideoJobModule* m = Make(Resize);
        SetValue(m, "width", c.w);
        SetValue(m, "height", c.h);
        SetValue(m, "keep aspect ratio", c.keep ? 1 : 0);
        // A single colour survives any interpolation, so the last pixel can be compared exactly;
        // it also shows that the picture fills the output up to its corner.
        Run(m, {Frame(c.inW, c.inH, Px(9, 8, 7))});
        TuFrame* r = Out(m);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->Width(), c.outW) << c.w << " keep " << c.keep;
        EXPECT_EQ(r->Height(), c.outH) << c.w << " keep " << c.keep;
        EXPECT_TRUE(SamePixel(r->GetPixelNoCheck(r->Width() - 1, r->Height() - 1), Px(9, 8, 7)));
    }
}

} // namespace
} // namespace tarvo::testing
