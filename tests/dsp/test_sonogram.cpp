// The sonogram: frame timing and bin range at order 10, overlap 8 and
// 44100 Hz, where a sine and a constant peak, the level mapping, the size and
// level rules, and a reader thread taking whole columns while another feeds.
#include "audio/dsp/uDspSonogram.h"

#include "DspTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

using namespace tarvo::dsp;

namespace {

// T cannot be deduced from the argument, so callers name both types, as in Column<S, T>(s). The
// buffer has exactly BinCount entries and the slice number ReadColumn returns is dropped.
template <typename S, typename T> std::vector<T> Column(const S& Sono) {
    std::vector<T> c(size_t(Sono.BinCount()));
    Sono.ReadColumn(c.data(), Sono.BinCount());
    return c;
}

// Cuts the signal into pieces of 0 to 700 samples, so frame boundaries fall inside calls and some
// calls may be empty. The last piece is clipped to what is left, and the fixed seed makes a run
// repeatable.
template <typename S, typename T> void FeedRandomChunks(S& Sono, const std::vector<T>& x, uint32_t Seed) {
    std::mt19937 rng(Seed);
    for (size_t at = 0; at < x.size();) {
        const int32_t n =
            std::min<int32_t>(std::uniform_int_distribution<int32_t>(0, 700)(rng), int32_t(x.size() - at));
        Sono.ProcessBlock(x.data() + at, n);
        at += size_t(n);
    }
}

TEST(DspSonogram, DefaultsTimingAndBinRange) {
    TBitmapSonogram32 s;
    EXPECT_EQ(s.BinCount(), 513);
    EXPECT_EQ(s.LowerBin(), 0);
    // A bin is 44100 / 1024 = 43.07 Hz wide, so 20 kHz falls at 464.4 and gives 464; the 100 Hz
    // set below falls at 2.32 and gives 2.
    EXPECT_EQ(s.UpperBin(), 464);
    EXPECT_EQ(s.BinRange(), 464);
    s.SetLowerFrequency(100);
    EXPECT_EQ(s.LowerBin(), 2);
    EXPECT_EQ(s.BinRange(), 462);
    EXPECT_EQ(s.WindowFunction()->WindowFunctionName(), "Hamming");
    EXPECT_EQ(s.WindowFunction()->Length(), 1024);

    std::vector<int32_t> slices;
    s.SetOnBlockProcessed([&](TCustomSonogram* Sender) { slices.push_back(Sender->CurrentSlice()); });
    // The advance is 1024 / 8 = 128 samples, so 2565 samples give 20 columns and leave 5 over. The
    // first column comes after 128 samples, before a whole frame has arrived.
    std::vector<float> x(128 * 20 + 5, 0.25f);
    FeedRandomChunks(s, x, 7);
    EXPECT_EQ(slices.size(), 20u) << "a column every 128 samples";
    EXPECT_EQ(slices.back(), 20);
    s.Reset();
    EXPECT_EQ(s.CurrentSlice(), 20) << "Reset keeps the count";

    // Below 40 kHz the default upper frequency lies past half the rate.
    s.SetSampleRate(32000);
    // 20 kHz would be bin 640 at this rate, so it is held at the last bin, 512. The lower 100 Hz
    // moves to 3.2, hence bin 3.
    EXPECT_EQ(s.UpperBin(), 512);
    EXPECT_EQ(s.LowerBin(), 3);
    EXPECT_EQ(s.BinRange(), 509);
    s.SetLowerFrequency(-50);
    EXPECT_EQ(s.LowerBin(), 0);
}

template <typename S, typename T> void PeaksOf(const char* What) {
    S s;
    s.SetLogarithmic(false);
    std::vector<T> sine(8192), dc(8192, T(0.5));
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = T(std::sin(2 * std::numbers::pi * 1000 * double(i) / 44100));
    // 8192 samples are eight full frames, so the last column holds nothing but the sine; the
    // constant fed later pushes the sine out in the same way.
    s.ProcessBlock(sine.data(), int32_t(sine.size()));
    auto c = Column<S, T>(s);
    // 1000 · 1024 / 44100 = 23.2, so the peak is in bin 23.
    EXPECT_EQ(std::max_element(c.begin(), c.end()) - c.begin(), 23) << What << " 1 kHz";
    EXPECT_EQ(s.Magnitude(23), c[23]) << What;
    // Amplitude 1 over a Hamming window, scaled by 1/sqrt(N): about 0.54·512/32.
    EXPECT_NEAR(*std::max_element(c.begin(), c.end()), 0.54 * 512 / 32, 3) << What;
    s.ProcessBlock(dc.data(), int32_t(dc.size()));
    c = Column<S, T>(s);
    EXPECT_EQ(std::max_element(c.begin(), c.end()) - c.begin(), 0) << What << " DC";
    // Bin 1 is left out because the Hamming window's main lobe spreads a constant into it.
    for (size_t k = 2; k < c.size(); ++k)
        EXPECT_LT(c[k], c[0] * 1e-3) << What << " leakage at " << k;
}

TEST(DspSonogram, SineAndConstantPeak) {
    PeaksOf<TBitmapSonogram32, float>("32");
    PeaksOf<TBitmapSonogram64, double>("64");
}

TEST(DspSonogram, LevelMapping) {
    TBitmapSonogram32 s32;
    TBitmapSonogram64 s64;
    // The argument is a squared magnitude: 1e-4 is -40 dB, halfway from -80 to 0. Levels are not
    // capped at the top: 100 is +20 dB and gives 100 / 80 = 1.25.
    const double cases[][2] = {{1e-8, 0}, {1e-4, 0.5}, {1, 1.0}, {100, 1.25}};
    for (const auto& c : cases) {
        EXPECT_NEAR(s32.MagnitudeToLevel<float>(float(c[0])), c[1], 0.01) << c[0];
        EXPECT_NEAR(s64.MagnitudeToLevel<double>(c[0]), c[1], 0.01) << c[0];
    }
    s32.SetLogarithmic(false);
    // Without the logarithm the level is the square root, the plain magnitude.
    EXPECT_FLOAT_EQ(s32.MagnitudeToLevel<float>(4), 2);

    s32.SetMaximumLevel(-90);
    EXPECT_EQ(s32.MaximumLevel(), 0) << "not above the minimum: ignored";
    // A minimum above the maximum, here 10 against 0, is ignored too, and -80 stays.
    s32.SetMinimumLevel(10);
    EXPECT_EQ(s32.MinimumLevel(), -80);
    s32.SetMaximumLevel(-20);
    EXPECT_FLOAT_EQ(s32.MaximumAmp(), 0.1f);
    s32.SetLogarithmic(true);
    // (-40 + 80) / (-20 + 80) = 2/3.
    EXPECT_NEAR(s32.MagnitudeToLevel<float>(1e-4f), 2.0 / 3, 0.01) << "-40 dB between -80 and -20";
}

TEST(DspSonogram, SizeRules) {
    TBitmapSonogram32 s;
    s.SetFFTOrder(11);
    EXPECT_EQ(s.BinCount(), 1025);
    EXPECT_EQ(s.BlockBuilder()->BlockSize(), 2048);
    EXPECT_EQ(s.BlockBuilder()->BlockSize() - s.BlockBuilder()->OverlapSize(), 256);
    EXPECT_EQ(s.WindowFunction()->Length(), 2048);
    EXPECT_EQ(s.UpperBin(), 929);
    // A rejected order throws and leaves the earlier one in force, as the check after the loop
    // shows.
    for (int32_t bad : {-1, 18})
        EXPECT_EQ(tarvo::dsp::testing::ErrorOf([&] { s.SetFFTOrder(bad); }),
                  "FFT order out of range (" + std::to_string(bad) + ")");
    EXPECT_EQ(s.FFTOrder(), 11);

    EXPECT_EQ(tarvo::dsp::testing::ErrorOf([&] { s.SetOverlapFactor(0); }), "Invalid overlap factor!");
    EXPECT_EQ(s.OverlapFactor(), 8);
    s.SetOverlapFactor(1);
    EXPECT_EQ(s.BlockBuilder()->OverlapSize(), 0);
    s.SetOverlapFactor(5000);
    EXPECT_EQ(s.BlockBuilder()->OverlapSize(), 2047) << "an advance of one sample";

    s.SetWindowClass(&TWindowFunctionBlackman::ClassInfo);
    EXPECT_EQ(s.WindowFunction()->WindowFunctionName(), "Blackman");
    EXPECT_EQ(s.WindowFunction()->Length(), 2048);
    // The smallest frames still give whole columns.
    for (int32_t order : {0, 1, 2}) {
        TBitmapSonogram64 small;
        small.SetFFTOrder(order);
        small.SetLogarithmic(false);
        // The -1 fill shows what was written: the last bin must have been replaced, the entry
        // after it must not. Linear levels cannot be negative, so -1 is no valid result.
        std::vector<double> x(64, 1.0), c(size_t(small.BinCount()) + 4, -1.0);
        small.ProcessBlock(x.data(), 64);
        EXPECT_EQ(small.ReadColumn(c.data(), int32_t(c.size())), small.CurrentSlice());
        EXPECT_GE(c[size_t(small.BinCount()) - 1], 0) << order;
        EXPECT_EQ(c[size_t(small.BinCount())], -1.0) << "no more than BinCount values";
    }
    // Order changes back and forth keep analysing.
    s.SetFFTOrder(8);
    s.SetFFTOrder(11);
    std::vector<float> x(4096, 1.0f);
    s.ProcessBlock(x.data(), 4096);
    EXPECT_GT(s.CurrentSlice(), 0);
}

// Each frame is one impulse of its own height: through a rectangle window,
// every bin of its column has the same value, so a column torn between two
// frames shows two values.
TEST(DspSonogram, ReaderTakesWholeColumnsWhileAnotherThreadFeeds) {
    TBitmapSonogram32 s;
    s.SetWindowClass(&TWindowFunctionRectangle::ClassInfo);
    s.SetLogarithmic(false);
    s.SetFFTOrder(6);
    // With no overlap, each 64-sample call below completes exactly one frame, which ties slice
    // numbers to loop counts.
    s.SetOverlapFactor(1);
    s.Reset();
    constexpr int32_t frames = 20000, n = 64;
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        std::vector<float> frame(n, 0.0f);
        for (int32_t f = 0; f < frames; ++f) {
            // Neighbouring frames differ by at least 1 in 50, or 2 %, far above the 0.01 %
            // tolerance of the reader's checks.
            frame[0] = float(1 + f % 50);
            s.ProcessBlock(frame.data(), n);
        }
        done = true;
    });
    std::vector<float> column(size_t(s.BinCount()));
    int32_t read = 0, last = 0;
    // Asking for three reads keeps the test meaningful if the feeder finishes first. The same
    // column may then be read again, so slice numbers may repeat but not fall.
    while (!done || read < 3) {
        const int32_t slice = s.ReadColumn(column.data(), s.BinCount());
        // Slice 0 means no column exists yet, so there is no height to compare.
        if (slice == 0) continue;
        EXPECT_GE(slice, last);
        last = slice;
        ++read;
        for (float v : column)
            ASSERT_NEAR(v, column[0], 1e-4f * column[0]) << "slice " << slice;
        // Slices count from 1 and frames from 0. The division by 8 is the 1/sqrt(64) scaling:
        // slice 53 is frame 52, height 3, so each bin reads 0.375.
        ASSERT_NEAR(column[0], float(1 + (slice - 1) % 50) / 8, 1e-4f * column[0]) << "slice " << slice;
    }
    feeder.join();
    EXPECT_EQ(s.CurrentSlice(), frames);
}

} // namespace
