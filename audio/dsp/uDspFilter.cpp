#include "audio/dsp/uDspFilter.h"

#include "audio/dsp/uDspSingleRounding.h"

#include <algorithm>
#include <bit>
#include <numbers>
#include <typeinfo>

namespace tarvo::dsp {

namespace {
constexpr double TwoPi = 2 * std::numbers::pi;
// ln(10)/20: exp(dB · this) = 10^(dB/20).
constexpr double DecibelToLn = 0.11512925464970228;

// The biquad section from In to Out (which may be the same), with the
// arithmetic of its sample routines (Double, and in the 32-bit path y rounded
// to Single before it enters the state), the sums ordered so that each sample
// waits only for the feedback product of the one before: the state
// s0 = q − a1·y is kept as q (its input terms) and y until the end of the
// block. Real-time safe.
struct TBiquadRun {
    double b0, b1, b2, a1, a2;
    double q, s1, yp;

    template <typename T> void Plain(const T* In, T* Out, int32_t SampleCount) {
        for (int32_t i = 0; i < SampleCount; ++i) {
            const double x = In[i];
            const T y = T((b0 * x + q) - a1 * yp);
            q = b1 * x + s1;
            s1 = b2 * x - a2 * y;
            yp = y;
            Out[i] = y;
        }
    }

#if defined(TARVO_DSP_SINGLE_BITS)
    // The block the fast way (uDspSingleRounding.h), in place. The fast
    // value takes the input terms of a sample as one sum h + b0·x (q and s1
    // at the block's start) and then the feedback of the y two samples before
    // (none yet at the start: q and s1 hold it) and of the one before, each
    // with a fused multiply-add.
    __attribute__((target("fma"))) void Fused(float* Data, int32_t SampleCount) {
        const __m128d k1 = _mm_set_sd(-a1), k2 = _mm_set_sd(-a2);
        __m128d y = _mm_set_sd(yp), y2 = _mm_setzero_pd(), y2next = _mm_setzero_pd();
        double h = q, g = s1;
        for (int32_t i = 0; i < SampleCount; ++i) {
            const double x = Data[i], p0 = b0 * x, p1 = b1 * x, p2 = b2 * x;
            const __m128d fast = _mm_fmadd_sd(k1, y, _mm_fmadd_sd(k2, y2, _mm_set_sd(p0 + h)));
            y = SingleStep(_mm_set_sd(p0 + q), k1, y, fast, Data + i);
            h = p1 + g;
            g = p2;
            y2 = y2next;
            y2next = y;
            q = p1 + s1;
            s1 = p2 - a2 * _mm_cvtsd_f64(y);
        }
        yp = _mm_cvtsd_f64(y);
    }
#endif

    void Singles(float* Data, int32_t SampleCount) {
        RunSingles(*this, Data, SampleCount);
    }
};

TBiquadRun BiquadRunOf(const double* B, const double* A, const double* State) {
    return {B[0], B[1], B[2], A[0], A[1], State[0], State[1], 0};
}
void EndBiquadRun(const TBiquadRun& R, double* State) {
    State[0] = R.q - R.a1 * R.yp;
    State[1] = R.s1;
}
} // namespace

// TCustomFilter

TCustomFilter::TCustomFilter() { CalculateSampleRateReciprocal(); }

void TCustomFilter::AssignTo(TPersistent& Dest) const {
    if (auto* d = dynamic_cast<TCustomFilter*>(&Dest)) d->FSRR = FSRR;
    TDspSampleRatePersistent::AssignTo(Dest);
}

void TCustomFilter::SampleRateChanged() {
    ApplySampleRate();
    Changed();
}

void TCustomFilter::CalculateSampleRateReciprocal() { FSRR = 1 / FSampleRate; }
void TCustomFilter::ApplySampleRate() { CalculateSampleRateReciprocal(); }

float TCustomFilter::ProcessSample32(float Input) { return static_cast<float>(ProcessSample64(double(Input))); }
double TCustomFilter::ProcessSample64(double) { throw EAbstractError(); }
int64_t TCustomFilter::ProcessSample64(int64_t) { throw EAbstractError(); }

// Classes that process replace both block routines with loops over their own
// sample routine; these serve the ones that have none.
void TCustomFilter::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    for (int32_t i = 0; i < SampleCount; ++i)
        Data[i] = ProcessSample32(Data[i]);
}
void TCustomFilter::ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) {
    for (int32_t i = 0; i < SampleCount; ++i)
        Data[i] = ProcessSample64(Data[i]);
}

double TCustomFilter::MagnitudeSquared(double) { throw EAbstractError(); }
double TCustomFilter::MagnitudeLog10(double) { throw EAbstractError(); }
double TCustomFilter::Real(double) { throw EAbstractError(); }
double TCustomFilter::Imaginary(double) { throw EAbstractError(); }

double TCustomFilter::Phase(double Frequency) {
    double re, im;
    Complex(Frequency, re, im);
    return std::atan2(im, re);
}

void TCustomFilter::Complex(double, double&, double&) { throw EAbstractError(); }
void TCustomFilter::Complex(double Frequency, float& Real, float& Imaginary) {
    double re, im;
    Complex(Frequency, re, im);
    Real = float(re);
    Imaginary = float(im);
}

void TCustomFilter::PushStates() { throw EAbstractError(); }
void TCustomFilter::PopStates() { throw EAbstractError(); }
void TCustomFilter::ResetStates() { throw EAbstractError(); }
void TCustomFilter::ResetStatesInt64() { throw EAbstractError(); }
void TCustomFilter::Reset() { throw EAbstractError(); }

void TCustomFilter::GetIR(std::vector<float>& ImpulseResponse) {
    if (ImpulseResponse.empty()) return;
    PushStates();
    ImpulseResponse[0] = float(ProcessSample64(1.0));
    for (size_t i = 1; i < ImpulseResponse.size(); ++i)
        ImpulseResponse[i] = float(ProcessSample64(0.0));
    PopStates();
}

void TCustomFilter::GetIR(std::vector<double>& ImpulseResponse) {
    if (ImpulseResponse.empty()) return;
    PushStates();
    ImpulseResponse[0] = ProcessSample64(1.0);
    for (size_t i = 1; i < ImpulseResponse.size(); ++i)
        ImpulseResponse[i] = ProcessSample64(0.0);
    PopStates();
}

// TCustomFilterWithOrder

uint32_t TCustomFilterWithOrder::GetOrder() { throw EAbstractError(); }
void TCustomFilterWithOrder::SetOrderValue(uint32_t) { throw EAbstractError(); }
void TCustomFilterWithOrder::CalculateCoefficients() { throw EAbstractError(); }

// TCustomGainFrequencyFilter

TCustomGainFrequencyFilter::TCustomGainFrequencyFilter() { CalculateW0(); }

void TCustomGainFrequencyFilter::AssignTo(TPersistent& Dest) const {
    TCustomFilterWithOrder::AssignTo(Dest);
    if (auto* d = dynamic_cast<TCustomGainFrequencyFilter*>(&Dest)) {
        d->FGain_dB = FGain_dB;
        d->FGainFactor = FGainFactor;
        d->FGainFactorSquared = FGainFactorSquared;
        d->FSRR = FSRR;
        d->FFrequency = FFrequency;
        d->FW0 = FW0;
        d->FExpW0 = FExpW0;
    }
}

void TCustomGainFrequencyFilter::ApplySampleRate() {
    CalculateSampleRateReciprocal();
    CalculateW0();
    UpdateCoefficients();
}

void TCustomGainFrequencyFilter::SetGain(double Value) {
    if (FGain_dB != Value && !std::isnan(Value)) {
        FGain_dB = Value;
        GainChanged();
    }
}

void TCustomGainFrequencyFilter::SetFrequency(double Value) {
    const double v = Value < 1e-10 ? 1e-10 : Value;
    if (FFrequency != v && !std::isnan(v)) {
        FFrequency = v;
        FrequencyChanged();
    }
}

void TCustomGainFrequencyFilter::CalculateW0() {
    FW0 = TwoPi * FFrequency * FSRR;
    FExpW0.ComputeEuler(FW0);
    if (FW0 > 3.141) FW0 = 3.141;
}

void TCustomGainFrequencyFilter::CalculateGainFactor() {
    const double g = FGain_dB * 0.5;
    FGainFactor = g > -1000 ? std::exp(g * DecibelToLn) : 0;
    FGainFactorSquared = FGainFactor * FGainFactor;
}

void TCustomGainFrequencyFilter::FrequencyChanged() {
    CalculateW0();
    UpdateCoefficients();
    Changed();
}

void TCustomGainFrequencyFilter::GainChanged() {
    CalculateGainFactor();
    UpdateCoefficients();
    Changed();
}

// TCustomOrderFilter

void TCustomOrderFilter::AssignTo(TPersistent& Dest) const {
    TCustomGainFrequencyFilter::AssignTo(Dest);
    if (auto* d = dynamic_cast<TCustomOrderFilter*>(&Dest)) d->FOrder = FOrder;
}

void TCustomOrderFilter::SetOrderValue(uint32_t Value) {
    const uint32_t n = std::min(Value, GetMaximumOrder());
    if (n != GetOrder()) {
        FOrder = n;
        OrderChanged();
    }
}

void TCustomOrderFilter::OrderChanged() {
    UpdateCoefficients();
    Changed();
}

// TCustomBandwidthIIRFilter

TCustomBandwidthIIRFilter::TCustomBandwidthIIRFilter() { CalculateW0(); }

void TCustomBandwidthIIRFilter::AssignTo(TPersistent& Dest) const {
    TCustomIIRFilter::AssignTo(Dest);
    if (auto* d = dynamic_cast<TCustomBandwidthIIRFilter*>(&Dest)) d->SetBandwidth(FBandWidth);
}

void TCustomBandwidthIIRFilter::SetBandwidth(double Value) {
    const double v = Value <= 0.001 ? 0.001 : Value;
    if (FBandWidth != v && !std::isnan(v)) {
        FBandWidth = v;
        BandwidthChanged();
    }
}

void TCustomBandwidthIIRFilter::CalculateW0() {
    TCustomIIRFilter::CalculateW0();
    CalculateAlpha();
}

void TCustomBandwidthIIRFilter::CalculateAlpha() {
    const double c = FExpW0.Re, s = FExpW0.Im;
    if (s == 0)
        FAlpha = s / (2 * FBandWidth);
    else
        FAlpha = s * std::sinh(Ln2Half * std::sqrt((1 + c) * 0.5) * FBandWidth * FW0 / s);
}

void TCustomBandwidthIIRFilter::BandwidthChanged() {
    CalculateAlpha();
    UpdateCoefficients();
    Changed();
}

// TCustomBiquadIIRFilter

void TCustomBiquadIIRFilter::AssignTo(TPersistent& Dest) const {
    TCustomBandwidthIIRFilter::AssignTo(Dest);
    auto* d = dynamic_cast<TCustomBiquadIIRFilter*>(&Dest);
    if (!d) return;
    if (typeid(*d) == typeid(*this)) {
        std::copy(std::begin(FDenominator), std::end(FDenominator), d->FDenominator);
        std::copy(std::begin(FNominator), std::end(FNominator), d->FNominator);
        std::copy(std::begin(FState), std::end(FState), d->FState);
        // A copy of the saved states, so that each object owns its own.
        d->FStateStack = FStateStack;
    }
    d->CalculateCoefficients();
}

void TCustomBiquadIIRFilter::SetOrderValue(uint32_t) { throw EDspError("Order is fixed!"); }

float TCustomBiquadIIRFilter::ProcessSample32(float Input) {
    const double x = Input;
    const float y = float(FNominator[0] * x + FState[0]);
    FState[0] = FNominator[1] * x - FDenominator[0] * y + FState[1];
    FState[1] = FNominator[2] * x - FDenominator[1] * y;
    return y;
}

double TCustomBiquadIIRFilter::ProcessSample64(double Input) {
    const double y = FNominator[0] * Input + FState[0];
    FState[0] = FNominator[1] * Input - FDenominator[0] * y + FState[1];
    FState[1] = FNominator[2] * Input - FDenominator[1] * y;
    return y;
}

int64_t TCustomBiquadIIRFilter::ProcessSample64(int64_t Input) {
    // The integer path keeps its two state words in the same storage.
    auto round = [](double v) { return static_cast<int64_t>(std::nearbyint(v)); };
    const double x = double(Input);
    const int64_t s0 = std::bit_cast<int64_t>(FState[0]), s1 = std::bit_cast<int64_t>(FState[1]);
    const int64_t y = round(FNominator[0] * x) + s0;
    FState[0] = std::bit_cast<double>(round(FNominator[1] * x) - round(FDenominator[0] * double(y)) + s1);
    FState[1] = std::bit_cast<double>(round(FNominator[2] * x) - round(FDenominator[1] * double(y)));
    return y;
}

void TCustomBiquadIIRFilter::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    TBiquadRun r = BiquadRunOf(FNominator, FDenominator, FState);
    r.Singles(Data, SampleCount);
    EndBiquadRun(r, FState);
    ResetStatesIfNotFinite();
}

void TCustomBiquadIIRFilter::ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) {
    TBiquadRun r = BiquadRunOf(FNominator, FDenominator, FState);
    r.Plain(Data, Data, SampleCount);
    EndBiquadRun(r, FState);
    ResetStatesIfNotFinite();
}

// H(e^iω) = B(e^-iω)/A(e^-iω). With z = e^-iω, B(z) = z·((b0 + b2)·cos ω + b1
// + i·(b0 − b2)·sin ω) and A(z) likewise, so H is the quotient of the two
// brackets; writing cos ω as 1 − 2·sin²(ω/2) keeps the sums b0 + b1 + b2 and
// 1 + a1 + a2 apart, which narrow designs near 0 Hz need (there both are
// small differences of numbers near 2, and the expanded forms lose digits).
TComplex64 TCustomBiquadIIRFilter::Response(double Frequency, bool SignedSine) const {
    const double w = TwoPi * Frequency * FSRR, h = std::sin(0.5 * w), phi2 = 2 * h * h;
    const double s = SignedSine ? std::sin(w) : std::sqrt(phi2 * (2 - phi2));
    const double b0 = FNominator[0], b1 = FNominator[1], b2 = FNominator[2];
    const double a1 = FDenominator[0], a2 = FDenominator[1];
    const TComplex64 n{(b0 + b1 + b2) - phi2 * (b0 + b2), (b0 - b2) * s};
    const TComplex64 d{(1 + a1 + a2) - phi2 * (1 + a2), (1 - a2) * s};
    return n / d;
}

double TCustomBiquadIIRFilter::MagnitudeSquared(double Frequency) {
    const TComplex64 h = Response(Frequency, true);
    return h.Re * h.Re + h.Im * h.Im;
}

double TCustomBiquadIIRFilter::MagnitudeLog10(double Frequency) { return 10 * std::log10(MagnitudeSquared(Frequency)); }

// The response is reported as H(e^-iω): Imaginary is −Im H(e^iω), taken
// with the non-negative sine above half the sample rate too.
void TCustomBiquadIIRFilter::Complex(double Frequency, double& Real, double& Imaginary) {
    const TComplex64 h = Response(Frequency, false);
    Real = h.Re;
    Imaginary = -h.Im;
}

double TCustomBiquadIIRFilter::Real(double Frequency) { return Response(Frequency, false).Re; }
double TCustomBiquadIIRFilter::Imaginary(double Frequency) { return -Response(Frequency, false).Im; }

// −arg H(e^iω), with the signed sine.
double TCustomBiquadIIRFilter::Phase(double Frequency) {
    const TComplex64 h = Response(Frequency, true);
    return std::atan2(-h.Im, h.Re);
}

void TCustomBiquadIIRFilter::PushStates() { FStateStack.insert(FStateStack.begin(), {FState[0], FState[1]}); }

void TCustomBiquadIIRFilter::PopStates() {
    if (FStateStack.empty()) return;
    FState[0] = FStateStack.front()[0];
    FState[1] = FStateStack.front()[1];
    FStateStack.erase(FStateStack.begin());
}

void TCustomBiquadIIRFilter::ResetStates() { FState[0] = FState[1] = 0; }
void TCustomBiquadIIRFilter::ResetStatesInt64() { FState[0] = FState[1] = std::bit_cast<double>(int64_t(0)); }
void TCustomBiquadIIRFilter::Reset() { SetGain(0); }

} // namespace tarvo::dsp
