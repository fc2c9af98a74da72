#pragma once
// TuKnobVisual: paints a TuKnob: background (a strip of frames turns with the
// value), border, centre disc, back arc, the value mark of the knob's design,
// caption and value. The mouse is the fader visual's. Main thread only.
#include "controls/standard/uKnob.h"
#include "controls/visual/uFaderVisual.h"

namespace tarvo {

class TuKnobVisual : public TuFaderVisual {
  public:
    explicit TuKnobVisual(TuKnob& AKnob) : TuFaderVisual(AKnob), Knob(&AKnob) {}
    void PaintToCanvas(TCanvas& Canvas) override;

    // The geometry of the last paint.
    struct TGeometry {
        bool Side = false;  // the knob at the left, the texts at the right
        float Ch = 0, Vh = 0; // caption and value font sizes
        float cx = 0, cy = 0, L = 0, r = 0;
    };
    TGeometry Geometry() const;
    // The arc from AStart over ASweep degrees as a path of short segments.
    static TPathData ArcPath(float cx, float cy, float ARadius, float AStart, float ASweep);

    TuKnob* Knob;
};

} // namespace tarvo
