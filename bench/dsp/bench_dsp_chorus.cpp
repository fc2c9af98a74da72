// The DSP library's 4-stage chorus, one per channel (64-sample blocks at
// 48 kHz, 32-bit blocks in place, 10 s of audio a round), beside the same
// sweep in Pure Data in batch mode: per channel a delwrite~ read back by four
// delread4~, each swept by its own osc~ over the chorus's range, summed at
// the chorus's mix. Both sides run by turns, Rounds times each, and report
// the median and the minimum of each side in microseconds per block and their
// ratios (ours to Pure Data's: ratio_median, ratio_min). Both start from
// white noise.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/dsp/uDspChorus.h"
#include "bench/dsp/dsp_bench_setup.h"
#include "bench/reference/pd_reference.h"

using namespace tarvo;
using namespace tarvo::dsp;

namespace {

constexpr double Rate = bench::DspRate;
constexpr double Seconds = bench::DspSeconds;
constexpr int Rounds = bench::DspRounds;
constexpr int Channels = 16;

std::vector<std::unique_ptr<TDspChorus32>> Choruses() {
    std::vector<std::unique_ptr<TDspChorus32>> v;
    for (int c = 0; c < Channels; ++c) {
        auto ch = std::make_unique<TDspChorus32>();
        ch->SetSampleRate(Rate);
        ch->SetStages(4);
        v.push_back(std::move(ch));
    }
    return v;
}

// The same sweep: a range of BufferSize samples around its middle, in ms.
bench::TPdResult RunPd(const TDspChorus32& Model) {
    const double rangeMs = Model.BufferSize() * 1000.0 / Rate;
    std::vector<std::string> objs, conns;
    auto obj = [&](const std::string& s) {
        objs.push_back("obj " + s);
        return int(objs.size()) - 1;
    };
    auto connect = [&](int a, int b, int inlet = 0) {
        conns.push_back("#X connect " + std::to_string(a) + " 0 " + std::to_string(b) + " " +
                        std::to_string(inlet) + ";");
    };
    for (int c = 0; c < Channels; ++c) {
        const std::string line = "ch" + std::to_string(c);
        const int noise = obj("noise~");
        connect(noise, obj("delwrite~ " + line + " " + std::to_string(int(rangeMs) + 10)));
        const int mix = obj("*~ " + std::to_string(Model.StageMix()));
        for (int v = 0; v < 4; ++v) {
            const int osc = obj("osc~ 2");
            const int depth = obj("*~ " + std::to_string(rangeMs / 2));
            const int centre = obj("+~ " + std::to_string(rangeMs / 2 + 0.1));
            const int read = obj("delread4~ " + line);
            connect(osc, depth);
            connect(depth, centre);
            connect(centre, read);
            connect(read, mix);
        }
    }
    return bench::RunPdObjects(objs, conns, int(Seconds * 1000));
}

void BM_Chorus(benchmark::State& state) {
    auto c = Choruses();
    bench::CompareWithPd(
        state, Rounds, [&] { return bench::RunNoiseBlocks(c); }, [&] { return RunPd(*c[0]); });
}
BENCHMARK(BM_Chorus)->Name("chorus_4_stages")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
