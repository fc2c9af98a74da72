// The GL tests' entry: without a display, a private X server of their own
// (Xvfb on a display number this process picks, taken once its lock file
// names the server and its socket answers), reached through Qt's xcb platform; the offscreen platform makes
// no GL context without an X server. Mesa's software renderer draws.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ui/uUiApplication.h"
#include "tests/gl/GLTestSupport.h"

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
// A display number of our own, not -displayfd: servers started side by side
// with -displayfd race for the same number and the loser leaves the test with
// a display that another test's server answers for a while.
pid_t TryStartXvfb(const std::string& ADisplay) {
    const std::string display = ":" + ADisplay;
    const char* argv[] = {"Xvfb", display.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr};
    // Forked before any thread exists; the server goes when the test ends, even by a crash.
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::execvp("Xvfb", const_cast<char**>(argv));
        ::_exit(127);
    }
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return -1; // the number was taken
        if (LockedBy(ADisplay, pid) && DisplayAnswers(ADisplay)) return pid;
        ::usleep(10000);
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

pid_t StartXvfb() {
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::string display = std::to_string(100 + (int(::getpid()) * 7 + attempt * 131) % 30000);
        const pid_t pid = TryStartXvfb(display);
        if (pid > 0) {
            setenv("DISPLAY", (":" + display).c_str(), 1);
            return pid;
        }
    }
    tarvo::gltest::NoContextReason() = "no private X server (Xvfb) started";
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    pid_t xvfb = -1;
    if (std::getenv("TARVO_GL_TEST_WITHOUT_X")) {
        // A run that must find no GL context (see the GL view tests).
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (!::testing::GTEST_FLAG(list_tests)) {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) xvfb = StartXvfb();
        if (std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    }
    if (!::testing::GTEST_FLAG(list_tests)) tarvo::UiApplication::Initialize(argc, argv);
    const int result = RUN_ALL_TESTS();
    tarvo::gltest::ReleaseContexts();
    if (tarvo::UiApplication::Exists()) tarvo::UiApplication::Finalize();
    if (xvfb > 0) {
        ::kill(xvfb, SIGTERM);
        ::waitpid(xvfb, nullptr, 0);
    }
    return result;
}
