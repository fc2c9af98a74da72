#pragma once
// Low-cost periodic sources: simple oscillators that rotate a complex phasor
// once per sample (a sine and a cosine), and LFOs built on a 32-bit integer
// phase accumulator (a piecewise-parabolic sine-like wave and a triangle).
//
// The phasor is not renormalised, so its amplitude drifts by rounding over
// long runs. CalculateNextSample and Value are real-time safe.
// Not uDspOscillators.h (the oscillator modules' phase accumulators): a
// rotated phasor here, whose sine drifts apart from theirs by rounding.
#include "audio/dsp/uDspClasses.h"
#include "audio/dsp/uDspComplex.h"

#include <cstdint>

namespace tarvo::dsp {

class TCustomOscillator : public TDspSampleRatePersistent {};

// T is the precision of rotation, phasor and phase arithmetic.
template <typename T> class TCustomSimpleOscillatorT : public TCustomOscillator {
  public:
    TCustomSimpleOscillatorT() {
        FSampleRateInv = 1.0 / SampleRate();
        Reset();
        FrequencyChanged();
    }
    double Amplitude() const { return FAmplitude; }
    // Rescales the phasor; from 0 it restarts at (0, Value). A non-finite
    // value changes nothing.
    void SetAmplitude(double Value);
    float Frequency() const { return FFrequency; }
    // A non-finite value changes nothing.
    void SetFrequency(float Value) {
        if (Value != FFrequency && std::isfinite(Value)) {
            FFrequency = Value;
            FrequencyChanged();
        }
    }
    T Phase() const { return -std::atan2(FPosition.Re, -FPosition.Im); }
    void SetPhase(T Value) {
        FPosition.Re = static_cast<T>(-FAmplitude * std::sin(Value));
        FPosition.Im = static_cast<T>(-FAmplitude * std::cos(Value));
    }
    void Reset() { SetPhase(0); }
    void CalculateNextSample() {
        const T x = FPosition.Re, y = FPosition.Im;
        FPosition.Re = FAngle.Re * x - FAngle.Im * y;
        FPosition.Im = FAngle.Re * y + FAngle.Im * x;
    }
    // The phasor where a caller that stepped it on its own (a block of
    // several oscillators in registers) left it.
    void SetPosition(const TComplex<T>& Value) { FPosition = Value; }
    T Sine() const { return FPosition.Re; }
    T Cosine() const { return FPosition.Im; }
    const TComplex<T>& Angle() const { return FAngle; }
    const TComplex<T>& Position() const { return FPosition; }

  protected:
    void FrequencyChanged();
    void SampleRateChanged() override {
        FSampleRateInv = 1.0 / SampleRate();
        FrequencyChanged();
    }
    void AssignTo(TPersistent& Dest) const override;
    template <typename> friend class TCustomSimpleOscillatorT;

    double FAmplitude = 1.0;
    double FSampleRateInv = 0;
    float FFrequency = 440.0f;
    TComplex<T> FAngle;
    TComplex<T> FPosition;
};

using TCustomSimpleOscillator32 = TCustomSimpleOscillatorT<float>;
using TCustomSimpleOscillator64 = TCustomSimpleOscillatorT<double>;
class TSimpleOscillator32 final : public TCustomSimpleOscillator32 {};
class TSimpleOscillator64 final : public TCustomSimpleOscillator64 {};

enum class TLFOShape { SineLike, TriangleLike };

// Runs from Min (phase 0) to Max (half a cycle) and back in about Speed
// reads of Value; every read advances the phase by one step.
template <TLFOShape Shape> class TCustomLFOT : public TCustomOscillator {
  public:
    TCustomLFOT() {
        SetSpeed(100);
        CalculateScale();
    }
    float Value();
    float Speed() const { return FSpeed; }
    // A speed of 0, of magnitude 2^-31 or less, or not finite is refused.
    void SetSpeed(float Value);
    float Min() const { return FMin; }
    float Max() const { return FMax; }
    void SetMin(float Value) {
        if (Value != FMin && std::isfinite(Value)) {
            FMin = Value;
            CalculateScale();
        }
    }
    void SetMax(float Value) {
        if (Value != FMax && std::isfinite(Value)) {
            FMax = Value;
            CalculateScale();
        }
    }

  protected:
    void CalculateScale();

    int32_t FIntSpeed = 0;
    float FSpeed = 0;
    float FMax = 1;
    float FMin = 0;
    int32_t FPos = 0;
    float FScale = 0;
    float FPosMul = 0;
    float FHalfScale = 0;
};

class TLFOSineLike final : public TCustomLFOT<TLFOShape::SineLike> {};
class TLFOTriangleLike final : public TCustomLFOT<TLFOShape::TriangleLike> {};

extern template class TCustomSimpleOscillatorT<float>;
extern template class TCustomSimpleOscillatorT<double>;
extern template class TCustomLFOT<TLFOShape::SineLike>;
extern template class TCustomLFOT<TLFOShape::TriangleLike>;

} // namespace tarvo::dsp
