// The caption label: the icon square at the left, centred for any height, the
// text after it or from the border, nothing but the icon when the caption is
// off, and no saved key.
#include <gtest/gtest.h>

#include "app/mainform/uCaption.h"
#include "core/ini/uMemIniFile.h"
#include "tests/controls/VisualTestSupport.h"

namespace tarvo::testing {
namespace {

using uitest::At;

constexpr TAlphaColor LedRed = 0xFFFF0000;

class CaptionControl : public VisualTest {
  protected:
    void SetUp() override {
        VisualTest::SetUp();
        InstallCaptionVisual();
    }
    TuCaption* Make(float T, float H, bool ALed, bool ACaption) {
        auto* c = new TuCaption(Panel, "WWWW", 10, T);
        c->SetWidth(120);
        c->SetHeight(H);
        c->SetBorderWidth(0);
        c->SetShowBorder(false);
        c->ShowLed = ToLongBool(ALed);
        c->LedColor = LedRed;
        c->SetShowCaption(ACaption);
        c->SetCaptionFontColor(claBlack);
        c->CaptionHAlignment = 1; // leading
        c->SetVisible(true);
        return c;
    }
    // The first column of the row band [T, T + H) with a dark pixel, from x = 10.
    static int FirstDark(const TUiBitmap& B, int T, int H) {
        for (int x = 10; x < 130; ++x)
            for (int y = T; y < T + H; ++y)
                if (At(B, x, y).R < 100 && At(B, x, y).G < 100) return x;
        return -1;
    }
};

TEST_F(CaptionControl, IconAndTextPlaces) {
    Make(10, 20, false, true);
    Make(40, 20, true, true);
    Make(70, 40, true, true);
    Make(120, 20, true, false);
    Serve(5);
    auto img = Shot();
    const int plain = FirstDark(*img, 10, 20);
    const int afterIcon = FirstDark(*img, 40, 20);
    ASSERT_GE(plain, 10);
    EXPECT_LT(plain, 10 + 4); // from the left border
    EXPECT_GE(afterIcon, 10 + 1 + 7 + 3); // 4 pixels after the icon
    // The icon: 7 pixels square, vertically centred, at border + 1.
    for (const auto& [top, h] : {std::pair{40, 20}, std::pair{70, 40}, std::pair{120, 20}}) {
        const int mid = top + h / 2;
        EXPECT_TRUE(uitest::Near(LedRed, At(*img, 14, mid), 40)) << top;
        EXPECT_FALSE(uitest::Near(LedRed, At(*img, 14, mid - 6), 40)) << top;
        EXPECT_FALSE(uitest::Near(LedRed, At(*img, 14, mid + 6), 40)) << top;
    }
    // Caption off: only the icon.
    EXPECT_EQ(FirstDark(*img, 120, 20), -1);
}

TEST_F(CaptionControl, SavesNothing) {
    TuCaption* c = Make(10, 20, true, true);
    TuMemIniFile ini("");
    c->SaveData(ini, "CAP");
    EXPECT_FALSE(ini.SectionExists("CAP"));
}

} // namespace
} // namespace tarvo::testing
