// The colour filters on small frames built in memory, run through ProcessVideo.
#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

// Builds a filter module by number, sets its inlets by caption, runs a small frame through it and
// compares the output with exact expected pixels. Values must be set between Make and Run; a case
// that lists none runs on what the module was created with. Rules for single pixels share one
// table, while dilation, which depends on neighbours, and noise, which depends on earlier frames,
// have tests of their own.
constexpr int32_t RandomNoise = 556, RGB = 524, Saturation = 526, Lightness = 536, Solarize = 531,
                  Extract = 533, Exclude = 534, GrayScale = 535, ChangePixel = 669, BlackAndWhite = 546,
                  Dilate = 628, SemiOpaque = 514;

using VideoColorFilters = VideoTest;

TEST_F(VideoColorFilters, PixelRules) {
    // Worked numbers: solarize 1 turns 100 into 255 - 100 = 155. With the weights 0.299, 0.587 and
    // 0.114, (200, 100, 50) gives 59.8 + 58.7 + 5.7 = 124.2, so grey 124. BlackAndWhite turns that
    // same pixel black and (220, 120, 60), about 143, white.
    struct Case {
        int32_t num;
        std::vector<std::pair<std::string, float>> values;
        std::vector<TuPixel> in, out; // a row of pixels
    } cases[] = {
        // Gains of 1 are 255/256: 255 becomes 254, and the alpha 255.
        {RGB, {}, {Px(255, 255, 255, 100)}, {Px(254, 254, 254, 255)}},
        // Saturation 0: every channel the approximate mean; alpha copied.
        {Saturation, {{"saturation", 0}}, {Px(200, 100, 50, 77)}, {Px(116, 116, 116, 77)}},
        {Saturation, {{"saturation", 0.354f}}, {Px(200, 100, 50, 77)}, {Px(200, 100, 50, 77)}},
        {Lightness, {{"lightness", 0}}, {Px(255, 100, 0)}, {Px(1, 1, 0)}},
        {Lightness, {{"lightness", 0.5f}}, {Px(255, 100, 0)}, {Px(255, 100, 0)}},
        {Lightness, {{"lightness", 1}}, {Px(255, 100, 0)}, {Px(255, 255, 255)}},
        {Solarize, {{"solarize", 1}}, {Px(255, 100, 0, 9)}, {Px(0, 155, 255, 9)}},
        // The key (128, 0, 0) normalises to (255, 0, 0): only that passes at tolerance 0.
        {Extract, {{"tolerance", 0}}, {Px(255, 0, 0, 40), Px(128, 0, 0)}, {Px(255, 0, 0, 40), Px(0, 0, 0)}},
        {Exclude, {{"tolerance", 0}}, {Px(255, 0, 0), Px(128, 0, 0)}, {Px(0, 0, 0), Px(128, 0, 0)}},
        {GrayScale, {}, {Px(200, 100, 50, 3)}, {Px(124, 124, 124, 3)}},
        {ChangePixel, {{"mode", 6}}, {Px(255, 255, 255, 255)}, {Px(255, 0, 0, 255)}},
        // A reordering leaves no stale alpha: it writes 255.
        {ChangePixel, {{"mode", 2}}, {Px(1, 2, 3, 0)}, {Px(3, 2, 1, 255)}},
        {BlackAndWhite, {}, {Px(200, 100, 50), Px(220, 120, 60)}, {Px(0, 0, 0), Px(255, 255, 255)}},
        // "pixels" 1: every other row and column kept, the rest "backcolor".
        {SemiOpaque, {}, {Px(9, 9, 9), Px(8, 8, 8), Px(7, 7, 7)}, {Px(9, 9, 9), Px(0, 0, 0), Px(7, 7, 7)}},
    };
    for (const Case& c : cases) {
        TuVideoJobModule* m = Make(c.num);
        ASSERT_NE(m, nullptr) << c.num;
        // The key colour is written to the terminal's event as a whole ARGB word, here opaque
        // (128, 0, 0), so it cannot go through the float values of the table.
        if (c.num == Extract) Terminal(m, "extract")->EVT->SetColorValue(0xFF800000u);
        if (c.num == Exclude) Terminal(m, "exclude")->EVT->SetColorValue(0xFF800000u);
        for (const auto& [caption, v] : c.values)
            SetValue(m, caption, v);
        const std::vector<TuPixel>& in = c.in;
        // The row is one pixel high, so the generator ignores y and x indexes the case's input
        // directly.
        Run(m, {Frame(int32_t(in.size()), 1, [&](int32_t x, int32_t) { return in[size_t(x)]; })});
        TuFrame* o = Out(m);
        ASSERT_NE(o, nullptr) << c.num;
        for (size_t i = 0; i < c.out.size(); ++i)
            EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(int32_t(i), 0), c.out[i]))
                << c.num << " pixel " << i << " " << Show(o->GetPixelNoCheck(int32_t(i), 0));
    }
}

// Three iterations reach every pixel at most 3 horizontal or vertical steps from the centre, 1 + 4
// + 8 + 12 = 25 pixels. The 9 x 9 frame leaves a black rim, so growth by one step too many would
// show.
TEST_F(VideoColorFilters, DilateGrowsAWhitePixelIntoADiamond) {
    TuVideoJobModule* m = Make(Dilate);
    SetValue(m, "nb iterations", 3);
    Run(m, {Frame(9, 9,
                  [](int32_t x, int32_t y) { return x == 4 && y == 4 ? Px(255, 255, 255) : Px(0, 0, 0); })});
    TuFrame* o = Out(m);
    ASSERT_NE(o, nullptr);
    // (4, 1) is 3 steps away and white, (4, 0) is 4 away and black. (6, 6) is also 4 away and must
    // stay black, which a square neighbourhood would get wrong. Comparing the whole word checks
    // alpha too.
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 9; ++x)
            EXPECT_EQ(o->GetPixelNoCheck(x, y).I,
                      std::abs(x - 4) + std::abs(y - 4) <= 3 ? PixelOpaqueWhite : PixelOpaqueBlack)
                << x << "," << y;
}

TEST_F(VideoColorFilters, NoiseKeepsTheAlphaAndRepeatsItsSequenceAfterCreation) {
    auto noisy = [&] {
        TuVideoJobModule* m = Make(RandomNoise);
        // Around an input of 128 this range gives 0 to 255, so no sum leaves a byte.
        SetValue(m, "amount", 1); // s = 255: -128 .. 127
        // Holds both runs in order: entries 0 to 255 are the first frame, 256 to 511 the second.
        std::vector<uint32_t> frames;
        for (int run = 0; run < 2; ++run) {
            Run(m, {Frame(16, 16, Px(128, 128, 128, 60))});
            TuFrame* o = Out(m);
            for (int32_t i = 0; i < o->NbPixels(); ++i) {
                EXPECT_EQ(o->GetData()[i].A, 60);
                frames.push_back(o->GetData()[i].I);
            }
        }
        return frames;
    };
    // Each call makes a new module, so equal results mean that the sequence starts over with the
    // module and does not carry on from the previous one.
    const std::vector<uint32_t> first = noisy(), second = noisy();
    EXPECT_EQ(first, second);
    // Frame after frame the noise differs.
    EXPECT_FALSE(std::equal(first.begin(), first.begin() + 256, first.begin() + 256));
}

} // namespace
} // namespace tarvo::testing
