// The canvas drawing modules (text, ellipses, paths, circles) on frames built
// in memory. Shapes are checked by where they cover the frame and how wide
// they are, text by the regions it lands in: the glyphs are the toolkit's.
#include <chrono>
#include <thread>

#include "platform/ui/uUiApplication.h"
#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

constexpr int32_t DrawText = 650, FillEllipse = 648, Ellipse = 649, FillPath = 651, Path = 652,
                  FillCircle = 874, DrawLineTo = 847;

class VideoDrawBitmap : public VideoUnfadedTest {
  protected:
    void SetUp() override {
        VideoUnfadedTest::SetUp();
        // Fonts need the application object, as in the running program.
        if (!UiApplication::Exists()) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            UiApplication::Initialize();
        }
    }
    // The output of one black frame of W x H.
    TuFrame* Draw(TuVideoJobModule* M, int32_t W, int32_t H) {
        Run(M, {Frame(W, H, Px(0, 0, 0))});
        return Out(M);
    }
    static bool Lit(const TuFrame* F, int32_t x, int32_t y) { return F->GetPixelNoCheck(x, y).R > 127; }
    // Lit pixels in the rectangle [x0, x1) x [y0, y1).
    static int32_t LitIn(const TuFrame* F, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        int32_t n = 0;
        for (int32_t y = std::max(0, y0); y < std::min(y1, F->Height()); ++y)
            for (int32_t x = std::max(0, x0); x < std::min(x1, F->Width()); ++x)
                n += Lit(F, x, y);
        return n;
    }
    // Rows (AColumn >= 0: of that column) or columns (of row ARow) that are lit.
    static int32_t LitAlongColumn(const TuFrame* F, int32_t AColumn) {
        return LitIn(F, AColumn, 0, AColumn + 1, F->Height());
    }
    static int32_t LitAlongRow(const TuFrame* F, int32_t ARow) {
        return LitIn(F, 0, ARow, F->Width(), ARow + 1);
    }
};

TEST_F(VideoDrawBitmap, EllipsesFillAndOutlineTheirRectangles) {
    TuFrame* o = Draw(Make(FillEllipse), 40, 30);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetPixelNoCheck(20, 15).I, PixelOpaqueWhite); // the default: the inscribed ellipse
    EXPECT_TRUE(Lit(o, 20, 1) && Lit(o, 1, 15) && Lit(o, 38, 15));
    EXPECT_EQ(o->GetPixelNoCheck(0, 0).I, PixelOpaqueBlack);
    EXPECT_EQ(o->GetPixelNoCheck(39, 29).I, PixelOpaqueBlack);

    // Two outlines, one from x = 4 and one from x = 20, both to the bottom-right corner.
    TuVideoJobModule* m = Make(Ellipse);
    SetArray(m, "X1", {0.1f, 0.5f});
    SetArray(m, "thickness", {0.1f}); // round(35 * 0.1) = 4 pixels
    o = Draw(m, 40, 30);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(Lit(o, 5, 15));
    EXPECT_TRUE(Lit(o, 21, 15));
    EXPECT_FALSE(Lit(o, 30, 15)); // the inside of the second is not filled
    EXPECT_FALSE(Lit(o, 12, 15));
}

TEST_F(VideoDrawBitmap, StrokesAndCirclesHaveTheirSizesInPixels) {
    TuVideoJobModule* path = Make(Path);
    SetArray(path, "X1", {0.1f, 0.9f});
    SetArray(path, "Y1", {0.5f, 0.5f});
    TuFrame* o = Draw(path, 1920, 1080); // thickness 0.01: round(1500 * 0.01) = 15 pixels
    ASSERT_NE(o, nullptr);
    EXPECT_NEAR(LitAlongColumn(o, 960), 15, 1);

    TuVideoJobModule* circle = Make(FillCircle);
    SetArray(circle, "X1", {0.5f});
    SetArray(circle, "Y1", {0.5f});
    SetValue(circle, "diameter", 0.1f);
    o = Draw(circle, 1920, 1080);
    ASSERT_NE(o, nullptr);
    EXPECT_NEAR(LitAlongRow(o, 540), 192, 2);
    EXPECT_NEAR(LitAlongColumn(o, 960), 192, 2); // round in pixels
}

TEST_F(VideoDrawBitmap, PathsCloseSmoothAndPassWithoutPoints) {
    const std::vector<float> xs{0.2f, 0.8f, 0.8f, 0.2f}, ys{0.2f, 0.2f, 0.8f, 0.8f};
    struct Case {
        int32_t num;
        bool closed, smooth;
        std::vector<float> x, y;
        bool leftEdge, centre, anything;
    } cases[] = {
        {Path, true, false, xs, ys, true, false, true},
        {Path, false, false, xs, ys, false, false, true}, // three segments: no left edge
        {FillPath, false, false, xs, ys, true, true, true},
        {Path, false, true, {0.2f, 0.8f}, {0.5f, 0.5f}, false, false, false}, // n becomes 0
        {Path, true, false, xs, {}, false, false, false},
        {FillCircle, false, false, {0.5f}, {}, false, false, false},
    };
    for (const Case& c : cases) {
        TuVideoJobModule* m = Make(c.num);
        SetArray(m, "X1", c.x);
        SetArray(m, "Y1", c.y);
        if (c.num == Path) {
            SetValue(m, "closed", c.closed ? 1 : 0);
            SetValue(m, "smooth", c.smooth ? 1 : 0);
            SetValue(m, "thickness", 0.05f); // 2 pixels on 40 x 40
        }
        TuFrame* o = Draw(m, 40, 40);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(Lit(o, 8, 20), c.leftEdge) << c.num << " closed " << c.closed;
        EXPECT_EQ(Lit(o, 20, 20), c.centre) << c.num << " closed " << c.closed;
        EXPECT_EQ(LitIn(o, 0, 0, 40, 40) > 0, c.anything)
            << c.num << " closed " << c.closed << " smooth " << c.smooth;
    }
}

TEST_F(VideoDrawBitmap, TextItemsTakeTheirLinesPositionsAndStyles) {
    TuVideoJobModule* m = Make(DrawText);
    Terminal(m, "text")->EVT->SetText("A\nB\nC");
    SetArray(m, "font size", {30, 30, 30}); // n is the shortest of "X", "Y" and "font size"
    SetArray(m, "X", {-0.25f, 0, 0.25f});
    SetArray(m, "Y", {-0.25f, 0, 0.25f});
    TuFrame* o = Draw(m, 200, 200);
    ASSERT_NE(o, nullptr);
    // Each frame-sized box centres its line: at (50, 50), (100, 100), (150, 150).
    for (int32_t c : {50, 100, 150})
        EXPECT_GT(LitIn(o, c - 20, c - 20, c + 20, c + 20), 10) << c;
    EXPECT_EQ(LitIn(o, 130, 30, 170, 70), 0);
    EXPECT_EQ(LitIn(o, 0, 0, 25, 200), 0);
    // One "Y": one item.
    SetArray(m, "Y", {-0.25f});
    o = Draw(m, 200, 200);
    EXPECT_GT(LitIn(o, 30, 30, 70, 70), 10);
    EXPECT_EQ(LitIn(o, 80, 80, 120, 120), 0);

    // "/n" inside a line: two lines of text within the one item.
    auto rowsLit = [&](const std::string& AText) {
        TuVideoJobModule* t = Make(DrawText);
        Terminal(t, "text")->EVT->SetText(AText);
        SetArray(t, "font size", {30});
        TuFrame* f = Draw(t, 200, 200);
        int32_t rows = 0;
        for (int32_t y = 0; y < 200; ++y)
            rows += LitIn(f, 0, y, 200, y + 1) > 0;
        return rows;
    };
    EXPECT_GT(rowsLit("AB/nCD"), rowsLit("ABCD") * 3 / 2);

    // "bold" [1, 0]: the first of two equal items is heavier.
    TuVideoJobModule* b = Make(DrawText);
    Terminal(b, "text")->EVT->SetText("WWWW");
    SetArray(b, "font size", {40, 40});
    SetArray(b, "X", {0, 0});
    SetArray(b, "Y", {-0.25f, 0.25f});
    SetArray(b, "bold", {1, 0});
    o = Draw(b, 300, 200);
    ASSERT_NE(o, nullptr);
    const int32_t top = LitIn(o, 0, 0, 300, 100), bottom = LitIn(o, 0, 100, 300, 200);
    EXPECT_GT(bottom, 50);
    EXPECT_GT(top, bottom * 11 / 10);
}

// The bitmap is the worker's own: destroying a module whose worker is busy
// drawing waits for that job and nothing else.
TEST_F(VideoDrawBitmap, ModulesDestroyedWhileTheirWorkerDrawsDoNotHang) {
    for (int32_t num : {DrawText, FillEllipse, FillCircle, DrawLineTo}) {
        TuVideoJobModule* m = Make(num);
        if (num == DrawText) Terminal(m, "text")->EVT->SetText("busy");
        SetReferences(*m->VideoIn[1]->EVT, {Frame(640, 480, Px(9, 9, 9))});
        for (int i = 0; i < 20; ++i) {
            m->CallBack(m->VideoIn[1], 0xFAB679, VideoInletId, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        Made.erase(std::find(Made.begin(), Made.end(), m));
        delete m;
    }
}

} // namespace
} // namespace tarvo::testing
