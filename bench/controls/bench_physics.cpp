// The physics world's cost per cycle (one Update at speed 1: 20 substeps)
// for 10, 100 and 1,000 floating controls scattered on a panel. The
// reference, timed in the same benchmark in interleaved rounds, is a bare
// all-pairs overlap test of the same rectangles' bounding boxes, 20 times:
// the least work any all-pairs step must do. Counters: ns per cycle, and the
// median and minimum over the rounds of the cycle's time over the
// reference's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "controls/base/uControlBase.h"
#include "controls/physics/drPhysCtrl.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"

using namespace tarvo;

namespace {

using Clock = std::chrono::steady_clock;

struct TBox {
    float l, t, r, b;
};

int32_t ReferenceStep(const std::vector<TBox>& boxes) {
    int32_t hits = 0;
    const size_t n = boxes.size();
    for (int s = 0; s < 20; ++s)
        for (size_t j = 0; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k)
                hits += boxes[j].l <= boxes[k].r && boxes[k].l <= boxes[j].r && boxes[j].t <= boxes[k].b &&
                        boxes[k].t <= boxes[j].b;
    return hits;
}

void BM_PhysicsCycle(benchmark::State& state) {
    static TuIDList registry;
    TuIDList* saved = GetGlobalIDList();
    SetGlobalIDList(&registry);
    CreateMessagesHandlers();
    const auto count = static_cast<int32_t>(state.range(0));
    const float side = count >= 1000 ? 2000 : count >= 100 ? 700 : 250;
    auto panel = std::make_unique<TuControlBase>(nullptr, 0, 0, side, side, "panel");
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> at(10, side - 30);
    std::vector<TBox> boxes;
    for (int32_t i = 0; i < count; ++i) {
        auto* c = new TuControlBase(panel.get(), at(rng), at(rng), 20, 20, "c");
        c->FCanShow = c->FloatingPanelX = c->FloatingPanelY = LongBoolTrue;
        boxes.push_back({c->FLeft, c->FTop, c->FLeft + 20, c->FTop + 20});
    }
    TPhysCtrl world(panel.get(), true);
    world.GravityY = 100;
    constexpr int Rounds = 7;
    const int perRound = count >= 1000 ? 1 : count >= 100 ? 20 : 500;
    std::vector<double> ratios;
    double engineNs = 0;
    int64_t cycles = 0;
    for (auto _ : state) {
        ratios.clear();
        for (int r = 0; r < Rounds; ++r) {
            const auto t0 = Clock::now();
            for (int i = 0; i < perRound; ++i) {
                world.UpdateSettings(true);
                world.Update();
                for (int32_t q = 0; q < MessagesQueueCount; ++q)
                    MessagesHandler(static_cast<TMessagesQueueType>(q))->ClearPostedMsg();
            }
            const auto t1 = Clock::now();
            int32_t hits = 0;
            for (int i = 0; i < perRound; ++i)
                hits += ReferenceStep(boxes);
            benchmark::DoNotOptimize(hits);
            const auto t2 = Clock::now();
            const double e = std::chrono::duration<double, std::nano>(t1 - t0).count();
            const double ref = std::chrono::duration<double, std::nano>(t2 - t1).count();
            engineNs += e;
            cycles += perRound;
            ratios.push_back(e / ref);
        }
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ns_per_cycle"] = engineNs / static_cast<double>(std::max<int64_t>(cycles, 1));
    state.counters["x_ref_median"] = ratios[ratios.size() / 2];
    state.counters["x_ref_min"] = ratios.front();
    panel.reset();
    SetGlobalIDList(saved);
}
BENCHMARK(BM_PhysicsCycle)->Arg(10)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
