/*
 * Evaluates analogue filter responses. For second-order sections, a changed parameter updates the
 * derived gain factor or alpha where needed, then recomputes six stored coefficients, either from
 * a table of laws or from a shape value; Complex64 only reads those coefficients. The weighting
 * curves store nothing and compute their response afresh from fixed poles and zeros. Magnitude,
 * decibels and phase are all derived from the virtual Complex64, so a new filter type gets them by
 * supplying that one method.
 */
#include "audio/dsp/uDspAnalogueFilterPrototypes.h"

#include <cmath>
#include <numbers>

namespace tarvo::dsp {

namespace {
constexpr double DecibelToLn = 0.11512925464970228; // exp(dB · this) = 10^(dB/20)
const char* const FixedOrder = "The order of a biquad filter can not be changed";

using TC = TComplex64;
// The weighting curves take s in radians per second, unlike the sections, whose s is relative to
// their own frequency.
TC Jw(double Frequency) {
    return {0, 2 * std::numbers::pi * Frequency};
}
// One first-order factor s + p. Its size is at least |p| for an imaginary s, so with p above 0 a
// product of such factors cannot vanish, even at 0 Hz.
TC Plus(TC s, double p) {
    return {s.Re + p, s.Im};
}

// The twelve sections: N0, N1, N2, D0, D1, D2 from g = 10^(Gain/40) and alpha.
struct TSectionLaw {
    const char* Name;
    // Has to fill all three entries of both N and D, since the values of the previous computation
    // are still in them.
    void (*Compute)(double g, double a, double* N, double* D);
};
// The row number is the template argument Law, so the order must match the aliases in the header;
// moving a row would silently give a class another filter. Since g is 10^(Gain/40), g * g is the
// full linear gain: +12 dB gives g of about 1.995 and g * g of about 3.98.
const TSectionLaw SectionLaws[12] = {
    {"TAnalogueLowpassFilterPrototype",
     [](double g, double a, double* N, double* D) {
         N[0] = g * g, N[1] = 0, N[2] = 0, D[0] = 1, D[1] = a, D[2] = 1;
     }},
    {"TAnalogueHighpassFilterPrototype",
     [](double g, double a, double* N, double* D) {
         N[0] = 0, N[1] = 0, N[2] = g * g, D[0] = 1, D[1] = a, D[2] = 1;
     }},
    {"TAnalogueBandpassFilterPrototype",
     [](double g, double a, double* N, double* D) {
         // At the centre frequency the terms 1 and s² cancel in the denominator, leaving g²·a / a,
         // so the peak gain is g² for any bandwidth.
         N[0] = 0, N[1] = g * g * a, N[2] = 0, D[0] = 1, D[1] = a, D[2] = 1;
     }},
    {"TAnalogueAllpassFilterPrototype",
     [](double g, double a, double* N, double* D) {
         // The numerator is the denominator with its middle sign turned, times g²; the magnitude
         // is therefore g² at every frequency and only the phase varies.
         N[0] = g * g, N[1] = -g * g * a, N[2] = g * g, D[0] = 1, D[1] = a, D[2] = 1;
     }},
    {"TAnalogueNotchFilterPrototype",
     [](double, double a, double* N, double* D) {
         N[0] = 1, N[1] = 0, N[2] = 1, D[0] = 1, D[1] = a, D[2] = 1;
     }},
    {"TAnaloguePeakFilterPrototype",
     [](double g, double a, double* N, double* D) {
         // At the centre this leaves g·a over a / g, again g²; far from it on either side the
         // response returns to 1.
         N[0] = 1, N[1] = g * a, N[2] = 1, D[0] = 1, D[1] = a / g, D[2] = 1;
     }},
    {"TAnalogueLowshelfFilterPrototype",
     [](double g, double a, double* N, double* D) {
         // The outer terms give g² at 0 Hz and g / g = 1 far above. The three low shelves share
         // them and differ in the ratio N[1] / D[1]: g here, g² in the A law and 1 in the B law.
         // The high shelves mirror this by swapping the outer terms.
         const double r = std::sqrt(g);
         N[0] = g * g, N[1] = g * r * a, N[2] = g, D[0] = 1, D[1] = r * a, D[2] = g;
     }},
    {"TAnalogueHighshelfFilterPrototype",
     [](double g, double a, double* N, double* D) {
         const double r = std::sqrt(g);
         N[0] = g, N[1] = g * r * a, N[2] = g * g, D[0] = g, D[1] = r * a, D[2] = 1;
     }},
    {"TAnalogueLowshelfAFilterPrototype",
     [](double g, double a, double* N, double* D) {
         N[0] = g * g, N[1] = g * g * a, N[2] = g, D[0] = 1, D[1] = a, D[2] = g;
     }},
    {"TAnalogueHighshelfAFilterPrototype",
     [](double g, double a, double* N, double* D) {
         N[0] = g, N[1] = g * g * a, N[2] = g * g, D[0] = g, D[1] = a, D[2] = 1;
     }},
    {"TAnalogueLowshelfBFilterPrototype",
     [](double g, double a, double* N, double* D) {
         N[0] = g * g, N[1] = g * a, N[2] = g, D[0] = 1, D[1] = g * a, D[2] = g;
     }},
    {"TAnalogueHighshelfBFilterPrototype",
     [](double g, double a, double* N, double* D) {
         N[0] = g, N[1] = g * a, N[2] = g * g, D[0] = g, D[1] = g * a, D[2] = 1;
     }},
};

// Gives each class a plain function with the base-pointer return type that the Create field
// requires.
template <typename T> std::unique_ptr<TCustomBiquadAnalogueFilterPrototype> Make() {
    return std::make_unique<T>();
}
} // namespace

// TCustomAnalogueFilterPrototype

TComplex32 TCustomAnalogueFilterPrototype::Complex32(float Frequency) {
    const TComplex64 c = Complex64(double(Frequency));
    return {float(c.Re), float(c.Im)};
}

double TCustomAnalogueFilterPrototype::Magnitude(double Frequency) {
    const TComplex64 c = Complex64(Frequency);
    return std::sqrt(c.Re * c.Re + c.Im * c.Im);
}

double TCustomAnalogueFilterPrototype::Magnitude_dB(double Frequency) {
    const TComplex64 c = Complex64(Frequency);
    // Works on the squared magnitude, so the factor is 10 and no root is needed. A response of
    // exactly 0, such as a notch at its centre, gives minus infinity.
    return 10 * std::log10(c.Re * c.Re + c.Im * c.Im);
}

double TCustomAnalogueFilterPrototype::Phase(double Frequency) {
    const TComplex64 c = Complex64(Frequency);
    // In radians and wrapped to -π..π, so a plot over frequency can jump by 2π.
    return std::atan2(c.Im, c.Re);
}

void TCustomAnalogueArbitraryIntegerOrderFilterPrototype::SetOrder(int32_t Value) {
    if (Value != FOrder) {
        FOrder = Value;
        OrderChanged();
    }
}

// TCustomBiquadAnalogueFilterPrototype

void TCustomBiquadAnalogueFilterPrototype::SetOrder(int32_t) {
    throw EDspError(FixedOrder);
}

void TCustomBiquadAnalogueFilterPrototype::SetGain(double Value) {
    // NaN differs from every number, so without the second test it would be stored and spread into
    // the coefficients. An equal value computes nothing: SetGain(0) on a new section leaves its
    // initial coefficients in place.
    if (FGain != Value && !std::isnan(Value)) {
        FGain = Value;
        GainChanged();
    }
}

void TCustomBiquadAnalogueFilterPrototype::SetBandwidth(double Value) {
    if (FBandwidth != Value && !std::isnan(Value)) {
        FBandwidth = Value;
        BandwidthChanged();
    }
}

void TCustomBiquadAnalogueFilterPrototype::SetFrequency(double Value) {
    // A NaN fails this comparison, passes through unchanged and is dropped by the test below.
    const double v = Value < 1e-10 ? 1e-10 : Value;
    if (FFrequency != v && !std::isnan(v)) {
        FFrequency = v;
        FrequencyChanged();
    }
}

double TCustomBiquadAnalogueFilterPrototype::GetNominator(int32_t Index) const {
    if (Index < 0 || Index > 2) throw EDspError("Index out of bounds");
    return FNominator[Index];
}

double TCustomBiquadAnalogueFilterPrototype::GetDenominator(int32_t Index) const {
    if (Index < 0 || Index > 2) throw EDspError("Index out of bounds");
    return FDenominator[Index];
}

void TCustomBiquadAnalogueFilterPrototype::AssignTo(TPersistent& Dest) const {
    auto* d = dynamic_cast<TCustomBiquadAnalogueFilterPrototype*>(&Dest);
    // Only another second-order section can receive the settings; other targets are left to the
    // base class.
    if (!d) return TCustomIntegerOrderAnalogueFilterPrototype::AssignTo(Dest);
    // The finished coefficients are copied with the settings and nothing is recomputed. A target
    // of another class thus gives this section's response until one of its own parameters changes
    // and its own law runs.
    for (int i = 0; i < 3; ++i) {
        d->FNominator[i] = FNominator[i];
        d->FDenominator[i] = FDenominator[i];
    }
    d->FGain = FGain;
    d->FBandwidth = FBandwidth;
    d->FFrequency = FFrequency;
    d->FAlpha = FAlpha;
    d->FGainFactor = FGainFactor;
}

void TCustomBiquadAnalogueFilterPrototype::CalculateAlpha() {
    // A bandwidth of 1 gives 0.7071 and a bandwidth of 2 gives 1.5. Has to run before the
    // coefficients are computed, as most laws read FAlpha.
    FAlpha = 2 * std::sinh(Ln2Half * FBandwidth);
}

void TCustomBiquadAnalogueFilterPrototype::BandwidthChanged() {
    CalculateAlpha();
    CalculateCoefficients();
}

void TCustomBiquadAnalogueFilterPrototype::GainChanged() {
    // Half the gain in decibels gives the square root of the linear gain. At -2000 dB and below
    // the factor is set to exactly 0.
    FGainFactor = FGain * 0.5 > -1000 ? std::exp(FGain * 0.5 * DecibelToLn) : 0;
    CalculateCoefficients();
}

void TCustomBiquadAnalogueFilterPrototype::SetSection(double N0, double N1, double N2, double D0, double D1,
                                                      double D2) {
    FNominator[0] = N0, FNominator[1] = N1, FNominator[2] = N2;
    FDenominator[0] = D0, FDenominator[1] = D1, FDenominator[2] = D2;
}

// H(iW) with W = f / Frequency.
TComplex64 TCustomBiquadAnalogueFilterPrototype::Complex64(double Frequency) {
    // With s = iW, s² is -W², so P and Q are the real parts of denominator and numerator, while
    // the imaginary parts are W·D1 and W·N1. The quotient is then formed by multiplying with the
    // denominator's conjugate, r being one over its squared size. For a low-pass at 0 dB and
    // bandwidth 1, at its own frequency, P = 0, Q = 1 and r = 2, giving -1.414i: magnitude 1.414
    // and phase -π/2.
    const double W = Frequency / FFrequency, W2 = W * W;
    const double P = FDenominator[0] - W2 * FDenominator[2], Q = FNominator[0] - W2 * FNominator[2];
    const double r = 1 / (P * P + (W * FDenominator[1]) * (W * FDenominator[1]));
    return {(Q * P + W2 * FDenominator[1] * FNominator[1]) * r,
            W * (P * FNominator[1] - Q * FDenominator[1]) * r};
}

template <int Law> void TAnalogueSectionPrototype<Law>::CalculateCoefficients() {
    SectionLaws[Law].Compute(FGainFactor, FAlpha, FNominator, FDenominator);
}

// One record per law; Class() returns its address, so comparing those pointers tells two section
// classes apart.
template <int Law>
const TAnaloguePrototypeClassInfo TAnalogueSectionPrototype<Law>::ClassInfo{
    SectionLaws[Law].Name, Make<TAnalogueSectionPrototype<Law>>};

// The member definitions are visible only in this source file, so a further law needs a table row,
// a line here and an extern line in the header.
template class TAnalogueSectionPrototype<0>;
template class TAnalogueSectionPrototype<1>;
template class TAnalogueSectionPrototype<2>;
template class TAnalogueSectionPrototype<3>;
template class TAnalogueSectionPrototype<4>;
template class TAnalogueSectionPrototype<5>;
template class TAnalogueSectionPrototype<6>;
template class TAnalogueSectionPrototype<7>;
template class TAnalogueSectionPrototype<8>;
template class TAnalogueSectionPrototype<9>;
template class TAnalogueSectionPrototype<10>;
template class TAnalogueSectionPrototype<11>;

// Shapes

void TCustomAnalogueShapeFilterPrototype::SetShape(double Value) {
    if (FShape != Value && !std::isnan(Value)) {
        FShape = Value;
        ShapeChanged();
    }
}

const TAnaloguePrototypeClassInfo TAnalogueSimpleShapeFilterPrototype::ClassInfo{
    "TAnalogueSimpleShapeFilterPrototype", Make<TAnalogueSimpleShapeFilterPrototype>};
const TAnaloguePrototypeClassInfo TAnalogueShapeFilterPrototype::ClassInfo{
    "TAnalogueShapeFilterPrototype", Make<TAnalogueShapeFilterPrototype>};

// With 1/B standing where the table laws have alpha, Shape 0 gives the peak section, 1 the high
// shelf and -1 the low shelf; values between them blend the exponents of g. At Shape 1, for
// example, the numerator is g, g^1.5 / B, g² and the denominator g, g^0.5 / B, 1.
void TAnalogueSimpleShapeFilterPrototype::CalculateCoefficients() {
    const double S = FShape, a = std::fabs(S), B = FBandwidth, g = FGainFactor;
    auto p = [g](double e) { return std::pow(g, e); };
    SetSection(p(a) * p((a - S) / 2), p(a / 2) * g / B, p(a) * p((a + S) / 2), p((a + S) / 2),
               p(a / 2) / (p(1 - a) * B), p((a - S) / 2));
}

// Each unit of Shape has its own formula, and neighbours agree where they meet: at S = 2 both
// sides give the high shelf with middle terms h·g·al and h·al. Negative shapes mirror positive
// ones by swapping the first and last coefficients.
void TAnalogueShapeFilterPrototype::CalculateCoefficients() {
    const double S = FShape, g = FGainFactor, h = std::sqrt(g), al = FAlpha;
    auto p = [](double b, double e) { return std::pow(b, e); };
    // Beyond ±3 the end point depends on whether the section boosts or cuts. At S = -4, u is 0 and
    // v is 1, so a boost ends as the low-pass g², 0, 0 over 1, al, 1; with g below 1 the next
    // branch ends as the high-pass 0, 0, 1.
    if (S < -3 && g > 1) {
        const double u = p(g + 1, S + 4) - 1, v = p(g, S + 4);
        SetSection(g * g, u * al, u, 1, al * v, v);
    } else if (S < -3 && g < 1) {
        const double u = p(g + 1, S + 4) - 1, v = p(g, S + 4);
        SetSection(u * g, u * al, v, 1, al * v, v);
    } else if (S > 3 && g < 1) {
        const double u = p(g + 1, 4 - S) - 1, v = p(g, 4 - S);
        SetSection(v, u * al, u * g, v, al * v, 1);
    } else if (S > 3 && g > 1) {
        const double u = p(g + 1, 4 - S) - 1, v = p(g, 4 - S);
        SetSection(u, u * al, g * g, v, al * v, 1);
    } else if (std::fabs(S) > 3) {
        SetSection(1, al, 1, 1, al, 1);
    } else if (S < -2) {
        SetSection(g * g, p(h, S + 3) * g * al, g, 1, p(h, -(S + 3)) * g * al, g);
    } else if (S < -1) {
        SetSection(g * g, h * p(h, S + 2) * g * al, g, 1, p(h, 1 - (S + 2)) * al, g);
    } else if (S > 2) {
        SetSection(g, p(h, 1 - (S - 2)) * g * al, g * g, g, p(h, S - 2) * h * al, 1);
    } else if (S > 1) {
        SetSection(g, p(h, -(S - 1)) * g * g * al, g * g, g, p(h, S - 1) * al, 1);
    } else {
        const double a = std::fabs(S);
        // Covers -1 to 1. At S = 0 it reduces to 1, g·al, 1 over 1, al / g, 1, the peak section.
        SetSection(p(g, a) * p(g, (a - S) / 2), p(g, a) * g * al, p(g, a) * p(g, (a + S) / 2),
                   p(g, (a + S) / 2), p(g, a - 1) * al, p(g, (a - S) / 2));
    }
}

// Weighting curves: products of first- and second-order factors at s = i·2π·f.

void TCustomAnalogueWeightingFilterPrototype::SetOrder(int32_t) {
    throw EDspError(FixedOrder);
}

TComplex64 TAnalogueAWeightingFilterPrototype::Complex64(double Frequency) {
    constexpr double p1 = 129.42731529303637, p2 = 676.4015402138145, p3 = 4636.125126908321,
                     p4 = 76618.54393651546, K = 7390104064;
    const TC s = Jw(Frequency), s2 = s * s, d1 = Plus(s, p1), d4 = Plus(s, p4);
    // Four zeros at 0 Hz against six poles, p1 and p4 counted twice. Dividing a pole by 2π gives
    // its corner in Hz: p1 is about 20.6 Hz and p4 about 12194 Hz.
    return TC{K, 0} * s2 * s2 / (d1 * d1 * Plus(s, p2) * Plus(s, p3) * d4 * d4);
}

TComplex64 TAnalogueBWeightingFilterPrototype::Complex64(double Frequency) {
    constexpr double p1 = 129.42731565746112, p2 = 995.9, p3 = 76618.52601687096, K = 5917970000;
    const TC s = Jw(Frequency), d1 = Plus(s, p1), d3 = Plus(s, p3);
    // Three zeros at 0 Hz and five poles: a single middle pole replaces the two of the A curve, so
    // the low end falls less steeply.
    return TC{K, 0} * s * s * s / (d1 * d1 * Plus(s, p2) * d3 * d3);
}

TComplex64 TAnalogueCWeightingFilterPrototype::Complex64(double Frequency) {
    constexpr double p1 = 129.42731565746112, p2 = 76618.52601687096, K = 5912384512;
    const TC s = Jw(Frequency), d1 = Plus(s, p1), d2 = Plus(s, p2);
    // Only the double poles at both ends remain, leaving the middle nearly flat; K brings the
    // magnitude at 1000 Hz to about 1.
    return TC{K, 0} * s * s / (d1 * d1 * d2 * d2);
}

TComplex64 TAnalogueDWeightingFilterPrototype::Complex64(double Frequency) {
    constexpr double e0 = 40975000, e1 = 6532, q0 = 388360000, q1 = 21514, q2 = 1776.3, q3 = 7288.5,
                     K = 91104.32;
    const TC s = Jw(Frequency), s2 = s * s;
    // Numerator and denominator each hold a quadratic, which shapes the curve between the single
    // zero at 0 Hz and the two real poles q2 and q3.
    const TC n = s2 + TC{e1, 0} * s + TC{e0, 0};
    const TC d = s2 + TC{q1, 0} * s + TC{q0, 0};
    return TC{K, 0} * s * n / (d * Plus(s, q2) * Plus(s, q3));
}

} // namespace tarvo::dsp
