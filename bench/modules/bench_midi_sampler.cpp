// The MIDI sampler beside Pure Data, each side run by turns, Rounds times, in
// the same run; reported: the median and the minimum of each side and ours
// over the reference (ratio_median, ratio_min), microseconds per block.
//   midi_sampler  32 voices from a 16-element bank of 6 s stereo files in
//                 memory, two notes an element a fifth and a minor sixth up
//                 (linear reads), a 20 ms attack, note offs at 3 s and a 3 s
//                 release, mixed into two outputs with the sampler's gain;
//                 beside 32 [tabread4~] pairs on [soundfiler] arrays driven by
//                 [vline~] ramps at the same pitches, each pair times a
//                 [vline~] envelope of the same shape, summed by [+~].
// 64-sample blocks at 48 kHz, 6 s of audio a round on both sides.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/reference/bench_chain.h"
#include "bench/reference/pd_reference.h"
#include "bench/reference/pd_stereo_tables.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/patch/uPatch.h"
#include "modules/audio/pgMIDISampler.h"
#include "primitives/uBlockRoutines.h"

using namespace tarvo;

namespace {

constexpr int Rounds = 7;
constexpr int Elements = 16, Voices = 32;
constexpr int32_t Block = 64;
constexpr double Rate = 48000;
constexpr double Seconds = 6;
constexpr int64_t Frames = int64_t(Seconds * Rate);
const int64_t Blocks = int64_t(Seconds * Rate / Block);
constexpr int NoteOffMs = 3000, AttackMs = 20, ReleaseMs = 3000;

std::string WaveForBoth() {
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / "tarvo-bench-midisampler.wav").string();
        const std::string cmd = "sox -q -n -r 48000 -b 32 -e floating-point '" + p +
                                "' synth 6 sine 220 sine 223 remix 1v0.5 2v0.5 2>/dev/null";
        return std::system(cmd.c_str()) == 0 ? p : std::string();
    }();
    return path;
}

// The semitones voice k plays at: a fifth up, and a minor sixth for the element's second note.
float PitchOf(int k) {
    return 7.0f + float(k % 2);
}

struct TSampler {
    std::unique_ptr<TuPatch> Patch = std::make_unique<TuPatch>(nullptr);
    TpgAudio_Sampler_MIDI* S = nullptr;
    int64_t Count = 0;
    int32_t Sounding = 0; // voices sounding after 1 s of the last round
    float Peak = 0;

    TSampler() {
        std::vector<TModuleKind> k;
        MIDISamplerKinds(k);
        S = dynamic_cast<TpgAudio_Sampler_MIDI*>(k[0].Create(Patch.get(), 0, 0, 2, -1));
        const std::string wav = WaveForBoth();
        if (!S || wav.empty()) return;
        for (int e = 0; e < Elements; ++e) {
            TMIDI_Sampler_Element* el = S->addSample("", uint8_t(36 + 2 * e), uint8_t(37 + 2 * e), 0, 127);
            // The bench's own file: straight into the list, past the folder check of names from wires.
            std::string fn = wav;
            el->FilesList->addItem(fn);
            el->FilesList->addWave(fn, true);
            el->ListHasChanged();
            el->FilesListComboBox->ForceItemIndexNoCallBack(0);
            el->pitch->SetValue(7, false);
            el->AttackTime->SetValue(AttackMs, false);
            el->ReleaseTime->SetValue(ReleaseMs, false);
        }
        S->polyphony->SetValue(Voices, false);
        S->TopUpVoices();
        Patch->Process(false); // the patch's first block ends its activation
    }
    void Midi(uint8_t Status) {
        TEVT& m = *S->MIDIIn->EVT;
        m.setLen(Voices);
        for (int v = 0; v < Voices; ++v)
            m.SetMIDIArrayValue(v, TMIDI{0, Status, uint8_t(36 + v), 100});
    }
    // Untimed: every voice idle again.
    void Reset() {
        TEVT& m = *S->MIDIIn->EVT;
        m.setLen(1);
        m.SetMIDIArrayValue(0, TMIDI{0, 0xB0, 123, 0});
        for (int i = 0; i < 4; ++i) {
            S->Process();
            m.setLen(0);
        }
        Count = 0;
    }
    void Step() {
        const double ms = double(Count) * Block * 1000 / Rate;
        TEVT& m = *S->MIDIIn->EVT;
        if (Count == 0)
            Midi(0x90);
        else if (ms >= NoteOffMs && ms - Block * 1000 / Rate < NoteOffMs)
            Midi(0x80);
        else
            m.setLen(0);
        TarvoSettings.EngineTickCountMs = TarvoSettings.EngineTickCountMs + Block * 1000 / Rate;
        S->Process();
        if (++Count == int64_t(Rate / Block)) {
            Sounding = 0;
            for (int32_t i = 0; i < S->VoiceCount(); ++i)
                Sounding += S->Voice(i)->PlayState() != stNone ? 1 : 0;
            Peak = std::fabs(S->OutPut[0]->EVT->Pvalue[0]);
        }
        benchmark::DoNotOptimize(S->OutPut[0]->EVT->Pvalue);
    }
};

bench::TPdResult RunPdBank() {
    const std::string wav = WaveForBoth();
    if (wav.empty()) return {};
    bench::TPdStereoPatch p(wav);
    const std::string env = "msg 0 \\, 1 " + std::to_string(AttackMs) + " \\, 0 " +
                            std::to_string(ReleaseMs) + " " + std::to_string(NoteOffMs);
    for (int k = 0; k < Voices; ++k) {
        // The whole file at the voice's pitch.
        const std::string ramp = "msg 0 \\, " + std::to_string(Frames - 1) + " " +
                                 std::to_string(int(Seconds * 1000 / std::exp2(PitchOf(k) / 12.0)));
        const int m = p.obj(ramp), line = p.obj("obj vline~");
        p.connect(p.loadbang, 0, m, 0);
        p.connect(m, 0, line, 0);
        const int l = p.obj("obj tabread4~ L"), r = p.obj("obj tabread4~ R");
        p.connect(line, 0, l, 0);
        p.connect(line, 0, r, 0);
        const int e = p.obj(env), eline = p.obj("obj vline~");
        p.connect(p.loadbang, 0, e, 0);
        p.connect(e, 0, eline, 0);
        const int gl = p.obj("obj *~"), gr = p.obj("obj *~");
        p.connect(l, 0, gl, 0);
        p.connect(eline, 0, gl, 1);
        p.connect(r, 0, gr, 0);
        p.connect(eline, 0, gr, 1);
        p.Sum(gl, gr);
    }
    return bench::RunPdObjects(p.objs, p.conns, int(Seconds * 1000));
}

void BM_MIDISampler(benchmark::State& state) {
    static const bool format = [] {
        InitVector(false);
        SetEngineFormat(Rate, Block);
        return true;
    }();
    (void)format;
    TSampler ours;
    if (!ours.S || ours.S->ElementCount() != Elements) {
        state.SkipWithError("no sampler or no sox");
        return;
    }
    bench::CompareWithPd(
        state, Rounds,
        [&] {
            ours.Reset();
            return bench::TimeEngineBlocks(Blocks, [&] { ours.Step(); });
        },
        RunPdBank);
    // The work is real: every voice sounds.
    state.counters["sounding"] = ours.Sounding;
    if (ours.Sounding != Voices || ours.Peak <= 0) state.SkipWithError("the voices did not sound");
}
BENCHMARK(BM_MIDISampler)->Name("midi_sampler")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
