// Cost of one block of a patch of 1,000 gain modules in a chain (64-sample
// blocks), beside the same chain of [*~] objects in Pure Data, run in batch
// mode in the same run. Both report microseconds per block; the last line
// gives the patch's time as a multiple of Pure Data's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "bench/engine/pd_reference.h"
#include "core/base/uEvtBlockRoutines.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/patch/uPatchModel.h"

using namespace tarvo;

namespace {

constexpr int32_t Stages = 1000;
constexpr int32_t Block = 64;
constexpr float Gain = 0.999f; // 1 would let a gain stage skip its work
double PatchUs = 0, PdUs = 0;

// A gain stage: audio "in" times "gain" into audio "out".
class TGainNode : public TPatchNode {
  public:
    TGainNode() : In(nullptr, Block), GainIn(nullptr, 1), Out(nullptr, Block) {
        In.SetToZero();
        Out.SetToZero();
        GainIn.SetArrayValue(0, Gain);
    }
    TEVT* NodeOutletEVT(int32_t t) override { return t == 2 ? &Out : nullptr; }
    void NodeDeliver(int32_t t, const TEVT& v) override { v.copyto(t == 0 ? In : GainIn); }
    void NodeProcess() override {
        Out.setLen(In.Flen);
        uVectorMPY1nip(GainIn.GetValue(), In.Pvalue, Out.Pvalue, In.Flen);
    }
    int32_t NodeNum() const override { return 1000; }
    int32_t NodeTerminalCount() const override { return 3; }
    TGraphTerminal NodeTerminal(int32_t t) const override {
        return t == 2 ? TGraphTerminal{false, true, AUDIO, false}
                      : TGraphTerminal{true, false, t ? DATA_FLOAT : AUDIO, false};
    }
    std::string NodeTerminalCaption(int32_t t) const override {
        return t == 0 ? "in" : t == 1 ? "gain" : "out";
    }
    int32_t NodeFindTerminal(const std::string&) const override { return -1; }
    void NodeSave(TuMemIniFile&, const std::string&) override {}
    void NodeLoad(TuMemIniFile&, const std::string&) override {}
    TEVT In, GainIn, Out;
};

void BM_PatchChain1000(benchmark::State& state) {
    SetEngineFormat(48000, Block);
    TPatchModel patch([](const TNodeRequest&) { return std::make_unique<TGainNode>(); });
    for (int32_t i = 0; i < Stages; ++i) {
        patch.AddModule({});
        if (i > 0) patch.addConnexion(i - 1, 2, TTout, i, 0, TTIn);
    }
    auto* first = static_cast<TGainNode*>(patch.findModuleByIndex(0));
    first->In.FillValue(1.0f);
    patch.Process(false); // compiles
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        TarvoSettings.EngineCount = TarvoSettings.EngineCount + 1;
        patch.Process(false);
    }
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - t0;
    PatchUs = spent.count() / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["us_per_block"] = PatchUs;
}
BENCHMARK(BM_PatchChain1000)->Unit(benchmark::kMicrosecond);

void BM_PureDataChain1000(benchmark::State& state) {
    bench::TPdResult r;
    for (auto _ : state)
        r = bench::RunPdChain(Stages, 4000);
    if (!r.ok) {
        state.SkipWithError("pd (puredata-core) did not run");
        return;
    }
    PdUs = r.UsPerBlock();
    state.counters["us_per_block"] = PdUs;
    state.counters["blocks"] = r.blocks;
}
BENCHMARK(BM_PureDataChain1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The patch's cost per block as a multiple of Pure Data's (runs after both).
void BM_PatchToPureDataRatio(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(PatchUs);
    if (PatchUs <= 0 || PdUs <= 0) {
        state.SkipWithError("a side did not run");
        return;
    }
    state.counters["ratio"] = PatchUs / PdUs;
}
BENCHMARK(BM_PatchToPureDataRatio)->Iterations(1);

} // namespace
