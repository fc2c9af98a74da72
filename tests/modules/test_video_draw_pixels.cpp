// The drawing modules that set pixels directly, on small frames built in
// memory, checked pixel by pixel.
#include "engine/modules/uModuleIds.h"
#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

// Sends small single-colour frames through modules created by number and compares the output with
// a predicate that tells where the drawing must land. Draw runs a frame and flattens the result
// row by row; ExpectPixels walks that vector and also demands untouched grey wherever the
// predicate is false. Coordinates are fractions of the frame, so 0.2 on a width of 10 means column
// 2. The two line-to modules remember positions between frames, so the order of position changes,
// frames and resets in their tests is itself under test.
constexpr int32_t DrawPixel = 647, DrawLine = 644, DrawLineTo = 847, DrawLineToPath = 848, FillRect = 645,
                  DrawRect = 646;
constexpr intptr_t LineToInput = 764930;

class VideoDrawPixels : public VideoUnfadedTest {
  protected:
    // Runs one grey frame of W x H and returns the output's pixels.
    std::vector<uint32_t> Draw(TuVideoJobModule* M, int32_t W, int32_t H, uint8_t AGrey = 10) {
        Run(M, {Frame(W, H, Px(AGrey, AGrey, AGrey))});
        TuFrame* o = Out(M);
        // Stays empty when no frame came out, which ExpectPixels then reports as a wrong size.
        std::vector<uint32_t> v;
        if (o)
            for (int32_t i = 0; i < o->NbPixels(); ++i)
                v.push_back(o->GetData()[i].I);
        return v;
    }
    // The pixels of which AIsSet holds are AColor, the others the grey.
    static void ExpectPixels(const std::vector<uint32_t>& APixels, int32_t W, int32_t H, uint32_t AColor,
                             const std::function<bool(int32_t, int32_t)>& AIsSet, const std::string& AWhat,
                             uint8_t AGrey = 10) {
        // A wrong size leaves this helper before the loop can index past the vector; the calling
        // test itself goes on.
        ASSERT_EQ(APixels.size(), size_t(W) * size_t(H)) << AWhat;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                EXPECT_EQ(APixels[size_t(y * W + x)], AIsSet(x, y) ? AColor : Px(AGrey, AGrey, AGrey).I)
                    << AWhat << " at " << x << "," << y;
    }
};

// The default outline reaches the last column and row, while the default fill stops one short of
// both: on 8 x 6 the outline touches column 7 and row 5, the fill ends at column 6 and row 4.
TEST_F(VideoDrawPixels, RectanglesLinesAndPixelsLandOnTheirPixels) {
    const uint32_t white = PixelOpaqueWhite;
    ExpectPixels(
        Draw(Make(DrawRect), 8, 6), 8, 6, white,
        [](int32_t x, int32_t y) { return x == 0 || y == 0 || x == 7 || y == 5; }, "rect defaults");
    ExpectPixels(
        Draw(Make(FillRect), 8, 6), 8, 6, white, [](int32_t x, int32_t y) { return x < 7 && y < 5; },
        "fill rect defaults");

    TuVideoJobModule* line = Make(DrawLine);
    const std::vector<uint32_t> diagonal = Draw(line, 640, 480);
    EXPECT_EQ(diagonal[0], white);
    EXPECT_EQ(diagonal[479 * 640 + 639], white);
    // The line is one pixel wide at its end: column 638 lies at 638 x 479 / 639 = 478.2, so it is
    // drawn in row 478 and row 479 keeps its grey here.
    EXPECT_EQ(diagonal[479 * 640 + 638], Px(10, 10, 10).I);
    SetValue(line, "limit size", 0.5f);
    ExpectPixels(
        Draw(line, 640, 480), 640, 480, white, [](int32_t, int32_t) { return false; }, "limit 0.5");

    TuVideoJobModule* pixel = Make(DrawPixel);
    SetArray(pixel, "X", {0.1f, 0.2f, 0.3f, 1.0f}); // 1: column 10, outside
    // One Y serves all the X values: 0.5 x 4 is row 2 for columns 1, 2 and 3.
    SetArray(pixel, "Y", {0.5f});
    ExpectPixels(
        Draw(pixel, 10, 4), 10, 4, white, [](int32_t x, int32_t y) { return y == 2 && x >= 1 && x <= 3; },
        "pixels");

    // Any empty coordinate array: the frame passes unchanged.
    TuVideoJobModule* empty = Make(DrawRect);
    SetArray(empty, "Y2", {});
    ExpectPixels(
        Draw(empty, 5, 5), 5, 5, white, [](int32_t, int32_t) { return false; }, "empty Y2");
}

// Without addition the colour, darkened by its alpha, replaces the grey instead of blending with
// it: red 255 at alpha 128 gives 127, and nothing of the 10 remains. With addition the same 127 is
// added per channel, so 100 becomes 227, and 200 + 127 = 327 stops at 255 instead of wrapping
// round.
TEST_F(VideoDrawPixels, AlphaDarkensAndAdditionSaturates) {
    const TAlphaColor halfRed = 0x80FF0000u;
    struct Case {
        int32_t num;
        bool addition;
        uint8_t grey;
        TuPixel expected;
    } cases[] = {
        {DrawLine, false, 10, Px(127, 0, 0)},
        {DrawPixel, false, 10, Px(127, 0, 0)},
        {DrawLine, true, 100, Px(227, 100, 100)},
        {DrawPixel, true, 200, Px(255, 200, 200)},
    };
    for (const Case& c : cases) {
        TuVideoJobModule* m = Make(c.num);
        Terminal(m, "color")->EVT->SetColorValue(halfRed);
        SetValue(m, "mode addition", c.addition ? 1 : 0);
        if (c.num == DrawPixel) {
            SetArray(m, "X", {0});
            SetArray(m, "Y", {0});
        }
        Run(m, {Frame(5, 1, Px(c.grey, c.grey, c.grey))}); // the default line runs along the row
        TuFrame* o = Out(m);
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(0, 0), c.expected))
            << c.num << " addition " << c.addition << " " << Show(o->GetPixelNoCheck(0, 0));
    }
}

TEST_F(VideoDrawPixels, TheGridFadeDarkensTheColour) {
    // The qualified call matters: a module from the fixture's usual Make would draw at full
    // strength, and the fade would not show.
    TuVideoJobModule* m = VideoTest::Make(DrawPixel); // on the test patch, faded to 0.25
    SetArray(m, "X", {0});
    SetArray(m, "Y", {0});
    const std::vector<uint32_t> p = Draw(m, 2, 1);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], Px(62, 62, 62).I);
}

TEST_F(VideoDrawPixels, LineToDrawsBetweenTheLastTwoRecordedPositions) {
    TuVideoJobModule* m = Make(DrawLineTo);
    Terminal(m, "color")->EVT->SetColorValue(0x80FF0000u); // drawn with its own alpha
    const uint32_t red = Px(255, 0, 0, 128).I;
    // Both coordinates must be set before the callback, since it is the callback that reports the
    // change of position.
    auto moveTo = [&](float AX, float AY) {
        SetArray(m, "X1", {AX});
        SetArray(m, "Y1", {AY});
        m->CallBack(nullptr, 0, LineToInput, 0);
    };
    // Row 1 (0.4 x 3 rounded) of a 10 x 3 frame: a at column 2, b at column 6.
    auto segment = [](int32_t from, int32_t to) {
        // The ends may come in either order, as in the last check, which runs from column 9 back
        // to column 4.
        return [=](int32_t x, int32_t y) {
            return y == 1 && x >= std::min(from, to) && x <= std::max(from, to);
        };
    };
    auto none = [](int32_t, int32_t) { return false; };
    ExpectPixels(Draw(m, 10, 3), 10, 3, red, none, "no change yet");
    moveTo(0.2f, 0.4f);
    ExpectPixels(Draw(m, 10, 3), 10, 3, red, none, "one change");
    moveTo(0.6f, 0.4f);
    // No segment from the corner: the first end is recorded at this frame.
    ExpectPixels(Draw(m, 10, 3), 10, 3, red, none, "two changes, first frame");
    // The second round shows that the segment is drawn again on later frames without a new change
    // of position.
    for (int frame = 0; frame < 2; ++frame)
        ExpectPixels(Draw(m, 10, 3), 10, 3, red, segment(2, 6), "a to b");
    EXPECT_FLOAT_EQ(Terminal(m, "X2")->EVT->GetValue(), 0.2f); // the position before the last
    // Reset drops both recorded ends, so the module again needs two changes and one further frame
    // before it draws.
    m->CallBack(nullptr, 0, idResetButton, 0);
    ExpectPixels(Draw(m, 10, 3), 10, 3, red, none, "after reset");
    moveTo(0.9f, 0.4f);
    ExpectPixels(Draw(m, 10, 3), 10, 3, red, none, "one change after reset");
    moveTo(0.4f, 0.4f);
    // This result is not checked: as above, the first frame after the second change only records
    // the first end.
    Draw(m, 10, 3);
    ExpectPixels(Draw(m, 10, 3), 10, 3, red, segment(9, 4), "two changes after reset");
}

TEST_F(VideoDrawPixels, LineToPathJoinsPositionsAcrossFramesUntilReset) {
    TuVideoJobModule* m = Make(DrawLineToPath);
    const uint32_t white = PixelOpaqueWhite;
    // No callback is needed here: the module takes its position from the arrays when the frame is
    // processed.
    auto at = [&](float AX) {
        SetArray(m, "X1", {AX});
        SetArray(m, "Y1", {0.4f}); // row 1
        return Draw(m, 10, 3);
    };
    auto segment = [](int32_t from, int32_t to) {
        return [=](int32_t x, int32_t y) {
            return y == 1 && x >= std::min(from, to) && x <= std::max(from, to);
        };
    };
    ExpectPixels(
        at(0.2f), 10, 3, white, [](int32_t, int32_t) { return false; }, "first point");
    ExpectPixels(at(0.5f), 10, 3, white, segment(2, 5), "second point");
    // Just the newest segment is expected, because the drawing goes onto a fresh grey frame:
    // columns 2 to 4 of the previous segment are grey again.
    ExpectPixels(at(0.8f), 10, 3, white, segment(5, 8), "third point");
    m->CallBack(nullptr, 0, idResetButton, 0);
    ExpectPixels(
        at(0.1f), 10, 3, white, [](int32_t, int32_t) { return false; }, "after reset");
    ExpectPixels(at(0.3f), 10, 3, white, segment(1, 3), "after reset, second point");
    // Several points in one frame make a polyline.
    m->CallBack(nullptr, 0, idResetButton, 0);
    // The reset just before keeps the last point, column 3 of row 1, from being joined to the
    // first point of this list.
    SetArray(m, "X1", {0.0f, 0.0f, 0.5f});
    SetArray(m, "Y1", {0.0f, 0.4f, 0.4f}); // (0, 0), (0, 1), (5, 1)
    ExpectPixels(
        Draw(m, 10, 3), 10, 3, white,
        [](int32_t x, int32_t y) { return (x == 0 && y <= 1) || (y == 1 && x <= 5); }, "polyline");
}

} // namespace
} // namespace tarvo::testing
