/*
 * Designs Butterworth cascades and runs the split-band filter on them. The order fixes the pole
 * angles, frequency and sample rate fix K = tan(W0/2), and DesignSections combines both into
 * section coefficients and one overall gain. ComputeOrderValues and CalculateW0 must therefore
 * have run before a design. The split band runs one set of coefficients over two separate states,
 * one for each output.
 */
#include "audio/dsp/uDspFilterButterworth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvo::dsp {

namespace {
constexpr double Pi = std::numbers::pi;
// The largest angle (radians per sample) a design frequency reaches: just
// below half the sample rate, where tan(W0/2) stays finite and positive.
constexpr double MaximumW0 = 3.141;
} // namespace

// During construction the virtual CalculateW0 resolves to this class's version, not to a derived
// override. The coefficients are left to the derived constructors, which have a design to call.
TCustomButterworthFilter::TCustomButterworthFilter(uint32_t Order) : TCustomOrderFilter(std::min(Order, 64u)) {
    ComputeOrderValues();
    CalculateW0();
}

void TCustomButterworthFilter::ComputeOrderValues() {
    if (FOrder > 0) {
        FOrderInv = 1.0 / FOrder;
        // Angle of the first pole pair: 45 degrees for order 2, 30 degrees for order 3. Order 0
        // has no poles and must not reach the division.
        FPiHalfOrderInv = 0.5 * Pi * FOrderInv;
        FExpOrdPiHalf.ComputeEuler(FPiHalfOrderInv);
    } else {
        FFilterGain = FGainFactor;
    }
}

void TCustomButterworthFilter::OrderChanged() {
    // The pole angles must fit the new order before the base class reacts to the change.
    ComputeOrderValues();
    if (FOrder > 0) TCustomOrderFilter::OrderChanged();
}

void TCustomButterworthFilter::CalculateW0() {
    // At 48000 Hz, a frequency of 1000 Hz with factor 4 is designed as 4000 Hz: W0 = 0.524 and K =
    // 0.268.
    FW0 = std::min(2 * Pi * FSRR * (FFrequency * FDownsampleFak), MaximumW0);
    FTanW0 = std::tan(0.5 * FW0);
}

void TCustomButterworthFilter::SetDownsampleAmount(int32_t Value) {
    // The limit of 30 keeps the shifted factor a positive 32-bit value, at most 2^30.
    const int32_t v = std::clamp(Value, 0, 30);
    if (v == FDownsamplePow) return;
    FDownsamplePow = v;
    FDownsampleFak = int32_t(1) << v;
    CalculateW0();
}

void TCustomButterworthFilter::SetFilterValues(float AFrequency, float AGain) {
    FFrequency = AFrequency;
    FGain_dB = AGain;
    FGainFactor = std::exp(0.057564627325 * AGain);
    CalculateW0();
}

void TCustomButterworthFilter::DesignSections(bool LowPass) {
    const double K = FTanW0, K2 = K * K;
    const uint32_t pairs = FOrder / 2;
    // z starts at the angle π/(2·Order) and turns by twice that angle per section, so z.Im runs
    // through the sines of 1, 3, 5... times the first angle.
    TComplex64 z = FExpOrdPiHalf;
    for (uint32_t j = 0; j < pairs; ++j) {
        const double a = 2 * K * z.Im;
        const double d = 1 / (a + K2 + 1);
        FFilterGain *= LowPass ? d * K2 : d;
        // The feedback coefficients are stored negated, because the sections add them. Order 2 at
        // K = 1 gives a = 1.414, d = 0.293 and the coefficients 0 and -0.172.
        FCoeffs[2 * j] = 2 * (1 - K2) * d;
        FCoeffs[2 * j + 1] = (a - 1 - K2) * d;
        ComplexMultiplyBySquareInPlace64(z, FExpOrdPiHalf);
    }
    // An odd order leaves one real pole, whose single coefficient follows those of the pairs.
    if (FOrder & 1) {
        const double d = 1 / (K + 1);
        FFilterGain *= LowPass ? d * K : d;
        FCoeffs[2 * pairs] = (1 - K) * d;
    }
}

double TCustomButterworthFilter::MagnitudeLog10(double Frequency) { return 10 * std::log10(MagnitudeSquared(Frequency)); }

double TCustomButterworthFilter::Real(double Frequency) {
    double re, im;
    Complex(Frequency, re, im);
    return re;
}

double TCustomButterworthFilter::Imaginary(double Frequency) {
    double re, im;
    Complex(Frequency, re, im);
    return im;
}

void TCustomButterworthFilter::PushStates() { FStateStack.insert(FStateStack.begin(), FState); }

void TCustomButterworthFilter::PopStates() {
    // Without a saved state the current one stays as it is.
    if (FStateStack.empty()) return;
    FState = FStateStack.front();
    FStateStack.erase(FStateStack.begin());
}

void TCustomButterworthFilter::ResetStates() { std::fill_n(FState.begin(), FOrder, 0.0); }

void TCustomButterworthFilter::AssignTo(TPersistent& Dest) const {
    TCustomOrderFilter::AssignTo(Dest);
    if (auto* d = dynamic_cast<TCustomButterworthFilter*>(&Dest)) {
        d->FDownsamplePow = FDownsamplePow;
        d->FDownsampleFak = FDownsampleFak;
        d->FFilterGain = FFilterGain;
        d->FOrderInv = FOrderInv;
        d->FPiHalfOrderInv = FPiHalfOrderInv;
        d->FExpOrdPiHalf = FExpOrdPiHalf;
        d->FTanW0 = FTanW0;
        d->FCoeffs = FCoeffs;
        d->FState = FState;
        d->FStateStack = FStateStack; // each object owns its own copy
    }
}

// Split band

TCustomButterworthSplitBandFilter::TCustomButterworthSplitBandFilter(uint32_t Order)
    : TCustomButterworthFilter(Order) {
    CalculateCoefficients();
}

void TCustomButterworthSplitBandFilter::CalculateCoefficients() {
    if (FOrder == 0) return;
    // DesignSections multiplies into the gain, so it has to start afresh here; otherwise repeated
    // designs would pile up.
    FFilterGain = FGainFactorSquared;
    DesignSections(false);
    // The design above leaves K out of the gain. The low path needs K² per pair and K for an odd
    // section, together K^Order: K²·K for order 3.
    FKs = std::pow(FTanW0, int(FOrder));
}

void TCustomButterworthSplitBandFilter::ProcessSample32(float Input, float& Lowpass, float& Highpass) {
    const float x = float(FFilterGain * Input);
    Lowpass = RunSections<false, float>(FCoeffs.data(), FState.data(), FOrder, float(x * FKs));
    Highpass = RunSections<true, float>(FCoeffs.data(), FHPState.data(), FOrder, x);
}

void TCustomButterworthSplitBandFilter::ProcessSample64(double Input, double& Lowpass, double& Highpass) {
    const double x = FFilterGain * Input;
    // The small offset keeps the recursive states away from denormal numbers, which are slow to
    // compute with, once the input falls silent.
    Lowpass = RunSections<false, double>(FCoeffs.data(), FState.data(), FOrder, x * FKs + DenormalOffset32);
    Highpass = RunSections<true, double>(FCoeffs.data(), FHPState.data(), FOrder, x + DenormalOffset32);
}

float TCustomButterworthSplitBandFilter::ProcessSample32(float) {
    throw EDspError("Please use the function ProcessSample!");
}
double TCustomButterworthSplitBandFilter::ProcessSample64(double) {
    throw EDspError("Please use the function ProcessSample!");
}

void TCustomButterworthSplitBandFilter::Complex(double Frequency, double& Real, double& Imaginary) {
    const double w = 2 * Pi * Frequency * FSRR;
    // The bands are added as complex numbers because their phases differ; adding their squared
    // magnitudes would not describe the summed signal.
    const TComplex64 lo = SectionsResponse(FCoeffs.data(), FOrder, false, FFilterGain * FKs, w);
    const TComplex64 hi = SectionsResponse(FCoeffs.data(), FOrder, true, FFilterGain, w);
    Real = lo.Re + hi.Re;
    Imaginary = lo.Im + hi.Im;
}

double TCustomButterworthSplitBandFilter::MagnitudeSquared(double Frequency) {
    double re, im;
    Complex(Frequency, re, im);
    return re * re + im * im;
}

void TCustomButterworthSplitBandFilter::ResetStates() {
    TCustomButterworthFilter::ResetStates();
    FHPState.fill(0);
}

void TCustomButterworthSplitBandFilter::AssignTo(TPersistent& Dest) const {
    TCustomButterworthFilter::AssignTo(Dest);
    if (auto* d = dynamic_cast<TCustomButterworthSplitBandFilter*>(&Dest)) {
        // The low path is scaled by FKs, so it has to travel with the coefficients copied by the
        // base class.
        d->FKs = FKs;
        d->FHPState = FHPState;
    }
}

} // namespace tarvo::dsp
