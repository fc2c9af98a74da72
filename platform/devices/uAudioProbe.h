#pragma once
// Which audio back end of this machine has a device that opens: a running JACK server,
// a PulseAudio server or an ALSA card. The audio libraries ask it when they
// describe themselves, so that the one that can run claims the audio slot
// and the other stands aside.
namespace tarvo::devices {

// ALSA writes every failed look-up (a machine without a card has many) to
// standard error; while one of these lives it is quiet. The libraries report
// what matters through the host.
class TQuietAlsa {
  public:
    TQuietAlsa();
    ~TQuietAlsa();
    TQuietAlsa(const TQuietAlsa&) = delete;
    TQuietAlsa& operator=(const TQuietAlsa&) = delete;
};

// The back ends in the order they are tried.
inline constexpr const char* AudioBackEnds = "JACK,PulseAudio,ALSA";
// Index in AudioBackEnds of the first back end whose default output opens, or -1.
int FirstReachableBackEnd();

} // namespace tarvo::devices
