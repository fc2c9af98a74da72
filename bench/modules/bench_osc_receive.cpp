// OSC messages received over loopback and delivered to 100 "OSC Receive"
// modules (each listening to its own address; one block per 100 messages)
// beside liblo's oscdump receiving and printing the same stream. Both sides
// get the same datagrams from one sender socket, run by turns Rounds times,
// and report the median and minimum microseconds per message of each side
// and their ratios (ratio_median, ratio_min; below 1: faster than oscdump).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/reference/bench_stats.h"
#include "core/model/uGlobals.h"
#include "core/model/uOscPackets.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/network/pgNetwork.h"

// POSIX leaves it to the program to declare this; it is handed to posix_spawnp so that oscdump
// starts with the same environment as the benchmark.
extern char** environ;

using namespace tarvo;

namespace {

constexpr int Rounds = 7;
// Must stay a multiple of Chunk, because both sides slice the stream as [i, i + Chunk): the last
// slice runs from 1900 to 2000, exactly the end. It is also a multiple of Modules, so each module
// gets 2000 / 100 = 20 messages a round.
constexpr int Messages = 2000;
constexpr int Modules = 100;
// Datagrams sent before the receiver catches up: a burst of all of them would
// overflow a receive buffer, and UDP drops what does not fit.
constexpr int Chunk = 100;

// Opens a UDP socket on loopback and returns its port in host byte order. The zeroed address asks
// for port 0, so the kernel picks a free one and getsockname reads it back. The socket goes out
// through fd, and the caller has to close it.
uint16_t Bind(int& fd) {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // 8 MiB requested; the system may grant less, which is why the stream is still sent in chunks.
    int big = 8 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

void SendAll(int out, uint16_t port, const std::vector<std::vector<uint8_t>>& d) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (const std::vector<uint8_t>& p : d) {
        sendto(out, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        // The datagram's index comes from its address, as a vector's elements are contiguous; the
        // thread yields after every 256th.
        if ((&p - d.data()) % 256 == 255) std::this_thread::yield();
    }
}

// Counts the lines by reading the file from its start at each call. A file that can't be opened
// gives 0, the same as an empty one.
size_t Lines(const std::string& path) {
    std::ifstream f(path);
    size_t n = 0;
    for (std::string l; std::getline(f, l);)
        ++n;
    return n;
}

void BM_OscReceiveTo100Modules(benchmark::State& state) {
    if (access("/usr/bin/oscdump", X_OK) != 0) {
        state.SkipWithError("oscdump (liblo-tools) missing");
        return;
    }
    static const bool registered = [] {
        TModuleTypeTable::AddFamily(RegisterNetworkModules);
        return true;
    }();
    (void)registered;
    auto patch = std::make_unique<TuPatch>(nullptr);
    std::vector<TuModule*> mods;
    for (int m = 0; m < Modules; ++m) {
        TuModule* r = patch->AddModule(278, 0, 0, "", "", false, 1);
        if (!r) {
            state.SkipWithError("module not created");
            return;
        }
        // Module m listens to "/bench/m": the text goes into its first control, then the callback
        // tells the module of the change.
        TEVT t(nullptr, 1);
        t.SetText("/bench/" + std::to_string(m));
        r->TabFader(0).Control->SetEVTValue(&t);
        r->CallBack(r, MsgControl, 0, 0);
        mods.push_back(r);
    }
    std::vector<std::vector<uint8_t>> stream;
    for (int i = 0; i < Messages; ++i) {
        const float v = float(i);
        // The addresses cycle, so any 100 messages from a multiple of 100 hold one for each
        // module. Message 1907, for instance, goes to module 7 with the value 1907.
        stream.push_back(OscEncode("/bench/" + std::to_string(i % Modules), &v, 1, false));
    }
    int out = socket(AF_INET, SOCK_DGRAM, 0);
    int in = -1;
    const uint16_t ourPort = Bind(in);
    // Bound only to learn a free port number, then closed so that oscdump can bind that port
    // itself.
    int probe = -1;
    const uint16_t dumpPort = Bind(probe);
    close(probe);
    const std::string log = "/tmp/tarvo-bench-oscdump-" + std::to_string(getpid()) + ".txt";
    std::vector<double> ours, ref;
    double sink = 0, lost = 0;
    std::vector<uint8_t> buf(65536);
    for (auto _ : state)
        for (int k = 0; k < Rounds; ++k) {
            // Ours: the datagrams received, decoded into the ring, then one
            // block of every module per 100 messages.
            OscInRing().Clear();
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < Messages; ++i) {
                if (i % Chunk == 0) SendAll(out, ourPort, {stream.begin() + i, stream.begin() + i + Chunk});
                const ssize_t n = recv(in, buf.data(), buf.size(), 0);
                if (n > 0) OscInRing().PushPacket(buf.data(), size_t(n), "127.0.0.1", 1, ourPort);
                // True at i = 99, 199 and so on, once a whole chunk is in the ring: 20 blocks a
                // round.
                if (i % Modules == Modules - 1) {
                    TarvoSettings.EngineTickCountMs = TarvoSettings.EngineTickCountMs + 1;
                    for (TuModule* m : mods)
                        m->Process();
                }
            }
            ours.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
                Messages);
            // Reading a result and keeping it to the end gives the modules' work a visible use.
            sink += mods[7]->TabFader(6).Control->EVT->GetValue();
            // oscdump: started first, timed from the first datagram to its last line.
            pid_t pid = -1;
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            // The child's standard output becomes the log, truncated at each start so that no
            // lines of the round before are counted.
            posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // -L makes oscdump flush its output line by line; into a file it would otherwise be
            // buffered in large pieces, and the line counts below would lag behind.
            std::string a0 = "oscdump", a1 = "-L", a2 = std::to_string(dumpPort);
            char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
            posix_spawnp(&pid, "oscdump", &fa, nullptr, argv, environ);
            posix_spawn_file_actions_destroy(&fa);
            const std::vector<std::vector<uint8_t>> hello = {stream[0]};
            // UDP gives no sign that a receiver is up, so a greeting is repeated every 5 ms until
            // a line is printed. The number of greetings printed varies, hence the count kept in
            // before.
            while (Lines(log) == 0) {
                SendAll(out, dumpPort, hello);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            const size_t before = Lines(log);
            const auto t1 = std::chrono::steady_clock::now();
            for (int i = 0; i < Messages; i += Chunk) {
                SendAll(out, dumpPort, {stream.begin() + i, stream.begin() + i + Chunk});
                // A lost datagram would leave the line count short forever, so each chunk waits 2
                // s at most. With before = 1 and i = 100, the wait ends at 201 lines.
                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                while (Lines(log) < before + size_t(i + Chunk) && std::chrono::steady_clock::now() < limit)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            // The clamp keeps the unsigned subtraction from wrapping when there are more lines
            // than expected. With before = 1 and 1991 lines, 10 are lost; the sum runs over all
            // rounds.
            lost += double(before + Messages - std::min(Lines(log), before + Messages));
            ref.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t1).count() /
                Messages);
            kill(pid, SIGTERM);
            // Reaps the child, so that it has ended before the next round starts another oscdump
            // on the same port.
            waitpid(pid, nullptr, 0);
        }
    close(out);
    close(in);
    unlink(log.c_str());
    benchmark::DoNotOptimize(sink);
    const double om = bench::Median(ours), rm = bench::Median(ref);
    const double o0 = bench::Minimum(ours), r0 = bench::Minimum(ref);
    state.counters["us_per_msg_median"] = om;
    state.counters["us_per_msg_min"] = o0;
    state.counters["ref_median"] = rm;
    state.counters["ref_min"] = r0;
    state.counters["msgs_per_s_median"] = om > 0 ? 1e6 / om : 0;
    state.counters["ratio_median"] = rm > 0 ? om / rm : 0;
    state.counters["ratio_min"] = r0 > 0 ? o0 / r0 : 0;
    state.counters["ref_lost"] = lost; // datagrams oscdump never printed (0 for a fair run)
}
// One iteration, since the rounds are repeated inside the loop body.
BENCHMARK(BM_OscReceiveTo100Modules)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
