#pragma once
// Ring-buffer delay lines: integer delays in samples, fractional delays read
// through 4-point Hermite interpolation, and time delays in seconds.
//
// Every line is at least one sample long. Size setters reallocate and are not
// real-time safe; a ring's capacity only grows, so repeated size changes over
// a range stop allocating. Samples a growing ring adds are zero. Processing,
// GetSample and the scans are real-time safe (GetSample raises only on a bad
// index).
#include "audio/dsp/uDspClasses.h"
#include "audio/dsp/uDspHalfFloat.h"
#include "audio/dsp/uDspMath.h"
#include "audio/dsp/uDspStepProcessors.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace tarvo::dsp {

class TCustomDelayLine : public TDspPersistent {
  public:
    int32_t BufferSize() const { return FBufferSize; }
    // Values below 1 become 1. Not real-time safe.
    void SetBufferSize(int32_t Value);
    int32_t BufferPos() const { return FBufferPos; }
    virtual void Reset();
    virtual void ClearBuffer() = 0;

  protected:
    explicit TCustomDelayLine(int32_t ABufferSize) : FBufferSize(ABufferSize < 1 ? 1 : ABufferSize) {}
    void AssignTo(TPersistent& Dest) const override;
    virtual void BufferSizeChanged() = 0;

    int32_t FBufferPos = 0;
    int32_t FBufferSize = 0;
};

// The output is the input of exactly BufferSize calls earlier.
template <typename T> class TCustomDelayLineSamplesT : public TCustomDelayLine {
  public:
    explicit TCustomDelayLineSamplesT(int32_t ABufferSize) : TCustomDelayLine(ABufferSize) {
        FBuffer.assign(static_cast<size_t>(FBufferSize), T(0));
    }
    // Index 0 is the next output (the oldest sample), 1 the newest input.
    T GetSample(int32_t Index) const;
    // GetSample without the check, for callers whose taps lie within the
    // line by construction.
    T Tap(int32_t Index) const {
        const int32_t k = FBufferPos - Index;
        return FBuffer[k < 0 ? k + FBufferSize : k];
    }
    // The ring itself, for readers of many taps; BufferPos is the next write.
    const T* Data() const { return FBuffer.data(); }
    // The ring and position held by the caller, for loops that step several
    // lines themselves (a step reads Buffer[Pos], writes it and advances
    // Pos): TakeRun copies them out, KeepRun puts the position back.
    struct TRun {
        T* Buffer;
        int32_t Size, Pos;
    };
    TRun TakeRun() { return {FBuffer.data(), FBufferSize, FBufferPos}; }
    void KeepRun(const TRun& Run) { FBufferPos = Run.Pos; }
    T GetAbsMax() const;
    T GetMaximum() const;
    T GetMinimum() const;
    void ClearBuffer() override { std::fill(FBuffer.begin(), FBuffer.end(), T(0)); }

  protected:
    T Step(T Input) {
        const T y = FBuffer[FBufferPos];
        FBuffer[FBufferPos] = Input;
        if (++FBufferPos >= FBufferSize) FBufferPos = 0;
        return y;
    }
    void BufferSizeChanged() override;
    void AssignTo(TPersistent& Dest) const override;
    template <typename> friend class TCustomDelayLineSamplesT;
    friend class TDelayLineSamples;

    std::vector<T> FBuffer;
};
using TCustomDelayLineSamples32 = TCustomDelayLineSamplesT<float>;
using TCustomDelayLineSamples64 = TCustomDelayLineSamplesT<double>;

class TDelayLineSamples32 final : public TStepProcessor32<TCustomDelayLineSamples32> {
  public:
    using TStepProcessor32::TStepProcessor32;
};

class TDelayLineSamples64 final : public TStepProcessor64<TCustomDelayLineSamples64> {
  public:
    using TStepProcessor64::TStepProcessor64;
};

// The storage width of a TDelayLineSamples: 2, 4 or 8 bytes per sample.
enum class TBufferFloatType : uint8_t { ft16, ft32, ft64 };

// An integer delay whose ring is stored as half, single or double floats
// (half after construction), converted at the ring; its routines return
// Double. Changing the width clears the ring; the position stays.
class TDelayLineSamples final : public TCustomDelayLine, public IDspProcessor32, public IDspProcessor64 {
  public:
    explicit TDelayLineSamples(int32_t ABufferSize);
    TBufferFloatType BufferFloatType() const { return FBufferFloatType; }
    // A value outside the enumeration raises "Floating point format
    // unknown" and changes nothing. Not real-time safe.
    void SetBufferFloatType(TBufferFloatType Value);
    int32_t BytesPerSample() const { return FBytesPerSample; }

    float ProcessSample32(float Input) override { return static_cast<float>(Step(Input)); }
    double ProcessSample64(double Input) override { return Step(Input); }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override;
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override;
    // As on the other integer lines; raises "Index out of bounds(%d)".
    double GetSample(int32_t Index) const;
    double GetAbsMax() const;
    double GetMaximum() const;
    double GetMinimum() const;
    void ClearBuffer() override;

  protected:
    void AssignTo(TPersistent& Dest) const override;
    void BufferSizeChanged() override;
    void BufferFloatTypeChanged();
    double At(int32_t Index) const {
        switch (FBufferFloatType) {
        case TBufferFloatType::ft16:
            return HalfToSingle(F16[Index]);
        case TBufferFloatType::ft32:
            return F32[Index];
        default:
            return F64[Index];
        }
    }
    double Step(double Input) {
        const double y = At(FBufferPos);
        switch (FBufferFloatType) {
        case TBufferFloatType::ft16:
            F16[FBufferPos] = SingleToHalf(static_cast<float>(Input));
            break;
        case TBufferFloatType::ft32:
            F32[FBufferPos] = static_cast<float>(Input);
            break;
        default:
            F64[FBufferPos] = Input;
        }
        if (++FBufferPos >= FBufferSize) FBufferPos = 0;
        return y;
    }

    TBufferFloatType FBufferFloatType = TBufferFloatType::ft16;
    int32_t FBytesPerSample = 0;
    std::vector<THalfFloat> F16; // only the ring of the current width is sized
    std::vector<float> F32;
    std::vector<double> F64;
};

// A delay of BufferSize - 1 + the fraction samples (a size of 1 delays like
// a size of 2), interpolated over the four newest taps of the ring.
template <typename T> class TDelayLineFractionalT : public TCustomDelayLine {
  public:
    // Only the integer part is taken; the fraction starts at 0.
    explicit TDelayLineFractionalT(double AFractionalBufferSize = 1);
    // The value last set: the whole size plus the fraction.
    double FractionalBufferSize() const { return FBufferSize + FFractional; }
    // Not real-time safe. Raises EConvertError when the integer part does not
    // fit a 32-bit integer; NaN changes nothing.
    void SetFractionalBufferSize(double Value);
    double Fractional() const { return FFractional; }
    // Clears the ring and the interpolation taps.
    void Reset() override;
    void ClearBuffer() override { std::fill(FBuffer.begin(), FBuffer.end(), T(0)); }

  protected:
    T Step(T Input) {
        FBuffer[FBufferPos] = Input;
        if (++FBufferPos >= FBufferSize - 1) FBufferPos = 0;
        FIntBuffer[3] = FIntBuffer[2];
        FIntBuffer[2] = FIntBuffer[1];
        FIntBuffer[1] = FIntBuffer[0];
        FIntBuffer[0] = FBuffer[FBufferPos];
        if constexpr (sizeof(T) == sizeof(float))
            return Hermite4Point32(static_cast<float>(FFractional), FIntBuffer);
        else
            return Hermite4Point64(FFractional, FIntBuffer);
    }
    void BufferSizeChanged() override;

    double FFractional = 0;
    std::vector<T> FBuffer;
    T FIntBuffer[4] = {0, 0, 0, 0};
};

class TDelayLineFractional32 final : public TStepProcessor32<TDelayLineFractionalT<float>> {
  public:
    using TStepProcessor32::TStepProcessor32;
};

class TDelayLineFractional64 final : public TStepProcessor64<TDelayLineFractionalT<double>> {
  public:
    using TStepProcessor64::TStepProcessor64;
};

// A fractional delay given in seconds. The delay follows the sample rate:
// a rate change re-derives it from the stored time.
template <typename TLine> class TDelayLineTimeT : public TDspSampleRatePersistent {
  public:
    explicit TDelayLineTimeT(int32_t ABufferSize = 1) : FFractionalDelay(ABufferSize) {}
    double Time() const { return FTime; }
    // Not real-time safe (resizes the line). A time whose delay does not fit
    // raises EConvertError and changes nothing.
    void SetTime(double Value) {
        if (Value != FTime && !std::isnan(Value)) {
            FFractionalDelay.SetFractionalBufferSize(SampleRate() * Value);
            FTime = Value;
            TimeChanged();
        }
    }
    void Reset() { FFractionalDelay.Reset(); }
    const TLine& FractionalDelay() const { return FFractionalDelay; }

  protected:
    virtual void TimeChanged() { Changed(); }
    void SampleRateChanged() override {
        FFractionalDelay.SetFractionalBufferSize(SampleRate() * FTime);
        Changed();
    }

    auto Step(float Input) { return FFractionalDelay.ProcessSample32(Input); }
    auto Step(double Input) { return FFractionalDelay.ProcessSample64(Input); }

    TLine FFractionalDelay;
    double FTime = 0;
};

class TDelayLineTime32 final : public TStepProcessor32<TDelayLineTimeT<TDelayLineFractional32>> {
  public:
    using TStepProcessor32::TStepProcessor32;
};

class TDelayLineTime64 final : public TStepProcessor64<TDelayLineTimeT<TDelayLineFractional64>> {
  public:
    using TStepProcessor64::TStepProcessor64;
};

extern template class TCustomDelayLineSamplesT<float>;
extern template class TCustomDelayLineSamplesT<double>;
extern template class TDelayLineFractionalT<float>;
extern template class TDelayLineFractionalT<double>;

} // namespace tarvo::dsp
