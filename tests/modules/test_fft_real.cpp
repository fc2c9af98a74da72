// The real FFT against a direct DFT in double precision, its inverse round
// trip, its bin layout and sign, and the lengths it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "modules/audio/FFTReal.h"

namespace tarvo::testing {
namespace {

// The layout of the transform: real parts of bins 0..N/2, then the sums with
// sin (bins 1..N/2-1).
std::vector<double> DirectDft(const std::vector<float>& x) {
    const size_t n = x.size(), h = n / 2;
    std::vector<double> f(n, 0.0);
    for (size_t k = 0; k <= h && k < n; ++k) {
        double re = 0, im = 0;
        for (size_t i = 0; i < n; ++i) {
            const double a = 2 * M_PI * double(k * i % n) / double(n);
            re += x[i] * std::cos(a);
            im += x[i] * std::sin(a);
        }
        f[k] = re;
        if (k >= 1 && k < h) f[h + k] = im;
    }
    return f;
}

TEST(FFTReal, MatchesDirectDftAndRoundTrips) {
    std::mt19937 rng(62);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int64_t n : {1, 2, 4, 8, 16, 32, 256, 2048, 4096}) {
        SCOPED_TRACE(n);
        std::vector<float> x(static_cast<size_t>(n)), f(static_cast<size_t>(n)), back(static_cast<size_t>(n));
        for (float& v : x)
            v = u(rng);
        const std::vector<float> original = x;
        TFFTReal fft(n);
        fft.do_fft(f.data(), x.data());
        EXPECT_EQ(x, original);
        const std::vector<double> ref = DirectDft(x);
        double err = 0, scale = 0;
        for (size_t i = 0; i < size_t(n); ++i) {
            err = std::max(err, std::fabs(double(f[i]) - ref[i]));
            scale = std::max(scale, std::fabs(ref[i]));
        }
        EXPECT_LT(err / scale, 1e-5);
        const std::vector<float> spectrum = f;
        fft.do_ifft(f.data(), back.data());
        EXPECT_EQ(f, spectrum);
        fft.rescale(back.data());
        for (size_t i = 0; i < size_t(n); ++i)
            ASSERT_NEAR(back[i], x[i], 1e-5f) << i;
        // One array for both sides gives the same spectrum.
        std::vector<float> inPlace = x;
        fft.do_fft(inPlace.data(), inPlace.data());
        EXPECT_EQ(inPlace, spectrum);
        // So do samples off the alignment of the transform's plans (read
        // through a copy) and on it (read where they lie).
        for (size_t offset : {1, 4, 16}) {
            std::vector<float> shifted(offset + size_t(n));
            std::copy(x.begin(), x.end(), shifted.begin() + std::ptrdiff_t(offset));
            std::vector<float> g(static_cast<size_t>(n));
            fft.do_fft(g.data(), shifted.data() + offset);
            EXPECT_EQ(g, spectrum) << offset;
        }
    }
}

TEST(FFTReal, SineAndConstantLandInTheirBins) {
    for (int64_t n : {4, 8, 64}) {
        SCOPED_TRACE(n);
        const size_t h = size_t(n) / 2;
        std::vector<float> sine(static_cast<size_t>(n)), ones(static_cast<size_t>(n), 1.0f),
            f(static_cast<size_t>(n));
        for (size_t i = 0; i < size_t(n); ++i)
            sine[i] = float(std::sin(2 * M_PI * double(i) / double(n)));
        TFFTReal fft(n);
        fft.do_fft(f.data(), sine.data());
        for (size_t i = 0; i < size_t(n); ++i)
            EXPECT_NEAR(f[i], i == h + 1 ? float(h) : 0.0f, 1e-4f) << i;
        fft.do_fft(f.data(), ones.data());
        for (size_t i = 0; i < size_t(n); ++i)
            EXPECT_NEAR(f[i], i == 0 ? float(n) : 0.0f, 1e-4f) << i;
    }
}

TEST(FFTReal, RefusesLengthsThatAreNotPowersOfTwo) {
    for (int64_t n : {int64_t{0}, int64_t{-8}, int64_t{3}, int64_t{6}, int64_t{1000}, int64_t{1} << 18})
        EXPECT_THROW(TFFTReal{n}, std::invalid_argument) << n;
    EXPECT_EQ(TFFTReal(131072).get_nbr_bits(), 17);
}

} // namespace
} // namespace tarvo::testing
