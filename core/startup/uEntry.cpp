#include "core/startup/uEntry.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <stdexcept>

#include "core/ini/uSetupFiles.h"
#include "core/log/uTrace.h"

namespace tarvo {

TShared<bool> GlobalUseSkia;
TShared<bool> GlobalUseMetal;
TShared<bool> GlobalDisableFocusEffect;

namespace {

std::atomic<int> gQuitReadFd{-1};
std::atomic<int> gQuitWriteFd{-1};
std::atomic<int> gQuitSignal{0};
std::atomic<bool> gQuitRequested{false};
std::once_flag gPipeOnce;
TEntrySteps gSteps;

void EnsureQuitPipe() {
    std::call_once(gPipeOnce, [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            gQuitReadFd.store(fds[0]);
            gQuitWriteFd.store(fds[1]);
        }
    });
}

void OnQuitSignal(int s) {
    int saved = errno;
    RequestQuit(s);
    errno = saved;
}

void DrainQuitPipe() {
    int fd = gQuitReadFd.load();
    char buf[64];
    if (fd >= 0)
        while (::read(fd, buf, sizeof buf) > 0) {
        }
}

} // namespace

const char* SignalName(int s) {
    switch (s) {
    case SIGABRT:
        return "SIGABRT";
    case SIGILL:
        return "SIGILL";
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "SIGNAL";
    }
}

void FatalSignalHandler(int s) {
    TraceErrorFromSignalHandler(SignalName(s));
    // Let the default action end the process (and leave a core where enabled).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(s, &dfl, nullptr);
    ::raise(s);
}

void InstallSignalHandlers() {
    static char altStack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    ::sigaltstack(&ss, nullptr);
    for (int s : {SIGABRT, SIGILL, SIGSEGV, SIGBUS}) {
        struct sigaction sa {};
        sa.sa_handler = FatalSignalHandler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_ONSTACK;
        ::sigaction(s, &sa, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

void HandleUncaughtException(const std::exception& E) {
    try {
        std::string msg = E.what() ? E.what() : "";
        if (gSteps.ShowException)
            gSteps.ShowException(msg);
        else
            TraceError(msg, true);
    } catch (...) {
    }
}

void InstallQuitSignals() {
    EnsureQuitPipe();
    for (int s : {SIGINT, SIGTERM}) {
        struct sigaction sa {};
        sa.sa_handler = OnQuitSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(s, &sa, nullptr);
    }
    // A launcher may hand the program a mask that holds them back: from here
    // on they are handled, and one that arrived before is delivered now.
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGINT);
    sigaddset(&quit, SIGTERM);
    ::pthread_sigmask(SIG_UNBLOCK, &quit, nullptr);
}

void RequestQuit(int signalNumber) {
    if (signalNumber) gQuitSignal.store(signalNumber);
    gQuitRequested.store(true);
    int fd = gQuitWriteFd.load();
    if (fd >= 0) {
        char c = 1;
        [[maybe_unused]] ssize_t n = ::write(fd, &c, 1);
    }
}

bool QuitRequested() {
    return gQuitRequested.load();
}

int QuitRequestFd() {
    EnsureQuitPipe();
    return gQuitReadFd.load();
}

int QuitSignal() {
    return gQuitSignal.load();
}

void ResetQuitRequest() {
    gQuitRequested.store(false);
    gQuitSignal.store(0);
    DrainQuitPipe();
}

int RunStandInEventLoop() {
    EnsureQuitPipe();
    const int fd = gQuitReadFd.load();
    // The quit signals are held back between the look at the request and the
    // wait, and let through only inside the wait itself: one that comes at
    // any other moment waits for the next wait, which it then ends, instead of
    // being taken on the way to it.
    sigset_t quit, before;
    sigemptyset(&quit);
    sigaddset(&quit, SIGINT);
    sigaddset(&quit, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &quit, &before);
    sigset_t during = before;
    sigdelset(&during, SIGINT);
    sigdelset(&during, SIGTERM);
    while (!QuitRequested()) {
        pollfd p{fd, POLLIN, 0};
        // The time-out only guards against a pipe that could not be created.
        const timespec limit{0, 500 * 1000 * 1000};
        ::ppoll(&p, fd >= 0 ? 1 : 0, &limit, &during);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    DrainQuitPipe();
    return 0;
}

int RunEntryBlock(int argc, char** argv, const TEntrySteps& steps) {
    gSteps = steps;
    InstallSignalHandlers();
    InstallQuitSignals();
    // A quit asked while starting ends the start at its next step; what was
    // made is freed by the clean-up, and the stop counts as a clean one.
    const auto stopWhileStarting = [&] {
        if (steps.DestroyApplication) steps.DestroyApplication();
        return 0;
    };
    if (steps.PreInitialisation && !steps.PreInitialisation(argc, argv))
        return QuitRequested() ? stopWhileStarting() : 1;
    if (QuitRequested()) return stopWhileStarting();

    GlobalUseSkia = ReadSetupInteger("hardware acceleration", 0) == 1;
    GlobalUseMetal = false;
    GlobalDisableFocusEffect = true;

    try {
        if (steps.CreateApplication) steps.CreateApplication();
    } catch (const std::exception& e) {
        TraceExceptionProc("CreateApplication", e);
        if (steps.DestroyApplication) steps.DestroyApplication();
        return 1;
    }
    if (QuitRequested()) return stopWhileStarting();

    int code = 0;
    // An exception that reaches the event loop is shown and the loop goes on.
    for (;;) {
        try {
            code = steps.RunEventLoop ? steps.RunEventLoop() : RunStandInEventLoop();
            break;
        } catch (const std::exception& e) {
            HandleUncaughtException(e);
        } catch (...) {
            HandleUncaughtException(std::runtime_error("unknown exception"));
        }
    }
    if (steps.DestroyApplication) steps.DestroyApplication();
    return code;
}

} // namespace tarvo
