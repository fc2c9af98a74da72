#pragma once
// The filter class tree: an abstract filter with sample and block processing,
// frequency-response queries and a state stack; intermediate classes that add
// an order, a gain in dB with a frequency, a bandwidth, and the biquad engine
// (transposed direct form II) with its closed-form response.
//
// Every parameter setter recomputes the dependent values and the coefficients
// before it returns and then notifies (Changed); processing never recomputes
// anything. Block and sample routines are real-time safe (see uDspTypes.h);
// a block that leaves a filter state non-finite resets that state, so one NaN
// does not silence a channel for good. Frequency responses take Hz.
#include "audio/dsp/uDspClasses.h"
#include "audio/dsp/uDspComplex.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tarvo::dsp {

// The 32-bit float nearest to 1e-24, added where a recursion must stay out of
// denormal numbers.
inline constexpr float DenormalOffset32 = 1e-24f;

class TCustomFilter : public TDspSampleRatePersistent, public IDspProcessor32, public IDspProcessor64 {
public:
    TCustomFilter();

    // Processing. Real-time safe for every class that processes.
    float ProcessSample32(float Input) override;
    double ProcessSample64(double Input) override;
    virtual int64_t ProcessSample64(int64_t Input);
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override;

    // Frequency response at the current coefficients.
    virtual double MagnitudeSquared(double Frequency);
    virtual double MagnitudeLog10(double Frequency);
    virtual double Real(double Frequency);
    virtual double Imaginary(double Frequency);
    virtual double Phase(double Frequency);
    virtual void Complex(double Frequency, double& Real, double& Imaginary);
    virtual void Complex(double Frequency, float& Real, float& Imaginary);

    // The processing state. PushStates allocates: not for the audio thread.
    virtual void PushStates();
    virtual void PopStates();
    virtual void ResetStates();
    virtual void ResetStatesInt64();
    virtual void Reset();

    // The impulse response from the current state; the state is kept. Not for
    // the audio thread.
    void GetIR(std::vector<float>& ImpulseResponse);
    void GetIR(std::vector<double>& ImpulseResponse);

    double SampleRateReciprocal() const { return FSRR; }

protected:
    void AssignTo(TPersistent& Dest) const override;
    void SampleRateChanged() override;
    void CalculateSampleRateReciprocal();
    // What depends on the sample rate, recomputed without notification.
    virtual void ApplySampleRate();

    double FSRR = 0;
};

class TCustomFilterWithOrder : public TCustomFilter {
public:
    uint32_t Order() { return GetOrder(); }
    void SetOrder(uint32_t Value) { SetOrderValue(Value); }

protected:
    virtual uint32_t GetOrder();
    virtual void SetOrderValue(uint32_t Value);
    virtual void CalculateCoefficients();
    // The single hook through which every parameter change reaches the
    // coefficients.
    void UpdateCoefficients() { CalculateCoefficients(); }
};

class TCustomGainFrequencyFilter : public TCustomFilterWithOrder {
public:
    TCustomGainFrequencyFilter();
    double Gain() const { return FGain_dB; }
    void SetGain(double Value);
    double Frequency() const { return FFrequency; }
    // Values below 1e-10 Hz become 1e-10.
    void SetFrequency(double Value);
    double GainFactor() const { return FGainFactor; }
    double GainFactorSquared() const { return FGainFactorSquared; }
    double W0() const { return FW0; }
    TComplex64 ExpW0() const { return FExpW0; }

protected:
    void AssignTo(TPersistent& Dest) const override;
    void ApplySampleRate() override;
    virtual void CalculateW0();
    void CalculateGainFactor();
    virtual void FrequencyChanged();
    virtual void GainChanged();
    // K = tan(W0/2) as sin/(1 + cos) of the unlimited angle; at or above half
    // the sample rate, where 1 + cos reaches 0 and K turns infinite or
    // negative, the tangent of the limited angle keeps the designs stable.
    double HalfTangentW0() const { return FW0 < 3.141 ? FExpW0.Im / (1 + FExpW0.Re) : std::tan(0.5 * FW0); }

    double FGain_dB = 0;
    double FGainFactor = 1;        // 10^(Gain/40)
    double FGainFactorSquared = 1; // 10^(Gain/20)
    double FFrequency = 1000;
    double FW0 = 0;      // radians per sample, at most 3.141
    TComplex64 FExpW0{}; // of the angle before that limit
};

// A gain/frequency filter whose order is variable up to a maximum.
class TCustomOrderFilter : public TCustomGainFrequencyFilter {
public:
    explicit TCustomOrderFilter(uint32_t Order) : FOrder(Order) {}

protected:
    void AssignTo(TPersistent& Dest) const override;
    uint32_t GetOrder() override { return FOrder; }
    // Clamps to GetMaximumOrder; an unchanged order does nothing.
    void SetOrderValue(uint32_t Value) override;
    virtual uint32_t GetMaximumOrder() = 0;
    virtual void OrderChanged();

    uint32_t FOrder = 0;
};

class TCustomIIRFilter : public TCustomGainFrequencyFilter {};

class TCustomBandwidthIIRFilter : public TCustomIIRFilter {
public:
    TCustomBandwidthIIRFilter();
    double BandWidth() const { return FBandWidth; }
    // In octaves; values not above 0.001 become 0.001.
    void SetBandwidth(double Value);
    double Alpha() const { return FAlpha; }

protected:
    void AssignTo(TPersistent& Dest) const override;
    void CalculateW0() override;
    virtual void CalculateAlpha();
    virtual void BandwidthChanged();

    double FBandWidth = 1.0;
    double FAlpha = 0;
};

// The biquad: H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
// A descendant computes the five coefficients; the rest is here.
class TCustomBiquadIIRFilter : public TCustomBandwidthIIRFilter {
public:
    using TCustomFilter::ProcessSample64;
    float ProcessSample32(float Input) override;
    double ProcessSample64(double Input) override;
    int64_t ProcessSample64(int64_t Input) override;
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override;

    double MagnitudeSquared(double Frequency) override;
    double MagnitudeLog10(double Frequency) override;
    double Real(double Frequency) override;
    double Imaginary(double Frequency) override;
    double Phase(double Frequency) override;
    using TCustomFilter::Complex;
    void Complex(double Frequency, double& Real, double& Imaginary) override;

    void PushStates() override;
    void PopStates() override;
    void ResetStates() override;
    void ResetStatesInt64() override;
    // Gain := 0 dB; the state is kept.
    void Reset() override;

    // b0, b1, b2 and a1, a2 (a0 is 1).
    const double* Nominator() const { return FNominator; }
    const double* Denominator() const { return FDenominator; }
    const double* State() const { return FState; }

protected:
    void AssignTo(TPersistent& Dest) const override;
    uint32_t GetOrder() override { return 2; }
    // Raises "Order is fixed!".
    void SetOrderValue(uint32_t Value) override;

    // The states are checked once per block.
    void ResetStatesIfNotFinite() {
        if (!std::isfinite(FState[0]) || !std::isfinite(FState[1])) ResetStates();
    }
    // H(e^iω); SignedSine false takes |sin ω| (above half the sample rate).
    TComplex64 Response(double Frequency, bool SignedSine) const;

    double FDenominator[2] = {0, 0};
    double FNominator[3] = {0, 0, 0};
    double FState[2] = {0, 0};
    std::vector<std::array<double, 2>> FStateStack; // most recent first
};

class TBiquadIIRFilter : public TCustomBiquadIIRFilter {};

// Block loops without a virtual call per sample: the qualified call runs the
// class's own sample routine directly.
template <typename TFilter> inline void FilterBlock32(TFilter& F, PDAVSingleFixedArray Data, int32_t SampleCount) {
    for (int32_t i = 0; i < SampleCount; ++i)
        Data[i] = F.TFilter::ProcessSample32(Data[i]);
}
template <typename TFilter> inline void FilterBlock64(TFilter& F, PDAVDoubleFixedArray Data, int32_t SampleCount) {
    for (int32_t i = 0; i < SampleCount; ++i)
        Data[i] = F.TFilter::ProcessSample64(Data[i]);
}

} // namespace tarvo::dsp
