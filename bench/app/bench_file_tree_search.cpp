// The browser's search over a tree of 10,000 files in 50 folders (the
// worker's folder read, with the extension filter, the blank-free lower-case
// match on name and caption, and the batches it hands back), against a plain
// recursive listing of the same tree with the same substring test on the
// file name (the floor: one walk over the same entries). Interleaved rounds
// in the same program; counters give the median and minimum of the ratios.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/browser/uFileTreeScan.h"

using namespace tarvo;

namespace {

namespace fs = std::filesystem;
constexpr int Rounds = 9;

std::string MakeTree() {
    std::string tmpl = (fs::temp_directory_path() / "tarvo-bench-tree-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return {};
    for (int d = 0; d < 50; ++d) {
        const std::string dir = tmpl + "/d" + std::to_string(d);
        fs::create_directories(dir);
        for (int f = 0; f < 200; ++f)
            std::ofstream(dir + "/clip " + std::to_string(f) + ".pat") << "x";
    }
    return tmpl;
}

size_t Ours(const std::string& ARoot) {
    std::atomic<bool> cancel{false};
    size_t n = 0;
    ReadFolder({ARoot, {"pat"}, "clip1", false}, cancel, [&](std::vector<TScanEntry>&& b) { n += b.size(); });
    return n;
}

size_t Floor(const std::string& ARoot) {
    size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(ARoot)) {
        if (!e.is_regular_file() || e.path().extension() != ".pat") continue;
        std::string name = e.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        if (name.find("clip1") != std::string::npos) ++n;
    }
    return n;
}

void BM_TreeSearch10000(benchmark::State& state) {
    const std::string root = MakeTree();
    if (root.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::vector<double> ratios, oursMs, floorMs;
    for (auto _ : state) {
        for (int r = 0; r < Rounds; ++r) {
            auto t0 = std::chrono::steady_clock::now();
            const size_t a = Ours(root);
            auto t1 = std::chrono::steady_clock::now();
            const size_t b = Floor(root);
            auto t2 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(a + b);
            if (a != b) state.SkipWithError("the two searches disagree");
            const double o = std::chrono::duration<double, std::milli>(t1 - t0).count();
            const double f = std::chrono::duration<double, std::milli>(t2 - t1).count();
            oursMs.push_back(o);
            floorMs.push_back(f);
            ratios.push_back(o / f);
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["ours_ms"] = median(oursMs);
    state.counters["floor_ms"] = median(floorMs);
    state.counters["ratio_median"] = median(ratios);
    state.counters["ratio_min"] = ratios.empty() ? 0.0 : *std::min_element(ratios.begin(), ratios.end());
    std::error_code ec;
    fs::remove_all(root, ec);
}

} // namespace

BENCHMARK(BM_TreeSearch10000)->Iterations(1)->Unit(benchmark::kMillisecond);
