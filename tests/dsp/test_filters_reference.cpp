// The biquads, Butterworth and Chebyshev filters against scipy's designs,
// responses (freqz) and impulse responses (lfilter, sosfilt), from the data
// that make_reference.py committed: 64-bit paths within 1e-12 and 32-bit paths
// within 1e-6 of the largest value of each set; the automatable variants
// within their approximations' error.
#include "audio/dsp/uDspFilterBasics.h"
#include "audio/dsp/uDspFilterButterworth.h"
#include "audio/dsp/uDspFilterChebyshevType1.h"
#include "tests/dsp/reference_data.h"

#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <memory>

using namespace tarvo::dsp;
using namespace tarvo::dsp::test;

namespace {

constexpr double Tolerance64 = 1e-12;
constexpr double Tolerance32 = 1e-6;

std::unique_ptr<TCustomBiquadIIRFilter> MakeBiquad(const std::string& Kind) {
    static const std::map<std::string, std::function<std::unique_ptr<TCustomBiquadIIRFilter>()>> kinds = {
        {"Gain", [] { return std::make_unique<TBasicGainFilter>(); }},
        {"Peak", [] { return std::make_unique<TBasicPeakFilter>(); }},
        {"PeakA", [] { return std::make_unique<TBasicPeakAFilter>(); }},
        {"Orfanidis", [] { return std::make_unique<TBasicOrfanidisPeakFilter>(); }},
        {"Allpass", [] { return std::make_unique<TBasicAllpassFilter>(); }},
        {"LowShelf", [] { return std::make_unique<TBasicLowShelfFilter>(); }},
        {"LowShelfA", [] { return std::make_unique<TBasicLowShelfAFilter>(); }},
        {"LowShelfB", [] { return std::make_unique<TBasicLowShelfBFilter>(); }},
        {"HighShelf", [] { return std::make_unique<TBasicHighShelfFilter>(); }},
        {"HighShelfA", [] { return std::make_unique<TBasicHighShelfAFilter>(); }},
        {"HighShelfB", [] { return std::make_unique<TBasicHighShelfBFilter>(); }},
        {"Highcut", [] { return std::make_unique<TBasicHighcutFilter>(); }},
        {"Lowcut", [] { return std::make_unique<TBasicLowcutFilter>(); }},
        {"Bandpass", [] { return std::make_unique<TBasicBandpassFilter>(); }},
        {"Notch", [] { return std::make_unique<TBasicNotchFilter>(); }},
        {"Shape", [] { return std::make_unique<TBasicShapeFilter>(); }},
    };
    return kinds.at(Kind)();
}

// Both impulse responses of a filter fresh from ResetStates: the 64-bit one
// through GetIR and the block routine, the 32-bit one through the block
// routine. The 32-bit path rounds the signal inside the recursion, and the
// recursion carries such an error on by at most the sum of the magnitudes
// of its feedback's impulse response (1/A(z) of a biquad, whose coefficients
// Coef holds; else the filter's own response): that sum scales the 32-bit
// tolerance.
void CheckImpulseResponses(TCustomFilter& F, const std::vector<double>& Expected, const std::string& What,
                           const std::vector<double>* Coef = nullptr) {
    const double scale = Scale(Expected);
    double sum = 1;
    if (Coef) {
        double g1 = 0, g2 = 0; // 1/A(z) fed with an impulse
        for (size_t i = 0; i < 4096; ++i) {
            const double g = (i == 0 ? 1 : 0) - (*Coef)[3] * g1 - (*Coef)[4] * g2;
            g2 = g1;
            g1 = g;
            sum += std::fabs(g) * scale;
        }
    } else {
        for (double v : Expected)
            sum += std::fabs(v);
    }
    F.ResetStates();
    std::vector<double> ir(Expected.size());
    F.GetIR(ir);
    std::vector<double> block(Expected.size(), 0.0);
    block[0] = 1;
    F.ProcessBlock64(block.data(), int32_t(block.size()));
    F.ResetStates();
    std::vector<float> block32(Expected.size(), 0.0f);
    block32[0] = 1;
    F.ProcessBlock32(block32.data(), int32_t(block32.size()));
    F.ResetStates();
    for (size_t i = 0; i < Expected.size(); ++i) {
        ASSERT_NEAR(ir[i], Expected[i], Tolerance64 * scale) << What << " sample " << i;
        ASSERT_NEAR(block[i], Expected[i], Tolerance64 * scale) << What << " block sample " << i;
        ASSERT_NEAR(block32[i], Expected[i], Tolerance32 * sum) << What << " 32-bit sample " << i;
    }
}

// How far a response may move when each coefficient of a biquad moves by a
// few units in the last place (two formulas for one design differ that
// much): |H| · 16ε · (Σ|b| / |B| + Σ|a| / |A|) at e^iω. Near a pole of a
// narrow low design this exceeds 1e-12 by itself.
double CoefficientSensitivity(const std::vector<double>& Coef, double W, double Magnitude) {
    const std::complex<double> z = std::polar(1.0, -W);
    const double b[3] = {Coef[0], Coef[1], Coef[2]}, a[3] = {1, Coef[3], Coef[4]};
    const std::complex<double> B = b[0] + z * (b[1] + z * b[2]), A = a[0] + z * (a[1] + z * a[2]);
    const double sb = std::fabs(b[0]) + std::fabs(b[1]) + std::fabs(b[2]);
    const double sa = 1 + std::fabs(a[1]) + std::fabs(a[2]);
    return Magnitude * 16 * 2.2e-16 * (sb / std::max(std::abs(B), 1e-300) + sa / std::abs(A));
}

// |H|², H and the phase at the reference frequencies, within 1e-12 of the
// largest magnitude plus, for the biquads, the coefficients' sensitivity.
// Phase reports −arg H(e^iω) and, for the biquads, Imaginary the part of
// H(e^−iω).
void CheckResponse(TCustomFilter& F, const TReference& R, bool Biquad) {
    const auto &freq = R["freq"], &mag = R["mag"], &phase = R["phase"];
    const double scale = Scale(mag);
    for (size_t i = 0; i < freq.size(); ++i) {
        const std::complex<double> h = std::polar(mag[i], phase[i]);
        const double w = 2 * M_PI * freq[i] * F.SampleRateReciprocal();
        const double tol = Tolerance64 * scale + (Biquad ? CoefficientSensitivity(R["coef"], w, mag[i]) : 0);
        EXPECT_NEAR(F.MagnitudeSquared(freq[i]), mag[i] * mag[i], 2 * tol * scale)
            << R.Describe() << "at " << freq[i] << " Hz";
        double re, im;
        F.Complex(freq[i], re, im);
        EXPECT_NEAR(re, h.real(), tol) << R.Describe() << "at " << freq[i] << " Hz";
        EXPECT_NEAR(Biquad ? -im : im, h.imag(), tol) << R.Describe() << "at " << freq[i] << " Hz";
        if (mag[i] > 1e-6 * scale) {
            EXPECT_NEAR(AngleDifference(F.Phase(freq[i]), -phase[i]), 0, tol / mag[i])
                << R.Describe() << "at " << freq[i] << " Hz";
        }
    }
}

TEST(DspReference, BiquadsMatchTheirDesignsResponsesAndImpulseResponses) {
    const std::vector<TReference> records = ReadReference("biquads.txt");
    ASSERT_EQ(records.size(), 96u);
    for (const TReference& r : records) {
        // biquad <kind> <gain> <frequency> <bandwidth> <rate> <shape>
        auto f = MakeBiquad(r.Head[1]);
        f->SetSampleRate(std::stod(r.Head[5]));
        f->SetFrequency(std::stod(r.Head[3]));
        f->SetGain(std::stod(r.Head[2]));
        f->SetBandwidth(std::stod(r.Head[4]));
        if (auto* shape = dynamic_cast<TBasicShapeFilter*>(f.get())) shape->SetShape(std::stod(r.Head[6]));

        const std::vector<double>& coef = r["coef"];
        const double ours[5] = {f->Nominator()[0], f->Nominator()[1], f->Nominator()[2], f->Denominator()[0],
                                f->Denominator()[1]};
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(ours[i], coef[size_t(i)], Tolerance64 * Scale(coef)) << r.Describe() << "coefficient " << i;
        CheckResponse(*f, r, true);
        CheckImpulseResponses(*f, r["ir"], r.Describe(), &coef);
    }
}

template <typename TLow, typename THigh>
std::unique_ptr<TCustomOrderFilter> MakeCascade(const std::string& Kind, int Order) {
    if (Kind == "low") return std::make_unique<TLow>(uint32_t(Order));
    return std::make_unique<THigh>(uint32_t(Order));
}

TEST(DspReference, ButterworthAndChebyshevMatchScipy) {
    const std::vector<TReference> records = ReadReference("cascades.txt");
    ASSERT_EQ(records.size(), 136u);
    for (const TReference& r : records) {
        // <family> <low|high> <order> <frequency> <rate> <ripple>
        const bool butterworth = r.Head[0] == "butterworth";
        const int order = std::stoi(r.Head[2]);
        auto f = butterworth ? MakeCascade<TButterworthLowPassFilter, TButterworthHighPassFilter>(r.Head[1], order)
                             : MakeCascade<TChebyshev1LowpassFilter, TChebyshev1HighpassFilter>(r.Head[1], order);
        f->SetSampleRate(std::stod(r.Head[4]));
        f->SetFrequency(std::stod(r.Head[3]));
        if (!butterworth) static_cast<TCustomChebyshev1Filter&>(*f).SetRipple(std::stod(r.Head[5]));
        ASSERT_EQ(f->Order(), uint32_t(order));
        CheckResponse(*f, r, false);
        CheckImpulseResponses(*f, r["ir"], r.Describe());
    }
}

template <typename TAuto, typename TPlain> void Configure(TAuto& Auto, TPlain& Plain, const TReference& R) {
    for (TCustomOrderFilter* f : {static_cast<TCustomOrderFilter*>(&Auto), static_cast<TCustomOrderFilter*>(&Plain)}) {
        f->SetSampleRate(std::stod(R.Head[4]));
        f->SetFrequency(std::stod(R.Head[3]));
        if (auto* c = dynamic_cast<TCustomChebyshev1Filter*>(f)) c->SetRipple(std::stod(R.Head[5]));
    }
}

// The automatable variants run the same designs through fast approximations.
// Their squared magnitude at ω is the exact filter's at the angle whose
// cosine the fast cosine gives, apart from what the fast tangent costs their
// design (Butterworth: within 1e-4 dB down to -60 dB). The Chebyshev design
// has its pre-warped frequency from a two-term tangent, which the octant
// rounding evaluates up to 3π/8, beyond its range, and so is off by up to 5%,
// and its hyperbolic factors from the fast logarithm, powers and roots
// (within 1%): both are checked themselves (DesignDecibels 0 skips the level
// check, which the shifted frequency would dominate). Well inside the passband they
// stay within a decibel (Chebyshev) or 0.3 dB (Butterworth, whose three-term
// cosine costs that near 0 Hz) of the reference; their fast logarithm
// stays within 0.02 dB of their own squared magnitude.
template <typename TAuto, typename TPlain>
void CheckAutomatable(const TReference& R, double (*FastCosine)(double), double DesignDecibels,
                      double PassbandDecibels) {
    const uint32_t order = uint32_t(std::stoi(R.Head[2]));
    TAuto automatable(order);
    TPlain plain(order);
    Configure(automatable, plain, R);
    if constexpr (std::is_base_of_v<TCustomChebyshevFilter, TAuto>) {
        for (int k = 0; k < 2; ++k)
            EXPECT_NEAR(automatable.HypFactors()[k], plain.HypFactors()[k], 0.01 * plain.HypFactors()[k])
                << R.Describe() << "hyperbolic factor " << k;
        EXPECT_NEAR(automatable.TanW0Half(), plain.TanW0Half(), 0.06 * plain.TanW0Half()) << R.Describe();
    }
    const auto &freq = R["freq"], &mag = R["mag"];
    const double fs = std::stod(R.Head[4]), cutoff = std::stod(R.Head[3]);
    for (size_t i = 0; i < freq.size(); ++i) {
        const double w = 2 * M_PI * freq[i] / fs;
        const double wFast = std::acos(std::clamp(FastCosine(w), -1.0, 1.0));
        const double expected = plain.MagnitudeSquared(wFast * fs / (2 * M_PI));
        const double got = automatable.MagnitudeSquared(freq[i]);
        if (DesignDecibels > 0 && expected > 1e-6) { // above -60 dB
            EXPECT_NEAR(10 * std::log10(got / expected), 0, DesignDecibels) << R.Describe() << "at " << freq[i];
        }
        EXPECT_NEAR(automatable.MagnitudeLog10(freq[i]), 10 * std::log10(got), 0.02) << R.Describe() << "at " << freq[i];
        // Well inside the passband: within a fraction of a decibel of the reference.
        if (R.Head[1] == "low" ? freq[i] <= 0.5 * cutoff : freq[i] >= 2 * cutoff) {
            EXPECT_NEAR(10 * std::log10(got), 20 * std::log10(mag[i]), PassbandDecibels)
                << R.Describe() << "at " << freq[i];
        }
    }
}

TEST(DspReference, AutomatableVariantsStayWithinTheirApproximationsError) {
    for (const TReference& r : ReadReference("cascades.txt")) {
        const bool low = r.Head[1] == "low";
        if (r.Head[0] == "butterworth") {
            if (low)
                CheckAutomatable<TButterworthLowPassFilterAutomatable, TButterworthLowPassFilter>(r, FastCosine3, 1e-4, 0.3);
            else
                CheckAutomatable<TButterworthHighPassFilterAutomatable, TButterworthHighPassFilter>(r, FastCosine3, 1e-4,
                                                                                                    0.3);
        } else if (low) {
            CheckAutomatable<TChebyshev1LowpassFilterAutomatable, TChebyshev1LowpassFilter>(r, FastCosine4, 0, 1);
        } else {
            CheckAutomatable<TChebyshev1HighpassFilterAutomatable, TChebyshev1HighpassFilter>(r, FastCosine4, 0, 1);
        }
    }
}

} // namespace
