#include "core/base/uEvtBlockRoutines.h"

#include <cmath>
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

namespace evtblock {

TuVectorADD1 uVectorADD1 = uVectorADD1Native;
TuVectorADD1 uVectorMPY1 = uVectorMPY1Native;
TuVectorADD1 uVectorSUB1 = uVectorSUB1Native;
TuVectorADD1nip uVectorADD1nip = uVectorADD1nipNative;
TuVectorADD1nip uVectorMPY1nip = uVectorMPY1nipNative;
TuVectorADD2 uVectorADD2 = uVectorADD2Native;
TuVectorADD2 uVectorMPY2 = uVectorMPY2Native;
TuVectorADD2 uVectorSUB2 = uVectorSUB2Native;
TuVectorADD3 uVectorADD3 = uVectorADD3Native;
TuVectorADD3 uVectorMPY3 = uVectorMPY3Native;
TuVectorADD3 uVectorSUB3 = uVectorSUB3Native;
TuVectorCLIP1 uVectorCLIP1 = uVectorCLIP1Native;
TuVectorCLIP1nip uVectorCLIP1nip = uVectorCLIP1nipNative;
TuVectorUnary uVectorSQRT1 = uVectorSQRT1Native;
TuVectorUnary uVectorEXP1 = uVectorEXP1Native;
TuVectorUnary uVectorZEROFloat = uVectorZEROFloatNative;
TuVectorReduce uVectorMAXABS = uVectorMAXABSNative;
TuVectorReduce uVectorMAX = uVectorMAXNative;
TuVectorReduce uVectorMIN = uVectorMINNative;
TuVectorSETFloat uVectorSETFloat = uVectorSETFloatNative;
TuVectorMOVEFloat uVectorMOVEFloat = uVectorMOVEFloatNative;
TuVectorSmooth uVectorSmooth = uVectorSmoothNative;

} // namespace evtblock
} // namespace tarvo
