// The ramp and grain generators: ramps up, down and up-down ending on the
// right sample with their triggers, at block rate and in a loop, restarted by
// the synchro's beats; grains shaped by the raised cosine on a trigger, random
// clouds, and the bounds.
#include <algorithm>
#include <cmath>

#include "controls/standard/uListbox.h"
#include "core/base/uMaths.h"
#include "tests/modules/GeneratorsTestSupport.h"

namespace tarvo::testing {
namespace {

enum { ROn = 0, ROut = 1, RWidth = 2, RMin = 3, RMax = 4, RType = 5, RSync = 6, RReturn = 7, RTrigIn = 8,
       RRestart = 9, RTrigOut = 10, RPlaying = 11, RAudio = 12 };
enum { GOut = 1, GMin = 2, GMax = 3, GLarge = 4, GDensity = 5, GSync = 6, GTrigIn = 7, GTrigOut = 8 };

class RampGrain : public GeneratorsTest {
  protected:
    TuModule* MakeRamp(int32_t Type, int32_t Sync) {
        TuModule* m = Make(304);
        Choose(m, RType, Type);
        Choose(m, RSync, Sync);
        return m;
    }
    static void Press(TuModule* M, int32_t Terminal) {
        T(M, Terminal)->EVT->Pvalue[0] = 0;
        T(M, Terminal)->SetValue(1, false);
    }
};

TEST_F(RampGrain, RampsEndOnTheirSampleAtAudioRate) {
    // 31.25 ms at 8192 Hz is 256 samples: a step of 1/256, exactly.
    SetEngineFormat(8192.0, 64);
    const struct {
        int32_t Type;
        int32_t EndBlock;           // the block whose trigger marks the end (-1: none)
    } cases[] = {
        {0, 4},
        {1, 4},
        {2, -1},
    };
    for (const auto& c : cases) {
        TuModule* m = MakeRamp(c.Type, 0);
        Set(m, RWidth, 31.25f);
        Press(m, RTrigIn);
        std::vector<float> run;
        std::vector<int> triggers;
        for (int b = 0; b < 12; ++b) {
            m->Process();
            const E out = Out(m, ROut);
            if (V(m, RTrigOut) == 1) triggers.push_back(b);
            if (V(m, RPlaying) == 1) {
                ASSERT_EQ(out.Len, 64);
                run.insert(run.end(), out.V.begin(), out.V.end());
            } else {
                ASSERT_EQ(out.Len, 1);
                EXPECT_EQ(out.V[0], c.Type == 1 ? 1 : 0) << "back to the initial value";
            }
        }
        if (c.Type != 2) {
            // The last sample of the fourth block reaches the end; the fifth block stops with a trigger.
            ASSERT_EQ(run.size(), 4u * 64) << c.Type;
            for (int k = 0; k < 256; ++k)
                ASSERT_FLOAT_EQ(run[size_t(k)], c.Type == 0 ? float(k + 1) / 256 : 1 - float(k + 1) / 256) << k;
            EXPECT_EQ(triggers, (std::vector<int>{0, c.EndBlock})) << c.Type;
        } else {
            // Up in 256 samples, held at the top for the block that turns, down in 256.
            ASSERT_EQ(run.size(), 9u * 64);
            EXPECT_FLOAT_EQ(run[255], 1);
            EXPECT_FLOAT_EQ(*std::max_element(run.begin(), run.end()), 1);
            for (int k = 0; k < 256; ++k)
                ASSERT_FLOAT_EQ(run[size_t(320 + k)], 1 - float(k + 1) / 256) << k;
            EXPECT_EQ(triggers, std::vector<int>{0}); // only at the start
        }
        delete m;
    }
}

TEST_F(RampGrain, BlockRateLoopAndBounds) {
    // 0 to 1 over 500 ms at 44100 Hz, 128 samples a block: 173 blocks to the top.
    TuModule* m = MakeRamp(0, 0);
    T(m, RAudio)->SetValue(0, false);
    Press(m, RTrigIn);
    int top = -1;
    for (int b = 0; b < 200 && top < 0; ++b) {
        m->Process();
        if (V(m, ROut) == 1) top = b;
        ASSERT_EQ(Out(m, ROut).Len, 1);
    }
    EXPECT_EQ(top, 172);
    m->Process();
    EXPECT_EQ(V(m, RTrigOut), 1);
    EXPECT_EQ(V(m, RPlaying), 0);

    // "min" above "max": the ramp runs between them in order; in a loop it wraps with a trigger each time.
    TuModule* loop = MakeRamp(1, 1);
    Set(loop, RMax, -2);
    Set(loop, RMin, 2);
    Set(loop, RWidth, 100);
    T(loop, RAudio)->SetValue(0, false);
    int wraps = 0;
    for (int b = 0; b < 400; ++b) {
        loop->Process();
        ASSERT_GE(V(loop, ROut), -2);
        ASSERT_LE(V(loop, ROut), 2);
        wraps += V(loop, RTrigOut) == 1;
    }
    EXPECT_GE(wraps, 10); // 400 blocks of 2.9 ms over 100 ms ramps
    EXPECT_LE(wraps, 13);
    // "width" 0: no step, the ramp never ends.
    TuModule* still = MakeRamp(0, 0);
    Set(still, RWidth, 0);
    Press(still, RTrigIn);
    for (int b = 0; b < 50; ++b)
        still->Process();
    EXPECT_EQ(V(still, RPlaying), 1);
    EXPECT_EQ(V(still, ROut), 0);
}

TEST_F(RampGrain, RampRestartsOnEveryBeat) {
    SetTempo(120);
    TuModule* m = MakeRamp(0, 4); // beat
    T(m, RAudio)->SetValue(0, false);
    std::vector<int> starts;
    for (int b = 0; b < 2000; ++b) {
        Block({m});
        if (V(m, RTrigOut) == 1 && V(m, ROut) < 0.05f) starts.push_back(b);
    }
    EXPECT_FLOAT_EQ(V(m, RWidth), 500);
    ASSERT_GT(starts.size(), 8u);
    for (size_t k = 2; k < starts.size(); ++k)
        EXPECT_NEAR((starts[k] - starts[k - 1]) * BlockMs(), 500, BlockMs() + 1e-9);
}

TEST_F(RampGrain, GrainFollowsTheRaisedCosine) {
    TuModule* m = Make(65);
    Set(m, GMin, 0.5f);
    Set(m, GMax, 2.5f);
    std::vector<float> run;
    Press(m, GTrigIn);
    m->Process();
    EXPECT_EQ(V(m, GTrigOut), 1);
    for (int b = 0; b < 80; ++b) {
        const E out = Out(m, GOut);
        ASSERT_EQ(out.Len, 128);
        run.insert(run.end(), out.V.begin(), out.V.end());
        m->Process();
        EXPECT_EQ(V(m, GTrigOut), 0);
    }
    // 200 ms at 44100 Hz: 8820 samples, the first two at "min", the peak at the middle.
    EXPECT_EQ(run[0], 0.5f);
    EXPECT_EQ(run[1], 0.5f);
    const size_t peak = size_t(std::max_element(run.begin(), run.end()) - run.begin());
    EXPECT_EQ(peak, 4411u);
    EXPECT_FLOAT_EQ(run[peak], 2.5f);
    EXPECT_NEAR(run[1 + 2205], 0.5f + 2 * 0.5f, 1e-4); // a quarter of the way: half height
    for (size_t k = 8822; k < run.size(); ++k)
        ASSERT_EQ(run[k], 0.5f);
    // Equal bounds still rise by 0.01.
    Set(m, GMax, 0.5f);
    Press(m, GTrigIn);
    float top = 0;
    for (int b = 0; b < 80; ++b) {
        m->Process();
        for (float v : Out(m, GOut).V)
            top = std::max(top, v);
    }
    EXPECT_NEAR(top, 0.51f, 1e-5);
}

TEST_F(RampGrain, RandomCloudsAndTheirDensity) {
    SetRandomSeed(11);
    TuModule* m = Make(65);
    Choose(m, GSync, 1);
    Set(m, GLarge, 10);
    Set(m, GDensity, 0);
    int starts = 0;
    for (int b = 0; b < 2000; ++b) {
        m->Process();
        starts += V(m, GTrigOut) == 1;
    }
    EXPECT_EQ(starts, 0);
    Press(m, GTrigIn); // ignored in a cloud
    m->Process();
    EXPECT_EQ(V(m, GTrigOut), 0);
    Set(m, GDensity, 100); // one grain start per 4410 waiting samples on average
    for (int b = 0; b < 6890; ++b) { // 20 s
        m->Process();
        starts += V(m, GTrigOut) == 1;
    }
    EXPECT_GT(starts, 120);
    EXPECT_LT(starts, 280);
}

} // namespace
} // namespace tarvo::testing
