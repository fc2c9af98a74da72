#pragma once
// Rounding inside the 32-bit recursions. Their outputs are rounded to single
// precision before they enter the state, and converting a double to single
// and back costs two conversions on the path from one sample to the next,
// which is most of what a one-pole or biquad block waits for. Adding half a
// single unit to the double's bits and clearing the 29 bits below gives the
// same value in two integer steps, except on exact ties (the conversion rounds
// those to even, this away from zero) and for values no single holds. Where
// the processor has fused multiply-adds, the blocks therefore take a fused
// multiply-add and that rounding on the path from sample to sample, while the
// plain arithmetic is done on the side from the same state: it gives the
// outputs, and where its value differs from the fast one, it is the one the
// recursion goes on with. The results are the plain way's, bit for bit.
// Real-time safe.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
#define TARVO_DSP_SINGLE_BITS 1
#endif

namespace tarvo::dsp {

#if defined(TARVO_DSP_SINGLE_BITS)

inline const bool CpuHasFusedMultiplyAdd = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
}();

// W rounded to the nearest single (ties away from zero), as a double.
inline __m128d RoundToSingleBits(__m128d W) {
    const __m128i u = _mm_add_epi64(_mm_castpd_si128(W), _mm_set1_epi64x(0x10000000));
    return _mm_castsi128_pd(_mm_and_si128(u, _mm_set1_epi64x(~int64_t(0x1FFFFFFF))));
}

// The value the recursion goes on with: the plain arithmetic's single E,
// which the fast value Y nearly always is. The test is a branch (the empty
// asm keeps it one), so the processor goes on with Y at once and only the
// rare difference costs a misprediction.
inline __m128d KeepSingle(__m128d Y, __m128 E) {
    __m128d e = _mm_cvtss_sd(Y, E);
    if (_mm_cvtsd_f64(e) != _mm_cvtsd_f64(Y)) [[unlikely]] {
        asm volatile("" : "+x"(e));
        return e;
    }
    return Y;
}

// One sample of a recursion w = C + K·Y: writes the plain single of w to Out
// and returns the value the recursion goes on with, Fast (w by other means)
// rounded where it is that single.
__attribute__((target("fma"))) inline __m128d SingleStep(__m128d C, __m128d K, __m128d Y, __m128d Fast,
                                                         float* Out) {
    const __m128 e = _mm_cvtsd_ss(_mm_setzero_ps(), _mm_add_sd(C, _mm_mul_sd(K, Y)));
    _mm_store_ss(Out, e);
    return KeepSingle(RoundToSingleBits(Fast), e);
}
__attribute__((target("fma"))) inline __m128d SingleStep(__m128d C, __m128d K, __m128d Y, float* Out) {
    return SingleStep(C, K, Y, _mm_fmadd_sd(K, Y, C), Out);
}

#endif

#if defined(TARVO_DSP_SINGLE_BITS)

inline const bool CpuHasWideFusedMultiplyAdd = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0 && __builtin_cpu_supports("avx2") != 0;
}();

// RoundToSingleBits(K·Y + C) with nothing else on the path: the compiler's
// own choice of registers puts a copy there.
inline __m128d FusedSingleStep(__m128d Y, __m128d K, const double* C) {
    asm("vfmadd213sd %[c], %[k], %[y]\n\t"
        "vpaddq %[half], %[y], %[y]\n\t"
        "vpand %[keep], %[y], %[y]"
        : [y] "+x"(Y)
        : [c] "m"(*C), [k] "x"(K), [half] "x"(_mm_set1_epi64x(0x10000000)),
          [keep] "x"(_mm_set1_epi64x(~int64_t(0x1FFFFFFF))));
    return Y;
}
// The same for a biquad: RoundToSingleBits(K1·Y + (K2·Y2 + C)), in Y2's
// register.
inline __m128d FusedBiquadStep(__m128d Y2, __m128d Y, __m128d K1, __m128d K2, const double* C) {
    asm("vfmadd213sd %[c], %[k2], %[y2]\n\t"
        "vfmadd231sd %[y], %[k1], %[y2]\n\t"
        "vpaddq %[half], %[y2], %[y2]\n\t"
        "vpand %[keep], %[y2], %[y2]"
        : [y2] "+x"(Y2)
        : [c] "m"(*C), [y] "x"(Y), [k1] "x"(K1), [k2] "x"(K2), [half] "x"(_mm_set1_epi64x(0x10000000)),
          [keep] "x"(_mm_set1_epi64x(~int64_t(0x1FFFFFFF))));
    return Y2;
}

// The chunks of a block that a recursion takes three passes over (see
// RunSingles), at most this long, so that its arrays stay on the stack.
constexpr int32_t SingleChunk = 64;

// Where the plain singles E first differ from the fast values Y, bit for bit,
// or N where they do not.
inline int32_t FirstDifference(const float* E, const double* Y, int32_t N) {
    for (int32_t i = 0; i < N; ++i)
        if (std::bit_cast<uint64_t>(double(E[i])) != std::bit_cast<uint64_t>(Y[i])) return i;
    return N;
}

#endif

// Runs a block through R. Where the processor has wide fused multiply-adds,
// each chunk takes three passes (R.Chunk): the input terms of every sample at
// once, then the recursion alone the fast way (a fused multiply-add and the
// rounding above a sample, nothing else on the path), then the plain
// arithmetic of every sample at once from the fast values, which gives the
// outputs and checks them; from the first sample where the two differ the
// chunk goes on the plain way. The loop that waits from sample to sample
// then holds four instructions a sample, and the plain arithmetic runs on
// whole vectors. Elsewhere R.Fused(Data, n) as above where the processor has
// fused multiply-adds, else R.Plain(Data, Data, n).
template <typename TRun> void RunSingles(TRun& R, float* Data, int32_t SampleCount) {
#if defined(TARVO_DSP_SINGLE_BITS)
    if (CpuHasWideFusedMultiplyAdd) {
        // Whole chunks with their length known at compile time.
        int32_t at = 0;
        for (; at + SingleChunk <= SampleCount; at += SingleChunk)
            R.Chunk(Data + at, std::integral_constant<int32_t, SingleChunk>());
        if (at < SampleCount) R.Chunk(Data + at, SampleCount - at);
        return;
    }
    if (CpuHasFusedMultiplyAdd) {
        R.Fused(Data, SampleCount);
        return;
    }
#endif
    R.Plain(Data, Data, SampleCount);
}

} // namespace tarvo::dsp
