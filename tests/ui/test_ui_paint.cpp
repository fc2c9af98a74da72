// The node tree painted into an image: fills, corners, strokes, text,
// opacity, rotation, clipping, alignment and blur, checked pixel by pixel.
#include <gtest/gtest.h>

#include <filesystem>

#include "UiTestSupport.h"

namespace tarvo {
namespace {
using namespace uitest;

// The tests place controls under Form->Root(), render the whole form into Shot through Paint() and
// compare single pixels with expected colours. The form is 300 by 200 and is made anew for each
// test. Shot is the one bitmap shared by all paints of a test, so a change to the tree shows in it
// only after the next paint.
class UiPaint : public ::testing::Test {
  protected:
    void SetUp() override { Form = NewForm(300, 200); }
    // The reference is to the member, not a copy: after a second call, a reference kept from the
    // first one shows the new picture.
    TUiBitmap& Paint() {
        Form->PaintTo(Shot);
        return Shot;
    }
    std::unique_ptr<TForm> Form;
    TUiBitmap Shot;
};

TEST_F(UiPaint, FillsAndStraightAlphaBytes) {
    // The rectangle covers x 10 to 59 and y 10 to 39, so the later probe at x 61 falls just past
    // its right edge.
    AddRect(Form->Root(), 10, 10, 50, 30, 0xFFFF0000);
    auto& b = Paint();
    ASSERT_EQ(b.Width(), 300);
    ASSERT_EQ(b.Height(), 200);
    EXPECT_TRUE(Near(b.Pixel(30, 25), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(b.Pixel(5, 5), {255, 255, 255, 255}));
    EXPECT_TRUE(Near(b.Pixel(61, 25), {255, 255, 255, 255}));
    // Mapped memory holds B, G, R, A.
    TBitmapData d;
    ASSERT_TRUE(b.Map(TMapAccess::Read, d));
    EXPECT_EQ(d.Pitch, 300 * 4);
    // Row 25 starts at 25 * 1200 = 30000 bytes and column 30 lies 120 bytes further, so p
    // addresses the pixel read above as (30, 25).
    const uint8_t* p = d.Data + 25 * d.Pitch + 30 * 4;
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[3], 255);
    b.Unmap(d);
}

TEST_F(UiPaint, RoundedCornersOnlyWhereAsked) {
    auto* all = AddRect(Form->Root(), 10, 10, 60, 60, 0xFF0000FF);
    // With radius 15 the top left arc is centred on (25, 25). The middle of pixel (11, 11) is
    // about 19 away from it, so the pixel keeps the background, while (40, 11) lies on the
    // straight part between the arcs.
    all->XRadius = all->YRadius = 15;
    auto* one = AddRect(Form->Root(), 100, 10, 60, 60, 0xFF0000FF);
    one->XRadius = one->YRadius = 15;
    // The radii stay set for the whole node; this mask alone decides which corners use them.
    one->Corners = crnTopLeft;
    auto& b = Paint();
    EXPECT_TRUE(Near(b.Pixel(11, 11), {255, 255, 255, 255})); // cut corner
    EXPECT_TRUE(Near(b.Pixel(68, 68), {255, 255, 255, 255}));
    EXPECT_TRUE(Near(b.Pixel(40, 40), {0, 0, 255, 255}));      // body
    EXPECT_TRUE(Near(b.Pixel(40, 11), {0, 0, 255, 255}));      // straight edge
    EXPECT_TRUE(Near(b.Pixel(101, 11), {255, 255, 255, 255})); // the rounded corner
    EXPECT_TRUE(Near(b.Pixel(158, 11), {0, 0, 255, 255}));     // square corners stay
    EXPECT_TRUE(Near(b.Pixel(158, 68), {0, 0, 255, 255}));
}

TEST_F(UiPaint, StrokeLiesInsideTheNode) {
    auto* r = AddRect(Form->Root(), 20, 20, 80, 60, claWhite);
    // Replaces the white passed to AddRect, which could not be told from the white background at
    // the probes.
    r->Fill.Color = 0xFFFFFF00;
    r->Stroke.Kind = TBrushKind::Solid;
    r->Stroke.Color = 0xFF00FF00;
    // The node spans x 20 to 100, so the band covers 20 to 26 and 94 to 100. A stroke centred on
    // the edge would cover 17 to 23 and colour the probe at x 18.
    r->Stroke.Thickness = 6;
    auto& b = Paint();
    EXPECT_TRUE(Near(b.Pixel(22, 50), {0, 255, 0, 255})); // inside the 6-pixel band
    EXPECT_TRUE(Near(b.Pixel(97, 50), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(b.Pixel(60, 30), {255, 255, 0, 255}));   // fill inside the band
    EXPECT_TRUE(Near(b.Pixel(18, 50), {255, 255, 255, 255})); // nothing outside
}

TEST_F(UiPaint, CanvasStrokesPathsEllipsesAndDashes) {
    // The shapes are drawn in the control's own coordinates. The control sits at (10, 10), so each
    // probe below is the local point plus 10 on both axes.
    class TShapes : public TControl {
      public:
        void Paint(TCanvas& C) override {
            C.Fill.Color = 0xFFFF0000;
            TPathData p;
            p.MoveTo({0, 0});
            p.LineTo({40, 0});
            // The slanted side is the line x + y = 40. Probe (45, 45) is local (35, 35) with sum
            // 70, well beyond it; probe (15, 15) is local (5, 5) with sum 10.
            p.LineTo({0, 40});
            p.ClosePath();
            C.FillPath(p, 1);
            C.Fill.Color = 0xFF0000FF;
            C.FillEllipse({60, 0, 100, 40}, 1);
            C.Stroke.Color = claBlack;
            C.Stroke.Thickness = 4;
            C.Stroke.Dash = TStrokeDash::Dash;
            // Four pixels thick around local y 60, the line covers form rows 68 to 71, so scanning
            // row 70 stays within it.
            C.DrawLine({0, 60}, {120, 60}, 1);
        }
    };
    auto* s = new TShapes();
    s->SetBounds(10, 10, 130, 80);
    s->SetParent(Form->Root());
    auto& b = Paint();
    EXPECT_TRUE(Near(b.Pixel(15, 15), {255, 0, 0, 255}));     // inside the triangle
    EXPECT_TRUE(Near(b.Pixel(45, 45), {255, 255, 255, 255})); // beyond its hypotenuse
    EXPECT_TRUE(Near(b.Pixel(90, 30), {0, 0, 255, 255}));     // ellipse centre
    EXPECT_TRUE(Near(b.Pixel(71, 11), {255, 255, 255, 255})); // outside the ellipse, inside its box
    // The scan takes 116 pixels, all between the ends of the line. Asking for more than 20 of each
    // kind proves both dashes and gaps without fixing their lengths.
    int dark = 0, light = 0;
    for (int x = 12; x < 128; ++x)
        (RedOf(b.Pixel(x, 70)) < 60 ? dark : light)++;
    EXPECT_GT(dark, 20);  // dashes ...
    EXPECT_GT(light, 20); // ... with gaps
}

// Bounding box of the pixels darker than the background in R.
TRectF DarkBox(const TUiBitmap& B, const TRectF& R) {
    // The box starts inside out so that the first dark pixel sets all four sides. If none is found
    // it stays that way, and its width and height come out negative.
    TRectF box{1e9, 1e9, -1e9, -1e9};
    for (int y = int(R.Top); y < int(R.Bottom); ++y)
        for (int x = int(R.Left); x < int(R.Right); ++x)
            if (RedOf(B.Pixel(x, y)) < 128) {
                box.Left = std::min(box.Left, float(x)), box.Top = std::min(box.Top, float(y));
                // Right and bottom are exclusive: a single dark pixel at x 20 gives Left 20 and
                // Right 21, hence width 1.
                box.Right = std::max(box.Right, float(x + 1)),
                box.Bottom = std::max(box.Bottom, float(y + 1));
            }
    return box;
}

TEST_F(UiPaint, TextPlacementFollowsAlignment) {
    class TLabel : public TControl {
      public:
        TTextAlign H = TTextAlign::Leading;
        bool Wrap = false;
        std::string Text;
        void Paint(TCanvas& C) override {
            C.Font.Family = "DejaVu Sans";
            C.Font.Size = 16;
            C.Fill.Color = claBlack;
            // Vertical alignment is fixed to the centre, so a label 30 high at y 0 should have its
            // text centred near y 15.
            C.FillText(LocalRect(), Text, Wrap, 1, 0, H, TTextAlign::Center);
        }
    };
    // Every label spans x 20 to 280. The three short ones sit in separate rows 30 high, which lets
    // DarkBox measure each without catching its neighbour.
    auto add = [&](float Y, TTextAlign H, const std::string& T, bool Wrap = false, float Hgt = 30) {
        auto* l = new TLabel();
        l->SetBounds(20, Y, 260, Hgt);
        l->H = H, l->Text = T, l->Wrap = Wrap;
        l->SetParent(Form->Root());
        return l;
    };
    add(0, TTextAlign::Leading, "Hello");
    add(30, TTextAlign::Center, "Hello");
    add(60, TTextAlign::Trailing, "Hello");
    add(95, TTextAlign::Leading, "one two three four five six seven eight nine ten", true, 100);
    auto& b = Paint();
    TRectF left = DarkBox(b, {0, 0, 300, 30}), mid = DarkBox(b, {0, 30, 300, 60}),
           right = DarkBox(b, {0, 60, 300, 90});
    EXPECT_GE(left.Left, 20);
    EXPECT_LE(left.Left, 23);
    // The middle of the label is 20 + 260 / 2 = 150.
    EXPECT_NEAR((mid.Left + mid.Right) / 2, 150, 3);
    EXPECT_LE(right.Right, 280);
    EXPECT_GE(right.Right, 276);
    // Same text, same width wherever it is aligned.
    EXPECT_NEAR(left.Width(), mid.Width(), 2);
    EXPECT_NEAR((left.Top + left.Bottom) / 2, 15, 3);
    // Wrapped text takes several lines and stays inside its width.
    TRectF wrap = DarkBox(b, {0, 95, 300, 195});
    // A single line at size 16 would leave a dark box lower than this, so passing means that the
    // text was broken.
    EXPECT_GT(wrap.Height(), 25);
    EXPECT_LE(wrap.Right, 280);

    // Measuring uses the font set on the canvas, so it is given the same family and size as the
    // labels. The wider tolerance below allows for space beside the letters, which counts in a
    // text width but leaves no dark pixels.
    TCanvas& c = Shot.Canvas();
    c.Font.Family = "DejaVu Sans";
    c.Font.Size = 16;
    float w = c.TextWidth("Hello");
    EXPECT_NEAR(w, left.Width(), 4);
    EXPECT_GT(c.TextHeight("Hello"), 14);
    TTextLayout layout;
    layout.SetFont(c.Font);
    layout.SetText("Hello");
    EXPECT_NEAR(layout.Width(), w, 1);
}

TEST_F(UiPaint, OpacityMultipliesDownTheTree) {
    auto* parent = AddRect(Form->Root(), 10, 10, 100, 100, 0xFF0000FF);
    // With no fill of its own, the parent contributes only its opacity; otherwise its blue would
    // mix into the child's pixels.
    parent->Fill.Kind = TBrushKind::None;
    parent->SetOpacity(0.5f);
    auto* child = AddRect(parent, 10, 10, 40, 40, 0xFFFF0000);
    auto* solo = AddRect(Form->Root(), 150, 10, 40, 40, 0xFFFF0000);
    solo->SetOpacity(0.25f);
    EXPECT_FLOAT_EQ(child->AbsoluteOpacity(), 0.5f);
    auto& b = Paint();
    // Red at 0.5 over white leaves green and blue at 255 * 0.5 = 127.5, about 128. The second
    // node, at 0.25, leaves 255 * 0.75 = 191.
    EXPECT_TRUE(Near(b.Pixel(40, 40), {255, 128, 128, 255}, 4));
    EXPECT_TRUE(Near(b.Pixel(170, 30), {255, 191, 191, 255}, 4));
    parent->SetOpacity(0);
    Paint();
    EXPECT_TRUE(Near(Shot.Pixel(40, 40), {255, 255, 255, 255}));
}

TEST_F(UiPaint, RotationAboutTheCentreAndScale) {
    auto* bar = AddRect(Form->Root(), 100, 95, 80, 10, claBlack); // centre (140, 100)
    // The 80 by 10 bar turns about its centre into a 10 by 80 one, covering x 135 to 145 and y 60
    // to 140. The probe (170, 100) was inside the bar before the turn.
    bar->SetRotationAngle(90);
    auto& b = Paint();
    EXPECT_TRUE(Near(b.Pixel(140, 130), {0, 0, 0, 255}));
    EXPECT_TRUE(Near(b.Pixel(140, 70), {0, 0, 0, 255}));
    EXPECT_TRUE(Near(b.Pixel(170, 100), {255, 255, 255, 255}));
    TRectF abs = bar->AbsoluteRect();
    EXPECT_NEAR(abs.Left, 135, 0.01);
    EXPECT_NEAR(abs.Top, 60, 0.01);
    // This point is 30 below the centre. Undoing the quarter turn puts it 30 to the right along
    // the bar: from the local centre (40, 5) to (70, 5). A turn the other way would give x 10.
    TPointF p = bar->AbsoluteToLocal({140, 130});
    EXPECT_NEAR(p.X, 70, 0.01);
    EXPECT_NEAR(p.Y, 5, 0.01);

    // The angle is reset first so that the probes below depend on the scale alone.
    bar->SetRotationAngle(0);
    bar->SetScale({2, 2});
    Paint();
    // Scaled from its position: 160 × 20 from (100, 95).
    EXPECT_TRUE(Near(Shot.Pixel(250, 112), {0, 0, 0, 255}));
    // Scaling about the centre would cover x 60 to 220 and blacken this pixel, so it tells the two
    // anchors apart.
    EXPECT_TRUE(Near(Shot.Pixel(95, 100), {255, 255, 255, 255}));
    EXPECT_TRUE(Near(Shot.Pixel(140, 118), {255, 255, 255, 255}));
}

TEST_F(UiPaint, ClippingHidesWhatLiesOutsideTheParent) {
    auto* clip = AddRect(Form->Root(), 10, 10, 50, 50, 0xFF808080);
    clip->SetClipChildren(true);
    // The child covers 40 to 90 on both axes while its parent ends at 60. Pixel (50, 50) is in
    // both, (70, 70) in the child alone.
    AddRect(clip, 30, 30, 50, 50, 0xFFFF0000);
    auto* open = AddRect(Form->Root(), 150, 10, 50, 50, 0xFF808080);
    AddRect(open, 30, 30, 50, 50, 0xFFFF0000);
    auto& b = Paint();
    EXPECT_TRUE(Near(b.Pixel(50, 50), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(b.Pixel(70, 70), {255, 255, 255, 255})); // clipped away
    EXPECT_TRUE(Near(b.Pixel(210, 70), {255, 0, 0, 255}));    // not clipped
    // The clipped part is not hit either.
    EXPECT_EQ(Form->Root()->ObjectAtPoint({70, 70}), nullptr);
}

TEST_F(UiPaint, VisibilityOrderAndAlignment) {
    auto* back = AddRect(Form->Root(), 10, 10, 50, 50, 0xFFFF0000);
    // The two squares overlap from 30 to 60, and pixel (40, 40) in that overlap shows which one
    // was painted last. A higher Index() paints later.
    auto* front = AddRect(Form->Root(), 30, 30, 50, 50, 0xFF0000FF);
    EXPECT_TRUE(Near(Paint().Pixel(40, 40), {0, 0, 255, 255}));
    back->BringToFront();
    EXPECT_EQ(back->Index(), 1);
    EXPECT_TRUE(Near(Paint().Pixel(40, 40), {255, 0, 0, 255}));
    back->SetVisible(false);
    EXPECT_TRUE(Near(Paint().Pixel(40, 40), {0, 0, 255, 255}));
    front->SendToBack();
    EXPECT_EQ(front->Index(), 0);

    auto* host = AddRect(Form->Root(), 100, 100, 100, 80, 0xFF00FF00);
    // Padding leaves 90 by 70 of the host's 100 by 80. The top child keeps its height of 20 and
    // takes the full width of 90; the client child gets the rest, starting at y 25 with height 50.
    host->SetPadding({5, 5, 5, 5});
    auto* top = AddRect(host, 0, 0, 10, 20, claBlack);
    top->SetAlign(TAlignLayout::Top);
    auto* fill = AddRect(host, 0, 0, 10, 10, 0xFFFF0000);
    fill->SetAlign(TAlignLayout::Client);
    EXPECT_EQ(top->Position(), TPointF(5, 5));
    EXPECT_FLOAT_EQ(top->Width(), 90);
    EXPECT_EQ(fill->Position(), TPointF(5, 25));
    EXPECT_FLOAT_EQ(fill->Width(), 90);
    EXPECT_FLOAT_EQ(fill->Height(), 50);
    // Between BeginUpdate() and EndUpdate() the children keep their old sizes. Afterwards the
    // client child measures 200 - 10 = 190 by 100 - 10 - 20 = 70.
    host->BeginUpdate();
    host->SetSize(200, 100);
    EXPECT_FLOAT_EQ(fill->Width(), 90); // realigned once updating ends
    host->EndUpdate();
    EXPECT_FLOAT_EQ(fill->Width(), 190);
    EXPECT_FLOAT_EQ(fill->Height(), 70);
}

TEST_F(UiPaint, BlurSoftensEdges) {
    auto* r = AddRect(Form->Root(), 100, 50, 60, 60, claBlack);
    auto sharp = [&] { return RedOf(Paint().Pixel(98, 80)); };
    // Pure white two pixels left of the edge at x 100 shows that nothing spills without blur, so
    // darkening seen later comes from the blur.
    EXPECT_EQ(sharp(), 255);
    r->SetBlurSoftness(3);
    // This call repaints with the blur; the reads from Shot that follow use the same picture.
    int outside = RedOf(Paint().Pixel(97, 80));
    int inside = RedOf(Shot.Pixel(102, 80));

    EXPECT_LT(outside, 250); // spills past the edge
    EXPECT_GT(inside, 5);    // and lightens inside it
    // The centre is 30 pixels from every side, beyond the reach of a small blur, and must stay
    // nearly black.
    EXPECT_LT(RedOf(Shot.Pixel(130, 80)), 20);
}

TEST_F(UiPaint, ScreenshotOfASubtreeAndBitmapDrawing) {
    auto* panel = AddRect(Form->Root(), 50, 50, 40, 20, 0xFF00FF00);
    AddRect(panel, 20, 0, 20, 20, 0xFFFF0000);
    // The picture has the panel's size and starts at its corner, so form point (50, 50) becomes
    // (0, 0) and the red child fills x 20 to 39.
    auto shot = panel->MakeScreenshot();
    ASSERT_EQ(shot->Width(), 40);
    ASSERT_EQ(shot->Height(), 20);
    EXPECT_TRUE(Near(shot->Pixel(5, 10), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(shot->Pixel(35, 10), {255, 0, 0, 255}));
    // Drawn stretched into another canvas, fast and smooth.
    TUiBitmap target(80, 40);
    ASSERT_TRUE(target.Canvas().BeginScene());
    target.Canvas().Clear(0);
    // The source is only the red right half, 20 by 20, stretched four times across and twice down.
    // Green at the middle would mean that the source rectangle was ignored.
    target.Canvas().DrawBitmap(*shot, {20, 0, 40, 20}, {0, 0, 80, 40}, 1, true);
    target.Canvas().EndScene();
    EXPECT_TRUE(Near(target.Pixel(40, 20), {255, 0, 0, 255}));
    // Painting a subtree into part of a canvas.
    ASSERT_TRUE(target.Canvas().BeginScene());
    target.Canvas().Clear(0);
    // The 40 by 20 panel is halved to fit, putting green at x 0 to 9 and red at 10 to 19. Pixel
    // (30, 5) lies outside the destination and keeps the zero alpha from Clear(0).
    panel->PaintTo(target.Canvas(), {0, 0, 20, 10});
    target.Canvas().EndScene();
    EXPECT_TRUE(Near(target.Pixel(2, 5), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(target.Pixel(18, 5), {255, 0, 0, 255}));
    EXPECT_EQ(AlphaOf(target.Pixel(30, 5)), 0);
}

TEST(UiBitmap, StraightAlphaAndFiles) {
    EnsureApp();
    TUiBitmap b(4, 2);
    b.Clear(0x80FF0000); // half transparent red
    TBitmapData d;
    ASSERT_TRUE(b.Map(TMapAccess::Read, d));
    TBitmapData again;
    EXPECT_FALSE(b.Map(TMapAccess::Read, again)) << "mapped twice";
    EXPECT_TRUE(b.IsMapped());
    // Straight alpha: colour bytes are not scaled by alpha.
    EXPECT_EQ(d.Data[0], 0);
    // Colour scaled by alpha would be stored here as 0x80.
    EXPECT_EQ(d.Data[2], 255);
    EXPECT_EQ(d.Data[3], 0x80);
    b.Unmap(d);
    EXPECT_FALSE(b.IsMapped());

    std::vector<uint8_t> png;
    ASSERT_TRUE(b.SaveToPngStream(png));
    TUiBitmap back;
    ASSERT_TRUE(back.LoadFromMemory(png.data(), png.size()));
    // PNG is lossless, so the half transparent pixel must return exactly, without a tolerance.
    EXPECT_EQ(back.Pixel(3, 1), 0x80FF0000u);

    std::string dir = ::testing::TempDir();
    // The colour is opaque because JPEG has no alpha, and the tolerance of 6 absorbs lossy
    // compression.
    for (const char* ext : {"png", "bmp", "jpg", "tiff", "webp"}) {
        std::string name = dir + "/uibitmap." + ext;
        TUiBitmap opaque(8, 8);
        opaque.Clear(0xFF2040C0);
        ASSERT_TRUE(opaque.SaveToFile(name)) << ext;
        TUiBitmap loaded;
        ASSERT_TRUE(loaded.LoadFromFile(name)) << ext;
        EXPECT_EQ(loaded.Width(), 8);
        EXPECT_TRUE(Near(loaded.Pixel(4, 4), {0x20, 0x40, 0xC0, 255}, 6)) << ext;
    }
    // A picture whose name says another format than its content still loads.
    const std::string misnamed = dir + "/uibitmap-jpeg.png";
    // Needs the JPEG written by the loop above. Overwriting lets the test run again in a temporary
    // directory that still holds the copy.
    std::filesystem::copy_file(dir + "/uibitmap.jpg", misnamed, std::filesystem::copy_options::overwrite_existing);
    TUiBitmap fromJpeg;
    ASSERT_TRUE(fromJpeg.LoadFromFile(misnamed));
    EXPECT_TRUE(Near(fromJpeg.Pixel(4, 4), {0x20, 0x40, 0xC0, 255}, 6));
    TUiBitmap missing;
    EXPECT_FALSE(missing.LoadFromFile(dir + "/no-such-image.png"));
    EXPECT_TRUE(missing.IsEmpty());

    // The pixel-array form used by the frames' image codec.
    std::vector<uint32_t> px = {0xFF0000FF, 0x80FF0000};
    std::string err;
    ASSERT_TRUE(UiSaveImageFile(dir + "/pair.ico", 2, 1, px.data(), err)) << err;
    ASSERT_TRUE(UiSaveImageFile(dir + "/pair.png", 2, 1, px.data(), err)) << err;
    int32_t w = 0, h = 0;
    std::vector<uint32_t> back2;
    ASSERT_TRUE(UiLoadImageFile(dir + "/pair.png", w, h, back2, err)) << err;
    EXPECT_EQ(w, 2);
    EXPECT_EQ(back2, px);
    ASSERT_TRUE(UiLoadImageFile(dir + "/pair.ico", w, h, back2, err)) << err;
    EXPECT_EQ(back2[0], 0xFF0000FFu);
    EXPECT_FALSE(UiLoadImageFile(dir + "/none.png", w, h, back2, err));
    EXPECT_FALSE(err.empty());
}

} // namespace
} // namespace tarvo
