// The phaser with its LFO frozen against the rational transfer function of
// six all-pass sections in a feedback loop, filtered in direct form in double
// (what a signal library's lfilter computes); depth 0, an inverted sweep, and
// the phasers of a channel-count change taking the inlets' values.
#include <cmath>

#include "audio/dsp/uDspPhaser.h"
#include "tests/modules/AudioEffectsTestSupport.h"

namespace tarvo::testing {
namespace {

using Poly = std::vector<double>; // coefficients of z^-k

Poly Mul(const Poly& a, const Poly& b) {
    Poly r(a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            r[i + j] += a[i] * b[j];
    return r;
}

// y = x + Depth * Y, Y = A (x + Fb z^-1 Y), A = ((z^-1 - D) / (1 - D z^-1))^6
// with D = (1 - d) / (1 + d), d the mean of the two break points.
std::vector<double> Reference(const std::vector<float>& X, double Lo, double Hi, double Fb, double Depth) {
    const double d = (Lo + Hi) / 48000.0, D = (1 - d) / (1 + d);
    Poly N{1}, P{1};
    for (int k = 0; k < 6; ++k) {
        N = Mul(N, {-D, 1});
        P = Mul(P, {1, -D});
    }
    Poly a = P;
    a.resize(8, 0.0);
    for (size_t k = 0; k < N.size(); ++k)
        a[k + 1] -= Fb * N[k];
    std::vector<double> y(X.size());
    for (size_t n = 0; n < X.size(); ++n) {
        double acc = 0;
        for (size_t k = 0; k < N.size() && k <= n; ++k)
            acc += N[k] * X[n - k];
        for (size_t k = 1; k < a.size() && k <= n; ++k)
            acc -= a[k] * y[n - k];
        y[n] = acc;
    }
    for (size_t n = 0; n < X.size(); ++n)
        y[n] = X[n] + Depth * y[n];
    return y;
}

class Phaser : public AudioEffectsTest {
  protected:
    void Expect(TpgAudioModule* M, size_t Ch, double Lo, double Hi, double Fb, double Depth) {
        const TSignal s = Noise(0.5f);
        const auto y = Run(M, 2048, s);
        std::vector<float> x;
        for (int32_t n = 0; n < 2048; ++n)
            x.push_back(s(n, Ch));
        const std::vector<double> want = Reference(x, Lo, Hi, Fb, Depth);
        for (size_t n = 0; n < want.size(); ++n)
            ASSERT_NEAR(y[Ch][n], want[n], 2e-4) << n;
    }
};

TEST_F(Phaser, AFrozenSweepIsSixAllPassSectionsInAFeedbackLoop) {
    struct Case {
        float Low, High, Feedback, Depth;
    };
    // (200, 1720): only "low freq" changed, "high freq" as created.
    const Case cases[] = {{440, 1720, 70, 1}, {200, 1720, 70, 1}, {3000, 1000, 30, 0.5f}, {100, 8000, 95, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Low);
        TpgAudioModule* m = MakeAudio(325, 1);
        Set(m, "rate", 0);
        if (c.Low != 440) Set(m, "low freq", c.Low);
        if (c.High != 1720) Set(m, "high freq", c.High);
        if (c.Feedback != 70) Set(m, "feedback", c.Feedback);
        if (c.Depth != 1) Set(m, "depth", c.Depth);
        Expect(m, 0, c.Low, c.High, c.Feedback / 100, c.Depth);
    }
}

TEST_F(Phaser, DepthZeroPassesTheInput) {
    TpgAudioModule* m = MakeAudio(325, 2);
    Set(m, "depth", 0);
    const TSignal s = Noise(1);
    const auto y = Run(m, 1024, s);
    for (size_t c = 0; c < 2; ++c)
        for (int32_t n = 0; n < 1024; ++n)
            ASSERT_EQ(y[c][size_t(n)], s(n, c));
    EXPECT_EQ(ByCaption(m, "feedback")->EVT->FMax, 99.9f);
}

TEST_F(Phaser, NewChannelsTakeTheInletsValues) {
    TpgAudioModule* m = MakeAudio(325, 1);
    Set(m, "rate", 0);
    Set(m, "feedback", 30);
    Set(m, "low freq", 600);
    m->nbChannels = 3;
    m->nbChannelsChanged();
    ASSERT_EQ(m->output.size(), 3u);
    Expect(m, 2, 600, 1720, 0.3, 1);
}

// A quarter-cycle LFO step reads the sweep at sin 0, 1, 0, -1: the top of
// the sweep is the "high freq" value, also when it is the lower one.
TEST_F(Phaser, TheSweepRunsFromLowToHighEvenWhenInverted) {
    for (auto [lo, hi] : {std::pair{440.0f, 1720.0f}, {1720.0f, 440.0f}}) {
        SCOPED_TRACE(lo);
        dsp::TdspPhaser p(48000);
        p.setLowFrequency(lo);
        p.setHighFrequency(hi);
        p.setRate(12000);
        std::vector<float> coeff;
        for (int i = 0; i < 4; ++i) {
            p.Process(0);
            coeff.push_back(p.FAllpDelays[5].Delay);
        }
        auto D = [](float f) { return (1 - f / 24000) / (1 + f / 24000); };
        EXPECT_NEAR(coeff[1], D(hi), 1e-6f);
        EXPECT_NEAR(coeff[3], D(lo), 1e-6f);
        EXPECT_NEAR(coeff[0], coeff[2], 1e-6f);
    }
}

} // namespace
} // namespace tarvo::testing

namespace tarvo::testing {
namespace {

// The block form against the sample form over blocks of several lengths (a
// chunk and a half among them), with a fast sweep, a phase wrap and a rate
// change between blocks: the same samples to the rounding of the sine and
// of the multiply-adds (the module tests allow 2e-4).
TEST(PhaserBlock, FollowsTheSampleForm) {
    dsp::TdspPhaser a(48000), b(48000);
    for (dsp::TdspPhaser* p : {&a, &b})
        p->setRate(200); // a wrap every 240 samples
    uint32_t seed = 1;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23);
    };
    int64_t at = 0, block = 0;
    for (int32_t len : {64, 96, 1, 64, 200, 64, 64}) {
        if (block++ == 4)
            for (dsp::TdspPhaser* p : {&a, &b})
                p->setRate(0.5f);
        const size_t n = static_cast<size_t>(len);
        std::vector<float> x(n), want(n), got(n);
        for (float& v : x)
            v = noise();
        for (int32_t i = 0; i < len; ++i)
            want[size_t(i)] = a.Process(x[size_t(i)]);
        got = x; // in place
        b.ProcessBlock(got.data(), got.data(), len);
        for (int32_t i = 0; i < len; ++i)
            ASSERT_NEAR(got[size_t(i)], want[size_t(i)], 1e-4f) << at + i;
        at += len;
        ASSERT_EQ(b.FlfoPhase, a.FlfoPhase);
        ASSERT_NEAR(b.FAllpDelays[5].Delay, a.FAllpDelays[5].Delay, 1e-6f);
    }
}

} // namespace
} // namespace tarvo::testing
