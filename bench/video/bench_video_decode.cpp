// A 10 s 1080p25 H.264 file decoded into frames of the pool by the video
// player's decoder on 2 threads, converted to RGBA at full size, beside the
// ffmpeg program decoding and converting the same file to RGBA with the same
// scaler flag on 2 threads. Five rounds of each by turns, wall-clock time;
// counters give the median and minimum of the per-round ratios (ours /
// ffmpeg, below 1 faster). Both sides count the file's opening and the
// decoding; the program's process start is measured in each round and taken
// off its time (bench_ffmpeg_program.h), as ours runs in this process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/reference/bench_stats.h"
#include "bench/video/bench_ffmpeg_program.h"
#include "modules/video/uFFmpegBinding.h"
#include "modules/video/uVideoFileDecoder.h"
#include "primitives/uFramePool.h"

using namespace tarvo;

namespace {

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_DecodeH264_1080p25_10s(benchmark::State& state) {
    if (!FFmpegCalls()) {
        state.SkipWithError("no decoding libraries of the headers' majors");
        return;
    }
    std::string dir = "/tmp/tarvo-bench-decode-XXXXXX";
    if (!::mkdtemp(dir.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string clip = dir + "/clip.mp4";
    const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25:d=10 "
                             "-c:v libx264 -preset veryfast -pix_fmt yuv420p '" +
                             clip + "'";
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    TuFramePoolNew pool;
    int64_t pictures = 0;
    auto ours = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        TuVideoFileDecoder d;
        std::string error;
        if (!d.Open(clip, false, error, 2)) return 0.0;
        for (;;) {
            const TuVideoFileDecoder::TStep r = d.Step();
            if (r == TuVideoFileDecoder::stEof || r == TuVideoFileDecoder::stExit) break;
            if (r != TuVideoFileDecoder::stPicture) continue;
            TuFrame* f = pool.getNewFramePermanent(nullptr, d.OutWidth(), d.OutHeight());
            d.ScalePicture(reinterpret_cast<uint8_t*>(f->Data()), f->Width() * 4);
            pool.ReleaseFrame(f, nullptr);
            ++pictures;
        }
        return Seconds(t0);
    };
    bench::TFfmpegRounds program;
    auto ffmpeg = [&] {
        return program.Run({"ffmpeg", "-nostdin", "-v", "error", "-benchmark", "-threads", "2", "-i", clip,
                            "-pix_fmt", "rgba", "-sws_flags", "fast_bilinear", "-f", "null", "-"});
    };
    bench::InterleavedRatios(state, 5, ours, ffmpeg, "ours_s_median", "ffmpeg_s_median");
    program.Report(state);
    state.counters["pictures_per_round"] = double(pictures) / (1 + 5 * double(state.iterations()));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_DecodeH264_1080p25_10s)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
