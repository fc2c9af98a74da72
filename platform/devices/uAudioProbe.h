#pragma once
// Which audio back end of this machine has a device that opens: a running
// JACK server, a PulseAudio server or an ALSA card. The audio libraries ask it
// when they are created, so that the one that can run claims the audio slot
// and the other stands aside.
//
// A back end is asked on a thread of its own and given ProbeTimeLimitMs to
// answer: one that does not (a server that hangs, a lock a killed process
// left behind) counts as unreachable, the next one is tried, and while its
// probe is still blocked it is not asked again. Any thread may probe.
#include <string>

namespace tarvo::devices {

// The back ends in the order they are tried.
inline constexpr const char* AudioBackEnds = "JACK,PulseAudio,ALSA";
inline constexpr int ProbeTimeLimitMs = 1000;

// Index in AudioBackEnds of the first back end whose default output opens
// within limitMs, or -1. A back end that did not answer in time is named in
// the report (a line for the log), which is empty when every probe answered.
int FirstReachableBackEnd(std::string* report = nullptr, int limitMs = ProbeTimeLimitMs);
// True while a probe of the back end (index in AudioBackEnds) is blocked past
// its time limit: asking it again would block too.
bool BackEndStuck(int index);

} // namespace tarvo::devices
