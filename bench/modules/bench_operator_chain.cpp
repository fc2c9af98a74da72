// 60 s of audio (64-sample blocks at 48 kHz) through an audio source and a
// chain of 1,000 alternating "*" (B = 0.999) and "+" (B = 0.001) operators,
// run by the real patch processing, beside Pure Data running osc~ 440 into
// the same chain of *~ 0.999 / +~ 0.001 in batch mode, in the same run. Both
// report microseconds per block; the last line gives the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "bench/reference/pd_reference.h"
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
double PatchUs = 0, PdUs = 0;

// A 440 Hz sine on an audio outlet, one block per Process.
class TBenchSine : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        Out = TuFader::CreateFloatValue(this, "out", 0, 0, "", "%g");
        registerControl(Out, false, true, true);
        Out->EVT->MinMaxNoLimit = LongBoolTrue;
        Out->SetFlowType(AUDIO);
        Num = 90001;
    }
    void Process() override {
        TEVT& e = *Out->EVT;
        e.setLen(Block);
        for (int32_t i = 0; i < Block; ++i) {
            e.Pvalue[i] = float(std::sin(Phase));
            Phase += 2 * M_PI * 440 / Rate;
        }
        if (Phase > 2 * M_PI) Phase -= 2 * M_PI;
    }
    TuFader* Out = nullptr;
    double Phase = 0;
};

void BM_OperatorChain(benchmark::State& state) {
    SetEngineFormat(Rate, Block);
    TModuleTypeTable::AddFamily(RegisterOperatorModules);
    TModuleTypeTable::Global().Register({90001, "TBenchSine", [](const TModuleCreateArgs& a) -> TuModule* {
                                             return NewModule<TBenchSine>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2,
                                                                          false);
                                         }});
    TuPatch patch(nullptr);
    patch.AddModule(90001, 0, 0);
    for (int32_t i = 1; i <= Stages; ++i) {
        const bool mult = i % 2 == 1;
        TuModule* m = patch.AddModule(mult ? 38 : 35, 0, 0);
        TEVT b(nullptr, 1);
        b.Pvalue[0] = mult ? 0.999f : 0.001f;
        m->TabFader(1).Control->SetEVTValue(&b);
        patch.addConnexion(i - 1, i == 1 ? 0 : 2, TTout, i, 0, TTIn);
    }
    patch.Process(false); // compiles
    for (auto _ : state) {
        // Blocks run on a thread of their own, as the engine runs them.
        std::thread engine([&] {
            const auto t0 = std::chrono::steady_clock::now();
            for (int64_t k = 0; k < Blocks; ++k) {
                TarvoSettings.EngineCount = TarvoSettings.EngineCount + 1;
                EngineClockMs = EngineClockMs + 1000.0 * Block / Rate;
                patch.Process(false);
            }
            const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - t0;
            PatchUs = spent.count() / double(Blocks);
        });
        engine.join();
    }
    const TEVT& last = *patch.findModuleByIndex(Stages)->TabFader(2).Control->EVT;
    state.counters["us_per_block"] = PatchUs;
    state.counters["out_len"] = last.Flen;
}
BENCHMARK(BM_OperatorChain)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same chain in Pure Data, batch mode; it times itself with [realtime]
// over 60 s of logical time and counts its blocks with [bang~].
void BM_PureDataOperatorChain(benchmark::State& state) {
    bench::TPdResult r;
    for (auto _ : state)
        r = bench::RunPdChain(
            "osc~ 440", [](int k) { return std::string(k % 2 == 1 ? "*~ 0.999" : "+~ 0.001"); }, Stages,
            int(Seconds * 1000));
    if (!r.ok) {
        state.SkipWithError("pd (puredata-core) did not run");
        return;
    }
    PdUs = r.UsPerBlock();
    state.counters["us_per_block"] = PdUs;
    state.counters["blocks"] = r.blocks;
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
}
BENCHMARK(BM_OperatorChainToPureDataRatio)->Iterations(1);

} // namespace
