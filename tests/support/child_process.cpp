#include "tests/support/child_process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

extern char** environ;

namespace tarvo::test {

namespace {

// The process that forks, as the child sees it: written in the parent just
// before every fork, so the child's copy names its parent.
std::atomic<pid_t> gForkingProcess{0};

__attribute__((constructor)) void WatchForks() {
    ::pthread_atfork([] { gForkingProcess = ::getpid(); }, nullptr, nullptr);
}

} // namespace

bool TieToTestProcess() {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before the request above was made.
    return ::getppid() == gForkingProcess;
}

pid_t SpawnTied(const std::vector<std::string>& AArgv, const std::string& AOutput,
                const std::vector<std::string>* AEnv, bool AOutputOnly) {
    if (AArgv.empty()) return -1;
    // Everything the child needs is built before the fork: between fork and
    // exec only async-signal-safe calls are allowed.
    std::vector<char*> argv;
    for (const std::string& a : AArgv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (AEnv) {
        for (const std::string& e : *AEnv)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }
    const int out = AOutput.empty() ? -1 : ::open(AOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (!AOutput.empty() && out < 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!TieToTestProcess()) ::_exit(127);
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) ::dup2(in, STDIN_FILENO);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            if (!AOutputOnly) ::dup2(out, STDERR_FILENO);
        }
        if (AEnv) environ = envp.data();
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (out >= 0) ::close(out);
    if (pid > 0) ::setpgid(pid, pid); // whichever of the two runs first makes the group
    return pid;
}

int StopTied(pid_t APid, int ASignal, std::chrono::milliseconds ALimit) {
    if (APid <= 0) return -1;
    ::kill(-APid, ASignal);
    ::kill(APid, ASignal);
    const auto end = std::chrono::steady_clock::now() + ALimit;
    // Waits without reaping: while the child is not reaped its number cannot
    // name another group, so the group is killed before the reap.
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, id_t(APid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return -1;
        if (info.si_pid == APid) break;
        if (std::chrono::steady_clock::now() > end) {
            ::kill(APid, SIGKILL);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(-APid, SIGKILL); // what the child started goes with it
    int status = 0;
    ::waitpid(APid, &status, 0);
    return status;
}

} // namespace tarvo::test
