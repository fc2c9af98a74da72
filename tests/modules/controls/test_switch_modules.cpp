// Switch, led, play and double switch modules and the button module: ON and
// OFF values, the null flow, groups with their rules (also across patches and
// from two threads at once), the button's one-block press.
#include <atomic>
#include <thread>

#include "core/log/uMainThread.h"
#include "engine/modules/uModuleEditGuard.h"
#include "modules/controls/pgSwitch.h"
#include "tests/modules/controls/ControlModuleSupport.h"

namespace tarvo::testing {
namespace {

// Checks switch and button modules from the values they send up to the group rules between them. A
// switch changes state at once, but the rule that turns other members off, or the last one back
// on, is posted to the main thread, so tests on groups drain qtMain before they read the states.
// Modules can be made on a second patch to let a group span patches, and one test sets two members
// from two threads. The button gets its output from Process, one call for each block.
class SwitchModules : public ControlModulesTest {
  protected:
    // Without P the module goes to the fixture's own patch. A Num that isn't among the control
    // kinds gives null.
    TpgControl_Switch* Switch(int32_t Num = 9, TTestPatch* P = nullptr) {
        TTestPatch* owner = P ? P : Patch;
        for (const TModuleKind& k : ControlModuleKinds())
            if (k.Num == Num) return static_cast<TpgControl_Switch*>(k.Create(owner, 0, 0, -1, -1));
        return nullptr;
    }
    static bool On(TpgControl_Switch* S) { return S->Switch()->IsOn(); }
    // A press, then the group rule it posts to the main thread.
    static void PressServed(TuModule* M, const std::string& Capt) {
        Press(M, Capt);
        Drain(qtMain, 3);
    }
    // Group n of its patch, with "at least one" as given.
    static void Group(TpgControl_Switch* S, int32_t N, bool AtLeastOne) {
        S->group->setItemIndex(N);
        S->AtLeastOne->SetValue(AtLeastOne ? 1 : 0, false);
        // Work posted by the two settings is finished here, so it can't mix with the rule of a
        // later press.
        Drain(qtMain, 2);
    }
};

TEST_F(SwitchModules, EachKindMakesItsSwitch) {
    struct TCase {
        int32_t Num;
        const char* Caption;
        int32_t Layout;
        const char* Control;
    };
    // The number in a caption counts the modules made before it, even those without a number in
    // theirs: the led is the second, so the play switch is "switch 3".
    const TCase cases[] = {{9, "Switch", 0, "switch 1"},
                           {104, "Led", 1, "led"},
                           {729, "Play Switch", 2, "switch 3"},
                           {762, "Switch Double", 4, "ON"}};
    std::vector<TpgControl_Switch*> made;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Caption);
        TpgControl_Switch* m = Switch(c.Num);
        made.push_back(m);
        TuSwitch* s = m->Switch();
        EXPECT_EQ(m->GetCaption(), c.Caption);
        EXPECT_EQ(m->Num, c.Num);
        EXPECT_EQ(s->layout, c.Layout);
        EXPECT_EQ(s->GetCaption(), c.Control);
        EXPECT_FLOAT_EQ(s->GetHeight(), 20);
        EXPECT_EQ(m->TabFader(1).Control, s);
        EXPECT_EQ(s->Parent(), Panel);
        EXPECT_TRUE(s->IsOff());
    }
    EXPECT_FALSE(made[1]->Switch()->GetShowBorder());
    EXPECT_EQ(made[3]->Switch()->OffCaption, "OFF");
}

TEST_F(SwitchModules, OnAndOffValuesAndTheNullFlow) {
    TpgControl_Switch* m = Switch();
    Wire(m, "ON value", {5});
    Wire(m, "OFF value", {2});
    // The switch is off, so a new OFF value shows in its output at once, without a press.
    EXPECT_TRUE(Equal(Read(*m->Switch()->EVT), {2}));
    Press(m, "toggle");
    EXPECT_TRUE(Equal(Read(*m->Switch()->EVT), {5}));
    Wire(m, "ON value", {7}); // the state stays
    EXPECT_TRUE(Equal(Read(*m->Switch()->EVT), {7}));
    Press(m, "set off");
    EXPECT_TRUE(Equal(Read(*m->Switch()->EVT), {2}));
    // Also acts at once on a switch that is off: the output becomes the null flow, with length -1,
    // in place of the value 2. The ON value is not affected, as the next press shows.
    m->OffValueIsNull->SetValue(1, false);
    EXPECT_EQ(m->Switch()->EVT->Flen, -1);
    Press(m, "set on");
    EXPECT_TRUE(Equal(Read(*m->Switch()->EVT), {7}));
    Press(m, "set off");
    EXPECT_EQ(m->Switch()->EVT->Flen, -1);

    Wire(m, "reset value", {1});
    Press(m, "reset");
    EXPECT_TRUE(On(m));
    Wire(m, "reset value", {0});
    Press(m, "reset");
    EXPECT_FALSE(On(m));
}

TEST_F(SwitchModules, GroupsSwitchOthersOffAndAtLeastOneKeepsOneOn) {
    TpgControl_Switch* a = Switch();
    TpgControl_Switch* b = Switch();
    TpgControl_Switch* loner = Switch();
    Group(a, 1, false);
    Group(b, 1, false);
    PressServed(a, "set on");
    PressServed(loner, "set on");
    PressServed(b, "set on");
    EXPECT_FALSE(On(a));
    EXPECT_TRUE(On(b));
    EXPECT_TRUE(On(loner)); // no group
    PressServed(b, "set off"); // both may be off
    EXPECT_FALSE(On(a) || On(b));

    // With the rule on for both members, switching off the only lit one is undone, yet a still
    // goes off when b comes on, because b then keeps the group lit.
    Group(a, 1, true);
    Group(b, 1, true);
    PressServed(a, "set on");
    PressServed(a, "set off"); // the only lit one comes back on
    EXPECT_TRUE(On(a));
    PressServed(b, "toggle");
    EXPECT_TRUE(On(b));
    EXPECT_FALSE(On(a));
}

TEST_F(SwitchModules, WorkspaceGroupsReachOtherPatchesUnderTheirLocks) {
    TTestPatch other("other");
    TpgControl_Switch* a = Switch();
    TpgControl_Switch* b = Switch(9, &other);
    for (TpgControl_Switch* s : {a, b}) {
        // Widens the group from the switch's own patch to the whole workspace; both members need
        // it to meet across patches.
        s->groupTarget->setItemIndex(1);
        Group(s, 2, false);
    }
    PressServed(a, "set on");
    // Read after a is on, so that only locks taken from the press of b onwards count.
    const int before = other.Locks;
    PressServed(b, "set on");
    Drain(qtMain, 2);
    EXPECT_FALSE(On(a));
    EXPECT_TRUE(On(b));
    EXPECT_GT(other.Locks, before);
    // b belongs to the local patch and has to go before that patch is destroyed at the end of the
    // test.
    delete b;
}

// Two members switched on at once, each by its own patch's block: the rule
// runs on the main thread with the states as they are, and one stays on.
TEST_F(SwitchModules, TwoMembersSwitchedOnAtOnceFromTwoThreadsSettle) {
    TTestPatch other("other");
    for (int round = 0; round < 50; ++round) {
        TpgControl_Switch* a = Switch();
        TpgControl_Switch* b = Switch(9, &other);
        for (TpgControl_Switch* s : {a, b}) {
            s->groupTarget->setItemIndex(1);
            Group(s, 3, true);
        }
        std::atomic<int> ready{0};
        // Each thread reports ready and spins until both have, so that the two blocks start as
        // close together as possible. The order inside is that of a real block: take the patch
        // lock, mark the thread, change the switch, then drop the mark before the lock.
        auto block = [&](TTestPatch* P, TpgControl_Switch* S) {
            ++ready;
            while (ready < 2)
                std::this_thread::yield();
            P->LockPatch();
            {
                TModuleBlockScope mark;
                S->Switch()->SetONValue();
            }
            P->unLockPatch();
        };
        std::thread t1(block, Patch, a), t2(block, &other, b);
        t1.join();
        t2.join();
        // The rules posted by both threads run only now, after the joins, when both switches have
        // already been set on.
        Drain(qtMain, 4);
        // Exactly one has to be on: both on would break the group, both off the "at least one"
        // rule. Which one wins depends on the threads and is left open.
        EXPECT_NE(On(a), On(b)) << round;
        // Both members go before the next round; otherwise they would stay in group 3 and take
        // part in its rules.
        delete a;
        delete b;
    }
}

TEST_F(SwitchModules, ButtonSendsItsOnValueForExactlyOneBlock) {
    auto* m = static_cast<TpgControl_Button*>(Make(8));
    EXPECT_EQ(m->GetCaption(), "Button");
    // The button ends its press by itself in Process, so the module must not be left out of the
    // blocks.
    EXPECT_FALSE(m->DontNeedProcess);
    Wire(m, "ON value", {9});
    Wire(m, "OFF value", {3});
    TuButton* b = m->Button();
    // One block without a press comes first, so the 9 read below comes from the press and not from
    // a first run.
    m->Process();
    std::vector<float> outs;
    // Pressed between two blocks: the next Process sends 9, and the one after falls back to 3
    // without any release.
    b->DoPressButton(1, 1);
    for (int block = 0; block < 3; ++block) {
        m->Process();
        outs.push_back(b->EVT->GetValue());
    }
    EXPECT_EQ(outs, (std::vector<float>{9, 3, 3}));
}

} // namespace
} // namespace tarvo::testing
