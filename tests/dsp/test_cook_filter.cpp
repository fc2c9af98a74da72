// The float kernels of the filter modules: the cookbook designs against
// their float32 transcription and scipy's freqz and lfilter of those
// coefficients (reference/cookfilter.txt), the one-pole designs against
// their closed forms, the design limits, and the coefficient snapshot that
// other threads read.
#include "audio/dsp/uDspIIRFilter.h"
#include "core/model/uSetEngineFormat.h"
#include "tests/dsp/reference_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <thread>
#include <vector>

using namespace tarvo;
using namespace tarvo::dsp;
using namespace tarvo::dsp::test;

namespace {

class CookFilter : public ::testing::Test {
  protected:
    void SetUp() override { SetEngineFormat(48000.0, 64); }
    void TearDown() override { SetEngineFormat(44100.0, 128); }
    static TdspCookFilter Cook(int32_t Typ, float F, float Q, float G) {
        TdspCookFilter k;
        k.CalcFilterCoeffs(Typ, F, Q, G);
        return k;
    }
    static bool SameCoeffs(const TdspIIRFilter& A, const TdspIIRFilter& B) {
        return A.a0 == B.a0 && A.a1 == B.a1 && A.a2 == B.a2 && A.b1 == B.b1 && A.b2 == B.b2;
    }
};

// The sum of |g| over the impulse response of the feedback 1/(1 - b1 z^-1 -
// b2 z^-2): how far a rounding inside the float recursion is carried on.
double FeedbackGain(float B1, float B2) {
    double g1 = 0, g2 = 0, sum = 0;
    for (int i = 0; i < 4096; ++i) {
        const double g = (i == 0 ? 1 : 0) + B1 * g1 + B2 * g2;
        g2 = g1;
        g1 = g;
        sum += std::fabs(g);
    }
    return sum;
}

TEST_F(CookFilter, DesignsAndResponsesMatchTheReference) {
    const std::vector<TReference> cases = ReadReference("cookfilter.txt");
    ASSERT_EQ(cases.size(), 312u);
    for (const TReference& r : cases) {
        const int32_t typ = std::stoi(r.Head[0]);
        const float f = std::stof(r.Head[1]), q = std::stof(r.Head[2]), g = std::stof(r.Head[3]);
        const double fs = std::stod(r.Head[4]);
        SetEngineFormat(fs, 64);
        TdspCookFilter k = Cook(typ, f, q, g);
        const std::vector<double>& c = r["coeffs"];
        const float got[5] = {k.a0, k.a1, k.a2, k.b1, k.b2};
        for (int i = 0; i < 5; ++i)
            ASSERT_FLOAT_EQ(got[i], float(c[size_t(i)])) << r.Describe() << " coefficient " << i;

        const std::vector<double>&freqs = r["freqs"], &mag = r["mag"];
        for (size_t i = 0; i < freqs.size(); ++i)
            ASSERT_NEAR(k.MagnitudeCalc(float(freqs[i])), mag[i], 1e-6 * std::max(mag[i], 1e-2))
                << r.Describe() << " at " << freqs[i] << " Hz";

        // In 64-sample blocks, so the state crosses block boundaries.
        const std::vector<double>& ir = r["impulse"];
        std::vector<float> in(ir.size(), 0.0f), out(ir.size(), 0.0f);
        in[0] = 1;
        for (size_t s = 0; s < in.size(); s += 64)
            k.Process(in.data() + s, out.data() + s, 1, 64);
        const double tol = 1e-6 * Scale(ir) * FeedbackGain(k.b1, k.b2);
        for (size_t i = 0; i < ir.size(); ++i)
            ASSERT_NEAR(out[i], ir[i], tol) << r.Describe() << " sample " << i;
    }
}

TEST_F(CookFilter, DesignLimitsAndResponseFacts) {
    // The 50 Hz floor is for low pass, band pass and notch only; 20 kHz caps every type.
    for (int32_t t = cftLowPass; t <= cftPeaking; ++t) {
        const bool floored = t == cftLowPass || t == cftBandPass || t == cftNotch;
        EXPECT_EQ(SameCoeffs(Cook(t, 10, 0.7f, 6), Cook(t, 50, 0.7f, 6)), floored) << t;
        EXPECT_TRUE(SameCoeffs(Cook(t, 30000, 0.7f, 6), Cook(t, 20000, 0.7f, 6))) << t;
    }
    // Shelves take their slope from q, at most 1.1.
    EXPECT_TRUE(SameCoeffs(Cook(cftLowShelf, 300, 2, 9), Cook(cftLowShelf, 300, 1.1f, 9)));
    EXPECT_FALSE(SameCoeffs(Cook(cftLowShelf, 300, 0.5f, 9), Cook(cftLowShelf, 300, 1.1f, 9)));
    // 0 dB shelves and peaks are flat.
    for (int32_t t : {cftLowShelf, cftHighShelf, cftPeaking}) {
        TdspCookFilter k = Cook(t, 1000, 2, 0);
        for (float hz : {20.f, 500.f, 1000.f, 8000.f, 23000.f})
            EXPECT_NEAR(k.MagnitudeCalc(hz), 1, 1e-5) << t << " " << hz;
    }
    // At the design frequency a low or high pass answers q and a band pass 1.
    for (float q : {0.5f, 0.707f, 3.f}) {
        EXPECT_NEAR(Cook(cftLowPass, 1000, q, 0).MagnitudeCalc(1000), q, 1e-4 * q);
        EXPECT_NEAR(Cook(cftHighPass, 1000, q, 0).MagnitudeCalc(1000), q, 1e-4 * q);
        EXPECT_NEAR(Cook(cftBandPass, 1000, q, 0).MagnitudeCalc(1000), 1, 1e-4);
        EXPECT_NEAR(Cook(cftBandPass, 1000, q, 0).MagnitudeCalc(0), 0, 1e-6);
    }
    // Another type number keeps the last design; a redesign keeps the state.
    TdspCookFilter k = Cook(cftPeaking, 700, 2, 6);
    const TdspCookFilter before = k;
    k.CalcFilterCoeffs(7, 100, 1, 0);
    k.CalcFilterCoeffs(-1, 100, 1, 0);
    EXPECT_TRUE(SameCoeffs(k, before));
    float x[4] = {1, 0.5f, -0.25f, 0}, y[4];
    k.Process(x, y, 1, 4);
    const float y1 = k.y1;
    k.CalcFilterCoeffs(cftLowPass, 300, 1, 0);
    EXPECT_EQ(k.y1, y1);
}

TEST_F(CookFilter, BlockLoopsAndTheUnityFilter) {
    // A new filter passes its input; the only change is the 1e-10 on a copy
    // of the first sample, and the caller's block is never written.
    const std::vector<float> x = {0, 0.25f, -1, 3, 0.5f};
    for (bool two : {true, false}) {
        TdspIIRFilter k;
        k.TwoPoles = two;
        std::vector<float> in = x, out(x.size(), 7.0f);
        k.Process(in.data(), out.data(), 1, int32_t(in.size()));
        EXPECT_EQ(in, x);
        EXPECT_FLOAT_EQ(out[0], 1e-10f);
        for (size_t i = 1; i < x.size(); ++i)
            EXPECT_EQ(out[i], x[i]) << two << " " << i;
    }
    // Size 0 touches nothing; the gain scales only the output, not the state.
    TdspCookFilter a = Cook(cftLowPass, 800, 0.7f, 0), b = a;
    float nothing = 5, kept = 9;
    a.Process(&nothing, &kept, 1, 0);
    EXPECT_EQ(kept, 9);
    EXPECT_EQ(a.y1, 0);
    std::vector<float> in(96), oa(96), ob(96), ip(96);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(std::sin(0.1 * double(i)));
    ip = in;
    a.Process(in.data(), oa.data(), 1, 48);
    b.Process(in.data(), ob.data(), 0.5f, 48);
    a.Process(in.data() + 48, oa.data() + 48, 1, 48);
    b.Process(in.data() + 48, ob.data() + 48, 0.5f, 48);
    TdspCookFilter c = Cook(cftLowPass, 800, 0.7f, 0);
    c.Process2PoleInPlace(ip.data(), 48);
    c.Process2PoleInPlace(ip.data() + 48, 48);
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(ob[i], 0.5f * oa[i]) << i;
        EXPECT_EQ(ip[i], oa[i]) << i;
    }
}

TEST_F(CookFilter, OnePoleDesignsAreTheirClosedForms) {
    for (double fs : {44100.0, 96000.0}) {
        SetEngineFormat(fs, 64);
        for (float f : {0.f, 30.f, 1000.f, 15000.f}) {
            const double c = std::exp(-2 * M_PI * f / fs);
            TdspOnePoleFilter lo, hi;
            EXPECT_FALSE(lo.TwoPoles);
            lo.CalcFilterCoeffs(opfLowPass, f);
            hi.CalcFilterCoeffs(opfHighPass, f);
            EXPECT_NEAR(lo.a0, 1 - c, 1e-6);
            EXPECT_EQ(lo.a1, 0);
            EXPECT_NEAR(lo.b1, c, 1e-6);
            EXPECT_NEAR(hi.a0, (1 + c) / 2, 1e-6);
            EXPECT_EQ(hi.a1, -hi.a0);
            EXPECT_NEAR(hi.b1, c, 1e-6);
            for (double hz : {10.0, 440.0, 0.4 * fs}) {
                const std::complex<double> z = std::polar(1.0, -2 * M_PI * hz / fs);
                // The closed forms of the float coefficients the design made.
                const double mlo = std::abs(double(lo.a0) / (1.0 - double(lo.b1) * z));
                const double mhi = std::abs(double(hi.a0) * (1.0 - z) / (1.0 - double(hi.b1) * z));
                EXPECT_NEAR(lo.MagnitudeCalc(float(hz)), mlo, 1e-6 * std::max(mlo, 1e-2)) << f << " " << hz;
                EXPECT_NEAR(hi.MagnitudeCalc(float(hz)), mhi, 1e-6 * std::max(mhi, 1e-2)) << f << " " << hz;
            }
        }
    }
    // At 0 Hz the low pass holds its output; type 2 keeps the last design.
    TdspOnePoleFilter k;
    k.CalcFilterCoeffs(opfLowPass, 0);
    EXPECT_EQ(k.a0, 0);
    EXPECT_EQ(k.b1, 1);
    k.CalcFilterCoeffs(opfHighPass, 500);
    const float a0 = k.a0, b1 = k.b1;
    k.CalcFilterCoeffs(2, 3000);
    EXPECT_EQ(k.a0, a0);
    EXPECT_EQ(k.b1, b1);
    // The first-order loop is the recursion a0 x + a1 x1 + b1 y1, at every
    // length (it runs in groups with a rest), in place or not, across two
    // blocks and with the gain on the output only, within the rounding of
    // its float state.
    for (bool inPlace : {false, true})
        for (int32_t len : {1, 2, 3, 4, 5, 6, 7, 8, 9, 64, 67}) {
            TdspOnePoleFilter f = k;
            std::vector<float> in(size_t(2 * len)), out(in.size());
            uint32_t seed = 12345;
            for (float& v : in) {
                seed = seed * 1664525u + 1013904223u;
                v = float(seed >> 8) / float(1 << 23) - 1;
            }
            const std::vector<float> x = in;
            float* dst = inPlace ? in.data() : out.data();
            f.Process(in.data(), dst, 0.5f, len);
            f.Process(in.data() + len, dst + len, 0.5f, len);
            double y = 0, x1 = 0;
            for (size_t i = 0; i < x.size(); ++i) {
                // The 1e-10 on the first sample of each block is below the tolerance.
                y = k.a0 * double(x[i]) + k.a1 * x1 + k.b1 * y;
                x1 = x[i];
                ASSERT_NEAR(dst[i], 0.5 * y, 1e-6) << inPlace << " " << len << " " << i;
            }
            EXPECT_NEAR(f.y1, y, 1e-6) << len;
            EXPECT_EQ(f.x1, x.back()) << len;
        }
}

// A reader racing the writer sees whole sets only.
TEST(FilterCoeffSnapshot, ReadersSeeWholeSets) {
    TFilterCoeffSnapshot s;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= 20000; ++i) {
            const float v = float(i);
            s.Write({v, v, v, v, v});
        }
        done = true;
    });
    int mixed = 0;
    while (!done) {
        const TFilterCoeffs c = s.Read();
        if (!(c.a1 == c.a0 && c.a2 == c.a0 && c.b1 == c.a0 && c.b2 == c.a0) && c.a0 != 1) ++mixed;
    }
    writer.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(s.Read().b2, 20000);
}

} // namespace
