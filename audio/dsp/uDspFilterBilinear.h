#pragma once
// A biquad designed from a second-order analogue prototype
// (uDspAnalogueFilterPrototypes.h) by the bilinear transform with the
// frequency pre-warped, so that the prototype's s = i lands on Frequency.
// The filter hands its frequency, gain and a widened bandwidth to the
// prototype before each redesign; without a prototype it passes the signal
// unchanged. Attaching a prototype hands it the parameters and redesigns at
// once. Processing is the biquad's (real-time safe); setters are not.
#include "audio/dsp/uDspAnalogueFilterPrototypes.h"
#include "audio/dsp/uDspFilter.h"

namespace tarvo::dsp {

class TBilinearTransformedBiquadIIRFilter : public TCustomBiquadIIRFilter {
  public:
    TBilinearTransformedBiquadIIRFilter();
    ~TBilinearTransformedBiquadIIRFilter() override;
    TBilinearTransformedBiquadIIRFilter(const TBilinearTransformedBiquadIIRFilter&) = delete;
    TBilinearTransformedBiquadIIRFilter& operator=(const TBilinearTransformedBiquadIIRFilter&) = delete;

    // The class of the current prototype, or nullptr.
    TBiquadAnalogueFilterPrototypeClass AnaloguePrototypeClass() const;
    // Creates and owns a prototype of Value, which takes over the previous
    // one's settings; nullptr frees an owned prototype (pass-through). The
    // class already in use does nothing.
    void SetAnaloguePrototypeClass(TBiquadAnalogueFilterPrototypeClass Value);
    TCustomBiquadAnalogueFilterPrototype* AnaloguePrototype() const { return FAnaloguePrototype; }
    // Uses Value, owned by the caller from then on (also when it was the
    // filter's own); nullptr returns to the pass-through.
    void SetAnaloguePrototype(TCustomBiquadAnalogueFilterPrototype* Value);

    double WarpedFrequency() const { return FWarpedFrequency; }
    double BandwidthWarpFactor() const { return FBandwidthWarpFactor; }

  protected:
    void CalculateCoefficients() override;
    void CalculateW0() override;
    void CalculateAlpha() override;
    void FrequencyChanged() override;
    void GainChanged() override;
    void BandwidthChanged() override;
    // Frequency, bandwidth and gain to the prototype, then the redesign.
    void Attached();

    double FBandwidthWarpFactor = 1;
    double FWarpedFrequency = 0; // K = tan(W0/2)
    TCustomBiquadAnalogueFilterPrototype* FAnaloguePrototype = nullptr;
    bool FPrototypeOwned = false;
};

} // namespace tarvo::dsp
