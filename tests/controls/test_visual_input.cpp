// Control visuals: synthesised mouse, wheel and touch input reaching the
// control's owner and module with the interaction codes; moving and resizing
// with the pointer; dragging controls and files.
#include <gtest/gtest.h>

#include "controls/base/uDMXLearn.h"
#include "VisualTestSupport.h"

namespace tarvo::testing {
namespace {

using V = std::vector<intptr_t>;

// Feeds synthesised mouse, wheel and touch input into the test window and checks what comes back
// by several routes. Codes that reach the owner are read from the panel with Codes, mouse states
// handed to the module collect in States, and drag hint texts in Hints. Notifications are queued,
// so a test that drives UiSynth itself drains the main queue before it reads codes. Some tests
// skip the window and call the visual directly, to reach a limit or an input the window would not
// send.
class VisualInput : public VisualTest {
  protected:
    void SetUp() override {
        VisualTest::SetUp();
        VisualServices().RetreiveMouseInfo = [this](TuControlBase* M, TuControlBase*, TPanelMouseState S,
                                                    float, float) {
            // Checked inside the hook, so a state reported for another module fails the test that
            // caused it.
            EXPECT_EQ(M, Module);
            States.push_back(S);
        };
        VisualServices().SetDragHint = [this](const std::string& H) {
            // Blank hints are dropped, so Hints.back() still gives the last text shown after the
            // hint has been cleared.
            if (!H.empty()) Hints.push_back(H);
        };
    }
    // The move puts the pointer over the target before the press, and the shift state goes with
    // the press and release only. Draining at the end delivers the queued notifications, so a
    // caller can compare codes straight away.
    void Click(const TPointF& P, TMouseButton B = TMouseButton::mbLeft, TShiftState S = 0) {
        UiSynth::MouseMove(F(), P);
        UiSynth::MouseDown(F(), B, P, S);
        UiSynth::MouseUp(F(), B, P, S);
        Drain(qtMain);
    }
    std::vector<int32_t> States;
    std::vector<std::string> Hints;
};

TEST_F(VisualInput, LeftClickReachesOwnerAndModule) {
    TuRecControl* c = Add(50, 40, 100, 60, claBlue);
    Click({60, 50});
    EXPECT_EQ(Codes(*Panel, c), (V{ncMouseDown, ncMouseUp}));
    EXPECT_EQ(Codes(*Module, Module), (V{ncMouseDown, ncMouseUp}));
    // The module sees the release twice: before and after the patch data.
    EXPECT_EQ(States, (std::vector<int32_t>{msDown, msUp, msUp}));
    EXPECT_TRUE(c->GetSelected());
    EXPECT_EQ(TarvoSettings.LastClickedControl, c);
    EXPECT_FALSE(VisualOf(c)->MouseLeftDown);
}

// A right press goes one of two ways, and the owner gets ncRightDown once in both. The inspector
// is asked for both times too; what differs is its force-show flag. It is set 250 ms after a
// touch, but not 150 ms after one or with Ctrl held.
TEST_F(VisualInput, RightClickOpensTheInspectorUnlessJustAfterATouch) {
    TuRecControl* c = Add(50, 40, 100, 60, claBlue);
    c->CanEditSettings = LongBoolTrue;
    std::vector<bool> inspector; // force-show flag of each inspector request
    VisualServices().TryEditSettings = [&](TuControlBase*, bool AForceShow, bool, bool, bool) {
        inspector.push_back(AForceShow);
    };
    struct Case {
        double SinceTouch;
        TShiftState Shift;
        bool Inspector; // the inspector opened (no basic press)
    };
    for (const Case& k :
         {Case{1e6, 0, true}, Case{250, 0, true}, Case{150, 0, false}, Case{1e6, ssCtrl, false}}) {
        // The touch is placed back from the present clock. Time spent before the click adds to the
        // gap, so the 150 case needs the click to follow promptly.
        TouchPolicy.lastTouchTime = VisualNowMs() - k.SinceTouch;
        inspector.clear();
        States.clear();
        // The control, the panel and the recording vectors are shared by the four cases, so all
        // are emptied before each click.
        c->Forget();
        Panel->Forget();
        Click({60, 50}, TMouseButton::mbRight, k.Shift);
        EXPECT_EQ(Codes(*Panel, c), V{ncRightDown}) << k.SinceTouch;
        ASSERT_FALSE(inspector.empty()) << k.SinceTouch;
        EXPECT_EQ(inspector.front(), k.Inspector) << k.SinceTouch;
        // The basic press reports the press to the module; the inspector path does not.
        EXPECT_EQ(!States.empty() && States.front() == msDown, !k.Inspector) << k.SinceTouch;
    }
    TouchPolicy.lastTouchTime = 0;
}

// The rename request goes to the control itself, as a message with its own CallBackID, and not to
// the owner. Other messages may surround it, so the whole list is scanned.
TEST_F(VisualInput, AltClickAsksForARenameAndStillPresses) {
    TuRecControl* c = Add(50, 40, 100, 60, claBlue);
    Click({60, 50}, TMouseButton::mbLeft, ssAlt);
    bool rename = false;
    for (const TReceived& r : c->Got())
        rename |= r.WParam == c->CallBackID && r.LParam == ncRename;
    EXPECT_TRUE(rename);
    EXPECT_EQ(Codes(*Panel, c), (V{ncMouseDown, ncMouseUp}));
}

TEST_F(VisualInput, DoubleClickNotifiesOnceAndReportsItToTheModule) {
    TuRecControl* c = Add(50, 40, 100, 60, claBlue);
    UiSynth::MouseMove(F(), {60, 50});
    UiSynth::DoubleClick(F(), TMouseButton::mbLeft, {60, 50});
    Drain(qtMain);
    // Codes are counted and not compared as a list, which leaves the releases and their order
    // open.
    const V codes = Codes(*Panel, c);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), ncDblClick), 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), ncMouseDown), 1); // the second press is no press
    EXPECT_NE(std::find(States.begin(), States.end(), msDblClick), States.end());
}

// With the learn switch on, a click arms the learn kinds in a fixed order: MIDI, key, OSC, DMX.
// MIDI and key appear in all four cases. OSC needs CanOSCLearn and is dropped by ModeNoOSC, and
// DMX is dropped by ModeNoLight.
TEST_F(VisualInput, LearnModeArmsEveryLearnTheControlOffersInsteadOfPressing) {
    VisualServices().LearnSwitchOn = [] { return true; };
    struct Case {
        bool Osc, NoOscKiosk, NoLightKiosk;
        V Arms;
    };
    float x = 10;
    for (const Case& k :
         {Case{false, false, false, V{idArmMIDILearn, idArmKeyLearn, idArmDMXLearn}},
          Case{true, false, false, V{idArmMIDILearn, idArmKeyLearn, idArmOscLearn, idArmDMXLearn}},
          Case{true, true, false, V{idArmMIDILearn, idArmKeyLearn, idArmDMXLearn}},
          Case{true, false, true, V{idArmMIDILearn, idArmKeyLearn, idArmOscLearn}}}) {
        KioskPolicy.ModeNoOSC = k.NoOscKiosk ? LongBoolTrue : 0;
        KioskPolicy.ModeNoLight = k.NoLightKiosk ? LongBoolTrue : 0;
        // A new control for each case starts with no messages received. They are 60 wide and 70
        // apart (10, 80, 150, 220), so none overlaps its neighbour.
        TuRecControl* c = Add(x, 40, 60, 60, claBlue);
        c->CanRemote = LongBoolTrue;
        c->CanOSCLearn = k.Osc ? LongBoolTrue : 0;
        Click({x + 10, 50});
        x += 70;
        // The arming messages travel on the async queue, which Click does not drain.
        Drain(qtAsync);
        std::vector<intptr_t> ids;
        for (const TReceived& r : c->Got())
            ids.push_back(r.WParam);
        EXPECT_EQ(ids, k.Arms) << k.Osc << k.NoOscKiosk << k.NoLightKiosk;
        // The press is swallowed by learning, but its release still reaches the owner.
        EXPECT_EQ(Codes(*Panel, c), V{ncMouseUp});
    }
    KioskPolicy.ModeNoLight = 0;
    KioskPolicy.ModeNoOSC = 0;
}

TEST_F(VisualInput, AReleaseElsewhereEndsThePressWhereItBegan) {
    TuRecControl* a = Add(20, 20, 60, 40, claBlue);
    TuRecControl* b = Add(120, 20, 60, 40, claRed);
    UiSynth::MouseMove(F(), {30, 30});
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {30, 30});
    // Calling b's visual directly brings the release to a control that was not pressed. The press
    // must then end on a, with a as the sender of ncMouseUp.
    VisualOf(b)->MouseUp(TMouseButton::mbLeft, 0, 10, 10);
    Drain(qtMain);
    EXPECT_EQ(Codes(*Panel, a), (V{ncMouseDown, ncMouseUp}));
    EXPECT_FALSE(VisualOf(a)->MouseLeftDown);
}

// The code and the direction come from the sign of the delta, not its size: 120 gives 1 and -3
// gives -1. A delta of 0 is reported as ncWheelDown, yet its direction is 0.
TEST_F(VisualInput, WheelNotifiesShowsItsDirectionAndZoomsTheClickedControl) {
    TuRecControl* c = Add(50, 40, 100, 60, claBlue);
    TuControlBaseVisual* v = VisualOf(c);
    struct Case {
        int32_t Delta;
        intptr_t Code;
        int32_t Direction;
    };
    for (const Case& k : {Case{120, ncWheelUp, 1}, Case{-3, ncWheelDown, -1}, Case{0, ncWheelDown, 0}}) {
        Panel->Forget();
        if (k.Delta != 0) {
            UiSynth::Wheel(F(), {60, 50}, k.Delta);
        } else { // the window sends no still wheel: straight to the visual
            bool handled = false;
            v->MouseWheel(0, 0, handled);
        }
        Drain(qtMain);
        EXPECT_EQ(Codes(*Panel, c), V{k.Code}) << k.Delta;
        EXPECT_EQ(v->MouseWheelProcessing, k.Direction) << k.Delta;
    }
    UiSynth::Wheel(F(), {60, 50}, 120);
    // Waits twice the 100 ms, so the clearing timer has room to run on a slow machine.
    Serve(200); // 100 ms after the last tick the direction clears
    EXPECT_EQ(v->MouseWheelProcessing, 0);

    c->CanZoom = LongBoolTrue;
    // The wheel zooms the control clicked last, so CanZoom alone is not enough and the click must
    // come before the wheel.
    Click({60, 50});
    UiSynth::Wheel(F(), {60, 50}, 120);
    Drain(qtMain);
    EXPECT_FLOAT_EQ(c->FZoomScale, 1.05f);
    // The scale is held between 0.2 and 5. One step up from 4.9 stops at 5, and one step down from
    // 0.21 stops at 0.2.
    c->SetZoomScale(4.9f);
    v->doZoomPlus(v->GetZoomFactor());
    EXPECT_FLOAT_EQ(c->FZoomScale, 5);
    c->SetZoomScale(0.21f);
    v->doZoomMoins(v->GetZoomFactor());
    EXPECT_FLOAT_EQ(c->FZoomScale, 0.2f);
}

// A module whose own panel control is Pan: only that control reports the wheel and middle button.
class TuPanModule : public TuRecControl {
  public:
    using TuRecControl::TuRecControl;
    TuControlBase* GetPanCtrl() const override { return Pan; }
    // Not owned by the module. It stays null until the test names a control.
    TuControlBase* Pan = nullptr;
};

TEST_F(VisualInput, TheModulesPanelControlReportsWheelAndMiddleButton) {
    TuPanModule module(nullptr, 0, 0, 10, 10, "module");
    TuRecControl* pan = Add(50, 40, 100, 60, claBlue);
    TuRecControl* other = Add(200, 40, 100, 60, claBlue);
    // Both controls now belong to the local module, so pan and other differ only in which one
    // GetPanCtrl returns.
    pan->FModuleParent = other->FModuleParent = &module;
    module.Pan = pan;
    std::vector<std::pair<int32_t, int32_t>> wheel;
    VisualServices().RetreiveWheelInfo = [&](TuControlBase* M, TuControlBase* C, TPanelWheelState S,
                                             int32_t D) {
        EXPECT_EQ(M, &module);
        EXPECT_EQ(C, pan);
        wheel.push_back({S, D});
    };
    UiSynth::MouseMove(F(), {60, 50});
    UiSynth::MouseDown(F(), TMouseButton::mbMiddle, {60, 50});
    EXPECT_TRUE(VisualOf(pan)->MouseMiddleDown);
    UiSynth::MouseUp(F(), TMouseButton::mbMiddle, {60, 50});
    UiSynth::Wheel(F(), {60, 50}, 120);
    UiSynth::MouseMove(F(), {210, 50});
    UiSynth::MouseDown(F(), TMouseButton::mbMiddle, {210, 50});
    UiSynth::MouseUp(F(), TMouseButton::mbMiddle, {210, 50});
    UiSynth::Wheel(F(), {210, 50}, 120);
    // The three entries come from pan. The same press, release and wheel over other at x 210 add
    // nothing. Button entries carry a delta of 0.
    EXPECT_EQ(wheel, (std::vector<std::pair<int32_t, int32_t>>{{wDown, 0}, {wUp, 0}, {wWheel, 120}}));
    EXPECT_FALSE(VisualOf(pan)->MouseMiddleDown);
    // Both controls point at module, which is a local, so they are deleted here before it goes out
    // of scope.
    delete pan;
    delete other;
}

TEST_F(VisualInput, MovesEstimateThePointerSpeed) {
    // Static, because the clock is a lambda without captures and can read only variables of static
    // storage.
    static double now = 1000;
    SetVisualClock([] { return now; });
    TuRecControl* c = Add(40, 40, 50, 30, claBlue);
    c->FloatingPanelX = LongBoolTrue;
    TuControlBaseVisual* v = VisualOf(c);
    c->SpeedX = 0.5f;
    // With equal times there is no interval to divide by, so the old speed has to be kept.
    v->LastMouseMoveTime = now; // no time has passed: the speed stays
    v->LastMouseMoveCtrlPos = {c->FLeft, c->FTop};
    v->doMoveDelta(1, 0);
    EXPECT_FLOAT_EQ(c->SpeedX, 0.5f);
    v->LastMouseMoveTime = now - 0.05; // 1 unit in 0.05 ms: 2, limited to 1
    // Set again because the first move shifted the control. The distance is measured from this
    // position, so it must match where the control stands now.
    v->LastMouseMoveCtrlPos = {c->FLeft, c->FTop};
    v->doMoveDelta(1, 0);
    // The old speed weighs 0.7 and the new one, limited to 1, weighs 0.3: 0.35 + 0.3 = 0.65.
    EXPECT_FLOAT_EQ(c->SpeedX, 0.5f * 0.7f + 0.3f);
}

TEST_F(VisualInput, TouchActsAsThePointerAndHoldsAreGestures) {
    TuRecControl* c = Add(50, 40, 100, 60, claBlue);
    TouchPolicy.TouchTraceGesture = LongBoolTrue;
    // The times are passed with the touches, so a hold of 700 ms is simulated without waiting.
    UiSynth::Touch(F(), {{{60, 50}, 1}}, TTouchAction::Down, 1000);
    UiSynth::Touch(F(), {{{60, 50}, 1}}, TTouchAction::Up, 1700);
    Drain(qtMain);
    TouchPolicy.TouchTraceGesture = 0;
    EXPECT_EQ(Codes(*Panel, c), (V{ncMouseDown, ncMouseUp}));
    // The same touch gives both the press and the gesture. The gesture is visible only through its
    // trace line, which stays in the ring after tracing is switched off.
    EXPECT_TRUE(uitest::TraceRingHolds("gesture: Long Hold Single"));
}

// ---- moving and resizing ----

TEST_F(VisualInput, ResizeZonesAndCursors) {
    TuRecControl* c = Add(50, 40, 10, 30, claBlue);
    TuControlBaseVisual* v = VisualOf(c);
    c->CanResizeLeft = c->CanResizeRight = c->CanResizeTop = LongBoolTrue;
    struct Case {
        float X, Y;
        TResizeState State;
        TCursor Cursor;
    };
    // The control is only 10 wide, so its side zones nearly meet: x 3 is still left and 6 is
    // right, while 5 is neither. At (2, 2), close to both left and top, left wins. (5, 29) lies at
    // the bottom edge, which may not be resized here.
    for (const Case& k : {Case{2, 2, trsLeft, TCursor::crSizeWE}, Case{3, 10, trsLeft, TCursor::crSizeWE},
                          Case{6, 10, trsRight, TCursor::crSizeWE}, Case{5, 29, trsNone, TCursor::crArrow}}) {
        v->GetResizeState(k.X, k.Y);
        v->ChangeCursor(k.X, k.Y);
        EXPECT_EQ(v->ResizeState, k.State) << k.X << "," << k.Y;
        EXPECT_EQ(v->Cursor(), k.Cursor) << k.X << "," << k.Y;
    }
    c->CanResizeLeft = c->CanResizeRight = c->CanResizeTop = 0;
    // With resizing off, a floating control answers with a move. It floats in X only, so the
    // cursor is the horizontal one.
    c->FloatingPanelX = LongBoolTrue;
    v->GetResizeState(5, 5);
    v->ChangeCursor(5, 5);
    EXPECT_EQ(v->ResizeState, trsMove);
    EXPECT_EQ(v->Cursor(), TCursor::crSizeWE);
    // The invisible cursor overrides the one chosen by the resize state, which is still a move.
    c->MouseCursorInvisible = LongBoolTrue;
    v->ChangeCursor(5, 5);
    EXPECT_EQ(v->Cursor(), TCursor::crNone);
}

TEST_F(VisualInput, DraggingAFloatingControlSnapsToThePanelGrid) {
    Panel->Grid = 8;
    TuRecControl* c = Add(40, 40, 50, 30, claBlue);
    c->FloatingPanelX = c->FloatingPanelY = LongBoolTrue;
    c->FRotationAngle = 0.25f;
    UiSynth::MouseMove(F(), {45, 45});
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {45, 45});
    // The pointer travels 13 right and 2 down, which would put the control at 53, 42. Each side
    // then goes to the nearest multiple of 8.
    UiSynth::MouseMove(F(), {58, 47}, ssLeft);
    EXPECT_EQ(c->FLeft, 56);         // 53 on the grid of 8
    EXPECT_EQ(c->FTop, 40);          // 42 on the grid
    EXPECT_EQ(c->FRotationAngle, 0); // moving straightens
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {58, 47});
    Drain(qtMain);
    const V codes = Codes(*Panel, c);
    EXPECT_NE(std::find(codes.begin(), codes.end(), ncMoved), codes.end());

    // Now the grid is ignored: 5 to the right of 56 gives 61, which is no multiple of 8.
    c->FloatingContentNotBounded = LongBoolTrue;
    UiSynth::MouseMove(F(), {60, 45});
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, 45});
    UiSynth::MouseMove(F(), {65, 45}, ssLeft);
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {65, 45});
    EXPECT_EQ(c->FLeft, 61);
}

// Steps of 1000 and 2000 go far beyond the panel, so each result is the limit itself. In partial
// mode 10 of the control's 100 stay visible: 10 - 100 = -90 on the left. On the right, 388 + 10 +
// 2 for the border gives 400, the same edge as 298 + 100 + 2 when the control must stay wholly
// inside.
TEST_F(VisualInput, MovesStayPartlyInsideTheParent) {
    Panel->FBorderWidth = 2;
    TuRecControl* c = Add(40, 40, 100, 30, claBlue);
    c->FloatingPanelX = LongBoolTrue;
    c->FloatingContentParentX = 0;
    TuControlBaseVisual* v = VisualOf(c);
    v->doMoveDelta(-1000, 0);
    EXPECT_EQ(c->FLeft, -90);
    v->doMoveDelta(2000, 0);
    EXPECT_EQ(c->FLeft, 388);
    c->FloatingContentParentX = LongBoolTrue; // wholly inside
    v->doMoveDelta(-1000, 0);
    EXPECT_EQ(c->FLeft, 2);
    v->doMoveDelta(2000, 0);
    EXPECT_EQ(c->FLeft, 298);
}

TEST_F(VisualInput, PullingAnEdgeResizesWithinTheParent) {
    TuRecControl* c = Add(40, 40, 50, 30, claBlue);
    c->CanResizeRight = LongBoolTrue;
    int resized = 0;
    c->Handlers().FOnResize = [&](TuComponent*, int32_t S, float, float, float W, float) {
        EXPECT_EQ(S, trsRight);
        // The new width is already stored in the control when the handler runs.
        EXPECT_EQ(W, c->FWidth);
        ++resized;
    };
    // The control spans 40 to 90, so 88 lies in its right zone. The width follows the pointer's
    // travel: 50 + 20 = 70 at 108.
    UiSynth::MouseMove(F(), {88, 50});
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {88, 50});
    UiSynth::MouseMove(F(), {108, 50}, ssLeft);
    EXPECT_EQ(c->FWidth, 70);
    UiSynth::MouseMove(F(), {500, 50}, ssLeft); // past the parent's edge: skipped
    EXPECT_EQ(c->FWidth, 70);
    UiSynth::MouseMove(F(), {0, 50}, ssLeft); // never below 12
    EXPECT_EQ(c->FWidth, 12);
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {0, 50});
    // The widths 70 and 12 are reported. The skipped move past the parent's edge calls no handler.
    EXPECT_EQ(resized, 2);
    EXPECT_EQ(VisualOf(c)->ResizeState, trsNone);
}

// ---- drag and drop ----

TEST_F(VisualInput, DroppingAControlOnASiblingTakesItsPlace) {
    TuRecControl* a = Add(20, 20, 60, 40, claBlue);
    TuRecControl* b = Add(120, 20, 60, 40, claRed);
    a->CanDrag = a->CanDropSwap = b->CanDropSwap = LongBoolTrue;
    UiSynth::MouseMove(F(), {30, 30});
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {30, 30});
    UiSynth::MouseMove(F(), {45, 30}, ssLeft); // 15: not yet
    EXPECT_FALSE(F().IsDragging());
    // A drag starts only beyond 15: 45 - 30 is 15 and still a press, 46 - 30 is 16 and a drag.
    UiSynth::MouseMove(F(), {46, 30}, ssLeft);
    EXPECT_TRUE(F().IsDragging());
    // The drag takes over from the press, so the flag clears while the button is still held.
    EXPECT_FALSE(VisualOf(a)->MouseLeftDown);
    UiSynth::MouseMove(F(), {150, 40}, ssLeft);
    EXPECT_TRUE(VisualOf(b)->IsDragedOver());
    ASSERT_FALSE(Hints.empty());
    EXPECT_EQ(Hints.back(), "draghint_move_after");
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {150, 40});
    EXPECT_EQ(Panel->Components(0), a); // the drop is handled 250 ms later
    // Long enough for the delayed drop to run. Before that the panel keeps its old order, and
    // afterwards b is first with a behind it.
    Serve(400);
    EXPECT_EQ(Panel->Components(0), b);
    EXPECT_EQ(Panel->Components(1), a);
    EXPECT_EQ(Panel->Reorganized, 1);
    EXPECT_FALSE(VisualOf(b)->IsDragedOver());
}

TEST_F(VisualInput, DragImageSizes) {
    struct Case {
        float W, H, IW, IH;
    };
    // Proportions are not kept at the extremes. A third of 120 by 30 is 40 by 10, yet the height
    // comes out at 20; a fifth of 200 by 600 is 40 by 120, yet the height is 80. A small control
    // keeps its size.
    for (const Case& k : {Case{120, 30, 40, 20}, Case{200, 600, 40, 80}, Case{30, 30, 30, 30}}) {
        const TSizeF s = DragImageSize(k.W, k.H);
        EXPECT_FLOAT_EQ(s.Width, k.IW);
        EXPECT_FLOAT_EQ(s.Height, k.IH);
    }
    // Between the extremes both sides shrink alike, here by a third. The tolerance allows for
    // rounding in the scale.
    const TSizeF s = DragImageSize(30, 90);
    EXPECT_NEAR(s.Width, 20.0, 0.01);
    EXPECT_NEAR(s.Height, 60.0, 0.01);
}

TEST_F(VisualInput, DroppedFilesReachTheModuleAsDataAndWorkspacesOpen) {
    TuRecControl* c = Add(50, 40, 100, 60, claBlue);
    std::vector<std::string> inlet, vars, opened;
    // The hooks capture these two flags by reference, so changing them further down changes the
    // answers without installing new hooks.
    bool allowDrop = true, hasInlet = true;
    VisualServices().AllowDropSwitchOn = [&](TuControlBase*) { return allowDrop; };
    VisualServices().SetDropFilename = [&](TuControlBase* M, const std::string& N) {
        EXPECT_EQ(M, Module);
        if (hasInlet) inlet.push_back(N);
        // This answer decides whether DRAG_FILENAME is set. On false the variable is left alone,
        // as the four.wav drop shows.
        return hasInlet;
    };
    VisualServices().SetStringVar = [&](const std::string& K, const std::string& N) {
        vars.push_back(K + "=" + N);
    };
    VisualServices().OpenWorkspace = [&](const std::string& N) { opened.push_back(N); };

    // Two drops in quick succession are both delivered, in order.
    EXPECT_TRUE(UiSynth::FileDrag(F(), {60, 50}, {"/music/a b;rm -rf x.wav"}, true));
    EXPECT_TRUE(UiSynth::FileDrag(F(), {60, 50}, {"/music/two.wav", "/music/three.wav"}, true));
    Serve(400);
    // A name with blanks and semicolons arrives unchanged, as plain data. Of a drop with several
    // files only the first is delivered, so three.wav does not appear.
    EXPECT_EQ(inlet, (std::vector<std::string>{"/music/a b;rm -rf x.wav", "/music/two.wav"}));
    EXPECT_EQ(vars, (std::vector<std::string>{"DRAG_FILENAME=/music/a b;rm -rf x.wav",
                                              "DRAG_FILENAME=/music/two.wav"}));
    // A module without the inlet takes nothing.
    hasInlet = false;
    vars.clear();
    // The drag is accepted although the module then takes nothing: the inlet is asked only when
    // the delayed drop is handled.
    EXPECT_TRUE(UiSynth::FileDrag(F(), {60, 50}, {"/music/four.wav"}, true));
    Serve(400);
    EXPECT_TRUE(vars.empty());

    // A workspace file is accepted by any control and opens.
    allowDrop = false;
    // The extension is matched without regard to case.
    EXPECT_TRUE(UiSynth::FileDrag(F(), {60, 50}, {"/shows/Show.WKP"}, true));
    EXPECT_EQ(Hints.back(), "draghint_open_workspace");
    Serve(400);
    EXPECT_EQ(opened, (std::vector<std::string>{"/shows/Show.WKP"}));
    // Other files are refused, and a control that takes no drags refuses everything.
    EXPECT_FALSE(UiSynth::FileDrag(F(), {60, 50}, {"/music/five.wav"}, true));
    c->DragOverDisabled = LongBoolTrue;
    EXPECT_FALSE(UiSynth::FileDrag(F(), {60, 50}, {"/shows/Show.wkp"}, true));
}

TEST_F(VisualInput, DragObjectFileNames) {
    TDragObject three;
    three.Files = {"/a.wav", "/b.wav", "/c.wav"};
    std::string name;
    EXPECT_TRUE(GetDragObjectFileName(three, name));
    EXPECT_EQ(name, "/a.wav");
    EXPECT_EQ(GetDragObjectFileList(three), (std::vector<std::string>{"/a.wav", "/b.wav", "/c.wav"}));
    TDragObject none;
    // Without files the name call reports failure, while the list call still returns one entry.
    EXPECT_FALSE(GetDragObjectFileName(none, name));
    EXPECT_EQ(GetDragObjectFileList(none), std::vector<std::string>{""});
    // Items of the browser and list boxes are recognised by the hook their subsystems install.
    SetDragObjectNameHook([](const TDragObject& D, std::string& N) {
        if (D.Data != "item") return false;
        N = "/browser/item.wkp";
        return true;
    });
    none.Data = "item";
    EXPECT_TRUE(GetDragObjectFileName(none, name));
    EXPECT_EQ(name, "/browser/item.wkp");
    // The hook is removed again, so that later drag objects are not named by this test's lambda.
    SetDragObjectNameHook(nullptr);

    TuRecControl* c = Add(10.4f, 20.6f, 100, 50, claBlue);
    // Bounds are rounded to the nearest whole number, not cut: 10.4 becomes 10 and 20.6 becomes
    // 21.
    EXPECT_EQ(GetBoundsText(*c), "left-top : 10 x 21, width-height : 100 x 50");
}

} // namespace
} // namespace tarvo::testing
