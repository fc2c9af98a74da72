// The CPU time one light frame of 64 universes costs: ours queues the 64
// frames as producers do and flushes them as sACN to a loopback receiver;
// the reference is OLA's daemon, fed the same 64 universes at 44 frames a
// second by its own streaming client and sending them over E1.31 on
// loopback, its CPU read from the scheduler's per-thread counters of its
// process. Like for like: the daemon's frames reach it as RPC messages that
// it must read and decode first, which ours never do (they are in memory
// already). So each of its rounds is paired with one that streams the same
// frames, at the same pace, to 64 universes it has not patched: it reads and
// decodes them and then drops them, and its CPU there (the RPC's, and that
// of its idle loop) is taken off the paired round. What is compared is then
// the frame from memory to the wire on both sides. The three kinds of round
// alternate; each reports CPU microseconds a frame (ratio_median, ratio_min:
// ours over the daemon's; olad_rpc_us_median: what was taken off). Both run in a network
// namespace of their own with loopback and one virtual interface whose
// other end is in the same namespace: the daemon's sACN multicast, which it
// sends on the first interface besides loopback, never reaches a real
// network. Skipped without olad.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <ola/DmxBuffer.h>
#include <ola/client/StreamingClient.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/modules/light_bench_support.h"
#include "bench/reference/bench_stats.h"
#include "core/base/uPolicies.h"
#include "modules/light/uArtNetDMXManager.h"
#include "tests/support/own_network.h"

using namespace tarvo;

namespace {

constexpr int Universes = 64;
constexpr int Rounds = 5;
constexpr int FramesPerRound = 132; // 3 s at 44 frames a second

pid_t Spawn(std::vector<std::string> AArgs, const std::string& AOut) {
    std::vector<char*> argv;
    for (std::string& a : AArgs)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (FILE* f = std::fopen(AOut.c_str(), "w")) {
            ::dup2(fileno(f), 1);
            ::dup2(fileno(f), 2);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

std::string Run(std::vector<std::string> AArgs, const std::string& AOut) {
    const pid_t p = Spawn(std::move(AArgs), AOut);
    if (p > 0) ::waitpid(p, nullptr, 0);
    std::ifstream in(AOut);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Nanoseconds on the CPU of every thread of a process.
uint64_t ProcessCpuNs(pid_t APid) {
    uint64_t total = 0;
    std::error_code ec;
    for (const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(APid) + "/task", ec)) {
        std::ifstream in(t.path() / "schedstat");
        uint64_t ns = 0;
        if (in >> ns) total += ns;
    }
    return total;
}

uint64_t ThreadCpuNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// olad with a configuration of its own: E1.31 on 127.0.0.1 with 64 output
// ports patched to universes 1 to 64, every other plugin off, on the RPC port
// its tools use (so the benchmark runs alone); as nobody when we are root (it
// refuses root), in a folder nobody owns so that it reads that configuration.
struct TOlad {
    std::string Dir;
    pid_t Pid = 0;
    bool Start() {
        std::string tmpl = "/tmp/tarvo-bench-olad-XXXXXX";
        if (!::mkdtemp(tmpl.data())) return false;
        Dir = tmpl;
        const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
        if (::geteuid() == 0 && !nobody) return false;
        auto own = [&](const std::string& APath) {
            if (nobody) (void)!::chown(APath.c_str(), nobody->pw_uid, nobody->pw_gid);
        };
        own(Dir);
        auto conf = [&](const std::string& AName, const std::string& AText) {
            const std::string f = Dir + "/ola-" + AName + ".conf";
            std::ofstream(f) << AText;
            own(f);
        };
        conf("e131", "enabled = true\nip = 127.0.0.1\ninput_ports = 0\noutput_ports = 64\n");
        for (const char* p : {"artnet", "usbserial", "opendmx", "dummy", "espnet", "shownet", "sandnet", "osc",
                              "pathport", "kinet", "usbdmx", "stageprofi", "uartdmx", "ftdidmx", "spi", "gpio",
                              "dmx4linux", "renard", "milinst", "karate", "openpixelcontrol", "nanoleaf"})
            conf(p, "enabled = false\n");
        std::vector<std::string> args = {"olad", "-c", Dir, "--no-http", "--no-register-with-dns-sd", "-l", "1"};
        if (nobody)
            args.insert(args.begin(), {"setpriv", "--reuid=nobody",
                                       "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"});
        Pid = Spawn(args, Dir + "/olad.log");
        if (Pid <= 0) return false;
        int device = -1;
        for (int k = 0; k < 100 && device < 0; ++k) {
            std::smatch m;
            const std::string info = Run({"ola_dev_info"}, Dir + "/info.txt");
            if (std::regex_search(info, m, std::regex("Device (\\d+): E1.31"))) device = std::stoi(m[1]);
            if (device < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (device < 0) return false;
        for (int u = 1; u <= Universes; ++u)
            Run({"ola_patch", "-d", std::to_string(device), "-p", std::to_string(u - 1), "-u", std::to_string(u)},
                Dir + "/patch.txt");
        // The daemon's own process (setpriv execs it in place).
        return true;
    }
    ~TOlad() {
        if (Pid > 0) {
            ::kill(Pid, SIGTERM);
            ::waitpid(Pid, nullptr, 0);
        }
        std::error_code ec;
        if (!Dir.empty()) std::filesystem::remove_all(Dir, ec);
    }
};

void BM_LightFrameCpuBesideOlad(benchmark::State& state) {
    if (::system("command -v olad >/dev/null 2>&1") != 0) {
        state.SkipWithError("olad is not installed");
        return;
    }
    // Left when the benchmark ends (the daemon is gone by then).
    testing::TOwnNetwork net;
    // The daemon's E1.31 wants an interface besides loopback for its multicast.
    if (!net.Entered() || !net.AddInterface("10.177.0.1/24")) {
        state.SkipWithError(("no network of its own: " + net.Error()).c_str());
        return;
    }
    TOlad olad;
    if (!olad.Start()) {
        state.SkipWithError("olad did not start with its E1.31 device");
        return;
    }
    ola::client::StreamingClient client((ola::client::StreamingClient::Options()));
    if (!client.Setup()) {
        state.SkipWithError("the streaming client could not reach olad");
        return;
    }

    uint16_t artPort = 0, sacnPort = 0;
    const int artSink = bench::LoopbackUdpSink(artPort), sacnSink = bench::LoopbackUdpSink(sacnPort);
    TLightPolicy& L = LightPolicy;
    L.ArtNetActive = 0;
    L.SACNActive = -1;
    L.SACNInActive = 0;
    L.ArtNetPortIn = 0;
    L.SACNPortIn = 0;
    L.ArtNetPortOut = artPort;
    L.SACNPortOut = sacnPort;
    TuArtNetDMXManager e;
    e.SetBindAddress("127.0.0.1");
    e.ActivateSACN();
    auto s = std::make_shared<TuArtNetSettings>();
    s->ArtNetsend = false;
    s->sACNsend = true;
    TuArtNetDMXPacket frame;
    frame.Create();
    ola::DmxBuffer buffer;
    buffer.Blackout();

    // The daemon's CPU microseconds a frame while one frame of 64 universes,
    // from AFirst on, is streamed to it every 1/44 s.
    auto daemonRound = [&](int AFirst) {
        const uint64_t before = ProcessCpuNs(olad.Pid);
        auto next = std::chrono::steady_clock::now();
        for (int f = 0; f < FramesPerRound; ++f) {
            buffer.SetChannel(0, uint8_t(f));
            for (int u = AFirst; u < AFirst + Universes; ++u)
                client.SendDmx(unsigned(u), buffer);
            next += std::chrono::microseconds(22727);
            std::this_thread::sleep_until(next);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the last frames leave
        return double(ProcessCpuNs(olad.Pid) - before) / 1000.0 / FramesPerRound;
    };
    // Universes the daemon has no port for: read, decoded, dropped.
    constexpr int Unpatched = 1001;
    std::vector<double> ours, theirs, rpc;
    for (auto _ : state) {
        for (int r = 0; r < Rounds; ++r) {
            const double sent = daemonRound(1);
            const double decodedOnly = daemonRound(Unpatched);
            theirs.push_back(std::max(sent - decodedOnly, 0.0));
            rpc.push_back(decodedOnly);
            // Ours: the same frames at the same pace, CPU of the flushing thread.
            uint64_t cpu = 0;
            auto next = std::chrono::steady_clock::now();
            for (int f = 0; f < FramesPerRound; ++f) {
                const uint64_t t0 = ThreadCpuNs();
                frame.Payload[0] = uint8_t(f);
                for (int u = 0; u < Universes; ++u)
                    e.EnqueueDMX(s, 0, 0, u, &frame, true, TTARTNETDMX);
                e.FlushDMXQueue();
                cpu += ThreadCpuNs() - t0;
                next += std::chrono::microseconds(22727);
                std::this_thread::sleep_until(next);
            }
            ours.push_back(double(cpu) / 1000.0 / FramesPerRound);
        }
    }
    bench::ReportRounds(state, ours, theirs);
    state.counters["olad_rpc_us_median"] = bench::Median(rpc);
    client.Stop();
    e.DestroyUDPServers();
    ::close(artSink);
    ::close(sacnSink);
}

} // namespace

BENCHMARK(BM_LightFrameCpuBesideOlad)->Iterations(1)->Unit(benchmark::kMillisecond);
