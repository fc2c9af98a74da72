// Loading 60 seconds of stereo WAV into memory (one float array per channel):
// our open and ReadSampleData against libsndfile's own loop of sf_readf_float
// into one interleaved buffer of the whole file, the same files in the same
// run, in interleaved rounds (the page cache warm for both). Counters give the
// median and the minimum of the per-round ratios (ours / libsndfile).
// First argument: 24 for 24-bit integers, 32 for 32-bit floats. Second: 0
// when both load into fresh memory every round (the allocation and its page
// faults counted, which on a loaded machine can outweigh the decoding), 1 when
// both keep their buffers between rounds (the decoding and copying alone).
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/files/uFileWaveIn.h"
#include "core/services/uIDList.h"

using namespace tarvo;

namespace {

constexpr int Rate = 48000, Seconds = 60, Rounds = 15;
using Clock = std::chrono::steady_clock;

std::string MakeFile(const std::string& dir, int bits) {
    const std::string path = dir + "/load" + std::to_string(bits) + ".wav";
    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | (bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT);
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> block(2 * 4800);
    for (int64_t at = 0; at < int64_t(Rate) * Seconds; at += 4800) {
        for (int i = 0; i < 4800; ++i) {
            block[size_t(2 * i)] = 0.5f * std::sin(float(at + i) * 0.01f);
            block[size_t(2 * i + 1)] = 0.25f * std::sin(float(at + i) * 0.013f);
        }
        sf_writef_float(sf, block.data(), 4800);
    }
    sf_close(sf);
    return path;
}

void BM_LoadSixtySecondsStereo(benchmark::State& state) {
    TuIDList registry;
    SetGlobalIDList(&registry);
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarvo-bench-wave-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string file = MakeFile(tmpl, int(state.range(0)));
    float sink = 0;
    const bool keep = state.range(1) != 0;
    TuWaveFile kept;
    std::vector<float> keptAll;
    auto ours = [&] {
        const auto a = Clock::now();
        TuWaveFile fresh;
        TuWaveFile& w = keep ? kept : fresh;
        bool ok = false;
        w.OpenForRead(file, ok);
        int64_t got = 0;
        w.ReadSampleData(w.numSamples(), got);
        w.CloseFileR();
        sink += w.PCM[1][size_t(got / 2)];
        return std::chrono::duration<double, std::milli>(Clock::now() - a).count();
    };
    auto reference = [&] {
        const auto a = Clock::now();
        SF_INFO info{};
        SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info);
        std::vector<float> freshAll;
        std::vector<float>& all = keep ? keptAll : freshAll;
        all.resize(size_t(info.frames * info.channels));
        sf_count_t done = 0;
        while (done < info.frames) {
            const sf_count_t n = sf_readf_float(sf, all.data() + done * info.channels,
                                                std::min<sf_count_t>(8192, info.frames - done));
            if (n <= 0) break;
            done += n;
        }
        sf_close(sf);
        sink += all[size_t(done)];
        return std::chrono::duration<double, std::milli>(Clock::now() - a).count();
    };
    ours();
    reference();
    std::vector<double> ratios, oursMs, refMs;
    for (auto _ : state)
        for (int r = 0; r < Rounds; ++r) {
            const double o = ours(), f = reference();
            oursMs.push_back(o);
            refMs.push_back(f);
            ratios.push_back(o / f);
        }
    benchmark::DoNotOptimize(sink);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["ours_ms"] = median(oursMs);
    state.counters["libsndfile_ms"] = median(refMs);
    state.counters["ratio_median"] = median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    SetGlobalIDList(nullptr);
}
BENCHMARK(BM_LoadSixtySecondsStereo)
    ->Args({24, 0})
    ->Args({32, 0})
    ->Args({24, 1})
    ->Args({32, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
