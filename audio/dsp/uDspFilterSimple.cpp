/*
 * Runs sample blocks through first-order sections and works out their coefficients and responses.
 * The shelves, the high-cut and the low-cut share one loop, TOnePoleRun: each block method passes
 * the gain, offset and state factors M and P that turn the loop into its own filter, and gets
 * FState back at the end. The all-pass goes through FilterBlock32 and FilterBlock64 instead.
 * FState carries one block into the next, so the blocks of a signal must arrive in order.
 */
#include "audio/dsp/uDspFilterSimple.h"

#include "audio/dsp/uDspSingleRounding.h"

#include <numbers>

namespace tarvo::dsp {

namespace {

constexpr double TwoPi = 2 * std::numbers::pi;

// The one-value state stacks: the most recent entry last.
void PushState(std::vector<double>& Stack, double State) { Stack.push_back(State); }
void PopState(std::vector<double>& Stack, double& State) {
    // An unmatched pop leaves State as it was.
    if (Stack.empty()) return;
    State = Stack.back();
    Stack.pop_back();
}

// F·(1 + s·e^-iω)/(1 − C·e^-iω) at ω, s = +1 (low-pass) or −1 (high-pass).
void FirstOrderResponse(double F, double C, double Sign, double W, double& Re, double& Im) {
    // W is in radians per sample. At W = 0, e is 1, so the numerator is 2·F for Sign = +1 and 0
    // for Sign = −1.
    double sn, cs;
    SineCosine64(W, sn, cs);
    const TComplex64 e{cs, -sn};
    const TComplex64 one{1, 0};
    const TComplex64 h = TComplex64{F, 0} * (one + TComplex64{Sign * e.Re, Sign * e.Im}) /
                         (one - TComplex64{C * e.Re, C * e.Im});
    Re = h.Re;
    Im = h.Im;
}

// The one-pole sections over a block, in place, with the arithmetic of their
// sample routines: t = F·x + Offset and y = State + t (each rounded to T),
// State = M·t + P·y. The sums are ordered so that each sample waits only for
// the feedback product P·y of the one before: the state is kept as its input
// part r = M·t and y until the end of the block. Real-time safe.
struct TOnePoleRun {
    double F, Offset, M, P;
    double r, yp;

    template <typename T> void Plain(const T* In, T* Out, int32_t SampleCount) {
        for (int32_t i = 0; i < SampleCount; ++i) {
            // With F = M = 1, P = 0.5, r = yp = 0 and inputs 1, 0: y = 1 leaves r = yp = 1, then y
            // = (0 + 1) + 0.5 = 1.5.
            const T t = T(F * In[i] + Offset);
            const T y = T((t + r) + P * yp);
            r = M * t;
            yp = y;
            Out[i] = y;
        }
    }

#if defined(TARVO_DSP_SINGLE_BITS)
    // The block the fast way (uDspSingleRounding.h), in place.
    __attribute__((target("fma"))) void Fused(float* Data, int32_t SampleCount) {
        const __m128d p = _mm_set_sd(P);
        __m128d y = _mm_set_sd(yp);
        for (int32_t i = 0; i < SampleCount; ++i) {
            const float t = float(F * Data[i] + Offset);
            y = SingleStep(_mm_set_sd(t + r), p, y, Data + i);
            r = M * t;
        }
        // y stays in a register during the loop; End needs the last output in yp.
        yp = _mm_cvtsd_f64(y);
    }
#endif

    void Singles(float* Data, int32_t SampleCount) {
        RunSingles(*this, Data, SampleCount);
    }

    void End(double& State) const {
        // After an empty block yp is still 0 and r the old State, so State comes back unchanged.
        State = r + P * yp;
        // A NaN would feed itself through P from block to block. The samples already written stay
        // as they are.
        if (!std::isfinite(State)) State = 0;
    }
};

void OnePoleBlock(float* Data, int32_t SampleCount, double F, double Offset, double M, double P,
                  double& State) {
    // State goes in as r with yp = 0, so the first output is t + State, as in the sample routines.
    TOnePoleRun run{F, Offset, M, P, State, 0};
    run.Singles(Data, SampleCount);
    run.End(State);
}

void OnePoleBlock(double* Data, int32_t SampleCount, double F, double Offset, double M, double P,
                  double& State) {
    TOnePoleRun run{F, Offset, M, P, State, 0};
    run.Plain(Data, Data, SampleCount);
    run.End(State);
}

} // namespace

// TCustomFirstOrderFilter

void TCustomFirstOrderFilter::AssignTo(TPersistent& Dest) const {
    TCustomIIRFilter::AssignTo(Dest);
    // The cast gives null for a Dest outside this class, which then gets just what the base call
    // copied.
    if (auto* d = dynamic_cast<TCustomFirstOrderFilter*>(&Dest)) {
        d->FState = FState;
        d->FStates = FStates; // each object owns its own copy
    }
}

void TCustomFirstOrderFilter::SetOrderValue(uint32_t) { throw EDspError("Order is fixed!"); }

double TCustomFirstOrderFilter::MagnitudeSquared(double) { return FGainFactor; }
double TCustomFirstOrderFilter::MagnitudeLog10(double) { return FGain_dB; }

double TCustomFirstOrderFilter::Real(double Frequency) {
    double re, im;
    Complex(Frequency, re, im);
    return re;
}

double TCustomFirstOrderFilter::Imaginary(double Frequency) {
    double re, im;
    Complex(Frequency, re, im);
    return im;
}

void TCustomFirstOrderFilter::PushStates() { PushState(FStates, FState); }
void TCustomFirstOrderFilter::PopStates() { PopState(FStates, FState); }

// Shelves

void TCustomFirstOrderShelfFilter::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    // The state FCoefficient·t − FAddCoeff·y written as M·t + P·y, hence the minus sign.
    OnePoleBlock(Data, SampleCount, FFilterGain, 0, FCoefficient, -FAddCoeff, FState);
}

void TCustomFirstOrderShelfFilter::ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) {
    OnePoleBlock(Data, SampleCount, FFilterGain, 0, FCoefficient, -FAddCoeff, FState);
}

void TFirstOrderLowShelfFilter::CalculateCoefficients() {
    const double K = HalfTangentW0(), g = FGainFactor;
    // For K = 1, g = 2: F = 3/1.5 = 2, C = 1/3, A = −1/3. The gain is 2·(4/3)/(2/3) = 4 = g² at 0
    // Hz and 2·(2/3)/(4/3) = 1 at half the sample rate.
    FFilterGain = (K * g + 1) / (K / g + 1);
    FCoefficient = (g * K - 1) / (g * K + 1);
    FAddCoeff = (K - g) / (K + g);
}

void TFirstOrderHighShelfFilter::CalculateCoefficients() {
    const double K = HalfTangentW0(), g = FGainFactor;
    // This is g² divided by the low shelf's response: its F inverted, its C and A swapped.
    FFilterGain = (K / g + 1) / (g * K + 1) * FGainFactorSquared;
    FCoefficient = (K - g) / (K + g);
    FAddCoeff = (g * K - 1) / (g * K + 1);
}

// High-cut

void TFirstOrderHighcutFilter::CalculateCoefficients() {
    const double K = HalfTangentW0();
    // K = 1/3 gives F = g²/4 and C = 1/2, so the gain at 0 Hz is 2·F/(1 − C) = g².
    FFilterGain = FGainFactorSquared * K / (K + 1);
    FCoefficient = (1 - K) / (1 + K);
}

void TFirstOrderHighcutFilter::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    // The offset is added after the gain, so FFilterGain does not scale it.
    OnePoleBlock(Data, SampleCount, FFilterGain, DenormalOffset32, 1, FCoefficient, FState);
}

void TFirstOrderHighcutFilter::ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) {
    OnePoleBlock(Data, SampleCount, FFilterGain, 1e-34, 1, FCoefficient, FState);
}

double TFirstOrderHighcutFilter::MagnitudeSquared(double Frequency) {
    const double cw = std::cos(TwoPi * Frequency * FSRR), F = FFilterGain, C = FCoefficient;
    // At half the sample rate cw = −1 makes the numerator 0; the 1e-34 keeps the result above
    // zero.
    return std::fabs(F * F * (2 + 2 * cw) / (C * C + 1 - 2 * C * cw)) + 1e-34;
}

void TFirstOrderHighcutFilter::Complex(double Frequency, double& Real, double& Imaginary) {
    FirstOrderResponse(FFilterGain, FCoefficient, +1, TwoPi * Frequency * FSRR, Real, Imaginary);
}

// Low-cut

void TFirstOrderLowcutFilter::CalculateCoefficients() {
    const double K = HalfTangentW0();
    // K = 1/3 gives F = 3·g²/4 and C = 1/2, so the gain at half the sample rate is 2·F/(1 + C) =
    // g².
    FFilterGain = FGainFactorSquared / (K + 1);
    FCoefficient = (1 - K) / (1 + K);
}

void TFirstOrderLowcutFilter::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    OnePoleBlock(Data, SampleCount, FFilterGain, 0, -1, FCoefficient, FState);
}

void TFirstOrderLowcutFilter::ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) {
    OnePoleBlock(Data, SampleCount, FFilterGain, 0, -1, FCoefficient, FState);
}

double TFirstOrderLowcutFilter::MagnitudeSquared(double Frequency) {
    const double cw = std::cos(TwoPi * Frequency * FSRR), F = FFilterGain, C = FCoefficient;
    // 2·cw − 2 is −|1 − e^-iω|², at most 0, so fabs is what makes the quotient positive.
    return std::fabs(F * F * (2 * cw - 2) / (C * C + 1 - 2 * C * cw)) + 1e-34;
}

void TFirstOrderLowcutFilter::Complex(double Frequency, double& Real, double& Imaginary) {
    FirstOrderResponse(FFilterGain, FCoefficient, -1, TwoPi * Frequency * FSRR, Real, Imaginary);
}

// All-pass

void TFirstOrderAllpassFilter::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    FilterBlock32<TFirstOrderAllpassFilter>(*this, Data, SampleCount);
    // A NaN state would persist even at c = 0, since 0·NaN is NaN.
    if (!std::isfinite(FState)) FState = 0;
}

void TFirstOrderAllpassFilter::ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) {
    FilterBlock64<TFirstOrderAllpassFilter>(*this, Data, SampleCount);
    if (!std::isfinite(FState)) FState = 0;
}

void TFirstOrderAllpassFilter::Complex(double Frequency, float& Real, float& Imaginary) {
    const double cw = std::cos(TwoPi * Frequency * FSRR), c = FCoefficient;
    // D is at least (1 − |c|)², so it stays above 0 while |c| < 1.
    const double D = c * c + 1 + 2 * c * cw;
    Real = float(((c * c + 1) * cw + 2 * c) / D);
    // The root is |sin ω|, which equals sin ω from 0 to half the sample rate.
    Imaginary = float(std::sqrt(1 - cw * cw) * (1 - c * c) / D);
}

// This class does not derive from TCustomFirstOrderFilter, so it keeps a stack of its own.
void TFirstOrderAllpassFilter::PushStates() { PushState(FStates, FState); }
void TFirstOrderAllpassFilter::PopStates() { PopState(FStates, FState); }

void TFirstOrderAllpassFilter::AssignTo(TPersistent& Dest) const {
    TCustomFilter::AssignTo(Dest);
    if (auto* d = dynamic_cast<TFirstOrderAllpassFilter*>(&Dest)) {
        d->FState = FState;
        d->FStates = FStates;
    }
}

} // namespace tarvo::dsp
