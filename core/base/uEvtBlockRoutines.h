#pragma once
// The block routines that the event record and the mix primitives call.
//
// Core sits below the primitives area, so it cannot call the primitives'
// routine table. These variables are core's own view of that table: each one
// starts bound to the built-in loop (so it is never empty, even before start-up
// binds anything), and the block-routine binding may store another
// implementation of the same routine into it (same name, same parameter order
// as the vector library's export). Assign only under the main audio lock.
//
// The built-in loops of these 22 routines live here, under the table's names
// (entry name followed by Native); the primitives' table binds these same
// functions, so there is one copy of each.
#include <cstdint>

namespace tarvo::evtblock {

using TuVectorADD1 = void (*)(float val, float* pSrcDst, int32_t len);
using TuVectorADD1nip = void (*)(float val, const float* pSrc, float* pDst, int32_t len);
using TuVectorADD2 = void (*)(const float* pSrc, float* pSrcDst, int32_t len);
using TuVectorADD3 = void (*)(const float* pSrc1, const float* pSrc2, float* pDst, int32_t len);
using TuVectorCLIP1 = void (*)(float* pSrc, float mi, float ma, int32_t len);
using TuVectorCLIP1nip = void (*)(const float* pSrc, float* pDest, float mi, float ma, int32_t len);
using TuVectorUnary = void (*)(float* pSrcDst, int32_t len);
using TuVectorReduce = float (*)(const float* pSrc, int32_t len);
using TuVectorSETFloat = void (*)(float val, float* pDst, int32_t len);
using TuVectorMOVEFloat = void (*)(const float* pSrc, float* pDst, int32_t len);
using TuVectorSmooth = void (*)(float& OldValue, float* pDest, float target, float factor, int32_t len);

extern TuVectorADD1 uVectorADD1;           // pSrcDst[i] += val
extern TuVectorADD1 uVectorMPY1;           // pSrcDst[i] *= val
extern TuVectorADD1 uVectorSUB1;           // pSrcDst[i] -= val
extern TuVectorADD1nip uVectorADD1nip;     // pDst[i] := pSrc[i] + val
extern TuVectorADD1nip uVectorMPY1nip;     // pDst[i] := pSrc[i] * val
extern TuVectorADD2 uVectorADD2;           // pSrcDst[i] += pSrc[i]
extern TuVectorADD2 uVectorMPY2;           // pSrcDst[i] *= pSrc[i]
extern TuVectorADD2 uVectorSUB2;           // pSrcDst[i] -= pSrc[i]
extern TuVectorADD3 uVectorADD3;           // pDst[i] := pSrc1[i] + pSrc2[i]
extern TuVectorADD3 uVectorMPY3;           // pDst[i] := pSrc1[i] * pSrc2[i]
extern TuVectorADD3 uVectorSUB3;           // pDst[i] := pSrc2[i] - pSrc1[i] (second minus first)
extern TuVectorCLIP1 uVectorCLIP1;         // min(ma, max(mi, x)) in place
extern TuVectorCLIP1nip uVectorCLIP1nip;   // same clamp into pDest
extern TuVectorUnary uVectorSQRT1;         // square root in place
extern TuVectorUnary uVectorEXP1;          // e^x in place (always the built-in loop)
extern TuVectorUnary uVectorZEROFloat;     // all bits zero
extern TuVectorReduce uVectorMAXABS;       // largest magnitude, 0 for len 0
extern TuVectorReduce uVectorMAX;          // largest value, running from the first element
extern TuVectorReduce uVectorMIN;          // smallest value, running from the first element
extern TuVectorSETFloat uVectorSETFloat;   // pDst[i] := val
extern TuVectorMOVEFloat uVectorMOVEFloat; // bit copy, overlap allowed
extern TuVectorSmooth uVectorSmooth;       // one-pole ramp, see the definition

} // namespace tarvo::evtblock

namespace tarvo {

void uVectorADD1Native(float val, float* pSrcDst, int32_t len);
void uVectorMPY1Native(float val, float* pSrcDest, int32_t len);
void uVectorSUB1Native(float val, float* pSrcDst, int32_t len);
void uVectorADD1nipNative(float val, const float* pSrc, float* pDst, int32_t len);
void uVectorMPY1nipNative(float val, const float* pSrc, float* pDest, int32_t len);
void uVectorADD2Native(const float* pSrc, float* pSrcDst, int32_t len);
void uVectorMPY2Native(const float* pSrc, float* pSrcDest, int32_t len);
void uVectorSUB2Native(const float* pSrc, float* pSrcDst, int32_t len);
void uVectorADD3Native(const float* pSrc1, const float* pSrc2, float* pDst, int32_t len);
void uVectorMPY3Native(const float* pSrc1, const float* pSrc2, float* pDest, int32_t len);
void uVectorSUB3Native(const float* pSrc1, const float* pSrc2, float* pDst, int32_t len);
void uVectorCLIP1Native(float* pSrc, float mi, float ma, int32_t len);
void uVectorCLIP1nipNative(const float* pSrc, float* pDest, float mi, float ma, int32_t len);
void uVectorSQRT1Native(float* pSrcDst, int32_t len);
void uVectorEXP1Native(float* pSrcDst, int32_t len);
void uVectorZEROFloatNative(float* pSrcDst, int32_t len);
float uVectorMAXABSNative(const float* pSrc, int32_t len);
float uVectorMAXNative(const float* pSrc, int32_t len);
float uVectorMINNative(const float* pSrc, int32_t len);
void uVectorSETFloatNative(float val, float* pDst, int32_t len);
void uVectorMOVEFloatNative(const float* pSrc, float* pDst, int32_t len);
void uVectorSmoothNative(float& OldValue, float* pDest, float target, float factor, int32_t len);

} // namespace tarvo
