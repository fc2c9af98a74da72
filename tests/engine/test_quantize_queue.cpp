// The quantize queue: one waiting change per control, applied at the first
// quantize point its level allows, by its own synchro, in the look-ahead
// modes; dead controls dropped; the info line told; and a control callback
// that queues another change while a run applies the first.
#include <gtest/gtest.h>

#include <thread>

#include "engine/synchro/uQuantize.h"
#include "tests/engine/synchro_test_support.h"

namespace tarvo::testing {
namespace {

class QuantizeQueue : public SynchroTest {
  protected:
    void SetUp() override {
        SynchroTest::SetUp();
        ClearQuantizeQueue();
        QuantizeServices() = TQuantizeServices{};
        QuantizeServices().ShowWaiting = [this] { ++Shows; };
        QuantizeServices().HideWaiting = [this] { ++Hides; };
    }
    void TearDown() override {
        ClearQuantizeQueue();
        QuantizeServices() = TQuantizeServices{};
        Faders.clear();
        SynchroTest::TearDown();
    }
    TuFader* NewFader() {
        Faders.push_back(std::make_unique<TuFader>(nullptr, 0, 0, 160, 14, "f"));
        TuFader* f = Faders.back().get();
        f->EVT->FMin = 0;
        f->EVT->FMax = 10;
        f->SetValue(0, false);
        return f;
    }
    std::vector<std::unique_ptr<TuFader>> Faders;
    int Shows = 0, Hides = 0;
};

TEST_F(QuantizeQueue, ReplacesPerControlAndAppliesAtTheFirstAllowedPoint) {
    TuFader* a = NewFader();
    TuFader* b = NewFader();
    AddQuantizedChange(a, nullptr, 2, false, false, 3);
    AddQuantizedChange(b, nullptr, 5, false, false, 4);
    AddQuantizedChange(a, nullptr, 2, false, false, 7); // a second press before the point
    EXPECT_EQ(Shows, 3);
    EXPECT_TRUE(IsWaitingForQuantize(a));
    EXPECT_TRUE(HasPendingQuantize());

    // Level 2 waits through points 5, 4 and 3; level 5 goes at any point.
    for (int32_t point : {5, 4, 3}) ProcessQuantizeQueue(point, lhpDirect, S);
    EXPECT_EQ(V(a), 0);
    EXPECT_EQ(V(b), 4);
    EXPECT_FALSE(IsWaitingForQuantize(b));
    EXPECT_EQ(Hides, 0);
    ProcessQuantizeQueue(2, lhpDirect, S);
    EXPECT_EQ(V(a), 7); // the second press, once
    EXPECT_FALSE(HasPendingQuantize());
    EXPECT_EQ(Hides, 1);
}

TEST_F(QuantizeQueue, LevelsAgainstPoints) {
    // A change of level q is applied at point n exactly when n <= q.
    for (int32_t q = 1; q <= 5; ++q)
        for (int32_t n = 1; n <= 5; ++n) {
            TuFader* f = NewFader();
            AddQuantizedChange(f, nullptr, q, false, false, 1);
            ProcessQuantizeQueue(n, lhpDirect, S);
            EXPECT_EQ(V(f) == 1, n <= q) << "level " << q << " point " << n;
            ClearQuantizeQueue();
        }
}

TEST_F(QuantizeQueue, LookAheadModesAndSynchros) {
    TuSynchroPanel* other = NewSynchro();
    TuFader* direct = NewFader();
    TuFader* ahead = NewFader();
    TuFader* own = NewFader();
    QuantizeServices().SynchroOf = [&](TuControlBase* C) { return C == own ? other : nullptr; };
    AddQuantizedChange(direct, nullptr, 5, false, false, 1);
    AddQuantizedChange(ahead, nullptr, 5, true, false, 2);
    AddQuantizedChange(own, nullptr, 5, false, false, 3);

    ProcessQuantizeQueue(1, lhpLookAhead, S);
    EXPECT_EQ(V(direct), 0);
    EXPECT_EQ(V(ahead), 2);
    ProcessQuantizeQueue(1, lhpBoth, S); // the master applies all but the other synchro's change
    EXPECT_EQ(V(direct), 1);
    EXPECT_EQ(V(own), 0);
    ProcessQuantizeQueue(1, lhpDirect, other);
    EXPECT_EQ(V(own), 3);
}

TEST_F(QuantizeQueue, FaderPositionsEventsAndDeadControls) {
    TuFader* pos = NewFader();
    TuFader* evt = NewFader();
    TuFader* gone = NewFader();
    AddQuantizedChange(pos, nullptr, 1, false, true, 0.5f); // a drag to the middle
    TEVT e(nullptr, 1);
    e.Pvalue[0] = 6;
    AddQuantizedChange(evt, &e, 1, false, false, 0);
    AddQuantizedChange(gone, nullptr, 1, false, false, 9);
    Faders.pop_back(); // its module was deleted meanwhile
    ProcessQuantizeQueue(1, lhpDirect, S);
    EXPECT_FLOAT_EQ(pos->FFaderPosition, 0.5f);
    EXPECT_FLOAT_EQ(V(pos), 5);
    EXPECT_EQ(V(evt), 6);
    EXPECT_FALSE(HasPendingQuantize());
    EXPECT_EQ(Hides, 1);

    // A queue that only held a dead control's change hides the line as well.
    TuFader* late = NewFader();
    AddQuantizedChange(late, nullptr, 1, false, false, 9);
    Faders.pop_back();
    ProcessQuantizeQueue(5, lhpDirect, S); // not due, but dead
    EXPECT_FALSE(HasPendingQuantize());
    EXPECT_EQ(Hides, 2);
}

// The callback of an applied change queues another change (a direct callback,
// on the run's own thread, and one from another thread meanwhile): neither
// deadlocks, and the new changes wait for the next point.
TEST_F(QuantizeQueue, CallbackQueuesAnotherChangeDuringTheRun) {
    struct TCtx {
        TuFader* Next;
        int Calls = 0;
    };
    TuFader* first = NewFader();
    TuFader* next = NewFader();
    TCtx ctx{next};
    first->DirectCallBackProc.Data = &ctx;
    first->DirectCallBackProc.Code = [](void* d, TuComponent*, intptr_t, intptr_t, intptr_t) {
        auto* c = static_cast<TCtx*>(d);
        ++c->Calls;
        AddQuantizedChange(c->Next, nullptr, 1, false, false, 8);
        std::thread other([c] { AddQuantizedChange(c->Next, nullptr, 1, false, false, 9); });
        other.join();
    };
    first->CallBackID = 1;
    AddQuantizedChange(first, nullptr, 1, false, false, 2);
    ProcessQuantizeQueue(1, lhpDirect, S);
    EXPECT_EQ(V(first), 2);
    EXPECT_GE(ctx.Calls, 1);
    EXPECT_EQ(V(next), 0);
    EXPECT_TRUE(IsWaitingForQuantize(next));
    first->DirectCallBackProc = {};
    ProcessQuantizeQueue(1, lhpDirect, S);
    EXPECT_EQ(V(next), 9);
}

// The synchro's own block step runs the queue at the points it signals.
TEST_F(QuantizeQueue, TheSynchroAppliesAtItsBarPoint) {
    SynchroServices().ProcessQuantizeQueue = [](int32_t L, TuSynchroPanel* Sy) {
        ProcessQuantizeQueue(L, lhpDirect, Sy);
    };
    S->onOff->SetValue(1, false);
    for (int i = 0; i < 4; ++i) EngineBlock(); // past the cycle's first block
    TuFader* f = NewFader();
    AddQuantizedChange(f, nullptr, 2, false, false, 5);
    int blocks = 0;
    while (HasPendingQuantize() && blocks < 2000) {
        EngineBlock();
        ++blocks;
    }
    EXPECT_EQ(V(f), 5);
    EXPECT_GT(blocks, 1); // it waited for the bar
    EXPECT_TRUE(Lit(S->CycleLed) || Lit(S->StartCycleLed)); // and came with it
}

} // namespace
} // namespace tarvo::testing
