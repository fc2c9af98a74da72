// OSC datagrams decoded and applied by the network manager (each message sets
// a fader named under "/uobject/" and enters the OSC ring) beside liblo's own
// decoding of the same datagrams (lo_message_deserialise, the float read and
// stored, the message freed). liblo is opened by name at run time, as its
// tools install it. Interleaved rounds; the counters give the median and the
// minimum of the per-round ratios (below 1: faster than liblo).
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <ctime>
#include <memory>
#include <vector>

#include "app/mainform/uNetworkManager.h"
#include "bench/reference/bench_stats.h"
#include "controls/standard/uFader.h"
#include "core/model/uOscPackets.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "engine/modules/uTarvoObject.h"

using namespace tarvo;

namespace {

constexpr int Packets = 256, PerRound = 20, Rounds = 15;

double CpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// The few entries of liblo's C interface the reference calls.
struct TLibLo {
    void* Lib = nullptr;
    void* (*Deserialise)(void* data, size_t size, int* result) = nullptr;
    void (*Free)(void* message) = nullptr;
    int (*Argc)(void* message) = nullptr;
    void** (*Argv)(void* message) = nullptr; // lo_arg*: a float argument at its start
    bool Open() {
        Lib = dlopen("liblo.so.7", RTLD_NOW);
        if (!Lib) return false;
        Deserialise = reinterpret_cast<decltype(Deserialise)>(dlsym(Lib, "lo_message_deserialise"));
        Free = reinterpret_cast<decltype(Free)>(dlsym(Lib, "lo_message_free"));
        Argc = reinterpret_cast<decltype(Argc)>(dlsym(Lib, "lo_message_get_argc"));
        Argv = reinterpret_cast<decltype(Argv)>(dlsym(Lib, "lo_message_get_argv"));
        return Deserialise && Free && Argc && Argv;
    }
    ~TLibLo() {
        if (Lib) dlclose(Lib);
    }
};

void BM_OscDecodeAndApply(benchmark::State& state) {
    TLibLo lo;
    if (!lo.Open()) {
        state.SkipWithError("liblo.so.7 missing (liblo-tools)");
        return;
    }
    TuIDList registry;
    SetGlobalIDList(&registry);
    CreateMessagesHandlers();
    auto* fader = new TuFader(nullptr, 0, 0, 100, 14, "level");
    auto objects = std::make_shared<TuTarvoObject>(nullptr, "", false);
    objects->AddControl(fader, "mix.level");
    TNetworkManagerHost host;
    host.CurrentObjects = [&objects] { return objects; };
    TuNetworkManager manager(host);
    std::vector<std::vector<uint8_t>> packets;
    for (int i = 0; i < Packets; ++i) {
        const float v = float(i) / Packets;
        packets.push_back(OscEncode("/uobject/mix.level", &v, 1, false));
    }
    const TUdpPeer from{"127.0.0.1", 0x7F000001, 5555};
    auto ours = [&] {
        const double a = CpuUs();
        for (int r = 0; r < PerRound; ++r)
            for (const auto& p : packets)
                manager.ParseOSCPacket(p.data(), p.size(), from, 9000);
        return (CpuUs() - a) / (PerRound * Packets);
    };
    float sink = 0;
    auto reference = [&] {
        const double a = CpuUs();
        for (int r = 0; r < PerRound; ++r)
            for (auto& p : packets) {
                int result = 0;
                void* m = lo.Deserialise(p.data(), p.size(), &result);
                if (m && lo.Argc(m) > 0) sink = *static_cast<float*>(lo.Argv(m)[0]);
                if (m) lo.Free(m);
            }
        benchmark::DoNotOptimize(sink);
        return (CpuUs() - a) / (PerRound * Packets);
    };
    bench::InterleavedRatios(state, Rounds, ours, reference, "ours_us_per_message", "liblo_us_per_message");
    objects.reset();
    fader->Free();
    OscInRing().Clear();
    SetGlobalIDList(nullptr);
}

} // namespace

BENCHMARK(BM_OscDecodeAndApply)->Iterations(1)->Unit(benchmark::kMicrosecond);
