// The workspace list's process order on a table of rack graphs, and blocks run
// through it: groups in order on the rack threads, the drop-out of a rack that
// overruns its group while the next group still completes once, and the
// completion counter's generations.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "core/ini/uTranslate.h"
#include "engine/structure/uRackScheduler.h"
#include "tests/engine/rack_test_support.h"

namespace tarvo {
namespace {

using testing::RackTest;
using testing::RunLog;
using testing::TTestStrip;

TEST(GroupCompletion, LateReportsNeverCountAgainstALaterGeneration) {
    TuGroupCompletion c;
    const uint32_t first = c.Start(2);
    EXPECT_TRUE(c.Done(first));
    EXPECT_FALSE(c.WaitFor(1)); // one still out: the group is given up
    const uint32_t second = c.Start(1);
    EXPECT_NE(first, second);
    EXPECT_FALSE(c.Done(first)); // the late worker of the first group
    EXPECT_EQ(c.Outstanding(), 1u);
    EXPECT_EQ(c.LateReports(), 1u);
    EXPECT_TRUE(c.Done(second));
    EXPECT_TRUE(c.WaitFor(0));
    EXPECT_FALSE(c.Done(second)); // one report per worker
    EXPECT_TRUE(c.WaitFor(0)) << "an empty group is complete at once";
}

// The waiter spins a little, then sleeps: a worker that reports in the spin,
// at its end or long after it must always end the wait. A lost wake-up would
// leave the waiter asleep until its time-out, which is here far beyond the
// test's own.
TEST(GroupCompletion, EveryLastReportEndsTheWaitWhetherTheWaiterSpinsOrSleeps) {
    constexpr uint32_t Forever = 24u * 3600u * 1000u;
    const std::chrono::microseconds spin(TuGroupCompletion::SpinBeforeSleepUs);
    struct TCase {
        std::chrono::microseconds delay;
        int rounds;
    };
    for (const TCase& c : {TCase{std::chrono::microseconds(0), 50}, TCase{spin / 2, 50}, TCase{spin, 150},
                           TCase{spin * 3 / 2, 50}, TCase{std::chrono::milliseconds(30), 2}}) {
        TuGroupCompletion group;
        for (int r = 0; r < c.rounds; ++r) {
            const uint32_t gen = group.Start(2);
            std::thread a([&] { group.Done(gen); });
            std::thread b([&] {
                std::this_thread::sleep_for(c.delay);
                group.Done(gen);
            });
            ASSERT_TRUE(group.WaitFor(Forever)) << "delay " << c.delay.count() << " us, round " << r;
            a.join();
            b.join();
        }
        EXPECT_EQ(group.Outstanding(), 0u);
        EXPECT_EQ(group.LateReports(), 0u);
    }
}

// A rack graph: Links {p, q, viaPatch}: rack p's input strip takes from rack q
// (or from q's first patch).
struct TLink {
    int p, q;
    bool viaPatch = false;
    bool active = true;
};
struct TOrderCase {
    const char* name;
    int racks;
    std::vector<TLink> links;
    std::vector<std::vector<int>> groups;
    std::vector<int> atTheEnd = {};
    std::vector<int> off = {};
    std::vector<int> ignored = {};
    int maxThreads = 0;
};

class ProcessOrder : public RackTest, public ::testing::WithParamInterface<TOrderCase> {};

TEST_P(ProcessOrder, GroupsFollowTheRackGraph) {
    const TOrderCase& c = GetParam();
    TarvoSettings.MaxThreads = c.maxThreads;
    std::vector<TuRack*> racks;
    std::vector<TTestStrip*> strips;
    for (int i = 0; i < c.racks; ++i) {
        racks.push_back(AddRack("R" + std::to_string(i)));
        strips.push_back(InStrip(racks.back()));
    }
    for (const TLink& l : c.links) {
        const TObject* source = racks[size_t(l.q)];
        if (l.viaPatch) source = racks[size_t(l.q)]->Patches.front();
        strips[size_t(l.p)]->Sources.insert(source);
        strips[size_t(l.p)]->Active = l.active;
    }
    for (int i : c.atTheEnd)
        racks[size_t(i)]->SetCalculatedAtTheEnd(true);
    for (int i : c.off)
        racks[size_t(i)]->TuPanel::SetEnabled(false);
    TuList<int32_t> ignored;
    for (int i : c.ignored)
        ignored.Add(i + 1);
    TarvoSettings.IgnoredRacksNumberList = &ignored;
    List.CalcProcessOrder();
    TarvoSettings.IgnoredRacksNumberList = nullptr;
    EXPECT_EQ(Groups(), c.groups);
    EXPECT_FALSE(List.needCalcProcessOrder);
}

std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i)
        v.push_back(i);
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, ProcessOrder,
    ::testing::Values(TOrderCase{"Independent", 3, {}, {{0, 1, 2}}},
                      TOrderCase{"FedThroughItsInputStrip", 2, {{1, 0}}, {{0}, {1}}},
                      TOrderCase{"FedByAPatchOfTheOther", 2, {{0, 1, true}}, {{1}, {0}}},
                      TOrderCase{"SwitchedOffItemIsNoLink", 2, {{1, 0, false, false}}, {{0, 1}}},
                      TOrderCase{"ChainOfThree", 3, {{2, 1}, {1, 0}}, {{0}, {1}, {2}}},
                      // One pass from the last rack up: a chain against the display order is
                      // followed one step only, so its two sources share a group.
                      TOrderCase{"ChainAgainstDisplayOrder", 3, {{0, 1}, {1, 2}}, {{1, 2}, {0}}},
                      TOrderCase{"CalculatedAtTheEndEvenWhenFeeding", 3, {{1, 0}}, {{1, 2}, {0}}, {0}},
                      TOrderCase{"OffAndIgnoredRacksInNoGroup", 4, {}, {{0, 3}}, {}, {1}, {2}},
                      TOrderCase{"SplitAtMaxThreads", 5, {}, {{0, 1}, {2, 3}, {4}}, {}, {}, {}, 2},
                      TOrderCase{"SplitAtTheDefault64", 70, {}, {Range(0, 64), Range(64, 70)}}),
    [](const ::testing::TestParamInfo<TOrderCase>& i) { return std::string(i.param.name); });

TEST_F(RackTest, AdditionalWorkspaceGroupsFollowTheMainOnes) {
    TuRack* a = AddRack("A");
    TuRack* b = AddRack("B");
    InStrip(b)->Sources.insert(a);
    TuRack* extra = List.additionalWorkspace->AddRack();
    List.CalcProcessOrder();
    ASSERT_EQ(List.CalcOrderList.size(), 3u);
    EXPECT_EQ(List.CalcOrderList[0], TRackGroup{a});
    EXPECT_EQ(List.CalcOrderList[1], TRackGroup{b});
    EXPECT_EQ(List.CalcOrderList[2], TRackGroup{extra});
    // A loading workspace contributes nothing until it is rebuilt.
    Main().IsLoading = true;
    List.CalcProcessOrder();
    EXPECT_EQ(List.CalcOrderList, std::vector<TRackGroup>{TRackGroup{extra}});
}

TEST_F(RackTest, BlocksRunInputStripsThenGroupsInOrder) {
    TuRack* a = AddRack("A");
    TuRack* b = AddRack("B");
    testing::Probe(a->Patches[0], 0)->LogAs = "A.patch";
    testing::Probe(b->Patches[0], 0)->LogAs = "B.patch";
    InStrip(a, "A.in");
    TTestStrip* bIn = InStrip(b, "B.in");
    bIn->Sources.insert(a);
    OutStrip(a, "A.out");
    OutStrip(b, "B.out");
    Block();
    EXPECT_EQ(RunLog().Lines(),
              (std::vector<std::string>{"A.in", "A.patch", "A.out", "B.in", "B.patch", "B.out"}));
    EXPECT_EQ(bIn->Cleared, 1);
    EXPECT_TRUE(a->isRunning());
    EXPECT_EQ(List.DropOuts(), 0u);
    EXPECT_FALSE(List.JustActivated());
    List.SetJustActivated();
    EXPECT_TRUE(List.JustActivated());
    EXPECT_TRUE(a->JustActivated());
}

// The racks of a group are woken together; a rack that changes group, leaves
// the order, comes back or is removed still runs exactly once in each block
// it is part of, and the others are never held up by it.
TEST_F(RackTest, RacksChangingGroupsRunOncePerBlock) {
    TuRack* a = AddRack("A");
    TuRack* b = AddRack("B");
    TuRack* c = AddRack("C");
    TuRack* d = AddRack("D");
    auto runs = [](TuRack* r) { return testing::Probe(r->Patches[0], 0)->Runs.load(); };
    TTestStrip* bIn = InStrip(b);
    struct TStep {
        const char* what;
        std::function<void()> change;
        std::vector<std::vector<int>> groups;
        std::vector<int> runs; // of A, B, C, D after the step's two blocks
    };
    const std::vector<TStep> steps = {
        {"one group", [] {}, {{0, 1, 2, 3}}, {2, 2, 2, 2}},
        {"B moves behind A", [&] { bIn->Sources.insert(a); }, {{0}, {1, 2, 3}}, {4, 4, 4, 4}},
        {"C leaves", [&] { c->SetEnabled(false); }, {{0}, {1, 3}}, {6, 6, 4, 6}},
        {"C back, B back", [&] { c->SetEnabled(true), bIn->Sources.clear(); }, {{0, 1, 2, 3}}, {8, 8, 6, 8}},
        {"D removed", [&] { Main().RemoveRack(d), d = nullptr; }, {{0, 1, 2}}, {10, 10, 8, 0}},
    };
    for (const TStep& s : steps) {
        const int dRunsBefore = d ? runs(d) : 0;
        s.change();
        List.needCalcProcessOrder = true;
        Block();
        Block();
        EXPECT_EQ(Groups(), s.groups) << s.what;
        const std::vector<int> now = {runs(a), runs(b), runs(c), d ? runs(d) : 0};
        EXPECT_EQ(now, s.runs) << s.what;
        if (d) {
            EXPECT_EQ(runs(d) - dRunsBefore, 2) << s.what;
        }
    }
    EXPECT_EQ(List.DropOuts(), 0u);
    EXPECT_EQ(List.ThreadCounter.LateReports(), 0u);
}

TEST_F(RackTest, NoOrderBeforeStartUpLoadingIsDone) {
    TuRack* a = AddRack("A");
    TarvoSettings.StartupLoadingDone = false;
    Block();
    EXPECT_EQ(testing::Probe(a->Patches[0], 0)->Runs, 0);
    EXPECT_TRUE(List.needCalcProcessOrder);
    TarvoSettings.StartupLoadingDone = true;
    Block();
    EXPECT_EQ(testing::Probe(a->Patches[0], 0)->Runs, 1);
}

// Rack A (first group) overruns its 500 ms; the second group (B fast, C slow)
// must still wait for C although A finishes while C runs.
TEST_F(RackTest, OverrunningRackIsADropOutAndTheNextGroupCompletesOnce) {
    TuRack* a = AddRack("A");
    TuRack* b = AddRack("B");
    TuRack* c = AddRack("C");
    InStrip(b)->Sources.insert(a);
    InStrip(c)->Sources.insert(a);
    auto* aProbe = testing::Probe(a->Patches[0], 0);
    auto* cProbe = testing::Probe(c->Patches[0], 0);
    aProbe->SleepMs = 700;
    cProbe->SleepMs = 400;
    Block();
    EXPECT_EQ(cProbe->Runs, 1) << "the second group was cut short by the late rack";
    EXPECT_EQ(testing::Probe(b->Patches[0], 0)->Runs, 1);
    EXPECT_EQ(List.DropOuts(), 1u);
    EXPECT_TRUE(Traced(Translate("error_audio_dropout") + " rack: A patch: A.0")) << "the late rack is named";
    EXPECT_EQ(List.ThreadCounter.LateReports(), 1u);
    // The next block runs every rack once more, without a drop-out.
    Block();
    EXPECT_EQ(aProbe->Runs, 2);
    EXPECT_EQ(cProbe->Runs, 2);
    EXPECT_EQ(List.DropOuts(), 1u);
}

TEST_F(RackTest, BusyRackLockSkipsTheBlockWithoutADropOut) {
    TuRack* a = AddRack("A");
    Block();
    // An editor on another thread holds the rack lock during the next block.
    std::atomic<int> step{0};
    std::thread editor([&] {
        a->LockRack();
        step = 1;
        while (step != 2)
            std::this_thread::yield();
        a->unLockRack();
    });
    while (step != 1)
        std::this_thread::yield();
    Block();
    step = 2;
    editor.join();
    EXPECT_EQ(testing::Probe(a->Patches[0], 0)->Runs, 1);
    EXPECT_EQ(a->SkippedBlocks(), 1u);
    EXPECT_EQ(a->FProcessCounter, 2u) << "a skipped block is still handled";
    EXPECT_EQ(List.DropOuts(), 0u);
}

TEST_F(RackTest, BreakPointWaitReleasesTheAudioLock) {
    TuRack* a = AddRack("A");
    auto* probe = testing::Probe(a->Patches[0], 0);
    probe->SleepMs = 700;
    TModuleRefList breakPoints;
    breakPoints.Add(nullptr);
    TarvoSettings.BreakPointsList = &breakPoints;
    std::atomic<bool> tookLock{false};
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        tookLock = TryLock(Lockers.MainAudioLock, nullptr);
        if (tookLock) UnLock(Lockers.MainAudioLock);
    });
    Block();
    other.join();
    TarvoSettings.BreakPointsList = nullptr;
    EXPECT_TRUE(tookLock);
    EXPECT_EQ(probe->Runs, 1);
    EXPECT_EQ(List.DropOuts(), 0u) << "a wait at a break point is no drop-out";
}

} // namespace
} // namespace tarvo
