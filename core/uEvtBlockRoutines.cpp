/*
 * Supplies plain scalar loops for arithmetic, clipping, scanning, filling, copying and smoothing
 * of float blocks, and exposes them through function pointers. Callers go through the pointers,
 * which already hold these loops from their initialisers and can be put back to them by the bind
 * function. The loops keep no state between calls; the smoother carries its state in a reference
 * owned by the caller. A length of zero or less leaves the buffers untouched, and the scans then
 * return 0.
 */
#include "core/uEvtBlockRoutines.h"

#include <cmath>
#include <cstring>

namespace tarvo::evtblock {
namespace {

void ADD1Native(float val, float* p, int32_t len) {
    for (int32_t i = 0; i < len; ++i) p[i] += val;
}
void MPY1Native(float val, float* p, int32_t len) {
    for (int32_t i = 0; i < len; ++i) p[i] *= val;
}
void SUB1Native(float val, float* p, int32_t len) {
    for (int32_t i = 0; i < len; ++i) p[i] -= val;
}
// Each element is read before it is written, so s and d may be the same block. If d starts a few
// elements after s in one buffer, later reads see results already written.
void ADD1nipNative(float val, const float* s, float* d, int32_t len) {
    for (int32_t i = 0; i < len; ++i) d[i] = s[i] + val;
}
void MPY1nipNative(float val, const float* s, float* d, int32_t len) {
    for (int32_t i = 0; i < len; ++i) d[i] = s[i] * val;
}
void ADD2Native(const float* s, float* d, int32_t len) {
    for (int32_t i = 0; i < len; ++i) d[i] += s[i];
}
void MPY2Native(const float* s, float* d, int32_t len) {
    for (int32_t i = 0; i < len; ++i) d[i] *= s[i];
}
void SUB2Native(const float* s, float* d, int32_t len) {
    for (int32_t i = 0; i < len; ++i) d[i] -= s[i];
}
void ADD3Native(const float* a, const float* b, float* d, int32_t len) {
    for (int32_t i = 0; i < len; ++i) d[i] = a[i] + b[i];
}
void MPY3Native(const float* a, const float* b, float* d, int32_t len) {
    for (int32_t i = 0; i < len; ++i) d[i] = a[i] * b[i];
}
// The first operand is the one subtracted: a = 2 and b = 5 give 3. This matches SUB2Native, where
// s is taken away from d, so swapping the arguments flips the sign.
void SUB3Native(const float* a, const float* b, float* d, int32_t len) {
    for (int32_t i = 0; i < len; ++i) d[i] = b[i] - a[i];
}
// The upper bound is applied last and wins if the bounds cross: x = 0, mi = 5, ma = 1 gives 5,
// then 1. A NaN fails both comparisons and comes out unchanged.
float Clamp(float x, float mi, float ma) {
    float r = x < mi ? mi : x; // max(mi, x) with x kept when not below mi
    return r > ma ? ma : r;
}
void CLIP1Native(float* p, float mi, float ma, int32_t len) {
    for (int32_t i = 0; i < len; ++i) p[i] = Clamp(p[i], mi, ma);
}
void CLIP1nipNative(const float* s, float* d, float mi, float ma, int32_t len) {
    for (int32_t i = 0; i < len; ++i) d[i] = Clamp(s[i], mi, ma);
}
// Negative elements become NaN, so clip first where the input can dip below zero.
void SQRT1Native(float* p, int32_t len) {
    for (int32_t i = 0; i < len; ++i) p[i] = std::sqrt(p[i]);
}
void EXP1Native(float* p, int32_t len) {
    for (int32_t i = 0; i < len; ++i) p[i] = std::exp(p[i]);
}
void ZEROFloatNative(float* p, int32_t len) {
    // The test keeps a negative len from turning into a huge byte count in the cast.
    if (len > 0) std::memset(p, 0, sizeof(float) * static_cast<size_t>(len));
}
float MAXABSNative(const float* p, int32_t len) {
    // Starting from 0 is enough because magnitudes are never negative: {-3, 2} gives 3. NaN
    // elements fail the comparison and are skipped.
    float r = 0.0f;
    for (int32_t i = 0; i < len; ++i) {
        float a = std::fabs(p[i]);
        if (a > r) r = a;
    }
    return r;
}
float MAXNative(const float* p, int32_t len) {
    if (len <= 0) return 0.0f;
    // Seeded from the first element rather than 0, so an all-negative block works: {-3, -1} gives
    // -1. A NaN in this first place stays the result, while a later one is skipped.
    float r = p[0];
    for (int32_t i = 1; i < len; ++i)
        if (p[i] > r) r = p[i];
    return r;
}
float MINNative(const float* p, int32_t len) {
    if (len <= 0) return 0.0f;
    float r = p[0];
    for (int32_t i = 1; i < len; ++i)
        if (p[i] < r) r = p[i];
    return r;
}
void SETFloatNative(float val, float* p, int32_t len) {
    for (int32_t i = 0; i < len; ++i) p[i] = val;
}
void MOVEFloatNative(const float* s, float* d, int32_t len) {
    // memmove allows the two blocks to overlap.
    if (len > 0 && s != d) std::memmove(d, s, sizeof(float) * static_cast<size_t>(len));
}
// One-pole glide towards target. With OldValue 0, target 1, factor 0.5 and len 3, d becomes 0,
// 0.5, 0.75 and OldValue 0.875.
void SmoothNative(float& OldValue, float* d, float target, float factor, int32_t len) {
    if (len < 1) return;
    const float a = (1.0f - factor) * target;
    d[0] = OldValue;
    for (int32_t i = 1; i < len; ++i) d[i] = d[i - 1] * factor + a;
    // Stores the value after the last one written, so the next block starts there without
    // repeating or skipping a step.
    OldValue = factor * d[len - 1] + a;
}

} // namespace

TuVectorADD1 uVectorADD1 = ADD1Native;
TuVectorADD1 uVectorMPY1 = MPY1Native;
TuVectorADD1 uVectorSUB1 = SUB1Native;
TuVectorADD1nip uVectorADD1nip = ADD1nipNative;
TuVectorADD1nip uVectorMPY1nip = MPY1nipNative;
TuVectorADD2 uVectorADD2 = ADD2Native;
TuVectorADD2 uVectorMPY2 = MPY2Native;
TuVectorADD2 uVectorSUB2 = SUB2Native;
TuVectorADD3 uVectorADD3 = ADD3Native;
TuVectorADD3 uVectorMPY3 = MPY3Native;
TuVectorADD3 uVectorSUB3 = SUB3Native;
TuVectorCLIP1 uVectorCLIP1 = CLIP1Native;
TuVectorCLIP1nip uVectorCLIP1nip = CLIP1nipNative;
TuVectorUnary uVectorSQRT1 = SQRT1Native;
TuVectorUnary uVectorEXP1 = EXP1Native;
TuVectorUnary uVectorZEROFloat = ZEROFloatNative;
TuVectorReduce uVectorMAXABS = MAXABSNative;
TuVectorReduce uVectorMAX = MAXNative;
TuVectorReduce uVectorMIN = MINNative;
TuVectorSETFloat uVectorSETFloat = SETFloatNative;
TuVectorMOVEFloat uVectorMOVEFloat = MOVEFloatNative;
TuVectorSmooth uVectorSmooth = SmoothNative;

// Must list the same pairs as the initialisers above; a pointer left out here would keep whatever
// was bound to it last.
void BindBuiltInEvtBlockRoutines() {
    uVectorADD1 = ADD1Native;
    uVectorMPY1 = MPY1Native;
    uVectorSUB1 = SUB1Native;
    uVectorADD1nip = ADD1nipNative;
    uVectorMPY1nip = MPY1nipNative;
    uVectorADD2 = ADD2Native;
    uVectorMPY2 = MPY2Native;
    uVectorSUB2 = SUB2Native;
    uVectorADD3 = ADD3Native;
    uVectorMPY3 = MPY3Native;
    uVectorSUB3 = SUB3Native;
    uVectorCLIP1 = CLIP1Native;
    uVectorCLIP1nip = CLIP1nipNative;
    uVectorSQRT1 = SQRT1Native;
    uVectorEXP1 = EXP1Native;
    uVectorZEROFloat = ZEROFloatNative;
    uVectorMAXABS = MAXABSNative;
    uVectorMAX = MAXNative;
    uVectorMIN = MINNative;
    uVectorSETFloat = SETFloatNative;
    uVectorMOVEFloat = MOVEFloatNative;
    uVectorSmooth = SmoothNative;
}

} // namespace tarvo::evtblock
