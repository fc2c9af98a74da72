// The band vocoder: its bands and their analysis responses against cheby1
// (make_vocoder_reference.py), a tone in one band with a noise carrier
// putting the output in that band, the envelope factors, the order rule,
// low sample rates and recovery from bad values.
#include "audio/dsp/uDspFftReal2Complex.h"
#include "audio/dsp/uDspVocoder.h"

#include <gtest/gtest.h>

#include "reference_data.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using namespace tarvo::dsp;

namespace {

TEST(DspVocoder, BandsAndTheirAnalysisResponses) {
    TVocoder v;
    EXPECT_EQ(TVocoder::BandFrequency(0), 9500.0f);
    EXPECT_EQ(TVocoder::BandFrequency(21), 100.0f);
    for (int32_t i = 0; i < VocoderBands; ++i) {
        const float f = TVocoder::BandFrequency(i);
        EXPECT_EQ(v.Band(i).AnalysisLowpass.Frequency(), double(f * VocoderBandEdgeRatio)) << i;
        EXPECT_EQ(v.Band(i).AnalysisHighpass.Frequency(), double(f / VocoderBandEdgeRatio)) << i;
        EXPECT_EQ(v.Band(i).AnalysisLowpass.Order(), 6u);
        EXPECT_EQ(v.SynthesisFilter(i).Frequency(), double(f));
        EXPECT_NEAR(v.SynthesisFilter(i).BandWidth(), 0.707, 1e-12);
    }

    const auto cases = tarvo::dsp::test::ReadReference("vocoder.txt");
    ASSERT_EQ(cases.size(), 44u);
    for (const auto& c : cases) {
        v.SetSampleRate(std::stod(c.Head[1]));
        const int32_t band = std::stoi(c.Head[2]);
        const std::vector<double>&freq = c["freq"], &mag = c["mag"];
        for (size_t k = 0; k < freq.size(); ++k) {
            double m2 = v.Band(band).AnalysisHighpass.MagnitudeSquared(freq[k]);
            for (int32_t j = 0; j <= band; ++j)
                m2 *= v.Band(j).AnalysisLowpass.MagnitudeSquared(freq[k]);
            const double dB = 10 * std::log10(m2), want = 20 * std::log10(mag[k]);
            // Far in the stop band a level below -150 dB is all that counts.
            if (want < -200)
                ASSERT_LT(dB, -150) << c.Describe() << freq[k] << " Hz";
            else
                ASSERT_NEAR(dB, want, want > -60 ? 1e-3 : 1e-3 * -want) << c.Describe() << freq[k] << " Hz";
        }
    }
}

// The output's power density (mean energy per bin) in each band's share of
// the spectrum (edges halfway between band frequencies on a log scale), and
// the fraction of its energy within an octave of Frequency, from the
// library's transform.
struct TSpread {
    std::vector<double> Density;
    double NearFraction = 0;
};
// The energy of each bin (its frequency, its energy) of the output's last
// 2^14 samples, from the library's transform.
std::vector<std::pair<double, double>> PowerSpectrum(const std::vector<float>& Output, double Rate) {
    const int32_t order = 14, n = 1 << order;
    TFftReal2ComplexNativeFloat64 fft(order);
    fft.SetDataOrder(TFftDataOrder::doPackedComplex);
    std::vector<double> time(Output.end() - n, Output.end());
    std::vector<TComplex64> spectrum(size_t(n / 2 + 1));
    fft.PerformFFT(spectrum.data(), time.data());
    std::vector<std::pair<double, double>> bins;
    for (int32_t bin = 1; bin < n / 2; ++bin) {
        const TComplex64 x = spectrum[size_t(bin)];
        bins.emplace_back(bin * Rate / n, x.Re * x.Re + x.Im * x.Im);
    }
    return bins;
}

TSpread SpreadOf(const std::vector<float>& Output, double Rate, double Frequency) {
    TSpread r;
    r.Density.assign(VocoderBands, 0.0);
    std::vector<int> bins(VocoderBands, 0);
    double total = 0, near = 0;
    for (const auto& [f, e] : PowerSpectrum(Output, Rate)) {
        total += e;
        if (f > Frequency / 2 && f < Frequency * 2) near += e;
        for (int32_t i = 0; i < VocoderBands; ++i) {
            const double fi = TVocoder::BandFrequency(i);
            const double up = i == 0 ? 1e9 : std::sqrt(fi * TVocoder::BandFrequency(i - 1));
            const double down = i == VocoderBands - 1 ? 0 : std::sqrt(fi * TVocoder::BandFrequency(i + 1));
            if (f >= down && f < up) r.Density[size_t(i)] += e, ++bins[size_t(i)];
        }
    }
    for (int32_t i = 0; i < VocoderBands; ++i)
        r.Density[size_t(i)] /= std::max(bins[size_t(i)], 1);
    r.NearFraction = near / total;
    return r;
}

TEST(DspVocoder, ToneInABandPutsTheNoiseCarrierThere) {
    const double rate = 44100;
    for (int32_t band : {3, 9, 13, 18}) {
        TVocoder v;
        v.SetAttack(5);
        v.SetRelease(20);
        const double f = TVocoder::BandFrequency(band);
        uint32_t seed = 99;
        std::vector<float> out;
        for (int32_t n = 0; n < 32768; ++n) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = float(int32_t(seed)) * (1.0f / 2147483648.0f);
            out.push_back(v.ProcessSample(float(0.5 * std::sin(2 * M_PI * f * n / rate)), noise));
        }
        const TSpread s = SpreadOf(out, rate, f);
        const auto top = std::max_element(s.Density.begin(), s.Density.end()) - s.Density.begin();
        EXPECT_EQ(top, band) << f << " Hz";
        // The synthesis band-passes are 0.707 octaves wide: most of the
        // energy lies within an octave.
        EXPECT_GT(s.NearFraction, 0.7) << f << " Hz";

        // Silence on the input: the envelopes die away, whatever the carrier.
        float last = 1;
        for (int32_t n = 0; n < 22050; ++n)
            last = v.ProcessSample(0, n % 2 ? 0.9f : -0.9f);
        EXPECT_LT(std::fabs(last), 1e-6f);
    }
}

TEST(DspVocoder, EnvelopeFactorsAndLevels) {
    TVocoder v;
    v.SetAttack(10);
    EXPECT_NEAR(v.AttackFactor(), 1 - std::pow(2.0, -1.0 / 441), 2e-6);
    EXPECT_NEAR(v.AttackFactor(), 0.00157, 1e-5);
    v.SetRelease(0);
    EXPECT_EQ(v.ReleaseFactor(), 0.0f);
    // An attack of 0 is instant (the factor was 0 and no envelope rose).
    v.SetAttack(0);
    EXPECT_EQ(v.AttackFactor(), 1.0f);
    float y = 0;
    for (int n = 0; n < 2000; ++n)
        y = std::max(y, std::fabs(v.ProcessSample(float(std::sin(0.1 * n)), 1.0f)));
    EXPECT_GT(y, 0.01f);

    // The levels are not part of this vocoder's output.
    TVocoder a, b;
    b.SetInputLevel(1);
    b.SetSynthLevel(1);
    b.SetVocoderLevel(0.5f);
    for (int n = 0; n < 500; ++n) {
        const float x = float(std::sin(0.07 * n)), c = float(std::cos(0.31 * n));
        ASSERT_EQ(a.ProcessSample(x, c), b.ProcessSample(x, c));
    }

    // The band vocoder mixes carrier and input by them.
    TSimpleThirdOctaveVocoder s;
    s.SetSynthLevel(0.25f);
    s.SetInputLevel(0.5f);
    EXPECT_FLOAT_EQ(s.ProcessSample(0.2f, 0.4f), 0.25f * 0.4f + 0.5f * 0.2f);
}

TEST(DspVocoder, OrderBandwidthAndRate) {
    TVocoder v;
    int changes = 0;
    v.SetOnChange([&](TNotifiablePersistent*) { ++changes; });
    v.SetAnalysisOrder(5);
    EXPECT_EQ(v.AnalysisOrder(), 4);
    EXPECT_EQ(v.Band(7).AnalysisHighpass.Order(), 2u);
    v.SetAnalysisOrder(4);
    EXPECT_EQ(changes, 1);
    for (int32_t value : {1, 0, -3}) {
        v.SetAnalysisOrder(value);
        EXPECT_EQ(v.AnalysisOrder(), 2);
        EXPECT_EQ(v.Band(0).AnalysisLowpass.Order(), 1u);
    }

    // The user's synthesis bandwidth outlives a rate change.
    v.SetSynthesisBandwidth(0.3f);
    v.SetSampleRate(48000);
    for (int32_t i = 0; i < VocoderBands; ++i)
        EXPECT_NEAR(v.SynthesisFilter(i).BandWidth(), 0.3, 1e-7);

    // At 16 kHz the top band's low-pass is clamped to 8 kHz and the band,
    // above half the rate, is bypassed; the others still work.
    v.SetSampleRate(16000);
    EXPECT_EQ(v.Band(0).AnalysisLowpass.Frequency(), 8000.0);
    EXPECT_FALSE(v.Band(0).Active);
    EXPECT_TRUE(v.Band(1).Active);
    float peak = 0;
    for (int n = 0; n < 8000; ++n)
        peak = std::max(peak, std::fabs(v.ProcessSample(float(std::sin(2 * M_PI * 7500 * n / 16000.0) +
                                                              std::sin(2 * M_PI * 1000 * n / 16000.0)),
                                                        n % 2 ? 1.0f : -1.0f)));
    EXPECT_TRUE(std::isfinite(peak));
    EXPECT_GT(peak, 0.001f);
    EXPECT_EQ(v.Band(0).Peak, 0.0f);
}

// A tone in the middle of a critical band with a noise carrier: the output
// lies in that band, at the vocoder level only; the levels mix in the carrier
// and the input; silence dies away; a non-finite sample clears the states.
TEST(DspBarkScaleVocoder, AToneInABandPutsTheNoiseCarrierInThatBand) {
    const double rate = 44100;
    for (int32_t band : {2, 8, 14, 19}) {
        TBarkScaleVocoder v;
        v.SetAttack(5);
        v.SetRelease(20);
        v.SetVocoderLevel(1);
        const double f = std::sqrt(VocoderBandFrequencies[size_t(band)] * v.UpperEdge(band));
        uint32_t seed = 7;
        std::vector<float> out;
        for (int32_t n = 0; n < 32768; ++n) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = float(int32_t(seed)) * (1.0f / 2147483648.0f);
            out.push_back(v.ProcessSample(float(0.5 * std::sin(2 * M_PI * f * n / rate)), noise));
        }
        // The band's envelope is the largest, and most of the output lies
        // within an octave of the tone (filters of order 4 overlap their
        // neighbours).
        int32_t top = 0;
        for (int32_t i = 1; i < VocoderBands; ++i)
            if (v.Band(i).Peak > v.Band(top).Peak) top = i;
        EXPECT_EQ(top, band) << f << " Hz";
        double inside = 0, total = 0;
        for (const auto& [bf, e] : PowerSpectrum(out, rate)) {
            total += e;
            if (bf >= f / 2 && bf <= 2 * f) inside += e;
        }
        EXPECT_GT(total, 1e-3) << f << " Hz";
        EXPECT_GT(inside / total, 0.7) << f << " Hz";
        float last = 1;
        for (int32_t n = 0; n < 22050; ++n)
            last = v.ProcessSample(0, n % 2 ? 0.9f : -0.9f);
        EXPECT_LT(std::fabs(last), 1e-6f) << f << " Hz";
    }
    TBarkScaleVocoder v;
    EXPECT_EQ(v.AnalysisOrder(), 8);
    v.SetSynthLevel(0.5f), v.SetInputLevel(0.25f);
    EXPECT_FLOAT_EQ(v.ProcessSample(0, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(v.ProcessSample(0.4f, 0), 0.1f + v.VocoderLevel() * 0);
    EXPECT_EQ(v.ProcessSample(NAN, 0.5f), 0.0f);
    EXPECT_EQ(v.Band(3).Peak, 0.0f);
    // At 16 kHz the bands from half the rate up are left out.
    v.SetSampleRate(16000);
    EXPECT_TRUE(v.Band(19).Active);
    EXPECT_FALSE(v.Band(21).Active);
}

TEST(DspVocoder, NaNClearsEveryState) {
    TVocoder v, fresh;
    for (int n = 0; n < 300; ++n)
        v.ProcessSample(float(std::sin(0.05 * n)), 0.5f);
    EXPECT_EQ(v.ProcessSample(NAN, 0.5f), 0.0f);
    for (int n = 0; n < 300; ++n) {
        const float x = float(std::sin(0.05 * n));
        ASSERT_EQ(v.ProcessSample(x, 0.5f), fresh.ProcessSample(x, 0.5f)) << n;
    }
}

} // namespace
