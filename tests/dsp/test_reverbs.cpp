// The FDN reverb, the plate reverb and its diffusors: their fixed numbers,
// guarded setters, responses against the model in make_reverb_reference.py
// and finite audio after hostile values.
#include "DspTestSupport.h"
#include "audio/dsp/uDspFDNReverb.h"
#include "audio/dsp/uDspPlateReverb.h"
#include "reference_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

using namespace tarvo::dsp;
using tarvo::dsp::testing::ErrorOf;

namespace {

// Checks the reverbs and diffusors at three levels: derived numbers such as line lengths and
// gains, exact samples worked out by hand, and whole responses compared with reference records or
// with a second object. Helpers set common parameters and collect impulse responses one sample at
// a time. Many checks demand exact equality, so even a change in the order of floating-point
// operations can fail them. The block tests feed one object in blocks and its twin in single
// samples, which requires both to start with equal settings and state.
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Reads the four line lengths, in samples, from the network inside the reverb.
std::vector<int32_t> Lengths(const TDspFDNReverb32& R) {
    std::vector<int32_t> v;
    for (int i = 0; i < 4; ++i)
        v.push_back(R.FeedbackDelayNetwork().GetDelaySamples(i));
    return v;
}

// Feeds a 1 followed by zeros and returns the output. It does not reset the processor, so whatever
// is still stored in it appears in the result too.
template <typename P> std::vector<float> Impulse(P& Processor, int Length) {
    std::vector<float> out;
    for (int n = 0; n < Length; ++n)
        out.push_back(Processor.ProcessSample32(n == 0 ? 1.0f : 0.0f));
    return out;
}

// The module's settings: base delay, half life, damping, dry and wet.
void ModuleSettings(TDspFDNReverb32& R) {
    // A new reverb is silent, so tests that want to hear it start here. The geometry and angles
    // are left as they are.
    R.SetBaseDelay(0.05);
    R.SetHalfLife(1);
    R.SetDamping(0.25);
    R.SetDryMix(1);
    R.SetWetMix(1);
}

} // namespace

TEST(DspFDNReverb, LengthsDampingAndDecayAtTheirRates) {
    TDspFDNReverb32 r;
    // New: silent, lines of 1, no decay gain, vectors on line 0.
    EXPECT_EQ(Lengths(r), std::vector<int32_t>({1, 1, 1, 1}));
    EXPECT_EQ(r.HalflifeGain(), 0);
    EXPECT_EQ(r.FeedbackDelayNetwork().GetInputVector(0), 1);
    EXPECT_EQ(r.FeedbackDelayNetwork().GetOutputVector(1), 0);
    for (float v : Impulse(r, 10))
        EXPECT_EQ(v, 0);

    const double corners[] = {5150, 3862.5, 2575, 1287.5};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(r.DampingFilter(i).Frequency(), corners[i], 1e-9) << i;

    // The base delay of 0.05 s is 2205 samples at 44100 Hz, and the geometry scales it for each
    // line: rgOctaves gives 1, 2, 4 and 8 times. Results are rounded, not cut: 2.52 * 2205 =
    // 5556.6 is listed as 5557.
    struct {
        TReverbGeometry Geometry;
        std::vector<int32_t> Lines;
    } cases[] = {{TReverbGeometry::rgRoom1, {2205, 3682, 5557, 6858}},
                 {TReverbGeometry::rgSphere, {2205, 2205, 2205, 2205}},
                 {TReverbGeometry::rgMinor, {2205, 2940, 1837, 4410}},
                 {TReverbGeometry::rgOctaves, {2205, 4410, 8820, 17640}}};
    for (const auto& c : cases) {
        TDspFDNReverb32 g;
        g.SetBaseDelay(0.05);
        g.SetGeometry(c.Geometry);
        EXPECT_EQ(Lengths(g), c.Lines) << int(c.Geometry);
    }
    r.SetGeometry(TReverbGeometry::rgRoom1);
    r.SetBaseDelay(0.05);
    // This factor halves a value when applied 2205 times, one base delay in samples. The
    // comparison is exact, after the same narrowing to float.
    EXPECT_EQ(r.HalflifeGain(), float(std::exp(-std::log(2.0) / 2205)));
    // A rate change re-derives lengths and decay in samples.
    r.SetSampleRate(48000);
    // The same ratios at the new rate: 2400 times 1, 1.67, 2.52 and 3.11.
    EXPECT_EQ(Lengths(r), std::vector<int32_t>({2400, 4008, 6048, 7464}));
    EXPECT_EQ(r.HalflifeGain(), float(std::exp(-std::log(2.0) / 2400)));
    // The rate has to reach the damping filters and vibratos as well as the network.
    EXPECT_EQ(r.DampingFilter(2).SampleRate(), 48000);
    EXPECT_EQ(r.Vibrato(3).SampleRate(), 48000);
    // A base delay of no whole sample keeps the lines; the decay follows.
    r.SetBaseDelay(1e-6);
    EXPECT_EQ(Lengths(r), std::vector<int32_t>({2400, 4008, 6048, 7464}));
    EXPECT_EQ(r.HalflifeGain(), float(std::exp(-std::log(2.0) / (48000 * 1e-6))));
    // Refused: negative, non-finite and too long.
    for (double bad : {-0.01, NaN, Inf, 1e6}) {
        r.SetBaseDelay(bad);
        EXPECT_EQ(r.BaseDelay(), 1e-6) << bad;
    }
    // The cast makes an enum value outside the known geometries; the setter must keep the old one.
    r.SetGeometry(TReverbGeometry(17));
    EXPECT_EQ(r.Geometry(), TReverbGeometry::rgRoom1);

    // The two rotations have indices 0 and 1, so 2 and -1 are the nearest wrong ones on either
    // side.
    EXPECT_EQ(ErrorOf([&] { r.SetFeedbackRotation(2, 1); }), "Index out of bounds (2)");
    EXPECT_EQ(ErrorOf([&] { r.FeedbackRotation(-1); }), "Index out of bounds (-1)");
    r.SetFeedbackRotation(1, 0.25);
    EXPECT_EQ(r.FeedbackRotation(1), 0.25);
}

TEST(DspFDNReverb, FeedbackPathSaturatesDecaysAndDamps) {
    // One line heard: the first pass is the input itself, the next ones the
    // feedback path applied once per pass.
    TDspFDNReverb32 r;
    ModuleSettings(r);
    // With the dry signal off, the output holds just what has passed through the delay line.
    r.SetDryMix(0);
    r.SetBaseDelay(0.001); // 44 samples
    const auto out = Impulse(r, 200);
    // 0.001 s is 44.1 samples, so 44. The first echo has not yet gone through the feedback path
    // and must be exactly 1.
    EXPECT_EQ(out[44], 1);
    // Saturation of 1, decay gain, then the damping filter's first output.
    const double c[] = {0.9199635834677016, -1.4606006922712824, 2.1318413910407057, 0.5495375817049513,
                        1.0397137987815832};
    // For an input of 1 all powers are 1, so the polynomial is the plain sum of its coefficients,
    // about 3.180. The saturation is then 3.180 / 4.180, about 0.761. The brackets fix the order
    // of additions, which the exact comparison below relies on.
    const double p = (((c[0] + c[1]) + c[2]) + c[3]) + c[4];
    const float sat = float(p / (p + 1));
    const float decayed = sat * r.HalflifeGain();
    // The second echo, at 2 * 44, is the saturated and decayed value times the filter's first
    // coefficient, because the filter's state was still zero.
    EXPECT_EQ(out[88], float(r.DampingFilter(0).Coefficients()[0] * decayed));
    EXPECT_LT(std::fabs(out[132]), out[88]);

    // NonLinearGain 0 cuts the loop after the first pass.
    TDspFDNReverb32 cut;
    ModuleSettings(cut);
    cut.SetDryMix(0);
    cut.SetBaseDelay(0.001);
    // With no gain in the feedback path nothing returns to the line, so the echo at 44 is the sole
    // sample that is not zero.
    cut.SetNonLinearGain(0);
    const auto once = Impulse(cut, 300);
    for (int n = 0; n < 300; ++n)
        EXPECT_EQ(once[n], n == 44 ? 1.0f : 0.0f) << n;

    // With the angles never set only line 0 is fed and heard: the geometry
    // changes nothing. Set angles feed and read all four.
    auto tail = [](TReverbGeometry G, bool Angles) {
        // Renders 1000 samples for a geometry, with or without angles. A new reverb for each call
        // keeps one tail out of the next.
        TDspFDNReverb32 t;
        ModuleSettings(t);
        t.SetBaseDelay(0.002);
        t.SetGeometry(G);
        if (Angles) t.SetInputAngle(30), t.SetOutputAngle(30);
        return Impulse(t, 1000);
    };
    EXPECT_EQ(tail(TReverbGeometry::rgRoom1, false), tail(TReverbGeometry::rgDense2, false));
    EXPECT_NE(tail(TReverbGeometry::rgRoom1, true), tail(TReverbGeometry::rgDense2, true));
    TDspFDNReverb32 a;
    a.SetInputAngle(30);
    EXPECT_NEAR(a.FeedbackDelayNetwork().GetInputVector(1), 0.5, 1e-7);
    EXPECT_NEAR(a.FeedbackDelayNetwork().GetInputVector(2), -std::sqrt(0.75), 1e-7);
    // 390 - 360 = 30, so the vector must be the same as before.
    a.SetInputAngle(390); // whole turns come off first
    EXPECT_NEAR(a.FeedbackDelayNetwork().GetInputVector(1), 0.5, 1e-7);
}

TEST(DspFDNReverb, DampingFilterIsAUnityGainOnePole) {
    TDampingFilter f;
    f.SetFrequency(2000);
    // Gain 1 at 0 Hz and 0 at 22050 Hz, half the default rate.
    EXPECT_NEAR(f.MagnitudeSquared(0), 1, 1e-12);
    EXPECT_NEAR(f.MagnitudeSquared(22050), 0, 1e-12);
    EXPECT_NEAR(f.MagnitudeLog10(0), 0, 1e-9);
    // The sum of an impulse response is the gain at 0 Hz, so the processing itself is checked
    // against the formula above. 2000 samples are ample for this filter's tail to die out.
    double dc = 0;
    for (int n = 0; n < 2000; ++n)
        dc += f.ProcessSample64(n == 0 ? 1.0 : 0.0);
    EXPECT_NEAR(dc, 1, 1e-9);
    EXPECT_EQ(f.Order(), 1u);
    EXPECT_EQ(f.Real(100), 0);
    EXPECT_EQ(ErrorOf([&] { f.PushStates(); }), "Not supported");
    EXPECT_EQ(ErrorOf([&] { f.PopStates(); }), "Not supported");
    TDampingFilter g;
    // Assign takes over the running state as well as the coefficients, so a copy continues where
    // the source stands.
    g.Assign(f);
    EXPECT_EQ(g.State(), f.State());
    EXPECT_EQ(g.Coefficients()[1], f.Coefficients()[1]);
    f.Reset();
    EXPECT_EQ(f.State(), 0);
}

TEST(DspFDNReverb, AssignCopiesParametersAndState) {
    TDspFDNReverb32 a, b;
    ModuleSettings(a);
    a.SetGeometry(TReverbGeometry::rgHallway);
    a.SetInputAngle(10);
    // Puts signal into the source's lines before the copy, so an Assign that copied the parameters
    // alone would be found out below.
    for (int n = 0; n < 500; ++n)
        a.ProcessSample32(std::sin(0.01f * n));
    b.Assign(a);
    EXPECT_EQ(Lengths(b), Lengths(a));
    EXPECT_EQ(b.Geometry(), TReverbGeometry::rgHallway);
    // Runs longer than the base delay of 2205 samples, so what was stored before the copy, and the
    // new impulse, come back out and enter the feedback paths.
    for (int n = 0; n < 3000; ++n) {
        const float x = n == 0;
        // Each runs its own feedback path, not the source's.
        ASSERT_EQ(a.ProcessSample32(x), b.ProcessSample32(x)) << n;
    }
}

TEST(DspDiffusors, AllpassSectionsAndTheirBuffers) {
    TDiffusor d(4, 0.5);
    // With gain 0.5 and length 4 the response is 0.5, then 1 - 0.25 = 0.75 at sample 4, then -0.5
    // * 0.75 = -0.375 at sample 8, and zero between them.
    const auto out = Impulse(d, 12);
    for (int n = 0; n < 12; ++n)
        EXPECT_EQ(out[n], n == 0 ? 0.5f : n == 4 ? 0.75f : n == 8 ? -0.375f : 0.0f) << n;
    // A gain of 0 turns the section into a pure delay, so the position of the impulse shows the
    // length directly: 10 after the resize, not 3.
    TDiffusor plain(3, 0);
    plain.SetBufferSize(10);
    EXPECT_EQ(plain.BufferSize(), 10);
    const auto delayed = Impulse(plain, 12);
    for (int n = 0; n < 12; ++n)
        EXPECT_EQ(delayed[n], n == 10 ? 1.0f : 0.0f) << n;
    plain.ProcessSample32(0.25f);
    // Index 1 is the newest stored sample and index 2 the one before it.
    EXPECT_EQ(plain.GetSample(1), 0.25f);
    EXPECT_EQ(plain.GetSample(2), 0.0f);
    plain.Mute();
    EXPECT_EQ(plain.GetSample(1), 0);

    EXPECT_EQ(ErrorOf([] { TDiffusor(-1, 0.5); }), "Buffersize must be larger or equal than zero!");
    EXPECT_EQ(ErrorOf([&] { plain.SetBufferSize(-3); }), "Buffersize must be larger or equal than zero!");
    // A refused size leaves the buffer as it was.
    EXPECT_EQ(plain.BufferSize(), 10);
    EXPECT_EQ(ErrorOf([&] { plain.GetSample(11); }), "Index out of bounds (11)");
    EXPECT_EQ(ErrorOf([&] { plain.GetSample(-1); }), "Index out of bounds (-1)");
    plain.SetAmount(3); // an unstable gain is kept at 1
    EXPECT_EQ(plain.Amount(), 1);

    TModulatedDiffusor m(512, 0.5, 16);
    // The nominal size plus the excursion plus 1: 512 + 16 + 1 = 529. The extra room lets the read
    // position sweep without leaving the buffer.
    EXPECT_EQ(m.InternalBufferSize(), 529);
    EXPECT_EQ(m.LFO().SampleRate(), 29761);
    EXPECT_FLOAT_EQ(m.LFO().Frequency(), 0.1f);
    // The amplitude is 0.5 - 1 / excursion: 0.5 - 1 / 16 = 0.4375.
    EXPECT_DOUBLE_EQ(m.LFO().Amplitude(), 0.4375);
    // The frequency grows by powers of ten: 0.5 gives 1 Hz and 1 gives 10 Hz. Zero is a special
    // case, checked below, which stops the sweep instead of giving 0.1 Hz.
    m.SetModulation(0.5);
    EXPECT_FLOAT_EQ(m.LFO().Frequency(), 1);
    m.SetModulation(1);
    EXPECT_FLOAT_EQ(m.LFO().Frequency(), 10);
    for (int n = 0; n < 100; ++n)
        m.ProcessSample32(0);
    m.SetModulation(0); // stops the LFO where it stands
    EXPECT_EQ(m.LFO().Frequency(), 0);
    const double s = m.LFO().Sine();
    for (int n = 0; n < 100; ++n)
        m.ProcessSample32(0);
    // Exact equality shows that the oscillator is really held, not just running very slowly.
    EXPECT_EQ(m.LFO().Sine(), s);
    m.SetExcursion(0); // raised to 1: the amplitude divides by it
    EXPECT_EQ(m.Excursion(), 1);
    // With an excursion of 1 the same formula gives 0.5 - 1 = -0.5, and the buffer shrinks to 512
    // + 1 + 1 = 514.
    EXPECT_DOUBLE_EQ(m.LFO().Amplitude(), -0.5);
    EXPECT_EQ(m.InternalBufferSize(), 514);
    EXPECT_EQ(ErrorOf([&] { m.SetBufferSize(-1); }), "Buffersize must be larger or equal than zero!");
    EXPECT_EQ(ErrorOf([&] { m.GetSample(514); }), "Index out of bounds (514)");
}

TEST(DspPlateReverb, RatesPartsAndGuardedSetters) {
    TPlateReverb p;
    // The tanks run at 29761 Hz whatever the outer rate; the factor is the number of tank steps
    // for one outer sample. The resampling filter's corner, 13392.45 Hz, is 0.45 times the tank
    // rate.
    EXPECT_FLOAT_EQ(p.ResampleFactor(), float(29761 / 44100.0));
    EXPECT_DOUBLE_EQ(p.ResampleFilter().Frequency(), 13392.45);
    // Order() cannot be called on a const filter, so the cast takes the const off for this read.
    EXPECT_EQ(const_cast<TButterworthLowPassFilter&>(p.ResampleFilter()).Order(), 2u);
    // The pre-delay in samples plus 32: 441 + 32 = 473 here, and 480 + 32 = 512 at 48000 Hz. The
    // internal buffer has 3 samples more.
    EXPECT_EQ(p.PreDelayBufferSize(), 473);
    EXPECT_EQ(p.InternalPreDelayBufferSize(), 476);
    p.SetSampleRate(48000);
    EXPECT_FLOAT_EQ(p.ResampleFactor(), float(29761 / 48000.0));
    EXPECT_EQ(p.ResampleFilter().SampleRate(), 48000);
    EXPECT_EQ(p.PreDelayBufferSize(), 512);
    // The tanks' filters keep their 44100 Hz.
    EXPECT_EQ(p.Lowpass(0).SampleRate(), 44100);
    EXPECT_EQ(p.Highpass(1).SampleRate(), 44100);
    EXPECT_DOUBLE_EQ(p.Highpass(1).Frequency(), 13.4);
    // Back to 44100 Hz, as the pre-delay sizes checked further down are worked out for that rate.
    p.SetSampleRate(44100);

    // The parts follow the initial parameters.
    EXPECT_FLOAT_EQ(p.ModulatedDiffusor(0).Amount(), 0.5);
    EXPECT_EQ(p.Diffusor(4).Amount(), 0);
    const int sizes[] = {142, 107, 379, 277, 1800, 2656};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(p.Diffusor(i).BufferSize(), sizes[i]);
    EXPECT_EQ(p.Delay(0).BufferSize(), 4453);
    EXPECT_EQ(p.Delay(3).BufferSize(), 3163);
    EXPECT_EQ(p.ModulatedDiffusor(1).BufferSize(), 908);
    EXPECT_EQ(p.ModulatedDiffusor(1).Excursion(), 16);

    // The amount is decay + 0.15, kept within 0.25 and 0.5: 0.4 gives 0.55 and is cut to 0.5, 0.05
    // gives 0.2 and is raised to 0.25, and 0.2 gives 0.35 untouched.
    for (auto [decay, amount] : {std::pair{0.4f, 0.5f}, {0.05f, 0.25f}, {0.2f, 0.35f}}) {
        p.SetDecay(decay);
        EXPECT_FLOAT_EQ(p.ModulatedDiffusor(0).Amount(), amount) << decay;
        EXPECT_FLOAT_EQ(p.ModulatedDiffusor(1).Amount(), amount) << decay;
    }
    p.SetInputDiffusion(0.75);
    // The setting reaches the first two input diffusors unchanged; the other two get a smaller
    // amount derived from it.
    const float in[] = {0.75, 0.75, 0.625, 0.625};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(p.Diffusor(i).Amount(), in[i]) << i;
    p.SetDecayDiffusion(0.6f);
    EXPECT_FLOAT_EQ(p.Diffusor(5).Amount(), 0.6f);
    p.SetDampingFrequency(6000);
    EXPECT_DOUBLE_EQ(p.Lowpass(1).Frequency(), 6000);
    p.SetPreDelay(0);
    // Even without pre-delay the 32 extra samples remain; 0.1 s then gives 4410 + 32 = 4442.
    EXPECT_EQ(p.PreDelayBufferSize(), 32);
    EXPECT_EQ(p.InternalPreDelayBufferSize(), 35);
    p.SetPreDelay(0.1f);
    EXPECT_EQ(p.PreDelayBufferSize(), 4442);

    // Pairs each setter with its getter and message through member pointers, so a new guarded
    // parameter needs one more row.
    struct {
        void (TPlateReverb::*Set)(float);
        float (TPlateReverb::*Get)() const;
        const char* Message;
    } guarded[] = {
        {&TPlateReverb::SetDecay, &TPlateReverb::Decay, "Decay parameter must be equal or larger than zero!"},
        {&TPlateReverb::SetDecayDiffusion, &TPlateReverb::DecayDiffusion,
         "Decay diffusion parameter must be equal or larger than zero!"},
        {&TPlateReverb::SetInputDiffusion, &TPlateReverb::InputDiffusion,
         "Input diffusion parameter must be equal or larger than zero!"},
        {&TPlateReverb::SetDampingFrequency, &TPlateReverb::DampingFrequency,
         "Damping parameter must be equal or larger than zero!"},
        {&TPlateReverb::SetPreDelay, &TPlateReverb::PreDelay, "Pre delay must be larger or equal zero!"},
    };
    for (const auto& g : guarded) {
        // Remembers the value so that the check after the refusal shows the setter tests its
        // argument before it stores it.
        const float before = (p.*g.Get)();
        EXPECT_EQ(ErrorOf([&] { (p.*g.Set)(-0.5f); }), g.Message);
        EXPECT_EQ((p.*g.Get)(), before) << g.Message;
    }
}

// An impulse into the plate at every corner of the module's ranges ("decay"
// 0 to 0.4, both diffusions 0 to 1, "hi cut freq" 20 Hz to 20 kHz): the
// response stays bounded and its energy dies away, second by second.
TEST(DspPlateReverb, ImpulseResponseDecaysAtTheRangesEnds) {
    constexpr int Rate = 44100, Seconds = 30;
    for (float decay : {0.0f, 0.4f})
        for (float diffusion : {0.0f, 1.0f})
            for (float inDiffusion : {0.0f, 1.0f})
                for (float hiCut : {20.0f, 20000.0f}) {
                    TPlateReverb p;
                    // Modulation 0 stops the sweep, so the energy is that of a fixed network.
                    p.SetModulation(0), p.SetPreDelay(0);
                    p.SetDecay(decay), p.SetDecayDiffusion(diffusion);
                    p.SetInputDiffusion(inDiffusion), p.SetDampingFrequency(hiCut);
                    std::vector<float> block(Rate, 0.0f);
                    std::vector<double> energy;
                    double peak = 0;
                    for (int s = 0; s < Seconds; ++s) {
                        // The block is processed in place and still holds the last output; without
                        // clearing it, the response would be fed back in as new input. The impulse
                        // goes into the first second alone.
                        std::fill(block.begin(), block.end(), 0.0f);
                        if (s == 0) block[0] = 1;
                        p.ProcessBlock32(block.data(), Rate);
                        double e = 0;
                        for (float v : block) {
                            // Summed in double, because late in the tail the squares become very
                            // small.
                            e += double(v) * v;
                            peak = std::max(peak, double(std::fabs(v)));
                        }
                        energy.push_back(e);
                    }
                    const std::string at = "decay " + std::to_string(decay) + " diffusion " +
                                           std::to_string(diffusion) + " in " + std::to_string(inDiffusion) +
                                           " hi cut " + std::to_string(hiCut);
                    EXPECT_LT(peak, 2.0) << at;
                    // The plate must be heard at all; otherwise the decay checks below would
                    // compare silence with silence.
                    EXPECT_GT(energy[0], 1e-6) << at;
                    // 60 dB down within 10 s, and still falling.
                    EXPECT_LT(energy[10], 1e-6 * energy[0]) << at;
                    EXPECT_LE(energy[Seconds - 1], energy[10]) << at;
                }
}

TEST(DspPlateReverb, OutputIsTheMeanOfBothSidesAndThePreDelayWraps) {
    TPlateReverb p;
    p.SetDecay(0.6f), p.SetDecayDiffusion(0.5f), p.SetInputDiffusion(0.7f), p.SetDampingFrequency(9000);
    bool heard = false;
    for (int n = 0; n < 8000; ++n) {
        const float y = p.ProcessSample32(n == 0 ? 1.0f : 0.0f);
        // Repeats the sum in double and narrows it once, so the result must match to the last bit.
        ASSERT_EQ(y, float(0.5 * (double(p.OutputRight()) + p.OutputLeft()))) << n;
        // Needs one audible sample where the sides differ; with equal sides the mean would prove
        // nothing.
        heard = heard || (y != 0 && p.OutputLeft() != p.OutputRight());
    }
    EXPECT_TRUE(heard);
    // A buffer shrunk to exactly the write position restarts it at 0.
    TPlateReverb q;
    q.SetPreDelay(0.001f); // 44 + 32 samples
    // Moves the write position to 40, inside the first buffer of 76 samples.
    for (int n = 0; n < 40; ++n)
        q.ProcessSample32(1);
    ASSERT_EQ(q.PreDelayBufferPos(), 40);
    q.SetPreDelay(float(8 / 44100.0)); // 8 + 32
    // Position 40 in a buffer of 40 is one past the end, so the resize has to bring it back. The
    // following 5000 samples wrap round many times and check the bound after each.
    ASSERT_EQ(q.PreDelayBufferSize(), 40);
    for (int n = 0; n < 5000; ++n) {
        q.ProcessSample32(0.5f);
        ASSERT_LT(q.PreDelayBufferPos(), q.PreDelayBufferSize()) << n;
    }
}

// Impulse and sine responses against the model in make_reverb_reference.py.
TEST(DspReverbs, ResponsesMatchTheModel) {
    const auto records = tarvo::dsp::test::ReadReference("reverbs.txt");
    // A fixed count catches a reference file that is cut short, which would otherwise pass with
    // fewer comparisons.
    ASSERT_EQ(records.size(), 12u);
    auto number = [](const std::string& s) { return std::stod(s); };
    for (const auto& r : records) {
        const auto& want = r["out"];
        const std::string& kind = r.Head[0];
        // Head holds the kind, the signal and the rate, then parameters whose meaning depends on
        // the kind. The rate shapes the sine for each kind, but is handed to a processor in the
        // plate branch alone.
        const double fs = number(r.Head[2]);
        std::vector<float> x(want.size());
        // The impulse comes at sample 8, not at 0; the sine has 440 Hz and half amplitude.
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = r.Head[1] == "impulse" ? (i == 8) : float(0.5 * std::sin(2 * M_PI * 440 / fs * double(i)));
        std::vector<float> got;
        if (kind == "fdn") {
            // A geometry name missing from this map makes at() throw, so a new one in the
            // reference file needs an entry here.
            static const std::map<std::string, TReverbGeometry> geometries = {
                {"room1", TReverbGeometry::rgRoom1},
                {"minor", TReverbGeometry::rgMinor},
                {"fifth", TReverbGeometry::rgFifth}};
            TDspFDNReverb32 f;
            f.SetGeometry(geometries.at(r.Head[3]));
            f.SetBaseDelay(number(r.Head[4]));
            f.SetHalfLife(number(r.Head[5]));
            f.SetDamping(number(r.Head[6]));
            f.SetDryMix(number(r.Head[7]));
            f.SetWetMix(number(r.Head[8]));
            if (r.Head[9] != "none") {
                const size_t comma = r.Head[9].find(',');
                f.SetInputAngle(number(r.Head[9].substr(0, comma)));
                f.SetOutputAngle(number(r.Head[9].substr(comma + 1)));
            }
            f.SetModulationActive(r.Head[10] == "1");
            for (float v : x)
                got.push_back(f.ProcessSample32(v));
        } else if (kind == "diffusor") {
            TModulatedDiffusor d(std::stoi(r.Head[3]), float(number(r.Head[4])), std::stoi(r.Head[5]));
            d.SetModulation(float(number(r.Head[6])));
            // Processing is in place, so the input is copied first. These two kinds run as one
            // block, while the FDN reverb runs sample by sample.
            got = x;
            d.ProcessBlock32(got.data(), int32_t(got.size()));
        } else {
            TPlateReverb p;
            p.SetSampleRate(fs);
            p.SetDecay(float(number(r.Head[3])));
            p.SetDecayDiffusion(float(number(r.Head[4])));
            p.SetInputDiffusion(float(number(r.Head[5])));
            p.SetDampingFrequency(float(number(r.Head[6])));
            p.SetModulation(float(number(r.Head[7])));
            p.SetPreDelay(float(number(r.Head[8])));
            got = x;
            p.ProcessBlock32(got.data(), int32_t(got.size()));
        }
        double peak = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_NEAR(got[i], want[i], 1e-5) << r.Describe() << "at " << i;
            peak = std::max(peak, std::fabs(want[i]));
        }
        // Without some level in the reference, a silent result would lie within the tolerance of
        // 1e-5.
        EXPECT_GT(peak, 0.01) << r.Describe();
    }
}

// After each hostile value the object still gives finite audio.
TEST(DspReverbs, HostileSettersLeaveFiniteAudio) {
    // Zero, negative, tiny, huge, infinite and NaN values, with 3 and 1e6 as finite ones beyond
    // many parameter ranges.
    const std::vector<double> hostile = {0, -1, 1e-300, 1e300, -1e300, Inf, -Inf, NaN, 1e6, 3};
    // Feeds 6000 samples of a sine and stops at the first output that is not finite.
    auto finite = [](auto&& Process) {
        for (int n = 0; n < 6000; ++n)
            if (!std::isfinite(Process(float(0.9 * std::sin(0.05 * n))))) return false;
        return true;
    };
    // New objects for each value, so that the damage of one cannot be hidden or caused by another.
    for (double h : hostile) {
        TDspFDNReverb32 r;
        ModuleSettings(r);
        r.SetBaseDelay(0.002);
        // Converting a double outside the target's range is undefined in C++, so such values, and
        // NaN, become 200, itself no valid geometry.
        r.SetGeometry(TReverbGeometry(uint8_t(std::isfinite(h) && h >= 0 && h < 256 ? h : 200)));
        // These setters are called without ErrorOf, so they have to cope with each value without
        // throwing.
        r.SetBaseDelay(h), r.SetHalfLife(h), r.SetDamping(h), r.SetNonLinearGain(h);
        r.SetInputAngle(h), r.SetOutputAngle(h), r.SetModulationDepth(h);
        r.SetNonLinearActive(h > 1e5);
        r.SetModulationActive(h < 0);
        // A finite mix beyond the float range overflows the output by itself.
        if (!(std::fabs(h) > 1e30)) r.SetDryMix(h), r.SetWetMix(h);
        if (h != 0) ErrorOf([&] { r.SetSampleRate(h); });
        EXPECT_TRUE(finite([&](float x) { return r.ProcessSample32(x); })) << "fdn reverb " << h;

        TPlateReverb p;
        const float f = float(h);
        // The plate's setters may refuse a value with an exception; ErrorOf takes it, and the
        // object must go on working with what it had.
        for (auto set :
             {&TPlateReverb::SetDecay, &TPlateReverb::SetDecayDiffusion, &TPlateReverb::SetInputDiffusion,
              &TPlateReverb::SetDampingFrequency, &TPlateReverb::SetPreDelay, &TPlateReverb::SetModulation})
            ErrorOf([&] { (p.*set)(f); });
        if (h != 0) ErrorOf([&] { p.SetSampleRate(h); });
        EXPECT_TRUE(finite([&](float x) { return p.ProcessSample32(x); })) << "plate " << h;

        // The same care for integers: values from -1 to 1e6 are converted, and the rest, NaN
        // included, become INT32_MAX, the most extreme size to ask for.
        const int32_t n = std::isfinite(h) && std::fabs(h) < 1e7 ? int32_t(h) : INT32_MAX;
        TModulatedDiffusor m(64, 0.5, 16);
        m.SetAmount(f), m.SetModulation(f);
        ErrorOf([&] { m.SetExcursion(n); });
        ErrorOf([&] { m.SetBufferSize(n); });
        EXPECT_TRUE(finite([&](float x) { return m.ProcessSample32(x); })) << "modulated diffusor " << h;
        TDiffusor d(64, 0.5);
        d.SetAmount(f);
        ErrorOf([&] { d.SetBufferSize(n); });
        EXPECT_TRUE(finite([&](float x) { return d.ProcessSample32(x); })) << "diffusor " << h;
    }
}

// Blocks run the network a chunk at a time; they give what single samples
// give, for lines shorter and longer than a chunk, any block length and the
// vibratos on.
TEST(DspFDNReverb, BlocksGiveWhatSamplesGive) {
    for (double base : {0.0003, 0.004}) // 13 and 176 samples on line 0
        for (bool modulated : {false, true}) {
            TDspFDNReverb32 a, b;
            for (TDspFDNReverb32* r : {&a, &b}) {
                ModuleSettings(*r);
                r->SetBaseDelay(base);
                r->SetGeometry(TReverbGeometry::rgMinor);
                // Setting both angles feeds and reads all four lines, so an error in one of them
                // reaches the output.
                r->SetInputAngle(25), r->SetOutputAngle(50);
                r->SetModulationActive(modulated);
            }
            std::vector<float> x(5000);
            // A sine for 2000 samples, then silence, so the input and the free decay are both
            // compared.
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = float(std::sin(0.03 * double(i)) * (i < 2000));
            std::vector<float> blocks = x;
            // Lengths run 1, 38, 75, 112, 149, 186, 73 and so on. The position has to advance
            // before the length changes, which the order in the loop header ensures; min()
            // shortens the last block.
            for (size_t at = 0, len = 1; at < blocks.size(); at += len, len = len % 150 + 37)
                a.ProcessBlock32(blocks.data() + at, int32_t(std::min(len, blocks.size() - at)));
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_EQ(blocks[i], b.ProcessSample32(x[i])) << base << " " << modulated << " at " << i;
        }
}

// The inline sweep offset is what the library's clamp and rounding give,
// ties, NaN, the clamp and excursions whose offsets are whole floats
// included.
TEST(DspDiffusors, SweepOffsetRoundsAsTheLibrary) {
    // With an excursion of 16, the values written over 16 give offsets of 0.5, 1.5, -0.5 and -2.5.
    // These ties round to the even neighbour: 0, 2, 0 and -2.
    const double sines[] = {0,   -0.0, 0.5 / 16, 1.5 / 16, -0.5 / 16, -2.5 / 16, 0.3,    -0.49,
                            0.5, 0.7,  -0.51,    Inf,      -Inf,      NaN,       1e-300, 0.123456789};
    // 1 << 24 times 0.5 is 2^23, where a float has no fraction left. With INT32_MAX the clamp
    // keeps the offset near 2^30, so it still fits an int32_t.
    for (int32_t e : {1, 2, 16, 33, 1 << 24, INT32_MAX})
        for (double s : sines) {
            // fmax returns the other argument for NaN, so a NaN sine counts as -0.5. The product
            // is formed in double and narrowed once.
            const float want = static_cast<float>(std::fmin(std::fmax(s, -0.5), 0.5) * e);
            // A marker value that shows whether Sweep really writes its result.
            int32_t whole = 12345;
            const float m = TModulatedDiffusor::Sweep(s, e, whole);
            EXPECT_EQ(m, want) << s << " x " << e;
            EXPECT_EQ(whole, static_cast<int32_t>(std::nearbyint(want))) << s << " x " << e;
        }
}

// Blocks run the tank steps of many samples line by line; they give what
// single samples give, bit for bit, with calls of both kinds mixed, at rates
// above, at and below the tanks' own (down to 1,024 tank steps a sample),
// with the sweep on and off and with and without pre-delay.
TEST(DspPlateReverb, BlocksGiveWhatSamplesGive) {
    struct Case {
        double Rate;
        float Modulation, PreDelay;
    };
    const Case cases[] = {{44100, 0, 0.01f}, {48000, 0.6f, 0},      {PlateInternalRate, 0.3f, 0.002f},
                          {22050, 1, 0.05f}, {96000, 0.9f, 0.001f}, {20, 0.5f, 0}};
    for (const Case& c : cases) {
        TPlateReverb a, b;
        for (TPlateReverb* p : {&a, &b}) {
            p->SetSampleRate(c.Rate);
            p->SetDecay(0.8f), p->SetDecayDiffusion(0.6f), p->SetInputDiffusion(0.7f);
            p->SetDampingFrequency(7000), p->SetModulation(c.Modulation), p->SetPreDelay(c.PreDelay);
        }
        // At 20 Hz each sample costs a great many tank steps, so a short run is enough.
        const size_t length = c.Rate < 100 ? 300 : 30000;
        std::vector<float> x(length);
        uint32_t seed = 7;
        for (size_t i = 0; i < x.size(); ++i) {
            // A fixed seed and unsigned arithmetic, which wraps by definition, give the same noise
            // on each run. The top 24 bits fit a float exactly, so the noise lies from -0.5 up to
            // just below 0.5.
            seed = seed * 1664525u + 1013904223u;
            // Noise in the first half, silence in the second, and an extra 1 at sample 3.
            x[i] = (i < length / 2) * (float(seed >> 8) / float(1 << 24) - 0.5f) + (i == 3);
        }
        std::vector<float> got = x;
        for (size_t at = 0, len = 1, call = 0; at < got.size(); at += len, len = len % 300 + 41, ++call) {
            len = std::min(len, got.size() - at);
            // Each fourth stretch goes through the single-sample call, so state has to carry over
            // correctly between both ways of processing in either direction.
            if (call % 4 == 3)
                for (size_t i = at; i < at + len; ++i)
                    got[i] = a.ProcessSample32(got[i]);
            else
                a.ProcessBlock32(got.data() + at, int32_t(len));
        }
        double peak = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            const float want = b.ProcessSample32(x[i]);
            ASSERT_EQ(got[i], want) << c.Rate << " Hz at " << i;
            peak = std::max(peak, std::fabs(double(want)));
        }
        EXPECT_GT(peak, 0.01) << c.Rate;
        // The two sides are compared as well, since errors of opposite sign would cancel in their
        // mean.
        EXPECT_EQ(a.OutputLeft(), b.OutputLeft()) << c.Rate;
        EXPECT_EQ(a.OutputRight(), b.OutputRight()) << c.Rate;
    }
    // The diffusors' own blocks likewise.
    TModulatedDiffusor m(672, 0.7f, 16), n(672, 0.7f, 16);
    m.SetModulation(0.8f), n.SetModulation(0.8f);
    TDiffusor d(142, 0.6f), e(142, 0.6f);
    std::vector<float> x(5000), y(5000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = y[i] = float(std::sin(0.07 * double(i)) * (i < 3000));
    // x and y start equal but go through different processors in place, in stretches of 1, 14, 27
    // and so on.
    for (size_t at = 0, len = 1; at < x.size(); at += len, len = len % 200 + 13) {
        len = std::min(len, x.size() - at);
        m.ProcessBlock32(x.data() + at, int32_t(len));
        d.ProcessBlock32(y.data() + at, int32_t(len));
    }
    for (size_t i = 0; i < x.size(); ++i) {
        // The input is computed again because both buffers now hold output.
        const float s = float(std::sin(0.07 * double(i)) * (i < 3000));
        ASSERT_EQ(x[i], n.ProcessSample32(s)) << "modulated diffusor at " << i;
        ASSERT_EQ(y[i], e.ProcessSample32(s)) << "diffusor at " << i;
    }
}
