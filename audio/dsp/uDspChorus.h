#pragma once
// Multi-voice chorus: the input is written into one swept ring (see
// TSweptRing) and each of Stages voices reads it back through a delay that its
// own LFO sweeps over the range Depth sets; a dry copy read from the middle of
// the ring is mixed in. The LFOs are spread evenly in phase; Drift detunes and
// dephases them at random, from a generator of the object's own (rack threads
// must not share one), which tests can seed.
//
// Setters that resize the ring or re-spread the LFOs (Speed, Drift, Depth,
// Stages, SampleRate) are not real-time safe; the ring's capacity only grows.
// Processing is real-time safe.
#include "audio/dsp/uDspVibrato.h"

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace tarvo::dsp {

class TCustomDspChorus : public TDspSampleRatePersistent {
  public:
    TCustomDspChorus();
    double Speed() const { return FSpeed; }
    double Depth() const { return FDepth; }
    double Mix() const { return FMix; }
    double Drift() const { return FDrift; }
    uint8_t Stages() const { return FStages; }
    // Non-finite values change nothing.
    void SetSpeed(double Value);
    void SetDrift(double Value);
    // NaN and a depth whose ring would not fit a 32-bit size change nothing.
    void SetDepth(double Value);
    // Clamped to [0, 1]: 0 is dry only, 1 the voices only.
    void SetMix(double Value);
    void SetStages(uint8_t Value);
    // Raises "Index out of bounds (%d)" outside 0 .. Stages - 1.
    TSimpleOscillator64& GetLFO(int32_t Index);
    // Room for depths up to MaxDepth at the current rate and for up to
    // MaxStages stages, so that Depth, Speed, Drift, Mix and Stages within
    // them neither allocate nor free. Not real-time safe.
    void Reserve(double MaxDepth, uint8_t MaxStages);
    // Restarts the drift's random sequence.
    void SetRandomSeed(uint64_t Seed) { FRandom.seed(Seed); }
    double StageMix() const { return FStageMix; }
    int32_t BufferSize() const { return FRing.BufferSize; }
    int32_t RealBufSize() const { return FRing.RealBufSize; }
    int32_t BufferInPos() const { return FBufferInPos; }
    int32_t BufferOutPos() const { return FBufferOutPos; }
    // Silences the ring; positions and LFOs go on.
    void Reset() { FRing.Clear(); }

  protected:
    float Step(float Input) { return StepIn<float>(FRing, Input); }
    // One sample through a ring of any width, summed in TSum.
    template <typename TSum, typename TSample> TSum StepIn(TSweptRing<TSample>& Ring, TSum Input) {
        TSum y = static_cast<TSum>((1 - FMix) * Ring.Value(FBufferOutPos));
        if (++FBufferOutPos >= Ring.RealBufSize) FBufferOutPos = 4;
        const size_t n = FLFOs.size();
        size_t k = 0;
        // Voices in pairs (two reads at once), summed in their order.
        for (; k + 2 <= n; k += 2) {
            TSimpleOscillator64& a = *FLFOs[k];
            TSimpleOscillator64& b = *FLFOs[k + 1];
            a.CalculateNextSample();
            b.CalculateNextSample();
            std::conditional_t<TSweptRing<TSample>::Half, float, TSample> r[2];
            Ring.ReadTwo(FBufferInPos, a.Sine(), b.Sine(), r);
            y = static_cast<TSum>(y + FStageMix * r[0]);
            y = static_cast<TSum>(y + FStageMix * r[1]);
        }
        for (; k < n; ++k) {
            FLFOs[k]->CalculateNextSample();
            y = static_cast<TSum>(y + FStageMix * Ring.Read(FBufferInPos, FLFOs[k]->Sine()));
        }
        Ring.Write(FBufferInPos, TSweptRing<TSample>::Stored(Input));
        return y;
    }
    // Data[i] = Step(Data[i]) over a block, the same values bit for bit; four
    // voices are read at once where the processor has 256-bit registers.
    void StepBlock(float* Data, int32_t SampleCount);
#if defined(__x86_64__)
    void StepBlockAvx(float* Data, int32_t SampleCount);
#endif
    void SampleRateChanged() override;
    void AssignTo(TPersistent& Dest) const override;
    void SpeedChanged();
    void StagesChanged();
    void CalculateStageMix();
    virtual void CalculateBufferSize();
    double NextRandom() { return static_cast<double>(FRandom() >> 11) * 0x1p-53; }

    double FSpeed = 2.0;
    double FDepth = 0.5;
    double FMix = 0.5;
    uint8_t FStages = 0;
    double FStageMix = 0;
    int32_t FBufferInPos = 0;
    int32_t FBufferOutPos = 0;
    std::vector<std::unique_ptr<TSimpleOscillator64>> FLFOs;
    // Oscillators of stages that were taken away, kept for the next ones.
    std::vector<std::unique_ptr<TSimpleOscillator64>> FSpareLFOs;
    double FDrift = 0;
    TSweptRing<float> FRing;
    std::mt19937_64 FRandom{std::random_device{}()};
};

class TDspChorus32 final : public TCustomDspChorus, public IDspProcessor32 {
  public:
    float ProcessSample32(float Input) override { return Step(Input); }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override {
        StepBlock(Data, SampleCount);
    }
};

// The chorus with its ring in Half, Single or Double (Half after
// construction); voices interpolate in the ring's precision, a half ring's in
// Single. The 32-bit routines sum in Single, the 64-bit ones in Double.
class TDspChorus final : public TCustomDspChorus, public IDspProcessor32, public IDspProcessor64 {
  public:
    TDspChorus() { CalculateBufferSize(); }
    TPrecisionFloat BufferPrecision() const { return FBufferPrecision; }
    // A change clears the ring. Not real-time safe.
    void SetBufferPrecision(TPrecisionFloat Value);

    float ProcessSample32(float Input) override {
        switch (FBufferPrecision) {
        case TPrecisionFloat::pcDouble:
            return StepIn<float>(FRing64, Input);
        case TPrecisionFloat::pcHalf:
            return StepIn<float>(FRing16, Input);
        default:
            return StepIn<float>(FRing, Input);
        }
    }
    double ProcessSample64(double Input) override {
        switch (FBufferPrecision) {
        case TPrecisionFloat::pcDouble:
            return StepIn<double>(FRing64, Input);
        case TPrecisionFloat::pcHalf:
            return StepIn<double>(FRing16, Input);
        default:
            return StepIn<double>(FRing, Input);
        }
    }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override;
    void Reset() {
        FRing.Clear();
        FRing64.Clear();
        FRing16.Clear();
    }

  protected:
    // The single ring keeps the geometry; a half or double ring follows its size.
    void CalculateBufferSize() override;
    void AssignTo(TPersistent& Dest) const override;

    TPrecisionFloat FBufferPrecision = TPrecisionFloat::pcHalf;
    TSweptRing<double> FRing64;
    TSweptRing<THalfFloat> FRing16;
};

} // namespace tarvo::dsp
