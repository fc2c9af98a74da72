#pragma once
// The light four-pole ladder: four linear one-pole stages with the last
// stage fed back by r and one cubic soft clip, tuned to the engine's sample
// rate (core/base/uEngineFormat.h) when calc runs; the owner calls calc again
// after the rate changes. A NaN output clears the ladder and becomes 0.
// Not uDspFilterMoog.h's saturating ladder: the Moog module's "hi quality"
// switch chooses between the two, which sound different by design.
#include "core/model/uEVT.h"

namespace tarvo::dsp {

class TdspMoogFilterLoQuality {
  public:
    // 300 Hz, resonance 1.
    TdspMoogFilterLoQuality();
    // Silence, then calc.
    void init();
    // p, k and r from cutoff, res and the engine's current sample rate.
    void calc();
    void SetFrequency(float c);
    void SetResonance(float r);
    // Filters the event's Flen values in place. Real-time safe.
    void processSample32(TEVT* input);

    double y1 = 0, y2 = 0, y3 = 0, y4 = 0;
    double oldx = 0, oldy1 = 0, oldy2 = 0, oldy3 = 0;
    double r = 0;        // feedback: res times the resonance scale
    double p = 0;        // stage coefficient
    double k = 0;        // 2p − 1
    double res = 1.0;    // resonance as set
    double cutoff = 300; // Hz
};

} // namespace tarvo::dsp
