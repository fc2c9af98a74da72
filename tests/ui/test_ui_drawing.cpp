// Gradients with several stops, quadratic curves, text broken into lines
// with the bytes of each, the scale and directions of a node on its window,
// and pictures made ready for the windows on another thread.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/uUiShown.h"

namespace tarvo {
namespace {
using namespace uitest;

TEST(UiDrawing, LinearGradientsWithStops) {
    EnsureApp();
    TUiBitmap b(101, 40);
    TCanvas& c = b.Canvas();
    ASSERT_TRUE(c.BeginScene());
    c.Clear(claWhite);
    // Along the bar, as level meters fill: red up to 0.5, then to lime, then blue.
    c.Fill.Kind = TBrushKind::Gradient;
    c.Fill.Gradient.StartPosition = {0, 0.5f};
    c.Fill.Gradient.StopPosition = {1, 0.5f};
    c.Fill.Gradient.Points = {{claBlue, 1}, {claRed, 0}, {claRed, 0.5f}, {claLime, 0.75f}};
    c.FillRect({0, 0, 101, 20}, 0, 0, AllCorners, 1);
    // The default line runs from top to bottom; a lone stop fills with its colour.
    c.Fill.Gradient = TGradient{};
    c.Fill.Gradient.Points = {{claBlack, 0}, {claWhite, 1}};
    c.FillRect({0, 20, 50, 40}, 0, 0, AllCorners, 1);
    c.Fill.Gradient.Points = {{claLime, 0.3f}};
    c.FillRect({50, 20, 101, 40}, 0, 0, AllCorners, 1);
    c.EndScene();
    EXPECT_TRUE(Near(b.Pixel(2, 10), {255, 0, 0, 255}, 6));
    EXPECT_TRUE(Near(b.Pixel(48, 10), {255, 0, 0, 255}, 6)); // the stops are sorted by offset
    EXPECT_TRUE(Near(b.Pixel(75, 10), {0, 255, 0, 255}, 8));
    EXPECT_TRUE(Near(b.Pixel(62, 10), {128, 128, 0, 255}, 12));
    EXPECT_TRUE(Near(b.Pixel(100, 10), {0, 0, 255, 255}, 12));
    EXPECT_LT(RedOf(b.Pixel(10, 21)), 30);
    EXPECT_GT(RedOf(b.Pixel(10, 38)), 225);
    EXPECT_TRUE(Near(b.Pixel(80, 30), {0, 255, 0, 255}));

    // A rectangle node takes a gradient fill, positioned on its own bounds.
    auto form = NewForm(200, 100);
    auto* r = AddRect(form->Root(), 50, 10, 100, 50, 0);
    r->Fill.Kind = TBrushKind::Gradient;
    r->Fill.Gradient.StartPosition = {0, 0};
    r->Fill.Gradient.StopPosition = {1, 0};
    r->Fill.Gradient.Points = {{claRed, 0}, {claBlue, 1}};
    TUiBitmap shot;
    form->PaintTo(shot);
    EXPECT_TRUE(Near(shot.Pixel(51, 30), {255, 0, 0, 255}, 8));
    EXPECT_TRUE(Near(shot.Pixel(148, 30), {0, 0, 255, 255}, 8));
    EXPECT_TRUE(Near(shot.Pixel(20, 30), {255, 255, 255, 255}));
}

TEST(UiDrawing, QuadraticCurves) {
    EnsureApp();
    TUiBitmap b(101, 101);
    TCanvas& c = b.Canvas();
    ASSERT_TRUE(c.BeginScene());
    c.Clear(claWhite);
    // From (0,100) bent towards (50,-100) to (100,100): the top lies at (50,0),
    // and above x = 10 the curve passes y = 64.
    TPathData p;
    p.MoveTo({0, 100});
    p.QuadCurveTo({50, -100}, {100, 100});
    p.ClosePath();
    c.Fill.Color = claBlack;
    c.FillPath(p, 1);
    c.EndScene();
    auto dark = [&](int X, int Y) { return RedOf(b.Pixel(X, Y)) < 128; };
    EXPECT_TRUE(dark(50, 3));
    EXPECT_TRUE(dark(10, 70));
    EXPECT_FALSE(dark(10, 58));
    EXPECT_FALSE(dark(30, 10)); // the curve passes y = 16 there
    EXPECT_TRUE(dark(30, 22));
}

TEST(UiDrawing, WrappedLinesWithTheirBytes) {
    EnsureApp();
    TUiBitmap b(10, 10);
    TCanvas& c = b.Canvas();
    c.Font.Family = "DejaVu Sans";
    c.Font.Size = 12;
    auto text = [](const std::string& T, const TTextLineMetric& L) { return T.substr(L.Start, L.Length); };
    auto covers = [](const std::string& T, const std::vector<TTextLineMetric>& Lines) {
        int32_t at = 0;
        for (auto& l : Lines) {
            if (l.Start != at || l.Length < 0) return false;
            at += l.Length;
        }
        return at == int32_t(T.size());
    };
    struct Case {
        std::string Text;
        float Width;
        std::vector<std::string> Lines;
    };
    const std::string words = "alpha beta gamma delta epsilon";
    const float wordsWidth = c.TextWidth(words);
    const Case cases[] = {
        {words, 0, {words}},
        {words, wordsWidth + 5, {words}},
        {words, c.TextWidth("alpha beta gamma") + 1, {"alpha beta gamma ", "delta epsilon"}},
        {"one\ntwo three", 0, {"one\n", "two three"}},
        // Accented letters are two bytes each: the ranges keep whole characters.
        {"été à noël", c.TextWidth("été à") + 1, {"été à ", "noël"}},
        // A word wider than the line is broken where it must be.
        {std::string(25, 'm'),
         c.TextWidth(std::string(10, 'm')) + 0.5f,
         {std::string(10, 'm'), std::string(10, 'm'), std::string(5, 'm')}},
    };
    for (const auto& k : cases) {
        auto lines = c.MeasureLines(k.Text, k.Width);
        std::vector<std::string> got;
        for (auto& l : lines)
            got.push_back(text(k.Text, l));
        EXPECT_EQ(got, k.Lines) << k.Text << " in " << k.Width;
        EXPECT_TRUE(covers(k.Text, lines)) << k.Text;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (k.Width > 0) {
                EXPECT_LE(lines[i].Rect.Width(), k.Width + 0.5f) << got[i];
            }
            if (i > 0) {
                EXPECT_NEAR(lines[i].Rect.Top, lines[i - 1].Rect.Bottom, 0.01f);
            }
        }
    }
    // Measuring lines and drawing wrapped text break alike.
    TSizeF box = c.MeasureText(words, c.TextWidth("alpha beta gamma") + 1);
    auto lines = c.MeasureLines(words, c.TextWidth("alpha beta gamma") + 1);
    EXPECT_NEAR(box.Height, lines.back().Rect.Bottom, 1);
}

TEST(UiDrawing, AbsoluteScaleAndVectors) {
    auto form = NewForm(300, 300);
    auto* outer = AddRect(form->Root(), 10, 10, 100, 100, claRed);
    outer->SetScale({2, 2});
    auto* inner = AddRect(outer, 5, 5, 20, 20, claBlue);
    inner->SetScale({0.5f, 3});
    EXPECT_NEAR(inner->AbsoluteScale().X, 1, 1e-5);
    EXPECT_NEAR(inner->AbsoluteScale().Y, 6, 1e-5);
    // Vectors ignore where the node lies; points do not.
    TPointF v = inner->LocalToAbsoluteVector({10, 1});
    EXPECT_NEAR(v.X, 10, 1e-4);
    EXPECT_NEAR(v.Y, 6, 1e-4);
    TPointF back = inner->AbsoluteToLocalVector(v);
    EXPECT_NEAR(back.X, 10, 1e-4);
    EXPECT_NEAR(back.Y, 1, 1e-4);
    // Rotation turns vectors but leaves the scale alone.
    outer->SetRotationAngle(90);
    EXPECT_NEAR(inner->AbsoluteScale().X, 1, 1e-5);
    EXPECT_NEAR(inner->AbsoluteScale().Y, 6, 1e-5);
    v = outer->LocalToAbsoluteVector({10, 0});
    EXPECT_NEAR(v.X, 0, 1e-4);
    EXPECT_NEAR(v.Y, 20, 1e-4);
    TPointF a = outer->LocalToAbsolute({10, 0}), o = outer->LocalToAbsolute({0, 0});
    EXPECT_NEAR(a.X - o.X, v.X, 1e-4);
    EXPECT_NEAR(a.Y - o.Y, v.Y, 1e-4);
}

// A picture with see-through parts, scaled over a background on a worker,
// shows as the same picture drawn scaled over that background on the spot;
// into a rectangle of another size it is scaled again.
TEST(UiDrawing, ReadyPictureShowsAsThePictureDrawnOverItsBackground) {
    EnsureApp();
    TUiBitmap source(40, 20);
    source.Clear(0x00000000);
    // Opaque red on the left, half see-through blue at the top right, nothing below it.
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 40; ++x)
            if (x < 20) source.SetPixel(x, y, 0xFFFF0000);
            else if (y < 10) source.SetPixel(x, y, 0x800000FF);
    constexpr TAlphaColor back = 0xFF202020;
    std::unique_ptr<TUiReadyPicture> ready;
    std::thread([&] { ready = std::make_unique<TUiReadyPicture>(source, 120, 60, back); }).join();
    ASSERT_EQ(ready->Width(), 120);
    ASSERT_EQ(ready->Height(), 60);

    TUiBitmap direct(120, 60), shown(120, 60), other(60, 30);
    ASSERT_TRUE(direct.Canvas().BeginScene());
    direct.Canvas().Clear(back);
    direct.Canvas().DrawBitmap(source, source.BoundsF(), direct.BoundsF(), 1);
    direct.Canvas().EndScene();
    ASSERT_TRUE(shown.Canvas().BeginScene());
    shown.Canvas().Clear(claWhite); // covered: the picture is opaque
    shown.Canvas().DrawReadyPicture(*ready, shown.BoundsF(), 1);
    shown.Canvas().EndScene();
    const std::vector<std::pair<int32_t, int32_t>> places = {{5, 5}, {30, 40}, {80, 10}, {110, 50}, {60, 29}};
    for (const auto& [x, y] : places)
        EXPECT_TRUE(Near(shown.Pixel(x, y), At(direct, x, y), 3)) << x << "," << y;
    EXPECT_TRUE(Near(shown.Pixel(100, 50), {0x20, 0x20, 0x20, 255}, 2)); // the background where nothing is
    EXPECT_GT(BlueOf(shown.Pixel(100, 10)), 120);

    ASSERT_TRUE(other.Canvas().BeginScene());
    other.Canvas().DrawReadyPicture(*ready, other.BoundsF(), 1);
    other.Canvas().EndScene();
    EXPECT_TRUE(Near(other.Pixel(10, 15), At(shown, 20, 30), 3));
    EXPECT_TRUE(Near(other.Pixel(50, 25), {0x20, 0x20, 0x20, 255}, 2));
    // At the picture's own size it shows as the picture drawn there unscaled.
    std::unique_ptr<TUiReadyPicture> own;
    std::thread([&] { own = std::make_unique<TUiReadyPicture>(source, 40, 20, back); }).join();
    TUiBitmap ownDirect(40, 20), ownShown(40, 20);
    ASSERT_TRUE(ownDirect.Canvas().BeginScene());
    ownDirect.Canvas().Clear(back);
    ownDirect.Canvas().DrawBitmap(source, source.BoundsF(), ownDirect.BoundsF(), 1);
    ownDirect.Canvas().EndScene();
    ASSERT_TRUE(ownShown.Canvas().BeginScene());
    ownShown.Canvas().DrawReadyPicture(*own, ownShown.BoundsF(), 1);
    ownShown.Canvas().EndScene();
    for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{5, 5}, {30, 5}, {30, 15}, {19, 9}})
        EXPECT_TRUE(Near(ownShown.Pixel(x, y), At(ownDirect, x, y), 2)) << x << "," << y;
    // An empty source makes an empty picture, which draws nothing.
    TUiBitmap none;
    TUiReadyPicture empty(none, 10, 10, back);
    EXPECT_TRUE(empty.IsEmpty());
}

// Text drawn by a worker over a part of a ready picture, then painted as it is,
// shows on the window exactly as the same text painted there over the picture:
// a window can leave its costliest texts to a worker without looking otherwise.
TEST(UiDrawing, TextDrawnOverAReadyPictureOnAWorkerShowsAsTheWindowDrawsIt) {
    EnsureApp();
    TUiBitmap source(60, 30);
    source.Clear(0xFF304050);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 30; ++x)
            source.SetPixel(x, y, 0xFF905020);
    TUiReadyPicture ready(source, 240, 80, 0xFF202020);
    const TFont font{"", 15, fsBold};
    const TRectF line{6, 34, 230, 54};
    auto text = [&](TCanvas& C, float Dy) {
        C.Font = font;
        C.Fill.Color = 0xFFE0E0E0;
        C.FillText({line.Left, line.Top + Dy, line.Right, line.Bottom + Dy}, "Loading 42 files", false, 1, 0,
                   TTextAlign::Leading);
    };
    // The band from row 30 down, its text drawn on a worker.
    std::unique_ptr<TUiReadyPicture> band;
    std::thread([&] {
        band = std::make_unique<TUiReadyPicture>(ready, 0, 30, 240, 50);
        band->Draw([&](TCanvas& C) { text(C, -30); });
    }).join();
    ASSERT_EQ(band->Height(), 50);

    struct TPainted : TControl {
        std::function<void(TCanvas&)> Proc;
        void Paint(TCanvas& C) override { Proc(C); }
    };
    auto shown = [&](std::function<void(TCanvas&)> Proc) {
        auto form = NewForm(240, 80);
        auto* node = new TPainted;
        node->Proc = std::move(Proc);
        node->SetBounds(0, 0, 240, 80);
        node->SetParent(form->Root());
        form->Show();
        auto shot = std::make_unique<TUiBitmap>();
        EXPECT_TRUE(PumpUntil([&] {
            form->RepaintNow();
            ProcessMessages();
            return GrabShownPixels(*form, *shot) && shot->Width() == 240;
        }));
        return shot;
    };
    const auto direct = shown([&](TCanvas& C) {
        C.DrawReadyPicture(ready, {0, 0, 240, 80}, 1);
        text(C, 0);
    });
    const auto fromWorker = shown([&](TCanvas& C) {
        C.DrawReadyPicture(ready, {0, 0, 240, 80}, 1);
        C.DrawReadyPicture(*band, {0, 30, 240, 80}, 1);
    });
    const auto plain = shown([&](TCanvas& C) { C.DrawReadyPicture(ready, {0, 0, 240, 80}, 1); });
    int differing = 0, inked = 0;
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 240; ++x) {
            differing += direct->Pixel(x, y) != fromWorker->Pixel(x, y);
            inked += direct->Pixel(x, y) != plain->Pixel(x, y);
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inked, 100);
    // A picture of the background alone.
    TUiReadyPicture grey(10, 10, 0xFF1E1E1E);
    TUiBitmap b(10, 10);
    ASSERT_TRUE(b.Canvas().BeginScene());
    b.Canvas().DrawReadyPicture(grey, b.BoundsF(), 1);
    b.Canvas().EndScene();
    EXPECT_EQ(b.Pixel(5, 5), 0xFF1E1E1Eu);
}

} // namespace
} // namespace tarvo
