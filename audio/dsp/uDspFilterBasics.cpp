/*
 * Turns the cached parameters of the second-order filters (gain factors, angle, alpha, bandwidth)
 * into five biquad coefficients. The base setters refresh those values first and then call
 * CalculateCoefficients, which reads them and does no work on the audio path. Each design divides
 * by its own leading denominator term through n, because the sample routines assume a0 = 1 and
 * store only a1 and a2. The designs share the inherited coefficient arrays, and the inherited
 * block loops read them. A factory and a class record let callers create many of these filters
 * from a list.
 */
#include "audio/dsp/uDspFilterBasics.h"

#include <memory>
#include <numbers>

namespace tarvo::dsp {

namespace {

constexpr double Sqrt2 = 1.4142135623730951;
constexpr double Pi = std::numbers::pi;

// The function's address goes into a class record, so its return type has to be the common base
// pointer and T needs a default constructor.
template <typename T> std::unique_ptr<TDspSampleRatePersistent> Make() { return std::make_unique<T>(); }

} // namespace

const TDspClassInfo TBasicGainFilter::ClassInfo{"TBasicGainFilter", Make<TBasicGainFilter>};
const TDspClassInfo TBasicPeakFilter::ClassInfo{"TBasicPeakFilter", Make<TBasicPeakFilter>};
const TDspClassInfo TBasicAllpassFilter::ClassInfo{"TBasicAllpassFilter", Make<TBasicAllpassFilter>};
const TDspClassInfo TBasicLowShelfFilter::ClassInfo{"TBasicLowShelfFilter", Make<TBasicLowShelfFilter>};
const TDspClassInfo TBasicLowShelfAFilter::ClassInfo{"TBasicLowShelfAFilter", Make<TBasicLowShelfAFilter>};
const TDspClassInfo TBasicLowShelfBFilter::ClassInfo{"TBasicLowShelfBFilter", Make<TBasicLowShelfBFilter>};
const TDspClassInfo TBasicHighShelfAFilter::ClassInfo{"TBasicHighShelfAFilter", Make<TBasicHighShelfAFilter>};
const TDspClassInfo TBasicHighShelfBFilter::ClassInfo{"TBasicHighShelfBFilter", Make<TBasicHighShelfBFilter>};
const TDspClassInfo TBasicHighcutFilter::ClassInfo{"TBasicHighcutFilter", Make<TBasicHighcutFilter>};
const TDspClassInfo TBasicLowcutFilter::ClassInfo{"TBasicLowcutFilter", Make<TBasicLowcutFilter>};
const TDspClassInfo TBasicBandpassFilter::ClassInfo{"TBasicBandpassFilter", Make<TBasicBandpassFilter>};
const TDspClassInfo TBasicNotchFilter::ClassInfo{"TBasicNotchFilter", Make<TBasicNotchFilter>};

// The classes this unit registers, in registration order.
std::vector<TDspPersistentClass> BasicFilterClasses() {
    // These are addresses of static records, so the caller gets no ownership and must not delete
    // them.
    return {&TBasicGainFilter::ClassInfo,       &TBasicPeakFilter::ClassInfo,       &TBasicAllpassFilter::ClassInfo,
            &TBasicLowShelfFilter::ClassInfo,   &TBasicLowShelfAFilter::ClassInfo,  &TBasicLowShelfBFilter::ClassInfo,
            &TBasicHighShelfAFilter::ClassInfo, &TBasicHighShelfBFilter::ClassInfo, &TBasicHighcutFilter::ClassInfo,
            &TBasicLowcutFilter::ClassInfo,     &TBasicBandpassFilter::ClassInfo,   &TBasicNotchFilter::ClassInfo};
}

// A plain gain written as a biquad: only b0 is nonzero, so the state stays out of the output. At
// +20 dB, b0 is 10.
void TBasicGainFilter::CalculateCoefficients() {
    FNominator[0] = FGainFactorSquared;
    FNominator[1] = FNominator[2] = 0;
    FDenominator[0] = FDenominator[1] = 0;
}

// Gain widens the numerator's alpha term and narrows the denominator's, so the centre reaches A².
// With A = 2, alpha = 0.5 and c = 0, n is 0.4, b0 is 1.6, b2 is 0 and a2 is 0.6; the centre gain
// is (b0 − b2)/(1 − a2) = 4.
void TBasicPeakFilter::CalculateCoefficients() {
    const double A = FGainFactor, c = FExpW0.Re, al = FAlpha;
    const double n = 1 / (A + al);
    FNominator[0] = (A + A * A * al) * n;
    FNominator[1] = -2 * c * A * n;
    FNominator[2] = (A - A * A * al) * n;
    FDenominator[0] = FNominator[1];
    FDenominator[1] = (A - al) * n;
}

// Here gain appears only in the numerator, so the poles stay put while the gain moves. At 0 dB
// numerator and denominator are equal and the filter is flat.
void TBasicPeakAFilter::CalculateCoefficients() {
    const double A2 = FGainFactorSquared, c = FExpW0.Re, al = FAlpha;
    const double n = 1 / (1 + al);
    FNominator[0] = (1 + A2 * al) * n;
    FNominator[1] = -2 * c * n;
    FNominator[2] = (1 - A2 * al) * n;
    FDenominator[0] = FNominator[1];
    FDenominator[1] = (1 - al) * n;
}

void TBasicOrfanidisPeakFilter::CalculateCoefficients() {
    // G2 and GB2 are squared gains. GB2 = G is the geometric mean of 1 and G², which puts the band
    // edges halfway in dB between the reference and the peak.
    const double G0 = 1, G = FGainFactor, G2 = FGainFactorSquared, GB2 = FGainFactor;
    if (G == G0) { // the design divides 0 by 0 here; the flat filter is the answer
        FNominator[0] = 1;
        FNominator[1] = FNominator[2] = FDenominator[0] = FDenominator[1] = 0;
        return;
    }
    const double W0 = FW0, K = HalfTangentW0(), s = FExpW0.Im;
    const double F = G2 == G0 * G0 ? 1 : (GB2 - G0 * G0) / (G2 - G0 * G0);
    const double dw = 2 * W0 * std::sinh(FBandWidth * Ln2Half);
    const double P = (W0 * W0 - Pi * Pi) * (W0 * W0 - Pi * Pi), Q = (Pi * dw) * (Pi * dw);
    // G1 becomes the gain at half the sample rate. Its square is a weighted mean of 1 and G2, so
    // it lies between them, which keeps the ratio under the root in W2 from going negative. The
    // 3.141 limit on W0 keeps P above zero.
    const double G1 = std::sqrt(std::fabs((G0 * G0 * P + G2 * F * Q) / (P + F * Q)));
    const double G12 = G1 * G1;
    // W0 / s makes up for the frequency warping of the tangent: it is near 1 at low frequencies
    // and 1.57 at a quarter of the sample rate.
    const double dW = 2 * K * std::sinh(FBandWidth * Ln2Half * W0 / s);
    const double W2 = K * K * std::sqrt((G2 - G12) / (G2 - G0 * G0));
    const double C = dW * dW * std::fabs(GB2 - G12) -
                     2 * W2 * (std::fabs(GB2 - G0 * G1) - std::sqrt((GB2 - G0 * G0) * (GB2 - G12)));
    const double D = 2 * W2 * (std::fabs(G2 - G0 * G1) - std::sqrt((G2 - G0 * G0) * (G2 - G12)));
    const double B = std::sqrt((C + D) / std::fabs(G2 - GB2));
    const double Ah = std::sqrt((G2 * C + GB2 * D) / std::fabs(G2 - GB2));
    const double n = 1 / (1 + W2 + B);
    // At 0 Hz both coefficient sums are 4·W2·n, so the gain there is 1; at half the sample rate
    // the quotient is G1.
    FNominator[0] = (G1 + G0 * W2 + Ah) * n;
    FNominator[1] = -2 * (G1 - G0 * W2) * n;
    FNominator[2] = (G1 + G0 * W2 - Ah) * n;
    FDenominator[0] = -2 * (1 - W2) * n;
    FDenominator[1] = (1 + W2 - B) * n;
}

void TBasicShapeFilter::SetShape(double Value) {
    // NaN differs from every value, so without the second test it would be stored and spread into
    // the coefficients.
    if (FShape != Value && !std::isnan(Value)) {
        FShape = Value;
        ShapeChanged();
    }
}

void TBasicShapeFilter::ShapeChanged() {
    // Alpha depends on the shape, so a shape change takes the bandwidth path, which refreshes
    // alpha before the coefficients.
    BandwidthChanged();
    CalculateCoefficients();
}

void TBasicShapeFilter::CalculateAlpha() {
    const double S = std::fabs(FShape), K = HalfTangentW0();
    const double root = std::sqrt((1 + FExpW0.Re) * 0.5);
    // The two formulas meet at |S| = 1, where both give 2·K·ln(BW + 1)/root, so alpha does not
    // jump there.
    if (S > 1)
        FAlpha = 2 * K * std::log(std::pow(FBandWidth, S) + 1) / root;
    else
        FAlpha = std::pow(2.0, S) * K * std::log(FBandWidth + 1) / root;
}

void TBasicShapeFilter::CalculateCoefficients() {
    const double S = FShape, A = FGainFactor, K = HalfTangentW0(), K2 = K * K, al = FAlpha;
    // The exponent equals S² + S/2 − 1 held between −1 and 1: it is −1 at S = 0, 0.5 at S = 1 and
    // 1 at S = 2.
    const double g = std::pow(A, (std::fabs(S * S + 0.5 * S) - std::fabs(S * S + 0.5 * S - 2)) / 2);
    double n;
    if (S < -1) { // low-shelf region
        const double r = K2 / std::pow(A, S + 2);
        n = 1 / (r + 1 + al * g);
        FDenominator[0] = 2 * (r - 1) * n;
        FDenominator[1] = (r + 1 - al * g) * n;
        // The gain at 0 Hz is u/r. It is A² where this region meets the peak region at S = −1, and
        // falls to 0 at S = −2, where u vanishes.
        const double u = K2 * (S + 2) * A, v = al / g;
        FNominator[0] = (u + v + 1) * n;
        FNominator[1] = 2 * (u - 1) * n;
        FNominator[2] = (u - v + 1) * n;
    } else if (S > 1) { // high-shelf region
        // The gain at 0 Hz stays 1, while at half the sample rate it is h·v: A² towards S = 1 and
        // 0 at S = 2.
        const double h = std::pow(A, 2 - S), v = (2 - S) * A, t = al * g;
        n = 1 / (K2 * h + 1 + t);
        FDenominator[0] = 2 * (K2 * h - 1) * n;
        FDenominator[1] = (K2 * h + 1 - t) * n;
        FNominator[0] = h * (K2 + t + v) * n;
        FNominator[1] = 2 * h * (K2 - v) * n;
        FNominator[2] = h * (v + K2 - t) * n;
    } else { // peak region
        // m holds one end of the spectrum at unity: 0 Hz for S ≥ 0, half the sample rate for S <
        // 0. The other end gets A^(2·|S|), so S = 0 is a plain peak and S = ±1 a full shelf.
        const double m = S >= 0 ? std::pow(A, 2 * S) : 1, o = std::pow(A, S);
        const double u = K2 * o, v = al * g;
        n = 1 / (u + v + 1);
        FDenominator[0] = 2 * (u - 1) * n;
        FDenominator[1] = (u - v + 1) * n;
        const double t = K2 / o, w = al / g;
        FNominator[0] = m * (t + w + 1) * n;
        FNominator[1] = 2 * m * (t - 1) * n;
        FNominator[2] = m * (t - w + 1) * n;
    }
}

void TBasicAllpassFilter::CalculateCoefficients() {
    const double A2 = FGainFactorSquared, c = FExpW0.Re, al = FAlpha;
    const double n = 1 / (1 + al);
    // The denominator must come first, since the numerator is its mirror image times A². That
    // symmetry gives the same magnitude, A², at every frequency and leaves only the phase to vary.
    FDenominator[0] = -2 * c * n;
    FDenominator[1] = (1 - al) * n;
    FNominator[0] = A2 * FDenominator[1];
    FNominator[1] = A2 * FDenominator[0];
    FNominator[2] = A2;
}

// The gain is A² at 0 Hz and 1 at half the sample rate. At 0 dB the numerator equals the
// denominator.
void TBasicLowShelfFilter::CalculateCoefficients() {
    const double A = FGainFactor, c = FExpW0.Re, t = 2 * std::sqrt(A) * FAlpha;
    const double n = 1 / ((A + 1) + (A - 1) * c + t);
    FNominator[0] = A * ((A + 1) - (A - 1) * c + t) * n;
    FNominator[1] = 2 * A * ((A - 1) - (A + 1) * c) * n;
    FNominator[2] = A * ((A + 1) - (A - 1) * c - t) * n;
    FDenominator[0] = -2 * ((A - 1) + (A + 1) * c) * n;
    FDenominator[1] = ((A + 1) + (A - 1) * c - t) * n;
}

// The low shelf mirrored about a quarter of the sample rate: c changes sign, and so do b1 and a1.
void TBasicHighShelfFilter::CalculateCoefficients() {
    const double A = FGainFactor, c = FExpW0.Re, t = 2 * std::sqrt(A) * FAlpha;
    const double n = 1 / ((A + 1) - (A - 1) * c + t);
    FNominator[0] = A * ((A + 1) + (A - 1) * c + t) * n;
    FNominator[1] = -2 * A * ((A - 1) + (A + 1) * c) * n;
    FNominator[2] = A * ((A + 1) + (A - 1) * c - t) * n;
    FDenominator[0] = 2 * ((A - 1) - (A + 1) * c) * n;
    FDenominator[1] = ((A + 1) - (A - 1) * c - t) * n;
}

// The bandwidth enters directly as the damping of the poles, not through alpha, while the zeros
// use √2 and carry the gain. The quotient is A² at 0 Hz and 1 at half the sample rate.
void TBasicLowShelfAFilter::CalculateCoefficients() {
    const double A = FGainFactor, K = HalfTangentW0(), K2 = K * K, BW = FBandWidth;
    const double n = 1 / (1 + BW * K + K2);
    FNominator[0] = (1 + Sqrt2 * A * K + A * A * K2) * n;
    FNominator[1] = 2 * (A * A * K2 - 1) * n;
    FNominator[2] = (1 - Sqrt2 * A * K + A * A * K2) * n;
    FDenominator[0] = 2 * (K2 - 1) * n;
    FDenominator[1] = (1 - BW * K + K2) * n;
}

// The reverse split: gain and √2 shape the poles, the bandwidth damps the zeros. The leading A in
// n cancels the A in its divisor, leaving 1 + √2·K/A + K²/A².
void TBasicLowShelfBFilter::CalculateCoefficients() {
    const double A = FGainFactor, K = HalfTangentW0(), K2 = K * K, BW = FBandWidth;
    const double n = A / (Sqrt2 * K + (1 + K2 / (A * A)) * A);
    FNominator[0] = (1 + BW * K + K2) * n;
    FNominator[1] = 2 * (K2 - 1) * n;
    FNominator[2] = (1 - BW * K + K2) * n;
    FDenominator[0] = 2 * (K2 / (A * A) - 1) * n;
    FDenominator[1] = (1 - Sqrt2 * K / A + K2 / (A * A)) * n;
}

// A² sits on the constant terms instead of on K², which moves the boost to the top end and leaves
// 0 Hz at 1.
void TBasicHighShelfAFilter::CalculateCoefficients() {
    const double A = FGainFactor, K = HalfTangentW0(), K2 = K * K, BW = FBandWidth;
    const double n = 1 / (1 + BW * K + K2);
    FNominator[0] = (K2 + Sqrt2 * A * K + A * A) * n;
    FNominator[1] = 2 * (K2 - A * A) * n;
    FNominator[2] = (K2 - Sqrt2 * A * K + A * A) * n;
    FDenominator[0] = 2 * (K2 - 1) * n;
    FDenominator[1] = (1 - BW * K + K2) * n;
}

// Gain moves the poles here; the A² in front of the numerator brings 0 Hz back to 1 and leaves A²
// at half the sample rate.
void TBasicHighShelfBFilter::CalculateCoefficients() {
    const double A = FGainFactor, K = HalfTangentW0(), K2 = K * K, BW = FBandWidth;
    const double n = 1 / (1 + Sqrt2 * A * K + A * A * K2);
    FNominator[0] = A * A * (1 + BW * K + K2) * n;
    FNominator[1] = A * A * 2 * (K2 - 1) * n;
    FNominator[2] = A * A * (1 - BW * K + K2) * n;
    FDenominator[0] = 2 * (A * A * K2 - 1) * n;
    FDenominator[1] = (1 - Sqrt2 * A * K + A * A * K2) * n;
}

// With c = 0, alpha = 1 and 0 dB, b is 0.25, 0.5, 0.25 and both a1 and a2 are 0, so the gain at 0
// Hz is 1.
void TBasicHighcutFilter::CalculateCoefficients() {
    const double c = FExpW0.Re, n = 1 / (1 + FAlpha);
    FNominator[0] = FGainFactorSquared * (1 - c) * 0.5 * n;
    FNominator[1] = 2 * FNominator[0];
    FNominator[2] = FNominator[0];
    FDenominator[0] = -2 * c * n;
    FDenominator[1] = (1 - FAlpha) * n;
}

// The general block loop serves: b1 = 2·b0 and b2 = b0 exactly.
void TBasicHighcutFilter::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    // The class qualifier is needed: a plain call would enter this override again without end.
    TCustomBiquadIIRFilter::ProcessBlock32(Data, SampleCount);
}

void TBasicHighcutFilter::ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) {
    TCustomBiquadIIRFilter::ProcessBlock64(Data, SampleCount);
}

// b1 is taken from b0 so that the three terms cancel at 0 Hz, which blocks a constant input.
void TBasicLowcutFilter::CalculateCoefficients() {
    const double c = FExpW0.Re, n = 1 / (1 + FAlpha);
    FNominator[0] = FGainFactorSquared * (1 + c) * 0.5 * n;
    FNominator[1] = -2 * FNominator[0];
    FNominator[2] = FNominator[0];
    FDenominator[0] = -2 * c * n;
    FDenominator[1] = (1 - FAlpha) * n;
}

// b1 = 0 and b2 = −b0 cancel at both 0 Hz and half the sample rate; the alpha in b0 sets the
// centre gain to A².
void TBasicBandpassFilter::CalculateCoefficients() {
    const double c = FExpW0.Re, n = 1 / (1 + FAlpha);
    FNominator[0] = FGainFactorSquared * FAlpha * n;
    FNominator[1] = 0;
    FNominator[2] = -FNominator[0];
    FDenominator[0] = -2 * c * n;
    FDenominator[1] = (1 - FAlpha) * n;
}

// Without alpha in the numerator, its zeros lie on the unit circle at the filter frequency, so
// that frequency is removed while both ends of the spectrum keep A².
void TBasicNotchFilter::CalculateCoefficients() {
    const double c = FExpW0.Re, n = 1 / (1 + FAlpha), A2 = FGainFactorSquared;
    FNominator[0] = A2 * n;
    FNominator[1] = A2 * (-2 * c * n);
    FNominator[2] = A2 * n;
    FDenominator[0] = -2 * c * n;
    FDenominator[1] = (1 - FAlpha) * n;
}

} // namespace tarvo::dsp
