#include "core/base/uEvtBlockRoutines.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/base/uBlockLoops.h"

namespace tarvo {

// ---------------------------------------------------------------------------
// Built-in routines: the results of plain ascending loops in single precision,
// computed four elements at a time (core/base/uBlockLoops.h).
// ---------------------------------------------------------------------------

using namespace blockloops;

void uVectorADD1Native(float val, float* pSrcDst, int32_t len) {
    uVectorADD1nipNative(val, pSrcDst, pSrcDst, len);
}
void uVectorMPY1Native(float val, float* pSrcDest, int32_t len) {
    uVectorMPY1nipNative(val, pSrcDest, pSrcDest, len);
}
void uVectorSUB1Native(float val, float* pSrcDst, int32_t len) {
    const __m128 v = _mm_set1_ps(val);
    Map1(
        pSrcDst, pSrcDst, len, [v](__m128 x) { return _mm_sub_ps(x, v); },
        [val](float x) { return x - val; });
}
void uVectorADD1nipNative(float val, const float* pSrc, float* pDst, int32_t len) {
    const __m128 v = _mm_set1_ps(val);
    Map1(
        pSrc, pDst, len, [v](__m128 x) { return _mm_add_ps(x, v); }, [val](float x) { return x + val; });
}
void uVectorMPY1nipNative(float val, const float* pSrc, float* pDest, int32_t len) {
    const __m128 v = _mm_set1_ps(val);
    Map1(
        pSrc, pDest, len, [v](__m128 x) { return _mm_mul_ps(x, v); }, [val](float x) { return x * val; });
}
void uVectorADD2Native(const float* pSrc, float* pSrcDst, int32_t len) {
    uVectorADD3Native(pSrcDst, pSrc, pSrcDst, len);
}
void uVectorMPY2Native(const float* pSrc, float* pSrcDest, int32_t len) {
    uVectorMPY3Native(pSrcDest, pSrc, pSrcDest, len);
}
void uVectorSUB2Native(const float* pSrc, float* pSrcDst, int32_t len) {
    uVectorSUB3Native(pSrc, pSrcDst, pSrcDst, len);
}
void uVectorADD3Native(const float* pSrc1, const float* pSrc2, float* pDst, int32_t len) {
    Map2(
        pSrc1, pSrc2, pDst, len, [](__m128 a, __m128 b) { return _mm_add_ps(a, b); },
        [](float a, float b) { return a + b; });
}
void uVectorMPY3Native(const float* pSrc1, const float* pSrc2, float* pDest, int32_t len) {
    Map2(
        pSrc1, pSrc2, pDest, len, [](__m128 a, __m128 b) { return _mm_mul_ps(a, b); },
        [](float a, float b) { return a * b; });
}
// The second source minus the first.
void uVectorSUB3Native(const float* pSrc1, const float* pSrc2, float* pDst, int32_t len) {
    Map2(
        pSrc1, pSrc2, pDst, len, [](__m128 a, __m128 b) { return _mm_sub_ps(b, a); },
        [](float a, float b) { return b - a; });
}

// min(ma, max(mi, x)) with the comparisons of the original Min and Max: with
// mi above ma every value gives ma. MAXPS(a, b) is a > b ? a : b and MINPS(a, b)
// a < b ? a : b, NaN included, so the lanes compare exactly as the scalar.
void uVectorCLIP1Native(float* pSrc, float mi, float ma, int32_t len) {
    uVectorCLIP1nipNative(pSrc, pSrc, mi, ma, len);
}
void uVectorCLIP1nipNative(const float* pSrc, float* pDest, float mi, float ma, int32_t len) {
    const __m128 lo = _mm_set1_ps(mi), hi = _mm_set1_ps(ma);
    Map1(
        pSrc, pDest, len, [lo, hi](__m128 x) { return _mm_min_ps(hi, _mm_max_ps(lo, x)); },
        [mi, ma](float x) {
            const float t = mi > x ? mi : x;
            return ma < t ? ma : t;
        });
}
void uVectorSQRT1Native(float* pSrcDst, int32_t len) {
    const int32_t done = HasAvx() ? WideSqrt(pSrcDst, pSrcDst, len) : 0;
    pSrcDst += done, len -= done;
    Map1(
        pSrcDst, pSrcDst, len, [](__m128 x) { return _mm_sqrt_ps(x); },
        [](float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x))); });
}
void uVectorEXP1Native(float* pSrcDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pSrcDst[i] = std::exp(pSrcDst[i]);
}
void uVectorZEROFloatNative(float* pSrcDst, int32_t len) {
    if (len > 0) memset(pSrcDst, 0, static_cast<size_t>(len) * sizeof(float));
}

// Extremes keep one running value per lane; comparing in any order picks the
// same value (a NaN element is never taken, a NaN start stays).
float uVectorMAXABSNative(const float* pSrc, int32_t len) {
    const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    return FoldExtreme(
        pSrc, len, 0.0f, [mask](__m128 r, __m128 x) { return _mm_max_ps(_mm_and_ps(x, mask), r); },
        [](float r, float x) {
            const float a = std::fabs(x);
            return a > r ? a : r;
        });
}
float uVectorMAXNative(const float* pSrc, int32_t len) {
    if (len <= 0) return 0.0f;
    return FoldExtreme(
        pSrc, len, pSrc[0], [](__m128 r, __m128 x) { return _mm_max_ps(x, r); },
        [](float r, float x) { return x > r ? x : r; });
}
float uVectorMINNative(const float* pSrc, int32_t len) {
    if (len <= 0) return 0.0f;
    return FoldExtreme(
        pSrc, len, pSrc[0], [](__m128 r, __m128 x) { return _mm_min_ps(x, r); },
        [](float r, float x) { return x < r ? x : r; });
}

void uVectorSETFloatNative(float val, float* pDst, int32_t len) {
    const __m128 v = _mm_set1_ps(val);
    Map1(
        pDst, pDst, len, [v](__m128) { return v; }, [val](float) { return val; });
}
void uVectorMOVEFloatNative(const float* pSrc, float* pDst, int32_t len) {
    if (len > 0) memmove(pDst, pSrc, static_cast<size_t>(len) * sizeof(float));
}

// One-pole ramp: the first output is OldValue; OldValue is left one step
// beyond the last output. Does nothing below one element.
void uVectorSmoothNative(float& OldValue, float* pDest, float target, float factor, int32_t len) {
    if (len < 1) return;
    const float a = (1.0f - factor) * target;
    pDest[0] = OldValue;
    for (int32_t i = 1; i < len; ++i)
        pDest[i] = pDest[i - 1] * factor + a;
    OldValue = factor * pDest[len - 1] + a;
}

// ---------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------

namespace {
// The start binding of each entry: its built-in loop for the entries core
// calls, empty for the others.
template <class Tag> struct TStart { static constexpr std::nullptr_t value = nullptr; };
#define TARVO_VEXA_TAG(name, ret, params)                                                                    \
    struct Tag##name {};
VEXA_BOUND(TARVO_VEXA_TAG)
#undef TARVO_VEXA_TAG
#define TARVO_CORE_START(name)                                                                               \
    template <> struct TStart<Tag##name> { static constexpr TuVector##name value = &uVector##name##Native; };
TARVO_CORE_NATIVES(TARVO_CORE_START)
#undef TARVO_CORE_START
} // namespace

#define TARVO_VEXA_DEFINE(name, ret, params)                                                                 \
    constinit TuBlockRoutine<TuVector##name> uVector##name{TStart<Tag##name>::value};
VEXA_BOUND(TARVO_VEXA_DEFINE)
#undef TARVO_VEXA_DEFINE

} // namespace tarvo
