// 500 frames of 720 x 480 written by the recorder's encoder (H.264 in a .mov,
// every frame a key frame, 80 Mbit/s, 4:2:0 by the bicubic converter) beside
// the ffmpeg program encoding the same raw RGBA frames with the same settings.
// Five rounds of each by turns, wall-clock time; counters give the median and
// minimum of the per-round ratios (ours / ffmpeg, below 1 faster). Both sides
// count opening and closing the file; the program's process start is
// measured in each round and taken off its time (bench_ffmpeg_program.h), as
// ours runs in this process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/reference/bench_stats.h"
#include "bench/video/bench_ffmpeg_program.h"
#include "modules/video/uFFmpegBinding.h"
#include "modules/video/uVideoRecorder.h"
#include "primitives/TuFrame.h"

using namespace tarvo;

namespace {

constexpr int32_t W = 720, H = 480, Frames = 500, Distinct = 25;

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Record720x480_500Frames(benchmark::State& state) {
    if (!FFmpegCalls()) {
        state.SkipWithError("no video libraries of the headers' majors");
        return;
    }
    std::string dir = "/tmp/tarvo-bench-record-XXXXXX";
    if (!::mkdtemp(dir.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    // A few noisy pictures in turn: the encoder never sees a still image.
    std::vector<std::unique_ptr<TuFrame>> pictures;
    std::mt19937 rng(7);
    for (int i = 0; i < Distinct; ++i) {
        pictures.push_back(std::make_unique<TuFrame>(nullptr, W, H));
        for (int32_t p = 0; p < W * H; ++p)
            pictures.back()->GetData()[p].I = (rng() & 0x3F3F3F) | 0xFF808080u;
    }
    const std::string raw = dir + "/frames.rgba";
    if (FILE* f = std::fopen(raw.c_str(), "wb")) {
        for (int i = 0; i < Frames; ++i)
            std::fwrite(pictures[size_t(i % Distinct)]->GetData(), 4, size_t(W) * H, f);
        std::fclose(f);
    }
    auto ours = [&] {
        std::error_code gone;
        std::filesystem::remove(dir + "/ours.mov", gone); // not the trash's work
        const auto t0 = std::chrono::steady_clock::now();
        TVideoRecorder r;
        if (!r.PrepareRec(dir, "ours.mov", W, H, 25)) return 0.0;
        for (int i = 0; i < Frames; ++i)
            r.PutFrame(pictures[size_t(i % Distinct)].get());
        r.FinaliseRec();
        return Seconds(t0);
    };
    bench::TFfmpegRounds program;
    auto ffmpeg = [&] {
        return program.Run({"ffmpeg",   "-nostdin",
               "-y",       "-v",
               "error",    "-f",
               "rawvideo", "-pix_fmt",
               "rgba",     "-s",
               "720x480",  "-r",
               "25",       "-i",
               raw,        "-c:v",
               "libx264",  "-g",
               "1",        "-b:v",
               "80M",      "-pix_fmt",
               "yuv420p",  "-sws_flags",
               "bicubic",  dir + "/ffmpeg.mov"});
    };
    bench::InterleavedRatios(state, 5, ours, ffmpeg, "ours_s_median", "ffmpeg_s_median");
    program.Report(state);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_Record720x480_500Frames)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
