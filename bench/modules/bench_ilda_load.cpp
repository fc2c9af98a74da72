// Loading a 5,000-frame ILDA file (100 true-colour points a frame) into
// frames of laser points, beside the floor: reading the same file and
// byte-swapping every 16-bit word of it into a buffer. Both run by turns
// Rounds times and report the median and minimum milliseconds per load and
// their ratios (ratio_median, ratio_min); the goal is at most 1.5.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/reference/bench_stats.h"
#include "core/files/uFiles.h"
#include "modules/laser/uILDAFile.h"
#include "modules/laser/uILDAWriter.h"

using namespace tarvo;

namespace {

constexpr int Rounds = 9;
constexpr int PerRound = 5;

std::string WriteShow() {
    std::vector<TILDASection> s(5000);
    for (size_t k = 0; k < s.size(); ++k) {
        s[k].Format = 5;
        s[k].TotalFrames = uint16_t(s.size());
        s[k].Number = uint16_t(k);
        for (int j = 0; j < 100; ++j)
            s[k].Records.push_back({int16_t(j * 600 - 30000), int16_t(int(k % 60) * 1000 - 30000), 0,
                                    uint8_t(j % 7 == 0 ? 0x40 : 0), 0, uint8_t(j), uint8_t(k), 200});
    }
    const std::vector<uint8_t> b = WriteILDA(s);
    const std::string path = (std::filesystem::temp_directory_path() / "tarvo-bench-show.ild").string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return path;
}

void BM_ILDALoad(benchmark::State& state) {
    const std::string path = WriteShow();
    double sink = 0;
    std::vector<double> ours, ref;
    std::vector<uint16_t> swapped;
    for (auto _ : state)
        for (int k = 0; k < Rounds; ++k) {
            ours.push_back(bench::UsPer(PerRound, [&](int) {
                TILDAShow show;
                std::string error;
                ReadILDAFile(path, ILDAPalette64, ILDADefaultMaxPoints, show, error);
                sink += show.Frames.back().frame.back().X;
            }));
            ref.push_back(bench::UsPer(PerRound, [&](int) {
                std::string bytes;
                uFileReadAllBytes(path, bytes);
                const size_t n = bytes.size() / 2;
                swapped.assign(n, 0);
                const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
                for (size_t i = 0; i < n; ++i)
                    swapped[i] = uint16_t((p[2 * i] << 8) | p[2 * i + 1]);
                benchmark::ClobberMemory();
                sink += swapped[n - 1];
            }));
        }
    benchmark::DoNotOptimize(sink);
    bench::ReportRounds(state, ours, ref);
    std::filesystem::remove(path);
}
BENCHMARK(BM_ILDALoad)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
