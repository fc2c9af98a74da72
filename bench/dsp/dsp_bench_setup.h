#pragma once
// What the DSP library's benchmarks share: 10 s of 64-sample blocks at
// 48 kHz a round, 7 rounds by turns, and the white noise they feed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarvo::bench {

constexpr int32_t DspBlock = 64;
constexpr double DspRate = 48000;
constexpr double DspSeconds = 10;
constexpr int DspRounds = 7;
constexpr int64_t DspBlocks = int64_t(DspSeconds * DspRate / DspBlock);

// The next block of white noise in -1..1 from a seed the caller keeps.
inline void FillNoise(std::vector<float>& ABlock, uint32_t& ASeed) {
    for (float& x : ABlock) {
        ASeed = ASeed * 1664525u + 1013904223u;
        x = float(int32_t(ASeed)) * (1.0f / 2147483648.0f);
    }
}

// Microseconds per block of DspBlocks blocks of white noise run in place
// through every processor in turn (ProcessBlock32).
template <typename T> double RunNoiseBlocks(std::vector<std::unique_ptr<T>>& Processors) {
    std::vector<float> block(DspBlock);
    uint32_t seed = 12345;
    const auto t0 = std::chrono::steady_clock::now();
    for (int64_t b = 0; b < DspBlocks; ++b) {
        for (auto& p : Processors) {
            FillNoise(block, seed);
            p->ProcessBlock32(block.data(), DspBlock);
            benchmark::DoNotOptimize(block.data());
        }
    }
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    return us / double(DspBlocks);
}

} // namespace tarvo::bench
