// The DSP library's reverbs, one per channel (64-sample blocks at 48 kHz,
// 32-bit blocks in place, 10 s of audio a round), beside Pure Data's own
// reverbs in batch mode on the same number of channels: the FDN reverb
// against rev2~, the plate reverb against rev3~, each fed white noise. Both
// sides run by turns, Rounds times each, and report the median and the
// minimum of each side in microseconds per block and their ratios (ours to
// Pure Data's: ratio_median, ratio_min).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/dsp/uDspFDNReverb.h"
#include "audio/dsp/uDspPlateReverb.h"
#include "bench/dsp/dsp_bench_setup.h"
#include "bench/reference/pd_reference.h"

using namespace tarvo;
using namespace tarvo::dsp;

namespace {

constexpr double Rate = bench::DspRate;
constexpr double Seconds = bench::DspSeconds;
constexpr int Rounds = bench::DspRounds;
constexpr int Channels = 16;

// Channels copies of a reverb abstraction fed by white noise.
bench::TPdResult RunPd(const std::string& Reverb) {
    std::vector<std::string> objs, conns;
    for (int c = 0; c < Channels; ++c) {
        objs.push_back("obj noise~");
        objs.push_back("obj " + Reverb);
        const int n = int(objs.size());
        conns.push_back("#X connect " + std::to_string(n - 2) + " 0 " + std::to_string(n - 1) + " 0;");
    }
    return bench::RunPdObjects(objs, conns, int(Seconds * 1000));
}

// The FDN reverb module's settings: room geometry, 50 ms, half-life 1.
void BM_FDNReverb(benchmark::State& state) {
    std::vector<std::unique_ptr<TDspFDNReverb32>> v;
    for (int c = 0; c < Channels; ++c) {
        auto r = std::make_unique<TDspFDNReverb32>();
        r->SetSampleRate(Rate);
        r->SetGeometry(TReverbGeometry::rgRoom1);
        r->SetBaseDelay(0.05);
        r->SetHalfLife(1);
        r->SetDryMix(1);
        r->SetWetMix(1);
        v.push_back(std::move(r));
    }
    bench::CompareWithPd(
        state, Rounds, [&] { return bench::RunNoiseBlocks(v); },
        [&] { return RunPd("rev2~ 100 90 3000 20"); });
}
BENCHMARK(BM_FDNReverb)->Name("fdn_reverb_vs_rev2")->Iterations(1)->Unit(benchmark::kMillisecond);

// The plate reverb module's settings.
void BM_PlateReverb(benchmark::State& state) {
    std::vector<std::unique_ptr<TPlateReverb>> v;
    for (int c = 0; c < Channels; ++c) {
        auto p = std::make_unique<TPlateReverb>();
        p->SetModulation(0);
        p->SetPreDelay(0);
        p->SetSampleRate(Rate);
        p->SetDecay(0.5f);
        p->SetDecayDiffusion(0.5f);
        p->SetInputDiffusion(0.75f);
        p->SetDampingFrequency(8000);
        v.push_back(std::move(p));
    }
    bench::CompareWithPd(
        state, Rounds, [&] { return bench::RunNoiseBlocks(v); },
        [&] { return RunPd("rev3~ 100 90 3000 20"); });
}
BENCHMARK(BM_PlateReverb)->Name("plate_reverb_vs_rev3")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
