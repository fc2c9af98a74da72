// 60 s of audio (64-sample blocks at 48 kHz) through an audio source and a
// chain of 1,000 alternating "*" (B = 0.999) and "+" (B = 0.001) operators,
// run by the real patch processing, beside Pure Data running osc~ 440 into
// the same chain of *~ 0.999 / +~ 0.001 in batch mode, in the same run. The
// chain runs with the built-in block routines the program starts with, then
// with the vector library bound. All report microseconds per block; the last
// line gives the ratios.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/reference/bench_chain.h"
#include "bench/reference/pd_reference.h"
#include "bench/reference/vector_library.h"
#include "core/base/uEngineFormat.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/operators/pgOperators.h"

using namespace tarvo;

namespace {

constexpr int32_t Stages = 1000;
constexpr int32_t Block = 64;
constexpr double Rate = 48000;
constexpr double Seconds = 60;
const int64_t Blocks = int64_t(Seconds * Rate / Block);
double PatchUs = 0, LibraryUs = 0, PdUs = 0;

double RunOperatorChain(benchmark::State& state) {
    SetEngineFormat(Rate, Block);
    TModuleTypeTable::AddFamily(RegisterOperatorModules);
    TModuleTypeTable::AddFamily(bench::RegisterBenchSine);
    TuPatch patch(nullptr);
    bench::BuildOperatorChain(patch, Stages);
    patch.Process(false); // compiles
    double us = 0;
    for (auto _ : state)
        us = bench::TimeEngineBlocks(Blocks, [&] { patch.Process(false); });
    const TEVT& last = *patch.findModuleByIndex(Stages)->TabFader(2).Control->EVT;
    state.counters["us_per_block"] = us;
    state.counters["out_len"] = last.Flen;
    state.counters["run_lines"] = patch.Processor().RunLineCount();
    state.counters["fused_lines"] = patch.Processor().FusedLineCount();
    return us;
}

// With the block routines the program binds at start-up (its built-in loops).
void BM_OperatorChain(benchmark::State& state) {
    PatchUs = RunOperatorChain(state);
}
BENCHMARK(BM_OperatorChain)->Iterations(1)->Unit(benchmark::kMillisecond);

// With the vector library's build for this processor bound, as the program's
// own block benchmark and its "UVECTOR" word bind it.
void BM_OperatorChainVectorLibrary(benchmark::State& state) {
    const bench::TVectorLibraryScope routines(state, true);
    if (routines.Ready()) LibraryUs = RunOperatorChain(state);
}
BENCHMARK(BM_OperatorChainVectorLibrary)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same chain in Pure Data, batch mode; it times itself with [realtime]
// over 60 s of logical time and counts its blocks with [bang~].
void BM_PureDataOperatorChain(benchmark::State& state) {
    PdUs = bench::PdBenchmark(state, [] {
        return bench::RunPdChain("osc~ 440", bench::AlternatingStage, Stages, int(Seconds * 1000));
    });
}
BENCHMARK(BM_PureDataOperatorChain)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OperatorChainToPureDataRatio(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(PatchUs);
    if (PatchUs <= 0 || PdUs <= 0) {
        state.SkipWithError("a side did not run");
        return;
    }
    state.counters["ratio"] = PatchUs / PdUs;
    if (LibraryUs > 0) state.counters["ratio_vector_library"] = LibraryUs / PdUs;
}
BENCHMARK(BM_OperatorChainToPureDataRatio)->Iterations(1);

} // namespace
