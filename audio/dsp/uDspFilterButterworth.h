#pragma once
// Butterworth low-pass, high-pass and split-band filters of order 0 to 64,
// designed by the bilinear transform and run as a cascade of second-order
// sections plus one first-order section for an odd order. Orders above 64
// are clamped, by the constructor as by the setter. The design frequency
// (times the downsampling factor) is kept below half the sample rate, where
// the pre-warped frequency would turn infinite or negative.
//
// Processing is real-time safe (see uDspTypes.h); a block that leaves a state
// non-finite clears the states. The split-band filter answers only its
// two-output routines; its single-output ones raise.
// Not uDspButterworthFilter.h (the modules' kernels): one gain on the input
// and unit numerators here, so the two differ in the last bits from order 3.
#include "audio/dsp/uDspFilter.h"
#include "audio/dsp/uDspFilterSections.h"

#include <array>
#include <numbers>

namespace tarvo::dsp {

class TCustomButterworthFilter : public TCustomOrderFilter {
public:
    explicit TCustomButterworthFilter(uint32_t Order);

    double MagnitudeLog10(double Frequency) override;
    double Real(double Frequency) override;
    double Imaginary(double Frequency) override;
    void PushStates() override; // allocates: not for the audio thread
    void PopStates() override;
    void ResetStates() override;
    void ResetStatesInt64() override { ResetStates(); }
    // Gain := 0 dB.
    void Reset() override { SetGain(0); }

    int32_t DownsampleAmount() const { return FDownsamplePow; }
    // The design frequency is multiplied by 2^Value (0 .. 30); the
    // coefficients follow at the next recalculation.
    void SetDownsampleAmount(int32_t Value);
    int32_t DownsampleFaktor() const { return FDownsampleFak; }
    // Stores frequency and gain without setters or notification; the
    // coefficients follow at the next recalculation.
    void SetFilterValues(float AFrequency, float AGain);

    double FilterGain() const { return FFilterGain; }
    double TanW0() const { return FTanW0; }
    const double* Coefficients() const { return FCoeffs.data(); }

protected:
    void AssignTo(TPersistent& Dest) const override;
    void CalculateW0() override;
    uint32_t GetMaximumOrder() override { return 64; }
    void OrderChanged() override;
    void ComputeOrderValues();
    void ResetStatesIfNotFinite() {
        if (!SectionStatesFinite(FState.data(), FOrder)) ResetStates();
    }
    // The shared design: the second-order and first-order coefficients, the
    // gain multiplied by d·K² (d·K) per section when LowPass, by d alone else.
    void DesignSections(bool LowPass);

    int32_t FDownsamplePow = 0;
    int32_t FDownsampleFak = 1;
    double FFilterGain = 1;
    double FOrderInv = 0;
    double FPiHalfOrderInv = 0;
    TComplex64 FExpOrdPiHalf{};
    double FTanW0 = 0;
    std::array<double, SectionEntries> FCoeffs{};
    std::array<double, SectionEntries> FState{};
    std::vector<std::array<double, SectionEntries>> FStateStack; // most recent first
};

// The pass filters: one cascade, low or high.
template <bool HighPass> class TCustomButterworthPassFilter : public TCustomButterworthFilter {
public:
    explicit TCustomButterworthPassFilter(uint32_t Order) : TCustomButterworthFilter(Order) {
        CalculateCoefficients();
    }
    using TCustomButterworthFilter::ProcessSample64;
    float ProcessSample32(float Input) override {
        return RunSections<HighPass, float>(FCoeffs.data(), FState.data(), FOrder, float(FFilterGain * Input));
    }
    double ProcessSample64(double Input) override {
        return RunSections<HighPass, double>(FCoeffs.data(), FState.data(), FOrder, FFilterGain * Input);
    }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override {
        FilterBlock32<TCustomButterworthPassFilter>(*this, Data, SampleCount);
        ResetStatesIfNotFinite();
    }
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override {
        FilterBlock64<TCustomButterworthPassFilter>(*this, Data, SampleCount);
        ResetStatesIfNotFinite();
    }
    // ProcessSample32 over a block, states in registers for the first two
    // orders (as TakeFirstOrder and TakeSecondOrder below), and without
    // ProcessBlock32's reset of non-finite states: the same samples as one
    // call a sample, always.
    void ProcessSamples32(float* Data, int32_t SampleCount) {
        if (FOrder == 1) {
            TFirstOrder f = TakeFirstOrder();
            for (int32_t i = 0; i < SampleCount; ++i)
                Data[i] = f.Step(Data[i]);
            KeepFirstOrder(f);
        } else if (FOrder == 2) {
            TSecondOrder f = TakeSecondOrder();
            for (int32_t i = 0; i < SampleCount; ++i)
                Data[i] = f.Step(Data[i]);
            KeepSecondOrder(f);
        } else {
            FilterBlock32<TCustomButterworthPassFilter>(*this, Data, SampleCount);
        }
    }
    // A first-order filter's ProcessSample32 with its gain, coefficient and
    // state held by the caller, for loops that keep several filters in
    // registers: TakeFirstOrder copies them out (Order must be 1),
    // KeepFirstOrder puts the state back.
    struct TFirstOrder {
        double Gain, Coefficient, State;
        float Step(float Input) {
            const float x = float(Gain * Input);
            const float y = float(x + State);
            State = HighPass ? Coefficient * y - x : Coefficient * y + x;
            return y;
        }
    };
    TFirstOrder TakeFirstOrder() const { return {FFilterGain, FCoeffs[0], FState[0]}; }
    void KeepFirstOrder(const TFirstOrder& Run) { FState[0] = Run.State; }
    // The same for a second-order filter (Order must be 2).
    struct TSecondOrder {
        double Gain, C0, C1, S0, S1;
        float Step(float Input) {
            constexpr double two = HighPass ? -2.0 : 2.0;
            const float x = float(Gain * Input);
            const float y = float(x + S0);
            S0 = C0 * y + two * x + S1;
            S1 = C1 * y + x;
            return y;
        }
    };
    TSecondOrder TakeSecondOrder() const {
        return {FFilterGain, FCoeffs[0], FCoeffs[1], FState[0], FState[1]};
    }
    void KeepSecondOrder(const TSecondOrder& Run) { FState[0] = Run.S0, FState[1] = Run.S1; }
    double MagnitudeSquared(double Frequency) override {
        return SectionsMagnitudeSquared(FCoeffs.data(), FOrder, HighPass, FFilterGain,
                                        HalfAngleSineSquared(2 * std::numbers::pi * Frequency * FSRR)) +
               1e-34;
    }
    using TCustomButterworthFilter::Complex;
    void Complex(double Frequency, double& Real, double& Imaginary) override {
        const TComplex64 h = SectionsResponse(FCoeffs.data(), FOrder, HighPass, FFilterGain, 2 * std::numbers::pi * Frequency * FSRR);
        Real = h.Re;
        Imaginary = h.Im;
    }
    double Phase(double Frequency) override {
        return SectionsPhase(FCoeffs.data(), FOrder, HighPass, 2 * std::numbers::pi * Frequency * FSRR);
    }

protected:
    void CalculateCoefficients() override {
        if (FOrder == 0) return;
        FFilterGain = FGainFactorSquared;
        DesignSections(!HighPass);
    }
};

using TCustomButterworthLowPassFilter = TCustomButterworthPassFilter<false>;
using TCustomButterworthHighPassFilter = TCustomButterworthPassFilter<true>;

class TButterworthLowPassFilter : public TCustomButterworthLowPassFilter {
public:
    explicit TButterworthLowPassFilter(uint32_t Order = 0) : TCustomButterworthLowPassFilter(Order) {}
};
class TButterworthHighPassFilter : public TCustomButterworthHighPassFilter {
public:
    explicit TButterworthHighPassFilter(uint32_t Order = 0) : TCustomButterworthHighPassFilter(Order) {}
};

// The same filters with a fast tangent for the pre-warping and fast cosine
// and logarithm in the response queries.
template <bool HighPass> class TButterworthPassFilterAutomatable : public TCustomButterworthPassFilter<HighPass> {
    using Base = TCustomButterworthPassFilter<HighPass>;

public:
    explicit TButterworthPassFilterAutomatable(uint32_t Order = 0) : Base(Order) {
        CalculateW0();
        this->CalculateCoefficients();
    }
    double MagnitudeSquared(double Frequency) override {
        const double r = SectionsMagnitudeSquared(this->FCoeffs.data(), this->FOrder, HighPass, this->FFilterGain,
                                                  0.5 * (1 - FastCosine3(2 * std::numbers::pi * Frequency * this->FSRR)));
        return r + (HighPass ? 1e-24 : 1e-34);
    }
    double MagnitudeLog10(double Frequency) override {
        return 3.010299956639812 * FastLog2Terms4(float(MagnitudeSquared(Frequency)));
    }

protected:
    void CalculateW0() override {
        Base::CalculateW0();
        this->FTanW0 = FastTangent64(0.5 * this->FW0);
    }
};
using TButterworthLowPassFilterAutomatable = TButterworthPassFilterAutomatable<false>;
using TButterworthHighPassFilterAutomatable = TButterworthPassFilterAutomatable<true>;

// Low and high output at once from one design: the sum of the two is flat.
class TCustomButterworthSplitBandFilter : public TCustomButterworthFilter,
                                          public IDspSplitter32,
                                          public IDspSplitter64 {
public:
    explicit TCustomButterworthSplitBandFilter(uint32_t Order);

    // Real-time safe.
    void ProcessSample32(float Input, float& Lowpass, float& Highpass) override;
    void ProcessSample64(double Input, double& Lowpass, double& Highpass) override;
    // The single-output routines raise "Please use the function ProcessSample!".
    float ProcessSample32(float Input) override;
    double ProcessSample64(double Input) override;
    using TCustomButterworthFilter::ProcessSample64;

    // The response of the sum of both outputs.
    double MagnitudeSquared(double Frequency) override;
    using TCustomButterworthFilter::Complex;
    void Complex(double Frequency, double& Real, double& Imaginary) override;
    void ResetStates() override;

protected:
    void AssignTo(TPersistent& Dest) const override;
    void CalculateCoefficients() override;

    double FKs = 0; // K^Order
    std::array<double, SectionEntries> FHPState{};
};

class TButterworthSplitBandFilter : public TCustomButterworthSplitBandFilter {
public:
    explicit TButterworthSplitBandFilter(uint32_t Order = 0) : TCustomButterworthSplitBandFilter(Order) {}
};

} // namespace tarvo::dsp
