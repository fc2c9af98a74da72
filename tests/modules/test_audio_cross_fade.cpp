// The cross-fade mixer: settled mixes at whole and fractional positions, a
// disconnected inlet, the per-sample glide and its absence, an input leaving
// the pair at a whole position fading out, every block's sum bit for bit,
// and the query answers raised.
#include <cmath>

#include "controls/standard/uSwitch.h"
#include "tests/modules/AudioEffectsTestSupport.h"

namespace tarvo::testing {
namespace {

class CrossFade : public AudioEffectsTest {
  protected:
    void SetUp() override {
        AudioEffectsTest::SetUp();
        M = Make(305, 2, 3);
        ASSERT_NE(M, nullptr);
        for (char in : std::string("ABC"))
            for (int c = 1; c <= 2; ++c)
                Ins.push_back(
                    static_cast<TuVuMeter*>(ByCaption(M, std::string("in ") + in + " " + std::to_string(c))));
        Outs = {static_cast<TuVuMeter*>(ByCaption(M, "out 1")),
                static_cast<TuVuMeter*>(ByCaption(M, "out 2"))};
    }
    // Input A carries 1 and 2 on its channels, B 10 and 20, C 100 and 200.
    static float Level(size_t Jack) { return float(std::pow(10.0, double(Jack / 2))) * float(Jack % 2 + 1); }
    std::vector<std::vector<float>> Blocks(int32_t N) {
        return RunJacks(M, Ins, Outs, N * Block, [](int32_t, size_t j) { return Level(j); });
    }
    TuModule* M = nullptr;
    std::vector<TuVuMeter*> Ins, Outs;
};

TEST_F(CrossFade, SettledMixes) {
    struct Case {
        float Cross, A, B, C;
    };
    const Case cases[] = {
        {0, 1, 0, 0}, {1.25f, 0, 0.75f, 0.25f}, {2, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0}, {1, 0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Cross);
        ByCaption(M, "cross")->SetValue(c.Cross, false);
        const auto y = Blocks(40);
        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_NEAR(y[ch].back(), c.A * Level(ch) + c.B * Level(2 + ch) + c.C * Level(4 + ch),
                        2e-4f * Level(4 + ch));
    }
}

// A wire may bring any position: it is held within 0 .. inputs - 1, so no
// gain goes negative or past 1.
TEST_F(CrossFade, APositionOutOfRangeIsHeldAtTheEnds) {
    for (auto [cross, want] : {std::pair{-0.5f, 1.0f}, {7.25f, 100.0f}, {NAN, 1.0f}}) {
        SCOPED_TRACE(cross);
        ByCaption(M, "cross")->EVT->Pvalue[0] = cross;
        EXPECT_NEAR(Blocks(40)[0].back(), want, 2e-4f * want);
    }
}

TEST_F(CrossFade, ADisconnectedInletIsSilent) {
    ByCaption(M, "cross")->SetValue(1, false);
    Blocks(40);
    Ins[2]->EVT->setLen(1); // B: no block on its jacks
    Ins[3]->EVT->setLen(0);
    M->Process();
    for (TuVuMeter* o : Outs)
        for (int32_t i = 0; i < Block; ++i)
            ASSERT_EQ(o->EVT->Pvalue[i], SilenceValue);
}

// A jump from A to B: with "smooth" on A's gain falls as 0.99^i and B's
// rises as 1 - 0.99^i; with it off both are there from the second sample.
TEST_F(CrossFade, AJumpGlidesOrSwitchesWithinOneSample) {
    for (bool smooth : {true, false}) {
        SCOPED_TRACE(smooth);
        ByCaption(M, "smooth")->SetValue(smooth ? 1 : 0, false);
        ByCaption(M, "cross")->SetValue(0, false);
        Blocks(40);
        ByCaption(M, "cross")->SetValue(1, false);
        const auto y = Blocks(1);
        for (int32_t i = 0; i < Block; ++i) {
            const float a = smooth ? float(std::pow(0.99, i)) : i == 0 ? 1.0f : 0.0f;
            ASSERT_NEAR(y[0][size_t(i)], a * 1 + (1 - a) * 10, 1e-4f) << i;
        }
    }
}

// From 1.5 to 1: C leaves the pair onto a whole position and fades out along
// its glide instead of stopping at once.
TEST_F(CrossFade, AnInputLeavingOntoAWholePositionFadesOut) {
    ByCaption(M, "cross")->SetValue(1.5f, false);
    Blocks(40);
    ByCaption(M, "cross")->SetValue(1, false);
    const auto y = Blocks(1);
    for (int32_t i = 0; i < Block; ++i) {
        const float c = 0.5f * float(std::pow(0.99, i));
        ASSERT_NEAR(y[0][size_t(i)], 10 * (1 - c) + 100 * c, 1e-3f) << i;
    }
    const auto settled = Blocks(40);
    EXPECT_NEAR(settled[0].back(), 10, 1e-3f);
}

// Block by block against the per-sample sum: each outlet starts at silence
// and takes every heard input's sample times its gain, in input order; a
// gain away from its target by more than 1e-5 (relative) glides from its
// state, g = g * f + (1 - f) * target, otherwise it is the target, and a
// constant gain at or below 1e-10 adds nothing. Bit for bit, over glides that
// finish and hold, a jump during a glide, jumps with "smooth" off, and a tiny
// gain on the first input to reach a channel (A gives channel 2 no block).
TEST_F(CrossFade, BlocksGiveThePerSampleSumExactly) {
    struct Step {
        int32_t Blocks;
        float Cross;
        bool Smooth, ChannelTwoOfA;
    };
    const Step steps[] = {{3, 0, false, true},      {40, 1.25f, true, true}, {30, 1.25f, true, true},
                          {5, 2, true, true},       {4, 0.5f, true, true},   {3, 2, false, true},
                          {3, 5e-11f, false, false}, {25, 1, true, false},   {3, 1, true, true}};
    auto sample = [](int32_t b, int32_t j, size_t jack) {
        const uint32_t h = (uint32_t(b) * 64u + uint32_t(j)) * 2654435761u ^ uint32_t(jack) * 40503u;
        return float(int32_t(h >> 8) % 2001 - 1000) / 997.0f;
    };
    float state[3] = {0, 0, 0};
    int32_t b = 0;
    for (const Step& st : steps) {
        ByCaption(M, "smooth")->SetValue(st.Smooth ? 1 : 0, false);
        ByCaption(M, "cross")->SetValue(st.Cross, false);
        const float f = st.Smooth ? 0.99f : 0.0f;
        for (int32_t n = 0; n < st.Blocks; ++n, ++b) {
            SCOPED_TRACE(::testing::Message() << "block " << b);
            for (size_t jack = 0; jack < Ins.size(); ++jack)
                FillBlock(*Ins[jack]->EVT, 0, Block, [&](int32_t j, size_t) { return sample(b, j, jack); }, 0);
            if (!st.ChannelTwoOfA) Ins[1]->EVT->setLen(0);
            M->Process();
            float want[2][64];
            for (auto& ch : want)
                std::fill(std::begin(ch), std::end(ch), SilenceValue);
            const int32_t k = int32_t(st.Cross) + 1;
            for (int32_t i = 1; i <= 3; ++i) {
                const float e = st.Cross - float(int32_t(st.Cross));
                const float target = i == k ? 1 - e : i == std::min(k + 1, 3) ? e : 0;
                float g[64];
                bool constant = true;
                float& s = state[i - 1];
                if (s != target && std::fabs(s - target) / std::max(1.0f, std::fabs(target)) > 1e-5f) {
                    constant = false;
                    g[0] = s;
                    for (int32_t j = 1; j < Block; ++j)
                        g[j] = g[j - 1] * f + (1 - f) * target;
                    s = f * g[Block - 1] + (1 - f) * target;
                } else {
                    std::fill(std::begin(g), std::end(g), target);
                }
                if (constant && target <= 1e-10f) continue;
                for (size_t c = 0; c < 2; ++c) {
                    if (i == 1 && c == 1 && !st.ChannelTwoOfA) continue;
                    for (int32_t j = 0; j < Block; ++j)
                        want[c][j] = want[c][j] + sample(b, j, size_t(i - 1) * 2 + c) * g[j];
                }
            }
            for (size_t c = 0; c < 2; ++c) {
                ASSERT_EQ(Outs[c]->EVT->Flen, Block);
                for (int32_t j = 0; j < Block; ++j)
                    ASSERT_EQ(Outs[c]->EVT->Pvalue[j], want[c][j]) << "channel " << c << " sample " << j;
            }
        }
    }
}

TEST_F(CrossFade, QueryAnswersAreRaisedToOneChannelAndTwoInputs) {
    TuModule* m = Make(305, 0, 1);
    std::vector<std::string> jacks;
    for (int32_t i = 0; i < m->LengthTabFaders; ++i)
        if (dynamic_cast<TuVuMeter*>(T(m, i))) jacks.push_back(T(m, i)->GetCaption());
    EXPECT_EQ(jacks, (std::vector<std::string>{"in A 1", "in B 1", "out 1"}));
    EXPECT_EQ(ByCaption(m, "cross")->EVT->FMax, 1.0f);
}

} // namespace
} // namespace tarvo::testing
