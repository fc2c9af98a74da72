// The workspace list's process order on a table of rack graphs, and blocks run
// through it: groups in order on the rack pool's workers, a pool no larger
// than "max number of threads" however many racks there are, the drop-out of
// a rack that overruns its group while the next group still completes once,
// and the completion counter's generations.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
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

// Offers of 8 racks, claimed by four rack threads racing the engine, which
// claims too, or (every fifth offer) withdraws what is left after a moment:
// every rack is claimed at most once per offer, none after the withdrawal, and
// what is claimed plus what is withdrawn is the whole offer.
TEST(RackClaims, EveryRackIsClaimedOnceByOneThreadWhileTheEngineAndRackThreadsRace) {
    constexpr uint32_t Racks = 8, Offers = 3000, Workers = 4;
    int places[Racks];
    TuRack* racks[Racks];
    for (uint32_t i = 0; i < Racks; ++i)
        racks[i] = reinterpret_cast<TuRack*>(&places[i]); // never used as racks
    std::vector<std::atomic<int>> claims(size_t(Offers + 1) * Racks);
    std::atomic<uint32_t> finished{0};
    std::atomic<bool> stop{false};
    TuRackClaims board;
    auto take = [&](TuRack* r, uint32_t gen) {
        const auto index = reinterpret_cast<int*>(r) - places;
        claims[size_t(gen) * Racks + size_t(index)].fetch_add(1);
        finished.fetch_add(1);
    };
    std::vector<std::thread> workers;
    for (uint32_t w = 0; w < Workers; ++w)
        workers.emplace_back([&] {
            uint32_t gen = 0;
            while (!stop.load())
                if (TuRack* r = board.Claim(gen))
                    take(r, gen);
                else
                    std::this_thread::yield();
        });
    std::vector<uint32_t> withdrawnFrom(Offers + 1, Racks);
    uint32_t expected = 0, lastOffer = 0;
    bool counted = true, leftNothing = true;
    for (uint32_t gen = 1; gen <= Offers && counted; ++gen) {
        lastOffer = gen;
        ASSERT_TRUE(board.Offer(racks, Racks, gen));
        uint32_t claimedBy = 0;
        if (gen % 5 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(gen % 3 == 0 ? 0 : 20));
            withdrawnFrom[gen] = board.Withdraw();
            expected += withdrawnFrom[gen];
        } else {
            while (TuRack* r = board.Claim(claimedBy))
                take(r, claimedBy);
            expected += Racks;
        }
        leftNothing = leftNothing && board.Withdraw() == Racks;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (finished.load() < expected && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        counted = finished.load() == expected;
    }
    stop = true;
    for (std::thread& t : workers)
        t.join();
    EXPECT_TRUE(leftNothing) << "nothing is left to withdraw once all is claimed";
    ASSERT_TRUE(counted) << "claims of offer " << lastOffer << ": " << finished.load() << " of " << expected;
    for (uint32_t gen = 1; gen <= Offers; ++gen)
        for (uint32_t i = 0; i < Racks; ++i)
            ASSERT_EQ(claims[size_t(gen) * Racks + i].load(), i < withdrawnFrom[gen] ? 1 : 0)
                << "offer " << gen << ", rack " << i;
    EXPECT_FALSE(board.Offer(racks, TuRackClaims::Capacity + 1, Offers + 1));
}

// How many rack threads a group is worth, from its measured work and the
// measured cost of a wake-up.
TEST(RackClaims, ThreadsAreWokenOnlyWhenTheGroupsWorkIsWorthTheirWakeUp) {
    struct TCase {
        const char* what;
        double workUs, wakeUs;
        uint32_t racks;
        double budgetUs;
        uint32_t workers;
    } cases[] = {
        {"not measured yet", 0, 50, 8, 666, 0},
        {"8 light racks, far below a wake-up", 90, 50, 8, 666, 0},
        {"within the budget alone", 600, 50, 8, 666, 0},
        {"one thread brings it within the budget", 1000, 50, 8, 666, 1},
        {"no count does: the shortest", 4000, 50, 8, 666, 7},
        {"dear wake-ups: fewer threads are shorter", 4000, 500, 8, 666, 2},
        {"cheap wake-ups", 300, 5, 8, 100, 3},
        {"a single rack is never shared", 5000, 5, 1, 100, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(WorkersToWake(c.workUs, c.wakeUs, c.racks, c.budgetUs), c.workers) << c.what;
    EXPECT_EQ(GroupLengthUs(1000, 50, 0), 1000);
    EXPECT_EQ(GroupLengthUs(1000, 50, 1), 575) << "(1000 us + waking 50 + starting 100) / 2";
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

// The process's threads of this name, as the system lists them (counted by
// name: a checker's own threads come and go beside ours).
int ThreadsNamed(const std::string& AName) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(e.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == AName) ++n;
    }
    return n;
}

// A workspace of 500 racks runs on no more threads than "max number of
// threads" says; a new setting between blocks resizes the pool (workers start,
// or end once told to), and every rack still runs exactly once in each block.
TEST_F(RackTest, ManyRacksRunOnNoMoreThreadsThanTheSettingAllows) {
    constexpr int Racks = 500;
    const int before = ThreadsNamed("RackThread");
    std::vector<TuRack*> racks;
    for (int i = 0; i < Racks; ++i)
        racks.push_back(AddRack("R" + std::to_string(i)));
    auto runs = [](TuRack* r) { return testing::Probe(r->Patches[0], 0)->Runs.load(); };
    int blocks = 0;
    for (const int setting : {8, 3, 12, 1, 8}) {
        TarvoSettings.MaxThreads = setting; // no rebuild asked: the new setting is enough
        for (int b = 0; b < 2; ++b) {
            Block();
            ++blocks;
            for (TuRack* r : racks)
                ASSERT_EQ(runs(r), blocks) << r->GetCaption() << " at setting " << setting;
        }
        EXPECT_EQ(List.Pool.Size(), uint32_t(setting));
        EXPECT_EQ(List.CalcOrderList.size(), size_t((Racks + setting - 1) / setting));
        // Workers told to end leave as soon as they wake; the bound only
        // keeps a hung one from hanging the test.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ThreadsNamed("RackThread") > before + setting && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_LE(ThreadsNamed("RackThread"), before + setting) << "at setting " << setting;
    }
    EXPECT_EQ(List.DropOuts(), 0u);
    EXPECT_EQ(List.ThreadCounter.LateReports(), 0u);
    // The racks go together without a join each.
    Main().ClearRacks();
    Block();
    EXPECT_EQ(List.Pool.Size(), 0u) << "no worker is kept for an empty order";
}

// A rack dropped on another takes its place; the numbers and the engine's
// order follow the new list.
TEST_F(RackTest, ARackMovedBeforeAnotherTakesItsPlace) {
    TuRack* a = AddRack("A");
    TuRack* b = AddRack("B");
    TuRack* c = AddRack("C");
    int changed = 0;
    Main().OnRacksChanged = [&] { ++changed; };
    auto captions = [&] {
        std::string s;
        for (TuRack* r : Main().Racks())
            s += r->GetCaption() + std::to_string(r->RackOrder);
        return s;
    };
    List.needCalcProcessOrder = false;
    EXPECT_TRUE(Main().MoveRackBefore(a, c)); // C dropped on A
    EXPECT_EQ(captions(), "C1A2B3");
    EXPECT_TRUE(List.needCalcProcessOrder.load());
    EXPECT_TRUE(Main().MoveRackBefore(b, c)); // and back after A
    EXPECT_EQ(captions(), "A1B2C3");
    EXPECT_EQ(changed, 2);
    EXPECT_FALSE(Main().MoveRackBefore(b, b));
    EXPECT_FALSE(Main().MoveRackBefore(b, nullptr));
    EXPECT_EQ(captions(), "A1B2C3");
    EXPECT_EQ(changed, 2);
    Main().OnRacksChanged = nullptr;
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

// An output strip that records the threads its rack ran on.
class TThreadStrip : public TTestStrip {
  public:
    void Process() override {
        TTestStrip::Process();
        std::lock_guard<std::mutex> g(Lock);
        Threads.push_back(std::this_thread::get_id());
    }
    std::mutex Lock;
    std::vector<std::thread::id> Threads;
};

// Blocks driven from a thread of their own, as the device's callback drives
// them (the engine runs no rack on the main thread).
class EngineThreadRackTest : public RackTest {
  protected:
    void BlocksOnTheEngineThread(int ABlocks, const std::function<void(int)>& AAfterEach = {}) {
        std::thread engine([&] {
            Engine = std::this_thread::get_id();
            for (int b = 0; b < ABlocks; ++b) {
                Block();
                if (AAfterEach) AAfterEach(b);
            }
        });
        engine.join();
    }
    // Blocks from the main thread run every rack on the pool's workers;
    // enough of them let the measure forget the first block's one-off costs
    // (the patches are compiled then). Then the workers are left to fall
    // asleep.
    void Settle() {
        for (int b = 0; b < 40; ++b)
            Block();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    TThreadStrip* ThreadStrip(TuRack* R) {
        auto s = std::make_unique<TThreadStrip>();
        TThreadStrip* raw = s.get();
        R->AddOutDevice(std::move(s));
        return raw;
    }
    std::thread::id Engine;
};

// Light racks run on the engine thread; once they are measured heavy,
// workers are woken and claim racks too; every rack runs once in each block.
// (What is measured depends on the machine's load, so the engine is only
// expected to run some of the light racks; the decision itself is tested on
// a table above.)
TEST_F(EngineThreadRackTest, TheEngineRunsALightGroupItselfAndSharesAHeavyOne) {
    constexpr int Racks = 4, Light = 30,
                  Heavy = 6; // enough light blocks that a loaded machine still shows the engine in some
    std::vector<TuRack*> racks;
    std::vector<TThreadStrip*> strips;
    for (int i = 0; i < Racks; ++i) {
        racks.push_back(AddRack("R" + std::to_string(i)));
        strips.push_back(ThreadStrip(racks.back()));
    }
    auto runs = [&](int i) { return testing::Probe(racks[size_t(i)]->Patches[0], 0)->Runs.load(); };
    auto onceEach = [&](int ABefore) {
        return [&, ABefore](int b) {
            for (int i = 0; i < Racks; ++i)
                ASSERT_EQ(runs(i), ABefore + b + 1) << "rack " << i << ", block " << b;
        };
    };
    constexpr int Settled = 40;
    Settle();
    BlocksOnTheEngineThread(Light, onceEach(Settled));
    int onEngine = 0;
    for (TThreadStrip* s : strips) {
        ASSERT_EQ(s->Threads.size(), size_t(Settled + Light));
        EXPECT_EQ(std::count(s->Threads.begin(), s->Threads.begin() + Settled, Engine), 0);
        onEngine += int(std::count(s->Threads.begin() + Settled, s->Threads.end(), Engine));
    }
    // Under load (or a sanitizer) the light racks can measure heavy enough to
    // wake threads that then claim most of them: only the engine's part in a
    // light group is certain here, how much of it is the decision's (tested
    // on its table above).
    EXPECT_GT(onEngine, 0) << "the engine ran none of the light racks itself";
    for (TuRack* r : racks) {
        auto* p = testing::Probe(r->Patches[0], 0);
        p->SleepOnce = false;
        p->SleepMs = 4;
    }
    BlocksOnTheEngineThread(Heavy, onceEach(Settled + Light));
    std::set<std::thread::id> others;
    for (TThreadStrip* s : strips)
        for (size_t k = Settled + Light; k < s->Threads.size(); ++k)
            if (s->Threads[k] != Engine) others.insert(s->Threads[k]);
    EXPECT_FALSE(others.empty()) << "no worker took part in a heavy group";
    EXPECT_EQ(List.DropOuts(), 0u);
    EXPECT_EQ(List.ThreadCounter.LateReports(), 0u);
    EXPECT_GT(racks[0]->WorkUs(), 1000) << "the racks' work is measured wherever they ran";
}

// The engine gives up no rack it runs itself, but a group it made last past
// the time-out is still reported, with the rack named.
TEST_F(EngineThreadRackTest, ARackTheEngineRanPastTheTimeOutIsADropOut) {
    TuRack* a = AddRack("A");
    Settle();
    List.GroupTimeOutMs = 50;
    testing::Probe(a->Patches[0], 0)->SleepMs = 120;
    BlocksOnTheEngineThread(2);
    EXPECT_EQ(testing::Probe(a->Patches[0], 0)->Runs, 40 + 2);
    EXPECT_EQ(List.DropOuts(), 1u);
    EXPECT_TRUE(Traced(Translate("error_audio_dropout") + " rack: A"));
}

// A rack still running a block its group gave up on is claimed in the next
// block by another thread: that block is skipped, as with a busy rack lock,
// instead of running the rack twice at once.
TEST_F(RackTest, ARackStillRunningAGivenUpBlockSkipsTheNextOne) {
    TuRack* a = AddRack("A");
    TuRack* b = AddRack("B");
    auto* aProbe = testing::Probe(a->Patches[0], 0);
    aProbe->SleepMs = 900;
    Block(); // given up after 500 ms
    EXPECT_EQ(List.DropOuts(), 1u);
    Block(); // A's block is claimed while A still sleeps
    EXPECT_EQ(a->SkippedBlocks(), 1u);
    EXPECT_EQ(testing::Probe(b->Patches[0], 0)->Runs, 2);
    EXPECT_EQ(List.DropOuts(), 1u);
    while (aProbe->Runs.load() < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Block();
    EXPECT_EQ(aProbe->Runs, 2);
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
