// Block framers: the blocks of a known stream, chunked feeding against
// per-sample feeding for random chunk sizes, the size rules.
#include "audio/dsp/uDspBuildingBlocks.h"

#include "DspTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace tarvo::dsp;

namespace {

// Keeps a copy of each delivered block as doubles, so float and double framers can be held against
// the same expected values. The handler holds references to recorder and framer, so both must live
// as long as samples are fed.
template <typename F> struct Recorder {
    std::vector<std::vector<double>> Blocks;
    template <typename B> void Attach(B& Framer) {
        Framer.SetOnProcess([this, &Framer](TCustomBuildingBlocks* Sender, F* Input) {
            EXPECT_EQ(Sender, &Framer);
            // The size is read when a block arrives, not when attaching, so Configure may run
            // after Attach.
            Blocks.emplace_back(Input, Input + Framer.BlockSize());
            // Done after the copy, so the recorded block keeps its real first sample.
            Input[0] = -99; // the handler may change its block
        });
    }
};

// The order matters: the overlap is limited by the block size in force, and a new block size can
// change the overlap, so the overlap is set second.
template <typename B> void Configure(B& Framer, int32_t Size, int32_t Overlap) {
    Framer.SetBlockSize(Size);
    Framer.SetOverlapSize(Overlap);
    Framer.Reset();
}

TEST(DspBuildingBlocks, KnownStreams) {
    // Size 8 with overlap 4 advances by 4: blocks come after samples 4, 8 and 12, and the first is
    // led by four zeros from before the stream.
    const std::vector<std::vector<double>> expected{
        {0, 0, 0, 0, 1, 2, 3, 4}, {1, 2, 3, 4, 5, 6, 7, 8}, {5, 6, 7, 8, 9, 10, 11, 12}};
    {
        TBuildingBlocks32 linear;
        Recorder<float> rec;
        rec.Attach(linear);
        Configure(linear, 8, 4);
        for (int i = 1; i <= 12; ++i)
            linear.ProcessSample32(float(i));
        EXPECT_EQ(rec.Blocks, expected);
    }
    {
        TBuildingBlocksCircular64 ring;
        Recorder<double> rec;
        rec.Attach(ring);
        Configure(ring, 8, 4);
        EXPECT_EQ(ring.SampleAdvance(), 4);
        for (int i = 1; i <= 12; ++i) {
            ring.ProcessSample64(double(i));
            EXPECT_EQ(rec.Blocks.size(), size_t(i / 4)) << "one block every advance";
        }
        EXPECT_EQ(rec.Blocks, expected);
    }
    // Created state: 256 samples, overlap 128, the first block after 128.
    TBuildingBlocksCircular32 fresh;
    Recorder<float> rec;
    rec.Attach(fresh);
    std::vector<float> ones(128, 1.0f);
    fresh.ProcessBlock32(ones.data(), 128);
    ASSERT_EQ(rec.Blocks.size(), 1u);
    // The 128 samples fed fill the second half, indices 128 to 255; the first half is the silence
    // before them.
    EXPECT_EQ(rec.Blocks[0][127], 0);
    EXPECT_EQ(rec.Blocks[0][128], 1);
    // No handler: framed and dropped.
    TBuildingBlocks64 silent;
    std::vector<double> many(1000, 1.0);
    silent.ProcessBlock64(many.data(), 1000);
}

template <typename B, typename F> void ChunkedEqualsPerSample(int32_t Size, int32_t Overlap, uint32_t Seed) {
    // A fixed seed makes the stream and the piece sizes the same on every run.
    std::mt19937 rng(Seed);
    std::vector<F> stream(5000);
    for (auto& s : stream)
        s = F(std::uniform_real_distribution<double>(-1, 1)(rng));
    B one, chunked;
    Recorder<F> a, b;
    a.Attach(one);
    b.Attach(chunked);
    Configure(one, Size, Overlap);
    Configure(chunked, Size, Overlap);
    for (F s : stream)
        one.ProcessSample(s);
    // Pieces run from empty to three blocks long, so a call may add nothing, end inside a block or
    // complete several. An empty piece leaves the position alone and the loop draws again.
    std::uniform_int_distribution<int32_t> piece(0, 3 * Size);
    for (size_t at = 0; at < stream.size();) {
        const int32_t n = std::min<int32_t>(piece(rng), int32_t(stream.size() - at));
        chunked.ProcessBlock(stream.data() + at, n);
        at += size_t(n);
    }
    // Two empty recordings would be equal as well. The longest advance here, 63 samples, gives 79
    // blocks from 5000.
    ASSERT_GT(a.Blocks.size(), 10u);
    EXPECT_EQ(a.Blocks, b.Blocks) << Size << "/" << Overlap;
}

TEST(DspBuildingBlocks, ChunkedFeedingEqualsPerSampleFeeding) {
    // The edges of the size rules: no overlap, the largest overlap (16/15, a block on every
    // sample), an overlap that is not half, and a block of one sample.
    const int32_t shapes[][2] = {{8, 4}, {7, 0}, {16, 15}, {100, 37}, {1, 0}};
    for (const auto& s : shapes) {
        ChunkedEqualsPerSample<TBuildingBlocks32, float>(s[0], s[1], 1);
        ChunkedEqualsPerSample<TBuildingBlocks64, double>(s[0], s[1], 2);
        ChunkedEqualsPerSample<TBuildingBlocksCircular32, float>(s[0], s[1], 3);
        ChunkedEqualsPerSample<TBuildingBlocksCircular64, double>(s[0], s[1], 4);
    }
}

TEST(DspBuildingBlocks, SizeRules) {
    TBuildingBlocksCircular32 ring;
    ring.SetBlockSize(8);
    // Held to one less than the block size, so the advance is at least 1.
    ring.SetOverlapSize(8);
    EXPECT_EQ(ring.OverlapSize(), 7);
    ring.SetOverlapSize(-3);
    EXPECT_EQ(ring.OverlapSize(), 0) << "a negative overlap would write before the buffer";
    ring.SetOverlapSize(6);
    // An overlap of 6 does not fit into 4. The advance of 2 is what stays, giving overlap 4 - 2 =
    // 2.
    ring.SetBlockSize(4);
    EXPECT_EQ(ring.OverlapSize(), 2);
    EXPECT_EQ(ring.SampleAdvance(), 2);
    for (int32_t bad : {0, -5})
        EXPECT_EQ(tarvo::dsp::testing::ErrorOf([&] { ring.SetBlockSize(bad); }), "Invalid block size!");
    // A refused size leaves the former one in force.
    EXPECT_EQ(ring.BlockSize(), 4);

    // A smaller advance set in the middle of a block still delivers blocks.
    TBuildingBlocksCircular32 shrink;
    Recorder<float> rec;
    rec.Attach(shrink);
    Configure(shrink, 16, 0);
    std::vector<float> x(10, 1.0f);
    shrink.ProcessBlock32(x.data(), 10);
    // The 10 pending samples are already past the new advance. They yield one block, and the 9
    // that follow complete two more, hence three. A count compared with the advance for equality
    // alone would step past it and never deliver.
    shrink.SetOverlapSize(12); // advance 4, with 10 samples pending
    shrink.ProcessBlock32(x.data(), 9);
    EXPECT_EQ(rec.Blocks.size(), 3u);
}

} // namespace
