// The master section's per-block stage on 64 active device outputs: the
// master volume on each output and the level measurement of every meter (the
// hidden-panel path, measured at every block as if every block were a refresh
// tick: the dearest case), against the block routines' RMS over the same 64
// buffers (the floor: one pass over the same samples). The two run in
// interleaved rounds in the same program; counters give the median and the
// minimum of the per-round ratios. The second run times the meters alone on a
// steady signal (every block the same), the third the meters alone on a signal
// whose level changes at every block (as music does), so that no meter can
// skip its conversion to decibels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

#include "app/panels/uMasterPanel.h"
#include "controls/standard/uVuMeter.h"
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "engine/structure/uAudioDeviceChannels.h"
#include "primitives/uBlockRoutines.h"

using namespace tarvo;

namespace {

constexpr int32_t Channels = 64, Block = 128, BlocksPerRound = 2000;
constexpr int Rounds = 15;

// The thread's own processor time: on a loaded machine the wall clock also
// counts the time other programs hold the core.
struct Clock {
    using time_point = std::chrono::nanoseconds;
    static time_point now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    }
};

void BM_MasterMeters64(benchmark::State& state) {
    TuIDList registry;
    SetGlobalIDList(&registry);
    CreateMessagesHandlers();
    InitVector(false);
    SetEngineFormat(48000.0, Block);
    TarvoSettings.AudioNumOfInputs = 0;
    TarvoSettings.AudioNumOfOutputs = Channels;
    TuAudioDeviceChannels* ch = CreateAudioDeviceChannels();
    auto* master = new TuMasterPanel(nullptr, 0, 0, 600, 35);
    master->ChangeDisplayAudioFromAudioDevice();
    master->SetVisible(false);
    master->AlwaysUpdateVumeters = true;
    TarvoSettings.CptRefreshMax = 1; // every block measures
    TarvoSettings.CptRefresh = 0;
    // The patches' output: a different sine in each channel.
    std::vector<std::vector<float>> signal(Channels, std::vector<float>(Block));
    for (int32_t c = 0; c < Channels; ++c)
        for (int32_t i = 0; i < Block; ++i)
            signal[size_t(c)][size_t(i)] = 0.5f * std::sin(0.01f * float((c + 1) * i));
    // A level that changes at every block: 0.3 to 1 and back over 64 blocks.
    const bool moving = state.range(0) == 2;
    std::vector<float> blockGain(BlocksPerRound, 1.0f);
    if (moving)
        for (int b = 0; b < BlocksPerRound; ++b)
            blockGain[size_t(b)] = 0.3f + 0.7f * std::fabs(std::sin(0.05f * float(b)));
    auto fill = [&](int b) {
        const float g = blockGain[size_t(b)];
        for (int32_t c = 0; c < Channels; ++c) {
            TEVT& e = *ch->outputsAudio[size_t(c)]->EVT;
            e.setLen(Block);
            const float* s = signal[size_t(c)].data();
            for (int32_t i = 0; i < Block; ++i)
                e.Pvalue[i] = g * s[i];
        }
    };
    // The whole stage (gain and meters), or the meters alone.
    const bool metersOnly = state.range(0) != 0;
    auto ours = [&] {
        const auto a = Clock::now();
        for (int b = 0; b < BlocksPerRound; ++b) {
            fill(b);
            if (metersOnly)
                master->updateVuMeters();
            else
                master->processAudioOut();
        }
        return std::chrono::duration<double, std::micro>(Clock::now() - a).count() / BlocksPerRound;
    };
    auto floor = [&] {
        const auto a = Clock::now();
        float sum = 0;
        for (int b = 0; b < BlocksPerRound; ++b) {
            fill(b);
            for (int32_t c = 0; c < Channels; ++c)
                sum += uVectorMAXRMS(ch->outputsAudio[size_t(c)]->EVT->Pvalue, Block);
        }
        benchmark::DoNotOptimize(sum);
        return std::chrono::duration<double, std::micro>(Clock::now() - a).count() / BlocksPerRound;
    };
    ours();
    floor();
    std::vector<double> ratios, oursUs, floorUs;
    for (auto _ : state)
        for (int r = 0; r < Rounds; ++r) {
            const double o = ours(), f = floor();
            oursUs.push_back(o);
            floorUs.push_back(f);
            ratios.push_back(o / f);
        }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["ours_us_per_block"] = median(oursUs);
    state.counters["rms_us_per_block"] = median(floorUs);
    state.counters["ratio_median"] = median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    delete master;
    FreeAudioDeviceChannels();
    SetGlobalIDList(nullptr);
}
// Argument 0: the master volume and the meters; 1: the meters alone; 2: the
// meters alone on a level that changes at every block.
BENCHMARK(BM_MasterMeters64)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
