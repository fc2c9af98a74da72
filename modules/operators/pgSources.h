#pragma once
// The clocks the source modules read, replaceable so that tests tick them.
// Set before the modules run (main thread); read in the patch threads.
namespace tarvo {

// The high-resolution milliseconds since the program started (GetElapsedMs
// unless replaced); null restores it.
using TSourceClock = double (*)();
void SetPreciseSourceClock(TSourceClock AClock);
double PreciseSourceClockMs();

} // namespace tarvo
