// The pixel mapper's output pass of a fully enabled 100 x 100 RGB grid (59
// universes queued as Art-Net frames, then the ArtSync) beside the floor: a
// plain loop writing the same bytes into 59 bare 512-byte universes. By
// turns, median and minimum of the per-round ratios.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/reference/bench_stats.h"
#include "controls/base/uControlServices.h"
#include "core/base/uPolicies.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uWorkspaceList.h"
#include "modules/light/pgLight.h"
#include "modules/light/pgLightPixelMapper.h"
#include "modules/light/uLightMaster.h"

using namespace tarvo;

namespace {

constexpr int Side = 100, Rounds = 9, PerRound = 40;

// Microseconds on the monotonic clock; its zero is arbitrary, so only differences between two
// calls mean anything.
double Us() {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void BM_PixelMapperOutputPass(benchmark::State& state) {
    LightPolicy.LightnbPlots = 1;
    LightPolicy.LightDMXActive = -1;
    LightPolicy.ArtNetActive = 0;
    LightPolicy.SACNActive = 0;
    LightPolicy.LightDMXTraceOut = 0;
    KioskPolicy.ModeNoLight = 0;
    // The light family is registered before AddModule looks up type 605 below.
    TModuleTypeTable::AddFamily(RegisterLightModules);
    TuArtNetDMXManager engine;
    TuWorkspaceList list;
    list.CreateWorkspaces();
    TuMasterLightPanel master(0, &engine);
    list.mainWorkspace->DMXPanel = &master;
    const auto savedCurrent = ControlServices().CurrentWorkspace;
    // The lambda holds list by reference, so the saved callback has to be put back before list
    // goes out of scope.
    ControlServices().CurrentWorkspace = [&]() -> TuControlBase* { return list.mainWorkspace; };
    auto patch = std::make_unique<TuPatch>(nullptr);
    auto* mod = dynamic_cast<TpgVideo_Pixel_Mapper*>(patch->AddModule(605, 0, 0));
    if (!mod) {
        state.SkipWithError("no pixel mapper");
        return;
    }
    for (int x = 0; x < Side; ++x)
        for (int y = 0; y < Side; ++y)
            mod->Node(x, y)->enabled = -1, mod->Node(x, y)->selected = 1;
    mod->StartUniverse->SetValueNoCallBack(1);
    // Runs after the nodes are enabled and the start universe is set, since the floor reads the
    // universe and channel of each node from the result.
    mod->FillDMXChannels();
    std::vector<TPixelNode*> nodes;
    for (int x = 0; x < Side; ++x)
        for (int y = 0; y < Side; ++y)
            nodes.push_back(mod->Node(x, y));
    // One array per active list: 100 x 100 x 3 = 30000 bytes need at least 58.6 universes of 512,
    // hence 59.
    std::vector<std::array<uint8_t, 512>> bare(size_t(mod->ActiveLists().size()));

    // Red changes with each pass while green and blue hold the node's position, 0 to 99, which
    // fits a byte. Both sides call it before reading the clock, so its cost is not counted.
    auto colour = [&](int i) {
        for (TPixelNode* n : nodes)
            n->pixel.R = uint8_t(i), n->pixel.G = uint8_t(n->x), n->pixel.B = uint8_t(n->y);
    };
    auto ours = [&] {
        double us = 0;
        for (int i = 0; i < PerRound; ++i) {
            colour(i);
            const double t0 = Us();
            mod->SendPixels();
            us += Us() - t0;
            // Flushed after the time is taken: the queue is emptied between passes without its
            // cost entering the result.
            engine.FlushDMXQueue();
        }
        return us / PerRound;
    };
    auto floor = [&] {
        double us = 0;
        for (int i = 0; i < PerRound; ++i) {
            colour(i);
            const double t0 = Us();
            for (auto& u : bare)
                u.fill(0);
            for (const TPixelNode* n : nodes) {
                // Universe and channel both count from 1: universe 1, channel 4 is byte 3 of
                // bare[0]. The channel may be 510 at most, or the three writes would leave the
                // array.
                uint8_t* at = bare[size_t(n->universe - 1)].data() + n->channel - 1;
                at[0] = n->pixel.R, at[1] = n->pixel.G, at[2] = n->pixel.B;
            }
            // Keeps the compiler from dropping stores that nothing reads.
            benchmark::DoNotOptimize(bare.data());
            us += Us() - t0;
        }
        return us / PerRound;
    };
    state.counters["universes"] = double(mod->ActiveLists().size());
    bench::InterleavedRatios(state, Rounds, ours, floor, "ours_us", "floor_us");
    patch.reset();
    ControlServices().CurrentWorkspace = savedCurrent;
    // master is a local of this function, so the workspace lets go of it before the list is
    // destroyed.
    list.mainWorkspace->DMXPanel = nullptr;
    list.DestroyWorkspaces();
}

} // namespace

BENCHMARK(BM_PixelMapperOutputPass)->Iterations(1)->Unit(benchmark::kMillisecond);
