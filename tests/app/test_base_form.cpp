// The base form: geometry kept on screen, saved geometry, the form lists,
// remembered sizes and the key path.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "AppTestSupport.h"
#include "app/form/uForm.h"
#include "controls/visual/uMousePosition.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "platform/ui/uUiForm.h"
#include "platform/ui/uUiSynth.h"

namespace tarvo {
namespace {

TEST(BaseFormGeometry, KeptOnTheDisplayThatHoldsItOnEveryScreenLayout) {
    const TRectF hd{0, 0, 1920, 1080};
    const TRectF right{1920, 0, 3200, 1024};   // a second display to the right
    const TRectF below{0, 1080, 1920, 2160};   // a second display below, top not 0
    const TRectF leftNeg{-1280, 200, 0, 1224}; // left of the primary, negative x
    // A form that would stick out is moved back to leave a margin of 2: 1920 - 800 - 2 = 1118
    // across and 1080 - 600 - 2 = 478 down. The display's own edges count, so on the one to the
    // right it is 3200 - 800 - 2 = 2398. A form cut to the full display size still starts at 2, 2.
    struct Case {
        const char* Name;
        std::vector<TRectF> Displays;
        TFormGeometry In, Out;
        int32_t Display;
    } cases[] = {
        {"inside stays", {hd}, {100, 100, 800, 600}, {100, 100, 800, 600}, 0},
        {"past the right edge moves left", {hd}, {1500, 100, 800, 600}, {1118, 100, 800, 600}, 0},
        {"past the bottom moves up", {hd}, {100, 900, 800, 600}, {100, 478, 800, 600}, 0},
        {"negative position moves in by the margin", {hd}, {-50, -30, 800, 600}, {2, 2, 800, 600}, 1 - 1},
        {"larger than the display is cut to it", {hd}, {0, 0, 5000, 3000}, {2, 2, 1920, 1080}, 0},
        {"second display keeps its own bounds", {hd, right}, {2000, 50, 800, 600}, {2000, 50, 800, 600}, 1},
        {"second display right edge", {hd, right}, {3000, 50, 800, 600}, {2398, 50, 800, 600}, 1},
        {"display whose top is not 0 keeps an inside form",
         {hd, below},
         {100, 1200, 800, 600},
         {100, 1200, 800, 600},
         1},
        {"display whose top is not 0 bottom edge",
         {hd, below},
         {100, 2000, 800, 600},
         {100, 1558, 800, 600},
         1},
        {"negative display", {hd, leftNeg}, {-1000, 300, 800, 600}, {-1000, 300, 800, 600}, 1},
        {"saved on a display that is gone comes to the nearest",
         {hd},
         {2500, 300, 800, 600},
         {1118, 300, 800, 600},
         0},
        {"above every display comes down", {hd, right}, {2200, -500, 800, 600}, {2200, 2, 800, 600}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The display is chosen by the top left corner alone. A corner outside them all goes to
        // the nearest: 2500, 300 with one display gives 0, and 2200, -500 gives the display on the
        // right.
        const int32_t d = DisplayOfPoint(c.Displays, float(c.In.Left), float(c.In.Top));
        // Asserted and not just expected, because the number is used as an index two lines on.
        ASSERT_EQ(d, c.Display);
        const TFormGeometry out = KeepGeometryOnDisplay(c.In, c.Displays[size_t(d)]);
        EXPECT_EQ(out, c.Out) << out.Left << "," << out.Top << " " << out.Width << "x" << out.Height;
    }
    // Without displays there is nothing to point to, so a caller has to check for -1 before using
    // the result as an index.
    EXPECT_EQ(DisplayOfPoint({}, 0, 0), -1);
}

class BaseFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureHeadlessApplication();
        test::KeepModifierKeys(Kept);
    }
    testing::TKeptGlobals Kept;
};

TEST_F(BaseFormTest, LoadDataCutsSizesKeepsMissingKeysAndSaveDataWritesThemBack) {
    TuForm form;
    form.Form().SetPosition(40, 50);
    form.Form().SetClientSize(300, 200);
    TuMemIniFile ini("");
    // Two of the four keys are written. The width is far too large and gets cut, while the missing
    // height must leave the form's own 200 in place.
    ini.WriteInteger("F", "CLIENTWIDTH", 5000);
    ini.WriteInteger("F", "TOP", 60);
    form.LoadData(ini, "F");
    // The offscreen screen is smaller than 4096: the screen rule cuts further.
    const TRectF screen = GetUiScreens().front();
    // Two limits apply and the smaller one wins: on a screen 1920 wide, 5000 is first cut to 4096
    // and then to 1920.
    EXPECT_EQ(form.Form().ClientWidth(), std::min<int32_t>(4096, int32_t(screen.Right - screen.Left)));
    EXPECT_EQ(form.Form().ClientHeight(), 200);
    EXPECT_EQ(form.Form().Top(), 60);

    // Saving goes to a fresh ini and another section, with new numbers, so the values read back
    // cannot come from the loading above.
    TuMemIniFile out("");
    form.Form().SetPosition(10, 20);
    form.Form().SetClientSize(320, 240);
    form.SaveData(out, "G");
    EXPECT_EQ(out.ReadInteger("G", "LEFT", -1), 10);
    EXPECT_EQ(out.ReadInteger("G", "TOP", -1), 20);
    EXPECT_EQ(out.ReadInteger("G", "CLIENTWIDTH", -1), 320);
    EXPECT_EQ(out.ReadInteger("G", "CLIENTHEIGHT", -1), 240);
}

TEST_F(BaseFormTest, FormListsFollowShowHideAndDestroy) {
    auto a = std::make_unique<TuForm>();
    auto b = std::make_unique<TuForm>();
    // Destroyed without having been shown, so the list of all forms must drop a form that did not
    // go through show and hide.
    auto never = std::make_unique<TuForm>();
    EXPECT_EQ(a->checkcode, FormCheckCode);
    a->SetVisible();
    b->SetVisible();
    a->SetVisible(); // shown twice: once in the visible list, last of all forms
    // Held by reference, so the later counts see the list as it is after each hide and destroy.
    auto& visible = VisibleFormsList();
    EXPECT_EQ(std::count(visible.begin(), visible.end(), a.get()), 1);
    EXPECT_EQ(FormsList().back(), a.get());
    b->SetInVisible();
    EXPECT_EQ(std::count(visible.begin(), visible.end(), b.get()), 0);
    // The address is kept for comparing with the list entries and is not followed once the form is
    // gone.
    TuForm* gone = never.get();
    never.reset();
    EXPECT_EQ(std::count(FormsList().begin(), FormsList().end(), gone), 0);
    TuForm* aa = a.get();
    a.reset();
    EXPECT_EQ(std::count(FormsList().begin(), FormsList().end(), aa), 0);
    EXPECT_EQ(std::count(visible.begin(), visible.end(), aa), 0);
}

TEST_F(BaseFormTest, HiddenSizeComesBackAtTheNextShowAndTinyFormsAreWidened) {
    TuForm form;
    form.Form().SetClientSize(300, 200);
    form.SetVisible();
    form.SetInVisible();
    // Changes the size while the form is hidden. The next show must bring back the 300 by 200 it
    // had when it was hidden, not this size.
    form.Form().SetClientSize(500, 400);
    form.SetVisible();
    EXPECT_EQ(form.Form().ClientWidth(), 300);
    EXPECT_EQ(form.Form().ClientHeight(), 200);
    form.SetInVisible();

    TuForm tiny;
    // Just the width is too small here: it is raised from 5 to 50, while the height of 300 stays
    // as it is.
    tiny.Form().SetClientSize(5, 300);
    tiny.SetVisible();
    EXPECT_EQ(tiny.Form().ClientWidth(), 50);
    EXPECT_EQ(tiny.Form().ClientHeight(), 300);
    tiny.SetInVisible();
}

TEST_F(BaseFormTest, ModalLoopKeepsEventsFlowingAndRaisesTheDialogFlagUntilItEnds) {
    TuForm form;
    bool flagSeen = false;
    // Queued before the modal call, because uShowModal does not return until a result is set. The
    // delay lets the loop start first; the queued call then reads the flag from inside it and ends
    // it with mrOk.
    QueueOnMainThread(
        [&] {
            flagSeen = TarvoSettings.DialogShowing;
            form.Form().SetModalResult(mrOk);
        },
        30);
    EXPECT_EQ(form.uShowModal(), mrOk);
    EXPECT_TRUE(flagSeen);
    EXPECT_FALSE(TarvoSettings.DialogShowing);
    EXPECT_FALSE(form.Form().Visible());
    auto& visible = VisibleFormsList();
    EXPECT_EQ(std::count(visible.begin(), visible.end(), &form), 0);
}

TEST_F(BaseFormTest, PointerInputRecordsTheMouseStateAndAMoveAsksForTheFocusRule) {
    TuForm form;
    form.Form().SetClientSize(400, 200);
    form.SetVisible();
    int doubleClicks = 0;
    form.FOnDblClick = [&](TuForm*) { ++doubleClicks; };
    // Sets the program's clock by hand, so the time recorded with the press can be compared
    // exactly.
    TarvoSettings.TickCountMs = 1234;
    UiSynth::MouseDown(form.Form(), TMouseButton::mbRight, {100, 50});
    EXPECT_TRUE(TarvoSettings.MouseDownRight);
    // The form's own flag goes up for the right button too, so it cannot be used to tell which
    // button is held.
    EXPECT_TRUE(form.MouseLeftDown);
    EXPECT_EQ(TarvoSettings.MouseTime.load(), 1234);
    UiSynth::MouseUp(form.Form(), TMouseButton::mbRight, {100, 50});
    EXPECT_FALSE(TarvoSettings.MouseDownRight);
    EXPECT_FALSE(form.MouseLeftDown);
    UiSynth::DoubleClick(form.Form(), TMouseButton::mbLeft, {10, 10});
    EXPECT_EQ(doubleClicks, 1);
    // Ends the double click with a release, so the moves that follow are not made with the button
    // held.
    UiSynth::MouseUp(form.Form(), TMouseButton::mbLeft, {10, 10});

    UiSynth::MouseMove(form.Form(), {100, 50});
    // The position is kept as a share of the client area, 100 / 400 across and 50 / 200 down,
    // while MousePosX holds the plain 100.
    EXPECT_FLOAT_EQ(TarvoSettings.MouseXpc, 0.25f);
    EXPECT_FLOAT_EQ(TarvoSettings.MouseYpc, 0.25f);
    EXPECT_FLOAT_EQ(form.MousePosX, 100);
    // The total runs on across forms and tests, so the difference is what counts: -120 + 240 =
    // 120.
    const double total = MousePosition.WheelTotal();
    UiSynth::Wheel(form.Form(), {100, 50}, -120);
    EXPECT_FLOAT_EQ(TarvoSettings.MouseWheelDelta, -120);
    UiSynth::Wheel(form.Form(), {100, 50}, 240);
    EXPECT_DOUBLE_EQ(MousePosition.WheelTotal() - total, 120); // every step is summed
    form.SetInVisible();
}

TEST_F(BaseFormTest, EscapeRunsCancelEscAfterTheShortcutsAndNothingRunsWhileQuitting) {
    struct TEscForm : TuForm {
        std::vector<std::string>* Log = nullptr;
        void CancelEsc() override { Log->push_back("cancel"); }
    };
    std::vector<std::string> log;
    TEscForm form;
    form.Log = &log;
    SetShortCutHandlers([&](int32_t k, TShiftState) { log.push_back("shortcut " + std::to_string(k)); },
                        nullptr);
    // One Escape gives two entries: the shortcut handler hears the key first and CancelEsc
    // follows.
    form.KeyDown(27, 0, 0);
    // A key without a character is reported with 200 added, so 37 arrives as 237. The typed q of
    // the next call arrives as 81, the code of the capital Q.
    form.KeyDown(37, 0, 0);
    form.KeyDown(0, U'q', 0);
    // With this set, the Escape below must leave no entry at all, neither shortcut nor cancel.
    TarvoSettings.Quiting = LongBoolTrue;
    form.KeyDown(27, 0, 0);
    TarvoSettings.Quiting = 0;
    // The handler refers to the local log, so it has to be removed before the test ends.
    SetShortCutHandlers(nullptr, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"shortcut 27", "cancel", "shortcut 237", "shortcut 81"}));
}

// A focused control (the patch editor's view) hears a key first; the keys it
// leaves are the window's shortcuts, those it takes are not.
TEST_F(BaseFormTest, AFocusedControlLeavesTheKeysItDoesNotTakeToTheShortcuts) {
    struct TDeleteTaker : TControl {
        void KeyDown(uint16_t& Key, char32_t& KeyChar, TShiftState) override {
            // Setting both the key and the character to zero marks the key as taken. Keys left
            // unchanged go on to the window.
            if (Key == 46) Key = 0, KeyChar = 0;
        }
    };
    std::vector<std::string> log;
    TuForm form;
    // The window lets go of its controls without freeing them: this one goes before it.
    auto owned = std::make_unique<TDeleteTaker>();
    TDeleteTaker* taker = owned.get();
    taker->CanFocus = true;
    taker->SetParent(form.Form().Root());
    taker->SetFocus();
    // Without the focus the control would hear nothing and the test would not show what it is for,
    // so it stops here.
    ASSERT_EQ(form.Form().Focused(), taker);
    SetShortCutHandlers([&](int32_t k, TShiftState) { log.push_back("shortcut " + std::to_string(k)); },
                        nullptr);
    UiSynth::Key(form.Form(), 46, 0);       // Delete: the control's
    UiSynth::Key(form.Form(), 32, U' ');    // Space: the main switch's
    // The handler gets the plain code of S, 83; the Ctrl state comes in its second argument, which
    // the log leaves out.
    UiSynth::Key(form.Form(), 'S', U's', ssCtrl);
    SetShortCutHandlers(nullptr, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"shortcut 32", "shortcut " + std::to_string(int('S'))}));
    form.SetInVisible();
}

} // namespace
} // namespace tarvo
