// Array modules with memory and timing, run block by block with the block
// duration set by the test: random arrays, per-element delays, change reports,
// the chaser's wave and the one-by-one transfer.
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "tests/modules/ArrayTestSupport.h"

namespace tarvo::testing {
namespace {

class ArrayTiming : public ArrayModulesTest {
  protected:
    void SetUp() override {
        ArrayModulesTest::SetUp();
        SavedBlockMs = TarvoSettings.BlocDurationMs.load();
        TarvoSettings.BlocDurationMs = 2.0f;
    }
    void TearDown() override {
        TarvoSettings.BlocDurationMs = SavedBlockMs;
        ArrayModulesTest::TearDown();
    }
    static void Blocks(TuModule* M, int32_t N) {
        for (int32_t i = 0; i < N; ++i)
            M->Process();
    }
    float SavedBlockMs = 0;
};

TEST_F(ArrayTiming, RandomMakesANewArrayEveryBlockWhileOn) {
    TuModule* m = MakeNum(404); // 0 on, 1 out, 2 size, 3 min, 4 max
    Feed(m, 2, {0});
    Blocks(m, 1);
    EXPECT_TRUE(Equal(Out(m, 1), E::Empty()));
    Feed(m, 2, {50});
    Feed(m, 3, {-1});
    Blocks(m, 1);
    const E a = Out(m, 1);
    ASSERT_EQ(a.Len, 50);
    for (float v : a.V)
        EXPECT_TRUE(v >= -1 && v < 1) << v;
    Blocks(m, 1);
    EXPECT_FALSE(Equal(Out(m, 1), a));
    Feed(m, 0, {0});
    const E held = Out(m, 1);
    Blocks(m, 3);
    EXPECT_TRUE(Equal(Out(m, 1), held));
    Feed(m, 0, {1});
    Feed(m, 3, {2});
    Feed(m, 4, {2});
    Blocks(m, 1);
    EXPECT_TRUE(Equal(Out(m, 1), E(std::vector<float>(50, 2))));
}

TEST_F(ArrayTiming, DelayHoldsEachElementItsNumberOfBlocks) {
    TuModule* m = MakeNum(476); // 0 bypass, 1 in, 2 out, 3 delay (ms)
    Feed(m, 3, {0, 6});         // element 0 at once, element 1 three blocks later
    Feed(m, 1, {1, 1});
    Blocks(m, 1);
    EXPECT_TRUE(Equal(Out(m, 2), {1, 0}));
    Blocks(m, 2);
    EXPECT_TRUE(Equal(Out(m, 2), {1, 0}));
    Blocks(m, 1);
    EXPECT_TRUE(Equal(Out(m, 2), {1, 1}));
    Feed(m, 3, {6}); // one delay for every element
    Feed(m, 1, {5, 7, 9});
    Blocks(m, 3);
    EXPECT_FALSE(Equal(Out(m, 2), {5, 7, 9}));
    Blocks(m, 1);
    EXPECT_TRUE(Equal(Out(m, 2), {5, 7, 9}));
    Feed(m, 0, {1});
    Feed(m, 1, {4});
    Blocks(m, 1);
    EXPECT_TRUE(Equal(Out(m, 2), {4}));
}

TEST_F(ArrayTiming, DifferenceReportsOneChangePerBlockInOrder) {
    TuModule* m = MakeNum(368); // 0 in, 1 index, 2 old, 3 new, 4 changed, 5 reset
    Feed(m, 0, {1, 2});
    Press(m, 5);
    Feed(m, 0, {1, 5, 7});
    struct Report {
        float Index, Old, New, Changed;
    };
    for (const Report& r : {Report{1, 2, 5, 1}, Report{2, 0, 7, 1}, Report{-1, 7, 7, 0}}) {
        Blocks(m, 1);
        EXPECT_TRUE(Equal(Out(m, 1), {r.Index}));
        EXPECT_TRUE(Equal(Out(m, 4), {r.Changed}));
        if (r.Changed == 1) {
            EXPECT_TRUE(Equal(Out(m, 2), {r.Old}));
            EXPECT_TRUE(Equal(Out(m, 3), {r.New}));
        }
    }
    // Back and forth before the report: one report, old and new equal.
    Feed(m, 0, {1, 6, 7});
    Feed(m, 0, {1, 5, 7});
    Blocks(m, 1);
    EXPECT_TRUE(Equal(Out(m, 1), {1}));
    EXPECT_TRUE(Equal(Out(m, 2), {5}));
    EXPECT_TRUE(Equal(Out(m, 3), {5}));
    Blocks(m, 1);
    EXPECT_TRUE(Equal(Out(m, 1), {-1}));
}

TEST_F(ArrayTiming, DifferenceFirstInputAndOverflow) {
    TuModule* m = MakeNum(368);
    Feed(m, 0, {0, 3});
    Blocks(m, 1);
    EXPECT_TRUE(Equal(Out(m, 1), {0})); // every element, old value 0
    EXPECT_TRUE(Equal(Out(m, 3), {0}));
    Blocks(m, 1);
    EXPECT_TRUE(Equal(Out(m, 1), {1}));
    EXPECT_TRUE(Equal(Out(m, 3), {3}));
    Feed(m, 0, E(std::vector<float>(20000, 1)));
    Blocks(m, 1);
    EXPECT_TRUE(Equal(Out(m, 4), {0}));
    EXPECT_TRUE(Traced("array_difference"));
    Blocks(m, 1);
    EXPECT_TRUE(Equal(Out(m, 1), {-1})); // everything was dropped
}

TEST_F(ArrayTiming, DiffArrayOutShowsTheChangesForOneBlock) {
    TuModule* m = MakeNum(825); // 0 in, 1 number, 2 indexes, 3 old, 4 new, 5 changed
    Feed(m, 0, {1, 2});
    Blocks(m, 1);
    EXPECT_TRUE(Equal(Out(m, 2), {0, 1}));
    EXPECT_TRUE(Equal(Out(m, 3), {0, 0}));
    EXPECT_TRUE(Equal(Out(m, 5), {1}));
    Blocks(m, 1);
    Feed(m, 0, {1, 5});
    Blocks(m, 1);
    EXPECT_TRUE(Equal(Out(m, 1), {1}));
    EXPECT_TRUE(Equal(Out(m, 2), {1}));
    EXPECT_TRUE(Equal(Out(m, 3), {2}));
    EXPECT_TRUE(Equal(Out(m, 4), {5}));
    Blocks(m, 1);
    EXPECT_TRUE(Equal(Out(m, 1), E::Empty()));
    EXPECT_TRUE(Equal(Out(m, 2), E::Empty()));
    EXPECT_TRUE(Equal(Out(m, 5), {0}));
}

TEST_F(ArrayTiming, ChaserRunsAndRestarts) {
    TuModule* m =
        MakeNum(588); // 1 size, 2 min, 3 max, 4 speed, 5 large, 6 space, 7 form, 8 curve, 9 restart, 10 out
    Feed(m, 1, {4});
    Feed(m, 5, {0});
    Feed(m, 6, {0});
    Feed(m, 7, {3}); // saw up
    Feed(m, 4, {0});
    Feed(m, 2, {10});
    Feed(m, 3, {20});
    Blocks(m, 2);
    EXPECT_TRUE(Equal(Out(m, 10), {10, 17.5f, 15, 12.5f}));
    Feed(m, 4, {10}); // 10 Hz over 2 ms blocks: 0.02 of a cycle per block
    Blocks(m, 10);
    EXPECT_NEAR(Out(m, 10).V[0], 10 + 10 * 0.2f, 1e-3);
    Press(m, 9);
    Blocks(m, 1);
    EXPECT_NEAR(Out(m, 10).V[0], 10 + 10 * 0.02f, 1e-3);
    EXPECT_TRUE(Equal(Out(m, 9), {0}));
}

TEST_F(ArrayTiming, OneByOneFollowsAtItsSpeed) {
    TarvoSettings.BlocDurationMs = 2.9f;
    struct Case {
        float SpeedMs;
        int32_t Blocks, Copied;
    };
    // 1 ms: three per block; 10 ms: one every three blocks; 100 ms: one every 34.
    for (const Case& c :
         {Case{1, 1, 3}, Case{10, 3, 1}, Case{10, 2, 0}, Case{100, 34, 1}, Case{100, 33, 0}}) {
        TuModule* m = MakeNum(700); // 0 bypass, 1 in, 2 out, 3 affect now, 4 speed
        Feed(m, 4, {c.SpeedMs});
        ProcessMessagesQueue(qtMain); // the speed reaches the module on the main thread
        Feed(m, 1, E(std::vector<float>(8, 1)));
        Blocks(m, c.Blocks);
        const E out = Out(m, 2);
        ASSERT_EQ(out.Len, 8);
        int32_t ones = 0;
        for (float v : out.V)
            ones += v == 1 ? 1 : 0;
        EXPECT_EQ(ones, c.Copied) << c.SpeedMs << " ms, " << c.Blocks << " blocks";
    }
    TuModule* m = MakeNum(700);
    Feed(m, 4, {100});
    ProcessMessagesQueue(qtMain);
    Feed(m, 1, {4, 5, 6});
    Press(m, 3); // affect now
    EXPECT_TRUE(Equal(Out(m, 2), {4, 5, 6}));
}

} // namespace
} // namespace tarvo::testing
