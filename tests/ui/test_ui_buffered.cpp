// Buffered painting: a node's picture kept in an image, redrawn only when the
// node changes, chosen by the node's flags and the setup values, and pixel for
// pixel the picture that direct painting gives.
#include <gtest/gtest.h>

#include <functional>

#include "UiTestSupport.h"
#include "core/model/uGlobals.h"

namespace tarvo {
namespace {
using namespace uitest;

// Counts its own paints; a caption shows that text goes through the image too.
class TCounted : public TRectangle {
  public:
    int Paints = 0;
    std::string Caption;
    void Paint(TCanvas& C) override {
        ++Paints;
        TRectangle::Paint(C);
        if (Caption.empty()) return;
        C.Font.Size = 11;
        C.Fill.Color = claBlack;
        C.FillText(LocalRect(), Caption, false, AbsoluteOpacity(), 0, TTextAlign::Center, TTextAlign::Center);
    }
};

class UiBuffered : public ::testing::Test {
  public: // the cases of a table build their nodes with it
    void SetUp() override { Form = NewForm(320, 200); }
    void TearDown() override { Setup(0, 0, 0); }
    static void Setup(int32_t Global, int32_t Quality, int32_t HD) {
        TarvoSettings.GlobalBufferedCanvas = Global;
        TarvoSettings.GraphicQuality = Quality;
        TarvoSettings.EnableHDGraphics = HD;
    }
    TCounted* Add(TControl* Parent, float X, float Y, float W, float H, const std::string& Caption = "") {
        auto* n = new TCounted();
        n->SetBounds(X, Y, W, H);
        n->Fill.Color = 0xFF3060A0;
        n->Stroke.Color = 0xFF202020;
        n->Stroke.Thickness = 1.5f;
        n->XRadius = n->YRadius = 6;
        n->Caption = Caption;
        n->SetParent(Parent);
        return n;
    }
    std::vector<TAlphaColor> Pixels() {
        Form->PaintTo(Shot);
        std::vector<TAlphaColor> v;
        for (int y = 0; y < Shot.Height(); ++y)
            for (int x = 0; x < Shot.Width(); ++x)
                v.push_back(Shot.Pixel(x, y));
        return v;
    }
    static void RepaintAll(TControl* N) {
        N->Repaint();
        for (TControl* c : N->Children())
            RepaintAll(c);
    }
    // The form painted buffered gives the same pixels as the reference:
    // drawing the pictures, copying them, and with every node changed once
    // (pictures drawn again) and twice in a row (nodes painted in their
    // pictures' place). The reference is the form painted directly, or the
    // first buffered picture for nodes that paint beyond their bounds.
    void ExpectPixelsOfDirectPainting(bool AgainstDirect = true) {
        Setup(0, 0, 0);
        const auto direct = Pixels();
        Setup(-1, 0, 0);
        const auto filled = Pixels(); // draws the images
        const auto copied = Pixels(); // copies them
        RepaintAll(Form->Root());
        const auto redrawn = Pixels();
        RepaintAll(Form->Root());
        const auto inPlace = Pixels();
        const auto& ref = AgainstDirect ? direct : filled;
        ASSERT_EQ(ref.size(), filled.size());
        const int w = Shot.Width();
        for (size_t i = 0; i < ref.size(); ++i) {
            ASSERT_EQ(filled[i], ref[i]) << "pixel " << i % w << "," << i / w;
            ASSERT_EQ(copied[i], ref[i]) << "pixel " << i % w << "," << i / w;
            ASSERT_EQ(redrawn[i], ref[i]) << "pixel " << i % w << "," << i / w;
            ASSERT_EQ(inPlace[i], ref[i]) << "pixel " << i % w << "," << i / w;
        }
    }
    std::unique_ptr<TForm> Form;
    TUiBitmap Shot;
};

TEST_F(UiBuffered, GivesThePixelsOfDirectPainting) {
    auto* a = Add(Form->Root(), 10, 10, 120, 40, "M12 caption");
    a->Fill.Color = 0xFFE0C040;
    Add(a, 8, 8, 30, 20.5f); // child of a buffered node, fractional height
    auto* b = Add(Form->Root(), 150, 20, 60.5f, 33, "x");
    b->Corners = 1; // one rounded corner
    auto* c = Add(Form->Root(), 40, 80, 200, 90);
    c->Stroke.Thickness = 4;
    c->Fill.Color = 0x80FF0000;   // translucent fill over the form
    Add(c, 20, 20, 50, 50, "in"); // on a translucent parent
    auto* z = Add(Form->Root(), 230, 10, 40, 30, "z");
    z->SetScale({1.5f, 2}); // drawn at its scale into the image
    auto* e = Add(Form->Root(), 250, 100, 40, 40);
    e->SetOpacity(0.5f); // paints directly either way
    auto* clip = Add(Form->Root(), 150, 150, 60, 40);
    clip->SetClipChildren(true);
    Add(clip, 30, 10, 50, 50, "cut"); // partly outside its clipping parent

    ExpectPixelsOfDirectPainting();
    EXPECT_TRUE(a->PaintsBuffered());
    EXPECT_FALSE(e->PaintsBuffered());
}

// Pictures are laid later than they are drawn; whatever is painted directly
// in between, over them or under the next ones, must keep its place.
TEST_F(UiBuffered, KeepsTheOrderOfDrawing) {
    Add(Form->Root(), 10, 10, 120, 60, "under");
    auto* b = Add(Form->Root(), 60, 30, 120, 60, "between");
    b->SetOpacity(0.6f); // painted directly over a
    b->Fill.Color = 0xFF20C020;
    auto* c = Add(Form->Root(), 100, 50, 120, 60, "over");
    c->Fill.Color = 0xFFC02020; // over b and a
    auto* d = Add(Form->Root(), 20, 40, 60, 100);
    d->Fill.Color = 0xFFE0E040;
    Add(d, 10, 10, 30, 30, "kid"); // over its parent, under the next sibling
    auto* e = Add(Form->Root(), 30, 90, 250, 40);
    e->SetOpacity(0.5f);
    Add(e, 5, 5, 40, 30, "in"); // buffered inside a directly painted parent
    auto* clip = Add(Form->Root(), 200, 120, 100, 60);
    clip->SetClipChildren(true); // the painter's own clip between queued pictures
    Add(clip, 40, 20, 80, 60, "cut");
    Add(Form->Root(), 190, 110, 40, 40, "last");
    ExpectPixelsOfDirectPainting();
}

// A node painted elsewhere at another scale while its picture still waits to
// be laid on the window: the new picture must not replace the waiting one.
TEST_F(UiBuffered, PictureRedrawnWhileWaiting) {
    struct TPaintsOther : TCounted {
        TControl* Other = nullptr;
        TUiBitmap Copy{200, 120};
        void AfterPaint(TCanvas&) override {
            if (!Copy.Canvas().BeginScene()) return;
            Other->PaintTo(Copy.Canvas(), TRectF(0, 0, 2 * Other->Width(), 2 * Other->Height()));
            Copy.Canvas().EndScene();
        }
    };
    auto* a = Add(Form->Root(), 10, 10, 80, 50, "waits");
    auto* b = new TPaintsOther();
    b->SetBounds(120, 10, 40, 40);
    b->Other = a;
    b->SetParent(Form->Root());
    ExpectPixelsOfDirectPainting();
    EXPECT_EQ(a->BufferRedraws(), 8); // at both scales, each of four times
}

// A bitmap read while its canvas is still painting shows the pictures drawn
// on it so far.
TEST_F(UiBuffered, BitmapShowsPicturesBeforeTheSceneEnds) {
    Setup(-1, 0, 0);
    auto* n = Add(Form->Root(), 0, 0, 40, 30);
    n->Fill.Color = 0xFF00FF00;
    TUiBitmap bmp(60, 40);
    ASSERT_TRUE(bmp.Canvas().BeginScene());
    bmp.Canvas().Clear(claWhite);
    n->PaintTo(bmp.Canvas(), TRectF(10, 5, 50, 35));
    EXPECT_TRUE(Near(bmp.Pixel(30, 20), {0, 255, 0, 255}));
    bmp.Canvas().EndScene();
    EXPECT_EQ(n->BufferRedraws(), 1);
}

TEST_F(UiBuffered, RedrawsOnlyWhenTheNodeChanges) {
    auto* n = Add(Form->Root(), 10, 10, 40, 30, "a");
    n->BufferedCanvas = true;
    for (int i = 0; i < 3; ++i)
        Pixels();
    EXPECT_EQ(n->Paints, 1);
    EXPECT_EQ(n->BufferRedraws(), 1);

    n->Repaint(); // its content changed
    n->Fill.Color = 0xFF00FF00;
    Pixels();
    EXPECT_EQ(n->Paints, 2);
    EXPECT_TRUE(Near(Shot.Pixel(15, 30), {0, 255, 0, 255}));

    n->SetPosition({100, 50}); // moved: the same picture elsewhere
    Pixels();
    EXPECT_EQ(n->Paints, 2);
    EXPECT_TRUE(Near(Shot.Pixel(105, 70), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(Shot.Pixel(15, 30), {255, 255, 255, 255}));

    n->SetSize(60, 30); // a new size is a new picture
    Pixels();
    EXPECT_EQ(n->Paints, 3);
    EXPECT_TRUE(Near(Shot.Pixel(150, 70), {0, 255, 0, 255}));

    n->SetOpacity(0.99f); // semi-transparent: painted directly every time
    Pixels();
    Pixels();
    EXPECT_EQ(n->Paints, 5);
    n->SetOpacity(1);
    n->SetRotationAngle(30); // turned: painted directly, an image would blur it
    Pixels();
    Pixels();
    EXPECT_EQ(n->Paints, 7);
    EXPECT_EQ(n->BufferRedraws(), 3);
}

// Nodes of every kind, each alone on the form: buffered, redrawn and painted
// in place, the pixels stay those of direct painting (or, for a node that
// paints beyond its bounds or clears, those of its first picture).
TEST_F(UiBuffered, EveryWayGivesTheSamePixels) {
    struct TOverflowing : TCounted {
        void Paint(TCanvas& C) override {
            TCounted::Paint(C);
            C.Fill.Color = 0xFF10A010;
            C.FillRect(TRectF(-6, Height() / 2, Width() + 6, Height() / 2 + 4), 0, 0, AllCorners, 1);
        }
    };
    struct TClearing : TCounted {
        void Paint(TCanvas& C) override {
            TCounted::Paint(C);
            C.ClearRect(TRectF(4, 4, 12, 12), 0);
        }
    };
    struct Case {
        const char* name;
        bool againstDirect;
        std::function<TCounted*(UiBuffered&)> make;
    } cases[] = {
        {"rounded with caption", true,
         [](UiBuffered& t) { return t.Add(t.Form->Root(), 20, 30, 90, 40, "M12"); }},
        {"one rounded corner, fractional width", true,
         [](UiBuffered& t) {
             auto* n = t.Add(t.Form->Root(), 40, 20, 60.5f, 33, "x");
             n->Corners = 1;
             return n;
         }},
        {"thick stroke, translucent fill", true,
         [](UiBuffered& t) {
             auto* n = t.Add(t.Form->Root(), 30, 40, 120, 70);
             n->Stroke.Thickness = 4;
             n->Fill.Color = 0x80FF0000;
             return n;
         }},
        {"scaled", true,
         [](UiBuffered& t) {
             auto* n = t.Add(t.Form->Root(), 50, 50, 40, 30, "z");
             n->SetScale({1.5f, 2});
             return n;
         }},
        {"cut by its clipping parent", true,
         [](UiBuffered& t) {
             auto* clip = t.Add(t.Form->Root(), 100, 80, 60, 40);
             clip->SetClipChildren(true);
             return t.Add(clip, 30, 10, 50, 50, "cut");
         }},
        {"long caption", true,
         [](UiBuffered& t) { return t.Add(t.Form->Root(), 60, 60, 50, 24, "a caption far too long"); }},
        {"paints beyond its bounds", false,
         [](UiBuffered& t) {
             auto* n = new TOverflowing();
             n->SetBounds(80, 60, 60, 40);
             n->SetParent(t.Form->Root());
             return static_cast<TCounted*>(n);
         }},
        {"clears part of its picture", false,
         [](UiBuffered& t) {
             auto* n = new TClearing();
             n->SetBounds(80, 60, 60, 40);
             n->Fill.Color = 0xFF2040C0;
             n->SetParent(t.Form->Root());
             return static_cast<TCounted*>(n);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (Form->Root()->ChildrenCount() > 0)
            delete Form->Root()->Children().back();
        TCounted* n = c.make(*this);
        ExpectPixelsOfDirectPainting(c.againstDirect);
        // Painted in place only where that gives its picture's pixels.
        EXPECT_EQ(n->BufferRedraws(), c.againstDirect ? 2 : 3);
        Setup(0, 0, 0);
    }
}

// A node that changes is the only one painted again: its neighbours copy
// their pictures, a node beyond its area is not painted at all. Changed frame
// after frame, it paints in its picture's place without drawing the picture;
// once it stops, the picture is drawn once more and then copied.
TEST_F(UiBuffered, OnlyTheChangedNodeIsRedrawn) {
    Setup(-1, 0, 0);
    std::vector<TCounted*> grid;
    for (int i = 0; i < 9; ++i)
        grid.push_back(Add(Form->Root(), 10 + float(i % 3) * 42, 10 + float(i / 3) * 32, 40, 30, "n"));
    TCounted* far = Add(Form->Root(), 250, 150, 40, 30);
    far->NeverBufferedCanvas = true; // painted whenever its area is
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return far->Paints > 0; }));
    Form->Invalidate();
    Form->RepaintNow();
    std::vector<int> paints, redraws;
    for (TCounted* n : grid)
        paints.push_back(n->Paints), redraws.push_back(n->BufferRedraws());
    const int farPaints = far->Paints;

    TCounted* mid = grid[4];
    for (int frame = 1; frame <= 4; ++frame) {
        mid->Fill.Color = frame % 2 ? 0xFF00FF00 : 0xFFFF0000;
        mid->Repaint();
        Form->RepaintNow();
        EXPECT_EQ(mid->Paints, paints[4] + frame);
    }
    EXPECT_EQ(mid->BufferRedraws(), redraws[4] + 1); // only for the first change
    for (size_t i = 0; i < grid.size(); ++i) {
        if (i == 4) continue;
        EXPECT_EQ(grid[i]->Paints, paints[i]) << "node " << i;
        EXPECT_EQ(grid[i]->BufferRedraws(), redraws[i]) << "node " << i;
    }
    EXPECT_EQ(far->Paints, farPaints);

    for (int frame = 0; frame < 2; ++frame) {
        Form->Invalidate();
        Form->RepaintNow();
    }
    EXPECT_EQ(mid->BufferRedraws(), redraws[4] + 2);
    EXPECT_EQ(far->Paints, farPaints + 2);
    Form->PaintTo(Shot);
    EXPECT_TRUE(Near(Shot.Pixel(60, 52), {255, 0, 0, 255})); // the last colour
    ExpectPixelsOfDirectPainting();
}

TEST_F(UiBuffered, NodeFlagsAndSetupValuesDecide) {
    struct Case {
        const char* name;
        bool node, never;
        int32_t global, quality, hd;
        bool buffered;
    } cases[] = {
        {"off by default", false, false, 0, 0, 0, false},
        {"asked by the node", true, false, 0, 0, 0, true},
        {"asked by the setup for every node", false, false, -1, 0, 0, true},
        {"never buffered wins", true, true, -1, 0, 0, false},
        {"low quality still buffers", true, false, 0, 1, 0, true},
        {"graphic quality 2 paints directly", true, false, -1, 2, 0, false},
        {"hardware acceleration paints directly", true, false, -1, 0, 1, false},
    };
    auto* n = Add(Form->Root(), 10, 10, 40, 30);
    for (const Case& c : cases) {
        n->BufferedCanvas = c.node;
        n->NeverBufferedCanvas = c.never;
        Setup(c.global, c.quality, c.hd);
        const int before = n->Paints;
        Pixels();
        Pixels();
        EXPECT_EQ(n->PaintsBuffered(), c.buffered) << c.name;
        EXPECT_EQ(n->Paints - before, c.buffered ? 1 : 2) << c.name;
        n->Repaint(); // each case starts from a fresh picture
    }
}

} // namespace
} // namespace tarvo
