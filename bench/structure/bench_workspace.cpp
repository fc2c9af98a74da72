// The per-block cost of a workspace of 8 racks x 8 patches x 16 modules (an
// audio source and 15 alternating "*" 0.999 / "+" 0.001 operators), run
// through the workspace list as the engine runs it, in each calculation mode:
// series and parallel (each rack's patches one after the other on its rack
// thread, the eight independent racks of the one group side by side) and
// threads (every patch on its own thread as well). Beside it, in the same run, Pure
// Data computes the same 64 chains of osc~ 440 into *~ 0.999 / +~ 0.001 in
// batch mode, and the 64 patches also run one after the other without racks.
// Each reports microseconds per block; the last line gives the ratios to
// Pure Data.
#include <benchmark/benchmark.h>

#include "bench/reference/bench_chain.h"
#include "bench/reference/bench_workspace.h"
#include "bench/reference/pd_reference.h"
#include "core/base/uEngineFormat.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspaceList.h"
#include "modules/operators/pgOperators.h"

using namespace tarvo;

namespace {

constexpr int32_t Racks = 8;
constexpr int32_t PatchesPerRack = 8;
constexpr int32_t Operators = 15; // after the source: 16 modules a patch
constexpr int32_t Block = 64;
constexpr double Rate = 48000;
constexpr double Seconds = 20;
const int64_t Blocks = int64_t(Seconds * Rate / Block);
double ModeUs[3] = {0, 0, 0};
double PdUs = 0;
double AloneUs = 0;

// Mode 0 builds the workspace; it stays for the other modes and, with its
// threads waiting, until the program ends.
TuWorkspaceList* Workspace() {
    static TuWorkspaceList* list = bench::NewChainWorkspace(Rate, Block, Racks, PatchesPerRack, Operators);
    return list;
}

void BM_Workspace(benchmark::State& state) {
    const auto mode = TRackCalculationMode(state.range(0));
    TuWorkspaceList* list = Workspace();
    for (TuRack* r : list->mainWorkspace->Racks())
        r->CalculationMode = mode;
    // The engine's step holds the audio lock around the workspaces.
    auto block = [&] {
        Lock(Lockers.MainAudioLock, nullptr);
        list->Process();
        UnLock(Lockers.MainAudioLock);
    };
    bench::TimeEngineBlocks(50, block); // patch threads made, lists compiled
    for (auto _ : state)
        ModeUs[mode] = bench::TimeEngineBlocks(Blocks, block);
    state.counters["us_per_block"] = ModeUs[mode];
    state.counters["drop_outs"] = double(list->DropOuts());
}
BENCHMARK(BM_Workspace)
    ->Arg(trcmSerie)
    ->Arg(trcmParallel)
    ->Arg(trcmThreads)
    ->ArgName("mode")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same 64 patches run one after the other on the engine thread without
// racks: the part of each mode's cost that is the patches' own work.
void BM_WorkspacePatchesAlone(benchmark::State& state) {
    TuWorkspaceList* list = Workspace();
    for (auto _ : state)
        AloneUs = bench::TimeEngineBlocks(Blocks, [&] {
            for (TuRack* r : list->mainWorkspace->Racks())
                for (TuPatch* p : r->Patches)
                    p->Process(false);
        });
    state.counters["us_per_block"] = AloneUs;
}
BENCHMARK(BM_WorkspacePatchesAlone)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PureDataWorkspace(benchmark::State& state) {
    PdUs = bench::PdBenchmark(state, [] {
        return bench::RunPdChain("osc~ 440", bench::AlternatingStage, Operators, int(Seconds * 1000),
                                 Racks * PatchesPerRack);
    });
}
BENCHMARK(BM_PureDataWorkspace)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WorkspaceToPureDataRatio(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(PdUs);
    if (PdUs <= 0) {
        state.SkipWithError("Pure Data did not run");
        return;
    }
    state.counters["series"] = ModeUs[trcmSerie] / PdUs;
    state.counters["parallel"] = ModeUs[trcmParallel] / PdUs;
    state.counters["threads"] = ModeUs[trcmThreads] / PdUs;
    state.counters["patches_alone"] = AloneUs / PdUs;
}
BENCHMARK(BM_WorkspaceToPureDataRatio)->Iterations(1);

} // namespace
