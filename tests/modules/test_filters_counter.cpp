// The Kalman filter against a direct computation over a noisy step, the
// hysteresis on a table of inputs, and the counter's five modes on a table of
// steps, with its mode saved and the mapping of old patches.
#include <atomic>
#include <cmath>
#include <thread>

#include "core/log/uMainThread.h"

#include "core/ini/uMemIniFile.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/data/pgCounter.h"
#include "modules/data/pgDataKalman.h"
#include "tests/modules/DataTestSupport.h"

namespace tarvo::testing {
namespace {

enum { kBypass, kIn, kOut, kFactor, kMode };

class DataFilters : public DataModulesTest {};

// The filter written out in double precision.
struct TReference {
    // x is the estimate and P its variance. P starts at 1, far above the noise term 0.1, so the
    // first measurement is taken almost whole: K = 1.0001 / 1.1001, about 0.91.
    double x = 0, P = 1;
    double Step(double Q, double z) {
        // K has to be worked out first, from the old P, because the new x and the new P both use
        // it.
        const double K = (P + Q) / (P + Q + 0.1);
        x = (1 - K) * x + K * z;
        P = (1 - K) * (P + Q);
        return x;
    }
};

TEST_F(DataFilters, KalmanFollowsTheDirectComputationOverANoisyStep) {
    auto* m = dynamic_cast<TpgData_Filter_Kalman*>(MakeData(354));
    ASSERT_NE(m, nullptr);
    // The test leaves terminal kFactor alone, so this must equal the value the module starts with.
    const double Q = 0.0001;
    TReference ref;
    // A fixed seed gives the same noise on every run. The upper 24 bits of seed, which a float
    // holds exactly, are scaled to 0..1, then shifted and scaled to -0.2..0.2.
    uint32_t seed = 12345;
    auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (float(seed >> 8) / float(1 << 24) - 0.5f) * 0.4f;
    };
    double sumSqIn = 0, sumSqOut = 0;
    for (int b = 0; b < 400; ++b) {
        const float z = (b < 200 ? 0.0f : 1.0f) + noise();
        Feed(m, kIn, {z});
        m->Process();
        // The reference takes exactly one step per block, like the module; a skipped or doubled
        // step would part the two for all later blocks.
        const double r = ref.Step(Q, z);
        ASSERT_NEAR(Out(m, kOut).V[0], r, 1e-4) << b;
        if (b == 0) {
            EXPECT_NEAR(m->K[0], 1.0001 / 1.1001, 1e-6);
        }
        // The input jumps to 1 at block 200, and the spread is measured only once the estimate has
        // had 150 blocks to settle. It is taken from the reference r, which stands for the module
        // because the two were just checked to agree within 1e-4.
        if (b >= 350) {
            sumSqIn += (z - 1) * (z - 1);
            sumSqOut += (r - 1) * (r - 1);
        }
    }
    // Smoothed: far less spread than the measurements.
    EXPECT_LT(sumSqOut, sumSqIn / 4);

    // An array is a run of measurements; the last is the carried estimate.
    Feed(m, kIn, {1, 1.1f, 0.9f});
    m->Process();
    // The three steps run from left to right, the order in which the module goes through the
    // array, and each starts from the estimate left by the one before.
    const double a = ref.Step(Q, 1), b = ref.Step(Q, 1.1f), c = ref.Step(Q, 0.9f);
    EXPECT_TRUE(Equal(Out(m, kOut), {float(a), float(b), float(c)})) << Show(Out(m, kOut));
}

TEST_F(DataFilters, KalmanSeparatedValuesGrowWithNewQuantities) {
    auto* m = dynamic_cast<TpgData_Filter_Kalman*>(MakeData(354));
    ASSERT_NE(m, nullptr);
    // Mode 1 gives every array index its own estimate and variance instead of reading the array as
    // successive measurements.
    UserSets(m, kMode, 1);
    Feed(m, kIn, {1});
    m->Process();
    Feed(m, kIn, {1, 2, 2, 2});
    m->Process();
    ASSERT_EQ(m->x.size(), 4u);
    // New quantities start from x = 0 and P = 0: their first gain is Q / (Q + R).
    const float g = 0.0001f / (0.0001f + 0.1f);
    for (size_t j = 1; j < 4; ++j)
        EXPECT_NEAR(m->K[j], g, 1e-7) << j;
    EXPECT_NEAR(Out(m, kOut).V[1], 2 * g, 1e-6);
    // Index 0 was there before the array grew, so it must carry on from its first step instead of
    // starting again: the reference makes one step unseen and the second is compared.
    TReference r0;
    r0.Step(0.0001, 1);
    EXPECT_NEAR(Out(m, kOut).V[0], r0.Step(0.0001, 1), 1e-6);
}

enum { hBypass, hIn, hOut, hThreshold };

TEST_F(DataFilters, HysteresisTable) {
    auto* m = dynamic_cast<TpgData_Filter_Hysteresis*>(MakeData(823));
    ASSERT_NE(m, nullptr);
    // Settles the module on 0, the value the first row of the table is compared with.
    Feed(m, hIn, {0});
    m->Process();
    struct Row {
        float h, in, out;
        THysteresisState state;
    };
    // Rows run on one module, so each depends on those above it. With threshold 0.1, 0.2 is
    // followed up from 0, and 0.25 is followed too because the direction is still up. Falling to
    // 0.22 is a reversal of only 0.03, so 0.25 is held, and from rest even 0.3 is too close. At
    // 0.1 the distance is 0.15 and the output goes down.
    const Row rows[] = {
        {0.1f, 0.05f, 0, stationnary},
        {0.1f, 0.2f, 0.2f, up},
        {0.1f, 0.25f, 0.25f, up},
        {0.1f, 0.22f, 0.25f, stationnary},
        {0.1f, 0.3f, 0.25f, stationnary},
        {0.1f, 0.1f, 0.1f, down},
        {0.1f, 0.05f, 0.05f, down},
        {0.1f, 0.07f, 0.05f, stationnary},
        // No threshold: every change is followed, a reversal holds one block.
        {0, 0.08f, 0.08f, up},
        {0, 0.09f, 0.09f, up},
        {0, 0.085f, 0.09f, stationnary},
        {0, 0.08f, 0.08f, down},
    };
    int i = 0;
    for (const Row& r : rows) {
        Feed(m, hThreshold, {r.h});
        Feed(m, hIn, {r.in});
        m->Process();
        EXPECT_FLOAT_EQ(Out(m, hOut).V[0], r.out) << i;
        EXPECT_EQ(m->state, r.state) << i;
        ++i;
    }
}

enum { cValue, cIncr, cDecr, cResetMin, cResetMax, cMin, cMax, cStep };

class Counter : public DataModulesTest {
  protected:
    TpgData_Counter* Make(TCountMode Mode, float Lo, float Hi, float Step, float Start) {
        auto* m = dynamic_cast<TpgData_Counter*>(MakeData(363));
        m->countMode = Mode;
        Feed(m, cMin, {Lo});
        Feed(m, cMax, {Hi});
        Feed(m, cStep, {Step});
        // The start value is written straight into the outlet after the range has been fed, so
        // those range changes cannot clamp it.
        m->OutPut->EVT->Pvalue[0] = Start;
        return m;
    }
    // A trigger on a wire: 1, then back to 0.
    static void Press(TuModule* M, int32_t Terminal) {
        // The rise to 1 makes the step; the return to 0 readies the inlet for the next press.
        Feed(M, Terminal, {1});
        Feed(M, Terminal, {0});
    }
    static float Value(TuModule* M) { return Out(M, cValue).V[0]; }
};

TEST_F(Counter, FiveModesOnATableOfSteps) {
    struct Row {
        TCountMode mode;
        float step, start;
        std::vector<int32_t> presses; // cIncr or cDecr
        std::vector<float> values;
    };
    // The range is 0 to 10. From 9 with step 3 the sum is 12: loop jumps to 0, wrap takes off the
    // 11 values of the range and gives 1, and bounce reflects to 20 - 12 = 8. Bounce also turns
    // the direction round, so the next cIncr goes down to 5 and cDecr then climbs back to 8.
    const Row rows[] = {
        {cmLoop, 1, 10, {cIncr}, {0}},
        {cmLoop, 1, 0, {cDecr}, {10}},
        {cmLoop, 3, 9, {cIncr, cDecr}, {0, 10}},
        {cmWrap, 1, 10, {cIncr}, {0}},
        {cmWrap, 3, 9, {cIncr, cDecr, cDecr}, {1, 9, 6}},
        {cmWrap, 3, 1, {cDecr}, {9}},
        {cmBounce, 3, 9, {cIncr, cIncr, cDecr}, {8, 5, 8}},
        {cmBounce, 3, 1, {cDecr, cDecr}, {2, 5}},
        {cmCeiling, 3, 9, {cIncr, cDecr}, {9, 6}},
        {cmCeiling, 3, 1, {cDecr}, {0}},
        {cmUnlimited, 1, 10, {cIncr, cIncr}, {11, 12}},
        {cmUnlimited, 4, 1, {cDecr}, {-3}},
    };
    int i = 0;
    for (const Row& r : rows) {
        TpgData_Counter* m = Make(r.mode, 0, 10, r.step, r.start);
        ASSERT_NE(m, nullptr);
        for (size_t k = 0; k < r.presses.size(); ++k) {
            Press(m, r.presses[k]);
            EXPECT_FLOAT_EQ(Value(m), r.values[k]) << "row " << i << " press " << k;
        }
        delete m;
        ++i;
    }
}

TEST_F(Counter, RangeChangesClampUnlessUnlimitedAndResets) {
    TpgData_Counter* m = Make(cmLoop, 0, 10, 1, 8);
    // The value 8 is clamped as soon as the new maximum arrives, without a press.
    Feed(m, cMax, {5});
    EXPECT_EQ(Value(m), 5);
    Feed(m, cMin, {6});
    EXPECT_EQ(Value(m), 5); // min first, then max: an upside-down range ends on max
    Feed(m, cMin, {0});
    Press(m, cResetMax);
    EXPECT_EQ(Value(m), 5);
    Press(m, cResetMin);
    EXPECT_EQ(Value(m), 0);

    TpgData_Counter* u = Make(cmUnlimited, 0, 10, 1, 10);
    Press(u, cIncr);
    // An unlimited counter keeps its 11 although the new maximum is 5.
    Feed(u, cMax, {5});
    EXPECT_EQ(Value(u), 11);
}

TEST_F(Counter, ModeIsSavedAndOldPatchesMapTheirFlags) {
    // The family has to be registered before AddModule can make module 363 by its number.
    TModuleTypeTable::AddFamily(RegisterDataModules);
    TuPatch patch(nullptr);
    auto* m = dynamic_cast<TpgData_Counter*>(patch.AddModule(363, 0, 0, "", "", false, -1));
    ASSERT_NE(m, nullptr);
    m->countMode = cmBounce;
    Press(m, cIncr);
    TuMemIniFile ini("");
    m->SaveData(ini, "C");
    // The mode is stored as the enumerator's integer, so reordering TCountMode would change the
    // meaning of saved patches.
    EXPECT_EQ(ini.ReadInteger("C", "count mode", -1), cmBounce);

    auto* n = dynamic_cast<TpgData_Counter*>(patch.AddModule(363, 0, 0, "", "", false, -1));
    n->LoadData(ini, "C");
    EXPECT_EQ(n->countMode, cmBounce);
    EXPECT_EQ(Value(n), 1);

    struct Row {
        const char* key;
        TCountMode mode;
    };
    // With this save version LoadData takes the mode from the old flags instead of the "count
    // mode" key.
    patch.SaveVersion = 101;
    // The same module is loaded three times, so each load must replace the mode left by the last:
    // the row with neither flag has to turn cmLoop into cmCeiling.
    for (const Row& r : {Row{"no limit", cmUnlimited}, Row{"circular", cmLoop}, Row{nullptr, cmCeiling}}) {
        TuMemIniFile old("");
        if (r.key) old.WriteBool("OLD", r.key, true);
        n->LoadData(old, "OLD");
        EXPECT_EQ(n->countMode, r.mode) << (r.key ? r.key : "neither");
    }
}

// Clicks on the main thread step the counter between blocks only: a block
// (which holds the patch lock) never sees the value change under it.
TEST_F(Counter, MainThreadClicksLandBetweenBlocks) {
    ASSERT_TRUE(IsMainThread());
    // Without limits the value is simply the number of clicks, so a lost or doubled step shows up
    // in the final comparison.
    TpgData_Counter* m = Make(cmUnlimited, 0, 10, 1, 0);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, blocks{0};
    std::thread patchThread([&] {
        while (!stop) {
            Patch->LockPatch();
            const float v = Value(m);
            // Stretches the time between the two reads so that a step made without the lock would
            // be likely to fall between them. The empty asm statement keeps the compiler from
            // removing the loop.
            for (int spin = 0; spin < 200; ++spin) {
                asm volatile("");
            }
            if (Value(m) != v) ++torn;
            Patch->unLockPatch();
            ++blocks;
        }
    });
    int clicks = 0;
    // Clicking goes on until the other thread has finished 2000 blocks, so the number of clicks
    // differs from run to run and has to be counted.
    for (; blocks < 2000; ++clicks) {
        m->incr->SetValue(1, false);
        m->incr->SetValue(0, false);
    }
    // The flag must be set before the join, which would otherwise wait for ever; after the join
    // the value can be read without the lock.
    stop = true;
    patchThread.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(Value(m), float(clicks));
}

} // namespace
} // namespace tarvo::testing
