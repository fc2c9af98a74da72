// The surround panner run by the real patch processing after a 440 Hz sine
// (64-sample blocks at 48 kHz, 5 s a round), beside Pure Data in batch mode
// doing the same work, by turns, Rounds times each; reported: the median and
// minimum of each side and ours over Pure Data's (ratio_median, ratio_min).
//   surround_panner_16x8  16 sources on 8 speakers, every source moved every
//                         block (the main thread's snapshot published, the
//                         gains recomputed and glided per sample), beside
//                         128 [*~] whose gains come from [line~] (a new
//                         100 ms ramp every 100 ms, so always moving),
//                         summed into 8 outputs by 120 [+~]
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "bench/reference/bench_chain.h"
#include "bench/reference/bench_stats.h"
#include "bench/reference/pd_reference.h"
#include "engine/patch/uPatch.h"
#include "modules/widgets/pgAudioSurroundPanner.h"
#include "modules/widgets/pgWidgets.h"
#include "primitives/uBlockRoutines.h"

using namespace tarvo;

namespace {

constexpr int Rounds = 7;
constexpr int32_t Block = 64;
constexpr double Rate = 48000;
constexpr double Seconds = 5;
const int64_t Blocks = int64_t(Seconds * Rate / Block);
constexpr int32_t Sources = 16, Speakers = 8;

struct TRig {
    std::unique_ptr<TuPatch> Patch;
    TpgAudio_Pan_Surround_Panner* M = nullptr;
    int64_t Count = 0;
    // One block: every source a step further round the middle, published as
    // the main thread does after a move, then the patch's block.
    void Step() {
        TuDrawXYZPanel* p = M->XYPanel();
        const double a = double(Count++) * 0.01;
        for (int32_t i = 0; i < Sources; ++i) {
            const double b = a + 2 * 3.14159265358979 * i / Sources;
            p->Shape(i)->Position = {float(0.5 + 0.3 * std::cos(b)), float(0.5 + 0.3 * std::sin(b)), 0.5f};
        }
        M->NeedCalcCoeffs();
        Patch->Process(false);
    }
};

TRig MakeRig() {
    TRig r;
    r.Patch = bench::SinePatch(Rate, Block, RegisterWidgetModules);
    InitVector(false);
    r.M = static_cast<TpgAudio_Pan_Surround_Panner*>(
        r.Patch->AddModule(343, 0, 0, "", "", false, Sources, Speakers));
    for (int32_t s = 1; s <= Sources; ++s)
        r.Patch->addConnexion(0, 0, TTout, 1, bench::Terminal(r.M, "in " + std::to_string(s)), TTIn);
    for (int i = 0; i < 10; ++i)
        r.Step();
    return r;
}

bench::TPdResult PdPanner() {
    std::vector<std::string> objs{"obj osc~ 440",   "obj loadbang", "obj metro 100",
                                  "obj random 100", "obj / 100",    "msg \\$1 100"},
        conns;
    auto connect = [&](int a, int o, int b, int i) {
        conns.push_back("#X connect " + std::to_string(a) + " " + std::to_string(o) + " " +
                        std::to_string(b) + " " + std::to_string(i) + ";");
    };
    connect(1, 0, 2, 0);
    connect(2, 0, 3, 0);
    connect(3, 0, 4, 0);
    connect(4, 0, 5, 0);
    for (int k = 0; k < Speakers; ++k) {
        int sum = -1;
        for (int s = 0; s < Sources; ++s) {
            const int line = int(objs.size());
            objs.push_back("obj line~");
            objs.push_back("obj *~");
            connect(5, 0, line, 0);
            connect(0, 0, line + 1, 0);
            connect(line, 0, line + 1, 1);
            if (sum < 0) {
                sum = line + 1;
                continue;
            }
            const int add = int(objs.size());
            objs.push_back("obj +~");
            connect(sum, 0, add, 0);
            connect(line + 1, 0, add, 1);
            sum = add;
        }
    }
    return bench::RunPdObjects(objs, conns, int(Seconds * 1000));
}

void BM_SurroundPanner(benchmark::State& state) {
    TRig rig = MakeRig();
    bench::CompareWithPd(
        state, Rounds, [&] { return bench::TimeEngineBlocks(Blocks, [&] { rig.Step(); }); }, PdPanner);
}
BENCHMARK(BM_SurroundPanner)->Name("surround_panner_16x8")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
