/*
 * Holds the common part of a Butterworth filter: parameter setters, coefficient design, response
 * queries and saved states. Setters turn frequency, rate and downsampling into the angle fW0, from
 * which Design fills fAB with four slots per second-order section, plus a first-order section at
 * the end for odd orders. The response methods read these same coefficients, so they describe the
 * last design, evaluated at the current sample rate.
 */
#include "audio/dsp/uDspButterworthFilter.h"

#include <algorithm>
#include <cmath>

namespace tarvo::dsp {

TuButterworthFilter::TuButterworthFilter() {
    // The rate as its setter would store it; the subclass designs.
    fSampleRate = 44100;
    fSRR = 1 / fSampleRate;
    CalcW0();
}

void TuButterworthFilter::CalcW0() {
    fW0 = fSRR * 2 * M_PI * (double(fDownsampleFak) * fFrequency);
    fSinW0 = std::sin(fW0);
    // The tangent in Design grows without bound towards pi; the limit holds K at about 48 and
    // positive. The sine above is taken from the unlimited angle.
    if (fW0 > 3.1) fW0 = 3.1;
}

void TuButterworthFilter::SetFrequency(double Value) {
    if (Value == fFrequency) return;
    fFrequency = Value;
    CalcW0();
    CalculateCoefficients();
}

void TuButterworthFilter::SetSampleRate(double Value) {
    if (Value == 0 || Value == fSampleRate) return;
    fSampleRate = Value;
    fSRR = 1 / Value;
    CalcW0();
    CalculateCoefficients();
}

void TuButterworthFilter::SetOrder(int32_t Value) {
    Value = std::clamp(Value, 1, MaxOrder);
    if (Value == fOrder) return;
    fOrder = Value;
    CalculateCoefficients();
}

void TuButterworthFilter::SetDownsampleAmount(int32_t Value) {
    Value = std::max(0, Value);
    if (Value == fDownsamplePow) return;
    fDownsamplePow = Value;
    // The factor is a power of two: an amount of 3 gives 8.
    fDownsampleFak = int32_t(std::lround(std::pow(2.0, Value)));
    CalcW0();
}

void TuButterworthFilter::SetFilterValues(float AFrequency, float) {
    fFrequency = AFrequency;
    CalcW0();
}

void TuButterworthFilter::Design(bool Low) {
    const double K = std::tan(fW0 / 2), K2 = K * K;
    const int32_t n = fOrder;
    for (int32_t i = 0; i < n / 2; ++i) {
        // The cosine is negative for every pair, which keeps the divisor of g positive for
        // positive K. For order 2 at a quarter of the sample rate, K = 1, t = -0.707 and g =
        // 0.293.
        const double t = std::cos(M_PI * double(n + 2 * i + 1) / double(2 * n));
        const double g = 1 / (1 - 2 * t * K + K2);
        double* c = &fAB[size_t(4 * i)];
        c[0] = Low ? g * K2 : g;
        c[1] = Low ? 2 * g * K2 : -2 * g;
        // Feedback terms are stored with the sign for adding, hence the denominator 1 - c[2] z1 -
        // c[3] z2 in Response.
        c[2] = -2 * (K2 - 1) * g;
        c[3] = (-2 * t * K - K2 - 1) * g;
    }
    // An odd order leaves one real pole, stored behind the pairs: order 5 uses slots 8 to 10. Both
    // kinds store c[1] equal to c[0], so Response takes the sign from FirstOrderSign.
    if (n & 1) {
        const double f = 1 / (K + 1);
        double* c = &fAB[size_t(4 * (n / 2))];
        c[0] = Low ? f * K : f;
        c[1] = c[0];
        c[2] = (1 - K) * f;
    }
}

double TuButterworthFilter::MagnitudeSquared(double) const {
    return 1;
}

// Returns the squared magnitude, built section by section without complex arithmetic. C is twice
// the cosine of the angle, so 2 + C and 2 - C are the squared lengths of 1 + z1 and 1 - z1.
double TuButterworthFilter::Magnitude(double Frequency, bool Low) const {
    const double C = 2 * std::cos(2 * M_PI * Frequency * fSRR);
    const double P = Low ? 2 + C : C - 2;
    double m = 1;
    for (int32_t i = 0; i < fOrder / 2; ++i) {
        const double a0 = fAB[size_t(4 * i)], b1 = fAB[size_t(4 * i + 2)], b2 = fAB[size_t(4 * i + 3)];
        m = P * P * a0 * a0 * m / (b1 * b1 + 1 + b2 * b2 + 2 * b2 + ((b1 - C) * b2 - b1) * C);
    }
    if (fOrder & 1) {
        const double c0 = fAB[size_t(4 * (fOrder / 2))], d1 = fAB[size_t(4 * (fOrder / 2) + 2)];
        m = P * c0 * c0 * m / (d1 * d1 + 1 - C * d1);
    }
    // For a high-pass P is zero or negative, and the first-order section uses it unsquared, hence
    // fabs. The tiny offset turns an exact zero into 1e-32, so a logarithm gives -320 dB and not
    // minus infinity.
    return std::fabs(m + 1e-32);
}

double TuButterworthFilter::MagnitudeLog10(double Frequency) const {
    return 10 * std::log10(MagnitudeSquared(Frequency));
}

std::complex<double> TuButterworthFilter::Response(double Frequency) const {
    const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * Frequency * fSRR), z2 = z1 * z1;
    std::complex<double> h = 1;
    for (int32_t i = 0; i < fOrder / 2; ++i) {
        const double* c = &fAB[size_t(4 * i)];
        h *= (c[0] + c[1] * z1 + c[0] * z2) / (1.0 - c[2] * z1 - c[3] * z2);
    }
    if (fOrder & 1) {
        const double* c = &fAB[size_t(4 * (fOrder / 2))];
        h *= c[0] * (1.0 + FirstOrderSign() * z1) / (1.0 - c[2] * z1);
    }
    return h;
}

void TuButterworthFilter::Complex(double Frequency, double& Real, double& Imaginary) const {
    const std::complex<double> h = Response(Frequency);
    Real = h.real();
    Imaginary = h.imag();
}

void TuButterworthFilter::Complex(double Frequency, float& Real, float& Imaginary) const {
    const std::complex<double> h = Response(Frequency);
    Real = float(h.real());
    Imaginary = float(h.imag());
}

double TuButterworthFilter::Phase(double Frequency) const {
    const std::complex<double> h = Response(Frequency);
    // The angle is wrapped to -pi to pi, so a curve over frequency can jump by a full turn.
    return std::atan2(h.imag(), h.real());
}

void TuButterworthFilter::ResetStates() {
    std::fill(fState.begin(), fState.begin() + fOrder, 0.0);
}

void TuButterworthFilter::PushStates() {
    // Saves the whole state array but no coefficients; nested pushes are undone in reverse order.
    fStateStack.push_back(fState);
}

void TuButterworthFilter::PopStates() {
    if (fStateStack.empty()) return;
    fState = fStateStack.back();
    fStateStack.pop_back();
}

} // namespace tarvo::dsp
