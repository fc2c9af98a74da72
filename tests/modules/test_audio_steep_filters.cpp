// The Butterworth, Linkwitz-Riley and formant modules: levels of steady
// sines against the closed form of the design, the channel range, the gain's
// glide, order and type changes while running, the formant's vowels against
// its kernel, and the three in a wired patch that saves and loads.
#include <cmath>

#include "audio/dsp/uDspFormantFilter.h"
#include "core/ini/uMemIniFile.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "tests/modules/AudioEffectsTestSupport.h"

namespace tarvo::testing {
namespace {

class SteepFilters : public AudioEffectsTest {
  protected:
    // The level in dB of a steady sine of Hz after the module, over whole
    // periods once the transient has gone.
    float SineLevel(TpgAudioModule* M, float Hz, size_t Channel = 0) {
        const int32_t total = 48000, tail = 9600;
        const std::vector<float> y = Run(M, total, Sine(1, Hz))[Channel];
        double re = 0, im = 0;
        for (int32_t n = total - tail; n < total; ++n) {
            const double w = 2 * M_PI * Hz * n / 48000.0;
            re += y[size_t(n)] * std::sin(w);
            im += y[size_t(n)] * std::cos(w);
        }
        return float(20 * std::log10(2 * std::hypot(re, im) / tail));
    }
    // 10 log10 |H|^2 of the prewarped bilinear Butterworth design.
    static float DesignDb(bool Low, int32_t Order, float Fc, float Hz) {
        double r = std::tan(M_PI * Hz / 48000) / std::tan(M_PI * Fc / 48000);
        if (!Low) r = 1 / r;
        return float(-10 * std::log10(1 + std::pow(r, 2 * Order)));
    }
};

TEST_F(SteepFilters, SteadySinesComeOutAtTheDesignLevel) {
    struct Case {
        int32_t Num, Type, Order;
        float Fc, Hz, Db; // Db NAN: from the design
    };
    const Case cases[] = {
        {693, 1, 4, 100, 100, -3.0103f},   {332, 1, 2, 100, 100, -6.0206f}, {693, 0, 4, 100, 100, -3.0103f},
        {332, 0, 2, 1000, 1000, -6.0206f}, {693, 0, 5, 1000, 2000, NAN},    {693, 1, 3, 2000, 1000, NAN},
        {332, 0, 2, 500, 250, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Num);
        SCOPED_TRACE(c.Hz);
        TpgAudioModule* m = MakeAudio(c.Num, 1);
        Item(m, "type", c.Type);
        Set(m, "freq", c.Fc);
        Set(m, "order", float(c.Order));
        const float want =
            std::isnan(c.Db) ? (c.Num == 332 ? 2 : 1) * DesignDb(c.Type == 0, c.Order, c.Fc, c.Hz) : c.Db;
        EXPECT_NEAR(SineLevel(m, c.Hz), want, 0.01f);
    }
}

TEST_F(SteepFilters, ANewLinkwitzRileyIsAFourthOrderBranchWithoutGain) {
    TpgAudioModule* m = MakeAudio(332, 2);
    EXPECT_EQ(m->QueryCaption, "Linkwitz-Riley");
    EXPECT_EQ(m->GetCaption(), "Linkwitz-Riley");
    EXPECT_EQ(m->Num, 332);
    EXPECT_FLOAT_EQ(ByCaption(m, "order")->EVT->GetValue(), 2);
    for (const char* hidden : {"gain", "order"})
        EXPECT_EQ(m->GetLocation(ByCaption(m, hidden)), IsInvisible) << hidden;
    // Order 2 twice at 100 Hz: 8 octaves above, the low pass is 4 x 2 x 6 dB per octave down.
    EXPECT_NEAR(SineLevel(m, 800), 2 * DesignDb(true, 2, 100, 800), 0.05f);
}

TEST_F(SteepFilters, OnlyTheChannelRangeIsFiltered) {
    TpgAudioModule* two = MakeAudio(693, 2);
    EXPECT_EQ(two->GetLocation(ByCaption(two, "process channels start index")), IsInvisible);
    TpgAudioModule* m = MakeAudio(693, 4);
    EXPECT_NE(m->GetLocation(ByCaption(m, "process channels end index")), IsInvisible);
    Set(m, "freq", 20000);
    ByCaption(m, "process channels start index")->SetValue(2, false);
    ByCaption(m, "process channels end index")->SetValue(3, false);
    const TSignal s = Noise(1);
    auto y = Run(m, 2048, s);
    for (size_t c : {size_t(0), size_t(3)})
        for (int32_t n = 0; n < 2048; ++n)
            ASSERT_EQ(y[c][size_t(n)], s(n, c)) << c << " " << n;
    for (size_t c : {size_t(1), size_t(2)})
        EXPECT_NE(y[c][100], s(100, c)) << c;
    // A start above the end filters nothing.
    ByCaption(m, "process channels start index")->SetValue(4, false);
    ByCaption(m, "process channels end index")->SetValue(1, false);
    y = Run(m, 256, s);
    for (size_t c = 0; c < 4; ++c)
        EXPECT_EQ(y[c][10], s(10, c)) << c;
}

TEST_F(SteepFilters, TheGainGlidesPerSampleTowardsItsTarget) {
    TpgAudioModule* m = MakeAudio(693, 1);
    Set(m, "freq", 20000);
    Set(m, "order", 1);
    Run(m, 4800, Constant(1)); // settled at unity (the glide starts at 0 in a running patch)
    Set(m, "gain", -80);
    const std::vector<float> y = Run(m, 48000, Constant(1))[0];
    EXPECT_GT(y[0], 0.97f); // no cut
    EXPECT_LT(y[1], y[0]);
    // 0.99 per sample: after 460 samples about 1 % is left.
    EXPECT_NEAR(y[459] / y[0], std::pow(0.99f, 459.0f), 0.002f);
    EXPECT_NEAR(Db(y.back()), -80, 0.1f);
}

TEST_F(SteepFilters, OrderAndTypeChangesApplyWhileRunning) {
    TpgAudioModule* m = MakeAudio(693, 2);
    Set(m, "freq", 1000);
    EXPECT_NEAR(SineLevel(m, 2000), DesignDb(true, 4, 1000, 2000), 0.01f);
    Set(m, "order", 5);
    EXPECT_NEAR(SineLevel(m, 2000, 1), DesignDb(true, 5, 1000, 2000), 0.01f);
    Item(m, "type", 1);
    EXPECT_NEAR(SineLevel(m, 2000), DesignDb(false, 5, 1000, 2000), 0.01f);
    // The new kernels start clear: DC through the high pass dies away.
    const std::vector<float> y = Run(m, 9600, Constant(0.5f))[0];
    EXPECT_LT(std::fabs(y.back()), 1e-4f);
}

TEST_F(SteepFilters, FormantVowelsFollowTheKernelOnEveryChannel) {
    TpgAudioModule* m = MakeAudio(329, 3);
    EXPECT_EQ(m->GetCaption(), "Formant");
    // An impulse: the first sample is c0 times (1 + 1e-10).
    auto y = Run(m, 64, [](int32_t n, size_t) { return n == 0 ? 1.0f : 0.0f; });
    for (size_t c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(y[c][0], 8.11044e-06f) << c;
    // A then U at a block boundary, the memory kept: the same as the kernel fed alike.
    TpgAudioModule* f = MakeAudio(329, 1);
    dsp::TdspFormantFilter k;
    const TSignal s = Noise(0.1f);
    std::vector<float> want;
    for (int32_t vowel : {0, 4}) {
        Item(f, "type", vowel);
        const std::vector<float> got = Run(f, 512, s)[0];
        for (int32_t b = 0; b < 512; b += Block) {
            std::vector<float> x(static_cast<size_t>(Block)), o(static_cast<size_t>(Block));
            for (int32_t i = 0; i < Block; ++i)
                x[size_t(i)] = s(b + i, 0);
            k.process(x.data(), o.data(), Block, vowel, 1e-10f);
            want.insert(want.end(), o.begin(), o.end());
        }
        for (int32_t n = 0; n < 512; ++n)
            ASSERT_EQ(got[size_t(n)], want[want.size() - 512 + size_t(n)]) << vowel << " " << n;
    }
    // Silence in: the 1e-10 offsets stay tiny.
    TpgAudioModule* q = MakeAudio(329, 1);
    const std::vector<float> quiet = Run(q, 4800, Constant(0))[0];
    for (float v : quiet)
        ASSERT_LT(std::fabs(v), 1e-6f);
    // An empty inlet gives an empty outlet.
    q->input[0]->EVT->setLen(0);
    q->Process();
    EXPECT_EQ(q->output[0]->EVT->Flen, 0);
}

using SteepFiltersPatch = AudioPatchTest<SteepFilters>;

// Butterworth -> Linkwitz-Riley (asked by its older number) -> formant; after
// a save and a load the loaded type is the one that filters.
TEST_F(SteepFiltersPatch, AWiredChainSavesLoadsAndFiltersAsSaved) {
    TuModule* bw = patch->AddModule(693, 0, 0, "", "", false, 2);
    TuModule* lr = patch->AddModule(201, 0, 0, "", "", false, 2);
    TuModule* fo = patch->AddModule(329, 0, 0, "", "", false, 2);
    ASSERT_TRUE(bw && lr && fo);
    EXPECT_EQ(lr->Num, 332);
    EXPECT_EQ(lr->ClassName(), "TpgAudio_Filter_Linkwitz_Riley");
    EXPECT_EQ(bw->GetCaption(), "BW Filter");
    ASSERT_TRUE(patch->addConnexion(0, ByCaption(bw, "out 2")->ParamOrder, TTout, 1,
                                    ByCaption(lr, "in 2")->ParamOrder, TTIn));
    ASSERT_TRUE(patch->addConnexion(1, ByCaption(lr, "out 2")->ParamOrder, TTout, 2,
                                    ByCaption(fo, "in 2")->ParamOrder, TTIn));
    Item(bw, "type", 1);
    Set(bw, "freq", 1234);
    Set(bw, "order", 7);
    Item(fo, "type", 2);
    Blocks(3);
    ExpectSaveLoadSame(3);
    if (HasFatalFailure()) return;
    auto* loaded = dynamic_cast<TpgAudioModule*>(patch->findModuleByIndex(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_NEAR(SineLevel(loaded, 1234), -3.0103f, 0.01f);
    EXPECT_NEAR(SineLevel(loaded, 617), DesignDb(false, 7, 1234, 617), 0.01f);
}

} // namespace
} // namespace tarvo::testing
