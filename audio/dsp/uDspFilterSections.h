#pragma once
// The section cascade shared by the Butterworth and Chebyshev families:
// second-order sections (1 ± z^-1)² / (1 − c0·z^-1 − c1·z^-2), transposed
// direct form II, and for an odd order one first-order section
// (1 ± z^-1) / (1 − c·z^-1); + for the low-pass, − for the high-pass.
// Coefficients and states share one layout: c0, c1 (s1, s2) per section, then
// the first-order entry at Order − 1.
#include "audio/dsp/uDspComplex.h"

#include <cmath>
#include <cstdint>

namespace tarvo::dsp {

inline constexpr uint32_t SectionEntries = 64;

// One sample through the sections; T is the type that carries the signal
// from section to section (float in the 32-bit paths), the states stay
// Double. Real-time safe.
template <bool HighPass, typename T> inline T RunSections(const double* C, double* S, uint32_t Order, T Input) {
    constexpr double two = HighPass ? -2.0 : 2.0;
    T y = Input;
    const uint32_t pairs = Order / 2;
    for (uint32_t k = 0; k < 2 * pairs; k += 2) {
        const T x = y;
        y = T(x + S[k]);
        S[k] = C[k] * y + two * x + S[k + 1];
        S[k + 1] = C[k + 1] * y + x;
    }
    if (Order & 1) {
        const uint32_t j = Order - 1;
        const T x = y;
        y = T(x + S[j]);
        S[j] = HighPass ? C[j] * y - x : C[j] * y + x;
    }
    return y;
}

// True when the first Order states are finite.
inline bool SectionStatesFinite(const double* S, uint32_t Order) {
    double sum = 0;
    for (uint32_t i = 0; i < Order; ++i)
        sum += S[i] * 0; // NaN or infinity turn the product into NaN
    return sum == 0;
}

// The responses below are written around 0 Hz: with φ = sin²(ω/2), a
// second-order section is (2·cos ω ± 2) / ((1 − c1)·cos ω − c0 + i·(1 + c1)·sin ω)
// (the common factor e^-iω cancels), so the small sums 1 − c0 − c1 of narrow
// low designs are formed once and exactly instead of as differences of
// expanded terms.

// |Gain² · product of the sections' squared magnitudes| at φ = sin²(ω/2).
inline double SectionsMagnitudeSquared(const double* C, uint32_t Order, bool HighPass, double Gain, double Phi) {
    const double s2 = 4 * Phi * (1 - Phi); // sin² ω
    const double n2 = HighPass ? 16 * Phi * Phi : 16 * (1 - Phi) * (1 - Phi);
    double r = Gain * Gain;
    for (uint32_t k = 0; k + 1 < Order; k += 2) {
        const double c0 = C[k], c1 = C[k + 1];
        const double re = (1 - c0 - c1) - 2 * Phi * (1 - c1), im = 1 + c1;
        r *= n2 / (re * re + im * im * s2);
    }
    if (Order & 1) {
        const double c = C[Order - 1];
        r *= (HighPass ? 4 * Phi : 4 * (1 - Phi)) / ((1 - c) * (1 - c) * (1 - Phi) + (1 + c) * (1 + c) * Phi);
    }
    return std::fabs(r);
}

inline double HalfAngleSineSquared(double W) {
    const double h = std::sin(0.5 * W);
    return h * h;
}

// H(e^iω) = Gain · product of the sections; Normalise keeps only the angle
// (the product is rescaled to magnitude 1 after each section).
inline TComplex64 SectionsResponse(const double* C, uint32_t Order, bool HighPass, double Gain, double W,
                                   bool Normalise = false) {
    const double phi = HalfAngleSineSquared(W), s = std::sin(W);
    const TComplex64 n{HighPass ? -4 * phi : 4 * (1 - phi), 0};
    TComplex64 h{Gain, 0};
    for (uint32_t k = 0; k + 1 < Order; k += 2) {
        const double c0 = C[k], c1 = C[k + 1];
        h = h * n / TComplex64{(1 - c0 - c1) - 2 * phi * (1 - c1), (1 + c1) * s};
        if (Normalise)
            if (const double m = h.Magnitude(); m > 0) h = TComplex64{h.Re / m, h.Im / m};
    }
    if (Order & 1) {
        // (1 ± e^-iω)/(1 − c·e^-iω), the factor e^-iω/2 cancelled.
        const double c = C[Order - 1], ch = std::cos(0.5 * W), sh = std::sin(0.5 * W);
        const TComplex64 n1 = HighPass ? TComplex64{0, 2 * sh} : TComplex64{2 * ch, 0};
        h = h * n1 / TComplex64{(1 - c) * ch, (1 + c) * sh};
    }
    return h;
}

// −arg H(e^iω); the gain does not enter.
inline double SectionsPhase(const double* C, uint32_t Order, bool HighPass, double W) {
    const TComplex64 h = SectionsResponse(C, Order, HighPass, 1, W, true);
    return std::atan2(-h.Im, h.Re);
}

} // namespace tarvo::dsp
