// The sampler voice against independent references: the increment's
// formula, exact copies at increment 1, linear reads lying on the chords of
// a quadratic and four-point reads lying on the quadratic itself (the
// four-point curve is exact for quadratics), forwards and backwards; the end
// of the selection, loops, the next file inside a block, and the velocity
// glide.
#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/files/uFileWaveIn.h"
#include "core/base/uPolicies.h"
#include "core/model/uGlobals.h"
#include "modules/audio/uSamplerVoice.h"
#include "primitives/uBlockRoutines.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

class SamplerVoice : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        InitVector(false);
        for (auto& b : Buf)
            b.create(nullptr, 512);
        Ptrs = {&Buf[0], &Buf[1]};
    }
    // A wave in memory at the engine's rate: channel c holds F(c, i).
    template <class F> static void Make(TuWaveFile& w, int64_t N, int32_t Channels, F f) {
        w.location = 1;
        w.waveFormat.data.nChannels = uint16_t(Channels);
        w.waveFormat.data.nSamplesPerSec = uint32_t(TarvoSettings.SampleRate);
        for (int32_t c = 0; c < Channels; ++c) {
            w.PCM[size_t(c)].resize(size_t(N));
            for (int64_t i = 0; i < N; ++i)
                w.PCM[size_t(c)][size_t(i)] = f(c, i);
        }
        w.SetNumSamples(N);
    }
    void Render(TuCurrentSample& v, int32_t n, float Pitch = 0, bool Loop = false, float Velo = 1) {
        v.donneBlocSuivant(2, Ptrs.data(), Pitch, 0.5f, Velo, n, Loop);
    }
    TEVT Buf[2];
    std::vector<TEVT*> Ptrs;
    TSamplerPlayback P;
};

TEST_F(SamplerVoice, IncrementFollowsNotePitchAndRates) {
    const struct {
        bool Transpose;
        float Pitch, Note, Want;
    } cases[] = {
        {false, 7, 0.6f, 1},         // transposition off
        {true, 0, 0.5f, 1},          // note 60, no pitch
        {true, 0, 0.6f, 2},          // note 72: an octave up
        {true, -12, 0.5f, 0.5f},     // an octave down
        {true, 7, 0.5f, 1.4983071f}, // a fifth
        {true, 80, 0.5f, 102},       // 101.59 rounds to an integer above 100
        {true, 84, 0.5f, 128},       // 2^7
        {true, -100, -2.0f, 1e-7f},  // never below 1e-7
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(CalculeIncr(nullptr, c.Transpose, c.Pitch, c.Note), c.Want)
            << c.Pitch << " " << c.Note;
    EXPECT_EQ(CalculeIncr(nullptr, true, 0, 0.5f), 1.0f) << "exactly 1";
    TuWaveFile half;
    Make(half, 4, 1, [](int32_t, int64_t) { return 0.0f; });
    half.waveFormat.data.nSamplesPerSec = uint32_t(TarvoSettings.SampleRate / 2);
    EXPECT_FLOAT_EQ(CalculeIncr(&half, true, 0, 0.6f), 2.0f) << "the file's rate counts only when asked";
    ExpertPolicy.AdaptAudioFilePitch = -1;
    EXPECT_FLOAT_EQ(CalculeIncr(&half, false, 0, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(CalculeIncr(&half, true, 0, 0.6f), 1.0f);
    ExpertPolicy.AdaptAudioFilePitch = 0;
}

TEST_F(SamplerVoice, IncrementOneCopiesEverySampleBothWays) {
    TuWaveFile w;
    const int64_t N = 300;
    Make(w, N, 2, [](int32_t c, int64_t i) { return std::sin(0.37f * float(i) + float(c)) * 0.9f; });
    for (bool fwd : {true, false}) {
        P.OldIsForward = fwd;
        P.SetCurrent(&w);
        TuCurrentSample v(P);
        v.Init(0.5f, 1, 1);
        Render(v, 128);
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t j = 0; j < 128; ++j)
                ASSERT_EQ(Buf[c].Pvalue[j], w.PCM[size_t(c)][size_t(fwd ? j : N - 1 - j)]) << fwd << c << j;
        EXPECT_TRUE(P.isplaying);
    }
}

TEST_F(SamplerVoice, InterpolatedReadsBothWays) {
    TuWaveFile w;
    const int64_t N = 400;
    auto q = [](double x) { return 1e-4 * x * x - 3e-2 * x + 0.2; };
    Make(w, N, 1, [&](int32_t, int64_t i) { return float(q(double(i))); });
    P.ZeroCross = false;
    // The whole file (reads meet its edges, frame by frame) and a selection
    // inside it (whole blocks read at once).
    for (double sel : {0.0, 10.0})
        for (bool hq : {false, true})
            for (bool fwd : {true, false})
                for (float pitch : {-5.0f, 7.0f}) {
                    P.HiQuality = hq;
                    P.OldIsForward = fwd;
                    P.StartPos = sel;
                    P.EndPos = 100 - sel;
                    P.SetCurrent(&w);
                    TuCurrentSample v(P);
                    v.Init(0.5f, 1, 1);
                    Render(v, 40, pitch);
                    const double inc = v.incr;
                    ASSERT_NE(inc, 1.0);
                    // forwards from the selection's start, backwards from its last frame
                    double p = fwd ? double(N) * sel / 100 : double(N) * (100 - sel) / 100 - 1;
                    for (int32_t j = 0; j < 40; ++j, p += fwd ? inc : -inc) {
                        const double i0 = std::trunc(p), t = p - i0;
                        const double want = hq ? q(p) : q(i0) + t * (q(i0 + 1) - q(i0));
                        // the four-point read needs a frame on both sides: the file's edges read 0 past it
                        if (hq && (i0 < 1 || i0 + 2 > double(N - 1))) continue;
                        ASSERT_NEAR(Buf[0].Pvalue[j], want, 3e-6) << sel << hq << fwd << pitch << " at " << j;
                        ASSERT_EQ(Buf[1].Pvalue[j], Buf[0].Pvalue[j]) << "a mono file feeds channel 2";
                    }
                }
}

TEST_F(SamplerVoice, TheEndStopsOrLoopsInsideTheBlock) {
    TuWaveFile w;
    Make(w, 100, 1, [](int32_t, int64_t i) { return float(i + 1); });
    P.SetCurrent(&w);
    TuCurrentSample v(P);
    v.Init(0.5f, 1, 1);
    Render(v, 128);
    EXPECT_EQ(Buf[0].Pvalue[98], 99.0f);
    for (int32_t j = 99; j < 128; ++j)
        ASSERT_EQ(Buf[0].Pvalue[j], 0.0f) << "past the last playable frame: " << j;
    EXPECT_TRUE(v.cestFini);
    EXPECT_FALSE(P.isplaying);
    EXPECT_EQ(P.RestartFlashes, 1);
    Render(v, 128);
    EXPECT_EQ(Buf[0].Flen, EVTBlockSize());
    EXPECT_EQ(Buf[0].Pvalue[0], SilenceValue) << "a finished voice is silence";

    // Looping over one file: the selection starts again at once.
    P.LoopSynchro = true;
    v.Init(0.5f, 1, 1);
    Render(v, 128, 0, true);
    EXPECT_EQ(Buf[0].Pvalue[98], 99.0f);
    EXPECT_EQ(Buf[0].Pvalue[99], 1.0f);
    EXPECT_EQ(Buf[0].Pvalue[127], 29.0f);
    EXPECT_FALSE(v.cestFini);

    // One frame is not played.
    TuWaveFile one;
    Make(one, 1, 1, [](int32_t, int64_t) { return 0.5f; });
    P.SetCurrent(&one);
    v.Init(0.5f, 1, 1);
    Render(v, 16, 0, true);
    EXPECT_EQ(Buf[0].Pvalue[0], SilenceValue);
}

TEST_F(SamplerVoice, ALoopGoesOnWithTheNextFileInTheSameBlock) {
    TuWaveFile a, b;
    Make(a, 100, 1, [](int32_t, int64_t) { return 0.25f; });
    Make(b, 300, 1, [](int32_t, int64_t) { return -0.5f; });
    int32_t asked = 0;
    P.FileMode = 1;
    P.LoopSynchro = true;
    P.SelectNextFile = [&](int32_t Mode, TuWaveFile*& Next) {
        asked = Mode;
        Next = &b;
        return true;
    };
    P.SetCurrent(&a);
    TuCurrentSample v(P);
    v.Init(0.5f, 1, 1);
    Render(v, 128, 0, true);
    EXPECT_EQ(asked, 1);
    for (int32_t j = 0; j < 128; ++j)
        ASSERT_EQ(Buf[0].Pvalue[j], j < 99 ? 0.25f : -0.5f) << j;
    EXPECT_EQ(P.pwav, &b);
    EXPECT_EQ(P.numTotSamp, 300);
    EXPECT_EQ(P.RestartFlashes, 1);

    // An entry without a sample: the rest of the block is silent.
    P.SetCurrent(&a);
    P.SelectNextFile = [](int32_t, TuWaveFile*& Next) {
        Next = nullptr;
        return true;
    };
    v.Init(0.5f, 1, 1);
    Render(v, 128, 0, true);
    EXPECT_EQ(Buf[0].Pvalue[98], 0.25f);
    EXPECT_EQ(Buf[0].Pvalue[99], 0.0f);
    EXPECT_EQ(Buf[0].Pvalue[127], 0.0f);
}

TEST_F(SamplerVoice, VelocityGlidesUnlessTheChangeIsTinyOrThePatchJustStarted) {
    TuWaveFile w;
    Make(w, 4000, 1, [](int32_t, int64_t) { return 1.0f; });
    P.SetCurrent(&w);
    TuCurrentSample v(P);
    v.Init(0.5f, 1, 1);
    Render(v, 64, 0, false, 1.0005f); // 0.05 %: at once
    EXPECT_EQ(Buf[0].Pvalue[0], 1.0005f);
    Render(v, 64, 0, false, 0.5f);
    for (int32_t j : {0, 1, 31, 63})
        EXPECT_NEAR(Buf[0].Pvalue[j], 0.5 + 0.5005 * std::pow(0.9995, j), 1e-5) << j;
    P.JustActivated = true;
    Render(v, 64, 0, false, 0.25f);
    EXPECT_EQ(Buf[0].Pvalue[0], 0.25f);
    EXPECT_EQ(Buf[0].Pvalue[63], 0.25f);
}

// Mixing a voice straight into outputs (the sampler's way) adds exactly what
// rendering its block and adding it gives, over ends, loops, both ways, the
// pitch, gain glides and a gain below silence.
TEST_F(SamplerVoice, MixingAddsWhatTheRenderedBlockAdds) {
    TuWaveFile w;
    Make(w, 1000, 2, [](int32_t c, int64_t i) { return std::sin(0.05f * float(i) + float(c)) * 0.7f; });
    const struct { bool Forward, Loop; } modes[] = {{true, true}, {true, false}, {false, true}};
    // Block k's gain: settled at 0.5, a step within the jump threshold, a glide, a jump to a level below
    // silence and one back to 1 as the patch starts; a fifth up now and then.
    auto velo = [](int32_t k) {
        return k < 30 ? 0.5f : k < 40 ? 0.5004f : k < 45 ? 0.9f : k == 45 ? 1e-12f : 1.0f;
    };
    for (const auto& m : modes) {
        TSamplerPlayback Q;
        for (TSamplerPlayback* p : {&P, &Q}) {
            p->OldIsForward = m.Forward;
            p->SetCurrent(&w);
        }
        TuCurrentSample ref(P), mixed(Q);
        ref.Init(0.5f, 0.5f, 1);
        mixed.Init(0.5f, 0.5f, 1);
        TEVT want[2], got[2], scratch[2];
        for (int32_t c = 0; c < 2; ++c) {
            want[c].create(nullptr, 512);
            got[c].create(nullptr, 512);
            scratch[c].create(nullptr, 512);
        }
        TEVT* mix[2] = {&got[0], &got[1]};
        TEVT* tmp[2] = {&scratch[0], &scratch[1]};
        for (int32_t k = 0; k < 60; ++k) {
            const float pitch = k % 10 == 3 ? 7.0f : 0.0f;
            P.JustActivated = Q.JustActivated = k == 45 || k == 46;
            const int32_t n = 64 + (k % 3) * 8;
            for (int32_t c = 0; c < 2; ++c) {
                want[c].setLen(n);
                got[c].setLen(n);
                for (int32_t j = 0; j < n; ++j)
                    want[c].Pvalue[j] = got[c].Pvalue[j] = 0.01f * float(j + c);
            }
            ref.donneBlocSuivant(2, Ptrs.data(), pitch, 0.5f, velo(k), n, m.Loop);
            for (int32_t c = 0; c < 2; ++c)
                for (int32_t j = 0; j < std::min(n, Buf[c].Flen); ++j)
                    want[c].Pvalue[j] += Buf[c].Pvalue[j];
            mixed.MixBlocSuivant(2, tmp, mix, pitch, 0.5f, velo(k), n, m.Loop);
            for (int32_t c = 0; c < 2; ++c)
                for (int32_t j = 0; j < n; ++j)
                    ASSERT_EQ(got[c].Pvalue[j], want[c].Pvalue[j])
                        << "forward " << m.Forward << " loop " << m.Loop << " block " << k << " frame " << j;
            ASSERT_EQ(mixed.PosDansEchDepart, ref.PosDansEchDepart) << k;
            ASSERT_EQ(mixed.PosDansEchDepartFloat, ref.PosDansEchDepartFloat) << k;
            ASSERT_EQ(mixed.OldCoeffVelo, ref.OldCoeffVelo) << k;
            ASSERT_EQ(mixed.cestFini, ref.cestFini) << k;
            ASSERT_EQ(Q.Cursor(), P.Cursor()) << k;
            ASSERT_EQ(Q.RestartFlashes, P.RestartFlashes) << k;
            ASSERT_EQ(Q.isplaying, P.isplaying) << k;
        }
        EXPECT_GT(P.RestartFlashes, 0) << "the blocks met the end";
        P = TSamplerPlayback();
    }
}

TEST_F(SamplerVoice, ZeroCrossingsAndNextIndexes) {
    TuWaveFile w;
    // positive up to frame 599, negative after
    Make(w, 1000, 1, [](int32_t, int64_t i) { return i < 600 ? 1.0f : -1.0f; });
    const struct {
        double pc, limit;
        TFindZeroCrossDir dir;
        bool on;
        double want;
    } cases[] = {
        {50, 100, tfzUp, true, 59.9}, // the last frame before the change
        {70, 0, tfzDwn, true, 60},    // backwards, the first frame after it
        {50, 100, tfzUp, false, 50},  // search off
        {0, 100, tfzUp, true, 0},     // an end of the scale
        {50, 55, tfzUp, true, 50},    // found past the end position: keeps the start
        {50, 40, tfzUp, true, 50},    // already past it
    };
    for (const auto& c : cases)
        EXPECT_NEAR(FindZeroCrossing(&w, 1000, c.pc, c.limit, c.dir, c.on), c.want, 1e-9) << c.pc;
    TuWaveFile flat;
    Make(flat, 10000, 1, [](int32_t, int64_t) { return 0.5f; });
    EXPECT_EQ(FindZeroCrossing(&flat, 10000, 10, 100, tfzUp, true), 10) << "none within 4000 frames";

    const struct {
        int32_t Count, Selected, Mode, Want;
    } next[] = {{5, 2, 1, 3},  {5, 4, 1, 0},  {5, 2, 2, 1}, {5, 0, 2, 4},
                {5, 2, 0, -1}, {0, 0, 1, -1}, {5, -1, 1, 0}};
    for (const auto& n : next)
        EXPECT_EQ(NextFileIndex(n.Count, n.Selected, n.Mode, -1), n.Want) << n.Count << n.Selected << n.Mode;
    for (int i = 0; i < 50; ++i) {
        const int32_t r = NextFileIndex(3, 0, 3, -1);
        ASSERT_TRUE(r >= 0 && r < 3);
    }
}

} // namespace
} // namespace tarvo::testing
