// Resident memory of the program once it has started and gone idle, beside a
// bare Qt application measured in the same run (both offscreen). Counters:
// tarvo_MiB, bare_qt_MiB and their ratio.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

long ResidentKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Starts the program, waits until its resident size has held still for half a
// second (at most ten seconds), reads it and stops the program.
double SettledResidentMiB(const char* program) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(program), nullptr};
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;
    long last = -1, kib = -1;
    int still = 0;
    for (int i = 0; i < 100 && still < 5; ++i) {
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
    double tarvo = 0, bare = 0;
    for (auto _ : state) {
        tarvo = SettledResidentMiB(TARVO_BENCH_PROGRAM);
        bare = SettledResidentMiB(TARVO_BENCH_BARE_QT);
    }
    if (tarvo <= 0 || bare <= 0) state.SkipWithError("a program did not start");
    state.counters["tarvo_MiB"] = tarvo;
    state.counters["bare_qt_MiB"] = bare;
    state.counters["ratio"] = bare > 0 ? tarvo / bare : 0;
}
BENCHMARK(BM_ResidentMemoryAfterStart)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
