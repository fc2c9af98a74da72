#pragma once
// Small global routines used everywhere: the millisecond clock, date-time
// stamps, number texts, hashes, the checksum and the process launchers.
// All are safe to call from any thread.
#include <cstdint>
#include <string>

namespace tarvo {

// Clock: the monotonic clock in units of 100 ns, counted from InitStartTime.
double InitStartTime();
double GetElapsedTicks();
double GetElapsedMs();

// "yyyy-mm-dd", followed unless DateOnly by "-" and the local time "hh-mm-ss".
// The separator argument is not used: date and time are always joined by "-".
std::string GetDateTimeStamp(const std::string& Separator, bool DateOnly);
// Local time of day in the long time format, "hh:mm:ss".
std::string TimeOfDayText();

} // namespace tarvo
