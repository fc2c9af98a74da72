// The parametric equaliser and the multi band-pass filter run by the real
// patch processing after a 440 Hz sine (64-sample blocks at 48 kHz, 5 s a
// round), beside Pure Data in batch mode doing the same work, by turns,
// Rounds times each; reported: the median and minimum of each side and ours
// over Pure Data's (ratio_median, ratio_min). Every equaliser has 8 bands on
// (low cut, high shelf, 6 peaking bands).
//   eq_2ch            25 two-channel equalisers in series, channel by channel,
//                     beside two chains of 200 [biquad~] (16 a stage)
//   eq_64ch_threaded  one 64-channel equaliser (its worker threads), every
//                     channel fed by the sine, beside 64 chains of 8 [biquad~]
//   eq_64ch_serial    the same 64 channels as 16 four-channel equalisers
//                     (no workers), beside the same
//   bandpass_8        25 banks of 8 band passes in series beside 25 stages of
//                     8 [bp~] summed into a [*~ 1]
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
#include "controls/standard/uSwitch.h"
#include "engine/patch/uPatch.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/audio/pgAudioParamEQ.h"
#include "primitives/uBlockRoutines.h"

using namespace tarvo;

namespace {

constexpr int Rounds = 7;
constexpr int32_t Block = 64;
constexpr double Rate = 48000;
constexpr double Seconds = 5;
const int64_t Blocks = int64_t(Seconds * Rate / Block);

struct TBand {
    int32_t Band;
    float F, Q, G;
};
// Gentle enough that the sine passes 25 equalisers.
constexpr TBand EightBands[] = {{0, 30, 1, 0},      {1, 12000, 1, -1},  {2, 100, 1, 0.5f},
                                {3, 300, 2, -0.5f}, {4, 1000, 1, 0.5f}, {5, 2500, 3, -0.5f},
                                {6, 5000, 1, 0.5f}, {7, 9000, 2, -0.5f}};

void SetBands(TpgAudio_Filter_Parametric_EQ* M) {
    for (const TBand& b : EightBands) {
        M->Freq[size_t(b.Band)]->SetValueNoCallBack(b.F);
        M->Q[size_t(b.Band)]->SetValueNoCallBack(b.Q);
        M->Gain[size_t(b.Band)]->SetValueNoCallBack(b.G);
        M->isOn[size_t(b.Band)]->SetValueNoCallBack(1);
    }
    M->CallBack(M, MsgControl, TpgAudio_Filter_Parametric_EQ::idBand, 0);
}

// The bands' kernels as [biquad~] texts (fb1 fb2 ff1 ff2 ff3, feedback added as ours).
std::vector<std::string> PdBands() {
    SetEngineFormat(Rate, Block);
    std::vector<std::string> out;
    for (const TBand& b : EightBands) {
        dsp::TdspCookFilter k;
        if (b.Band == 0)
            k.CalcFilterCoeffs(dsp::cftHighPass, b.F, 1, 0);
        else if (b.Band == 1)
            k.CalcFilterCoeffs(dsp::cftHighShelf, b.F, 1, b.G);
        else
            k.CalcFilterCoeffs(dsp::cftPeaking, b.F, b.Q, b.G);
        char s[200];
        std::snprintf(s, sizeof s, "biquad~ %.9g %.9g %.9g %.9g %.9g", k.b1, k.b2, k.a0, k.a1, k.a2);
        out.push_back(s);
    }
    return out;
}

std::unique_ptr<TuPatch> NewPatch() {
    auto patch = bench::SinePatch(Rate, Block, RegisterAudioOperatorModules);
    InitVector(false);
    return patch;
}

TpgAudio_Filter_Parametric_EQ* AddEQ(TuPatch& P, int32_t Channels) {
    auto* m =
        dynamic_cast<TpgAudio_Filter_Parametric_EQ*>(P.AddModule(695, 0, 0, "", "", false, Channels, 6));
    SetBands(m);
    return m;
}

void Compare(benchmark::State& State, TuPatch& P, const std::function<bench::TPdResult()>& Pd) {
    P.Process(false);
    bench::CompareWithPd(
        State, Rounds, [&] { return bench::TimeEngineBlocks(Blocks, [&] { P.Process(false); }); }, Pd);
}

bench::TPdResult PdBiquadChains(int Chains, int StagesOfEight) {
    const std::vector<std::string> bands = PdBands();
    return bench::RunPdChain(
        "osc~ 440", [&](int k) { return bands[size_t((k - 1) % 8)]; }, 8 * StagesOfEight, int(Seconds * 1000),
        Chains);
}

void BM_EQ2(benchmark::State& state) {
    auto patch = NewPatch();
    constexpr int32_t Stages = 25;
    int32_t prev = 0;
    for (int32_t k = 1; k <= Stages; ++k) {
        TuModule* m = AddEQ(*patch, 2);
        for (const char* c : {"1", "2"})
            patch->addConnexion(
                prev, k == 1 ? 0 : bench::Terminal(patch->findModuleByIndex(prev), std::string("out ") + c),
                TTout, k, bench::Terminal(m, std::string("in ") + c), TTIn);
        prev = k;
    }
    Compare(state, *patch, [] { return PdBiquadChains(2, Stages); });
}
BENCHMARK(BM_EQ2)->Name("eq_2ch")->Iterations(1)->Unit(benchmark::kMillisecond);

void EQ64(benchmark::State& state, int32_t PerModule) {
    auto patch = NewPatch();
    for (int32_t k = 1; k <= 64 / PerModule; ++k) {
        TuModule* m = AddEQ(*patch, PerModule);
        for (int32_t c = 1; c <= PerModule; ++c)
            patch->addConnexion(0, 0, TTout, k, bench::Terminal(m, "in " + std::to_string(c)), TTIn);
    }
    Compare(state, *patch, [] { return PdBiquadChains(64, 1); });
}
void BM_EQ64Threaded(benchmark::State& state) {
    EQ64(state, 64);
}
void BM_EQ64Serial(benchmark::State& state) {
    EQ64(state, 4);
}
BENCHMARK(BM_EQ64Threaded)->Name("eq_64ch_threaded")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EQ64Serial)->Name("eq_64ch_serial")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BandPass(benchmark::State& state) {
    auto patch = NewPatch();
    constexpr int32_t Stages = 25;
    int32_t prevOut = 0;
    for (int32_t k = 1; k <= Stages; ++k) {
        TuModule* m = patch->AddModule(694, 0, 0, "", "", false, 1, 8);
        TuFader* q = m->TabFader(bench::Terminal(m, "Q")).Control;
        q->SetValue(1, false);
        m->CallBack(m, MsgControl, q->CallBackID, 0);
        patch->addConnexion(k - 1, prevOut, TTout, k, bench::Terminal(m, "in 1"), TTIn);
        prevOut = bench::Terminal(m, "out 1");
    }
    for (int i = 0; i < 10; ++i) // the band count's ramp
        patch->Process(false);
    Compare(state, *patch, [] {
        std::vector<std::string> objs{"obj osc~ 440"}, conns;
        int prev = 0;
        for (int k = 0; k < Stages; ++k) {
            const int sum = int(objs.size()) + 8;
            for (int i = 0; i < 8; ++i) {
                const int o = int(objs.size());
                objs.push_back("obj bp~ " + std::to_string(100 * (i + 1)) + " 20");
                conns.push_back("#X connect " + std::to_string(prev) + " 0 " + std::to_string(o) + " 0;");
                conns.push_back("#X connect " + std::to_string(o) + " 0 " + std::to_string(sum) + " 0;");
            }
            objs.push_back("obj *~ 1");
            prev = sum;
        }
        return bench::RunPdObjects(objs, conns, int(Seconds * 1000));
    });
}
BENCHMARK(BM_BandPass)->Name("bandpass_8")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
