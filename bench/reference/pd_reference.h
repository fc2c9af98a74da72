#pragma once
// The reference of the patch benchmarks: the same chain of stages in Pure
// Data, run in batch mode (no audio device, as fast as it goes). The patch
// times itself with [realtime] over a fixed stretch of logical time and counts
// its DSP blocks with [bang~]; both are read back from its console output.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/reference/bench_stats.h"

namespace tarvo::bench {

struct TPdResult {
    bool ok = false;
    double elapsedMs = 0;
    double blocks = 0;
    double UsPerBlock() const { return blocks > 0 ? elapsedMs * 1000.0 / blocks : 0; }
};

// Sources beside a chain whose outlets feed the right inlets of its stages:
// Texts the sources' objects ("sig~ 0.999"), SourceOf(k) the source that
// feeds stage k (from 1), -1 for none.
struct TPdSideSources {
    std::vector<std::string> Texts;
    std::function<int(int)> SourceOf;
};

// Runs a patch of the objects objs ("obj osc~ 440", "msg ...", or a whole
// sub-patch from "#N canvas" to its "#X restore" line; numbered from 0 in
// order) and the connections conns ("#X connect 0 0 1 0;") for LogicalMs of
// logical time, timed by objects added after them; 64-sample blocks at 48 kHz.
inline TPdResult RunPdObjects(std::vector<std::string> objs, std::vector<std::string> conns, int LogicalMs) {
    auto obj = [&](const std::string& s) {
        objs.push_back(s);
        return static_cast<int>(objs.size()) - 1;
    };
    auto connect = [&](int a, int o, int b, int i) {
        conns.push_back("#X connect " + std::to_string(a) + " " + std::to_string(o) + " " +
                        std::to_string(b) + " " + std::to_string(i) + ";");
    };
    const int lb = obj("obj loadbang"), start = obj("obj t b b b"), dsp = obj("msg \\; pd dsp 1"),
              clock = obj("obj realtime"), wait = obj("obj delay " + std::to_string(LogicalMs)),
              end = obj("obj t b b b"), printMs = obj("obj print ELAPSED"), quit = obj("msg \\; pd quit"),
              tick = obj("obj bang~"), counter = obj("obj f"), inc = obj("obj + 1"), total = obj("obj f"),
              printBlocks = obj("obj print BLOCKS");
    connect(lb, 0, start, 0);
    connect(start, 2, clock, 0);
    connect(start, 1, dsp, 0);
    connect(start, 0, wait, 0);
    connect(wait, 0, end, 0);
    connect(end, 2, clock, 1);
    connect(clock, 0, printMs, 0);
    connect(end, 1, total, 0);
    connect(total, 0, printBlocks, 0);
    connect(end, 0, quit, 0);
    connect(tick, 0, counter, 0);
    connect(counter, 0, inc, 0);
    connect(inc, 0, counter, 1);
    connect(inc, 0, total, 1);

    // One file per process: benchmarks run side by side must not open each other's.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tarvo-bench-chain-" + std::to_string(::getpid()) + ".pd");
    {
        std::ofstream out(file);
        out << "#N canvas 0 0 800 600 12;\n";
        for (size_t i = 0; i < objs.size(); ++i) {
            if (objs[i].rfind("#N ", 0) == 0) { // a sub-patch, written whole, ending with its #X restore
                out << objs[i];
                continue;
            }
            out << "#X " << objs[i].substr(0, 3) << " 10 " << i * 20 << " " << objs[i].substr(4) << ";\n";
        }
        for (const std::string& c : conns)
            out << c << "\n";
    }
    TPdResult r;
    const std::string cmd = "pd -nogui -batch -noaudio -nomidi -r 48000 -open '" + file.string() + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p))
        text += buf;
    const bool exited = ::pclose(p) == 0;
    std::smatch m;
    const std::regex ms("ELAPSED: ([0-9.e+-]+)"), blocks("BLOCKS: ([0-9.e+-]+)");
    if (exited && std::regex_search(text, m, ms)) r.elapsedMs = std::stod(m[1]);
    if (exited && std::regex_search(text, m, blocks)) r.blocks = std::stod(m[1]);
    r.ok = r.elapsedMs > 0 && r.blocks > 0;
    std::filesystem::remove(file);
    return r;
}

// Head (an object text such as "sig~ 1") followed by Stages objects in a
// chain, StageText(k) giving the k-th (from 1), Chains times side by side;
// 64-sample blocks at 48 kHz.
inline TPdResult RunPdChain(const std::string& Head, const std::function<std::string(int)>& StageText,
                            int Stages, int LogicalMs, int Chains = 1, const TPdSideSources& Side = {}) {
    std::vector<std::string> objs;
    std::vector<std::string> conns;
    auto obj = [&](const std::string& s) {
        objs.push_back(s);
        return static_cast<int>(objs.size()) - 1;
    };
    auto connect = [&](int a, int o, int b, int i) {
        conns.push_back("#X connect " + std::to_string(a) + " " + std::to_string(o) + " " +
                        std::to_string(b) + " " + std::to_string(i) + ";");
    };
    for (int c = 0; c < Chains; ++c) {
        std::vector<int> sources;
        for (const std::string& t : Side.Texts)
            sources.push_back(obj("obj " + t));
        int prev = obj("obj " + Head);
        for (int k = 1; k <= Stages; ++k) {
            const int o = obj("obj " + StageText(k));
            connect(prev, 0, o, 0);
            if (const int s = Side.SourceOf ? Side.SourceOf(k) : -1; s >= 0)
                connect(sources[static_cast<size_t>(s)], 0, o, 1);
            prev = o;
        }
    }
    return RunPdObjects(std::move(objs), std::move(conns), LogicalMs);
}

// [sig~ 1] followed by Stages [*~ 1] objects.
inline TPdResult RunPdChain(int Stages, int LogicalMs) {
    return RunPdChain(
        "sig~ 1", [](int) { return std::string("*~ 1"); }, Stages, LogicalMs);
}

// The k-th stage of the operator chains: *~ 0.999 and +~ 0.001 by turns.
inline std::string AlternatingStage(int k) {
    return k % 2 == 1 ? "*~ 0.999" : "+~ 0.001";
}

// Runs Run once per iteration of a benchmark and reports Pure Data's time
// per block and block count on it; returns the time per block in
// microseconds, 0 (the benchmark marked failed) when pd did not run.
inline double PdBenchmark(benchmark::State& state, const std::function<TPdResult()>& Run) {
    TPdResult r;
    for (auto _ : state)
        r = Run();
    if (!r.ok) {
        state.SkipWithError("pd (puredata-core) did not run");
        return 0;
    }
    state.counters["us_per_block"] = r.UsPerBlock();
    state.counters["blocks"] = r.blocks;
    return r.UsPerBlock();
}

// Our side and Pure Data's, each run Rounds times by turns (ours first), so
// that a slow stretch of a shared machine falls on both; microseconds per
// block of every round.
struct TRounds {
    std::vector<double> Ours, Pd;
};

// Runs both sides by turns and reports on State the median and the minimum
// of each side and their ratios (median to median, minimum to minimum);
// marks the benchmark failed when Pure Data did not run.
inline TRounds CompareWithPd(benchmark::State& State, int Rounds, const std::function<double()>& Ours,
                             const std::function<TPdResult()>& Pd) {
    TRounds r;
    for (auto _ : State)
        for (int k = 0; k < Rounds; ++k) {
            r.Ours.push_back(Ours());
            const TPdResult p = Pd();
            if (!p.ok) {
                State.SkipWithError("pd (puredata-core) did not run");
                return r;
            }
            r.Pd.push_back(p.UsPerBlock());
        }
    const double om = Median(r.Ours), pm = Median(r.Pd), o0 = Minimum(r.Ours), p0 = Minimum(r.Pd);
    State.counters["us_median"] = om;
    State.counters["us_min"] = o0;
    State.counters["pd_median"] = pm;
    State.counters["pd_min"] = p0;
    State.counters["ratio_median"] = pm > 0 ? om / pm : 0;
    State.counters["ratio_min"] = p0 > 0 ? o0 / p0 : 0;
    State.counters["rounds"] = double(r.Ours.size());
    return r;
}

} // namespace tarvo::bench
