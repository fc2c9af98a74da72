// Showing and hiding, headless and with visuals; enabling, locking, selection.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ControlTestSupport.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

using VisibilityTest = ControlTest;

// UseVisuals is not called here, which is why showing switches the FVisible flag while
// ControlVisual stays null and GetVisible stays false.
TEST_F(VisibilityTest, HeadlessShowingChangesTheModelAndCreatesNothing) {
    TuRecControl owner(nullptr);
    auto* child = new TuRecControl(&owner);
    owner.SetVisible(true);
    EXPECT_TRUE(owner.FVisible.IsOn());
    EXPECT_TRUE(child->FVisible.IsOn()); // shown down the owner tree
    EXPECT_TRUE(owner.NeedCalcSizes);
    EXPECT_EQ(owner.ControlVisual(), nullptr);
    EXPECT_FALSE(owner.GetVisible()); // visible means shown with a visual
    owner.SetVisible(false);
    EXPECT_FALSE(owner.FVisible.IsOn());
}

TEST_F(VisibilityTest, ShowingCreatesVisualsDownTheTreeAndHidingFreesThem) {
    UseVisuals();
    TuRecControl owner(nullptr);
    auto* shown = new TuRecControl(&owner);
    auto* barred = new TuRecControl(&owner);
    barred->SetCanShow(false);

    // One call on the owner has to reach both children. The bar on the second child is set
    // beforehand, so the walk down the tree meets it already in force.
    owner.SetVisible(true);
    ASSERT_TRUE(owner.GetVisible());
    ASSERT_TRUE(shown->GetVisible());
    EXPECT_FALSE(barred->GetVisible());
    EXPECT_EQ(barred->ControlVisual(), nullptr);
    EXPECT_EQ(FakeOf(*shown)->Host, &owner); // placed inside the owner's visual
    EXPECT_TRUE(FakeOf(*shown)->Shown);
    // The two live visuals are those of owner and shown. A third would mean that barred got one in
    // spite of its CanShow.
    EXPECT_EQ(Factory.Live.size(), 2u);

    owner.SetVisible(false);
    EXPECT_FALSE(shown->GetVisible());
    EXPECT_TRUE(Factory.Live.empty());

    // CanShow again with the parent shown brings the control up.
    owner.SetVisible(true);
    barred->SetCanShow(true);
    EXPECT_TRUE(barred->GetVisible());
}

TEST_F(VisibilityTest, AMinimisedPanelShowsOnlyItsToolBarControls) {
    UseVisuals();
    TuTestPanel panel(nullptr);
    auto* plain = new TuRecControl(&panel);
    auto* tool = new TuRecControl(&panel);
    tool->isToolBarControl = LongBoolTrue;
    // The flag is written before either child is shown, so both requests meet a panel that is
    // already minimised. The plain child's request is dropped from the model as well: its FVisible
    // stays off and is not kept for later.
    panel.FMinimized = LongBoolTrue;
    plain->SetVisible(true);
    tool->SetVisible(true);
    EXPECT_FALSE(plain->FVisible.IsOn());
    EXPECT_TRUE(tool->GetVisible());
    // The panel re-orders its children 100 ms after one was shown.
    Drain(qtMain, 10);
    // Calling back() on an empty vector is undefined, so the test must stop here if nothing was
    // received.
    ASSERT_FALSE(panel.Got().empty());
    EXPECT_EQ(panel.Got().back(), (TReceived{&panel, MsgControl, idPanelReorderChildren, 0}));
}

TEST_F(VisibilityTest, AWorkerThreadShowsAndHidesThroughTheMainQueue) {
    UseVisuals();
    TuRecControl c(nullptr);
    // The join ends the worker's call before the next check. A visual that is still missing then
    // shows that the call was merely queued, and that Drain does the work.
    std::thread([&] { c.SetVisible(true); }).join();
    EXPECT_EQ(c.ControlVisual(), nullptr); // no visual work off the main thread
    Drain(qtMain);
    EXPECT_TRUE(c.GetVisible());
    std::thread([&] { c.SetVisible(false); }).join();
    // Hiding is deferred in the same way: the control still reads as visible until the main queue
    // is served.
    EXPECT_TRUE(c.GetVisible());
    Drain(qtMain);
    EXPECT_FALSE(c.GetVisible());
}

TEST_F(VisibilityTest, AKeptVisualIsDetachedAndAFreshOneMadeOnTheNextShow) {
    UseVisuals();
    // On the heap, so that the delete at the end runs before the last check and its effect on the
    // factory can be seen.
    auto* c = new TuRecControl(nullptr);
    c->NeverDestroyControlVisualOnSetInvible = LongBoolTrue;
    c->SetVisible(true);
    TFakeVisual* first = FakeOf(*c);
    c->SetVisible(false);
    EXPECT_EQ(c->ControlVisual(), nullptr);
    // This must stop the test on failure: first is read on the next line and would dangle if
    // hiding had freed the visual.
    ASSERT_EQ(Factory.Live.size(), 1u);
    EXPECT_FALSE(first->Shown);
    c->SetVisible(true);
    // Comparing addresses is meaningful because the first visual is still alive. A freed one could
    // have its address reused by the second.
    EXPECT_NE(FakeOf(*c), first);
    EXPECT_EQ(Factory.Created, 2);
    delete c; // frees the kept one too
    EXPECT_TRUE(Factory.Live.empty());
}

TEST_F(VisibilityTest, ADeadControlDropsItsVisualButStillFreesIt) {
    UseVisuals();
    auto* c = new TuRecControl(nullptr);
    c->SetVisible(true);
    // From here hiding clears the control's pointer to the visual and leaves the visual itself in
    // the factory's live list until the control is deleted.
    c->CheckCode = 0; // as a failed destruction leaves it
    c->SetVisible(false);
    EXPECT_EQ(c->ControlVisual(), nullptr);
    EXPECT_EQ(Factory.Live.size(), 1u); // not touched ...
    delete c;
    EXPECT_TRUE(Factory.Live.empty()); // ... but not leaked
}

// The engine threads read the state every block while the main thread switches it.
TEST_F(VisibilityTest, EnabledStateIsReadWhileTheMainThreadSwitchesIt) {
    TuRecControl c(nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            (void)c.GetEnabled();
            reads.fetch_add(1);
        }
    });
    // Waits for the first read. Otherwise the switching loop could end before the reader thread
    // had started, and nothing would run side by side.
    while (reads.load() == 0)
        std::this_thread::yield();
    // Even passes disable and odd ones enable. The last pass is 1999, which is odd, so the control
    // must end up enabled.
    for (int i = 0; i < 2000; ++i)
        c.SetEnabled(i % 2 != 0);
    // Must come before the join, since the reader loops until it sees the flag.
    stop = true;
    reader.join();
    EXPECT_TRUE(c.GetEnabled());
}

TEST_F(VisibilityTest, EnablingReportsOnlyAChange) {
    TuRecControl owner(nullptr);
    auto* c = new TuRecControl(&owner);
    c->SetEnabled(true);
    Drain(qtMain);
    EXPECT_TRUE(owner.Got().empty());
    EXPECT_TRUE(c->NeedUpdate.IsOn());
    // The clock stands at 1234 for both switches, so the time found below was stamped during this
    // pair of calls.
    TarvoSettings.TickCountMs = 1234.0;
    c->SetEnabled(false);
    c->SetEnabled(true);
    Drain(qtMain);
    // Switching off and on before a single Drain leaves one message with the owner, and the child
    // is its sender.
    EXPECT_EQ(owner.Got(), (std::vector<TReceived>{{c, MsgControl, idEnabledChanged, 0}}));
    EXPECT_EQ(c->GridDeactivationTime, 1234.0);
    // EXPECT checks do not leave the test, so the clock is put back even when one of them fails.
    TarvoSettings.TickCountMs = 0.0;
}

TEST_F(VisibilityTest, LockingGoesDownTheTreeAndNotifiesResizableControls) {
    UseVisuals();
    TuRecControl owner(nullptr);
    auto* c = new TuRecControl(&owner);
    // This number comes back as the third field of the lock message expected at the end.
    c->CallBackID = 3;
    c->ResizeGripEnabled = c->CanResize = LongBoolTrue;
    auto* inner = new TuRecControl(c);
    owner.SetVisible(true);

    owner.SetLocked(false);
    EXPECT_FALSE(inner->GetLocked());
    EXPECT_TRUE(FakeOf(*c)->Selector);
    // Serves what the unlocking posted before the lock is set again. The owner's record is not
    // cleared in between, so it ends with two equal entries, one for each switch.
    Drain(qtMain);
    owner.SetLocked(true);
    EXPECT_TRUE(inner->GetLocked());
    EXPECT_FALSE(FakeOf(*c)->Selector);
    Drain(qtMain);
    const TReceived lockChanged{c, MsgControl, 3, ncLockChanged};
    EXPECT_EQ(owner.Got(), (std::vector<TReceived>{lockChanged, lockChanged}));
}

TEST_F(VisibilityTest, SelectionReplacesOrTogglesWithShift) {
    // The three controls have no common owner, yet selecting b deselects a: the selection spans
    // separate trees.
    TuRecControl a(nullptr), b(nullptr), fixed(nullptr);
    fixed.CanBeSelected = 0;
    a.SetSelected(true);
    b.SetSelected(true); // without Shift: the others are deselected
    EXPECT_EQ(CurrentSelectedControl(), std::vector<TuControlBase*>{&b});
    EXPECT_FALSE(a.FSelected);
    TarvoSettings.ShiftPressed = true;
    a.SetSelected(true);
    // The list keeps the order of selection: b was already in it and a is added behind.
    EXPECT_EQ(CurrentSelectedControl(), (std::vector<TuControlBase*>{&b, &a}));
    a.SetSelected(true); // Shift on a selected control deselects it
    EXPECT_FALSE(a.GetSelected());
    // Shift is released first, so that the refusal below comes from CanBeSelected and not from
    // toggling.
    TarvoSettings.ShiftPressed = false;
    fixed.SetSelected(true);
    EXPECT_FALSE(fixed.GetSelected());
}

TEST_F(VisibilityTest, ToolBoxMovesParentAndOwnerAndBack) {
    UseVisuals();
    int reorganised = 0;
    // The hook holds a reference to the counter. The counter is declared before rack and box, so
    // it is still there when they are destroyed.
    ControlServices().ReorganizeToolBoxes = [&](TuControlBase*) { ++reorganised; };
    // The parents differ in size so that the proportional width tells them apart: a control 100
    // wide is 100 / 400 = 0.25 of the rack and 100 / 200 = 0.5 of the box.
    TuRecControl rack(nullptr, 0, 0, 400, 400), box(nullptr, 0, 0, 200, 200);
    auto* c = new TuRecControl(&rack, 0, 0, 100, 100);
    c->ToolBoxPanel = &box;
    rack.SetVisible(true);
    box.SetVisible(true);

    c->SetIsInToolBox(true);
    EXPECT_EQ(c->Owner(), &box);
    EXPECT_EQ(c->Parent(), &box);
    EXPECT_EQ(c->PreviousOwner, &rack);
    EXPECT_FLOAT_EQ(c->FWidthpc, 0.5f); // measured in the tool box now
    EXPECT_TRUE(c->FIsInToolBox);
    c->SetIsInToolBox(false);
    EXPECT_EQ(c->Owner(), &rack);
    EXPECT_EQ(c->Parent(), &rack);
    EXPECT_FLOAT_EQ(c->FWidthpc, 0.25f);
    EXPECT_EQ(reorganised, 2);
    // The move-back went into the visual of the shown rack.
    EXPECT_EQ(FakeOf(*c)->Host, &rack);
}

TEST_F(VisibilityTest, UpdateVisibilityPostsAShowForEveryShowableChild) {
    UseVisuals();
    TuRecControl owner(nullptr);
    auto* a = new TuRecControl(&owner);
    auto* b = new TuRecControl(&owner);
    // Writes the field directly instead of calling SetCanShow, so that nothing but the flag
    // changes before the update.
    b->FCanShow = 0;
    owner.UpdateVisibility();
    // Still hidden, because the show is waiting in the main queue.
    EXPECT_FALSE(a->GetVisible());
    Drain(qtMain);
    EXPECT_TRUE(a->GetVisible());
    EXPECT_FALSE(b->GetVisible());
}

} // namespace
