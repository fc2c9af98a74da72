#pragma once
// The OFF test of a switch's event as an inline function, for the block paths
// that ask it of many switches each block (a module's "on" switch);
// TuSwitch::IsOff is this test on the switch's own event.
#include "core/model/uEVT.h"

namespace tarvo {

// OFF at FMin (or at or below 0 when FMin is 0), or when the event is empty
// or null, unless the value left in its first cell is FMax: after an empty or
// null event that stale value still decides.
inline bool SwitchEventIsOff(const TEVT& e) {
    const float v = e.Pvalue[0];
    if (e.FMin == 0 && v <= 0) return true;
    return (e.Flen <= 0 || v == e.FMin) && v != e.FMax;
}

} // namespace tarvo
