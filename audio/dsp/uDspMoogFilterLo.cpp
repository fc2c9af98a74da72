/*
 * Runs a four-stage ladder low pass over an event in place, with the last stage's previous output
 * fed back into the input. Both setters and init end in calc, which derives the coefficients
 * together; a retune leaves the running state alone.
 */
#include "audio/dsp/uDspMoogFilterLo.h"

#include "core/base/uEngineFormat.h"

#include <cmath>

namespace tarvo::dsp {

TdspMoogFilterLoQuality::TdspMoogFilterLoQuality() {
    init();
}

void TdspMoogFilterLoQuality::init() {
    y1 = y2 = y3 = y4 = 0;
    oldx = oldy1 = oldy2 = oldy3 = 0;
    calc();
}

void TdspMoogFilterLoQuality::calc() {
    const double f = 2 * cutoff / GetEngineFormat().SampleRate;
    p = f * (1.6 - 0.6 * f);
    // With k = 2p - 1 a stage's gain at 0 Hz is 2p / (1 + k) = 1, whatever the cutoff.
    k = 2 * p - 1;
    r = res * std::exp(float((1 - p) * 1.386249));
}

void TdspMoogFilterLoQuality::SetFrequency(float c) {
    cutoff = c;
    calc();
}

void TdspMoogFilterLoQuality::SetResonance(float r_) {
    res = r_;
    calc();
}

void TdspMoogFilterLoQuality::processSample32(TEVT* input) {
    if (!input || input->Flen <= 0) return;
    input->Own();
    float* v = input->Pvalue;
    for (int32_t i = 0, n = input->Flen; i < n; ++i) {
        const double x = v[i] - r * y4;
        y1 = p * (x + oldx) - k * y1;
        y2 = p * (y1 + oldy1) - k * y2;
        y3 = p * (y2 + oldy2) - k * y3;
        y4 = p * (y3 + oldy3) - k * y4;
        y4 = y4 - 0.166666666666666 * y4 * y4 * y4;
        oldx = x;
        oldy1 = y1;
        oldy2 = y2;
        oldy3 = y3;
        const float y = float(y4);
        if (std::isnan(y)) {
            // A NaN left in the state would return through y4 and spoil every later sample.
            y1 = y2 = y3 = y4 = oldx = oldy1 = oldy2 = oldy3 = 0;
            v[i] = 0;
        } else {
            v[i] = y;
        }
    }
}

} // namespace tarvo::dsp
