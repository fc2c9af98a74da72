// The audio module bases: jacks built for the channel count, the bypass and
// on/off steps, the per-channel objects they own through rebuilds and
// destruction, and the octave divider built on them.
#include <cmath>
#include <memory>

#include "controls/standard/uSwitch.h"
#include "core/model/uEVT.h"
#include "modules/operators/pgAudioModule.h"
#include "primitives/uBlockRoutines.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

// Counts the live objects so that a leaked or early-freed one shows.
struct TCountedDSP : TAudioChannelDSP {
    TCountedDSP(int32_t c, float g) : Channel(c), Gain(g) { ++Live; }
    ~TCountedDSP() override { --Live; }
    static inline int Live = 0;
    int32_t Channel;
    float Gain;
};

// Multiplies each channel by the gain its object took when it was made.
class TTestAudio : public TpgAudioModule {
  public:
    using TpgAudioModule::TpgAudioModule;
    void onQuery() override {
        QueryCaption = "Test Audio";
        TpgAudioModule::onQuery();
    }
    void CreateControls() override {
        TpgAudioModule::CreateControls();
        gain = TuFader::CreateFloatSlider(this, "gain", 0, 0, "", "%.2f");
        registerControl(gain, true, false, true);
        gain->SetMinMax(0, 1);
        gain->SetValue(1, false);
    }
    void nbChannelsChanged() override {
        TpgAudioModule::nbChannelsChanged();
        if (OutputsOnly) {
            // a generator: the inlets go again
            CreateAudioIn(0);
        }
        SetChannelDSP([this](int32_t c) {
            return std::make_unique<TCountedDSP>(c, gain ? gain->EVT->GetValue() : 1.0f);
        });
    }
    void Process() override {
        if (ProcessActive()) return;
        ++Processed;
        for (int32_t c = 0; c < nbChannels; ++c) {
            TEVT& out = *output[size_t(c)]->EVT;
            if (size_t(c) < input.size()) input[size_t(c)]->EVT->copyto(out);
            for (int32_t i = 0; i < out.Flen; ++i)
                out.Pvalue[i] *= ChannelDSP<TCountedDSP>(c)->Gain;
        }
    }
    void ForgetControl(const TuFader* AControl) override {
        TpgAudioModule::ForgetControl(AControl);
        if (AControl == gain) gain = nullptr;
    }
    TuFader* gain = nullptr;
    bool OutputsOnly = false;
    int Processed = 0;
};

class TTestAudioWithCtrl : public TpgAudioModuleWithCtrl {
  public:
    using TpgAudioModuleWithCtrl::TpgAudioModuleWithCtrl;
    void CreateControls() override {
        TpgAudioModuleWithCtrl::CreateControls();
        CreateOnOff();
    }
};

class AudioModule : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        InitVector(false);
        B = EVTBlockSize();
        TCountedDSP::Live = 0;
    }
    TTestAudio* Make(int32_t Channels) { return NewModule<TTestAudio>(Patch, 0, 0, Channels, -1, false); }
    static void Fill(TEVT& ev, const std::vector<float>& v) {
        ev.setLen(int32_t(v.size()));
        for (size_t i = 0; i < v.size(); ++i)
            ev.Pvalue[i] = v[i];
    }
    static bool Silent(const TEVT& ev, int32_t Len) {
        if (ev.Flen != Len) return false;
        for (int32_t i = 0; i < Len; ++i)
            if (ev.Pvalue[i] != SilenceValue) return false;
        return true;
    }
    // Every jack in input and output is a registered terminal of M.
    template <class M> static int32_t RegisteredJacks(const M& m) {
        int32_t n = 0;
        for (auto* list : {&m.input, &m.output})
            for (TuVuMeter* j : *list)
                for (int32_t t = 0; t < m.LengthTabFaders; ++t)
                    if (m.TabFaders[size_t(t)].Control == j) ++n;
        return n;
    }
    int32_t B = 0;
};

TEST_F(AudioModule, JacksAndStateFollowTheChannelCount) {
    for (int32_t n : {0, 1, 2, 144}) {
        TCountedDSP::Live = 0;
        TTestAudio* m = Make(n);
        ASSERT_EQ(m->nbChannels, n);
        ASSERT_EQ(m->input.size(), size_t(n));
        ASSERT_EQ(m->output.size(), size_t(n));
        EXPECT_EQ(RegisteredJacks(*m), 2 * n);
        // bypass (hidden), in 1 .. in n, out 1 .. out n, then the subclass's own
        const TTabFaderElmt& by = m->TabFaders[0];
        EXPECT_EQ(by.Control, m->Bypass);
        EXPECT_TRUE(by.TerminalIn && by.TerminalOut && !by.VisibleByDefault);
        for (int32_t c = 0; c < n; ++c) {
            const TTabFaderElmt& in = m->TabFaders[size_t(1 + c)];
            const TTabFaderElmt& out = m->TabFaders[size_t(1 + n + c)];
            EXPECT_EQ(in.Control->GetCaption(), "in " + std::to_string(c + 1));
            EXPECT_EQ(out.Control->GetCaption(), "out " + std::to_string(c + 1));
            EXPECT_TRUE(in.TerminalIn && !in.TerminalOut && in.VisibleByDefault);
            EXPECT_TRUE(out.TerminalOut && !out.TerminalIn);
            EXPECT_EQ(in.addSeparator, c == 0);
            EXPECT_EQ(out.addSeparator, c == 0);
            if (c == 0) {
                EXPECT_EQ(in.SeparatorCaption, "audio in");
                EXPECT_EQ(out.SeparatorCaption, "audio out");
            }
            ASSERT_NE(m->ChannelDSP<TCountedDSP>(c), nullptr);
            EXPECT_EQ(m->ChannelDSP<TCountedDSP>(c)->Channel, c);
        }
        EXPECT_EQ(m->TabFaders[size_t(1 + 2 * n)].Control, m->gain);
        EXPECT_EQ(TCountedDSP::Live, n);
        m->Free();
        EXPECT_EQ(TCountedDSP::Live, 0) << "the module frees its channels' objects";
    }
}

TEST_F(AudioModule, BypassPassesEachInputThroughAndSilencesWhatHasNoInput) {
    TTestAudio* m = Make(2);
    m->gain->SetValue(0.5f, false);
    m->CallBack(m, MsgControl, idAudioChannelsChanged, 0);       // objects take the half gain
    const std::vector<float> a = {0.25f, -1, 3, 0, 7, -0.5f, 2}; // not a block: lengths travel too
    Fill(*m->input[0]->EVT, a);
    Fill(*m->input[1]->EVT, {1, 2});
    m->Process();
    EXPECT_EQ(m->Processed, 1);
    EXPECT_FLOAT_EQ(m->output[0]->EVT->Pvalue[2], 1.5f);
    m->Bypass->SetValue(1, false);
    m->Process();
    EXPECT_EQ(m->Processed, 1) << "a bypassed module does not process";
    EXPECT_TRUE(Equal(Read(*m->output[0]->EVT), E(a)));
    EXPECT_TRUE(Equal(Read(*m->output[1]->EVT), E{1, 2}));
    EXPECT_TRUE(Equal(Read(*m->input[0]->EVT), E(a))) << "the inlet is only read";

    auto* gen = new TTestAudio(Patch, 0, 0, 3, -1, false);
    gen->OutputsOnly = true;
    gen->CreateModule();
    ASSERT_EQ(gen->input.size(), 0u);
    ASSERT_EQ(gen->output.size(), 3u);
    Fill(*gen->output[1]->EVT, {9, 9});
    gen->Bypass->SetValue(1, false);
    gen->Process();
    for (TuVuMeter* o : gen->output)
        EXPECT_TRUE(Silent(*o->EVT, B)) << "an outlet without an inlet is silence of one block";
}

TEST_F(AudioModule, OnOffSilencesEveryOutletAndTheChannelCountHasAFloor) {
    auto* m = NewModule<TTestAudioWithCtrl>(Patch, 0, 0, 0, -1, false);
    ASSERT_EQ(m->nbChannels, 1) << "at least the query minimum";
    EXPECT_EQ(m->TabFaders[0].Control->GetCaption(), "where");
    EXPECT_EQ(m->TabFaders[1].Control, m->Bypass);
    EXPECT_TRUE(m->TabFaders[1].addSeparator);
    EXPECT_EQ(m->TabFaders[2].Control, m->input[0]);
    EXPECT_EQ(m->TabFaders[3].Control, m->output[0]);
    Fill(*m->output[0]->EVT, {4, 5, 6});
    EXPECT_FALSE(m->ProcessOnOff());
    EXPECT_EQ(m->output[0]->EVT->Flen, 3);
    m->OnOff->SetValue(0, false);
    EXPECT_TRUE(m->ProcessOnOff());
    EXPECT_TRUE(Silent(*m->output[0]->EVT, B));
    auto* big = NewModule<TTestAudioWithCtrl>(Patch, 0, 0, 144, -1, false);
    EXPECT_EQ(big->output.size(), 144u);
    EXPECT_EQ(RegisteredJacks(*big), 288);
}

// 2 -> 8 -> 2 channels by the rebuild message, then by the module base's
// rebuild (which frees every control first): jacks never dangle, the
// objects of the channels that go are freed, new ones take the controls'
// values.
TEST_F(AudioModule, RebuildsToMoreAndFewerChannelsFreeWhatGoes) {
    TTestAudio* m = Make(2);
    TuVuMeter* in1 = m->input[0];
    m->gain->SetValue(0.25f, false);
    const int locks = Patch->Locks;
    for (int32_t n : {8, 2}) {
        m->nbChannels = n;
        m->CallBack(m, MsgControl, idAudioChannelsChanged, 0);
        ASSERT_EQ(m->input.size(), size_t(n));
        EXPECT_EQ(m->input[0], in1) << "a kept channel keeps its jack and its wires";
        EXPECT_EQ(m->output[size_t(n - 1)]->GetCaption(), "out " + std::to_string(n));
        EXPECT_EQ(RegisteredJacks(*m), 2 * n);
        EXPECT_EQ(TCountedDSP::Live, n);
        EXPECT_EQ(m->DSP[size_t(n)], nullptr);
        EXPECT_FLOAT_EQ(m->ChannelDSP<TCountedDSP>(n - 1)->Gain, 0.25f);
    }
    EXPECT_GT(Patch->Locks, locks);
    EXPECT_EQ(Patch->LockDepth, 0);

    for (int32_t n : {8, 2}) {
        m->QueryIdx1 = n;
        m->ReCreateControls();
        ASSERT_EQ(m->nbChannels, n);
        ASSERT_EQ(m->output.size(), size_t(n));
        EXPECT_EQ(RegisteredJacks(*m), 2 * n);
        EXPECT_EQ(TCountedDSP::Live, n);
        for (int32_t c = 0; c < n; ++c)
            Fill(*m->input[size_t(c)]->EVT, {float(c)});
        m->Process();
        EXPECT_FLOAT_EQ(m->output[size_t(n - 1)]->EVT->Pvalue[0], float(n - 1));
    }
    EXPECT_EQ(Patch->LockDepth, 0);
}

// The divider's reference: a +-1 square of twice the input's period, low
// on each second half-period of the input, times the input, through the
// one-pole low-pass (k 0.9), in double precision.
class OctaveDivider : public AudioModule {
  protected:
    TpgAudioModule* Make1() {
        auto* m = dynamic_cast<TpgAudioModule*>(MakeNum(427, 1));
        EXPECT_NE(m, nullptr);
        return m;
    }
    // A sine of period 100 with a quarter-sample phase: no sample is exactly 0.
    static std::vector<float> Sine(int32_t N) {
        std::vector<float> x(static_cast<size_t>(N));
        for (int32_t n = 0; n < N; ++n)
            x[size_t(n)] = float(std::sin(2 * M_PI * (n + 0.25) / 100));
        return x;
    }
    // Runs x through M block by block (skipping Skip, which runs bypassed)
    // and gives the outlet's samples.
    std::vector<float> Run(TpgAudioModule* M, const std::vector<float>& x, int32_t Skip = -1) {
        std::vector<float> y;
        for (size_t b = 0; b * size_t(B) < x.size(); ++b) {
            Fill(*M->input[0]->EVT, {x.begin() + long(b * B), x.begin() + long((b + 1) * B)});
            M->Bypass->SetValue(int32_t(b) == Skip ? 1.0f : 0.0f, false);
            M->Process();
            const TEVT& o = *M->output[0]->EVT;
            EXPECT_EQ(o.Flen, B);
            y.insert(y.end(), o.Pvalue, o.Pvalue + o.Flen);
        }
        return y;
    }
};

TEST_F(OctaveDivider, ASineOfPeriod100GetsAFactorOfPeriod200) {
    TpgAudioModule* m = Make1();
    EXPECT_EQ(m->Num, 427);
    EXPECT_EQ(m->GetCaption(), "Octave Div");
    const int32_t N = B * ((2000 + B - 1) / B);
    const std::vector<float> x = Sine(N);
    const std::vector<float> y = Run(m, x);
    double acc = 0;
    for (int32_t n = 0; n < N; ++n) {
        const double f = ((n + 50) / 100) % 2 ? -1.0 : 1.0;
        acc = acc * 0.9 + 0.1 * f * x[size_t(n)];
        ASSERT_NEAR(y[size_t(n)], acc, 1e-5) << n;
    }
    // The output has a strong component at half the input's frequency, which the input lacks.
    auto at = [&](const std::vector<float>& v, double Period) {
        double re = 0, im = 0;
        for (int32_t n = 0; n < 1600; ++n) {
            re += v[size_t(N - 1600 + n)] * std::cos(2 * M_PI * n / Period);
            im += v[size_t(N - 1600 + n)] * std::sin(2 * M_PI * n / Period);
        }
        return std::hypot(re, im) / 1600;
    };
    EXPECT_GT(at(y, 200), 0.02);
    EXPECT_LT(at(x, 200), 1e-4);
}

// A bypassed block passes through and leaves the state: what follows is what
// a divider that never saw that block gives.
TEST_F(OctaveDivider, BypassPassesTheBlockAndKeepsTheState) {
    const std::vector<float> x = Sine(4 * B);
    std::vector<float> without(x.begin(), x.begin() + 2 * B);
    without.insert(without.end(), x.begin() + 3 * B, x.end());
    const std::vector<float> a = Run(Make1(), x, 2), b = Run(Make1(), without);
    for (int32_t n = 0; n < 4 * B; ++n) {
        const float want = n < 2 * B ? b[size_t(n)] : n < 3 * B ? x[size_t(n)] : b[size_t(n - B)];
        ASSERT_EQ(a[size_t(n)], want) << n;
    }
}

TEST_F(OctaveDivider, AConstantInputNeverFlipsAndIsReachedWithTheFilterTime) {
    TpgAudioModule* m = Make1();
    const std::vector<float> x(size_t(4 * B), 0.5f);
    const std::vector<float> y = Run(m, x);
    for (int32_t n = 0; n < 4 * B; n += 7)
        ASSERT_NEAR(y[size_t(n)], 0.5 * (1 - std::pow(0.9, n + 1)), 1e-5) << n;
}

} // namespace
} // namespace tarvo::testing
