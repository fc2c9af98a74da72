// The amplitude-and-delay renderer run by the real patch processing after a
// 440 Hz sine (64-sample blocks at 48 kHz, 5 s a round), beside Pure Data in
// batch mode doing the same work, by turns, Rounds times each; reported: the
// median and minimum of each side and ours over Pure Data's (ratio_median,
// ratio_min).
//   delay_amp_16x16   16 sources on 16 outputs, every delay changed every
//                     100 ms (a cross-fade each time), beside 16 [delwrite~]
//                     feeding 256 [delread~] and [*~], their delays changed
//                     every 100 ms by a [metro]; 16 workers (the default
//                     limit), which a block of 256 pairs leaves asleep
//   delay_amp_16x16_one_worker  the same with one worker thread
//   delay_amp_144x144 144 sources on 144 outputs with 16 workers over the
//                     same module with one worker (rendered on the patch's
//                     thread): the threaded speed-up (ratio = threaded time
//                     over serial time)
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/reference/bench_chain.h"
#include "bench/reference/bench_stats.h"
#include "bench/reference/pd_reference.h"
#include "core/model/uGlobals.h"
#include "engine/patch/uPatch.h"
#include "modules/audio/pgAudioDelayAmplitudeTime.h"
#include "modules/audio/pgAudioOperators.h"
#include "primitives/uBlockRoutines.h"

using namespace tarvo;

namespace {

constexpr int Rounds = 7;
constexpr int32_t Block = 64;
constexpr double Rate = 48000;
constexpr double Seconds = 5;
const int64_t Blocks = int64_t(Seconds * Rate / Block);
constexpr int64_t BlocksPer100Ms = 75;

struct TRig {
    std::unique_ptr<TuPatch> Patch;
    TuModule* M = nullptr;
    TuFader* Delay = nullptr;
    std::vector<float> D;
    int64_t Count = 0;
    // One block; every 100 ms every delay moves.
    void Step() {
        if (Count++ % BlocksPer100Ms == 0) {
            TEVT& e = *Delay->EVT;
            e.setLen(int32_t(D.size()));
            for (size_t i = 0; i < D.size(); ++i)
                e.Pvalue[i] = float((i * 7 + size_t(Count / BlocksPer100Ms) * 13) % 50) + 1;
        }
        Patch->Process(false);
    }
};

TRig MakeRig(int32_t Sources, int32_t Outputs, int32_t Threads) {
    TarvoSettings.MaxSubThreads = Threads;
    TRig r;
    r.Patch = bench::SinePatch(Rate, Block, RegisterAudioOperatorModules);
    InitVector(false);
    r.M = r.Patch->AddModule(709, 0, 0, "", "", false, Sources, Outputs);
    for (int32_t s = 1; s <= Sources; ++s)
        r.Patch->addConnexion(0, 0, TTout, 1, bench::Terminal(r.M, "in " + std::to_string(s)), TTIn);
    r.Delay = r.M->TabFader(bench::Terminal(r.M, "delay")).Control;
    r.D.resize(size_t(Sources) * size_t(Outputs));
    TuFader* amp = r.M->TabFader(bench::Terminal(r.M, "amplitude")).Control;
    amp->EVT->setLen(int32_t(r.D.size()));
    for (size_t i = 0; i < r.D.size(); ++i)
        amp->EVT->Pvalue[i] = 0.5f + float(i % 5) * 0.1f;
    for (int i = 0; i < 10; ++i)
        r.Step();
    return r;
}

bench::TPdResult PdDelays16() {
    std::vector<std::string> objs{"obj osc~ 440", "obj metro 100", "obj random 50", "obj loadbang"}, conns;
    auto connect = [&](int a, int o, int b, int i) {
        conns.push_back("#X connect " + std::to_string(a) + " " + std::to_string(o) + " " +
                        std::to_string(b) + " " + std::to_string(i) + ";");
    };
    connect(3, 0, 1, 0);
    connect(1, 0, 2, 0);
    std::vector<int> outs;
    for (int s = 0; s < 16; ++s) {
        const int w = int(objs.size());
        objs.push_back("obj delwrite~ d" + std::to_string(s) + " 1000");
        connect(0, 0, w, 0);
    }
    for (int o = 0; o < 16; ++o) {
        outs.push_back(int(objs.size()));
        objs.push_back("obj *~ 1");
    }
    for (int s = 0; s < 16; ++s)
        for (int o = 0; o < 16; ++o) {
            const int r = int(objs.size());
            objs.push_back("obj delread~ d" + std::to_string(s) + " " + std::to_string(1 + (s * 7 + o) % 50));
            objs.push_back("obj *~ 0.5");
            connect(2, 0, r, 0);
            connect(r, 0, r + 1, 0);
            connect(r + 1, 0, outs[size_t(o)], 0);
        }
    return bench::RunPdObjects(objs, conns, int(Seconds * 1000));
}

void DelayAmp16(benchmark::State& state, int32_t Threads) {
    TRig rig = MakeRig(16, 16, Threads);
    bench::CompareWithPd(
        state, Rounds, [&] { return bench::TimeEngineBlocks(Blocks, [&] { rig.Step(); }); }, PdDelays16);
}
void BM_DelayAmp16(benchmark::State& state) {
    DelayAmp16(state, 16);
}
void BM_DelayAmp16OneWorker(benchmark::State& state) {
    DelayAmp16(state, 1);
}
BENCHMARK(BM_DelayAmp16)->Name("delay_amp_16x16")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelayAmp16OneWorker)
    ->Name("delay_amp_16x16_one_worker")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_DelayAmp144(benchmark::State& state) {
    TRig threaded = MakeRig(144, 144, 16);
    TRig serial = MakeRig(144, 144, 1);
    const int64_t blocks = Blocks / 10;
    bench::InterleavedRatios(
        state, Rounds, [&] { return bench::TimeEngineBlocks(blocks, [&] { threaded.Step(); }); },
        [&] { return bench::TimeEngineBlocks(blocks, [&] { serial.Step(); }); }, "threaded_us", "serial_us");
}
BENCHMARK(BM_DelayAmp144)->Name("delay_amp_144x144")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
