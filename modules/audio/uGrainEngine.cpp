/*
 * Mixes two sample streams under one repeating window, read half a grain apart, so that one stream
 * fades out as the other fades in. SizeTable allocates the window for the longest grain and must
 * come before SetGrain, which limits the grain width to the table. BuildWindow then fills the
 * table for that width, and Mix applies it block by block. GaussPos carries the window position
 * from one block to the next.
 */
#include "modules/audio/uGrainEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "controls/standard/uVuMeter.h"
#include "modules/audio/uSamplerVoice.h"

namespace tarvo {

int32_t GrainBlocks(float AMs, double ARate, int32_t ABlock) {
    const int32_t b = std::max<int32_t>(1, ABlock);
    // 100 ms at 48000 Hz in blocks of 256 is 18.75, rounded to 19 and raised to 20. The count is
    // even so that half a grain is a whole number of blocks.
    int32_t n = std::max<int32_t>(2, int32_t(std::nearbyint(double(AMs) * ARate / 1000.0 / double(b))));
    if (n % 2 != 0) ++n;
    return n;
}

void FillGrainWindow(int32_t AType, int32_t N, float* AOut) {
    // Types without a case below keep this flat window of ones.
    std::fill(AOut, AOut + std::max(0, N), 1.0f);
    const double pi2 = 2 * std::numbers::pi;
    auto cosines = [&](double a0, double a1, double a2, double a3) {
        if (N < 2) return;
        for (int32_t i = 0; i < N; ++i) {
            const double x = pi2 * i / (N - 1);
            AOut[i] = float(a0 - a1 * std::cos(x) + a2 * std::cos(2 * x) - a3 * std::cos(3 * x));
        }
    };
    switch (AType) {
    case gwHann: // the periodic window: two of them half a grain apart sum to 1
        if (N > 1)
            for (int32_t i = 0; i < N; ++i)
                AOut[i] = float(0.5 - 0.5 * std::cos(pi2 * i / N));
        break;
    case gwGaussian:
        for (int32_t i = 0; i < N; ++i) {
            // d runs from -2 at the start to 0 in the middle, so the edge is exp(-4), about 0.018,
            // not zero.
            const double d = (i - N / 2.0) * 4.0 / N;
            AOut[i] = float(std::exp(-d * d));
        }
        break;
    case gwBartlett:
        if (N > 1)
            for (int32_t i = 0; i < N; ++i) {
                const double c = 2.0 * i / (N - 1);
                AOut[i] = float(i <= (N - 1) / 2.0 ? c : 2 - c);
            }
        break;
    case gwBlackmanHarris:
        cosines(0.35875, 0.48829, 0.14128, 0.01168);
        break;
    case gwNuttall:
        cosines(0.355768, 0.487396, 0.144232, 0.012604);
        break;
    default:
        break;
    }
}

float GrainModeDuration(int32_t AMode, float ACycleMs, float ABarMs) {
    static constexpr float bars[] = {0, 0, 1, 2, 3, 4, 8, 16};
    if (AMode == 1) return ACycleMs;
    // Mode 4 with a 2000 ms bar gives 3 * 2000 = 6000 ms; modes outside 1 to 7 give 0.
    return AMode > 1 && AMode < 8 ? ABarMs * bars[AMode] : 0;
}

void TGrainEngine::SizeTable(double ARate, int32_t ABlock) {
    const int32_t b = std::max<int32_t>(1, ABlock);
    const size_t n = size_t(GrainBlocks(MaxGrainMs, ARate, b)) * size_t(b);
    // The table only grows; a smaller format reuses it.
    if (TabWindow.size() < n) TabWindow.assign(n, 1.0f);
    WindowWidth = -1; // the next build fills the table again
}

void TGrainEngine::SetGrain(double ARate, int32_t ABlock, float AIncr, bool AToNearest) {
    const int32_t b = std::max<int32_t>(1, ABlock);
    NbBlocsGrain = GrainBlocks(std::clamp(GrainMs.load(), 1.0f, MaxGrainMs), ARate, b);
    NbBlocsGrainDiv2 = NbBlocsGrain / 2;
    // Drift in samples over one grain: speed 150, increment 1 and a 5120-sample grain give 2560.
    const double o = (double(SpeedPc.load()) / 100 - double(AIncr)) * NbBlocsGrain * b;
    overlap = int32_t(AToNearest ? std::nearbyint(o) : std::trunc(o));
    // Never wider than the table: a format the table was not sized for keeps the mix inside it.
    GrainWidth = std::min<int32_t>(NbBlocsGrain * b, int32_t(TabWindow.size()));
    GrainWidthDiv2 = GrainWidth / 2;
}

void TGrainEngine::BuildWindow(bool AForce) {
    // Without AForce a newly chosen window type is not picked up, only a new width.
    if (!AForce && WindowWidth == GrainWidth) return;
    if (AForce) WindowType = Window.load();
    WindowWidth = GrainWidth;
    FillGrainWindow(WindowType, GrainWidth, TabWindow.data());
    GaussPos = 0;
}

void TGrainEngine::RestartVoice(TuCurrentSample& AFresh, const TuCurrentSample& AOther, bool AForward) {
    const double half = double(overlap / 2);
    AFresh.PosDansEchDepartFloat = std::max(0.0, AOther.PosDansEchDepartFloat + (AForward ? half : -half));
    AFresh.PosDansEchDepart = static_cast<int64_t>(AFresh.PosDansEchDepartFloat);
    // Stream 1 reads the window from GaussPos itself, so its restart must begin at the window's
    // start.
    if (CurrentStream == 1) GaussPos = 0;
}

void TGrainEngine::Mix(int32_t N, TEVT* const* A, TEVT* const* B, TuVuMeter* const* Out, int32_t Frames) {
    // Voice 1's window runs from its grain start, voice 0's half a grain ahead.
    const int32_t W = std::max(1, GrainWidth);
    const float* w = TabWindow.data();
    int32_t g = GaussPos;
    for (int32_t c = 0; c < N; ++c) {
        const float* a = A[c]->Pvalue;
        const float* b = B[c]->Pvalue;
        TEVT& o = *Out[c]->EVT;
        o.setLen(Frames);
        // Each channel starts from the same position, which keeps the channels in phase; GaussPos
        // moves on only after the last one.
        g = GaussPos;
        for (int32_t j = 0; j < Frames; ++j, ++g)
            o.Pvalue[j] = a[j] * w[(g + GrainWidthDiv2) % W] + b[j] * w[g % W];
    }
    GaussPos = g % W;
    CptBloc = (CptBloc + 1) % std::max(1, NbBlocsGrainDiv2);
}

} // namespace tarvo
