#pragma once
// The value inlets and outlets of the audio processing modules, made one way:
// a slider with its range, value and default, its changes reaching the
// module's CallBack at once on the changing thread (Direct) or through the
// main queue; an outlet that Process writes, unclamped and not saved.
#include <algorithm>
#include <cmath>
#include <immintrin.h>
#include <string>

#include "controls/standard/uFader.h"
#include "engine/modules/uModule.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

// Registers F as an inlet with range Lo .. Hi, value and default V.
TuFader* AudioParam(TuModule& M, TuFader* F, float Lo, float Hi, float V, bool Direct, bool Visible);
// Registers F as a visible outlet with range Lo .. Hi and no callback.
TuFader* AudioOutletParam(TuModule& M, TuFader* F, float Lo, float Hi);
// One value into an outlet from Process. Real-time safe.
inline void WriteOutletValue(TEVT& E, float V) {
    E.setLen(1);
    E.Pvalue[0] = V;
}
inline void WriteOutletValue(TuFader& F, float V) {
    WriteOutletValue(*F.EVT, V);
}

// A sample as recursive states read it: the first of a block with the 1e-10
// that keeps them off denormals (inlets are never written).
inline float GuardedSample(const float* X, int32_t I) {
    return I == 0 ? X[0] + SilenceValue : X[I];
}

// std::nearbyint in the default rounding mode (halves to even, a zero's
// sign kept) without the library call: the processor's conversion rounds that
// way, and floats from 2^23 up (and NaN) are whole already.
inline float NearestEven(float V) {
    if (!(std::fabs(V) < 8388608.0f)) return V;
    return std::copysign(float(_mm_cvtss_si32(_mm_set_ss(V))), V);
}

// For each channel with both jacks: the outlet takes the inlet's length and
// Kernel(c, inlet samples, outlet samples, length) fills it. Real-time safe
// when Kernel is.
template <class TModule, class K> void ForEachChannelBlock(TModule& M, K&& Kernel) {
    const size_t n = std::min<size_t>({M.input.size(), M.output.size(), size_t(AudioModuleMaxChannels)});
    for (size_t c = 0; c < n; ++c) {
        const TEVT& in = *M.input[c]->EVT;
        TEVT& out = *M.output[c]->EVT;
        const int32_t len = std::max(0, in.Flen);
        out.setLen(len);
        Kernel(c, in.Pvalue, out.Pvalue, len);
    }
}

// The inlet copied to the outlet, 1e-10 added to its first sample; false
// when there is no sample. Real-time safe.
inline bool CopyGuarded(const TEVT& In, TEVT& Out) {
    In.copyto(Out);
    if (Out.Flen <= 0) return false;
    Out.Pvalue[0] += SilenceValue;
    return true;
}

// "process channels start index" or "end index": an integer inlet 1 ..
// max(1, N) at V, without a callback (the processing reads it every block);
// without jacks and out of sight for N <= 2.
TuFader* ChannelRangeSlider(TuModule& M, const std::string& Capt, int32_t N, float V);
// The channels S .. E-1 (0-based, within 0 .. N) that the two sliders
// (counted from 1) select; a start above the end selects none. Real-time safe.
void ChannelRangeOf(const TuFader* Start, const TuFader* End, int32_t N, int32_t& S, int32_t& E);

// The per-sample factors of a time in milliseconds at rate SR: an attack
// that covers half the way in t (1 for t = 0) and a release that halves in t
// (0 for t = 0).
float HalfTimeAttackFactor(float Ms, double SR);
float HalfTimeReleaseFactor(float Ms, double SR);

} // namespace tarvo
