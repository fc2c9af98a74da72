/*
 * Starts other programs with posix_spawn and follows them to their end. The ExecuteProcessAndWait
 * functions share one path: a ticker thread runs beside the blocked caller while the program is
 * waited for, and failures are traced. ExecuteProcess3 leaves the waiting to a detached thread
 * instead. RunProgramCaptureErrors traces nothing: it reads the program's standard error through a
 * pipe, obeys a cancel flag and hands back a record of the outcome. Whoever starts a program must
 * also reap it, since its pid stays taken until then.
 */
#include "core/files/uProcesses.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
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
// SearchPath looks a bare program name up on PATH; ErrorFd >= 0 becomes the
// program's standard error.
pid_t Spawn(const std::string& Program, const std::vector<std::string>& args, int& err,
            bool SearchPath = false, int ErrorFd = -1) {
    // The vector borrows the character data of Program and args, which must stay unchanged until
    // the spawn call returns. Program itself becomes argv[0], so args holds only what follows it.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(Program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The argument vector must end with a null pointer.
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The started program gets a clean signal state, not the engine's mask or handlers.
    posix_spawnattr_setsigmask(&attr, &none);
    // Exec resets handlers by itself but keeps ignored signals ignored; this puts those back to
    // their defaults too.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The duplicate made by dup2 does not carry close-on-exec, so a descriptor opened with
    // O_CLOEXEC reaches the program only as its standard error.
    if (ErrorFd >= 0) posix_spawn_file_actions_adddup2(&fa, ErrorFd, STDERR_FILENO);
    pid_t pid = -1;
    // These calls return the error number instead of setting errno, so callers must describe a
    // failed start from err.
    err = SearchPath ? ::posix_spawnp(&pid, Program.c_str(), &fa, &attr, argv.data(), environ)
                     : ::posix_spawn(&pid, Program.c_str(), &fa, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    return err == 0 ? pid : -1;
}

// Waits for the program; returns "" when it exited with 0, else what went wrong.
std::string WaitFor(pid_t pid) {
    int status = 0;
    for (;;) {
        // A signal handled by this thread can interrupt the wait; EINTR therefore just waits
        // again. Any other error ends the wait with a message, as there is then no status to read.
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
    // Only the first argument goes into the trace, or an empty text when there are none.
    TraceExceptionProcArgs(label, Program, args.empty() ? std::string() : args[0], std::runtime_error(what));
}

// Calls tick every period ms on its own thread until stopped.
class TTicker {
  public:
    // An empty tick starts no thread, and the destructor then has nothing to join. The thread
    // works on its own copy of tick but uses this object's members, so the object must outlive it;
    // the join in the destructor sees to that.
    TTicker(const TProcessTickProc& tick, int32_t periodMs) {
        if (!tick) return;
        FThread = std::thread([this, tick, periodMs] {
            // A period of 0 or less is raised to 1 ms, since otherwise the loop would spin without
            // pausing.
            const auto period = std::chrono::milliseconds(std::max<int32_t>(1, periodMs));
            std::unique_lock<std::mutex> lk(FGuard);
            while (!FStop) {
                // Gives true when stopped and false when the period has run out, so the first tick
                // comes only after one full period. With 250 ms and quick ticks, a program that
                // runs for 600 ms sees two, near 250 and 500.
                if (FWake.wait_for(lk, period, [this] { return FStop; })) break;
                // The lock is not held during the tick, so the destructor can set FStop meanwhile;
                // the loop sees it once the tick is back.
                lk.unlock();
                try {
                    // An exception leaving a thread function would end the whole process, so it is
                    // traced here and the ticking goes on.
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
            // Set under the lock so that the change can not fall between the ticker's test of
            // FStop and its going to sleep, which would lose the wake-up.
            std::lock_guard<std::mutex> g(FGuard);
            FStop = true;
        }
        FWake.notify_all();
        // Waits for a tick still in progress: no tick runs after the destructor, but a slow one
        // delays it.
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
        // Joined with spaces for the log only; the program receives the arguments as separate
        // strings.
        std::string line = label + " " + Program;
        for (const std::string& a : args)
            line += " " + a;
        TraceLog(line, false);
        std::string failure;
        {
            // The inner block ends the ticker before the outcome is traced or returned, so the
            // caller may drop whatever Tick uses as soon as this function returns. Tick runs on
            // the ticker's thread, not the caller's, and may already run while the program is
            // being started.
            TTicker ticker(Tick, Period);
            int err = 0;
            pid_t pid = Spawn(Program, args, err);
            failure = pid < 0 ? std::string("cannot start: ") + std::strerror(err) : WaitFor(pid);
        }
        // The label also selects this extra log line, so renaming it in the caller would silence
        // the line.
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
    // Empty arguments are passed on too: the program sees nine argv entries whatever the texts
    // hold.
    return RunAndWait("ExecuteProcessAndWait8", Program, {Arg1, Arg2, Arg3, Arg4, Arg5, Arg6, Arg7, Arg8},
                      Period, Tick);
}

bool ExecuteProcess3(const void*, const std::string& Program, const std::string& Arg1,
                     const std::string& Arg2, const std::string& Arg3) {
    // The waiter below takes copies of this vector and of Program, because it can outlive both
    // this call and the caller's strings.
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
            // Blocks only the detached thread. By now the caller has usually been told true, so
            // the trace is the one place where a bad end shows.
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

namespace {

// Keeps the first MaxLines lines (and at most 4 KiB) of what the program
// writes to its standard error; the rest is read and dropped so the program
// never blocks on a full pipe.
class TErrorHead {
  public:
    explicit TErrorHead(int32_t MaxLines) : FMax(MaxLines) {}
    // May be called with pieces cut anywhere, as the line count carries over between calls. Once
    // FFull is set, further bytes are ignored.
    void Add(const char* p, size_t n) {
        for (size_t i = 0; i < n && !FFull; ++i) {
            if (p[i] == '\n') {
                // The line break that completes the last permitted line is not stored. With FMax
                // 2, "a\nb\nc\n" keeps "a\nb".
                if (++FLines >= FMax) FFull = true;
            }
            if (!FFull) FText += p[i];
            if (FText.size() >= 4096) FFull = true;
        }
    }
    std::string Text() const {
        std::string t = FText;
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
            t.pop_back();
        return t;
    }

  private:
    int32_t FMax;
    int32_t FLines = 0;
    bool FFull = false;
    std::string FText;
};

} // namespace

std::string HelperProgramPath(const std::string& ABundleRoot, const std::string& AName) {
    auto executable = [](const std::string& APath) {
        // stat follows symbolic links, so a link to a program counts. The regular file test is
        // needed because folders can pass the X_OK check as well.
        struct stat st {};
        return ::stat(APath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(APath.c_str(), X_OK) == 0;
    };
    if (const std::string bundled = ABundleRoot + "/Contents/Helpers/" + AName; executable(bundled))
        return bundled;
    const char* path = std::getenv("PATH");
    const std::string list = path ? path : "";
    size_t from = 0;
    while (from <= list.size()) {
        // Without a further colon the entry runs to the end of the list; from then becomes size +
        // 1 and the loop ends.
        const size_t to = std::min(list.find(':', from), list.size());
        const std::string dir = list.substr(from, to - from);
        // Empty and relative entries are skipped, as they would depend on the current folder. For
        // "/usr/bin:bin:/opt" only /usr/bin and /opt are tried, in that order.
        if (!dir.empty() && dir[0] == '/' && executable(dir + "/" + AName)) return dir + "/" + AName;
        from = to + 1;
    }
    return {};
}

TProgramRun RunProgramCaptureErrors(const std::vector<std::string>& Argv, int32_t MaxErrorLines,
                                    const TCancelFlag& Cancel) {
    TProgramRun run;
    if (Argv.empty() || Argv[0].empty()) {
        run.StartError = "no program";
        return run;
    }
    int fds[2];
    // Close-on-exec keeps programs started meanwhile by other threads from inheriting the write
    // end and holding the pipe open.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        run.StartError = std::string("cannot open a pipe: ") + std::strerror(errno);
        return run;
    }
    int err = 0;
    // Argv[0] is left out of the arguments because Spawn adds it itself. Our copy of the write end
    // is closed straight afterwards; while it stayed open, reading would never reach the end of
    // the pipe.
    const pid_t pid = Spawn(Argv[0], {Argv.begin() + 1, Argv.end()}, err, true, fds[1]);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        run.StartError = std::strerror(err);
        return run;
    }
    run.Started = true;
    // Read until the pipe closes or the program has ended: a program that
    // leaves a child holding its error output (an opener starting a browser)
    // must not keep us waiting for that child.
    TErrorHead head(std::max<int32_t>(1, MaxErrorLines));
    char buf[1024];
    int status = 0;
    bool reaped = false;
    // A program that ignores SIGTERM gets SIGKILL two seconds later.
    std::chrono::steady_clock::time_point termSent;
    bool killSent = false;
    // Called on each turn of both loops below and sends each signal at most once. Cancelled
    // doubles as the mark that SIGTERM was sent; it does not say how the program ended, which may
    // still be with an exit code of its own.
    const auto stopIfAsked = [&] {
        if (Cancel && Cancel->load() && !run.Cancelled) {
            run.Cancelled = true;
            termSent = std::chrono::steady_clock::now();
            ::kill(pid, SIGTERM);
        } else if (run.Cancelled && !killSent &&
                   std::chrono::steady_clock::now() - termSent > std::chrono::seconds(2)) {
            killSent = true;
            ::kill(pid, SIGKILL);
        }
    };
    for (;;) {
        stopIfAsked();
        pollfd p{fds[0], POLLIN, 0};
        // The 100 ms limit bounds how long a cancel request or the program's end goes unnoticed
        // while nothing is written.
        const int r = ::poll(&p, 1, 100);
        if (r > 0) {
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n > 0) {
                head.Add(buf, size_t(n));
                continue;
            }
            // Zero bytes mean that every write end is closed. The program may still be running
            // then, so the second loop does the waiting.
            if (n == 0 || (errno != EINTR && errno != EAGAIN)) break;
        } else if (r < 0 && errno != EINTR) {
            break;
        }
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            reaped = true;
            ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
            // Takes what the program wrote just before it ended. The pipe was made non-blocking
            // first, or this read would wait for a child that still holds the write end.
            ssize_t n;
            while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
                head.Add(buf, size_t(n));
            break;
        }
    }
    ::close(fds[0]);
    // Entered when reading stopped before the program was reaped, for example because it closed
    // its standard error early.
    while (!reaped) {
        stopIfAsked();
        // With a cancel flag the wait must keep looking at it.
        const pid_t w = ::waitpid(pid, &status, Cancel ? WNOHANG : 0);
        if (w == pid) reaped = true;
        if (w < 0 && errno != EINTR) break;
        // Zero comes only from the non-blocking wait; the empty poll is a 20 ms pause between
        // looks.
        if (w == 0) ::poll(nullptr, 0, 20);
    }
    // The status means something only after reaping. A program ended by SIGTERM keeps ExitStatus
    // -1 and gets Signal 15; if the wait failed, both keep their defaults and Succeeded gives
    // false.
    if (reaped && WIFEXITED(status)) run.ExitStatus = WEXITSTATUS(status);
    if (reaped && WIFSIGNALED(status)) run.Signal = WTERMSIG(status);
    run.ErrorHead = head.Text();
    return run;
}

} // namespace tarvo
