// The light master's final step for 20 plots x 32 fixtures x 16 parameters
// that all change every block (tokens folded, levels mapped, bytes merged
// into the frames, each frame compared with the last one queued and queued),
// beside a plain loop doing the same byte writes, merges, 512-byte
// comparisons and copies on bare arrays (the floor). The tokens are queued
// outside the timed part on both sides. Rounds by turns; median and minimum
// of the per-round ratios.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/reference/bench_stats.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "modules/light/uLightMaster.h"

using namespace tarvo;

namespace {

constexpr int Plots = 20, Fixtures = 32, Params = 16, Rounds = 9, PerRound = 40;

double Seconds() {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void BM_LightRigFinalStep(benchmark::State& state) {
    LightPolicy.LightnbPlots = Plots;
    LightPolicy.LightDMXActive = -1;
    LightPolicy.ArtNetActive = 0;
    LightPolicy.SACNActive = 0;
    LightPolicy.LightDMXTraceOut = 0;
    TuArtNetDMXManager engine;
    TuMasterLightPanel master(0, &engine);
    std::vector<std::string> lines;
    for (int k = 0; k < Params; ++k)
        lines.push_back("p" + std::to_string(k));
    const std::string def = JoinCommaText(lines, true);
    std::vector<TuFixtureParameter*> all;
    for (int p = 0; p < Plots; ++p)
        for (int f = 0; f < Fixtures; ++f)
            for (TuFixtureParameter* q : master.Plot(p).CreateFixtureFromCommaText(def, 1)->Params())
                all.push_back(q);

    // The floor's frames, marks and copies.
    struct TBare {
        std::array<uint8_t, 512> frame{}, marks{}, old{};
    };
    std::vector<TBare> bare(Plots);
    std::vector<float> levels(all.size());

    auto ours = [&] {
        double us = 0;
        for (int i = 0; i < PerRound; ++i) {
            const float v = float((i * 37) % 256) / 255.f;
            for (TuFixtureParameter* q : all)
                q->SetValue(v);
            const double t0 = Seconds();
            master.ProcessInitial();
            master.ProcessFinal();
            us += Seconds() - t0;
        }
        return us / PerRound;
    };
    auto floor = [&] {
        double us = 0;
        for (int i = 0; i < PerRound; ++i) {
            const float v = float((i * 37) % 256) / 255.f;
            for (float& l : levels)
                l = v;
            const double t0 = Seconds();
            size_t k = 0;
            for (TBare& b : bare) {
                b.marks.fill(0);
                for (int s = 0; s < Fixtures * Params; ++s, ++k) {
                    const auto x = uint8_t(int32_t(std::nearbyint(levels[k] * 255.f)) & 0xFF);
                    b.frame[size_t(s)] = b.marks[size_t(s)] ? std::max(b.frame[size_t(s)], x) : x;
                    b.marks[size_t(s)] = 1;
                }
                if (std::memcmp(b.frame.data(), b.old.data(), 512) != 0) b.old = b.frame;
            }
            benchmark::DoNotOptimize(bare.data());
            us += Seconds() - t0;
        }
        return us / PerRound;
    };
    bench::InterleavedRatios(state, Rounds, ours, floor, "ours_us", "floor_us");
}

} // namespace

BENCHMARK(BM_LightRigFinalStep)->Iterations(1)->Unit(benchmark::kMillisecond);
