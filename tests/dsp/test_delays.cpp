// Delay lines, simple oscillators and LFOs, vibrato and chorus: exact delays,
// Hermite reads, the oscillator's drift, LFO shapes, the swept-ring geometry
// and its defaults, and finite audio after hostile parameter values.
#include "DspTestSupport.h"
#include "audio/dsp/uDspChorus.h"
#include "audio/dsp/uDspDelayLines.h"
#include "audio/dsp/uDspFeedbackDelayNetwork.h"
#include "audio/dsp/uDspSimpleOscillator.h"
#include "audio/dsp/uDspVibrato.h"
#include "reference_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tarvo::dsp;
using tarvo::dsp::testing::ErrorOf;

namespace {

// The delay of the first non-zero output for an impulse after Lead zeros,
// or -1. (A swept ring's first pass writes its four mirror positions as
// ordinary samples, so its tests lead in.)
template <typename P> int ImpulseDelay(P&& Process, int Length, int Lead = 0) {
    // The result counts calls from the impulse and stops at the first output that differs from 0
    // at all, so the smallest leak ends the search. With Lead 8, an answer of 3 means that the
    // call with n = 11 gave the first sound. An output before the impulse would give a negative
    // number.
    for (int n = 0; n < Lead + Length; ++n)
        if (Process(n == Lead ? 1.0f : 0.0f) != 0) return n - Lead;
    return -1;
}

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// The input is the ramp 1, 2, 3 and so on, so no two samples are alike, none is 0, and a delay
// wrong by one sample shows everywhere. For size 4 the outputs at i = 3 and i = 4 must be 0 and 1.
// The 200 samples take even the longest ring, 64, round more than three times.
TEST(DspDelayLines, IntegerLinesDelayByExactlyTheirSize) {
    for (int size : {1, 2, 4, 7, 64}) {
        TDelayLineSamples32 d32(size);
        TDelayLineSamples64 d64(size);
        std::vector<float> block(200);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = float(i + 1);
        // The blocks are processed in place, so the 64-bit copy has to be taken before the 32-bit
        // line overwrites the ramp with its output.
        std::vector<double> block64(block.begin(), block.end());
        d32.ProcessBlock32(block.data(), int32_t(block.size()));
        d64.ProcessBlock64(block64.data(), int32_t(block64.size()));
        for (int i = 0; i < 200; ++i) {
            const double want = i < size ? 0 : i + 1 - size;
            ASSERT_EQ(block[i], want) << "size " << size << " at " << i;
            ASSERT_EQ(block64[i], want) << "size " << size << " at " << i;
        }
    }
}

TEST(DspDelayLines, TapsScansAndSizes) {
    TDelayLineSamples32 d(4);
    for (float x : {1.f, 2.f, 3.f})
        d.ProcessSample32(x);
    // GetSample counts backwards from the write position: 1 is the newest sample, 3 the one from
    // three calls ago. Index 0 is the slot written next, which holds the oldest sample and is
    // still 0 here because three of four slots are filled.
    EXPECT_EQ(d.GetSample(1), 3);
    EXPECT_EQ(d.GetSample(3), 1);
    EXPECT_EQ(d.GetSample(0), 0);
    d.ProcessSample32(-5);
    // The ring now holds 1, 2, 3 and -5. The largest magnitude comes from the negative sample,
    // which tells GetAbsMax from GetMaximum.
    EXPECT_EQ(d.GetAbsMax(), 5);
    EXPECT_EQ(d.GetMaximum(), 3);
    EXPECT_EQ(d.GetMinimum(), -5);
    // The texts are compared whole. The 32-bit line puts a space before the bracket and the 64-bit
    // line does not, so the two messages must stay different.
    EXPECT_EQ(ErrorOf([&] { d.GetSample(4); }), "Index out of bounds (4)");
    TDelayLineSamples64 d64(2);
    EXPECT_EQ(ErrorOf([&] { d64.GetSample(-1); }), "Index out of bounds(-1)");

    // Growing keeps position and samples and adds zeros; shrinking below the
    // position restarts it; no size is below 1.
    d.SetBufferSize(8);
    EXPECT_EQ(d.BufferPos(), 0); // wrapped after four samples
    d.ProcessSample32(7);
    // The 7 replaced the 1 in slot 0 and the position is 1. Counting back through the ring of 8,
    // index 4 is slot 5 and index 5 is slot 4, both newly added zeros, and index 6 is slot 3 with
    // the old -5.
    EXPECT_EQ(d.GetSample(1), 7);
    EXPECT_EQ(d.GetSample(4), 0);
    EXPECT_EQ(d.GetSample(5), 0);
    EXPECT_EQ(d.GetSample(6), -5);
    // Five more samples take the position from 1 to 6, which lies outside a ring of 3, so the
    // shrink has to restart it at 0.
    for (int i = 0; i < 5; ++i)
        d.ProcessSample32(1);
    d.SetBufferSize(3);
    EXPECT_EQ(d.BufferPos(), 0);
    for (int bad : {0, -5}) {
        TDelayLineSamples32 z(bad);
        EXPECT_EQ(z.BufferSize(), 1);
        // The smallest ring still delays: the old sample is read before the new one is stored, so
        // the 4 comes out one call later.
        EXPECT_EQ(z.ProcessSample32(4), 0);
        EXPECT_EQ(z.ProcessSample32(0), 4);
        z.SetBufferSize(bad);
        EXPECT_EQ(z.BufferSize(), 1);
    }

    // The target starts at another size and in another sample type, so Assign has to take over the
    // length as well as the samples. Reading all three indices also compares the order relative to
    // the write position.
    TDelayLineSamples64 copy(1);
    copy.Assign(d);
    EXPECT_EQ(copy.BufferSize(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(copy.GetSample(i), d.GetSample(i));
}

// The line of selectable storage: exact in Double, rounded to Single or to
// a half float at the ring, cleared by a width change.
TEST(DspDelayLines, SelectableStorageRoundsAtTheRing) {
    TDelayLineSamples d(3);
    EXPECT_EQ(d.BufferFloatType(), TBufferFloatType::ft16);
    EXPECT_EQ(d.BytesPerSample(), 2);
    struct {
        TBufferFloatType Type;
        int Bytes;
        // A half float has ten stored mantissa bits. 0.1 is 1.6 / 16, and 0.6 x 1024 = 614.4 keeps
        // 614, which gives (1 + 614 / 1024) / 16 = 0.0999755859375.
        double Back; // 0.1 after one pass round the ring
    } cases[] = {{TBufferFloatType::ft16, 2, 0.0999755859375},
                 {TBufferFloatType::ft32, 4, double(0.1f)},
                 {TBufferFloatType::ft64, 8, 0.1}};
    for (const auto& c : cases) {
        d.SetBufferFloatType(c.Type);
        EXPECT_EQ(d.BytesPerSample(), c.Bytes);
        // Each case leaves -2 in two slots, so the zeros asked for in the next case show that the
        // width change emptied the ring. The value -2 is exact in all three formats, which leaves
        // 0.1 as the one sample whose rounding is visible.
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(d.ProcessSample64(n == 0 ? 0.1 : -2.0), 0) << c.Bytes; // cleared
        EXPECT_EQ(d.GetSample(1), -2);
        EXPECT_EQ(d.GetMinimum(), -2);
        EXPECT_EQ(d.GetAbsMax(), 2);
        EXPECT_EQ(d.GetMaximum(), c.Back) << c.Bytes;
        // The fourth call is the first to reach the slot that holds 0.1, so this reads the stored
        // value back through the normal delay path and not through a scan.
        EXPECT_EQ(d.ProcessSample64(0), c.Back) << c.Bytes;
    }
    // The block is longer than the ring of 3, so the 5 written by its first sample comes back at
    // its fourth and replaces the 0.25 in the caller's buffer.
    std::vector<double> block = {5, 0, 0, 0.25};
    d.ProcessBlock64(block.data(), 4);
    EXPECT_EQ(block[3], 5);
    TDelayLineSamples src(2);
    src.ProcessSample32(0.5f);
    TDelayLineSamples32 target(7);
    target.Assign(src);
    EXPECT_EQ(target.BufferSize(), 2);
    EXPECT_EQ(target.GetSample(1), 0.5f);

    // The unknown type is refused before anything changes: the line stays in Double, the format of
    // the last case.
    EXPECT_EQ(ErrorOf([&] { d.SetBufferFloatType(TBufferFloatType(3)); }), "Floating point format unknown");
    EXPECT_EQ(d.BufferFloatType(), TBufferFloatType::ft64);
    EXPECT_EQ(ErrorOf([&] { d.GetSample(3); }), "Index out of bounds(3)");
    d.SetBufferSize(6); // grows with zeros, keeps the position
    // The position is 2 here, so index 5 is slot 3, the first appended zero. Had the growth
    // restarted the position at 0, index 5 would be slot 1 and would read 0.25.
    EXPECT_EQ(d.GetSample(5), 0);
}

TEST(DspDelayLines, FractionalLinesInterpolateAndResetClearsTheTaps) {
    // The constructor drops the fraction of 10.7; a fraction is taken over by
    // SetFractionalBufferSize.
    TDelayLineFractional64 f64(10.7);
    EXPECT_EQ(f64.BufferSize(), 10);
    EXPECT_EQ(f64.Fractional(), 0);
    f64.SetFractionalBufferSize(10.5);
    EXPECT_EQ(f64.BufferSize(), 10);
    EXPECT_EQ(f64.Fractional(), 0.5);
    // The size reads back as set, so a later real change is not lost.
    EXPECT_EQ(f64.FractionalBufferSize(), 10.5);
    f64.SetFractionalBufferSize(12.5);
    EXPECT_EQ(f64.BufferSize(), 12);
    f64.SetFractionalBufferSize(10.5);

    // The Hermite read is exact on a ramp: 9.5 samples late.
    TDelayLineFractional32 f32(2);
    f32.SetFractionalBufferSize(10.5);
    // A size of 10.5 delays by 9.5 samples, so input n comes back as n - 9.5, for example 90 at n
    // = 99.5 on the ramp's line. The checks start at n = 12 because a four-point read earlier than
    // that can still touch the zeros from before the ramp, where the input is not a straight line.
    for (int n = 0; n < 100; ++n) {
        const double y64 = f64.ProcessSample64(n);
        const float y32 = f32.ProcessSample32(float(n));
        if (n >= 12) {
            ASSERT_NEAR(y64, n - 9.5, 1e-12) << n;
            ASSERT_NEAR(y32, n - 9.5f, 1e-4) << n;
        }
    }
    // Reset has to clear the interpolator's own history besides the ring. The last inputs were
    // close to 100, so a single sample left in either place would break the exact zeros below.
    for (auto* line : std::vector<TCustomDelayLine*>{&f64, &f32})
        line->Reset();
    for (int n = 0; n < 20; ++n) {
        ASSERT_EQ(f64.ProcessSample64(0), 0) << n;
        ASSERT_EQ(f32.ProcessSample32(0), 0) << n;
    }

    // Whole sizes: size - 1 samples, a size of 1 like a size of 2.
    for (int size : {1, 2, 3, 50}) {
        TDelayLineFractional64 w(size);
        EXPECT_EQ(ImpulseDelay([&](float x) { return w.ProcessSample64(x); }, 100), std::max(size - 1, 1));
    }

    // Hostile sizes.
    EXPECT_NE(ErrorOf([&] { f64.SetFractionalBufferSize(1e20); }), "");
    f64.SetFractionalBufferSize(NaN);
    EXPECT_EQ(f64.FractionalBufferSize(), 10.5);
    f64.SetFractionalBufferSize(-3.25);
    EXPECT_EQ(f64.BufferSize(), 1);
    EXPECT_EQ(f64.Fractional(), 0);
    EXPECT_TRUE(std::isfinite(f64.ProcessSample64(1)));
}

TEST(DspDelayLines, TimeLinesFollowTheSampleRate) {
    // The time becomes a fractional size at the current rate, 0.01 x 44100 = 441, and a whole size
    // delays by one sample less, so the impulse is 440 late. The same time at 48000 gives 480 and
    // 479, which shows that a rate change recomputes the size.
    TDelayLineTime32 t;
    t.SetTime(0.01);
    EXPECT_EQ(t.FractionalDelay().BufferSize(), 441);
    EXPECT_EQ(ImpulseDelay([&](float x) { return t.ProcessSample32(x); }, 1000), 440);
    t.SetSampleRate(48000);
    // The first measurement left its impulse in the line. Without this Reset the second one could
    // stop on that old sound.
    t.Reset();
    EXPECT_EQ(t.FractionalDelay().BufferSize(), 480);
    EXPECT_EQ(ImpulseDelay([&](float x) { return t.ProcessSample32(x); }, 1000), 479);
    TDelayLineTime64 t64;
    // A negative time is accepted and reads back as set, while the buffer stops at its minimum of
    // 1. An infinite time throws and leaves the -1 in place.
    t64.SetTime(-1);
    EXPECT_EQ(t64.FractionalDelay().BufferSize(), 1);
    EXPECT_NE(ErrorOf([&] { t64.SetTime(Inf); }), "");
    EXPECT_EQ(t64.Time(), -1);
    EXPECT_TRUE(std::isfinite(t64.ProcessSample64(1)));
}

TEST(DspOscillators, PhasorStartsPhaseAndAmplitude) {
    TSimpleOscillator64 o;
    // One step at the defaults of 440 Hz and 44100 turns the phasor by about 0.06269 radians.
    // Cosine carries a minus sign, so the expected pair is sin and -cos of that angle.
    o.CalculateNextSample();
    const double theta = 2 * M_PI * 440 / 44100;
    EXPECT_NEAR(o.Sine(), std::sin(theta), 1e-15);
    EXPECT_NEAR(o.Sine(), 0.062648, 1e-6);
    EXPECT_NEAR(o.Cosine(), -std::cos(theta), 1e-15);
    o.SetPhase(1.0);
    EXPECT_NEAR(o.Phase(), 1.0, 1e-15);
    o.Reset();
    EXPECT_NEAR(o.Phase(), 0, 1e-15);
    // Amplitude 0 collapses the phasor to nothing and its angle is lost, so there is no direction
    // left to scale. Raising the amplitude again therefore starts from a fixed place, Sine 0 and
    // Cosine 2, with the cosine positive, unlike at a normal start.
    o.SetAmplitude(0);
    EXPECT_EQ(o.Sine(), 0);
    o.SetAmplitude(2);
    EXPECT_EQ(o.Sine(), 0);
    EXPECT_EQ(o.Cosine(), 2);
    // Infinite values are ignored without an exception. The old 440 Hz must survive, because the
    // rate change below recomputes the rotation from it.
    o.SetAmplitude(Inf);
    o.SetFrequency(std::numeric_limits<float>::infinity());
    EXPECT_EQ(o.Amplitude(), 2);
    EXPECT_EQ(o.Frequency(), 440);
    o.SetSampleRate(48000);
    EXPECT_NEAR(o.Angle().Im, std::sin(2 * M_PI * 440 / 48000), 1e-15);

    TSimpleOscillator32 o32;
    o32.SetPhase(1.0f);
    EXPECT_NEAR(o32.Phase(), 1.0f, 1e-6f);
    TSimpleOscillator64 back;
    back.Assign(o32); // only the phasor
    EXPECT_EQ(back.Sine(), double(o32.Sine()));
    EXPECT_EQ(back.SampleRate(), 44100);
}

// Over 10^6 samples against sin and cos: nothing renormalises, so the error
// is the accumulated rounding (reported).
TEST(DspOscillators, MillionSamplesAgainstSineAndCosine) {
    TSimpleOscillator64 o64;
    TSimpleOscillator32 o32;
    o32.SetFrequency(1000);
    o64.SetFrequency(1000);
    double err64 = 0, err32 = 0, mag64 = 1, mag32 = 1;
    for (int n = 1; n <= 1000000; ++n) {
        o64.CalculateNextSample();
        o32.CalculateNextSample();
        const long double a = (long double)n * 2 * M_PI * 1000 / 44100;
        err64 = std::max(err64, double(std::fabs(std::sin(a) - o64.Sine())));
        err64 = std::max(err64, double(std::fabs(-std::cos(a) - o64.Cosine())));
        // The length is taken anew after each step, so what remains after the loop is the length
        // at sample 1000000. The 32-bit length is then used as a scale in the second run.
        mag64 = std::hypot(o64.Sine(), o64.Cosine());
        mag32 = std::hypot(double(o32.Sine()), double(o32.Cosine()));
    }
    // The 32-bit rotation is rounded to Single: compare its own angle.
    const double theta32 = std::atan2(double(o32.Angle().Im), double(o32.Angle().Re));
    {
        // A second 32-bit run is needed because mag32 is known only once the first has ended.
        // Scaling the sine by that final length keeps most of the length drift out of err32, which
        // is reported and has no bound of its own.
        TSimpleOscillator32 r;
        r.SetFrequency(1000);
        for (int n = 1; n <= 1000000; ++n) {
            r.CalculateNextSample();
            const double a = n * theta32;
            err32 = std::max(err32, std::fabs(std::sin(a) * mag32 - r.Sine()));
        }
    }
    RecordProperty("error64", std::to_string(err64));
    RecordProperty("magnitude64", std::to_string(mag64));
    RecordProperty("error32", std::to_string(err32));
    RecordProperty("magnitude32", std::to_string(mag32));
    std::printf(
        "after 1e6 samples: 64-bit error %.3g, |phasor| - 1 = %.3g; 32-bit error %.3g, |phasor| - 1 = "
        "%.3g\n",
        err64, mag64 - 1, err32, mag32 - 1);
    EXPECT_LT(err64, 1e-9);
    EXPECT_LT(std::fabs(mag64 - 1), 1e-9);
    // Nothing pulls the float phasor back to length 1, so tiny errors multiply: a step that is
    // long by 5e-8 would grow to about 0.05 over a million steps. The 64-bit bound can be far
    // tighter.
    EXPECT_LT(std::fabs(mag32 - 1), 0.05);
}

TEST(DspOscillators, LFOShapesAndRefusedSpeeds) {
    TLFOSineLike s;
    // Each call of Value moves the wave one step, and the default speed of 100 is the number of
    // calls in a cycle: 0 at the start, 0.5 after 25, 1 after 50 and 0 again after 100. Hence 101
    // values, so the end of the cycle is seen as well.
    std::vector<float> v(101);
    for (auto& x : v)
        x = s.Value();
    EXPECT_EQ(v[0], 0);
    EXPECT_NEAR(v[25], 0.5, 1e-6);
    EXPECT_NEAR(v[50], 1, 1e-6);
    EXPECT_NEAR(v[100], 0, 1e-6);
    for (float x : v)
        EXPECT_TRUE(x >= -1e-6 && x <= 1 + 1e-6);

    TLFOTriangleLike t;
    // With Min at -1 and Max at its default of 1 the midpoint is 0, which a triangle crosses a
    // quarter of the way through its 100 calls.
    t.SetMin(-1);
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 100; ++i) {
        const float x = t.Value();
        if (i == 25) {
            EXPECT_NEAR(x, 0, 1e-6);
        }
        lo = std::min(lo, x), hi = std::max(hi, x);
    }
    EXPECT_NEAR(lo, -1, 1e-6);
    EXPECT_NEAR(hi, 1, 1e-6);

    // Zero, values very close to it on either side, infinity and NaN are all refused in silence,
    // and the default speed of 100 stays.
    for (float bad : {0.f, 4.6e-10f, -4.6e-10f, std::numeric_limits<float>::infinity(), float(NaN)}) {
        TLFOSineLike l;
        l.SetSpeed(bad);
        EXPECT_EQ(l.Speed(), 100) << bad;
    }
    // Max below Min runs the same wave downwards, from Min.
    for (auto shape : {0, 1}) {
        TLFOSineLike ls;
        TLFOTriangleLike lt;
        ls.SetMax(-2), lt.SetMax(-2);
        for (int i = 0; i < 100; ++i) {
            const float x = shape ? ls.Value() : lt.Value();
            if (i == 0) {
                EXPECT_NEAR(x, 0, 1e-6);
            }
            if (i == 50) {
                EXPECT_NEAR(x, -2, 1e-5);
            }
            ASSERT_TRUE(x <= 1e-6f && x >= -2 - 1e-5f) << i;
        }
    }
}

TEST(DspVibrato, DefaultsAndFrozenDelays) {
    TDspVibrato32 v;
    EXPECT_EQ(v.BufferSize(), 2756);
    EXPECT_EQ(v.RealBufSize(), 2764);
    // A frozen LFO at phase 0 (sine 0) delays by 3 + 2756 / 2.
    v.SetSpeed(0);
    EXPECT_EQ(ImpulseDelay([&](float x) { return v.ProcessSample32(x); }, 4000, 8), 1381);
    // With depth 0 the sweep has no width, and the eight extra samples are all that remains of the
    // ring. The measurement above moved the position on by 1390 calls, far outside that, so it has
    // to come back to 4.
    v.SetDepth(0);
    EXPECT_EQ(v.BufferSize(), 0);
    EXPECT_EQ(v.RealBufSize(), 8);
    EXPECT_EQ(v.BufferPos(), 4); // beyond the shrunk ring
    v.Reset();
    TDspVibrato64 v64;
    v64.SetDepth(0);
    // This LFO is still running while that of v is frozen, yet both give 3: a sweep of width 0
    // leaves just the fixed part of the delay.
    EXPECT_EQ(ImpulseDelay([&](float x) { return float(v64.ProcessSample64(x)); }, 100, 8), 3);
    EXPECT_EQ(ImpulseDelay([&](float x) { return v.ProcessSample32(x); }, 100, 8), 3);

    // The sweep stays between 3 and BufferSize + 3: a step through a moving
    // vibrato comes out within that window.
    TDspVibrato64 m;
    m.SetSpeed(5);
    // 10000 calls fill the whole ring of 2764 with ones. After Reset the input is 0, so anything
    // but silence in the next three outputs would be an old sample that was not cleared.
    for (int n = 0; n < 10000; ++n)
        m.ProcessSample64(1);
    const double phase = m.LFO().Phase();
    m.Reset();
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(m.ProcessSample64(0), 0);
    EXPECT_NE(m.LFO().Phase(), phase); // the LFO went on
}

TEST(DspChorus, DefaultsGeometryAndLFOSpread) {
    TDspChorus32 c;
    EXPECT_EQ(c.BufferSize(), 2756);
    EXPECT_EQ(c.RealBufSize(), 2764);
    EXPECT_EQ(c.BufferInPos(), 0);
    EXPECT_EQ(c.BufferOutPos(), 1378);
    EXPECT_EQ(c.StageMix(), 0.375);
    EXPECT_NEAR(c.GetLFO(0).Phase(), 0, 1e-12);
    // The second of two voices sits half a turn away, and that angle may read as pi or as -pi, so
    // its magnitude is compared.
    EXPECT_NEAR(std::fabs(c.GetLFO(1).Phase()), M_PI, 1e-12);
    EXPECT_EQ(c.GetLFO(1).Frequency(), 2);
    EXPECT_EQ(ErrorOf([&] { c.GetLFO(2); }), "Index out of bounds (2)");

    // Depth 0: every voice 3 samples late, the dry copy 4.
    c.SetDepth(0);
    c.Reset();
    for (int n = 0; n < 8; ++n)
        c.ProcessSample32(0);
    std::vector<float> out(8);
    for (int n = 0; n < 8; ++n)
        out[n] = c.ProcessSample32(n == 0);
    // Both voices land on the same sample and add up, 2 x 0.375 = 0.75. The dry copy follows one
    // sample later at 0.5.
    EXPECT_FLOAT_EQ(out[3], 0.75f);
    EXPECT_FLOAT_EQ(out[4], 0.5f);

    // No voices: the dry copy alone, 1382 samples late at the default depth.
    TDspChorus32 dry;
    dry.SetStages(0);
    EXPECT_EQ(ErrorOf([&] { dry.GetLFO(0); }), "Index out of bounds (0)");
    dry.SetSpeed(3); // nothing to re-spread
    // Without voices the dry path is heard by itself: half of 2756 is 1378, and the 4 samples it
    // keeps at depth 0 make 1382.
    EXPECT_EQ(ImpulseDelay([&](float x) { return dry.ProcessSample32(x); }, 4000, 8), 1382);

    // Re-spread from LFO 0's current phase, and the mix's ends.
    TDspChorus32 s;
    // The steps move LFO 0 away from phase 0, so a spread that started from 0 and not from its
    // current phase would be noticed.
    for (int n = 0; n < 777; ++n)
        s.ProcessSample32(0);
    const double base = s.GetLFO(0).Phase();
    s.SetStages(4);
    // Four voices stand a quarter turn apart. Taking the remainder by a full turn ignores where a
    // phase wraps: voice 3 may read as base - pi / 2 where base + 3 pi / 2 is expected, and the
    // difference still counts as 0.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(std::remainder(s.GetLFO(i).Phase() - base - i * M_PI / 2, 2 * M_PI), 0, 1e-9) << i;
    s.SetMix(0);
    EXPECT_EQ(s.StageMix(), 0);
    s.SetMix(1);
    EXPECT_EQ(s.StageMix(), 1);
    s.SetMix(7); // clamped
    EXPECT_EQ(s.Mix(), 1);
}

// Stages taken away and given back (and the spare ones a reserve makes)
// run as the stages of a chorus that never had others.
TEST(DspChorus, StagesGivenBackRunAsNewOnes) {
    TDspChorus32 a, b;
    a.Reserve(1, 10);
    std::vector<float> x(256), ya, yb;
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(std::sin(0.05 * double(i)));
    ya = yb = x;
    a.SetStages(5);
    // Stage 4 is changed while it exists, then removed and given back. If the amplitude of 3
    // survived, its delay would sweep differently from that of b and the exact comparison at the
    // end would fail.
    a.GetLFO(4).SetAmplitude(3);
    a.SetStages(2);
    a.SetStages(6);
    b.SetStages(6);
    a.ProcessBlock32(ya.data(), int32_t(ya.size()));
    b.ProcessBlock32(yb.data(), int32_t(yb.size()));
    EXPECT_EQ(ya, yb);
}

// The reads of several voices at once give what one read at a time gives,
// bit for bit, and so does a block against the same samples one by one.
TEST(DspChorus, BlocksAndPairedReadsMatchSampleBySampleBitForBit) {
    TSweptRing<float> ring;
    int32_t pos = 0;
    ring.Resize(1000, pos);
    // A sine with a growing amplitude makes neighbouring samples differ, so a read from a wrong
    // slot changes the result.
    for (size_t i = 0; i < ring.Samples.size(); ++i)
        ring.Samples[i] = float(std::sin(0.37 * double(i)) * (1 + 0.001 * double(i)));
    const std::vector<double> sweeps = {-1, 1, 0, -0.0, 0.5, -0.999999, 0.3333333333, 1.5, -7, 1e-300, 0.001};
    // The positions take in both ends of the ring, where the points of an interpolated read meet
    // the mirrored samples. The sweeps include both zeros, a value too small to matter and some
    // outside -1 to 1, and every pair is tried so that neither read can disturb the other.
    for (int32_t at : {4, 5, 500, 1003, 1007})
        for (double a : sweeps)
            for (double b : sweeps) {
                float two[2];
                ring.ReadTwo(at, a, b, two);
                ASSERT_EQ(two[0], ring.Read(at, a)) << at << " " << a;
                ASSERT_EQ(two[1], ring.Read(at, b)) << at << " " << b;
            }

    struct TCase {
        uint8_t Stages;
        double Depth, Speed;
    };
    // Odd and even voice counts are mixed because an odd count leaves one voice over when voices
    // are read in pairs. Small depths give short rings, which wrap many times within 3000 samples.
    const TCase cases[] = {{1, 0.5, 2}, {2, 0.5, 2}, {3, 0.02, 9},  {4, 0.5, 2},  {4, 0.01, 30},
                           {5, 0.3, 4}, {8, 0.5, 2}, {9, 0.05, 11}, {16, 0.2, 3}, {19, 0.1, 5}};
    for (const TCase& c : cases) {
        TDspChorus32 block, sample;
        TDspChorus single;
        single.SetBufferPrecision(TPrecisionFloat::pcSingle);
        for (TCustomDspChorus* ch : std::initializer_list<TCustomDspChorus*>{&block, &sample, &single}) {
            // Drift draws the LFO speeds at random, so the three choruses can agree bit for bit
            // only from the same seed, set before the calls that add voices and drift.
            ch->SetRandomSeed(11);
            ch->SetStages(c.Stages);
            ch->SetDepth(c.Depth);
            ch->SetSpeed(c.Speed);
            ch->SetDrift(0.5);
            ch->SetMix(0.7);
        }
        std::vector<float> x(3000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = float(std::sin(0.05 * double(i)) + 0.3 * std::sin(0.9 * double(i)));
        std::vector<float> yb = x, ys = x, y1 = x;
        size_t at = 0;
        // The lengths add up to 3000 and run from a single sample to blocks far longer than the
        // small rings, so wraps fall inside blocks as well as between them.
        for (int32_t n : {1, 63, 64, 200, 7, 1000, 1665}) {
            block.ProcessBlock32(yb.data() + at, n);
            single.ProcessBlock32(y1.data() + at, n);
            at += size_t(n);
        }
        ASSERT_EQ(at, x.size());
        for (float& v : ys)
            v = sample.ProcessSample32(v);
        for (size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(yb[i], ys[i]) << int(c.Stages) << " stages, depth " << c.Depth << ", at " << i;
            ASSERT_EQ(y1[i], ys[i]) << int(c.Stages) << " stages, depth " << c.Depth << ", at " << i;
        }
        // Equal audio alone could hide LFOs that have begun to part, so their final positions are
        // compared exactly too.
        for (int k = 0; k < c.Stages; ++k) {
            EXPECT_EQ(block.GetLFO(k).Position().Re, sample.GetLFO(k).Position().Re);
            EXPECT_EQ(block.GetLFO(k).Position().Im, sample.GetLFO(k).Position().Im);
        }
    }
}

TEST(DspChorus, SeededDriftRepeatsAndDetunes) {
    auto run = [](uint64_t Seed) {
        TDspChorus32 c;
        c.SetRandomSeed(Seed);
        c.SetStages(3);
        c.SetDrift(0.5);
        std::vector<float> f;
        for (int i = 0; i < 3; ++i)
            f.push_back(c.GetLFO(i).Frequency());
        return f;
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
    // The speed is 2 by default, and a drift of 0.5 can take away up to half of it, so each voice
    // lies above 1 and at most at 2.
    for (float f : run(7))
        EXPECT_TRUE(f > 1 && f <= 2) << f;
}

// After each hostile value the object still gives finite audio.
TEST(DspModulation, HostileSettersLeaveFiniteAudio) {
    const std::vector<double> hostile = {0, -1, 1e-300, 1e300, -1e300, Inf, -Inf, NaN, 1e6};
    auto finite = [](auto&& Process) {
        // 3000 calls are more than the 2764 samples of the default ring, so a bad value stored
        // early is also read back before the check ends.
        for (int n = 0; n < 3000; ++n)
            if (!std::isfinite(Process(std::sin(0.1 * n)))) return false;
        return true;
    };
    for (double h : hostile) {
        TDspChorus32 c;
        c.SetSpeed(h), c.SetDrift(h), c.SetDepth(h), c.SetMix(h),
            c.SetStages(uint8_t(h > 0 && h < 256 ? h : 0));
        // A refusal by exception and an accepted value are both fine here: ErrorOf absorbs the
        // exception and its text is not looked at. What counts is the finite output afterwards.
        if (h != 0) ErrorOf([&] { c.SetSampleRate(h); });
        EXPECT_TRUE(finite([&](double x) { return c.ProcessSample32(float(x)); })) << "chorus " << h;
        TDspVibrato32 v;
        v.SetSpeed(h), v.SetDepth(h);
        if (h != 0) ErrorOf([&] { v.SetSampleRate(h); });
        EXPECT_TRUE(finite([&](double x) { return v.ProcessSample32(float(x)); })) << "vibrato " << h;
        TSimpleOscillator64 o;
        o.SetFrequency(float(h)), o.SetAmplitude(h);
        if (h != 0) ErrorOf([&] { o.SetSampleRate(h); });
        EXPECT_TRUE(finite([&](double) {
            o.CalculateNextSample();
            return o.Sine() + o.Cosine();
        })) << "oscillator "
            << h;
        TLFOSineLike l;
        l.SetSpeed(float(h)), l.SetMin(float(h)), l.SetMax(float(-h));
        EXPECT_TRUE(finite([&](double) { return l.Value(); })) << "lfo " << h;
        TDelayLineFractional32 f(4);
        ErrorOf([&] { f.SetFractionalBufferSize(h); });
        EXPECT_TRUE(finite([&](double x) { return f.ProcessSample32(float(x)); })) << "fractional " << h;
    }
}

// Impulse and sine responses against the model in make_modulation_reference.py.
TEST(DspModulation, ResponsesMatchTheModel) {
    const auto records = tarvo::dsp::test::ReadReference("modulation.txt");
    ASSERT_EQ(records.size(), 8u);
    // The head of a record holds the effect, the input, the speed and the depth; a chorus adds the
    // mix and the number of stages. The impulse sits at sample 8 to leave the same lead-in as the
    // other swept-ring tests.
    for (const auto& r : records) {
        const auto& want = r["out"];
        const size_t n = want.size();
        std::vector<double> x(n);
        for (size_t i = 0; i < n; ++i)
            x[i] = r.Head[1] == "impulse" ? (i == 8) : std::sin(2 * M_PI * 440 / 44100 * double(i));
        const double speed = std::stod(r.Head[2]), depth = std::stod(r.Head[3]);
        std::vector<std::vector<double>> got;
        if (r.Head[0] == "vibrato") {
            TDspVibrato32 v32;
            TDspVibrato64 v64;
            v32.SetSpeed(speed), v32.SetDepth(depth), v64.SetSpeed(speed), v64.SetDepth(depth);
            got.resize(2);
            for (size_t i = 0; i < n; ++i) {
                got[0].push_back(v32.ProcessSample32(float(x[i])));
                got[1].push_back(v64.ProcessSample64(x[i]));
            }
        } else {
            TDspChorus32 c;
            c.SetStages(uint8_t(std::stoi(r.Head[5])));
            c.SetSpeed(speed), c.SetDepth(depth), c.SetMix(std::stod(r.Head[4]));
            got.resize(1);
            for (size_t i = 0; i < n; ++i)
                got[0].push_back(c.ProcessSample32(float(x[i])));
        }
        for (const auto& g : got)
            for (size_t i = 0; i < n; ++i)
                ASSERT_NEAR(g[i], want[i], 1e-5) << r.Describe() << "at " << i;
    }
}

// The chorus of selectable precision: Single gives what the 32-bit chorus
// gives; Double follows the model closely in both of its sums; Half follows it
// within what ten mantissa bits hold, and keeps silence silent.
TEST(DspChorus, RingPrecisionAgainstTheModel) {
    TDspChorus c;
    EXPECT_EQ(c.BufferPrecision(), TPrecisionFloat::pcHalf);
    // 3000 samples pass the whole ring of 2764, so the output checked next comes from stored
    // half-float zeros and not from a ring still in its first pass.
    for (int n = 0; n < 3000; ++n)
        c.ProcessSample32(0);
    EXPECT_EQ(c.ProcessSample32(0), 0) << "a half ring of silence reads silence";
    // Ones now fill the half ring, and the loop after the switch fills the double ring. A switch
    // that kept old contents would let these ones sound in the two checks for 0 below.
    for (int n = 0; n < 3000; ++n)
        c.ProcessSample32(1);
    c.SetBufferPrecision(TPrecisionFloat::pcDouble);
    for (int n = 0; n < 3000; ++n)
        c.ProcessSample64(1);
    c.SetBufferPrecision(TPrecisionFloat::pcSingle); // the old rings are cleared
    EXPECT_EQ(c.ProcessSample32(0), 0);
    c.SetBufferPrecision(TPrecisionFloat::pcHalf);
    EXPECT_EQ(c.ProcessSample32(0), 0);

    for (const auto& r : tarvo::dsp::test::ReadReference("modulation.txt")) {
        if (r.Head[0] != "chorus") continue;
        const auto& want = r["out"];
        auto make = [&](auto& Chorus) {
            Chorus.SetStages(uint8_t(std::stoi(r.Head[5])));
            Chorus.SetSpeed(std::stod(r.Head[2])), Chorus.SetDepth(std::stod(r.Head[3]));
            Chorus.SetMix(std::stod(r.Head[4]));
        };
        TDspChorus32 ref;
        TDspChorus single, dbl32, dbl64, half32, half64;
        // The settings are made at the default half precision and the precision is changed
        // afterwards, so the change must keep stages, speed, depth and mix.
        make(ref), make(single), make(dbl32), make(dbl64), make(half32), make(half64);
        single.SetBufferPrecision(TPrecisionFloat::pcSingle);
        dbl32.SetBufferPrecision(TPrecisionFloat::pcDouble);
        dbl64.SetBufferPrecision(TPrecisionFloat::pcDouble);
        EXPECT_EQ(dbl64.BufferPrecision(), TPrecisionFloat::pcDouble);
        for (size_t i = 0; i < want.size(); ++i) {
            const double x = r.Head[1] == "impulse" ? (i == 8) : std::sin(2 * M_PI * 440 / 44100 * double(i));
            const float y = ref.ProcessSample32(float(x));
            // Single precision must equal the 32-bit chorus exactly. The double ring is held to
            // 1e-5 when its input and output are floats and to 1e-9 when they are doubles, since
            // the float path rounds at both ends.
            ASSERT_EQ(single.ProcessSample32(float(x)), y) << r.Describe() << "at " << i;
            ASSERT_NEAR(dbl32.ProcessSample32(float(x)), want[i], 1e-5) << r.Describe() << "at " << i;
            ASSERT_NEAR(dbl64.ProcessSample64(x), want[i], 1e-9) << r.Describe() << "at " << i;
            // Halves keep 11 significant bits, truncated: each stored value within 2^-11 of itself.
            ASSERT_NEAR(half32.ProcessSample32(float(x)), want[i], 1e-3) << r.Describe() << "at " << i;
            ASSERT_NEAR(half64.ProcessSample64(x), want[i], 1e-3) << r.Describe() << "at " << i;
        }
    }
}

TEST(DspFeedbackDelayNetwork, NewNetworkRecirculatesLineZero) {
    TFeedbackZDelayNetwork32 n;
    EXPECT_EQ(n.ProcessSample32(1), 0);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(n.ProcessSample32(0), 1) << i;
    EXPECT_EQ(n.GetDelaySamples(3), 1);
    EXPECT_EQ(n.GetFeedbackMatrix(2, 2), 1);
    EXPECT_EQ(n.GetInputVector(1), 0);
    // Getters answer 0 for an index out of range, whereas the setters below throw. When both
    // matrix indices are bad, the input index is the one reported.
    for (int bad : {-1, 4})
        EXPECT_EQ(n.GetOutputVector(bad), 0);
    EXPECT_EQ(ErrorOf([&] { n.SetFeedbackMatrix(4, 0, 1); }), "Input Index out of bounds (4)");
    EXPECT_EQ(ErrorOf([&] { n.SetFeedbackMatrix(0, 4, 1); }), "Output Index out of bounds (4)");
    EXPECT_EQ(ErrorOf([&] { n.SetFeedbackMatrix(-1, 9, 1); }), "Input Index out of bounds (-1)");
    EXPECT_EQ(ErrorOf([&] { n.SetDelaySamples(4, 3); }), "Index out of bounds (4)");
    EXPECT_EQ(ErrorOf([&] { n.SetInputVector(-2, 3); }), "Index out of bounds (-2)");
    n.SetDelaySamples(0, 0); // raised to 1
    EXPECT_EQ(n.GetDelaySamples(0), 1);
}

TEST(DspFeedbackDelayNetwork, MatrixMixesLinesAndTheEventCanCutTheLoop) {
    // Line 0 (3 samples) feeds line 1 (5 samples) at 0.5, nothing else
    // recirculates; the output reads line 1.
    TFeedbackZDelayNetwork32 n;
    n.SetDelaySamples(0, 3);
    n.SetDelaySamples(1, 5);
    n.SetFeedbackMatrix(0, 0, 0);
    n.SetFeedbackMatrix(0, 1, 0.5);
    n.SetOutputVector(0, 0);
    n.SetOutputVector(1, 1);
    std::vector<float> out;
    for (int i = 0; i < 12; ++i)
        out.push_back(n.ProcessSample32(i == 0));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(out[i], i == 8 ? 0.5f : 0.f) << i;

    // Four plain delays once the event zeroes the feedback.
    TFeedbackZDelayNetwork32 plain;
    plain.SetDelaySamples(0, 4);
    // The callback may change the four feedback values before they go back into the lines. With
    // all of them at 0 the impulse is heard once, 4 samples late, and never returns.
    plain.SetOnProcessFeedbackPath([](TDAV4SingleArray& f) { f[0] = f[1] = f[2] = f[3] = 0; });
    EXPECT_EQ(ImpulseDelay([&](float x) { return plain.ProcessSample32(x); }, 20), 4);
    EXPECT_EQ(plain.ProcessSample32(0), 0);

    // Stereo: the right input and output use the vectors rotated by one.
    TFeedbackZDelayNetwork32 st;
    st.SetInputVector(1, 0.25);
    st.SetOutputVector(1, 2);
    st.SetFeedbackMatrix(0, 0, 0);
    float l, r;
    st.ProcessStereo(0, 1, l, r); // line 0 takes IV[1] x right, line 3 IV[0] x right
    st.ProcessStereo(0, 0, l, r);
    EXPECT_EQ(l, 0.25f);
    EXPECT_EQ(r, 1.5f); // d[0] x OV[1] + d[3] x OV[0]

    // Shrinking below the position restarts the line; growing appends zeros.
    TFeedbackZDelayNetwork32 g;
    g.SetDelaySamples(0, 6);
    for (int i = 0; i < 4; ++i)
        g.ProcessSample32(1);
    g.SetDelaySamples(0, 3);
    EXPECT_EQ(g.DelayPos(0), 0);
}

TEST(DspFeedbackDelayNetwork, DelayTimesRoundAtTheRate) {
    TFeedbackDelayNetwork32 n;
    n.SetSamplerate(44100);
    n.SetDelayTimes(2, 0.25f);
    // An odd whole number of samples gains one: 11025.5 rounds to the even 11026 and the fraction
    // is 1. An even one stays, for example 0.5 seconds gives 22050.5, which rounds to 22050 with
    // fraction 0.
    EXPECT_EQ(n.GetDelaySamples(2), 11026); // round(11025 + 0.5), ties to even
    EXPECT_EQ(n.DelayFraction(2), 1);
    n.SetDelayTimes(2, 0.01f); // 440.99999 samples
    EXPECT_EQ(n.GetDelaySamples(2), 441);
    // DelayFraction is the chosen length minus the exact one, here just above 0.
    EXPECT_NEAR(n.DelayFraction(2), 441 - 0.01f * 44100.0, 1e-9);
    // A new rate does not recompute the lengths; a delay follows it once its time is set again.
    n.SetSamplerate(48000); // lengths stay
    EXPECT_EQ(n.GetDelaySamples(2), 441);
    // A time too large for a length is ignored without an exception and the old time stays, while
    // a negative time gives the minimum of one sample.
    n.SetDelayTimes(2, 1e30f); // refused
    EXPECT_EQ(n.GetDelayTimes(2), 0.01f);
    n.SetDelayTimes(2, -1);
    EXPECT_EQ(n.GetDelaySamples(2), 1);
    EXPECT_EQ(n.GetDelayTimes(9), 0);
}
