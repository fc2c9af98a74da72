// The video mixers on small frames built in memory, each run through
// ProcessVideo as the worker runs it.
#include "controls/standard/uSwitch.h"
#include "core/model/uGlobals.h"
#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

constexpr int32_t CombineMixer = 511, Concat = 690, AlphaMask = 576, Incrust = 574, CrossFade = 541,
                  Selector = 590, Split = 777, AutoFadeIn = 593;

using VideoMixers = VideoTest;

TEST_F(VideoMixers, CombineAppliesEveryItemOfItsList) {
    // The pictures are chosen so that the table can be worked by hand. Pixel 0 pairs a with b:
    // adding gives 200 + 100 = 300, held at 255, and subtracting gives 100 - 150, held at 0. Items
    // 1, 3 and 4 act on bits, as 200 and 100 give 64 by AND, 236 by OR and 172 by XOR. Item 14
    // averages and drops the half, (50 + 25) / 2 = 37.
    const TuPixel a = Px(200, 100, 50), k = Px(20, 10, 5), w = Px(250, 240, 245), r = Px(200, 0, 0);
    const TuPixel b = Px(100, 150, 25), b2 = Px(210, 5, 10);
    const TuPixel B = Px(0, 0, 0), W = Px(255, 255, 255);
    // The other three pixels serve the keying items: k is nearly black, w nearly white and r pure
    // red, and items 5, 6 and 7 replace just that one with the second picture. No pixel is mainly
    // green or blue, so items 8 and 9 return the first picture unchanged.
    const TuPixel in1[4] = {a, k, w, r}, in2[4] = {b, b, b, b2};
    struct Case {
        int32_t value;            // the list's saved value
        std::vector<TuPixel> out; // all four pixels, or pixel 0 alone
    } cases[] = {
        {0, {Px(255, 250, 75)}},
        {1, {Px(64, 4, 16)}},
        {2, {Px(100, 0, 25)}},
        {3, {Px(236, 246, 59)}},
        {4, {Px(172, 242, 43)}},
        {5, {a, b, w, r}},
        {6, {a, k, b, r}},
        {7, {a, k, w, b2}},
        {8, {a, k, w, r}},
        {9, {a, k, w, r}},
        {10, {Px(200, 150, 50), Px(100, 150, 25), w, Px(210, 5, 10)}},
        {11, {Px(94, 47, 23)}},
        {12, {Px(3, 3, 3), Px(109, 109, 109)}},
        {13, {B, W, W, B}},
        {14, {Px(150, 125, 37)}},
        {15, {W, W, W, B}},
        {16, {Px(100, 100, 25)}},
    };
    // One module serves the whole table, so a value set in one round stays until the next round
    // overwrites it.
    TuVideoJobModule* m = Make(CombineMixer);
    SetValue(m, "tolerance", 0.1f); // d = 26, used by the keying items only
    TuFrame* f1 = Frame(2, 2, [&](int32_t x, int32_t y) { return in1[y * 2 + x]; });
    TuFrame* f2 = Frame(2, 2, [&](int32_t x, int32_t y) { return in2[y * 2 + x]; });
    for (const Case& c : cases) {
        SetValue(m, "combine type", float(c.value));
        Run(m, {f1, f2});
        TuFrame* o = Out(m);
        ASSERT_NE(o, nullptr) << c.value;
        // Only as many pixels as the table lists are compared; index 2 maps to x 0, y 1 on the
        // two-pixel-wide frame.
        for (size_t i = 0; i < c.out.size(); ++i) {
            const TuPixel got = o->GetPixelNoCheck(int32_t(i % 2), int32_t(i / 2));
            EXPECT_TRUE(SamePixel(got, c.out[i])) << "item " << c.value << " pixel " << i << " " << Show(got);
        }
    }
}

TEST_F(VideoMixers, ConcatPlacesBothPicturesCentredWithoutScaling) {
    TuVideoJobModule* m = Make(Concat);
    TuFrame* f1 = Frame(640, 480, Px(10, 20, 30));
    TuFrame* f2 = Frame(320, 240, Px(200, 0, 0));
    Run(m, {f1, f2});
    TuFrame* o = Out(m);
    ASSERT_NE(o, nullptr);
    // Side by side the widths add up, 640 + 320, and the height is that of the taller picture. The
    // smaller one is centred: (480 - 240) / 2 = 120, so it fills rows 120 to 359, and the checks
    // sit on both sides of those edges.
    EXPECT_EQ(o->Width(), 960);
    EXPECT_EQ(o->Height(), 480);
    EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(639, 0), Px(10, 20, 30)));
    EXPECT_EQ(o->GetPixelNoCheck(640, 119).I, PixelOpaqueBlack);
    EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(640, 120), Px(200, 0, 0)));
    EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(959, 359), Px(200, 0, 0)));
    EXPECT_EQ(o->GetPixelNoCheck(959, 360).I, PixelOpaqueBlack);
    SetValue(m, "position", 1); // vertical
    Run(m, {f1, f2});
    o = Out(m);
    ASSERT_NE(o, nullptr);
    // Stacked, the heights add up, 480 + 240, and the second picture starts at column (640 - 320)
    // / 2 = 160.
    EXPECT_EQ(o->Width(), 640);
    EXPECT_EQ(o->Height(), 720);
    EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(160, 480), Px(200, 0, 0)));
    EXPECT_EQ(o->GetPixelNoCheck(159, 480).I, PixelOpaqueBlack);
    // A missing input: the other one is published itself.
    Run(m, {nullptr, f2});
    // This compares pointers, not pixels: the surviving input must pass through without a copy.
    // The slots count from 1, like the inlets.
    EXPECT_EQ(Out(m), m->Jobs()->FramesToProcess[2]);
    Run(m, {f1, nullptr});
    EXPECT_EQ(Out(m), m->Jobs()->FramesToProcess[1]);
}

TEST_F(VideoMixers, IncrustPlacesTheScaledSecondInputAroundItsCentre) {
    TuVideoJobModule* m = Make(Incrust); // scale 0.5 at (0.5, 0.5)
    Run(m, {Frame(1280, 720, Px(0, 0, 0)), Frame(640, 360, Px(100, 100, 100))});
    TuFrame* o = Out(m);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Width(), 1280);
    const TuPixel in = Px(100, 100, 100);
    // The scale applies to the inset's own size, so 640 x 360 becomes 320 x 180. Around the centre
    // (640, 360) that spans columns 480 to 799 and rows 270 to 449; the loop below probes one
    // pixel beyond each side.
    EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(480, 270), in));
    EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(799, 449), in));
    for (auto [x, y] : {std::pair{479, 300}, {800, 300}, {600, 269}, {600, 450}})
        EXPECT_EQ(o->GetPixelNoCheck(x, y).I, PixelOpaqueBlack) << x << "," << y;
    // "add" adds the inset to the picture under it.
    SetValue(m, "merge mode", 1);
    Run(m, {Frame(1280, 720, Px(200, 10, 10)), Frame(640, 360, Px(100, 100, 100))});
    // Red would be 200 + 100 = 300 and is held at 255 instead of wrapping; the other channels give
    // 10 + 100 = 110.
    EXPECT_TRUE(SamePixel(Out(m)->GetPixelNoCheck(600, 300), Px(255, 110, 110)));
}

TEST_F(VideoMixers, CrossFadeAndAlphaMask) {
    TuVideoJobModule* m = Make(CrossFade);
    // Odd sums make the rounding visible: at 0.5 green is (100 + 21) / 2 = 60.5 and must come out
    // as 60. Alpha is blended like the colours, (255 + 100) / 2 = 177.5 giving 177.
    const TuPixel a = Px(200, 100, 51, 255), b = Px(10, 21, 30, 100);
    struct {
        float cross;
        TuPixel out;
    } cases[] = {{0.5f, Px(105, 60, 40, 177)}, {0, a}, {1, b}};
    for (auto c : cases) {
        SetValue(m, "cross", c.cross);
        Run(m, {Frame(2, 2, a), Frame(2, 2, b)});
        TuFrame* o = Out(m);
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(1, 1), c.out))
            << c.cross << " " << Show(o->GetPixelNoCheck(1, 1));
    }
    // The picture shows where the mask is transparent; nothing without both inputs.
    TuVideoJobModule* mask = Make(AlphaMask);
    EXPECT_NE(mask->findFaderIndexByCaption("mask"), -1);
    // The mask is the first input and the picture the second; only the mask's alpha differs
    // between its two pixels.
    Run(mask, {Frame(2, 1, [](int32_t x, int32_t) { return Px(0, 0, 0, x ? 255 : 0); }),
               Frame(2, 1, Px(200, 100, 50))});
    TuFrame* o = Out(mask);
    ASSERT_NE(o, nullptr);
    // Full visibility still costs one step per channel, 200 becoming 199, so an exact copy would
    // fail here.
    EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(0, 0), Px(199, 99, 49)));
    EXPECT_EQ(o->GetPixelNoCheck(1, 0).I, PixelOpaqueBlack);
    Run(mask, {nullptr, Frame(2, 1, Px(200, 100, 50))});
    EXPECT_EQ(Out(mask), nullptr);
}

TEST_F(VideoMixers, SelectorRoundsItsValueIntoTheInlets) {
    TuVideoJobModule* m = Make(Selector, 4);
    ASSERT_EQ(m->NbVideoInputs, 4);
    std::vector<TuFrame*> in;
    // The red channel carries the inlet number, so the output tells which inlet was taken.
    for (uint8_t i = 1; i <= 4; ++i)
        in.push_back(Frame(2, 2, Px(i, 0, 0)));
    struct {
        float select;
        uint8_t inlet;
    } cases[] = {{1.4f, 1}, {3.6f, 4}, {2.5f, 2}, {0.0f, 1}};
    for (auto c : cases) {
        SetValue(m, "selector", c.select);
        Run(m, in);
        TuFrame* o = Out(m);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->GetPixelNoCheck(0, 0).R, c.inlet) << c.select;
    }
    // The chosen inlet without a frame: nothing is published.
    in[3] = nullptr;
    SetValue(m, "selector", 4);
    Run(m, in);
    EXPECT_EQ(Out(m), nullptr);
}

TEST_F(VideoMixers, SplitCutsThePictureIntoParts) {
    TuVideoJobModule* m = Make(Split, 3);
    ASSERT_EQ(m->NbVideoOutputs, 3);
    // Red repeats the column number, wrapping after 255. The parts are expected to start at
    // columns 0, 100 and 200, which all fit in a byte.
    TuFrame* in = Frame(300, 20, [](int32_t x, int32_t) { return Px(uint8_t(x), 0, 0); });
    Run(m, {in});
    for (int32_t k = 1; k <= 3; ++k) {
        TuFrame* o = Out(m, k);
        ASSERT_NE(o, nullptr) << k;
        EXPECT_EQ(o->Width(), 100) << k;
        EXPECT_EQ(o->Height(), 20) << k;
        EXPECT_EQ(o->GetPixelNoCheck(0, 5).R, uint8_t((k - 1) * 100)) << k;
    }
    // Keeping the original size: each part at its own place on black.
    Terminal(m, "keep original size")->SetValueNoCallBack(1);
    Run(m, {in});
    TuFrame* second = Out(m, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Width(), 300);
    // The middle part covers columns 100 to 199 and stays where it was, so column 150 still holds
    // 150 while 99 and 200 are black.
    EXPECT_EQ(second->GetPixelNoCheck(150, 3).R, 150);
    EXPECT_EQ(second->GetPixelNoCheck(99, 3).I, PixelOpaqueBlack);
    EXPECT_EQ(second->GetPixelNoCheck(200, 3).I, PixelOpaqueBlack);
    // Positions that are not increasing: the part without width has nothing to show.
    SetValue(m, "position 1", 0.6f);
    SetValue(m, "position 2", 0.3f);
    Run(m, {in});
    EXPECT_NE(Out(m, 1), nullptr);
    // The outlet still carries an event of the usual length, so the null below comes from the
    // missing frame and not from an empty event.
    EXPECT_EQ(m->VideoOut[2]->EVT->Flen, 3);
    EXPECT_EQ(Out(m, 2), nullptr);
    EXPECT_NE(Out(m, 3), nullptr);
}

// A patch whose activation the test decides.
class TActivatedPatch : public TTestPatch {
  public:
    bool PatchJustActivated() override { return Just; }
    // A constant 1 keeps the patch's own fade out of the result, leaving only the module's.
    float GetGridFadeCoeff(TGetGridFadeMode) override { return 1; }
    bool Just = false;
};

TEST_F(VideoMixers, AutoFadeInFadesOverItsTimeFromTheActivation) {
    TActivatedPatch patch;
    TuVideoJobModule* m = Make(AutoFadeIn, -1, &patch);
    // The tick count is global to the program, so it is put back at the end for the tests that
    // follow.
    const double saved = TarvoSettings.TickCountMs;
    TarvoSettings.TickCountMs = 1000;
    patch.Just = true;
    // The activation is visible during this single call, which fixes the start of the fade at
    // 1000.
    m->Process();
    patch.Just = false;
    TarvoSettings.TickCountMs = 1250; // half of the 500 ms
    Run(m, {Frame(2, 2, Px(200, 100, 50))});
    EXPECT_TRUE(SamePixel(Out(m)->GetPixelNoCheck(0, 0), Px(100, 50, 25)))
        << Show(Out(m)->GetPixelNoCheck(0, 0));
    // 600 ms after the activation the fade is over, and the picture must pass at full strength,
    // neither dimmed nor overdriven.
    TarvoSettings.TickCountMs = 1600;
    Run(m, {Frame(2, 2, Px(200, 100, 50))});
    EXPECT_TRUE(SamePixel(Out(m)->GetPixelNoCheck(0, 0), Px(200, 100, 50)));
    TarvoSettings.TickCountMs = saved;
    // The module refers to a patch that is local to this test, so it must be deleted before the
    // patch goes out of scope. It leaves Made first so that nothing deletes it a second time.
    Made.erase(std::find(Made.begin(), Made.end(), m));
    delete m;
}

} // namespace
} // namespace tarvo::testing
