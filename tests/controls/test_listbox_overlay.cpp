// The shared pop-up list of the combo boxes: where SetPanelBounds puts it at
// each zoom, how it stays while the mouse is on it and closes 20 s after the
// mouse left or at once after a choice, the long rows shown in the drag hint,
// and one pop-up for all combo boxes.
#include "controls/standard/uListbox.h"
#include "controls/visual/uHintManager.h"
#include "controls/visual/uListboxOverlay.h"
#include "controls/visual/uVisualServices.h"
#include "tests/controls/VisualTestSupport.h"

namespace tarvo::testing {
namespace {

double gNow = 1000;
double TestNow() {
    return gNow;
}

class ListBoxOverlay : public VisualTest {
  protected:
    void SetUp() override {
        VisualTest::SetUp();
        gNow = 1000;
        SetVisualClock(&TestNow);
        Hint = new TuHintManager(Window, 0, 0, 10, 10);
        SetDragHintPanel(Hint);
    }
    void TearDown() override {
        SetDragHintPanel(nullptr);
        VisualTest::TearDown(); // frees the window and the hint with it
    }
    TuListBox* Combo(float L, float T, const std::string& AItems) {
        TuListBox* c = TuListBox::CreateComboBox(Panel, "", L, T, AItems);
        c->FLocked = LongBoolTrue;
        c->SetVisible(true);
        return c;
    }
    TuGlobalListBoxPanel* Open(TuListBox* C) {
        const TPointF at{C->GetLeft() + 10, C->GetTop() + C->GetHeight() / 2};
        UiSynth::MouseDown(F(), TMouseButton::mbLeft, at);
        UiSynth::MouseUp(F(), TMouseButton::mbLeft, at);
        TuGlobalListBoxPanel* p = ComboPopup();
        EXPECT_TRUE(p && p->GetVisible());
        return p;
    }
    TuHintManager* Hint = nullptr;
};

TEST_F(ListBoxOverlay, PanelBoundsFollowTheZoomAndStayInsideTheForm) {
    // A form room enough for the largest pop-up.
    Window->Form().SetClientSize(600, 500);
    Panel->SetWidth(600);
    Panel->SetHeight(500);
    TuListBox* c = Combo(20, 20, "a,b");
    TuGlobalListBoxPanel* p = Open(c);
    ASSERT_TRUE(p);
    struct TCase {
        float Zoom, Left, Top, Width, Item, Scale;
        float WantL, WantT, WantW, WantH;
    };
    const TCase cases[] = {
        {1, 200, 150, 120, 14, 1, 200, 150, 120, 164},
        {2, 400, 300, 120, 14, 2, 200, 150, 120, 324},
        // Passing the right or bottom edge of the 600 x 500 form: moved back to fit.
        {1, 550, 20, 120, 14, 1, 480, 20, 120, 164},
        {1, 20, 400, 120, 14, 1, 20, 336, 120, 164},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Zoom);
        VisualServices().GlobalZoomScale = [z = k.Zoom] { return z; };
        p->Aborted = true;
        p->SetPanelBounds(k.Left, k.Top, k.Width, k.Item, k.Scale, 10);
        EXPECT_FLOAT_EQ(p->GetLeft(), k.WantL);
        EXPECT_FLOAT_EQ(p->GetTop(), k.WantT);
        EXPECT_FLOAT_EQ(p->GetWidth(), k.WantW);
        EXPECT_FLOAT_EQ(p->GetHeight(), k.WantH);
        EXPECT_FLOAT_EQ(p->LB->ItemHeight, k.Item * k.Scale);
        EXPECT_FLOAT_EQ(p->LB->GetHeight(), k.WantH);
        EXPECT_FALSE(p->Aborted);
    }
    VisualServices().GlobalZoomScale = {};
}

TEST_F(ListBoxOverlay, StaysUnderTheMouseClosesTwentySecondsAfterItLeftAndAtOnceAfterAChoice) {
    TuListBox* c = Combo(20, 20, "a,b,c");
    TuGlobalListBoxPanel* p = Open(c);
    ASSERT_TRUE(p && p->HasTimer());
    EXPECT_DOUBLE_EQ(p->NextCloseTime, 1000 + ListOverlayCloseMs);
    const TPointF row{p->GetLeft() + 10, p->GetTop() + p->LB->ItemHeight * 1.5f};
    UiSynth::MouseMove(F(), row); // the mouse enters the list and rests there
    gNow += 60000;
    p->TimerTick();
    EXPECT_TRUE(p->GetVisible());
    UiSynth::MouseMove(F(), {390, 290}); // it leaves
    gNow += 19000;
    p->TimerTick();
    EXPECT_TRUE(p->GetVisible());
    gNow += 2000;
    p->TimerTick();
    EXPECT_FALSE(p->GetVisible());
    EXPECT_FALSE(p->HasTimer());
    EXPECT_EQ(ComboPopup(), p); // hidden, kept until the next opening

    // A choice hides it at once; the next tick frees the timer.
    p = Open(c);
    ASSERT_TRUE(p);
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, row);
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, row);
    EXPECT_EQ(c->FindDispItemIndex(), 1);
    EXPECT_FALSE(p->GetVisible());
    EXPECT_TRUE(p->HasTimer());
    p->TimerTick();
    EXPECT_FALSE(p->HasTimer());
}

TEST_F(ListBoxOverlay, LongRowsShowInTheDragHintAndOneComboFreesTheOthersPopup) {
    const std::string twenty(20, 'x'), longer(21, 'y');
    TuListBox* c = Combo(20, 20, twenty + "," + longer);
    TuGlobalListBoxPanel* p = Open(c);
    ASSERT_TRUE(p);
    const float ih = p->LB->ItemHeight;
    UiSynth::MouseMove(F(), {p->GetLeft() + 10, p->GetTop() + ih * 1.5f});
    EXPECT_EQ(DragHintText(), longer);
    UiSynth::MouseMove(F(), {p->GetLeft() + 10, p->GetTop() + ih * 0.5f});
    EXPECT_EQ(DragHintText(), "");

    const int64_t first = p->UID();
    TuListBox* other = Combo(220, 20, "d,e");
    TuGlobalListBoxPanel* q = Open(other);
    ASSERT_TRUE(q);
    EXPECT_NE(q->UID(), first);
    EXPECT_EQ(q->LB->GetCommaText(), "d,e");
    EXPECT_EQ(q->Target(), other);
}

} // namespace
} // namespace tarvo::testing
