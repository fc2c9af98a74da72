// The sonogram analyser (order 10, overlap 8, Hamming window, decibel
// columns; 64-sample blocks of white noise, 10 s of audio a round) beside the
// same analysis in Pure Data in batch mode: a sub-patch with [block~ 1024 8],
// a Hamming table read by [tabreceive~] and applied with [*~], [rfft~] and
// the squared magnitude ([*~] of each part, [+~]). Both run by turns, Rounds
// times each; reported are the median and minimum microseconds per 64-sample
// block of each side and their ratios (ours to Pure Data's: ratio_median,
// ratio_min).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "audio/dsp/uDspSonogram.h"
#include "bench/dsp/dsp_bench_setup.h"
#include "bench/reference/pd_reference.h"

using namespace tarvo;
using namespace tarvo::dsp;

namespace {

constexpr int32_t Block = bench::DspBlock;
constexpr double Rate = bench::DspRate;
constexpr double Seconds = bench::DspSeconds;
constexpr int Rounds = bench::DspRounds;
constexpr int64_t Blocks = bench::DspBlocks;

double RunOurs() {
    TBitmapSonogram32 sono;
    sono.SetSampleRate(Rate);
    std::vector<float> block(Block);
    std::vector<float> column(size_t(sono.BinCount()));
    uint32_t seed = 12345;
    const auto t0 = std::chrono::steady_clock::now();
    for (int64_t b = 0; b < Blocks; ++b) {
        bench::FillNoise(block, seed);
        sono.ProcessBlock32(block.data(), Block);
    }
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    sono.ReadColumn(column.data(), sono.BinCount());
    benchmark::DoNotOptimize(column.data());
    return us / double(Blocks);
}

bench::TPdResult RunPd() {
    const std::string sub = "#N canvas 0 0 450 300 sono 0;\n"
                            "#X obj 10 10 inlet~;\n"                             // 0
                            "#X obj 10 30 block~ 1024 8;\n"                      // 1
                            "#X obj 100 50 tabreceive~ win;\n"                   // 2
                            "#X obj 10 70 *~;\n"                                 // 3
                            "#X obj 10 90 rfft~;\n"                              // 4
                            "#X obj 10 110 *~;\n"                                // 5
                            "#X obj 100 110 *~;\n"                               // 6
                            "#X obj 10 130 +~;\n"                                // 7
                            "#X obj 10 150 table win 1024;\n"                    // 8
                            "#X obj 200 10 loadbang;\n"                          // 9
                            "#X msg 200 30 \\; win cosinesum 1024 0.54 -0.46;\n" // 10
                            "#X connect 0 0 3 0;\n#X connect 2 0 3 1;\n#X connect 3 0 4 0;\n"
                            "#X connect 4 0 5 0;\n#X connect 4 0 5 1;\n#X connect 4 1 6 0;\n"
                            "#X connect 4 1 6 1;\n#X connect 5 0 7 0;\n#X connect 6 0 7 1;\n"
                            "#X connect 9 0 10 0;\n"
                            "#X restore 300 20 pd sono;\n";
    return bench::RunPdObjects({"obj noise~", sub}, {"#X connect 0 0 1 0;"}, int(Seconds * 1000));
}

void BM_Sonogram(benchmark::State& state) {
    bench::CompareWithPd(state, Rounds, RunOurs, RunPd);
}
BENCHMARK(BM_Sonogram)->Name("sonogram")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
