// The sonogram module and its panel drawn offscreen: one column a painting
// with a black cursor after it, the wrap after W paintings, silence drawn
// transparent, nothing before the first block or on a panel under a pixel,
// and a sine lighting the row of its bin (low frequencies at the bottom).
#include <cmath>

#include "controls/standard/uVuMeter.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "modules/audio/pgAudioSonogram.h"
#include "tests/engine/PanelTestSupport.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

using uitest::At;
using uitest::Near;

class SonogramModule : public PanelTest {
  protected:
    // The module's panel on the white host at (20, 20), W x H pixels, no
    // header and no border.
    TpgFFT_Sonogram* Make(float W, float H) {
        std::vector<TModuleKind> k;
        SonogramKinds(k);
        auto* m = dynamic_cast<TpgFFT_Sonogram*>(k.at(0).Create(Patch, 0, 0, -1, -1));
        TuSonogramPanel* p = m->Panel();
        p->SetParent(Host);
        p->ChangeOwner(Host);
        p->SetLeftTop(20, 20);
        p->SetShowHeader(false);
        p->SetShowCaption(false);
        p->SetBorderWidth(0);
        p->SetBackColor(claWhite);
        p->SetWidth(W);
        p->SetHeight(H);
        p->SetVisible(true);
        return m;
    }
    // Blocks of 64 samples of Signal(n) fed to "in".
    template <class F> static void Feed(TpgFFT_Sonogram* M, int Blocks, F Signal) {
        TEVT& e = *M->input->EVT;
        e.setLen(64);
        for (int b = 0, n = 0; b < Blocks; ++b) {
            for (int i = 0; i < 64; ++i, ++n)
                e.Pvalue[i] = Signal(n);
            M->Process();
        }
    }
    // The window painted exactly once.
    std::unique_ptr<TUiBitmap> PaintOnce() {
        auto b = std::make_unique<TUiBitmap>(400, 300);
        Window->Form().PaintTo(*b);
        return b;
    }
    static int Darkness(const TUiBitmap& B, int X, int Y) {
        const auto c = At(B, X, Y);
        return 765 - c.R - c.G - c.B;
    }
};

TEST_F(SonogramModule, ModuleAndPalette) {
    TpgFFT_Sonogram* m = Make(160, 77);
    EXPECT_EQ(m->Num, 430);
    EXPECT_EQ(m->GetCaption(), "Sonogram");
    EXPECT_EQ(m->SavedInPreset, 0);
    ASSERT_NE(m->Panel()->Analyser(), nullptr);
    EXPECT_FLOAT_EQ(m->Panel()->Analyser()->LowerFrequency(), 100);
    EXPECT_EQ(m->Panel()->LowerBin.load(), m->Panel()->Analyser()->LowerBin());
    const auto& pal = SonogramPalette();
    EXPECT_EQ(pal[0], 0u); // transparent black
    EXPECT_EQ(pal[128] >> 24, 128u);
    EXPECT_EQ(pal[255] >> 24, 254u);
    // Lighter towards the top entries.
    auto sum = [](TAlphaColor c) { return ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255); };
    EXPECT_LT(sum(pal[10]), sum(pal[128]));
    EXPECT_LT(sum(pal[128]), sum(pal[255]));
}

TEST_F(SonogramModule, ColumnsWrapBehindABlackCursorAndSilenceIsTransparent) {
    TpgFFT_Sonogram* m = Make(20, 40);
    TuSonogramPanel* p = m->Panel();
    // Nothing before the first block.
    auto b = PaintOnce();
    EXPECT_EQ(p->curCol, 0);
    EXPECT_TRUE(Near(claWhite, At(*b, 21, 40)));

    Feed(m, 40, [](int) { return 0.0f; });
    b = PaintOnce();
    EXPECT_EQ(p->curCol, 1);
    for (int y : {21, 40, 59}) {
        EXPECT_TRUE(Near(claWhite, At(*b, 20, y))) << y; // silence shows the panel
        EXPECT_TRUE(Near(claBlack, At(*b, 21, y))) << y; // the cursor
    }
    EXPECT_TRUE(Near(claWhite, At(*b, 21, 20))); // the top row is never written
    EXPECT_TRUE(Near(claWhite, At(*b, 22, 40)));

    for (int i = 1; i < 20; ++i)
        b = PaintOnce();
    EXPECT_EQ(p->curCol, 20);
    EXPECT_TRUE(Near(claBlack, At(*b, 20, 40))); // the cursor wrapped to column 0
    EXPECT_TRUE(Near(claWhite, At(*b, 39, 40)));
    b = PaintOnce();
    EXPECT_EQ(p->curCol, 1);
    EXPECT_TRUE(Near(claWhite, At(*b, 20, 40)));
    EXPECT_TRUE(Near(claBlack, At(*b, 21, 40)));

    // A panel under one pixel high draws nothing and keeps its column; a
    // new size starts again at column 0.
    b = PaintOnce();
    ASSERT_EQ(p->curCol, 2);
    p->SetHeight(0.4f);
    PaintOnce();
    EXPECT_EQ(p->curCol, 2);
    p->SetHeight(30);
    b = PaintOnce();
    EXPECT_EQ(p->curCol, 1);
    EXPECT_TRUE(Near(claBlack, At(*b, 21, 40)));
    EXPECT_TRUE(Near(claWhite, At(*b, 22, 40)));
}

TEST_F(SonogramModule, ASineLightsTheRowOfItsBin) {
    constexpr int H = 60;
    TpgFFT_Sonogram* m = Make(10, H);
    TuSonogramPanel* p = m->Panel();
    const dsp::TBitmapSonogram32& a = *p->Analyser();
    // The bin that row 45 shows.
    const double lower = p->LowerBin.load(), range = p->BinRange.load();
    const int row = 45;
    const int bin = int(std::lround(lower + range * std::pow(double(row) / H, 4)));
    const double f = bin * a.SampleRate() / (1 << a.FFTOrder());
    const double w = 2 * M_PI * f / a.SampleRate();
    Feed(m, 64, [w](int n) { return float(0.002 * std::sin(w * n)); });
    auto b = PaintOnce();
    int darkest = 0, best = -1;
    for (int i = 0; i <= H - 2; ++i) {
        const int d = Darkness(*b, 20, 20 + H - 1 - i);
        if (d > best) best = d, darkest = i;
    }
    EXPECT_NEAR(darkest, row, 1);
    EXPECT_GT(best, 150);
    // Far from the sine (the bottom rows, around 100 Hz) the picture stays light.
    EXPECT_LT(Darkness(*b, 20, 20 + H - 1 - 5), best / 2);
}

} // namespace
} // namespace tarvo::testing
