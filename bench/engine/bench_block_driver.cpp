// Cost of the audio callback per engine block for an engine that does nothing,
// on the direct path (device buffer = block) and the FIFO path (other buffer
// sizes), against the reference in the same run: memcpy of the same device
// buffers, input to output, channel by channel.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uEngineBlockStep.h"
#include "engine/devices/uEngineDriver.h"
#include "primitives/uBlockRoutines.h"

using namespace tarvo;

namespace {

constexpr int32_t Channels = 2;
constexpr int32_t Block = 128;

class TEmptyEngine : public TuEngineBlockStep {
  public:
    TEmptyEngine() : In(Channels), Out(Channels) {
        for (TEVT& e : In)
            e.create(nullptr, Block);
        for (TEVT& e : Out)
            e.create(nullptr, Block);
    }
    int32_t ActiveInputsCount() override { return Channels; }
    TEVT& ActiveInputEvent(int32_t i) override { return In[size_t(i)]; }
    int32_t ActiveOutputsCount() override { return Channels; }
    TEVT& ActiveOutputEvent(int32_t i) override { return Out[size_t(i)]; }
    void ClearAudioOut() override {}
    void Process() override {}
    void ProcessAudioOut() override {}
    std::vector<TEVT> In, Out;
};

struct TDevice {
    explicit TDevice(int32_t frames)
        : In(Channels, std::vector<float>(size_t(frames), 0.25f)),
          Out(Channels, std::vector<float>(size_t(frames))) {
        for (auto& c : In)
            InPtr.push_back(c.data());
        for (auto& c : Out)
            OutPtr.push_back(c.data());
    }
    std::vector<std::vector<float>> In, Out;
    std::vector<const float*> InPtr;
    std::vector<float*> OutPtr;
};

// Per block: the callback's cost divided by the blocks it ran.
void BM_AudioDeviceIOCallback(benchmark::State& st) {
    const int32_t frames = int32_t(st.range(0));
    InitVector(false);
    SetEngineFormat(44100.0, Block);
    TuSetup_Panel panel;
    TEmptyEngine engine;
    SetEngineBlockStep(&engine);
    TarvoSettings.ReadyToPlay = true;
    TDevice dev(frames);
    AudioDeviceIOCallback(dev.InPtr.data(), Channels, dev.OutPtr.data(), Channels, frames); // FIFOs sized
    const uint64_t before = TarvoSettings.EngineCount;
    for (auto _ : st) {
        AudioDeviceIOCallback(dev.InPtr.data(), Channels, dev.OutPtr.data(), Channels, frames);
        benchmark::DoNotOptimize(dev.Out[0].data());
    }
    const double blocks = double(TarvoSettings.EngineCount - before);
    st.SetItemsProcessed(int64_t(blocks));
    SetEngineBlockStep(nullptr);
    FreeAudioFifos();
    TarvoSettings.ReadyToPlay = false;
}
BENCHMARK(BM_AudioDeviceIOCallback)->Arg(128)->Arg(256)->Arg(300)->Arg(1000)->ArgName("frames");

// Reference: the device buffers copied input to output, per block of samples.
void BM_MemcpyReference(benchmark::State& st) {
    const int32_t frames = int32_t(st.range(0));
    TDevice dev(frames);
    for (auto _ : st) {
        for (int32_t c = 0; c < Channels; ++c)
            std::memcpy(dev.Out[size_t(c)].data(), dev.In[size_t(c)].data(), size_t(frames) * sizeof(float));
        benchmark::DoNotOptimize(dev.Out[0].data());
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * frames / Block);
}
BENCHMARK(BM_MemcpyReference)->Arg(128)->Arg(256)->Arg(300)->Arg(1000)->ArgName("frames");

} // namespace
