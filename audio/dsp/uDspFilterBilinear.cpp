/*
 * Maps a second-order analogue prototype onto the coefficients of a digital biquad and keeps the
 * two in step. A new frequency, gain or bandwidth goes to the prototype before the base class's
 * handler runs, so that a redesign reads a prototype that is already current. FPrototypeOwned
 * decides at a swap and in the destructor whether the old pointer is freed.
 */
#include "audio/dsp/uDspFilterBilinear.h"

#include <cmath>

namespace tarvo::dsp {

TBilinearTransformedBiquadIIRFilter::TBilinearTransformedBiquadIIRFilter() {
    CalculateW0();
    CalculateCoefficients();
}

TBilinearTransformedBiquadIIRFilter::~TBilinearTransformedBiquadIIRFilter() {
    if (FPrototypeOwned) delete FAnaloguePrototype;
}

TBiquadAnalogueFilterPrototypeClass TBilinearTransformedBiquadIIRFilter::AnaloguePrototypeClass() const {
    return FAnaloguePrototype ? FAnaloguePrototype->Class() : nullptr;
}

void TBilinearTransformedBiquadIIRFilter::SetAnaloguePrototypeClass(
    TBiquadAnalogueFilterPrototypeClass Value) {
    if (Value == AnaloguePrototypeClass()) return;
    TCustomBiquadAnalogueFilterPrototype* old = FAnaloguePrototype;
    TCustomBiquadAnalogueFilterPrototype* made = Value ? Value->Create().release() : nullptr;
    // The settings must be copied while the old prototype still exists, so the deletion comes
    // after. A prototype that belongs to the caller is only detached.
    if (made && old) made->Assign(*old);
    if (FPrototypeOwned) delete old;
    FAnaloguePrototype = made;
    FPrototypeOwned = made != nullptr;
    Attached();
}

void TBilinearTransformedBiquadIIRFilter::SetAnaloguePrototype(TCustomBiquadAnalogueFilterPrototype* Value) {
    // Passing the pointer already in use frees nothing; it only moves the ownership to the caller.
    if (FPrototypeOwned && FAnaloguePrototype != Value) delete FAnaloguePrototype;
    FPrototypeOwned = false;
    FAnaloguePrototype = Value;
    Attached();
}

void TBilinearTransformedBiquadIIRFilter::Attached() {
    if (TCustomBiquadAnalogueFilterPrototype* p = FAnaloguePrototype) {
        p->SetFrequency(FFrequency);
        p->SetBandwidth(FBandwidthWarpFactor * FBandWidth);
        p->SetGain(FGain_dB);
        // Settings taken over from a prototype of another class leave its
        // section stale when no value differs.
        p->CalculateCoefficients();
    }
    CalculateCoefficients();
    Changed();
}

void TBilinearTransformedBiquadIIRFilter::CalculateW0() {
    TCustomBandwidthIIRFilter::CalculateW0();
    FWarpedFrequency = HalfTangentW0();
}

// 1/cos(W0/2); at and above half the sample rate that of the limited angle,
// like the warped frequency.
void TBilinearTransformedBiquadIIRFilter::CalculateAlpha() {
    // The half-angle identity cos(W0/2) = sqrt((1 + cos W0) / 2) reuses the cosine already at
    // hand: W0 = π/2 gives sqrt(0.5) and a factor of 1.414. Close to π the sum 1 + cos W0 loses
    // its digits to cancellation, so the cosine is taken directly there.
    FBandwidthWarpFactor = FW0 < 3.141 ? 1 / std::sqrt((1 + FExpW0.Re) * 0.5) : 1 / std::cos(0.5 * FW0);
    if (FAnaloguePrototype) FAnaloguePrototype->SetBandwidth(FBandwidthWarpFactor * FBandWidth);
}

void TBilinearTransformedBiquadIIRFilter::FrequencyChanged() {
    if (FAnaloguePrototype) {
        FAnaloguePrototype->SetFrequency(FFrequency);
        FAnaloguePrototype->SetBandwidth(FBandwidthWarpFactor * FBandWidth);
    }
    TCustomBiquadIIRFilter::FrequencyChanged();
}

void TBilinearTransformedBiquadIIRFilter::GainChanged() {
    if (FAnaloguePrototype) FAnaloguePrototype->SetGain(FGain_dB);
    TCustomBiquadIIRFilter::GainChanged();
}

void TBilinearTransformedBiquadIIRFilter::BandwidthChanged() {
    if (FAnaloguePrototype) FAnaloguePrototype->SetBandwidth(FBandwidthWarpFactor * FBandWidth);
    TCustomBiquadIIRFilter::BandwidthChanged();
}

void TBilinearTransformedBiquadIIRFilter::CalculateCoefficients() {
    const TCustomBiquadAnalogueFilterPrototype* p = FAnaloguePrototype;
    if (!p) {
        FNominator[0] = 1;
        FNominator[1] = FNominator[2] = FDenominator[0] = FDenominator[1] = 0;
        return;
    }
    // Substitutes s = (1 - z^-1) / (K·(1 + z^-1)) and multiplies through by K²·(1 + z^-1)²; index
    // i of the prototype belongs to s^i. n scales the leading denominator term to 1, so that term
    // is not stored. Numerators 1, 0, 0 over denominators 1, 1.414, 1 at K = 1 give n = 0.293,
    // numerators 0.293, 0.586, 0.293 and denominators 0 and 0.172.
    const double K = FWarpedFrequency, K2 = K * K;
    const double N0 = p->GetNominator(0), N1 = p->GetNominator(1), N2 = p->GetNominator(2);
    const double D0 = p->GetDenominator(0), D1 = p->GetDenominator(1), D2 = p->GetDenominator(2);
    const double n = 1 / (K2 * D0 + K * D1 + D2);
    FNominator[0] = (K2 * N0 + K * N1 + N2) * n;
    FNominator[1] = 2 * (K2 * N0 - N2) * n;
    FNominator[2] = (K2 * N0 - K * N1 + N2) * n;
    FDenominator[0] = 2 * (K2 * D0 - D2) * n;
    FDenominator[1] = (K2 * D0 - K * D1 + D2) * n;
}

} // namespace tarvo::dsp
