#pragma once
// The value inlets and outlets of the audio processing modules, made one way:
// a slider with its range, value and default, its changes reaching the
// module's CallBack at once on the changing thread (Direct) or through the
// main queue; an outlet that Process writes, unclamped and not saved.
#include <string>

#include "controls/standard/uFader.h"
#include "engine/modules/uModule.h"

namespace tarvo {

// Registers F as an inlet with range Lo .. Hi, value and default V.
TuFader* AudioParam(TuModule& M, TuFader* F, float Lo, float Hi, float V, bool Direct, bool Visible);
// Registers F as a visible outlet with range Lo .. Hi and no callback.
TuFader* AudioOutletParam(TuModule& M, TuFader* F, float Lo, float Hi);
// One value into an outlet from Process. Real-time safe.
inline void WriteOutletValue(TuFader& F, float V) {
    F.EVT->setLen(1);
    F.EVT->Pvalue[0] = V;
}

// The per-sample factors of a time in milliseconds at rate SR: an attack
// that covers half the way in t (1 for t = 0) and a release that halves in t
// (0 for t = 0).
float HalfTimeAttackFactor(float Ms, double SR);
float HalfTimeReleaseFactor(float Ms, double SR);

} // namespace tarvo
