// The Butterworth low and high passes against the closed form of the
// prewarped bilinear design (reference/butterworth.txt), their recursion
// against their own reported response, and the vowel filter against its
// recursion rounded to float (reference/formant.txt), bit for bit.
#include "audio/dsp/uDspButterworthFilter.h"
#include "audio/dsp/uDspFormantFilter.h"
#include "tests/dsp/reference_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace tarvo::dsp;
using namespace tarvo::dsp::test;

namespace {

std::unique_ptr<TuButterworthFilter> Make(bool Low, int32_t Order, double Fc, double Fs) {
    std::unique_ptr<TuButterworthFilter> f;
    if (Low)
        f = std::make_unique<TuButterworthLP>();
    else
        f = std::make_unique<TuButterworthHP>();
    f->SetSampleRate(Fs);
    f->SetFrequency(Fc);
    f->SetOrder(Order);
    return f;
}

// The gain and phase a steady sine of F Hz comes out with, by correlation
// over whole periods once the transient has died.
std::complex<double> MeasuredResponse(TuButterworthFilter& F, double Hz, double Fs) {
    const int32_t settle = 20000, n = int32_t(std::lround(Fs)); // one second: whole periods for integer Hz
    std::complex<double> acc = 0;
    for (int32_t k = 0; k < settle + n; ++k) {
        const double w = 2 * M_PI * Hz * k / Fs;
        const double y = F.ProcessSample(std::cos(w));
        if (k >= settle) acc += y * std::polar(1.0, -w);
    }
    return acc * (2.0 / n);
}

TEST(ButterworthKernel, PowerMatchesThePrewarpedBilinearDesign) {
    const std::vector<TReference> refs = ReadReference("butterworth.txt");
    ASSERT_EQ(refs.size(), 22u);
    for (const TReference& r : refs) {
        SCOPED_TRACE(r.Describe());
        const bool low = r.Head[0] == "lowpass";
        const auto f = Make(low, std::stoi(r.Head[1]), std::stod(r.Head[2]), std::stod(r.Head[3]));
        const std::vector<double>&hz = r["freq"], &power = r["power"];
        for (size_t i = 0; i < hz.size(); ++i) {
            const double m = f->MagnitudeSquared(hz[i]);
            if (power[i] < 1e-24)
                EXPECT_LT(m, 1e-24) << hz[i]; // below the 1e-32 floor's reach
            else
                EXPECT_NEAR(m, power[i], 1e-6 * power[i]) << hz[i];
            if (power[i] > 1e-12) {
                EXPECT_NEAR(std::norm(f->Response(hz[i])), power[i], 1e-9 * std::max(power[i], 1e-3))
                    << hz[i];
                EXPECT_NEAR(f->MagnitudeLog10(hz[i]), 10 * std::log10(power[i]), 1e-5) << hz[i];
            }
        }
        // Linkwitz-Riley: the same cascade twice, the power squared, -6 dB at the corner.
        EXPECT_NEAR(10 * std::log10(std::pow(f->MagnitudeSquared(std::stod(r.Head[2])), 2)), -6.0206, 1e-3);
    }
}

// The recursion runs the sections the response describes.
TEST(ButterworthKernel, ASteadySineComesOutWithTheReportedResponse) {
    struct Case {
        bool Low;
        int32_t Order;
        double Fc, Hz;
    };
    for (const Case& c : {Case{true, 1, 1000, 200}, Case{true, 5, 1000, 1100}, Case{false, 4, 100, 90},
                          Case{false, 7, 2000, 2500}, Case{true, 32, 5000, 4900}}) {
        SCOPED_TRACE(c.Order);
        const auto f = Make(c.Low, c.Order, c.Fc, 48000);
        const std::complex<double> want = f->Response(c.Hz), got = MeasuredResponse(*f, c.Hz, 48000);
        EXPECT_NEAR(std::abs(got - want), 0, 1e-6);
        EXPECT_NEAR(f->Phase(c.Hz), std::arg(want), 1e-12);
    }
}

TEST(ButterworthKernel, FirstOrderPowersAtOneKilohertz) {
    const auto lp = Make(true, 1, 1000, 44100), hp = Make(false, 1, 1000, 44100);
    for (auto [hz, l, h] : {std::tuple{1000.0, 0.5, 0.5}, {200.0, 0.962, 0.038}, {4000.0, 0.056, 0.944}}) {
        EXPECT_NEAR(lp->MagnitudeSquared(hz), l, 0.001) << hz;
        EXPECT_NEAR(hp->MagnitudeSquared(hz), h, 0.001) << hz;
    }
}

TEST(ButterworthKernel, OrderAndCornerAreHeldInRange) {
    TuButterworthLP f;
    EXPECT_EQ(f.Order(), 10);
    f.SetOrder(0);
    EXPECT_EQ(f.Order(), 1);
    f.SetOrder(100);
    EXPECT_EQ(f.Order(), 64);
    // At and past Nyquist the corner stops at 3.1 rad: finite coefficients, a finite output.
    for (double fc : {22050.0, 30000.0}) {
        f.SetFrequency(fc);
        for (double c : f.Coefficients())
            ASSERT_TRUE(std::isfinite(c)) << fc;
        double y = 0;
        for (int k = 0; k < 1000; ++k)
            y = f.ProcessSample(k % 2 ? 1 : -1);
        EXPECT_TRUE(std::isfinite(y)) << fc;
    }
}

TEST(ButterworthKernel, StatesArePushedPoppedAndCleared) {
    auto f = Make(true, 5, 1000, 48000);
    f->PopStates(); // an empty stack changes nothing
    for (int k = 0; k < 10; ++k)
        f->ProcessSample(1);
    f->PushStates();
    std::vector<double> first;
    for (int k = 0; k < 5; ++k)
        first.push_back(f->ProcessSample(0.5));
    f->PopStates();
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(f->ProcessSample(0.5), first[size_t(k)]);
    f->ResetStatesInt64();
    EXPECT_EQ(f->ProcessSample(0), 0.0); // every section cleared, not only the first
    f->ProcessSample(1);
    f->ResetStates();
    EXPECT_EQ(f->ProcessSample(0), 0.0);
}

TEST(FormantKernel, ImpulseResponsesMatchTheRecursionRoundedToFloat) {
    const std::vector<TReference> refs = ReadReference("formant.txt");
    ASSERT_EQ(refs.size(), 5u);
    for (const TReference& r : refs) {
        SCOPED_TRACE(r.Describe());
        const std::vector<double>& ir = r["impulse"];
        std::vector<float> x(ir.size(), 0.0f), y(ir.size());
        x[0] = 1;
        TdspFormantFilter f;
        // In two blocks: the memory carries over.
        f.process(x.data(), y.data(), 100, std::stoi(r.Head[1]));
        f.process(x.data() + 100, y.data() + 100, int32_t(ir.size()) - 100, std::stoi(r.Head[1]));
        for (size_t i = 0; i < ir.size(); ++i)
            ASSERT_EQ(y[i], float(ir[i])) << i;
    }
    // Vowels out of range are held to the table.
    TdspFormantFilter a, b;
    float one = 1, ya = 0, yb = 0;
    a.process(&one, &ya, 1, 9);
    b.process(&one, &yb, 1, 4);
    EXPECT_EQ(ya, yb);
}

} // namespace
