/*
 * Holds two list macros and no code of its own. Each list takes the name of a macro X and expands
 * it once per entry with three arguments: name, result type and parenthesised parameter list. The
 * including code defines X to turn an entry into whatever it needs, such as a declaration, a
 * function type or a table member. With X(n, r, p) defined as "r n p;", the MAX entry becomes
 * "float MAX (const float* pSrc, int32_t len);". Nothing stands between the entries, so X has to
 * supply any semicolon or comma itself.
 */
#pragma once
// The exports of the vector-primitives library, one line each: name suffix,
// result type and parameter list. The library declares its exports from this
// list, and the main program derives its block-routine types and table from it,
// so the two cannot drift apart. Arrays first, the element count (signed 32-bit)
// last, as the exports take them.
//
// VEXA_BOUND lists the entries of the block-routine table in the order in which
// they are bound; VEXA_UNBOUND the exports that the table never binds.
#include <cstdint>

// The position of an entry is part of its meaning: inserting or moving a line shifts the later
// entries in everything expanded from the list. The parentheses around the parameters keep their
// commas inside one macro argument. Argument order varies, so read each entry before calling: ADD1
// takes its scalar first, CLIP1 its limits after the array, and MPYADDENV, MPYENVBASE and
// CrossFade end with a second count for the envelope or coefficients. Smooth takes OldValue by
// reference, so the call can change the caller's variable. With only the low 32 bits of a byte
// count used, 4294967312 acts as 16 in SETByte and MOVEByte.
#define VEXA_BOUND(X)                                                                                        \
    X(ADD1, void, (float val, float* pSrcDst, int32_t len))                                                  \
    X(MPY1, void, (float val, float* pSrcDest, int32_t len))                                                 \
    X(SUB1, void, (float val, float* pSrcDst, int32_t len))                                                  \
    X(DIV1, void, (float val, float* pSrcDst, int32_t len))                                                  \
    X(ADD1nip, void, (float val, const float* pSrc, float* pDst, int32_t len))                               \
    X(MPY1nip, void, (float val, const float* pSrc, float* pDest, int32_t len))                              \
    X(ADD2, void, (const float* pSrc, float* pSrcDst, int32_t len))                                          \
    X(MPY2, void, (const float* pSrc, float* pSrcDest, int32_t len))                                         \
    X(SUB2, void, (const float* pSrc, float* pSrcDst, int32_t len))                                          \
    X(DIV2, void, (const float* pSrc, float* pSrcDst, int32_t len))                                          \
    X(ADD3, void, (const float* pSrc1, const float* pSrc2, float* pDst, int32_t len))                        \
    X(MPY3, void, (const float* pSrc1, const float* pSrc2, float* pDest, int32_t len))                       \
    X(SUB3, void, (const float* pSrc1, const float* pSrc2, float* pDst, int32_t len))                        \
    X(DIV3, void, (const float* pSrc1, const float* pSrc2, float* pSrcDst3, int32_t len))                    \
    X(CLIP1, void, (float* pSrc, float mi, float ma, int32_t len))                                           \
    X(CLIP1nip, void, (const float* pSrc, float* pDest, float mi, float ma, int32_t len))                    \
    X(ABS1, void, (float* pSrcDst, int32_t len))                                                             \
    X(SQRT1, void, (float* pSrcDst, int32_t len))                                                            \
    X(EXP1, void, (float* pSrcDst, int32_t len))                                                             \
    X(MAXABS, float, (const float* pSrc, int32_t len))                                                       \
    X(MAX, float, (const float* pSrc, int32_t len))                                                          \
    X(MIN, float, (const float* pSrc, int32_t len))                                                          \
    X(MAXRMS, float, (const float* pSrc, int32_t len))                                                       \
    X(SUMSQR, float, (const float* pSrc, int32_t len))                                                       \
    X(SUM, float, (const float* pSrc, int32_t len))                                                          \
    X(MEAN, float, (const float* pSrc, int32_t len))                                                         \
    X(MPYADDENV, void,                                                                                       \
      (const float* pSrc, float* pSrcDst, const float* pEnv, int32_t len, int32_t envelopLen))               \
    X(MPYENVBASE, void,                                                                                      \
      (const float* pSrc, float* pDst, const float* pEnv, float base, int32_t len, int32_t envelopLen))      \
    X(STDDEV, float, (const float* pSrc, int32_t len))                                                       \
    X(SETInt32, void, (int32_t val, int32_t * pDst, int32_t len))                                            \
    X(SETFloat, void, (float val, float* pDst, int32_t len))                                                 \
    X(SETByte, void, (uint8_t val, uint8_t * pDst, int64_t len))                                             \
    X(MOVEByte, void, (const uint8_t* pSrc, uint8_t* pDst, int64_t len))                                     \
    X(MOVEFloat, void, (const float* pSrc, float* pDst, int32_t len))                                        \
    X(ZEROFloat, void, (float* pSrcDst, int32_t len))                                                        \
    X(Int32ToNormalizedFloat32, void, (const int32_t* pSrc, float* pDst, int32_t len))                       \
    X(NormalizedFloat32ToInt32, void, (const float* pSrc, int32_t* pDst, int32_t len))                       \
    X(Float32ToInt32Trunc, void, (const float* pSrc, int32_t* pDst, int32_t len))                            \
    X(Float32ToInt32Round, void, (const float* pSrc, int32_t* pDst, int32_t len))                            \
    X(Int24ToNormalizedFloat32, void, (const uint8_t* pSrc, float* pDst, int32_t len))                       \
    X(Int16ToFloat32, void, (const int16_t* pSrc, float* pDst, int32_t len))                                 \
    X(Int32ToFloat32, void, (const int32_t* pSrc, float* pDst, int32_t len))                                 \
    X(TwoFloatToCplx, void, (const float* pSrc1, const float* pSrc2, float* pDstCplx, int32_t len))          \
    X(CplxToTwoFloat, void, (const float* pSrcCplx, float* pDst1, float* pDst2, int32_t len))                \
    X(Smooth, void, (float& OldValue, float* pDest, float target, float factor, int32_t len))                \
    X(WaveShaper, void, (const float* pSrc, float* pDst, float factor, int32_t len))                         \
    X(CrossFade, void,                                                                                       \
      (const float* pSrc1, const float* pSrc2, float* pDest, const float* pCoeff, int32_t len,               \
       int32_t coeffLen))                                                                                    \
    X(SoftClipping, void, (float* pSrcDst, int32_t len))                                                     \
    X(ADD2Byte, void, (const uint8_t* pSrc, uint8_t* PSrcdst, int32_t len))

// These entries have the same form as those above, so one X can expand both lists where
// declarations of all the exports are wanted. A name belongs in one list only: in both, it would
// be generated twice by such an expansion. Binding one of these means moving its line into
// VEXA_BOUND at the position where the table is to have it. Both have exactly the parameter types
// of ADD1nip and MPY1nip, so the compiler cannot notice if one of the four is bound in place of
// another. Every line of a list but its last needs the closing backslash, and a "//" comment
// inside would swallow the entries after it.
#define VEXA_UNBOUND(X)                                                                                      \
    X(SUB1nip, void, (float val, const float* pSrc, float* pDst, int32_t len))                               \
    X(DIV1nip, void, (float val, const float* pSrc, float* pDst, int32_t len))

// The byte counts of SETByte and MOVEByte are 64-bit in the program's
// declaration; the library uses their low 32 bits.
