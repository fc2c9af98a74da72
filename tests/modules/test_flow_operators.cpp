// Flow, change-detection and block operators: one block at a time, with the
// engine clock stepped by hand.
#include "core/base/uEngineFormat.h"
#include "core/model/uSetEngineFormat.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/support/keep_globals.h"

namespace tarvo::testing {
namespace {

class FlowOperators : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        // The current format is kept before the next line changes it. The block size of 64 set
        // there is the length the rate conversions are checked against.
        KeepEngineFormat(Kept);
        SetEngineFormat(48000, 64);
        EngineClockMs = 1000.0;
    }
    // One block: the clock moves on by Ms, then the module's Process.
    static void Block(TuModule* M, double Ms = 1.0) {
        EngineClockMs = EngineClockMs + Ms;
        M->Process();
    }
    TKeptGlobals Kept;
};

TEST_F(FlowOperators, RateConversions) {
    TuModule* toAudio = MakeNum(618);
    EXPECT_FALSE(toAudio->DontNeedProcess);
    Feed(toAudio, 0, {0.3f});
    Block(toAudio);
    // A single value is repeated over the whole block.
    EXPECT_TRUE(Equal(Out(toAudio, 1), E(std::vector<float>(64, 0.3f))));
    std::vector<float> ramp32, ramp64;
    for (int i = 0; i < 32; ++i)
        ramp32.push_back(float(i));
    for (int i = 0; i < 64; ++i)
        ramp64.push_back(float(i));
    Feed(toAudio, 0, E(ramp32));
    Block(toAudio);
    // The 32 values are stretched so that first meets first and last meets last: output i is i *
    // 31 / 63, which puts about 15.75 at index 32. An array already 64 long goes through
    // unchanged, as the next feed shows.
    const E r = Out(toAudio, 1);
    ASSERT_EQ(r.Len, 64);
    EXPECT_FLOAT_EQ(r.V[0], 0);
    EXPECT_FLOAT_EQ(r.V[63], 31);
    EXPECT_NEAR(r.V[32], 32 * 31.0f / 63, 1e-4);
    Feed(toAudio, 0, E(ramp64));
    Block(toAudio);
    EXPECT_TRUE(Equal(Out(toAudio, 1), E(ramp64)));

    TuModule* toData = MakeNum(617);
    Feed(toData, 0, E(ramp64));
    // Two feeds before one block: the later one replaces the ramp, and only its first value comes
    // out.
    Feed(toData, 0, {5, 6, 7});
    Block(toData);
    EXPECT_TRUE(Equal(Out(toData, 1), {5}));
}

TEST_F(FlowOperators, HasChangedHoldsOffForTheHoldTime) {
    TuModule* m = MakeNum(106);
    Feed(m, 2, {100});
    // A new value arrives in each 10 ms block, so the hold time of 100 ms alone limits the
    // triggers.
    int triggers = 0;
    for (int b = 0; b < 50; ++b) {
        Feed(m, 0, {float(b + 1)});
        Block(m, 10);
        triggers += Out(m, 1).V[0] == 1;
    }
    EXPECT_GE(triggers, 4);
    EXPECT_LE(triggers, 5); // 500 ms at most one per 100 ms
    Feed(m, 2, {0});
    Block(m, 10); // the last value was held back: reported now
    Feed(m, 0, {7});
    Block(m);
    EXPECT_EQ(Out(m, 1).V[0], 1);
    Block(m); // no change, no trigger
    EXPECT_EQ(Out(m, 1).V[0], 0);
}

TEST_F(FlowOperators, HasChangedArrayMode) {
    TuModule* m = MakeNum(106);
    // With inlet 3 at 1 the arrays are compared index by index, and only index 1, going from 2 to
    // 5, is marked.
    Feed(m, 3, {1});
    Feed(m, 0, {1, 2, 3});
    Block(m);
    Feed(m, 0, {1, 5, 3});
    Block(m);
    EXPECT_TRUE(Equal(Out(m, 1), {0, 1, 0}));
}

TEST_F(FlowOperators, Edges) {
    struct Case {
        int32_t Num;
        std::vector<float> In;
        std::vector<float> Triggers;
    };
    // 219 triggers on the rise from 0 and 220 on the fall back to 0. Either trigger lasts one
    // block, so the second 1 in a row gives nothing.
    for (const Case& c :
         {Case{219, {0, 1, 1, 0, 1}, {0, 1, 0, 0, 1}}, Case{220, {0, 1, 1, 0, 1}, {0, 0, 0, 1, 0}}}) {
        TuModule* m = MakeNum(c.Num);
        std::vector<float> got;
        for (float v : c.In) {
            Feed(m, 0, {v});
            Block(m);
            got.push_back(Out(m, 1).V[0]);
        }
        EXPECT_EQ(got, c.Triggers) << c.Num;
    }
}

TEST_F(FlowOperators, TogglePressesAndHoldTime) {
    TuModule* m = MakeNum(221);
    // The toggle acts on SetValue itself, so no block has to be run.
    auto press = [&] {
        T(m, 1)->SetValue(1, false);
        T(m, 1)->SetValue(0, false); // the release reports nothing
        return Out(m, 0).V[0];
    };
    EXPECT_EQ(press(), 1);
    EXPECT_EQ(press(), 0);
    EXPECT_EQ(press(), 1);
    // This fourth press turns the output to 0, which is why the next one is expected to give 1.
    T(m, 1)->SetValue(1, false);
    EXPECT_EQ(T(m, 1)->EVT->Pvalue[0], 0); // the step sets the button back
    T(m, 1)->SetValue(0, false);
    Feed(m, 4, {100});
    EXPECT_EQ(press(), 1);
    EXPECT_EQ(press(), 1); // within the hold time: ignored
    // Moves the clock past the 100 ms hold time, so the following press counts again.
    EngineClockMs = EngineClockMs + 200;
    EXPECT_EQ(press(), 0);
}

TEST_F(FlowOperators, IsNull) {
    TuModule* m = MakeNum(581);
    struct Case {
        E In;
        float Zero, Null;
    };
    // An empty event has length 0 and a null one has length -1; they raise different outlets, and
    // a one-value event raises neither.
    for (const Case& c : {Case{E::Empty(), 1, 0}, Case{E::Null(), 0, 1}, Case{{3}, 0, 0}}) {
        Feed(m, 0, c.In);
        EXPECT_EQ(Out(m, 1).V[0], c.Zero) << Show(c.In);
        EXPECT_EQ(Out(m, 2).V[0], c.Null) << Show(c.In);
    }
}

TEST_F(FlowOperators, CountBlocsAndReset) {
    TuModule* m = MakeNum(468);
    for (float want : {1, 2, 3}) {
        Block(m);
        EXPECT_EQ(Out(m, 0).V[0], want);
    }
    // The block after the reset reports 0, and counting goes on from 1 in the one after that.
    m->ResetBtn->SetValue(1, false);
    Block(m);
    EXPECT_EQ(Out(m, 0).V[0], 0);
    Block(m);
    EXPECT_EQ(Out(m, 0).V[0], 1);
}

} // namespace
} // namespace tarvo::testing
