#include "audio/dsp/uDspOscillators.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "core/base/uBlockLoops.h"
#include "core/base/uEngineFormat.h"

namespace tarvo::dsp {

namespace {
constexpr double BlitTwoPi = 6.283185307179586;
constexpr float SinglePi = 3.1415927f;
} // namespace

TdspOscillator::TdspOscillator() : mSampleRate(float(GetEngineFormat().SampleRate)) {
    updateIncrement();
}

void TdspOscillator::setFrequency(float f) {
    if (f == mFrequency) return;
    mFrequency = mOscillatorMode == OSCILLATOR_MODE_ABS_SINE ? f * 0.5f : f;
    updateIncrement();
}

void TdspOscillator::setSampleRate(float r) {
    mSampleRate = r;
    updateIncrement();
}

void TdspOscillator::updateIncrement() {
    mPhaseIncrement = mSampleRate > 0 ? mFrequency * 2 * mPI / mSampleRate : 0.0f;
    mPhaseIncrement64 = std::min(0.3f, 64 * mPhaseIncrement);
    mnbHarmonics = 10;
    dt = mPhaseIncrement / twoPI;
}

void TdspOscillator::WrapPhase() {
    float p = mPhase;
    if (!std::isfinite(p)) {
        mPhase = 0;
        return;
    }
    // A step of many periods (a frequency above the rate) in one go.
    if (std::fabs(p) >= 2 * twoPI) p = std::fmod(p, twoPI);
    while (p >= twoPI)
        p -= twoPI;
    if (p < 0) {
        p += twoPI;
        // -tiny + 2pi rounds up to 2pi itself.
        if (p >= twoPI) p = 0;
    }
    mPhase = p;
}

void TdspOscillator::SetPhaseOffset(float x) {
    mPhase += x - mPhaseOffset;
    mPhaseOffset = x;
    WrapPhase();
}

float TdspOscillator::PinkNoise() {
    const float w = WhiteNoise();
    b0 = 0.99765f * b0 + 0.099046f * w;
    b1 = 0.963f * b1 + 0.2965164f * w;
    b2 = 0.57f * b2 + 1.0526913f * w;
    return (b0 + b1 + b2 + 0.1848f * w) / 4;
}

float TdspOscillator::nextSampleSimple() {
    const float p = mPhase;
    float v = 0;
    switch (mOscillatorMode) {
    case OSCILLATOR_MODE_SINE:
        v = std::sin(p);
        break;
    case OSCILLATOR_MODE_SQUARE:
        v = p <= mPI ? 1.0f : -1.0f;
        break;
    case OSCILLATOR_MODE_TRIANGLE:
        v = 2 * (std::fabs(2 * p / twoPI - 1) - 0.5f);
        break;
    case OSCILLATOR_MODE_SAW:
        v = 1 - 2 * p / twoPI;
        break;
    case OSCILLATOR_MODE_WHITE_NOISE:
        v = WhiteNoise();
        break;
    case OSCILLATOR_MODE_PINK_NOISE:
        v = PinkNoise();
        break;
    default:
        break;
    }
    Advance();
    return v;
}

float TdspOscillator::Blep(float t) const {
    if (dt <= 0) return 0;
    if (t < dt) {
        const float u = t / dt;
        return 2 * u - u * u - 1;
    }
    if (t >= 1 - dt) {
        const float u = (t - 1) / dt;
        return u * u + 2 * u + 1;
    }
    return 0;
}

float TdspOscillator::nextSampleBandLimited() {
    const float p = mPhase;
    const float t = p / twoPI;
    float v = 0;
    switch (mOscillatorMode) {
    case OSCILLATOR_MODE_SINE:
        v = std::sin(p);
        break;
    case OSCILLATOR_MODE_SQUARE:
        v = (p <= mPI ? 1.0f : -1.0f) + Blep(t) - Blep(std::fmod(t + 0.5f, 1.0f));
        break;
    case OSCILLATOR_MODE_TRIANGLE: {
        const float k = mPhaseIncrement64;
        v = k * 1.5f * 2 * (std::fabs(2 * t - 1) - 0.5f) + (1 - k) * lastOutput;
        lastOutput = v;
        break;
    }
    case OSCILLATOR_MODE_SAW:
        v = 1 - 2 * t + Blep(t);
        break;
    case OSCILLATOR_MODE_WHITE_NOISE:
        v = WhiteNoise();
        break;
    case OSCILLATOR_MODE_PINK_NOISE:
        v = PinkNoise();
        break;
    case OSCILLATOR_MODE_ABS_SINE:
        v = (std::fabs(std::sin(p)) - 0.636f) / 0.364f;
        break;
    case OSCILLATOR_MODE_MONO_ALTERN:
        v = (std::max(0.0f, std::sin(p)) - 0.319f) / 0.681f;
        break;
    case OSCILLATOR_MODE_SAW_INVERSE:
        v = 2 * t - 1 - Blep(t);
        break;
    case ANALOG_SQUARE:
        for (int32_t k = 1; k <= mnbHarmonics; k += 2)
            v += float(std::sin(std::fmod(double(k) * p, BlitTwoPi)) / k);
        break;
    case ANALOG_SAW:
        for (int32_t k = 1; k <= mnbHarmonics; ++k)
            v += float(std::sin(std::fmod(double(k) * p, BlitTwoPi)) / k);
        break;
    }
    Advance();
    return v;
}

namespace {
// sin x for |x| below a few thousand radians, within 2e-7 of the library's:
// reduced by multiples of pi (in two parts), then an odd polynomial.
[[gnu::always_inline]] inline float FastSin(float x) {
    constexpr float InvPi = 0.31830988618f, PiHi = 3.140625f, PiLo = 9.67653589793e-4f;
    const int32_t k = int32_t(x * InvPi + 8192.5f) - 8192;
    const float kf = float(k);
    const float r = (x - kf * PiHi) - kf * PiLo;
    const float r2 = r * r;
    float p = 2.60831598097865935e-6f;
    p = p * r2 - 1.98106907191686332e-4f;
    p = p * r2 + 8.33307858556509018e-3f;
    p = p * r2 - 1.66666597127914429e-1f;
    const float v = r + r * r2 * p;
    return (k & 1) ? -v : v;
}
// The fraction of a period of phase x (radians, above -8192 periods).
[[gnu::always_inline]] inline float PeriodFraction(float x) {
    constexpr float Inv2Pi = 0.15915494309f;
    const float u = x * Inv2Pi;
    return u - float(int32_t(u + 8192.0f) - 8192);
}

// The closed forms over a block, sample i at phase P0 + i Inc. Built twice,
// for the baseline processor and for one with AVX2: eight lanes in place of
// four, the same operations (no fused multiply-adds), so the same values.
[[gnu::always_inline]] inline void ClosedForms(TdspOscillatorMode Mode, float* Buffer, int32_t N, float P0,
                                               float Inc) {
    switch (Mode) {
    case OSCILLATOR_MODE_SINE:
        for (int32_t i = 0; i < N; ++i)
            Buffer[i] = FastSin(P0 + float(i) * Inc);
        break;
    case OSCILLATOR_MODE_SQUARE:
        for (int32_t i = 0; i < N; ++i)
            Buffer[i] = PeriodFraction(P0 + float(i) * Inc) <= 0.5f ? 1.0f : -1.0f;
        break;
    case OSCILLATOR_MODE_TRIANGLE:
        for (int32_t i = 0; i < N; ++i)
            Buffer[i] = 2 * (std::fabs(2 * PeriodFraction(P0 + float(i) * Inc) - 1) - 0.5f);
        break;
    case OSCILLATOR_MODE_SAW:
        for (int32_t i = 0; i < N; ++i)
            Buffer[i] = 1 - 2 * PeriodFraction(P0 + float(i) * Inc);
        break;
    case OSCILLATOR_MODE_ABS_SINE:
        for (int32_t i = 0; i < N; ++i)
            Buffer[i] = (std::fabs(FastSin(P0 + float(i) * Inc)) - 0.636f) / 0.364f;
        break;
    default:
        for (int32_t i = 0; i < N; ++i)
            Buffer[i] = std::max(0.0f, (FastSin(P0 + float(i) * Inc) - 0.319f) / 0.681f);
        break;
    }
}
// The band-limited saws from their phases (radians, each in [0, 2pi)), in
// place: 1 - 2t + Blep(t) at t = p / Period, or its negation when Inverse,
// with Blep's own arithmetic. Both of Blep's sides are worked out for every
// sample and the right one taken, so the loop vectorises; the values are
// those of the sample routine. Built for the baseline and for AVX2 like the
// closed forms.
[[gnu::always_inline]] inline void BandLimitedSaws(float* Buffer, int32_t N, float Period, float Dt,
                                                   bool Inverse) {
    if (!(Dt > 0)) {
        for (int32_t i = 0; i < N; ++i) {
            const float t = Buffer[i] / Period;
            Buffer[i] = Inverse ? 2 * t - 1 - 0.0f : 1 - 2 * t + 0.0f;
        }
        return;
    }
    const float top = 1 - Dt;
    for (int32_t i = 0; i < N; ++i) {
        const float t = Buffer[i] / Period;
        const float u = t / Dt, w = (t - 1) / Dt;
        const float rise = 2 * u - u * u - 1, fall = w * w + 2 * w + 1;
        const float b = t < Dt ? rise : t >= top ? fall : 0.0f;
        Buffer[i] = Inverse ? 2 * t - 1 - b : 1 - 2 * t + b;
    }
}
void BandLimitedSawsNarrow(float* Buffer, int32_t N, float Period, float Dt, bool Inverse) {
    BandLimitedSaws(Buffer, N, Period, Dt, Inverse);
}
[[gnu::target("avx2")]] void BandLimitedSawsWide(float* Buffer, int32_t N, float Period, float Dt,
                                                 bool Inverse) {
    BandLimitedSaws(Buffer, N, Period, Dt, Inverse);
}
void ClosedFormsNarrow(TdspOscillatorMode Mode, float* Buffer, int32_t N, float P0, float Inc) {
    ClosedForms(Mode, Buffer, N, P0, Inc);
}
[[gnu::target("avx2")]] void ClosedFormsWide(TdspOscillatorMode Mode, float* Buffer, int32_t N, float P0,
                                             float Inc) {
    ClosedForms(Mode, Buffer, N, P0, Inc);
}
} // namespace

void TdspOscillator::GenerateSimple(float* Buffer, int32_t N) {
    const TdspOscillatorMode mode = mOscillatorMode;
    if (mode < OSCILLATOR_MODE_SINE || mode > OSCILLATOR_MODE_MONO_ALTERN) return;
    const float p0 = mPhase, inc = mPhaseIncrement;
    // Noise, or a block spanning too many periods for the closed forms.
    if (mode == OSCILLATOR_MODE_WHITE_NOISE || mode == OSCILLATOR_MODE_PINK_NOISE ||
        !(std::fabs(inc * float(N)) < 4096.0f)) {
        for (int32_t i = 0; i < N; ++i) {
            if (mode <= OSCILLATOR_MODE_PINK_NOISE) {
                Buffer[i] = nextSampleSimple();
                continue;
            }
            const float sn = std::sin(mPhase);
            Buffer[i] = mode == OSCILLATOR_MODE_ABS_SINE ? (std::fabs(sn) - 0.636f) / 0.364f
                                                         : std::max(0.0f, (sn - 0.319f) / 0.681f);
            Advance();
        }
        return;
    }
    // Sample i at phase p0 + i inc, so the block vectorises.
    if (blockloops::HasAvx2())
        ClosedFormsWide(mode, Buffer, N, p0, inc);
    else
        ClosedFormsNarrow(mode, Buffer, N, p0, inc);
    mPhase = p0 + float(N) * inc;
    WrapPhase();
}

void TdspOscillator::GenerateBandLimited(float* Buffer, int32_t N) {
    // The phase of each sample, stepped and wrapped as the sample routine does.
    const auto phases = [&] {
        float p = mPhase;
        const float inc = mPhaseIncrement;
        for (int32_t i = 0; i < N; ++i) {
            Buffer[i] = p;
            p += inc;
            if (p >= twoPI || p < 0) {
                mPhase = p;
                WrapPhase();
                p = mPhase;
            }
        }
        mPhase = p;
    };
    // The common waveforms with their choice made once; the rest sample by sample.
    const auto run = [&](auto Wave) {
        phases();
        for (int32_t i = 0; i < N; ++i)
            Buffer[i] = Wave(Buffer[i], Buffer[i] / twoPI);
    };
    switch (mOscillatorMode) {
    case OSCILLATOR_MODE_SINE:
        run([](float p, float) { return std::sin(p); });
        break;
    case OSCILLATOR_MODE_SAW:
    case OSCILLATOR_MODE_SAW_INVERSE: {
        phases();
        const bool inverse = mOscillatorMode == OSCILLATOR_MODE_SAW_INVERSE;
        if (blockloops::HasAvx2())
            BandLimitedSawsWide(Buffer, N, twoPI, dt, inverse);
        else
            BandLimitedSawsNarrow(Buffer, N, twoPI, dt, inverse);
        break;
    }
    case OSCILLATOR_MODE_SQUARE:
        run([this](float p, float t) {
            return (p <= mPI ? 1.0f : -1.0f) + Blep(t) - Blep(std::fmod(t + 0.5f, 1.0f));
        });
        break;
    default:
        for (int32_t i = 0; i < N; ++i)
            Buffer[i] = nextSampleBandLimited();
        break;
    }
}

TdspBlitOscillator::TdspBlitOscillator(double Frequency) {
    setPulseWidth(1);
    nHarmonics_ = 0;
    reset();
    setFrequency(Frequency);
}

void TdspBlitOscillator::reset() {
    phase_ = 0;
    stateSaw_ = 0;
    lastFrameSquareAfterDC_ = lastFrameSawAfterDC_ = lastFrameTriAfterDC_ = 0;
    lastBlitOutput1_ = lastBlitOutput2_ = 0;
    lastFrameSaw_ = lastFrameSquare_ = 0;
}

void TdspBlitOscillator::setFrequency(double f) {
    if (std::fabs(f) < OscNearZero) f = f < 0 ? -double(OscNearZero) : double(OscNearZero);
    p_ = GetEngineFormat().SampleRate / f;
    C2_ = 1 / p_;
    rate_ = SinglePi * C2_;
    updateHarmonics();
    coeffDC_ = std::min(1.0, (1 - std::fabs(C2_)) * (1 - std::fabs(C2_)));
}

void TdspBlitOscillator::updateHarmonics() {
    m_ = nHarmonics_ > 0 ? 2 * nHarmonics_ + 1 : 2 * int64_t(std::floor(p_ / 2)) + 1;
    a_ = double(m_) / p_;
}

void TdspBlitOscillator::setHarmonics(int64_t n) {
    nHarmonics_ = n;
    updateHarmonics();
    stateSaw_ = -0.5 * a_;
}

void TdspBlitOscillator::setPulseWidth(double w) {
    targetpulsewidthSaw_ = std::min(w, 0.995);
    targetpulsewidthSquare_ = std::clamp(w, 0.05, 1.0);
}

double TdspBlitOscillator::Impulse(double Theta) const {
    // In double precision: m * Theta in 32 bits keeps no digit of the
    // numerator near the multiples of pi, where the quotient matters most.
    const double den = std::sin(Theta);
    // Near every multiple of pi the train of an odd number of harmonics
    // tends to +m / p, whichever multiple it is.
    if (std::fabs(den) < OscNearZero) return a_;
    return std::sin(double(m_) * Theta) / (p_ * den);
}

void TdspBlitOscillator::tick() {
    ofsetphase_ = 0.999 * ofsetphase_ + 0.001 * targetofsetphase_;
    const double theta = phase_ + ofsetphase_;
    lastFrameSinAfterDC_ = std::sin(2 * theta);
    lastFrameNoiseAfterDC_ = 2 * Noise.Uniform() - 1;
    lastBlitOutput1_ = Impulse(theta);
    pulsewidthSaw_ = 0.999 * pulsewidthSaw_ + 0.001 * targetpulsewidthSaw_;
    pulsewidthSquare_ = 0.999 * pulsewidthSquare_ + 0.001 * targetpulsewidthSquare_;
    const double s = lastBlitOutput1_ + stateSaw_ - C2_;
    lastFrameSaw_ = s;
    stateSaw_ = s * pulsewidthSaw_;
    lastFrameSawAfterDC_ = 1.48 * s;
    const double theta2 = float(pulsewidthSquare_ * SinglePi / 2 + theta);
    lastBlitOutput2_ = Impulse(theta2);
    lastBlitOutputSquare_ += lastBlitOutput1_ - lastBlitOutput2_;
    lastFrameSquare_ = TDCBlockerSquare1.process(coeffDC_, lastBlitOutputSquare_);
    lastFrameSquareAfterDC_ = 1.15 * lastFrameSquare_;
    phase_ += rate_;
    if (phase_ >= BlitTwoPi) phase_ -= BlitTwoPi;
    if (phase_ <= -BlitTwoPi) phase_ += BlitTwoPi;
    lastFrameTri_ += 8 * C2_ * lastFrameSquare_;
    lastFrameTriAfterDC_ =
        1.5 * TDCBlockerTri2.process(coeffDC_, TDCBlockerTri1.process(coeffDC_, lastFrameTri_));
}

namespace {

// Four values of sin(x + Shift pi/2) in double precision: x reduced by the
// nearest multiple k of pi/2 in three parts (for |x| up to 2^20), the sine
// or cosine polynomial of the remainder by the quadrant of k + Shift.
[[gnu::target("avx2,fma")]] inline __m256d SineShifted4(__m256d x, int32_t Shift) {
    const __m256d k = _mm256_round_pd(_mm256_mul_pd(x, _mm256_set1_pd(0.63661977236758134308)),
                                      _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m256d r = _mm256_fnmadd_pd(k, _mm256_set1_pd(1.5707963267948966), x);
    r = _mm256_fnmadd_pd(k, _mm256_set1_pd(6.123233995736766e-17), r);
    r = _mm256_fnmadd_pd(k, _mm256_set1_pd(-1.4973849048591698e-33), r);
    const __m256d z = _mm256_mul_pd(r, r);
    __m256d ps = _mm256_set1_pd(1.58969099521155010221e-10);
    ps = _mm256_fmadd_pd(ps, z, _mm256_set1_pd(-2.50507602534068634195e-08));
    ps = _mm256_fmadd_pd(ps, z, _mm256_set1_pd(2.75573137070700676789e-06));
    ps = _mm256_fmadd_pd(ps, z, _mm256_set1_pd(-1.98412698298579493134e-04));
    ps = _mm256_fmadd_pd(ps, z, _mm256_set1_pd(8.33333333332248946124e-03));
    ps = _mm256_mul_pd(z, _mm256_fmadd_pd(ps, z, _mm256_set1_pd(-1.66666666666666324348e-01)));
    const __m256d sine = _mm256_fmadd_pd(r, ps, r);
    __m256d pc = _mm256_set1_pd(-1.13596475577881948265e-11);
    pc = _mm256_fmadd_pd(pc, z, _mm256_set1_pd(2.08757232129817482790e-09));
    pc = _mm256_fmadd_pd(pc, z, _mm256_set1_pd(-2.75573143513906633035e-07));
    pc = _mm256_fmadd_pd(pc, z, _mm256_set1_pd(2.48015872894767294178e-05));
    pc = _mm256_fmadd_pd(pc, z, _mm256_set1_pd(-1.38888888888741095749e-03));
    pc = _mm256_fmadd_pd(pc, z, _mm256_set1_pd(4.16666666666666019037e-02));
    const __m256d hz = _mm256_mul_pd(_mm256_set1_pd(0.5), z), w = _mm256_sub_pd(_mm256_set1_pd(1), hz);
    // 1 - z/2 + z^2 pc, with the rounding of 1 - z/2 carried into the tail.
    const __m256d tail = _mm256_sub_pd(_mm256_sub_pd(_mm256_set1_pd(1), w), hz);
    const __m256d cosine = _mm256_add_pd(w, _mm256_fmadd_pd(_mm256_mul_pd(z, z), pc, tail));
    // sin(r + q pi/2) for q = k + Shift mod 4: sin r, cos r, -sin r, -cos r.
    const __m128i q = _mm_add_epi32(_mm256_cvtpd_epi32(k), _mm_set1_epi32(Shift)), one = _mm_set1_epi32(1);
    const __m256i odd = _mm256_cvtepi32_epi64(_mm_and_si128(q, one));
    const __m256d pick = _mm256_castsi256_pd(_mm256_cmpeq_epi64(odd, _mm256_set1_epi64x(1)));
    const __m256i negate = _mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm_and_si128(q, _mm_set1_epi32(2))), 62);
    return _mm256_xor_pd(_mm256_blendv_pd(sine, cosine, pick), _mm256_castsi256_pd(negate));
}

[[gnu::target("avx2,fma")]] inline __m256d Sine4(__m256d x) {
    return SineShifted4(x, 0);
}

// Four cosines of singles, rounded once to single.
[[gnu::target("avx2,fma")]] inline __m128 Cosine4(__m128 In) {
    return _mm256_cvtpd_ps(SineShifted4(_mm256_cvtps_pd(In), 1));
}

// Four samples from X to Y; past 2^20 (or not finite) the library's
// reduction, lane by lane.
[[gnu::target("avx2,fma")]] inline void CosineGroup(const float* X, float* Y) {
    const __m128 v = _mm_loadu_ps(X);
    const __m128 y = Cosine4(v);
    const __m128 a = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    if (_mm_movemask_ps(_mm_cmp_ps(a, _mm_set1_ps(1048576.0f), _CMP_NLE_UQ)) == 0) {
        _mm_storeu_ps(Y, y);
        return;
    }
    alignas(16) float x[4], c[4];
    _mm_store_ps(x, v);
    _mm_store_ps(c, y);
    for (int32_t j = 0; j < 4; ++j)
        Y[j] = std::fabs(x[j]) <= 1048576.0f ? c[j] : std::cos(x[j]);
}

[[gnu::target("avx2,fma")]] void CosineBlockWide(const float* In, float* Out, int32_t N) {
    int32_t i = 0;
    for (; i + 4 <= N; i += 4)
        CosineGroup(In + i, Out + i);
    if (i < N) {
        // The last few through a group of four.
        float x[4] = {0, 0, 0, 0}, y[4];
        std::copy(In + i, In + N, x);
        CosineGroup(x, y);
        std::copy(y, y + (N - i), Out + i);
    }
}

// Out[i] := sin(In[i]) for N (a multiple of 4) doubles; past 2^20 (or not
// finite) through std::sin.
[[gnu::target("avx2,fma")]] void SineBlockWide(const double* In, double* Out, int32_t N) {
    const __m256d limit = _mm256_set1_pd(1048576.0),
                  magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    for (int32_t i = 0; i < N; i += 4) {
        const __m256d x = _mm256_loadu_pd(In + i);
        _mm256_storeu_pd(Out + i, Sine4(x));
        if (_mm256_movemask_pd(_mm256_cmp_pd(_mm256_and_pd(x, magnitude), limit, _CMP_NLE_UQ)) != 0)
            for (int32_t j = i; j < i + 4; ++j)
                if (!(std::fabs(In[j]) <= 1048576.0)) Out[j] = std::sin(In[j]);
    }
}

} // namespace

void CosineBlock(const float* In, float* Out, int32_t N) {
    if (blockloops::HasAvx2AndFma()) {
        CosineBlockWide(In, Out, N);
        return;
    }
    for (int32_t i = 0; i < N; ++i)
        Out[i] = std::cos(In[i]);
}

void TdspBlitOscillator::tickBlock(int32_t N, float* Saw, float* Square, float* Tri, float* Sin,
                                   float* NoiseOut) {
    constexpr int32_t Stretch = 64;
    // The five sine arguments of each sample, then their sines, in place.
    alignas(32) double a[5][Stretch];
    double pwSaw[Stretch];
    const bool wide = blockloops::HasAvx2AndFma();
    for (int32_t at = 0; at < N; at += Stretch) {
        const int32_t n = std::min(Stretch, N - at);
        // The phases and glides, sample by sample, as tick steps them.
        for (int32_t i = 0; i < n; ++i) {
            ofsetphase_ = 0.999 * ofsetphase_ + 0.001 * targetofsetphase_;
            const double theta = phase_ + ofsetphase_;
            pulsewidthSaw_ = 0.999 * pulsewidthSaw_ + 0.001 * targetpulsewidthSaw_;
            pulsewidthSquare_ = 0.999 * pulsewidthSquare_ + 0.001 * targetpulsewidthSquare_;
            const double theta2 = float(pulsewidthSquare_ * SinglePi / 2 + theta);
            a[0][i] = 2 * theta;
            a[1][i] = theta;
            a[2][i] = double(m_) * theta;
            a[3][i] = theta2;
            a[4][i] = double(m_) * theta2;
            pwSaw[i] = pulsewidthSaw_;
            phase_ += rate_;
            if (phase_ >= BlitTwoPi) phase_ -= BlitTwoPi;
            if (phase_ <= -BlitTwoPi) phase_ += BlitTwoPi;
        }
        const int32_t whole = (n + 3) & ~3;
        for (auto& row : a)
            std::fill(row + n, row + whole, 0.0);
        for (auto& row : a)
            if (wide)
                SineBlockWide(row, row, whole);
            else
                for (int32_t i = 0; i < n; ++i)
                    row[i] = std::sin(row[i]);
        const auto impulse = [this](double Den, double Num) {
            return std::fabs(Den) < OscNearZero ? a_ : Num / (p_ * Den);
        };
        for (int32_t i = 0; i < n; ++i) {
            lastFrameSinAfterDC_ = a[0][i];
            lastFrameNoiseAfterDC_ = 2 * Noise.Uniform() - 1;
            lastBlitOutput1_ = impulse(a[1][i], a[2][i]);
            const double s = lastBlitOutput1_ + stateSaw_ - C2_;
            lastFrameSaw_ = s;
            stateSaw_ = s * pwSaw[i];
            lastFrameSawAfterDC_ = 1.48 * s;
            lastBlitOutput2_ = impulse(a[3][i], a[4][i]);
            lastBlitOutputSquare_ += lastBlitOutput1_ - lastBlitOutput2_;
            lastFrameSquare_ = TDCBlockerSquare1.process(coeffDC_, lastBlitOutputSquare_);
            lastFrameSquareAfterDC_ = 1.15 * lastFrameSquare_;
            lastFrameTri_ += 8 * C2_ * lastFrameSquare_;
            lastFrameTriAfterDC_ =
                1.5 * TDCBlockerTri2.process(coeffDC_, TDCBlockerTri1.process(coeffDC_, lastFrameTri_));
            const int32_t o = at + i;
            Saw[o] = float(lastFrameSawAfterDC_);
            Square[o] = float(lastFrameSquareAfterDC_);
            Tri[o] = float(lastFrameTriAfterDC_);
            Sin[o] = float(lastFrameSinAfterDC_);
            NoiseOut[o] = float(lastFrameNoiseAfterDC_);
        }
    }
}

} // namespace tarvo::dsp
