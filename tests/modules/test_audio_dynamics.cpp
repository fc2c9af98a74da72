// Gate, compressor, look-ahead limiter and kick detector against closed
// forms of their detectors: settled compressor levels, the gate's linear
// opening and geometric closing, channels that never pump each other, the
// limiter's exact delay and release, and the kick detector's hysteresis.
#include <algorithm>
#include <array>
#include <cmath>

#include "audio/dsp/uDspSingleRounding.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uMix.h"
#include "modules/audio/pgAudioParams.h"
#include "tests/modules/AudioEffectsTestSupport.h"

namespace tarvo::testing {
namespace {

class Dynamics : public AudioEffectsTest {};

TEST_F(Dynamics, CompressorSettlesAtTheLevelOfItsRatio) {
    struct Case {
        float Ratio, Threshold, MakeUp, InDb, OutDb;
    };
    const Case cases[] = {
        {2, -20, 0, -10, -15}, {4, -20, 0, -8, -17},  {2, -20, 6, -10, -9},
        {2, -20, 0, -30, -30}, {1, -20, 0, -10, -10}, {100, -6, 0, 0, -5.94f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Ratio);
        SCOPED_TRACE(c.InDb);
        TpgAudioModule* m = MakeAudio(336, 1);
        Set(m, "Ratio", c.Ratio);
        Set(m, "threshold", c.Threshold);
        Set(m, "makeup gain", c.MakeUp);
        Set(m, "attack time", 1);
        Set(m, "release time", 1);
        const float x = std::pow(10.0f, c.InDb / 20);
        const std::vector<float> y = Run(m, 48000 / 2, Constant(x))[0];
        EXPECT_NEAR(Db(y.back()), c.OutDb, 0.01f);
        EXPECT_NEAR(ByCaption(m, "gain reduction")->EVT->GetValue(), c.OutDb - c.InDb - c.MakeUp, 0.01f);
    }
}

TEST_F(Dynamics, CompressorOfRatioOneChangesNothing) {
    TpgAudioModule* m = MakeAudio(336, 2);
    Set(m, "Ratio", 1);
    Set(m, "threshold", -40);
    const TSignal s = Noise(1);
    const auto y = Run(m, 4096, s);
    for (size_t c = 0; c < 2; ++c)
        for (int32_t n = 1; n < 4096; ++n)
            ASSERT_EQ(y[c][size_t(n)], s(n, c)) << c << " " << n;
}

// Whatever the ratio, the gain just above the threshold meets the gain just below.
TEST_F(Dynamics, CompressorGainIsContinuousAtTheThreshold) {
    TpgAudioModule* m = MakeAudio(336, 2);
    Set(m, "threshold", -12);
    Set(m, "makeup gain", 3);
    Set(m, "attack time", 0.1f);
    const float thr = DBToGain(-12), mk = DBToGain(3);
    for (float ratio : {1.5f, 3.0f, 20.0f, 100.0f}) {
        SCOPED_TRACE(ratio);
        Set(m, "Ratio", ratio);
        const float below = thr * 0.9999f, above = thr * 1.0001f;
        const auto y =
            Run(m, 9600, [&](int32_t, size_t c) { return c == 0 ? below : above; }); // one channel each side
        EXPECT_NEAR(y[0].back() / below, mk, 1e-3f);
        EXPECT_NEAR(y[1].back() / above, mk, 1e-3f);
    }
}

// Block after block, every sample is the detector and gain of the plain
// per-sample formula, bit for bit, above and below the threshold.
TEST_F(Dynamics, CompressorBlocksGiveThePerSampleFormulaExactly) {
    struct Case {
        float Ratio, Threshold, MakeUp, Attack, Release, Amp;
    };
    const Case cases[] = {{4, -12, 3, 5, 50, 1}, {50, -1, 0, 50, 50, 1}, {2, -30, 0, 0, 10, 0.5f}};
    int32_t above = 0, below = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Ratio);
        TpgAudioModule* m = MakeAudio(336, 1);
        Set(m, "Ratio", c.Ratio);
        Set(m, "threshold", c.Threshold);
        Set(m, "makeup gain", c.MakeUp);
        Set(m, "attack time", c.Attack);
        Set(m, "release time", c.Release);
        // Noise whose level swells and falls, so the gain leaves and meets 1.
        const TSignal s = [n = Noise(c.Amp)](int32_t i, size_t ch) {
            return n(i, ch) * float(0.55 + 0.45 * std::sin(i * 0.002));
        };
        const std::vector<float> y = Run(m, 8192, s)[0];
        const float thr = DBToGain(c.Threshold), att = HalfTimeAttackFactor(c.Attack, 48000),
                    dec = HalfTimeReleaseFactor(c.Release, 48000), r = 1 / c.Ratio, mk0 = DBToGain(c.MakeUp),
                    mk1 = mk0 * std::pow(thr, 1 - r);
        float pk = 0, sc = 0, g = 0;
        for (int32_t n = 0; n < 8192; ++n) {
            const float x = n % Block == 0 ? s(n, 0) + SilenceValue : s(n, 0);
            // One rounding for the level's step where the processor fuses it.
            const bool fused = dsp::CpuHasFusedMultiplyAdd;
            if (sc > pk)
                pk = fused ? std::fma(sc - pk, att, pk) : pk + (sc - pk) * att;
            else
                pk = fused ? std::fma(pk - sc, dec, sc) : sc + (pk - sc) * dec;
            g = thr > pk ? mk0 : mk1 * std::pow(pk, r - 1);
            (thr > pk ? below : above) += 1;
            ASSERT_EQ(y[size_t(n)], x * g) << n;
            sc = std::fabs(x);
        }
    }
    EXPECT_GT(above, 1000);
    EXPECT_GT(below, 1000);
}

TEST_F(Dynamics, AStoredRatioBelowOneLoadsAsItsCurrentValue) {
    for (auto [stored, loaded] : {std::pair{0.5f, 25.0f}, {0.2f, 4.0f}, {40.0f, 40.0f}}) {
        SCOPED_TRACE(stored);
        TpgAudioModule* m = MakeAudio(336, 1);
        ByCaption(m, "Ratio")->EVT->Pvalue[0] = stored; // as an older file held it
        TuMemIniFile ini("");
        m->SaveData(ini, "M");
        TpgAudioModule* back = MakeAudio(336, 1);
        back->LoadData(ini, "M");
        EXPECT_FLOAT_EQ(ByCaption(back, "Ratio")->EVT->GetValue(), loaded);
        // The coefficients follow the loaded ratio: 2 dB over the threshold give 2 / ratio.
        Set(back, "threshold", -20);
        Set(back, "attack time", 1);
        const auto y = Run(back, 24000, Constant(DBToGain(-18)));
        EXPECT_NEAR(Db(y[0].back()), -20 + 2 / loaded, 0.01f);
    }
}

// Threshold -1 dB on a constant full-scale input: the detector rises as
// 1 - (1 - att)^n, the gate opens when it reaches the threshold and its gain
// grows by att a sample; below the threshold it falls by the release factor
// a sample, down to 1e-10.
TEST_F(Dynamics, GateOpensAndClosesWithItsFactors) {
    TpgAudioModule* m = MakeAudio(337, 1);
    const double att = 1 - std::pow(2.0, -1 / (5 * 48.0)), dec = std::pow(2.0, -1 / (100 * 48.0));
    const double thr = std::pow(10.0, -1 / 20.0);
    const std::vector<float> open = Run(m, 4800, Constant(1))[0];
    // Sample 0 has no side chain yet; sample n sees n samples of it.
    const int32_t opens = int32_t(std::ceil(std::log(1 - thr) / std::log(1 - att)));
    int32_t first = 0;
    while (first < 4800 && open[size_t(first)] < 1e-6f)
        ++first;
    EXPECT_NEAR(first, opens, 1);
    for (int32_t n = first + 1; n < first + 300; ++n)
        ASSERT_NEAR(open[size_t(n)] - open[size_t(n) - 1], att, 1e-6) << n;
    EXPECT_EQ(open.back(), 1.0f);
    EXPECT_NEAR(ByCaption(m, "gain result")->EVT->GetValue(), 0, 1e-6f);

    const float quiet = 0.01f;
    const std::vector<float> closing = Run(m, 48000, Constant(quiet))[0];
    // The detector falls towards the quiet level by dec until it is below the threshold.
    const int32_t closes = int32_t(std::ceil(std::log((thr - quiet) / (1 - quiet)) / std::log(dec)));
    int32_t last = 0;
    while (last < 48000 && closing[size_t(last)] == quiet)
        ++last;
    EXPECT_NEAR(last, closes, 2);
    for (int32_t n = last + 1; n < last + 1000; ++n)
        ASSERT_NEAR(closing[size_t(n)] / closing[size_t(n) - 1], dec, 1e-6) << n;
    EXPECT_FLOAT_EQ(Run(m, 48000 * 4, Constant(quiet))[0].back(), quiet * 1e-10f);
    EXPECT_NEAR(ByCaption(m, "gain result")->EVT->GetValue(), -200, 1e-3f);
}

// The gate's blocks, sample for sample, are its formula with the level's
// step rounded once where the processor fuses it.
TEST_F(Dynamics, GateBlocksGiveThePerSampleFormulaExactly) {
    TpgAudioModule* m = MakeAudio(337, 1);
    Set(m, "threshold", -6);
    Set(m, "attack time", 2);
    Set(m, "release time", 20);
    const TSignal s = [n = Noise(1)](int32_t i, size_t ch) {
        return n(i, ch) * float(0.5 + 0.5 * std::sin(i * 0.002));
    };
    const std::vector<float> y = Run(m, 8192, s)[0];
    const float thr = DBToGain(-6), att = HalfTimeAttackFactor(2, 48000), dec = HalfTimeReleaseFactor(20, 48000);
    const bool fused = dsp::CpuHasFusedMultiplyAdd;
    float pk = 0, sc = 0, g = 0;
    int32_t open = 0, closed = 0;
    for (int32_t n = 0; n < 8192; ++n) {
        const float x = n % Block == 0 ? s(n, 0) + SilenceValue : s(n, 0);
        if (sc > thr)
            pk = fused ? std::fma(1 - pk, att, pk) : pk + (1 - pk) * att;
        else
            pk = fused ? std::fma(pk - sc, dec, sc) : sc + (pk - sc) * dec;
        g = std::max(pk < thr ? g * dec : std::min(1.0f, g + att), SilenceValue);
        (g == 1 ? open : closed) += 1;
        ASSERT_EQ(y[size_t(n)], x * g) << n;
        sc = std::fabs(x);
    }
    EXPECT_GT(open, 500);
    EXPECT_GT(closed, 500);
}

// Two channels, one loud and one quiet: one linked detector follows the
// loud one and its gain goes to both, so the pair keeps its balance; the
// gain outlets show that gain.
TEST_F(Dynamics, ALoudChannelSetsTheLinkedGainOfBoth) {
    const TSignal loudQuiet = [](int32_t n, size_t c) {
        return (c == 0 ? 1.0f : 0.001f) * float(std::sin(2 * M_PI * 200 * n / 48000.0));
    };
    TpgAudioModule* comp = MakeAudio(336, 2);
    Set(comp, "threshold", -20);
    Set(comp, "Ratio", 10);
    const auto y = Run(comp, 48000, loudQuiet);
    EXPECT_LT(std::fabs(y[0][47900]), 0.2f);
    int32_t compared = 0;
    for (int32_t n = 24000; n < 48000; ++n) {
        const float x0 = loudQuiet(n, 0), x1 = loudQuiet(n, 1);
        if (std::fabs(x0) < 0.1f) continue;
        ASSERT_NEAR(y[1][size_t(n)] / x1, y[0][size_t(n)] / x0, 1e-3) << n; // one gain
        ++compared;
    }
    EXPECT_GT(compared, 10000);
    EXPECT_LT(ByCaption(comp, "gain reduction")->EVT->GetValue(), -5);

    // The quiet channel alone would close the gate; linked to the loud one it stays open.
    TpgAudioModule* gate = MakeAudio(337, 2);
    Set(gate, "threshold", -20);
    const auto g = Run(gate, 48000, loudQuiet);
    for (int32_t n = 47000; n < 48000; ++n) {
        ASSERT_NEAR(g[0][size_t(n)], loudQuiet(n, 0), 2e-10f) << n;
        ASSERT_NEAR(g[1][size_t(n)], loudQuiet(n, 1), 2e-10f) << n;
    }
    EXPECT_NEAR(ByCaption(gate, "gain result")->EVT->GetValue(), 0, 1e-3f);
}

class Limiter : public AudioEffectsTest {
  protected:
    // The limiter's envelope factors at 48 kHz.
    static double Factor(double Ms) { return std::pow(0.01, 1 / (Ms * 48 + 0.01)); }
};

TEST_F(Limiter, BelowFullScaleItDelaysByExactlyTheLookAhead) {
    const TSignal s = Sine(0.5f, 440);
    for (int32_t la : {10, 64, 200, 256}) {
        SCOPED_TRACE(la);
        TpgAudioModule* m = MakeAudio(418, 2);
        Set(m, "look ahead", float(la));
        const auto y = Run(m, 4096, s);
        for (size_t c = 0; c < 2; ++c) {
            for (int32_t n = 0; n < la; ++n)
                ASSERT_EQ(y[c][size_t(n)], 0.0f) << n;
            for (int32_t n = la + 1; n < 4096; ++n)
                ASSERT_EQ(y[c][size_t(n)], s(n - la, c)) << n;
        }
    }
}

TEST_F(Limiter, ALoudSineSettlesNearFullScaleAndNeverPassesIt) {
    TpgAudioModule* m = MakeAudio(418, 1);
    Set(m, "gain", 6);
    const std::vector<float> y = Run(m, 48000 / 2, Sine(1, 1000))[0];
    float onset = 0, settled = 0;
    for (int32_t n = 0; n < 64 + 240; ++n) // the first 5 ms after the delay
        onset = std::max(onset, std::fabs(y[size_t(n)]));
    for (int32_t n = 48000 / 2 - 4800; n < 48000 / 2; ++n)
        settled = std::max(settled, std::fabs(y[size_t(n)]));
    EXPECT_LE(onset, 1.0f);
    EXPECT_GT(onset, 0.9f);
    EXPECT_LE(settled, 1.0f);
    EXPECT_GT(settled, 0.9f);
}

// At the ends of every control's range and in between, on sines low and
// high, bursts and noise: no output sample is ever above full scale.
TEST_F(Limiter, TheOutputNeverExceedsFullScale) {
    const TSignal burst = [](int32_t n, size_t) { return (n / 3000) % 2 ? 0.05f : (n % 7 ? 1.5f : -1.9f); };
    const TSignal signals[] = {Sine(1, 100), Sine(1, 10000), burst, Noise(3)};
    for (float gainDb : {-30.0f, 0.0f, 6.0f, 30.0f})
        for (float release : {1.0f, 1000.0f})
            for (float ahead : {10.0f, 256.0f})
                for (size_t k = 0; k < std::size(signals); ++k) {
                    TpgAudioModule* m = MakeAudio(418, 1);
                    Set(m, "gain", gainDb), Set(m, "release time", release), Set(m, "look ahead", ahead);
                    const std::vector<float> y = Run(m, 12000, signals[k])[0];
                    float peak = 0;
                    for (float v : y)
                        peak = std::max(peak, std::fabs(v));
                    ASSERT_LE(peak, 1.0f) << "gain " << gainDb << " release " << release << " look ahead "
                                          << ahead << " signal " << k;
                }
}

// A constant 2 (6 dB over full scale) then a constant 0.5: the envelope falls
// from 2 towards 0.5 by the release factor, and the output is the delayed
// input again from the sample where it reaches 1.
TEST_F(Limiter, ReleaseFollowsTheReleaseTime) {
    for (float ms : {20.0f, 300.0f}) {
        SCOPED_TRACE(ms);
        TpgAudioModule* m = MakeAudio(418, 1);
        Set(m, "release time", ms);
        const int32_t loud = 9600;
        const std::vector<float> y =
            Run(m, 48000 * 2, [&](int32_t n, size_t) { return n < loud ? 2.0f : 0.5f; })[0];
        EXPECT_NEAR(y[size_t(loud - 1)], 1.0f, 1e-4f); // limited
        const double c = 0.5, env = 2.0;
        const int32_t back = loud + int32_t(std::ceil(std::log((1 - c) / (env - c)) / std::log(Factor(ms))));
        int32_t first = loud;
        while (first < int32_t(y.size()) && y[size_t(first)] != 0.5f)
            ++first;
        EXPECT_NEAR(first, back, 2);
    }
}

// An inlet shorter than the block gives an outlet of its own length.
TEST_F(Limiter, AShortInletIsProcessedToItsOwnLength) {
    TpgAudioModule* m = MakeAudio(418, 1);
    Set(m, "look ahead", 10);
    TEVT& in = *m->input[0]->EVT;
    in.setLen(12);
    for (int32_t i = 0; i < 12; ++i)
        in.Pvalue[i] = 0.25f;
    m->Process();
    const TEVT& out = *m->output[0]->EVT;
    ASSERT_EQ(out.Flen, 12);
    EXPECT_EQ(out.Pvalue[9], 0.0f);
    EXPECT_FLOAT_EQ(out.Pvalue[10], 0.25f);
}

// A look-ahead change moves the write slot at once: the delay is the new one
// right away, and the samples between are skipped.
TEST_F(Limiter, ALookAheadChangeActsAtOnce) {
    TpgAudioModule* m = MakeAudio(418, 1);
    const TSignal ramp = [](int32_t n, size_t) { return float(n) / 65536; };
    Run(m, 1024, ramp);
    Set(m, "look ahead", 32);
    TEVT& in = *m->input[0]->EVT;
    FillBlock(in, 1024, Block, ramp, 0);
    m->Process();
    const TEVT& out = *m->output[0]->EVT;
    for (int32_t i = 32; i < Block; ++i)
        EXPECT_EQ(out.Pvalue[i], ramp(1024 + i - 32, 0)) << i;
}

// Noise that swells past full scale and falls back, with a look-ahead
// change half way: every sample is what the per-sample formula over a
// 257-slot line gives, bit for bit.
TEST_F(Limiter, BlocksGiveThePerSampleFormulaExactly) {
    TpgAudioModule* m = MakeAudio(418, 1);
    Set(m, "gain", 6);
    Set(m, "release time", 50);
    Set(m, "look ahead", 37);
    const TSignal s = [n = Noise(1)](int32_t i, size_t ch) {
        return n(i, ch) * float(0.5 + 0.45 * std::sin(i * 0.001));
    };
    const int32_t half = 64 * 100, len = 2 * half;
    std::vector<float> y = Run(m, half, s)[0];
    Set(m, "look ahead", 200);
    const std::vector<float> rest = Run(m, half, [&](int32_t i, size_t ch) { return s(half + i, ch); })[0];
    y.insert(y.end(), rest.begin(), rest.end());
    ASSERT_EQ(int32_t(y.size()), len);
    const float g = DBToGain(6), att = float(std::pow(0.01, 1 / (48000.0 * 5 * 0.001 + 0.01))),
                rel = float(std::pow(0.01, 1 / (50.0 * 48000 * 0.001 + 0.01)));
    std::array<float, 257> line{};
    int32_t cnt = 0, over = 0, under = 0;
    float env = 0;
    for (int32_t n = 0; n < len; ++n) {
        const float b = g * (n % Block == 0 ? s(n, 0) + SilenceValue : s(n, 0));
        line[size_t((cnt + (n < half ? 37 : 200)) % 257)] = b;
        const float x = std::fabs(b), k = env < x ? att : rel;
        env = dsp::CpuHasFusedMultiplyAdd ? std::fma(k, env - x, x) : x + k * (env - x);
        const float d = line[size_t(cnt)];
        const float div = std::max(env, std::fabs(d));
        (env > 1 ? over : under) += 1;
        ASSERT_EQ(y[size_t(n)], div > 1 ? d / div : d) << n;
        cnt = (cnt + 1) % 257;
    }
    EXPECT_GT(over, 1000);
    EXPECT_GT(under, 1000);
}

class KickDetector : public AudioEffectsTest {
  protected:
    // Per block, whether the trigger outlet held 1.
    std::vector<bool> Triggers(TuModule* M, int32_t Samples, const TSignal& S) {
        auto* in = static_cast<TuVuMeter*>(ByCaption(M, "in"));
        TuFader* trig = ByCaption(M, "trigger");
        std::vector<bool> t;
        for (int32_t start = 0; start < Samples; start += Block) {
            FillBlock(*in->EVT, start, Block, S, 0);
            M->Process();
            t.push_back(trig->EVT->GetValue() == 1.0f);
        }
        return t;
    }
    static int32_t Count(const std::vector<bool>& t) { return int32_t(std::count(t.begin(), t.end(), true)); }
    // Bursts of Amp lasting Ms milliseconds at the given onsets (ms).
    static TSignal Hits(float Amp, float Ms, std::vector<float> At) {
        return [=](int32_t n, size_t) {
            const float t = float(n) / 48;
            for (float a : At)
                if (t >= a && t < a + Ms) return Amp;
            return 0.0f;
        };
    }
};

TEST_F(KickDetector, QuietOrDeafNeverTriggers) {
    TuModule* m = Make(565);
    EXPECT_EQ(Count(Triggers(m, 48000, Constant(0))), 0);
    EXPECT_EQ(Count(Triggers(m, 48000, Constant(0.25f))), 0); // its envelope settles at 0.25
    EXPECT_EQ(Count(Triggers(m, 48000, Constant(0.32f))), 1);
    TuModule* deaf = Make(565);
    Set(deaf, "gain", -84);
    EXPECT_EQ(Count(Triggers(deaf, 48000, Hits(1, 10, {0, 100, 200, 300}))), 0);
}

// Hits 30 ms apart trigger twice only when the envelope falls below 0.15
// between them.
TEST_F(KickDetector, TwoHitsTriggerTwiceOnlyWhenTheEnvelopeFallsBetween) {
    for (auto [release, want] : {std::pair{20.0f, 1}, {5.0f, 2}}) {
        SCOPED_TRACE(release);
        TuModule* m = Make(565);
        Set(m, "release time", release);
        EXPECT_EQ(Count(Triggers(m, 4800, Hits(1, 10, {0, 30}))), want);
    }
}

TEST_F(KickDetector, TwoRisesInOneBlockGiveOneTrigger) {
    const TSignal s = Hits(0.5f, 1, {0.5f, 8.5f});
    TuModule* fine = Make(565);
    Set(fine, "release time", 5);
    const std::vector<bool> small = Triggers(fine, 512 * 2, s);
    EXPECT_EQ(Count(small), 2); // two rises, in two 64-sample blocks
    SetEngineFormat(48000.0, 512);
    Block = 512;
    TuModule* m = Make(565);
    Set(m, "release time", 5);
    EXPECT_EQ(Triggers(m, 512 * 2, s), (std::vector<bool>{true, false}));
}

} // namespace
} // namespace tarvo::testing
