// One light frame period's flush of 64 universes, each as ArtDmx and as sACN
// (128 datagrams to a loopback receiver), beside a plain sendmmsg loop that
// sends the same 128 prepared datagrams (the floor: no queues, no packet
// building). Our side queues the 64 frames as producers do and flushes.
// Both run by turns Rounds times and report the median and minimum
// microseconds per flush and their ratios (ratio_median, ratio_min).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "bench/modules/light_bench_support.h"
#include "bench/reference/bench_stats.h"
#include "core/base/uPolicies.h"
#include "modules/light/uArtNetDMXManager.h"

using namespace tarvo;

namespace {

constexpr int Universes = 64;
constexpr int Rounds = 9;
constexpr int PerRound = 50;

void BM_LightFlush64Universes(benchmark::State& state) {
    uint16_t artPort = 0, sacnPort = 0;
    const int artSink = bench::LoopbackUdpSink(artPort), sacnSink = bench::LoopbackUdpSink(sacnPort);
    TLightPolicy& L = LightPolicy;
    L.ArtNetActive = -1;
    L.SACNActive = -1;
    L.SACNInActive = 0;
    L.ArtNetPortIn = 0;
    L.SACNPortIn = 0;
    L.ArtNetPortOut = artPort;
    L.SACNPortOut = sacnPort;
    TuArtNetDMXManager e;
    e.SetBindAddress("127.0.0.1");
    e.ActivateArtNet();
    e.ActivateSACN();
    auto s = std::make_shared<TuArtNetSettings>();
    s->sACNsend = true;
    TuArtNetDMXPacket frame;
    frame.Create();

    // The floor: the same datagrams, built once, one sendmmsg a socket.
    const int raw = ::socket(AF_INET, SOCK_DGRAM, 0);
    std::vector<std::vector<uint8_t>> dgrams;
    std::vector<sockaddr_in> to;
    for (int u = 0; u < Universes; ++u) {
        TuArtNetDMXPacket f = frame;
        f.SetUniverseNum(u);
        dgrams.emplace_back(reinterpret_cast<uint8_t*>(&f), reinterpret_cast<uint8_t*>(&f) + sizeof f);
        TSACNPacket p;
        BuildSACNPacket(p, {}, uint16_t(u + 1), frame.Payload.data(), 1, 100, 512);
        dgrams.emplace_back(p.Bytes.begin(), p.Bytes.end());
    }
    std::vector<iovec> io(dgrams.size());
    std::vector<mmsghdr> msgs(dgrams.size());
    to.resize(dgrams.size());
    for (size_t k = 0; k < dgrams.size(); ++k) {
        to[k] = sockaddr_in{};
        to[k].sin_family = AF_INET;
        to[k].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to[k].sin_port = htons(k % 2 ? sacnPort : artPort);
        io[k] = iovec{dgrams[k].data(), dgrams[k].size()};
        msgs[k] = mmsghdr{};
        msgs[k].msg_hdr.msg_name = &to[k];
        msgs[k].msg_hdr.msg_namelen = sizeof to[k];
        msgs[k].msg_hdr.msg_iov = &io[k];
        msgs[k].msg_hdr.msg_iovlen = 1;
    }
    std::vector<double> ours, plain;
    for (auto _ : state) {
        for (int k = 0; k < Rounds; ++k) {
            ours.push_back(bench::UsPer(PerRound, [&](int i) {
                frame.Payload[0] = uint8_t(i);
                for (int u = 0; u < Universes; ++u)
                    e.EnqueueDMX(s, 0, 0, u, &frame, true, TTARTNETDMX);
                e.FlushDMXQueue();
            }));
            plain.push_back(bench::UsPer(PerRound, [&](int i) {
                dgrams[0][18] = uint8_t(i);
                for (size_t at = 0; at < msgs.size();) {
                    const int n = ::sendmmsg(raw, msgs.data() + at, unsigned(msgs.size() - at), 0);
                    if (n <= 0) break;
                    at += size_t(n);
                }
            }));
        }
    }
    bench::ReportRounds(state, ours, plain);
    e.DestroyUDPServers();
    ::close(raw);
    ::close(artSink);
    ::close(sacnSink);
}

} // namespace

BENCHMARK(BM_LightFlush64Universes)->Iterations(1)->Unit(benchmark::kMillisecond);
