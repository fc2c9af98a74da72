// The FFT modules: forward frames against a direct DFT in double of the
// root-Hann windowed input, the forward-inverse round trip (half the input,
// N - B late), sizes planned on the main thread, input arrays of awkward
// lengths, and blocks that allocate nothing.
#include <algorithm>
#include <cmath>
#include <vector>

#include "controls/standard/uListbox.h"
#include "modules/audio/pgFFT.h"
#include "tests/audio/CountingAllocator.h"
#include "tests/modules/AudioEffectsTestSupport.h"

namespace tarvo::testing {
namespace {

class FFTModules : public AudioEffectsTest {
  protected:
    TpgFFT_forward* Forward() { return dynamic_cast<TpgFFT_forward*>(Make(93)); }
    TpgFFT_inverse* Inverse() { return dynamic_cast<TpgFFT_inverse*>(Make(94)); }
    static float In(int32_t n) {
        if (n < 0) return 0;
        return float(0.4 * std::sin(2 * M_PI * 440.0 * n / 48000.0) +
                     0.3 * std::sin(2 * M_PI * 1234.5 * n / 48000.0 + 1.0));
    }
    // One block of In from Start into the forward.
    void Feed(TpgFFT_forward* F, int32_t Start) {
        TEVT& e = *F->audio->EVT;
        e.setLen(Block);
        for (int32_t i = 0; i < Block; ++i)
            e.Pvalue[i] = In(Start + i);
    }
    // What a wire from the forward's array outlet carries into the inverse.
    static void Wire(const TuFader* From, TuFader* To) {
        To->EVT->setLen(From->EVT->Flen);
        std::copy(From->EVT->Pvalue, From->EVT->Pvalue + From->EVT->Flen, To->EVT->Pvalue);
    }
};

TEST_F(FFTModules, ForwardFramesMatchADirectDftOfRootHannFrames) {
    Block = 128;
    SetEngineFormat(48000.0, Block);
    TpgFFT_forward* f = Forward();
    ASSERT_NE(f, nullptr);
    constexpr int32_t N = 1024;
    int frames = 0;
    for (int32_t b = 0; b < 24; ++b) {
        Feed(f, b * Block);
        f->Process();
        const bool frame = (b + 1) % 4 == 0;
        ASSERT_EQ(f->processing->EVT->GetValue(), frame ? 1.0f : 0.0f) << b;
        EXPECT_EQ(f->nbpoints->EVT->GetValue(), 512.0f);
        if (!frame) continue;
        ++frames;
        const TEVT& re = *f->re->EVT;
        const TEVT& im = *f->im->EVT;
        ASSERT_EQ(re.Flen, 512);
        ASSERT_EQ(im.Flen, 512);
        EXPECT_EQ(im.Pvalue[0], 0.0f);
        // The last N samples, oldest first, zeros before the start.
        const int32_t end = (b + 1) * Block;
        std::vector<double> x(N);
        for (int32_t i = 0; i < N; ++i)
            x[size_t(i)] = In(end - N + i) * std::sqrt(0.5 - 0.5 * std::cos(2 * M_PI * i / N));
        double err = 0, scale = 0;
        for (int32_t k = 0; k < N / 2; ++k) {
            double r = 0, s = 0;
            for (int32_t i = 0; i < N; ++i) {
                const double a = 2 * M_PI * double((int64_t(k) * i) % N) / N;
                r += x[size_t(i)] * std::cos(a);
                s += x[size_t(i)] * std::sin(a);
            }
            if (k == 0) s = 0;
            err = std::max({err, std::fabs(re.Pvalue[k] - r), std::fabs(im.Pvalue[k] - s)});
            scale = std::max(scale, std::hypot(r, s));
        }
        EXPECT_LT(err / scale, 1e-5) << "frame at block " << b;
    }
    EXPECT_EQ(frames, 6);
}

// Forward then inverse in the same block: 0.5 times the input, N - B late.
TEST_F(FFTModules, ForwardThenInverseGiveHalfTheInputDelayedByNMinusB) {
    struct TCase {
        int32_t N, Index, Block;
    };
    for (const TCase c : {TCase{1024, 5, 64}, TCase{1024, 5, 128}, TCase{65536, 11, 64}}) {
        SCOPED_TRACE(c.N);
        SCOPED_TRACE(c.Block);
        Block = c.Block;
        SetEngineFormat(48000.0, Block);
        TpgFFT_forward* f = Forward();
        TpgFFT_inverse* v = Inverse();
        ASSERT_TRUE(f && v);
        f->Size->setItemIndex(c.Index);
        // The sizes in place before the first block, both counting from it.
        f->initFFT(c.N);
        v->initFFT(c.N);
        const int32_t delay = c.N - Block, total = 3 * c.N;
        std::vector<float> out;
        for (int32_t start = 0; start < total; start += Block) {
            Feed(f, start);
            f->Process();
            Wire(f->re, v->re);
            Wire(f->im, v->im);
            v->Process();
            const TEVT& o = *v->audio->EVT;
            ASSERT_EQ(o.Flen, Block);
            out.insert(out.end(), o.Pvalue, o.Pvalue + Block);
        }
        double err = 0;
        for (int32_t t = 0; t < total; ++t)
            err = std::max(err, std::fabs(double(out[size_t(t)]) - 0.5 * In(t - delay)));
        EXPECT_LT(err, 2e-4);
    }
}

TEST_F(FFTModules, NewSizesArePlannedOnTheMainThreadAndBlocksAllocateNothing) {
    TpgFFT_forward* f = Forward();
    TpgFFT_inverse* v = Inverse();
    ASSERT_TRUE(f && v);
    f->Size->setItemIndex(11);
    Feed(f, 0);
    f->Process();
    // Silent until the plan is handed over.
    EXPECT_EQ(f->processing->EVT->GetValue(), 0.0f);
    Drain(qtMain);
    f->Process();
    EXPECT_EQ(f->re->EVT->Flen, 32768);
    EXPECT_EQ(f->nbpoints->EVT->GetValue(), 32768.0f);
    Wire(f->re, v->re);
    Wire(f->im, v->im);
    v->Process();
    Drain(qtMain);
    // Planned: from here on no block allocates, frames included.
    const int64_t before = tarvo::test::ThreadAllocations();
    int frames = 0;
    for (int32_t b = 0; b < 1200; ++b) {
        Feed(f, b * Block);
        f->Process();
        frames += int(f->processing->EVT->GetValue());
        Wire(f->re, v->re);
        Wire(f->im, v->im);
        v->Process();
    }
    EXPECT_EQ(tarvo::test::ThreadAllocations(), before);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(v->Size->getItemIndex(), 11);

    // A block longer than the chosen size makes the frame one block long,
    // a frame every block.
    f->Size->setItemIndex(0);
    for (int b = 0; b < 3; ++b) {
        f->Process();
        Drain(qtMain);
    }
    EXPECT_EQ(f->nbpoints->EVT->GetValue(), float(Block / 2));
    EXPECT_EQ(f->processing->EVT->GetValue(), 1.0f);
}

// Input arrays of any length: empty and too short arrays give silence, a
// long one is cut to the largest frame, nothing is read or written past the
// frame arrays.
TEST_F(FFTModules, InverseTakesArraysOfAnyLength) {
    struct TCase {
        int32_t Len, N;
        bool Sound;
    };
    for (const TCase c :
         {TCase{0, 0, false}, TCase{3, 4, false}, TCase{100, 128, true}, TCase{200000, 131072, true}}) {
        SCOPED_TRACE(c.Len);
        EXPECT_EQ(TpgFFT_inverse::FrameLengthOf(c.Len), c.N);
        TpgFFT_inverse* v = Inverse();
        ASSERT_NE(v, nullptr);
        for (TuFader* a : {v->re, v->im}) {
            a->EVT->setLen(c.Len);
            for (int32_t i = 0; i < c.Len; ++i)
                a->EVT->Pvalue[i] = (i % 7 == 1) ? 1.0f : 0.0f;
        }
        double energy = 0;
        for (int b = 0; b < 2 * std::max(1, c.N / Block) + 4; ++b) {
            v->Process();
            Drain(qtMain);
            const TEVT& o = *v->audio->EVT;
            ASSERT_EQ(o.Flen, Block);
            for (int32_t i = 0; i < Block; ++i) {
                ASSERT_TRUE(std::isfinite(o.Pvalue[i]));
                energy += double(o.Pvalue[i]) * o.Pvalue[i];
            }
        }
        EXPECT_EQ(energy > 0, c.Sound);
    }
}

// Wired in a patch, the inverse reads the forward's arrays in place (lent,
// not copied every block) and gives what copies give.
class FFTPatch : public AudioPatchTest<FFTModules> {};

TEST_F(FFTPatch, WiredSpectraAreLentAndGiveTheRoundTrip) {
    constexpr int32_t N = 1024;
    auto* f = dynamic_cast<TpgFFT_forward*>(patch->AddModule(93, 0, 0));
    auto* v = dynamic_cast<TpgFFT_inverse*>(patch->AddModule(94, 0, 0));
    ASSERT_TRUE(f && v);
    for (const char* a : {"real", "imaginary"})
        ASSERT_TRUE(patch->addConnexion(0, f->findFaderIndexByCaption(a), TTout, 1,
                                        v->findFaderIndexByCaption(a), TTIn));
    const int32_t delay = N - Block, total = 4 * N;
    std::vector<float> out;
    for (int32_t start = 0; start < total; start += Block) {
        Feed(f, start);
        Blocks(1);
        Drain(qtMain);
        const TEVT& o = *v->audio->EVT;
        ASSERT_EQ(o.Flen, Block);
        out.insert(out.end(), o.Pvalue, o.Pvalue + Block);
    }
    EXPECT_TRUE(v->re->EVT->Borrowed());
    EXPECT_TRUE(v->im->EVT->Borrowed());
    double err = 0;
    for (int32_t t = 0; t < total; ++t)
        err = std::max(err, std::fabs(double(out[size_t(t)]) - 0.5 * In(t - delay)));
    EXPECT_LT(err, 2e-4);
}

} // namespace
} // namespace tarvo::testing
