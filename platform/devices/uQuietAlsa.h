#pragma once
// ALSA writes every failed look-up (a machine without a card or sequencer has
// many) to standard error; while a TQuietAlsa lives it is quiet. The
// libraries report what matters through the host. The handler is put back on
// leaving: it lives in a library that may be unloaded.
#include <alsa/asoundlib.h>

namespace tarvo::devices {

class TQuietAlsa {
  public:
    TQuietAlsa() { snd_lib_error_set_handler(Quiet); }
    ~TQuietAlsa() { snd_lib_error_set_handler(nullptr); }
    TQuietAlsa(const TQuietAlsa&) = delete;
    TQuietAlsa& operator=(const TQuietAlsa&) = delete;

  private:
    static void Quiet(const char*, int, const char*, int, const char*, ...) {}
};

} // namespace tarvo::devices
