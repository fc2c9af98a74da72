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
#include "audio/dsp/ZEZ_DspVibrato.h"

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
    float Step(float Input) {
        float y = static_cast<float>((1 - FMix) * FRing.Samples[FBufferOutPos]);
        if (++FBufferOutPos >= FRing.RealBufSize) FBufferOutPos = 4;
        for (auto& lfo : FLFOs) {
            lfo->CalculateNextSample();
            y = static_cast<float>(y + FStageMix * FRing.Read(FBufferInPos, lfo->Sine()));
        }
        FRing.Write(FBufferInPos, Input);
        return y;
    }
    void SampleRateChanged() override;
    void AssignTo(TPersistent& Dest) const override;
    void SpeedChanged();
    void StagesChanged();
    void CalculateStageMix();
    void CalculateBufferSize();
    double NextRandom() { return static_cast<double>(FRandom() >> 11) * 0x1p-53; }

    double FSpeed = 2.0;
    double FDepth = 0.5;
    double FMix = 0.5;
    uint8_t FStages = 0;
    double FStageMix = 0;
    int32_t FBufferInPos = 0;
    int32_t FBufferOutPos = 0;
    std::vector<std::unique_ptr<TSimpleOscillator64>> FLFOs;
    double FDrift = 0;
    TSweptRing<float> FRing;
    std::mt19937_64 FRandom{std::random_device{}()};
};

class TDspChorus32 final : public TStepProcessor32<TCustomDspChorus> {};

} // namespace tarvo::dsp
