// FFT convolution against a direct FIR in double: the low-latency convolver's
// exact one-block delay for any caller block size, its partition layout, the
// loading rules, workers, and an IR swapped under a processing thread; and
// the uniform block convolution.
#include "audio/dsp/uDspConvolution.h"
#include "tests/dsp/DspTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using namespace tarvo::dsp;
using tarvo::dsp::testing::ErrorOf;
using Layout = TLowLatencyConvolution32::TStageLayout;

namespace {

// Zeros appends silence after the noise, giving a response time to ring out. Equal seeds give
// equal signals.
std::vector<float> Noise(size_t N, unsigned Seed, size_t Zeros = 0) {
    std::mt19937 gen(Seed);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> v(N + Zeros, 0.f);
    for (size_t i = 0; i < N; ++i)
        v[i] = d(gen);
    return v;
}

// An IR that decays like a room: noise under an exponential.
std::vector<float> Room(size_t N, unsigned Seed) {
    std::vector<float> h = Noise(N, Seed);
    // The envelope falls from 1 to about 0.05 at the end, so late partitions still carry enough to
    // be checked.
    for (size_t i = 0; i < N; ++i)
        h[i] *= float(std::exp(-3.0 * double(i) / double(N)));
    return h;
}

// y[n] = sum h[j] x[n - j], in double, over the non-zero inputs only.
std::vector<double> DirectFir(const std::vector<float>& X, const std::vector<float>& H, size_t Length) {
    std::vector<double> y(Length, 0.0);
    for (size_t i = 0; i < X.size(); ++i) {
        // Test signals end in long runs of silence; skipping them keeps this quadratic loop
        // affordable.
        if (X[i] == 0) continue;
        for (size_t j = 0; j < H.size() && i + j < Length; ++j)
            y[i + j] += double(X[i]) * double(H[j]);
    }
    return y;
}

// Runs Signal through in blocks of Block samples.
template <typename TConv>
std::vector<float> RunBlocks(TConv& Conv, const std::vector<float>& Signal, size_t Block) {
    std::vector<float> out(Signal.size());
    for (size_t p = 0; p < Signal.size(); p += Block) {
        // The last block may be shorter: 9000 samples in blocks of 4096 run as 4096, 4096 and 808.
        const size_t n = std::min(Block, Signal.size() - p);
        Conv.ProcessBlock(Signal.data() + p, out.data() + p, int32_t(n));
    }
    return out;
}

// Out[n] against the FIR delayed by Delay, within Tolerance of its peak.
void ExpectDelayedFir(const std::vector<float>& Out, const std::vector<float>& X, const std::vector<float>& H,
                      size_t Delay, double Tolerance, const std::string& What) {
    const std::vector<double> ref = DirectFir(X, H, Out.size());
    // The tolerance is relative to the loudest reference sample, since the error of an FFT grows
    // with the level of the whole signal and not of the single sample.
    double peak = 0;
    for (double v : ref)
        peak = std::max(peak, std::fabs(v));
    for (size_t n = 0; n < Out.size(); ++n) {
        // Before the delay has passed the output must be silent, not just unchecked.
        const double expected = n >= Delay ? ref[n - Delay] : 0.0;
        ASSERT_NEAR(Out[n], expected, Tolerance * peak) << What << " sample " << n;
    }
}

TEST(DspLowLatencyConvolution, AUnitResponseDelaysByExactlyOneBlockForAnyCallerBlock) {
    struct TCase {
        uint8_t Min, Max;
        int IRLength;
    };
    // One partition, several partition sizes, and a response that does not fill its last block.
    for (const TCase c : {TCase{7, 7, 1}, TCase{7, 10, 5000}, TCase{9, 9, 700}}) {
        // Callers' blocks below, above and out of step with the internal 128 or 512 samples; the
        // delay must not depend on them.
        for (size_t block : {1u, 7u, 100u, 1000u, 4096u}) {
            TLowLatencyConvolution32 conv(c.Min);
            // The constructor sets both orders to the minimum, so larger partitions need this call
            // before the load.
            conv.SetMaximumIRBlockOrder(c.Max);
            std::vector<float> ir(size_t(c.IRLength), 0.f);
            ir[0] = 1;
            conv.LoadImpulseResponse(ir, 1);
            const std::vector<float> x = Noise(9000, 7);
            const std::vector<float> y = RunBlocks(conv, x, block);
            const size_t L = size_t(conv.Latency());
            // The latency is one smallest block: order 7 gives 128 samples.
            ASSERT_EQ(L, size_t(1) << c.Min);
            for (size_t n = 0; n < y.size(); ++n)
                ASSERT_NEAR(y[n], n >= L ? x[n - L] : 0.f, 1e-6)
                    << "orders " << int(c.Min) << ".." << int(c.Max) << " block " << block << " sample " << n;
        }
    }
}

TEST(DspLowLatencyConvolution, LongResponsesMatchADirectFir) {
    struct TCase {
        int IRLength;
        uint8_t Min, Max;
        size_t Block;
    };
    for (const TCase c : {TCase{300, 7, 7, 64}, TCase{5000, 7, 7, 100}, TCase{5000, 7, 10, 333},
                          TCase{48000, 9, 9, 512}, TCase{48000, 7, 12, 1000}, TCase{48000, 10, 10, 1024},
                          TCase{48000, 11, 11, 2048}, TCase{48000, 12, 12, 4096}}) {
        const std::vector<float> h = Room(size_t(c.IRLength), unsigned(c.IRLength));
        // The silence covers the response plus the largest latency tested, 4096, so the whole tail
        // is compared.
        const std::vector<float> x = Noise(3000, 11, size_t(c.IRLength) + 4096);
        TLowLatencyConvolution32 conv(c.Min);
        conv.SetMaximumIRBlockOrder(c.Max);
        conv.LoadImpulseResponse(h, 1);
        ExpectDelayedFir(RunBlocks(conv, x, c.Block), x, h, size_t(conv.Latency()), 1e-5,
                         "IR " + std::to_string(c.IRLength) + " orders " + std::to_string(c.Min) + ".." +
                             std::to_string(c.Max));
    }
}

TEST(DspLowLatencyConvolution, PartitionLayouts) {
    TLowLatencyConvolution32 conv(7);
    conv.SetMaximumIRBlockOrder(10);
    conv.LoadImpulseResponse(Noise(5000, 3), 1);
    // 5000 is rounded up to 40 blocks of 128.
    EXPECT_EQ(conv.IRSizePadded(), 5120);
    // Each entry reads as order, number of blocks and offset into the response. 2 x 128 = 256,
    // then 256 more reach 512, 512 more reach 1024, and 4 x 1024 end at 5120, so the stages join
    // without gap or overlap.
    EXPECT_EQ(conv.Stages(), (std::vector<Layout>{{7, 2, 0}, {8, 1, 256}, {9, 1, 512}, {10, 4, 1024}}));
    // Twice the largest block, 1024; below it is twice 128.
    EXPECT_EQ(conv.InputBufferSize(), 2048);

    TLowLatencyConvolution32 single(7);
    single.LoadImpulseResponse(Noise(300, 3), 1);
    EXPECT_EQ(single.IRSizePadded(), 384);
    EXPECT_EQ(single.Stages(), (std::vector<Layout>{{7, 3, 0}}));
    EXPECT_EQ(single.InputBufferSize(), 256);
}

TEST(DspLowLatencyConvolution, DecayKeepsAShareAndFadesIt) {
    std::vector<float> data(1000);
    // The values run from 0.5 to about 1.5 and are never zero, so the place where the kept part
    // ends can be seen in the output.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = 0.5f + 0.001f * float(i);
    struct TCase {
        float Decay;
        int Kept;
    };
    // The share is held between nothing and the whole: 1.5 keeps all 1000 samples, while -1 and
    // NaN keep none.
    for (const TCase c : {TCase{1, 1000}, TCase{0.5f, 500}, TCase{1.5f, 1000}, TCase{-1, 0}, TCase{NAN, 0}}) {
        TLowLatencyConvolution32 conv(7);
        conv.LoadImpulseResponse(data, c.Decay);
        EXPECT_EQ(conv.IRSize(), c.Kept) << c.Decay;
        // The stored response comes back as the answer to an impulse.
        std::vector<float> x(2048, 0.f);
        x[0] = 1;
        const std::vector<float> y = RunBlocks(conv, x, 2048);
        if (c.Kept == 0) {
            // Exact and without delay, unlike a loaded response, which starts one block later.
            EXPECT_EQ(y, x) << "nothing kept passes the signal through";
            continue;
        }
        const size_t L = 128;
        const bool faded = c.Decay < 1;
        EXPECT_FLOAT_EQ(y[L], data[0]) << c.Decay;
        // A shortened response fades from full level to 1/Kept at its last sample: for 500 kept,
        // data[499] = 0.999 comes out as about 0.002. An uncut one ends at its stored value.
        EXPECT_NEAR(y[L + size_t(c.Kept) - 1], data[size_t(c.Kept) - 1] / (faded ? float(c.Kept) : 1.f), 1e-6)
            << c.Decay;
        EXPECT_NEAR(y[L + size_t(c.Kept)], 0, 1e-6);
    }
}

TEST(DspLowLatencyConvolution, BeforeALoadEveryFormPassesThrough) {
    TLowLatencyConvolution32 conv(8);
    // The one-pointer form works in place, so it gets its own copy and x stays as the reference.
    std::vector<float> x = Noise(1000, 5), inPlace = x, out(1000);
    conv.ProcessBlock(inPlace.data(), 1000);
    EXPECT_EQ(inPlace, x);
    conv.ProcessBlock(x.data(), out.data(), 1000);
    EXPECT_EQ(out, x);
    EXPECT_EQ(conv.ProcessSample32(0.25f), 0.25f);
}

TEST(DspLowLatencyConvolution, BlockOrderRules) {
    TLowLatencyConvolution32 conv(9);
    EXPECT_EQ(ErrorOf([&] { conv.SetMaximumIRBlockOrder(8); }),
              "Maximum IR block order must be larger or equal the minimum IR block order!");
    // The refused call changed nothing.
    EXPECT_EQ(conv.MaximumIRBlockOrder(), 9);
    // A minimum above the maximum takes the maximum along.
    conv.SetMinimumIRBlockOrder(11);
    EXPECT_EQ(conv.MaximumIRBlockOrder(), 11);
    EXPECT_EQ(conv.Latency(), 2048);
    // Orders stay within 3..16.
    conv.SetMinimumIRBlockOrder(1);
    EXPECT_EQ(conv.MinimumIRBlockOrder(), 3);
    conv.SetMaximumIRBlockOrder(30);
    EXPECT_EQ(conv.MaximumIRBlockOrder(), 16);
    // The constructor holds the order in range too: 0 becomes 3, a block of 8.
    EXPECT_EQ(TLowLatencyConvolution32(0).Latency(), 8);
}

TEST(DspLowLatencyConvolution, ProcessingSampleBySampleEqualsBlocks) {
    const std::vector<float> h = Room(1500, 2), x = Noise(4000, 9);
    TLowLatencyConvolution32 a(7), b(7);
    a.SetMaximumIRBlockOrder(9);
    b.SetMaximumIRBlockOrder(9);
    a.LoadImpulseResponse(h, 1);
    b.LoadImpulseResponse(h, 1);
    const std::vector<float> blocks = RunBlocks(a, x, 256);
    // Compared exactly: how the caller cuts the signal must not change even the rounding.
    for (size_t n = 0; n < x.size(); ++n)
        ASSERT_EQ(b.ProcessSample32(x[n]), blocks[n]) << n;
}

TEST(DspLowLatencyConvolution, WorkersGiveTheSameOutputSampleForSample) {
    // Order 7 gives a single partition size, order 10 several.
    for (uint8_t maxOrder : {7, 10}) {
        const std::vector<float> h = Room(20000, 4), x = Noise(30000, 8);
        TLowLatencyConvolution32 plain(7), threaded(7);
        for (auto* c : {&plain, &threaded}) {
            c->SetMaximumIRBlockOrder(maxOrder);
            c->LoadImpulseResponse(h, 1);
        }
        threaded.SetThreaded(true);
        // Equality without tolerance, so handing work to threads may not alter the result at all.
        EXPECT_EQ(RunBlocks(plain, x, 128), RunBlocks(threaded, x, 128)) << "max order " << int(maxOrder);
    }
}

TEST(DspLowLatencyConvolution, ReloadingKeepsTheSignalOnlyWhenTheLayoutStays) {
    struct TCase {
        int NewLength;
        bool Kept;
    };
    // 300 and 260 samples both pad to 384, three blocks of 128, so the layout stays. 1000 pads to
    // 1024, which changes it.
    for (const TCase c : {TCase{260, true}, TCase{1000, false}}) {
        TLowLatencyConvolution32 conv(7);
        std::vector<float> ir(300, 0.f);
        ir[0] = 1;
        conv.LoadImpulseResponse(ir, 1);
        std::vector<float> x(256, 0.f), y(256);
        x[5] = 1;
        conv.ProcessBlock(x.data(), y.data(), 128); // the impulse is in the output store now
        std::vector<float> other(size_t(c.NewLength), 0.f);
        // The new response has its one at index 1, so the old and new responses answer at
        // different places.
        other[1] = 1;
        conv.LoadImpulseResponse(other, 1);
        conv.ProcessBlock(x.data() + 128, y.data() + 128, 128);
        // The impulse at 5 is due at 5 + 128 by the old response, while the new one would put it
        // at 134. A 1 here is therefore output computed before the reload.
        EXPECT_EQ(y[128 + 5], c.Kept ? 1.f : 0.f) << c.NewLength;
    }
}

TEST(DspLowLatencyConvolution, ClearSilencesWhatIsUnderWay) {
    TLowLatencyConvolution32 conv(7);
    conv.LoadImpulseResponse(Room(1000, 1), 1);
    std::vector<float> x = Noise(512, 2), y(512);
    conv.ProcessBlock(x.data(), y.data(), 512);
    conv.Clear();
    // With silent input, anything heard now would be the tail of the 1000-sample response. x is
    // all zeros, so it also serves as the expected output.
    std::fill(x.begin(), x.end(), 0.f);
    conv.ProcessBlock(x.data(), y.data(), 512);
    EXPECT_EQ(y, x);
}

// A clear in the middle of a block starts afresh with the response loaded
// last: the output is a new convolver's, delayed by exactly one block, with
// nothing of the response before.
TEST(DspLowLatencyConvolution, AClearInTheMiddleOfABlockStartsAfreshWithTheNewResponse) {
    TLowLatencyConvolution32 conv(6);
    conv.LoadImpulseResponse(Room(300, 5), 1);
    std::vector<float> warm = Noise(100, 6); // leaves the position 36 samples into a block
    conv.ProcessBlock(warm.data(), 100);
    const std::vector<float> h = Room(300, 8);
    conv.LoadImpulseResponse(h, 1);
    // Must follow the load; without it the block position would stay 36 samples in and the old
    // signal would still be in the stores.
    conv.Clear();
    const std::vector<float> x = Noise(400, 7, 1500);
    ExpectDelayedFir(RunBlocks(conv, x, 50), x, h, 64, 1e-5, "after a clear mid-block");
}

// One thread processes without pause while this one loads responses of
// changing lengths; afterwards the last one is in force.
TEST(DspLowLatencyConvolution, AResponseSwappedWhileAnotherThreadProcesses) {
    TLowLatencyConvolution32 conv(6);
    conv.SetMaximumIRBlockOrder(8);
    std::atomic<bool> stop{false};
    // Lets the loading thread see that processing has really moved on between two swaps.
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        std::vector<float> b = Noise(100, 3);
        while (!stop.load()) {
            conv.ProcessBlock(b.data(), 100);
            // The output is fed back as the next input, so a response with gain would grow without
            // limit; clamping keeps the signal finite.
            for (float& v : b)
                v = std::isfinite(v) ? std::clamp(v, -1.f, 1.f) : 0.f;
            ++blocks;
        }
    });
    for (int i = 0; i < 40; ++i) {
        // Lengths step from 200 to 1100 and start again, so the partition layout changes under the
        // running thread as well as the samples.
        conv.LoadImpulseResponse(Room(size_t(200 + 150 * (i % 7)), unsigned(i)), 1);
        if (i % 5 == 0) conv.Clear();
        const long seen = blocks.load();
        // Waits for three more finished blocks. The first may have begun before the count was
        // read, but the later ones surely run with this response loaded.
        while (blocks.load() < seen + 3)
            std::this_thread::yield();
    }
    const std::vector<float> last = Room(777, 99);
    conv.LoadImpulseResponse(last, 1);
    stop = true;
    // From here this thread alone uses the convolver, which the exact comparison below needs.
    audio.join();
    // Blocks of 100 do not divide by 64, so the thread may have stopped inside a block; clearing
    // restores the plain delay of 64.
    conv.Clear();
    const std::vector<float> x = Noise(500, 4, 1500);
    ExpectDelayedFir(RunBlocks(conv, x, 100), x, last, 64, 1e-5, "after the swaps");
}

TEST(DspUniformConvolution, BlocksOfHalfTheTransformAndADirectFir) {
    TConvolution32 conv;
    EXPECT_EQ(conv.FFTSize(), 64);
    // Before a load the signal passes.
    std::vector<float> x = Noise(100, 1), y(100);
    conv.ProcessBlock(x.data(), y.data(), 100);
    EXPECT_EQ(y, x);

    std::vector<float> unit(1, 1.f);
    conv.LoadImpulseResponse(unit);
    y = RunBlocks(conv, x, 7);
    // The delay is half the transform: 64 / 2 = 32 samples.
    for (size_t n = 0; n < x.size(); ++n)
        ASSERT_NEAR(y[n], n >= 32 ? x[n - 32] : 0.f, 1e-6) << n;

    conv.LoadImpulseResponse(Noise(70, 2));
    // 70 samples need three blocks of 32, padded to 96.
    EXPECT_EQ(conv.BlockCount(), 3);
    EXPECT_EQ(conv.IRSizePadded(), 96);
    // A transform of 256 has blocks of 128, so the response already loaded is divided anew and
    // fits into one.
    conv.SetFFTOrder(8);
    EXPECT_EQ(conv.BlockCount(), 1);
    EXPECT_EQ(conv.IRSizePadded(), 128);
    conv.SetIRSize(200);
    EXPECT_EQ(conv.BlockCount(), 2);

    const std::vector<float> h = Room(5000, 6);
    TConvolution32 fir;
    fir.SetFFTOrder(10);
    fir.LoadImpulseResponse(h);
    // The silence exceeds the 5000-sample response plus the delay of 512, so the tail comes out
    // whole.
    const std::vector<float> in = Noise(2000, 3, 5000 + 600);
    ExpectDelayedFir(RunBlocks(fir, in, 100), in, h, 512, 1e-5, "uniform");

    // A smaller order while a block is partly filled: the block starts over.
    std::vector<float> part(100, 0.5f);
    fir.ProcessBlock(part.data(), part.data(), 100);
    // Blocks shrink from 512 to 16 samples while 100 are waiting, a position that would lie far
    // outside the new block.
    fir.SetFFTOrder(5);
    fir.ProcessBlock(part.data(), part.data(), 100);
    for (float v : part)
        EXPECT_TRUE(std::isfinite(v));

    // Growing the response adds silence: the output stays the same.
    TConvolution32 grown;
    grown.SetFFTOrder(10);
    grown.LoadImpulseResponse(h);
    // The length grows after loading, so the expected output is still that of the 5000 samples in
    // h.
    grown.SetIRSize(7000);
    EXPECT_EQ(grown.IRSize(), 7000);
    ExpectDelayedFir(RunBlocks(grown, in, 100), in, h, 512, 1e-5, "grown");
}

TEST(DspOfflineConvolution, WholeConvolutionsProgressAndCancel) {
    const std::vector<float> a{1, 2, 3}, b{1, 1};
    std::vector<float> r;
    EXPECT_TRUE(ConvolveArrays(a.data(), 3, b.data(), 2, r));
    // The result is as long as both inputs together, one more than the convolution itself, so its
    // last sample is zero. Here 1, 2+1, 3+2, 3 and then 0.
    ASSERT_EQ(r.size(), 5u);
    const float expected[5] = {1, 3, 5, 3, 0};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(r[i], expected[i], 1e-5) << i;

    // Either order of the inputs, against a direct FIR.
    const std::vector<float> x = Noise(20000, 1), h = Room(3000, 2);
    for (bool swapped : {false, true}) {
        std::vector<int32_t> seen;
        ASSERT_TRUE(swapped ? ConvolveArrays(h.data(), 3000, x.data(), 20000, r)
                            : ConvolveArrays(x.data(), 20000, h.data(), 3000, r, [&](int32_t p) {
                                  seen.push_back(p);
                                  // Returning true lets the work go on; false stops it, as tried
                                  // below.
                                  return true;
                              }));
        ASSERT_EQ(r.size(), 23000u);
        EXPECT_EQ(r.back(), 0.f);
        // 22999 samples are the full length of the convolution; the extra zero was checked exactly
        // just above.
        std::vector<float> body(r.begin(), r.end() - 1);
        ExpectDelayedFir(body, x, h, 0, 1e-5, swapped ? "swapped" : "in order");
        if (!swapped) {
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(seen.back(), 100);
            // Progress may repeat a value but not go back, and it ends at 100.
            EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        }
    }
    // Stopped halfway: nothing.
    EXPECT_FALSE(ConvolveArrays(x.data(), 20000, h.data(), 3000, r, [](int32_t p) { return p < 50; }));
    // The result of the earlier run is gone as well, so a cancelled call leaves no stale data.
    EXPECT_TRUE(r.empty());
    // An empty input: zeros.
    EXPECT_TRUE(ConvolveArrays(x.data(), 20000, nullptr, 0, r));
    // The length rule still holds: 20000 + 0 samples.
    EXPECT_EQ(r, std::vector<float>(20000, 0.f));
}

} // namespace
