/*
 * Sets up sliders as the value inlets and outlets of audio modules and turns slider values into
 * what a block needs. Each setup gives the range first and then the value, with callbacks that are
 * immediate, queued or absent. The channel range and the half-time factors are plain calculations
 * that keep no state.
 */
#include "modules/audio/pgAudioParams.h"

#include <algorithm>
#include <cmath>

#include "modules/operators/pgOperators.h"

namespace tarvo {

TuFader* AudioParam(TuModule& M, TuFader* F, float Lo, float Hi, float V, bool Direct, bool Visible) {
    if (Direct) {
        M.registerControlDirectCallBack(F, true, false, Visible);
        F->CallBackProc = {}; // the direct call alone, not a second one through the queue
    } else {
        M.registerControl(F, true, false, Visible);
    }
    F->SetMinMax(Lo, Hi);
    F->SetValue(V, false);
    F->DefaultValue = V;
    return F;
}

TuFader* ChannelRangeSlider(TuModule& M, const std::string& Capt, int32_t N, float V) {
    TuFader* f = TuFader::CreateIntSlider(&M, Capt, 0, 0, "");
    M.registerControlNoCallBack(f, true, false, true);
    f->CallBackID = -1;
    f->SetMinMax(1, float(std::max(1, N)));
    f->SetValue(V, false);
    f->DefaultValue = V;
    if (N <= 2) {
        M.SetTerm(f, false, false, false);
        M.SetLocation(f, IsInvisible);
    }
    return f;
}

void ChannelRangeOf(const TuFader* Start, const TuFader* End, int32_t N, int32_t& S, int32_t& E) {
    const auto idx = [](const TuFader* f, float dflt) {
        const float v = f ? f->EVT->GetValue() : dflt;
        return std::isfinite(v) ? int32_t(std::lround(v)) : 0;
    };
    E = std::clamp(idx(End, float(N)), 0, N);
    // Sliders at 2 and 4 with N = 8 give S = 1 and E = 4, so three channels. An infinite or NaN
    // value counts as 0 before the clamp.
    S = std::clamp(idx(Start, 1) - 1, 0, N);
}

TuFader* AudioOutletParam(TuModule& M, TuFader* F, float Lo, float Hi) {
    M.registerControlNoCallBack(F, false, true, true);
    RemoveCallBacks(F);
    F->CallBackID = -1;
    F->SetMinMax(Lo, Hi);
    F->SetEditEnabled(false);
    F->EVT->MinMaxNoLimit = LongBoolTrue;
    F->DontNeedSave = LongBoolTrue;
    WriteOutletValue(*F, 0);
    return F;
}

// The division is by the samples in Ms: 10 ms at 48000 Hz is 480 samples, so the factor is 1 -
// 2^(-1/480), about 0.00144. A time of 0 would divide by zero and is answered apart.
float HalfTimeAttackFactor(float Ms, double SR) {
    return Ms != 0 ? float(1 - std::exp(std::log(2.0) / (double(Ms) * -0.001 * SR))) : 1.0f;
}

float HalfTimeReleaseFactor(float Ms, double SR) {
    return Ms != 0 ? float(std::exp(std::log(2.0) / (double(Ms) * -0.001 * SR))) : 0.0f;
}

} // namespace tarvo
