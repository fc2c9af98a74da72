// Colours derived from colours ("Transf Color", "Sat Lum") and the colour
// array shown as a grid of cells ("Color Display"), its panel drawn offscreen.
#include "controls/standard/uListbox.h"
#include "core/model/uColors.h"
#include "modules/panels/papgDrawOscilloscope.h"
#include "modules/video/pgVideo.h"
#include "tests/engine/PanelTestSupport.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

using uitest::At;

// Looks the module up by number in the table of video kinds. An unknown number records a failure
// without stopping the test and returns null, so callers assert on the result before using it. The
// tests delete the module themselves.
TuModule* MakeVideoKind(TuComponent* APatch, int32_t ANum) {
    for (const TModuleKind& k : VideoModuleKinds())
        if (k.Num == ANum) return k.Create(APatch, 0, 0, -1, -1);
    ADD_FAILURE() << "no kind " << ANum;
    return nullptr;
}

// Finds a terminal by its caption and gives null when there is none. The helpers below use the
// result directly, so they need a caption the module really has.
TuFader* Term(TuModule* M, const std::string& ACaption) {
    const int32_t i = M->findFaderIndexByCaption(ACaption);
    return i < 0 ? nullptr : M->TabFader(i).Control;
}

void SetColors(TuModule* M, const std::string& ACaption, const std::vector<uint32_t>& AColors) {
    // The event is created with room for at least one cell, then its length is set to the real
    // count. An empty list therefore arrives as an event of length 0.
    TEVT ev(nullptr, std::max<int32_t>(1, int32_t(AColors.size())));
    ev.setLen(int32_t(AColors.size()));
    for (size_t i = 0; i < AColors.size(); ++i)
        ev.SetRawCell(int32_t(i), AColors[i]);
    Term(M, ACaption)->SetEVTValue(&ev);
}

std::vector<uint32_t> Colors(TuModule* M, const std::string& ACaption) {
    // Cells are read raw, as they were written, so no colour passes through a float conversion on
    // its way to the comparison.
    const TEVT& e = *Term(M, ACaption)->EVT;
    std::vector<uint32_t> r;
    for (int32_t i = 0; i < e.Flen; ++i)
        r.push_back(e.RawCell(i));
    return r;
}

// Channels within one step of each other (HSL round trips).
bool Close(uint32_t A, uint32_t B) {
    // Alpha is compared too. Working per byte means 0x7F against 0x80 passes, while a difference
    // of 2 in one channel fails.
    for (int s = 0; s < 32; s += 8)
        if (std::abs(int((A >> s) & 0xFF) - int((B >> s) & 0xFF)) > 1) return false;
    return true;
}

using ColorPalettes = ModulesTest;

TEST_F(ColorPalettes, TransfColorGivesComplementTriadsAndShadesPerElement) {
    TuModule* m = MakeVideoKind(Patch, 499);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Transf Color");
    EXPECT_EQ(Term(m, "lighter")->SavedName, "liter");
    // The theme's colour is already transformed at creation.
    EXPECT_EQ(Colors(m, "complementary").size(), 1u);
    const uint32_t red = 0xFFFF0000u, halfRed = 0x80FF0000u;
    SetColors(m, "color in", {red, halfRed});
    // The triads are red turned by a third and two thirds of the hue circle, giving green and
    // blue. The contrasted and darker shades are expected to match the shared colour functions, so
    // these rows check which function and factors each output uses, not the functions' own
    // arithmetic.
    struct TCase {
        const char* out;
        uint32_t forRed, forHalfRed;
    } cases[] = {
        {"complementary", 0xFF00FFFFu, 0x8000FFFFu}, // alpha kept
        {"triadic 1", 0xFF00FF00u, 0xFF00FF00u},     // opaque
        {"triadic 2", 0xFF0000FFu, 0xFF0000FFu},
        {"contrasted", ContrastFontColor(red), ContrastFontColor(halfRed)},
        {"darker", AdjustColorLightSat(red, 0.7f, 0.5f, 0), AdjustColorLightSat(halfRed, 0.7f, 0.5f, 0)},
    };
    for (const TCase& c : cases) {
        const std::vector<uint32_t> got = Colors(m, c.out);
        // Both elements are checked because the second has a different alpha, which shows whether
        // an output keeps it or forces it opaque.
        ASSERT_EQ(got.size(), 2u) << c.out;
        EXPECT_TRUE(Close(got[0], c.forRed)) << c.out << " " << std::hex << got[0];
        EXPECT_TRUE(Close(got[1], c.forHalfRed)) << c.out << " " << std::hex << got[1];
    }
    // Lighter shades are lighter, darker ones darker, in order.
    auto light = [&](const char* out) {
        // Reads the first element, the shade made from pure red. Red has an HSL lightness of 0.5,
        // which is why 0.5 separates the darker from the lighter shades below.
        float h, s, l;
        ColorToHSL(Colors(m, out)[0], h, s, l);
        return l;
    };
    EXPECT_LT(light("very darker"), light("darker"));
    EXPECT_LT(light("darker"), 0.5f);
    EXPECT_GT(light("lighter"), 0.5f);
    EXPECT_LT(light("lighter"), light("very lighter"));
    // The last step accepts equal lightness, unlike the strict steps before it.
    EXPECT_LE(light("very lighter"), light("hi lighter"));
    // An empty input empties every output.
    SetColors(m, "color in", {});
    for (const char* out : {"complementary", "triadic 1", "hi lighter", "very darker"})
        EXPECT_TRUE(Colors(m, out).empty()) << out;
    delete m;
}

TEST_F(ColorPalettes, SatLumScalesSaturationAndLightness) {
    TuModule* m = MakeVideoKind(Patch, 914);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Sat Lum");
    const uint32_t c = 0x80C04020u;
    // A setting of 0.5 means a factor of 1. With no saturation, grey takes the middle of the
    // largest and smallest channel: (0xC0 + 0x20) / 2 = 0x70.
    struct TCase {
        float s, l;
        uint32_t want;
    } cases[] = {
        {0.5f, 0.5f, c},           // factors 1 and 1
        {0.5f, 0.0f, 0x80000000u}, // black, alpha kept
        {0.0f, 0.5f, 0x80707070u}, // grey of the same lightness
    };
    // The colours are fed once, before the loop, so each new result must come from changing a
    // setting alone. The second of two equal colours is checked, which shows that the settings
    // reach past the first element.
    SetColors(m, "color in", {c, c});
    for (const TCase& k : cases) {
        Term(m, "saturation")->SetValue(k.s, false);
        Term(m, "luminance")->SetValue(k.l, false);
        const std::vector<uint32_t> got = Colors(m, "color out");
        ASSERT_EQ(got.size(), 2u);
        EXPECT_TRUE(Close(got[1], k.want)) << k.s << " " << k.l << " " << std::hex << got[1];
    }
    SetColors(m, "color in", {});
    EXPECT_TRUE(Colors(m, "color out").empty());
    delete m;
}

using ColorDisplay = PanelTest;

TEST_F(ColorDisplay, CellsFollowTheScanOrderAndRepeatTheArray) {
    TuModule* m = MakeVideoKind(Patch, 585);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Color Display");
    auto* p = dynamic_cast<TuDisplayColorArrayPanel*>(m->GetPanCtrl());
    ASSERT_NE(p, nullptr);
    p->SetParent(Host);
    p->ChangeOwner(Host);
    // The border takes 2 pixels on each side, so the cells start at 22, 22 in the host. The
    // sampling below relies on that offset.
    p->SetBoundsFast(20, 20, 164, 44); // a working area of 160 x 40 inside the 2-pixel border
    p->SetShowHeader(false);
    p->SetShowCaption(false);
    p->SetBorderWidth(2);
    p->SetBackColor(claWhite);
    p->SetVisible(true);
    // Despite the captions, the number of rows divides the width and the number of lines the
    // height, so this grid is 4 cells across and 2 down.
    Term(m, "num of rows")->SetValueNoCallBack(4);
    Term(m, "num of lines")->SetValueNoCallBack(2);
    std::vector<uint32_t> eight;
    // The number goes into the red byte in steps of 30, far enough apart to tell neighbours from
    // each other. The last, 7 * 30 = 210, still fits a byte.
    for (uint32_t k = 0; k < 8; ++k)
        eight.push_back(0xFF000000u | ((k * 30) << 16) | 0x80);
    SetColors(m, "color array", eight);
    m->Process();
    // The red channel of a cell is 30 x its colour's number.
    const float W = p->GetWorkingWidth(), H = p->GetWorkingHeight();
    // The centre of the cell at (column, line) on a grid of R x L cells.
    auto at = [&](const TUiBitmap& b, int R, int L, int c, int l) {
        return int(
            At(b, int(22 + W / float(R) * (float(c) + 0.5f)), int(22 + H / float(L) * (float(l) + 0.5f))).R);
    };
    auto cell = [&](const TUiBitmap& b, int c, int l) { return at(b, 4, 2, c, l); };
    auto b = Shot();
    // The first scan direction fills a line before moving down, so the second line starts with
    // colour 4, whose red is 120.
    EXPECT_EQ(cell(*b, 0, 0), 0);
    EXPECT_EQ(cell(*b, 3, 0), 90);
    EXPECT_EQ(cell(*b, 0, 1), 120);
    EXPECT_EQ(cell(*b, 3, 1), 210);
    auto* dir = dynamic_cast<TuListBox*>(Term(m, "scan direction"));
    ASSERT_NE(dir, nullptr);
    // The second direction fills a column before moving right. The index is forced without a
    // callback, so the colours are sent again and the module processed before the next shot.
    dir->ForceItemIndexNoCallBack(1);
    SetColors(m, "color array", eight);
    m->Process();
    b = Shot();
    EXPECT_EQ(cell(*b, 0, 1), 30); // colour 1 below colour 0
    EXPECT_EQ(cell(*b, 1, 0), 60);
    EXPECT_EQ(cell(*b, 3, 1), 210);
    // Three colours on 2 x 2: 0, 1, 2, 0.
    dir->ForceItemIndexNoCallBack(0);
    Term(m, "num of rows")->SetValueNoCallBack(2);
    SetColors(m, "color array", {eight[1], eight[2], eight[3]});
    m->Process();
    b = Shot();
    auto cell2 = [&](const TUiBitmap& b, int c, int l) { return at(b, 2, 2, c, l); };
    // The array holds colours 1, 2 and 3, so the reds are 30, 60 and 90, and the fourth cell
    // starts over at 30.
    EXPECT_EQ(cell2(*b, 0, 0), 30);
    EXPECT_EQ(cell2(*b, 1, 0), 60);
    EXPECT_EQ(cell2(*b, 0, 1), 90);
    EXPECT_EQ(cell2(*b, 1, 1), 30);
    delete m;
}

} // namespace
} // namespace tarvo::testing
