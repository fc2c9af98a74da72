// The module box: which rows show in each collapse state, the heights, widths
// and terminal rectangles that the patch editor hit-tests, and the painted box
// (offscreen).
#include <gtest/gtest.h>

#include <memory>

#include "core/model/uColors.h"
#include "engine/modules/uModuleBox.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiCanvas.h"
#include "tests/ui/UiTestSupport.h"

namespace tarvo::testing {
namespace {

// The flag sets only the default visibility, which other conditions override: In(false) still
// shows in state 2, and Connected(In(false)) shows in state 1.
TTabFaderElmt In(bool vis = true) {
    TTabFaderElmt e;
    e.TerminalIn = true;
    e.VisibleByDefault = vis;
    return e;
}
TTabFaderElmt Out(bool vis = true) {
    TTabFaderElmt e;
    e.TerminalOut = true;
    e.VisibleByDefault = vis;
    return e;
}
// The wrappers take the entry by value and return the changed copy, so they nest, as in
// Connected(Sep(In(), "x")), and leave their argument alone.
TTabFaderElmt Sep(TTabFaderElmt e, const std::string& cap) {
    e.addSeparator = true;
    e.SeparatorCaption = cap;
    return e;
}
TTabFaderElmt Connected(TTabFaderElmt e) {
    e.connected = true;
    return e;
}
// Stronger than VisibleByDefault being false: such an entry gets no row even when it is connected
// and the state is 2.
TTabFaderElmt Hidden(TTabFaderElmt e) {
    e.Location = IsInvisible;
    return e;
}
TTabFaderElmt Named(TTabFaderElmt e, const std::string& cap) {
    e.Caption = cap;
    return e;
}

// Each row keeps a pointer to its entry in E, so E must outlive the returned rows and must not be
// resized meanwhile. Text stands in for entries without a caption. The fixed green is what the
// paint tests read back at the centre of a terminal square.
std::vector<TModuleBoxRow> Rows(const std::vector<TTabFaderElmt>& E, const std::string& Text = "row") {
    std::vector<TModuleBoxRow> r;
    for (const TTabFaderElmt& e : E)
        r.push_back({&e, e.Caption.empty() ? Text : e.Caption, 0xFF00FF00});
    return r;
}

struct HeightCase {
    const char* name;
    std::vector<TTabFaderElmt> entries;
    // 0 shows the rows visible by default, 1 only the connected ones, 2 also those hidden by
    // default, and 3 the header alone.
    int32_t state;
    std::string filter;
    // Built as 16 for the header, 11 for each entry or separator row, and 4 for a bottom margin
    // that is added only when there is a row. Two inlets give 16 + 22 + 4 = 42; none give 16.
    float height;
};

TEST(ModuleBox, HeightsFollowTheRowsOfEachCollapseState) {
    // Has no terminal flag set. It gets a row once connected, but not in state 2 when unconnected,
    // which is why that case counts two rows out of three entries.
    TTabFaderElmt neither;
    const std::vector<HeightCase> cases = {
        {"two inlets", {In(), In()}, 0, "", 16 + 2 * 11 + 4},
        {"two inlets collapsed", {In(), In()}, 3, "", 16},
        {"no rows: no bottom margin", {}, 0, "", 16},
        {"hidden by default", {In(false), Out(false)}, 0, "", 16},
        {"separator on the first entry takes no row", {Sep(In(), "x"), In()}, 0, "", 42},
        {"separator on a later entry takes a row", {In(), Sep(In(), "x")}, 0, "", 53},
        {"\"module settings\" separator never takes a row", {In(), Sep(In(), "module settings")}, 0, "", 42},
        {"separators are dropped in state 1", {In(), Connected(Sep(In(), "x"))}, 1, "", 16 + 11 + 4},
        {"state 1: unconnected rows go", {In(), Out()}, 1, "", 16},
        {"state 1: connected rows stay", {In(), Connected(In(false))}, 1, "", 31},
        {"connected but invisible: never", {Connected(Hidden(In()))}, 2, "", 16},
        {"connected without terminal flags", {Connected(neither)}, 1, "", 31},
        {"state 2 shows hidden rows", {In(false), Out(false), neither}, 2, "", 16 + 22 + 4},
        {"state 2 filter matches entry captions only",
         {Named(In(false), "osc rate"), Named(In(false), "gain"), In()},
         2,
         "osc",
         31},
        {"state 0 ignores the filter", {Named(In(), "gain")}, 0, "osc", 31},
    };
    // Exact float comparison works here because the expected heights are whole numbers.
    for (const HeightCase& c : cases)
        EXPECT_EQ(ModuleBoxHeight(Rows(c.entries), c.state, c.filter), c.height) << c.name;
}

// The two halves tell the rounding rules apart: rounding half up would turn 58.5 into 59, and
// truncation would turn 57.5 into 57.
TEST(ModuleBox, PixelSizesRoundHalvesToEven) {
    EXPECT_EQ(ModuleBoxPixels(57.5f), 58);
    EXPECT_EQ(ModuleBoxPixels(58.5f), 58);
    EXPECT_EQ(ModuleBoxPixels(41.6f), 42);
}

// Paint builds a box into Bmp and returns the terminal positions; the tests then compare these
// with pixels read back from the same bitmap. The palette is global, so it is changed for the test
// and put back afterwards.
class ModuleBoxPaint : public ::testing::Test {
  protected:
    void SetUp() override {
        uitest::EnsureApp();
        // The old colours must be read before the assignments below overwrite them, or TearDown
        // would restore the test colours.
        SavedWhite = Palette(clWhite);
        SavedFontColored = Palette(clFontColored);
        PaletteColors[clWhite] = 0xFFFFFFFF;
        PaletteColors[clFontColored] = 0xFFFFFF00;
        Look.Caption = "mod";
        Look.BodyColor = 0xFF202080;
        Look.HeaderColor = 0xFF808080;
        Look.CaptionColor = 0xFF000000;
        Look.CanExpand = false;
    }
    void TearDown() override {
        PaletteColors[clWhite] = SavedWhite;
        PaletteColors[clFontColored] = SavedFontColored;
    }
    // The whole box as the patch editor builds it.
    std::vector<TTerminalPosition> Paint(const std::vector<TTabFaderElmt>& E, int32_t State) {
        auto rows = Rows(E, "x");
        // Measuring text needs a canvas before the size of the real bitmap is known, so a tiny one
        // serves for that alone.
        TUiBitmap probe(2, 2);
        // Width and height come out as floats and go through the same pixel rounding, so the
        // bitmap has whole dimensions.
        const int32_t W = ModuleBoxPixels(ModuleBoxWidth(probe.Canvas(), Look, rows, State));
        const int32_t H = ModuleBoxPixels(ModuleBoxHeight(rows, State, ""));
        Bmp = std::make_unique<TUiBitmap>(W, H);
        PaintModuleBoxBody(*Bmp, Look);
        auto pos = PaintModuleBoxTerminals(*Bmp, Look, rows, State, "");
        PaintModuleBoxHeader(*Bmp, Look, State);
        return pos;
    }
    // Reads the pixel at the rectangle's centre, with fractions cut off: the first row's inlet
    // rectangle, 1 to 9 by 18 to 27, gives pixel (5, 22). Paint must have run first, since Bmp is
    // null until then.
    TAlphaColor At(const TRectF& R) const {
        return Bmp->Pixel(int((R.Left + R.Right) / 2), int((R.Top + R.Bottom) / 2));
    }
    TModuleBoxLook Look;
    std::unique_ptr<TUiBitmap> Bmp;
    TAlphaColor SavedWhite = 0, SavedFontColored = 0;
};

TEST_F(ModuleBoxPaint, RowsGetSquaresOnTheirTerminalSides) {
    TTabFaderElmt neither;
    auto pos = Paint({In(), Out(false), Out(), Connected(neither)}, 0);
    ASSERT_EQ(Bmp->Height(), 16 + 3 * 11 + 4);
    // Fatal on a mismatch, because the lines below index pos[0] to pos[2].
    ASSERT_EQ(pos.size(), 3u); // the hidden outlet draws no row
    const float W = float(Bmp->Width());
    const std::vector<int32_t> terminals = {pos[0].numterminal, pos[1].numterminal, pos[2].numterminal};
    // The numbers are indices into the entry list, not row numbers: the hidden entry 1 is skipped,
    // so the second row still reports terminal 2.
    EXPECT_EQ(terminals, (std::vector<int32_t>{0, 2, 3}));
    for (size_t i = 0; i < pos.size(); ++i) {
        EXPECT_EQ(pos[i].posYhaut, 16 + 11 * float(i));
        // The square starts 2 below the top of its row and ends at the row's bottom. For the
        // second row, whose top is 27, that is 29 to 38.
        EXPECT_EQ(pos[i].RectIn, (TRectF{1, 16 + 11 * float(i) + 2, 9, 16 + 11 * float(i) + 11}));
        EXPECT_EQ(pos[i].RectOut.Left, W - 9);
    }
    // Inlet only: a square at the left, none at the right.
    EXPECT_TRUE(pos[0].ValidIn);
    EXPECT_FALSE(pos[0].ValidOut);
    EXPECT_EQ(At(pos[0].RectIn), 0xFF00FF00u);
    // A side without a terminal still has a rectangle; only its Valid flag is false, and the body
    // colour shows through there.
    EXPECT_EQ(At(pos[0].RectOut), Look.BodyColor);
    EXPECT_FALSE(pos[1].ValidIn);
    EXPECT_EQ(At(pos[1].RectIn), Look.BodyColor);
    EXPECT_EQ(At(pos[1].RectOut), 0xFF00FF00u);
    // Connected without terminal flags: both squares.
    EXPECT_TRUE(pos[2].ValidIn && pos[2].ValidOut);
    EXPECT_EQ(At(pos[2].RectIn), 0xFF00FF00u);
    EXPECT_EQ(At(pos[2].RectOut), 0xFF00FF00u);
    // Header band over the top, body below it.
    EXPECT_EQ(Bmp->Pixel(int(W) - 2, 8), Look.HeaderColor);
    // The box is 53 high and its last row ends at 49, so this pixel at 51 lies in the bottom
    // margin.
    EXPECT_EQ(Bmp->Pixel(int(W) / 2, Bmp->Height() - 2), Look.BodyColor);
}

TEST_F(ModuleBoxPaint, SeparatorRowPushesTheNextRowDown) {
    auto pos = Paint({In(), Sep(Out(), "group")}, 0);
    ASSERT_EQ(pos.size(), 2u);
    EXPECT_EQ(Bmp->Height(), 16 + 3 * 11 + 4);
    // The separator occupies 27 to 38, so the outlet's row starts at 38 instead of 27. The
    // separator itself adds no entry to pos.
    EXPECT_EQ(pos[1].posYhaut, 16 + 2 * 11);
    // The separator caption is painted in the coloured font (yellow) between the rows.
    bool found = false;
    for (int x = 0; x < Bmp->Width(); ++x)
        for (int y = 27; y < 38; ++y) {
            // Accepts text pixels blended with the body. The body has red and green 32 and blue
            // 128, so it fails; a 60 percent blend of yellow has red and green near 166 and blue
            // near 51, and passes. A green square fails on red.
            const TAlphaColor c = Bmp->Pixel(x, y);
            found = found || (RedOf(c) > 150 && GreenOf(c) > 150 && BlueOf(c) < 120);
        }
    EXPECT_TRUE(found);
}

TEST_F(ModuleBoxPaint, CollapsedBoxMeetsEveryWireAtItsMiddle) {
    auto pos = Paint({In(), Out(), In(false)}, 3);
    ASSERT_EQ(Bmp->Height(), 16);
    ASSERT_EQ(pos.size(), 3u); // every entry, whatever its flags
    const float W = float(Bmp->Width());
    for (size_t i = 0; i < pos.size(); ++i) {
        EXPECT_EQ(pos[i].numterminal, int32_t(i));
        // All entries share one pair of rectangles, and these touch the box edges, unlike the open
        // rows, whose squares sit 1 pixel in.
        EXPECT_EQ(pos[i].RectIn, (TRectF{0, 4, 8, 13}));
        EXPECT_EQ(pos[i].RectOut, (TRectF{W - 8, 4, W, 13}));
    }
    // The shared rectangles do not merge the directions: each entry keeps its own valid sides.
    EXPECT_TRUE(pos[0].ValidIn && !pos[0].ValidOut);
    EXPECT_TRUE(!pos[1].ValidIn && pos[1].ValidOut);
    // Header only: the header colour fills the whole box.
    EXPECT_EQ(Bmp->Pixel(int(W) - 3, 13), Look.HeaderColor);
}

TEST_F(ModuleBoxPaint, WidthsOfTheFourStates) {
    // Every row visible by default, so states 0, 2 and 3 measure the same rows.
    std::vector<TTabFaderElmt> e = {In(), Out()};
    // The text has to be longer than the caption "mod", so that the rows decide the width in state
    // 0 and the comparison with state 1 means something.
    auto rows = Rows(e, "a much longer row text than the caption");
    TUiBitmap probe(2, 2);
    const float w0 = ModuleBoxWidth(probe.Canvas(), Look, rows, 0);
    // State 2 is 12 wider for the same rows. The tolerant comparison absorbs float rounding in the
    // sum.
    EXPECT_FLOAT_EQ(ModuleBoxWidth(probe.Canvas(), Look, rows, 2), w0 + 12);
    EXPECT_FLOAT_EQ(ModuleBoxWidth(probe.Canvas(), Look, rows, 3), w0);
    // State 1 measures only connected rows: the caption alone, plus margins.
    const float w1 = ModuleBoxWidth(probe.Canvas(), Look, rows, 1);
    EXPECT_LT(w1, w0);
    EXPECT_GE(w1, 22);
}

// A separator caption longer than every row text widens the box, as far as
// the rows of the box are drawn: it is drawn whole, never cut at the edges.
TEST_F(ModuleBoxPaint, ALongSeparatorCaptionWidensTheBox) {
    const std::string caption = "a separator caption far longer than the rows";
    std::vector<TTabFaderElmt> e = {In(), Sep(In(), caption)};
    auto rows = Rows(e, "x");
    TUiBitmap probe(2, 2);
    TCanvas& c = probe.Canvas();
    const float w = ModuleBoxWidth(c, Look, rows, 0);
    // TextWidth depends on the canvas font, so the font is set explicitly before the caption is
    // measured for the comparison.
    c.Font.Size = modulebox::FontSize;
    c.Font.Style = 0;
    // What remains for text is the width less a terminal column on each side and 4 more.
    EXPECT_GE(w - 2 * modulebox::TerminalWidth - 4, c.TextWidth(caption)) << "the separator's row holds it";
    // Where the separator takes no row, it does not widen the box.
    std::vector<TTabFaderElmt> first = {Sep(In(), caption), In()};
    // A separator on the first entry gets no row, so its long caption must not count in the width
    // either.
    EXPECT_LT(ModuleBoxWidth(c, Look, Rows(first, "x"), 0), w);
    EXPECT_LT(ModuleBoxWidth(c, Look, rows, 1), w) << "state 1 draws no separator";
}

} // namespace
} // namespace tarvo::testing
