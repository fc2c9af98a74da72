// 1,000 LFOs at audio rate (one value a sample, sine, each at its own
// frequency) run by the real patch processing, 64-sample blocks at 48 kHz,
// beside 1,000 [osc~] of Pure Data in batch mode. Both sides run by turns,
// Rounds times each; reported: the median and the minimum of each side in
// microseconds per block and their ratios (ours to Pure Data's: ratio_median,
// ratio_min).
//
// Like for like: on both sides each oscillator writes its own block and its
// outlet is left unconnected (nothing summed, nothing played). Ours does more
// a sample than [osc~]: the LFO's phase shift, its period-start trigger and
// its min/max range, and a sine within 2e-7 of the exact value where [osc~]
// reads a 512-point cosine table between two points (about 2e-5 off).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/reference/bench_chain.h"
#include "bench/reference/pd_reference.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/generators/pgSyncedGenerators.h"

using namespace tarvo;

namespace {

constexpr int32_t Oscillators = 1000;
constexpr int32_t Block = 64;
constexpr double Rate = 48000;
constexpr double Seconds = 10;
constexpr int Rounds = 7;
const int64_t Blocks = int64_t(Seconds * Rate / Block);

std::unique_ptr<TuPatch> MakeLFOs() {
    static const bool registered = [] {
        SetEngineFormat(Rate, Block);
        TModuleTypeTable::AddFamily(RegisterSyncedGeneratorModules);
        return true;
    }();
    (void)registered;
    auto patch = std::make_unique<TuPatch>(nullptr);
    for (int32_t k = 0; k < Oscillators; ++k) {
        TuModule* m = patch->AddModule(84, 0, 0);
        m->findFaderByCaption("freq")->SetValue(0.5f + 0.01f * float(k), false);
        m->findFaderByCaption("audio rate")->SetValue(1, false);
    }
    patch->Process(false);
    return patch;
}

void BM_AudioRateLFOs(benchmark::State& state) {
    const auto patch = MakeLFOs();
    bench::CompareWithPd(
        state, Rounds,
        [&] { return bench::TimeEngineBlocks(Blocks, [&] { patch->Process(false); }); },
        [] {
            return bench::RunPdChain(
                "osc~ 440", [](int) { return std::string(); }, 0, int(Seconds * 1000), Oscillators);
        });
}
BENCHMARK(BM_AudioRateLFOs)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
