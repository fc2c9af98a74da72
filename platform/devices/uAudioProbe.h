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
#include <vector>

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

// The JACK server a client opens on when it names none: the one the
// environment names, else "default".
std::string DefaultJackServer();
// The JACK servers of this user that answer, by name, the default one first
// when it runs. Found by their sockets, without opening a client: a process
// keeps one connection to one server at a time, and a stream may be running.
std::vector<std::string> RunningJackServers(const std::string& ASocketFolder = "/dev/shm");
// Whether the JACK server of this user named AName answers on its socket
// (no client is opened).
bool JackServerAnswers(const std::string& AName, const std::string& ASocketFolder = "/dev/shm");
// Makes the clients opened from now on without a server's name, in every
// library of the process, go to this server (MIDI ports then live where the
// sound does). Main thread only, before the client is opened.
void UseJackServer(const std::string& AName);

} // namespace tarvo::devices
