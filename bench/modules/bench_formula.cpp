// The formula module with a formula of 20 operations over two 64-element
// inputs, one recalculation per block, beside the same expression compiled
// in C++ and beside the floor of evaluating a typed formula: its 20
// operations as 20 passes over the arrays, one after another.
//
// Fairness. Both inputs are in place before the clock starts on every side:
// delivering them (the inlet's copy and its notification) is the patch's
// work, the same for any module, and is left out everywhere; our side is
// what a block does after an inlet changed, the notification that sets the
// module's flag and its process step. The compiled expression and the passes
// are built twice, for the baseline and for AVX2, and run in the widest the
// processor has, as the formula's kernel does, so no side is given wider
// vectors than the others. All three give the same bits (checked: "same").
//
// Why a typed formula costs more than compiled code: the compiler fuses the
// whole expression into one loop that keeps a and b in registers and
// computes the repeated a*b and a/2 once; a formula is chosen at run time,
// so its evaluation goes operation by operation, each over a run of elements,
// and picks each operation by a dispatch. Its floor is the passes measured
// here: the same operations, one loop each, with no choice left at run time.
// Our kernel keeps its running value in registers between the operations,
// so it may beat that floor; the ratios to both are reported
// (ratio_median/ratio_min to the compiled expression, floor_ratio_median and
// floor_ratio_min to the passes). Each side runs by turns Rounds times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

#include "bench/reference/pd_reference.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/utility/pgMathFormula.h"
#include "modules/utility/pgUtility.h"

using namespace tarvo;

namespace {

constexpr int32_t Size = 64;
constexpr int Rounds = 9;
constexpr int PerRound = 2000;
const char* const Formula = "A*B+A/2-B*3+A*A-B/4+A/2+B*B-A+B*2+A-1+A*B";

namespace plain {
#include "bench/modules/bench_formula_passes.inc"
} // namespace plain

#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
#include "bench/modules/bench_formula_passes.inc"
} // namespace avx2
#pragma GCC pop_options

const bool HasAvx2 = __builtin_cpu_supports("avx2");

void Compiled(const float* A, const float* B, float* Out) {
    HasAvx2 ? avx2::Compiled(A, B, Out) : plain::Compiled(A, B, Out);
}
void Passes(const float* A, const float* B, float* T, float* Out) {
    HasAvx2 ? avx2::Passes(A, B, T, Out) : plain::Passes(A, B, T, Out);
}

using bench::UsPer;

void BM_Formula(benchmark::State& state) {
    static const bool registered = [] {
        TModuleTypeTable::AddFamily(RegisterUtilityModules);
        return true;
    }();
    (void)registered;
    auto patch = std::make_unique<TuPatch>(nullptr);
    auto* m = dynamic_cast<TpgMath_Formula*>(patch->AddModule(863, 0, 0, "", "", false, 2));
    if (!m) {
        state.SkipWithError("module not created");
        return;
    }
    m->Formula = Formula;
    m->ParseFormula();
    TEVT ea(nullptr, Size), eb(nullptr, Size);
    for (int32_t i = 0; i < Size; ++i) {
        ea.Pvalue[i] = float(i) * 0.25f - 3;
        eb.Pvalue[i] = float(Size - i) * 0.5f;
    }
    m->InValues[0]->SetEVTValue(&ea);
    m->InValues[1]->SetEVTValue(&eb);
    const float* a = m->InValues[0]->EVT->Pvalue;
    const float* b = m->InValues[1]->EVT->Pvalue;
    const TEVT& out = *m->OutValue->EVT;
    std::vector<float> ref(Size), floor(Size), temps(6 * Size);
    double sink = 0;
    std::vector<double> ours, compiled, passes;
    for (auto _ : state)
        for (int k = 0; k < Rounds; ++k) {
            ours.push_back(UsPer(PerRound, [&](int) {
                m->CallBack(m->InValues[0], 0, TpgMath_Formula::idInletChange, 0);
                m->Process();
                sink += out.Pvalue[Size - 1];
            }));
            compiled.push_back(UsPer(PerRound, [&](int) {
                Compiled(a, b, ref.data());
                sink += ref[Size - 1];
            }));
            passes.push_back(UsPer(PerRound, [&](int) {
                Passes(a, b, temps.data(), floor.data());
                sink += floor[Size - 1];
            }));
        }
    benchmark::DoNotOptimize(sink);
    bench::ReportRounds(state, ours, compiled);
    state.counters["floor_median"] = bench::Median(passes);
    state.counters["floor_min"] = bench::Minimum(passes);
    state.counters["floor_ratio_median"] = bench::Median(ours) / bench::Median(passes);
    state.counters["floor_ratio_min"] = bench::Minimum(ours) / bench::Minimum(passes);
    state.counters["same"] = out.Flen == Size && std::memcmp(out.Pvalue, ref.data(), Size * sizeof(float)) == 0 &&
                                     std::memcmp(floor.data(), ref.data(), Size * sizeof(float)) == 0
                                 ? 1.0
                                 : 0.0;
}
BENCHMARK(BM_Formula)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
