#include "core/base/uEvtBlockRoutines.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace tarvo {

// ---------------------------------------------------------------------------
// Built-in routines: plain ascending loops in single precision.
// ---------------------------------------------------------------------------

void uVectorADD1Native(float val, float* pSrcDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pSrcDst[i] += val;
}
void uVectorMPY1Native(float val, float* pSrcDest, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pSrcDest[i] *= val;
}
void uVectorSUB1Native(float val, float* pSrcDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pSrcDst[i] -= val;
}
void uVectorADD1nipNative(float val, const float* pSrc, float* pDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pDst[i] = pSrc[i] + val;
}
void uVectorMPY1nipNative(float val, const float* pSrc, float* pDest, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pDest[i] = pSrc[i] * val;
}
void uVectorADD2Native(const float* pSrc, float* pSrcDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pSrcDst[i] += pSrc[i];
}
void uVectorMPY2Native(const float* pSrc, float* pSrcDest, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pSrcDest[i] *= pSrc[i];
}
void uVectorSUB2Native(const float* pSrc, float* pSrcDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pSrcDst[i] -= pSrc[i];
}
void uVectorADD3Native(const float* pSrc1, const float* pSrc2, float* pDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pDst[i] = pSrc1[i] + pSrc2[i];
}
void uVectorMPY3Native(const float* pSrc1, const float* pSrc2, float* pDest, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pDest[i] = pSrc1[i] * pSrc2[i];
}
// The second source minus the first.
void uVectorSUB3Native(const float* pSrc1, const float* pSrc2, float* pDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pDst[i] = pSrc2[i] - pSrc1[i];
}

namespace {
// min(ma, max(mi, x)) with the comparisons of the original Min and Max: with
// mi above ma every value gives ma.
inline float ClampNative(float x, float mi, float ma) {
    const float t = mi > x ? mi : x;
    return ma < t ? ma : t;
}
} // namespace

void uVectorCLIP1Native(float* pSrc, float mi, float ma, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pSrc[i] = ClampNative(pSrc[i], mi, ma);
}
void uVectorCLIP1nipNative(const float* pSrc, float* pDest, float mi, float ma, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pDest[i] = ClampNative(pSrc[i], mi, ma);
}
void uVectorSQRT1Native(float* pSrcDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pSrcDst[i] = std::sqrt(pSrcDst[i]);
}
void uVectorEXP1Native(float* pSrcDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pSrcDst[i] = std::exp(pSrcDst[i]);
}
void uVectorZEROFloatNative(float* pSrcDst, int32_t len) {
    if (len > 0) memset(pSrcDst, 0, static_cast<size_t>(len) * sizeof(float));
}

float uVectorMAXABSNative(const float* pSrc, int32_t len) {
    float r = 0.0f;
    for (int32_t i = 0; i < len; ++i) {
        const float a = std::fabs(pSrc[i]);
        if (a > r) r = a;
    }
    return r;
}
float uVectorMAXNative(const float* pSrc, int32_t len) {
    if (len <= 0) return 0.0f;
    float r = pSrc[0];
    for (int32_t i = 1; i < len; ++i)
        if (pSrc[i] > r) r = pSrc[i];
    return r;
}
float uVectorMINNative(const float* pSrc, int32_t len) {
    if (len <= 0) return 0.0f;
    float r = pSrc[0];
    for (int32_t i = 1; i < len; ++i)
        if (pSrc[i] < r) r = pSrc[i];
    return r;
}

void uVectorSETFloatNative(float val, float* pDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        pDst[i] = val;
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
