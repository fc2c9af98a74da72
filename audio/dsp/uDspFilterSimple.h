#pragma once
// One-pole/one-zero filters: low and high shelves, a high-cut (low-pass) and a
// low-cut (high-pass) with a gain, a gain-only class, and a first-order
// all-pass with a fractional-delay parameter. Processing is real-time safe
// (see uDspTypes.h); a block that leaves the state non-finite clears it.
#include "audio/dsp/uDspFilter.h"

namespace tarvo::dsp {

class TCustomFirstOrderFilter : public TCustomIIRFilter {
public:
    // Gain factor 10^(Gain/40) and Gain in dB, whatever the frequency.
    double MagnitudeSquared(double Frequency) override;
    double MagnitudeLog10(double Frequency) override;
    double Real(double Frequency) override;
    double Imaginary(double Frequency) override;

    void PushStates() override; // allocates: not for the audio thread
    void PopStates() override;
    void ResetStates() override { FState = 0; }
    void ResetStatesInt64() override { FState = 0; }
    // Stores 0 as the frequency without recomputing: the coefficients stay.
    void Reset() override { FFrequency = 0; }

    double State() const { return FState; }
    double Coefficient() const { return FCoefficient; }
    double FilterGain() const { return FFilterGain; }

protected:
    void AssignTo(TPersistent& Dest) const override;
    uint32_t GetOrder() override { return 1; }
    // Raises "Order is fixed!".
    void SetOrderValue(uint32_t Value) override;

    double FState = 0;
    double FCoefficient = 0; // C
    double FFilterGain = 0;  // F
    std::vector<double> FStates; // most recent last
};

// Gain only: no processing of its own.
class TFirstOrderGainFilter : public TCustomFirstOrderFilter {
protected:
    void CalculateCoefficients() override {}
};

// F·(1 + C·z^-1)/(1 + A·z^-1).
class TCustomFirstOrderShelfFilter : public TCustomFirstOrderFilter {
public:
    using TCustomFirstOrderFilter::ProcessSample64;
    float ProcessSample32(float Input) override {
        const float t = float(FFilterGain * Input);
        const float y = float(FState + t);
        FState = FCoefficient * t - FAddCoeff * y;
        return y;
    }
    double ProcessSample64(double Input) override {
        const double t = FFilterGain * Input;
        const double y = FState + t;
        FState = FCoefficient * t - FAddCoeff * y;
        return y;
    }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override;
    double AddCoefficient() const { return FAddCoeff; }

protected:
    double FAddCoeff = 0; // A
};

// Gain 10^(Gain/20) at 0 Hz, 1 at half the sample rate.
class TFirstOrderLowShelfFilter : public TCustomFirstOrderShelfFilter {
public:
    TFirstOrderLowShelfFilter() { CalculateCoefficients(); }

protected:
    void CalculateCoefficients() override;
};

// Gain 1 at 0 Hz, 10^(Gain/20) at half the sample rate.
class TFirstOrderHighShelfFilter : public TCustomFirstOrderShelfFilter {
public:
    TFirstOrderHighShelfFilter() { CalculateCoefficients(); }

protected:
    void CalculateCoefficients() override;
};

// Low-pass F·(1 + z^-1)/(1 − C·z^-1) with gain 10^(Gain/20) at 0 Hz. A tiny
// constant added to the input keeps the recursion out of denormal numbers.
class TFirstOrderHighcutFilter : public TCustomFirstOrderFilter {
public:
    TFirstOrderHighcutFilter() { CalculateCoefficients(); }
    using TCustomFirstOrderFilter::ProcessSample64;
    float ProcessSample32(float Input) override { return Step<float>(Input, DenormalOffset32); }
    double ProcessSample64(double Input) override { return Step<double>(Input, DenormalOffset32); }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override;
    double MagnitudeSquared(double Frequency) override;
    using TCustomFirstOrderFilter::Complex;
    void Complex(double Frequency, double& Real, double& Imaginary) override;

protected:
    void CalculateCoefficients() override;
    template <typename T> T Step(T Input, double Offset) {
        const T t = T(FFilterGain * Input + Offset);
        const T y = T(FState + t);
        FState = t + FCoefficient * y;
        return y;
    }
};

// High-pass F·(1 − z^-1)/(1 − C·z^-1) with gain 10^(Gain/20) at half the
// sample rate.
class TFirstOrderLowcutFilter : public TCustomFirstOrderFilter {
public:
    TFirstOrderLowcutFilter() { CalculateCoefficients(); }
    using TCustomFirstOrderFilter::ProcessSample64;
    float ProcessSample32(float Input) override {
        const float t = float(FFilterGain * Input);
        const float y = float(FState + t);
        FState = FCoefficient * y - t;
        return y;
    }
    double ProcessSample64(double Input) override {
        const double t = FFilterGain * Input;
        const double y = FState + t;
        FState = FCoefficient * y - t;
        return y;
    }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override;
    double MagnitudeSquared(double Frequency) override;
    using TCustomFirstOrderFilter::Complex;
    void Complex(double Frequency, double& Real, double& Imaginary) override;

protected:
    void CalculateCoefficients() override;
};

// (c + z^-1)/(1 + c·z^-1) with c = FractionalDelay/2; a new one is a
// one-sample delay. |c| >= 1 is unstable: callers keep FractionalDelay
// within (-2, 2).
class TFirstOrderAllpassFilter : public TCustomFilter {
public:
    TFirstOrderAllpassFilter() = default;
    double FractionalDelay() const { return FFractionalDelay; }
    // Inline: a swept all-pass sets it once a sample.
    void SetFractionalDelay(double Value) {
        if (FFractionalDelay != Value && !std::isnan(Value)) {
            FFractionalDelay = Value;
            CalculateCoefficient();
        }
    }

    using TCustomFilter::ProcessSample64;
    float ProcessSample32(float Input) override {
        const float y = float(FCoefficient * Input + FState);
        FState = Input - FCoefficient * y;
        return y;
    }
    double ProcessSample64(double Input) override {
        const double y = FCoefficient * Input + FState;
        FState = Input - FCoefficient * y;
        return y;
    }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override;

    double MagnitudeSquared(double) override { return 1; }
    double MagnitudeLog10(double) override { return 0; }
    // The response at z = e^-iω; the 64-bit form is not provided.
    using TCustomFilter::Complex;
    void Complex(double Frequency, float& Real, float& Imaginary) override;

    void PushStates() override; // allocates: not for the audio thread
    void PopStates() override;
    void ResetStates() override { FState = 0; }
    void ResetStatesInt64() override { FState = 0; }
    // c := 0 (a one-sample delay); FractionalDelay keeps its value.
    void Reset() override { FCoefficient = 0; }
    double Coefficient() const { return FCoefficient; }
    double State() const { return FState; }
    // SetFractionalDelay and ProcessSample64 with the delay, coefficient and
    // state held by the caller, so that a loop keeps them in registers:
    // TakeRun copies them out, KeepRun puts them back.
    struct TRun {
        double FractionalDelay, Coefficient, State;
        void SetFractionalDelay(double Value) {
            if (FractionalDelay != Value && !std::isnan(Value)) {
                FractionalDelay = Value;
                Coefficient = Value * 0.5;
            }
        }
        double Step(double Input) {
            const double y = Coefficient * Input + State;
            State = Input - Coefficient * y;
            return y;
        }
    };
    TRun TakeRun() const { return {FFractionalDelay, FCoefficient, FState}; }
    void KeepRun(const TRun& Run) {
        FFractionalDelay = Run.FractionalDelay, FCoefficient = Run.Coefficient, FState = Run.State;
    }

protected:
    void AssignTo(TPersistent& Dest) const override;
    // TRun computes the same.
    void CalculateCoefficient() { FCoefficient = FFractionalDelay * 0.5; }

    double FFractionalDelay = 0;
    double FCoefficient = 0;
    double FState = 0;
    std::vector<double> FStates; // most recent last
};

} // namespace tarvo::dsp
