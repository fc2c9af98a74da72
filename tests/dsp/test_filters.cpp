// The filter classes' own behaviour: parameter clamps and notifications, the
// state stack and impulse responses, the Part-given coefficient values, the
// first-order filters against their closed forms, and the sound behaviour at
// the edges (0 dB Orfanidis peak, orders past the maximum, frequencies at or
// above half the sample rate, no ripple, non-finite input).
#include "audio/dsp/uDspFilterBasics.h"
#include "audio/dsp/uDspFilterButterworth.h"
#include "audio/dsp/uDspFilterChebyshevType1.h"
#include "audio/dsp/uDspFilterSimple.h"
#include "tests/support/plain_filters.h"

#include <gtest/gtest.h>

#include "DspTestSupport.h"

#include <bit>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

using namespace tarvo::dsp;
using tarvo::dsp::testing::ErrorOf;

namespace {

// Counts the change notifications of a filter.
struct TNotifications {
    int Count = 0;
    explicit TNotifications(TNotifiablePersistent& F) {
        F.SetOnChange([this](TNotifiablePersistent*) { ++Count; });
    }
};

TEST(DspFilterBase, ParametersClampAndNotifyOnlyOnChange) {
    TBasicPeakFilter f;
    TNotifications n(f);
    f.SetFrequency(0);
    EXPECT_EQ(f.Frequency(), 1e-10);
    f.SetFrequency(-5);
    EXPECT_EQ(n.Count, 1);
    f.SetBandwidth(0);
    EXPECT_EQ(f.BandWidth(), 0.001);
    f.SetBandwidth(0.001);
    EXPECT_EQ(n.Count, 2);
    f.SetGain(NAN);
    EXPECT_EQ(n.Count, 2);

    f.SetFrequency(22050);
    EXPECT_EQ(f.W0(), 3.141);
    EXPECT_NEAR(f.ExpW0().Re, -1, 1e-15);
    EXPECT_NEAR(f.ExpW0().Im, 0, 1e-15);

    f.SetGain(6);
    EXPECT_NEAR(f.GainFactor(), 1.4125375446227544, 1e-15);
    EXPECT_NEAR(f.GainFactorSquared(), 1.9952623149688795, 1e-15);
    f.SetGain(-2000);
    EXPECT_EQ(f.GainFactor(), 0);
    EXPECT_EQ(f.GainFactorSquared(), 0);

    // A rate change recomputes the coefficients before it notifies once.
    f.SetGain(12);
    f.SetFrequency(1000);
    const int before = n.Count;
    const double b0 = f.Nominator()[0];
    f.SetSampleRate(48000);
    EXPECT_EQ(n.Count, before + 1);
    EXPECT_NE(f.Nominator()[0], b0);
    EXPECT_NEAR(f.SampleRateReciprocal(), 1 / 48000.0, 1e-20);
}

TEST(DspFilterBase, FixedOrdersRaiseAndVariableOrdersClamp) {
    TBasicNotchFilter biquad;
    TFirstOrderLowcutFilter first;
    for (uint32_t order : {0u, 1u, 2u, 7u}) {
        EXPECT_EQ(ErrorOf([&] { biquad.SetOrder(order); }), "Order is fixed!");
        EXPECT_EQ(ErrorOf([&] { first.SetOrder(order); }), "Order is fixed!");
    }
    EXPECT_EQ(biquad.Order(), 2u);
    EXPECT_EQ(first.Order(), 1u);

    TButterworthLowPassFilter butterworth(4);
    TNotifications n(butterworth);
    butterworth.SetOrder(100);
    EXPECT_EQ(butterworth.Order(), 64u);
    butterworth.SetOrder(64);
    EXPECT_EQ(n.Count, 1);
    TChebyshev1LowpassFilter chebyshev(4);
    chebyshev.SetOrder(40);
    EXPECT_EQ(chebyshev.Order(), 32u);

    // The constructors clamp like the setters: their state arrays hold 64.
    EXPECT_EQ(TButterworthHighPassFilter(1000).Order(), 64u);
    EXPECT_EQ(TChebyshev1HighpassFilter(40).Order(), 32u);
    EXPECT_EQ(TChebyshev1HighpassFilter(64).Order(), 32u);
}

TEST(DspFilterBase, ImpulseResponseAndStateStackLeaveTheFilterAsItWas) {
    TBasicLowShelfFilter f;
    f.SetGain(9);
    std::vector<double> ir(4);
    f.GetIR(ir);
    const double *b = f.Nominator(), *a = f.Denominator();
    EXPECT_DOUBLE_EQ(ir[0], b[0]);
    EXPECT_DOUBLE_EQ(ir[1], b[1] - a[0] * b[0]);

    // Mid-signal: GetIR starts from the state held and gives it back.
    TBasicLowShelfFilter g;
    g.Assign(f);
    for (double x : {0.5, -1.0, 0.25}) {
        f.ProcessSample64(x);
        g.ProcessSample64(x);
    }
    std::vector<float> ir32(8);
    f.GetIR(ir32);
    EXPECT_NE(ir32[0], float(b[0])); // the held state's decay is in it
    for (double x : {0.1, 0.2, -0.3})
        EXPECT_EQ(f.ProcessSample64(x), g.ProcessSample64(x));

    // Pushes and pops restore in reverse; a pop on an empty stack does nothing.
    TBasicPeakFilter p;
    p.PopStates();
    EXPECT_EQ(p.State()[0], 0);
    double saved[3];
    for (int i = 0; i < 3; ++i) {
        p.ProcessSample64(1.0 + i);
        saved[i] = p.State()[0];
        p.PushStates();
    }
    p.ProcessSample64(7.0);
    for (int i = 2; i >= 0; --i) {
        p.PopStates();
        EXPECT_EQ(p.State()[0], saved[i]);
    }
}

TEST(DspFilterBase, IntegerPathRoundsEachProduct) {
    TBasicHighcutFilter f;
    f.ResetStatesInt64();
    const int64_t first = f.ProcessSample64(int64_t(1000000));
    EXPECT_EQ(first, std::llround(f.Nominator()[0] * 1e6));
    const int64_t second = f.ProcessSample64(int64_t(0));
    EXPECT_EQ(second, std::llround(f.Nominator()[1] * 1e6) - std::llround(f.Denominator()[0] * double(first)));
}

TEST(DspBiquads, GivenCoefficientsAndLevels) {
    TBasicPeakFilter peak;
    peak.SetGain(12);
    EXPECT_NEAR(peak.Alpha(), 0.0502467, 1e-7);
    EXPECT_NEAR(peak.Nominator()[0], 1.0732283, 1e-7);
    EXPECT_NEAR(peak.Nominator()[1], -1.9311039, 1e-7);
    EXPECT_EQ(peak.Denominator()[0], peak.Nominator()[1]);
    EXPECT_NEAR(peak.Nominator()[2], 0.8776428, 1e-7);
    EXPECT_NEAR(peak.Denominator()[1], 0.9508712, 1e-7);
    EXPECT_NEAR(std::sqrt(peak.MagnitudeSquared(0)), 1, 1e-12);
    EXPECT_NEAR(std::sqrt(peak.MagnitudeSquared(1000)), std::pow(10, 12 / 20.0), 1e-9);

    TBasicHighcutFilter cut;
    EXPECT_NEAR(cut.Nominator()[0], 0.00482388, 1e-8);
    EXPECT_NEAR(cut.Nominator()[1], 0.00964776, 1e-8);
    EXPECT_NEAR(cut.Denominator()[0], -1.8850189, 1e-7);
    EXPECT_NEAR(cut.Denominator()[1], 0.9043144, 1e-7);
    EXPECT_NEAR(cut.MagnitudeSquared(0), 1, 1e-12);

    // Flat at 0 dB.
    std::vector<std::unique_ptr<TCustomBiquadIIRFilter>> flat;
    flat.push_back(std::make_unique<TBasicGainFilter>());
    flat.push_back(std::make_unique<TBasicPeakFilter>());
    flat.push_back(std::make_unique<TBasicPeakAFilter>());
    flat.push_back(std::make_unique<TBasicOrfanidisPeakFilter>());
    flat.push_back(std::make_unique<TBasicAllpassFilter>());
    flat.push_back(std::make_unique<TBasicLowShelfFilter>());
    flat.push_back(std::make_unique<TBasicHighShelfFilter>());
    flat.push_back(std::make_unique<TBasicShapeFilter>());
    for (auto& f : flat)
        for (double hz : {0.0, 100.0, 1000.0, 5000.0, 22000.0})
            EXPECT_NEAR(f->MagnitudeSquared(hz), 1, 1e-12) << f->ClassName() << " at " << hz;
    // The A and B shelves are flat at 0 dB only with a bandwidth of √2.
    TBasicLowShelfAFilter la;
    TBasicLowShelfBFilter lb;
    EXPECT_NEAR(std::sqrt(la.MagnitudeSquared(1000)), std::sqrt(2.0), 1e-3);
    EXPECT_NEAR(std::sqrt(lb.MagnitudeSquared(1000)), std::sqrt(0.5), 1e-3);
    la.SetBandwidth(std::sqrt(2.0));
    EXPECT_NEAR(la.MagnitudeSquared(1000), 1, 1e-12);

    // At 12 dB every low shelf has 10^(12/20) at 0 Hz and 1 at half the rate,
    // every high shelf the reverse.
    const double g = std::pow(10, 12 / 20.0);
    std::vector<std::pair<std::unique_ptr<TCustomBiquadIIRFilter>, bool>> shelves;
    shelves.emplace_back(std::make_unique<TBasicLowShelfFilter>(), true);
    shelves.emplace_back(std::make_unique<TBasicLowShelfAFilter>(), true);
    shelves.emplace_back(std::make_unique<TBasicLowShelfBFilter>(), true);
    shelves.emplace_back(std::make_unique<TBasicHighShelfFilter>(), false);
    shelves.emplace_back(std::make_unique<TBasicHighShelfAFilter>(), false);
    shelves.emplace_back(std::make_unique<TBasicHighShelfBFilter>(), false);
    for (auto& [f, low] : shelves) {
        f->SetGain(12);
        EXPECT_NEAR(std::sqrt(f->MagnitudeSquared(0)), low ? g : 1, 1e-9) << f->ClassName();
        EXPECT_NEAR(std::sqrt(f->MagnitudeSquared(22050)), low ? 1 : g, 1e-6) << f->ClassName();
    }
}

TEST(DspBiquads, SpecialisedHighcutAndAliasesProcessLikeTheGeneralSection) {
    TBasicHighcutFilter cut;
    TBasicLowpassFilter lowpass;
    TBasicLowcutFilter lowcut;
    TBasicHighpassFilter highpass;
    for (auto* f : std::initializer_list<TCustomBiquadIIRFilter*>{&cut, &lowpass, &lowcut, &highpass}) {
        f->SetFrequency(3000);
        f->SetGain(3);
    }
    std::vector<double> block(64), loop(64);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = loop[i] = std::sin(0.37 * double(i)) + (i == 5 ? 1 : 0);
    // The block loop orders its sums for speed: the same samples to the last
    // bits of a Double.
    cut.ProcessBlock64(block.data(), 64);
    for (size_t i = 0; i < loop.size(); ++i) {
        EXPECT_NEAR(lowpass.ProcessSample64(loop[i]), block[i], 1e-14);
        EXPECT_EQ(lowcut.ProcessSample64(loop[i]), highpass.ProcessSample64(loop[i]));
    }
    std::vector<float> block32(64);
    for (size_t i = 0; i < block32.size(); ++i)
        block32[i] = float(loop[i]);
    cut.ResetStates();
    lowpass.ResetStates();
    cut.ProcessBlock32(block32.data(), 64);
    for (size_t i = 0; i < loop.size(); ++i)
        EXPECT_NEAR(lowpass.ProcessSample32(float(loop[i])), block32[i], 1e-6);
    // The high-cut's own routine agrees with the general section's response.
    double re, im;
    cut.Complex(2500, re, im);
    EXPECT_NEAR(re * re + im * im, cut.MagnitudeSquared(2500), 1e-14);
}

// y[0] and the ratio y[n+1]/y[n] of a one-pole response F(1 + m·z^-1)/(1 − p·z^-1):
// y[0] = F, y[1] = F(m + p), y[n+1] = p·y[n].
void CheckOnePole(TCustomFilter& F, double Gain, double Zero, double Pole, const std::string& What) {
    F.ResetStates();
    double expected = Gain;
    for (int n = 0; n < 64; ++n) {
        const double y = F.ProcessSample64(n == 0 ? 1.0 : 0.0);
        ASSERT_NEAR(y, expected, 1e-12) << What << " sample " << n;
        expected = n == 0 ? Gain * (Zero + Pole) : expected * Pole;
    }
    F.ResetStates();
}

TEST(DspFirstOrder, ImpulseResponsesAndLevelsFollowTheClosedForms) {
    const double K = std::tan(M_PI * 2000 / 44100), g = std::pow(10, 6 / 40.0), G = g * g;
    TFirstOrderLowShelfFilter low;
    TFirstOrderHighShelfFilter high;
    TFirstOrderHighcutFilter highcut;
    TFirstOrderLowcutFilter lowcut;
    for (TCustomFirstOrderFilter* f : std::initializer_list<TCustomFirstOrderFilter*>{&low, &high, &highcut, &lowcut}) {
        f->SetFrequency(2000);
        f->SetGain(6);
        EXPECT_EQ(f->MagnitudeLog10(123), 6); // the gain, whatever the frequency
    }
    // Shelves: F(1 + C z^-1)/(1 + A z^-1).
    CheckOnePole(low, (K * g + 1) / (K / g + 1), (g * K - 1) / (g * K + 1), -(K - g) / (K + g), "low shelf");
    CheckOnePole(high, (K / g + 1) / (g * K + 1) * G, (K - g) / (K + g), -(g * K - 1) / (g * K + 1), "high shelf");
    // Cuts: F(1 ± z^-1)/(1 − C z^-1).
    CheckOnePole(highcut, G * K / (K + 1), 1, (1 - K) / (1 + K), "high-cut");
    CheckOnePole(lowcut, G / (K + 1), -1, (1 - K) / (1 + K), "low-cut");

    // The shelves' levels at 0 Hz and half the rate: their transfer function
    // at z = 1 and z = -1.
    auto at = [](const TCustomFirstOrderShelfFilter& f, double z) {
        return f.FilterGain() * (1 + f.Coefficient() / z) / (1 + f.AddCoefficient() / z);
    };
    EXPECT_NEAR(at(low, 1), G, 1e-12);
    EXPECT_NEAR(at(low, -1), 1, 1e-12);
    EXPECT_NEAR(at(high, 1), 1, 1e-12);
    EXPECT_NEAR(at(high, -1), G, 1e-12);

    // The cuts' responses against the transfer function at e^iω.
    for (double hz : {20.0, 700.0, 2000.0, 9000.0, 21000.0}) {
        const std::complex<double> z = std::polar(1.0, -2 * M_PI * hz / 44100);
        const std::complex<double> hc = highcut.FilterGain() * (1.0 + z) / (1.0 - highcut.Coefficient() * z);
        const std::complex<double> lc = lowcut.FilterGain() * (1.0 - z) / (1.0 - lowcut.Coefficient() * z);
        EXPECT_NEAR(highcut.MagnitudeSquared(hz), std::norm(hc), 1e-12);
        EXPECT_NEAR(lowcut.MagnitudeSquared(hz), std::norm(lc), 1e-12);
        EXPECT_NEAR(highcut.Real(hz), hc.real(), 1e-12);
        EXPECT_NEAR(highcut.Imaginary(hz), hc.imag(), 1e-12);
        EXPECT_NEAR(lowcut.Phase(hz), std::arg(lc), 1e-12);
    }
    EXPECT_GE(highcut.MagnitudeSquared(22050), 1e-34);
}

TEST(DspFirstOrder, CutsSettleAndAllpassDelays) {
    // A 0 dB high-cut passes DC; fed with silence it settles at d(1 + K)/K.
    TFirstOrderHighcutFilter highcut;
    std::vector<float> ones(4096, 1.0f);
    highcut.ProcessBlock32(ones.data(), int32_t(ones.size()));
    EXPECT_NEAR(ones.back(), 1, 1e-6);
    std::vector<double> silence(8192, 0.0);
    highcut.ProcessBlock64(silence.data(), int32_t(silence.size()));
    for (int i = 0; i < 4096; ++i)
        highcut.ProcessSample64(0.0);
    const double K = std::tan(M_PI * 1000 / 44100);
    EXPECT_NEAR(highcut.ProcessSample64(0.0), double(DenormalOffset32) * (1 + K) / K, 1e-30);

    // A low-cut blocks DC.
    TFirstOrderLowcutFilter lowcut;
    std::vector<double> dc(8192, 1.0);
    lowcut.ProcessBlock64(dc.data(), int32_t(dc.size()));
    EXPECT_NEAR(dc.back(), 0, 1e-12);

    // Reset stores 0 Hz without recomputing.
    const double c = lowcut.Coefficient();
    lowcut.Reset();
    EXPECT_EQ(lowcut.Frequency(), 0);
    EXPECT_EQ(lowcut.Coefficient(), c);

    TFirstOrderAllpassFilter allpass;
    EXPECT_EQ(allpass.ProcessSample64(1.0), 0.0);
    EXPECT_EQ(allpass.ProcessSample64(0.0), 1.0);
    allpass.ResetStates();
    allpass.SetFractionalDelay(1);
    EXPECT_EQ(allpass.Coefficient(), 0.5);
    const double expected[] = {0.5, 0.75, -0.375, 0.1875};
    for (double e : expected)
        EXPECT_EQ(allpass.ProcessSample64(e == 0.5 ? 1.0 : 0.0), e);
    EXPECT_EQ(allpass.MagnitudeSquared(5000), 1);
    float re, im;
    allpass.Complex(5000, re, im);
    EXPECT_NEAR(re * re + im * im, 1, 1e-6);
    EXPECT_THROW(allpass.Phase(5000), EAbstractError); // no 64-bit response
    allpass.Reset();
    EXPECT_EQ(allpass.Coefficient(), 0);
    EXPECT_EQ(allpass.FractionalDelay(), 1);

    // Two pushes and two pops restore in reverse.
    TFirstOrderLowShelfFilter shelf;
    shelf.SetGain(6);
    shelf.PopStates();
    EXPECT_EQ(shelf.State(), 0);
    shelf.ProcessSample64(1.0);
    const double s1 = shelf.State();
    shelf.PushStates();
    shelf.ProcessSample64(1.0);
    const double s2 = shelf.State();
    shelf.PushStates();
    shelf.ProcessSample64(5.0);
    shelf.PopStates();
    EXPECT_EQ(shelf.State(), s2);
    shelf.PopStates();
    EXPECT_EQ(shelf.State(), s1);

    // The gain class has no processing of its own.
    TFirstOrderGainFilter gain;
    EXPECT_THROW(gain.ProcessSample64(1.0), EAbstractError);
}

TEST(DspButterworth, GivenDesignsAndLevels) {
    struct TCase {
        uint32_t Order;
        std::vector<double> Coeffs;
        double Gain;
    } cases[] = {{1, {0.8667884394996352}, 0.06660578025018238},
                 {2, {1.7990964094846682, -0.8175124033847581}, 0.004603998475022463},
                 {3, {1.8484969161333196, -0.8674185857850294, 0.8667884394996352}, 0.0003150731426970821}};
    for (const TCase& c : cases) {
        TButterworthLowPassFilter f(c.Order);
        EXPECT_NEAR(f.TanW0(), 0.0713586808669493, 1e-15);
        for (size_t i = 0; i < c.Coeffs.size(); ++i)
            EXPECT_NEAR(f.Coefficients()[i], c.Coeffs[i], 1e-14) << c.Order << " " << i;
        EXPECT_NEAR(f.FilterGain(), c.Gain, 1e-16) << c.Order;
        EXPECT_NEAR(f.MagnitudeSquared(1000), 0.5, 1e-12);
        EXPECT_NEAR(f.MagnitudeLog10(1000), -3.0103, 1e-4);
    }
    TButterworthLowPassFilter low(5);
    TButterworthHighPassFilter high(5);
    std::vector<double> a(8192, 1.0), b(8192, 1.0);
    low.ProcessBlock64(a.data(), 8192);
    high.ProcessBlock64(b.data(), 8192);
    EXPECT_NEAR(a.back(), 1, 1e-9);
    EXPECT_NEAR(b.back(), 0, 1e-9);

    // Downsampling multiplies the design frequency; the coefficients follow
    // at the next recalculation, as after SetFilterValues.
    TButterworthLowPassFilter down(2);
    const double c0 = down.Coefficients()[0];
    down.SetDownsampleAmount(2);
    EXPECT_EQ(down.DownsampleFaktor(), 4);
    EXPECT_NEAR(down.TanW0(), std::tan(M_PI * 4000 / 44100), 1e-15);
    EXPECT_EQ(down.Coefficients()[0], c0);
    down.SetGain(1);
    EXPECT_NE(down.Coefficients()[0], c0);
    down.SetFilterValues(500, 0);
    EXPECT_NEAR(down.TanW0(), std::tan(M_PI * 2000 / 44100), 1e-15);
    down.SetDownsampleAmount(-3);
    EXPECT_EQ(down.DownsampleFaktor(), 1);

    TButterworthLowPassFilter none(0);
    none.SetGain(6); // order 0: the input times the gain factor
    EXPECT_EQ(none.ProcessSample64(0.5), 0.5 * none.FilterGain());
}

TEST(DspButterworth, SplitBandOutputsAreTheLowAndHighPass) {
    TButterworthSplitBandFilter split(5);
    TButterworthLowPassFilter low(5);
    TButterworthHighPassFilter high(5);
    for (TCustomButterworthFilter* f : std::initializer_list<TCustomButterworthFilter*>{&split, &low, &high}) {
        f->SetFrequency(2500);
        f->SetGain(-3);
    }
    for (int i = 0; i < 200; ++i) {
        const double x = std::sin(0.05 * i) + (i % 17 == 0 ? 0.5 : 0);
        double lo, hi;
        split.ProcessSample64(x, lo, hi);
        EXPECT_NEAR(lo, low.ProcessSample64(x), 1e-12);
        EXPECT_NEAR(hi, high.ProcessSample64(x), 1e-12);
    }
    EXPECT_EQ(ErrorOf([&] { split.ProcessSample64(1.0); }), "Please use the function ProcessSample!");
    EXPECT_EQ(ErrorOf([&] { split.ProcessSample32(1.0f); }), "Please use the function ProcessSample!");
}

TEST(DspChebyshev, RippleBandAndEdges) {
    const double R = std::pow(10, 1 / 20.0);
    for (uint32_t order : {3u, 4u}) {
        TChebyshev1LowpassFilter low(order);
        TChebyshev1HighpassFilter high(order);
        const bool odd = order & 1;
        EXPECT_NEAR(std::sqrt(low.MagnitudeSquared(1000)), 1, 1e-9);
        EXPECT_NEAR(std::sqrt(low.MagnitudeSquared(0)), odd ? R : 1, 1e-9);
        for (double hz = 10; hz < 1000; hz += 10) {
            const double m = std::sqrt(low.MagnitudeSquared(hz));
            EXPECT_GE(m, 1 - 1e-9);
            EXPECT_LE(m, R + 1e-9);
        }
        EXPECT_NEAR(std::sqrt(high.MagnitudeSquared(1000)), 1, 1e-9);
        EXPECT_NEAR(high.MagnitudeSquared(0), 1e-34, 1e-40); // never 0
        EXPECT_TRUE(std::isfinite(high.MagnitudeLog10(0)));
        EXPECT_NEAR(std::sqrt(high.MagnitudeSquared(22050)), odd ? R : 1, 1e-9);
        for (double hz : {300.0, 1500.0, 9000.0}) {
            for (TCustomFilter* f : std::initializer_list<TCustomFilter*>{&low, &high})
                EXPECT_NEAR(f->Phase(hz), -std::atan2(f->Imaginary(hz), f->Real(hz)), 1e-12);
        }
    }
    TChebyshev1LowpassFilter f(4);
    TNotifications n(f);
    f.SetRipple(1);
    const double c0 = f.Coefficients()[0];
    f.SetRipple(0.5); // recomputes without notifying
    EXPECT_NE(f.Coefficients()[0], c0);
    EXPECT_EQ(n.Count, 0);
    f.SetOrder(4);
    EXPECT_EQ(n.Count, 0);
    f.SetOrder(5);
    EXPECT_EQ(n.Count, 1);

    // Reset sets 0 dB and keeps the states; an order change clears them.
    f.SetGain(6);
    f.ProcessSample64(1.0);
    f.PushStates();
    f.Reset();
    EXPECT_EQ(f.Gain(), 0);
    const double y = f.ProcessSample64(0.0);
    f.PopStates();
    EXPECT_NE(y, 0); // the state was kept
}

// Sound behaviour at the edges of the parameters.
TEST(DspSoundEdges, DegenerateSettingsGiveStableFilters) {
    TBasicOrfanidisPeakFilter orfanidis;
    EXPECT_EQ(orfanidis.Nominator()[0], 1);
    EXPECT_EQ(orfanidis.Nominator()[1], 0);
    EXPECT_EQ(orfanidis.Denominator()[1], 0);
    EXPECT_EQ(orfanidis.ProcessSample64(0.75), 0.75);

    // At and above half the sample rate every design stays finite and stable.
    auto stable = [](TCustomFilter& f, const std::string& what) {
        f.ResetStates();
        double peak = 0;
        for (int i = 0; i < 20000; ++i)
            peak = std::max(peak, std::fabs(f.ProcessSample64(i == 0 ? 1.0 : 0.0)));
        EXPECT_TRUE(std::isfinite(peak)) << what;
        double tail = 0;
        for (int i = 0; i < 100; ++i)
            tail = std::max(tail, std::fabs(f.ProcessSample64(0.0)));
        EXPECT_LT(tail, 1e-3) << what;
    };
    for (double hz : {22050.0, 30000.0, 44100.0}) {
        TButterworthLowPassFilter b(8);
        TButterworthHighPassFilter bh(3);
        TChebyshev1LowpassFilter c(6);
        TChebyshev1HighpassFilter ch(5);
        TBasicLowShelfAFilter shelf;
        TBasicShapeFilter shape;
        TFirstOrderHighcutFilter first;
        TBasicOrfanidisPeakFilter peak;
        peak.SetGain(6);
        for (TCustomGainFrequencyFilter* f :
             std::initializer_list<TCustomGainFrequencyFilter*>{&b, &bh, &c, &ch, &shelf, &shape, &first, &peak}) {
            f->SetFrequency(hz);
            stable(*f, f->ClassName() + " at " + std::to_string(hz));
        }
    }
    // A ripple of 0 dB or less is raised to the minimum: finite design.
    for (double ripple : {0.0, -3.0, -2000.0}) {
        TChebyshev1LowpassFilter c(4);
        c.SetRipple(ripple);
        EXPECT_EQ(c.Ripple(), MinimumRipple);
        stable(c, "ripple " + std::to_string(ripple));
        c.SetFilterValues(1000, 0, float(ripple));
        EXPECT_EQ(c.Ripple(), MinimumRipple);
    }
}

// The 32-bit block routines take a faster path through the recursion and
// check it against the plain arithmetic; the plain arithmetic, one sample at a
// time, is what they must give bit for bit: ties, values no single holds,
// overflow, NaN and blocks of every length included.
using tarvo::testsupport::TPlainBiquad;
using tarvo::testsupport::TPlainOnePole;

// A biquad with its coefficients given directly.
class TGivenBiquad : public TBiquadIIRFilter {
public:
    TGivenBiquad(double b0, double b1, double b2, double a1, double a2) {
        FNominator[0] = b0;
        FNominator[1] = b1;
        FNominator[2] = b2;
        FDenominator[0] = a1;
        FDenominator[1] = a2;
    }

protected:
    void CalculateCoefficients() override {}
};

TEST(DspBlocks, SingleBlocksEqualThePlainArithmetic) {
    struct TInput {
        const char* Name;
        int32_t Length;
        std::function<float(int32_t, float)> At; // sample index, white noise in [-1, 1)
    };
    const TInput inputs[] = {
        {"noise", 3000, [](int32_t, float n) { return n; }},
        // Decays through the single's denormal numbers into their limit cycle.
        {"noise then silence", 20000, [](int32_t i, float n) { return i < 200 ? n : 0.0f; }},
        {"overflowing", 600, [](int32_t i, float n) { return n * 3e38f * float(i % 7); }},
        {"NaN inside", 600, [](int32_t i, float n) { return i == 100 ? NAN : n; }},
        {"denormal", 600, [](int32_t, float n) { return n * 1e-40f; }},
        {"ones", 600, [](int32_t, float) { return 1.0f; }},
    };
    const int32_t lengths[] = {64, 1, 63, 65, 200, 7};

    // MakePlain gives the plain arithmetic from a cleared state.
    using TPlain = std::function<void(float*, int32_t)>;
    auto run = [&](TCustomFilter& F, const std::function<TPlain()>& MakePlain, const std::string& What) {
        for (const TInput& in : inputs) {
            F.ResetStates();
            TPlain Plain = MakePlain();
            uint32_t seed = 77;
            std::vector<float> ours(size_t(in.Length)), plain;
            for (int32_t i = 0; i < in.Length; ++i) {
                seed = seed * 1664525u + 1013904223u;
                ours[size_t(i)] = in.At(i, float(int32_t(seed)) * (1.0f / 2147483648.0f));
            }
            plain = ours;
            for (int32_t at = 0, k = 0; at < in.Length; ++k) {
                const int32_t n = std::min(lengths[k % 6], in.Length - at);
                F.ProcessBlock32(ours.data() + at, n);
                Plain(plain.data() + at, n);
                at += n;
            }
            for (int32_t i = 0; i < in.Length; ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(ours[size_t(i)]), std::bit_cast<uint32_t>(plain[size_t(i)]))
                    << What << ", " << in.Name << ", sample " << i << ": " << ours[size_t(i)] << " against "
                    << plain[size_t(i)];
        }
    };

    auto biquad = [&](TCustomBiquadIIRFilter& F, const std::string& What) {
        const double *b = F.Nominator(), *a = F.Denominator();
        const TPlainBiquad cleared{b[0], b[1], b[2], a[0], a[1]};
        run(
            F, [&] { return [p = cleared](float* d, int32_t n) mutable { p.Block(d, n); }; }, What);
    };
    TBasicPeakFilter peak;
    peak.SetGain(3);
    biquad(peak, "peak +3 dB");
    TBasicPeakFilter narrow;
    narrow.SetFrequency(20);
    narrow.SetBandwidth(0.05);
    narrow.SetGain(-12);
    biquad(narrow, "narrow peak at 20 Hz");
    // b0·1 lies halfway between two singles: the conversion rounds to even,
    // and the next sample feeds that back.
    TGivenBiquad tie(1 + std::ldexp(1.0, -24), 0, 0, -0.25, 0);
    biquad(tie, "ties");
    TGivenBiquad resonant(0.001, 0, 0, -1.999, 0.9995);
    biquad(resonant, "resonant");

    auto onePole = [&](TCustomFirstOrderFilter& F, double Offset, double M, double P,
                       const std::string& What) {
        const TPlainOnePole cleared{F.FilterGain(), Offset, M, P};
        run(
            F, [&] { return [p = cleared](float* d, int32_t n) mutable { p.Block(d, n); }; }, What);
    };
    TFirstOrderHighcutFilter highcut;
    highcut.SetFrequency(5000);
    onePole(highcut, DenormalOffset32, 1, highcut.Coefficient(), "high-cut");
    TFirstOrderLowcutFilter lowcut;
    lowcut.SetFrequency(50);
    onePole(lowcut, 0, -1, lowcut.Coefficient(), "low-cut");
    TFirstOrderLowShelfFilter shelf;
    shelf.SetFrequency(300);
    shelf.SetGain(-9);
    onePole(shelf, 0, shelf.Coefficient(), -shelf.AddCoefficient(), "low shelf");
}

} // namespace
