// Analogue prototypes and weighting curves, the bilinear biquad made from
// them, filter cascades and the overlap-add FIR base.
#include "audio/dsp/uDspAnalogueFilterPrototypes.h"
#include "audio/dsp/uDspFilterBasics.h"
#include "audio/dsp/uDspFilterBilinear.h"
#include "audio/dsp/uDspFilterCascade.h"

#include <gtest/gtest.h>

#include "DspTestSupport.h"

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <numeric>
#include <vector>

using namespace tarvo::dsp;
using tarvo::dsp::testing::ErrorOf;

namespace {

constexpr double Pi = std::numbers::pi;

// Lists the six coefficients in rising powers of s, numerator first. Entry 0 is therefore the
// numerator's constant term and entry 2 its s² term, which the shape test relies on.
std::vector<double> Section(const TCustomBiquadAnalogueFilterPrototype& P) {
    return {P.GetNominator(0),   P.GetNominator(1),   P.GetNominator(2),
            P.GetDenominator(0), P.GetDenominator(1), P.GetDenominator(2)};
}

TEST(DspAnaloguePrototypes, WeightingCurvesAtTheirReferencePoints) {
    TAnalogueAWeightingFilterPrototype a;
    TAnalogueBWeightingFilterPrototype b;
    TAnalogueCWeightingFilterPrototype c;
    TAnalogueDWeightingFilterPrototype d;
    // The curves are normalised to 0 dB at 1000 Hz, so those rows take a tight tolerance. The
    // other levels are rounded table values and need a wider one.
    struct {
        TCustomIntegerOrderAnalogueFilterPrototype* Curve;
        double Frequency, Level, Tolerance;
    } const cases[] = {{&a, 1000, 0, 1e-6},   {&a, 31.5, -39.52, 0.01}, {&b, 31.5, -17.2, 0.05},
                       {&c, 1000, 0, 1e-6},   {&d, 1000, 0, 1e-6},      {&a, 10000, -2.49, 0.02},
                       {&c, 31.5, -3.0, 0.05}};
    for (const auto& k : cases)
        EXPECT_NEAR(k.Curve->Magnitude_dB(k.Frequency), k.Level, k.Tolerance)
            << k.Curve->ClassName() << " at " << k.Frequency;
    EXPECT_EQ(a.GetOrder(), 6);
    EXPECT_EQ(b.GetOrder(), 5);
    EXPECT_EQ(c.GetOrder(), 4);
    EXPECT_EQ(d.GetOrder(), 4);
    // Even the order the curve already has is refused; the setter does not let an equal value
    // through.
    EXPECT_EQ(ErrorOf([&] { a.SetOrder(6); }), "The order of a biquad filter can not be changed");
    // Magnitude and phase come from the same complex value.
    const TComplex64 h = a.Complex64(200);
    EXPECT_DOUBLE_EQ(a.Magnitude(200), std::hypot(h.Re, h.Im));
    EXPECT_DOUBLE_EQ(a.Phase(200), std::atan2(h.Im, h.Re));
}

TEST(DspAnaloguePrototypes, SectionsFollowTheirParameters) {
    // A newly built low-pass is flat at each tested frequency; its law shows in the coefficients
    // once a parameter has been set.
    TAnalogueLowpassFilterPrototype lp;
    for (double f : {10.0, 1000.0, 20000.0})
        EXPECT_DOUBLE_EQ(lp.Magnitude(f), 1.0);
    lp.SetBandwidth(2);
    // The bandwidth of 2 octaves gives α = 2·sinh(ln2/2·2) = 2·0.75 = 1.5.
    EXPECT_NEAR(lp.Alpha(), 1.5, 1e-15);
    EXPECT_EQ(Section(lp), (std::vector<double>{1, 0, 0, 1, lp.Alpha(), 1}));
    EXPECT_NEAR(lp.Magnitude(1000), 1 / 1.5, 1e-12); // |1/(iα)| at s = i
    // Coefficient indexes run from 0 to 2, and both sides of that range raise the same error.
    EXPECT_EQ(ErrorOf([&] { lp.GetNominator(3); }), "Index out of bounds");
    EXPECT_EQ(ErrorOf([&] { lp.GetDenominator(-1); }), "Index out of bounds");
    EXPECT_EQ(ErrorOf([&] { lp.SetOrder(2); }), "The order of a biquad filter can not be changed");
    // A frequency of 0 would divide by zero in the response.
    lp.SetFrequency(0);
    EXPECT_EQ(lp.Frequency(), 1e-10);
    EXPECT_TRUE(std::isfinite(lp.Magnitude(0)));

    TAnaloguePeakFilterPrototype peak;
    peak.SetGain(12);
    // The factor is 10^(12/40) = 1.99526, the square root of the linear gain. The peak therefore
    // reaches its square, 3.98107, which is 12 dB, at its centre.
    EXPECT_NEAR(peak.GainFactor(), 1.99526, 1e-5);
    EXPECT_NEAR(peak.Magnitude(peak.Frequency()), 3.98107, 1e-5);
    TAnalogueNotchFilterPrototype notch;
    // The gain is set to show that it does not lift the notch. Measured at its own frequency, s is
    // exactly i and 1 + s² vanishes, so the comparison can be exact.
    notch.SetGain(9);
    notch.SetFrequency(500);
    EXPECT_EQ(notch.Magnitude(500), 0);

    // A copy into a section of another law keeps the copied coefficients.
    TAnalogueHighpassFilterPrototype hp;
    hp.Assign(lp);
    EXPECT_EQ(Section(hp), Section(lp));
    // A weighting curve does not accept a biquad section as a source, and Assign reports that with
    // an exception.
    TAnalogueAWeightingFilterPrototype a;
    EXPECT_THROW(a.Assign(lp), EConvertError);
}

// The shape law passes through the named sections at the integer shapes and
// is continuous across the bounds of its intervals.
TEST(DspAnaloguePrototypes, ShapeMorphsThroughTheNamedSections) {
    // Boost and cut are both run because the two ends of the shape range swap roles with the sign
    // of the gain.
    for (double gain : {7.0, -7.0}) {
        std::vector<std::unique_ptr<TCustomBiquadAnalogueFilterPrototype>> named;
        // The first branch is converted to the base pointer by hand, since the two branches of the
        // conditional would otherwise have unrelated types.
        named.push_back(gain > 0 ? std::unique_ptr<TCustomBiquadAnalogueFilterPrototype>(
                                       std::make_unique<TAnalogueLowpassFilterPrototype>())
                                 : std::make_unique<TAnalogueHighpassFilterPrototype>());
        named.push_back(std::make_unique<TAnalogueLowshelfBFilterPrototype>());
        named.push_back(std::make_unique<TAnalogueLowshelfFilterPrototype>());
        named.push_back(std::make_unique<TAnalogueLowshelfAFilterPrototype>());
        named.push_back(std::make_unique<TAnaloguePeakFilterPrototype>());
        named.push_back(std::make_unique<TAnalogueHighshelfAFilterPrototype>());
        named.push_back(std::make_unique<TAnalogueHighshelfFilterPrototype>());
        named.push_back(std::make_unique<TAnalogueHighshelfBFilterPrototype>());
        named.push_back(gain > 0 ? std::unique_ptr<TCustomBiquadAnalogueFilterPrototype>(
                                       std::make_unique<TAnalogueHighpassFilterPrototype>())
                                 : std::make_unique<TAnalogueLowpassFilterPrototype>());
        TAnalogueShapeFilterPrototype shape;
        shape.SetGain(gain);
        shape.SetBandwidth(1.5);
        for (int s = -4; s <= 4; ++s) {
            // Shapes -4 to 4 map to list entries 0 to 8, so the order of the push_back calls above
            // must follow the shape number; shape 0 is entry 4, the peak.
            auto& n = *named[size_t(s + 4)];
            n.SetGain(gain);
            n.SetBandwidth(1.5);
            shape.SetShape(s);
            std::vector<double> want = Section(n), got = Section(shape);
            // For a cut the ends are the high-pass s²/(1 + αs + s²) and the
            // low-pass with N0 = 1.
            if (gain < 0 && s == -4) want[2] = 1;
            // Both overrides touch only the one numerator term that passes signal at that end; the
            // other five entries must still match the named section.
            if (gain < 0 && s == 4) want[0] = 1;
            for (size_t i = 0; i < 6; ++i)
                EXPECT_NEAR(got[i], want[i], 1e-12) << "gain " << gain << " shape " << s << " entry " << i;
        }
        // The two samples lie 2e-9 apart. A coefficient that moves steadily stays within 1e-7
        // unless its slope exceeds about 50, whereas a real jump at the bound fails.
        for (double bound : {-3.0, -2.0, -1.0, 1.0, 2.0, 3.0}) {
            shape.SetShape(bound - 1e-9);
            const std::vector<double> below = Section(shape);
            shape.SetShape(bound + 1e-9);
            const std::vector<double> above = Section(shape);
            for (size_t i = 0; i < 6; ++i)
                EXPECT_NEAR(below[i], above[i], 1e-7) << "gain " << gain << " bound " << bound;
        }
    }
    // The gain is left untouched, and the shape alone must not colour the signal, even between two
    // integer shapes.
    TAnalogueShapeFilterPrototype flat;
    flat.SetShape(3.5);
    for (double f : {30.0, 1000.0, 9000.0})
        EXPECT_NEAR(flat.Magnitude(f), 1.0, 1e-15);

    TAnalogueSimpleShapeFilterPrototype simple;
    simple.SetGain(6);
    simple.SetBandwidth(2);
    // For 6 dB, g is 10^(6/40) = 1.41254. The middle terms g/2 and 1/(2g) have the ratio g² =
    // 1.99526, which is the gain at the centre, where 1 + s² drops out.
    const double g = simple.GainFactor();
    EXPECT_EQ(Section(simple), (std::vector<double>{1, g / 2, 1, 1, 1 / (g * 2), 1}));
}

// Designs the filter with a prototype of Class and the given parameters.
void Design(TBilinearTransformedBiquadIIRFilter& F, TBiquadAnalogueFilterPrototypeClass Class,
            double Frequency, double Gain, double Bandwidth, double Rate) {
    // The class is attached before frequency, gain and bandwidth, so each of these setters reaches
    // a prototype that is already in place.
    F.SetSampleRate(Rate);
    F.SetAnaloguePrototypeClass(Class);
    F.SetFrequency(Frequency);
    F.SetGain(Gain);
    F.SetBandwidth(Bandwidth);
}

// The bilinear transform of a section with the cookbook's alpha is the
// matching basic biquad. The basic designs take a bandwidth through
// sinh(ln2/2·BW·(W0/2)/sin(W0/2)), the bilinear one through
// sinh(ln2/2·BW/cos(W0/2)); the test feeds both the same alpha.
TEST(DspBilinearBiquad, EqualsTheMatchingBasicBiquad) {
    // Basic is a factory, so each frequency starts with a fresh filter that carries no settings
    // over from the last one.
    struct TCase {
        TBiquadAnalogueFilterPrototypeClass Prototype;
        std::function<std::unique_ptr<TBiquadIIRFilter>()> Basic;
    };
    const TCase cases[] = {
        {&TAnalogueLowpassFilterPrototype::ClassInfo, [] { return std::make_unique<TBasicLowpassFilter>(); }},
        {&TAnalogueHighpassFilterPrototype::ClassInfo,
         [] { return std::make_unique<TBasicHighpassFilter>(); }},
        {&TAnalogueBandpassFilterPrototype::ClassInfo,
         [] { return std::make_unique<TBasicBandpassFilter>(); }},
        {&TAnalogueNotchFilterPrototype::ClassInfo, [] { return std::make_unique<TBasicNotchFilter>(); }},
        {&TAnaloguePeakFilterPrototype::ClassInfo, [] { return std::make_unique<TBasicPeakFilter>(); }},
        {&TAnalogueLowshelfFilterPrototype::ClassInfo,
         [] { return std::make_unique<TBasicLowShelfFilter>(); }},
        {&TAnalogueHighshelfFilterPrototype::ClassInfo,
         [] { return std::make_unique<TBasicHighShelfFilter>(); }},
    };
    for (const TCase& c : cases)
        for (double f : {80.0, 2000.0, 15000.0}) {
            const double rate = 44100, w0 = 2 * Pi * f / rate, bw = 1.3;
            auto basic = c.Basic();
            basic->SetSampleRate(rate);
            basic->SetFrequency(f);
            basic->SetBandwidth(bw);
            // The notch is compared at gain 0 and the other sections at 5; the gain is then read
            // back from the basic filter, so both designs get the same value.
            basic->SetGain(c.Prototype == &TAnalogueNotchFilterPrototype::ClassInfo ? 0 : 5);
            TBilinearTransformedBiquadIIRFilter bl;
            // With x = W0/2, equal alphas need BW'/cos(x) = BW·x/sin(x), hence BW' = BW·x/tan(x).
            // At 80 Hz the factor is close to 1; at 15000 Hz x is about 1.069 and the bandwidth
            // 1.3 becomes about 0.763.
            Design(bl, c.Prototype, f, basic->Gain(), bw * (0.5 * w0) / std::tan(0.5 * w0), rate);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(bl.Nominator()[i], basic->Nominator()[i], 1e-9)
                    << c.Prototype->ClassName << " " << f;
            // Only two denominator entries are compared, because the leading coefficient is
            // normalised to 1.
            for (int i = 0; i < 2; ++i)
                EXPECT_NEAR(bl.Denominator()[i], basic->Denominator()[i], 1e-9)
                    << c.Prototype->ClassName << " " << f;
        }
}

TEST(DspBilinearBiquad, PrototypesAttachAndDetach) {
    TBilinearTransformedBiquadIIRFilter f;
    EXPECT_EQ(f.AnaloguePrototypeClass(), nullptr);
    for (double fr : {0.0, 5000.0, 22050.0})
        EXPECT_DOUBLE_EQ(f.MagnitudeSquared(fr), 1.0);

    // Set while no prototype exists, so the value has to be kept by the filter and handed over on
    // attaching.
    f.SetFrequency(2000);
    // Attaching designs at once (without it the filter passed the signal on).
    f.SetAnaloguePrototypeClass(&TAnalogueLowpassFilterPrototype::ClassInfo);
    // A low-pass passes 0 Hz unchanged and has its zero at half the sample rate, since the
    // bilinear transform maps infinite analogue frequency there.
    EXPECT_NEAR(f.MagnitudeSquared(0), 1.0, 1e-12);
    EXPECT_NEAR(f.MagnitudeSquared(22050), 0.0, 1e-12);
    // At the frequency the prototype's 1/(iα): the pre-warping maps s = i there.
    EXPECT_NEAR(f.MagnitudeSquared(2000), 1 / std::pow(f.AnaloguePrototype()->Alpha(), 2), 1e-9);
    // The pointer is kept to show that asking for the class already in use does not build a new
    // prototype.
    TCustomBiquadAnalogueFilterPrototype* first = f.AnaloguePrototype();
    f.SetAnaloguePrototypeClass(&TAnalogueLowpassFilterPrototype::ClassInfo);
    EXPECT_EQ(f.AnaloguePrototype(), first);

    // Another class takes over the settings and designs its own law at once.
    f.SetAnaloguePrototypeClass(&TAnalogueHighpassFilterPrototype::ClassInfo);
    EXPECT_NEAR(f.MagnitudeSquared(0), 0.0, 1e-12);
    EXPECT_NEAR(f.MagnitudeSquared(22050), 1.0, 1e-9);
    EXPECT_EQ(f.AnaloguePrototype()->Frequency(), 2000);

    // Parameters reach the prototype; the digital response follows.
    f.SetSampleRate(48000);
    f.SetFrequency(1000);
    EXPECT_EQ(f.AnaloguePrototype()->Frequency(), 1000);
    // The prototype gets the filter's bandwidth multiplied by the warp factor, not the plain
    // value, so the two getters differ by that factor.
    EXPECT_NEAR(f.AnaloguePrototype()->Bandwidth(), f.BandwidthWarpFactor() * f.BandWidth(), 1e-15);
    // For 1000 Hz at 48000 the warped value is tan(π/48), about 0.06554.
    EXPECT_NEAR(f.WarpedFrequency(), std::tan(Pi * 1000 / 48000), 1e-15);

    // A caller's prototype stays the caller's; no class returns to pass-through.
    TAnaloguePeakFilterPrototype mine;
    // The gain is set before attaching, so the caller's prototype must take it over from the
    // filter.
    f.SetGain(6);
    f.SetAnaloguePrototype(&mine);
    EXPECT_EQ(mine.Gain(), 6);
    // The magnitude at the centre is the gain factor squared, and this getter squares it again,
    // hence the fourth power: 1.41254^4 = 3.981 for 6 dB.
    EXPECT_NEAR(f.MagnitudeSquared(1000), std::pow(mine.GainFactor(), 4), 1e-9);
    f.SetAnaloguePrototypeClass(nullptr);
    EXPECT_EQ(f.AnaloguePrototype(), nullptr);
    EXPECT_DOUBLE_EQ(f.MagnitudeSquared(300), 1.0);
    // The prototype lives on the stack and is read after detaching, so the filter must neither
    // free nor reset it.
    EXPECT_EQ(mine.Frequency(), 1000);
}

// A cascade's response is the product of its stages'; its processing the
// stages one after the other.
TEST(DspCascade, ChainsStagesAndTheirResponses) {
    TFilterCascade empty;
    EXPECT_EQ(empty.ProcessSample64(0.25), 0.25);
    EXPECT_EQ(empty.MagnitudeSquared(100), 1.0);
    // The two results start at 7 so that the check fails if the empty cascade leaves them
    // unwritten. The neutral response is 1 + 0i.
    double re = 7, im = 7;
    empty.Complex(100, re, im);
    EXPECT_EQ(re, 1.0);
    EXPECT_EQ(im, 0.0);

    TFilterCascade c;
    // The cascade owns what is added to it here, so neither filter is deleted by hand. The raw
    // pointers stay usable while the cascade holds the stages.
    auto* peak = new TBasicPeakFilter;
    peak->SetGain(6);
    auto* lowpass = new TBasicLowpassFilter;
    lowpass->SetFrequency(3000);
    c.AddFilter(peak);
    c.AddFilter(lowpass);
    for (double f : {50.0, 1000.0, 3000.0, 12000.0}) {
        EXPECT_NEAR(c.MagnitudeSquared(f), peak->MagnitudeSquared(f) * lowpass->MagnitudeSquared(f), 1e-12);
        // The expected parts are those of the complex product (pr + i·pi)(lr + i·li). Multiplying
        // magnitudes alone would not catch an error in the phase.
        double pr, pi, lr, li;
        peak->Complex(f, pr, pi);
        lowpass->Complex(f, lr, li);
        EXPECT_NEAR(c.Real(f), pr * lr - pi * li, 1e-12);
        EXPECT_NEAR(c.Imaginary(f), pr * li + pi * lr, 1e-12);
    }
    TFilterCascade twice;
    // Ownership has to be off before the peak is added: it already belongs to the other cascade
    // and appears here twice, so owning it would free it more than once.
    twice.SetOwnFilters(false);
    twice.AddFilter(peak);
    twice.AddFilter(peak);
    // Two equal stages double the phase, which may leave the range of one turn. The remainder
    // brings it back to between -π and π, where the cascade reports it.
    const double phase = std::remainder(2 * peak->Phase(700), 2 * Pi);
    EXPECT_NEAR(twice.Phase(700), phase, 1e-12);
    EXPECT_NEAR(twice.MagnitudeSquared(700), std::pow(peak->MagnitudeSquared(700), 2), 1e-12);
    twice.Delete(peak); // both entries go; not the cascade's to free
    EXPECT_EQ(twice.Count(), 0);

    // Processing: blocks and samples give the stages run one after the other.
    TBasicPeakFilter p2;
    p2.SetGain(6);
    TBasicLowpassFilter l2;
    l2.SetFrequency(3000);
    std::vector<float> block(100), ref(100);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = ref[i] = float(std::sin(0.3 * double(i)));
    // The first 50 values go through as a block and the rest one at a time, so the filter history
    // must carry over from one form of processing to the other.
    c.ProcessBlock32(block.data(), 50);
    p2.ProcessBlock32(ref.data(), 50);
    l2.ProcessBlock32(ref.data(), 50);
    for (size_t i = 50; i < block.size(); ++i) {
        block[i] = c.ProcessSample32(block[i]);
        ref[i] = l2.ProcessSample32(p2.ProcessSample32(ref[i]));
    }
    // Compared without a tolerance: the cascade must perform the same arithmetic in the same order
    // as the separate filters.
    EXPECT_EQ(block, ref);

    // The rate reaches every stage, which redesigns.
    const double b0 = lowpass->Nominator()[0];
    c.SetSampleRate(96000);
    EXPECT_EQ(peak->SampleRate(), 96000);
    EXPECT_EQ(lowpass->SampleRate(), 96000);
    // The corner stays at 3000 Hz but is a smaller share of the new rate, so a redesigned low-pass
    // must have a different first coefficient.
    EXPECT_NE(lowpass->Nominator()[0], b0);
}

TEST(DspCascade, ListOperationsAndOwnership) {
    TFilterCascade c;
    for (int i = 0; i < 3; ++i)
        c.AddFilter(new TBasicPeakFilter);
    // Deleting by an index outside the list raises an error that names the index, while GetFilter
    // answers null for the same indexes.
    EXPECT_EQ(ErrorOf([&] { c.Delete(-1); }), "Index out of bounds (-1)");
    EXPECT_EQ(ErrorOf([&] { c.Delete(3); }), "Index out of bounds (3)");
    EXPECT_EQ(c.GetFilter(-1), nullptr);
    EXPECT_EQ(c.GetFilter(3), nullptr);
    // Deleting the middle stage closes the gap, so the filter that was at index 2 is found at
    // index 1 afterwards.
    TCustomFilter* last = c.GetFilter(2);
    c.Delete(1);
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(c.GetFilter(1), last);

    // A filter the cascade does not hold is left alone.
    TBasicPeakFilter outside;
    c.Delete(&outside);
    // Processing a sample shows that the filter is still usable after the call; a zero sample in a
    // fresh filter must give zero.
    EXPECT_EQ(outside.ProcessSample64(0.0), 0.0);

    // An assigned copy shares the stages without owning them: each is freed
    // once (the sanitizer runs of the suite see a second free).
    {
        TFilterCascade copy;
        copy.Assign(c);
        EXPECT_EQ(copy.Count(), 2);
        EXPECT_FALSE(copy.OwnFilters());
        EXPECT_EQ(copy.GetFilter(1), last);
    }
    // The copy has been destroyed by now, and the original list still holds the same stage at the
    // same place.
    EXPECT_EQ(c.GetFilter(1), last);
    c.Clear();
    EXPECT_EQ(c.Count(), 0);
}

// A FIR of a given kernel.
class TKernelFilter : public TCustomFIRFilter {
  public:
    // The size is set first so that the base class prepares for that many taps; the coefficients
    // then replace the contents with a vector of the same length.
    void SetKernel(const std::vector<double>& Taps) {
        SetKernelSize(int32_t(Taps.size()));
        FIR = Taps;
    }
};

TEST(DspFIRBase, OverlapAddIsTheConvolution) {
    TKernelFilter f;
    // Without a kernel the output is 0, in contrast to the empty cascade, which passes its input
    // on.
    EXPECT_EQ(f.KernelSize(), 0);
    EXPECT_EQ(f.ProcessSample64(1.0), 0.0);
    f.SetKernel({1, 2, 3});
    std::vector<double> y;
    // A unit impulse reads the kernel back tap by tap, and the fourth output is 0 because the
    // three taps have run out.
    for (double x : {1.0, 0.0, 0.0, 0.0})
        y.push_back(f.ProcessSample64(x));
    EXPECT_EQ(y, (std::vector<double>{1, 2, 3, 0}));

    std::vector<double> h(7), x(60);
    for (size_t k = 0; k < h.size(); ++k)
        h[k] = std::cos(double(k)) / double(k + 1);
    // The squared index makes the input sweep irregularly, so a wrong delay or swapped taps would
    // not be hidden by a repeating pattern.
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = std::sin(0.7 * double(n) * double(n));
    TKernelFilter g;
    g.SetKernel(h);
    for (size_t n = 0; n < x.size(); ++n) {
        // The direct convolution sum, with the input taken as zero before the start. For n = 2 it
        // is h[0]·x[2] + h[1]·x[1] + h[2]·x[0]; the limit k <= n keeps the index from going below
        // zero.
        double want = 0;
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            want += h[k] * x[n - k];
        ASSERT_NEAR(g.ProcessSample64(x[n]), want, 1e-12) << n;
    }
    // At 0 Hz the exponentials are all 1, so the response is the sum of the taps, squared here to
    // match the getter.
    EXPECT_NEAR(g.MagnitudeSquared(0), std::pow(std::accumulate(h.begin(), h.end(), 0.0), 2), 1e-12);
    // The order reported for a FIR is its number of taps, 7, not the highest delay of 6.
    EXPECT_EQ(g.Order(), 7u);
    // The FIR base does not implement a state reset, and this subclass adds none, so the call
    // raises the abstract error.
    EXPECT_EQ(ErrorOf([&] { g.ResetStates(); }), "Abstract Error");
}

} // namespace
