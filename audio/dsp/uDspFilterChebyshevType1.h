#pragma once
// Chebyshev type 1 low-pass and high-pass filters of order 0 to 32 with a
// passband ripple in dB (1 dB after construction). The ripple band lies
// between 0 and +Ripple dB relative to Gain; at the frequency the gain is
// exactly Gain. Orders above 32 are clamped, by the constructor as by the
// setter; a ripple below 0.001 dB (for which the design is undefined) is
// raised to 0.001 dB.
//
// Processing is real-time safe (see uDspTypes.h); a block that leaves a state
// non-finite clears the states.
#include "audio/dsp/uDspFilterChebyshev.h"
#include "audio/dsp/uDspFilterSections.h"

#include <array>
#include <numbers>

namespace tarvo::dsp {

inline constexpr double MinimumRipple = 0.001;

class TCustomChebyshev1Filter : public TCustomChebyshevFilter {
public:
    explicit TCustomChebyshev1Filter(uint32_t Order);

    double Ripple() const { return FRipple; }
    // Recomputes without notification.
    void SetRipple(double Value);
    // Stores frequency, gain and ripple without setters or notification and
    // recomputes the design.
    void SetFilterValues(float AFrequency, float AGain, float ARipple);

    double MagnitudeLog10(double Frequency) override;
    void PushStates() override; // allocates: not for the audio thread
    void PopStates() override;
    void ResetStates() override;
    // Gain := 0 dB; the states are kept.
    void Reset() override { SetGain(0); }

    double RippleGain() const { return FRippleGain; }
    const double* Coefficients() const { return FCoeffs.data(); }

protected:
    void AssignTo(TPersistent& Dest) const override;
    uint32_t GetMaximumOrder() override { return 32; }
    void CalculateHypFactors() override;
    void RippleChanged();
    virtual void CalculateRippleGain();
    void ResetStatesIfNotFinite() {
        if (!SectionStatesFinite(FState.data(), FOrder)) ResetStates();
    }

    double FRipple = 1.0;
    double FRippleGain = 0;
    std::array<double, SectionEntries> FCoeffs{};
    std::array<double, SectionEntries> FState{};
    std::vector<std::array<double, SectionEntries>> FStateStack; // most recent first
};

template <bool HighPass> class TCustomChebyshev1PassFilter : public TCustomChebyshev1Filter {
public:
    explicit TCustomChebyshev1PassFilter(uint32_t Order) : TCustomChebyshev1Filter(Order) {
        CalculateHypFactors();
        CalculateCoefficients();
    }
    using TCustomChebyshev1Filter::ProcessSample64;
    double ProcessSample64(double Input) override {
        return RunSections<HighPass, double>(FCoeffs.data(), FState.data(), FOrder, FFilterGain * Input);
    }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override {
        for (int32_t i = 0; i < SampleCount; ++i)
            Data[i] = float(TCustomChebyshev1PassFilter::ProcessSample64(double(Data[i])));
        ResetStatesIfNotFinite();
    }
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override {
        FilterBlock64<TCustomChebyshev1PassFilter>(*this, Data, SampleCount);
        ResetStatesIfNotFinite();
    }
    double MagnitudeSquared(double Frequency) override {
        return SectionsMagnitudeSquared(FCoeffs.data(), FOrder, HighPass, FFilterGain,
                                        HalfAngleSineSquared(2 * std::numbers::pi * Frequency * FSRR)) +
               1e-34;
    }
    using TCustomChebyshev1Filter::Complex;
    void Complex(double Frequency, double& Real, double& Imaginary) override {
        const TComplex64 h =
            SectionsResponse(FCoeffs.data(), FOrder, HighPass, FFilterGain, 2 * std::numbers::pi * Frequency * FSRR);
        Real = h.Re;
        Imaginary = h.Im;
    }
    double Phase(double Frequency) override {
        return SectionsPhase(FCoeffs.data(), FOrder, HighPass, 2 * std::numbers::pi * Frequency * FSRR);
    }

protected:
    void CalculateCoefficients() override;
};

using TCustomChebyshev1LowpassFilter = TCustomChebyshev1PassFilter<false>;
using TCustomChebyshev1HighpassFilter = TCustomChebyshev1PassFilter<true>;

class TChebyshev1LowpassFilter : public TCustomChebyshev1LowpassFilter {
public:
    explicit TChebyshev1LowpassFilter(uint32_t Order = 0) : TCustomChebyshev1LowpassFilter(Order) {}
};
class TChebyshev1HighpassFilter : public TCustomChebyshev1HighpassFilter {
public:
    explicit TChebyshev1HighpassFilter(uint32_t Order = 0) : TCustomChebyshev1HighpassFilter(Order) {}
};

// The same filters with fast tangent, cosine, logarithm, 2^x and square
// roots in place of the library functions.
template <bool HighPass> class TChebyshev1PassFilterAutomatable : public TCustomChebyshev1PassFilter<HighPass> {
    using Base = TCustomChebyshev1PassFilter<HighPass>;

public:
    explicit TChebyshev1PassFilterAutomatable(uint32_t Order = 0) : Base(Order) {
        CalculateRippleGain();
        CalculateW0();
        CalculateHypFactors();
        this->CalculateCoefficients();
    }
    double MagnitudeSquared(double Frequency) override;
    double MagnitudeLog10(double Frequency) override;

protected:
    void CalculateW0() override;
    void CalculateHypFactors() override;
    void CalculateRippleGain() override;
    void OrderChanged() override;
};
using TChebyshev1LowpassFilterAutomatable = TChebyshev1PassFilterAutomatable<false>;
using TChebyshev1HighpassFilterAutomatable = TChebyshev1PassFilterAutomatable<true>;

} // namespace tarvo::dsp
