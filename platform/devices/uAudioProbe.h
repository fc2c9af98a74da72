#pragma once
// Which audio back end of this machine has a device that opens: a running
// JACK server, a PulseAudio server or an ALSA card. The audio libraries ask it when they
// describe themselves, so that the one that can run claims the audio slot
// and the other stands aside.
namespace tarvo::devices {

// The back ends in the order they are tried.
inline constexpr const char* AudioBackEnds = "JACK,PulseAudio,ALSA";
// Index in AudioBackEnds of the first back end whose default output opens, or -1.
int FirstReachableBackEnd();

} // namespace tarvo::devices
