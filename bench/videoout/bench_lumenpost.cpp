// CPU time per shown 1080p frame of the output program, full screen on a
// private 1920 x 1080 Xvfb, beside a plain Xlib and OpenGL program doing the
// same (bench/reference/plain_gl_output.cpp): each shows its own slot, fed
// 1080p frames as fast as it acknowledges them (its 20 ms pace). By turns,
// Rounds of Seconds each; the CPU time (user and system, /proc/<pid>/stat) of
// the program fed that round over the frames it took. Reported: the medians
// and minimums of each side in ms a frame and of the per-round ratios.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/reference/bench_stats.h"
#include "platform/sharedframes/uSharedFramesDefs.h"
#include "tests/support/private_shm.h"
#include "tests/support/private_xvfb.h"

extern char** environ;

namespace tarvo {
namespace {

constexpr int32_t W = 1920, H = 1080;
constexpr int Rounds = 5;
constexpr double Seconds = 3;

pid_t Spawn(std::vector<std::string> AArgs, const std::string& ADisplay) {
    std::vector<std::string> env = {"DISPLAY=" + ADisplay, "QT_QPA_PLATFORM=xcb", "LIBGL_ALWAYS_SOFTWARE=1"};
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& a : AArgs)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    return ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
}

// User and system time of APid, in ms.
double CpuMs(pid_t APid) {
    std::ifstream f("/proc/" + std::to_string(APid) + "/stat");
    std::string line;
    std::getline(f, line);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    double ut = 0, st = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) ut = std::stod(field);
        if (i == 15) st = std::stod(field);
    }
    return (ut + st) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

// Feeds S for Seconds; the CPU ms of APid a frame taken.
double Round(TSharedFrameSlot& S, pid_t APid, const std::vector<uint8_t>& AFrame) {
    const double c0 = CpuMs(APid);
    int frames = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
    while (std::chrono::steady_clock::now() < end) {
        uint64_t count = 0;
        if (S.WriteFrame(AFrame.data(), W, H, size_t(W) * 4, count) && S.WaitForAcknowledge(count)) ++frames;
    }
    return frames > 0 ? (CpuMs(APid) - c0) / frames : 0;
}

void BM_LumenpostBesidePlainGL(benchmark::State& state) {
    if (!test::PrivateSoundServerNamespace()) {
        state.SkipWithError("no private /dev/shm for the real slot names");
        return;
    }
    std::string display;
    const pid_t xvfb = test::StartPrivateXvfb("1920x1080x24", {}, display);
    if (xvfb <= 0) {
        state.SkipWithError("no private X server (Xvfb)");
        return;
    }
    std::string error;
    auto ours = TSharedFrameSlot::Open("", 0, &error), plain = TSharedFrameSlot::Open("", 1, &error);
    if (!ours || !plain || !ours->Claim() || !plain->Claim()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const pid_t lumenpost = Spawn({TARVO_LUMENPOST, "-device0", "-fullscreen", ""}, display);
    const pid_t reference = Spawn({TARVO_PLAIN_GL_OUTPUT, "1"}, display);
    auto up = [](TSharedFrameSlot& S) {
        for (int i = 0; i < 1000; ++i) {
            int32_t w = 0, h = 0;
            S.ScreenSize(w, h);
            if (S.IsAlive() && w == W && h == H) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    std::vector<uint8_t> frame(size_t(W) * H * 4);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t(i * 7 + i / 4096);
    if (up(*ours) && up(*plain)) {
        bench::InterleavedRatios(
            state, Rounds, [&] { return Round(*ours, lumenpost, frame); },
            [&] { return Round(*plain, reference, frame); }, "ms_frame_median", "plain_gl_ms_frame_median");
    } else {
        state.SkipWithError("a program did not show its window at 1920 x 1080");
    }
    for (pid_t p : {lumenpost, reference, xvfb}) {
        ::kill(p, SIGTERM);
        ::waitpid(p, nullptr, 0);
    }
}
BENCHMARK(BM_LumenpostBesidePlainGL)->Name("lumenpost_1080p")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tarvo
