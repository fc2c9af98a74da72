// Flow-control modules at the module level: captions by flow count, gating,
// holding, delaying and thinning out whole events, NULL and empty included.
#include "core/base/uEngineFormat.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

class FlowControl : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        EngineClockMs = 1000.0;
    }
    static void Block(TuModule* M, double Ms = 1.0) {
        EngineClockMs = EngineClockMs + Ms;
        M->Process();
    }
    static TpgEventModule* Ev(TuModule* M) { return dynamic_cast<TpgEventModule*>(M); }
};

TEST_F(FlowControl, CaptionsByNumberOfFlows) {
    auto* one = Ev(MakeNum(437, 1));
    EXPECT_EQ(one->DataIn[1]->GetCaption(), "in");
    EXPECT_EQ(one->DataOut[1]->GetCaption(), "out");
    auto* two = Ev(MakeNum(437));
    EXPECT_EQ(two->nbFlows, 2);
    EXPECT_EQ(T(two, 0)->GetCaption(), "in 1");
    EXPECT_EQ(T(two, 1)->GetCaption(), "in 2");
    EXPECT_EQ(T(two, 2)->GetCaption(), "out 1");
    EXPECT_EQ(T(two, 3)->GetCaption(), "out 2");
    EXPECT_EQ(Ev(MakeNum(433, 99))->nbFlows, 32); // a damaged answer stays within 1..32
}

TEST_F(FlowControl, ThruCopiesAllOnAnyChangeAndRefusesAbsentEvents) {
    TuModule* m = MakeNum(437);
    Feed(m, 1, {2});
    Feed(m, 0, {1, 1});
    EXPECT_TRUE(Equal(Out(m, 2), {1, 1}));
    EXPECT_TRUE(Equal(Out(m, 3), {2}));
    Feed(m, 0, E::Null());
    Feed(m, 0, E::Empty());
    EXPECT_TRUE(Equal(Out(m, 2), {1, 1}));
}

TEST_F(FlowControl, StopAndPassGateEveryBlock) {
    struct Case {
        int32_t Num;
        float Switch;
        bool Passes;
    };
    for (const Case& c : {Case{435, 0, true}, Case{435, 1, false}, Case{433, 1, true}, Case{433, 0, false}}) {
        TuModule* m = MakeNum(c.Num);
        Feed(m, 4, {c.Switch});
        Feed(m, 0, {5});
        Feed(m, 1, E::Empty());
        Block(m);
        if (c.Passes) {
            EXPECT_TRUE(Equal(Out(m, 2), {5})) << c.Num;
            EXPECT_TRUE(Equal(Out(m, 3), E::Empty())) << c.Num;
        } else {
            EXPECT_EQ(Out(m, 2).Len, -1) << c.Num;
            EXPECT_EQ(Out(m, 3).Len, -1) << c.Num;
        }
    }
}

TEST_F(FlowControl, FreezeHoldsWhatTheInletsCarriedWhenItWentOn) {
    TuModule* m = MakeNum(434, 1);
    Feed(m, 0, {1});
    EXPECT_TRUE(Equal(Out(m, 1), {1}));
    Feed(m, 2, {1});
    Feed(m, 0, {2});
    EXPECT_TRUE(Equal(Out(m, 1), {1}));
    Feed(m, 2, {0});
    EXPECT_TRUE(Equal(Out(m, 1), {2}));
}

TEST_F(FlowControl, WaitDelaysByBlocks) {
    TuModule* m = MakeNum(436, 1);
    Feed(m, 2, {3});
    std::vector<int32_t> lens;
    for (int k = 0; k < 6; ++k) {
        Feed(m, 0, {float(k + 1)});
        Block(m);
        const E o = Out(m, 1);
        lens.push_back(o.Len);
        if (k >= 3) {
            EXPECT_EQ(o.V.at(0), float(k - 2)) << k;
        }
    }
    EXPECT_EQ(lens, (std::vector<int32_t>{-1, -1, -1, 1, 1, 1}));
}

TEST_F(FlowControl, ResampleCopiesOncePerPeriod) {
    TuModule* m = MakeNum(494, 1);
    Feed(m, 2, {1000});
    int copies = 0;
    for (int b = 0; b < 300; ++b) { // 3 s in 10 ms blocks
        Feed(m, 0, {float(b + 1)});
        const E before = Out(m, 1);
        Block(m, 10);
        copies += !Equal(before, Out(m, 1));
    }
    EXPECT_GE(copies, 3);
    EXPECT_LE(copies, 4);
}

TEST_F(FlowControl, PassChangedPassesOnceThenNull) {
    TuModule* m = MakeNum(566);
    Feed(m, 0, {4});
    Block(m);
    EXPECT_TRUE(Equal(Out(m, 2), {4}));
    EXPECT_EQ(Out(m, 3).Len, -1); // the other flow did not change
    Block(m);
    EXPECT_EQ(Out(m, 2).Len, -1);
    // force passes every flow, and the button reads 0 after the step.
    auto* force = T(m, 4);
    force->SetValue(1, false);
    Block(m);
    EXPECT_TRUE(Equal(Out(m, 2), {4}));
    EXPECT_TRUE(Equal(Out(m, 3), {0}));
    EXPECT_EQ(force->EVT->Pvalue[0], 0);
    // With a hold time the value stays about that long, a change during it passes after.
    Feed(m, 5, {500});
    Block(m); // clears the forced values; the next step waits 500 ms
    Feed(m, 0, {9});
    Block(m, 100);
    EXPECT_EQ(Out(m, 2).Len, -1);
    Block(m, 450);
    EXPECT_TRUE(Equal(Out(m, 2), {9}));
    Block(m, 100);
    EXPECT_TRUE(Equal(Out(m, 2), {9})); // held
    Block(m, 450);
    EXPECT_EQ(Out(m, 2).Len, -1);
}

} // namespace
} // namespace tarvo::testing
