// Chains of 1,000 operator modules after a 440 Hz sine (64-sample blocks at
// 48 kHz, 20 s of audio a round), run by the real patch processing, beside
// the same chain in Pure Data in batch mode. Each benchmark runs both sides by
// turns, Rounds times each, and reports the median and the minimum of each
// side in microseconds per block and their ratios (ours to Pure Data's:
// ratio_median, ratio_min). The chains:
//   fused      "*" 0.999 / "+" 0.001 by turns      *~ 0.999 / +~ 0.001
//   abs_mult   Abs / "*" 0.999 by turns            abs~ / *~ 0.999
//   div_add    "/" 1.001 / "+" 0.001 by turns      /~ 1.001 / +~ 0.001
//   audio_b    "*" / "+" by turns, B wired from    *~ / +~, right inlets from
//              constant audio sources 0.999, 0.001 sig~ 0.999 and sig~ 0.001
//   gain       "*" 0.999                           *~ 0.999
//   shown      the fused chain with every inlet and outlet shown (as an open
//              patch editor shows them), also against the hidden chain in
//              the same rounds (shown_to_hidden_median, shown_to_hidden_min)
// The program's built-in block routines are bound (as at start-up).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/reference/bench_chain.h"
#include "bench/reference/pd_reference.h"
#include "core/base/uEngineFormat.h"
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
constexpr double Seconds = 20;
constexpr int Rounds = 7;
const int64_t Blocks = int64_t(Seconds * Rate / Block);

struct TChain {
    std::function<bench::TChainStage(int32_t)> Stage;
    bool BFromAudio = false;
    std::function<std::string(int)> PdStage;
    bench::TPdSideSources PdSide;
};

const TChain& ChainOf(int Index) {
    static const TChain chains[] = {
        {bench::AlternatingOperator, false, bench::AlternatingStage, {}},
        {[](int32_t k) { return k % 2 ? bench::TChainStage{18} : bench::TChainStage{38, 0.999f}; }, false,
         [](int k) { return std::string(k % 2 ? "abs~" : "*~ 0.999"); },
         {}},
        {[](int32_t k) { return k % 2 ? bench::TChainStage{37, 1.001f} : bench::TChainStage{35, 0.001f}; }, false,
         [](int k) { return std::string(k % 2 ? "/~ 1.001" : "+~ 0.001"); },
         {}},
        {bench::AlternatingOperator, true, [](int k) { return std::string(k % 2 ? "*~" : "+~"); },
         {{"sig~ 0.999", "sig~ 0.001"}, [](int k) { return k % 2 ? 0 : 1; }}},
        {[](int32_t) { return bench::TChainStage{38, 0.999f}; }, false, [](int) { return std::string("*~ 0.999"); },
         {}},
    };
    return chains[Index];
}

// A built patch of the chain, compiled by its first block.
std::unique_ptr<TuPatch> MakePatch(const TChain& C, bool Shown) {
    static const bool registered = [] {
        SetEngineFormat(Rate, Block);
        TModuleTypeTable::AddFamily(RegisterOperatorModules);
        TModuleTypeTable::AddFamily(bench::RegisterBenchSine);
        return true;
    }();
    (void)registered;
    auto patch = std::make_unique<TuPatch>(nullptr);
    bench::BuildChain(*patch, Stages, C.Stage, C.BFromAudio);
    if (Shown)
        // What each control's visual tells its event when it shows.
        for (int32_t i = 0; TuModule* m = patch->findModuleByIndex(i); ++i)
            for (int32_t t = 0; t < m->LengthTabFaders; ++t)
                if (TuFader* f = m->TabFader(t).Control) f->EVT->FShown = 1;
    patch->Process(false);
    return patch;
}

double RunPatch(TuPatch& P) {
    return bench::TimeEngineBlocks(Blocks, [&] { P.Process(false); });
}

bench::TPdResult RunPd(const TChain& C) {
    return bench::RunPdChain("osc~ 440", C.PdStage, Stages, int(Seconds * 1000), 1, C.PdSide);
}

void Counters(benchmark::State& State, TuPatch& P) {
    State.counters["run_lines"] = P.Processor().RunLineCount();
    State.counters["fused_lines"] = P.Processor().FusedLineCount();
}

void BM_Chain(benchmark::State& state) {
    const TChain& c = ChainOf(int(state.range(0)));
    const auto patch = MakePatch(c, false);
    bench::CompareWithPd(
        state, Rounds, [&] { return RunPatch(*patch); }, [&] { return RunPd(c); });
    Counters(state, *patch);
}
BENCHMARK(BM_Chain)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->ArgName("fused0_absmult1_divadd2_audiob3_gain4")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The fused chain shown, the hidden one run in the same rounds. Inside a
// round the two take turns every tenth of it, so that a slow stretch of the
// machine falls on both.
void BM_ChainShown(benchmark::State& state) {
    const TChain& c = ChainOf(0);
    const auto hidden = MakePatch(c, false);
    const auto shown = MakePatch(c, true);
    constexpr int Turns = 10;
    std::vector<double> hiddenUs;
    const bench::TRounds r = bench::CompareWithPd(
        state, Rounds,
        [&] {
            double h = 0, s = 0;
            for (int t = 0; t < Turns; ++t) {
                h += bench::TimeEngineBlocks(Blocks / Turns, [&] { hidden->Process(false); });
                s += bench::TimeEngineBlocks(Blocks / Turns, [&] { shown->Process(false); });
            }
            hiddenUs.push_back(h / Turns);
            return s / Turns;
        },
        [&] { return RunPd(c); });
    const double hm = bench::Median(hiddenUs), h0 = bench::Minimum(hiddenUs);
    state.counters["hidden_us_median"] = hm;
    state.counters["shown_to_hidden_median"] = hm > 0 ? bench::Median(r.Ours) / hm : 0;
    state.counters["shown_to_hidden_min"] = h0 > 0 ? bench::Minimum(r.Ours) / h0 : 0;
    Counters(state, *shown);
}
BENCHMARK(BM_ChainShown)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
