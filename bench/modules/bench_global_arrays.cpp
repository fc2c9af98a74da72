// Set and get of 16,384 values per block through the global-array registry
// (a whole-array write and read by name with the client's remembered slot,
// under the array's lock) beside a plain copy of the same values in and out
// of an array. Both sides alternate between two data sets, run by turns
// Rounds times, and report the median and minimum microseconds per block of
// each side and their ratios (ratio_median, ratio_min).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/reference/bench_stats.h"
#include "core/model/uEVT.h"
#include "modules/globalarrays/uGlobalArrayRegistry.h"

using namespace tarvo;

namespace {

constexpr int32_t Size = GlobalArrayMaxValues;
constexpr int Rounds = 9;
constexpr int PerRound = 200;

struct TSilentOwner : TGlobalArrayOwner {
    void notifyChanged(int32_t, const void*, int32_t, bool) override {}
    void doGlobalArrayReset() override {}
};

void BM_GlobalArraySetGetAll(benchmark::State& state) {
    globalArrayCreateList();
    TSilentOwner owner;
    const uint64_t h = globalArrayHash("BENCH");
    globalArrayRegister("BENCH", h, &owner, Size, tgvtFloat);
    int32_t cache = -1;
    TEVT a(nullptr, Size), b(nullptr, Size), back(nullptr, Size);
    for (int32_t i = 0; i < Size; ++i) {
        a.Pvalue[i] = float(i) * 0.25f;
        b.Pvalue[i] = float(Size - i);
    }
    std::vector<float> store(Size), out(Size);
    double sink = 0;
    std::vector<double> ours, ref;
    for (auto _ : state)
        for (int k = 0; k < Rounds; ++k) {
            ours.push_back(bench::UsPer(PerRound, [&](int i) {
                globalArraySetAll("BENCH", h, cache, i % 2 ? b : a, true, false, false);
                globalArrayGetAll("BENCH", h, cache, back);
                sink += back.Pvalue[Size - 1];
            }));
            ref.push_back(bench::UsPer(PerRound, [&](int i) {
                std::memcpy(store.data(), (i % 2 ? b : a).Pvalue, Size * sizeof(float));
                benchmark::ClobberMemory();
                std::memcpy(out.data(), store.data(), Size * sizeof(float));
                sink += out[Size - 1];
            }));
        }
    benchmark::DoNotOptimize(sink);
    bench::ReportRounds(state, ours, ref);
    globalArraySetAll("BENCH", h, cache, a, true, false, false);
    globalArrayGetAll("BENCH", h, cache, back);
    state.counters["same"] = back.Flen == Size && std::memcmp(back.Pvalue, a.Pvalue, Size * 4) == 0 ? 1 : 0;
    globalArrayRemoveClient(&owner);
    globalArrayDestroyList();
}
BENCHMARK(BM_GlobalArraySetGetAll)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
