// The remote panel's MIDI pass on one block: 1,000 MIDI-assigned faders
// (control changes on every channel) against 64 incoming control changes,
// beside a plain linear scan of the same 1,000 (channel, status, number)
// triples that stores the value of each hit. In the first run each message
// moves one fader (matching and setting); in the second none matches (the
// matching alone). Both run in interleaved rounds in the same program; the
// counters give the median and the minimum of the per-round ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <vector>

#include "app/remote/panRemote.h"
#include "bench/reference/bench_stats.h"
#include "controls/standard/uFader.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"

using namespace tarvo;

namespace {

constexpr int Lines = 1000, Messages = 64, BlocksPerRound = 200, Rounds = 15;

struct Clock {
    static double Us() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
    }
};

struct TLine {
    uint8_t Channel, Msg, Num;
};

void BM_RemoteMidi1000Lines64Messages(benchmark::State& state) {
    TuIDList registry;
    SetGlobalIDList(&registry);
    CreateMessagesHandlers();
    auto* panel = new TuRemotePanel(nullptr, 0, 0, 450, 500);
    std::vector<TuFader*> faders;
    std::vector<TLine> lines;
    for (int i = 0; i < Lines; ++i) {
        auto* f = new TuFader(nullptr, 0, 0, 100, 14, "f");
        TRemoteLine& r = f->EditRemoteLine();
        r.MIDIChan = 1 + i % 16;
        r.MIDICtrl = 176;
        r.MIDICtrlNum = (i / 16) % 128;
        panel->AddRemote(f, trtMidi);
        faders.push_back(f);
        lines.push_back({uint8_t(r.MIDIChan), 176, uint8_t(r.MIDICtrlNum)});
    }
    // 64 messages spread over the lines, each a hit for one of them, or
    // control changes of numbers no line has.
    const bool hits = state.range(0) == 0;
    std::vector<TMIDI> in;
    for (int m = 0; m < Messages; ++m) {
        const TLine& l = lines[size_t(m * 15 % Lines)];
        in.push_back({l.Channel, l.Msg, uint8_t(hits ? l.Num : 127 - m % 4), 0});
    }
    auto ours = [&] {
        const double a = Clock::Us();
        for (int b = 0; b < BlocksPerRound; ++b)
            for (TMIDI m : in) {
                m.Data2 = uint8_t(b & 127);
                panel->TryMIDILearn(m, "in");
            }
        return (Clock::Us() - a) / BlocksPerRound;
    };
    std::vector<float> values(Lines);
    auto reference = [&] {
        const double a = Clock::Us();
        for (int b = 0; b < BlocksPerRound; ++b)
            for (const TMIDI& m : in)
                for (size_t i = 0; i < lines.size(); ++i)
                    if (lines[i].Msg == m.Msg && lines[i].Num == m.Data1 && lines[i].Channel == m.Channel)
                        values[i] = float(b & 127) / 127.0f;
        benchmark::DoNotOptimize(values.data());
        return (Clock::Us() - a) / BlocksPerRound;
    };
    bench::InterleavedRatios(state, Rounds, ours, reference, "ours_us_per_block", "scan_us_per_block");
    for (TuFader* f : faders)
        f->Free();
    panel->Free();
    SetGlobalIDList(nullptr);
}

} // namespace

BENCHMARK(BM_RemoteMidi1000Lines64Messages)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMicrosecond);
