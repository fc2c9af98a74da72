#pragma once
// The ffmpeg program as a benchmark's reference. Our side runs inside the
// benchmark's process and pays no process start, so the program's start is
// taken off its rounds: each round runs `ffmpeg -version` (the spawn, the
// loader binding its libraries, their registration, then exit) just before
// the real command, and counts the real command's time less the shortest
// such start so far (a loaded machine only lengthens a start, and one
// descheduled start must not make a round's figure meaningless). What is left
// is opening the files, the work, and the closing, as on our side.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/reference/bench_stats.h"

extern char** environ;

namespace tarvo::bench {

// Runs AArgs (the program first, looked up on the path) with its output
// thrown away and waits for it; true when it exited with 0.
inline bool SpawnAndWait(std::vector<std::string> AArgs) {
    std::vector<char*> argv;
    for (std::string& a : AArgs)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int status = -1;
    const bool ok = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0 &&
                    waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&fa);
    return ok;
}

struct TFfmpegRounds {
    std::vector<double> Starts, Whole; // seconds, one a round

    // Seconds of one run of AArgs less the shortest start measured so far,
    // one of them just before it.
    double Run(const std::vector<std::string>& AArgs) {
        const auto t0 = std::chrono::steady_clock::now();
        SpawnAndWait({"ffmpeg", "-nostdin", "-hide_banner", "-version"});
        const auto t1 = std::chrono::steady_clock::now();
        SpawnAndWait(AArgs);
        const auto t2 = std::chrono::steady_clock::now();
        Starts.push_back(Seconds(t0, t1));
        Whole.push_back(Seconds(t1, t2));
        return Seconds(t1, t2) - *std::min_element(Starts.begin(), Starts.end());
    }

    // The starts' median and shortest and the whole runs' median beside the net figures.
    void Report(benchmark::State& State) const {
        State.counters["ffmpeg_start_s_median"] = Median(Starts);
        State.counters["ffmpeg_start_s_min"] = Minimum(Starts);
        State.counters["ffmpeg_whole_s_median"] = Median(Whole);
    }
};

} // namespace tarvo::bench
