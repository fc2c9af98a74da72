// The checks made before the device libraries of the bundle are opened (each
// library inside a trusted folder, and nobody else able to change it): one
// set of resolved trusted folders for the whole series, beside each check
// resolving every folder again, as the single checks do. Both run in
// interleaved rounds on the bundle's own device folder; the counters give
// the time of one series of each and the median and minimum of the per-round
// ratios (one set / single checks).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/reference/bench_stats.h"
#include "core/model/uGlobals.h"
#include "engine/usermodules/uUserModuleFiles.h"

namespace tarvo {
namespace {

constexpr int Rounds = 15;
constexpr int Series = 200;

using Clock = std::chrono::steady_clock;

using bench::Seconds;

void BM_DeviceLibraryChecksOneSetVsSingle(benchmark::State& state) {
    const std::string saved = TarvoSettings.ApplicationPath;
    TarvoSettings.ApplicationPath = TARVO_BENCH_BUNDLE;
    std::vector<std::string> libraries;
    std::error_code ec;
    for (const auto& e :
         std::filesystem::directory_iterator(std::string(TARVO_BENCH_BUNDLE) + "/Contents/Resources/Devices", ec))
        libraries.push_back(e.path().string());
    std::sort(libraries.begin(), libraries.end());
    if (libraries.empty()) {
        state.SkipWithError("no device libraries in the bundle");
        TarvoSettings.ApplicationPath = saved;
        return;
    }
    std::vector<double> ratios, setTimes, singleTimes;
    size_t passed = 0;
    for (auto _ : state)
        for (int r = 0; r < Rounds; ++r) {
            auto a = Clock::now();
            for (int s = 0; s < Series; ++s) {
                const TuTrustedModuleFolders trusted;
                for (const std::string& path : libraries)
                    passed += trusted.IsTrusted(path) && trusted.LibraryRisk(path).empty();
            }
            auto b = Clock::now();
            for (int s = 0; s < Series; ++s)
                for (const std::string& path : libraries)
                    passed += IsTrustedUserModulePath(path) && UserModuleLibraryRisk(path).empty();
            auto c = Clock::now();
            const double one = Seconds(a, b), single = Seconds(b, c);
            ratios.push_back(one / single);
            setTimes.push_back(one / Series * 1e6);
            singleTimes.push_back(single / Series * 1e6);
        }
    benchmark::DoNotOptimize(passed);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["libraries"] = double(libraries.size());
    state.counters["one_set_us"] = median(setTimes);
    state.counters["single_us"] = median(singleTimes);
    state.counters["ratio_median"] = median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    TarvoSettings.ApplicationPath = saved;
}
BENCHMARK(BM_DeviceLibraryChecksOneSetVsSingle)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tarvo
