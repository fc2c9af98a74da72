// Cost of one block of a patch of 1,000 gain modules in a chain (64-sample
// blocks), beside the same chain of [*~] objects in Pure Data, run in batch
// mode in the same run. The chain is measured twice: with real modules (each
// inlet a fader lent its wire's source, whose module recomputes its outlet
// from the step and tells the list that this is one multiply per sample, as
// the operators do, so that the list computes the chain's steps together),
// and with bare nodes offering the same step but not that (the processing
// list alone, one step after the other). All report microseconds per block;
// the last line gives both as multiples of Pure Data's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "bench/reference/pd_reference.h"
#include "bench/reference/vector_library.h"
#include "controls/standard/uFader.h"
#include "core/base/uEvtBlockRoutines.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "engine/modules/uInletLend.h"
#include "engine/modules/uModule.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchModel.h"

using namespace tarvo;

namespace {

constexpr int32_t Stages = 1000;
constexpr int32_t Block = 64;
constexpr float Gain = 0.999f; // 1 would let a gain stage skip its work
double PatchUs = 0, ModulesUs = 0, LibraryUs = 0, PdUs = 0;

// A gain stage: audio "in" times "gain" into audio "out".
class TGainNode : public TPatchNode {
  public:
    TGainNode() : In(nullptr, Block), GainIn(nullptr, 1), Out(nullptr, Block) {
        In.SetToZero();
        Out.SetToZero();
        GainIn.SetArrayValue(0, Gain);
        Out.FlowType = AUDIO;
        for (TEVT* e : {&In, &GainIn, &Out})
            e->FShown = 0; // no control shows them
    }
    TEVT* NodeOutletEVT(int32_t t) override { return t == 2 ? &Out : nullptr; }
    void NodeDeliver(int32_t t, const TEVT& v) override { v.copyto(t == 0 ? In : GainIn); }
    static void Scale(const TEVT& i, const TEVT& g, TEVT& o) {
        o.setLen(i.Flen);
        uVectorMPY1nip(g.GetValue(), i.Pvalue, o.Pvalue, i.Flen);
    }
    void NodeProcess() override { Scale(In, GainIn, Out); }
    // The steps the list offers: "in" lent its wire's source, the block over fixed events.
    TEVT* NodeInletEVT(int32_t t) override { return t == 0 ? &In : t == 1 ? &GainIn : nullptr; }
    // "in" lent its wire's source, "out" recomputed from the step.
    TInletRoutine NodeInletRoutine(int32_t t) override {
        if (t != 0) return {};
        return {[](const TInletRoutine& r, const TEVT& src) {
                    if (&src != r.Inlet) r.Inlet->BorrowFrom(src);
                    Scale(*r.Inlet, *r.Other, *r.Out);
                },
                &In, nullptr, nullptr, &GainIn, &Out};
    }
    // Only the first node has a block (its inlet is fed by no wire).
    bool NodeNeedsProcess() const override { return Source; }
    bool Source = false;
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

void BM_ProcessorChain1000(benchmark::State& state) {
    SetEngineFormat(48000, Block);
    TPatchModel patch([](const TNodeRequest&) { return std::make_unique<TGainNode>(); });
    for (int32_t i = 0; i < Stages; ++i) {
        patch.AddModule({});
        if (i > 0) patch.addConnexion(i - 1, 2, TTout, i, 0, TTIn);
    }
    auto* first = static_cast<TGainNode*>(patch.findModuleByIndex(0));
    first->In.setLen(Block);
    first->In.FillValue(1.0f);
    first->Source = true;
    patch.SetNeedRecompile(true);
    patch.Process(false); // compiles
    state.counters["run_lines"] = patch.Processor().RunLineCount();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        TarvoSettings.EngineCount = TarvoSettings.EngineCount + 1;
        patch.Process(false);
    }
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - t0;
    PatchUs = spent.count() / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["out_len"] = static_cast<TGainNode*>(patch.findModuleByIndex(Stages - 1))->Out.Flen;
    state.counters["us_per_block"] = PatchUs;
}
BENCHMARK(BM_ProcessorChain1000)->Unit(benchmark::kMicrosecond);

constexpr int32_t BenchGainType = 90001; // a number no family uses

// A gain module: audio "in" times "gain" into audio "out".
class TpgBenchGain : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        In = TuFader::CreateFloatValue(this, "in", 0, 0, "", "%g");
        In->SetFlowType(AUDIO);
        In->EVT->MinMaxNoLimit = 1;
        GainIn = TuFader::CreateFloatSlider(this, "gain", 0, 0, "", "%g");
        GainIn->SetMinMax(0, 1);
        GainIn->SetValue(Gain, false);
        Out = TuFader::CreateFloatValue(this, "out", 0, 0, "", "%g");
        Out->SetFlowType(AUDIO);
        Out->EVT->MinMaxNoLimit = 1;
        registerControl(In, true, false, true);
        registerControl(GainIn, true, false, true);
        registerControl(Out, false, true, true);
        // Recomputed when an inlet changes, as the operators are: no block.
        for (TuFader* f : {In, GainIn})
            f->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
        InletsReadOnly = true;
        DontNeedProcess = true;
    }
    static void Scale(const TEVT& i, const TEVT& g, TEVT& o) {
        o.setLen(i.Flen);
        uVectorMPY1nip(g.GetValue(), i.Pvalue, o.Pvalue, i.Flen);
    }
    void CallBack(TuComponent*, intptr_t, intptr_t, intptr_t) override {
        Scale(*In->EVT, *GainIn->EVT, *Out->EVT);
    }
    // "in" lent its wire's source; the step recomputes "out" itself.
    TInletRoutine InletRoutine(int32_t Terminal) override {
        if (Terminal != 0 || !CanLendTo(*In)) return {};
        return {LendAndRecompute<Recompute>, In->EVT, In, nullptr, GainIn->EVT, Out->EVT};
    }
    static void Recompute(const TInletRoutine& R) { Scale(*R.Inlet, *R.Other, *R.Out); }
    // For a single-cell gain the recompute is one multiply per sample.
    TScalarStep InletScalarStep(int32_t Terminal) override {
        return Terminal == 0 ? TScalarStep::Mul : TScalarStep::None;
    }
    TuFader *In = nullptr, *GainIn = nullptr, *Out = nullptr;
};

// Argument 0: the block routines the program starts with (its built-in
// loops); 1: the vector library's build for this processor bound, as the
// program's own block benchmark and its "UVECTOR" word bind it.
void BM_PatchModuleChain1000(benchmark::State& state) {
    const bool library = state.range(0) == 1;
    const bench::TVectorLibraryScope routines(state, library);
    if (!routines.Ready()) return;
    SetEngineFormat(48000, Block);
    TuIDList registry;
    TuIDList* saved = GetGlobalIDList();
    SetGlobalIDList(&registry);
    CreateMessagesHandlers();
    TModuleTypeTable::Global().Register({BenchGainType, "TpgBenchGain", [](const TModuleCreateArgs& a) {
                                             return static_cast<TuModule*>(NewModule<TpgBenchGain>(
                                                 a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false));
                                         }});
    {
        TuPatch patch(nullptr);
        for (int32_t i = 0; i < Stages; ++i) {
            patch.AddModule(BenchGainType, 0, 0);
            if (i > 0) patch.addConnexion(i - 1, 2, TTout, i, 0, TTIn);
        }
        auto* first = static_cast<TpgBenchGain*>(patch.findModuleByIndex(0));
        TEVT signal(nullptr, Block);
        signal.FillValue(1.0f);
        first->In->SetEVTValue(&signal);
        patch.Process(false);
        state.counters["run_lines"] = patch.Processor().RunLineCount();
        state.counters["fused_lines"] = patch.Processor().FusedLineCount();
        const auto t0 = std::chrono::steady_clock::now();
        float k = 0;
        for (auto _ : state) {
            // A new signal every block, so that no stage can skip an unchanged value.
            signal.FillValue(k = k < 1000 ? k + 1 : 0);
            first->In->SetEVTValue(&signal);
            TarvoSettings.EngineCount = TarvoSettings.EngineCount + 1;
            patch.Process(false);
        }
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - t0;
        (library ? LibraryUs : ModulesUs) = spent.count() / static_cast<double>(std::max<int64_t>(1, state.iterations()));
        state.counters["us_per_block"] = library ? LibraryUs : ModulesUs;
    }
    TModuleTypeTable::Global().Unregister(BenchGainType);
    SetGlobalIDList(saved);
}
BENCHMARK(BM_PatchModuleChain1000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PureDataChain1000(benchmark::State& state) {
    // 15,000 blocks: long enough to even out a busy machine.
    PdUs = bench::PdBenchmark(state, [] { return bench::RunPdChain(Stages, 20000); });
}
BENCHMARK(BM_PureDataChain1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The patch's cost per block as a multiple of Pure Data's (runs after both).
void BM_PatchToPureDataRatio(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(PatchUs);
    if (ModulesUs <= 0 || PdUs <= 0) {
        state.SkipWithError("a side did not run");
        return;
    }
    state.counters["modules_to_pd"] = ModulesUs / PdUs;
    if (LibraryUs > 0) state.counters["modules_vector_library_to_pd"] = LibraryUs / PdUs;
    if (PatchUs > 0) state.counters["processor_to_pd"] = PatchUs / PdUs;
}
BENCHMARK(BM_PatchToPureDataRatio)->Iterations(1);

} // namespace
