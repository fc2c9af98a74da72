#pragma once
// The saturating four-pole ladder: each stage a one-pole low-pass whose input
// and own output pass through a tanh-like saturator scaled by the thermal
// voltage, the last stage fed back into the input by Resonance, and the
// output scaled by 10^(Resonance/10) · 10^(Gain/40) against the level the
// resonance takes away.
//
// The filter runs only through ProcessSample32tirko, over an event's values
// in place (real-time safe). Its coefficients are current from construction
// on. A NaN output clears the ladder and becomes 0, so a bad value does not
// silence a channel for good. uDspMoogFilterLo.h is the light ladder the
// Moog module runs with its "hi quality" switch off, another sound.
#include "audio/dsp/uDspFilter.h"
#include "core/model/uEVT.h"

namespace tarvo::dsp {

class TCustomMoogFilter : public TCustomGainFrequencyFilter {
  public:
    TCustomMoogFilter();
    double ThermalVoltage() const { return FThermalVoltage; }
    void SetThermalVoltage(double Value);
    double Resonance() const { return FResonance; }
    void SetResonance(double Value);

    double Coefficient() const { return FCoefficient; }
    double ScaleFactor() const { return FScaleFactor; }

  protected:
    void ResonanceChanged() { CalculateCoefficients(); }
    void ThermalVoltageChanged();
    void CalculateThermalVoltageInv() { FThermalVoltageInv = 0.5 / FThermalVoltage; }

    double FCoefficient = 0;
    double FThermalVoltage = 0.49;
    double FThermalVoltageInv = 0; // 0.5 / Vt, the scale into the saturator
    double FResonance = 0;
    double FScaleFactor = 0;
};

// Four poles, fixed.
class TCustomClassicMoogFilter : public TCustomMoogFilter {
  protected:
    uint32_t GetOrder() override { return 4; }
    // Raises "not implemented yet" for any order but 4.
    void SetOrderValue(uint32_t Value) override;
};

class TCustomSimpleClassicMoogFilter : public TCustomClassicMoogFilter {
  public:
    TCustomSimpleClassicMoogFilter() { CalculateCoefficients(); }
    // Silence; the coefficients stay.
    void Reset() override;

  protected:
    void CalculateCoefficients() override;

    double FLastSample0 = 0, FLastSample1 = 0, FLastSample2 = 0, FLastSample3 = 0;
    double FTanhLastSample0 = 0, FTanhLastSample1 = 0, FTanhLastSample2 = 0;
};

class TLightweightImprovedClassicMoogFilter : public TCustomSimpleClassicMoogFilter {
  public:
    // Filters the event's Flen values in place. Real-time safe.
    void ProcessSample32tirko(TEVT* Input);
    // Silence; the coefficients stay.
    void Clear();
};

} // namespace tarvo::dsp
