// The oscillator and envelope modules in a running patch: their outputs
// against closed forms, the muted cases, the trigger count, the data form
// without channels, and a patch of all of them saved, loaded, saved alike.
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include <sndfile.h>

#include "controls/standard/uListbox.h"
#include "core/base/uAliveMarkers.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uMix.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/modules/uObjectAccess.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/operators/pgAudioModule.h"
#include "primitives/uBlockRoutines.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

constexpr double Pi = 3.14159265358979323846;

class OscillatorModules : public ModulesTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        InitVector(false);
        OpenPatch({RegisterAudioOperatorModules}, {.Rate = 48000, .Block = 64, .ClockMs = 1000.0});
    }
    void TearDown() override {
        ClosePatch();
        ModulesTest::TearDown();
    }
    // The format, then a fresh patch (modules read the rate at creation).
    void Format(double Rate, int32_t Block) {
        SetPatchFormat({.Rate = Rate, .Block = Block});
        NewPatch();
    }
    static void Set(TuModule* M, const std::string& Capt, float V) { ByCaption(M, Capt)->SetValue(V, false); }
    static E OutOf(TuModule* M, const std::string& Capt) { return Read(*ByCaption(M, Capt)->EVT); }
    // A cleared block holds the denormal guard, not 0.
    static bool Silent(const E& e) {
        for (float v : e.V)
            if (std::fabs(v) > 1e-9f) return false;
        return true;
    }
};

TEST_F(OscillatorModules, SimpleGivesTheFallingSawAndMutesOnOffOrZeroAmplitude) {
    TuModule* m = Add(338);
    Set(m, "type", 2); // saw
    Set(m, "frequency", 480);
    Set(m, "smooth amplitude", 0);
    Blocks(1);
    E out = OutOf(m, "out");
    ASSERT_EQ(out.Len, 64);
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(out.V[size_t(i)], 1 - 2 * (i / 100.0), 1e-4) << i;

    // A full amplitude block acts sample by sample.
    std::vector<float> amp(64);
    for (int i = 0; i < 64; ++i)
        amp[size_t(i)] = float(i + 1) / 64;
    FeedTo(ByCaption(m, "amplitude"), E(amp));
    Blocks(1);
    out = OutOf(m, "out");
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(out.V[size_t(i)], (1 - 2 * ((64 + i) % 100 / 100.0)) * amp[size_t(i)], 1e-4) << i;

    for (auto [capt, v] : {std::pair{"amplitude", 0.0f}, std::pair{"on", 0.0f}}) {
        Set(m, "amplitude", 1);
        Set(m, "on", 1);
        Set(m, capt, v);
        Blocks(1);
        EXPECT_TRUE(Silent(OutOf(m, "out"))) << capt;
    }
    Set(m, "on", 1);
    FeedTo(ByCaption(m, "amplitude"), E{0.01f}); // only exactly 0 mutes
    Blocks(1);
    EXPECT_FALSE(Silent(OutOf(m, "out")));

    // White noise: values in [-1, 1), not a wave of the frequency.
    Set(m, "amplitude", 1);
    Set(m, "type", 3);
    Blocks(1);
    out = OutOf(m, "out");
    float lo = 1, hi = -1;
    for (float v : out.V) {
        ASSERT_GE(v, -1.0f);
        ASSERT_LT(v, 1.0f);
        lo = std::min(lo, v), hi = std::max(hi, v);
    }
    EXPECT_GT(hi - lo, 0.5f);
}

TEST_F(OscillatorModules, DigitalInFmModeShowsOnlySineAndRunsANegativeFrequency) {
    TuModule* m = Add(415);
    TuFader* fm = ByCaption(m, "fm mode");
    auto* type = dynamic_cast<TuListBox*>(ByCaption(m, "type"));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->Count(), 9);
    Set(m, "type", 3);
    fm->SetValue(1, false);
    m->CallBack(fm, 0, fm->CallBackID, 0); // what the queue delivers
    EXPECT_EQ(type->Count(), 1);
    EXPECT_EQ(type->getItemIndex(), 0);
    Set(m, "frequency", -480);
    EXPECT_EQ(ByCaption(m, "frequency")->EVT->GetValue(), -480);
    Set(m, "smooth amplitude", 0);
    Blocks(1);
    const E out = OutOf(m, "out");
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(out.V[size_t(i)], -std::sin(2 * Pi * i / 100), 1e-4) << i;
    fm->SetValue(0, false);
    m->CallBack(fm, 0, fm->CallBackID, 0);
    EXPECT_EQ(type->Count(), 9);
    EXPECT_EQ(ByCaption(m, "frequency")->EVT->MinMaxNoLimit, 0);
}

// Sample i of a partial started at phase 0 is sin((i + 1) w).
TEST_F(OscillatorModules, AdditiveSumsItsPartialsWithRepeatingNormalisedAmplitudes) {
    struct Case {
        std::vector<float> freqs, amps;
        std::vector<double> expectFreqs, expectAmps;
        int32_t block = 64;
    };
    std::vector<float> many(2000, 960.0f);
    std::fill(many.begin(), many.begin() + 1024, 480.0f); // only these are used
    // Partials that fill whole groups of the block loop and some left over,
    // in blocks longer than the stretch of samples it sums at once.
    std::vector<float> thirteen;
    std::vector<double> thirteenAmps(13, 1 / 13.0);
    for (int k = 1; k <= 13; ++k)
        thirteen.push_back(375.0f * float(k));
    const std::vector<Case> cases = {
        {{480, 960, 1440, 1920}, {1, 0.5f}, {480, 960, 1440, 1920}, {1 / 3.0, 0.5 / 3, 1 / 3.0, 0.5 / 3}},
        {many, {1}, {480}, {1}},
        {{480, 960}, {0, 0}, {}, {}},
        {thirteen, {1}, {thirteen.begin(), thirteen.end()}, thirteenAmps},
        {thirteen, {1}, {thirteen.begin(), thirteen.end()}, thirteenAmps, 256},
    };
    for (const Case& c : cases) {
        Format(48000, c.block);
        TuModule* m = Add(725);
        FeedTo(ByCaption(m, "frequency"), E(c.freqs));
        FeedTo(ByCaption(m, "amplitude"), E(c.amps));
        m->CallBack(ByCaption(m, "frequency"), 0, ByCaption(m, "frequency")->CallBackID, 0);
        for (int b = 0; b < 2; ++b) {
            Blocks(1);
            const E out = OutOf(m, "out");
            ASSERT_EQ(out.Len, c.block);
            for (int i = 0; i < c.block; ++i) {
                const int n = b * c.block + i + 1;
                double y = 0;
                for (size_t k = 0; k < c.expectFreqs.size(); ++k)
                    y += c.expectAmps[k] * std::sin(n * 2 * Pi * c.expectFreqs[k] / 48000);
                ASSERT_NEAR(out.V[size_t(i)], y, 1e-5) << c.freqs.size() << " at " << n;
            }
        }
    }
}

TEST_F(OscillatorModules, FMSquareAt5kHzSumsThreePartials) {
    Format(44100, 64);
    TuModule* m = Add(658);
    Set(m, "type", 2);
    Set(m, "frequency", 5000);
    Set(m, "smooth amplitude", 0);
    Set(m, "amplitude", 0.5f);
    Blocks(1);
    const E out = OutOf(m, "out");
    const double w = 2 * Pi * 5000 / 44100;
    for (int i = 0; i < 64; ++i) {
        const double p = std::fmod(i * w, 2 * Pi);
        ASSERT_NEAR(out.V[size_t(i)], 0.5 * (std::sin(p) + std::sin(3 * p) / 3 + std::sin(5 * p) / 5), 2e-3)
            << i;
    }
}

TEST_F(OscillatorModules, AnalogOutAllIsTheSumScaledByTheAmplitudes) {
    TuModule* m = Add(616);
    Set(m, "frequency", 5); // below the slider's 20 Hz
    EXPECT_EQ(ByCaption(m, "frequency")->EVT->GetValue(), 20);
    Set(m, "frequency", 440);
    const char* outs[] = {"out saw", "out square", "out tri", "out sin", "out noise"};
    Blocks(100);
    E all = OutOf(m, "out all"), sine = OutOf(m, "out sin");
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(all.V[size_t(i)], sine.V[size_t(i)], 1e-5) << i;
    for (const char* a : {"amplitude saw", "amplitude square", "amplitude tri", "amplitude noise"})
        Set(m, a, 1);
    Blocks(100);
    all = OutOf(m, "out all");
    for (int i = 0; i < 64; ++i) {
        double sum = 0;
        for (const char* o : outs)
            sum += OutOf(m, o).V[size_t(i)];
        ASSERT_NEAR(all.V[size_t(i)], sum / 5, 1e-4) << i;
    }
    Set(m, "on", 0);
    Blocks(1);
    for (const char* o : outs)
        EXPECT_TRUE(Silent(OutOf(m, o))) << o;
    EXPECT_TRUE(Silent(OutOf(m, "out all")));
}

// Sample i reads the phase x = (i + 1) f / SR through the bend at (d, v);
// audio-rate inlets apply sample by sample, without a ramp.
TEST_F(OscillatorModules, VPSBendsTheCosinePhaseAtTheCutOff) {
    struct Case {
        float v, d;
    };
    const float f = 750; // 64 samples a period
    auto phi = [](double x, double v, double d) {
        return x <= d ? v * x / d : v + (1 - v) * (x - d) / (1 - d);
    };
    const auto block = [](float x) { return E(std::vector<float>(64, x)); };
    for (const Case& c : {Case{0.2f, 0.2f}, Case{1, 0.3f}, Case{3, 0.5f}, Case{0.5f, 0.1f}}) {
        Format(48000, 64);
        TuModule* m = Add(432);
        Set(m, "frequency", f);
        FeedTo(ByCaption(m, "amplitude"), block(0.5f));
        FeedTo(ByCaption(m, "formant"), block(c.v));
        FeedTo(ByCaption(m, "cut off"), block(c.d));
        Blocks(1);
        const E out = OutOf(m, "out");
        for (int i = 0; i < 64; ++i) {
            const double x = std::fmod((i + 1) / 64.0, 1.0);
            ASSERT_NEAR(out.V[size_t(i)], -0.5 * std::cos(2 * Pi * phi(x, c.v, c.d)), 2e-4)
                << c.v << " " << c.d << " at " << i;
            if (c.v == c.d) {
                ASSERT_NEAR(out.V[size_t(i)], -0.5 * std::cos(2 * Pi * x), 2e-4);
            }
            if (c.v == 1 && x > c.d) {
                ASSERT_NEAR(out.V[size_t(i)], -0.5, 1e-5);
            }
        }
        // Cut-offs of 0 and 1 at audio rate stay finite.
        for (float d : {0.0f, 1.0f}) {
            FeedTo(ByCaption(m, "cut off"), block(d));
            Blocks(2);
            for (float y : OutOf(m, "out").V)
                ASSERT_TRUE(std::isfinite(y)) << d;
        }
    }
    // A control-rate formant is ramped: the first block is not there yet.
    Format(48000, 64);
    TuModule* m = Add(432);
    FeedTo(ByCaption(m, "amplitude"), block(1));
    Set(m, "formant", 3);
    Set(m, "cut off", 0.5f);
    Blocks(1);
    const E first = OutOf(m, "out");
    Blocks(200);
    const E settled = OutOf(m, "out");
    double diff = 0;
    for (int i = 0; i < 64; ++i)
        diff = std::max(diff, double(std::fabs(first.V[size_t(i)] - settled.V[size_t(i)])));
    EXPECT_GT(diff, 0.1);
}

// The frequency of a signal from its first and last upward zero crossings.
double MeasuredFrequency(const std::vector<float>& x, double Rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double t = double(i - 1) + x[i - 1] / double(x[i - 1] - x[i]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * Rate / (last - first) : 0;
}

TEST_F(OscillatorModules, WavetablePlaysInTuneUpToItsCap) {
    TuModule* m = Add(431);
    Set(m, "type", 3); // sin
    Set(m, "smooth amplitude", 0);
    for (auto [asked, played] :
         {std::pair{100.0f, 100.0}, std::pair{1000.0f, 1000.0}, std::pair{5000.0f, 5000.0},
          std::pair{7000.0f, 6000.0}, std::pair{-1000.0f, 1000.0}}) {
        Set(m, "frequency", asked);
        Blocks(1);
        std::vector<float> x;
        for (int b = 0; b < 750; ++b) {
            Blocks(1);
            const E out = OutOf(m, "out");
            x.insert(x.end(), out.V.begin(), out.V.end());
        }
        EXPECT_NEAR(MeasuredFrequency(x, 48000), played, played * 5e-4) << asked;
    }
    // 0 Hz holds the value at the current phase.
    Set(m, "frequency", 0);
    Blocks(1);
    const float held = OutOf(m, "out").V[0];
    Blocks(3);
    for (float v : OutOf(m, "out").V)
        ASSERT_EQ(v, held);
    // A built table shows 1024 points.
    EXPECT_EQ(OutOf(m, "waveform").Len, 1024);
}

TEST_F(OscillatorModules, WavetableArraysAndTypesKeepThePhase) {
    TuModule* a = Add(431);
    TuModule* b = Add(431);
    for (TuModule* m : {a, b}) {
        Set(m, "smooth amplitude", 0);
        Set(m, "type", 3);
        Set(m, "frequency", 440);
    }
    Blocks(2);
    Set(b, "type", 0);
    Blocks(3);
    Set(b, "type", 3);
    Blocks(1);
    EXPECT_TRUE(Equal(OutOf(a, "out"), OutOf(b, "out"))) << "the phase ran on through the square";

    // "array input": silence before an array, then its values.
    Set(a, "type", 4);
    Blocks(1);
    EXPECT_TRUE(Silent(OutOf(a, "out")));
    TuFader* arr = ByCaption(a, "wavetable array");
    FeedTo(arr, E{0.7f});
    a->CallBack(arr, 0, arr->CallBackID, 0);
    Set(a, "amplitude", 0.5f);
    Blocks(1);
    for (float v : OutOf(a, "out").V)
        ASSERT_FLOAT_EQ(v, 0.35f);
    std::vector<float> ramp(64);
    for (int i = 0; i < 64; ++i)
        ramp[size_t(i)] = float(i) / 64;
    FeedTo(arr, E(ramp));
    a->CallBack(arr, 0, arr->CallBackID, 0);
    EXPECT_TRUE(Equal(OutOf(a, "waveform"), E(ramp)));
    // 750 Hz plays the 64 values once a block, at their own pace.
    Set(a, "frequency", 750);
    Set(a, "amplitude", 1);
    Blocks(2);
    const E out = OutOf(a, "out");
    for (int i = 1; i < 64; ++i) {
        const double step = out.V[size_t(i)] - out.V[size_t(i - 1)];
        ASSERT_NEAR(step < 0 ? step + 1 : step, 1 / 64.0, 1e-5) << i;
    }
}

// The first channel of a file becomes the table and the array; a file that
// cannot be read leaves the file table empty.
TEST_F(OscillatorModules, WavetableReadsItsTableFromAFile) {
    TTempDocuments docs("wavetable");
    ASSERT_TRUE(docs.Made());
    const std::string path = docs.Docs + "/table.wav";
    std::vector<float> frames(2 * 100);
    for (int i = 0; i < 100; ++i) {
        frames[size_t(2 * i)] = float(i) / 100;
        frames[size_t(2 * i + 1)] = -1;
    }
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_writef_float(f, frames.data(), 100);
    sf_close(f);

    TuModule* m = Add(431);
    Set(m, "type", 5);
    TuFader* file = ByCaption(m, "wavetable file");
    file->EVT->SetText(path);
    m->CallBack(file, 0, file->CallBackID, 0); // what the queue delivers
    const E wave = OutOf(m, "waveform");
    ASSERT_EQ(wave.Len, 100);
    EXPECT_NEAR(wave.V[37], 0.37f, 1e-6);
    EXPECT_EQ(OutOf(m, "wavetable array").Len, 100);
    Set(m, "smooth amplitude", 0);
    Set(m, "frequency", 480); // the table's own pace: its samples unchanged
    Blocks(1);
    const E out = OutOf(m, "out");
    for (float v : out.V)
        ASSERT_NEAR(v * 100, std::round(v * 100), 1e-3) << v;
    const double span = std::fmod(out.V[63] - out.V[0] + 1, 1.0);
    EXPECT_NEAR(span, 0.63, 0.011);

    file->EVT->SetText(docs.Docs + "/missing.wav");
    m->CallBack(file, 0, file->CallBackID, 0);
    Blocks(1);
    EXPECT_TRUE(Silent(OutOf(m, "out")));
}

// Patches of version 99 or before numbered the types square, triangle, saw,
// array input, file.
TEST_F(OscillatorModules, WavetableRenumbersTypesOfOldPatches) {
    struct Case {
        int32_t version, saved, loaded;
    };
    for (const Case& c : {Case{99, 1, 2}, Case{99, 3, 4}, Case{99, 2, 1}, Case{99, 4, 5}, Case{100, 1, 1}}) {
        Format(48000, 64);
        TuModule* m = Add(431);
        Set(m, "type", float(c.saved));
        TuMemIniFile ini("");
        patch->SavePatchData(ini, "PATCH");
        ini.WriteInteger("PATCHINFO", "patch version", c.version);
        ini.WriteInteger("PATCH-INFO", "patch version", c.version);
        ASSERT_TRUE(patch->LoadPatchData(ini, "PATCH"));
        EXPECT_EQ(ByCaption(patch->findModuleByIndex(0), "type")->EVT->GetValue(), c.loaded)
            << c.version << " " << c.saved;
    }
}

// Two instances play on a block thread while the rate changes under them:
// every block is generated from a whole set (run under the thread checker).
TEST_F(OscillatorModules, WavetableRateChangesWhileTwoInstancesPlay) {
    TuModule* a = Add(431);
    TuModule* b = Add(431);
    Set(b, "type", 1);
    std::atomic<bool> stop{false}, bad{false};
    std::thread player([&] {
        while (!stop.load()) {
            patch->Process(false);
            for (TuModule* m : {a, b})
                for (float v : OutOf(m, "out").V)
                    if (!std::isfinite(v) || std::fabs(v) > 2) bad = true;
        }
    });
    for (double rate : {44100.0, 96000.0, 48000.0, 44100.0}) {
        a->SetSamplerate(rate);
        b->SetSamplerate(rate);
    }
    stop = true;
    player.join();
    EXPECT_FALSE(bad.load());
}

TEST_F(OscillatorModules, ADSRShapesTheChannelsAndTriggersAFixedNote) {
    Format(48000, 480); // 10 ms blocks
    TuModule* m = Add(241, 1);
    FeedTo(ByCaption(m, "in 1"), E(std::vector<float>(480, 0.5f)));
    // Idle: the channel is silent, inverse shows 1.
    Set(m, "inverse", 1);
    Blocks(1);
    EXPECT_TRUE(Silent(OutOf(m, "out 1")));
    EXPECT_EQ(OutOf(m, "envelope").V[0], 1.0f);
    EXPECT_EQ(OutOf(m, "is playing").V[0], 0.0f);
    Set(m, "inverse", 0);

    // Attack 0 and decay 0: the first sample is at the sustain level.
    Set(m, "attack time", 0);
    Set(m, "decay time", 0);
    Set(m, "sustain level", 0.6f);
    Set(m, "play", 1);
    Blocks(1);
    EXPECT_FLOAT_EQ(OutOf(m, "envelope").V[0], 0.6f);
    EXPECT_FLOAT_EQ(OutOf(m, "out 1").V[100], 0.3f);
    EXPECT_EQ(OutOf(m, "is playing").V[0], 1.0f);
    Set(m, "stop", 1);
    Blocks(12); // 100 ms of release
    EXPECT_TRUE(Silent(OutOf(m, "out 1")));

    // 5 + 20 + 0 ms: the key-off comes at the start of the fifth block.
    Set(m, "attack time", 5);
    Set(m, "decay time", 20);
    Set(m, "sustain level", 0.8f);
    Set(m, "trigger", 1);
    for (int b = 1; b <= 5; ++b) {
        Blocks(1);
        const E env = OutOf(m, "envelope");
        if (b >= 3 && b <= 4) {
            EXPECT_FLOAT_EQ(env.V[479], 0.8f) << b;
        }
        if (b == 5) {
            EXPECT_LT(env.V[0], 0.8f);
        }
    }
}

// Sample by sample during the attack, a block on the channel and a single
// value alike: each output is the input times the envelope.
TEST_F(OscillatorModules, ADSRMultipliesEachInputSampleByTheEnvelope) {
    TuModule* m = Add(241, 1);
    Set(m, "attack time", 5);
    Set(m, "play", 1);
    std::vector<float> ramp(64);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.3f - 0.011f * float(i);
    for (const E& in : {E(ramp), E{0.7f}}) {
        SCOPED_TRACE(in.Len);
        FeedTo(ByCaption(m, "in 1"), in);
        Blocks(1);
        const E env = OutOf(m, "envelope"), out = OutOf(m, "out 1");
        ASSERT_EQ(out.Len, 64);
        EXPECT_LT(env.V[0], env.V[63]); // rising
        for (size_t i = 0; i < 64; ++i)
            ASSERT_EQ(out.V[i], in.V[in.Len == 1 ? 0 : i] * env.V[i]) << i;
    }
}

// A held envelope is the whole block at its level, shaped, on every channel
// (a block and a single value), each block anew: after a note that rose and
// fell back to the same level, and after its outlet was set from outside
// (one value, or a block).
TEST_F(OscillatorModules, ADSRHeldEnvelopeIsTheWholeBlockAtItsLevel) {
    std::vector<float> ramp(64), other(64);
    for (size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = 0.3f - 0.011f * float(i);
        other[i] = 0.2f + 0.001f * float(i);
    }
    struct Case {
        const char* Name;
        const char* Capt;
        float Level;
    };
    for (const Case& k : {Case{"plain", "", 0.5f}, Case{"inverse", "inverse", 0.5f},
                          Case{"exponential", "shape", FadeShapeValue(1, 0.5f)}}) {
        SCOPED_TRACE(k.Name);
        Format(48000, 64);
        TuModule* m = Add(241, 2);
        Set(m, "attack time", 0.2f);
        Set(m, "decay time", 0.2f);
        Set(m, "sustain level", 0.5f);
        if (*k.Capt) Set(m, k.Capt, 1);
        FeedTo(ByCaption(m, "in 1"), E(ramp));
        FeedTo(ByCaption(m, "in 2"), E{0.7f});
        Set(m, "play", 1);
        const auto held = [&](const char* When) {
            SCOPED_TRACE(When);
            Blocks(1);
            const E env = OutOf(m, "envelope"), a = OutOf(m, "out 1"), b = OutOf(m, "out 2");
            ASSERT_EQ(env.Len, 64);
            const float level = std::string(k.Name) == "inverse" ? 1 - k.Level : k.Level;
            for (size_t i = 0; i < 64; ++i) {
                ASSERT_EQ(env.V[i], level) << i;
                ASSERT_EQ(a.V[i], ramp[i] * level) << i;
                ASSERT_EQ(b.V[i], 0.7f * level) << i;
            }
        };
        Blocks(2); // 0.2 ms each way: held from the third block
        held("held");
        held("held again");
        Set(m, "play", 1); // up to 1 and back within a block
        Blocks(1);
        held("after a note");
        ByCaption(m, "envelope")->SetValue(0.1f, false);
        held("after one value");
        TEVT block(nullptr, 64);
        block.setLen(64);
        for (int32_t i = 0; i < 64; ++i)
            block.Pvalue[i] = other[size_t(i)];
        ByCaption(m, "envelope")->SetEVTValue(&block);
        held("after a block");
    }
}

// A held channel follows what its inlet carries from block to block (a wire
// delivers without an edit): a block, a single value, a block again; at
// block sizes that leave the wide product a remainder.
TEST_F(OscillatorModules, ADSRHeldChannelFollowsItsInletBlockByBlock) {
    for (const int32_t n : {64, 61, 7, 1}) {
        SCOPED_TRACE(n);
        Format(48000, n);
        std::vector<float> ramp(static_cast<size_t>(n));
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = 0.3f - 0.011f * float(i);
        TuModule* m = Add(241, 1);
        Set(m, "attack time", 0);
        Set(m, "decay time", 0);
        Set(m, "sustain level", 0.5f);
        Set(m, "play", 1);
        FeedTo(ByCaption(m, "in 1"), E(ramp));
        Blocks(3);
        for (const E& in : {E{0.7f}, E(ramp), E(std::vector<float>(size_t(n), 0.0f)), E(ramp)}) {
            SCOPED_TRACE(in.Len);
            FeedTo(ByCaption(m, "in 1"), in);
            Blocks(1);
            const E out = OutOf(m, "out 1");
            ASSERT_EQ(out.Len, n);
            for (size_t i = 0; i < size_t(n); ++i)
                ASSERT_EQ(out.V[i], in.V[in.Len == 1 ? 0 : i] * 0.5f) << i;
        }
    }
}

// Held blocks in a row with nothing changed only multiply the channels; each
// change made meanwhile shows in the next block: the bypass, "is playing" and
// the envelope written by name (as scripts and user modules do, with no
// setter), the envelope loaded, and a wire into the bypass or "inverse" whose
// source changed (module 0, whose "is playing" rises with its note).
TEST_F(OscillatorModules, ADSRHeldBlocksInARowSeeWhatChangedBetweenThem) {
    std::vector<float> ramp(64);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.3f - 0.011f * float(i);
    const auto byName = [](TuModule* M, const std::string& Capt) {
        return TChild{ByCaption(M, Capt), 0, -1, -1, AliveCheckCode};
    };
    struct Case {
        const char* Name;
        const char* Wired; // the inlet wired from module 0, or none
        std::function<void(TuModule* Src, TuModule* M)> Change;
        bool Bypassed; // else held at 0.6 (inverted by the wire into "inverse")
    };
    const std::vector<Case> cases = {
        {"bypass by name", nullptr, [&](TuModule*, TuModule* m) { byName(m, "bypass").SetValueFloat(1); },
         true},
        {"is playing by name", nullptr,
         [&](TuModule*, TuModule* m) { byName(m, "is playing").SetValueFloat(0); }, false},
        {"envelope by name", nullptr,
         [&](TuModule*, TuModule* m) {
             WithObjectEvent(byName(m, "envelope"), [](TEVT& e) {
                 for (int32_t i = 0; i < e.Flen; ++i)
                     e.Pvalue[i] = 0.25f;
             });
         },
         false},
        {"envelope loaded", nullptr,
         [](TuModule* src, TuModule* m) {
             TuMemIniFile ini("");
             ByCaption(src, "envelope")->SaveDataPreset(ini, "s"); // a block of 0
             ByCaption(m, "envelope")->LoadDataPreset(ini, "s");
             ASSERT_EQ(OutOf(m, "envelope").V[63], 0.0f);
         },
         false},
        {"bypass by wire", "bypass", [](TuModule* src, TuModule*) { Set(src, "play", 1); }, true},
        {"inverse by wire", "inverse", [](TuModule* src, TuModule*) { Set(src, "play", 1); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        Format(48000, 64);
        TuModule* src = Add(241, 1);
        TuModule* m = Add(241, 1);
        if (k.Wired) {
            ASSERT_TRUE(patch->addConnexion(0, ByCaption(src, "is playing")->ParamOrder, TTout, 1,
                                            ByCaption(m, k.Wired)->ParamOrder, TTIn));
        }
        Set(src, "attack time", 0);
        Set(m, "attack time", 0.2f);
        Set(m, "decay time", 0.2f);
        Set(m, "sustain level", 0.6f);
        FeedTo(ByCaption(m, "in 1"), E(ramp));
        Set(m, "play", 1);
        Blocks(4); // held from the third block
        k.Change(src, m);
        Blocks(1);
        const float level = std::string(k.Name) == "inverse by wire" ? 1 - 0.6f : 0.6f;
        [&] {
            const E env = OutOf(m, "envelope"), out = OutOf(m, "out 1");
            ASSERT_EQ(out.Len, 64);
            for (size_t i = 0; i < 64; ++i) {
                ASSERT_EQ(out.V[i], k.Bypassed ? ramp[i] : ramp[i] * level) << i;
                if (!k.Bypassed) {
                    ASSERT_EQ(env.V[i], level) << i;
                }
            }
            if (!k.Bypassed) {
                EXPECT_EQ(OutOf(m, "is playing").V[0], 1.0f);
            }
        }();
    }
}

// A wire into "inverse", "shape" or "smooth" changes the envelope from the
// next block as setting the control does (module 1, wired from module 0's
// "is playing", against module 2, set by hand).
TEST_F(OscillatorModules, ADSRShapingFollowsAWireAsTheControlDoes) {
    for (const char* capt : {"inverse", "shape", "smooth"}) {
        SCOPED_TRACE(capt);
        Format(48000, 64);
        TuModule* src = Add(241, 1);
        TuModule* wired = Add(241, 1);
        TuModule* set = Add(241, 1);
        ASSERT_TRUE(patch->addConnexion(0, ByCaption(src, "is playing")->ParamOrder, TTout, 1,
                                        ByCaption(wired, capt)->ParamOrder, TTIn));
        for (TuModule* m : {wired, set}) {
            Set(m, "attack time", 5);
            Set(m, "play", 1);
        }
        Set(set, capt, 1);
        Set(src, "play", 1);
        for (int b = 0; b < 4; ++b) {
            Blocks(1);
            const E w = OutOf(wired, "envelope"), s = OutOf(set, "envelope");
            ASSERT_EQ(w.Len, 64);
            for (size_t i = 0; i < 64; ++i)
                ASSERT_EQ(w.V[i], s.V[i]) << b << " " << i;
        }
    }
}

// Fewer channels, then more, then one again: every outlet left is the input
// times the envelope, in the block after the change and the held one after
// it, and the removed ones are gone.
TEST_F(OscillatorModules, ADSRFollowsItsChannelCount) {
    auto* m = static_cast<TpgAudioModule*>(Add(241, 3));
    Set(m, "attack time", 0);
    Set(m, "decay time", 0);
    Set(m, "sustain level", 0.5f);
    Set(m, "play", 1);
    for (int32_t n : {1, 4, 1}) {
        SCOPED_TRACE(n);
        m->nbChannels = n;
        m->CallBack(m, MsgControl, idAudioChannelsChanged, 0);
        EXPECT_EQ(m->findFaderByCaption("out " + std::to_string(n + 1)), nullptr);
        for (int32_t c = 1; c <= n; ++c)
            FeedTo(ByCaption(m, "in " + std::to_string(c)), E(std::vector<float>(64, 0.2f * float(c))));
        for (int b = 0; b < 2; ++b) {
            Blocks(1);
            for (int32_t c = 1; c <= n; ++c)
                EXPECT_FLOAT_EQ(OutOf(m, "out " + std::to_string(c)).V[10], 0.1f * float(c)) << c << " " << b;
        }
    }
}

TEST_F(OscillatorModules, TheDataADSRHasNoChannelsAndStillOutputs) {
    TuModule* m = Add(558);
    EXPECT_EQ(m->ClassName(), "TpgData_Generator_ADSR");
    EXPECT_EQ(m->findFaderByCaption("in 1"), nullptr);
    Set(m, "play", 1);
    Blocks(1);
    EXPECT_GT(OutOf(m, "envelope").V[63], 0.0f);
    EXPECT_EQ(OutOf(m, "is playing").V[0], 1.0f);
}

TEST_F(OscillatorModules, APatchOfThemSavesTheSameAfterALoad) {
    for (int32_t num : {338, 415, 725, 658, 616, 241, 558, 432, 431})
        Add(num);
    Set(patch->findModuleByIndex(0), "type", 2);
    Set(patch->findModuleByIndex(4), "pulse width", 0.3f);
    Set(patch->findModuleByIndex(5), "release time", 250);
    Blocks(3);
    TuMemIniFile first(""), second("");
    patch->SavePatchData(first, "PATCH");
    ASSERT_TRUE(patch->LoadPatchData(first, "PATCH"));
    ASSERT_EQ(patch->TabModulesLength(), 9);
    EXPECT_EQ(ByCaption(patch->findModuleByIndex(5), "release time")->EVT->GetValue(), 250);
    Blocks(3);
    patch->SavePatchData(second, "PATCH");
    EXPECT_EQ(first.GetHash(), second.GetHash());
}

} // namespace
} // namespace tarvo::testing
