// The GL tests' entry: without a display, a private X server of their own
// (Xvfb picks a free display number and writes it to -displayfd), reached
// through Qt's xcb platform; the offscreen platform makes no GL context
// without an X server. Mesa's software renderer draws.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/uUiApplication.h"
#include "tests/gl/GLTestSupport.h"

extern char** environ;

namespace {

pid_t StartXvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",       "-displayfd", fd.c_str(), "-screen", "0",
                          "640x480x24", "-nolisten",  "tcp",      nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char buf[32] = {};
    ssize_t got = pid > 0 ? ::read(fds[0], buf, sizeof buf - 1) : -1;
    ::close(fds[0]);
    if (got <= 0) {
        tarvo::gltest::NoContextReason() = "no private X server (Xvfb) started";
        if (pid > 0) ::kill(pid, SIGTERM);
        return -1;
    }
    setenv("DISPLAY", (":" + std::string(buf, static_cast<size_t>(got) - (buf[got - 1] == '\n'))).c_str(), 1);
    return pid;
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
