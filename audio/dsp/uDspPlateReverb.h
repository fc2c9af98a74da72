#pragma once
// All-pass building blocks and a plate reverb made of them. TDiffusor is a
// Schroeder all-pass over a fixed delay; TModulatedDiffusor sweeps its write
// position with a sine LFO and sends its lattice output through a
// first-order all-pass, so it too passes every frequency at unit gain.
// TPlateReverb band-limits and resamples its input to an internal
// 29761 Hz, runs it through four input diffusors into two tanks (modulated
// diffusor, delay, damping low-pass, decay gain, diffusor, delay, DC-blocking
// high-pass), each feeding its own input, and resamples seven taps per side
// back by 4-point Hermite interpolation.
//
// All-pass gains are kept within [-1, 1] and the tank gain at most 1, beyond
// which the loops would grow without bound. Size setters reallocate and are
// not real-time safe (capacities only grow); processing is real-time safe.
#include "audio/dsp/uDspDelayLines.h"
#include "audio/dsp/uDspFilterButterworth.h"
#include "audio/dsp/uDspFilterSimple.h"
#include "audio/dsp/uDspSimpleOscillator.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvo::dsp {

// The rate the plate's tanks run at.
inline constexpr double PlateInternalRate = 29761;

class TDiffusor final : public TDspPersistent, public IDspProcessor32 {
  public:
    // Raises as SetBufferSize does.
    TDiffusor(int32_t ABufferSize, float AAmount);
    float Amount() const { return FAmount; }
    // Kept within [-1, 1]; NaN changes nothing.
    void SetAmount(float Value);
    int32_t BufferSize() const { return FBufferSize; }
    // Raises "Buffersize must be larger or equal than zero!" for a negative
    // value; a size whose buffer would not fit a 32-bit count changes
    // nothing. Not real-time safe.
    void SetBufferSize(int32_t Value);
    int32_t InternalBufferSize() const { return FInternalBufferSize; }

    float ProcessSample32(float Input) override {
        const int32_t p = FBufferPos;
        if (++FBufferPos >= FInternalBufferSize) FBufferPos = 0;
        const float d = FBuffer[FBufferPos];
        const float v = static_cast<float>(Input - double(FAmount) * d);
        FBuffer[p] = v;
        return static_cast<float>(double(FAmount) * v + d);
    }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    // ProcessSample32 with the buffer, position and amount held by the
    // caller, for loops that keep several diffusors in registers: TakeRun
    // copies them out, KeepRun puts the position back.
    struct TRun {
        float* Buffer;
        int32_t Size, Pos;
        double Amount;
        float Step(float Input) {
            const int32_t q = Pos + 1 < Size ? Pos + 1 : 0;
            const float d = Buffer[q];
            const float v = static_cast<float>(Input - Amount * d);
            Buffer[Pos] = v;
            Pos = q;
            return static_cast<float>(Amount * v + d);
        }
    };
    TRun TakeRun() { return {FBuffer.data(), FInternalBufferSize, FBufferPos, FAmount}; }
    void KeepRun(const TRun& Run) { FBufferPos = Run.Pos; }
    // ProcessBlock32 of N diffusors (1 or 4) in series, Diffusors[0] first,
    // a sample at a time through all of them.
    template <int N>
    static void ProcessSeries32(TDiffusor* const (&Diffusors)[N], float* Data, int32_t SampleCount);
    // Zeroes the buffer; the position stays.
    void Mute();
    // 0 is the oldest value, 1 the newest, i the one written i - 1 steps
    // before it. Raises "Index out of bounds (%d)" outside the buffer.
    float GetSample(int32_t Index) const;
    // GetSample without the check.
    float Tap(int32_t Index) const {
        const int32_t k = FBufferPos - Index;
        return FBuffer[k < 0 ? k + FInternalBufferSize : k];
    }

  protected:
    void BufferSizeChanged();

    float FAmount = 0;
    int32_t FInternalBufferSize = 0;
    std::vector<float> FBuffer;
    int32_t FBufferSize = 0;
    int32_t FBufferPos = 0;
};

class TModulatedDiffusor final : public TDspPersistent, public IDspProcessor32 {
  public:
    // The LFO runs at 29761 Hz, 0.1 Hz. Raises as SetBufferSize does.
    TModulatedDiffusor(int32_t ABufferSize, float AAmount, int32_t AExcursion);
    float Amount() const { return FAmount; }
    // Kept within [-1, 1]; NaN changes nothing.
    void SetAmount(float Value);
    int32_t BufferSize() const { return FBufferSize; }
    // As TDiffusor::SetBufferSize. Not real-time safe.
    void SetBufferSize(int32_t Value);
    int32_t Excursion() const { return FExcursion; }
    // The sweep width in samples; values below 1 become 1. Not real-time safe.
    void SetExcursion(int32_t Value);
    // Room for buffer sizes up to MaxBufferSize with excursions up to
    // MaxExcursion, so that those setters neither allocate nor free. Not
    // real-time safe.
    void Reserve(int32_t MaxBufferSize, int32_t MaxExcursion);
    float Modulation() const { return FModulation; }
    // 0 stops the LFO; other values run it at 10^(2 Value - 1) Hz.
    void SetModulation(float Value);
    int32_t InternalBufferSize() const { return FInternalBufferSize; }
    const float* BufferPointer() const { return FBuffer.data(); }
    const TSimpleOscillator64& LFO() const { return FLFO; }

    float ProcessSample32(float Input) override {
        const float r = FBuffer[FBufferOutPos];
        if (++FBufferOutPos >= FInternalBufferSize) FBufferOutPos = 0;
        if (++FBufferInPos >= FInternalBufferSize) FBufferInPos -= FInternalBufferSize;
        int32_t o;
        const float m = Sweep(FLFO.Sine(), FExcursion, o);
        FAllpass.SetFractionalDelay(double(o) - m);
        int32_t w = FBufferInPos + o;
        if (w >= FInternalBufferSize)
            w -= FInternalBufferSize;
        else if (w < 0)
            w += FInternalBufferSize;
        FLFO.CalculateNextSample();
        FBuffer[w] = static_cast<float>(double(FAmount) * r + Input);
        // The lattice's output r - g v makes the section a true all-pass
        // (g r + x written, r + g f read out would amplify up to
        // (1 + g) / (1 - g), enough to make the plate's tanks grow).
        const double e = double(r) - double(FAmount) * double(FBuffer[w]);
        return static_cast<float>(FAllpass.TFirstOrderAllpassFilter::ProcessSample64(e));
    }
    // ProcessSample32 over a block, without ProcessBlock32's reset of a
    // non-finite all-pass: the same samples as one call a sample.
    void ProcessSamples32(float* Data, int32_t SampleCount);
    // ProcessSample32 with the buffer, positions, LFO phasor and all-pass
    // held by the caller, for loops that keep several diffusors in
    // registers: TakeRun copies them out, KeepRun puts them back.
    struct TRun {
        float* Buffer;
        int32_t Size, In, Out, Excursion;
        double Amount;
        TComplex<double> Angle, Z;
        TFirstOrderAllpassFilter::TRun Allpass;
        float Step(float Input) {
            const float r = Buffer[Out];
            if (++Out >= Size) Out = 0;
            if (++In >= Size) In -= Size;
            int32_t o;
            const float m = Sweep(Z.Re, Excursion, o);
            Allpass.SetFractionalDelay(double(o) - m);
            int32_t w = In + o;
            if (w >= Size)
                w -= Size;
            else if (w < 0)
                w += Size;
            const double x = Z.Re, y = Z.Im;
            Z.Re = Angle.Re * x - Angle.Im * y;
            Z.Im = Angle.Re * y + Angle.Im * x;
            const float v = static_cast<float>(Amount * r + Input);
            Buffer[w] = v;
            return static_cast<float>(Allpass.Step(double(r) - Amount * double(v)));
        }
    };
    TRun TakeRun() {
        return {FBuffer.data(), FInternalBufferSize, FBufferInPos,    FBufferOutPos,     FExcursion,
                FAmount,        FLFO.Angle(),        FLFO.Position(), FAllpass.TakeRun()};
    }
    void KeepRun(const TRun& Run) {
        FBufferInPos = Run.In, FBufferOutPos = Run.Out;
        FLFO.SetPosition(Run.Z);
        FAllpass.KeepRun(Run.Allpass);
    }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    // Zeroes the buffer; positions, all-pass state and LFO stay.
    void Mute();
    // Counted back from the write position, as TDiffusor::GetSample.
    float GetSample(int32_t Index) const;
    // The write offset in samples, computed inline once a step: the sine
    // kept within ±0.5 (NaN gives -0.5, as fmin and fmax do) times the
    // excursion; Whole gets its nearest integer, ties to even, as nearbyint.
    static float Sweep(double Sine, int32_t Excursion, int32_t& Whole) {
        const double s = Sine > -0.5 ? (Sine < 0.5 ? Sine : 0.5) : -0.5;
        const float m = static_cast<float>(s * Excursion);
#if defined(__SSE2__)
        // |m| stays below 2^31: the conversion rounds as nearbyint does.
        Whole = _mm_cvtss_si32(_mm_set_ss(m));
#else
        Whole = static_cast<int32_t>(std::nearbyint(m));
#endif
        return m;
    }

  protected:
    void BufferSizeChanged();

    float FAmount = 0;
    int32_t FExcursion = 0;
    TSimpleOscillator64 FLFO;
    int32_t FInternalBufferSize = 0;
    std::vector<float> FBuffer;
    int32_t FBufferSize = 0;
    int32_t FBufferInPos = 0;
    int32_t FBufferOutPos = 0;
    float FModulation = 0;
    TFirstOrderAllpassFilter FAllpass;
};

class TCustomPlateReverb : public TDspSampleRatePersistent, public IDspProcessor32 {
  public:
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
};

class TPlateReverb final : public TCustomPlateReverb {
  public:
    TPlateReverb();
    TPlateReverb(const TPlateReverb&) = delete;
    TPlateReverb& operator=(const TPlateReverb&) = delete;

    // The five guarded setters raise for a negative value (the messages
    // name the parameter) and store nothing; NaN changes nothing.
    float Decay() const { return FDecay; }
    void SetDecay(float Value);
    float DecayDiffusion() const { return FDecayDiffusion; }
    void SetDecayDiffusion(float Value);
    float InputDiffusion() const { return FInputDiffusion; }
    void SetInputDiffusion(float Value);
    float DampingFrequency() const { return FDampingFrequency; }
    void SetDampingFrequency(float Value);
    // In seconds. Not real-time safe; a delay whose buffer would not fit a
    // 32-bit count changes nothing.
    float PreDelay() const { return FPreDelay; }
    void SetPreDelay(float Value);
    float Modulation() const { return FModulation; }
    void SetModulation(float Value);

    float ProcessSample32(float Input) override { return Step(Input); }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;

    float OutputLeft() const { return FCurrentOutput[0]; }
    float OutputRight() const { return FCurrentOutput[1]; }
    int32_t PreDelayBufferSize() const { return FPreDelayBufferSize; }
    int32_t InternalPreDelayBufferSize() const { return FInternalPDBufSize; }
    int32_t PreDelayBufferPos() const { return FPreDelayBufferPos; }
    float ResampleFactor() const { return FResampleFactor; }
    const TButterworthLowPassFilter& ResampleFilter() const { return FResampleFilter; }
    const TButterworthLowPassFilter& Lowpass(int32_t Index) const { return FLowpass[Index & 1]; }
    const TButterworthHighPassFilter& Highpass(int32_t Index) const { return FHighpass[Index & 1]; }
    const TDiffusor& Diffusor(int32_t Index) const { return FDiffusors[Index]; }
    const TModulatedDiffusor& ModulatedDiffusor(int32_t Index) const {
        return FModulatedDiffusors[Index & 1];
    }
    const TDelayLineSamples32& Delay(int32_t Index) const { return FDelays[Index & 3]; }

  protected:
    void SampleRateChanged() override;
    void DampingFrequencyChanged();
    void DecayDiffusionChanged();
    void DecayChanged();
    void InputDiffusionChanged();
    void ModulationChanged();
    void PreDelayChanged();
    void PreDelayBufferSizeChanged();

    float Step(float Input);
    void TankStep();
    // Up to BlockChunk samples of ProcessBlock32.
    void ProcessChunk(float* Data, int32_t SampleCount);
    // Steps tank steps (at most TankBatch) from their inputs, line by line;
    // the two outputs of step i go to Left[i] and Right[i].
    void RunTanks(const float* Input, int32_t Steps, float* Left, float* Right);
    // Size of the pre-delay buffer, or -1 when it would not fit.
    static int32_t PreDelaySizeFor(double Rate, float PreDelay);

    TButterworthLowPassFilter FResampleFilter{2};
    std::array<TButterworthLowPassFilter, 2> FLowpass{TButterworthLowPassFilter(1),
                                                      TButterworthLowPassFilter(1)};
    std::array<TButterworthHighPassFilter, 2> FHighpass{TButterworthHighPassFilter(1),
                                                        TButterworthHighPassFilter(1)};
    std::array<TDiffusor, 6> FDiffusors{TDiffusor(142, 0.75f),  TDiffusor(107, 0.75f), TDiffusor(379, 0.625f),
                                        TDiffusor(277, 0.625f), TDiffusor(1800, 0.5f), TDiffusor(2656, 0.5f)};
    std::array<TDelayLineSamples32, 4> FDelays{TDelayLineSamples32(4453), TDelayLineSamples32(3720),
                                               TDelayLineSamples32(4217), TDelayLineSamples32(3163)};
    std::array<TModulatedDiffusor, 2> FModulatedDiffusors{TModulatedDiffusor(672, 0.7f, 16),
                                                          TModulatedDiffusor(908, 0.7f, 16)};
    float FLastOutput[2] = {0, 0};
    float FBuffer[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    float FCurrentOutput[2] = {0, 0};
    std::vector<float> FPreDelayBuffer;
    int32_t FInternalPDBufSize = 0;
    int32_t FPreDelayBufferSize = 0;
    int32_t FPreDelayBufferPos = 0;
    float FPreDelay = 0.01f;
    float FCurrentInput = 0;
    float FModulation = 0;
    float FDecay = 0.5f;
    float FDecayDiffusion = 0;
    float FInputDiffusion = 0;
    float FDampingFrequency = 0;
    float FResampleFactor = 0;
    float FResamplePos = 1;
    float FTankGain = 0.5f;
};

} // namespace tarvo::dsp
