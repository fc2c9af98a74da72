// Windowed-sinc FIR design: the given kernels, odd lengths against numpy's
// windows and sinc (make_fir_reference.py), the even lengths' odd core, the
// responses against scipy (make_fir_response_reference.py) with the stated
// attenuation, and lengths from 0 to 50,000 taps.
#include "audio/dsp/uDspSincFIR.h"

#include <gtest/gtest.h>

#include "reference_data.h"

#include <cmath>
#include <complex>
#include <map>
#include <string>
#include <vector>

using namespace tarvo::dsp;

namespace {

void ExpectTaps(const std::vector<float>& Got, const std::vector<double>& Want, double Tolerance,
                const std::string& What) {
    ASSERT_EQ(Got.size(), Want.size()) << What;
    for (size_t i = 0; i < Want.size(); ++i)
        EXPECT_NEAR(Got[i], Want[i], Tolerance) << What << " tap " << i;
}

TEST(DspSincFIR, GivenKernels) {
    std::vector<float> k(5);
    CalcSincKernel(k, 0.25f);
    ExpectTaps(k, {0, 0.3183099, 0.5, 0.3183099, 0}, 1e-7, "sinc");
    EXPECT_EQ(k[2], 0.5f);
    std::vector<float> w(5, 1.0f);
    ApplyHammingWindow(w);
    ExpectTaps(w, {0.08, 0.54, 1, 0.54, 0.08}, 1e-7, "hamming");
    DesignLowPassFIR(k, TFIRWindowType::wtHamming, 0.25f);
    ExpectTaps(k, {0, 0.1718873, 0.5, 0.1718873, 0}, 1e-7, "low-pass");
    DesignHighPassFIR(k, TFIRWindowType::wtHamming, 0.25f);
    ExpectTaps(k, {0, -0.1718873, 0.5, -0.1718873, 0}, 1e-7, "high-pass");

    // Even length: the first N - 1 taps are the odd design about the centre
    // (the tap before the middle), the last one is 0.
    std::vector<float> e(4, 9.0f);
    CalcSincKernel(e, 0.25f);
    ExpectTaps(e, {0.3183099, 0.5, 0.3183099, 0}, 1e-7, "even sinc");
    DesignLowPassFIR(e, TFIRWindowType(9), 0.25f);
    ExpectTaps(e, {0.3183099, 0.5, 0.3183099, 0}, 1e-7, "unknown window");
    DesignHighPassFIR(e, TFIRWindowType(9), 0.25f);
    ExpectTaps(e, {-0.3183099, 0.5, -0.3183099, 0}, 1e-7, "even high-pass");

    std::vector<float> b(9);
    DesignBandStopFIR(b, TFIRWindowType::wtBlackman, 0.2f, 0.2f);
    ExpectTaps(b, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1e-7, "band-stop f1 = f2");
    DesignBandPassFIR(b, TFIRWindowType::wtBlackman, 0.2f, 0.2f);
    ExpectTaps(b, std::vector<double>(9, 0.0), 1e-7, "band-pass f1 = f2");
}

TEST(DspSincFIR, OddLengthsFollowNumpy) {
    const std::map<std::string, TFIRWindowType> windows{{"blackman", TFIRWindowType::wtBlackman},
                                                        {"hanning", TFIRWindowType::wtHanning},
                                                        {"hamming", TFIRWindowType::wtHamming}};
    const auto cases = tarvo::dsp::test::ReadReference("fir.txt");
    ASSERT_EQ(cases.size(), 48u);
    for (const auto& c : cases) {
        const TFIRWindowType w = windows.at(c.Head[1]);
        std::vector<float> k(size_t(std::stoi(c.Head[2])));
        if (c.Head[0] == "window") {
            std::fill(k.begin(), k.end(), 1.0f);
            if (w == TFIRWindowType::wtBlackman) ApplyBlackmanWindow(k);
            if (w == TFIRWindowType::wtHanning) ApplyHanningWindow(k);
            if (w == TFIRWindowType::wtHamming) ApplyHammingWindow(k);
        } else {
            const float f1 = std::stof(c.Head[3]), f2 = std::stof(c.Head[4]);
            if (c.Head[0] == "lowpass") DesignLowPassFIR(k, w, f1);
            if (c.Head[0] == "highpass") DesignHighPassFIR(k, w, f2);
            if (c.Head[0] == "bandstop") DesignBandStopFIR(k, w, f1, f2);
            if (c.Head[0] == "bandpass") DesignBandPassFIR(k, w, f1, f2);
        }
        ExpectTaps(k, c["values"], 2e-6, c.Describe());
    }
}

// The Blackman-Harris window is symmetric like the others; the Gaussian is
// 1 at the middle and e^-5 at the ends.
TEST(DspSincFIR, BlackmanHarrisAndGaussianWindows) {
    std::vector<float> bh(8, 1.0f);
    ApplyBlackmanHarrisWindow(bh);
    auto harris = [](double t, double M) {
        const double x = 2 * M_PI * t / M;
        return 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    };
    for (size_t i = 0; i < bh.size(); ++i) {
        EXPECT_NEAR(bh[i], harris(double(i), 7), 5e-7) << i; // 32-bit cosine arguments
        EXPECT_NEAR(bh[i], bh[7 - i], 5e-7) << i;
    }

    std::vector<float> g(9, 1.0f);
    ApplyGaussianWindow(g);
    EXPECT_EQ(g[4], 1.0f);
    EXPECT_NEAR(g[0], std::exp(-5.0), 1e-7);
    EXPECT_NEAR(g[8], std::exp(-5.0), 1e-7);
    EXPECT_NEAR(g[2], std::exp(-5.0 / 4), 1e-7);
}

// No length breaks a design: an empty kernel stays empty (the high- and
// band-pass wrote their centre tap out of bounds), one tap has a window of 1,
// and 50,000 taps keep the Gaussian's M² in range.
TEST(DspSincFIR, AnyLengthIsSafe) {
    for (TFIRWindowType w : {TFIRWindowType::wtBlackman, TFIRWindowType::wtHanning, TFIRWindowType::wtHamming,
                             TFIRWindowType::wtBlackmanHarris, TFIRWindowType::wtGaussian}) {
        std::vector<float> none;
        DesignLowPassFIR(none, w, 0.1f);
        DesignHighPassFIR(none, w, 0.1f);
        DesignBandStopFIR(none, w, 0.1f, 0.2f);
        DesignBandPassFIR(none, w, 0.1f, 0.2f);
        EXPECT_TRUE(none.empty());
        std::vector<float> one(1);
        DesignLowPassFIR(one, w, 0.1f);
        EXPECT_NEAR(one[0], 0.2f, 1e-7);
        DesignHighPassFIR(one, w, 0.1f);
        EXPECT_NEAR(one[0], 0.8f, 1e-7);
    }
    std::vector<float> big(50000);
    DesignLowPassFIR(big, TFIRWindowType::wtGaussian, 0.01f);
    for (float v : big)
        ASSERT_TRUE(std::isfinite(v));
    // The centre holds 2·fc; the ends are the sinc under e^-5.
    EXPECT_NEAR(big[24999], 0.02f, 1e-7);
    std::vector<float> ends(50000, 1.0f);
    ApplyGaussianWindow(ends);
    EXPECT_NEAR(ends.front(), std::exp(-5.0), 1e-7);
    EXPECT_NEAR(ends.back(), std::exp(-5.0), 1e-7);
    double sum = 0;
    for (float v : big)
        sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-3); // the DC gain of a long low-pass
}

// The magnitude response of every design, window and length (the module's
// even 256 taps among them) against scipy's firwin and freqz
// (make_fir_response_reference.py), and the attenuation the header states:
// stop bands down by the window's figure, pass bands within 0.1 dB, outside
// the window's transition from each cut-off. Every kernel is symmetric about
// its centre tap.
TEST(DspSincFIR, ResponsesMatchScipyAndMeetTheStatedAttenuation) {
    struct TWindowFigure {
        TFIRWindowType Window;
        double Transition, StopDb;
    };
    const std::map<std::string, TWindowFigure> figures{
        {"hanning", {TFIRWindowType::wtHanning, 2, 40}},
        {"hamming", {TFIRWindowType::wtHamming, 2, 50}},
        {"blackman", {TFIRWindowType::wtBlackman, 3, 70}},
        {"blackmanharris", {TFIRWindowType::wtBlackmanHarris, 4, 90}},
        {"gaussian", {TFIRWindowType::wtGaussian, 4, 70}}};
    const auto cases = tarvo::dsp::test::ReadReference("fir_response.txt");
    ASSERT_EQ(cases.size(), 60u);
    for (const auto& c : cases) {
        const std::string& design = c.Head[0];
        const TWindowFigure& w = figures.at(c.Head[1]);
        const size_t n = size_t(std::stoi(c.Head[2]));
        const float f1 = std::stof(c.Head[3]), f2 = std::stof(c.Head[4]);
        std::vector<float> k(n);
        if (design == "lowpass") DesignLowPassFIR(k, w.Window, f1);
        if (design == "highpass") DesignHighPassFIR(k, w.Window, f2);
        if (design == "bandpass") DesignBandPassFIR(k, w.Window, f1, f2);
        if (design == "bandstop") DesignBandStopFIR(k, w.Window, f1, f2);
        const size_t core = n % 2 ? n : n - 1;
        for (size_t i = 0; i < core; ++i)
            ASSERT_EQ(k[i], k[core - 1 - i]) << c.Describe() << "tap " << i;
        if (core < n) {
            ASSERT_EQ(k[n - 1], 0.0f) << c.Describe();
        }
        const double edge = w.Transition / double(core);
        const auto& freq = c["freq"];
        const auto& want = c["mag"];
        for (size_t j = 0; j < freq.size(); ++j) {
            const double f = freq[j];
            std::complex<double> h = 0;
            for (size_t i = 0; i < n; ++i)
                h += double(k[i]) * std::polar(1.0, -2 * M_PI * f * double(i));
            const double mag = std::abs(h);
            ASSERT_NEAR(mag, want[j], 2e-5 + 1e-5 * want[j]) << c.Describe() << "at " << f;
            // Pass and stop by the design, leaving out each cut-off's transition.
            auto below = [&](float Cut) { return f <= Cut - edge; };
            auto above = [&](float Cut) { return f >= Cut + edge; };
            bool pass = false, stop = false;
            if (design == "lowpass") pass = below(f1), stop = above(f1);
            if (design == "highpass") pass = above(f2), stop = below(f2);
            if (design == "bandpass") pass = above(f1) && below(f2), stop = below(f1) || above(f2);
            if (design == "bandstop") pass = below(f1) || above(f2), stop = above(f1) && below(f2);
            if (stop) {
                EXPECT_LE(20 * std::log10(mag + 1e-300), -w.StopDb) << c.Describe() << "at " << f;
            }
            if (pass) {
                EXPECT_LE(std::fabs(20 * std::log10(mag)), 0.1) << c.Describe() << "at " << f;
            }
        }
    }
}

} // namespace
