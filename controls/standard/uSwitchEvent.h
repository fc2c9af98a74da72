#pragma once
// The on test of a switch's event (TuSwitch::IsOnEvent), inline for the few
// places that read a switch every block; everything else goes through
// TuSwitch.
#include "core/model/uEVT.h"

namespace tarvo {

inline bool SwitchEventIsOn(const TEVT& e) {
    if (e.Flen < 1) return false;
    const float v = e.Pvalue[0];
    return v != e.FMin && (v == e.FMax || (e.FMax == 1 && v >= 1));
}

} // namespace tarvo
