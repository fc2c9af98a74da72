#pragma once
// Loop skeletons of the built-in block routines, four floats to a register.
//
// Every skeleton gives the result of the plain ascending pass: the vector body
// and the scalar edges apply the same IEEE operation, the destination is peeled
// to a 16-byte boundary so that stores never split a cache line, and a source
// that overlaps the destination only partly (not the same array) runs the whole
// pass element by element, since the ascending pass then reads values it wrote.
// Only for use inside the block routines: SSE2 is the x86-64 baseline.
#include <emmintrin.h>
#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace tarvo::blockloops {

// True when [a, a + an) and [b, b + bn) share a byte but do not start together.
inline bool PartlyOverlaps(const void* a, size_t an, const void* b, size_t bn) {
    const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x != y && x < y + bn && y < x + an;
}

// Elements to run one by one before dst reaches a 16-byte boundary.
inline int32_t PeelCount(const void* dst, int32_t len) {
    const auto m = reinterpret_cast<uintptr_t>(dst) & 15u;
    if (m == 0 || (m & 3u) != 0) return 0; // aligned, or not even float-aligned: no peeling helps
    const int32_t n = static_cast<int32_t>((16u - m) >> 2);
    return n < len ? n : len;
}

// The common block (whole groups of eight floats into a 16-byte-aligned
// destination): one test, then the groups alone, without peeling or tails.
inline bool WholeAlignedGroups(const void* dst, int32_t len) {
    return len > 0 && (len & 7) == 0 && (reinterpret_cast<uintptr_t>(dst) & 15u) == 0;
}

// Groups of eight from i to the last whole group; returns where they end.
template <class V> inline int32_t Groups1(const float* src, float* dst, int32_t i, int32_t len, V v) {
    for (; i + 8 <= len; i += 8) {
        const __m128 a = v(_mm_loadu_ps(src + i)), b = v(_mm_loadu_ps(src + i + 4));
        _mm_store_ps(dst + i, a);
        _mm_store_ps(dst + i + 4, b);
    }
    return i;
}
template <class V>
inline int32_t Groups2(const float* a, const float* b, float* dst, int32_t i, int32_t len, V v) {
    for (; i + 8 <= len; i += 8) {
        const __m128 x = v(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i));
        const __m128 y = v(_mm_loadu_ps(a + i + 4), _mm_loadu_ps(b + i + 4));
        _mm_store_ps(dst + i, x);
        _mm_store_ps(dst + i + 4, y);
    }
    return i;
}

// dst[i] := v(src[i]) / s(src[i]); src may equal dst.
template <class V, class S> inline void Map1(const float* src, float* dst, int32_t len, V v, S s) {
    if (len <= 0) return;
    const size_t n = 4u * size_t(len);
    if (WholeAlignedGroups(dst, len) && !PartlyOverlaps(src, n, dst, n)) {
        Groups1(src, dst, 0, len, v);
        return;
    }
    int32_t i = 0;
    if (PartlyOverlaps(src, n, dst, n)) {
        for (; i < len; ++i)
            dst[i] = s(src[i]);
        return;
    }
    for (const int32_t p = PeelCount(dst, len); i < p; ++i)
        dst[i] = s(src[i]);
    i = Groups1(src, dst, i, len, v);
    for (; i + 4 <= len; i += 4)
        _mm_store_ps(dst + i, v(_mm_loadu_ps(src + i)));
    for (; i < len; ++i)
        dst[i] = s(src[i]);
}

// dst[i] := v(a[i], b[i]) / s(a[i], b[i]); either source may equal dst.
template <class V, class S>
inline void Map2(const float* a, const float* b, float* dst, int32_t len, V v, S s) {
    if (len <= 0) return;
    const size_t n = 4u * size_t(len);
    const bool overlaps = PartlyOverlaps(a, n, dst, n) || PartlyOverlaps(b, n, dst, n);
    if (!overlaps && WholeAlignedGroups(dst, len)) {
        Groups2(a, b, dst, 0, len, v);
        return;
    }
    int32_t i = 0;
    if (overlaps) {
        for (; i < len; ++i)
            dst[i] = s(a[i], b[i]);
        return;
    }
    for (const int32_t p = PeelCount(dst, len); i < p; ++i)
        dst[i] = s(a[i], b[i]);
    i = Groups2(a, b, dst, i, len, v);
    for (; i + 4 <= len; i += 4)
        _mm_store_ps(dst + i, v(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
    for (; i < len; ++i)
        dst[i] = s(a[i], b[i]);
}

// dst[i] := v(a[i], b[i], c[i]) / s(...); any source may equal dst.
template <class V, class S>
inline void Map3(const float* a, const float* b, const float* c, float* dst, int32_t len, V v, S s) {
    if (len <= 0) return;
    int32_t i = 0;
    const size_t n = 4u * size_t(len);
    if (PartlyOverlaps(a, n, dst, n) || PartlyOverlaps(b, n, dst, n) || PartlyOverlaps(c, n, dst, n)) {
        for (; i < len; ++i)
            dst[i] = s(a[i], b[i], c[i]);
        return;
    }
    for (const int32_t p = PeelCount(dst, len); i < p; ++i)
        dst[i] = s(a[i], b[i], c[i]);
    for (; i + 8 <= len; i += 8) {
        const __m128 x = v(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i), _mm_loadu_ps(c + i));
        const __m128 y = v(_mm_loadu_ps(a + i + 4), _mm_loadu_ps(b + i + 4), _mm_loadu_ps(c + i + 4));
        _mm_store_ps(dst + i, x);
        _mm_store_ps(dst + i + 4, y);
    }
    for (; i + 4 <= len; i += 4)
        _mm_store_ps(dst + i, v(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i), _mm_loadu_ps(c + i)));
    for (; i < len; ++i)
        dst[i] = s(a[i], b[i], c[i]);
}

// Folds every element into four lanes of four registers with v, combines the
// registers with vc and the lanes in order with c, then folds the remaining
// elements one by one with s. For extremes the fold and the combination are the
// same comparison; for sums v and s add a term of the element, vc and c add.
// `init` is the starting value of every lane.
template <class V, class VC, class S, class C>
inline float Fold(const float* src, int32_t len, float init, V v, VC vc, S s, C c) {
    __m128 r0 = _mm_set1_ps(init), r1 = r0, r2 = r0, r3 = r0;
    int32_t i = 0;
    for (; i + 16 <= len; i += 16) {
        r0 = v(r0, _mm_loadu_ps(src + i));
        r1 = v(r1, _mm_loadu_ps(src + i + 4));
        r2 = v(r2, _mm_loadu_ps(src + i + 8));
        r3 = v(r3, _mm_loadu_ps(src + i + 12));
    }
    for (; i + 4 <= len; i += 4)
        r0 = v(r0, _mm_loadu_ps(src + i));
    r0 = vc(vc(r0, r1), vc(r2, r3));
    float lane[4];
    _mm_storeu_ps(lane, r0);
    float r = c(c(c(lane[0], lane[1]), lane[2]), lane[3]);
    for (; i < len; ++i)
        r = s(r, src[i]);
    return r;
}
// Fold for extremes, where combining two running values is folding one in.
template <class V, class S> inline float FoldExtreme(const float* src, int32_t len, float init, V v, S s) {
    return Fold(src, len, init, v, v, s, s);
}

// Float to signed 32-bit integer from cvt (rounded or truncated by the caller),
// with the saturation of the scalar conversion: NaN gives 0, 2^31 and above
// give INT32_MAX (the instruction already gives INT32_MIN below -2^31).
inline __m128i SaturateInt32(__m128 x, __m128i converted) {
    const __m128i high = _mm_castps_si128(_mm_cmpge_ps(x, _mm_set1_ps(2147483648.0f)));
    const __m128i ordered = _mm_castps_si128(_mm_cmpord_ps(x, x));
    return _mm_and_si128(_mm_xor_si128(converted, high), ordered);
}

// Eight lanes on processors with AVX (and the system saving its registers), for
// the routines whose instructions, not memory, set the pace: divisions, roots
// and the shaping curves. A wide loop runs whole groups of eight from the start
// and returns how many elements it did; the caller finishes with its own loop.
inline bool HasAvx() {
    static const bool has = [] {
        __builtin_cpu_init(); // may run before the run-time library's own start-up
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
}

// AVX2's integer and gather lanes, for the loops built for it beside the baseline.
inline bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// AVX2 with fused multiply-adds, for the loops built for both.
inline bool HasAvx2AndFma() {
    static const bool has = HasAvx2() && __builtin_cpu_supports("fma") != 0;
    return has;
}

#define TARVO_AVX __attribute__((target("avx")))

TARVO_AVX inline int32_t WideDiv(const float* a, const float* b, float* dst, int32_t len) {
    int32_t i = 0;
    for (; i + 8 <= len; i += 8)
        _mm256_storeu_ps(dst + i, _mm256_div_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i)));
    return i;
}
TARVO_AVX inline int32_t WideDivBy(const float* a, float val, float* dst, int32_t len) {
    const __m256 v = _mm256_set1_ps(val);
    int32_t i = 0;
    for (; i + 8 <= len; i += 8)
        _mm256_storeu_ps(dst + i, _mm256_div_ps(_mm256_loadu_ps(a + i), v));
    return i;
}
TARVO_AVX inline int32_t WideSqrt(const float* a, float* dst, int32_t len) {
    int32_t i = 0;
    for (; i + 8 <= len; i += 8)
        _mm256_storeu_ps(dst + i, _mm256_sqrt_ps(_mm256_loadu_ps(a + i)));
    return i;
}

// Map3 in eight lanes for the routines that read three arrays, where the
// 16-byte loads, not the arithmetic, set the pace: dst is peeled to a 32-byte
// boundary with s, then v (an object whose call operator is TARVO_AVX) runs
// whole groups of eight. Returns how many elements it did; the caller
// finishes with Map3, and calls it only when no source partly overlaps dst.
template <class V, class S>
TARVO_AVX inline int32_t WideMap3(const float* a, const float* b, const float* c, float* dst, int32_t len,
                                  V v, S s) {
    if (len < 16) return 0;
    int32_t i = 0;
    const auto m = reinterpret_cast<uintptr_t>(dst) & 31u;
    if (m != 0 && (m & 3u) == 0)
        for (const int32_t p = static_cast<int32_t>((32u - m) >> 2); i < p; ++i)
            dst[i] = s(a[i], b[i], c[i]);
    for (; i + 16 <= len; i += 16) {
        const __m256 x = v(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), _mm256_loadu_ps(c + i));
        const __m256 y =
            v(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(b + i + 8), _mm256_loadu_ps(c + i + 8));
        _mm256_storeu_ps(dst + i, x);
        _mm256_storeu_ps(dst + i + 8, y);
    }
    return i;
}

} // namespace tarvo::blockloops
