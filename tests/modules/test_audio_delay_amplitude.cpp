// The amplitude-and-delay renderers: the cross-fade of a delay change sample
// for sample (and a second change queued behind it), the one-block gain
// ramp, silence for gains of 0 and below and for "bypass", the output range,
// 0 ms meaning one block, the workers one source each, the threaded module
// equal to the one on the audio thread bit for bit, and a block-size change.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "core/model/uGlobals.h"
#include "modules/audio/pgAudioDelayAmplitudeTime.h"
#include "tests/modules/AudioEffectsTestSupport.h"

namespace tarvo::testing {
namespace {

class DelayAmplitude : public AudioEffectsTest {
  protected:
    void SetUp() override {
        AudioEffectsTest::SetUp();
        SavedThreads = TarvoSettings.MaxSubThreads;
    }
    void TearDown() override {
        TarvoSettings.MaxSubThreads = SavedThreads;
        AudioEffectsTest::TearDown();
    }
    TpgAudio_Delay_Amplitude_Time_Full* Make(int32_t Num, int32_t Sources, int32_t Outputs) {
        auto* m =
            dynamic_cast<TpgAudio_Delay_Amplitude_Time_Full*>(AudioEffectsTest::Make(Num, Sources, Outputs));
        EXPECT_NE(m, nullptr);
        return m;
    }
    static void Array(TuModule* M, const std::string& Capt, const std::vector<float>& V) {
        FeedTo(ByCaption(M, Capt), E(V));
    }
    // Runs Blocks blocks of S from sample Start on; the outlets, one vector each.
    std::vector<std::vector<float>> Blocks(TpgAudio_Delay_Amplitude_Time_Full* M, int32_t Start,
                                           int32_t Count, const TSignal& S) {
        std::vector<std::vector<float>> out(M->output.size());
        for (int32_t b = 0; b < Count; ++b) {
            for (size_t c = 0; c < M->input.size(); ++c)
                FillBlock(*M->input[c]->EVT, Start + b * Block, Block, S, c);
            M->Process();
            for (size_t c = 0; c < M->output.size(); ++c) {
                const TEVT& o = *M->output[c]->EVT;
                out[c].insert(out[c].end(), o.Pvalue, o.Pvalue + std::max(0, o.Flen));
            }
        }
        return out;
    }
    // A slow ramp: every delay reads back a different value.
    static float Ramp(int32_t n) { return float(n) * 1e-4f; }
    // 40 blocks of Size samples, new delays and gains every block; the outlets appended to Out.
    void Drive(TpgAudio_Delay_Amplitude_Time_Full* M, int32_t Sources, int32_t Outputs, int32_t Size,
               std::vector<float>& Out) {
        const int32_t n = Sources * Outputs;
        for (int32_t b = 0; b < 40; ++b) {
            std::vector<float> d(static_cast<size_t>(n)), a(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) {
                d[size_t(i)] = float((i * 37 + b * 11) % 50) * (b % 7 == 0 ? 1.5f : 1.0f);
                a[size_t(i)] = float((i * 13 + b * 5) % 9) / 8.0f - 0.1f;
            }
            FeedTo(ByCaption(M, "delay"), E(d));
            FeedTo(ByCaption(M, "amplitude"), E(a));
            for (int32_t c = 0; c < Sources; ++c) {
                TEVT& in = *M->input[size_t(c)]->EVT;
                in.setLen(Size);
                for (int32_t i = 0; i < Size; ++i)
                    in.Pvalue[i] = std::sin(0.01f * float((b * Size + i) * (c + 1)));
            }
            M->Process();
            for (int32_t o = 0; o < Outputs; ++o)
                Out.insert(Out.end(), M->output[size_t(o)]->EVT->Pvalue,
                           M->output[size_t(o)]->EVT->Pvalue + Size);
        }
    }
    int32_t SavedThreads = 0;
};

TEST_F(DelayAmplitude, DelayChangeCrossFadesLinearlyAndASecondChangeWaits) {
    auto* m = Make(836, 1, 1);
    Item(m, "crossfade type", 2); // linear; size stays "100 ms"
    const TSignal ramp = [](int32_t n, size_t) { return Ramp(n); };
    const int32_t fade = 75; // 100 ms of 64-sample blocks at 48 kHz
    // From the initial 0 ms to the default 10 ms, then settled.
    int32_t at = 0;
    Blocks(m, at, fade + 5, ramp);
    at += (fade + 5) * Block;
    Array(m, "delay", {20});
    std::vector<float> y = Blocks(m, at, 10, ramp)[0];
    // A second change during the fade is taken once it ends.
    Array(m, "delay", {30});
    const std::vector<float> rest = Blocks(m, at + 10 * Block, fade - 10, ramp)[0];
    y.insert(y.end(), rest.begin(), rest.end());
    const std::vector<float> y2 = Blocks(m, at + fade * Block, fade + 2, ramp)[0];
    const int32_t L = fade * Block;
    float jump = 0;
    for (int32_t k = 0; k < L; ++k) {
        const int32_t n = at + k;
        const float want =
            Ramp(n - Block - 480) * (1 - float(k) / L) + Ramp(n - Block - 960) * (float(k) / L);
        ASSERT_NEAR(y[size_t(k)], want, 2e-5f) << k;
        if (k > 0) jump = std::max(jump, std::fabs(y[size_t(k)] - y[size_t(k - 1)]));
    }
    // The ramp moves 1e-4 a sample and the fade adds 480e-4 over L samples.
    EXPECT_LT(jump, 1.2e-4f);
    at += L;
    for (int32_t k = 0; k < L; ++k) {
        const int32_t n = at + k;
        const float want =
            Ramp(n - Block - 960) * (1 - float(k) / L) + Ramp(n - Block - 1440) * (float(k) / L);
        ASSERT_NEAR(y2[size_t(k)], want, 2e-5f) << k;
    }
    for (int32_t k = L; k < L + 2 * Block; ++k)
        ASSERT_NEAR(y2[size_t(k)], Ramp(at + k - Block - 1440), 2e-5f) << k;
}

TEST_F(DelayAmplitude, GainRampsOverOneBlockAndZeroOrBelowIsSilent) {
    auto* m = Make(836, 1, 2);
    Array(m, "delay", {0});
    const TSignal one = Constant(1);
    // The first block ramps from the initial gain 0 while the line is still silent.
    const std::vector<float> first = Blocks(m, 0, 2, one)[0];
    for (int32_t i = 0; i < Block; ++i)
        ASSERT_NEAR(first[size_t(Block + i)], 1, 1e-6f) << i;
    Array(m, "amplitude", {0.5f, -1});
    const auto y = Blocks(m, 2 * Block, 3, one);
    for (int32_t i = 0; i < Block; ++i) {
        ASSERT_NEAR(y[0][size_t(i)], 1 - 0.5f * float(i) / Block, 1e-6f) << i;
        ASSERT_NEAR(y[0][size_t(2 * Block + i)], 0.5f, 1e-6f);
        // Output 2 ramps down to -1 once, then stays silent.
        ASSERT_NEAR(y[1][size_t(i)], 1 - 2 * float(i) / Block, 1e-6f) << i;
        ASSERT_NEAR(y[1][size_t(Block + i)], 0, 1e-9f);
    }
    // No number as a gain or a delay counts 0: a ramp down, then silence.
    TEVT& amp = *ByCaption(m, "amplitude")->EVT;
    amp.setLen(1);
    amp.Pvalue[0] = std::nanf("");
    ByCaption(m, "delay")->EVT->Pvalue[0] = std::nanf("");
    const auto z = Blocks(m, 5 * Block, 2, one);
    for (int32_t i = 0; i < Block; ++i) {
        ASSERT_NEAR(z[0][size_t(i)], 0.5f - 0.5f * float(i) / Block, 1e-6f) << i;
        ASSERT_NEAR(z[0][size_t(Block + i)], 0, 1e-9f) << i;
    }
    Set(m, "bypass", 1);
    for (const auto& o : Blocks(m, 7 * Block, 1, one))
        for (float v : o)
            ASSERT_NEAR(v, 0, 1e-9f);
}

TEST_F(DelayAmplitude, ZeroDelayIsOneBlockAndTheOutputRangeHolds) {
    auto* m = Make(836, 1, 2);
    Array(m, "delay", {0});
    Blocks(m, 0, 2, Constant(0)); // past the first gain ramp
    const int32_t at = 2 * Block;
    const TSignal impulse = [at](int32_t n, size_t) { return n == at + 5 ? 1.0f : 0.0f; };
    const auto y = Blocks(m, at, 3, impulse);
    for (size_t o = 0; o < 2; ++o)
        for (int32_t k = 0; k < 3 * Block; ++k)
            ASSERT_NEAR(y[o][size_t(k)], k == Block + 5 ? 1.0f : 0.0f, 1e-9f) << o << " " << k;
    // Output 2 alone: output 1 is cleared once and then left as it is.
    m->output[0]->EVT->Pvalue[0] = 7;
    Set(m, "process outputs start index", 2);
    m->output[0]->EVT->Pvalue[1] = 7;
    Blocks(m, at + 3 * Block, 1, Constant(1));
    EXPECT_NEAR(m->output[0]->EVT->Pvalue[0], 0, 1e-9f);
    EXPECT_NEAR(m->output[0]->EVT->Pvalue[1], 0, 1e-9f);
    m->output[0]->EVT->Pvalue[0] = 7;
    Blocks(m, at + 4 * Block, 1, Constant(1));
    EXPECT_EQ(m->output[0]->EVT->Pvalue[0], 7);
    // Start above end: nothing is processed.
    Set(m, "process outputs end index", 1);
    m->output[1]->EVT->Pvalue[0] = 7;
    Set(m, "process outputs start index", 2);
    Blocks(m, at + 5 * Block, 1, Constant(1));
    m->output[1]->EVT->Pvalue[0] = 7;
    Blocks(m, at + 6 * Block, 1, Constant(1));
    EXPECT_EQ(m->output[1]->EVT->Pvalue[0], 7);
}

// Three sources on sixteen workers: one source each; a block with too few
// pairs for two workers renders on the patch's thread instead.
TEST_F(DelayAmplitude, ThreeSourcesOnSixteenWorkersRunOneSourceEach) {
    TarvoSettings.MaxSubThreads = 16;
    auto* m = Make(709, 3, 2);
    EXPECT_EQ(m->WorkerCount(), 3);
    std::mutex lock;
    std::set<std::pair<int32_t, int32_t>> seen;
    m->OnSource = [&](int32_t Worker, int32_t Source) {
        std::lock_guard<std::mutex> g(lock);
        seen.insert({Worker, Source});
    };
    Blocks(m, 0, 2, Noise(0.5f));
    EXPECT_EQ(seen, (std::set<std::pair<int32_t, int32_t>>{{-1, 0}, {-1, 1}, {-1, 2}}));
    seen.clear();
    m->PairsPerWorker = 3; // 6 pairs: two workers' worth
    Blocks(m, 0, 2, Noise(0.5f));
    EXPECT_EQ(seen, (std::set<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}, {0, 2}}));
    seen.clear();
    m->PairsPerWorker = 0;
    Blocks(m, 0, 4, Noise(0.5f));
    m->OnSource = nullptr;
    EXPECT_EQ(seen, (std::set<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}, {2, 2}}));
}

TEST_F(DelayAmplitude, ALateWorkerIsAwaitedAndNeverWokenTwice) {
    TarvoSettings.MaxSubThreads = 2;
    auto* m = Make(709, 2, 1);
    m->PairsPerWorker = 0;
    Array(m, "delay", {0});
    // Renders of one source at the same time, at most.
    std::array<std::atomic<int32_t>, 2> inside{};
    std::atomic<int32_t> most{0}, calls{0};
    m->OnSource = [&](int32_t, int32_t Source) {
        const int32_t now = inside[size_t(Source)].fetch_add(1) + 1;
        most = std::max(most.load(), now);
        // The first block's source 0 outlasts the 500 ms wait.
        if (Source == 0 && calls.fetch_add(1) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(650));
        inside[size_t(Source)].fetch_sub(1);
    };
    Blocks(m, 0, 1, Constant(1));
    // The next block first waits for the late worker, then runs whole.
    Blocks(m, Block, 3, Constant(1));
    m->OnSource = nullptr;
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(calls.load(), 4);
    EXPECT_NEAR(m->output[0]->EVT->Pvalue[0], 2, 1e-6f);
}

TEST_F(DelayAmplitude, ThreadedEqualsSerialBitForBit) {
    struct Case {
        int32_t Num, Sources, Outputs, Threads, PairsPerWorker;
    };
    // Threaded against: the module on the audio thread, the same module with
    // a block too small for workers (added straight into the outputs, or
    // through the lanes with more sources than lanes), and one worker.
    const Case pairs[][2] = {{{836, 2, 16, 16, 1024}, {709, 2, 16, 16, 0}},
                             {{709, 16, 16, 16, 1024}, {709, 16, 16, 16, 0}},
                             {{709, 40, 5, 7, 1024}, {709, 40, 5, 7, 0}},
                             {{709, 40, 5, 1, 0}, {709, 40, 5, 7, 0}}};
    for (const auto& p : pairs) {
        std::vector<float> out[2];
        for (int32_t k = 0; k < 2; ++k) {
            TarvoSettings.MaxSubThreads = p[k].Threads;
            auto* m = Make(p[k].Num, p[k].Sources, p[k].Outputs);
            m->PairsPerWorker = p[k].PairsPerWorker;
            EXPECT_EQ(m->WorkerCount(), p[k].Num == 836 ? 0 : std::min(p[k].Sources, p[k].Threads));
            Drive(m, p[k].Sources, p[k].Outputs, Block, out[k]);
        }
        ASSERT_EQ(out[0].size(), out[1].size());
        EXPECT_EQ(std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(float)), 0)
            << p[1].Sources;
        float peak = 0;
        for (float v : out[1])
            peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.1f);
    }
}

TEST_F(DelayAmplitude, BlockSizeChangeRebuildsTheLinesAndFades) {
    TarvoSettings.MaxSubThreads = 4;
    auto* m = Make(709, 4, 3);
    m->PairsPerWorker = 0;
    std::vector<float> out;
    Drive(m, 4, 3, Block, out);
    for (const int32_t size : {256, 16}) {
        SetEngineFormat(48000.0, size);
        m->SetBlocSize(size);
        out.clear();
        Drive(m, 4, 3, size, out);
        EXPECT_EQ(out.size(), size_t(40 * 3 * size));
        // Settled on 0 ms, the delay is one block of the new size.
        Array(m, "delay", {0});
        Array(m, "amplitude", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        Item(m, "crossfade size", 0);
        const int32_t settle = 200;
        const TSignal impulse = [=](int32_t n, size_t c) {
            return c == 0 && n == settle * size + 2 ? 1.0f : 0.0f;
        };
        std::vector<float> y;
        for (int32_t b = 0; b < settle + 2; ++b) {
            for (size_t c = 0; c < m->input.size(); ++c)
                FillBlock(*m->input[c]->EVT, b * size, size, impulse, c);
            m->Process();
            y.insert(y.end(), m->output[0]->EVT->Pvalue, m->output[0]->EVT->Pvalue + size);
        }
        EXPECT_NEAR(y[size_t((settle + 1) * size + 2)], 1, 1e-6f) << size;
    }
}

// A settled delay keeps its milliseconds across a rate change.
TEST_F(DelayAmplitude, RateChangeKeepsTheDelaysInMilliseconds) {
    auto* m = Make(836, 1, 1);
    Item(m, "crossfade size", 0);
    Array(m, "delay", {10});
    for (const double rate : {48000.0, 96000.0}) {
        SetEngineFormat(rate, Block);
        m->SetSamplerate(rate);
        const int32_t settle = 100, at = settle * Block + 5;
        const TSignal impulse = [=](int32_t n, size_t) { return n == at ? 1.0f : 0.0f; };
        const std::vector<float> y = Blocks(m, 0, settle + 20, impulse)[0];
        const auto peak = std::max_element(y.begin(), y.end()) - y.begin();
        EXPECT_EQ(peak, at + Block + int32_t(rate / 100)) << rate;
    }
}

} // namespace
} // namespace tarvo::testing

namespace tarvo::testing {
namespace {

class DelayAmplitudePatch : public AudioPatchTest<AudioEffectsTest> {};

TEST_F(DelayAmplitudePatch, SourcesAndOutputsSurviveSaveAndLoad) {
    TuModule* m = patch->AddModule(709, 0, 0, "", "", false, 3, 4);
    ASSERT_NE(m, nullptr);
    Blocks(3);
    ExpectSaveLoadSame(1);
    auto* loaded = dynamic_cast<TpgAudio_Delay_Amplitude_Time_Full*>(patch->findModuleByIndex(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->input.size(), 3u);
    EXPECT_EQ(loaded->output.size(), 4u);
    EXPECT_GE(loaded->WorkerCount(), 1);
}

} // namespace
} // namespace tarvo::testing
