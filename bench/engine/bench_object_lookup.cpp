// Lookups of random addresses in an object-address dictionary of 100,000
// entries, beside a plain std::unordered_map of the same keys. Both run in
// interleaved rounds in the same program; the counters give lookups per
// second of each and the median and minimum of the per-round time ratios
// (dictionary / plain map).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/reference/bench_stats.h"
#include "controls/standard/uFader.h"
#include "engine/modules/uTarvoObject.h"

namespace tarvo {
namespace {

constexpr int Entries = 100000;
constexpr int Lookups = 200000;
constexpr int Rounds = 9;

using Clock = std::chrono::steady_clock;

using bench::Seconds;

void BM_ObjectLookupVsUnorderedMap(benchmark::State& state) {
    TuFader* target = TuFader::CreateFloatValue(nullptr, "v", 0, 0, "", "%g");
    TuTarvoObject dic(nullptr, "", false);
    std::unordered_map<std::string, int> plain;
    std::vector<std::string> keys;
    keys.reserve(Entries);
    for (int i = 0; i < Entries; ++i) {
        keys.push_back("tarvo.rack" + std::to_string(i % 40) + ".patch" + std::to_string(i % 7) + ".module" +
                       std::to_string(i) + ".in");
        dic.AddControl(target, keys.back());
        plain.emplace(keys.back(), i);
    }
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, Entries - 1);
    std::vector<const std::string*> order(Lookups);
    for (auto& p : order)
        p = &keys[size_t(pick(rng))];

    std::vector<double> ratios, oursRate, plainRate;
    for (auto _ : state)
        for (int r = 0; r < Rounds; ++r) {
            size_t hits = 0;
            auto a = Clock::now();
            for (const std::string* k : order)
                hits += dic.GetPointer(*k) != nullptr;
            auto b = Clock::now();
            for (const std::string* k : order)
                hits += plain.find(*k) != plain.end();
            auto c = Clock::now();
            benchmark::DoNotOptimize(hits);
            const double o = Seconds(a, b), p = Seconds(b, c);
            ratios.push_back(o / p);
            oursRate.push_back(Lookups / o);
            plainRate.push_back(Lookups / p);
        }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["ours_lookups_per_s"] = median(oursRate);
    state.counters["plain_lookups_per_s"] = median(plainRate);
    state.counters["ratio_median"] = median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    dic.Clear();
    delete target;
}
BENCHMARK(BM_ObjectLookupVsUnorderedMap)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tarvo
