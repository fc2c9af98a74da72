// The drag hint: its text (translation markers, wrapping at 80 characters
// outside quotes), where it shows near the mouse, its size limits, and what
// hides it.
#include <gtest/gtest.h>

#include <sstream>

#include "VisualTestSupport.h"
#include "controls/visual/uHintManager.h"

namespace tarvo::testing {
namespace {

class DragHint : public VisualTest {
  protected:
    void SetUp() override {
        VisualTest::SetUp();
        Back = new TuRecControl(nullptr, 0, 0, 1200, 800, "back");
        Hint = new TuHintManager(Panel, 10, 10, 10, 10);
        SetDragHintPanel(Hint);
        TVisualServices& s = VisualServices();
        s.BackPanelOf = [this](TForm*) { return Back; };
        s.MouseInForm = [this](TForm*) { return Mouse; };
        s.MainClientSize = [this] { return Client; };
    }
    void TearDown() override {
        SetDragHintPanel(nullptr);
        delete Hint;
        delete Back;
        VisualTest::TearDown();
    }
    static size_t LongestLine(const std::string& S) {
        std::istringstream in(S);
        std::string line;
        size_t n = 0;
        while (std::getline(in, line))
            n = std::max(n, line.size());
        return n;
    }
    TuRecControl* Back = nullptr;
    TuHintManager* Hint = nullptr;
    TPointF Mouse{1000, 500};
    TSizeF Client{2400, 1600};
};

TEST_F(DragHint, ShowsBesideTheMouseOrLeftOfItNearTheEdge) {
    TuRecControl* c = Add(10, 10, 20, 20, claWhite);
    struct {
        float Zoom, Left, Top;
    } cases[] = {
        {1, 1000 - 40 - 300, 460}, // 1040 + 300 would pass 1200
        {2, 520, 230},
    };
    for (const auto& k : cases) {
        Back->FZoomScale = k.Zoom;
        Hint->SetWidth(300); // the width of the last showing decides
        SetDragHintText(nullptr, "value", false);
        ShowDragHint(c);
        EXPECT_EQ(Hint->FLeft, k.Left) << k.Zoom;
        EXPECT_EQ(Hint->FTop, k.Top) << k.Zoom;
        EXPECT_TRUE(Hint->GetCanShow());
        EXPECT_EQ(Hint->Parent(), Back);
    }
}

TEST_F(DragHint, AnEmptyTextTheMouseOrTheSettingHideIt) {
    TuRecControl* c = Add(10, 10, 20, 20, claWhite);
    SetDragHintText(nullptr, "drop here", false);
    ShowDragHint(c);
    ASSERT_TRUE(Hint->GetCanShow());
    SetDragHintText(nullptr, "", false);
    ShowDragHint(c);
    EXPECT_FALSE(Hint->GetCanShow());

    SetDragHintText(nullptr, "drop here", false);
    ShowDragHint(c);
    Hint->doOnMouseEnter(Hint);
    EXPECT_FALSE(Hint->GetCanShow());

    ExpertPolicy.DisableHint = LongBoolTrue;
    ShowDragHint(c);
    ExpertPolicy.DisableHint = 0;
    EXPECT_FALSE(Hint->GetCanShow());
}

TEST_F(DragHint, NeverLargerThanHalfTheWindow) {
    TuRecControl* c = Add(10, 10, 20, 20, claWhite);
    Client = {300, 40};
    SetDragHintText(nullptr, std::string(70, 'w') + " " + std::string(70, 'w'), false);
    ShowDragHint(c);
    EXPECT_LE(Hint->FWidth, 150.0f);
    EXPECT_LE(Hint->GetHeight(), 20.0f);
}

TEST_F(DragHint, TextWrapsAtEightyCharactersOutsideQuotes) {
    const std::string solid(200, 'x');
    EXPECT_EQ(WrapHintText(solid), solid); // nowhere to break

    std::string words;
    for (int i = 0; i < 40; ++i)
        words += "word" + std::to_string(i) + " ";
    const std::string wrapped = WrapHintText(words);
    EXPECT_LE(LongestLine(wrapped), 80u);
    EXPECT_GT(std::count(wrapped.begin(), wrapped.end(), '\n'), 2);

    const std::string quoted = "\"" + std::string(50, 'a') + " " + std::string(50, 'b') + "\"";
    EXPECT_EQ(WrapHintText(quoted).find('\n'), std::string::npos);

    SetDragHintText(nullptr, "first/nsecond", false);
    EXPECT_EQ(DragHintText(), "first\nsecond");
}

} // namespace
} // namespace tarvo::testing
