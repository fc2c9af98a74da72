// Window slopes and window functions: the recurrence routines on their own,
// each window's values and correction sums at length 8, the geometry of the
// block frame (length limit, circular placement, inversion, Tukey share, the
// zero fill) and the class references.
#include "audio/dsp/uDspWindowFunctions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

using namespace tarvo::dsp;

namespace {

constexpr double Pi = std::numbers::pi;

TParameterRecord Phasor(double Angle, const double* Coefficients = nullptr) {
    TParameterRecord r;
    r.ComplexPosition = {0, 1};
    r.ComplexAngle = {std::cos(Angle), std::sin(Angle)};
    r.CoefficientPointer = Coefficients;
    return r;
}

void ExpectNear(const std::vector<double>& Actual, const std::vector<double>& Expected, double Tol,
                const char* What) {
    ASSERT_EQ(Actual.size(), Expected.size()) << What;
    for (size_t i = 0; i < Actual.size(); ++i)
        EXPECT_NEAR(Actual[i], Expected[i], Tol) << What << " sample " << i;
}

TEST(DspWindowing, RoutinesGiveTheirSlopes) {
    const double hamming[2] = {0.54, -0.46}, blackman[3] = {0.34, -0.5, 0.16};
    {
        std::vector<double> d(4, 1.0);
        auto r = Phasor(Pi / 3, hamming);
        ApplyCosineTerm2Forward64(d.data(), r, 4);
        ExpectNear(d, {0.08, 0.31, 0.77, 1.0}, 1e-12, "two terms");
        EXPECT_NEAR(r.SpectrumCorrectionFactor, 2.16, 1e-12);
        EXPECT_NEAR(r.SpuaredCorrectionFactor, 1.6954, 1e-12);
    }
    {
        std::vector<double> d(5, 1.0);
        auto r = Phasor(Pi / 4, blackman);
        ApplyCosineTerm3Forward64(d.data(), r, 5);
        ExpectNear(d, {0, 0.066447, 0.34, 0.773553, 1.0}, 1e-6, "three terms");
    }
    {
        std::vector<double> d(4, 1.0);
        auto r = Phasor(Pi / 2);
        ApplyHanningForward64(d.data(), r, 4);
        ExpectNear(d, {0.5, 1.0, 0.5, 0.0}, 1e-12, "raised cosine advances first");
    }
    for (bool symmetric : {false, true}) {
        std::vector<double> d(8, 1.0);
        TParameterRecord r;
        r.ComplexAngle.Re = 0.25;
        if (symmetric)
            ApplyTriangleSymmetric64(d.data(), r, 4, d.data() + 7);
        else
            ApplyTriangleForward64(d.data(), r, 4);
        const std::vector<double> ramp{0, 0.25, 0.5, 0.75};
        const std::vector<double> mirror =
            symmetric ? std::vector<double>{0.75, 0.5, 0.25, 0} : std::vector(4, 1.0);
        std::vector<double> expected = ramp;
        expected.insert(expected.end(), mirror.begin(), mirror.end());
        ExpectNear(d, expected, 0, symmetric ? "symmetric ramp" : "forward ramp");
        EXPECT_EQ(r.SpectrumCorrectionFactor, symmetric ? 3.0 : 1.5);
        EXPECT_EQ(r.SpuaredCorrectionFactor, symmetric ? 1.75 : 0.875);
    }
}

TEST(DspWindowing, ZeroCountChangesNothingAndSplitCallsEqualOneCall) {
    const double terms[11] = {0.3, -0.2, 0.1, 0.05, -0.03, 0.02, 0.01, -0.01, 0.005, 0.002, 0.001};
    for (int t = 2; t <= 11; ++t) {
        const TCosineTermRoutines& routines = CosineTermRoutines(t);
        std::vector<float> whole(23, 1.0f), split(23, 1.0f);
        auto one = Phasor(0.3, terms), two = Phasor(0.3, terms);
        routines.Symmetric32(whole.data(), one, 11, whole.data() + 22);
        routines.Symmetric32(split.data(), two, 4, split.data() + 22);
        const auto before = two;
        routines.Symmetric32(split.data() + 4, two, 0, split.data() + 18);
        EXPECT_EQ(two.ComplexPosition, before.ComplexPosition);
        EXPECT_EQ(two.SpectrumCorrectionFactor, before.SpectrumCorrectionFactor);
        routines.Symmetric32(split.data() + 4, two, 7, split.data() + 18);
        EXPECT_EQ(whole, split) << t << " terms";
        EXPECT_EQ(one.SpectrumCorrectionFactor, two.SpectrumCorrectionFactor);
        EXPECT_EQ(one.SpuaredCorrectionFactor, two.SpuaredCorrectionFactor);
        EXPECT_EQ(whole[11], 1.0f) << "the middle sample is left alone";
        // The polynomial from the highest term down, at the start y = 1.
        double v = 0;
        for (int i = t - 1; i >= 0; --i)
            v = v * 1.0 + terms[i];
        EXPECT_FLOAT_EQ(whole[0], float(v));
        EXPECT_FLOAT_EQ(whole[22], float(v)) << "the first value goes to EndAdr";
    }
}

std::vector<double> Apply(TCustomWindowFunction& W, int32_t N, bool Single = false) {
    if (Single) {
        std::vector<float> f(N, 1.0f);
        W.ProcessBlock32(f.data(), N);
        return {f.begin(), f.end()};
    }
    std::vector<double> d(N, 1.0);
    W.ProcessBlock64(d.data(), N);
    return d;
}

struct WindowCase {
    TWindowFunctionClass Class;
    bool Bartlett;
    std::vector<double> Half;
    double SpkCorFak, SpkCorFakSq;
};

TEST(DspWindowFunctions, LengthEightSymmetricTable) {
    const std::vector<WindowCase> cases{
        {&TWindowFunctionHamming::ClassInfo, true, {0.11502, 0.36397, 0.71603, 0.96498}, 2.16, 1.5863},
        {&TWindowFunctionHamming::ClassInfo, false, {0.08, 0.25319, 0.64236, 0.95445}, 1.93, 1.69388},
        {&TWindowFunctionBlackman::ClassInfo, false, {0, 0.09045, 0.45918, 0.92036}, 1.47, 1.93701},
        {&TWindowFunctionBlackman::ClassInfo, true, {0.01463, 0.17209, 0.55477, 0.93851}, 1.68, 1.8119},
        // The raised cosine starts one step inside the edge: the last two
        // values repeat.
        {&TWindowFunctionHanning::ClassInfo, false, {0.18826, 0.61126, 0.95048, 0.95048}, 2.70048, 1.34355},
        {&TWindowFunctionHanning::ClassInfo, true, {0.30866, 0.69134, 0.96194, 0.96194}, 2.92388, 1.28462},
        {&TWindowFunctionTriangle::ClassInfo, false, {0, 0.28571, 0.57143, 0.85714}, 3.42857, 1.32288},
        {&TWindowFunctionTriangle::ClassInfo, true, {0.125, 0.375, 0.625, 0.875}, 4.0, 1.23443},
        {&TWindowFunctionWelch::ClassInfo, false, {0, 0.4898, 0.81633, 0.97959}, 4.57143, 1.03531},
        {&TWindowFunctionWelch::ClassInfo, true, {0.4375, 0.75, 0.9375, 1.0}, 6.25, 0.87158},
        {&TWindowFunctionLanczos::ClassInfo, true, {0, 0.30011, 0.63662, 0.90032}, 3.67408, 1.23753},
        {&TWindowFunctionLanczos::ClassInfo, false, {0, 0.34841, 0.72410, 0.96677}, -1, -1},
        // sin(x·π/2): from the edge without Bartlett, half a step inside with it.
        {&TWindowFunctionCosine::ClassInfo, false, {0, 0.43388, 0.78183, 0.97493}, -1, -1},
        {&TWindowFunctionCosine::ClassInfo, true, {0.19509, 0.55557, 0.83147, 0.98079}, -1, -1},
    };
    for (const auto& c : cases) {
        for (bool single : {false, true}) {
            auto w = c.Class->Create();
            w->SetLength(8);
            w->SetBartlett(c.Bartlett);
            const auto out = Apply(*w, 8, single);
            std::vector<double> expected = c.Half;
            expected.insert(expected.end(), c.Half.rbegin(), c.Half.rend());
            const std::string what = c.Class->GetWindowFunctionName() + (c.Bartlett ? " on" : " off");
            ExpectNear(out, expected, 1e-5, what.c_str());
            if (c.SpkCorFak >= 0) {
                EXPECT_NEAR(w->SpectrumCorrectionFaktor(), c.SpkCorFak, 1e-4) << what;
                EXPECT_NEAR(w->CoherentGain(), c.SpkCorFakSq, 1e-4) << what;
            }
        }
    }
}

TEST(DspWindowFunctions, InvertedPlacement) {
    // Hamming: the edges meet in the middle of the block, the peaks at both ends.
    TWindowFunctionHamming hamming;
    hamming.SetLength(8);
    hamming.SetBartlett(false);
    hamming.SetInvert(true);
    ExpectNear(Apply(hamming, 8), {0.95445, 0.64236, 0.25319, 0.08, 0.08, 0.25319, 0.64236, 0.95445}, 1e-5,
               "Hamming");
    // Hanning's first index lies one lower: sample 3 takes the first value
    // twice and sample 7 is left alone.
    TWindowFunctionHanning hanning;
    hanning.SetLength(8);
    hanning.SetBartlett(false);
    hanning.SetInvert(true);
    const double a = 0.18826, b = 0.61126, c = 0.95048;
    ExpectNear(Apply(hanning, 8), {c, c, b, a * a, b, c, c, 1.0}, 1e-5, "Hanning");
    // Welch ignores the inversion.
    TWindowFunctionWelch welch, plain;
    welch.SetLength(8);
    plain.SetLength(8);
    welch.SetInvert(true);
    EXPECT_EQ(Apply(welch, 8), Apply(plain, 8));
}

TEST(DspWindowFunctions, Geometry) {
    struct Case {
        int32_t L;
        TWindowSlope Slope;
        bool Bartlett;
        float Tukey;
        double E, r;
        int32_t R;
    };
    const Case cases[] = {
        {8, TWindowSlope::wsSymmetric, true, 0, 4, 0.25, 4},
        {8, TWindowSlope::wsSymmetric, false, 0, 4, 1 / 3.5, 4},
        {8, TWindowSlope::wsLeft, false, 0, 8, 1 / 7.0, 8},
        {8, TWindowSlope::wsLeft, true, 50, 4, 0.25, 4},
        {5, TWindowSlope::wsSymmetric, true, 0, 2.5, 0.4, 2},
        {8, TWindowSlope::wsSymmetric, true, 100, 0, 1, 0},
        {1, TWindowSlope::wsRight, false, 0, 1, 1, 1}, // zero divisor
    };
    for (const auto& c : cases) {
        TWindowFunctionHamming w;
        w.SetSlope(c.Slope);
        w.SetBartlett(c.Bartlett);
        w.SetTukey(c.Tukey);
        w.SetLength(c.L);
        EXPECT_DOUBLE_EQ(w.EffectiveLength(), c.E) << c.L << " " << c.Tukey;
        EXPECT_DOUBLE_EQ(w.EffectiveLengthReciprocal(), c.r) << c.L << " " << c.Tukey;
        EXPECT_EQ(w.EffectiveLengthRounded(), c.R) << c.L << " " << c.Tukey;
    }
    TWindowFunctionHanning w;
    EXPECT_EQ(w.EffectiveLength(), 0) << "nothing derived before a change";
    w.SetTukey(150);
    EXPECT_EQ(w.Tukey(), 100);
    w.SetTukey(-3);
    EXPECT_EQ(w.Tukey(), 0);
    w.SetTukey(NAN);
    EXPECT_EQ(w.Tukey(), 0);
    w.SetLength(-4);
    EXPECT_EQ(w.Length(), 0);
    // Length 0: the block passes and the sums read 0.
    EXPECT_EQ(Apply(w, 4), std::vector<double>(4, 1.0));
    EXPECT_EQ(w.SpectrumCorrectionFaktor(), 0);
    EXPECT_EQ(w.CoherentGain(), 0);
    // A shorter block shortens the window for good.
    w.SetLength(8);
    Apply(w, 4);
    EXPECT_EQ(w.Length(), 4);
    // L = 1: no slope, nothing cleared.
    TWindowFunctionBlackman one;
    one.SetLength(1);
    EXPECT_EQ(Apply(one, 4), std::vector<double>(4, 1.0));
    // L = 5: the middle sample is untouched and counts 1.
    TWindowFunctionTriangle five;
    five.SetLength(5);
    const auto out = Apply(five, 5);
    EXPECT_EQ(out[2], 1.0);
    EXPECT_NEAR(five.SpectrumCorrectionFaktor(), 2 * (out[0] + out[1]) + 1, 1e-12);
}

// Every window placed at Start S in a longer block equals the same window at
// Start 0 rotated by S: the runs that cross the seam are split correctly.
TEST(DspWindowFunctions, CircularPlacementEqualsRotation) {
    for (TWindowFunctionClass cls : WindowFunctionClasses()) {
        for (auto slope : {TWindowSlope::wsLeft, TWindowSlope::wsSymmetric, TWindowSlope::wsRight}) {
            for (bool invert : {false, true}) {
                for (int32_t L : {8, 9}) {
                    const int32_t N = 16;
                    auto make = [&](int32_t S) {
                        auto w = cls->Create();
                        w->SetSlope(slope);
                        w->SetInvert(invert);
                        w->SetTukey(20);
                        w->SetLength(L);
                        w->SetStart(S);
                        return w;
                    };
                    auto base = make(0);
                    std::vector<double> ref(N);
                    for (int i = 0; i < N; ++i)
                        ref[i] = 1 + 0.01 * i;
                    std::vector<double> rotated(N);
                    for (int i = 0; i < N; ++i)
                        rotated[(i + 12) % N] = ref[i];
                    base->ProcessBlock64(ref.data(), N);
                    // A start far off the block (the wrap must not count through it).
                    for (int32_t S :
                         {12, 12 + N, 12 - N, 12 + N * (INT32_MAX / N - 1), 12 - N * (INT32_MAX / N)}) {
                        auto moved = make(S);
                        std::vector<double> data(N);
                        for (int i = 0; i < N; ++i)
                            data[(i + 12) % N] = 1 + 0.01 * i;
                        moved->ProcessBlock64(data.data(), N);
                        for (int i = 0; i < N; ++i)
                            ASSERT_NEAR(data[(i + 12) % N], ref[i], 1e-12)
                                << cls->ClassName << " slope " << int(slope) << " invert " << invert << " L "
                                << L << " S " << S << " sample " << i;
                        EXPECT_NEAR(moved->SpectrumCorrectionFaktor(), base->SpectrumCorrectionFaktor(),
                                    1e-12);
                    }
                }
            }
        }
    }
}

TEST(DspWindowFunctions, ZeroFillAndOneSidedSlopes) {
    // Start 2 of 16: samples 0, 1 and 10 to 15 are cleared whatever the window.
    for (TWindowFunctionClass cls : WindowFunctionClasses()) {
        auto w = cls->Create();
        w->SetLength(8);
        w->SetStart(2);
        const auto out = Apply(*w, 16);
        for (int i : {0, 1, 10, 11, 12, 13, 14, 15})
            EXPECT_EQ(out[i], 0) << cls->ClassName << " " << i;
    }
    TWindowFunctionRectangle rect;
    rect.SetLength(8);
    rect.SetStart(2);
    const auto out = Apply(rect, 16);
    for (int i = 2; i < 10; ++i)
        EXPECT_EQ(out[i], 1.0);
    EXPECT_EQ(rect.SpectrumCorrectionFaktor(), 8);
    EXPECT_NEAR(rect.CoherentGain(), std::sqrt(0.5), 1e-12);
    // Start 12, left slope: the slope runs over 12..15 and on at 0..3.
    TWindowFunctionTriangle left;
    left.SetSlope(TWindowSlope::wsLeft);
    left.SetLength(8);
    left.SetStart(12);
    const auto l = Apply(left, 16);
    for (int i = 4; i < 12; ++i)
        EXPECT_EQ(l[i], 0);
    for (int k = 1; k < 8; ++k)
        EXPECT_GT(l[(12 + k) % 16], l[(12 + k - 1) % 16]) << "rising across the seam";
    // A right slope of a cosine-term window takes the peak on its innermost sample.
    for (TWindowFunctionClass cls :
         {&TWindowFunctionHamming::ClassInfo, &TWindowFunctionBlackman::ClassInfo}) {
        auto w = cls->Create();
        w->SetSlope(TWindowSlope::wsRight);
        w->SetLength(8);
        const auto r = Apply(*w, 8);
        EXPECT_NEAR(r[0], 1.0, 1e-12) << cls->ClassName;
        EXPECT_LT(r[7], 0.2) << cls->ClassName;
    }
}

TEST(DspWindowFunctions, CosineTermsAndAssign) {
    TWindowFunctionBlackman b;
    b.SetCosineTerms(1);
    EXPECT_EQ(b.CosineTerms(), 2);
    b.SetCosineTerms(20);
    EXPECT_EQ(b.CosineTerms(), 11);
    // Two terms of the Blackman table: (0.34, −0.5).
    b.SetCosineTerms(2);
    b.SetLength(8);
    b.SetBartlett(false);
    EXPECT_NEAR(Apply(b, 8)[0], 0.34 - 0.5, 1e-12);

    TWindowFunctionBlackman source;
    source.SetLength(8);
    TWindowFunctionHamming dest;
    dest.Assign(source);
    EXPECT_EQ(dest.CosineTerms(), 3);
    EXPECT_EQ(dest.Length(), 8);
    EXPECT_EQ(Apply(dest, 8), Apply(source, 8));
    EXPECT_NEAR(dest.GetWindowValue(0), 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(dest.GetWindowValue(1), 1.0);
}

TEST(DspWindowFunctions, LanczosCorrectionValuesAndClasses) {
    auto make = [] {
        TWindowFunctionLanczos w;
        w.SetLength(8);
        return w;
    };
    TWindowFunctionLanczos fresh = make();
    EXPECT_NEAR(fresh.SpectrumCorrectionFaktor(), 3.67408, 1e-4);
    fresh.SetLength(16);
    EXPECT_NEAR(fresh.SpectrumCorrectionFaktor(), 3.67408, 1e-4) << "kept until the next block";
    TWindowFunctionLanczos info = make(), processed = make();
    info.CalculateWindowInfo();
    Apply(processed, 8);
    EXPECT_DOUBLE_EQ(info.SpectrumCorrectionFaktor(), processed.SpectrumCorrectionFaktor());
    EXPECT_DOUBLE_EQ(info.CoherentGain(), processed.CoherentGain());
    EXPECT_NEAR(info.CoherentGain(), 1.23753, 1e-4);

    for (TWindowFunctionClass cls : WindowFunctionClasses()) {
        auto w = cls->Create();
        EXPECT_EQ(w->WindowFunctionName(), cls->GetWindowFunctionName());
        EXPECT_EQ(w->ClassName(), cls->ClassName);
        EXPECT_TRUE(w->Bartlett());
        EXPECT_EQ(w->Slope(), TWindowSlope::wsSymmetric);
    }
    EXPECT_FLOAT_EQ(TWindowFunctionHamming().SideLobe(), -42.68f);
}

} // namespace
