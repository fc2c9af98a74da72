// 100 audio oscilloscopes ("fixed duration", "duration" 1 s) fed one 440 Hz
// sine, run by the real patch processing, 64-sample blocks at 48 kHz, beside
// 100 [tabwrite~] of Pure Data writing [osc~ 440] into 48000-point arrays,
// banged once a second. Both sides run by turns, Rounds times each; reported:
// the median and the minimum of each side in microseconds per block and their
// ratios (ours to Pure Data's: ratio_median, ratio_min).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/reference/bench_chain.h"
#include "bench/reference/pd_reference.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/audio/pgAudioOperators.h"

using namespace tarvo;

namespace {

constexpr int32_t Scopes = 100;
constexpr int32_t Block = 64;
constexpr double Rate = 48000;
constexpr double Seconds = 10;
constexpr int Rounds = 7;
const int64_t Blocks = int64_t(Seconds * Rate / Block);

std::unique_ptr<TuPatch> MakeScopes() {
    auto patch = bench::SinePatch(Rate, Block, RegisterAudioOperatorModules);
    for (int32_t k = 1; k <= Scopes; ++k) {
        TuModule* m = patch->AddModule(615, 0, 0);
        patch->addConnexion(0, 0, TTout, k, bench::Terminal(m, "in"), TTIn);
    }
    patch->Process(false);
    return patch;
}

bench::TPdResult RunPdScopes() {
    std::vector<std::string> objs{"obj osc~ 440", "obj loadbang", "obj metro 1000"}, conns;
    conns.push_back("#X connect 1 0 2 0;");
    for (int k = 0; k < Scopes; ++k) {
        const std::string name = "scope" + std::to_string(k);
        objs.push_back("obj table " + name + " 48000");
        objs.push_back("obj tabwrite~ " + name);
        const std::string w = std::to_string(objs.size() - 1);
        conns.push_back("#X connect 0 0 " + w + " 0;");
        conns.push_back("#X connect 2 0 " + w + " 0;");
    }
    return bench::RunPdObjects(objs, conns, int(Seconds * 1000));
}

void BM_AudioScopes(benchmark::State& state) {
    const auto patch = MakeScopes();
    bench::CompareWithPd(
        state, Rounds, [&] { return bench::TimeEngineBlocks(Blocks, [&] { patch->Process(false); }); },
        RunPdScopes);
}
BENCHMARK(BM_AudioScopes)->Name("audio_scopes")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
