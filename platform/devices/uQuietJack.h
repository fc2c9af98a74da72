#pragma once
// A JACK client that finds no server writes three lines to standard error
// ("Cannot connect to server socket" ...); when no server runs that is the
// expected answer of a probe, which the libraries report through the host as
// one plain line. While a TQuietJack lives the client library is quiet; its
// default handlers are put back on leaving (this code may be unloaded).
#include <jack/jack.h>

namespace tarvo::devices {

class TQuietJack {
  public:
    TQuietJack() {
        jack_set_error_function(Quiet);
        jack_set_info_function(Quiet);
    }
    ~TQuietJack() {
        jack_set_error_function(nullptr);
        jack_set_info_function(nullptr);
    }
    TQuietJack(const TQuietJack&) = delete;
    TQuietJack& operator=(const TQuietJack&) = delete;

  private:
    static void Quiet(const char*) {}
};

} // namespace tarvo::devices
