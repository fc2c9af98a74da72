#pragma once
// Units of a duration: seconds, minutes and milliseconds of the engine clock;
// cycles, bars and beats (quarter notes) of the master synchro. The codes are
// what settings and files store.
#include <cstdint>

namespace tarvo {

enum TDurationUnit : int32_t { duSeconds = 0, duMinutes = 1, duMs = 2, duCycle = 3, duBar = 4, duBeat = 5 };

} // namespace tarvo
