// The sampler voice beside Pure Data, each side run by turns, Rounds times,
// in the same run; reported: the median and the minimum of each side and
// ours over the reference (ratio_median, ratio_min), microseconds per block.
//   sampler_voices/0  8 voices at increment 1 on a 10 s stereo file in
//                     memory, summed into two outputs, beside 8 [tabplay~]
//                     pairs on [soundfiler] arrays summed by [+~].
//   sampler_voices/1  the same a fifth up (pitch +7), linear reads, beside 8
//                     [tabread4~] pairs driven by [vline~].
//   sampler_voices/2  the same with four-point reads ("high quality").
//   sample_player     the sample player module (stereo, pitch +3, high
//                     quality, volume and pan curves drawn, free loop) on the
//                     same file, beside [vline~] into two [tabread4~] each
//                     scaled by [*~] with a [line~] gain.
//   audio_timeline    a stereo timeline of 10 s playing 16 clips of the file
//                     at once, looping, beside 16 [tabplay~] pairs summed by
//                     [+~].
//   granular_player   the granular player (stereo, 50 ms grains, speed 100)
//                     on the file, beside two voices of [tabread4~] pairs read
//                     from a [phasor~] over the grain and a held [vline~]
//                     position, each windowed by [tabread~] of a Hann table.
//   grain_cloud       the grain cloud's block with 64 looping grains of
//                     500 ms into 2 outputs, beside a plain loop adding 64
//                     such grains, each scaled twice, into two buffers.
// 64-sample blocks at 48 kHz, 10 s of audio a round on both sides.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/files/uFileWaveIn.h"
#include "bench/reference/bench_chain.h"
#include "bench/reference/bench_stats.h"
#include "bench/reference/pd_reference.h"
#include "bench/reference/pd_stereo_tables.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "core/base/uPointTypes.h"
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"
#include "core/services/uMessages.h"
#include "engine/patch/uPatch.h"
#include "modules/audio/pgAudioGrainCloud.h"
#include "modules/audio/pgAudioGrainSamplePlayer.h"
#include "modules/audio/pgAudioSamplePlayer.h"
#include "modules/audio/pgAudioTimeLine.h"
#include "modules/audio/uSamplerVoice.h"
#include "modules/operators/pgOperators.h"
#include "primitives/uBlockRoutines.h"

using namespace tarvo;

namespace {

constexpr int Rounds = 7;
constexpr int Voices = 8;
constexpr int32_t Block = 64;
constexpr double Rate = 48000;
constexpr double Seconds = 10;
constexpr int64_t Frames = int64_t(Seconds * Rate);
const int64_t Blocks = int64_t(Seconds * Rate / Block);

// The engine format of every benchmark here, set once.
void InitFormat() {
    static const bool format = [] {
        InitVector(false);
        SetEngineFormat(Rate, Block);
        return true;
    }();
    (void)format;
}

// 10 s of two detuned sines, in memory as the samplers keep a file.
void MakeWave(TuWaveFile& w) {
    w.location = 1;
    w.waveFormat.data.nChannels = 2;
    w.waveFormat.data.nSamplesPerSec = uint32_t(Rate);
    for (int c = 0; c < 2; ++c) {
        w.PCM[size_t(c)].resize(size_t(Frames));
        for (int64_t i = 0; i < Frames; ++i)
            w.PCM[size_t(c)][size_t(i)] =
                0.5f * float(std::sin(2 * M_PI * (220.0 + 3 * c) * double(i) / Rate));
    }
    w.SetNumSamples(Frames);
}

// The same file for Pure Data's [soundfiler], written by sox.
std::string WaveForPd() {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "tarvo-bench-voices.wav").string();
        const std::string cmd = "sox -q -n -r 48000 -b 32 -e floating-point '" + p +
                                "' synth 10 sine 220 sine 223 remix 1v0.5 2v0.5 2>/dev/null";
        return std::system(cmd.c_str()) == 0 ? p : std::string();
    }();
    return path;
}

struct TVoices {
    TuWaveFile Wave;
    TSamplerPlayback P;
    std::vector<std::unique_ptr<TuCurrentSample>> V;
    TEVT Render[2], Out[2];
    TEVT* Ptrs[2] = {&Render[0], &Render[1]};
    TEVT* Mix[2] = {&Out[0], &Out[1]};
    float Pitch = 0;

    TVoices(float APitch, bool AHiQuality) : Pitch(APitch) {
        MakeWave(Wave);
        P.HiQuality = AHiQuality;
        P.LoopSynchro = true;
        P.SetCurrent(&Wave);
        for (auto& e : Render)
            e.create(nullptr, Block);
        for (auto& e : Out)
            e.create(nullptr, Block);
        for (int k = 0; k < Voices; ++k) {
            V.push_back(std::make_unique<TuCurrentSample>(P));
            V.back()->Init(0.5f, 1, 1);
        }
    }
    void Step() {
        for (auto& o : Out)
            o.ClearAudio();
        // As the sampler sums its voices into its outputs.
        for (auto& v : V)
            v->MixBlocSuivant(2, Ptrs, Mix, Pitch, 0.5f, 1, Block, true);
        benchmark::DoNotOptimize(Out[0].Pvalue);
    }
};

// Count pairs of players on the arrays L and R, each side summed by a chain of [+~].
bench::TPdResult RunPdVoices(bool Pitched, int Count = Voices) {
    const std::string wav = WaveForPd();
    if (wav.empty()) return {};
    bench::TPdStereoPatch p(wav);
    // A fifth up: the whole file in 10 s / 1.498 of logical time.
    const std::string ramp = "msg 0 \\, " + std::to_string(Frames - 1) + " " +
                             std::to_string(int(Seconds * 1000 / std::exp2(7.0 / 12.0)));
    for (int k = 0; k < Count; ++k) {
        int l, r;
        if (Pitched) {
            const int m = p.obj(ramp), line = p.obj("obj vline~");
            p.connect(p.loadbang, 0, m, 0);
            p.connect(m, 0, line, 0);
            l = p.obj("obj tabread4~ L");
            r = p.obj("obj tabread4~ R");
            p.connect(line, 0, l, 0);
            p.connect(line, 0, r, 0);
        } else {
            l = p.obj("obj tabplay~ L");
            r = p.obj("obj tabplay~ R");
            p.connect(p.loadbang, 0, l, 0);
            p.connect(p.loadbang, 0, r, 0);
        }
        p.Sum(l, r);
    }
    return bench::RunPdObjects(p.objs, p.conns, int(Seconds * 1000));
}

void BM_SamplerVoices(benchmark::State& state) {
    InitFormat();
    const int mode = int(state.range(0));
    TVoices ours(mode == 0 ? 0.0f : 7.0f, mode == 2);
    bench::CompareWithPd(
        state, Rounds, [&] { return bench::TimeEngineBlocks(Blocks, [&] { ours.Step(); }); },
        [&] { return RunPdVoices(mode != 0); });
}
BENCHMARK(BM_SamplerVoices)
    ->Name("sampler_voices")
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A stereo player of kind Kind on the sox file; null when either is missing.
template <class M> M* PlayerOnTheFile(TuPatch& APatch, const TModuleKind& Kind) {
    auto* S = dynamic_cast<M*>(Kind.Create(&APatch, 0, 0, 2, -1));
    const std::string wav = WaveForPd();
    if (!S || wav.empty()) return nullptr;
    S->ZeroCross = 0;
    // The bench's own file: straight into the list, past the folder check of names from wires.
    std::string fn = wav;
    S->FilesList->addItem(fn);
    S->FilesList->addWave(fn, true);
    S->ListHasChanged();
    S->FilesListComboBox->ForceItemIndexNoCallBack(0);
    return S;
}

// The sample player on the sox file, looping, its curves drawn.
struct TPlayer {
    std::unique_ptr<TuPatch> Patch = std::make_unique<TuPatch>(nullptr);
    TpgAudio_Sampler* S = nullptr;

    TPlayer() {
        std::vector<TModuleKind> k;
        SamplePlayerKinds(k);
        S = PlayerOnTheFile<TpgAudio_Sampler>(*Patch, k[0]);
        if (!S) return;
        S->HiQuality = LongBoolTrue;
        S->pitch->SetValue(3, false);
        if (TuWavePanel* p = S->Panel()) {
            TuWaveCurve& vol = p->Curve(pcVolume);
            vol.Clear();
            vol.AddPoint(0, -6);
            vol.AddPoint(1, 0);
            TuWaveCurve& pan = p->Curve(pcPan);
            pan.Clear();
            pan.AddPoint(0, -0.5f);
            pan.AddPoint(1, 0.5f);
        }
        S->PlayLoopSwitch->SetValue(1, false);
        Patch->Process(false); // the patch's first block ends its activation
        S->Process();
    }
    void Step() {
        S->Process();
        benchmark::DoNotOptimize(S->OutPut[0]->EVT->Pvalue);
    }
};

bench::TPdResult RunPdPlayer() {
    const std::string wav = WaveForPd();
    if (wav.empty()) return {};
    bench::TPdStereoPatch p(wav);
    std::vector<std::string>& objs = p.objs;
    const std::string ramp = "msg 0 \\, " + std::to_string(Frames - 1) + " " +
                             std::to_string(int(Seconds * 1000 / std::exp2(3.0 / 12.0)));
    const std::string gain = "msg 0.5 \\, 1 " + std::to_string(int(Seconds * 1000));
    for (const std::string& o :
         {ramp, std::string("obj vline~"), std::string("obj tabread4~ L"), std::string("obj tabread4~ R"),
          gain, std::string("obj line~"), std::string("obj *~"), std::string("obj *~")})
        objs.push_back(o);
    // 3 loadbang, 4 ramp, 5 vline~, 6 and 7 tabread4~, 8 gain, 9 line~, 10 and 11 *~.
    std::vector<std::string> conns{"#X connect 3 0 4 0;",  "#X connect 4 0 5 0;",  "#X connect 5 0 6 0;",
                                   "#X connect 5 0 7 0;",  "#X connect 3 0 8 0;",  "#X connect 8 0 9 0;",
                                   "#X connect 6 0 10 0;", "#X connect 7 0 11 0;", "#X connect 9 0 10 1;",
                                   "#X connect 9 0 11 1;"};
    return bench::RunPdObjects(objs, conns, int(Seconds * 1000));
}

void BM_SamplePlayer(benchmark::State& state) {
    InitFormat();
    TPlayer ours;
    if (!ours.S) {
        state.SkipWithError("no sample player");
        return;
    }
    bench::CompareWithPd(
        state, Rounds, [&] { return bench::TimeEngineBlocks(Blocks, [&] { ours.Step(); }); }, RunPdPlayer);
}
BENCHMARK(BM_SamplePlayer)->Name("sample_player")->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int TimeLineClips = 16;

// A looping stereo timeline as long as the file, all its clips starting at 0.
struct TTimeLineBench {
    std::unique_ptr<TuPatch> Patch = std::make_unique<TuPatch>(nullptr);
    TpgAudio_TimeLine* T = nullptr;

    TTimeLineBench() {
        std::vector<TModuleKind> k;
        TimeLineKinds(k);
        T = dynamic_cast<TpgAudio_TimeLine*>(k[0].Create(Patch.get(), 0, 0, 2, -1));
        const std::string wav = WaveForPd();
        if (!T || wav.empty()) return;
        T->DurationFader->SetValueNoCallBack(float(Seconds));
        T->CallBack(T, 0, idTimeLineDuration, 0);
        for (int c = 0; c < TimeLineClips; ++c) {
            TpgSampler_TimeLine* it = T->CreateAndAddSampler("", TPointF{0, 0}, false);
            if (!it) {
                T = nullptr;
                return;
            }
            it->ZeroCross = 0;
            // The bench's own file: straight into the list, past the folder check of names from wires.
            std::string fn = wav;
            it->FilesList->addItem(fn);
            it->FilesList->addWave(fn, true);
            it->ListHasChanged();
            it->FilesListComboBox->ForceItemIndexNoCallBack(0);
            it->Process(); // the file taken
            it->UpdateLength();
        }
        // The lists tell their clips the files' lengths through the main queue.
        for (int i = 0; i < 3; ++i)
            ProcessMessagesQueue(qtMain);
        T->PlayLoopSwitch->SetValue(1, false);
        Patch->Process(false); // the patch's first block ends its activation
        Step();
        Step();
        for (TpgSampler_TimeLine* it : T->Items())
            if (it->PlayState() != stPlay) T = nullptr; // measured only while every clip plays
    }
    void Step() {
        // What the engine's step does before the patch runs.
        TarvoSettings.EngineTickCountMs = TarvoSettings.EngineTickCountMs + 1000.0 * Block / Rate;
        T->Process();
        benchmark::DoNotOptimize(T->output[0]->EVT->Pvalue);
    }
};

void BM_TimeLine(benchmark::State& state) {
    InitFormat();
    TTimeLineBench ours;
    if (!ours.T) {
        state.SkipWithError("the timeline does not play its clips");
        return;
    }
    bench::CompareWithPd(
        state, Rounds, [&] { return bench::TimeEngineBlocks(Blocks, [&] { ours.Step(); }); },
        [] { return RunPdVoices(false, TimeLineClips); });
}
BENCHMARK(BM_TimeLine)->Name("audio_timeline")->Iterations(1)->Unit(benchmark::kMillisecond);

// The granular player on the sox file, looping at speed 100.
struct TGranular {
    std::unique_ptr<TuPatch> Patch = std::make_unique<TuPatch>(nullptr);
    TpgAudio_Sampler_Grain* S = nullptr;

    TGranular() {
        std::vector<TModuleKind> k;
        GrainSamplePlayerKinds(k);
        S = PlayerOnTheFile<TpgAudio_Sampler_Grain>(*Patch, k[0]);
        if (!S) return;
        S->HiQuality = LongBoolTrue;
        S->PlayLoopSwitch->SetValue(1, false);
        S->PlayButton->SetValueNoCallBack(1);
        Patch->Process(false);
        S->Process();
    }
    void Step() {
        S->Process();
        benchmark::DoNotOptimize(S->OutPut[0]->EVT->Pvalue);
    }
};

// Two grain voices half a grain apart: each reads L and R from the position
// held at its grain's start plus the grain's phase, windowed by a Hann table.
bench::TPdResult RunPdGranular() {
    const std::string wav = WaveForPd();
    if (wav.empty()) return {};
    constexpr int GrainFrames = 2400; // 50 ms
    constexpr int WindowPoints = 2304;
    bench::TPdStereoPatch p(wav);
    const int hann = p.obj("obj table hann");
    (void)hann;
    const int fill = p.obj("msg \\; hann cosinesum " + std::to_string(WindowPoints) + " 0.5 -0.5");
    p.connect(p.loadbang, 0, fill, 0);
    const int m =
        p.obj("msg 0 \\, " + std::to_string(Frames - 1) + " " + std::to_string(int(Seconds * 1000)));
    const int pos = p.obj("obj vline~");
    p.connect(p.loadbang, 0, m, 0);
    p.connect(m, 0, pos, 0);
    const int ph = p.obj("obj phasor~ " + std::to_string(Rate / GrainFrames));
    for (int v = 0; v < 2; ++v) {
        int phase = ph;
        if (v == 1) {
            const int half = p.obj("obj +~ 0.5"), wrap = p.obj("obj wrap~");
            p.connect(ph, 0, half, 0);
            p.connect(half, 0, wrap, 0);
            phase = wrap;
        }
        const int hold = p.obj("obj samphold~"), span = p.obj("obj *~ " + std::to_string(GrainFrames));
        const int at = p.obj("obj +~");
        p.connect(pos, 0, hold, 0);
        p.connect(phase, 0, hold, 1);
        p.connect(phase, 0, span, 0);
        p.connect(hold, 0, at, 0);
        p.connect(span, 0, at, 1);
        const int l = p.obj("obj tabread4~ L"), r = p.obj("obj tabread4~ R");
        p.connect(at, 0, l, 0);
        p.connect(at, 0, r, 0);
        const int wi = p.obj("obj *~ " + std::to_string(WindowPoints)), w = p.obj("obj tabread~ hann");
        p.connect(phase, 0, wi, 0);
        p.connect(wi, 0, w, 0);
        const int gl = p.obj("obj *~"), gr = p.obj("obj *~");
        p.connect(l, 0, gl, 0);
        p.connect(w, 0, gl, 1);
        p.connect(r, 0, gr, 0);
        p.connect(w, 0, gr, 1);
        p.Sum(gl, gr);
    }
    return bench::RunPdObjects(p.objs, p.conns, int(Seconds * 1000));
}

void BM_GranularPlayer(benchmark::State& state) {
    InitFormat();
    TGranular ours;
    if (!ours.S) {
        state.SkipWithError("no granular player");
        return;
    }
    bench::CompareWithPd(
        state, Rounds, [&] { return bench::TimeEngineBlocks(Blocks, [&] { ours.Step(); }); }, RunPdGranular);
    // The last block's loudest sample: 0 would mean a silent player was timed.
    const TEVT& o = *ours.S->OutPut[0]->EVT;
    float peak = 0;
    for (int32_t j = 0; j < o.Flen; ++j)
        peak = std::max(peak, std::fabs(o.Pvalue[j]));
    state.counters["out_peak"] = peak;
}
BENCHMARK(BM_GranularPlayer)->Name("granular_player")->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int CloudGrains = 64;
constexpr int32_t CloudGrainFrames = 24000; // 500 ms

// The cloud on the sox file with 64 looping grains, no more asked for.
struct TCloud {
    std::unique_ptr<TuPatch> Patch = std::make_unique<TuPatch>(nullptr);
    TpgAudio_Sampler_Grain_Cloud* S = nullptr;

    TCloud() {
        std::vector<TModuleKind> k;
        GrainCloudKinds(k);
        S = PlayerOnTheFile<TpgAudio_Sampler_Grain_Cloud>(*Patch, k[0]);
        if (!S) return;
        S->GrainSynchro->setItemIndex(csTrigger);
        S->CreateMode->setItemIndex(1);
        S->MaxGrains->SetValue(CloudGrains, false);
        S->Size->SetValue(1000.0f * CloudGrainFrames / float(Rate), false);
        S->Pitch->SetValue(0, false);
        S->PitchJitter->SetValue(0, false);
        Patch->Process(false);
        Settle(); // the retiring sweep of these changes passes an empty pool
        for (int g = 0; g < CloudGrains; ++g) {
            S->GrainTrigger->SetValueNoCallBack(1);
            Settle();
        }
        int live = 0;
        for (const TGrain& g : S->GrainArray)
            live += g.Valid.load() ? 1 : 0;
        if (live != CloudGrains) S = nullptr;
    }
    void Settle() {
        S->Process();
        while (!S->CreatorCaughtUp())
            std::this_thread::yield();
    }
    void Step() {
        S->Process();
        benchmark::DoNotOptimize(S->OutPut[0]->EVT->Pvalue);
    }
};

// The same mix as a plain loop: 64 grains, each sample scaled into two outputs.
struct TPlainMix {
    std::vector<std::vector<float>> Src;
    std::vector<int32_t> Pos;
    std::vector<float> P0, P1;
    float Out[2][Block];

    TPlainMix() {
        for (int g = 0; g < CloudGrains; ++g) {
            Src.emplace_back(size_t(CloudGrainFrames));
            for (int32_t i = 0; i < CloudGrainFrames; ++i)
                Src.back()[size_t(i)] = 0.5f * float(std::sin(0.01 * (i + g)));
            Pos.push_back(g * 97);
            P0.push_back(float(g) / CloudGrains);
            P1.push_back(1 - float(g) / CloudGrains);
        }
    }
    void Step() {
        for (auto& o : Out)
            std::fill(o, o + Block, 0.0f);
        for (int g = 0; g < CloudGrains; ++g) {
            const float* s = Src[size_t(g)].data();
            int32_t p = Pos[size_t(g)];
            for (int32_t j = 0; j < Block; ++j) {
                const float v = s[p];
                Out[0][j] += v * P0[size_t(g)];
                Out[1][j] += v * P1[size_t(g)];
                if (++p == CloudGrainFrames) p = 0;
            }
            Pos[size_t(g)] = p;
        }
        benchmark::DoNotOptimize(Out[0][0]);
        benchmark::ClobberMemory();
    }
};

void BM_GrainCloud(benchmark::State& state) {
    InitFormat();
    TCloud ours;
    if (!ours.S) {
        state.SkipWithError("the cloud did not make its grains");
        return;
    }
    TPlainMix ref;
    std::vector<double> o, r;
    for (auto _ : state)
        for (int k = 0; k < Rounds; ++k) {
            o.push_back(bench::TimeEngineBlocks(Blocks, [&] { ours.Step(); }));
            r.push_back(bench::TimeEngineBlocks(Blocks, [&] { ref.Step(); }));
        }
    bench::ReportRounds(state, o, r);
}
BENCHMARK(BM_GrainCloud)->Name("grain_cloud")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
