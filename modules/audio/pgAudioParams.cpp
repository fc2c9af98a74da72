#include "modules/audio/pgAudioParams.h"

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

float HalfTimeAttackFactor(float Ms, double SR) {
    return Ms != 0 ? float(1 - std::exp(std::log(2.0) / (double(Ms) * -0.001 * SR))) : 1.0f;
}

float HalfTimeReleaseFactor(float Ms, double SR) {
    return Ms != 0 ? float(std::exp(std::log(2.0) / (double(Ms) * -0.001 * SR))) : 0.0f;
}

} // namespace tarvo
