// Remove Duplicate and Sort on 100,000-element arrays beside std::sort (and
// std::unique) on the same data. Our side feeds the module's "array in" the
// way a wire does (the inlet copies the array, the module computes at once);
// the reference copies the array into a vector and sorts it (Remove Duplicate:
// then std::unique). Both sides alternate between two data sets, run by
// turns Rounds times, and report the median and minimum microseconds per
// array of each side and their ratios (ratio_median, ratio_min).
//   Arg 0: Remove Duplicate, values drawn from 0..49,999 (many repeats)
//   Arg 1: Remove Duplicate, all values distinct
//   Arg 2: Sort, values drawn from 0..49,999
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>

#include "bench/reference/pd_reference.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/arrays/pgArrays.h"

using namespace tarvo;

namespace {

constexpr int32_t Size = 100000;
constexpr int Rounds = 9;
constexpr int PerRound = 20;

std::vector<float> Data(bool Distinct, unsigned Seed) {
    std::mt19937 rng(Seed);
    std::vector<float> v(Size);
    if (Distinct) {
        for (int32_t i = 0; i < Size; ++i)
            v[size_t(i)] = float(i);
        std::shuffle(v.begin(), v.end(), rng);
    } else {
        std::uniform_int_distribution<int> d(0, 49999);
        for (float& f : v)
            f = float(d(rng));
    }
    return v;
}

TEVT Event(const std::vector<float>& v) {
    TEVT e(nullptr, int32_t(v.size()));
    std::copy(v.begin(), v.end(), e.Pvalue);
    return e;
}

using bench::UsPer;

void BM_ArraySort(benchmark::State& state) {
    static const bool registered = [] {
        TModuleTypeTable::AddFamily(RegisterArrayModules);
        return true;
    }();
    (void)registered;
    const int kind = int(state.range(0));
    const bool sort = kind == 2;
    auto patch = std::make_unique<TuPatch>(nullptr);
    TuModule* m = patch->AddModule(sort ? 137 : 653, 0, 0, "", "", false, -1);
    if (!m) {
        state.SkipWithError("module not created");
        return;
    }
    const std::vector<float> a = Data(kind == 1, 1), b = Data(kind == 1, 2);
    TEVT ea = Event(a), eb = Event(b);
    TuFader* in = m->TabFader(1).Control;
    const TEVT& out = *m->TabFader(2).Control->EVT;
    std::vector<float> work;
    size_t sink = 0;
    bench::TRounds r;
    for (auto _ : state)
        for (int k = 0; k < Rounds; ++k) {
            r.Ours.push_back(UsPer(PerRound, [&](int i) {
                in->SetEVTValue(i % 2 ? &eb : &ea);
                sink += size_t(out.Flen);
            }));
            r.Pd.push_back(UsPer(PerRound, [&](int i) {
                const std::vector<float>& src = i % 2 ? b : a;
                work.assign(src.begin(), src.end());
                std::sort(work.begin(), work.end());
                if (!sort) work.erase(std::unique(work.begin(), work.end()), work.end());
                sink += work.size();
            }));
        }
    benchmark::DoNotOptimize(sink);
    bench::ReportRounds(state, r.Ours, r.Pd);
    state.counters["out_len"] = double(out.Flen);
}
BENCHMARK(BM_ArraySort)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
