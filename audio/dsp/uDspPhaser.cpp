/*
 * Sweeps six all-pass sections with one shared coefficient and adds their output, scaled by
 * FDepth, to the input. The setters turn hertz into fractions of half the sample rate and a phase
 * step, which the sample-by-sample path and the chunked path both read. Both paths carry the LFO
 * phase, the section states and the last output in the same members, so calls to them can be mixed
 * on one stream.
 */
#include "audio/dsp/uDspPhaser.h"

#include <algorithm>
#include <cmath>

#include "audio/dsp/uDspSingleRounding.h"

namespace tarvo::dsp {

namespace {
constexpr float TwoPi = float(2 * M_PI);

// The six sections over N samples, each sample through all of them and its
// last output fed back; Fused takes one rounding a multiply-add on the path
// from sample to sample (half its wait). Returns the last output.
template <bool Fused>
[[gnu::always_inline]] inline float Sections(const float* In, float* Out, int32_t N, const float* Coeff,
                                             float* Z, float Fb, float Feed, float Depth) {
    constexpr int S = TdspPhaser::Stages;
    // The states live in locals because a store to Out[k] might, as far as the compiler knows,
    // change Z.
    float z[S];
    for (int s = 0; s < S; ++s)
        z[s] = Z[s];
    for (int32_t k = 0; k < N; ++k) {
        // x is read before Out[k] is written, which is what lets In and Out be the same cells.
        const float x = In[k], D = Coeff[k];
        float y = Fused ? std::fma(Fb, Feed, x) : x + Fb * Feed;
        for (int s = 0; s < S; ++s) {
            const float o = Fused ? std::fma(-D, y, z[s]) : -D * y + z[s];
            z[s] = Fused ? std::fma(D, o, y) : D * o + y;
            y = o;
        }
        Fb = y;
        Out[k] = x + y * Depth;
    }
    for (int s = 0; s < S; ++s)
        Z[s] = z[s];
    return Fb;
}

// The template is inlined here so that its std::fma calls can become single instructions; the
// caller must check the processor first.
[[gnu::target("fma")]] float SectionsFused(const float* In, float* Out, int32_t N, const float* Coeff,
                                           float* Z, float Fb, float Feed, float Depth) {
    return Sections<true>(In, Out, N, Coeff, Z, Fb, Feed, Depth);
}

} // namespace

TdspPhaser::TdspPhaser(double ASampleRate) : FSamplerate(float(ASampleRate)) {
    setRange(FLowFrequency, FHighFrequency);
    setRate(FRate);
}

void TdspPhaser::setRange(float low, float high) {
    // At 44100 Hz, 440 Hz gives 440 / 22050 = 0.01995, and from that a coefficient of 0.98005 /
    // 1.01995 = 0.961.
    FMinDelta = low / (FSamplerate / 2);
    FMaxDelta = high / (FSamplerate / 2);
}

void TdspPhaser::setRate(float hz) {
    FRate = hz;
    // The phase is left alone, so a new rate bends the sweep without a jump.
    FLfoStep = TwoPi * hz / FSamplerate;
}

void TdspPhaser::setLowFrequency(float f) {
    FLowFrequency = f;
    setRange(f, FHighFrequency);
}

void TdspPhaser::setHighFrequency(float f) {
    FHighFrequency = f;
    setRange(FLowFrequency, f);
}

void TdspPhaser::setSampleRate(double ASampleRate) {
    // Must come first, as both calls below divide by it.
    FSamplerate = float(ASampleRate);
    setRange(FLowFrequency, FHighFrequency);
    setRate(FRate);
}

float TdspPhaser::Process(float x) {
    const float s = std::sin(FlfoPhase);
    FlfoPhase += FLfoStep;
    // One subtraction is enough while the step lies between 0 and TwoPi.
    if (FlfoPhase >= TwoPi) FlfoPhase -= TwoPi;
    // The sine maps -1 to the low bound, 0 to the midpoint and 1 to the high bound.
    FAllpDelays[0].SetDelay(FMinDelta + (FMaxDelta - FMinDelta) * (s + 1) / 2);
    const float d = FAllpDelays[0].Delay;
    float y = x + FOldOutput * FFeedback;
    for (TdspAllpassDelay& a : FAllpDelays) {
        a.Delay = d;
        y = a.Process(y);
    }
    FOldOutput = y;
    return x + y * FDepth;
}

void TdspPhaser::ProcessBlock(const float* In, float* Out, int32_t Len) {
    // FTableStep starts at -1, so the first block fills the table for an ordinary step.
    if (FTableStep != FLfoStep) {
        for (int32_t k = 0; k < Chunk; ++k) {
            FTurnCos[size_t(k)] = std::cos(double(k) * double(FLfoStep));
            FTurnSin[size_t(k)] = std::sin(double(k) * double(FLfoStep));
        }
        FTableStep = FLfoStep;
    }
    std::array<float, Chunk> coeff;
    for (int32_t at = 0; at < Len; at += Chunk) {
        // A Len of 150 runs as 64, 64 and 22.
        const int32_t n = std::min(Chunk, Len - at);
        // The phase runs on in float, sample by sample, as in Process; the
        // sine of the chunk's k-th phase is sin(p0 + k step), turned from p0.
        const double s0 = std::sin(double(FlfoPhase)), c0 = std::cos(double(FlfoPhase));
        const float lo = FMinDelta, span = FMaxDelta - FMinDelta;
        for (int32_t k = 0; k < n; ++k) {
            const float s = float(s0 * FTurnCos[size_t(k)] + c0 * FTurnSin[size_t(k)]);
            const float d = lo + span * (s + 1) / 2;
            coeff[size_t(k)] = (1 - d) / (1 + d);
        }
        for (int32_t k = 0; k < n; ++k) {
            // Repeated float additions round as Process does; adding n steps at once could end on
            // a different phase.
            FlfoPhase += FLfoStep;
            if (FlfoPhase >= TwoPi) FlfoPhase -= TwoPi;
        }
        float fb = FOldOutput;
        std::array<float, Stages> z;
        for (int s = 0; s < Stages; ++s)
            z[size_t(s)] = FAllpDelays[size_t(s)].Fzm1;
        if (CpuHasFusedMultiplyAdd)
            fb = SectionsFused(In + at, Out + at, n, coeff.data(), z.data(), fb, FFeedback, FDepth);
        else
            fb = Sections<false>(In + at, Out + at, n, coeff.data(), z.data(), fb, FFeedback, FDepth);
        FOldOutput = fb;
        for (int s = 0; s < Stages; ++s) {
            FAllpDelays[size_t(s)].Fzm1 = z[size_t(s)];
            // Leaves the last sample's coefficient in each section, as Process would.
            FAllpDelays[size_t(s)].Delay = coeff[size_t(n - 1)];
        }
    }
}

} // namespace tarvo::dsp
