// The program's start, memory and idle cost beside their yardsticks, all
// offscreen, each side run several times in interleaved rounds:
// - start to the first idle moment of the event loop (TARVO_QUIT_AT_IDLE: the
//   program prints that moment on the monotonic clock and quits), from the
//   spawn, against a bare Qt application that does the same; the resident
//   memory both report at that moment. What the program makes just after
//   that moment is not in the figure: with no saved state (a bundle that
//   holds one is refused), its default audio devices and its device channel
//   meters, some 1.6 ms, are made right after it unless something needs them
//   sooner; a start with a saved state makes its devices before it. Like every start after a
//   person's first, each round but the first reads the bundle's listing that
//   the start before kept (Config/Cache), and only its folders changed since
//   (the log's and the cache's own) from the file system: the first round reads
//   the whole bundle;
// - the resident memory once it has held still, against the bare application;
// - the CPU time of the idle program (an empty workspace, the audio device that
//   runs here, the null device on a machine without sound) against Pure Data
//   with DSP on and no audio device, both measured over the same seconds.
// Counters give the median and the minimum of the per-round ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Rounds of the start's benchmark: TARVO_START_ROUNDS, 9 unless told.
int Rounds() {
    const char* r = std::getenv("TARVO_START_ROUNDS");
    const int n = r ? std::atoi(r) : 0;
    return n > 0 ? n : 9;
}

long long NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

std::vector<std::string> Environment(bool QuitAtIdle) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        if (s.rfind("QT_QPA_PLATFORM=", 0) == 0 || s.rfind("TARVO_QUIT_AT_IDLE=", 0) == 0) continue;
        env.push_back(s);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    if (QuitAtIdle) env.push_back("TARVO_QUIT_AT_IDLE=1");
    return env;
}

// Spawns Args with Env; the child's standard output goes to OutFd when >= 0.
pid_t Spawn(const std::vector<std::string>& Args, const std::vector<std::string>& Env, int OutFd = -1) {
    std::vector<char*> argv, envp;
    for (const std::string& a : Args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : Env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (OutFd >= 0) posix_spawn_file_actions_adddup2(&fa, OutFd, STDOUT_FILENO);
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) posix_spawn_file_actions_adddup2(&fa, devnull, STDERR_FILENO);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (devnull >= 0) close(devnull);
    return rc == 0 ? pid : -1;
}

std::vector<std::string> ProgramArgs() {
    return {TARVO_BENCH_PROGRAM, "-dontsavesetup"};
}

// The figures are those of a start with no saved state: a setup left in the
// bundle (by a start without "-dontsavesetup", stopped as a person stops it)
// makes the devices before the first idle moment and the start some 5 ms
// longer. Such a bundle is refused by name rather than measured.
bool NoSavedState(benchmark::State& state) {
    static std::string why;
    const std::filesystem::path config =
        std::filesystem::path(TARVO_BENCH_PROGRAM).parent_path().parent_path() / "Config";
    for (const char* name : {"Default-setup.ini", "Default-settings.ini", "Audio-setup.ini"}) {
        std::error_code ec;
        if (!std::filesystem::exists(config / name, ec)) continue;
        why = "the bundle holds a saved state, " + (config / name).string() +
              ": these figures are those of a start without one; remove it";
        state.SkipWithError(why.c_str());
        return false;
    }
    return true;
}

struct TStart {
    double ms = -1;
    double kib = -1;
};

// Spawns the program with TARVO_QUIT_AT_IDLE and reads its report.
TStart TimeToFirstIdle(const std::vector<std::string>& Args) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const long long t0 = NowNs();
    const pid_t pid = Spawn(Args, Environment(true), fds[1]);
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    long long at = 0;
    long kib = 0;
    const size_t p = out.find("first idle at ");
    if (p == std::string::npos ||
        std::sscanf(out.c_str() + p, "first idle at %lld ns, %ld KiB resident", &at, &kib) != 2)
        return {};
    return {static_cast<double>(at - t0) / 1e6, static_cast<double>(kib)};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
double Min(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

void Report(benchmark::State& state, const std::string& Name, const std::vector<double>& Ratios) {
    state.counters[Name + "_median"] = Median(Ratios);
    state.counters[Name + "_min"] = Min(Ratios);
}

void BM_StartToFirstIdle(benchmark::State& state) {
    if (!NoSavedState(state)) return;
    std::vector<double> ours, bare, timeRatio, memRatio;
    for (auto _ : state)
        for (int r = 0, n = Rounds(); r < n; ++r) {
            const TStart t = TimeToFirstIdle(ProgramArgs());
            const TStart b = TimeToFirstIdle({TARVO_BENCH_BARE_QT});
            if (t.ms <= 0 || b.ms <= 0) {
                state.SkipWithError("a program did not report its first idle moment");
                return;
            }
            ours.push_back(t.ms);
            bare.push_back(b.ms);
            timeRatio.push_back(t.ms / b.ms);
            memRatio.push_back(t.kib / b.kib);
        }
    state.counters["tarvo_ms"] = Median(ours);
    state.counters["bare_qt_ms"] = Median(bare);
    Report(state, "time_ratio", timeRatio);
    Report(state, "rss_ratio", memRatio);
}
BENCHMARK(BM_StartToFirstIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

long ResidentKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Starts the program, waits until its start is over and its resident size has
// held still for half a second (at most fifteen seconds), reads it and stops
// the program. The start is over 4 s after the spawn: the program's splash
// window stays 2 s after its start is done, and the figure is that of the
// program as it is then used; the bare program is read the same way.
double SettledResidentMiB(const std::vector<std::string>& Args) {
    constexpr int StartTicks = 40; // of 100 ms
    const pid_t pid = Spawn(Args, Environment(false));
    if (pid <= 0) return -1;
    long last = -1, kib = -1;
    int still = 0;
    for (int i = 0; i < 150 && (i < StartTicks || still < 5); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kib = ResidentKiB(pid);
        still = kib == last ? still + 1 : 0;
        last = kib;
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return kib / 1024.0;
}

void BM_ResidentMemoryAfterStart(benchmark::State& state) {
    if (!NoSavedState(state)) return;
    std::vector<double> ours, bare, ratio;
    for (auto _ : state)
        for (int r = 0; r < 3; ++r) {
            ours.push_back(SettledResidentMiB(ProgramArgs()));
            bare.push_back(SettledResidentMiB({TARVO_BENCH_BARE_QT}));
            ratio.push_back(bare.back() > 0 ? ours.back() / bare.back() : 0);
        }
    if (Min(ours) <= 0 || Min(bare) <= 0) state.SkipWithError("a program did not start");
    state.counters["tarvo_MiB"] = Median(ours);
    state.counters["bare_qt_MiB"] = Median(bare);
    Report(state, "ratio", ratio);
}
BENCHMARK(BM_ResidentMemoryAfterStart)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// What the threads of a process have used so far: CPU time in seconds and the
// times they went to sleep of their own accord (their wake-ups). Read per thread
// from the scheduler's nanosecond account, since the tick counts of
// /proc/PID/stat are too coarse for an idle program (one tick is a quarter of
// a percent of a 4-second window); the idle programs start no threads meanwhile.
struct TUse {
    double cpu = -1;
    double wakes = 0;
};
TUse ThreadsUse(pid_t pid) {
    TUse u;
    std::error_code ec;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& t : std::filesystem::directory_iterator(tasks, ec)) {
        unsigned long long ns = 0;
        if (!(std::ifstream(t.path() / "schedstat") >> ns)) continue;
        u.cpu = std::max(u.cpu, 0.0) + static_cast<double>(ns) / 1e9;
        std::ifstream status(t.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) u.wakes += std::stod(line.substr(24));
    }
    return u;
}

// Pure Data idle with DSP on: an empty patch, no audio device (its scheduler
// then sleeps on its own clock, as the null device does).
std::vector<std::string> PdArgs(const std::string& Patch) {
    return {"/usr/bin/pd", "-nogui", "-nosound", "-nomidi", "-send", "pd dsp 1", Patch};
}

void BM_IdleCpu(benchmark::State& state) {
    if (!NoSavedState(state)) return;
    // Idle from 5 s on: the start's own message hides 3 s after the start, and
    // the window's pump runs at its full rate until then.
    constexpr int SettleMs = 5000, MeasureMs = 4000;
    const std::string patch =
        (std::filesystem::temp_directory_path() / ("tarvo-idle-" + std::to_string(getpid()) + ".pd"))
            .string();
    std::ofstream(patch) << "#N canvas 0 0 450 300 12;\n";
    std::vector<double> ours, pd, ratio, ourWakes, pdWakes;
    for (auto _ : state)
        for (int r = 0; r < 5; ++r) {
            // Both run over the same seconds, so a burst of load hits both.
            const pid_t t = Spawn(ProgramArgs(), Environment(false));
            const pid_t p = Spawn(PdArgs(patch), Environment(false));
            std::this_thread::sleep_for(std::chrono::milliseconds(SettleMs));
            const TUse t0 = ThreadsUse(t), p0 = ThreadsUse(p);
            std::this_thread::sleep_for(std::chrono::milliseconds(MeasureMs));
            const TUse t1 = ThreadsUse(t), p1 = ThreadsUse(p);
            for (pid_t pid : {t, p}) {
                kill(pid, SIGTERM);
                int status = 0;
                waitpid(pid, &status, 0);
            }
            if (t0.cpu < 0 || p0.cpu < 0 || t1.cpu < 0 || p1.cpu < 0) {
                state.SkipWithError("a program did not start");
                break;
            }
            // Percent of one core.
            ours.push_back((t1.cpu - t0.cpu) * 100000.0 / MeasureMs);
            pd.push_back((p1.cpu - p0.cpu) * 100000.0 / MeasureMs);
            ratio.push_back(pd.back() > 0 ? ours.back() / pd.back() : 0);
            ourWakes.push_back((t1.wakes - t0.wakes) * 1000.0 / MeasureMs);
            pdWakes.push_back((p1.wakes - p0.wakes) * 1000.0 / MeasureMs);
        }
    std::filesystem::remove(patch);
    state.counters["tarvo_cpu_pct"] = Median(ours);
    state.counters["pd_cpu_pct"] = Median(pd);
    state.counters["tarvo_wakeups_per_s"] = Median(ourWakes);
    state.counters["pd_wakeups_per_s"] = Median(pdWakes);
    Report(state, "ratio", ratio);
}
BENCHMARK(BM_IdleCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
