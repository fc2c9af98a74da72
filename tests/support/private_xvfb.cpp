#include "tests/support/private_xvfb.h"

#include "tests/support/child_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace tarvo::test {

namespace {

// True once a client can connect to display ADisplay's socket.
bool DisplayAnswers(const std::string& ADisplay) {
    const std::string path = "/tmp/.X11-unix/X" + ADisplay;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0) return false;
    const bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(s);
    return ok;
}

// True when display ADisplay's lock file names APid: the display is that server's.
bool LockedBy(const std::string& ADisplay, pid_t APid) {
    FILE* f = std::fopen(("/tmp/.X" + ADisplay + "-lock").c_str(), "r");
    if (!f) return false;
    long pid = 0;
    const bool read = std::fscanf(f, "%ld", &pid) == 1;
    std::fclose(f);
    return read && pid == long(APid);
}

// One attempt on display ADisplay: the server's pid once it answers, or -1.
pid_t TryStart(const std::string& ADisplay, const std::string& AScreen,
               const std::vector<std::string>& AExtra) {
    std::vector<std::string> args = {"Xvfb", ":" + ADisplay, "-screen", "0", AScreen, "-nolisten", "tcp"};
    args.insert(args.end(), AExtra.begin(), AExtra.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (!TieToTestProcess()) ::_exit(127);
        ::execvp("Xvfb", argv.data());
        ::_exit(127);
    }
    // A bound that only a hang reaches: a loaded machine may take seconds.
    for (int i = 0; i < 6000; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return -1; // the number was taken
        if (LockedBy(ADisplay, pid) && DisplayAnswers(ADisplay)) return pid;
        ::usleep(10000);
    }
    StopTied(pid, SIGTERM);
    return -1;
}

} // namespace

pid_t StartPrivateXvfb(const std::string& AScreen, const std::vector<std::string>& AExtra,
                       std::string& ADisplay) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::string display = std::to_string(100 + (int(::getpid()) * 7 + attempt * 131) % 30000);
        const pid_t pid = TryStart(display, AScreen, AExtra);
        if (pid > 0) {
            ADisplay = ":" + display;
            return pid;
        }
    }
    return -1;
}

} // namespace tarvo::test
