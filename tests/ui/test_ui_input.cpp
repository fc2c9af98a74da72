// Input routing by synthesised native events: hit testing, capture,
// enter and leave, wheel, keys, touch gestures, cursors and drag and drop.
#include <gtest/gtest.h>

#include <cmath>

#include "UiTestSupport.h"
#include "platform/ui/uUiMemo.h"
#include "platform/ui/uUiSynth.h"

namespace tarvo {
namespace {
using namespace uitest;

// A form with two nodes side by side: A covers 10 to 110 both ways, B 150 to 250 across and 10 to
// 110 down. All recorders write to one log, so a test can check the order of events across nodes
// and not just within one.
class UiInput : public ::testing::Test {
  protected:
    void SetUp() override {
        Form = NewForm(300, 200);
        A = Add("A", 10, 10, 100, 100);
        B = Add("B", 150, 10, 100, 100);
    }
    // Bounds are relative to the parent, which is the form's root unless P is given: a node at
    // 20,20 inside A lies at 30,30 on the form.
    TRecorder* Add(const std::string& N, float X, float Y, float W, float H, TControl* P = nullptr) {
        auto* r = new TRecorder(Log, N);
        r->SetBounds(X, Y, W, H);
        r->SetParent(P ? P : Form->Root());
        return r;
    }
    // Empties the log as it returns it, so each check covers only the events since the last call.
    std::vector<std::string> Take() { return std::exchange(Log, {}); }
    using V = std::vector<std::string>;

    // Declared before Form and therefore destroyed after it, so the log outlives the recorders in
    // the form's tree that write to it.
    std::vector<std::string> Log;
    std::unique_ptr<TForm> Form;
    TRecorder *A = nullptr, *B = nullptr;
};

TEST_F(UiInput, HitTestingFindsTheTopmostTakerOfInput) {
    TControl* root = Form->Root();
    auto* inner = Add("inner", 20, 20, 30, 30, A);
    // The inner node covers 30 to 60 on the form, so 40,40 lies in both nodes and the child wins
    // over its parent.
    EXPECT_EQ(root->ObjectAtPoint({40, 40}), inner);
    EXPECT_EQ(root->ObjectAtPoint({15, 15}), A);
    EXPECT_EQ(root->ObjectAtPoint({5, 5}), nullptr); // the root itself takes no input
    // With hit testing off the node lets the pointer through to what lies beneath it, here its
    // parent.
    inner->SetHitTest(false);
    EXPECT_EQ(root->ObjectAtPoint({40, 40}), A);
    // A disabled node takes no input, and with inner still out of hit testing nothing is left to
    // find at this point.
    A->SetEnabled(false);
    EXPECT_EQ(root->ObjectAtPoint({40, 40}), nullptr);
    A->SetEnabled(true);
    // A rotated node is hit by its own shape, not by its bounding box.
    B->SetRotationAngle(45);
    // Turned by 45 degrees about its centre 200,60, the square becomes a diamond reaching about
    // 70.7 along each axis. The point 152,12 is 48 off both ways; 48 + 48 = 96 exceeds 70.7, so it
    // is outside, though inside the unturned square.
    EXPECT_EQ(root->ObjectAtPoint({200, 60}), B);
    EXPECT_EQ(root->ObjectAtPoint({152, 12}), nullptr);
    // A node may redefine what belongs to it.
    class TRound : public TRectangle {
      public:
        // The coordinates are the node's own. For the disc of width 60 the form point 12,122
        // becomes 2,2, about 39.6 from the centre at 30,30 and so beyond the radius of 30.
        bool PointInObjectLocal(float X, float Y) const override {
            return std::hypot(X - Width() / 2, Y - Height() / 2) <= Width() / 2;
        }
    };
    auto* disc = new TRound();
    disc->SetBounds(10, 120, 60, 60);
    disc->SetParent(root);
    EXPECT_EQ(root->ObjectAtPoint({40, 150}), disc);
    EXPECT_EQ(root->ObjectAtPoint({12, 122}), nullptr);
}

TEST_F(UiInput, ClickEnterLeaveAndLocalCoordinates) {
    // Nodes are told local coordinates: 20,30 on the form less A's corner at 10,10 gives 10,20.
    UiSynth::MouseMove(*Form, {20, 30});
    UiSynth::MouseDown(*Form, TMouseButton::mbLeft, {20, 30});
    UiSynth::MouseUp(*Form, TMouseButton::mbLeft, {20, 30});
    // Going straight from A to B, A's leave comes before B's enter. The next point lies in neither
    // node, so B is left and nothing is entered.
    UiSynth::MouseMove(*Form, {160, 20});
    UiSynth::MouseMove(*Form, {290, 190});
    EXPECT_EQ(Take(), (V{"A:enter", "A:move 10,20", "A:down 10,20", "A:up 10,20", "A:leave", "B:enter",
                         "B:move 10,10", "B:leave"}));
    EXPECT_FALSE(A->IsMouseOver());
    UiSynth::MouseMove(*Form, {20, 30});
    EXPECT_TRUE(A->IsMouseOver());
    // The pointer leaving the window must also leave the node under it, or A would go on counting
    // as hovered.
    UiSynth::MouseLeave(*Form);
    EXPECT_EQ(Take(), (V{"A:enter", "A:move 10,20", "A:leave"}));
}

TEST_F(UiInput, CaptureKeepsThePointerUntilRelease) {
    A->SetAutoCapture(true);
    UiSynth::MouseMove(*Form, {20, 20});
    UiSynth::MouseDown(*Form, TMouseButton::mbLeft, {20, 20});
    EXPECT_TRUE(A->IsCaptured());
    Take();
    // The captured node gets coordinates beyond its own bounds: 160 - 10 = 150, though A is only
    // 100 wide.
    UiSynth::MouseMove(*Form, {160, 20}); // over B, still A's
    UiSynth::MouseUp(*Form, TMouseButton::mbLeft, {160, 20});
    // Leave and enter are held back during the capture and follow the release, once the pointer is
    // seen to be over B.
    EXPECT_EQ(Take(), (V{"A:move 150,10", "A:up 150,10", "A:leave", "B:enter"}));
    EXPECT_FALSE(A->IsCaptured());
    // Without capture the release goes to the node under the pointer.
    A->SetAutoCapture(false);
    // The pointer still rests on B from the part above, which is why the next log starts with B's
    // leave.
    UiSynth::MouseMove(*Form, {20, 20});
    UiSynth::MouseDown(*Form, TMouseButton::mbLeft, {20, 20});
    UiSynth::MouseMove(*Form, {160, 20});
    UiSynth::MouseUp(*Form, TMouseButton::mbLeft, {160, 20});
    // B receives a release for a press it never saw, so a node without capture must cope with an
    // up that has no down.
    EXPECT_EQ(Take(), (V{"B:leave", "A:enter", "A:move 10,10", "A:down 10,10", "A:leave", "B:enter",
                         "B:move 10,10", "B:up 10,10"}));
    // Capture taken by hand, and a captured node that goes away.
    B->Capture();
    auto* gone = Add("gone", 0, 150, 10, 10);
    // This takes the capture over from B. Deleting the holder must clear the form's pointer to it,
    // and the capture does not fall back to B: the next move reaches A.
    gone->Capture();
    delete gone;
    EXPECT_EQ(Form->Captured(), nullptr);
    UiSynth::MouseMove(*Form, {20, 20});
    EXPECT_EQ(Take(), (V{"B:leave", "A:enter", "A:move 10,10"}));
}

TEST_F(UiInput, ButtonsShiftAndDoubleClick) {
    UiSynth::MouseDown(*Form, TMouseButton::mbRight, {20, 20}, ssShift | ssCtrl);
    // The state holds the keys and also the button being pressed, and nothing else.
    EXPECT_EQ(A->LastShift, TShiftState(ssShift | ssCtrl | ssRight));
    UiSynth::MouseUp(*Form, TMouseButton::mbRight, {20, 20});
    Take();
    UiSynth::DoubleClick(*Form, TMouseButton::mbLeft, {20, 20});
    // The double click is reported after the second press and before its release, in addition to
    // both ordinary presses.
    EXPECT_EQ(Take(), (V{"A:down 10,10", "A:up 10,10", "A:down 10,10", "A:dbl", "A:up 10,10"}));
    EXPECT_TRUE(A->LastShift & ssDouble);
    EXPECT_TRUE(A->LastShift & ssLeft);
}

TEST_F(UiInput, WheelGoesUpTheTreeUntilHandled) {
    auto* inner = Add("inner", 10, 10, 20, 20, A);
    // The point lies in inner, which covers 20 to 40 on the form. Neither node handles the turn,
    // so both are asked, child first.
    UiSynth::Wheel(*Form, {25, 25}, 120);
    EXPECT_EQ(Take(), (V{"inner:wheel 120", "A:wheel 120"}));
    inner->HandlesWheel = true;
    UiSynth::Wheel(*Form, {25, 25}, -120, ssShift);
    // Once inner handles the turn, A hears nothing of it. Shift is passed along but does not make
    // the turn a horizontal one.
    EXPECT_EQ(Take(), (V{"inner:wheel -120"}));
}

TEST_F(UiInput, TheHorizontalWheelIsAWheelOfItsOwn) {
    // A touch pad turns both wheels in one event: two deliveries, the
    // horizontal one flagged, neither folded into the other.
    UiSynth::Wheels(*Form, {25, 25}, 40, -120);
    // The horizontal amount is the first of the two arguments, but the vertical turn is delivered
    // first.
    EXPECT_EQ(Take(), (V{"A:wheel -120", "A:wheel 40 horizontal"}));
    // A wheel that did not turn makes no delivery, so only the horizontal one arrives.
    UiSynth::Wheels(*Form, {25, 25}, -60, 0, ssShift);
    EXPECT_EQ(Take(), (V{"A:wheel -60 horizontal"}));
    EXPECT_EQ(A->LastShift & (ssShift | ssHorizontal), ssShift | ssHorizontal);
    UiSynth::Wheel(*Form, {25, 25}, 120);
    EXPECT_EQ(Take(), (V{"A:wheel 120"}));
    // The horizontal flag belongs to a single delivery and must not linger into a later vertical
    // turn.
    EXPECT_FALSE(A->LastShift & ssHorizontal);
}

TEST_F(UiInput, KeysGoToTheFocusedNode) {
    // With no node focused the key goes nowhere, not even to a node under the pointer.
    UiSynth::Key(*Form, 'A', U'a');
    EXPECT_TRUE(Take().empty());
    // A press moves the focus only to a node that allows it, so this is set before the click.
    B->CanFocus = true;
    UiSynth::MouseDown(*Form, TMouseButton::mbLeft, {160, 20});
    UiSynth::MouseUp(*Form, TMouseButton::mbLeft, {160, 20});
    EXPECT_TRUE(B->IsFocused());
    Take();
    UiSynth::Key(*Form, 'A', U'a');
    UiSynth::Key(*Form, vkReturn, 0);
    // The log shows the key code and then the character: 65 and 97 for the letter, 13 and 0 for
    // Return, which was sent without a character.
    EXPECT_EQ(Take(), (V{"B:key 65 97", "B:key 13 0"}));
}

TEST_F(UiInput, CursorOfTheNodeUnderThePointer) {
    B->SetCursor(TCursor::crHandPoint);
    auto* inner = Add("inner", 10, 10, 20, 20, B);
    // This point is over A, which has no cursor of its own, and neither has anything above it.
    UiSynth::MouseMove(*Form, {20, 20});
    EXPECT_EQ(Form->CurrentCursor(), TCursor::crDefault);
    UiSynth::MouseMove(*Form, {165, 25}); // inner inherits its parent's cursor
    EXPECT_EQ(Form->Hovered(), inner);
    EXPECT_EQ(Form->CurrentCursor(), TCursor::crHandPoint);
    inner->SetCursor(TCursor::crHSplit);
    // One more move within the same node, after which its own cursor replaces the inherited one.
    UiSynth::MouseMove(*Form, {166, 25});
    EXPECT_EQ(Form->CurrentCursor(), TCursor::crHSplit);
}

TEST_F(UiInput, TouchGesturesTimedByTheEvents) {
    Form->Show();
    // T is the event's own time in milliseconds, so holds and speeds are worked out from the
    // numbers given and the test never waits. Each touch is a position with the finger's id.
    // Inside this lambda A means the action, not the node.
    auto touch = [&](std::vector<TTouch> P, TTouchAction A, uint64_t T) { UiSynth::Touch(*Form, P, A, T); };
    // A still finger: short hold, or long hold after 500 ms; one finger also acts as the mouse.
    touch({{{20, 20}, 1}}, TTouchAction::Down, 1000);
    touch({{{20, 20}, 1}}, TTouchAction::Up, 1200);
    // Held for 200 ms, so a short hold; the next touch lasts 600 ms and is a long one. The gesture
    // comes after the mouse events of the same finger.
    EXPECT_EQ(Take(), (V{"A:enter", "A:down 10,10", "A:up 10,10", "A:gesture shorthold f1"}));
    touch({{{20, 20}, 1}}, TTouchAction::Down, 2000);
    touch({{{20, 20}, 1}}, TTouchAction::Up, 2600);
    EXPECT_EQ(Take(), (V{"A:down 10,10", "A:up 10,10", "A:gesture longhold f1"}));
    // Two still fingers.
    touch({{{20, 20}, 1}, {{40, 20}, 2}}, TTouchAction::Down, 3000);
    touch({{{20, 20}, 1}, {{40, 20}, 2}}, TTouchAction::Up, 3100);
    // Two fingers do not act as the mouse: the log has the gesture and no presses.
    EXPECT_EQ(Take(), (V{"A:gesture shorthold f2"}));
    // Drops the mouse events that a single finger also causes and keeps the gestures alone.
    auto gestures = [&] {
        V out;
        for (auto& s : Take())
            if (s.find("gesture") != std::string::npos) out.push_back(s);
        return out;
    };
    // A moving finger pans, but only nodes that take the pan gesture see it;
    // a finger that lets go while moving hands on its speed.
    auto* inner = Add("inner", 0, 0, 80, 80, A);
    // The finger moves 5 pixels, which does not yet start a pan, then on to 40 and 60. It stays
    // over inner throughout, as inner covers 10 to 90 on the form.
    auto pan = [&](uint64_t T0) {
        touch({{{20, 20}, 1}}, TTouchAction::Down, T0);
        touch({{{25, 20}, 1}}, TTouchAction::Move, T0 + 10); // within the slop
        touch({{{40, 20}, 1}}, TTouchAction::Move, T0 + 20);
        touch({{{60, 20}, 1}}, TTouchAction::Move, T0 + 30);
        touch({{{60, 20}, 1}}, TTouchAction::Up, T0 + 40);
    };
    pan(4000);
    EXPECT_TRUE(gestures().empty());
    A->InteractiveGestures |= igPan; // the inner node passes the pan on to its parent
    pan(5000);
    // The move to 40 begins the pan and the move to 60 continues it; the release adds the inertia
    // step and then the end.
    EXPECT_EQ(gestures(), (V{"A:gesture pan f1 begin", "A:gesture pan f1", "A:gesture pan f1 inertia",
                             "A:gesture pan f1 end"}));
    // The speed is in pixels per second: 20 pixels in 10 ms is 2 per ms, or 2000. The release 10
    // ms later at the same place does not lower it.
    EXPECT_NEAR(A->LastGesture.InertiaVector.X, 2000, 1); // 20 pixels in the last 10 ms
    EXPECT_NEAR(A->LastGesture.InertiaVector.Y, 0, 1e-3);
    // A finger that stops before it lets go glides on nowhere.
    touch({{{20, 20}, 1}}, TTouchAction::Down, 6000);
    touch({{{40, 20}, 1}}, TTouchAction::Move, 6010);
    // A move event without movement, 490 ms after the last one. It is still reported as a pan step
    // but brings the speed to nothing, so no inertia follows.
    touch({{{40, 20}, 1}}, TTouchAction::Move, 6500);
    touch({{{40, 20}, 1}}, TTouchAction::Up, 6510);
    EXPECT_EQ(gestures(), (V{"A:gesture pan f1 begin", "A:gesture pan f1", "A:gesture pan f1 end"}));
    delete inner;
    // Two fingers spreading zoom, with the direction between them.
    touch({{{30, 50}, 1}, {{50, 50}, 2}}, TTouchAction::Down, 7000);
    touch({{{30, 50}, 1}, {{50, 50}, 2}}, TTouchAction::Move, 7010);
    touch({{{20, 60}, 1}, {{70, 10}, 2}}, TTouchAction::Move, 7020);
    // From 20,60 to 70,10 is 50 across and 50 up. With y growing downwards that is an angle of
    // minus 45 degrees, and a distance of about 70.71, given as 71. Both are read before the
    // fingers lift.
    EXPECT_NEAR(A->LastGesture.Angle, -M_PI / 4, 1e-6);
    EXPECT_EQ(A->LastGesture.Distance, 71);
    touch({{{20, 60}, 1}, {{70, 10}, 2}}, TTouchAction::Up, 7030);
    EXPECT_EQ(gestures(), (V{"A:gesture zoom f2 begin", "A:gesture zoom f2 end"}));
}

TEST_F(UiInput, ExceptionsInHandlersAreShownAndInputGoesOn) {
    std::vector<std::string> shown;
    class TThrower : public TRectangle {
      public:
        void MouseDown(TMouseButton, TShiftState, float, float) override {
            throw std::runtime_error("press failed");
        }
    };
    auto* t = new TThrower();
    t->SetBounds(10, 120, 50, 50);
    t->SetParent(Form->Root());
    UiSynth::MouseDown(*Form, TMouseButton::mbLeft, {20, 130});
    UiSynth::MouseUp(*Form, TMouseButton::mbLeft, {20, 130});
    EXPECT_TRUE(TraceRingHolds("press failed"));
    // An ordinary press after the exception must still be routed. Only the last entry is checked,
    // since A is also entered on the way.
    UiSynth::MouseDown(*Form, TMouseButton::mbLeft, {20, 20});
    EXPECT_EQ(Take().back(), "A:down 10,10");
}

TEST_F(UiInput, ANodeMayDestroyItselfInItsHandler) {
    class TSelfDestruct : public TRectangle {
      public:
        // The node is gone before its handler returns, so the form may not touch it once the call
        // is back.
        void MouseDown(TMouseButton, TShiftState, float, float) override { delete this; }
    };
    auto* n = new TSelfDestruct();
    n->SetBounds(10, 120, 50, 50);
    // Capture, focus and the hover from the move below give the form three separate references to
    // the node when it is deleted, and each must be cleared.
    n->SetAutoCapture(true);
    n->CanFocus = true;
    n->SetParent(Form->Root());
    UiSynth::MouseMove(*Form, {20, 130});
    EXPECT_EQ(Form->Hovered(), n);
    UiSynth::MouseDown(*Form, TMouseButton::mbLeft, {20, 130});
    EXPECT_EQ(Form->Captured(), nullptr);
    EXPECT_EQ(Form->Hovered(), nullptr);
    EXPECT_EQ(Form->Focused(), nullptr);
    UiSynth::MouseUp(*Form, TMouseButton::mbLeft, {20, 130});
    UiSynth::MouseMove(*Form, {20, 20});
    // The release reached nobody, and the next move enters A as if nothing had been hovered
    // before.
    EXPECT_EQ(Take(), (V{"A:enter", "A:move 10,10"}));
}

// --- drag and drop ---

class TDragNode : public TRecorder {
  public:
    using TRecorder::TRecorder;
    bool Accepts = true;
    // Set by a press and cleared by the first move after it, so one press starts at most one drag.
    bool Pressed = false;
    TDragObject Dropped;
    void MouseDown(TMouseButton B, TShiftState S, float X, float Y) override {
        TRecorder::MouseDown(B, S, X, Y);
        Pressed = true;
    }
    void MouseMove(TShiftState, float, float) override {
        if (Pressed) {
            // Cleared before the drag begins, so that a further move cannot start a second one.
            Pressed = false;
            // The picture is owned here and lent to the call as a plain pointer.
            auto img = MakeScreenshot();
            BeginAutoDrag(img.get());
        }
    }
    void DragEnter(const TDragObject&, const TPointF&) override { FLog.push_back(Name + ":dragenter"); }
    // Op is the node's reply: setting it to Copy accepts the drag, leaving it alone refuses.
    void DragOver(const TDragObject& D, const TPointF& P, TDragOperation& Op) override {
        FLog.push_back(Name + ":dragover " + std::to_string(int(P.X)) + "," + std::to_string(int(P.Y)) +
                       (D.Source ? " from " + D.Source->Name : ""));
        if (Accepts) Op = TDragOperation::Copy;
    }
    void DragLeave() override { FLog.push_back(Name + ":dragleave"); }
    void DragDrop(const TDragObject& D, const TPointF&) override {
        FLog.push_back(Name + ":drop");
        // Kept as a copy so the tests can look at what was dropped after the drag is over.
        Dropped = D;
    }
    void DragEnd() override { FLog.push_back(Name + ":dragend"); }
};

class UiDrag : public UiInput {
  protected:
    // Replaces the base set-up without calling it, so A and B stay null in these tests. The source
    // covers 10 to 60 both ways, the target 150 to 200 across and 10 to 60 down.
    void SetUp() override {
        Form = NewForm(300, 200);
        Src = new TDragNode(Log, "S");
        Src->SetBounds(10, 10, 50, 50);
        Src->SetParent(Form->Root());
        Src->SetAutoCapture(true);
        Dst = new TDragNode(Log, "D");
        Dst->SetBounds(150, 10, 50, 50);
        Dst->SetParent(Form->Root());
    }
    // Filters out presses, enters and leaves, and like Take empties the log.
    V DragLog() {
        V out;
        for (auto& s : Take())
            if (s.find("drag") != std::string::npos || s.find("drop") != std::string::npos) out.push_back(s);
        return out;
    }
    TDragNode *Src = nullptr, *Dst = nullptr;
};

TEST_F(UiDrag, DropOnANodeThatAccepts) {
    UiSynth::MouseDown(*Form, TMouseButton::mbLeft, {20, 20});
    // This move only starts the drag, and the source does not appear in the log as a target.
    UiSynth::MouseMove(*Form, {40, 20});
    EXPECT_TRUE(Form->IsDragging());
    UiSynth::MouseMove(*Form, {160, 20});
    EXPECT_EQ(Form->CurrentCursor(), TCursor::crDrag);
    // The release is at another point than the last move, so the target is asked once more, at
    // 20,20, before the drop.
    UiSynth::MouseUp(*Form, TMouseButton::mbLeft, {170, 30});
    EXPECT_FALSE(Form->IsDragging());
    EXPECT_EQ(DragLog(), (V{"D:dragenter", "D:dragover 10,10 from S", "D:dragover 20,20 from S", "D:drop",
                            "S:dragend"}));
    EXPECT_EQ(Dst->Dropped.Source, Src);
}

TEST_F(UiDrag, RefusedOrCancelledDragsDropNothing) {
    Dst->Accepts = false;
    UiSynth::MouseDown(*Form, TMouseButton::mbLeft, {20, 20});
    UiSynth::MouseMove(*Form, {30, 20});
    UiSynth::MouseMove(*Form, {160, 20});
    EXPECT_EQ(Form->CurrentCursor(), TCursor::crNo);
    UiSynth::MouseUp(*Form, TMouseButton::mbLeft, {160, 20});
    // Released where the last move was, so there is no second question. A refused drag ends with a
    // leave instead of a drop, and the source is told of the end either way.
    EXPECT_EQ(DragLog(), (V{"D:dragenter", "D:dragover 10,10 from S", "D:dragleave", "S:dragend"}));
    // Escape cancels a drag under way.
    UiSynth::MouseDown(*Form, TMouseButton::mbLeft, {20, 20});
    UiSynth::MouseMove(*Form, {30, 20});
    UiSynth::MouseMove(*Form, {160, 20});
    // The button is still down here; the key alone ends the drag, with the same leave and end as a
    // refusal.
    UiSynth::Key(*Form, vkEscape, 0);
    EXPECT_FALSE(Form->IsDragging());
    EXPECT_EQ(DragLog(), (V{"D:dragenter", "D:dragover 10,10 from S", "D:dragleave", "S:dragend"}));
}

TEST_F(UiDrag, APayloadThatIsNoNode) {
    // A list entry, say: the drag carries the program's own object and a text.
    struct TEntry {
        int Index;
    } entry{7};
    auto* src = AddRect(Form->Root(), 10, 100, 50, 50, claRed);
    src->OnMouseDown = [&](TControl*, TMouseButton, TShiftState, float, float) {
        TDragObject d;
        d.Data = "entry 7";
        // The payload holds a pointer to entry, not a copy, so entry must outlive the drag.
        d.Payload = &entry;
        Form->BeginDrag(d, nullptr);
    };
    UiSynth::MouseDown(*Form, TMouseButton::mbLeft, {20, 120});
    EXPECT_TRUE(Form->IsDragging());
    UiSynth::MouseMove(*Form, {160, 20});
    UiSynth::MouseUp(*Form, TMouseButton::mbLeft, {160, 20});
    // Without a source node the log names no origin, and there is nobody to send a drag end to.
    EXPECT_EQ(DragLog(), (V{"D:dragenter", "D:dragover 10,10", "D:drop"}));
    EXPECT_EQ(Dst->Dropped.Source, nullptr);
    EXPECT_EQ(Dst->Dropped.Data, "entry 7");
    // The cast must name the exact type stored, TEntry*. Given an address it returns null on a
    // mismatch instead of throwing, and its result is a pointer to the stored pointer, hence
    // (*got)-> below.
    auto* got = std::any_cast<TEntry*>(&Dst->Dropped.Payload);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ((*got)->Index, 7);
}

TEST_F(UiDrag, ADragLeavingItsWindowDropsOnTheWindowUnderThePointer) {
    // The pointer stays with the window the drag began in; the other window
    // beside it takes the drag once the pointer is over it.
    Form->SetPosition(0, 0);
    Form->Show();
    std::unique_ptr<TForm> other = NewForm(200, 200);
    other->SetPosition(400, 0);
    other->Show();
    auto* far = new TDragNode(Log, "F");
    far->SetBounds(20, 30, 50, 50);
    far->SetParent(other->Root());
    const TPointF origin = Form->ClientToScreen({0, 0}), target = other->ClientToScreen({30, 40});
    // Events go to the first window in its own coordinates, so the target's screen position is
    // turned into an offset from that window's origin. It may lie well outside the window's
    // bounds.
    const TPointF over{target.X - origin.X, target.Y - origin.Y};
    UiSynth::MouseDown(*Form, TMouseButton::mbLeft, {20, 20});
    UiSynth::MouseMove(*Form, {40, 20});
    UiSynth::MouseMove(*Form, over);
    UiSynth::MouseUp(*Form, TMouseButton::mbLeft, over);
    EXPECT_EQ(DragLog(), (V{"F:dragenter", "F:dragover 10,10 from S", "F:drop", "S:dragend"}));
    EXPECT_EQ(far->Dropped.Source, Src);
    // Nothing is left pointing into the other window once it is gone.
    UiSynth::MouseDown(*Form, TMouseButton::mbLeft, {20, 20});
    UiSynth::MouseMove(*Form, {40, 20});
    UiSynth::MouseMove(*Form, over);
    // The second window, and far with it, is destroyed while the drag is over it; the release
    // below must not reach for either.
    other.reset();
    UiSynth::MouseUp(*Form, TMouseButton::mbLeft, over);
    EXPECT_FALSE(Form->IsDragging());
}

TEST_F(UiDrag, AWindowLyingOverTheOneADragBeganInTakesTheDrag) {
    // A floating window over the drag's own: the pointer over it is over it,
    // not over what lies beneath in the window the drag began in.
    Form->SetPosition(0, 0);
    Form->Show();
    std::unique_ptr<TForm> over = NewForm(100, 100);
    const TPointF origin = Form->ClientToScreen({0, 0});
    // Puts the window at 140 to 240 across the first one, so it covers the target node at 150 to
    // 200.
    over->SetPosition(int(origin.X) + 140, int(origin.Y));
    over->Show();
    auto* top = new TDragNode(Log, "T");
    top->SetBounds(0, 0, 100, 100);
    top->SetParent(over->Root());
    const TPointF inside = over->ClientToScreen({30, 40});
    // The point 30,40 in the upper window is about 170,40 in the first, which is also inside the
    // target beneath, so both could claim it.
    const TPointF at{inside.X - origin.X, inside.Y - origin.Y};
    UiSynth::MouseDown(*Form, TMouseButton::mbLeft, {20, 20});
    UiSynth::MouseMove(*Form, {40, 20});
    UiSynth::MouseMove(*Form, at);
    UiSynth::MouseUp(*Form, TMouseButton::mbLeft, at);
    EXPECT_EQ(DragLog(), (V{"T:dragenter", "T:dragover 30,40 from S", "T:drop", "S:dragend"}));
    EXPECT_EQ(top->Dropped.Source, Src);
    EXPECT_EQ(Dst->Dropped.Source, nullptr) << "the node beneath never saw the drag";
}

TEST_F(UiDrag, FilesFromTheDesktop) {
    // The result tells whether the target accepted. No node of the program started this drag, so
    // there is no source and no drag end, and the paths arrive in Files with their case kept.
    EXPECT_TRUE(UiSynth::FileDrag(*Form, {160, 20}, {"/tmp/Show.WKP", "/tmp/b.wav"}, true));
    // Enter and the move after it each ask the target.
    EXPECT_EQ(DragLog(), (V{"D:dragenter", "D:dragover 10,10", "D:dragover 10,10", "D:drop"}));
    EXPECT_EQ(Dst->Dropped.Source, nullptr);
    EXPECT_EQ(Dst->Dropped.Files, (std::vector<std::string>{"/tmp/Show.WKP", "/tmp/b.wav"}));
    Dst->Accepts = false;
    // A refusal returns false and ends in a leave, even though a drop was asked for.
    EXPECT_FALSE(UiSynth::FileDrag(*Form, {160, 20}, {"/tmp/a.png"}, true));
    EXPECT_EQ(DragLog(), (V{"D:dragenter", "D:dragover 10,10", "D:dragover 10,10", "D:dragleave"}));
    EXPECT_FALSE(Form->IsDragging());
}

} // namespace
} // namespace tarvo
