// The drag hint: its text (translation markers, wrapping at 80 characters
// outside quotes), where it shows near the mouse, its size limits, and what
// hides it.
#include <gtest/gtest.h>

#include <sstream>

#include "VisualTestSupport.h"
#include "controls/visual/uHintManager.h"

namespace tarvo::testing {
namespace {

// Sets up a hint over a 1200 by 800 back control. The services are replaced by lambdas that read
// the fixture's members, so a test moves the mouse or resizes the client area by assigning Mouse
// or Client, with no real window input.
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
        // The hint is withdrawn as drag hint panel before it is deleted, so that no pointer to a
        // freed control stays registered.
        SetDragHintPanel(nullptr);
        delete Hint;
        delete Back;
        VisualTest::TearDown();
    }
    // Length in bytes of the longest line, without its line break: "ab\nabcd" gives 4 and an empty
    // text gives 0.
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
    // The mouse at 1000, 500 is divided by the zoom, and so is the offset of 40. At zoom 2 that
    // makes 500 + 20 = 520 and 250 - 20 = 230. At zoom 1 the hint flips to the left, at 660.
    struct {
        float Zoom, Left, Top;
    } cases[] = {
        {1, 1000 - 40 - 300, 460}, // 1040 + 300 would pass 1200
        {2, 520, 230},
    };
    for (const auto& k : cases) {
        Back->FZoomScale = k.Zoom;
        // Set again in each pass, so that both cases start from 300 whatever width the showing
        // before left.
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
    // Without this the later checks for a hidden hint could pass on a hint that had never been
    // shown.
    ASSERT_TRUE(Hint->GetCanShow());
    SetDragHintText(nullptr, "", false);
    ShowDragHint(c);
    EXPECT_FALSE(Hint->GetCanShow());

    SetDragHintText(nullptr, "drop here", false);
    ShowDragHint(c);
    Hint->doOnMouseEnter(Hint);
    EXPECT_FALSE(Hint->GetCanShow());

    // The mouse has already hidden the hint, so this step checks that ShowDragHint does not bring
    // it back while the setting is on.
    ExpertPolicy.DisableHint = LongBoolTrue;
    ShowDragHint(c);
    // Restored before the check, so the policy does not stay changed for the code that follows.
    ExpertPolicy.DisableHint = 0;
    EXPECT_FALSE(Hint->GetCanShow());
}

TEST_F(DragHint, NeverLargerThanHalfTheWindow) {
    TuRecControl* c = Add(10, 10, 20, 20, claWhite);
    // Half of this area is 150 by 20, the two limits checked below.
    Client = {300, 40};
    // The text has 141 characters and one space, so wrapping can split it into two lines of 70.
    // That strains the height as well as the width.
    SetDragHintText(nullptr, std::string(70, 'w') + " " + std::string(70, 'w'), false);
    ShowDragHint(c);
    EXPECT_LE(Hint->FWidth, 150.0f);
    EXPECT_LE(Hint->GetHeight(), 20.0f);
}

TEST_F(DragHint, TextWrapsAtEightyCharactersOutsideQuotes) {
    const std::string solid(200, 'x');
    EXPECT_EQ(WrapHintText(solid), solid); // nowhere to break

    std::string words;
    // Ten words of 6 characters and thirty of 7, spaces included, make 270. Lines of at most 80
    // need four rows for that, hence more than two line breaks.
    for (int i = 0; i < 40; ++i)
        words += "word" + std::to_string(i) + " ";
    const std::string wrapped = WrapHintText(words);
    EXPECT_LE(LongestLine(wrapped), 80u);
    EXPECT_GT(std::count(wrapped.begin(), wrapped.end(), '\n'), 2);

    // 103 characters with a space in the middle: it would be wrapped there if the quotes did not
    // protect it.
    const std::string quoted = "\"" + std::string(50, 'a') + " " + std::string(50, 'b') + "\"";
    EXPECT_EQ(WrapHintText(quoted).find('\n'), std::string::npos);

    SetDragHintText(nullptr, "first/nsecond", false);
    EXPECT_EQ(DragHintText(), "first\nsecond");
}

// Hover hints in a window: the hint shows inside the panel that hosts it,
// next to the mouse, and follows what the mouse is over.
class HoverHint : public VisualTest {
  protected:
    void SetUp() override {
        VisualTest::SetUp();
        // HintPixels finds the hint by colour, so its back and font must stay clearly apart from
        // the white panel and the blue and lime controls.
        PaletteColors[clHintsBack] = 0xFFFFFF00;
        PaletteColors[clHintsFont] = claBlack;
        Hint = new TuHintManager(Panel, 10, 10, 10, 10);
        SetDragHintPanel(Hint);
        TVisualServices& s = VisualServices();
        s.BackPanelOf = [this](TForm*) -> TuControlBase* { return Panel; };
        s.MouseInForm = [this](TForm*) { return Mouse; };
        s.MainClientSize = [] { return TSizeF{400, 300}; };
    }
    void TearDown() override {
        // Removes the lambda that a test may have installed, so that it does not answer for later
        // windows.
        ControlServices().RemoteAssignmentsHint = nullptr;
        SetDragHintPanel(nullptr);
        VisualTest::TearDown();
    }
    // Mouse is assigned before the event is sent because the hint takes its place from
    // MouseInForm. The other way round it could be placed at the previous point.
    void MoveTo(float X, float Y) {
        Mouse = {X, Y};
        UiSynth::MouseMove(F(), Mouse);
        Serve(5);
    }
    // Pixels of the window that are neither the white panel nor the two
    // controls: the hint's back and text.
    int HintPixels() {
        auto shot = Shot();
        int n = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                const uitest::Rgba p = uitest::At(*shot, x, y);
                n += uitest::Near(claWhite, p, 16) || uitest::Near(claBlue, p, 16) || uitest::Near(claLime, p, 16)
                         ? 0
                         : 1;
            }
        return n;
    }
    TuHintManager* Hint = nullptr;
    TPointF Mouse{0, 0};
};

TEST_F(HoverHint, TheControlUnderTheMouseShowsItsHintAndLeavingHidesIt) {
    TuRecControl* knob = Add(50, 150, 60, 40, claBlue, "knob");
    knob->MouseOverHint = "turn to/nchange";
    Add(250, 150, 60, 40, claLime, "plain");
    // The baseline: before any hint shows, the window holds nothing but the three excluded
    // colours, so pixels counted later belong to the hint.
    EXPECT_EQ(HintPixels(), 0);

    MoveTo(70, 170);
    ASSERT_TRUE(Hint->GetVisible());
    EXPECT_EQ(DragHintText(), "turn to\nchange");
    EXPECT_EQ(Hint->FLeft, 70 + 40);
    EXPECT_EQ(Hint->FTop, 170 - 40);
    // Checks the drawn window and not just the control's state: more than half of the hint's area
    // must have changed colour.
    EXPECT_GT(HintPixels(), int(Hint->FWidth * Hint->GetHeight() / 2));

    // This point lies between the controls, as knob ends at x = 110 and plain starts at 250.
    MoveTo(200, 170); // the panel: no hint of its own
    EXPECT_FALSE(Hint->GetVisible());
    EXPECT_EQ(HintPixels(), 0);

    // Without a hint of its own a control lists its remote assignments.
    ControlServices().RemoteAssignmentsHint = [](const TuControlBase* C) {
        // Answers for one caption and gives an empty text for the rest, so the hint expected below
        // can come only from the control named plain.
        return C->FCaption == "plain" ? std::string("key : P") : std::string();
    };
    MoveTo(270, 170);
    ASSERT_TRUE(Hint->GetVisible());
    EXPECT_EQ(DragHintText(), "key : P");
    EXPECT_EQ(Hint->FCaption, "key : P");
}

} // namespace
} // namespace tarvo::testing
