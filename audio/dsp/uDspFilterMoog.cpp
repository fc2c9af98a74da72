/*
 * Derives the ladder's coefficients from its settings and runs the ladder over an event's values.
 * The setters refresh the dependent values at once, so the sample loop only reads finished ones.
 * Four stage values and three saturated ones carry over between calls, which lets a signal
 * continue from one event to the next; Reset clears them together.
 */
#include "audio/dsp/uDspFilterMoog.h"

#include <cmath>
#include <numbers>

namespace tarvo::dsp {

namespace {
constexpr double DecibelToLn = 0.11512925464970228; // exp(dB · this) = 10^(dB/20)

// tanh(v) through a 32-bit exponential. Where exp(−2v) overflows (v below
// about −44) the quotient would be inf/inf; the saturator's limit −1 is what
// the curve reaches there.
inline double Saturate(double v) {
    const double e = std::exp(float(-2 * v));
    return std::isinf(e) ? -1.0 : (1 - e) / (1 + e);
}
} // namespace

TCustomMoogFilter::TCustomMoogFilter() {
    CalculateThermalVoltageInv();
}

void TCustomMoogFilter::SetThermalVoltage(double Value) {
    // NaN differs from every number, so the inequality alone would let it in.
    if (FThermalVoltage != Value && !std::isnan(Value)) {
        FThermalVoltage = Value;
        ThermalVoltageChanged();
    }
}

void TCustomMoogFilter::SetResonance(double Value) {
    if (FResonance != Value && !std::isnan(Value)) {
        FResonance = Value;
        ResonanceChanged();
    }
}

void TCustomMoogFilter::ThermalVoltageChanged() {
    CalculateThermalVoltageInv();
    CalculateCoefficients();
}

void TCustomClassicMoogFilter::SetOrderValue(uint32_t Value) {
    if (Value != 4) throw EDspError("not implemented yet");
}

void TCustomSimpleClassicMoogFilter::CalculateCoefficients() {
    // e is a one-pole decay per sample: 1000 Hz at a rate of 44100 Hz gives 0.867, and with the
    // default voltage FCoefficient = 0.130.
    const double e = std::exp(float(-2 * std::numbers::pi * FFrequency * (1 / FSampleRate)));
    FCoefficient = (1 - e) * 2 * FThermalVoltage;
    // Here the resonance counts as dB, while the sample loop uses the same number as a plain
    // feedback factor; 3 gives a² = 1.995.
    const double a = FResonance > -1000 ? std::exp(FResonance * DecibelToLn) : 0;
    FScaleFactor = a * a * FGainFactor;
}

void TCustomSimpleClassicMoogFilter::Reset() {
    FLastSample0 = FLastSample1 = FLastSample2 = FLastSample3 = 0;
    FTanhLastSample0 = FTanhLastSample1 = FTanhLastSample2 = 0;
}

void TLightweightImprovedClassicMoogFilter::Clear() {
    Reset();
}

void TLightweightImprovedClassicMoogFilter::ProcessSample32tirko(TEVT* Input) {
    if (!Input || Input->Flen <= 0) return;
    Input->Own();
    float* v = Input->Pvalue;
    const double c = FCoefficient * (2 * FThermalVoltage), s = FThermalVoltageInv;
    const double res = FResonance, scale = FScaleFactor;
    double l0 = FLastSample0, l1 = FLastSample1, l2 = FLastSample2, l3 = FLastSample3;
    double t0 = FTanhLastSample0, t1 = FTanhLastSample1, t2 = FTanhLastSample2;
    for (int32_t i = 0, n = Input->Flen; i < n; ++i) {
        // l3 still holds the previous sample's result, so the feedback lags by one sample.
        const double x = v[i] - l3 * res;
        l0 += c * (Saturate(s * x) - t0);
        t0 = Saturate(s * l0);
        l1 += c * (t0 - t1);
        t1 = Saturate(s * l1);
        l2 += c * (t1 - t2);
        t2 = Saturate(s * l2);
        // No saturated copy of l3 is kept, so it is formed here from the value before the update.
        l3 += c * (t2 - Saturate(s * l3));
        const float y = float(l3 * scale);
        if (std::isnan(y)) {
            // Each stage feeds the next and l3 feeds the input, so a NaN left in the ladder would
            // persist; all seven values are cleared.
            l0 = l1 = l2 = l3 = t0 = t1 = t2 = 0;
            v[i] = 0;
        } else {
            v[i] = y;
        }
    }
    FLastSample0 = l0, FLastSample1 = l1, FLastSample2 = l2, FLastSample3 = l3;
    FTanhLastSample0 = t0, FTanhLastSample1 = t1, FTanhLastSample2 = t2;
}

} // namespace tarvo::dsp
