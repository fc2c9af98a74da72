#pragma once
// A JACK client that finds no server writes three lines to standard error
// ("Cannot connect to server socket" ...); when no server runs that is the
// expected answer of a probe, which the libraries report through the host as
// one plain line. While a TQuietJack lives the client library is quiet; its
// default handlers are put back on leaving (this code may be unloaded).
//
// OpenQuietJackClient opens the probes' clients. Where no server's socket
// answers it does not ask the client library at all: the library's first
// client sets up its property database (a megabyte and a half of code read in)
// even when no server is there to talk to.
#include <jack/jack.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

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

// The JACK server a client opens on when it names none: the one the
// environment names, else "default".
inline std::string DefaultJackServerName() {
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    return name && *name ? name : "default";
}

// The request socket of this user's JACK server AName.
inline std::string JackServerSocket(const std::string& AName, const std::string& ASocketFolder = "/dev/shm") {
    return ASocketFolder + "/jack_" + AName + "_" + std::to_string(::getuid()) + "_0";
}

// A server's socket accepts a connection; one left by a killed server refuses it.
inline bool JackSocketAnswers(const std::string& APath) {
    sockaddr_un address{};
    if (APath.size() >= sizeof(address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, APath.c_str(), APath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return answers;
}

// A PipeWire daemon of this session answers: where its JACK library stands in
// for the real one, a JACK client reaches it with no JACK socket anywhere.
inline bool PipeWireAnswers() {
    const char* remote = std::getenv("PIPEWIRE_REMOTE");
    const std::string name = remote && *remote ? remote : "pipewire-0";
    if (name[0] == '/') return JackSocketAnswers(name);
    const char* dir = std::getenv("PIPEWIRE_RUNTIME_DIR");
    if (!dir || !*dir) dir = std::getenv("XDG_RUNTIME_DIR");
    return dir && *dir && JackSocketAnswers(std::string(dir) + "/" + name);
}

// A client of the default server, never starting one, quietly; null when
// none answers. A server shared between users names its socket otherwise, and
// a PipeWire session answers JACK clients through its own socket: then the
// client library alone is asked.
inline jack_client_t* OpenQuietJackClient(const char* AName) {
    if (!std::getenv("JACK_PROMISCUOUS_SERVER") && !JackSocketAnswers(JackServerSocket(DefaultJackServerName())) &&
        !PipeWireAnswers())
        return nullptr;
    TQuietJack quiet;
    jack_status_t status{};
    return jack_client_open(AName, JackNoStartServer, &status);
}

} // namespace tarvo::devices
