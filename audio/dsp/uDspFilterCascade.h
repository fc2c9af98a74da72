#pragma once
// Filters in series, and the base of finite-impulse-response filters.
//
// A cascade runs its stages in list order and answers the response queries
// for the whole chain (the product of the stages' responses). With OwnFilters
// set it frees the stages it holds; a cascade that received its list by
// Assign shares the stages with the source and never frees them, so each
// stage is freed once, by the cascade that took it.
//
// The FIR base convolves by overlap-add over a kernel that a descendant fills;
// setting KernelSize sizes its arrays (not on the audio thread). Processing
// is real-time safe (see uDspTypes.h).
#include "audio/dsp/uDspFilter.h"

#include <vector>

namespace tarvo::dsp {

class TCustomFilterCascade : public TCustomFilter {
  public:
    TCustomFilterCascade() = default;
    ~TCustomFilterCascade() override;
    TCustomFilterCascade(const TCustomFilterCascade&) = delete;
    TCustomFilterCascade& operator=(const TCustomFilterCascade&) = delete;

    bool OwnFilters() const { return FOwnFilters; }
    void SetOwnFilters(bool Value) { FOwnFilters = Value; }

    // Appends Filter; with OwnFilters the cascade frees it later. Allocates.
    void AddFilter(TCustomFilter* Filter);
    // Frees the stages when OwnFilters is set, then empties the list.
    virtual void Clear();
    // Removes every entry of Filter; frees it when it was in the list and
    // OwnFilters is set.
    void Delete(TCustomFilter* Filter);
    // Raises "Index out of bounds (%d)" outside 0..Count-1.
    void Delete(int32_t Index);
    // The stage at Index, or nullptr outside 0..Count-1.
    TCustomFilter* GetFilter(int32_t Index) const;
    int32_t Count() const { return int32_t(FFilterArray.size()); }

    float ProcessSample32(float Input) override;
    double ProcessSample64(double Input) override;
    int64_t ProcessSample64(int64_t Input) override;
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override;

    // 1 and 1 + 0i without stages.
    double MagnitudeSquared(double Frequency) override;
    double MagnitudeLog10(double Frequency) override;
    double Real(double Frequency) override;
    double Imaginary(double Frequency) override;
    using TCustomFilter::Complex;
    void Complex(double Frequency, double& Real, double& Imaginary) override;

    void PushStates() override;
    void PopStates() override;
    void ResetStates() override;
    void ResetStatesInt64() override;
    void Reset() override;

  protected:
    void AssignTo(TPersistent& Dest) const override;
    // Every stage gets the cascade's rate through its own setter.
    void ApplySampleRate() override;

    bool FOwnFilters = true;
    std::vector<TCustomFilter*> FFilterArray;
};

class TFilterCascade : public TCustomFilterCascade {};

class TCustomFIRFilter : public TCustomGainFrequencyFilter {
  public:
    int32_t KernelSize() const { return FKernelSize; }
    // Sizes the kernel (new taps 0) and the buffers for a new size, a
    // negative size counting as 0, and clears the state. Allocates.
    void SetKernelSize(int32_t Value);

    using TCustomFilter::ProcessSample64;
    float ProcessSample32(float Input) override;
    double ProcessSample64(double Input) override;
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override;

    // |Σ h[k]·e^(−ikω)|² at ω = 2π·f/SampleRate: the response of the
    // processing, which applies no gain.
    double MagnitudeSquared(double Frequency) override;
    double MagnitudeLog10(double Frequency) override;

    // One snapshot of the buffers; the position is not saved.
    void PushStates() override;
    void PopStates() override;

    const std::vector<double>& Kernel() const { return FIR; }

  protected:
    void AssignTo(TPersistent& Dest) const override;
    uint32_t GetOrder() override { return uint32_t(FKernelSize); }
    void SetOrderValue(uint32_t Value) override { SetKernelSize(int32_t(Value)); }

    int32_t FKernelSize = 0;
    std::vector<double> FIR;
    std::vector<double> FHistory;
    std::vector<double> FCircular; // 2·KernelSize
    std::vector<double> FStateStack;
    int32_t FBufferPos = 0;
};

} // namespace tarvo::dsp
