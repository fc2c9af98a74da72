// Creation, ids, alive markers, the owner and parent trees and destruction.
#include <gtest/gtest.h>

#include <set>

#include "ControlTestSupport.h"
#include "core/ini/uMemIniFile.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

using LifetimeTest = ControlTest;

// Records the order in which controls are destroyed, and whether each still
// reads as alive while its destructor runs.
std::vector<std::string>* gDestroyed = nullptr;
class TuLoggedControl : public TuRecControl {
  public:
    using TuRecControl::TuRecControl;
    // The body runs before the base destructors, so FCaption can still be read. The suffix makes a
    // control that is not yet marked as destroyed spoil the expected list. Outside the ordering
    // test gDestroyed is null and nothing is recorded.
    ~TuLoggedControl() override {
        if (gDestroyed) gDestroyed->push_back(FCaption + (IsDestroyed() ? "" : " (alive!)"));
    }
};

TEST_F(LifetimeTest, ControlUnderAControlReportsToItsOwnerAndIsLaidOutInIt) {
    TuRecControl owner(nullptr, 0, 0, 400, 200, "owner");
    auto* first = new TuRecControl(&owner, 10, 20, 100, 50, "first");
    auto* second = new TuRecControl(&owner);

    EXPECT_EQ(first->Parent(), &owner);
    EXPECT_EQ(first->OriginalParent, &owner);
    EXPECT_EQ(first->CallBackProc, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&owner)));
    // The owner's component count minus 2 after insertion: the first child
    // reports nothing by default, the second reports with 0.
    EXPECT_EQ(first->CallBackID, -1);
    EXPECT_EQ(second->CallBackID, 0);
    // The left fraction is measured against the free width, 10 / (400 - 100), but the width
    // fraction against the whole width, 100 / 400 = 0.25.
    EXPECT_FLOAT_EQ(first->FLeftpc, 10.0f / 300.0f);
    EXPECT_FLOAT_EQ(first->FWidthpc, 0.25f);

    // The default -1 of the first child means its value reports go nowhere.
    first->doCallBack1(0);
    second->doCallBack1(0);
    Drain(qtMain);
    ASSERT_EQ(owner.Got().size(), 1u);
    EXPECT_EQ(owner.Got()[0], (TReceived{second, MsgControl, 0, 0}));
}

TEST_F(LifetimeTest, ControlUnderAFormHasNeitherCallbackNorParent) {
    TuTestForm form;
    auto* c = new TuRecControl(&form);
    // A form is the visual parent but not a control parent, so there is nobody to report to.
    EXPECT_EQ(c->Parent(), nullptr);
    EXPECT_FALSE(c->CallBackProc);
    EXPECT_EQ(c->GetVisualParent(), &form);
    EXPECT_EQ(c->GetParentForm(), &form);
}

TEST_F(LifetimeTest, CreationDefaults) {
    TuRecControl c(nullptr, 1, 2, 3, 4, "  cap ");
    EXPECT_EQ(c.FCaption, "  cap "); // stored as given, not trimmed or translated
    EXPECT_TRUE(c.GetLocked());
    EXPECT_TRUE(c.GetCanShow());
    EXPECT_TRUE(c.GetEnabled());
    // A new control is allowed to show but is not shown yet, and it has no visual so far.
    EXPECT_FALSE(c.GetVisible());
    EXPECT_EQ(c.ControlVisual(), nullptr);
    EXPECT_EQ(c.FCaptionFontIndex, -1);
    EXPECT_FLOAT_EQ(c.FZoomScale, 1);
    // Half the zoom scale: a zoom of 1 gives 0.5.
    EXPECT_FLOAT_EQ(c.FZoomScaleS2, 0.5f);
    EXPECT_EQ(c.GetBackColor(), Palette(clg2));
    EXPECT_EQ(c.globalColor, Palette(clg5));
    EXPECT_FLOAT_EQ(c.Extras().MemoLocationLeft, 32345);
    EXPECT_EQ(c.CheckCode.load(), AliveCheckCode);
}

TEST_F(LifetimeTest, IdsStayUniqueWhenASavedIdIsLoadedTwice) {
    TuMemIniFile ini("");
    TuRecControl a(nullptr), b(nullptr);
    ini.WriteInteger("M", "UID", int64_t{424242});
    ini.WriteString("M", "PRESETUID", "77");

    a.LoadUID(ini, "M");
    // a already holds 424242, so b gets another id, and its text must follow the number. Each id
    // then leads the registry to its own control. The preset id need not be unique, and both keep
    // 77.
    b.LoadUID(ini, "M"); // a duplicated module: the holder keeps its id
    EXPECT_EQ(a.UID(), 424242);
    EXPECT_NE(b.UID(), 424242);
    EXPECT_EQ(b.UIDStr(), std::to_string(b.UID()));
    EXPECT_EQ(registry.GetComponent(424242), &a);
    EXPECT_EQ(registry.GetComponent(b.UID()), &b);
    EXPECT_EQ(a.PresetUIDStr, "77");
    EXPECT_EQ(b.PresetUIDStr, "77");
    EXPECT_NE(a.OriginalUID.load(), b.OriginalUID.load()); // never saved, never loaded
}

TEST_F(LifetimeTest, LoadedIdTextsFollowTheFile) {
    TuMemIniFile ini("");
    ini.WriteInteger("A", "UID", int64_t{31});
    ini.WriteInteger("B", "UID", int64_t{9});
    // An empty PRESETUID differs from a missing one. Section A has no such key and falls back on
    // the id, 31; section B has an empty one, so a new text is drawn and the id 9 is not used.
    ini.WriteString("B", "PRESETUID", "");
    TuRecControl a(nullptr), b(nullptr);
    a.LoadUID(ini, "A");
    EXPECT_EQ(a.UIDStr(), "31") << "a short id replaces the long drawn one whole";
    EXPECT_EQ(a.PresetUIDStr, "31") << "without a preset id the file's id serves";
    b.LoadUID(ini, "B");
    EXPECT_EQ(b.UIDStr(), "9");
    EXPECT_FALSE(b.PresetUIDStr.empty()) << "an empty preset id is drawn again";
    EXPECT_NE(b.PresetUIDStr, "9");
}

TEST_F(LifetimeTest, DestroyingAnOwnerDestroysItsTreeLastCreatedFirst) {
    std::vector<std::string> log;
    gDestroyed = &log;
    {
        auto* root = new TuLoggedControl(nullptr, 0, 0, 100, 100, "root");
        auto* a = new TuLoggedControl(root, 0, 0, 10, 10, "a");
        new TuLoggedControl(a, 0, 0, 5, 5, "a1");
        new TuLoggedControl(root, 0, 0, 10, 10, "b");
        root->Free();
    }
    gDestroyed = nullptr;
    // root logs first because its own destructor body runs before the base destroys what it owns.
    // Of its children b was created last and goes first, then a, which in turn takes a1.
    EXPECT_EQ(log, (std::vector<std::string>{"root", "b", "a", "a1"}));
    EXPECT_EQ(registry.Count(), 0);
}

TEST_F(LifetimeTest, ReportsOfADestroyedControlAreDropped) {
    TuRecControl owner(nullptr);
    auto* c = new TuRecControl(&owner);
    // As the first child c would have the id -1 and report nothing anyway; with 5 a report would
    // reach the owner if c were alive, so the empty list below is down to the deletion.
    c->CallBackID = 5;
    c->doCallBack1(0);
    c->Notify(ncMouseDown);
    c->postSetVisible(true);
    EXPECT_GT(Pending(qtMain), 0);
    delete c;
    Drain(qtMain);
    EXPECT_TRUE(owner.Got().empty());
}

TEST_F(LifetimeTest, DestroyingASelectedControlLeavesTheSelectionAndTheCommandMenu) {
    const TuControlBase* menuShows = nullptr;
    bool menuCleared = false;
    ControlServices().MainFormExists = [] { return true; };
    ControlServices().ContextualMenuShows = [&](const TuControlBase* c) { return c == menuShows; };
    ControlServices().ClearContextualMenu = [&] { menuCleared = true; };
    TuRecControl keep(nullptr);
    auto* gone = new TuRecControl(nullptr);
    // With shift held a selection adds to the earlier one, which gives the two selected controls
    // checked below.
    TarvoSettings.ShiftPressed = true;
    keep.SetSelected(true);
    gone->SetSelected(true);
    TarvoSettings.ShiftPressed = false;
    menuShows = gone;
    ASSERT_EQ(CurrentSelectedControl().size(), 2u);
    delete gone;
    EXPECT_EQ(CurrentSelectedControl(), std::vector<TuControlBase*>{&keep});
    EXPECT_TRUE(menuCleared);
}

TEST_F(LifetimeTest, ChangeOwnerMovesOnlyToALiveDifferentOwner) {
    TuRecControl a(nullptr), b(nullptr);
    auto* c = new TuRecControl(&a);
    const TCallBackProc cb = c->CallBackProc;

    c->ChangeOwner(nullptr);
    c->ChangeOwner(&a);
    EXPECT_EQ(c->Owner(), &a);
    EXPECT_EQ(c->PreviousOwner, nullptr);

    TuRecControl dead(nullptr);
    // Clearing CheckCode makes a control that still exists read as dead. It is put back below so
    // that the destructor finds the usual mark.
    dead.CheckCode = 0;
    c->ChangeOwner(&dead);
    EXPECT_EQ(c->Owner(), &a);
    dead.CheckCode = AliveCheckCode;

    // c is now owned by b, so it is destroyed with b, which goes before a, the control it still
    // reports to.
    c->ChangeOwner(&b);
    EXPECT_EQ(c->Owner(), &b);
    EXPECT_EQ(c->PreviousOwner, &a);
    EXPECT_EQ(a.ComponentCount(), 0);
    // Parent and callback stay with the first owner.
    EXPECT_EQ(c->Parent(), &a);
    EXPECT_EQ(c->CallBackProc, cb);
}

TEST_F(LifetimeTest, AParentThatIsNotTheOwnerMayGoFirst) {
    TuRecControl owner(nullptr, 0, 0, 300, 300);
    auto* parent = new TuRecControl(nullptr, 0, 0, 200, 100);
    auto* c = new TuRecControl(&owner);
    c->SetParent(parent);
    EXPECT_FLOAT_EQ(c->FWidthpc, 0.5f);
    // The parent is not the owner, so c survives it and stays with owner. From here c answers like
    // a control without a parent: its parent counts as enabled and its center fraction is 0.
    delete parent;
    // The dead parent is no longer consulted: nothing is recomputed, nothing read.
    c->SetLeft(30);
    EXPECT_FLOAT_EQ(c->FWidthpc, 0.5f);
    EXPECT_TRUE(c->ParentEnabled());
    EXPECT_EQ(c->GetCenterPosXpc(), 0);
}

TEST_F(LifetimeTest, OwnerChainQueries) {
    TuRecControl root(nullptr);
    auto* mid = new TuRecControl(&root);
    auto* leaf = new TuRecControl(mid);
    TuRecControl other(nullptr);
    // A control counts as owned by itself. The query follows owners upwards only, over more than
    // one step.
    EXPECT_TRUE(leaf->isOwnedBy(leaf));
    EXPECT_TRUE(leaf->isOwnedBy(&root));
    EXPECT_FALSE(leaf->isOwnedBy(&other));
    EXPECT_FALSE(root.isOwnedBy(leaf));
}

} // namespace
