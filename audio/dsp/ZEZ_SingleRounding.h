#pragma once
// Rounding inside the 32-bit recursions. Their outputs are rounded to single
// precision before they enter the state, and converting a double to single
// and back costs two conversions on the path from one sample to the next,
// which is most of what a one-pole or biquad block waits for. Adding half a
// single unit to the double's bits and clearing the 29 bits below gives the
// same value in two integer steps, except on exact ties (the conversion rounds
// those to even, this away from zero) and for values no single holds. Where
// the processor has fused multiply-adds, a chunk of samples therefore runs
// with a fused multiply-add and that rounding on the path from sample to
// sample, while the plain arithmetic is done on the side from the same
// previous values: it gives the outputs, and each of its values must equal the
// fast one. A chunk where one differs runs again the plain way, so the results
// are the plain way's, bit for bit. Real-time safe.
#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#define TARVO_DSP_SINGLE_BITS 1
#endif

namespace tarvo::dsp {

#if defined(TARVO_DSP_SINGLE_BITS)

// Samples per chunk: the copy of the inputs for a second run lives on the stack.
inline constexpr int32_t SingleChunk = 64;

inline const bool CpuHasFusedMultiplyAdd = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
}();

// W rounded to the nearest single (ties away from zero), as a double.
inline __m128d RoundToSingleBits(__m128d W) {
    const __m128i u = _mm_add_epi64(_mm_castpd_si128(W), _mm_set1_epi64x(0x10000000));
    return _mm_castsi128_pd(_mm_and_si128(u, _mm_set1_epi64x(~int64_t(0x1FFFFFFF))));
}

// Marks Bad unless the fast value Y is the single E of the plain arithmetic.
inline void CheckSingle(__m128d Y, __m128 E, __m128i& Bad) {
    Bad = _mm_or_si128(Bad, _mm_castpd_si128(_mm_cmpneq_sd(_mm_cvtss_sd(Y, E), Y)));
}

#endif

// Runs a block through R in chunks: R.FusedChunk(In, Out, n) runs one as
// above and returns false (leaving R's state) when a value differed, then
// R.Plain(In, Out, n) runs it the plain way; without fused multiply-adds the
// whole block runs the plain way.
template <typename TRun> void RunSingles(TRun& R, float* Data, int32_t SampleCount) {
#if defined(TARVO_DSP_SINGLE_BITS)
    if (CpuHasFusedMultiplyAdd) {
        for (int32_t at = 0; at < SampleCount; at += SingleChunk) {
            const int32_t n = std::min(SingleChunk, SampleCount - at);
            float* d = Data + at;
            float in[SingleChunk];
            // A full chunk is copied with a fixed size: inline moves, not a string copy.
            if (n == SingleChunk)
                std::memcpy(in, d, sizeof in);
            else
                std::memcpy(in, d, sizeof(float) * size_t(n));
            if (!R.FusedChunk(in, d, n)) R.Plain(in, d, n);
        }
        return;
    }
#endif
    R.Plain(Data, Data, SampleCount);
}

} // namespace tarvo::dsp
