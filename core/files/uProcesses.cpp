#include "core/files/uProcesses.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/log/uTrace.h"

extern char** environ;

namespace tarvo {

namespace {

// Starts Program with the argument vector; returns the pid or -1 with errno-like code in err.
pid_t Spawn(const std::string& Program, const std::vector<std::string>& args, int& err) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(Program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The started program gets a clean signal state, not the engine's mask or handlers.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    err = ::posix_spawn(&pid, Program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return err == 0 ? pid : -1;
}

// Waits for the program; returns "" when it exited with 0, else what went wrong.
std::string WaitFor(pid_t pid) {
    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(pid, &status, 0);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) return std::string("cannot wait: ") + std::strerror(errno);
    }
    if (WIFEXITED(status)) {
        int code = WEXITSTATUS(status);
        return code == 0 ? std::string() : "exit code " + std::to_string(code);
    }
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "ended abnormally";
}

void TraceLaunchFailure(const std::string& label, const std::string& Program,
                        const std::vector<std::string>& args, const std::string& what) {
    TraceExceptionProcArgs(label, Program, args.empty() ? std::string() : args[0], std::runtime_error(what));
}

// Calls tick every period ms on its own thread until stopped.
class TTicker {
  public:
    TTicker(const TProcessTickProc& tick, int32_t periodMs) {
        if (!tick) return;
        FThread = std::thread([this, tick, periodMs] {
            const auto period = std::chrono::milliseconds(std::max<int32_t>(1, periodMs));
            std::unique_lock<std::mutex> lk(FGuard);
            while (!FStop) {
                if (FWake.wait_for(lk, period, [this] { return FStop; })) break;
                lk.unlock();
                try {
                    tick();
                } catch (const std::exception& e) {
                    TraceExceptionProcArg("ProcessThreaded", "ExecuteProcessAndWait", e);
                } catch (...) {
                    TraceExceptionProcArg("ProcessThreaded", "ExecuteProcessAndWait",
                                          std::runtime_error("unknown exception"));
                }
                lk.lock();
            }
        });
    }
    ~TTicker() {
        if (!FThread.joinable()) return;
        {
            std::lock_guard<std::mutex> g(FGuard);
            FStop = true;
        }
        FWake.notify_all();
        FThread.join();
    }

  private:
    std::mutex FGuard;
    std::condition_variable FWake;
    bool FStop = false;
    std::thread FThread;
};

bool RunAndWait(const std::string& label, const std::string& Program, const std::vector<std::string>& args,
                int32_t Period, const TProcessTickProc& Tick) {
    try {
        std::string line = label + " " + Program;
        for (const std::string& a : args)
            line += " " + a;
        TraceLog(line, false);
        std::string failure;
        {
            TTicker ticker(Tick, Period);
            int err = 0;
            pid_t pid = Spawn(Program, args, err);
            failure = pid < 0 ? std::string("cannot start: ") + std::strerror(err) : WaitFor(pid);
        }
        if (label == "ExecuteProcessAndWait8") TraceLog("ExecuteProcessAndWait8 finished", false);
        if (!failure.empty()) {
            TraceLaunchFailure(label, Program, args, failure);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        TraceLaunchFailure(label, Program, args, e.what());
    } catch (...) {
        TraceLaunchFailure(label, Program, args, "unknown exception");
    }
    return false;
}

} // namespace

bool ExecuteProcessAndWait2(const void*, const std::string& Program, const std::string& Arg1,
                            const std::string& Arg2, const std::string&, int32_t Period,
                            const TProcessTickProc& Tick) {
    return RunAndWait("ExecuteProcessAndWait2", Program, {Arg1, Arg2}, Period, Tick);
}

bool ExecuteProcessAndWait3(const void*, const std::string& Program, const std::string& Arg1,
                            const std::string& Arg2, const std::string& Arg3, const std::string&,
                            int32_t Period, const TProcessTickProc& Tick) {
    return RunAndWait("ExecuteProcessAndWait3", Program, {Arg1, Arg2, Arg3}, Period, Tick);
}

bool ExecuteProcessAndWait8(const void*, const std::string& Program, const std::string& Arg1,
                            const std::string& Arg2, const std::string& Arg3, const std::string& Arg4,
                            const std::string& Arg5, const std::string& Arg6, const std::string& Arg7,
                            const std::string& Arg8, const std::string&, int32_t Period,
                            const TProcessTickProc& Tick) {
    return RunAndWait("ExecuteProcessAndWait8", Program, {Arg1, Arg2, Arg3, Arg4, Arg5, Arg6, Arg7, Arg8},
                      Period, Tick);
}

bool ExecuteProcess3(const void*, const std::string& Program, const std::string& Arg1,
                     const std::string& Arg2, const std::string& Arg3) {
    const std::vector<std::string> args{Arg1, Arg2, Arg3};
    try {
        TraceLog("ExecuteProcess3 " + Program + " " + Arg1 + " " + Arg2 + " " + Arg3, false);
        int err = 0;
        pid_t pid = Spawn(Program, args, err);
        if (pid < 0) {
            TraceLaunchFailure("ExecuteProcess3", Program, args,
                               std::string("cannot start: ") + std::strerror(err));
            return false;
        }
        // The program runs on by itself; a waiter reaps it so that it leaves no
        // zombie, and reports an abnormal end.
        std::thread([pid, Program, args] {
            std::string failure = WaitFor(pid);
            if (!failure.empty()) TraceLaunchFailure("ExecuteProcess3", Program, args, failure);
        }).detach();
        return true;
    } catch (const std::exception& e) {
        TraceLaunchFailure("ExecuteProcess3", Program, args, e.what());
    } catch (...) {
        TraceLaunchFailure("ExecuteProcess3", Program, args, "unknown exception");
    }
    return false;
}

} // namespace tarvo
