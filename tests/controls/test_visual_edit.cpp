// Control visuals in edit mode: the in-place caption editor, the selection
// frame, the selector of an unlocked control with grid snapping, and copying
// size, design and colour between controls.
#include <gtest/gtest.h>

#include <filesystem>

#include "VisualTestSupport.h"
#include "platform/ui/uUiMemo.h"

namespace tarvo::testing {
namespace {

// ---- caption editor ----

class VisualCaptionEdit : public VisualTest {
  protected:
    // Adds a control that may be renamed and opens the editor on it with an Alt press at (60, 50).
    // The request is handled on the main queue, so the editor exists only after the drain. The
    // control is 50 wide, less than the editor's minimum.
    TuRecControl* Open(const std::string& ACaption) {
        TuRecControl* c = Add(50, 40, 50, 30, claBlue, ACaption);
        c->CanEditCaption = LongBoolTrue;
        c->Handlers().LocalEditKeyPressed = [this](const std::string& S) { Typed.push_back(S); };
        UiSynth::MouseMove(F(), {60, 50});
        UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, 50}, ssAlt); // the rename request
        UiSynth::MouseUp(F(), TMouseButton::mbLeft, {60, 50});
        Drain(qtMain);
        return c;
    }
    // Holds the whole text after each change, not the single keys, so the last entry is what the
    // editor contains.
    std::vector<std::string> Typed;
};

TEST_F(VisualCaptionEdit, AltClickOpensTheEditorAndReturnApplies) {
    TuRecControl* c = Open("Gain");
    TMemo* m = SharedCaptionEditor();
    ASSERT_NE(m, nullptr);
    // The whole caption starts out selected, so the first key typed replaces "Gain" instead of
    // adding to it.
    EXPECT_EQ(m->SelectedText(), "Gain");
    EXPECT_EQ(m->Bounds().Width(), 80);  // never narrower than 80
    EXPECT_EQ(m->Bounds().Top, 40 + 10); // at the pointer's height
    UiSynth::MemoKey(*m, 'V', U'V');
    UiSynth::MemoKey(*m, 'O', U'o');
    UiSynth::MemoKey(*m, vkReturn, 0, ssShift); // a new line, no validation
    UiSynth::MemoKey(*m, 'L', U'l');
    // Typing reaches the preview handler only; the caption itself waits for a plain Return.
    EXPECT_EQ(c->FCaption, "Gain");
    ASSERT_FALSE(Typed.empty());
    EXPECT_EQ(Typed.back(), "Vo\nl");
    UiSynth::MemoKey(*m, vkReturn, 0);
    EXPECT_EQ(c->FCaption, "Vo\nl");
    EXPECT_EQ(SharedCaptionEditor(), nullptr);
    EXPECT_EQ(TarvoSettings.CurrentLocalEditControlVisual, nullptr);
}

TEST_F(VisualCaptionEdit, EscapeAndAnIdleEditorDiscardWhatWasTyped) {
    // Static so that the lambda can read it without a capture, and so that it stays valid after
    // the test body returns.
    static double now = 0;
    SetVisualClock([] { return now; });
    TuRecControl* c = Open("Gain");
    UiSynth::MemoKey(*SharedCaptionEditor(), 'X', U'X');
    UiSynth::MemoKey(*SharedCaptionEditor(), vkEscape, 0);
    EXPECT_EQ(c->FCaption, "Gain");
    EXPECT_EQ(SharedCaptionEditor(), nullptr);
    EXPECT_EQ(Typed.back(), "X"); // the live preview saw the change

    c->Forget();
    // Repeats the opening clicks by hand, because Open would add a second control at the same
    // place.
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, 50}, ssAlt);
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {60, 50});
    Drain(qtMain);
    TMemo* m = SharedCaptionEditor();
    ASSERT_NE(m, nullptr);
    now += 20000;
    UiSynth::MemoKey(*m, 'Y', U'Y'); // a key resets the 30 s limit
    TuControlBaseVisual* v = VisualOf(c);
    // The clock now stands at 40000 with the last key at 20000, so the editor has been idle for 20
    // s and stays. Counted from its opening it would be 40 s, over the limit.
    now += 20000;
    v->OnEditTimer();
    EXPECT_NE(SharedCaptionEditor(), nullptr);
    // 51000 less 20000 is 31 s of idling, just past the limit, so this tick closes the editor.
    now += 11000;
    v->OnEditTimer();
    EXPECT_EQ(SharedCaptionEditor(), nullptr);
    EXPECT_EQ(TarvoSettings.CurrentLocalEditControlVisual, nullptr);
    EXPECT_EQ(c->FCaption, "Gain"); // left alone: nothing applied
    EXPECT_EQ(Typed.back(), "Y");
}

TEST_F(VisualCaptionEdit, ControlsThatCannotBeRenamedWarn) {
    TuRecControl* c = Add(50, 40, 120, 30, claBlue, "Fixed");
    VisualOf(c)->EditCaption();
    EXPECT_EQ(SharedCaptionEditor(), nullptr);
    EXPECT_TRUE(uitest::TraceRingHolds("warning_cant_rename"));
    c->CanEditCaption = LongBoolTrue;
    VisualOf(c)->EditCaption();
    ASSERT_NE(SharedCaptionEditor(), nullptr);
    // Above the minimum of 80 the editor takes the width of the control.
    EXPECT_EQ(SharedCaptionEditor()->Bounds().Width(), 120);
    delete c; // the editor closes with its visual
    EXPECT_EQ(SharedCaptionEditor(), nullptr);
}

// ---- selection frame ----

class SelectionFrame : public VisualTest {
  protected:
    // The frame covers 100 to 160 across and 100 to 140 down in its parent. The two handlers
    // record each tracking step, with true for a move, and count the finished gestures.
    void SetUp() override {
        VisualTest::SetUp();
        Sel = new TuSelection(nullptr);
        Sel->SetParent(VisualOf(Panel));
        Sel->SetBounds(100, 100, 60, 40);
        Sel->OnTrack = [this](TControl*, TMouseButton, TShiftState, bool M) { Moves.push_back(M); };
        Sel->OnChange = [this](TControl*) { ++Changes; };
    }
    // The frame goes first, while the visual it is parented to still exists.
    void TearDown() override {
        delete Sel; // a parent visual does not own its children
        VisualTest::TearDown();
    }
    TuSelection* Sel = nullptr;
    std::vector<bool> Moves;
    int Changes = 0;
};

TEST_F(SelectionFrame, PressesGrabTheFirstGripThatHoldsThem) {
    struct Case {
        float Grip, X, Y;
        const char* Grab;
    };
    // Points are relative to the 60 by 40 frame. A grip of size 3 reaches 3 beyond its corner, so
    // (63, 0) still grabs the right top. With size 0 only the exact corner counts, and (1, 1) is a
    // move. With size 20 the point (20, 20) lies in both left squares, since the lower one spans
    // 20 to 60 down.
    const Case cases[] = {
        {3, -3, -3, "lt"}, {3, 63, 0, "rt"},  {3, 60, 43, "rb"},  {3, 0, 40, "lb"}, {3, 30, 20, "move"},
        {0, 0, 0, "lt"},   {0, 1, 1, "move"}, {20, 20, 20, "lt"}, // overlapping squares: left-top first
    };
    for (const Case& k : cases) {
        Sel->SetGripSize(k.Grip);
        Sel->MouseDown(TMouseButton::mbLeft, 0, k.X, k.Y);
        const std::string got = Sel->FLeftTop       ? "lt"
                                : Sel->FRightTop    ? "rt"
                                : Sel->FRightBottom ? "rb"
                                : Sel->FLeftBottom  ? "lb"
                                : Sel->FMove        ? "move"
                                                    : "none";
        EXPECT_EQ(got, k.Grab) << k.Grip << " " << k.X << "," << k.Y;
        // Ends the grab so that the next case starts with no grip held. The release reports a
        // change even though nothing moved, which is why the count equals the number of cases.
        Sel->MouseUp(TMouseButton::mbLeft, 0, k.X, k.Y);
    }
    EXPECT_EQ(Changes, int(std::size(cases)));
}

TEST_F(SelectionFrame, MovesStopAtTheParentsOriginOnly) {
    UiSynth::MouseMove(F(), {130, 120});
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {130, 120});
    // The press was 30 to the right of the frame's left edge and that distance is kept: 40 - 30
    // gives 10. At pointer 0 the sum is -30, which is held at 0.
    UiSynth::MouseMove(F(), {40, 120}, ssLeft);
    EXPECT_EQ(Sel->Position(), TPointF(10, 100));
    UiSynth::MouseMove(F(), {0, 120}, ssLeft);
    EXPECT_EQ(Sel->Position().X, 0);
    UiSynth::MouseMove(F(), {900, 120}, ssLeft);
    EXPECT_GT(Sel->Position().X, 400);
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {900, 120});
    // One tracking call for each of the three drag steps, but a single change when the button is
    // released.
    EXPECT_EQ(Moves, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(Changes, 1);
}

TEST_F(SelectionFrame, ResizingKeepsTheMinimumAndOptionallyTheRatio) {
    Sel->MouseDown(TMouseButton::mbLeft, 0, 60, 40);
    // The right bottom corner would follow the pointer to a size of 5 by 5, but both sides stop at
    // the default minimum of 15.
    Sel->MouseMove(ssLeft, 5, 5);
    EXPECT_EQ(Sel->Width(), 15);
    EXPECT_EQ(Sel->Height(), 15);
    Sel->MouseUp(TMouseButton::mbLeft, 0, 5, 5);

    Sel->SetBounds(100, 100, 100, 50);
    Sel->Proportional = true;
    Sel->MouseDown(TMouseButton::mbLeft, 0, 100, 50);
    // The ratio is 100 to 50. The width follows the pointer to 80 and the height becomes 40 from
    // the ratio, not 30 from the pointer.
    Sel->MouseMove(ssLeft, 80, 30);
    EXPECT_EQ(Sel->Width(), 80);
    EXPECT_EQ(Sel->Height(), 40);
    // The new minimum applies to the drag in progress. A width of 40 would give a height of 20,
    // which is raised to 30, and the width then grows to 60 to keep the ratio.
    Sel->SetMinSize(30);
    Sel->MouseMove(ssLeft, 40, 10);
    EXPECT_EQ(Sel->Width(), 60);
    EXPECT_EQ(Sel->Height(), 30);
    Sel->MouseUp(TMouseButton::mbLeft, 0, 40, 10);

    // Other buttons never move or resize.
    const TRectF before = Sel->BoundsRect();
    Sel->MouseDown(TMouseButton::mbRight, ssRight, 30, 20);
    Sel->MouseMove(ssRight, 80, 80);
    EXPECT_EQ(Sel->BoundsRect(), before);

    // Values out of range are clamped, not refused: grips to between 0 and 20, the minimum size to
    // at least 1.
    Sel->SetGripSize(25);
    EXPECT_EQ(Sel->GripSize(), 20);
    Sel->SetGripSize(-2);
    EXPECT_EQ(Sel->GripSize(), 0);
    Sel->SetMinSize(0);
    EXPECT_EQ(Sel->MinSize(), 1);
}

TEST_F(SelectionFrame, HoverHighlightsGripsUntilLeaving) {
    UiSynth::MouseMove(F(), {130, 120});
    // This is the frame's right bottom corner, 100 + 60 and 100 + 40. No button is down, so only
    // the highlight changes.
    UiSynth::MouseMove(F(), {160, 140});
    EXPECT_TRUE(Sel->FRightBottomHot);
    EXPECT_FALSE(Sel->FLeftTopHot);
    UiSynth::MouseMove(F(), {300, 250});
    EXPECT_FALSE(Sel->FRightBottomHot);
}

// ---- selector of an unlocked control ----

class VisualSelector : public VisualTest {
  protected:
    // The resize options are set before unlocking because the selector is created at that moment.
    TuRecControl* Unlocked(float L, float T, float W, float H) {
        TuRecControl* c = Add(L, T, W, H, claBlue);
        c->ResizeGripEnabled = c->CanResize = LongBoolTrue;
        c->SetLocked(false);
        return c;
    }
};

TEST_F(VisualSelector, MovingOneSelectorMovesEverySelectedControl) {
    TuRecControl* a = Unlocked(20, 20, 50, 30);
    TuRecControl* b = Unlocked(120, 20, 40, 40);
    TuRecControl* c = Unlocked(220, 20, 60, 20);
    ASSERT_NE(VisualOf(a)->Selector(), nullptr);
    EXPECT_EQ(VisualOf(a)->Selector()->BoundsRect(), TRectF(20, 20, 70, 50));
    // With Shift held each selection adds to the ones before it. It is released before the drag so
    // that the press is an ordinary one.
    TarvoSettings.ShiftPressed = true;
    for (TuRecControl* x : {a, b, c})
        x->SetSelected(true);
    TarvoSettings.ShiftPressed = false;
    UiSynth::MouseMove(F(), {40, 30});
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {40, 30});
    UiSynth::MouseMove(F(), {50, 35}, ssLeft);
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {50, 35});
    // The drag runs from (40, 30) to (50, 35), so each selected control shifts by 10 and 5, though
    // only the first one's selector was touched.
    EXPECT_EQ(TPointF(a->FLeft, a->FTop), TPointF(30, 25));
    EXPECT_EQ(TPointF(b->FLeft, b->FTop), TPointF(130, 25));
    EXPECT_EQ(TPointF(c->FLeft, c->FTop), TPointF(230, 25));
    EXPECT_EQ(TPointF(b->FWidth, b->GetHeight()), TPointF(40, 40));
    // The visual and the selector have to follow the control's own coordinates; a mismatch would
    // draw the control in one place and grab it in another.
    EXPECT_EQ(VisualOf(b)->TControl::Position(), TPointF(130, 25));
    EXPECT_EQ(VisualOf(b)->Selector()->BoundsRect(), TRectF(130, 25, 170, 65));
    a->SetLocked(true);
    EXPECT_EQ(VisualOf(a)->Selector(), nullptr);
}

TEST_F(VisualSelector, ReleasingSnapsToTheGridAndSizesStayAboveThree) {
    // With a grid of 8, a left of 13 goes to 16 and a width of 37 to 40, the nearest multiples.
    // The top of 16 and the height of 24 already fit and stay. The press and release alone are
    // enough, without a move.
    Panel->Grid = 8;
    TuRecControl* a = Unlocked(13, 16, 37, 24);
    a->SetSelected(true);
    UiSynth::MouseMove(F(), {30, 30});
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {30, 30});
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {30, 30});
    EXPECT_EQ(a->FLeft, 16);
    EXPECT_EQ(a->FWidth, 40);
    EXPECT_EQ(a->FTop, 16);
    EXPECT_EQ(a->GetHeight(), 24);

    Panel->Grid = 0;
    TuSelection* s = VisualOf(a)->Selector();
    // Shrinks the selector directly and then reports a resize step by hand, as a drag would not
    // easily get below the frame's own minimum. The control stops at 3 although its selector is 1
    // wide.
    s->SetBounds(s->Position().X, s->Position().Y, 1, s->Height());
    VisualOf(a)->SelectorTrack(TMouseButton::mbLeft, ssLeft, false);
    EXPECT_EQ(a->FWidth, 3);

    a->SetLocked(true);
    // Changed while the control is locked and has no selector; the one made on unlocking takes the
    // option up.
    a->HideSelectorGrip = LongBoolTrue;
    a->SetLocked(false);
    EXPECT_EQ(VisualOf(a)->Selector()->GripSize(), 0);
}

// A press that moves nothing (a click to play a control, to open a panel) is
// no change to save; a move is.
TEST_F(VisualSelector, TrackedLayoutEditsMarkTheWorkspaceChangedAPlainPressDoesNot) {
    int marks = 0;
    ControlServices().CurrentWorkspace = [this]() -> TuControlBase* { return Panel; };
    // A call for any other workspace adds 100, so the final check that the total is below 100
    // proves that only Panel was marked.
    ControlServices().SetWorkspaceChanged = [&](TuControlBase* W) { marks += W == Panel ? 1 : 100; };
    Add(150, 20, 40, 40, claLime); // locked: a press may start a move
    UiSynth::MouseMove(F(), {160, 30});
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {160, 30});
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {160, 30});
    EXPECT_EQ(marks, 0);

    TuRecControl* a = Unlocked(20, 20, 50, 30);
    a->SetSelected(true);
    // Starts the count again so that marks left by creating and selecting the control do not hide
    // a drag that makes none.
    marks = 0;
    UiSynth::MouseMove(F(), {40, 30});
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {40, 30});
    UiSynth::MouseMove(F(), {50, 35}, ssLeft);
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {50, 35});
    EXPECT_EQ(a->FLeft, 30);
    EXPECT_GE(marks, 2); // every track step, and the release
    EXPECT_LT(marks, 100);
}

// ---- copy and paste ----

class TuDesignControl : public TuRecControl {
  public:
    using TuRecControl::TuRecControl;
    // Registers three lines under names that the paste looks up. The other class lists its two in
    // the opposite order, so a paste that went by position would mix up the values.
    void CreateSettings() override {
        const int32_t t = AddSettingsTab("tab_design");
        AddLineColor(t, &FBackColor, "back color");
        AddLineFloat(t, &FRoundSize, "round size", 1, "", 0, 50, 0, "%.1f");
        AddLineFloat(t, &Shade, "shade", 1, "", 0, 1, 0, "%.2f");
    }
    // Registered by address, so pasting a design writes straight into this field.
    float Shade = 0;
};

// Another class: shares the back colour and the round size, not the shade.
class TuOtherControl : public TuRecControl {
  public:
    using TuRecControl::TuRecControl;
    void CreateSettings() override {
        const int32_t t = AddSettingsTab("tab_design");
        AddLineFloat(t, &FRoundSize, "round size", 1, "", 0, 50, 0, "%.1f");
        AddLineColor(t, &FBackColor, "back color");
    }
};

// Gives each test a temporary folder named after it and emptied beforehand, so that the first
// paste really finds nothing. The global path is saved and put back afterwards.
class ControlClipboard : public VisualTest {
  protected:
    void SetUp() override {
        VisualTest::SetUp();
        dir = (std::filesystem::temp_directory_path() / "visual_clipboard_").string() +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        savedTemp = TarvoSettings.TempPath;
        // The slash at the end matters because file names are appended directly to this path.
        TarvoSettings.TempPath = dir + "/";
    }
    void TearDown() override {
        TarvoSettings.TempPath = savedTemp;
        VisualTest::TearDown();
    }
    // Sends a command the way the control's own menu messages arrive, through CallBack with the
    // control as sender.
    void Command(TuControlBase& C, intptr_t Id) { C.CallBack(&C, MsgControl, Id, 0); }
    std::string dir, savedTemp;
};

TEST_F(ControlClipboard, SizeDesignAndColourTravelBetweenControls) {
    auto* a = new TuDesignControl(Panel, 10, 10, 100, 60, "a");
    auto* b = new TuOtherControl(Panel, 150, 10, 40, 40, "b");
    auto* c = new TuDesignControl(Panel, 10, 100, 30, 30, "c");
    a->FBackColor = claRed;
    a->FRoundSize = 7;
    a->Shade = 0.5f;

    Command(*b, idPasteControlColor); // nothing copied yet in this folder
    EXPECT_TRUE(uitest::TraceRingHolds("warning_clipboard_empty"));
    EXPECT_NE(b->FBackColor, claRed);

    Command(*a, idCopyControlSize);
    Command(*b, idPasteControlSize);
    EXPECT_EQ(TPointF(b->FWidth, b->GetHeight()), TPointF(100, 60));

    Command(*a, idCopyControlDesign);
    EXPECT_TRUE(std::filesystem::exists(dir + "/clipboard.design"));
    // The design file does not carry the class in its name, so b can read what a wrote. It takes
    // the colour and the round size and has no line for the shade.
    Command(*b, idPasteControlDesign); // another class takes the lines it has
    EXPECT_EQ(b->FBackColor, claRed);
    EXPECT_EQ(b->FRoundSize, 7);
    // Only size and design have been copied so far, so a colour paste still finds nothing to
    // apply.
    Command(*c, idPasteControlColor); // the colour file is separate
    EXPECT_NE(c->FBackColor, claRed);

    // Changed after the design was copied. The design file keeps the red it was written with, so
    // the later design paste turns c from lime to red.
    a->FBackColor = claLime;
    Command(*a, idCopyControlColor);
    Command(*c, idPasteControlColor); // colours only
    EXPECT_EQ(c->FBackColor, claLime);
    EXPECT_EQ(c->FRoundSize, 0);
    EXPECT_EQ(c->Shade, 0);
    Command(*c, idPasteControlDesign);
    EXPECT_EQ(c->FBackColor, claRed);
    EXPECT_EQ(c->FRoundSize, 7);
    EXPECT_EQ(c->Shade, 0.5f);
    // Files with other extensions do carry the class name, which keeps those of different classes
    // apart.
    EXPECT_EQ(a->GetClipboardFilename(".preset"), dir + "/" + a->ClassName() + ".preset.tmp");
}

} // namespace
} // namespace tarvo::testing
