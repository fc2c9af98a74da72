// The LTC generator's coder making 10 seconds of 25 fps LTC at 48 kHz in
// 64-sample blocks, beside libltc's encoder making the same frames (a frame
// encoded, its 8-bit buffer turned into float samples, the time counted on).
// Both sides run by turns, Rounds times each; reported: the median and the
// minimum microseconds per block of each side and their ratios (ours to
// libltc's: ratio_median, ratio_min).
#include <benchmark/benchmark.h>
#include <ltc.h>

#include <vector>

#include "bench/reference/bench_stats.h"
#include "core/model/uEVT.h"
#include "modules/timecode/uLTCCoder.h"

using namespace tarvo;

namespace {

constexpr double Rate = 48000;
constexpr float Fps = 25;
constexpr int32_t Block = 64;
constexpr int Frames = 250; // 10 seconds
constexpr int32_t FrameSamples = 1920;
constexpr int Blocks = Frames * FrameSamples / Block;
constexpr int Rounds = 7;

double OursUsPerBlock(std::vector<float>& Sink) {
    TuLTCCoder c;
    TEVT e(nullptr, Block);
    const double us = bench::UsPer(Blocks, [&](int b) {
        c.TimecodeEncode_LTC(e, 0, TLTCClock{Rate, Fps, 3723000.0 + b * Block / 48.0, Block});
        Sink[size_t(b) % Sink.size()] = e.Pvalue[b % Block];
    });
    return us;
}

double LibltcUsPerBlock(std::vector<float>& Sink) {
    LTCEncoder* enc = ltc_encoder_create(Rate, Fps, LTC_TV_625_50, 0);
    SMPTETimecode t{};
    t.hours = 1, t.mins = 2, t.secs = 3;
    ltc_encoder_set_timecode(enc, &t);
    std::vector<float> out(FrameSamples);
    const double us = bench::UsPer(Frames, [&](int f) {
        ltc_encoder_encode_frame(enc);
        ltcsnd_sample_t* buf = nullptr;
        const int n = ltc_encoder_get_bufferptr(enc, &buf, 1);
        for (int i = 0; i < n && i < FrameSamples; ++i)
            out[size_t(i)] = (float(buf[i]) - 128.0f) * (1.0f / 127.0f);
        ltc_encoder_inc_timecode(enc);
        Sink[size_t(f) % Sink.size()] = out[size_t(f) % out.size()];
    });
    ltc_encoder_free(enc);
    return us * Frames / Blocks;
}

void BM_LTCGeneratorBesideLibltc(benchmark::State& state) {
    std::vector<float> sink(97);
    std::vector<double> ours, ref;
    for (auto _ : state)
        for (int r = 0; r < Rounds; ++r) {
            ours.push_back(OursUsPerBlock(sink));
            ref.push_back(LibltcUsPerBlock(sink));
        }
    benchmark::DoNotOptimize(sink.data());
    bench::ReportRounds(state, ours, ref);
}
BENCHMARK(BM_LTCGeneratorBesideLibltc)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
