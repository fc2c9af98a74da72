// The two ladder filters: against the sample-by-sample model of
// make_moog_reference.py, their given coefficients and scales, sound from the
// first block, the order rule and recovery from bad values.
#include "audio/dsp/uDspFilterMoog.h"
#include "audio/dsp/uDspMoogFilterLo.h"
#include "core/model/uSetEngineFormat.h"

#include <gtest/gtest.h>

#include "DspTestSupport.h"
#include "reference_data.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace tarvo;
using namespace tarvo::dsp;
using tarvo::dsp::testing::ErrorOf;

namespace {

// Runs Values through Process in events of Block values.
template <typename TProcess>
std::vector<float> InEvents(const std::vector<double>& Values, int32_t Block, TProcess Process) {
    std::vector<float> out;
    TEVT ev(nullptr, Block);
    for (size_t at = 0; at < Values.size(); at += size_t(Block)) {
        const int32_t n = int32_t(std::min(Values.size() - at, size_t(Block)));
        ev.setLen(n);
        for (int32_t i = 0; i < n; ++i)
            ev.Pvalue[i] = float(Values[at + size_t(i)]);
        Process(ev);
        out.insert(out.end(), ev.Pvalue, ev.Pvalue + n);
    }
    return out;
}

// Sets the engine's rate for the light ladder and puts 44100 Hz back.
struct TEngineRate {
    explicit TEngineRate(double Rate) { SetEngineFormat(Rate, 64); }
    ~TEngineRate() { SetEngineFormat(44100, 128); }
};

TEST(DspMoog, LaddersFollowTheModel) {
    const auto cases = test::ReadReference("moog.txt");
    ASSERT_EQ(cases.size(), 9u);
    for (const test::TReference& c : cases) {
        const std::vector<double>& want = c["output"];
        std::vector<float> got;
        if (c.Head[0] == "saturating") {
            TLightweightImprovedClassicMoogFilter f;
            f.SetSampleRate(std::stod(c.Head[5]));
            f.SetFrequency(std::stod(c.Head[1]));
            f.SetResonance(std::stod(c.Head[2]));
            f.SetGain(std::stod(c.Head[3]));
            f.SetThermalVoltage(std::stod(c.Head[4]));
            got = InEvents(c["input"], 64, [&](TEVT& e) { f.ProcessSample32tirko(&e); });
        } else {
            TEngineRate rate(std::stod(c.Head[3]));
            TdspMoogFilterLoQuality f;
            f.SetFrequency(std::stof(c.Head[1]));
            f.SetResonance(std::stof(c.Head[2]));
            got = InEvents(c["input"], 100, [&](TEVT& e) { f.processSample32(&e); });
        }
        ASSERT_EQ(got.size(), want.size());
        const double tol = 2e-5 * test::Scale(want);
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_NEAR(got[i], want[i], tol) << c.Describe() << " sample " << i;
    }
}

TEST(DspMoog, GivenCoefficientsAndScales) {
    TdspMoogFilterLoQuality lo;
    EXPECT_NEAR(2 * lo.cutoff / 44100, 0.0136054, 1e-7);
    EXPECT_NEAR(lo.p, 0.0216576, 1e-7);
    EXPECT_NEAR(lo.k, -0.956685, 1e-6);
    EXPECT_NEAR(lo.r, 3.88152, 1e-5);
    {
        // The rate comes from the engine when calc runs.
        TEngineRate rate(88200);
        lo.calc();
        EXPECT_NEAR(lo.p, 0.0068027 * (1.6 - 0.6 * 0.0068027), 1e-7);
    }

    TLightweightImprovedClassicMoogFilter f;
    EXPECT_DOUBLE_EQ(f.ScaleFactor(), 1.0);
    EXPECT_NEAR(f.Coefficient(), (1 - std::exp(-2 * M_PI * 1000 / 44100)) * 2 * 0.49, 1e-7);
    f.SetResonance(2);
    EXPECT_NEAR(f.ScaleFactor(), 1.585, 1e-3);
    f.SetResonance(0);
    f.SetGain(6);
    EXPECT_NEAR(f.ScaleFactor(), 1.413, 1e-3);
    f.SetResonance(-1000);
    EXPECT_EQ(f.ScaleFactor(), 0.0);
    TEVT e(nullptr, 64);
    std::fill(e.Pvalue, e.Pvalue + 64, 0.5f);
    f.ProcessSample32tirko(&e);
    EXPECT_TRUE(std::all_of(e.Pvalue, e.Pvalue + 64, [](float v) { return v == 0; }));

    EXPECT_EQ(f.Order(), 4u);
    EXPECT_EQ(ErrorOf([&] { f.SetOrder(4); }), "");
    EXPECT_EQ(ErrorOf([&] { f.SetOrder(2); }), "not implemented yet");
    EXPECT_EQ(f.Order(), 4u);
}

// A new ladder sounds from its first block (its coefficients were 0 until a
// parameter moved), and an empty event is left alone.
TEST(DspMoog, SoundFromTheFirstBlockAndEmptyEvents) {
    TLightweightImprovedClassicMoogFilter hi;
    TdspMoogFilterLoQuality lo;
    std::vector<double> step(64, 0.5);
    const std::vector<float> a = InEvents(step, 64, [&](TEVT& e) { hi.ProcessSample32tirko(&e); });
    const std::vector<float> b = InEvents(step, 64, [&](TEVT& e) { lo.processSample32(&e); });
    EXPECT_GT(a.back(), 0.01f);
    EXPECT_GT(b.back(), 0.001f);

    TEVT empty(nullptr, 4);
    empty.Pvalue[0] = 7;
    empty.setLen(0);
    hi.ProcessSample32tirko(&empty);
    lo.processSample32(&empty);
    EXPECT_EQ(empty.DATA[0], 7.0f);
}

// A NaN clears the ladder and gives 0; the samples after it are those of a
// ladder that starts from silence.
TEST(DspMoog, NaNClearsTheLadder) {
    std::vector<double> x(300);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.7 * std::sin(0.05 * double(i));
    std::vector<double> bad = x;
    bad[100] = NAN;
    const std::vector<double> rest(x.begin() + 101, x.end());

    TLightweightImprovedClassicMoogFilter h1, h2;
    h1.SetResonance(2);
    h2.SetResonance(2);
    const auto hb = InEvents(bad, 64, [&](TEVT& e) { h1.ProcessSample32tirko(&e); });
    const auto hr = InEvents(rest, 64, [&](TEVT& e) { h2.ProcessSample32tirko(&e); });
    TdspMoogFilterLoQuality l1, l2;
    const auto lb = InEvents(bad, 64, [&](TEVT& e) { l1.processSample32(&e); });
    const auto lr = InEvents(rest, 64, [&](TEVT& e) { l2.processSample32(&e); });
    EXPECT_EQ(hb[100], 0.0f);
    EXPECT_EQ(lb[100], 0.0f);
    EXPECT_EQ(std::vector<float>(hb.begin() + 101, hb.end()), hr);
    EXPECT_EQ(std::vector<float>(lb.begin() + 101, lb.end()), lr);
}

// Far below -44 the saturator's exponential overflows; the ladder saturates
// there as it does for loud positive input, instead of clearing every sample.
TEST(DspMoog, LoudNegativeInputSaturates) {
    TLightweightImprovedClassicMoogFilter f;
    const auto y =
        InEvents(std::vector<double>(400, -100.0), 64, [&](TEVT& e) { f.ProcessSample32tirko(&e); });
    TLightweightImprovedClassicMoogFilter g;
    const auto z =
        InEvents(std::vector<double>(400, 100.0), 64, [&](TEVT& e) { g.ProcessSample32tirko(&e); });
    EXPECT_LT(y.back(), -0.1f);
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR(y[i], -z[i], 1e-5 * std::fabs(z[i]) + 1e-9) << i;
}

} // namespace
