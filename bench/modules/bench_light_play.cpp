// Playing the rig, two paths beside plain loops doing the same writes (the
// floors), by turns, median and minimum of the per-round ratios:
// - 100 fixture modules of 16 parameters fed through "all parameters in"
//   (one queued value token per parameter), then the light master's block
//   step folding them into the frame; the floor scales the same values into
//   a bare array and merges the same bytes into a bare frame. The modules run
//   as the app runs them, through their patch's block (block_us, ratio_*),
//   and called one by one outside any patch block (direct_us, direct_ratio_*),
//   the three by turns; with the app's id registry and without one;
// - the pixel-mapper step of one light frame: 64 universes of 170 RGB
//   pixels as tokens, merged and queued as 64 frames and an ArtSync; the
//   floor appends the same tokens to a bare list, merges them into bare
//   frames and copies 64 frames of 530 bytes.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/reference/bench_stats.h"
#include "controls/base/uControlServices.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/model/uLockers.h"
#include "core/services/uIDList.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uWorkspaceList.h"
#include "modules/light/pgLight.h"
#include "modules/light/pgLightFixture.h"
#include "modules/light/uLightMaster.h"

using namespace tarvo;

namespace {

constexpr int Modules = 100, Params = 16, Rounds = 9, PerRound = 40;
constexpr int Universes = 64, Pixels = 170;

double Us() {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void LightOnWithoutSockets() {
    LightPolicy.LightnbPlots = 1;
    LightPolicy.LightDMXActive = -1;
    LightPolicy.ArtNetActive = 0;
    LightPolicy.SACNActive = 0;
    LightPolicy.LightDMXTraceOut = 0;
    KioskPolicy.ModeNoLight = 0;
}

// The app's id registry, which every component made after it joins and the
// liveness checks ask; without it those checks take no lock.
struct TRegistryScope {
    TuIDList Registry;
    TuIDList* Former = GetGlobalIDList();
    explicit TRegistryScope(bool AOn) { SetGlobalIDList(AOn ? &Registry : nullptr); }
    ~TRegistryScope() { SetGlobalIDList(Former); }
};

// Argument 1: with the app's id registry; 0: without one. Aligned, so that
// the floor's loops, inlined here, keep their place on the cache lines when
// the code linked before them changes size (a shift of 16 bytes moved the
// floor by 7 % and the ratio with it).
[[gnu::aligned(64)]] void BM_FixtureModulesTokenPath(benchmark::State& state) {
    TRegistryScope registry(state.range(0) != 0);
    LightOnWithoutSockets();
    TModuleTypeTable::AddFamily(RegisterLightModules);
    TuArtNetDMXManager engine;
    TuWorkspaceList list;
    list.CreateWorkspaces();
    TuMasterLightPanel master(0, &engine);
    list.mainWorkspace->DMXPanel = &master;
    const auto savedCurrent = ControlServices().CurrentWorkspace;
    ControlServices().CurrentWorkspace = [&]() -> TuControlBase* { return list.mainWorkspace; };
    std::vector<std::string> lines;
    for (int k = 0; k < Params; ++k)
        lines.push_back("p" + std::to_string(k));
    const std::string def = JoinCommaText(lines, true);
    EngineClockMs = 1000.0;
    auto patch = std::make_unique<TuPatch>(nullptr);
    std::vector<TpgLight_Fixture*> mods;
    TuFixture* first = nullptr;
    for (int m = 0; m < Modules; ++m) {
        // 512 channels hold 32 fixtures of 16: the others share the first ones' channels.
        TuFixture* f = master.Plot(0).CreateFixtureFromCommaText(def, 1);
        if (!first) first = f;
        if (m >= 32) {
            f->Params().front()->Channel = 1 + (m % 32) * Params;
            f->IncrementChannelsFromFirst();
        }
        auto* mod = static_cast<TpgLight_Fixture*>(
            patch->AddModule(FixtureModuleType, 0, 0, std::to_string(f->FUID)));
        mod->AllParamsConnected = true;
        mods.push_back(mod);
    }
    std::vector<float> bare(size_t(Modules * Params));
    std::array<uint8_t, 512> frame{}, marks{}, old{};

    // One light block: the modules' values set, then the master's steps
    // around RunModules.
    auto lightBlocks = [&](auto&& RunModules) {
        double us = 0;
        for (int i = 0; i < PerRound; ++i) {
            const float v = float((i * 37) % 256) / 255.f;
            for (TpgLight_Fixture* m : mods)
                m->AllParams->EVT->Pvalue[0] = v;
            const double t0 = Us();
            master.ProcessInitial();
            RunModules();
            master.ProcessFinal();
            us += Us() - t0;
        }
        return us / PerRound;
    };
    auto block = [&] {
        return lightBlocks([&] {
            EngineClockMs = EngineClockMs + 1.0;
            patch->Process(false);
        });
    };
    auto direct = [&] {
        return lightBlocks([&] {
            for (TpgLight_Fixture* m : mods)
                m->Process();
        });
    };
    auto floor = [&] {
        double us = 0;
        for (int i = 0; i < PerRound; ++i) {
            const float v = float((i * 37) % 256) / 255.f;
            const double t0 = Us();
            marks.fill(0);
            for (size_t k = 0; k < bare.size(); ++k)
                bare[k] = v;
            for (size_t k = 0; k < bare.size(); ++k) {
                const size_t s = k % 512;
                const auto x = uint8_t(int32_t(std::nearbyint(bare[k] * 255.f)) & 0xFF);
                frame[s] = marks[s] ? std::max(frame[s], x) : x;
                marks[s] = 1;
            }
            if (std::memcmp(frame.data(), old.data(), 512) != 0) old = frame;
            benchmark::DoNotOptimize(old.data());
            us += Us() - t0;
        }
        return us / PerRound;
    };
    // The patch's block must reach the frame, or the series measures nothing.
    first->Params().front()->SetValue(0.f);
    block();
    if (first->Params().front()->Value() == 0.f) {
        state.SkipWithError("the patch's block did not run the fixture modules");
        return;
    }
    direct();
    floor();
    std::vector<double> blockUs, directUs, floorUs, ratios, directRatios;
    for (auto _ : state)
        for (int r = 0; r < Rounds; ++r) {
            const double b = block(), d = direct(), f = floor();
            blockUs.push_back(b);
            directUs.push_back(d);
            floorUs.push_back(f);
            ratios.push_back(b / f);
            directRatios.push_back(d / f);
        }
    state.counters["block_us"] = bench::Median(blockUs);
    state.counters["direct_us"] = bench::Median(directUs);
    state.counters["floor_us"] = bench::Median(floorUs);
    state.counters["ratio_median"] = bench::Median(ratios);
    state.counters["ratio_min"] = bench::Minimum(ratios);
    state.counters["direct_ratio_median"] = bench::Median(directRatios);
    state.counters["direct_ratio_min"] = bench::Minimum(directRatios);
    patch.reset();
    ControlServices().CurrentWorkspace = savedCurrent;
    list.mainWorkspace->DMXPanel = nullptr;
    list.DestroyWorkspaces();
}

void BM_PixelMapperTokenMerge(benchmark::State& state) {
    LightOnWithoutSockets();
    TuArtNetDMXManager engine;
    TuMasterLightPanel master(0, &engine);
    struct TBareToken {
        int32_t u, c;
        uint8_t v;
    };
    std::vector<TBareToken> bareTokens;
    bareTokens.reserve(size_t(Universes * Pixels * 3));
    std::vector<std::array<uint8_t, 512>> bareFinal(Universes), bareChanged(Universes);
    std::vector<std::array<uint8_t, 530>> bareOut(Universes);

    auto ours = [&] {
        double us = 0;
        for (int i = 0; i < PerRound; ++i) {
            const double t0 = Us();
            {
                TLockedScope lock(Lockers.LockDirectDMX);
                for (int u = 0; u < Universes; ++u) {
                    for (int c = 0; c < Pixels * 3; ++c)
                        master.addPixelMapperToken(0, u, c, uint8_t(u + c + i));
                    master.addInUniversesList(0, u);
                }
            }
            master.ProcessPixelMapperTokens();
            us += Us() - t0;
            engine.FlushDMXQueue(); // no socket: the queue only empties
        }
        return us / PerRound;
    };
    auto floor = [&] {
        double us = 0;
        for (int i = 0; i < PerRound; ++i) {
            const double t0 = Us();
            bareTokens.clear();
            for (int u = 0; u < Universes; ++u)
                for (int c = 0; c < Pixels * 3; ++c)
                    bareTokens.push_back({u, c, uint8_t(u + c + i)});
            for (auto& c : bareChanged)
                c.fill(0);
            for (const TBareToken& t : bareTokens) {
                uint8_t& v = bareFinal[size_t(t.u)][size_t(t.c)];
                uint8_t& ch = bareChanged[size_t(t.u)][size_t(t.c)];
                v = ch ? std::max(v, t.v) : t.v;
                ch = 1;
            }
            for (int u = 0; u < Universes; ++u)
                std::memcpy(bareOut[size_t(u)].data() + 18, bareFinal[size_t(u)].data(), 512);
            benchmark::DoNotOptimize(bareOut.data());
            us += Us() - t0;
        }
        return us / PerRound;
    };
    bench::InterleavedRatios(state, Rounds, ours, floor, "ours_us", "floor_us");
}

} // namespace

BENCHMARK(BM_FixtureModulesTokenPath)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelMapperTokenMerge)->Iterations(1)->Unit(benchmark::kMillisecond);
