// The convolution reverb against a model in double of its three paths (the
// attenuated low cut, the convolution with the file's channel delayed by the
// latency, the dry input), fed impulse files written on the spot; the names
// it refuses and the files it cannot read; a reload racing the blocks.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sndfile.h>

#include "audio/dsp/uDspIIRFilter.h"
#include "controls/standard/uListbox.h"
#include "core/model/uEVT.h"
#include "core/model/uMix.h"
#include "core/model/uSetEngineFormat.h"
#include "modules/operators/pgAudioModule.h"
#include "primitives/uBlockRoutines.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

constexpr int32_t B = 64;
constexpr double Rate = 48000;

using TFrames = std::vector<std::vector<float>>; // per channel

// A float WAV of the channels' samples.
void WriteImpulse(const std::string& APath, const TFrames& AChannels) {
    SF_INFO info{};
    info.samplerate = int(Rate);
    info.channels = int(AChannels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(APath.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << APath;
    const size_t n = AChannels[0].size();
    std::vector<float> inter(n * AChannels.size());
    for (size_t i = 0; i < n; ++i)
        for (size_t c = 0; c < AChannels.size(); ++c)
            inter[i * AChannels.size() + c] = AChannels[c][i];
    sf_writef_float(f, inter.data(), sf_count_t(n));
    sf_close(f);
}

// Decaying noise, a different one per channel, peak below 1 (the module
// normalises the file).
TFrames Responses(int32_t AChannels, int32_t AFrames) {
    TFrames r(static_cast<size_t>(AChannels), std::vector<float>(static_cast<size_t>(AFrames)));
    uint32_t s = 777;
    for (int32_t c = 0; c < AChannels; ++c)
        for (int32_t i = 0; i < AFrames; ++i) {
            s = s * 1664525u + 1013904223u;
            const float noise = float(s >> 8) / float(1 << 24) * 2 - 1;
            r[size_t(c)][size_t(i)] = 0.7f * noise * std::exp(-float(i) / (300.0f * float(c + 1)));
        }
    return r;
}

float Signal(int32_t c, int64_t t) {
    return float(0.4 * std::sin(0.05 * double(t) * (c + 1)) + 0.3 * std::sin(0.0041 * double(t)) +
                 (t % 509 == 0 ? 0.5 : 0.0));
}

// One channel of the module: the low cut as the module runs it (the
// library's float kernel, the same recursion over the same float products:
// in double, its poles near 1 alone would differ by 1e-4 at 20 Hz), then in
// double the convolution with the file channel the module takes
// (normalised, kept and faded by "size") delayed by the latency, and the
// dry path.
struct TModelChannel {
    std::vector<double> H; // empty: no response yet, the wet path passes
    int32_t Latency = 0;
    std::vector<double> U; // the convolution's input since its last start
    dsp::TdspCookFilter LowCut;
    float Hz = 20;

    void Design(float AHz) {
        Hz = AHz;
        LowCut.CalcFilterCoeffs(dsp::cftHighPass, Hz, 0.6f, 0);
    }
    // A new engine (and, with AFilter, a new low cut) from the next sample.
    void Restart(const std::vector<double>& AH, int32_t ALatency, bool AFilter) {
        H = AH;
        Latency = ALatency;
        U.clear();
        if (AFilter) {
            LowCut = dsp::TdspCookFilter();
            Design(Hz);
        }
    }
    // A block of X with the ratio's ramp R and target W into Y.
    void Block(const float* X, const float* R, bool ARamp, float W, double* Y) {
        float a[B];
        for (int32_t i = 0; i < B; ++i)
            a[i] = X[i] * 0.125f * R[ARamp ? i : 0];
        a[0] += SilenceValue;
        LowCut.Process(a, a, W, B);
        for (int32_t i = 0; i < B; ++i) {
            U.push_back(double(a[i]));
            double wet = a[i];
            if (!H.empty()) {
                wet = 0;
                const int64_t t = int64_t(U.size()) - 1 - Latency;
                for (int64_t k = 0; k < int64_t(H.size()) && k <= t; ++k)
                    wet += H[size_t(k)] * U[size_t(t - k)];
            }
            Y[i] = wet + (1 - double(R[ARamp ? i : 0])) * X[i];
        }
    }
};

// The response the module keeps of a file channel.
std::vector<double> Kept(const TFrames& AFile, int32_t AChannel, double ASize) {
    float peak = 0;
    for (const auto& ch : AFile)
        for (float v : ch)
            peak = std::max(peak, std::fabs(v));
    const auto& src = AFile[size_t(AChannel)];
    const int32_t n = int32_t(ASize * double(src.size()));
    std::vector<double> h(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        h[size_t(i)] = double(src[size_t(i)] / peak) * (ASize < 1 ? double(n - i) / n : 1.0);
    return h;
}

class ConvolutionReverb : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        InitVector(false);
        SetEngineFormat(Rate, B);
        ASSERT_TRUE(Docs.Made());
    }
    void TearDown() override {
        SetEngineFormat(44100.0, 128);
        ModulesTest::TearDown();
    }
    TpgAudioModule* Make(int32_t Channels) {
        auto* m = dynamic_cast<TpgAudioModule*>(MakeNum(419, Channels));
        EXPECT_NE(m, nullptr);
        Model.assign(size_t(Channels), {});
        for (TModelChannel& c : Model)
            c.Design(20);
        return m;
    }
    std::string File(const std::string& AName, const TFrames& AChannels) {
        const std::string p = Docs.Docs + "/" + AName;
        WriteImpulse(p, AChannels);
        return p;
    }
    // What the main queue delivers after a control changed.
    static void Deliver(TpgAudioModule* M, const char* Capt) {
        TuFader* f = ByCaption(M, Capt);
        M->CallBack(f, 0, f->CallBackID, 0);
    }
    static void SetText(TpgAudioModule* M, const std::string& AText) {
        ByCaption(M, "impulse")->EVT->SetText(AText);
        Deliver(M, "impulse");
    }
    static void SetLatency(TpgAudioModule* M, int32_t AIndex) {
        static_cast<TuListBox*>(ByCaption(M, "latency"))->ForceItemIndexNoCallBack(AIndex);
        Deliver(M, "latency");
    }
    // Blocks through the module and the model; the worst difference over
    // the model's peak.
    double Run(TpgAudioModule* M, int32_t Blocks) {
        double worst = 0, peak = 0;
        for (int32_t b = 0; b < Blocks; ++b, Time += B) {
            for (int32_t c = 0; c < M->nbChannels; ++c) {
                TEVT& in = *M->input[size_t(c)]->EVT;
                in.setLen(B);
                for (int32_t i = 0; i < B; ++i)
                    in.Pvalue[i] = Signal(c, Time + i);
            }
            M->Process();
            SmoothValueToEVT(Ramp, RampEvt, W, 0.999f);
            for (int32_t c = 0; c < M->nbChannels; ++c) {
                const TEVT& out = *M->output[size_t(c)]->EVT;
                EXPECT_EQ(out.Flen, B);
                float x[B];
                double want[B];
                for (int32_t i = 0; i < B; ++i)
                    x[i] = Signal(c, Time + i);
                Model[size_t(c)].Block(x, RampEvt.Pvalue, RampEvt.Flen > 1, W, want);
                for (int32_t i = 0; i < B && i < out.Flen; ++i) {
                    worst = std::max(worst, std::fabs(out.Pvalue[i] - want[i]));
                    peak = std::max(peak, std::fabs(want[i]));
                }
            }
        }
        EXPECT_GT(peak, 0.01);
        return worst / std::max(peak, 1e-30);
    }

    TTempDocuments Docs{"convolution"};
    std::vector<TModelChannel> Model;
    int64_t Time = 0;
    float Ramp = 1, W = 1;
    TEVT RampEvt{nullptr, 4096};
};

// Files of one, two and four channels on two to four channels, with the
// dry/wet ratio moving, a low cut, and a latency chosen before or after the
// file: channel i takes file channel i modulo the file's count, delayed by
// 2^(latency item + 7) samples.
TEST_F(ConvolutionReverb, FollowsTheDoubleModelOfItsThreePaths) {
    struct {
        int32_t FileChannels, Channels;
        float DryWet, LowCut;
        int32_t Latency; // -1: the default, 2048
        bool LatencyAfterLoad;
        int32_t Blocks;
    } cases[] = {
        {1, 2, 1, 20, 2, false, 120}, {4, 2, 0.6f, 300, 0, true, 120},  {2, 3, 0.3f, 80, 1, true, 100},
        {2, 4, 0, 20, 3, false, 100}, {1, 2, 0.8f, 20, -1, false, 140}, {2, 2, 1, 1500, 5, true, 160},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.FileChannels) + " on " + std::to_string(k.Channels));
        TpgAudioModule* m = Make(k.Channels);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetCaption(), "Convolution Legacy");
        EXPECT_EQ(m->Num, 419);
        Time = 0;
        Ramp = 1;
        W = k.DryWet;
        // As wires set them, through the main queue.
        FeedTo(ByCaption(m, "dry-wet"), {k.DryWet});
        FeedTo(ByCaption(m, "low cut freq"), {k.LowCut});
        Drain(qtMain, 2);
        for (TModelChannel& c : Model)
            c.Design(k.LowCut);
        const TFrames file = Responses(k.FileChannels, 2500);
        const std::string path = File("ir" + std::to_string(k.FileChannels) + ".wav", file);
        if (k.Latency >= 0 && !k.LatencyAfterLoad) SetLatency(m, k.Latency);
        SetText(m, path);
        if (k.Latency >= 0 && k.LatencyAfterLoad) SetLatency(m, k.Latency);
        const int32_t L = 1 << (k.Latency < 0 ? 11 : k.Latency + 7);
        for (int32_t c = 0; c < k.Channels; ++c)
            Model[size_t(c)].Restart(Kept(file, c % k.FileChannels, 1), L, true);
        EXPECT_LT(Run(m, k.Blocks), 1e-5);
    }
}

// Before a response, the wet path carries the attenuated, low-cut input
// without delay; a file that cannot be read leaves that as it is. "size"
// then reloads from the file in memory (deleted on disk meanwhile) and an
// empty name keeps the response.
TEST_F(ConvolutionReverb, NoResponseAMissingFileSizeAndAnEmptyName) {
    TpgAudioModule* m = Make(2);
    W = 0.7f;
    ByCaption(m, "dry-wet")->SetValue(W, false);
    Deliver(m, "dry-wet");
    SetText(m, Docs.Docs + "/missing.wav");
    EXPECT_TRUE(Traced("error_impulse_not_read"));
    EXPECT_LT(Run(m, 20), 1e-5);

    const TFrames file = Responses(2, 3000);
    const std::string path = File("ir.wav", file);
    SetLatency(m, 1);
    SetText(m, path);
    for (int32_t c = 0; c < 2; ++c)
        Model[size_t(c)].Restart(Kept(file, c, 1), 256, true);
    EXPECT_LT(Run(m, 40), 1e-5);

    std::filesystem::remove(path);
    TracedLines().clear();
    ByCaption(m, "size")->SetValue(10, false);
    Deliver(m, "size");
    for (int32_t c = 0; c < 2; ++c)
        Model[size_t(c)].Restart(Kept(file, c, 0.1), 256, false); // same low cut, engines cleared
    SetText(m, "");
    EXPECT_TRUE(TracedLines().empty());
    EXPECT_LT(Run(m, 60), 1e-5);
}

// Threads of this process whose name begins with APrefix.
int32_t ThreadsNamed(const std::string& APrefix) {
    int32_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream f(e.path() / "comm");
        std::string name;
        std::getline(f, name);
        if (name.rfind(APrefix, 0) == 0) ++n;
    }
    return n;
}

// A response of a second at the smallest latency is cut into partitions that
// grow along it: several stages, which "multi thread" (on by default) runs
// on workers where the process may use more than one processor (on one they
// would only take turns with the block's own thread); the output stays the
// convolution either way.
TEST_F(ConvolutionReverb, ALongResponseGrowsItsPartitionsAndMultiThreadRunsThemOnWorkers) {
    cpu_set_t allowed, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    CPU_ZERO(&one);
    for (int32_t c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed)) {
            CPU_SET(c, &one);
            break;
        }
    const TFrames file = Responses(1, 48000);
    for (const bool several : {CPU_COUNT(&allowed) > 1, false}) {
        SCOPED_TRACE(several);
        // The engines are built on this thread, as its processors stand.
        ASSERT_EQ(sched_setaffinity(0, sizeof(cpu_set_t), several ? &allowed : &one), 0);
        const int32_t before = ThreadsNamed("LowLatencyConvo");
        TpgAudioModule* m = Make(1);
        SetLatency(m, 0);
        SetText(m, File("long.wav", file));
        Model[0].Restart(Kept(file, 0, 1), 128, true);
        EXPECT_LT(Run(m, 40), 1e-5);
        if (several)
            EXPECT_GT(ThreadsNamed("LowLatencyConvo"), before + 1);
        else
            EXPECT_EQ(ThreadsNamed("LowLatencyConvo"), before);
        // Switched off, the caller's thread runs the stages: the same output.
        ByCaption(m, "multi thread")->SetValue(0, false);
        Deliver(m, "multi thread");
        EXPECT_LT(Run(m, 40), 1e-5);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof(allowed), &allowed), 0);
}

// Each refused or unreadable name is traced and keeps the response in place.
TEST_F(ConvolutionReverb, RefusedAndUnreadableNamesKeepTheResponse) {
    TpgAudioModule* m = Make(2);
    const TFrames file = Responses(1, 1000);
    SetLatency(m, 0);
    SetText(m, File("ir.wav", file));
    for (int32_t c = 0; c < 2; ++c)
        Model[size_t(c)].Restart(Kept(file, 0, 1), 128, true);
    EXPECT_LT(Run(m, 10), 1e-5);

    const std::string outside = Docs.Outside + "/other.wav";
    WriteImpulse(outside, Responses(1, 500));
    std::filesystem::create_directories(Docs.Docs + "/folder.wav");
    File("notes.txt", Responses(1, 500));
    if (FILE* f = std::fopen((Docs.Docs + "/broken.wav").c_str(), "wb")) {
        std::fputs("RIFF not really a wave", f);
        std::fclose(f);
    }
    struct {
        std::string Name;
        const char* Trace;
    } cases[] = {
        {outside, "outside the allowed folders"},
        {Docs.Docs + "/../elsewhere/other.wav", "outside the allowed folders"},
        {Docs.Docs + "/folder.wav", "error_file_outside_allowed_folders"},
        {Docs.Docs + "/notes.txt", "error_file_outside_allowed_folders"},
        {Docs.Docs + "/missing.wav", "error_impulse_not_read"},
        {Docs.Docs + "/broken.wav", "error_impulse_not_read"},
    };
    for (const auto& k : cases) {
        TracedLines().clear();
        SetText(m, k.Name);
        EXPECT_TRUE(Traced(k.Trace)) << k.Name;
        EXPECT_LT(Run(m, 10), 1e-5) << k.Name;
    }
}

// A new channel count keeps the loaded response, latency and low cut, and
// every channel follows one ramp while the ratio moves.
TEST_F(ConvolutionReverb, ChannelsFollowTheCountWithTheCurrentResponse) {
    TpgAudioModule* m = Make(2);
    const TFrames file = Responses(2, 1500);
    ByCaption(m, "low cut freq")->SetValue(120, false);
    Deliver(m, "low cut freq");
    SetLatency(m, 2);
    SetText(m, File("ir.wav", file));
    m->nbChannels = 4;
    m->CallBack(m, MsgControl, idAudioChannelsChanged, 0);
    ASSERT_EQ(m->output.size(), 4u);
    W = 0.2f;
    ByCaption(m, "dry-wet")->SetValue(W, false);
    Deliver(m, "dry-wet");
    Model.assign(4, {});
    for (int32_t c = 0; c < 4; ++c) {
        Model[size_t(c)].Design(120);
        Model[size_t(c)].Restart(Kept(file, c % 2, 1), 512, true);
    }
    EXPECT_LT(Run(m, 80), 1e-5);
}

// A block of another length than the engine's passes as it came.
TEST_F(ConvolutionReverb, ABlockOfAnotherLengthPassesAsItCame) {
    TpgAudioModule* m = Make(1);
    SetText(m, File("ir.wav", Responses(1, 300)));
    for (int32_t len : {B / 2, 2 * B}) {
        TEVT& in = *m->input[0]->EVT;
        in.setLen(len);
        std::vector<float> x(static_cast<size_t>(len));
        for (int32_t i = 0; i < len; ++i)
            in.Pvalue[i] = x[size_t(i)] = Signal(0, i);
        m->Process();
        EXPECT_EQ(Read(*m->output[0]->EVT).V, x) << len;
    }
}

// Files loaded while blocks run (under the patch lock, as the engine's)
// never leave a block without its wet path: with the dry path off, the
// responses (one tap at 1 or at 3 samples) turn a Nyquist tone's sign over,
// which the attenuated input alone would keep.
TEST_F(ConvolutionReverb, AReloadWhilePlayingLeavesNoBlockWithoutItsWetPath) {
    TpgAudioModule* m = Make(2);
    SetLatency(m, 0); // 128: even, so the delay keeps the tone's sign
    std::vector<std::string> files;
    for (int32_t tap : {1, 3}) {
        TFrames f(1, std::vector<float>(8, 0.0f));
        f[0][size_t(tap)] = 1;
        files.push_back(File("tap" + std::to_string(tap) + ".wav", f));
    }
    SetText(m, files[0]);
    std::atomic<bool> stop{false}, kept{true};
    std::atomic<int> blocks{0};
    std::thread patchThread([&] {
        while (!stop) {
            Patch->LockPatch();
            for (TuVuMeter* in : m->input) {
                in->EVT->setLen(B);
                for (int32_t i = 0; i < B; ++i)
                    in->EVT->Pvalue[i] = i % 2 ? -1.0f : 1.0f;
            }
            m->Process();
            for (TuVuMeter* out : m->output)
                for (int32_t i = 0; i < B; ++i)
                    if ((i % 2 ? -1.0f : 1.0f) * out->EVT->Pvalue[i] > 0.01f) kept = false;
            Patch->unLockPatch();
            ++blocks;
        }
    });
    for (int i = 0; blocks < 400; ++i) {
        SetText(m, files[size_t(i % 2)]);
        if (i % 5 == 0) {
            ByCaption(m, "size")->SetValue(50 + float(i % 50), false);
            Deliver(m, "size");
        }
    }
    stop = true;
    patchThread.join();
    EXPECT_TRUE(kept);
}

} // namespace
} // namespace tarvo::testing
