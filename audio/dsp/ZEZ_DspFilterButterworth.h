#pragma once
// Butterworth low-pass, high-pass and split-band filters of order 0 to 64,
// designed by the bilinear transform and run as a cascade of second-order
// sections plus one first-order section for an odd order. Orders above 64
// are clamped, by the constructor as by the setter. The design frequency
// (times the downsampling factor) is kept below half the sample rate, where
// the pre-warped frequency would turn infinite or negative.
//
// Processing is real-time safe (see ZEZ_Types.h); a block that leaves a state
// non-finite clears the states. The split-band filter answers only its
// two-output routines; its single-output ones raise.
#include "audio/dsp/ZEZ_DspFilter.h"
#include "audio/dsp/ZEZ_DspFilterSections.h"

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
    virtual void SetFilterValues(float AFrequency, float AGain);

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
    // orders, and without ProcessBlock32's reset of non-finite states: the
    // same samples as one call a sample, always.
    void ProcessSamples32(float* Data, int32_t SampleCount) {
        const double* c = FCoeffs.data();
        double* s = FState.data();
        const double g = FFilterGain;
        if (FOrder == 1) {
            TCustomButterworthPassFilter* f[1] = {this};
            float* d[1] = {Data};
            FirstOrderSideBySide32(f, d, SampleCount);
        } else if (FOrder == 2) {
            constexpr double two = HighPass ? -2.0 : 2.0;
            const double c0 = c[0], c1 = c[1];
            double s0 = s[0], s1 = s[1];
            for (int32_t i = 0; i < SampleCount; ++i) {
                const float x = float(g * Data[i]);
                const float y = float(x + s0);
                s0 = c0 * y + two * x + s1;
                s1 = c1 * y + x;
                Data[i] = y;
            }
            s[0] = s0, s[1] = s1;
        } else {
            FilterBlock32<TCustomButterworthPassFilter>(*this, Data, SampleCount);
        }
    }
    // ProcessSamples32 of N filters over N blocks of one length side by
    // side, so that their recursions overlap in the processor.
    template <int N>
    static void ProcessSamples32(TCustomButterworthPassFilter* const (&Filters)[N], float* const (&Data)[N],
                                 int32_t SampleCount) {
        bool first = true;
        for (auto* f : Filters)
            first = first && f->FOrder == 1;
        if (first)
            FirstOrderSideBySide32(Filters, Data, SampleCount);
        else
            for (int k = 0; k < N; ++k)
                Filters[k]->ProcessSamples32(Data[k], SampleCount);
    }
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
    // First-order filters only.
    template <int N>
    static void FirstOrderSideBySide32(TCustomButterworthPassFilter* const (&Filters)[N], float* const (&Data)[N],
                                       int32_t SampleCount) {
        double g[N], c[N], s[N];
        for (int k = 0; k < N; ++k)
            g[k] = Filters[k]->FFilterGain, c[k] = Filters[k]->FCoeffs[0], s[k] = Filters[k]->FState[0];
        for (int32_t i = 0; i < SampleCount; ++i)
            for (int k = 0; k < N; ++k) {
                const float x = float(g[k] * Data[k][i]);
                const float y = float(x + s[k]);
                s[k] = HighPass ? c[k] * y - x : c[k] * y + x;
                Data[k][i] = y;
            }
        for (int k = 0; k < N; ++k)
            Filters[k]->FState[0] = s[k];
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
