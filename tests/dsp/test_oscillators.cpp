// The oscillator generators and the envelope against their closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/dsp/uDspADSR.h"
#include "audio/dsp/uDspOscillators.h"
#include "audio/dsp/uDspWaveTables.h"
#include "core/base/uEngineFormat.h"
#include "core/model/uSetEngineFormat.h"

namespace tarvo::dsp {
namespace {

class OscillatorKernels : public ::testing::Test {
  protected:
    void SetUp() override { SetEngineFormat(48000.0, 64); }
    void TearDown() override { SetEngineFormat(44100.0, 128); }
};

constexpr double Pi = 3.14159265358979323846;

// The correction of a unit step at t, for a phase step of dt per sample.
double RefBlep(double t, double dt) {
    if (t < dt) {
        const double u = t / dt;
        return 2 * u - u * u - 1;
    }
    if (t >= 1 - dt) {
        const double u = (t - 1) / dt;
        return u * u + 2 * u + 1;
    }
    return 0;
}

TEST_F(OscillatorKernels, PlainAndBandLimitedWaveformsFollowTheirClosedForms) {
    struct Case {
        TdspOscillatorMode mode;
        bool limited;
        double phase;
    };
    const float f = 1000;
    const double dt = f / 48000.0;
    auto expected = [&](const Case& c) {
        const double p = c.phase, t = p / (2 * Pi);
        const double sq = p <= double(3.1415927f) ? 1 : -1;
        switch (c.mode) {
        case OSCILLATOR_MODE_SINE:
            return std::sin(p);
        case OSCILLATOR_MODE_SQUARE:
            return c.limited ? sq + RefBlep(t, dt) - RefBlep(std::fmod(t + 0.5, 1), dt) : sq;
        case OSCILLATOR_MODE_TRIANGLE:
            return 2 * (std::fabs(2 * t - 1) - 0.5);
        case OSCILLATOR_MODE_SAW:
            return 1 - 2 * t + (c.limited ? RefBlep(t, dt) : 0);
        case OSCILLATOR_MODE_SAW_INVERSE:
            return 2 * t - 1 - RefBlep(t, dt);
        case OSCILLATOR_MODE_ABS_SINE:
            return (std::fabs(std::sin(p)) - 0.636) / 0.364;
        case OSCILLATOR_MODE_MONO_ALTERN:
            return (std::max(0.0, std::sin(p)) - 0.319) / 0.681;
        case ANALOG_SQUARE: {
            double s = 0;
            for (int k = 1; k <= 9; k += 2)
                s += std::sin(k * p) / k;
            return s;
        }
        case ANALOG_SAW: {
            double s = 0;
            for (int k = 1; k <= 10; ++k)
                s += std::sin(k * p) / k;
            return s;
        }
        default:
            return 0.0;
        }
    };
    const double step = 2 * Pi * dt;
    const std::vector<Case> cases = {
        {OSCILLATOR_MODE_SINE, false, 1.0},
        {OSCILLATOR_MODE_SQUARE, false, double(3.1415927f)}, // +1 exactly at pi
        {OSCILLATOR_MODE_SQUARE, false, 3.1416},             // -1 just after
        {OSCILLATOR_MODE_TRIANGLE, false, 0.5},
        {OSCILLATOR_MODE_SAW, false, 0.0}, // falling: +1 at 0
        {OSCILLATOR_MODE_SAW, false, 4.0},
        {OSCILLATOR_MODE_SAW, true, 0.3 * step},          // just after the step
        {OSCILLATOR_MODE_SAW, true, 2 * Pi - 0.4 * step}, // just before it
        {OSCILLATOR_MODE_SAW, true, 2.0},                 // no correction
        {OSCILLATOR_MODE_SQUARE, true, Pi + 0.5 * step},  // the falling edge
        {OSCILLATOR_MODE_SQUARE, true, 0.2 * step},       // the rising edge
        {OSCILLATOR_MODE_SAW_INVERSE, true, 0.6 * step},
        {OSCILLATOR_MODE_ABS_SINE, true, 4.0},
        {OSCILLATOR_MODE_MONO_ALTERN, true, 4.0}, // clamped before the offset
        {ANALOG_SQUARE, true, 1.2},
        {ANALOG_SAW, true, 5.5},
    };
    for (const Case& c : cases) {
        TdspOscillator o;
        o.setMode(c.mode);
        o.setFrequency(f);
        o.mPhase = float(c.phase);
        const float v = c.limited ? o.nextSampleBandLimited() : o.nextSampleSimple();
        EXPECT_NEAR(v, expected(c), 2e-4) << c.mode << " at " << c.phase;
        EXPECT_NEAR(o.mPhase, std::fmod(float(c.phase) + o.mPhaseIncrement, 2 * Pi), 1e-5) << c.mode;
    }
}

TEST_F(OscillatorKernels, GenerateSimpleWritesTheBlockAndLeavesModesItCannotGenerate) {
    TdspOscillator o;
    o.setMode(OSCILLATOR_MODE_SAW);
    o.setFrequency(480); // 100 samples a period
    std::vector<float> b(150, 7.0f);
    o.GenerateSimple(b.data(), 150);
    for (int i : {0, 25, 99, 100, 149})
        EXPECT_NEAR(b[size_t(i)], 1 - 2 * ((i % 100) / 100.0), 1e-4) << i;
    for (TdspOscillatorMode m : {OSCILLATOR_MODE_SAW_INVERSE, ANALOG_SQUARE, ANALOG_SAW}) {
        o.setMode(m);
        const float before = o.mPhase;
        std::vector<float> c(64, 7.0f);
        o.GenerateSimple(c.data(), 64);
        EXPECT_EQ(o.mPhase, before);
        for (float x : c)
            ASSERT_EQ(x, 7.0f);
    }
    // The block forms follow the per-sample ones, at any phase and both ways.
    for (float f : {440.0f, -3000.0f, 17000.0f}) {
        for (TdspOscillatorMode m :
             {OSCILLATOR_MODE_SINE, OSCILLATOR_MODE_SQUARE, OSCILLATOR_MODE_TRIANGLE, OSCILLATOR_MODE_SAW}) {
            TdspOscillator a, s;
            a.setMode(m), s.setMode(m);
            a.setFrequency(f), s.setFrequency(f);
            a.mPhase = s.mPhase = 2.5f;
            for (int blk = 0; blk < 50; ++blk) {
                // Whole blocks and ones that end inside a vector's lanes.
                const int n = blk % 3 == 0 ? 64 : blk % 3 == 1 ? 61 : 7;
                std::vector<float> x(static_cast<size_t>(n));
                a.GenerateSimple(x.data(), n);
                for (int i = 0; i < n; ++i) {
                    const float p = s.mPhase, y = s.nextSampleSimple();
                    // Away from the edges, where the phase's rounding may fall either side.
                    const double t = p / (2 * Pi);
                    if (m != OSCILLATOR_MODE_SINE && (std::fabs(t - 0.5) < 5e-4 || t < 5e-4 || t > 1 - 5e-4))
                        continue;
                    ASSERT_NEAR(x[size_t(i)], y, 2e-3) << m << " " << f << " " << blk << " " << i;
                }
            }
        }
    }
    // The band-limited block is its samples one by one, bit for bit: both
    // ways round, at a frequency whose steps land inside the corrections'
    // spans, in blocks that end inside a vector's lanes, and with no step.
    for (TdspOscillatorMode m : {OSCILLATOR_MODE_SINE, OSCILLATOR_MODE_SQUARE, OSCILLATOR_MODE_SAW,
                                 OSCILLATOR_MODE_SAW_INVERSE, OSCILLATOR_MODE_TRIANGLE})
        for (float f : {-2500.0f, 1234.5f, 0.0f}) {
            TdspOscillator a, s;
            a.setMode(m), s.setMode(m);
            a.setFrequency(f), s.setFrequency(f);
            a.mPhase = s.mPhase = 0.7f;
            for (int n : {300, 61, 7, 64}) {
                std::vector<float> x(static_cast<size_t>(n));
                a.GenerateBandLimited(x.data(), n);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(std::bit_cast<uint32_t>(x[size_t(i)]), std::bit_cast<uint32_t>(s.nextSampleBandLimited()))
                        << m << " " << f << " " << n << " " << i;
                EXPECT_EQ(a.mPhase, s.mPhase);
            }
        }
    // The plain mono altern clamps after removing its offset.
    o.setMode(OSCILLATOR_MODE_MONO_ALTERN);
    o.mPhase = 0.1f;
    float v = 0;
    o.GenerateSimple(&v, 1);
    EXPECT_EQ(v, 0.0f);
}

TEST_F(OscillatorKernels, ARepeatedFrequencyIsANoOpExceptInAbsSine) {
    TdspOscillator o;
    o.setFrequency(440);
    o.mPhaseIncrement = 123; // a sentinel that a recompute would overwrite
    o.setFrequency(440);
    EXPECT_EQ(o.mPhaseIncrement, 123);
    // Abs sine stores half the frequency, so the same value recomputes.
    o.setMode(OSCILLATOR_MODE_ABS_SINE);
    o.setFrequency(1000);
    EXPECT_FLOAT_EQ(o.mFrequency, 500);
    o.mPhaseIncrement = 123;
    o.setFrequency(1000);
    EXPECT_FLOAT_EQ(o.mFrequency, 500);
    EXPECT_NEAR(o.mPhaseIncrement, 500 * 2 * Pi / 48000, 1e-6);
}

// A negative frequency runs the phase down, wrapped like an upward one, so
// after 10^8 samples it plays what a fresh start at that phase plays.
TEST_F(OscillatorKernels, ANegativeFrequencyKeepsItsPhaseWrapped) {
    TdspOscillator o;
    o.setFrequency(-440);
    for (int64_t i = 0; i < 100'000'000; ++i)
        o.nextSampleSimple();
    ASSERT_GE(o.mPhase, 0.0f);
    ASSERT_LT(o.mPhase, o.twoPI);
    TdspOscillator fresh;
    fresh.setFrequency(-440);
    fresh.mPhase = o.mPhase;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(o.nextSampleBandLimited(), fresh.nextSampleBandLimited()) << i;
    // An offset change wraps too.
    o.SetPhaseOffset(-20);
    EXPECT_GE(o.mPhase, 0.0f);
    EXPECT_LT(o.mPhase, o.twoPI);
}

TEST_F(OscillatorKernels, PinkNoiseIsItsFilterOverTheSeededSource) {
    TdspOscillator o;
    o.setMode(OSCILLATOR_MODE_PINK_NOISE);
    o.Noise.SetSeed(1234);
    TdspNoiseSource ref(1234);
    double b0 = 0, b1 = 0, b2 = 0;
    for (int i = 0; i < 2000; ++i) {
        const double w = 2 * ref.Uniform() - 1;
        b0 = 0.99765 * b0 + 0.099046 * w;
        b1 = 0.963 * b1 + 0.2965164 * w;
        b2 = 0.57 * b2 + 1.0526913 * w;
        ASSERT_NEAR(o.nextSampleSimple(), (b0 + b1 + b2 + 0.1848 * w) / 4, 1e-4) << i;
    }
}

// sin(m x) / sin x = 1 + 2 sum cos(2 k x) for k = 1 .. (m - 1) / 2, also at
// the multiples of pi where the quotient is only a limit.
TEST_F(OscillatorKernels, TheImpulseTrainIsItsSumOfCosines) {
    TdspBlitOscillator b(1000); // p = 48, m = 49
    ASSERT_EQ(b.m_, 49);
    for (double x : {0.0, 0.3, 1.0, double(3.1415927f), Pi, 4.0, -Pi, 2 * Pi - 1e-9}) {
        double s = 1;
        for (int k = 1; k <= 24; ++k)
            s += 2 * std::cos(2 * k * x);
        EXPECT_NEAR(b.Impulse(x), s / b.p_, 2e-3) << x;
    }
    b.setHarmonics(3);
    EXPECT_EQ(b.m_, 7);
    EXPECT_NEAR(b.stateSaw_, -0.5 * 7 / 48.0, 1e-12);
}

TEST_F(OscillatorKernels, TheBlitOutputsStayFiniteAndPeriodic) {
    // 0 Hz runs with a huge period and finite output.
    TdspBlitOscillator still(0);
    EXPECT_GT(still.p_, 1e11);
    for (int i = 0; i < 5000; ++i) {
        still.tick();
        ASSERT_TRUE(std::isfinite(still.lastFrameSawAfterDC_) &&
                    std::isfinite(still.lastFrameSquareAfterDC_) && std::isfinite(still.lastFrameTriAfterDC_))
            << i;
    }
    // 480 Hz: settled, the sine and the saw repeat every 100 samples (a
    // train whose sines were taken in 32 bits drifted by 3e-3 a period).
    TdspBlitOscillator b(480);
    for (int i = 0; i < 48000; ++i)
        b.tick();
    std::vector<double> saw(200), sine(200);
    for (int i = 0; i < 200; ++i) {
        b.tick();
        saw[size_t(i)] = b.lastFrameSawAfterDC_;
        sine[size_t(i)] = b.lastFrameSinAfterDC_;
    }
    for (int i = 0; i < 100; ++i) {
        EXPECT_NEAR(saw[size_t(i)], saw[size_t(i + 100)], 2e-5) << i;
        EXPECT_NEAR(sine[size_t(i)], sine[size_t(i + 100)], 1e-6) << i;
    }
}

// A block of ticks gives what the ticks give one by one, to within the last
// place of a float (its sines come four at a time), at any frequency, pulse
// width and phase glide, for block lengths that are no multiple of four too;
// the generator is left where the ticks leave it.
TEST_F(OscillatorKernels, ABlockOfTicksIsTheTicks) {
    struct Case {
        double Hz, Width, Phase;
        int32_t Len;
    };
    for (const Case c : {Case{20, 1, 0, 64}, Case{440, 0.3, 0.5, 64}, Case{1000, 1, 0, 100},
                         Case{15000, 0.6, 1, 7}, Case{-330, 1, 0, 64}}) {
        SCOPED_TRACE(c.Hz);
        TdspBlitOscillator one(c.Hz), block(c.Hz);
        for (auto* o : {&one, &block}) {
            o->setPulseWidth(c.Width);
            o->setPhase(c.Phase);
        }
        std::vector<float> out[5], want[5];
        for (auto& v : out)
            v.resize(size_t(c.Len));
        size_t same = 0, all = 0;
        for (int32_t b = 0; b < 24000 / c.Len; ++b) {
            block.tickBlock(c.Len, out[0].data(), out[1].data(), out[2].data(), out[3].data(), out[4].data());
            for (int32_t i = 0; i < c.Len; ++i) {
                one.tick();
                const double w[5] = {one.lastFrameSawAfterDC_, one.lastFrameSquareAfterDC_,
                                     one.lastFrameTriAfterDC_, one.lastFrameSinAfterDC_,
                                     one.lastFrameNoiseAfterDC_};
                for (size_t k = 0; k < 5; ++k) {
                    const float x = out[k][size_t(i)], y = float(w[k]);
                    ASSERT_NEAR(x, y, 1e-5 * std::max(1.0f, std::fabs(y))) << k << " " << b << " " << i;
                    same += x == y;
                    ++all;
                }
            }
        }
        EXPECT_GT(double(same), 0.99 * double(all));
        EXPECT_NEAR(block.phase_, one.phase_, 1e-12);
        EXPECT_NEAR(block.stateSaw_, one.stateSaw_, 1e-9);
    }
}

// The block cosine is the cosine rounded once from double precision (the
// single-precision std::cos misses that by a unit in the last place for about
// one sample in seventy here), at any length (the last group short) and in
// place; past 2^20, where the library's reduction takes over, it is within a
// unit of it; non-finite samples give not-a-number.
TEST_F(OscillatorKernels, TheBlockCosineIsTheCosineToTheLastPlace) {
    struct Range {
        double Lo, Hi;
    };
    std::vector<float> x;
    for (const Range r : {Range{0, 6.2831855}, Range{-60, 60}, Range{-1048576, 1048576}, Range{2e6, 3e9}})
        for (int32_t i = 0; i < 25013; ++i)
            x.push_back(float(r.Lo + (r.Hi - r.Lo) * i / 25012.0));
    for (float v : {0.0f, -0.0f, 1.5707964f, -1.5707964f, 3.1415927f, 1e-30f})
        x.push_back(v);
    // Without eight-lane registers and fused multiply-adds the block is std::cos.
    const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    for (int32_t len : {int32_t(x.size()), 1, 2, 3, 5, 7}) {
        std::vector<float> y(x.begin(), x.begin() + len);
        CosineBlock(y.data(), y.data(), len);
        for (int32_t i = 0; i < len; ++i) {
            const float v = x[size_t(i)], want = float(std::cos(double(v)));
            if (wide && std::fabs(v) <= 1048576.0f)
                ASSERT_EQ(y[size_t(i)], want) << v;
            else
                ASSERT_LE(std::fabs(y[size_t(i)] - want), std::fabs(std::nextafter(want, 2.0f) - want)) << v;
        }
    }
    std::vector<float> odd = {std::nanf(""), INFINITY, -INFINITY, 1.0f};
    CosineBlock(odd.data(), odd.data(), 4);
    EXPECT_TRUE(std::isnan(odd[0]) && std::isnan(odd[1]) && std::isnan(odd[2]));
    EXPECT_EQ(odd[3], float(std::cos(1.0)));
}

TEST_F(OscillatorKernels, ANotANumberClearsTheDCBlocker) {
    TdspDCBlocker d;
    EXPECT_DOUBLE_EQ(d.process(0.5, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(d.process(0.5, 1.0), 0.5); // 1 - 1 + 0.5 * 1
    EXPECT_EQ(d.process(0.5, std::nan("")), 0.0);
    EXPECT_EQ(d.state, 0.0);
    EXPECT_EQ(d.last, 0.0);
    EXPECT_DOUBLE_EQ(d.process(0.5, 2.0), 2.0);
}

// Each built table holds its waveform's harmonics up to 18 kHz and none
// above, over a period that plays in tune (freq x len = SR).
TEST_F(OscillatorKernels, BuiltWaveTablesHoldTheHarmonicsBelow18kHz) {
    auto weight = [](TWaveTableType t, int h) {
        switch (t) {
        case wtSquare:
            return h % 2 ? 1.0 / h : 0.0;
        case wtSaw:
            return (h % 2 ? -1.0 : 1.0) * (2 / Pi) / h;
        case wtTri:
            return h % 2 ? ((h / 2) % 2 ? -1.0 : 1.0) * (8 / (Pi * Pi)) / (h * h) : 0.0;
        default:
            return h == 1 ? 1.0 : 0.0;
        }
    };
    for (TWaveTableType t : {wtSquare, wtSaw, wtTri, wtSin}) {
        const TWaveTableArray set = BuildWaveTableSet(t, 48000);
        ASSERT_EQ(set.size(), size_t(WaveTableCount));
        for (int s : {0, 40, 99, 110}) {
            const TWaveTable& T = set[size_t(s)];
            const double note = WaveTableNoteFrequency(s);
            ASSERT_EQ(T.len, int32_t(std::lround(48000 / note))) << s;
            EXPECT_NEAR(double(T.freq) * T.len, 48000, 0.05) << s;
            for (int h = 1; h < std::min(T.len / 2, 120); ++h) {
                double b = 0;
                for (int w = 0; w < T.len; ++w)
                    b += T.wave[size_t(w)] * std::sin(2 * Pi * h * w / T.len);
                b *= 2.0 / T.len;
                const double want = s > 99 || (h > 1 && note * h > 18000) ? 0.0 : weight(t, h);
                ASSERT_NEAR(b, want, 1e-4) << t << " table " << s << " harmonic " << h;
            }
        }
    }
    EXPECT_EQ(WaveTableIndex(0, WaveTableCount), 0);
    EXPECT_EQ(WaveTableIndex(440, WaveTableCount), 69 - 15);
    EXPECT_EQ(WaveTableIndex(1e9f, WaveTableCount), WaveTableCount - 1);
}

// The block read, through the guarded copy, gives the per-sample read's values
// bit for bit, over the period's ends and on tiny and unguarded tables, and
// with a step above a period, whose positions run past the table's end
// beside ones inside it in the same block.
TEST_F(OscillatorKernels, TheBlockTableReadEqualsTheSampleRead) {
    const TWaveTableArray saws = BuildWaveTableSet(wtSaw, 48000);
    TWaveTable one, five, bare;
    one.wave = {0.25f};
    one.len = 1;
    five.wave = {0.1f, -0.7f, 0.4f, 0.9f, -0.2f};
    five.len = 5;
    bare = five;
    GuardWaveTable(one);
    GuardWaveTable(five);
    const struct {
        const TWaveTable* T;
        float inc;
        bool own;
    } cases[] = {{&saws[40], 0.0123f, false}, {&saws[0], 0.00071f, false},
                 {&saws[100], 0.37f, false},  {&saws[40], 1.0f / float(saws[40].len), true},
                 {&one, 0.013f, false},       {&five, 0.19f, false},
                 {&bare, 0.19f, false},       {&saws[40], 1.05f, false}};
    for (const auto& c : cases) {
        float phase = 0.9f, ph = 0.9f;
        // 61: groups of eight, four at a time and a rest.
        std::vector<float> block(61);
        for (int round = 0; round < 40; ++round) {
            ReadWaveTableBlock(*c.T, phase, c.inc, c.own, block.data(), 61);
            for (int j = 0; j < 61; ++j) {
                const float want = ReadWaveTable(*c.T, ph * float(c.T->len), c.own);
                ph += c.inc;
                if (ph >= 1) ph -= 1;
                ASSERT_EQ(block[size_t(j)], want) << c.T->len << " round " << round << " sample " << j;
            }
            ASSERT_EQ(phase, ph);
        }
    }
}

int TicksUntil(TdspADSR& e, TdspADSR::TADSRState s, int Limit = 1'000'000) {
    int n = 0;
    while (e.state_ != s && n < Limit) {
        e.tick();
        ++n;
    }
    return n;
}

TEST_F(OscillatorKernels, TheEnvelopeStagesLastTheirTimes) {
    TdspADSR e;
    e.setAllTimes(0.01f, 0.02f, 0.5f, 0.1f);
    e.keyOn();
    EXPECT_NEAR(TicksUntil(e, TdspADSR::DECAY), 480, 1);
    EXPECT_FLOAT_EQ(e.value_, 1);
    EXPECT_NEAR(TicksUntil(e, TdspADSR::SUSTAIN), 960, 1);
    EXPECT_FLOAT_EQ(e.value_, 0.5f);
    // A release from 0.3 takes its 100 ms: the rate comes from the value.
    e.setValue(0.3f);
    e.keyOff();
    EXPECT_NEAR(TicksUntil(e, TdspADSR::IDLE), 4800, 2);
    EXPECT_EQ(e.tick(), 0.0f);

    // Decay 0: the attack heads for the sustain level; with attack 0 too the
    // first tick is there.
    TdspADSR d;
    d.setAllTimes(0, 0, 0.6f, 0.1f);
    d.keyOn();
    EXPECT_FLOAT_EQ(d.tick(), 0.6f);
    EXPECT_EQ(d.state_, TdspADSR::SUSTAIN);
    // A key-on during release restarts from the current value unless told.
    d.keyOff();
    d.tick();
    const float v = d.value_;
    d.keyOn();
    EXPECT_GE(d.tick(), v);
    d.returnToZero = true;
    d.setAttackTime(0.01f);
    d.keyOn();
    EXPECT_NEAR(d.tick(), 1 / 480.0f, 1e-6);

    // The rates follow a rate change.
    TdspADSR r;
    r.setSustainLevel(1);
    r.setAttackTime(0.01f);
    r.sampleRateChanged(96000);
    r.keyOn();
    EXPECT_NEAR(TicksUntil(r, TdspADSR::SUSTAIN), 960, 1);
}

} // namespace
} // namespace tarvo::dsp
