// The mapping filters on small frames built in memory, run through
// ProcessVideo and checked pixel by pixel against where each pixel must land.
#include <functional>

#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

constexpr int32_t Crop = 515, CropResize = 527, Vignette = 597, Scale = 518, Rotation = 517,
                  RotationSimple = 596, Shearing = 522, Translation = 519, Path = 516, PathMask = 554;

using VideoMappingFilters = VideoUnfadedTest;

// Every pixel tells where it came from.
TuPixel Where(int32_t x, int32_t y) {
    return Px(uint8_t(x), uint8_t(y), uint8_t((x >> 8) | (y >> 8) << 4));
}

constexpr uint32_t Black = PixelOpaqueBlack;

// As a parameter's change tells the filter, without starting a job of its worker.
void Changed(TuVideoJobModule* M) {
    if (auto* f = dynamic_cast<TpgVideo_Filter_Simple_10*>(M)) f->FParamsChanged = true;
}

// Every pixel of AOut is AExpected(x, y); reports the first few that are not.
void ExpectFrame(const TuFrame* AOut, int32_t W, int32_t H,
                 const std::function<uint32_t(int32_t, int32_t)>& AExpected, const std::string& ACase) {
    ASSERT_NE(AOut, nullptr) << ACase;
    ASSERT_EQ(AOut->Width(), W) << ACase;
    ASSERT_EQ(AOut->Height(), H) << ACase;
    int32_t wrong = 0;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            if (AOut->GetPixelNoCheck(x, y).I != AExpected(x, y) && ++wrong <= 5)
                ADD_FAILURE() << ACase << " at " << x << "," << y << ": " << Show(AOut->GetPixelNoCheck(x, y))
                              << " expected " << std::hex << AExpected(x, y) << std::dec;
}

TEST_F(VideoMappingFilters, CropKeepsTheCentreInPlaceOrZoomsIt) {
    TuFrame* in = Frame(16, 8, Where);
    TuVideoJobModule* m = Make(Crop);
    Run(m, {in});
    // Columns 4..11, rows 2..5 kept in place, black around.
    ExpectFrame(
        Out(m), 16, 8,
        [](int32_t x, int32_t y) { return x >= 4 && x < 12 && y >= 2 && y < 6 ? Where(x, y).I : Black; },
        "in place");
    // Zoomed: a picture whose centre half is one colour fills the whole output with it.
    const TuPixel c = Px(200, 100, 50);
    TuFrame* framed = Frame(
        16, 8, [&](int32_t x, int32_t y) { return x >= 4 && x < 12 && y >= 2 && y < 6 ? c : Px(0, 255, 0); });
    SetValue(m, "keep original size", 1);
    Run(m, {framed});
    ExpectFrame(
        Out(m), 16, 8, [&](int32_t, int32_t) { return c.I; }, "zoomed");
    // Points crossed: nothing kept, no frame without area leased.
    SetValue(m, "point source 2 X", 0.1f);
    Run(m, {framed});
    ExpectFrame(
        Out(m), 16, 8, [](int32_t, int32_t) { return Black; }, "crossed");
}

TEST_F(VideoMappingFilters, CropResizeTakesThePointsInAnyOrder) {
    TuFrame* in = Frame(16, 8, Where);
    for (bool reversed : {false, true}) {
        TuVideoJobModule* m = Make(CropResize);
        if (reversed) {
            SetValue(m, "point source 1 X", 0.75f), SetValue(m, "point source 1 Y", 0.75f);
            SetValue(m, "point source 2 X", 0.25f), SetValue(m, "point source 2 Y", 0.25f);
        }
        Run(m, {in});
        ExpectFrame(
            Out(m), 8, 4, [](int32_t x, int32_t y) { return Where(x + 4, y + 2).I; },
            reversed ? "reversed" : "in order");
    }
    TuVideoJobModule* flat = Make(CropResize);
    SetValue(flat, "point source 2 Y", 0.25f);
    Run(flat, {in});
    ExpectFrame(
        Out(flat), 16, 8, [](int32_t, int32_t) { return Black; }, "equal Y");
}

TEST_F(VideoMappingFilters, VignetteAndScalePlaceThePictureInARectangle) {
    const TuPixel c = Px(10, 20, 30);
    TuFrame* in = Frame(16, 8, c);
    auto inside = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
        return [=](int32_t x, int32_t y) { return x >= l && x < r && y >= t && y < b ? c.I : Black; };
    };
    TuVideoJobModule* v = Make(Vignette);
    Run(v, {in});
    ExpectFrame(Out(v), 16, 8, inside(4, 2, 12, 6), "vignette");

    TuVideoJobModule* s = Make(Scale);
    SetValue(s, "scale", 0);
    Run(s, {in});
    ExpectFrame(Out(s), 16, 8, inside(0, 0, 0, 0), "scale 0");
    SetValue(s, "scale", 0.5f);
    Changed(s);
    Run(s, {in});
    ExpectFrame(Out(s), 16, 8, inside(4, 2, 12, 6), "scale 0.5");
    TuFrame* where = Frame(16, 8, Where);
    SetValue(s, "scale", 1);
    Changed(s);
    Run(s, {where});
    ExpectFrame(
        Out(s), 16, 8, [](int32_t x, int32_t y) { return Where(x, y).I; }, "scale 1");
    // Above 1 it zooms into the centre point: the middle pixel stays the middle one.
    SetValue(s, "scale", 2);
    Changed(s);
    Run(s, {where});
    EXPECT_EQ(Out(s)->GetPixelNoCheck(8, 4).I, Where(8, 4).I);
    EXPECT_EQ(Out(s)->GetPixelNoCheck(0, 0).I, Where(4, 2).I);
}

TEST_F(VideoMappingFilters, RotationTurnsAboutTheCentrePixel) {
    TuFrame* in = Frame(8, 8, Where);
    TuVideoJobModule* m = Make(Rotation);
    for (float a : {1.0f, -1.0f}) {
        SetValue(m, "angle", a);
        Run(m, {in});
        ExpectFrame(
            Out(m), 8, 8, [](int32_t x, int32_t y) { return Where(x, y).I; }, "full turn");
    }
    // A quarter turn about (4, 4): output (x, y) takes input (y, 7 - x); what was
    // right of the centre is now below it.
    SetValue(m, "angle", 0.25f);
    Run(m, {in});
    ExpectFrame(
        Out(m), 8, 8, [](int32_t x, int32_t y) { return Where(y, 7 - x).I; }, "quarter");
    EXPECT_EQ(Out(m)->GetPixelNoCheck(3, 7).I, Where(7, 4).I);
    // On a wide frame the corners come from outside the input: black.
    TuFrame* wide = Frame(16, 4, Where);
    Run(m, {wide});
    const TuFrame* o = Out(m);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetPixelNoCheck(0, 0).I, Black);
    EXPECT_EQ(o->GetPixelNoCheck(15, 3).I, Black);
    EXPECT_EQ(o->GetPixelNoCheck(8, 2).I, Where(8, 1).I);
}

TEST_F(VideoMappingFilters, RotationSimpleTurnsByQuarters) {
    TuFrame* in = Frame(640, 480, Where);
    struct Case {
        int32_t item, w, h;
        std::function<uint32_t(int32_t, int32_t)> at;
    } cases[] = {
        {0, 480, 640, [](int32_t x, int32_t y) { return Where(y, x).I; }},
        {1, 640, 480, [](int32_t x, int32_t y) { return Where(x, 479 - y).I; }},
        {2, 480, 640, [](int32_t x, int32_t y) { return Where(y, 479 - x).I; }},
        {3, 640, 480, [](int32_t x, int32_t y) { return Where(x, y).I; }},
    };
    for (const Case& c : cases) {
        TuVideoJobModule* m = Make(RotationSimple);
        SetValue(m, "angle", float(c.item));
        Run(m, {in});
        ExpectFrame(Out(m), c.w, c.h, c.at, "item " + std::to_string(c.item));
    }
}

TEST_F(VideoMappingFilters, ShearingSlantsThePictureInsideItsBox) {
    TuFrame* in = Frame(16, 16, Where);
    TuVideoJobModule* m = Make(Shearing);
    Run(m, {in});
    ExpectFrame(
        Out(m), 16, 16, [](int32_t x, int32_t y) { return Where(x, y).I; }, "no shearing");
    // x' = (x + k y) / (1 + k): the top-left corner stays, the bottom-left
    // output pixel comes from left of the picture (black), the top-right from
    // beyond its right edge (black).
    SetValue(m, "shearing x", 0.05f);
    Changed(m);
    Run(m, {in});
    const TuFrame* o = Out(m);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetPixelNoCheck(0, 0).I, Where(0, 0).I);
    EXPECT_EQ(o->GetPixelNoCheck(0, 15).I, Black);
    EXPECT_EQ(o->GetPixelNoCheck(15, 0).I, Black);
    EXPECT_NE(o->GetPixelNoCheck(15, 15).I, Black);
}

TEST_F(VideoMappingFilters, TranslationMovesByAFractionOfTheSize) {
    TuFrame* in = Frame(16, 8, Where);
    struct Case {
        float x, y;
        int32_t dx, dy;
    } cases[] = {{0.5f, 0, 8, 0}, {-0.25f, 0.5f, -4, 4}, {1, 0, 16, 0}, {0, -1, 0, -8}};
    for (const Case& c : cases) {
        TuVideoJobModule* m = Make(Translation);
        SetValue(m, "X", c.x);
        SetValue(m, "Y", c.y);
        Run(m, {in});
        ExpectFrame(
            Out(m), 16, 8,
            [&](int32_t x, int32_t y) {
                const int32_t sx = x - c.dx, sy = y - c.dy;
                return sx >= 0 && sx < 16 && sy >= 0 && sy < 8 ? Where(sx, sy).I : Black;
            },
            "translation " + std::to_string(c.x) + "," + std::to_string(c.y));
    }
}

TEST_F(VideoMappingFilters, PathMasksByThePolygon) {
    TuFrame* in = Frame(40, 40, Where);
    for (int32_t num : {Path, PathMask}) {
        TuVideoJobModule* m = Make(num);
        // Two points make no area: the picture passes whole for both.
        SetArray(m, "array X", {0.1f, 0.9f});
        SetArray(m, "array Y", {0.1f, 0.9f});
        Run(m, {in});
        ExpectFrame(
            Out(m), 40, 40, [](int32_t x, int32_t y) { return Where(x, y).I; },
            "two points " + std::to_string(num));
        SetArray(m, "array X", {0.25f, 0.75f, 0.75f, 0.25f});
        SetArray(m, "array Y", {0.25f, 0.25f, 0.75f, 0.75f});
        Changed(m);
        Run(m, {in});
        const TuFrame* o = Out(m);
        ASSERT_NE(o, nullptr);
        // Well inside and well outside the square (its edges are anti-aliased).
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const bool in_ = x >= 11 && x < 29 && y >= 11 && y < 29;
                const bool out_ = x < 9 || x >= 31 || y < 9 || y >= 31;
                if (!in_ && !out_) continue;
                const bool kept = (num == Path) == in_;
                ASSERT_EQ(o->GetPixelNoCheck(x, y).I, kept ? Where(x, y).I : (Where(x, y).I & Black))
                    << num << " at " << x << "," << y;
            }
    }
}

} // namespace
} // namespace tarvo::testing
