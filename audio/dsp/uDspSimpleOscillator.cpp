/*
 * Turns settings into precomputed factors, so that a sample costs a few multiplications: frequency
 * becomes the rotation FAngle, speed the integer step FIntSpeed, and the range the LFO scales. The
 * instantiations at the end pair with the extern templates in the header, so a new precision or
 * shape needs a line in both.
 */
#include "audio/dsp/uDspSimpleOscillator.h"

#include <cmath>

namespace tarvo::dsp {

template <typename T> void TCustomSimpleOscillatorT<T>::SetAmplitude(double Value) {
    if (Value == FAmplitude || !std::isfinite(Value)) return;
    if (FAmplitude == 0) {
        FPosition = {T(0), static_cast<T>(Value)};
    } else {
        // Dividing by the old amplitude keeps the phase: going from 1 to 0.5 turns (0.6, -0.8)
        // into (0.3, -0.4). Amplitude 0 has no phase left to keep, hence the branch above.
        FPosition.Re = static_cast<T>(Value * (FPosition.Re / FAmplitude));
        FPosition.Im = static_cast<T>(Value * (FPosition.Im / FAmplitude));
    }
    FAmplitude = Value;
}

template <typename T> void TCustomSimpleOscillatorT<T>::FrequencyChanged() {
    const double theta = FFrequency * 2 * M_PI * FSampleRateInv;
    if constexpr (sizeof(T) == sizeof(float))
        SineCosine32(static_cast<float>(theta), FAngle.Im, FAngle.Re);
    else
        SineCosine64(theta, FAngle.Im, FAngle.Re);
    Changed();
}

template <typename T> void TCustomSimpleOscillatorT<T>::AssignTo(TPersistent& Dest) const {
    auto copyPhasor = [&](auto& d) {
        using D = decltype(d.FAngle.Re);
        d.FAngle = {static_cast<D>(FAngle.Re), static_cast<D>(FAngle.Im)};
        d.FPosition = {static_cast<D>(FPosition.Re), static_cast<D>(FPosition.Im)};
    };
    auto* d32 = dynamic_cast<TCustomSimpleOscillatorT<float>*>(&Dest);
    auto* d64 = dynamic_cast<TCustomSimpleOscillatorT<double>*>(&Dest);
    if constexpr (sizeof(T) == sizeof(float)) {
        // The 32-bit phasor is all a simple oscillator takes from it.
        if (d32) return copyPhasor(*d32);
        if (d64) return copyPhasor(*d64);
    }
    TDspSampleRatePersistent::AssignTo(Dest);
    if (d32) {
        d32->FAmplitude = FAmplitude;
        d32->FFrequency = FFrequency;
        d32->FSampleRateInv = 1.0 / d32->SampleRate();
        copyPhasor(*d32);
    } else if (d64) {
        d64->FAmplitude = FAmplitude;
        d64->FFrequency = FFrequency;
        d64->FSampleRateInv = 1.0 / d64->SampleRate();
        copyPhasor(*d64);
    }
}

template <TLFOShape Shape> void TCustomLFOT<Shape>::SetSpeed(float Value) {
    // 2^32 / Value must fit a 64-bit integer; 0 would divide by zero.
    if (Value == FSpeed || !std::isfinite(Value) || std::fabs(Value) <= 4.656612873077393e-10f) return;
    FSpeed = Value;
    // A full cycle is 2^32, so speed 100 gives a step of 42949673. Going through uint32_t keeps
    // the low 32 bits, and a negative speed steps backwards.
    FIntSpeed = static_cast<int32_t>(static_cast<uint32_t>(std::llrint(4294967296.0 / Value)));
    Changed();
}

template <TLFOShape Shape> void TCustomLFOT<Shape>::CalculateScale() {
    // Equals (FMax - FMin) / 2, negative when Max lies below Min.
    FScale = FMax + (FMax + FMin) * -0.5f;
    // A Max below Min runs the same wave downwards (see Value).
    const float root = std::sqrt(2 * std::fabs(FScale));
    FPosMul = (Shape == TLFOShape::SineLike ? root : std::fabs(FScale)) / 2147483648.0f;
    FHalfScale = root * 0.5f;
    Changed();
}

template <TLFOShape Shape> float TCustomLFOT<Shape>::Value() {
    float r;
    if constexpr (Shape == TLFOShape::SineLike) {
        const double t = std::fabs(static_cast<double>(FPosMul) * FPos);
        const float c = static_cast<float>(t - FHalfScale);
        // Two parabola halves meeting at c = 0. For Min 0 and Max 1, FHalfScale is 0.5, c and u
        // both run from -0.5 to 0.5, and the midpoint 0.5 lifts the result to 0 to 1.
        float u = static_cast<float>(2.0 * c * (2.0 * FHalfScale - std::fabs(c)));
        if (FScale < 0) u = -u;
        r = static_cast<float>((static_cast<double>(FMax) + FMin) * 0.5 + u);
    } else {
        const double rise = std::fabs(2.0 * FPosMul * FPos);
        r = static_cast<float>((FScale < 0 ? -rise : rise) + FMin);
    }
    // Added as unsigned because the phase is meant to wrap, and signed overflow would be
    // undefined.
    FPos = static_cast<int32_t>(static_cast<uint32_t>(FPos) + static_cast<uint32_t>(FIntSpeed));
    return r;
}

template class TCustomSimpleOscillatorT<float>;
template class TCustomSimpleOscillatorT<double>;
template class TCustomLFOT<TLFOShape::SineLike>;
template class TCustomLFOT<TLFOShape::TriangleLike>;

} // namespace tarvo::dsp
