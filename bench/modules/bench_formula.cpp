// The formula module with a formula of 20 operations over two 64-element
// inputs, one recalculation per block, beside the same expression compiled
// in C++ over the same arrays. Our side feeds input A the way a wire does and
// runs the module's block; both sides alternate between two data sets, run by
// turns Rounds times, and report the median and minimum microseconds per
// block of each side and their ratios (ratio_median, ratio_min).
#include <benchmark/benchmark.h>

#include <chrono>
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

// The same grouping as the parser gives ("+" loosest, the rightmost of a tie first).
__attribute__((noinline)) void Compiled(const float* A, const float* B, float* Out) {
    for (int32_t i = 0; i < Size; ++i) {
        const float a = A[i], b = B[i];
        Out[i] = (a * b) + ((a / 2 - b * 3) +
                            ((a * a - b / 4) + ((a / 2) + ((b * b - a) + ((b * 2) + ((a - 1) + a * b))))));
    }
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
    TEVT ea(nullptr, Size), eb(nullptr, Size), ec(nullptr, Size);
    for (int32_t i = 0; i < Size; ++i) {
        ea.Pvalue[i] = float(i) * 0.25f;
        eb.Pvalue[i] = float(Size - i) * 0.5f;
        ec.Pvalue[i] = float(i % 7) - 3;
    }
    m->InValues[1]->SetEVTValue(&eb);
    const TEVT& out = *m->OutValue->EVT;
    std::vector<float> ref(Size);
    double sink = 0;
    bench::TRounds r;
    for (auto _ : state)
        for (int k = 0; k < Rounds; ++k) {
            r.Ours.push_back(UsPer(PerRound, [&](int i) {
                m->InValues[0]->SetEVTValue(i % 2 ? &ec : &ea);
                m->Process();
                sink += out.Pvalue[Size - 1];
            }));
            r.Pd.push_back(UsPer(PerRound, [&](int i) {
                Compiled((i % 2 ? ec : ea).Pvalue, eb.Pvalue, ref.data());
                sink += ref[Size - 1];
            }));
        }
    benchmark::DoNotOptimize(sink);
    bench::ReportRounds(state, r.Ours, r.Pd);
    state.counters["same"] = [&] {
        Compiled(ea.Pvalue, eb.Pvalue, ref.data());
        m->InValues[0]->SetEVTValue(&ea);
        m->Process();
        for (int32_t i = 0; i < Size; ++i)
            if (std::abs(ref[size_t(i)] - out.Pvalue[i]) > 1e-3f * std::max(1.0f, std::abs(ref[size_t(i)])))
                return 0.0;
        return 1.0;
    }();
}
BENCHMARK(BM_Formula)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
