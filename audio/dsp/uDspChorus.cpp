/*
 * Parameter and rate changes are worked out ahead of the sample loop as LFO frequencies and
 * phases, a gain per voice and the ring's size. For each sample the dry copy is read from the
 * ring, the LFOs step, the voices are read where they point, and the input is written last. Blocks
 * take an AVX path from four voices up and the per-sample step otherwise. TDspChorus adds a half
 * or double ring that follows the single ring's size. Oscillators of dropped stages go to a spare
 * list that later stages draw on first.
 */
#include "audio/dsp/uDspChorus.h"

#include <algorithm>
#include <cmath>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tarvo::dsp {

TCustomDspChorus::TCustomDspChorus() {
    // FStages starts at 0, so this counts as a change and builds both oscillators, their phases
    // and the stage mix.
    SetStages(2);
    FBufferInPos = 0;
    CalculateBufferSize();
}

void TCustomDspChorus::SetSpeed(double Value) {
    if (Value != FSpeed && std::isfinite(Value)) {
        FSpeed = Value;
        SpeedChanged();
    }
}

void TCustomDspChorus::SetDrift(double Value) {
    if (Value != FDrift && std::isfinite(Value)) {
        FDrift = Value;
        SpeedChanged();
    }
}

void TCustomDspChorus::SetDepth(double Value) {
    if (Value != FDepth && TSweptRing<float>::SizeFor(Value, SampleRate()) >= 0) {
        FDepth = Value;
        CalculateBufferSize();
        Changed();
    }
}

void TCustomDspChorus::SetMix(double Value) {
    // std::clamp returns a NaN unchanged, and a NaN compares unequal to FMix, so it would be
    // stored if it got past here.
    if (std::isnan(Value)) return;
    Value = std::clamp(Value, 0.0, 1.0);
    if (Value != FMix) {
        FMix = Value;
        CalculateStageMix();
        Changed();
    }
}

void TCustomDspChorus::SetStages(uint8_t Value) {
    if (Value != FStages) {
        FStages = Value;
        StagesChanged();
    }
}

// The reference outlives a change of Stages: a dropped oscillator moves to the spare list and is
// not destroyed, though it is no longer heard until a stage takes it back.
TSimpleOscillator64& TCustomDspChorus::GetLFO(int32_t Index) {
    if (Index < 0 || Index >= static_cast<int32_t>(FLFOs.size()))
        throw EDspError("Index out of bounds (" + std::to_string(Index) + ")");
    return *FLFOs[Index];
}

void TCustomDspChorus::Reserve(double MaxDepth, uint8_t MaxStages) {
    const int32_t n = TSweptRing<float>::SizeFor(MaxDepth, SampleRate());
    if (n >= 0) FRing.Samples.reserve(static_cast<size_t>(n) + 8);
    // Both lists get room for MaxStages, because StagesChanged moves oscillators from one to the
    // other with push_back. With 2 stages running, no spares and MaxStages 6, the loop below makes
    // 4 spares.
    FLFOs.reserve(MaxStages);
    FSpareLFOs.reserve(MaxStages);
    while (FLFOs.size() + FSpareLFOs.size() < MaxStages)
        FSpareLFOs.push_back(std::make_unique<TSimpleOscillator64>());
}

// The gain of one voice is the mean of Mix and Mix to the power of Stages. Mix 0.5 with 2 stages
// gives (0.5 + 0.25) / 2 = 0.375; Mix 1 gives 1 for any number of stages.
void TCustomDspChorus::CalculateStageMix() {
    double power = 1;
    for (int i = 0; i < FStages; ++i)
        power *= FMix;
    FStageMix = (FMix + power) * 0.5;
}

void TCustomDspChorus::CalculateBufferSize() {
    const int32_t n = TSweptRing<float>::SizeFor(FDepth, SampleRate());
    // A rate that would not fit keeps the ring as it is.
    if (n < 0) return;
    FRing.Resize(n, FBufferInPos);
    // The dry read sits half a ring from the write position, the delay of a voice whose LFO is at
    // 0. This has to follow Resize, which may move FBufferInPos.
    FBufferOutPos = FBufferInPos + n / 2;
    if (FBufferOutPos >= FRing.RealBufSize) FBufferOutPos -= n;
}

void TCustomDspChorus::SpeedChanged() {
    if (FLFOs.empty()) return;
    const double step = 2 * M_PI / static_cast<double>(FLFOs.size());
    // The first voice's phase is the anchor and is read before the loop overwrites it. Without
    // drift, four voices land at base plus 0, 90, 180 and 270 degrees.
    const double base = FLFOs[0]->Phase();
    for (size_t i = 0; i < FLFOs.size(); ++i) {
        // Each voice draws twice, frequency first and phase second, even when drift is 0; changing
        // the count or order changes what a given seed produces. Draws lie in [0, 1), so drift
        // between 0 and 1 only lowers the frequency and moves the phase on by less than one step.
        const double r = NextRandom();
        FLFOs[i]->SetFrequency(static_cast<float>((1 - r * FDrift) * FSpeed));
        const double r2 = NextRandom();
        FLFOs[i]->SetPhase(base + (r2 * FDrift + static_cast<double>(i)) * step);
    }
    CalculateBufferSize();
    Changed();
}

void TCustomDspChorus::StagesChanged() {
    // Oscillators leave from the back and return from the back of the spares, so going from 4
    // stages to 2 and back to 4 restores their order.
    while (FLFOs.size() > FStages) {
        FSpareLFOs.push_back(std::move(FLFOs.back()));
        FLFOs.pop_back();
    }
    while (FLFOs.size() < FStages) {
        std::unique_ptr<TSimpleOscillator64> lfo;
        if (FSpareLFOs.empty()) {
            lfo = std::make_unique<TSimpleOscillator64>();
        } else {
            lfo = std::move(FSpareLFOs.back());
            FSpareLFOs.pop_back();
            // A stage taken back starts as a new one would.
            lfo->SetAmplitude(1);
            // If this becomes voice 0, SpeedChanged takes its phase as the base for the others.
            lfo->SetPhase(0);
        }
        // SampleRateChanged reaches only the active oscillators, so a spare may still hold an
        // older rate.
        lfo->SetSampleRate(SampleRate());
        FLFOs.push_back(std::move(lfo));
    }
    SpeedChanged();
    CalculateStageMix();
    Changed();
}

void TCustomDspChorus::SampleRateChanged() {
    for (auto& lfo : FLFOs)
        lfo->SetSampleRate(SampleRate());
    CalculateBufferSize();
    Changed();
}

void TCustomDspChorus::AssignTo(TPersistent& Dest) const {
    TDspSampleRatePersistent::AssignTo(Dest);
    auto* d = dynamic_cast<TCustomDspChorus*>(&Dest);
    if (!d) return;
    // The rate was copied without its handler: bring the LFOs and ring along.
    d->SampleRateChanged();
    // From here on the setters notify through the OnChange handler and update count just copied
    // from the source.
    d->SetSpeed(FSpeed);
    d->SetDepth(FDepth);
    d->SetMix(FMix);
    d->SetStages(FStages);
    d->SetDrift(FDrift);
    // The setters have re-spread the target's voices with its own random draws; copying each
    // oscillator afterwards replaces that with the source's state. SetStages has already made the
    // two lists equally long.
    for (size_t i = 0; i < FLFOs.size(); ++i)
        d->FLFOs[i]->Assign(*FLFOs[i]);
    std::copy_n(FRing.Samples.begin(), std::min(FRing.Samples.size(), d->FRing.Samples.size()),
                d->FRing.Samples.begin());
}

#if defined(__x86_64__)
namespace {

const bool CpuHasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

// Each lane rounded to single and back.
__attribute__((target("avx"))) inline __m256d single(__m256d x) {
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(x));
}

// TSweptRing::Read for four sweeps at once, lane for lane its arithmetic.
__attribute__((target("avx"))) inline __m128 ReadFour(const TSweptRing<float>& Ring, int32_t InPos,
                                                      __m256d Sweeps) {
    const __m256d one = _mm256_set1_pd(1.0);
    // NaN passes the clamp as std::clamp lets it through.
    const __m256d s = _mm256_min_pd(one, _mm256_max_pd(_mm256_set1_pd(-1.0), Sweeps));
    // The delay runs from 4 at sweep 1 to BufferSize + 4 at sweep -1. With BufferSize 100, a sweep
    // of 0.5 gives 50 * 0.5 + 4 = 29.
    const __m256d d = _mm256_add_pd(
        _mm256_mul_pd(_mm256_set1_pd(Ring.BufferSize * 0.5), _mm256_sub_pd(one, s)), _mm256_set1_pd(4.0));
    const __m256d magic = _mm256_set1_pd(6755399441055744.0);
    // Adding and subtracting 1.5 * 2^52 rounds to the nearest integer, so 29.3 becomes 28.8, then
    // 29, with t = 0.3. Ties go to even: 29 becomes 28 with t = 1, which the cubic below maps to
    // the same sample as 29 with t = 0.
    const __m256d whole = _mm256_sub_pd(_mm256_add_pd(_mm256_sub_pd(d, _mm256_set1_pd(0.5)), magic), magic);
    const __m256d t = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_sub_pd(d, whole)));
    alignas(16) int32_t p[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(p), _mm256_cvttpd_epi32(whole));
    const float* base = Ring.Samples.data();
    __m128 v[4];
    for (int k = 0; k < 4; ++k) {
        // With RealBufSize 104, InPos 90 and p 29, q is 119 and wraps to 19, so samples 15 to 18
        // are loaded. Wrapping by RealBufSize - 4 keeps q at 4 or above, so the load starts inside
        // the array.
        int32_t q = p[k] + InPos;
        if (q >= Ring.RealBufSize)
            q -= Ring.RealBufSize - 4;
        else if (q < 4)
            q += Ring.RealBufSize - 4;
        v[k] = _mm_loadu_ps(base + q - 4);
    }
    // Turns one register per voice into one per tap: v[0] then holds the oldest-indexed tap of all
    // four voices.
    _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
    const __m256d p0 = _mm256_cvtps_pd(v[0]), p1 = _mm256_cvtps_pd(v[1]);
    const __m256d p2 = _mm256_cvtps_pd(v[2]), p3 = _mm256_cvtps_pd(v[3]);
    const __m256d half = _mm256_set1_pd(0.5);
    // The coefficients are rounded to single one by one, while the polynomial runs in double;
    // dropping a rounding would change the last bits against the scalar read.
    const __m256d ca = single(_mm256_mul_pd(half, _mm256_sub_pd(p2, p0)));
    const __m256d cb = single(_mm256_sub_pd(p1, p2));
    const __m256d cc = single(_mm256_add_pd(ca, cb));
    const __m256d cd =
        single(_mm256_add_pd(_mm256_add_pd(cb, cc), _mm256_mul_pd(half, _mm256_sub_pd(p3, p1))));
    // Evaluates cd t^3 - (cc + cd) t^2 + ca t + p1, which is p1 at t = 0 and p2 at t = 1, so
    // neighbouring segments join.
    __m256d r = _mm256_sub_pd(_mm256_mul_pd(cd, t), _mm256_add_pd(cc, cd));
    r = _mm256_add_pd(_mm256_mul_pd(r, t), ca);
    r = _mm256_add_pd(_mm256_mul_pd(r, t), p1);
    return _mm256_cvtpd_ps(r);
}

// Voices stepped in registers, four to a register: up to this many of them.
constexpr size_t AvxGroups = 4;

} // namespace

__attribute__((target("avx"))) void TCustomDspChorus::StepBlockAvx(float* Data, int32_t SampleCount) {
    TSweptRing<float>& ring = FRing;
    const size_t n = FLFOs.size();
    // Ten voices make two groups, and voices 8 and 9 take the scalar loop; beyond 16 voices the
    // rest do too.
    const size_t groups = std::min(n / 4, AvxGroups);
    // The phasors of the first voices, four to a register; each step is the
    // oscillator's own rotation, lane for lane.
    __m256d re[AvxGroups], im[AvxGroups], cre[AvxGroups], cim[AvxGroups];
    for (size_t g = 0; g < groups; ++g) {
        double r[4], i[4], ar[4], ai[4];
        for (size_t j = 0; j < 4; ++j) {
            const TSimpleOscillator64& lfo = *FLFOs[4 * g + j];
            r[j] = lfo.Position().Re, i[j] = lfo.Position().Im;
            ar[j] = lfo.Angle().Re, ai[j] = lfo.Angle().Im;
        }
        re[g] = _mm256_loadu_pd(r), im[g] = _mm256_loadu_pd(i);
        cre[g] = _mm256_loadu_pd(ar), cim[g] = _mm256_loadu_pd(ai);
    }
    for (int32_t i = 0; i < SampleCount; ++i) {
        // Dry and voice reads come before the write, so the current input is not heard until a
        // later sample.
        float y = static_cast<float>((1 - FMix) * ring.Samples[FBufferOutPos]);
        if (++FBufferOutPos >= ring.RealBufSize) FBufferOutPos = 4;
        for (size_t g = 0; g < groups; ++g) {
            const __m256d x = re[g], yv = im[g];
            re[g] = _mm256_sub_pd(_mm256_mul_pd(cre[g], x), _mm256_mul_pd(cim[g], yv));
            im[g] = _mm256_add_pd(_mm256_mul_pd(cre[g], yv), _mm256_mul_pd(cim[g], x));
            alignas(16) float r[4];
            _mm_store_ps(r, ReadFour(ring, FBufferInPos, re[g]));
            // Added one at a time in voice order and rounded to float each time, as Step does; a
            // horizontal sum would round differently.
            for (float v : r)
                y = static_cast<float>(y + FStageMix * v);
        }
        for (size_t k = 4 * groups; k < n; ++k) {
            FLFOs[k]->CalculateNextSample();
            y = static_cast<float>(y + FStageMix * ring.Read(FBufferInPos, FLFOs[k]->Sine()));
        }
        // Data is processed in place, so the input has to be stored before the output replaces it.
        ring.Write(FBufferInPos, Data[i]);
        Data[i] = y;
    }
    // The rotation ran on register copies; without this the oscillators would repeat the same
    // stretch in the next block.
    for (size_t g = 0; g < groups; ++g) {
        double r[4], i[4];
        _mm256_storeu_pd(r, re[g]);
        _mm256_storeu_pd(i, im[g]);
        for (size_t j = 0; j < 4; ++j)
            FLFOs[4 * g + j]->SetPosition({r[j], i[j]});
    }
}
#endif

void TCustomDspChorus::StepBlock(float* Data, int32_t SampleCount) {
#if defined(__x86_64__)
    if (CpuHasAvx && FLFOs.size() >= 4) {
        StepBlockAvx(Data, SampleCount);
        return;
    }
#endif
    for (int32_t i = 0; i < SampleCount; ++i)
        Data[i] = Step(Data[i]);
}

void TDspChorus::SetBufferPrecision(TPrecisionFloat Value) {
    if (Value == FBufferPrecision) return;
    // Set before the resize, since CalculateBufferSize uses it to choose which ring gets memory.
    FBufferPrecision = Value;
    CalculateBufferSize();
    Reset();
    Changed();
}

// During the base constructor a virtual call does not reach this override, so TDspChorus's own
// constructor calls it again to size the half ring.
void TDspChorus::CalculateBufferSize() {
    TCustomDspChorus::CalculateBufferSize();
    // Same size as the single ring, so the position it settled stays.
    int32_t pos = FBufferInPos;
    if (FBufferPrecision == TPrecisionFloat::pcDouble)
        FRing64.Resize(FRing.BufferSize, pos);
    else
        FRing64 = {};
    if (FBufferPrecision == TPrecisionFloat::pcHalf)
        FRing16.Resize(FRing.BufferSize, pos);
    else
        FRing16 = {};
}

void TDspChorus::ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) {
    // StepBlock works on the single ring only, so the other precisions go sample by sample.
    if (FBufferPrecision == TPrecisionFloat::pcSingle) {
        StepBlock(Data, SampleCount);
        return;
    }
    for (int32_t i = 0; i < SampleCount; ++i)
        Data[i] = TDspChorus::ProcessSample32(Data[i]);
}

void TDspChorus::ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) {
    for (int32_t i = 0; i < SampleCount; ++i)
        Data[i] = TDspChorus::ProcessSample64(Data[i]);
}

void TDspChorus::AssignTo(TPersistent& Dest) const {
    // Precision goes first: the base assignment then sizes the right ring, and the clearing that a
    // precision change brings cannot wipe the samples copied below.
    if (auto* d = dynamic_cast<TDspChorus*>(&Dest)) d->SetBufferPrecision(FBufferPrecision);
    TCustomDspChorus::AssignTo(Dest);
    if (auto* d = dynamic_cast<TDspChorus*>(&Dest)) {
        std::copy_n(FRing64.Samples.begin(), std::min(FRing64.Samples.size(), d->FRing64.Samples.size()),
                    d->FRing64.Samples.begin());
        std::copy_n(FRing16.Samples.begin(), std::min(FRing16.Samples.size(), d->FRing16.Samples.size()),
                    d->FRing16.Samples.begin());
    }
}

} // namespace tarvo::dsp
