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
#include <cstdint>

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

// Runs a block through R: R.Fused(Data, n) as above where the processor has
// fused multiply-adds, else R.Plain(Data, Data, n).
template <typename TRun> void RunSingles(TRun& R, float* Data, int32_t SampleCount) {
#if defined(TARVO_DSP_SINGLE_BITS)
    if (CpuHasFusedMultiplyAdd) {
        R.Fused(Data, SampleCount);
        return;
    }
#endif
    R.Plain(Data, Data, SampleCount);
}

} // namespace tarvo::dsp
