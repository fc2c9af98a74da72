#pragma once
// The section cascade shared by the Butterworth and Chebyshev families:
// second-order sections (1 ± z^-1)² / (1 − c0·z^-1 − c1·z^-2), transposed
// direct form II, and for an odd order one first-order section
// (1 ± z^-1) / (1 − c·z^-1); + for the low-pass, − for the high-pass.
// Coefficients and states share one layout: c0, c1 (s1, s2) per section, then
// the first-order entry at Order − 1.
#include "audio/dsp/ZEZ_Complex.h"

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

// |Gain² · product of the sections' squared magnitudes| with CosW = cos ω.
inline double SectionsMagnitudeSquared(const double* C, uint32_t Order, bool HighPass, double Gain, double CosW) {
    const double cw = 2 * CosW, n = HighPass ? cw - 2 : cw + 2;
    double r = Gain * Gain;
    for (uint32_t k = 0; k + 1 < Order; k += 2) {
        const double c0 = C[k], c1 = C[k + 1];
        r *= n * n / (1 + c0 * c0 + c1 * c1 + 2 * c1 + cw * (c1 * (c0 - cw) - c0));
    }
    if (Order & 1) {
        const double c = C[Order - 1];
        r *= n / (1 + c * c - c * cw);
    }
    return std::fabs(r);
}

// N(ω) and D(ω) of the sections, for the response and the phase.
template <typename F> inline void ForEachSection(const double* C, uint32_t Order, bool HighPass, double W, F&& Use) {
    const double c = std::cos(W), s = std::sin(W), sign = HighPass ? -1 : 1;
    const TComplex64 e1{c, -s}, e2 = e1 * e1, one{1, 0};
    const TComplex64 n1 = one + TComplex64{sign * e1.Re, sign * e1.Im};
    for (uint32_t k = 0; k + 1 < Order; k += 2)
        Use(n1 * n1, one - TComplex64{C[k] * e1.Re, C[k] * e1.Im} - TComplex64{C[k + 1] * e2.Re, C[k + 1] * e2.Im});
    if (Order & 1) Use(n1, one - TComplex64{C[Order - 1] * e1.Re, C[Order - 1] * e1.Im});
}

// H(e^iω) = Gain · product of N/D.
inline TComplex64 SectionsResponse(const double* C, uint32_t Order, bool HighPass, double Gain, double W) {
    TComplex64 h{Gain, 0};
    ForEachSection(C, Order, HighPass, W, [&](const TComplex64& N, const TComplex64& D) { h = h * N / D; });
    return h;
}

// −arg H(e^iω) without the gain: the angle of the product of conj(N)·D.
inline double SectionsPhase(const double* C, uint32_t Order, bool HighPass, double W) {
    TComplex64 p{1, 0};
    ForEachSection(C, Order, HighPass, W, [&](const TComplex64& N, const TComplex64& D) {
        p = p * TComplex64{N.Re, -N.Im} * D;
        // Only the angle counts: keep the product away from underflow.
        if (const double m = p.Magnitude(); m > 0) p = TComplex64{p.Re / m, p.Im / m};
    });
    return std::atan2(p.Im, p.Re);
}

} // namespace tarvo::dsp
