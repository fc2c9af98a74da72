// The filter modules, 100 of one kind (one channel each) in series after a
// 440 Hz sine, run by the real patch processing (64-sample blocks at 48 kHz,
// 5 s a round), beside Pure Data in batch mode doing the same work, by
// turns, Rounds times each; reported: the median and minimum of each side and
// ours over Pure Data's (ratio_median, ratio_min).
//   simple_peaking  the simple filter, peaking, beside [biquad~] with the
//                   same coefficients
//   one_pole        low and high passes by turns beside [lop~] and [hip~]
//   biquad          the biquad module with typed coefficients beside [biquad~]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "audio/dsp/uDspIIRFilter.h"
#include "bench/reference/bench_chain.h"
#include "bench/reference/bench_stats.h"
#include "bench/reference/pd_reference.h"
#include "controls/base/uControlMessages.h"
#include "controls/standard/uListbox.h"
#include "engine/patch/uPatch.h"
#include "modules/audio/pgAudioOperators.h"
#include "primitives/uBlockRoutines.h"

using namespace tarvo;

namespace {

constexpr int Rounds = 7;
constexpr int32_t Stages = 100;
constexpr int32_t Block = 64;
constexpr double Rate = 48000;
constexpr double Seconds = 5;
const int64_t Blocks = int64_t(Seconds * Rate / Block);

void SetParam(TuModule* M, const std::string& Capt, float V) {
    TuFader* f = M->TabFader(bench::Terminal(M, Capt)).Control;
    if (auto* l = dynamic_cast<TuListBox*>(f))
        l->setItemIndex(int32_t(V));
    else
        f->SetValue(V, false);
    M->CallBack(M, MsgControl, f->CallBackID, 0);
}

// The sine, then Stages modules of type Num wired "out 1" to the next "in 1",
// module k (from 1) set up by Setup(module, k).
std::unique_ptr<TuPatch> ModuleChain(int32_t Num, const std::function<void(TuModule*, int32_t)>& Setup) {
    auto patch = bench::SinePatch(Rate, Block, RegisterAudioOperatorModules);
    InitVector(false); // the built-in block routines
    int32_t prev = 0, prevOut = 0;
    for (int32_t k = 1; k <= Stages; ++k) {
        TuModule* m = patch->AddModule(Num, 0, 0, "", "", false, 1);
        Setup(m, k);
        patch->addConnexion(prev, prevOut, TTout, k, bench::Terminal(m, "in 1"), TTIn);
        prev = k;
        prevOut = bench::Terminal(m, "out 1");
    }
    patch->Process(false);
    return patch;
}

void Compare(benchmark::State& State, TuPatch& P, const std::function<bench::TPdResult()>& Pd) {
    bench::CompareWithPd(
        State, Rounds, [&] { return bench::TimeEngineBlocks(Blocks, [&] { P.Process(false); }); }, Pd);
}

// A gentle cut at 3 kHz, so the sine passes 100 stages.
dsp::TdspCookFilter PeakingDesign() {
    SetEngineFormat(Rate, Block);
    dsp::TdspCookFilter k;
    k.CalcFilterCoeffs(dsp::cftPeaking, 3000, 1, -1);
    return k;
}

// [biquad~] takes fb1 fb2 ff1 ff2 ff3, its feedback added as ours is.
std::string PdBiquad(const dsp::TdspIIRFilter& K) {
    char s[200];
    std::snprintf(s, sizeof s, "biquad~ %.9g %.9g %.9g %.9g %.9g", K.b1, K.b2, K.a0, K.a1, K.a2);
    return s;
}

void BM_SimplePeaking(benchmark::State& state) {
    auto patch = ModuleChain(326, [](TuModule* m, int32_t) {
        SetParam(m, "type", dsp::cftPeaking);
        SetParam(m, "freq", 3000);
        SetParam(m, "Q", 1);
        SetParam(m, "shelf gain", -1);
    });
    const std::string text = PdBiquad(PeakingDesign());
    Compare(state, *patch, [&] {
        return bench::RunPdChain(
            "osc~ 440", [&](int) { return text; }, Stages, int(Seconds * 1000));
    });
}
BENCHMARK(BM_SimplePeaking)->Name("simple_peaking")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OnePole(benchmark::State& state) {
    auto patch = ModuleChain(496, [](TuModule* m, int32_t k) {
        SetParam(m, "type", k % 2 ? dsp::opfHighPass : dsp::opfLowPass);
        SetParam(m, "freq", k % 2 ? 20 : 5000);
    });
    Compare(state, *patch, [] {
        return bench::RunPdChain(
            "osc~ 440", [](int k) { return std::string(k % 2 ? "hip~ 20" : "lop~ 5000"); }, Stages,
            int(Seconds * 1000));
    });
}
BENCHMARK(BM_OnePole)->Name("one_pole")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Biquad(benchmark::State& state) {
    const dsp::TdspCookFilter d = PeakingDesign();
    auto patch = ModuleChain(425, [&](TuModule* m, int32_t) {
        // Typed with the denominator's sign: 1 + B1 z^-1 + B2 z^-2.
        SetParam(m, "A0", d.a0);
        SetParam(m, "A1", d.a1);
        SetParam(m, "A2", d.a2);
        SetParam(m, "B1", -d.b1);
        SetParam(m, "B2", -d.b2);
    });
    const std::string text = PdBiquad(d);
    Compare(state, *patch, [&] {
        return bench::RunPdChain(
            "osc~ 440", [&](int) { return text; }, Stages, int(Seconds * 1000));
    });
}
BENCHMARK(BM_Biquad)->Name("biquad")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
