// The parametric equaliser (695) and the multi band-pass filter (694):
// impulse responses against scipy's (the bands in series, the band passes
// summed), the controls and arrays, the curve, the mouse on the panel, the
// worker threads (their striding, bit-exact against the serial path, a
// worker held past the time-out, the limit changed while running, edits
// racing the blocks), and both in a saved and loaded patch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "controls/base/uControlMessages.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/audio/pgAudioFilter.h"
#include "modules/audio/pgAudioParamEQ.h"
#include "tests/dsp/reference_data.h"
#include "tests/engine/PanelTestSupport.h"
#include "tests/modules/AudioEffectsTestSupport.h"

namespace tarvo::testing {
namespace {

using EQ = TpgAudio_Filter_Parametric_EQ;
using dsp::test::ReadReference;
using dsp::test::TReference;

std::vector<TReference> References(const std::string& Kind) {
    std::vector<TReference> out;
    for (TReference& r : ReadReference("equaliser.txt"))
        if (!r.Head.empty() && r.Head[0] == Kind) out.push_back(std::move(r));
    return out;
}

TSignal Impulse() {
    return [](int32_t n, size_t) { return n == 0 ? 1.0f : 0.0f; };
}

// Impulse responses match to a small part of their peak (the float
// recursions of low, sharp poles drift from the double ones by about 2e-5).
void ExpectResponse(const std::vector<float>& Got, const std::vector<double>& Want, const std::string& What) {
    double peak = 0;
    for (double v : Want)
        peak = std::max(peak, std::fabs(v));
    ASSERT_GE(Got.size(), Want.size()) << What;
    for (size_t n = 0; n < Want.size(); ++n)
        ASSERT_NEAR(Got[n], Want[n], 1e-4 * peak + 1e-9) << What << " sample " << n;
}

class Equaliser : public AudioEffectsTest {
  protected:
    void TearDown() override {
        TarvoSettings.MaxSubThreads = 16;
        TarvoSettings.ShiftPressed = false;
        AudioEffectsTest::TearDown();
    }
    EQ* MakeEQ(int32_t Channels, int32_t N = 6) {
        auto* m = dynamic_cast<EQ*>(Make(695, Channels, N));
        EXPECT_NE(m, nullptr);
        return m;
    }
    // Band b switched on with its frequency, Q and gain, as its controls report.
    static void Band(EQ* M, int32_t B, float F, float Qv, float G, bool On = true) {
        M->Freq[size_t(B)]->SetValueNoCallBack(F);
        M->Q[size_t(B)]->SetValueNoCallBack(Qv);
        M->Gain[size_t(B)]->SetValueNoCallBack(G);
        M->isOn[size_t(B)]->SetValueNoCallBack(On ? 1.0f : 0.0f);
        M->CallBack(M, MsgControl, EQ::idBand, 0);
    }
    static void Range(EQ* M, float From, float To) {
        M->ProcessChannelsStartIdx->SetValue(From, false);
        M->ProcessChannelsEndIdx->SetValue(To, false);
    }
    // A few bands of every kind on.
    static void SomeBands(EQ* M) {
        Band(M, 0, 60, 1, 0);
        Band(M, 1, 9000, 1, -5);
        Band(M, 2, 300, 1.5f, 7);
        Band(M, 5, 3000, 6, -9);
    }
    // The serial reference: channel c alone through a one-channel equaliser set alike.
    std::vector<std::vector<float>> SerialReference(int32_t Channels, int32_t Samples, const TSignal& S) {
        std::vector<std::vector<float>> out;
        for (int32_t c = 0; c < Channels; ++c) {
            EQ* one = MakeEQ(1);
            SomeBands(one);
            out.push_back(Run(one, Samples, [&](int32_t n, size_t) { return S(n, size_t(c)); })[0]);
        }
        return out;
    }
    static float Value(TuModule* M, const std::string& Capt) { return ByCaption(M, Capt)->EVT->GetValue(); }
    static int32_t Terminal(TuModule* M, const std::string& Capt) {
        for (size_t i = 0; i < M->TabFaders.size(); ++i)
            if (M->TabFaders[i].Control == ByCaption(M, Capt)) return int32_t(i);
        return -1;
    }
    std::vector<std::vector<float>> Run(TpgAudioModuleWithCtrl* M, int32_t Samples, const TSignal& S) {
        return RunJacks(M, M->input, M->output, Samples, S);
    }
    using AudioEffectsTest::Run;
};

TEST_F(Equaliser, ImpulseResponsesFollowTheBandsInSeries) {
    const std::vector<TReference> refs = References("eq");
    ASSERT_EQ(refs.size(), 5u);
    for (const TReference& r : refs) {
        EQ* m = MakeEQ(2);
        const std::vector<double>& bands = r["bands"];
        for (size_t i = 0; i + 3 < bands.size(); i += 4)
            Band(m, int32_t(bands[i]), float(bands[i + 1]), float(bands[i + 2]), float(bands[i + 3]));
        const auto y = Run(m, 256, Impulse());
        ExpectResponse(y[0], r["impulse"], r.Describe());
        ExpectResponse(y[1], r["impulse"], r.Describe() + "(second channel)");
    }
}

// The cookbook designs depend on the rate: a rate change designs the bands
// again, so a peak stays at its frequency.
TEST_F(Equaliser, ARateChangeDesignsTheBandsAgain) {
    EQ* m = MakeEQ(1);
    Band(m, 4, 1000, 2, 9);
    SetEngineFormat(96000.0, Block);
    m->SetSamplerate(96000.0);
    m->Process();
    dsp::TdspCookFilter ref;
    ref.CalcFilterCoeffs(dsp::cftPeaking, 1000, 2, 9);
    const dsp::TFilterCoeffs k = m->ChannelDSP<TEQChannel>(0)->Filters[4].Coeffs();
    EXPECT_EQ(k.a1, ref.a1);
    EXPECT_EQ(k.b2, ref.b2);
}

TEST_F(Equaliser, BandPassBankSumsItsBandsAsScipyDoes) {
    const std::vector<TReference> refs = References("bank");
    ASSERT_EQ(refs.size(), 4u);
    for (const TReference& r : refs) {
        auto* m = dynamic_cast<TpgAudioModule*>(Make(694, 1, int32_t(r["bank"][0])));
        ASSERT_NE(m, nullptr);
        TuFader* f = ByCaption(m, "freq");
        const std::vector<double>& freq = r["freq"];
        f->EVT->setLen(int32_t(freq.size()));
        for (size_t i = 0; i < freq.size(); ++i)
            f->EVT->Pvalue[i] = float(freq[i]);
        m->CallBack(m, MsgControl, f->CallBackID, 0);
        Set(m, "Q", float(r["q"][0]));
        Set(m, "gain", float(r["gain"][0]));
        Set(m, "num filters", float(r["count"][0]));
        Run(m, Block * int32_t(r["bank"][0]), Constant(0)); // the band count's ramp
        ExpectResponse(Run(m, 256, Impulse())[0], r["impulse"], r.Describe());
    }
}

// An impulse at every block start: each band joins (or leaves) the sum in
// its own block, and a joining band starts from rest, so the output is the
// bands' kernels run from the block they join.
TEST_F(Equaliser, BandCountMovesOneBandABlockAndGainMutesAtMinus80) {
    auto* m = dynamic_cast<TpgAudioModule*>(Make(694, 1, 8));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Multi BandPass");
    Set(m, "Q", 1);
    std::vector<dsp::TdspCookFilter> bands(8);
    for (int32_t i = 0; i < 8; ++i)
        bands[size_t(i)].CalcFilterCoeffs(dsp::cftBandPass, 100.0f * float(i + 1), 20, 0);
    const auto block = [&](int32_t Count, const std::string& What) {
        std::vector<float> x(size_t(Block), 0.0f), want(size_t(Block), 0.0f), o(size_t(Block), 0.0f);
        x[0] = 1;
        for (int32_t i = 0; i < Count; ++i) {
            bands[size_t(i)].Process(x.data(), o.data(), 1, Block);
            for (int32_t n = 0; n < Block; ++n)
                want[size_t(n)] += o[size_t(n)];
        }
        const std::vector<float> got = Run(m, Block, Impulse())[0];
        for (int32_t n = 0; n < Block; ++n)
            ASSERT_NEAR(got[size_t(n)], want[size_t(n)], 1e-7f) << What << " sample " << n;
    };
    for (int32_t k = 1; k <= 8; ++k)
        block(k, "growing to " + std::to_string(k));
    block(8, "at 8");
    Set(m, "num filters", 3);
    for (int32_t k = 7; k >= 3; --k)
        block(k, "shrinking to " + std::to_string(k));
    block(3, "at 3");
    // -80 dB mutes every band; -79.9 dB leaves them at about 1e-4.
    Set(m, "gain", -80);
    const auto muted = Run(m, Block * 4, Sine(1, 100));
    for (float v : muted[0])
        ASSERT_EQ(v, 0.0f);
    Set(m, "gain", -79.9f);
    Set(m, "num filters", 1);
    const auto y = Run(m, Block * 400, Sine(1, 100))[0];
    float peak = 0;
    for (size_t n = y.size() - 4800; n < y.size(); ++n)
        peak = std::max(peak, std::fabs(y[n]));
    EXPECT_NEAR(peak, DBToGain(-79.9f), 3e-6f);
}

TEST_F(Equaliser, ControlsDefaultsAndArrays) {
    struct Case {
        int32_t N;
        std::vector<float> Freqs; // the peaking bands' defaults
    } cases[] = {
        {6, {40, 100, 315, 800, 2500, 6300}}, {1, {500}}, {7, {31.5f, 80, 200, 500, 1250, 3150, 8000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.N);
        EQ* m = MakeEQ(2, c.N);
        EXPECT_EQ(m->GetCaption(), "Param EQ");
        EXPECT_EQ(m->QueryCaption, "Param EQ");
        ASSERT_EQ(m->Panel()->SelectorCount(), c.N + 2);
        for (int32_t n = 1; n <= c.N; ++n) {
            EXPECT_FLOAT_EQ(Value(m, "freq " + std::to_string(n)), c.Freqs[size_t(n - 1)]) << n;
            EXPECT_FALSE(m->isOn[size_t(n + 1)]->IsOn());
        }
        const bool arrays = c.N >= 7;
        EXPECT_EQ(m->TabFaders[size_t(Terminal(m, "freq array"))].VisibleByDefault, arrays);
        EXPECT_EQ(m->TabFaders[size_t(Terminal(m, "freq 1"))].VisibleByDefault, !arrays);
        EXPECT_EQ(ByCaption(m, "freq array")->EVT->Flen, c.N);
        EXPECT_FLOAT_EQ(ByCaption(m, "freq array")->EVT->Pvalue[c.N - 1], c.Freqs.back());
        EXPECT_EQ(m->GetLocation(ByCaption(m, "process channels start index")), IsInvisible);
    }
    // All bands off: the block passes with only the 1e-10 on its first
    // sample, and the curve is flat at mid-height.
    EQ* m = MakeEQ(2);
    const TSignal s = Noise(0.5f);
    const auto y = Run(m, 256, s);
    for (size_t c = 0; c < 2; ++c)
        for (int32_t n = 0; n < 256; ++n)
            ASSERT_EQ(y[c][size_t(n)], n % Block ? s(n, c) : s(n, c) + SilenceValue) << c << " " << n;
    for (int32_t j = 0; j < m->PlotBins->EVT->Flen; ++j)
        ASSERT_FLOAT_EQ(m->PlotBins->EVT->Pvalue[j], 0.5f) << j;
    // A 3-element "freq array" sets bands 1..6 to elements 0, 1, 2, 0, 1, 2.
    TEVT& fa = *m->FreqArr->EVT;
    fa.setLen(3);
    fa.Pvalue[0] = 111;
    fa.Pvalue[1] = 222;
    fa.Pvalue[2] = 333;
    m->CallBack(m, MsgControl, EQ::idArrays, 0);
    const float want[6] = {111, 222, 333, 111, 222, 333};
    for (int32_t n = 1; n <= 6; ++n)
        EXPECT_FLOAT_EQ(Value(m, "freq " + std::to_string(n)), want[n - 1]) << n;
    // "Q max" 5 clips every peaking band's Q and the array.
    Band(m, 3, 1000, 40, 3);
    Set(m, "Q max", 5);
    EXPECT_FLOAT_EQ(Value(m, "Q 2"), 5);
    EXPECT_FLOAT_EQ(m->QArr->EVT->Pvalue[1], 5);
    EXPECT_FLOAT_EQ(Value(m, "Q 1"), 0.6f);
}

TEST_F(Equaliser, CurveSumsTheBandsWithinTheirLimit) {
    EQ* m = MakeEQ(1);
    const TEVT& pb = *m->PlotBins->EVT;
    // The panel is not shown here: without "calc plot bins if invisible" a
    // design leaves the curve as it was.
    Band(m, 4, 1000, 2, 9);
    for (int32_t j = 0; j < pb.Flen; ++j)
        ASSERT_FLOAT_EQ(pb.Pvalue[j], 0.5f) << j;
    m->CalcPlotBinsIfInvisible = LongBoolTrue;
    Band(m, 4, 1000, 2, 9);
    ASSERT_EQ(pb.Flen, 256);
    // The curve's highest point: ln(gain) / (2 a) above mid-height, a = sqrt(0.6 * 36).
    const float a = std::sqrt(0.6f * 36);
    float top = 0;
    for (int32_t j = 0; j < pb.Flen; ++j)
        top = std::max(top, pb.Pvalue[j]);
    EXPECT_NEAR(top, 0.5f + std::log(DBToGain(9)) / (2 * a), 2e-3f);
    // A band boosted past a reaches the top and no further.
    Band(m, 4, 1000, 0.5f, 48);
    Band(m, 5, 1000, 0.5f, 48);
    top = 0;
    for (int32_t j = 0; j < pb.Flen; ++j)
        top = std::max(top, pb.Pvalue[j]);
    EXPECT_NEAR(top, 1.5f, 1e-6f);
    Set(m, "bins size", 32);
    EXPECT_EQ(m->PlotBins->EVT->Flen, 32);
    EXPECT_EQ(m->Panel()->Size(), 32);
}

TEST_F(Equaliser, MouseSwitchesMovesAndTunesBands) {
    EQ* m = MakeEQ(1);
    TuFilterPanel* p = m->Panel();
    p->SetEditEnabled(true);
    const auto at = [&](float X, float Y, intptr_t What) {
        m->MouseXPos->SetValue(X, false);
        m->MouseYPos->SetValue(Y, false);
        m->CallBack(p, MsgControl, p->CallBackID, What);
    };
    // Band 3 (315 Hz) sits at gain 0, mid-height; a double click 5 pixels to
    // its right switches it on and moves it there, 5 pixels up gives the gain.
    const float x = p->Selectors[4].X, y = p->Selectors[4].Y;
    EXPECT_FLOAT_EQ(y, 0.5f);
    at(x + 5.0f / 320, y - 5.0f / 154, ncDblClick);
    EXPECT_EQ(Value(m, "last clicked index"), 4);
    EXPECT_TRUE(m->isOn[4]->IsOn());
    EXPECT_NEAR(Value(m, "freq 3"), 20 + 22030 * TpgFilterBase::InvLogScaleH(x + 5.0f / 320), 0.01f);
    EXPECT_NEAR(Value(m, "gain 3"), 2 * 36 * (1 - (y - 5.0f / 154)) - 36, 1e-3f);
    EXPECT_TRUE(p->Selectors[4].enabled);
    EXPECT_FLOAT_EQ(m->isOnArr->EVT->Pvalue[2], 1);
    at(p->Selectors[4].X, p->Selectors[4].Y, ncDblClick);
    EXPECT_FALSE(m->isOn[4]->IsOn());
    // Far from every selector: nothing.
    at(0.5f, 0.05f, ncDblClick);
    EXPECT_EQ(Value(m, "last clicked index"), -1);

    // The wheel changes the Q of the band pressed last by 1.2 a step.
    at(p->Selectors[4].X, p->Selectors[4].Y, ncMouseDown);
    at(0.9f, 0.9f, ncWheelDown);
    EXPECT_NEAR(Value(m, "Q 3"), 0.72f, 1e-5f);
    at(0.9f, 0.9f, ncWheelUp);
    at(0.9f, 0.9f, ncWheelUp);
    EXPECT_NEAR(Value(m, "Q 3"), 0.5f, 1e-5f);

    // A drag with Shift held changes only the gain; without, both.
    m->MousePressed->SetValue(1, false);
    const float f = Value(m, "freq 3");
    TarvoSettings.ShiftPressed = true;
    at(0.7f, 0.25f, ncMouseMove);
    EXPECT_FLOAT_EQ(Value(m, "freq 3"), f);
    EXPECT_NEAR(Value(m, "gain 3"), 18, 1e-3f);
    TarvoSettings.ShiftPressed = false;
    at(0.7f, 0.25f, ncMouseMove);
    EXPECT_NEAR(Value(m, "freq 3"), 20 + 22030 * TpgFilterBase::InvLogScaleH(0.7f), 0.05f);
    // The button up ends the drag.
    at(0.7f, 0.25f, ncMouseUp);
    at(0.2f, 0.75f, ncMouseMove);
    EXPECT_NEAR(Value(m, "gain 3"), 18, 1e-3f);
    // A recorded drag plays back on its band, Y from the bottom.
    p->SetRecordedValue(0.5f, 0.25f, 4);
    EXPECT_NEAR(Value(m, "gain 3"), -18, 1e-3f);
}

// With 16 channels, range 5..8: four workers, one channel each; channels
// 1..4 and 9..16 are copied unchanged. With 40 channels and 16 workers,
// worker 0 takes channels 1, 17, 33 and worker 7 takes 8, 24, 40.
TEST_F(Equaliser, WorkersStrideOverTheChannelRange) {
    struct Case {
        int32_t Channels;
        float From, To;
        std::map<int32_t, std::set<int32_t>> Expect; // worker -> channels counted from 1 (some)
        size_t Workers;                              // that ran
    } cases[] = {
        {16, 5, 8, {{0, {5}}, {1, {6}}, {2, {7}}, {3, {8}}}, 4},
        {40, 1, 40, {{0, {1, 17, 33}}, {7, {8, 24, 40}}, {15, {16, 32}}}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Channels);
        EQ* m = MakeEQ(c.Channels);
        ASSERT_TRUE(m->isThreaded);
        EXPECT_EQ(m->WorkerCount(), 16);
        SomeBands(m);
        Range(m, c.From, c.To);
        std::mutex g;
        std::map<int32_t, std::set<int32_t>> seen;
        m->OnWorkerChannel = [&](int32_t P, int32_t Ch) {
            std::lock_guard<std::mutex> l(g);
            seen[P].insert(Ch + 1);
        };
        const TSignal s = Noise(0.5f);
        const auto y = Run(m, Block, s);
        m->OnWorkerChannel = nullptr;
        EXPECT_EQ(seen.size(), c.Workers);
        for (const auto& [w, chans] : c.Expect)
            EXPECT_EQ(seen[w], chans) << "worker " << w;
        std::set<int32_t> all;
        for (const auto& [w, chans] : seen)
            all.insert(chans.begin(), chans.end());
        EXPECT_EQ(all.size(), size_t(c.To - c.From + 1));
        for (int32_t ch = 0; ch < c.Channels; ++ch) {
            const bool inRange = ch + 1 >= c.From && ch + 1 <= c.To;
            if (!inRange)
                for (int32_t n = 0; n < Block; ++n)
                    ASSERT_EQ(y[size_t(ch)][size_t(n)], s(n, size_t(ch))) << ch;
            else
                EXPECT_NE(y[size_t(ch)][10], s(10, size_t(ch))) << ch;
        }
    }
}

TEST_F(Equaliser, ThreadedOutputEqualsSerialBitForBitAsTheLimitChanges) {
    const int32_t channels = 16, blocks = 12;
    const TSignal s = Noise(0.5f);
    const auto want = SerialReference(channels, blocks * Block, s);
    EQ* m = MakeEQ(channels);
    SomeBands(m);
    std::vector<std::vector<float>> got(static_cast<size_t>(channels));
    for (int32_t b = 0; b < blocks; ++b) {
        // The limit changes while running: the workers there serve until the
        // main thread makes the new set.
        if (b == 3) TarvoSettings.MaxSubThreads = 3;
        if (b == 6) {
            Drain(qtMain);
            EXPECT_EQ(m->WorkerCount(), 3);
        }
        if (b == 8) TarvoSettings.MaxSubThreads = 32;
        const auto y = Run(m, Block, [&](int32_t n, size_t c) { return s(n + b * Block, c); });
        for (int32_t c = 0; c < channels; ++c)
            got[size_t(c)].insert(got[size_t(c)].end(), y[size_t(c)].begin(), y[size_t(c)].end());
    }
    Drain(qtMain);
    EXPECT_EQ(m->WorkerCount(), 16);
    for (int32_t c = 0; c < channels; ++c)
        for (size_t n = 0; n < want[size_t(c)].size(); ++n)
            ASSERT_EQ(got[size_t(c)][n], want[size_t(c)][n]) << c << " " << n;
}

std::vector<std::string>& TimeoutTraces() {
    static std::vector<std::string> v;
    return v;
}

// A worker held past 500 ms: the block is traced and ends; the next block
// (the same inlets, untouched while the late worker may read them) first
// waits for it, so every block after is still the serial result.
TEST_F(Equaliser, ALateWorkerIsTracedAndAwaitedByTheNextBlock) {
    const TTraceHooks saved = GetTraceHooks();
    TTraceHooks h = saved;
    h.AddToErrors = [](const std::string& t) { TimeoutTraces().push_back(t); };
    SetTraceHooks(h);
    TimeoutTraces().clear();
    const int32_t channels = 8;
    const int32_t source[] = {0, 0, 1, 2}; // the block of s each block carries
    const TSignal s = Noise(0.5f);
    const TSignal fed = [&](int32_t n, size_t c) { return s(n % Block + source[n / Block] * Block, c); };
    const auto want = SerialReference(channels, 4 * Block, fed);
    EQ* m = MakeEQ(channels);
    SomeBands(m);
    std::atomic<int> calls{0};
    m->OnWorkerChannel = [&](int32_t P, int32_t) {
        if (P == 0 && calls.fetch_add(1) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(800));
    };
    for (int32_t c = 0; c < channels; ++c)
        FillBlock(*m->input[size_t(c)]->EVT, 0, Block, fed, size_t(c));
    m->Process();
    ASSERT_EQ(TimeoutTraces().size(), 1u);
    EXPECT_NE(TimeoutTraces()[0].find("Parametric EQ Thread Timeout"), std::string::npos);
    m->Process();
    for (int32_t b = 1; b < 4; ++b) {
        if (b > 1)
            for (int32_t c = 0; c < channels; ++c)
                FillBlock(*m->input[size_t(c)]->EVT, b * Block, Block, fed, size_t(c));
        if (b > 1) m->Process();
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t n = 0; n < Block; ++n)
                ASSERT_EQ(m->output[size_t(c)]->EVT->Pvalue[n], want[size_t(c)][size_t(b * Block + n)])
                    << b << " " << c;
    }
    EXPECT_EQ(TimeoutTraces().size(), 1u);
    m->OnWorkerChannel = nullptr;
    SetTraceHooks(saved);
}

// The main thread edits bands, arrays and the mouse while the processing
// thread runs blocks on workers (checked by TSan); afterwards every kernel
// holds the last design.
TEST_F(Equaliser, EditsRacingTheBlocksEndOnTheLastDesign) {
    EQ* m = MakeEQ(12);
    Band(m, 1, 8000, 1, 3);
    for (int32_t c = 0; c < 12; ++c)
        FillBlock(*m->input[size_t(c)]->EVT, 0, Block, Noise(0.3f), size_t(c));
    std::atomic<bool> stop{false};
    std::thread engine([&] {
        while (!stop.load())
            m->Process();
    });
    for (int i = 0; i <= 300; ++i) {
        Band(m, 2 + i % 6, 100.0f + float(i), 1 + float(i % 5), float(i % 13) - 6);
        m->SetCoeffs(1, float(i % 100) / 100, 0.4f, false);
        if (i % 50 == 0) Drain(qtMain);
    }
    stop = true;
    engine.join();
    m->Process();
    for (int32_t b : {1, 2, 5}) {
        dsp::TdspCookFilter ref;
        ref.CalcFilterCoeffs(
            b == 1 ? dsp::cftHighShelf : dsp::cftPeaking, m->Freq[size_t(b)]->EVT->GetValue(),
            b == 1 ? 1 : m->Q[size_t(b)]->EVT->GetValue(), m->Gain[size_t(b)]->EVT->GetValue());
        for (int32_t c : {0, 11}) {
            const dsp::TFilterCoeffs k = m->ChannelDSP<TEQChannel>(c)->Filters[size_t(b)].Coeffs();
            EXPECT_EQ(k.a0, ref.a0) << b << " " << c;
            EXPECT_EQ(k.b1, ref.b1) << b << " " << c;
        }
    }
}

using EqualiserPatch = AudioPatchTest<Equaliser>;

// Equaliser (asked by its older number) -> threaded equaliser -> band bank,
// wired; a save and a load give the same file, and the loaded equaliser
// filters with its saved bands.
TEST_F(EqualiserPatch, AWiredChainSavesLoadsAndFiltersAsSaved) {
    auto* eq = dynamic_cast<EQ*>(patch->AddModule(316, 0, 0, "", "", false, 2));
    TuModule* wide = patch->AddModule(695, 0, 0, "", "", false, 9);
    TuModule* bank = patch->AddModule(694, 0, 0, "", "", false, 2);
    ASSERT_TRUE(eq && wide && bank);
    EXPECT_EQ(eq->ClassName(), "TpgAudio_Filter_Parametric_EQ");
    EXPECT_EQ(eq->nbPeakingEQ, 6);
    ASSERT_TRUE(patch->addConnexion(0, ByCaption(eq, "out 2")->ParamOrder, TTout, 1,
                                    ByCaption(wide, "in 9")->ParamOrder, TTIn));
    ASSERT_TRUE(patch->addConnexion(1, ByCaption(wide, "out 9")->ParamOrder, TTout, 2,
                                    ByCaption(bank, "in 1")->ParamOrder, TTIn));
    Band(eq, 4, 1000, 2, 9);
    Band(eq, 1, 8000, 1, 6);
    Band(dynamic_cast<EQ*>(wide), 0, 80, 1, 0);
    Blocks(10);
    ExpectSaveLoadSame(3);
    if (HasFatalFailure()) return;
    auto* loaded = dynamic_cast<EQ*>(patch->findModuleByIndex(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->isOn[4]->IsOn());
    EXPECT_FLOAT_EQ(Value(loaded, "gain 3"), 9);
    EQ* fresh = MakeEQ(2);
    Band(fresh, 4, 1000, 2, 9);
    Band(fresh, 1, 8000, 1, 6);
    const auto want = Run(fresh, 256, Impulse());
    const auto got = Run(loaded, 256, Impulse());
    for (size_t n = 0; n < 256; ++n)
        ASSERT_NEAR(got[0][n], want[0][n], 1e-6f) << n;
}

} // namespace
} // namespace tarvo::testing
