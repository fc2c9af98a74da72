#pragma once
// What the DSP library's benchmarks share: 10 s of 64-sample blocks at
// 48 kHz a round, 7 rounds by turns, and the white noise they feed.
#include <cstdint>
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

} // namespace tarvo::bench
