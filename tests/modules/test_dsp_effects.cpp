// The effects on the DSP library (chorus, FDN, plate and diffusor reverbs)
// against the library's processors run directly with the values the controls
// stand for; rebuilds for the channel count and the rate keep those values;
// control edits racing the blocks.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/dsp/uDspChorus.h"
#include "audio/dsp/uDspFDNReverb.h"
#include "audio/dsp/uDspFilterMoog.h"
#include "audio/dsp/uDspPlateReverb.h"
#include "audio/dsp/uDspSincFIR.h"
#include "audio/dsp/uDspVocoder.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uEVT.h"
#include "core/model/uSetEngineFormat.h"
#include "modules/audio/pgAudioDspEffects.h"
#include "primitives/uBlockRoutines.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

using namespace tarvo::dsp;

// Compares the modules' output sample for sample with library processors set up by hand, so that
// what the module adds is tested: the conversion of control values, one processor per channel and
// the tiny offset against silence. A table of cases gives the inlet values, a reference builder
// and a check of one channel, and several tests loop over it. A second fixture does the same for
// the FIR module with its own block size. Both fixtures set the global engine format before a
// module is made and set it again on teardown. Where a second thread runs blocks, it holds the
// patch lock around them.
constexpr int32_t B = 64;
constexpr double Rate = 48000;

// A processor made and set through the library alone.
struct TRef {
    // Works in place: the buffer holds the input before the call and the output after it.
    std::function<void(float*, int32_t)> Run;
};

// Where a module adds the 1e-10 before its processor.
enum TAdd { ToEvery, ToFirst, ToNone };

// Values, Reference and Check describe the same state three times, so a changed number has to
// change in all of them.
struct TEffectCase {
    int32_t Num;
    const char* Caption;
    // The reference's input needs the same offset at the same samples, or the exact comparison
    // fails.
    TAdd Add;
    // Caption and value in the control's own unit, before the module converts it: "base delay" 30
    // stands for 0.03 in the processor.
    std::vector<std::pair<const char*, float>> Values;
    std::function<TRef()> Reference;
    // Expects channel c of M to stand for Values at rate R.
    std::function<void(TpgAudioModule*, int32_t, double)> Check;
};

// The closure shares ownership of the processor, so its delay lines and filter states live on from
// block to block for as long as the TRef does.
template <class P> TRef Own(std::shared_ptr<P> p) {
    return {[p](float* x, int32_t n) { p->ProcessBlock32(x, n); }};
}

const std::vector<TEffectCase>& Cases() {
    static const std::vector<TEffectCase> c = {
        {416,
         "Chorus",
         ToEvery,
         {{"depth", 0.3f}, {"stages", 2.6f}, {"speed", 3}, {"mix", 0.7f}, {"drift", 0}},
         [] {
             auto p = std::make_shared<TDspChorus32>();
             p->SetSampleRate(Rate);
             p->SetDepth(0.3f);
             p->SetStages(3); // 2.6 rounded
             p->SetSpeed(3);
             p->SetMix(0.7f);
             return Own(p);
         },
         [](TpgAudioModule* m, int32_t ch, double r) {
             auto* p = ChannelProcessor<TDspChorus32>(m, ch);
             ASSERT_NE(p, nullptr) << ch;
             EXPECT_EQ(p->SampleRate(), r);
             // The control holds a float, and 0.3f widened to double is not the double 0.3; the
             // exact comparison needs the widened one.
             EXPECT_EQ(p->Depth(), double(0.3f));
             EXPECT_EQ(p->Stages(), 3);
             EXPECT_EQ(p->Speed(), 3);
             EXPECT_EQ(p->Mix(), double(0.7f));
         }},
        {417,
         "FDN Legacy",
         ToFirst,
         {{"base delay", 30}, {"half life", 0.5f}, {"damping", 0.4f}, {"dry", 0.2f}, {"wet", 0.8f}},
         [] {
             auto p = std::make_shared<TDspFDNReverb32>();
             p->SetSampleRate(Rate);
             // No entry in Values sets these two angles. They have to match the module's own,
             // which the check covers indirectly by asking for a weight above 0.4 on all four
             // lines.
             p->SetInputAngle(30);
             p->SetOutputAngle(60);
             // Set through the list in SetValues, not through Values.
             p->SetGeometry(TReverbGeometry::rgRoom1);
             // Divided in double, which gives exactly the 0.03 that the check compares with; a
             // float division would not.
             p->SetBaseDelay(30 / 1000.0);
             p->SetHalfLife(0.5f);
             p->SetDamping(0.4f);
             p->SetDryMix(0.2f);
             p->SetWetMix(0.8f);
             return Own(p);
         },
         [](TpgAudioModule* m, int32_t ch, double r) {
             auto* p = ChannelProcessor<TDspFDNReverb32>(m, ch);
             ASSERT_NE(p, nullptr) << ch;
             EXPECT_EQ(p->SampleRate(), r);
             EXPECT_EQ(p->Geometry(), TReverbGeometry::rgRoom1);
             EXPECT_EQ(p->BaseDelay(), 0.03);
             EXPECT_EQ(p->WetMix(), double(0.8f));
             int32_t l[4];
             // Works out the delays anew for the rate, so the last line's length shows that rate,
             // base delay and geometry reached the network and not just the properties.
             ASSERT_TRUE(TDspFDNReverb32::DelaysFor(r, 0.03, TReverbGeometry::rgRoom1, l));
             EXPECT_EQ(p->FeedbackDelayNetwork().DelaySamples(3), l[3]);
             // Every line is fed and heard.
             for (int32_t i = 0; i < 4; ++i) {
                 EXPECT_GT(std::fabs(p->FeedbackDelayNetwork().InputVector(i)), 0.4) << i;
                 EXPECT_GT(std::fabs(p->FeedbackDelayNetwork().OutputVector(i)), 0.4) << i;
             }
         }},
        {428,
         "Plate Legacy",
         ToFirst,
         {{"decay", 0.3f}, {"diffusion", 0.6f}, {"in diffusion", 0.4f}, {"hi cut freq", 5000}},
         [] {
             auto p = std::make_shared<TPlateReverb>();
             // Modulation and pre-delay are not among Values; the reference fixes both at 0 to
             // match the module.
             p->SetModulation(0);
             p->SetPreDelay(0);
             p->SetSampleRate(Rate);
             p->SetDecay(0.3f);
             p->SetDecayDiffusion(0.6f);
             p->SetInputDiffusion(0.4f);
             p->SetDampingFrequency(5000);
             return Own(p);
         },
         [](TpgAudioModule* m, int32_t ch, double r) {
             auto* p = ChannelProcessor<TPlateReverb>(m, ch);
             ASSERT_NE(p, nullptr) << ch;
             EXPECT_EQ(p->SampleRate(), r);
             EXPECT_EQ(p->Decay(), 0.3f);
             EXPECT_EQ(p->DampingFrequency(), 5000);
             EXPECT_EQ(p->PreDelay(), 0);
         }},
        {429,
         "Diffusor Legacy",
         ToFirst,
         {{"feedback", 70}, {"size", 300}, {"jitter", 32}},
         [] {
             auto p = std::make_shared<TModulatedDiffusor>(512, 0.5f, 16);
             p->SetAmount(70 / 100.0f);
             p->SetBufferSize(300);
             p->SetExcursion(32);
             return Own(p);
         },
         [](TpgAudioModule* m, int32_t ch, double) {
             // The rate goes unused: size and jitter are expected to stay 300 and 32 at 48000 and
             // at 96000 alike.
             auto* p = ChannelProcessor<TModulatedDiffusor>(m, ch);
             ASSERT_NE(p, nullptr) << ch;
             EXPECT_EQ(p->Amount(), 0.7f);
             EXPECT_EQ(p->BufferSize(), 300);
             EXPECT_EQ(p->Excursion(), 32);
         }},
        {497,
         "Moog Filter",
         ToNone,
         {{"freq", 800}, {"Q", 3}},
         [] {
             auto p = std::make_shared<TLightweightImprovedClassicMoogFilter>();
             p->SetSampleRate(Rate);
             p->SetFrequency(800);
             p->SetResonance(3);
             // This filter takes an event instead of a plain array, so the samples are copied into
             // one, processed there and copied back.
             auto ev = std::make_shared<TEVT>(nullptr, B);
             return TRef{[p, ev](float* x, int32_t n) {
                 ev->setLen(n);
                 std::copy_n(x, n, ev->Pvalue);
                 p->ProcessSample32tirko(ev.get());
                 std::copy_n(ev->Pvalue, n, x);
             }};
         },
         [](TpgAudioModule* m, int32_t ch, double r) {
             auto* p = ChannelProcessor<TMoogChannel>(m, ch);
             ASSERT_NE(p, nullptr) << ch;
             // Values leaves the quality switch alone, so this also shows that a new module starts
             // with the high quality ladder.
             ASSERT_NE(p->Hi, nullptr);
             EXPECT_EQ(p->Hi->SampleRate(), r);
             EXPECT_EQ(p->Hi->Frequency(), 800);
             EXPECT_EQ(p->Hi->Resonance(), 3);
         }},
    };
    return c;
}

class DspEffects : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        InitVector(false);
        // Comes before any module is made, so that processors are built for this rate and block.
        SetEngineFormat(Rate, B);
    }
    void TearDown() override {
        SetEngineFormat(44100.0, 128);
        ModulesTest::TearDown();
    }
    TpgAudioModule* Make(int32_t Num, int32_t Channels) {
        auto* m = dynamic_cast<TpgAudioModule*>(MakeNum(Num, Channels));
        // A failure here does not stop the test and null is still returned, so a caller that goes
        // on to use the module has to assert it.
        EXPECT_NE(m, nullptr) << Num;
        return m;
    }
    // The case's values, as wires set them; the FDN's geometry as its list reports it.
    void SetValues(TpgAudioModule* M, const TEffectCase& C) {
        for (const auto& [capt, v] : C.Values)
            FeedTo(ByCaption(M, capt), {v});
        if (C.Num == 417) {
            static_cast<TuListBox*>(ByCaption(M, "geometry"))->setItemIndex(7); // "room1"
            // Drained so that the list's choice has reached the processors before they are checked
            // or run.
            Drain(qtMain, 2);
        }
    }
    static void Fill(TEVT& Ev, const std::vector<float>& V) {
        Ev.setLen(int32_t(V.size()));
        std::copy(V.begin(), V.end(), Ev.Pvalue);
    }
    // The sine grows with the channel, 0.3 then 0.6, so swapped channels show up. A click of 0.5
    // comes at samples 0, 997, 1994 and so on. n counts across blocks, which keeps the phase
    // continuous.
    static float Signal(int32_t c, int32_t n) {
        return float((c + 1) * 0.3 * std::sin(0.013 * n) + (n % 997 == 0 ? 0.5 : 0.0));
    }
    // Runs Blocks blocks through M and the references, expecting the same samples.
    void ExpectSameAsReference(TpgAudioModule* M, const TEffectCase& C, int32_t Blocks) {
        // The references start with empty delay lines, so M must not have processed a block since
        // its processors were made.
        std::vector<TRef> refs;
        for (int32_t c = 0; c < M->nbChannels; ++c)
            refs.push_back(C.Reference());
        std::vector<float> x(B);
        double energy = 0;
        for (int32_t b = 0; b < Blocks; ++b) {
            // One Process call serves all channels, so the inputs are all filled before it.
            for (int32_t c = 0; c < M->nbChannels; ++c) {
                TEVT& in = *M->input[size_t(c)]->EVT;
                in.setLen(B);
                for (int32_t i = 0; i < B; ++i)
                    in.Pvalue[i] = Signal(c, b * B + i);
            }
            M->Process();
            for (int32_t c = 0; c < M->nbChannels; ++c) {
                // Builds the reference's input from the signal again and adds the offset where the
                // module does: with ToFirst at i == 0 of each block, with ToEvery at each sample.
                for (int32_t i = 0; i < B; ++i)
                    x[size_t(i)] = Signal(c, b * B + i) +
                                   (C.Add == ToEvery || (C.Add == ToFirst && i == 0) ? SilenceValue : 0);
                refs[size_t(c)].Run(x.data(), B);
                const TEVT& out = *M->output[size_t(c)]->EVT;
                ASSERT_EQ(out.Flen, B);
                for (int32_t i = 0; i < B; ++i) {
                    // Equality is exact because both sides do the same float operations in the
                    // same order. The first difference ends the run, as later samples would differ
                    // through the feedback.
                    ASSERT_EQ(out.Pvalue[i], x[size_t(i)])
                        << C.Caption << " channel " << c << " sample " << b * B + i;
                    energy += double(x[size_t(i)]) * x[size_t(i)];
                }
            }
        }
        // Two silent outputs would also be equal; this makes sure that a signal came through.
        EXPECT_GT(energy, 0.01) << C.Caption; // not silence
    }
};

TEST_F(DspEffects, EachRunsTheLibraryProcessorPerChannelWithTheControlsValues) {
    for (const TEffectCase& c : Cases()) {
        TpgAudioModule* m = Make(c.Num, 2);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Num, c.Num);
        EXPECT_EQ(m->GetCaption(), c.Caption);
        SetValues(m, c);
        for (int32_t ch = 0; ch < 2; ++ch)
            c.Check(m, ch, Rate);
        // 40 blocks of 64 are 2560 samples, which takes in the clicks at 0, 997 and 1994.
        ExpectSameAsReference(m, c, 40);
    }
}

// New channels and a new rate make new processors with the values the
// controls stand at, never the library's defaults.
TEST_F(DspEffects, RebuildsForChannelsAndRateKeepTheCurrentValues) {
    for (const TEffectCase& c : Cases()) {
        SCOPED_TRACE(c.Caption);
        TpgAudioModule* m = Make(c.Num, 2);
        SetValues(m, c);
        // First grows from two channels to four, then shrinks to three.
        for (int32_t n : {4, 3}) {
            // Setting the count does nothing to the processors by itself; the callback makes them
            // anew.
            m->nbChannels = n;
            m->CallBack(m, MsgControl, idAudioChannelsChanged, 0);
            for (int32_t ch = 0; ch < n; ++ch)
                c.Check(m, ch, Rate);
            // The slot behind the last channel is empty, so shrinking has to drop the fourth
            // processor.
            EXPECT_EQ(m->DSP[size_t(n)], nullptr);
        }
        ExpectSameAsReference(m, c, 20);
        // The engine's format changes first and the module is told afterwards, so whatever it
        // rebuilds finds the new rate in both places.
        SetEngineFormat(96000.0, B);
        m->SetSamplerate(96000.0);
        for (int32_t ch = 0; ch < 3; ++ch)
            c.Check(m, ch, 96000.0);
        // The next case makes its module and its references at the usual rate again.
        SetEngineFormat(Rate, B);
        m->SetSamplerate(Rate);
    }
}

TEST_F(DspEffects, PlateProcessesWholeBlocksOnlyAndDecayStopsAt04) {
    TpgAudioModule* m = Make(428, 1);
    FeedTo(ByCaption(m, "decay"), {0.9f});
    EXPECT_EQ(ChannelProcessor<TPlateReverb>(m, 0)->Decay(), 0.4f);
    TEVT& in = *m->input[0]->EVT;
    in.setLen(B / 2);
    for (int32_t i = 0; i < B / 2; ++i)
        in.Pvalue[i] = 0.25f;
    m->Process();
    const E out = Read(*m->output[0]->EVT);
    ASSERT_EQ(out.Len, B / 2);
    // The offset goes in before the block length is looked at, so the first sample carries it even
    // though the reverb leaves this half block alone.
    EXPECT_EQ(out.V[0], 0.25f + SilenceValue);
    for (int32_t i = 1; i < B / 2; ++i)
        EXPECT_EQ(out.V[size_t(i)], 0.25f);
}

// A block shorter than the engine's goes through the chorus over its own
// length only.
TEST_F(DspEffects, ChorusProcessesAShortBlockOverItsLength) {
    TpgAudioModule* m = Make(416, 1);
    TDspChorus32 ref;
    // Just the rate and the mix are set, so the test also relies on the chorus's other controls
    // starting at the library's own defaults.
    ref.SetSampleRate(Rate);
    ref.SetMix(1);
    std::vector<float> x(B / 2);
    for (int32_t i = 0; i < B / 2; ++i)
        x[size_t(i)] = Signal(0, i);
    Fill(*m->input[0]->EVT, x);
    m->Process();
    // The chorus adds the offset to every sample, not just the first.
    for (float& v : x)
        v += SilenceValue;
    ref.ProcessBlock32(x.data(), B / 2);
    EXPECT_EQ(Read(*m->output[0]->EVT).V, x);
}

TEST_F(DspEffects, DiffusorLimitsAndChorusStagesRound) {
    TpgAudioModule* d = Make(429, 1);
    FeedTo(ByCaption(d, "feedback"), {100});
    FeedTo(ByCaption(d, "size"), {1});
    // Kept across the feeds below, which relies on "size" changing the same processor instead of
    // making a new one.
    auto* p = ChannelProcessor<TModulatedDiffusor>(d, 0);
    EXPECT_EQ(p->Amount(), 1);
    EXPECT_EQ(p->BufferSize(), 1);
    FeedTo(ByCaption(d, "size"), {1e9f}); // beyond the control: its largest
    EXPECT_EQ(p->BufferSize(), 100000);

    TpgAudioModule* c = Make(416, 1);
    FeedTo(ByCaption(c, "stages"), {2.6f});
    EXPECT_EQ(ChannelProcessor<TDspChorus32>(c, 0)->Stages(), 3);
    TpgAudioModule* f = Make(417, 1);
    FeedTo(ByCaption(f, "base delay"), {50});
    EXPECT_EQ(ChannelProcessor<TDspFDNReverb32>(f, 0)->BaseDelay(), 0.05);
}

// The light ladder's resonance is sqrt(Q / 6); the quality switch and the
// channel count make new ladders that keep "freq" and "Q".
TEST_F(DspEffects, MoogQualitySwitchKeepsFrequencyAndQ) {
    TpgAudioModule* m = Make(497, 2);
    Drain(qtMain, 2);
    TuFader* hiQ = ByCaption(m, "hi quality");
    FeedTo(ByCaption(m, "freq"), {500});
    hiQ->SetValue(0, false);
    // The switch takes effect on the main queue; until it is drained the channels may still hold
    // the other ladder.
    Drain(qtMain, 2);
    for (float q : {5.0f, 0.0f}) {
        FeedTo(ByCaption(m, "Q"), {q});
        auto* p = ChannelProcessor<TMoogChannel>(m, 1);
        // A channel holds one ladder at a time, so the unused pointer has to be null.
        ASSERT_NE(p->Lo, nullptr);
        EXPECT_EQ(p->Hi, nullptr);
        // Q 5 gives sqrt(5 / 6), about 0.913, and Q 0 gives 0; the frequency goes through
        // unconverted.
        EXPECT_FLOAT_EQ(float(p->Lo->res), std::sqrt(q / 6));
        EXPECT_EQ(p->Lo->cutoff, 500);
    }
    EXPECT_NEAR(std::sqrt(5.0 / 6), 0.913, 5e-4);
    FeedTo(ByCaption(m, "Q"), {4});
    // Channels added while the light ladder is chosen have to get light ladders too, with the
    // current Q.
    m->nbChannels = 4;
    m->CallBack(m, MsgControl, idAudioChannelsChanged, 0);
    for (int32_t c = 0; c < 4; ++c) {
        auto* p = ChannelProcessor<TMoogChannel>(m, c);
        ASSERT_NE(p->Lo, nullptr) << c;
        EXPECT_FLOAT_EQ(float(p->Lo->res), std::sqrt(4.0f / 6));
    }
    hiQ->SetValue(1, false);
    Drain(qtMain, 2);
    for (int32_t c = 0; c < 4; ++c) {
        auto* p = ChannelProcessor<TMoogChannel>(m, c);
        ASSERT_NE(p->Hi, nullptr) << c;
        EXPECT_EQ(p->Hi->Frequency(), 500);
        // The high quality ladder takes Q as it is. A 0.816 here would mean that the light
        // ladder's converted value had been carried over.
        EXPECT_EQ(p->Hi->Resonance(), 4);
    }
}

// Each channel's modulator shapes the same channel's carrier through its own
// vocoder, sample by sample; the shorter of the two blocks sets the length;
// the carrier inlets and the vocoders follow the channel count with the
// current times.
TEST_F(DspEffects, VocoderRunsEachChannelsModulatorOnItsCarrier) {
    TpgAudioModule* m = Make(459, 2);
    FeedTo(ByCaption(m, "attack time"), {5});
    FeedTo(ByCaption(m, "release time"), {30});
    Drain(qtMain, 2);
    // Looks the inlet up by its caption on each call; captions count from 1 and channels from 0.
    auto carrierOf = [&](int32_t c) { return ByCaption(m, "carrier " + std::to_string(c + 1))->EVT; };
    // A two-level wave of +-0.4 that steps 7 + c places through a cycle of 23, so each channel has
    // its own carrier.
    auto car = [](int32_t c, int32_t n) { return float((n * (7 + c)) % 23 < 11 ? 0.4 : -0.4); };
    std::vector<std::unique_ptr<TVocoder>> refs;
    for (int32_t c = 0; c < 2; ++c) {
        refs.push_back(std::make_unique<TVocoder>());
        refs.back()->SetSampleRate(Rate);
        refs.back()->SetAttack(5);
        refs.back()->SetRelease(30);
    }
    for (int32_t b = 0; b < 12; ++b) {
        // Block 5 halves channel 0's carrier to 32 samples and block 7 cuts channel 1's modulator
        // to 16, so each side is the shorter one once.
        const int32_t lens[2][2] = {{B, b == 5 ? B / 2 : B}, {b == 7 ? B / 4 : B, B}}; // modulator, carrier
        for (int32_t c = 0; c < 2; ++c) {
            m->input[size_t(c)]->EVT->setLen(lens[c][0]);
            for (int32_t i = 0; i < lens[c][0]; ++i)
                m->input[size_t(c)]->EVT->Pvalue[i] = Signal(c, b * B + i);
            carrierOf(c)->setLen(lens[c][1]);
            for (int32_t i = 0; i < lens[c][1]; ++i)
                carrierOf(c)->Pvalue[i] = car(c, b * B + i);
        }
        m->Process();
        for (int32_t c = 0; c < 2; ++c) {
            const int32_t n = std::min(lens[c][0], lens[c][1]);
            const TEVT& out = *m->output[size_t(c)]->EVT;
            ASSERT_EQ(out.Flen, n) << b;
            for (int32_t i = 0; i < n; ++i) {
                // The offset goes into the modulator and the carrier alike, at the first sample of
                // the block.
                const float add = i == 0 ? SilenceValue : 0;
                // The reference gets just the n samples the module may use; one more would leave
                // its envelopes ahead in the blocks that follow.
                const float want =
                    refs[size_t(c)]->ProcessSample(Signal(c, b * B + i) + add, car(c, b * B + i) + add);
                ASSERT_EQ(out.Pvalue[i], want) << c << " " << b * B + i;
            }
            EXPECT_EQ(m->input[size_t(c)]->EVT->Pvalue[0], Signal(c, b * B)); // the inlet stays as it came
        }
    }
    for (int32_t n : {4, 3}) {
        m->nbChannels = n;
        m->CallBack(m, MsgControl, idAudioChannelsChanged, 0);
        int32_t carriers = 0;
        // Counts the captions that begin with "carrier ", so an inlet left over from four channels
        // would show at three.
        for (int32_t t = 0; t < m->LengthTabFaders; ++t)
            if (T(m, t) && T(m, t)->GetCaption().rfind("carrier ", 0) == 0) ++carriers;
        EXPECT_EQ(carriers, n);
        for (int32_t c = 0; c < n; ++c) {
            auto* v = ChannelProcessor<TVocoder>(m, c);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->Attack(), 5);
            EXPECT_EQ(v->Release(), 30);
            EXPECT_EQ(v->SampleRate(), Rate);
        }
    }
    // A silent modulator leaves the loud carrier out.
    TpgAudioModule* q = Make(459, 1);
    double peak = 0;
    for (int32_t b = 0; b < 20; ++b) {
        Fill(*q->input[0]->EVT, std::vector<float>(B, 0.0f));
        TEVT& c = *ByCaption(q, "carrier 1")->EVT;
        c.setLen(B);
        for (int32_t i = 0; i < B; ++i)
            c.Pvalue[i] = car(0, b * B + i);
        q->Process();
        for (float v : Read(*q->output[0]->EVT).V)
            peak = std::max(peak, double(std::fabs(v)));
    }
    // The bound is not 0 because the silent modulator still gets the offset at the start of each
    // block.
    EXPECT_LT(peak, 1e-6);
}

// Values typed on the main thread land between blocks (the block holds the
// patch lock, as the engine's does); run under TSan this shows no race.
TEST_F(DspEffects, MainThreadEditsRaceNoBlock) {
    for (int32_t num : {416, 417, 429, 497}) {
        TpgAudioModule* m = Make(num, 2);
        std::atomic<bool> stop{false};
        std::atomic<int> blocks{0};
        std::thread patchThread([&] {
            while (!stop) {
                // The lock covers the filling of the inlets as well as Process, so an edit falls
                // between whole blocks.
                Patch->LockPatch();
                for (TuVuMeter* in : m->input) {
                    in->EVT->setLen(B);
                    for (int32_t i = 0; i < B; ++i)
                        in->EVT->Pvalue[i] = float(i % 7) * 0.1f;
                }
                m->Process();
                Patch->unLockPatch();
                ++blocks;
            }
        });
        // Runs until 300 blocks have passed instead of a fixed number of edits, so both threads
        // are busy together whatever their speed.
        for (int i = 0; blocks < 300; ++i) {
            const float t = float(i % 11) / 10;
            if (num == 416) {
                ByCaption(m, "depth")->SetValue(t, false);
                ByCaption(m, "stages")->SetValue(1 + 9 * t, false);
            } else if (num == 417) {
                static_cast<TuListBox*>(ByCaption(m, "geometry"))->setItemIndex(i % 17);
                // Work that the list hands to the main queue is done here, on the main thread,
                // while blocks go on.
                Drain(qtMain, 1);
                ByCaption(m, "base delay")->SetValue(1 + 99 * t, false);
            } else if (num == 497) {
                ByCaption(m, "hi quality")->SetValue(float(i % 2), false);
                Drain(qtMain, 1);
                ByCaption(m, "Q")->SetValue(5 * t, false);
            } else {
                ByCaption(m, "size")->SetValue(1 + 5000 * t, false);
                ByCaption(m, "jitter")->SetValue(16 + 1000 * t, false);
            }
        }
        stop = true;
        // Joined before the outlet is read, so the last block is complete and nothing writes to it
        // any more.
        patchThread.join();
        // A NaN or an infinity caught in a feedback path would still be there in the last block.
        for (float v : Read(*m->output[1]->EVT).V)
            ASSERT_TRUE(std::isfinite(v)) << num;
    }
}

} // namespace
} // namespace tarvo::testing

namespace tarvo::testing {
namespace {

constexpr int32_t FB = 128; // the FIR cases' block

class FIRFilter : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        InitVector(false);
        SetEngineFormat(Rate, FB);
    }
    void TearDown() override {
        SetEngineFormat(44100.0, 128);
        ModulesTest::TearDown();
    }
    TpgAudioModule* Make(int32_t Channels) { return dynamic_cast<TpgAudioModule*>(MakeNum(820, Channels)); }
    static TuListBox* List(TpgAudioModule* M, const char* Capt) {
        return static_cast<TuListBox*>(ByCaption(M, Capt));
    }
    // One block of x on every channel (channel c gets x times c + 1), the first channel's output.
    static std::vector<float> Block(TpgAudioModule* M, const float* x) {
        // The other channels get a louder copy, so a leak between channels would alter the first
        // channel's output.
        for (int32_t c = 0; c < M->nbChannels; ++c) {
            TEVT& in = *M->input[size_t(c)]->EVT;
            in.setLen(FB);
            for (int32_t i = 0; i < FB; ++i)
                in.Pvalue[i] = x[i] * float(c + 1);
        }
        M->Process();
        const TEVT& o = *M->output[0]->EVT;
        EXPECT_EQ(o.Flen, FB);
        // Copies the samples out, as the next block overwrites the outlet. A negative length
        // counts as empty.
        return {o.Pvalue, o.Pvalue + std::max(o.Flen, 0)};
    }
    // The output of Blocks blocks after a unit impulse.
    static std::vector<float> Impulse(TpgAudioModule* M, int32_t Blocks) {
        std::vector<float> y, x(FB, 0.0f);
        x[0] = 1;
        for (int32_t b = 0; b < Blocks; ++b) {
            const std::vector<float> o = Block(M, x.data());
            y.insert(y.end(), o.begin(), o.end());
            // The following blocks are all zeros, so what comes out is the rest of the kernel: 256
            // taps need two blocks of 128.
            x[0] = 0;
        }
        return y;
    }
    static std::vector<float> Kernel(int32_t Type, float Lo, float Hi, int32_t N,
                                     TFIRWindowType W = TFIRWindowType::wtHamming) {
        std::vector<float> h(static_cast<size_t>(N));
        // The library takes cutoffs as a fraction of the sample rate, 100 / 48000 being about
        // 0.0021. The division is done in double and then narrowed, and the exact comparison hangs
        // on such details.
        const float lo = float(Lo / Rate), hi = float(Hi / Rate);
        switch (Type) {
        case 1:
            DesignHighPassFIR(h, W, hi);
            break;
        case 2:
            DesignBandPassFIR(h, W, lo, hi);
            break;
        case 3:
            DesignBandStopFIR(h, W, lo, hi);
            break;
        default:
            // The low pass takes its cutoff from Lo, the high pass from Hi; each ignores the other
            // value.
            DesignLowPassFIR(h, W, lo);
            break;
        }
        return h;
    }
};

// A unit impulse gives the library's kernel from the same block on, for each
// type; band pass and stop take "low freq" above "hi freq" as they stand.
TEST_F(FIRFilter, AnImpulseGivesTheLibrarysKernelInTheSameBlock) {
    struct {
        int32_t Type;
        float Lo, Hi;
        int32_t Window;
    } cases[] = {{0, 100, 1000, 2}, {1, 100, 3000, 2},  {2, 500, 4000, 0},
                 {3, 500, 4000, 3}, {2, 5000, 1000, 2}, {3, 5000, 1000, 4}};
    for (const auto& k : cases) {
        TpgAudioModule* m = Make(2);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetCaption(), "FIR");
        FeedTo(ByCaption(m, "low freq"), {k.Lo});
        FeedTo(ByCaption(m, "hi freq"), {k.Hi});
        List(m, "type")->setItemIndex(k.Type);
        List(m, "window")->setItemIndex(k.Window);
        const std::vector<float> h =
            Kernel(k.Type, k.Lo, k.Hi, 2 * FB, static_cast<TFIRWindowType>(k.Window));
        // One block more than the kernel is long: samples 0 to 255 are the taps and 256 to 383
        // have to be exactly 0.
        std::vector<float> y = Impulse(m, 3);
        ASSERT_EQ(y.size(), size_t(3 * FB));
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_EQ(y[i], i < h.size() ? h[i] : 0.0f) << k.Type << " tap " << i;
    }
    // A fresh filter is a hamming low pass at "low freq" over two blocks of taps.
    EXPECT_EQ(Impulse(Make(1), 2), Kernel(0, 100, 1000, 2 * FB));
}

// One block of taps at a block of 128 makes a ring of 10240: blocks 79 and
// 159 reach its end, and every block matches the direct convolution in double.
TEST_F(FIRFilter, TheBlocksThatReachTheRingsEndMatchTheDirectConvolution) {
    TpgAudioModule* m = Make(1);
    // Item k of this list stands for k + 1 blocks of taps, so item 0 makes 128.
    List(m, "fir length")->setItemIndex(0);
    FeedTo(ByCaption(m, "low freq"), {3000});
    const std::vector<float> h = Kernel(0, 3000, 1000, FB);
    std::vector<float> x(size_t(170 * FB));
    uint32_t r = 12345;
    for (float& v : x) {
        // A fixed generator, so a failure can be repeated. The unsigned product wraps by
        // definition, and the upper 24 bits fit a float exactly, giving values from -1 up to but
        // not including 1.
        r = r * 1664525u + 1013904223u;
        v = float(r >> 8) / float(1 << 24) * 2 - 1;
    }
    double worst = 0;
    // The ring holds 10240 / 128 = 80 blocks, so 170 blocks go round it twice and ten blocks
    // further.
    for (int32_t b = 0; b < 170; ++b) {
        const std::vector<float> y = Block(m, x.data() + b * FB);
        for (int32_t i = 0; i < FB; ++i) {
            const int64_t t = int64_t(b) * FB + i;
            double want = 0;
            // The sum of h[k] x x[t - k]; stopping at k <= t treats the input before the first
            // sample as silence.
            for (int32_t k = 0; k < FB && k <= t; ++k)
                want += double(h[size_t(k)]) * x[size_t(t - k)];
            worst = std::max(worst, std::fabs(y[size_t(i)] - want));
        }
    }
    // A tolerance is needed here, unlike above: the module sums in float and the expectation in
    // double.
    EXPECT_LT(worst, 1e-5);
}

// A block of another length than the engine's passes unfiltered.
TEST_F(FIRFilter, ABlockOfAnotherLengthPassesAsItCame) {
    TpgAudioModule* m = Make(1);
    // One length below the engine's block and one above it; the output equals the input exactly,
    // with no offset added.
    for (int32_t len : {FB / 2, 2 * FB}) {
        std::vector<float> x(size_t(len), 0.5f);
        TEVT& in = *m->input[0]->EVT;
        in.setLen(len);
        std::copy(x.begin(), x.end(), in.Pvalue);
        m->Process();
        EXPECT_EQ(Read(*m->output[0]->EVT).V, x) << len;
    }
}

// A new length takes effect at the next block with cleared rings, whether
// chosen on the main thread while blocks run or from the patch thread (which
// hands the work to the main thread).
TEST_F(FIRFilter, ALengthChangeOnARunningPatchStartsCleanAtTheNextBlock) {
    TpgAudioModule* m = Make(2);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread patchThread([&] {
        // The constant 0.5 leaves a history in the rings that would show up in the impulse
        // response below if it were not cleared.
        std::vector<float> x(FB, 0.5f);
        while (!stop) {
            Patch->LockPatch();
            Block(m, x.data());
            Patch->unLockPatch();
            ++blocks;
        }
    });
    for (int i = 0; blocks < 200; ++i) {
        List(m, "fir length")->setItemIndex(i % 8);
        std::this_thread::yield();
    }
    stop = true;
    patchThread.join();
    // Picks item 3, or 4 if the list already stands at 3, so that the choice below is a real
    // change.
    const int32_t k = List(m, "fir length")->getItemIndex() == 3 ? 4 : 3;
    List(m, "fir length")->setItemIndex(k);
    // For item 3 the kernel has 4 x 128 = 512 taps, and four blocks of output have to match it
    // from the first sample on.
    EXPECT_EQ(Impulse(m, k + 1), Kernel(0, 100, 1000, (k + 1) * FB)); // nothing left of the constant input
    // The thread ends at once and plays the patch thread's part; the change itself is carried out
    // by the drain that follows.
    std::thread([&] { List(m, "fir length")->setItemIndex(0); }).join();
    Drain(qtMain, 2);
    const std::vector<float> y = Impulse(m, 2);
    const std::vector<float> h = Kernel(0, 100, 1000, FB);
    // The new kernel fills one block, so the first of the two is compared.
    EXPECT_EQ(std::vector<float>(y.begin(), y.begin() + FB), h);
}

} // namespace
} // namespace tarvo::testing
