// The real FFT: both classes and both layouts against numpy's rfft
// (reference/fft.txt, written by make_fft_reference.py), the scale rules, the
// size properties and their errors, and objects of new orders made while
// other threads transform.
#include "audio/dsp/uDspFftReal2Complex.h"
#include "tests/dsp/DspTestSupport.h"
#include "tests/dsp/reference_data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using namespace tarvo::dsp;
using tarvo::dsp::testing::ErrorOf;

namespace {

// The generator of make_fft_reference.py.
std::vector<double> Draws(uint32_t Seed, size_t Count) {
    std::vector<double> x(Count);
    for (double& v : x) {
        // The product wraps modulo 2^32. The sequence relies on that, so a wider type would give
        // other draws and none would match the reference.
        Seed = Seed * 1664525u + 1013904223u;
        // The top 24 bits give steps of 2^-23 in [-1, 1). Each such value fits a float exactly, so
        // the 32-bit tests start from the same input as the 64-bit ones.
        v = double(Seed >> 8) / double(1 << 23) - 1.0;
    }
    return x;
}
std::vector<double> Signal(int Order) {
    // Signals seed with order + 1 and the spectra of CheckInverse with order + 101, so the two
    // never share a seed at the orders tested.
    return Draws(uint32_t(Order + 1), size_t(1) << Order);
}

// The branch has to be resolved at compile time: each class converts only to the base of its own
// sample type, so the other return would not compile.
template <typename T> std::unique_ptr<TFftReal2ComplexNativeFloat<T>> MakeFft(int Order) {
    if constexpr (sizeof(T) == 4)
        return std::make_unique<TFftReal2ComplexNativeFloat32>(Order);
    else
        return std::make_unique<TFftReal2ComplexNativeFloat64>(Order);
}

// R[k] and S[k] of one layout's spectrum.
template <typename T>
void Bin(const std::vector<T>& Spectrum, TFftDataOrder Layout, int N, int k, double& R, double& S) {
    // With N = 8, bin 3 is at elements 3 and 7 of the real/imaginary layout and at 6 and 7 of the
    // pairs; bin 4 is at element 4 or 1. With N = 1, h is 0 and the k == 0 case has to win, as
    // element 0 is all there is.
    const int h = N / 2;
    if (Layout == TFftDataOrder::doPackedRealImaginary) {
        R = Spectrum[size_t(k)];
        S = (k == 0 || k == h) ? 0 : Spectrum[size_t(h + k)];
    } else {
        // Pairs: element 0 is (DC, Nyquist).
        if (k == 0)
            R = Spectrum[0], S = 0;
        else if (k == h)
            R = Spectrum[1], S = 0;
        else
            R = Spectrum[size_t(2 * k)], S = Spectrum[size_t(2 * k + 1)];
    }
}

// N times numpy's irfft of a drawn spectrum, from that spectrum written in
// each layout (S is the negated imaginary part).
template <typename T> void CheckInverse(const test::TReference& Rec, double Tolerance) {
    const int order = std::stoi(Rec.Head[1]), n = 1 << order, h = n / 2;
    // Real and imaginary parts alternate for bins 0 to h. The imaginary draws of DC and Nyquist
    // are consumed to keep the sequence in step but written nowhere, since neither layout has a
    // place for them.
    const std::vector<double> v = Draws(uint32_t(order + 101), size_t(2 * (h + 1)));
    const double peak = test::Scale(Rec["x"]);
    for (TFftDataOrder layout : {TFftDataOrder::doPackedRealImaginary, TFftDataOrder::doPackedComplex}) {
        auto fft = MakeFft<T>(order);
        fft->SetDataOrder(layout);
        // The static_cast keeps back a vector: back(size_t(n)) would declare a function taking a
        // size_t named n.
        std::vector<T> given(size_t(n) + 2, T(0)), back(static_cast<size_t>(n));
        for (int k = 0; k <= h; ++k) {
            const T re = T(v[size_t(2 * k)]), s = T(-v[size_t(2 * k + 1)]);
            if (layout == TFftDataOrder::doPackedRealImaginary) {
                if (k < n) given[size_t(k)] = re;
                if (k > 0 && k < h) given[size_t(h + k)] = s;
            } else if (k == 0) {
                given[0] = re;
            } else if (k == h) {
                given[1] = re;
            } else {
                given[size_t(2 * k)] = re;
                given[size_t(2 * k + 1)] = s;
            }
        }
        fft->PerformIFFT(given.data(), back.data());
        // The record lists the sample positions it holds, and x[j] belongs to position at[j], so
        // only those samples are compared.
        const auto& at = Rec["at"];
        for (size_t j = 0; j < at.size(); ++j)
            ASSERT_NEAR(back[size_t(at[j])], Rec["x"][j], Tolerance * peak)
                << Rec.Describe() << "layout " << int(layout) << " sample " << at[j];
    }
}

template <typename T> void CheckAgainstReference(double Tolerance) {
    const auto records = test::ReadReference("fft.txt");
    // A fixed count makes a truncated reference file fail here instead of passing with fewer
    // comparisons.
    ASSERT_EQ(records.size(), 32u);
    for (const auto& rec : records) {
        if (rec.Head[0] == "ifft") {
            // A fatal assertion inside CheckInverse returns from that function only, so the loop
            // still goes on to the remaining records.
            CheckInverse<T>(rec, Tolerance);
            continue;
        }
        const int order = std::stoi(rec.Head[1]);
        const int n = 1 << order;
        const std::vector<double> x = Signal(order);
        // Both parts are held to one combined level. Otherwise a part that is zero throughout,
        // such as the imaginary part at order 0, would leave no room for rounding.
        const double peak = test::Scale(rec["re"]) + test::Scale(rec["im"]);
        for (TFftDataOrder layout : {TFftDataOrder::doPackedRealImaginary, TFftDataOrder::doPackedComplex}) {
            auto fft = MakeFft<T>(order);
            fft->SetDataOrder(layout);
            std::vector<T> time(x.begin(), x.end()), spectrum(size_t(n) + 2, T(0));
            fft->PerformFFT(spectrum.data(), time.data());
            const auto& bins = rec["bin"];
            for (size_t j = 0; j < bins.size(); ++j) {
                double r, s;
                Bin(spectrum, layout, n, int(bins[j]), r, s);
                ASSERT_NEAR(r, rec["re"][j], Tolerance * peak) << rec.Describe() << "bin " << bins[j];
                // S is the negated imaginary part of numpy's bin.
                ASSERT_NEAR(s, -rec["im"][j], Tolerance * peak) << rec.Describe() << "bin " << bins[j];
            }
            if (order > 10) continue; // the inverse needs every bin
            // Inverse of the reference spectrum, written in the layout: N x.
            std::vector<T> given(size_t(n) + 2, T(0)), back(static_cast<size_t>(n));
            const int h = n / 2;
            for (int k = 0; k <= h && n > 1; ++k) {
                // Here k indexes re and im directly, without the bin list, so a record up to order
                // 10 must hold bins 0 to n/2 in order and without gaps.
                const double re = rec["re"][size_t(k)], s = -rec["im"][size_t(k)];
                if (layout == TFftDataOrder::doPackedRealImaginary) {
                    given[size_t(k)] = T(re);
                    if (k > 0 && k < h) given[size_t(h + k)] = T(s);
                } else if (k == 0) {
                    given[0] = T(re);
                } else if (k == h) {
                    given[1] = T(re);
                } else {
                    given[size_t(2 * k)] = T(re);
                    given[size_t(2 * k + 1)] = T(s);
                }
            }
            // The loop above is skipped for a single point, whose only value is DC, at element 0
            // in both layouts.
            if (n == 1) given[0] = T(rec["re"][0]);
            fft->PerformIFFT(given.data(), back.data());
            // No scale type is set, so the inverse returns n times the input. The draws stay
            // within [-1, 1), which makes n the bound of the expected values and the right factor
            // for the tolerance.
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(back[size_t(i)], n * x[size_t(i)], Tolerance * n)
                    << rec.Describe() << "sample " << i;
        }
    }
}

TEST(DspFft, ForwardAndInverseMatchNumpyInBothLayouts32) {
    // A float's epsilon is about 1.2e-7, so this allows roughly eight of them relative to the
    // peak.
    CheckAgainstReference<float>(1e-6);
}
TEST(DspFft, ForwardAndInverseMatchNumpyInBothLayouts64) {
    // Tight enough that a detour through single precision anywhere in the 64-bit class would show.
    CheckAgainstReference<double>(1e-12);
}

// Forward then inverse at every order for each scale type: the input back
// (times N when nothing scales), and the forward DC the mean with asForwardByN.
template <typename T> void CheckRoundTrips(double Tolerance) {
    for (int order = FftMinimumOrder; order <= FftMaximumOrder; ++order) {
        const int n = 1 << order;
        const std::vector<double> x = Signal(order);
        double mean = 0;
        for (double v : x)
            mean += v;
        mean /= n;
        for (auto scale : {TFftAutoScaleType::asNone, TFftAutoScaleType::asInverseByN,
                           TFftAutoScaleType::asBothBySqrtN, TFftAutoScaleType::asForwardByN}) {
            auto fft = MakeFft<T>(order);
            fft->SetAutoScaleType(scale);
            fft->SetDataOrder(TFftDataOrder::doPackedComplex);
            std::vector<T> time(x.begin(), x.end());
            // BinCount is n/2 + 1 pairs, or one pair at order 0.
            std::vector<TComplex<T>> spectrum(size_t(fft->BinCount()));
            fft->PerformFFT(spectrum.data(), time.data());
            // The three scaling types all round-trip to a gain of 1, so the comparison below can't
            // tell them apart. The forward DC can: unscaled it is the sum of the input, and
            // divided by n it is the mean.
            if (scale == TFftAutoScaleType::asForwardByN) {
                ASSERT_NEAR(spectrum[0].Re, mean, Tolerance) << order;
            }
            // The inverse overwrites time, so the comparison goes back to x.
            fft->PerformIFFT(spectrum.data(), time.data());
            const double gain = scale == TFftAutoScaleType::asNone ? n : 1;
            // Rounding errors build up with the number of stages, so the tolerance grows with the
            // order; the max keeps it above zero at order 0.
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(time[size_t(i)], gain * x[size_t(i)], Tolerance * gain * std::max(1, order))
                    << "order " << order << " scale " << int(scale) << " sample " << i;
        }
    }
}

TEST(DspFft, RoundTripsGiveTheInputBackAtEveryOrder32) {
    CheckRoundTrips<float>(1e-6);
}
TEST(DspFft, RoundTripsGiveTheInputBackAtEveryOrder64) {
    CheckRoundTrips<double>(1e-13);
}

TEST(DspFft, SizesDefaultsAndTheirErrors) {
    TFftReal2ComplexNativeFloat32 fft;
    EXPECT_EQ(fft.Order(), 13);
    EXPECT_EQ(fft.FFTSize(), 8192);
    EXPECT_EQ(fft.BinCount(), 4097);
    EXPECT_EQ(fft.FFTSizeInverse(), 1.0 / 8192);
    EXPECT_EQ(fft.DataOrder(), TFftDataOrder::doPackedRealImaginary);
    EXPECT_EQ(fft.AutoScaleType(), TFftAutoScaleType::asNone);

    int events = 0, sizeSeen = 0;
    // Reading the size inside the callback shows that the new size is already in place when the
    // event fires.
    fft.SetOnSizeChanged([&](TFftReal2Complex* f) {
        ++events;
        sizeSeen = f->FFTSize();
    });
    // Setting the order already held must not fire the event.
    fft.SetOrder(13);
    EXPECT_EQ(events, 0);
    fft.SetFFTSize(1024);
    EXPECT_EQ(fft.Order(), 10);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(sizeSeen, 1024);

    for (int bad : {1000, 0, -4})
        EXPECT_EQ(ErrorOf([&] { fft.SetFFTSize(bad); }), "This FFT only works for a size of 2^n") << bad;
    // A refused size must leave the object as it was.
    EXPECT_EQ(fft.Order(), 10);
    for (int bad : {-1, 18, 31})
        EXPECT_EQ(ErrorOf([&] { fft.SetOrder(bad); }),
                  "FFT order out of range (" + std::to_string(bad) + ")");
    EXPECT_EQ(fft.FFTSize(), 1024);
    // The bin count maps back to a size as 2 * (bins - 1): 513 gives 1024 and 1025 gives 2048.
    fft.SetBinCount(513);
    EXPECT_EQ(fft.FFTSize(), 1024);
    fft.SetBinCount(1025);
    EXPECT_EQ(fft.FFTSize(), 2048);

    // The setter accepts this layout; the error comes only when a transform is run.
    fft.SetDataOrder(TFftDataOrder::doComplex);
    std::vector<float> a(2048), b(2048);
    EXPECT_EQ(ErrorOf([&] { fft.PerformFFT(a.data(), b.data()); }), "not supported yet");
    EXPECT_EQ(ErrorOf([&] { fft.PerformIFFT(a.data(), b.data()); }), "not supported yet");

    TFftReal2ComplexNativeFloat64 one(0);
    EXPECT_EQ(one.FFTSize(), 1);
    EXPECT_EQ(one.BinCount(), 1);
    one.SetDataOrder(TFftDataOrder::doPackedComplex);
    TComplex64 c{0, 7};
    const double sample = 0.25;
    one.PerformFFT(&c, &sample);
    EXPECT_EQ(c.Re, 0.25);
    EXPECT_EQ(c.Im, 7); // the imaginary part of a one-point spectrum is not written
}

TEST(DspFft, SineImpulseAndTheUnwrittenLastElement) {
    const int order = 9, n = 1 << order;
    TFftReal2ComplexNativeFloat64 fft(order);
    std::vector<double> x(static_cast<size_t>(n)), spectrum(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[size_t(i)] = std::sin(2 * M_PI * i / n);
    fft.PerformFFT(spectrum.data(), x.data());
    // One sine cycle has a single non-zero bin, k = 1, with imaginary part -n/2. S negates it, so
    // +256 stands at element n/2 + 1 = 257 and the rest is zero.
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(spectrum[size_t(i)], i == n / 2 + 1 ? n / 2.0 : 0.0, 1e-10) << i;

    fft.SetDataOrder(TFftDataOrder::doPackedComplex);
    // The -3 fill is a marker that shows which elements the transform writes.
    std::vector<TComplex64> bins(size_t(n / 2 + 1), TComplex64{-3, -3});
    std::fill(x.begin(), x.end(), 0.0);
    x[0] = 1;
    fft.PerformFFT(bins.data(), x.data());
    EXPECT_EQ(bins[0].Re, 1);
    EXPECT_EQ(bins[0].Im, 1); // the Nyquist value
    for (int k = 1; k < n / 2; ++k) {
        EXPECT_NEAR(bins[size_t(k)].Re, 1, 1e-15);
        EXPECT_NEAR(bins[size_t(k)].Im, 0, 1e-15);
    }
    EXPECT_EQ(bins[size_t(n / 2)], (TComplex64{-3, -3}));
    // Whatever element N/2 holds, the inverse does not read it.
    bins[size_t(n / 2)] = {1e9, 1e9};
    fft.PerformIFFT(bins.data(), x.data());
    // An impulse has a flat spectrum of ones, and the unscaled inverse returns it as n = 512 at
    // sample 0.
    EXPECT_NEAR(x[0], n, 1e-9);
    for (int i = 1; i < n; ++i)
        ASSERT_NEAR(x[size_t(i)], 0, 1e-9);
}

TEST(DspFft, SpectrumAndSignalMayShareOneArray) {
    const int order = 8, n = 1 << order;
    const std::vector<double> x = Signal(order);
    TFftReal2ComplexNativeFloat32 apart(order), shared(order);
    apart.SetAutoScaleType(TFftAutoScaleType::asInverseByN);
    shared.SetAutoScaleType(TFftAutoScaleType::asInverseByN);
    std::vector<float> time(x.begin(), x.end()), spectrum(static_cast<size_t>(n)), inPlace(time);
    apart.PerformFFT(spectrum.data(), time.data());
    // In-place use works with n elements because the default layout packs the whole spectrum into
    // n reals.
    shared.PerformFFT(inPlace.data(), inPlace.data());
    // Equality is exact: sharing the array may not change even the last bit.
    EXPECT_EQ(inPlace, spectrum);
    shared.PerformIFFT(inPlace.data(), inPlace.data());
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(inPlace[size_t(i)], time[size_t(i)], 1e-6);
}

TEST(DspFft, AssignCopiesTheSettingsAndTheOrder) {
    TFftReal2ComplexNativeFloat32 source(6);
    source.SetAutoScaleType(TFftAutoScaleType::asBothBySqrtN);
    source.SetDataOrder(TFftDataOrder::doPackedComplex);
    TFftReal2ComplexNativeFloat64 dest(11);
    dest.Assign(source);
    EXPECT_EQ(dest.Order(), 6);
    EXPECT_EQ(dest.FFTSize(), 64);
    EXPECT_EQ(dest.AutoScaleType(), TFftAutoScaleType::asBothBySqrtN);
    // Scaling by 1/sqrt(N) in both directions gives 1/sqrt(64) = 0.125.
    EXPECT_DOUBLE_EQ(dest.ScaleFactor(), 0.125);
    // The destination transforms at the copied order.
    std::vector<double> x(64, 1.0);
    std::vector<TComplex64> bins(33);
    dest.PerformFFT(bins.data(), x.data());
    EXPECT_NEAR(bins[0].Re, 64 * 0.125, 1e-12);
    TDspSampleRatePersistent other;
    // An object that is no FFT can't take these settings; that an error is raised matters here,
    // not its wording.
    EXPECT_NE(ErrorOf([&] { other.Assign(source); }), "");
}

// Plans are made under one lock while other objects transform: two threads
// run their own transforms while this one makes objects of every order.
TEST(DspFft, ObjectsOfNewOrdersAreMadeWhileOtherThreadsTransform) {
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    // Each worker owns its transform and buffers and reports through a counter, so the threads
    // share only the two atomics and whatever the FFT classes share internally.
    auto worker = [&](int order) {
        TFftReal2ComplexNativeFloat32 fft(order);
        fft.SetAutoScaleType(TFftAutoScaleType::asInverseByN);
        const std::vector<double> x = Signal(order);
        std::vector<float> time(x.begin(), x.end()), spectrum(size_t(1) << order), back(time.size());
        while (!stop.load()) {
            fft.PerformFFT(spectrum.data(), time.data());
            fft.PerformIFFT(spectrum.data(), back.data());
            for (size_t i = 0; i < back.size(); ++i)
                if (std::fabs(back[i] - time[i]) > 1e-5) ++failures;
        }
    };
    std::thread a(worker, 10), b(worker, 12);
    for (int round = 0; round < 3; ++round)
        for (int order = 0; order <= FftMaximumOrder; ++order) {
            // Both ways to reach an order are covered: constructing at it, and moving an existing
            // object to it with SetOrder.
            TFftReal2ComplexNativeFloat64 f64(order);
            TFftReal2ComplexNativeFloat32 f32(1);
            f32.SetOrder(order);
        }
    // The flag must be set before the joins, or the workers would loop forever. They hold
    // references to these locals, so both must end before the test returns.
    stop = true;
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace

TEST(DspFft, WithoutTheLibraryMakingATransformFailsWithAnErrorNamingIt) {
    struct {
        bool Double;
        const char* Name;
    } cases[] = {{false, "libfftw3f-absent.so.3"}, {true, "libfftw3-absent.so.3"}};
    for (const auto& c : cases) {
        // The name can be changed only while the library is not yet bound, so a process that has
        // already loaded it skips the whole test.
        if (!SetFftwLibraryName(c.Double, c.Name)) GTEST_SKIP() << "FFTW is bound in this process";
        const std::string expected = std::string(c.Name) + " could not be opened: FFT transforms can not run";
        try {
            // Order 6 needs the library, so the constructor itself has to throw; reaching the line
            // after it is the failure.
            if (c.Double)
                TFftReal2ComplexNativeFloat64 f(6);
            else
                TFftReal2ComplexNativeFloat32 f(6);
            ADD_FAILURE() << c.Name << ": a transform was made";
        } catch (const EDspError& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
        // Order 0 is a copy and needs no library.
        if (c.Double)
            EXPECT_NO_THROW(TFftReal2ComplexNativeFloat64 f0(0));
        else
            EXPECT_NO_THROW(TFftReal2ComplexNativeFloat32 f0(0));
    }
}
