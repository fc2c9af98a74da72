/*
 * Turns ripple, frequency, gain and order into section coefficients and one overall gain, with
 * library math or, in the automatable variants, mostly fast approximations. Data flows one way:
 * ripple gain to hyperbolic factors, then with the tangent and the angle step to FCoeffs and
 * FFilterGain, so a change must recompute everything downstream in that order. The first
 * constructor stops before the hyperbolic factors; the pass filter's constructor finishes the
 * design.
 */
#include "audio/dsp/uDspFilterChebyshevType1.h"

#include <algorithm>
#include <cmath>

namespace tarvo::dsp {

namespace {
constexpr double DecibelToLn = 0.11512925464970228; // exp(dB · this) = 10^(dB/20)
// NaN fails the comparison and comes back unchanged, so both callers test for it themselves.
double RaisedRipple(double Value) { return Value < MinimumRipple ? MinimumRipple : Value; }
} // namespace

TCustomChebyshev1Filter::TCustomChebyshev1Filter(uint32_t Order) : TCustomChebyshevFilter(std::min(Order, 32u)) {
    CalculateW0();
    ComputeOrderValues();
    CalculateRippleGain();
}

void TCustomChebyshev1Filter::SetRipple(double Value) {
    const double v = RaisedRipple(Value);
    if (FRipple != v && !std::isnan(v)) {
        FRipple = v;
        RippleChanged();
    }
}

void TCustomChebyshev1Filter::RippleChanged() {
    CalculateRippleGain();
    CalculateHypFactors();
    CalculateCoefficients();
}

void TCustomChebyshev1Filter::CalculateRippleGain() {
    FRippleGain = FRipple > -1000 ? std::exp(FRipple * DecibelToLn) : 0;
}

void TCustomChebyshev1Filter::SetFilterValues(float AFrequency, float AGain, float ARipple) {
    FFrequency = AFrequency;
    FGain_dB = AGain;
    FRipple = std::isnan(ARipple) ? FRipple : RaisedRipple(ARipple);
    CalculateW0();
    CalculateRippleGain();
    CalculateGainFactor();
    CalculateHypFactors();
    CalculateCoefficients();
}

void TCustomChebyshev1Filter::CalculateHypFactors() {
    const double R = FRippleGain;
    // R = sqrt(1 + ε²), so t = 1/ε; the minimum ripple keeps R above 1 and the root above 0. For 1
    // dB, t = 1.965 and a = 1.428.
    const double t = 1 / std::sqrt(R * R - 1);
    const double a = std::log(t + std::sqrt(1 + t * t));
    // One exponential gives both h = e^-v/2 and q = e^v/2. With 1 dB and order 2, v = 0.714, h =
    // 0.245 and q = 1.021, so sinh = 0.776 and cosh² = 1.603.
    const double h = 0.5 * std::exp(-a * FOrderInv), q = 0.25 / h;
    FHypFactors[1] = q - h;
    FHypFactors[0] = (h + q) * (h + q);
}

double TCustomChebyshev1Filter::MagnitudeLog10(double Frequency) { return 10 * std::log10(MagnitudeSquared(Frequency)); }

void TCustomChebyshev1Filter::PushStates() { FStateStack.insert(FStateStack.begin(), FState); }

void TCustomChebyshev1Filter::PopStates() {
    if (FStateStack.empty()) return;
    FState = FStateStack.front();
    FStateStack.erase(FStateStack.begin());
}

void TCustomChebyshev1Filter::ResetStates() { std::fill_n(FState.begin(), FOrder, 0.0); }

void TCustomChebyshev1Filter::AssignTo(TPersistent& Dest) const {
    TCustomChebyshevFilter::AssignTo(Dest);
    if (auto* d = dynamic_cast<TCustomChebyshev1Filter*>(&Dest)) {
        d->FRipple = FRipple;
        d->FRippleGain = FRippleGain;
        d->FCoeffs = FCoeffs;
        d->FState = FState;
        d->FStateStack = FStateStack;
    }
}

template <bool HighPass> void TCustomChebyshev1PassFilter<HighPass>::CalculateCoefficients() {
    const double K = FTanW0Half, K2 = K * K, H0 = FHypFactors[0], H1 = FHypFactors[1];
    const TComplex64 E = FExpOrdPiHalf;
    double G = FGainFactorSquared;
    TComplex64 z = E;
    // An odd order has one real pole, stored at Order - 1, and a ripple peak at 0 Hz (low-pass) or
    // half the sample rate (high-pass), hence the factor FRippleGain. Low-pass of order 1, 1 dB,
    // at a quarter of the sample rate: K = 1, t = 1.965, entry -0.326.
    if (FOrder & 1) {
        const double t = HighPass ? K / H1 : H1 * K;
        const double a = 1 / (t + 1);
        G *= HighPass ? FRippleGain * a : FRippleGain * a * t;
        FCoeffs[FOrder - 1] = (1 - t) * a;
        // Pole pairs start at 180°/n for odd orders and at 90°/n for even ones: 60° for order 3,
        // 22.5° and 67.5° for order 4.
        z = z * E;
    }
    for (uint32_t k = 0; k < FOrder / 2; ++k) {
        // H0 - cos² is the pole's squared distance from the origin, positive because cosh² exceeds
        // 1. Low-pass of order 2, 1 dB, K = 1: b = 0.907, c = 0.996, d = 0.345, entries -0.064 and
        // -0.314.
        const double b = 1 / (H0 - z.Re * z.Re);
        const double c = 2 * K * z.Re * H1 * b;
        if constexpr (HighPass) {
            const double d = 1 / (c + 1 + K2 * b);
            G *= d;
            FCoeffs[2 * k] = 2 * (1 - K2 * b) * d;
            FCoeffs[2 * k + 1] = (c - 1 - K2 * b) * d;
        } else {
            const double d = 1 / (c + b + K2);
            G *= K2 * d;
            FCoeffs[2 * k] = 2 * (b - K2) * d;
            FCoeffs[2 * k + 1] = (c - b - K2) * d;
        }
        ComplexMultiplyBySquareInPlace64(z, E);
    }
    FFilterGain = G;
}

template class TCustomChebyshev1PassFilter<false>;
template class TCustomChebyshev1PassFilter<true>;

// Automatable variants

template <bool HighPass> void TChebyshev1PassFilterAutomatable<HighPass>::CalculateW0() {
    this->FTanW0Half = FastTangent32(std::min(std::numbers::pi * this->FSRR * this->FFrequency, MaximumHalfW0));
}

template <bool HighPass> double TChebyshev1PassFilterAutomatable<HighPass>::MagnitudeSquared(double Frequency) {
    // (1 - cos ω)/2 equals sin²(ω/2), so one fast cosine replaces the squared sine.
    return SectionsMagnitudeSquared(this->FCoeffs.data(), this->FOrder, HighPass, this->FFilterGain,
                                    0.5 * (1 - FastCosine4(2 * std::numbers::pi * Frequency * this->FSRR))) +
           1e-34;
}

template <bool HighPass> double TChebyshev1PassFilterAutomatable<HighPass>::MagnitudeLog10(double Frequency) {
    // The factor 10·log10(2) turns log2 into dB. The added 1e-34 is still a normal float, so the
    // cast does not hand the logarithm a 0.
    return 3.010299956639812 * FastLog2Terms4(float(MagnitudeSquared(Frequency)));
}

template <bool HighPass> void TChebyshev1PassFilterAutomatable<HighPass>::CalculateHypFactors() {
    const double R = this->FRippleGain;
    const double s = FastSqrt64(R * R - 1);
    const float t = float(1 / s);
    const double r = FastSqrt64(double(t) * t + 1);
    const float L = FastLog2Terms3(float(t + r));
    // In base 2, e^v becomes 2^x: 1 dB and order 2 give L = 2.06, x = 1.03 and 2^x = 2.04. The
    // low-pass halves it at once, the high-pass at the end.
    const float x = float(L * this->FOrderInv);
    if constexpr (HighPass) {
        const float A = FastPower2(x), B = 1 / A;
        this->FHypFactors[1] = 0.5 * (double(A) - B);
        this->FHypFactors[0] = (0.5 * (double(A) + B)) * (0.5 * (double(A) + B));
    } else {
        const float A = float(0.5 * FastPower2(x)), B = float(0.25 / A);
        this->FHypFactors[1] = double(A) - B;
        this->FHypFactors[0] = (double(A) + B) * (double(A) + B);
    }
}

template <bool HighPass> void TChebyshev1PassFilterAutomatable<HighPass>::CalculateRippleGain() {
    if constexpr (HighPass) {
        TCustomChebyshev1Filter::CalculateRippleGain();
    } else {
        this->FRippleGain =
            this->FRipple > -1000 ? FastPower2(float(this->FRipple * ApproxDoublingsPerDecibel)) : 0;
    }
}

// The high-pass recomputes on an order change without notifying.
template <bool HighPass> void TChebyshev1PassFilterAutomatable<HighPass>::OrderChanged() {
    if constexpr (HighPass) {
        this->ComputeOrderValues();
        if (this->FOrder > 0) {
            CalculateHypFactors();
            // The order decides which section an entry belongs to, so old states would land in the
            // wrong place.
            this->ResetStates();
            this->CalculateCoefficients();
        }
    } else {
        Base::OrderChanged();
    }
}

template class TChebyshev1PassFilterAutomatable<false>;
template class TChebyshev1PassFilterAutomatable<true>;

} // namespace tarvo::dsp
