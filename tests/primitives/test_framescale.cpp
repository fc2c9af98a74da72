/*
 * Checks the frame scaling, cropping and letterboxing routines against small pictures whose
 * results can be worked out by hand. Most tests build a source, erase or fill a destination, make
 * one call and compare pixels inside and just outside the expected area, with opaque black marking
 * what was left unpainted. The frame pool, the policy settings and the chosen resampler library
 * are global state, so the fixtures set them up before each test and put them back afterwards. The
 * bilinear scaler is checked against a plain reference formula, and then serves as the yardstick
 * for the resampler.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "core/model/uGlobals.h"
#include "primitives/uFramePool.h"
#include "primitives/uFrameScale.h"
#include "tests/primitives/test_frame_support.h"

using namespace tarvo;
using namespace tarvo::frametest;

namespace {

// Frame scaling with the main pool and the video settings under the test's control.
class FrameScale : public ::testing::Test {
  protected:
    // Both policies are set here as well as in TearDown, so a test starts from low quality
    // whatever ran before it.
    void SetUp() override {
        SetMainFramePool(&pool);
        VideoPolicy.VideoHiQualityResampling = 0;
        ExpertPolicy.GodMode = 0;
    }
    // Runs even when an ASSERT ends a test early. The global pool pointer is cleared here because
    // the pool itself is destroyed with the fixture right after.
    void TearDown() override {
        VideoPolicy.VideoHiQualityResampling = 0;
        ExpertPolicy.GodMode = 0;
        SetMainFramePool(nullptr);
    }
    // Members are destroyed in reverse order, so the pool goes before the clock and the manual
    // clock is still installed while the pool is torn down. No test here advances it.
    ManualClock clock;
    TuFramePoolNew pool;
    TObject owner;
};

// The smaller of the two scale factors decides. 640x480 in 1920x1080 scales by 2.25 to 1440x1080,
// leaving 480 columns, so the left edge is 240 and the right edge 1680. 1920x1080 in 640x640
// becomes 640x360 with 140 rows above. A source without height has no ratio and takes the full
// target.
TEST(FrameRects, FitRectCentresThepicture) {
    struct Case {
        int32_t sw, sh, dw, dh;
        TRect want;
    } cases[] = {
        {640, 480, 1920, 1080, {240, 0, 1680, 1080}}, {1920, 1080, 640, 640, {0, 140, 640, 500}},
        {640, 0, 100, 100, {0, 0, 100, 100}},         {640, 480, 100, 0, {0, 0, 100, 100}},
        {100, 100, 100, 100, {0, 0, 100, 100}},
    };
    for (const auto& c : cases) {
        TRect r = FitRect(c.sw, c.sh, c.dw, c.dh);
        EXPECT_EQ(r, c.want) << c.sw << "x" << c.sh << " in " << c.dw << "x" << c.dh << ": " << r.Left << ","
                             << r.Top << "," << r.Right << "," << r.Bottom;
    }
    EXPECT_EQ(FitRectF(640, 480, 1920, 1080), (TRectF{240, 0, 1680, 1080}));
    EXPECT_EQ(FitRectF(1920, 1080, 640, 640), (TRectF{0, 140, 640, 500}));
}

// The second argument is the ratio to fall back on: types 0 and 16 return it unchanged, while the
// presets ignore it, as the 0 passed to them shows.
TEST(FrameRects, AspectRatioPresets) {
    EXPECT_FLOAT_EQ(AspectRatioOfType(1, 0), 16.0f / 9.0f);
    EXPECT_FLOAT_EQ(AspectRatioOfType(2, 0), 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(AspectRatioOfType(8, 0), 1.0f);
    EXPECT_FLOAT_EQ(AspectRatioOfType(13, 0), 2.35f);
    EXPECT_FLOAT_EQ(AspectRatioOfType(15, 0), 2.55f);
    EXPECT_FLOAT_EQ(AspectRatioOfType(0, 1.5f), 1.5f);
    EXPECT_FLOAT_EQ(AspectRatioOfType(16, 1.5f), 1.5f);
}

// The 2x2 source fills a 4x4 block, so each source pixel covers 2x2 target pixels and x = 103
// reads source column (103 - 100) / 2 = 1.
TEST_F(FrameScale, CopyFrameRectMapsEachSourcePixelOntoABlock) {
    TuFrame src(nullptr, 2, 2), dst(nullptr, 200, 100);
    FillPattern(src);
    dst.Erase();
    CopyFrameRect(&src, &dst, TRect{100, 0, 104, 4}, false);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 100; x < 104; ++x)
            EXPECT_EQ(dst.GetPixelNoCheck(x, y).I, src.GetPixelNoCheck((x - 100) / 2, y / 2).I)
                << x << "," << y;
    // Right and bottom are exclusive: column 104 and row 4 must keep the erased colour.
    EXPECT_EQ(dst.GetPixelNoCheck(104, 0).I, PixelOpaqueBlack);
    EXPECT_EQ(dst.GetPixelNoCheck(100, 4).I, PixelOpaqueBlack);

    CopyFrameRect(&src, &dst, TRect{100, 0, 104, 4}, true); // adds
    // The block already holds source pixel (1, 1), which is (1, 1, 2), so adding it again doubles
    // the colour to (2, 2, 4). Alpha is expected to stay at 255.
    EXPECT_EQ(dst.GetPixelNoCheck(103, 3).I, Px(2, 2, 4).I);
}

// One rectangle, columns 2 to 10 on a target 6 wide, goes through three routines that treat the
// overhang differently. Cropping keeps the scale and loses the right half of the picture;
// squeezing shortens the rectangle to 2..6 and then fits all four source pixels into it.
TEST_F(FrameScale, RectangleBeyondTheEdgeIsCroppedOrSqueezed) {
    TuFrame src(nullptr, 4, 1), dst(nullptr, 6, 1);
    FillPattern(src); // red 0, 1, 2, 3
    dst.Erase();
    CopyFrameRect(&src, &dst, TRect{2, 0, 10, 1}, false); // 2 columns per source pixel, cropped
    EXPECT_EQ(dst.GetPixelNoCheck(2, 0).R, 0);
    EXPECT_EQ(dst.GetPixelNoCheck(4, 0).R, 1);
    EXPECT_EQ(dst.GetPixelNoCheck(5, 0).R, 1);

    dst.Erase();
    ScaleFrameIntoRect(&src, &dst, TRectF{2, 0, 10, 1}); // the whole picture into columns 2..5
    for (int32_t x = 2; x < 6; ++x)
        EXPECT_EQ(dst.GetPixelNoCheck(x, 0).R, x - 2);
    EXPECT_EQ(dst.GetPixelNoCheck(1, 0).I, PixelOpaqueBlack);

    dst.Erase();
    ScaleFrameIntoRectBounded(&src, &dst, TRectF{2, 0, 10, 1}); // rectangle kept, read clamped
    EXPECT_EQ(dst.GetPixelNoCheck(2, 0).R, 0);
    EXPECT_EQ(dst.GetPixelNoCheck(3, 0).R, 0);
    // The scale of two columns per source pixel would give red 1 here, but column 4 is already
    // past the last source column, 3, so nothing is drawn.
    EXPECT_EQ(dst.GetPixelNoCheck(4, 0).I, PixelOpaqueBlack); // limited by the source's width
}

TEST_F(FrameScale, EmptyTargetRectanglesAreRefused) {
    TuFrame src(nullptr, 4, 4), dst(nullptr, 8, 8);
    FillPattern(src);
    dst.Erase();
    // Must be created before the calls, since it remembers the trace position at construction and
    // returns just the lines written after it.
    TraceCapture trace;
    CopyFrameRect(&src, &dst, TRect{3, 0, 3, 8}, false);
    // The right edge 12 is cut to the target width 8, which is also the left edge, so a rectangle
    // that looks valid ends up empty.
    ScaleFrameIntoRect(&src, &dst, TRectF{8, 0, 12, 8}); // limited right equals left
    ScaleFrameIntoRectBounded(&src, &dst, TRectF{0, 5, 8, 5});
    TuFrame empty(nullptr, 0, 3);
    BilinearScaleFrame(&src, &empty);
    EXPECT_TRUE(trace.Contains("CopyFrameRect/nempty target rectangle refused"));
    // Contains searches for a substring. The slash straight after the name keeps this check from
    // being satisfied by the line of ScaleFrameIntoRectBounded.
    EXPECT_TRUE(trace.Contains("ScaleFrameIntoRect/n"));
    EXPECT_TRUE(trace.Contains("ScaleFrameIntoRectBounded/n"));
    EXPECT_TRUE(trace.Contains("BilinearScaleFrame/n"));
    for (int32_t i = 0; i < dst.NbPixels(); ++i)
        ASSERT_EQ(dst.GetData()[i].I, PixelOpaqueBlack);
}

// Equal sizes must give an exact copy, and the Dimmer value travels with the pixels.
TEST_F(FrameScale, ScaleIntoFrameOfTheSameSizeCopies) {
    TuFrame src(nullptr, 3, 3), dst(nullptr, 3, 3);
    FillPattern(src);
    src.Dimmer = 0.5f;
    ScaleFrameIntoFrame(&src, &dst);
    EXPECT_EQ(dst.GetPixelNoCheck(2, 2).I, src.GetPixelNoCheck(2, 2).I);
    EXPECT_EQ(dst.Dimmer, 0.5f);
}

TEST_F(FrameScale, BilinearOnThePartsValues) {
    TuFrame src(nullptr, 2, 1), dst(nullptr, 4, 1);
    src.SetPixelNoCheck(0, 0, Px(0, 0, 0, 17));
    src.SetPixelNoCheck(1, 0, Px(255, 255, 255));
    BilinearScaleFrame(&src, &dst);
    // The step is (2 - 1) * 32768 / 4 = 8192, a quarter pixel, so the exact values are 0, 63.75,
    // 127.5 and 191.25, all truncated. White is never reached because the step divides by the
    // target width, not by the width less one.
    const int32_t want[] = {0, 63, 127, 191};
    for (int32_t x = 0; x < 4; ++x) {
        TuPixel p = dst.GetPixelNoCheck(x, 0);
        EXPECT_EQ(p.R, want[x]);
        EXPECT_EQ(p.G, want[x]);
        EXPECT_EQ(p.B, want[x]);
        EXPECT_EQ(p.A, 17); // the top-left pixel's alpha
    }
    // One-row and one-column sources repeat their only row or column.
    TuFrame dot(nullptr, 1, 1), big(nullptr, 3, 2);
    dot.SetPixelNoCheck(0, 0, Px(9, 8, 7));
    // With a single row and column both steps are 0, and there is no second neighbour to read, so
    // reading one would run past the pixel data.
    BilinearScaleFrame(&dot, &big);
    for (int32_t i = 0; i < big.NbPixels(); ++i)
        EXPECT_EQ(big.GetData()[i].I, Px(9, 8, 7).I);
    // Downscaling a smooth ramp stays between its neighbours.
    TuFrame ramp(nullptr, 64, 8), half(nullptr, 32, 4);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ramp.SetPixelNoCheck(x, y, Px(uint8_t(x * 4), 0, 0));
    BilinearScaleFrame(&ramp, &half);
    // Red rises by 4 per source column up to 252, so it does not wrap, and averaging neighbours
    // must never make it fall.
    for (int32_t x = 1; x < 32; ++x)
        EXPECT_GE(half.GetPixelNoCheck(x, 2).R, half.GetPixelNoCheck(x - 1, 2).R);
}

// The fixed-point formula written out plainly, pixel by pixel.
TuPixel BilinearReference(const TuFrame& s, int32_t dw, int32_t dh, int32_t i, int32_t j) {
    // Positions carry 15 fractional bits. Because the step is rounded down and the index stays
    // below dw, x0 is at most Width - 2, which keeps x0 + 1 inside the source. The shift fits in
    // 32 bits for widths up to 65536.
    const int32_t xstep = ((s.Width() - 1) << 15) / dw, ystep = ((s.Height() - 1) << 15) / dh;
    const int32_t e = i * ystep, l = j * xstep;
    const int32_t y0 = e >> 15, y1 = s.Height() > 1 ? y0 + 1 : y0, fy = e & 0x7FFF;
    const int32_t x0 = l >> 15, x1 = s.Width() > 1 ? x0 + 1 : x0, fx = l & 0x7FFF;
    // Weights: v top left, u top right, fy - w bottom left, w bottom right. Taking v and fy - w by
    // subtraction makes the four add up to exactly 0x8000 despite truncation, so a flat colour
    // survives unchanged. With fx = fy = 0x4000 each weight is 8192.
    const int32_t u = fx * (0x8000 - fy) >> 15, v = 0x8000 - fy - u, w = fy * fx >> 15;
    const TuPixel tl = s.GetPixelNoCheck(x0, y0), tr = s.GetPixelNoCheck(x1, y0);
    const TuPixel bl = s.GetPixelNoCheck(x0, y1), br = s.GetPixelNoCheck(x1, y1);
    auto mix = [&](uint8_t TuPixel::*c) {
        return uint8_t((tl.*c * v + tr.*c * u + bl.*c * (fy - w) + br.*c * w) >> 15);
    };
    // Alpha is not blended but taken from the top-left neighbour.
    return Px(mix(&TuPixel::R), mix(&TuPixel::G), mix(&TuPixel::B), tl.A);
}

TEST_F(FrameScale, BilinearMatchesTheFixedPointFormulaExactly) {
    // The fixed seed gives the same pixels on each run, so a mismatch can be reproduced. Alpha is
    // random too, which tests that it is carried over rather than set to 255.
    std::mt19937 rng(3);
    // Enlarging, reducing, a single-row source and equal sizes. The 64x64 case is not a copy: its
    // step is 63 * 32768 / 64 = 32256, slightly under one pixel, so neighbours are still blended.
    const int32_t sizes[][4] = {{37, 23, 100, 61}, {100, 61, 37, 23}, {5, 1, 9, 4}, {64, 64, 64, 64}};
    for (const auto& z : sizes) {
        TuFrame src(nullptr, z[0], z[1]), dst(nullptr, z[2], z[3]);
        for (int32_t i = 0; i < src.NbPixels(); ++i)
            src.GetData()[i].I = rng();
        BilinearScaleFrame(&src, &dst);
        for (int32_t i = 0; i < z[3]; ++i)
            for (int32_t j = 0; j < z[2]; ++j)
                ASSERT_EQ(dst.GetPixelNoCheck(j, i).I, BilinearReference(src, z[2], z[3], i, j).I)
                    << z[0] << "x" << z[1] << " -> " << z[2] << "x" << z[3] << " at " << j << "," << i;
    }
}

TEST_F(FrameScale, RescaleLeasesFromThePoolAndFollowsTheQualitySetting) {
    TuFrame src(nullptr, 2, 1);
    src.SetPixelNoCheck(0, 0, Px(0, 0, 0));
    src.SetPixelNoCheck(1, 0, Px(255, 255, 255));
    // A zero width hands back the source itself and leases nothing, so a caller cannot assume the
    // result is a separate frame.
    EXPECT_EQ(src.Rescale(&owner, 0, 10, false, false), &src);
    EXPECT_EQ(pool.Count(), 0);

    TuFrame* low = src.Rescale(&owner, 4, 1, false, false);
    ASSERT_NE(low, nullptr);
    EXPECT_TRUE(pool.Contains(low));
    EXPECT_FALSE(low->Permanent);
    EXPECT_EQ(low->GetPixelNoCheck(1, 0).R, 0); // nearest neighbour
    // Any later call in this test sees high quality. The last argument of Rescale overrides it,
    // which is why the forced frame reads 0 at column 1 again instead of 63.
    VideoPolicy.VideoHiQualityResampling = -1;
    TuFrame* high = src.Rescale(&owner, 4, 1, true, false);
    ASSERT_NE(high, nullptr);
    EXPECT_TRUE(high->Permanent);
    EXPECT_EQ(high->GetPixelNoCheck(1, 0).R, 63); // bilinear
    TuFrame* forced = src.Rescale(&owner, 4, 1, false, true);
    EXPECT_EQ(forced->GetPixelNoCheck(1, 0).R, 0);
}

TEST_F(FrameScale, ResizeBitMapLetterboxesWhenKeepingTheAspect) {
    TuFrame src(nullptr, 4, 2), dst(nullptr, 1, 1);
    Fill(src, Px(50, 60, 70));
    // 4x2 fits 8x8 at a factor of 2, giving 8x4 and two black rows above and below.
    ResizeBitMap(&owner, &src, &dst, 8, 8, true);
    ASSERT_EQ(dst.Width(), 8);
    ASSERT_EQ(dst.Height(), 8);
    EXPECT_EQ(dst.GetPixelNoCheck(3, 1).I, PixelOpaqueBlack); // bar above
    EXPECT_EQ(dst.GetPixelNoCheck(3, 2).I, Px(50, 60, 70).I); // picture rows 2..5
    EXPECT_EQ(dst.GetPixelNoCheck(3, 5).I, Px(50, 60, 70).I);
    EXPECT_EQ(dst.GetPixelNoCheck(3, 6).I, PixelOpaqueBlack);
    // Without the aspect the picture is stretched over the whole 3x5 target, so even the last
    // corner holds its colour.
    ResizeBitMap(&owner, &src, &dst, 3, 5, false);
    EXPECT_EQ(dst.GetPixelNoCheck(2, 4).I, Px(50, 60, 70).I);

    ExpertPolicy.GodMode = -1;
    TraceCapture trace;
    ResizeBitMap(&owner, &src, &dst, 0, 5, false);
    EXPECT_TRUE(trace.Contains("bad size in ResizeBitMap"));
    // The refused call leaves the target at the size of the previous resize.
    EXPECT_EQ(dst.Width(), 3);
}

TEST_F(FrameScale, RegionsAndRows) {
    TuFrame src(nullptr, 6, 4), dst(nullptr, 3, 3);
    FillPattern(src);
    dst.Erase();
    // The region is copied unscaled to the target's origin. Source columns 4 and 5 land in 0 and
    // 1; target column 2 would need source column 6, and target row 2 lies below the two-row
    // region.
    CopyFrameRegion(&src, &dst, TRectF{4, 1, 8, 3}); // columns 6, 7 lie outside the source
    EXPECT_EQ(dst.GetPixelNoCheck(0, 0).I, src.GetPixelNoCheck(4, 1).I);
    EXPECT_EQ(dst.GetPixelNoCheck(1, 1).I, src.GetPixelNoCheck(5, 2).I);
    EXPECT_EQ(dst.GetPixelNoCheck(2, 0).I, PixelOpaqueBlack);
    EXPECT_EQ(dst.GetPixelNoCheck(0, 2).I, PixelOpaqueBlack);

    TuFrame rows(nullptr, 6, 8);
    // Filled with a colour other than black so that the black pixels checked below prove the
    // routine clears what it does not copy, including column 0 outside the rectangle.
    Fill(rows, Px(1, 1, 1));
    // Pixels keep their coordinates here instead of moving to the origin. The source has 4 rows,
    // so just rows 2 and 3 of the rectangle are copied.
    CopyFrameRectRows(&src, &rows, TRectF{1, 2, 4, 10}); // rows beyond the source are not read
    EXPECT_EQ(rows.GetPixelNoCheck(1, 2).I, src.GetPixelNoCheck(1, 2).I);
    EXPECT_EQ(rows.GetPixelNoCheck(3, 3).I, src.GetPixelNoCheck(3, 3).I);
    EXPECT_EQ(rows.GetPixelNoCheck(4, 3).I, PixelOpaqueBlack);
    EXPECT_EQ(rows.GetPixelNoCheck(1, 4).I, PixelOpaqueBlack);
    EXPECT_EQ(rows.GetPixelNoCheck(0, 2).I, PixelOpaqueBlack);
}

TEST_F(FrameScale, CropToAspect) {
    TuFrame src(nullptr, 1920, 1080), dst(nullptr, 1, 1);
    FillPattern(src);
    // 4:3 at a height of 1080 is 1440 wide. The 480 spare columns are split evenly, so the crop
    // covers source columns 240 to 1679.
    CropToAspectType(&src, &dst, 2);
    ASSERT_EQ(dst.Width(), 1440);
    ASSERT_EQ(dst.Height(), 1080);
    EXPECT_EQ(dst.GetPixelNoCheck(0, 0).I, src.GetPixelNoCheck(240, 0).I);
    EXPECT_EQ(dst.GetPixelNoCheck(1439, 1079).I, src.GetPixelNoCheck(1679, 1079).I);

    TuFrame same(nullptr, 1920, 1080);
    CropToAspectType(&src, &same, 1);
    EXPECT_EQ(same.GetPixelNoCheck(1919, 1079).I, src.GetPixelNoCheck(1919, 1079).I);

    TuFrame tall(nullptr, 1, 1);
    // 1920 / (21 / 9) is about 823 rows, which leaves 257 to remove. Half of that is cut to 128 on
    // each side, so the result is one row taller than the exact ratio.
    CropToAspectRatio(&src, &tall, 16.0f / 9.0f, 21.0f / 9.0f); // full width kept
    EXPECT_EQ(tall.Width(), 1920);
    EXPECT_EQ(tall.Height(), 824); // top Round(257 / 2) = 128, bottom 1080 - 128
    EXPECT_EQ(tall.GetPixelNoCheck(5, 0).I, src.GetPixelNoCheck(5, 128).I);
}

TEST_F(FrameScale, LetterboxAddsBarsToReachTheRatio) {
    TuFrame src(nullptr, 1920, 1080);
    Fill(src, Px(200, 100, 50));
    // 1920 / (4 / 3) = 1440 rows, so each bar is (1440 - 1080) / 2 = 180 high and the picture
    // occupies rows 180 to 1259.
    TuFrame* tall = LetterboxFrame(&owner, &src, false, 4.0f / 3.0f);
    ASSERT_NE(tall, nullptr);
    ASSERT_EQ(tall->Width(), 1920);
    ASSERT_EQ(tall->Height(), 1440);
    EXPECT_EQ(tall->GetPixelNoCheck(10, 179).I, PixelOpaqueBlack);
    EXPECT_EQ(tall->GetPixelNoCheck(10, 180).I, Px(200, 100, 50).I);
    EXPECT_EQ(tall->GetPixelNoCheck(10, 1259).I, Px(200, 100, 50).I);
    EXPECT_EQ(tall->GetPixelNoCheck(10, 1260).I, PixelOpaqueBlack);

    // 1080 * 21 / 9 = 2520 columns, with bars of (2520 - 1920) / 2 = 300 on each side.
    TuFrame* wide = LetterboxFrameToAspectType(&owner, &src, 4, true); // 21:9
    ASSERT_NE(wide, nullptr);
    EXPECT_TRUE(wide->Permanent);
    ASSERT_EQ(wide->Width(), 2520);
    ASSERT_EQ(wide->Height(), 1080);
    EXPECT_EQ(wide->GetPixelNoCheck(299, 5).I, PixelOpaqueBlack);
    EXPECT_EQ(wide->GetPixelNoCheck(300, 5).I, Px(200, 100, 50).I);
    EXPECT_EQ(wide->GetPixelNoCheck(2219, 5).I, Px(200, 100, 50).I);
    EXPECT_EQ(wide->GetPixelNoCheck(2220, 5).I, PixelOpaqueBlack);

    TuFrame* own = LetterboxFrame(&owner, &src, false, 16.0f / 9.0f);
    ASSERT_EQ(own->Width(), 1920);
    EXPECT_EQ(own->GetPixelNoCheck(0, 0).I, Px(200, 100, 50).I);

    // A picture without height has no ratio to work from; the result is a frame of the same empty
    // size, not null.
    TuFrame flat(nullptr, 10, 0);
    TuFrame* erased = LetterboxFrame(&owner, &flat, false, 2.0f);
    ASSERT_NE(erased, nullptr);
    EXPECT_EQ(erased->Width(), 10);
    EXPECT_EQ(erased->Height(), 0);
    EXPECT_EQ(LetterboxFrame(&owner, &src, false, -1.0f)->Width(), 1920); // not a ratio: picture's own
}

// Resampler ---------------------------------------------------------------

class FrameResampler : public FrameScale {
  protected:
    // The library choice outlives a test, so the default is selected again before the base fixture
    // restores the rest.
    void TearDown() override {
        ResamplerUseLibrary(ResamplerDefaultSoname());
        FrameScale::TearDown();
    }
    // A smooth picture, so that both scalers agree within rounding.
    static void Smooth(TuFrame& f) {
        // Red and green stay below 255 since x < Width and y < Height, and blue swings between 28
        // and 228, so no channel wraps and creates a hard edge.
        for (int32_t y = 0; y < f.Height(); ++y)
            for (int32_t x = 0; x < f.Width(); ++x)
                f.SetPixelNoCheck(x, y,
                                  Px(uint8_t(x * 255 / f.Width()), uint8_t(y * 255 / f.Height()),
                                     uint8_t(128 + 100 * std::sin(x * 0.05)), 255));
    }
};

// The library's RGBA path is several times slower than the built-in scaler, so
// the picture is the built-in bilinear result, library or not.
TEST_F(FrameResampler, ScalesWithTheBuiltInBilinearScalerWithOrWithoutTheLibrary) {
    // The second name stands for a library that cannot be loaded. Output must be identical for
    // both names and both quality settings.
    for (const std::string& soname : {ResamplerDefaultSoname(), std::string("libswscale.so.999")}) {
        ResamplerUseLibrary(soname);
        for (int32_t quality : {0, -1}) {
            VideoPolicy.VideoHiQualityResampling = quality;
            TuFrame src(nullptr, 40, 30);
            Smooth(src);
            TuFrameResampler r(&src);
            for (auto [w, h] : {std::pair{23, 17}, std::pair{81, 64}}) {
                TuFrame* out = r.process(&owner, w, h, false);
                ASSERT_NE(out, nullptr);
                TuFrame ref(nullptr, w, h);
                BilinearScaleFrame(&src, &ref);
                for (int32_t i = 0; i < ref.NbPixels(); ++i)
                    ASSERT_EQ(out->GetData()[i].I, ref.GetData()[i].I) << soname << " " << w << "x" << h;
            }
            // Processing must not have set up a library context, even when the library is loaded.
            EXPECT_EQ(r.ContextsMade, 0);
        }
    }
    VideoPolicy.VideoHiQualityResampling = 0;
}

TEST_F(FrameResampler, LibraryIsInstalledAndItsContextIsMadeOncePerSetOfSizes) {
    // This test fails, rather than being skipped, on a machine without the library.
    ASSERT_TRUE(ResamplerLibraryLoaded()) << ResamplerDefaultSoname() << " is needed";
    TuFrame src(nullptr, 64, 32);
    TuFrameResampler r(&src);
    r.SetRegions(64, 32, 32, 16);
    // Repeating the same four sizes reuses the context; changing just the output width from 32 to
    // 30 makes a second one.
    r.SetRegions(64, 32, 32, 16);
    EXPECT_EQ(r.ContextsMade, 1);
    r.SetRegions(64, 32, 30, 16);
    EXPECT_EQ(r.ContextsMade, 2);
    EXPECT_EQ(r.widthOut, 30);
}

TEST_F(FrameResampler, SameSizeCopiesAndEmptySizesErase) {
    TuFrame src(nullptr, 8, 4);
    Smooth(src);
    src.Dimmer = 0.5f;
    TuFrameResampler r(&src);
    TuFrame* copy = r.process(&owner, 8, 4, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->Permanent);
    EXPECT_EQ(copy->GetPixelNoCheck(7, 3).I, src.GetPixelNoCheck(7, 3).I);
    EXPECT_EQ(copy->Dimmer, 0.5f);
    EXPECT_EQ(r.ContextsMade, 0);
    // An empty output size still returns a frame, with no pixels. An empty source with a real
    // output size returns an erased picture of that size.
    TuFrame* none = r.process(&owner, 0, 4, false);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->NbPixels(), 0);
    TuFrame empty(nullptr, 0, 0);
    TuFrameResampler e(&empty);
    TuFrame* black = e.process(&owner, 3, 3, false);
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->GetPixelNoCheck(2, 2).I, PixelOpaqueBlack);
}

} // namespace
