// The spectrum array modules fed as wires feed them: polar round trips and
// the shorter length, the phase vocoder's formulas, its wrap at pi and its
// first frame against zeros, and the polar shifter at 0, +12 and -12.
#include <cmath>
#include <vector>

#include "core/base/uEngineFormat.h"
#include "core/model/uSetEngineFormat.h"
#include "modules/audio/pgFFTSpectral.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

class FFTSpectral : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        SetEngineFormat(48000.0, 64);
    }
    void TearDown() override {
        SetEngineFormat(44100.0, 128);
        ModulesTest::TearDown();
    }
    static std::vector<float> Values(TuModule* M, const std::string& Capt) {
        const TEVT& e = *ByCaption(M, Capt)->EVT;
        return std::vector<float>(e.Pvalue, e.Pvalue + std::max(0, e.Flen));
    }
};

TEST_F(FFTSpectral, PolarConversionRoundTripsAtTheShorterLength) {
    TuModule* c2p = MakeNum(226);
    TuModule* p2c = MakeNum(225);
    ASSERT_TRUE(c2p && p2c);
    EXPECT_EQ(c2p->GetCaption(), "Cart2Pol");
    FeedTo(ByCaption(c2p, "real"), E{3, -1, 0, -2, 7});
    FeedTo(ByCaption(c2p, "imaginary"), E{4, 1, -2, 0});
    c2p->Process();
    const std::vector<float> mag = Values(c2p, "magnitude"), ph = Values(c2p, "phase");
    ASSERT_EQ(mag.size(), 4u);
    const float wantMag[] = {5, std::sqrt(2.0f), 2, 2};
    const float wantPh[] = {std::atan2(4.0f, 3.0f), float(3 * M_PI / 4), float(-M_PI / 2), float(M_PI)};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(mag[i], wantMag[i], 1e-6f) << i;
        EXPECT_NEAR(ph[i], wantPh[i], 1e-6f) << i;
    }
    // Nothing new, nothing computed: the outlets keep their values.
    c2p->Process();
    EXPECT_EQ(Values(c2p, "magnitude"), mag);
    FeedTo(ByCaption(p2c, "magnitude"), E(mag));
    FeedTo(ByCaption(p2c, "phase"), E(ph));
    p2c->Process();
    const std::vector<float> re = Values(p2c, "real"), im = Values(p2c, "imaginary");
    const float wantRe[] = {3, -1, 0, -2}, wantIm[] = {4, 1, -2, 0};
    ASSERT_EQ(re.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(re[i], wantRe[i], 1e-5f) << i;
        EXPECT_NEAR(im[i], wantIm[i], 1e-5f) << i;
    }
}

TEST_F(FFTSpectral, PhaseVocoderFormulasAndItsWrap) {
    EXPECT_EQ(PhaseWrap(float(M_PI)), float(M_PI));
    EXPECT_LT(PhaseWrap(std::nextafter(float(M_PI), 4.0f)), 0.0f);
    EXPECT_EQ(PhaseWrap(-float(M_PI)), -float(M_PI));
    EXPECT_GT(PhaseWrap(std::nextafter(-float(M_PI), -4.0f)), 0.0f);

    TuModule* fwd = MakeNum(569);
    TuModule* inv = MakeNum(570);
    ASSERT_TRUE(fwd && inv);
    constexpr int32_t n = 4;
    const double w = 48000.0 / (2 * n), s = 48000.0 / (2 * M_PI * n);
    // The first frame is compared with zeros, the second with the first;
    // the result is there at once, without a processing step.
    const std::vector<float> frames[] = {{0.5f, -1, float(M_PI), 2}, {1.0f, 2.5f, -3, -2}};
    std::vector<float> memo(n, 0.0f);
    for (const std::vector<float>& phases : frames) {
        FeedTo(ByCaption(fwd, "phase"), E(phases));
        const std::vector<float> freq = Values(fwd, "freq");
        ASSERT_EQ(freq.size(), size_t(n));
        for (int32_t i = 0; i < n; ++i) {
            double d = double(phases[size_t(i)]) - memo[size_t(i)];
            if (d > M_PI + 1e-6) d -= 2 * M_PI;
            if (d < -M_PI - 1e-6) d += 2 * M_PI;
            EXPECT_NEAR(freq[size_t(i)], w * i - d * s, 1e-2) << i;
            memo[size_t(i)] = phases[size_t(i)];
        }
        // The inverse, from the same memory, gives the phases back.
        FeedTo(ByCaption(inv, "freq"), E(freq));
        const std::vector<float> back = Values(inv, "phase");
        ASSERT_EQ(back.size(), size_t(n));
        for (int32_t i = 0; i < n; ++i)
            EXPECT_NEAR(back[size_t(i)], phases[size_t(i)], 1e-4) << i;
    }
}

TEST_F(FFTSpectral, PolarShifterMovesBinsByThePitchRatio) {
    struct TCase {
        float Pitch;
        std::vector<float> Mag, Freq;
    };
    // Magnitudes 1 .. 8, frequencies 10 .. 80 in bins 0 .. 7.
    const TCase cases[] = {
        {0, {1, 2, 3, 4, 5, 6, 7, 8}, {10, 20, 30, 40, 50, 60, 70, 80}},
        // Bin i to 2 i, frequency doubled; the upper half is dropped.
        {12, {1, 0, 2, 0, 3, 0, 4, 0}, {20, 0, 40, 0, 60, 0, 80, 0}},
        // i / 2 rounded half to even: bins 3, 4 and 5 meet in bin 2.
        {-12, {1 + 2, 3, 4 + 5 + 6, 7, 8, 0, 0, 0}, {15, 15, 75, 35, 40, 0, 0, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Pitch);
        TuModule* m = MakeNum(697);
        ASSERT_NE(m, nullptr);
        FeedTo(ByCaption(m, "pitch"), E{c.Pitch});
        FeedTo(ByCaption(m, "magnitude in"), E{1, 2, 3, 4, 5, 6, 7, 8});
        FeedTo(ByCaption(m, "freq in"), E{10, 20, 30, 40, 50, 60, 70, 80});
        m->Process();
        EXPECT_TRUE(Equal(E(Values(m, "magnitude out")), E(c.Mag))) << Show(E(Values(m, "magnitude out")));
        EXPECT_TRUE(Equal(E(Values(m, "freq out")), E(c.Freq))) << Show(E(Values(m, "freq out")));
    }
    // Inputs of different lengths: the shorter one; empty ones give empty outlets.
    TuModule* m = MakeNum(697);
    FeedTo(ByCaption(m, "magnitude in"), E{1, 2, 3});
    FeedTo(ByCaption(m, "freq in"), E{5});
    m->Process();
    EXPECT_TRUE(Equal(Out(m, ByCaption(m, "magnitude out")->ParamOrder), E{1}));
    FeedTo(ByCaption(m, "freq in"), E::Empty());
    m->Process();
    EXPECT_EQ(ByCaption(m, "freq out")->EVT->Flen, 0);
}

} // namespace
} // namespace tarvo::testing
