// Utility modules: the data and MIDI delays against the block duration, the
// swing of triggers and notes against the master synchro's beat position, and
// Perlin noise against an independent computation of its formula.
#include <cmath>

#include "controls/standard/uListbox.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/utility/uPerlinNoise.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

// ---- Delay ----

enum { dBypass, dIn, dOut, dDelay, dClear };

class DelayModules : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        SavedDur = TarvoSettings.BlocDurationMs;
        TarvoSettings.BlocDurationMs = 128 * 1000.0f / 44100; // 2.9025 ms
    }
    void TearDown() override {
        TarvoSettings.BlocDurationMs = SavedDur;
        ModulesTest::TearDown();
    }
    // Runs blocks, feeding Input[i] in block i (nothing after), and returns the
    // block numbers in which "out" held something, with what it held.
    static std::vector<std::pair<int, E>> Run(TuModule* M, const std::vector<E>& Input, int Blocks) {
        std::vector<std::pair<int, E>> got;
        for (int b = 0; b < Blocks; ++b) {
            if (size_t(b) < Input.size()) Feed(M, dIn, Input[size_t(b)]);
            M->Process();
            if (T(M, dOut)->EVT->Flen > 0) got.push_back({b, Out(M, dOut)});
        }
        return got;
    }
    float SavedDur = 0;
};

TEST_F(DelayModules, AnInputComesOutWholeBlocksLater) {
    struct Case {
        float DelayMs;
        int WantBlock;
    } cases[] = {{100, 34}, {2.9f, 0}, {0, 0}, {5.9f, 2}, {1e9f, 1000}, {-50, 0}};
    EXPECT_EQ(T(MakeNum(481), dDelay)->EVT->GetValue(), 100); // the default, within the range
    TarvoSettings.BlocDurationMs = 0; // before the setup sets it: the engine format's block
    EXPECT_EQ(T(MakeNum(481), dDelay)->EVT->GetValue(), 100);
    TarvoSettings.BlocDurationMs = 128 * 1000.0f / 44100;
    for (const Case& c : cases) {
        TuModule* m = MakeNum(481);
        T(m, dDelay)->EVT->Pvalue[0] = c.DelayMs;
        const auto got = Run(m, {E({1, 2, 3})}, 1003);
        ASSERT_EQ(got.size(), 1u) << c.DelayMs;
        EXPECT_EQ(got[0].first, c.WantBlock) << c.DelayMs;
        EXPECT_TRUE(Equal(got[0].second, E({1, 2, 3})));
    }
}

TEST_F(DelayModules, EventsKeepTheirBitsAndClearEmptiesTheRing) {
    TuModule* m = MakeNum(482);
    EXPECT_EQ(T(m, dIn)->GetCaption(), "midi in");
    T(m, dDelay)->EVT->Pvalue[0] = 10; // 3 blocks
    TEVT& in = *T(m, dIn)->EVT;
    in.setLen(16);
    for (int32_t i = 0; i < 16; ++i)
        in.SetMIDIArrayValue(i, TMIDI{uint8_t(i), 144, uint8_t(60 + i), uint8_t(i == 5 ? 0 : 255)});
    TEVT sent(nullptr, 16);
    in.copyto(sent);
    for (int b = 0; b < 3; ++b)
        m->Process();
    m->Process();
    EXPECT_TRUE(T(m, dOut)->EVT->Compare(sent));

    // Stored, then cleared before it comes out: nothing comes out.
    sent.copyto(in);
    m->Process();
    T(m, dClear)->SetValue(1, true);
    EXPECT_TRUE(Run(m, {}, 5).empty());

    // Bypassed, "out" is "in" in the same block.
    T(m, dBypass)->EVT->Pvalue[0] = 1;
    sent.copyto(in);
    m->Process();
    EXPECT_TRUE(T(m, dOut)->EVT->Compare(sent));
}

// ---- Swing ----

enum { sBypass, sIn, sOut, sSwing, sBase };

class SwingModules : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        Sync = std::make_unique<TuSynchroPanel>(nullptr, 0, 0, 300, 65);
        InstallMasterSynchro(Sync.get());
    }
    void TearDown() override {
        InstallMasterSynchro(nullptr);
        Sync.reset();
        ModulesTest::TearDown();
    }
    // One block at beat position Ppq; a trigger arrives when Trigger is set.
    // True when the block released one.
    bool TriggerBlock(TuModule* M, double Ppq, bool Trigger) {
        Sync->SetPpqPos(Ppq);
        T(M, sIn)->EVT->setLen(1);
        T(M, sIn)->EVT->Pvalue[0] = Trigger ? 1 : 0;
        M->Process();
        return T(M, sOut)->EVT->Pvalue[0] == 1;
    }
    // One block of the MIDI swing with the messages given; the messages out.
    std::vector<TMIDI> MidiBlock(TuModule* M, double Ppq, const std::vector<TMIDI>& In) {
        Sync->SetPpqPos(Ppq);
        TEVT& in = *T(M, sIn)->EVT;
        in.setLen(int32_t(In.size()));
        for (size_t i = 0; i < In.size(); ++i)
            in.SetMIDIArrayValue(int32_t(i), In[i]);
        M->Process();
        in.setLen(0);
        std::vector<TMIDI> out;
        const TEVT& o = *T(M, sOut)->EVT;
        for (int32_t i = 0; i < o.Flen; ++i)
            out.push_back(*o.GetMIDIArrayValue(i));
        return out;
    }
    std::unique_ptr<TuSynchroPanel> Sync;
};

TEST_F(SwingModules, OffBeatTriggersWaitForTheSwungPosition) {
    struct Case {
        float Swing;
        int Base;        // 0 beat, 1 8th ...
        double At;       // beat position of the trigger
        double FirstOut; // first of the following positions that releases it
    } cases[] = {
        {0, 1, 0.47, 0.50},           // straight: held to the middle of the pair
        {0, 1, 0.30, 0.30},           // on the beat half: at once
        {0, 1, 0.45, 0.45},           // the edge passes at once
        {0, 1, 0.52, 0.52},           // past the swung position: at once
        {100, 1, 0.50, 0.6666},       // "8th" at 100: to two thirds of the beat
        {100, 0, 2 * 0.47, 2 * 0.6667}, // "beat": a pair is two beats
        {50, 2, 0.5 * 0.5, 0.5 * 0.5834}, // "16th": half a beat
    };
    for (const Case& c : cases) {
        TuModule* m = MakeNum(485);
        T(m, sSwing)->EVT->Pvalue[0] = c.Swing;
        static_cast<TuListBox*>(T(m, sBase))->setItemIndex(c.Base);
        const double pair = std::ldexp(1.0, 1 - c.Base); // beats in a pair
        bool out = TriggerBlock(m, c.At, true);
        double releasedAt = out ? c.At : -1;
        for (double q = c.At + 0.01 * pair; releasedAt < 0 && q < c.At + 0.5 * pair; q += 0.01 * pair)
            if (TriggerBlock(m, q, false)) releasedAt = q;
        EXPECT_NEAR(releasedAt, c.FirstOut, 0.0101 * pair) << c.Swing << " " << c.Base << " " << c.At;
        EXPECT_FALSE(TriggerBlock(m, releasedAt + 0.011 * pair, false)); // once
    }
}

TEST_F(SwingModules, NoteOffsFollowTheirNoteOnsAndOtherMessagesAreDropped) {
    TuModule* m = MakeNum(486);
    EXPECT_EQ(T(m, sBase)->SavedName, "quantiz");
    T(m, sSwing)->EVT->Pvalue[0] = 100; // swung to 0.666
    const TMIDI on{1, 144, 60, 100}, off{1, 128, 60, 0}, cc{1, 176, 7, 10}, on2{1, 144, 62, 90},
        off2{1, 128, 62, 0};
    auto sameAs = [](const std::vector<TMIDI>& a, const std::vector<TMIDI>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::memcmp(&a[i], &b[i], 4) != 0) return false;
        return true;
    };
    // Held back by 0.166 of a pair (beat base: the pair is two beats).
    EXPECT_TRUE(MidiBlock(m, 2 * 0.5, {on, cc}).empty());
    EXPECT_TRUE(sameAs(MidiBlock(m, 2 * 0.6667, {}), {on}));
    // Its note-off, arriving at once-position 0.7, waits as long: to 0.8666.
    EXPECT_TRUE(MidiBlock(m, 2 * 0.70, {off}).empty());
    EXPECT_TRUE(MidiBlock(m, 2 * 0.85, {}).empty());
    EXPECT_TRUE(sameAs(MidiBlock(m, 2 * 0.87, {}), {off}));
    // A note that passed at once leaves no delay for its note-off.
    EXPECT_TRUE(sameAs(MidiBlock(m, 2 * 0.10, {on2}), {on2}));
    EXPECT_TRUE(sameAs(MidiBlock(m, 2 * 0.20, {off2}), {off2}));
}

TEST_F(SwingModules, ANoteOffDuePastThePairComesOutInTheNextPair) {
    TuModule* m = MakeNum(486);
    T(m, sSwing)->EVT->Pvalue[0] = 100;
    const TMIDI on{1, 144, 64, 100}, off{1, 128, 64, 0};
    EXPECT_TRUE(MidiBlock(m, 2 * 0.46, {on}).empty());
    EXPECT_EQ(MidiBlock(m, 2 * 0.67, {}).size(), 1u); // held 0.2066
    EXPECT_TRUE(MidiBlock(m, 2 * 0.95, {off}).empty()); // due at 1.1566
    EXPECT_TRUE(MidiBlock(m, 2 * 0.99, {}).empty());
    EXPECT_TRUE(MidiBlock(m, 2 * 1.10, {}).empty());
    const auto out = MidiBlock(m, 2 * 1.16, {});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Msg, 128);
}

TEST_F(SwingModules, MidiOutNeverTakesMoreThanABlockOfMessages) {
    TuModule* m = MakeNum(486);
    const int32_t room = TarvoSettings.BLOC;
    ASSERT_LE(room + 10, 255); // the pool holds them all
    std::vector<TMIDI> many;
    for (int32_t i = 0; i < room + 10; ++i)
        many.push_back(TMIDI{1, 144, uint8_t(i % 128), 100});
    EXPECT_TRUE(MidiBlock(m, 2 * 0.47, many).empty());
    EXPECT_EQ(MidiBlock(m, 2 * 0.51, {}).size(), size_t(room));
    EXPECT_EQ(MidiBlock(m, 2 * 0.52, {}).size(), 10u); // the rest, in the next block
}

// ---- Perlin noise ----

// The noise of one octave as its formula reads, from the generator's tables.
double ReferenceNoise1D(const TuPerlinNoiseGenerator& G, double x) {
    const double t = x + 4096;
    const int b0 = int(std::trunc(t)) & 255, b1 = (b0 + 1) & 255;
    const double r0 = t - std::trunc(t), r1 = r0 - 1;
    const double s = r0 * r0 * (3 - 2 * r0);
    const double u = r0 * G.G1[size_t(G.P[size_t(b0)])], v = r1 * G.G1[size_t(G.P[size_t(b1)])];
    return u + s * (v - u);
}

TEST(PerlinNoise, TablesAndNoiseFollowTheFormula) {
    TuPerlinNoiseGenerator g, h;
    g.initnoise(1234);
    h.initnoise(1234);
    EXPECT_EQ(g.P, h.P); // a seed gives the same tables
    std::vector<int32_t> sorted(g.P.begin(), g.P.begin() + 256);
    std::sort(sorted.begin(), sorted.end());
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ(sorted[size_t(i)], i); // a permutation
    for (int32_t i = 0; i < 258; ++i)
        ASSERT_EQ(g.P[size_t(256 + i)], g.P[size_t(i)]);
    for (const auto& v : g.G2) {
        const double l = std::hypot(v[0], v[1]);
        EXPECT_TRUE(l == 0 || std::fabs(l - 1) < 1e-12);
    }
    for (double x : {0.0, 0.25, 1.5, 7.75, 100.3, 255.9, -3.2}) {
        EXPECT_NEAR(g.Noise1D(x), ReferenceNoise1D(g, x), 1e-12) << x;
        EXPECT_NEAR(g.Noise1D(x), g.Noise1D(x + 256), 1e-9) << "repeats every 256";
    }
    for (double x : {0.0, 3.0, 17.0}) {
        EXPECT_EQ(g.Noise1D(x), 0);
        EXPECT_EQ(g.Noise2D(x, 5), 0);
        EXPECT_EQ(g.Noise3D(x, 5, 9), 0);
    }
    // Octaves: the weighted sum at doubling frequencies, mapped around 0.5.
    const double x = 0.37, f = 1.3, p = 0.6;
    double sum = 0;
    for (int i = 0; i < 4; ++i)
        sum += std::pow(p, i) * ReferenceNoise1D(g, f * std::pow(2, i) * x);
    EXPECT_NEAR(g.perlinNoise1D(x, 4, f, p), (sum + 1) * 0.5, 1e-12);
    EXPECT_NEAR(g.perlinNoise1D(x, 1, f, p), (ReferenceNoise1D(g, x) + 1) * 0.5, 1e-12); // no frequency
    EXPECT_EQ(g.perlinNoise1D(x, 0, f, p), 0.5);
    EXPECT_NE(g.P, [] {
        TuPerlinNoiseGenerator o;
        o.initnoise(4321);
        return o.P;
    }());
}

enum { pOn, pOut, pMin, pMax, pFreq, pOct, pPers, pInc, pSync, pTrig, pRestart, pSeed };

class PerlinModule : public ModulesTest {
  protected:
    static std::vector<float> Blocks(TuModule* M, int N) {
        std::vector<float> v;
        for (int i = 0; i < N; ++i) {
            M->Process();
            v.push_back(T(M, pOut)->EVT->GetValue());
        }
        return v;
    }
};

TEST_F(PerlinModule, WandersBetweenItsBoundsAndRestartsTheSameWay) {
    TuModule* m = MakeNum(845);
    T(m, pOct)->EVT->Pvalue[0] = 1;
    T(m, pInc)->EVT->Pvalue[0] = 250; // whole numbers every fourth block
    const std::vector<float> a = Blocks(m, 40);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_GE(a[i], 0.2f);
        EXPECT_LE(a[i], 0.8f);
        if (i % 4 == 3) {
            EXPECT_FLOAT_EQ(a[i], 0.5f) << i;
        }
    }
    T(m, pRestart)->SetValue(1, true);
    Drain(qtMain);
    EXPECT_EQ(Blocks(m, 40), a);

    // Mirrored bounds.
    T(m, pRestart)->SetValue(0, false);
    T(m, pRestart)->SetValue(1, true);
    Drain(qtMain);
    T(m, pMin)->EVT->Pvalue[0] = 10;
    T(m, pMax)->EVT->Pvalue[0] = 0;
    const std::vector<float> b = Blocks(m, 40);
    for (size_t i = 0; i < b.size(); ++i)
        EXPECT_NEAR(b[i], 10 - 10 * a[i], 1e-4);

    // A new seed, another path.
    T(m, pSeed)->SetValue(1, true);
    Drain(qtMain);
    T(m, pRestart)->SetValue(0, false);
    T(m, pRestart)->SetValue(1, true);
    Drain(qtMain);
    EXPECT_NE(Blocks(m, 40), b);
}

TEST_F(PerlinModule, TriggersStepItAndOffMakesItNull) {
    TuModule* m = MakeNum(845);
    static_cast<TuListBox*>(T(m, pSync))->setItemIndex(0); // "trigger input"
    const std::vector<float> held = Blocks(m, 3);
    EXPECT_EQ(held, std::vector<float>(3, held[0]));
    T(m, pTrig)->EVT->Pvalue[0] = 1;
    m->Process();
    const float stepped = T(m, pOut)->EVT->GetValue();
    EXPECT_NE(stepped, held[0]);
    EXPECT_EQ(T(m, pTrig)->EVT->Pvalue[0], 0); // consumed
    EXPECT_EQ(Blocks(m, 2), std::vector<float>(2, stepped));

    T(m, pOn)->EVT->Pvalue[0] = 0;
    m->Process();
    EXPECT_EQ(T(m, pOut)->EVT->Flen, -1);

    T(m, pOn)->EVT->Pvalue[0] = 1;
    static_cast<TuListBox*>(T(m, pSync))->setItemIndex(1);
    T(m, pInc)->EVT->Pvalue[0] = 0;
    const std::vector<float> still = Blocks(m, 3);
    EXPECT_EQ(still, std::vector<float>(3, still[0]));
}

TEST_F(PerlinModule, TheModuleFactoryMakesTheUtilityModules) {
    for (auto [num, caption] : {std::pair{481, "Delay"}, {482, "Delay"}, {485, "Swing"}, {486, "Swing"},
                                {845, "Perlin Noise"}}) {
        TuModule* m = MakeNum(num);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Num, num);
        EXPECT_EQ(m->GetCaption(), caption);
    }
}

} // namespace
} // namespace tarvo::testing
