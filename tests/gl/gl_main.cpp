// The GL tests' entry: without a display, a private X server of their own
// (tests/support/private_xvfb.h), reached through Qt's xcb platform; the
// offscreen platform makes no GL context without an X server. Mesa's
// software renderer draws.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/lsan_suppressions.h"
#include "platform/ui/uUiApplication.h"
#include "tests/gl/GLTestSupport.h"
#include "tests/support/private_xvfb.h"

namespace {

pid_t StartXvfb() {
    std::string display;
    const pid_t pid = tarvo::test::StartPrivateXvfb("640x480x24", {}, display);
    if (pid > 0)
        setenv("DISPLAY", display.c_str(), 1);
    else
        tarvo::gltest::NoContextReason() = "no private X server (Xvfb) started";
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
    // The toolkit unloads the GL driver as it goes: the leak check at exit
    // could not name the driver's frames, nor leave them out as it should.
    tarvo::KeepGLDriversForTheLeakCheck();
    tarvo::gltest::ReleaseContexts();
    if (tarvo::UiApplication::Exists()) tarvo::UiApplication::Finalize();
    if (xvfb > 0) {
        ::kill(xvfb, SIGTERM);
        ::waitpid(xvfb, nullptr, 0);
    }
    return result;
}
