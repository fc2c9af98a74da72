// The blur, texture and time filters on small frames built in memory, run
// through ProcessVideo and checked against pixels computed here.
#include <algorithm>

#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

constexpr int32_t Blur = 540, AntiAliasing = 525, Convolution = 557, Mosaic = 523, ShufflePix = 643,
                  Spray = 529, HeightMap = 659, SoftBorder = 665, Smoother = 549, Tray = 685, Seamless = 530,
                  Delay = 599, Thru = 577;
constexpr intptr_t ClearId = 765697;

using VideoBlurFilters = VideoTest;
using Pixels = std::vector<TuPixel>;

// A W x H frame of distinct, uneven pixels.
TuPixel Pattern(int32_t x, int32_t y) {
    return Px(uint8_t(x * 37 + y * 11), uint8_t(x * 5 + y * 53), uint8_t((x ^ y) * 29), uint8_t(200 + x % 3));
}

Pixels PixelsOf(const TuFrame* F) {
    return F ? Pixels(F->GetData(), F->GetData() + F->NbPixels()) : Pixels{};
}

bool Same(const Pixels& A, const Pixels& B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), SamePixel);
}

// The box pass as written down: corners limited to the frame, the mirrored
// column (or the last one) past the right edge, in place when S is D.
void ReferenceBoxPass(const Pixels& S, Pixels& D, int32_t W, int32_t H, int32_t r) {
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const int32_t ya = y >= r ? y - r : y, yb = y + r < H ? y + r : H - 1;
            const int32_t xl = x >= r ? x - r : x;
            int32_t xr = x + r < W ? x + r : W - x;
            if (xr >= W) xr = W - 1;
            const TuPixel c[4] = {S[size_t(ya * W + xl)], S[size_t(yb * W + xl)], S[size_t(ya * W + xr)],
                                  S[size_t(yb * W + xr)]};
            TuPixel p;
            p.R = uint8_t((c[0].R + c[1].R + c[2].R + c[3].R) / 4);
            p.G = uint8_t((c[0].G + c[1].G + c[2].G + c[3].G) / 4);
            p.B = uint8_t((c[0].B + c[1].B + c[2].B + c[3].B) / 4);
            p.A = c[0].A;
            D[size_t(y * W + x)] = p;
        }
}

TEST_F(VideoBlurFilters, BlurRunsItsPassesOfShrinkingRadius) {
    for (const auto& [W, H] : {std::pair{9, 7}, std::pair{2, 5}}) { // 2 columns: narrower than the radius
        TuFrame* in = Frame(W, H, Pattern);
        const Pixels src = PixelsOf(in);
        for (float blur : {0.05f, 0.1f, 1.0f}) {
            Pixels expected = src;
            const int32_t a = blur == 0.05f ? 0 : blur == 0.1f ? 1 : 10;
            if (a > 0) ReferenceBoxPass(src, expected, W, H, 3);
            for (int32_t k = a - 2; k >= 0; --k)
                ReferenceBoxPass(expected, expected, W, H, 3 * (k + 1));
            TuVideoJobModule* m = Make(Blur);
            SetValue(m, "blur", blur);
            Run(m, {in});
            EXPECT_TRUE(Same(PixelsOf(Out(m)), expected)) << W << " wide, blur " << blur;
        }
    }
}

// The identity kernel in the matrix halves the picture and leaves a black border.
TEST_F(VideoBlurFilters, ConvolutionKernelsFromTheMatrixInlet) {
    auto withMatrix = [&](const std::vector<float>& AValues) {
        TuVideoJobModule* m = Make(Convolution);
        TEVT& e = *Terminal(m, "matrix")->EVT;
        e.setLen(int32_t(AValues.size()));
        for (size_t i = 0; i < AValues.size(); ++i)
            e.SetArrayValue(int32_t(i), AValues[i]);
        return m;
    };
    const int32_t W = 6, H = 5;
    auto in = [](int32_t x, int32_t y) { return Px(uint8_t(20 * x + 2), uint8_t(40 * y + 1), 200); };
    struct Case {
        std::vector<float> matrix;
        std::function<TuPixel(int32_t, int32_t)> expected;
    } cases[] = {
        {{0, 0, 0, 0, 1, 0, 0, 0, 0},
         [&](int32_t x, int32_t y) {
             if (x == 0 || y == 0 || x == W - 1 || y == H - 1) return Px(0, 0, 0);
             const TuPixel p = in(x, y);
             return Px(uint8_t(p.R * 255 / 510), uint8_t(p.G * 255 / 510), uint8_t(p.B * 255 / 510));
         }},
        // Four values: a 3 x 3 kernel, the fourth entry the one above the centre
        // (horizontal offset outer), the rest zero.
        {{0, 0, 0, 1},
         [&](int32_t x, int32_t y) {
             if (x == 0 || y == 0 || x == W - 1 || y == H - 1) return Px(0, 0, 0);
             const TuPixel p = in(x, y - 1);
             return Px(uint8_t(p.R / 2), uint8_t(p.G / 2), uint8_t(p.B / 2));
         }},
        {{}, [](int32_t, int32_t) { return Px(0, 0, 0); }},
        // Entries summing to -255: no divisor, black rather than stale pixels.
        {{-1}, [](int32_t, int32_t) { return Px(0, 0, 0); }},
    };
    for (const Case& c : cases) {
        TuVideoJobModule* m = withMatrix(c.matrix);
        Run(m, {Frame(W, H, in)});
        TuFrame* o = Out(m);
        ASSERT_NE(o, nullptr);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(x, y), c.expected(x, y)))
                    << c.matrix.size() << " elements at " << x << "," << y << " "
                    << Show(o->GetPixelNoCheck(x, y));
    }
    // A longer array is cut to a 63 x 63 kernel: a border of 31, not of 32.
    std::vector<float> big(64 * 64, 0.0f);
    big[63 * 63 / 2] = 1; // the centre of the kept 63 x 63
    TuVideoJobModule* m = withMatrix(big);
    Run(m, {Frame(66, 66, Px(100, 100, 100))});
    TuFrame* o = Out(m);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetPixelNoCheck(30, 33).I, PixelOpaqueBlack);
    EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(31, 33), Px(50, 50, 50))) << Show(o->GetPixelNoCheck(31, 33));
}

TEST_F(VideoBlurFilters, PixelRulesOfTheStillFilters) {
    const TuPixel a = Px(10, 20, 30), b = Px(40, 50, 60), c = Px(70, 80, 90), d = Px(8, 8, 8);
    const TuPixel k = Px(0, 0, 0);
    struct Case {
        int32_t num;
        std::vector<std::pair<std::string, float>> values;
        int32_t w; // pixels laid out w per row
        Pixels in, out;
    } cases[] = {
        {Mosaic, {{"size", 1}}, 4, {a, b, c, d}, {a, b, c, d}},
        {Mosaic, {{"size", 2}}, 4, {a, b, c, d}, {a, a, c, c}},
        // b = 1048576 div 3 truncated: column 3 still reads column 0.
        {Mosaic, {{"size", 3}}, 7, {a, b, c, d, b, c, a}, {a, a, a, a, d, d, d}},
        {HeightMap, {{"height map", 0}}, 1, {a, b, k, d}, {a, b, k, d}},
        {HeightMap, {{"height map", 1}}, 1, {a, b, k, d}, {k, k, k, k}},
        {HeightMap, {{"height map", -1}}, 1, {a, b, k, d}, {k, k, k, k}},
        // 0.5: k = round(4096 / 7.96875) = 514, a grey of 24 rises 3 rows; black stays.
        {HeightMap, {{"height map", 0.5f}}, 1, {k, k, k, d}, {d, k, k, k}},
        {HeightMap, {{"height map", -0.5f}}, 1, {d, k, k, k}, {k, k, k, d}},
        // Borders 0: only the transparent pixel is premultiplied and made opaque.
        {SoftBorder,
         {{"left", 0}, {"right", 0}, {"top", 0}, {"bottom", 0}},
         2,
         {Px(200, 100, 50, 128), a},
         {Px(100, 50, 25), a}},
        {AntiAliasing,
         {},
         2,
         {Px(100, 100, 100, 7), Px(100, 100, 100, 9)},
         {Px(99, 99, 99, 7), Px(99, 99, 99, 9)}},
        {ShufflePix, {{"amount", 0}}, 2, {a, b, c, d}, {a, b, c, d}},
        {Spray, {{"spray", 0}}, 2, {a, b, c, d}, {a, b, c, d}},
        // 1: a zone of 2 div 129 = 0 rows and columns.
        {Seamless, {{"seamless", 1}}, 2, {a, b, c, d}, {a, b, c, d}},
        // 0: the whole row fades into its mirror, the left edge taking the right one.
        {Seamless, {{"seamless", 0}}, 4, {a, b, c, d}, {d, Px(63, 73, 83), Px(55, 65, 75), Px(9, 11, 14)}},
        // ... and the whole column into the last row.
        {Seamless, {{"seamless", 0}}, 1, {a, b, c, d}, {d, Px(16, 19, 21), Px(39, 44, 49), d}},
        {Thru, {}, 2, {a, b, c, Px(1, 2, 3, 4)}, {a, b, c, Px(1, 2, 3, 4)}},
    };
    for (const Case& t : cases) {
        TuVideoJobModule* m = Make(t.num);
        ASSERT_NE(m, nullptr) << t.num;
        for (const auto& [caption, v] : t.values)
            SetValue(m, caption, v);
        const int32_t h = int32_t(t.in.size()) / t.w;
        Run(m, {Frame(t.w, h, [&](int32_t x, int32_t y) { return t.in[size_t(y * t.w + x)]; })});
        const Pixels got = PixelsOf(Out(m));
        ASSERT_EQ(got.size(), t.out.size()) << t.num;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(SamePixel(got[i], t.out[i])) << t.num << " pixel " << i << " " << Show(got[i]);
    }
}

TEST_F(VideoBlurFilters, ShuffleAndSprayMovePixelsAndKeepTheirPattern) {
    TuFrame* in = Frame(16, 12, Pattern);
    auto sorted = [](Pixels p) {
        std::sort(p.begin(), p.end(), [](TuPixel x, TuPixel y) { return x.I < y.I; });
        return p;
    };
    const Pixels src = PixelsOf(in);
    TuVideoJobModule* shuffle = Make(ShufflePix);
    SetValue(shuffle, "amount", 1);
    SetValue(shuffle, "width", 1);
    Run(shuffle, {in});
    const Pixels shuffled = PixelsOf(Out(shuffle));
    EXPECT_FALSE(Same(shuffled, src));
    EXPECT_TRUE(Same(sorted(shuffled), sorted(src))); // exchanges only
    Run(shuffle, {in});
    EXPECT_TRUE(Same(PixelsOf(Out(shuffle)), shuffled));

    TuVideoJobModule* spray = Make(Spray);
    SetValue(spray, "spray", 0.5f);
    Run(spray, {in});
    const Pixels sprayed = PixelsOf(Out(spray));
    EXPECT_FALSE(Same(sprayed, src));
    for (TuPixel p : sprayed)
        EXPECT_TRUE(std::any_of(src.begin(), src.end(), [p](TuPixel q) { return SamePixel(p, q); }));
    Run(spray, {in});
    EXPECT_TRUE(Same(PixelsOf(Out(spray)), sprayed));
}

TEST_F(VideoBlurFilters, SmootherFollowsOverItsFramesAndClears) {
    TuVideoJobModule* m = Make(Smoother);
    SetValue(m, "attack", 1);  // g = 255: one level a frame from black to white
    SetValue(m, "release", 0); // l = 1: a fall is immediate
    auto level = [&](TuPixel AIn) {
        Run(m, {Frame(3, 2, AIn)});
        TuFrame* o = Out(m);
        return o ? o->GetPixelNoCheck(2, 1) : Px(1, 2, 3, 4);
    };
    EXPECT_TRUE(SamePixel(level(Px(255, 255, 255, 90)), Px(1, 1, 1, 90)));
    EXPECT_TRUE(SamePixel(level(Px(255, 255, 255, 90)), Px(2, 2, 2, 90)));
    EXPECT_TRUE(SamePixel(level(Px(255, 200, 255)), Px(3, 3, 3)));
    m->CallBack(nullptr, 0, ClearId, 0);
    EXPECT_TRUE(SamePixel(level(Px(255, 255, 255)), Px(1, 1, 1)));
    EXPECT_TRUE(SamePixel(level(Px(0, 0, 0)), Px(0, 0, 0)));
    // A new size starts a new memory from black.
    Run(m, {Frame(5, 1, Px(255, 255, 255))});
    ASSERT_NE(Out(m), nullptr);
    EXPECT_TRUE(SamePixel(Out(m)->GetPixelNoCheck(4, 0), Px(1, 1, 1)));
}

TEST_F(VideoBlurFilters, TrayKeepsOrAddsTrailsUntilCleared) {
    for (bool maxMode : {true, false}) {
        TuVideoJobModule* m = Make(Tray);
        SetValue(m, "release", 1); // no decay
        SetValue(m, "max mode", maxMode ? 1 : 0);
        auto level = [&](uint8_t AIn) {
            Run(m, {Frame(2, 2, Px(AIn, AIn, AIn, 17))});
            TuFrame* o = Out(m);
            return o ? o->GetPixelNoCheck(1, 1) : Px(1, 2, 3, 4);
        };
        if (maxMode) {
            EXPECT_TRUE(SamePixel(level(100), Px(100, 100, 100)));
            EXPECT_TRUE(SamePixel(level(0), Px(100, 100, 100)));
            EXPECT_TRUE(SamePixel(level(60), Px(100, 100, 100)));
        } else {
            EXPECT_EQ(level(100).R, 100);
            EXPECT_EQ(level(100).R, 200);
            EXPECT_EQ(level(100).R, 255);
        }
        m->CallBack(nullptr, 0, ClearId, 0);
        EXPECT_EQ(level(0).R, 0) << maxMode;
        SetValue(m, "release", 0);
        EXPECT_EQ(level(30).R, 30) << maxMode;
    }
}

TEST_F(VideoBlurFilters, DelayLagsByItsFramesAndEmptiesOnAChange) {
    auto frameOf = [&](uint8_t n) { return Frame(3, 2, Px(n, n, n)); };
    auto outLevel = [&](TuVideoJobModule* m) {
        TuFrame* o = Out(m);
        return o ? int32_t(o->GetPixelNoCheck(2, 1).R) : -1; // -1: an empty reference
    };
    struct Case {
        float delay;
        std::vector<int32_t> levels; // what jobs 1, 2, ... publish
    } cases[] = {{3, {-1, -1, 1, 2, 3}}, {1, {1, 2, 3}}, {0, {1, 2}}};
    for (const Case& c : cases) {
        TuVideoJobModule* m = Make(Delay);
        SetValue(m, "delay", c.delay);
        for (size_t job = 0; job < c.levels.size(); ++job) {
            Run(m, {frameOf(uint8_t(job + 1))});
            EXPECT_EQ(outLevel(m), c.levels[job]) << "delay " << c.delay << " job " << job + 1;
        }
    }
    TuVideoJobModule* m = Make(Delay);
    SetValue(m, "delay", 2);
    Run(m, {frameOf(1)});
    Run(m, {frameOf(2)});
    EXPECT_EQ(outLevel(m), 1);
    // A parameter change empties the line: the lag starts again.
    dynamic_cast<TpgVideo_Filter_Simple_10*>(m)->FParamsChanged = true;
    Run(m, {frameOf(3)});
    EXPECT_EQ(outLevel(m), -1);
    Run(m, {frameOf(4)});
    EXPECT_EQ(outLevel(m), 3);
}

} // namespace
} // namespace tarvo::testing
