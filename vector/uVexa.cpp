// Vector-primitives library: stateless block routines on floats, integers and
// bytes. This one source is compiled three times (-msse4.2, -mavx,
// -mavx512f -mfma); the layer below maps a handful of lane operations onto the
// instruction set of the build, and every routine is written once against it.
//
// Rules that hold for every routine: nothing for len <= 0; element i of a
// destination depends only on element i of its sources; a destination may be
// one of the sources. The library keeps no state and calls nothing but memset,
// memcpy and expf.
// The compiler's AVX-512 intrinsics start from a deliberately undefined vector,
// which its flow analysis reports as uninitialised once inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/base/uVexaExports.h"
#include "vector/uVexaScalar.h"

// Declared by hand, so the signature has to stay that of the C library's expf. Only uVectorEXP1
// calls it.
extern "C" float expf(float);

// C linkage keeps the exported names unmangled, and default visibility keeps them in the dynamic
// symbol table even when the rest of a build is hidden.
#define VEXA_EXPORT extern "C" __attribute__((visibility("default")))

// Declares every export with the shared parameter lists, so a definition that
// drifts from the program's table does not compile.
#define VEXA_DECLARE(name, ret, params) VEXA_EXPORT ret uVector##name params;
// These prototypes also let a routine call one that is defined further down, as uVectorADD1 does
// with uVectorADD1nip.
VEXA_BOUND(VEXA_DECLARE)
VEXA_UNBOUND(VEXA_DECLARE)
#undef VEXA_DECLARE

namespace {

// ---------------------------------------------------------------------------
// Lane layer
// ---------------------------------------------------------------------------
#if defined(__AVX512F__)

#define VEXA_FUSED 1
using V = __m512;
using VI = __m512i;
using M = __mmask16;
// Lanes per vector. Every vector loop steps by W or a multiple of it and leaves the remaining
// elements to a scalar tail, so the routines need no other knowledge of the register width.
constexpr int W = 16;
// Loads and stores of this layer are the unaligned forms in all three builds, so a caller may pass
// an array at any float address.
inline V ld(const float* p) {
    return _mm512_loadu_ps(p);
}
inline void st(float* p, V v) {
    _mm512_storeu_ps(p, v);
}
inline VI ldi(const void* p) {
    return _mm512_loadu_si512(p);
}
inline void sti(void* p, VI v) {
    _mm512_storeu_si512(p, v);
}
inline V set1(float x) {
    return _mm512_set1_ps(x);
}
inline VI set1i(int32_t x) {
    return _mm512_set1_epi32(x);
}
inline V add(V a, V b) {
    return _mm512_add_ps(a, b);
}
inline V sub(V a, V b) {
    return _mm512_sub_ps(a, b);
}
inline V mul(V a, V b) {
    return _mm512_mul_ps(a, b);
}
// Operand order matters: the instruction returns b when either operand is NaN or when both are
// zeros. uVectorCLIP1nip relies on this, so don't swap the arguments.
inline V vmin(V a, V b) {
    return _mm512_min_ps(a, b);
}
inline V vmax(V a, V b) {
    return _mm512_max_ps(a, b);
}
// Goes through the integer domain because the floating-point AND of 512-bit vectors belongs to
// AVX512DQ, while this build asks for AVX512F only.
inline V vand(V a, VI m) {
    return _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(a), m));
}
inline V vor(V a, VI m) {
    return _mm512_castsi512_ps(_mm512_or_si512(_mm512_castps_si512(a), m));
}
inline VI bits(V a) {
    return _mm512_castps_si512(a);
}
// An estimate with a relative error below 2^-14. DivRefined adds the correction step that brings
// it near full single precision.
inline V rcp(V a) {
    return _mm512_rcp14_ps(a);
}
inline V rsqrt(V a) {
    return _mm512_rsqrt14_ps(a);
}
inline V madd(V a, V b, V c) {
    return _mm512_fmadd_ps(a, b, c);
} // a*b + c, one rounding
inline V nmadd(V a, V b, V c) {
    return _mm512_fnmadd_ps(a, b, c);
} // c - a*b, one rounding
// The ordered comparisons of this layer are false when either side is NaN, so in a sel a NaN lane
// takes the second choice.
inline M gt(V a, V b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ);
}
inline M ge(V a, V b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ);
}
inline M le(V a, V b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ);
}
inline M lt(V a, V b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ);
}
// A value is unordered with itself only when it is NaN, so this marks the NaN lanes.
inline M unord(V a) {
    return _mm512_cmp_ps_mask(a, a, _CMP_UNORD_Q);
}
// The blend takes its last operand where the mask bit is set, hence b before a in the call.
inline V sel(M m, V a, V b) {
    return _mm512_mask_blend_ps(m, b, a);
} // m ? a : b
inline VI seli(M m, VI a, VI b) {
    return _mm512_mask_blend_epi32(m, b, a);
}
// Truncates towards zero. NaN and values outside the int32 range come out as INT32_MIN, which
// TruncSat sorts out afterwards.
inline VI cvtt(V a) {
    return _mm512_cvttps_epi32(a);
}
inline V cvtf(VI a) {
    return _mm512_cvtepi32_ps(a);
}
// Lanes are added in an order that depends on the vector width, so the last bits of a sum can
// differ between the three builds.
inline float hsum(V a) {
    return _mm512_reduce_add_ps(a);
}
inline float hmax(V a) {
    return _mm512_reduce_max_ps(a);
}
inline float hmin(V a) {
    return _mm512_reduce_min_ps(a);
}
// Sign-extends W 16-bit integers.
inline VI ld16(const int16_t* p) {
    return _mm512_cvtepi16_epi32(_mm256_loadu_si256((const __m256i*)p));
}
// Interleaves a and b into lo (first W pairs' first half) and hi.
inline void interleave(V a, V b, V& lo, V& hi) {
    // Indices 0 to 15 choose from a and 16 to 31 from b, so lo becomes a0 b0 a1 b1 up to a7 b7,
    // and hi continues with a8 b8.
    const VI il = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const VI ih = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    lo = _mm512_permutex2var_ps(a, il, b);
    hi = _mm512_permutex2var_ps(a, ih, b);
}
inline void deinterleave(V lo, V hi, V& a, V& b) {
    // The inverse of interleave: even positions across lo and hi go to a, odd positions to b.
    const VI ie = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const VI io = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    a = _mm512_permutex2var_ps(lo, ie, hi);
    b = _mm512_permutex2var_ps(lo, io, hi);
}
// Puts W/4 blocks of four integers side by side, q[0] in the lowest lanes. The caller must supply
// that many blocks, four in this build.
inline VI Join(const __m128i* q) {
    VI r = _mm512_castsi128_si512(q[0]);
    r = _mm512_inserti32x4(r, q[1], 1);
    r = _mm512_inserti32x4(r, q[2], 2);
    return _mm512_inserti32x4(r, q[3], 3);
}
// Scalar estimates of the same precision as the lanes (14 bits).
inline float rsqrt1(float x) {
    return _mm_cvtss_f32(_mm_rsqrt14_ss(_mm_setzero_ps(), _mm_set_ss(x)));
}
// Fused like madd, so a scalar tail rounds the same way as the lanes before it.
inline float madd1(float a, float b, float c) {
    return __builtin_fmaf(a, b, c);
}

#elif defined(__AVX__)

using V = __m256;
using VI = __m256i;
using M = __m256;
// Plain AVX has 256-bit float operations but no 256-bit integer arithmetic, so the integer helpers
// below work on 128-bit halves. A mask M here is a whole vector whose lanes are all ones or all
// zeros, not a bit per lane.
constexpr int W = 8;
inline V ld(const float* p) {
    return _mm256_loadu_ps(p);
}
inline void st(float* p, V v) {
    _mm256_storeu_ps(p, v);
}
inline VI ldi(const void* p) {
    return _mm256_loadu_si256((const __m256i*)p);
}
inline void sti(void* p, VI v) {
    _mm256_storeu_si256((__m256i*)p, v);
}
inline V set1(float x) {
    return _mm256_set1_ps(x);
}
inline VI set1i(int32_t x) {
    return _mm256_set1_epi32(x);
}
inline V add(V a, V b) {
    return _mm256_add_ps(a, b);
}
inline V sub(V a, V b) {
    return _mm256_sub_ps(a, b);
}
inline V mul(V a, V b) {
    return _mm256_mul_ps(a, b);
}
inline V vmin(V a, V b) {
    return _mm256_min_ps(a, b);
}
inline V vmax(V a, V b) {
    return _mm256_max_ps(a, b);
}
// Uses the float AND because the 256-bit integer AND needs AVX2.
inline V vand(V a, VI m) {
    return _mm256_and_ps(a, _mm256_castsi256_ps(m));
}
inline V vor(V a, VI m) {
    return _mm256_or_ps(a, _mm256_castsi256_ps(m));
}
inline VI bits(V a) {
    return _mm256_castps_si256(a);
}
// A coarser estimate than in the 512-bit build, about 12 bits, so quotients built on it can differ
// in their last bits from that build.
inline V rcp(V a) {
    return _mm256_rcp_ps(a);
}
inline V rsqrt(V a) {
    return _mm256_rsqrt_ps(a);
}
// Rounds twice, after the product and after the sum, where the AVX-512 build rounds once. The last
// bit of a result can therefore differ between builds.
inline V madd(V a, V b, V c) {
    return _mm256_add_ps(_mm256_mul_ps(a, b), c);
}
inline V nmadd(V a, V b, V c) {
    return _mm256_sub_ps(c, _mm256_mul_ps(a, b));
}
inline M gt(V a, V b) {
    return _mm256_cmp_ps(a, b, _CMP_GT_OQ);
}
inline M ge(V a, V b) {
    return _mm256_cmp_ps(a, b, _CMP_GE_OQ);
}
inline M le(V a, V b) {
    return _mm256_cmp_ps(a, b, _CMP_LE_OQ);
}
inline M lt(V a, V b) {
    return _mm256_cmp_ps(a, b, _CMP_LT_OQ);
}
inline M unord(V a) {
    return _mm256_cmp_ps(a, a, _CMP_UNORD_Q);
}
// Bitwise selects: the compiler turns a blend of a compare into per-lane branches.
inline V sel(M m, V a, V b) {
    return _mm256_or_ps(_mm256_and_ps(m, a), _mm256_andnot_ps(m, b));
}
// Reuses the float select through casts, which change the type and leave the bits alone.
inline VI seli(M m, VI a, VI b) {
    return _mm256_castps_si256(sel(m, _mm256_castsi256_ps(a), _mm256_castsi256_ps(b)));
}
inline VI cvtt(V a) {
    return _mm256_cvttps_epi32(a);
}
inline V cvtf(VI a) {
    return _mm256_cvtepi32_ps(a);
}
inline __m128 half(V a) {
    return _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
}
// Folds eight lanes to four, two and one. Lanes 1 to 8 give 6 8 10 12, then 16 and 20, then 36.
inline float hsum(V a) {
    __m128 s = half(a);
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    return _mm_cvtss_f32(_mm_add_ss(s, _mm_movehdup_ps(s)));
}
inline float hmax(V a) {
    __m128 s = _mm_max_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
    s = _mm_max_ps(s, _mm_movehl_ps(s, s));
    return _mm_cvtss_f32(_mm_max_ss(s, _mm_movehdup_ps(s)));
}
inline float hmin(V a) {
    __m128 s = _mm_min_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
    s = _mm_min_ps(s, _mm_movehl_ps(s, s));
    return _mm_cvtss_f32(_mm_min_ss(s, _mm_movehdup_ps(s)));
}
// Reads exactly eight samples. The upper four are moved down first because the widening
// instruction takes its input from the low half.
inline VI ld16(const int16_t* p) {
    __m128i x = _mm_loadu_si128((const __m128i*)p);
    return _mm256_insertf128_si256(_mm256_castsi128_si256(_mm_cvtepi16_epi32(x)),
                                   _mm_cvtepi16_epi32(_mm_unpackhi_epi64(x, x)), 1);
}
inline VI Join(const __m128i* q) {
    return _mm256_insertf128_si256(_mm256_castsi128_si256(q[0]), q[1], 1);
}
// Unpacking works within each 128-bit half, giving l = a0 b0 a1 b1 | a4 b4 a5 b5 and h = a2 b2 a3
// b3 | a6 b6 a7 b7. The permutes then join the two low halves into lo and the two high halves into
// hi.
inline void interleave(V a, V b, V& lo, V& hi) {
    V l = _mm256_unpacklo_ps(a, b), h = _mm256_unpackhi_ps(a, b);
    lo = _mm256_permute2f128_ps(l, h, 0x20);
    hi = _mm256_permute2f128_ps(l, h, 0x31);
}
// The shuffles also stay within 128-bit halves, so the halves are regrouped first: x holds the low
// halves of lo and hi, y the high ones. Picking even and odd positions then gives a and b in
// ascending order.
inline void deinterleave(V lo, V hi, V& a, V& b) {
    V x = _mm256_permute2f128_ps(lo, hi, 0x20), y = _mm256_permute2f128_ps(lo, hi, 0x31);
    a = _mm256_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0));
    b = _mm256_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1));
}
inline float rsqrt1(float x) {
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
}
// Two roundings, to match madd of this build in the scalar tails.
inline float madd1(float a, float b, float c) {
    return a * b + c;
}

#elif defined(__SSE4_2__)

// Makes DivideByScalar take its branch with the refined reciprocal estimate.
#define VEXA_SSE42 1
using V = __m128;
using VI = __m128i;
using M = __m128;
// With four lanes Wide is false for every length, so this build never runs the aligned path of
// Map1 and Map2.
constexpr int W = 4;
inline V ld(const float* p) {
    return _mm_loadu_ps(p);
}
inline void st(float* p, V v) {
    _mm_storeu_ps(p, v);
}
inline VI ldi(const void* p) {
    return _mm_loadu_si128((const __m128i*)p);
}
inline void sti(void* p, VI v) {
    _mm_storeu_si128((__m128i*)p, v);
}
inline V set1(float x) {
    return _mm_set1_ps(x);
}
inline VI set1i(int32_t x) {
    return _mm_set1_epi32(x);
}
inline V add(V a, V b) {
    return _mm_add_ps(a, b);
}
inline V sub(V a, V b) {
    return _mm_sub_ps(a, b);
}
inline V mul(V a, V b) {
    return _mm_mul_ps(a, b);
}
// Same operand rule as in the wider builds: b is returned for NaN in either operand and for two
// zeros.
inline V vmin(V a, V b) {
    return _mm_min_ps(a, b);
}
inline V vmax(V a, V b) {
    return _mm_max_ps(a, b);
}
inline V vand(V a, VI m) {
    return _mm_and_ps(a, _mm_castsi128_ps(m));
}
inline V vor(V a, VI m) {
    return _mm_or_ps(a, _mm_castsi128_ps(m));
}
inline VI bits(V a) {
    return _mm_castps_si128(a);
}
inline V rcp(V a) {
    return _mm_rcp_ps(a);
}
inline V rsqrt(V a) {
    return _mm_rsqrt_ps(a);
}
inline V madd(V a, V b, V c) {
    return _mm_add_ps(_mm_mul_ps(a, b), c);
}
inline V nmadd(V a, V b, V c) {
    return _mm_sub_ps(c, _mm_mul_ps(a, b));
}
inline M gt(V a, V b) {
    return _mm_cmpgt_ps(a, b);
}
inline M ge(V a, V b) {
    return _mm_cmpge_ps(a, b);
}
inline M le(V a, V b) {
    return _mm_cmple_ps(a, b);
}
inline M lt(V a, V b) {
    return _mm_cmplt_ps(a, b);
}
inline M unord(V a) {
    return _mm_cmpunord_ps(a, a);
}
inline V sel(M m, V a, V b) {
    return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b));
}
inline VI seli(M m, VI a, VI b) {
    return _mm_castps_si128(sel(m, _mm_castsi128_ps(a), _mm_castsi128_ps(b)));
}
inline VI cvtt(V a) {
    return _mm_cvttps_epi32(a);
}
inline V cvtf(VI a) {
    return _mm_cvtepi32_ps(a);
}
inline float hsum(V s) {
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    return _mm_cvtss_f32(_mm_add_ss(s, _mm_movehdup_ps(s)));
}
inline float hmax(V s) {
    s = _mm_max_ps(s, _mm_movehl_ps(s, s));
    return _mm_cvtss_f32(_mm_max_ss(s, _mm_movehdup_ps(s)));
}
inline float hmin(V s) {
    s = _mm_min_ps(s, _mm_movehl_ps(s, s));
    return _mm_cvtss_f32(_mm_min_ss(s, _mm_movehdup_ps(s)));
}
// Loads only 8 bytes, the four samples needed, so it does not read past the end of a source that
// stops there.
inline VI ld16(const int16_t* p) {
    return _mm_cvtepi16_epi32(_mm_loadl_epi64((const __m128i*)p));
}
// A vector is a single block of four here, so there is nothing to join.
inline VI Join(const __m128i* q) {
    return q[0];
}
inline void interleave(V a, V b, V& lo, V& hi) {
    lo = _mm_unpacklo_ps(a, b);
    hi = _mm_unpackhi_ps(a, b);
}
// Takes positions 0 and 2 of each input for a, 1 and 3 for b: lo = a0 b0 a1 b1 and hi = a2 b2 a3
// b3 give a0 a1 a2 a3 and b0 b1 b2 b3.
inline void deinterleave(V lo, V hi, V& a, V& b) {
    a = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
    b = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
}
inline float rsqrt1(float x) {
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
}
inline float madd1(float a, float b, float c) {
    return a * b + c;
}

#else
#error "build the vector library with -msse4.2, -mavx or -mavx512f"
#endif

// Threshold below which SqrtEst returns zero instead of using the estimate.
constexpr float kMinNormal = 1.17549435e-38f; // 2^-126
constexpr float kHalfDown = 0.49999997f;      // 0x3EFFFFFF, the largest single below 0.5
constexpr float kSoftK = 0.039999995f;        // 0x3D23D709, (1 - 0.8)^2 in single precision
// The first single above the int32 range; the next one below it, 2147483520, still fits.
constexpr float kTwo31 = 2147483648.0f;
// Clears the sign bit of a single and so gives its magnitude; kSignMask below isolates that bit.
constexpr int32_t kAbsMask = 0x7FFFFFFF;
constexpr int32_t kSignMask = static_cast<int32_t>(0x80000000u);

// Sources that share memory with the destination without being the same array
// make the element-wise routines fall back to the ascending scalar pass.
inline bool OverlapBytes(const void* a, const void* b, size_t bytes) {
    // Identical pointers don't count as overlap, because each vector is loaded before it is stored
    // to the same place. Otherwise half-open ranges are compared: with 16 bytes, starts 100 and
    // 108 overlap, 100 and 116 only touch.
    if (a == b) return false;
    auto pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
    return pa < pb + bytes && pb < pa + bytes;
}
// n must not be negative, since the cast would turn it into a huge byte count. Callers return
// early on n <= 0.
inline bool PartlyOverlap(const float* a, const float* b, int32_t n) {
    return OverlapBytes(a, b, static_cast<size_t>(n) * sizeof(float));
}

// Works on the bits, so -0 becomes +0 and a NaN stays NaN. Copying with memcpy avoids breaking the
// aliasing rules.
inline float fabs1(float x) {
    uint32_t u;
    memcpy(&u, &x, 4);
    u &= 0x7FFFFFFFu;
    memcpy(&x, &u, 4);
    return x;
}
// Joins the magnitude bits of mag to the sign bit of s, so the sign of a negative zero is carried
// over too.
inline float copysign1(float mag, float s) {
    uint32_t a, b;
    memcpy(&a, &mag, 4);
    memcpy(&b, &s, 4);
    a = (a & 0x7FFFFFFFu) | (b & 0x80000000u);
    memcpy(&mag, &a, 4);
    return mag;
}

// Float to integer without undefined behaviour: out-of-range values saturate,
// NaN gives 0, in the lanes as in the scalar tails.
inline int32_t TruncSat(float t) {
    return tarvo::vexa::TruncSatInt32(t);
}
inline VI TruncSat(V t) {
    VI r = cvtt(t); // INT32_MIN for everything out of range
    // Only the upper side needs a repair, as INT32_MIN is already the saturated value for the
    // lower side: 3e9 gives INT32_MAX and -3e9 stays INT32_MIN. The NaN lanes are set to 0 in the
    // next step.
    r = seli(ge(t, set1(kTwo31)), set1i(INT32_MAX), r);
    return seli(unord(t), set1i(0), r);
}
// Rounds half away from zero: truncate(y + 0.49999997 with the sign of y).
inline float AddHalfAway(float y) {
    // Adding exactly 0.5 would go wrong just below a half: 0.49999997 + 0.5 rounds up to 1.0 and
    // truncates to 1. With kHalfDown the sum is 0.99999994 and truncates to 0, while 2.5 still
    // reaches 3.0.
    return y + copysign1(kHalfDown, y);
}
// The sign bit of y is merged into the positive constant, the lane form of copysign1.
inline V AddHalfAway(V y) {
    return add(y, vor(set1(kHalfDown), bits(vand(y, set1i(kSignMask)))));
}

// One Newton-Raphson step on the reciprocal estimate: n / d.
inline V DivRefined(V n, V d) {
    // The first quotient q0 = n * r leaves a remainder n - d * q0, and that remainder times r is
    // added back. For 1 / 3 with r = 0.333, q0 is 0.333, the remainder 0.001 and the result
    // 0.333333.
    V r = rcp(d);
    V q0 = mul(n, r);
    return madd(r, nmadd(d, q0, n), q0);
}

// Square root from the reciprocal-square-root estimate; magnitudes below the
// smallest normal single give +0.
inline V SqrtEst(V x) {
    // x * r approximates the root, and the factor (3 - x*r*r) / 2 corrects it. For x = 4 and r =
    // 0.499 the first value is 1.996 and the corrected one 1.999988.
    V r = rsqrt(x);
    V xr = mul(x, r);
    V y = mul(mul(xr, nmadd(xr, r, set1(3.0f))), set1(0.5f));
    // At zero the estimate is infinite and x * r is NaN, so those lanes must be replaced. The test
    // uses the magnitude, so tiny negative values and -0 give +0 as well, while larger negatives
    // keep their NaN.
    return sel(lt(vand(x, set1i(kAbsMask)), set1(kMinNormal)), set1(0.0f), y);
}
inline float SqrtEst(float x) {
    if (fabs1(x) < kMinNormal) return 0.0f;
    float r = rsqrt1(x);
    float xr = x * r;
    float t;
#ifdef VEXA_FUSED
    // Fused, as nmadd is in this build, so tail elements follow the same arithmetic as the lanes.
    t = __builtin_fmaf(-xr, r, 3.0f);
#else
    // Product and difference are rounded separately, as in nmadd of the two narrower builds.
    t = 3.0f - xr * r;
#endif
    return xr * t * 0.5f;
}

// Applies vop to groups of two vectors, then single vectors, then sop to the rest.
// With Align set (only for operations whose lanes round exactly like sop), the
// wider builds take long arrays apart: sop until the destination sits on a
// vector boundary (the allocator only promises 16 bytes, and unaligned wide
// stores split a cache line every other vector), then four vectors a turn.
// Short arrays keep the plain path, where the head costs more than it saves.
inline bool Wide(int32_t n) {
    // The long path starts at 128 elements with 8 lanes and at 256 with 16.
    return W > 4 && n >= 16 * W;
}
inline int32_t AlignHead(const float* d) {
    // Counts the floats up to the next vector boundary: with 32-byte vectors and an address 16
    // bytes past a boundary, (32 - 16) / 4 = 4. An address that is not a multiple of 4 can never
    // reach a boundary by whole floats, so the head is 0.
    const auto mis = reinterpret_cast<uintptr_t>(d) % sizeof(V);
    return mis % sizeof(float) == 0 && mis ? static_cast<int32_t>((sizeof(V) - mis) / sizeof(float)) : 0;
}
// Four vectors a turn, through bumped pointers:
// indexed operands of the three-operand forms split into two
// micro-operations, and the narrow loop then runs out of issue slots before
// it runs out of ports. Returns the first element left.
template <class VOp> inline int32_t MapAligned1(const float* s, float* d, int32_t i, int32_t n, VOp vop) {
    const float* a = s + i;
    float* o = d + i;
    // Whole turns only: with W = 8, i = 4 and n = 140 there are 136 / 32 = 4 turns, and the
    // returned index 132 leaves 8 elements to the caller's loops.
    const int32_t turns = (n - i) / (4 * W);
    for (int32_t k = 0; k < turns; ++k, a += 4 * W, o += 4 * W) {
        // Each vector is stored before the next is loaded, which is fine in place but not for
        // arrays that partly overlap. The callers that set Align rule that case out first.
        st(o, vop(ld(a)));
        st(o + W, vop(ld(a + W)));
        st(o + 2 * W, vop(ld(a + 2 * W)));
        st(o + 3 * W, vop(ld(a + 3 * W)));
    }
    return i + turns * 4 * W;
}
// The two-source form of MapAligned1; either source may be the destination itself.
template <class VOp>
inline int32_t MapAligned2(const float* s1, const float* s2, float* d, int32_t i, int32_t n, VOp vop) {
    const float *a = s1 + i, *b = s2 + i;
    float* o = d + i;
    const int32_t turns = (n - i) / (4 * W);
    for (int32_t k = 0; k < turns; ++k, a += 4 * W, b += 4 * W, o += 4 * W) {
        st(o, vop(ld(a), ld(b)));
        st(o + W, vop(ld(a + W), ld(b + W)));
        st(o + 2 * W, vop(ld(a + 2 * W), ld(b + 2 * W)));
        st(o + 3 * W, vop(ld(a + 3 * W), ld(b + 3 * W)));
    }
    return i + turns * 4 * W;
}
// Align has to stay off where vop and sop can differ in the last bits. The head length depends on
// the address of d, so the same input could otherwise give different results at different
// addresses.
template <bool Align = false, class VOp, class SOp>
inline void Map1(const float* s, float* d, int32_t n, VOp vop, SOp sop) {
    int32_t i = 0;
    if (Align && Wide(n)) {
        // The head is at most W - 1 elements, well below the length Wide demands, so it cannot run
        // past n.
        for (const int32_t h = AlignHead(d); i < h; ++i)
            d[i] = sop(s[i]);
        i = MapAligned1(s, d, i, n, vop);
    }
    for (; i + 2 * W <= n; i += 2 * W) {
        st(d + i, vop(ld(s + i)));
        st(d + i + W, vop(ld(s + i + W)));
    }
    for (; i + W <= n; i += W)
        st(d + i, vop(ld(s + i)));
    // The tail also handles the whole array when n is below W.
    for (; i < n; ++i)
        d[i] = sop(s[i]);
}
// Same passes as Map1 with two sources; only the destination's alignment is considered, as the
// sources may sit at other offsets.
template <bool Align = false, class VOp, class SOp>
inline void Map2(const float* s1, const float* s2, float* d, int32_t n, VOp vop, SOp sop) {
    int32_t i = 0;
    if (Align && Wide(n)) {
        for (const int32_t h = AlignHead(d); i < h; ++i)
            d[i] = sop(s1[i], s2[i]);
        i = MapAligned2(s1, s2, d, i, n, vop);
    }
    for (; i + 2 * W <= n; i += 2 * W) {
        st(d + i, vop(ld(s1 + i), ld(s2 + i)));
        st(d + i + W, vop(ld(s1 + i + W), ld(s2 + i + W)));
    }
    for (; i + W <= n; i += W)
        st(d + i, vop(ld(s1 + i), ld(s2 + i)));
    for (; i < n; ++i)
        d[i] = sop(s1[i], s2[i]);
}
// Element-wise with one source: vector pass when the arrays are the same or
// disjoint, ascending scalar pass otherwise. The lanes of these operations
// round exactly as the scalar form, so the destination may be aligned first.
template <class VOp, class SOp>
inline void Elementwise1(const float* s, float* d, int32_t n, VOp vop, SOp sop) {
    // Must come before the overlap test, which converts n to an unsigned size.
    if (n <= 0) return;
    // Vectors would read elements that an earlier scalar step should already have replaced. With d
    // = s + 1, each scalar step reads the value just written, and that outcome does not depend on
    // the vector width.
    if (PartlyOverlap(s, d, n)) {
        for (int32_t i = 0; i < n; ++i)
            d[i] = sop(s[i]);
        return;
    }
    Map1<true>(s, d, n, vop, sop);
}
template <class VOp, class SOp>
inline void Elementwise2(const float* s1, const float* s2, float* d, int32_t n, VOp vop, SOp sop) {
    if (n <= 0) return;
    // One partly overlapping source is enough to need the scalar pass, even if the other is
    // disjoint or identical to d.
    if (PartlyOverlap(s1, d, n) || PartlyOverlap(s2, d, n)) {
        for (int32_t i = 0; i < n; ++i)
            d[i] = sop(s1[i], s2[i]);
        return;
    }
    Map2<true>(s1, s2, d, n, vop, sop);
}

// Division of the two-vector groups by the refined estimate, the rest exact;
// all exact when the arrays partly overlap.
inline void DivideArrays(const float* num, const float* den, float* d, int32_t n) {
    if (n <= 0) return;
    int32_t i = 0;
    // The lane loop is skipped on partial overlap, and i = 0 then sends the whole array through
    // the exact division below.
    if (!PartlyOverlap(num, d, n) && !PartlyOverlap(den, d, n)) {
        // Arrays shorter than 2 * W are divided exactly, and so is the remainder of longer ones,
        // so elements of one call can differ in how their last bit is rounded.
        for (; i + 2 * W <= n; i += 2 * W) {
            V q0 = DivRefined(ld(num + i), ld(den + i));
            V q1 = DivRefined(ld(num + i + W), ld(den + i + W));
            st(d + i, q0);
            st(d + i + W, q1);
        }
    }
    for (; i < n; ++i)
        d[i] = num[i] / den[i];
}

// Multiplication by 1/val. The SSE4.2 build uses the refined reciprocal
// estimate for the groups of 8 and the exact reciprocal for the rest (all of
// it below 8 elements or on partial overlap); the wider builds use the exact
// reciprocal throughout.
inline void DivideByScalar(float val, const float* s, float* d, int32_t n) {
    if (n <= 0) return;
    // Computed once, so each element costs a multiplication. s * (1 / val) rounds twice and may
    // differ in the last bit from s / val.
    const float exact = 1.0f / val;
    const bool overlap = PartlyOverlap(s, d, n);
    int32_t i = 0;
#ifdef VEXA_SSE42
    if (!overlap && n >= 8) {
        __m128 vv = _mm_set_ss(val);
        __m128 r = _mm_rcp_ss(vv);
        // One Newton-Raphson step, r + r * (1 - val * r). For val = 4 and r = 0.2499 the error
        // term is 0.0004 and the result 0.24999996.
        r = _mm_add_ss(r, _mm_mul_ss(r, _mm_sub_ss(_mm_set_ss(1.0f), _mm_mul_ss(vv, r))));
        // Copies the refined value from the lowest lane into all four.
        V rv = _mm_shuffle_ps(r, r, 0);
        for (; i + 8 <= n; i += 8) {
            V a = ld(s + i), b = ld(s + i + 4);
            st(d + i, mul(a, rv));
            st(d + i + 4, mul(b, rv));
        }
    }
#else
    if (!overlap) {
        // Lanes and tail multiply by the same value here, so an element's result does not depend
        // on its position.
        V rv = set1(exact);
        for (; i + W <= n; i += W)
            st(d + i, mul(ld(s + i), rv));
    }
#endif
    for (; i < n; ++i)
        d[i] = s[i] * exact;
}

// Sums over two vectors of lanes, then the remaining elements one by one.
template <class VTerm, class STerm>
inline float LaneSum(const float* s, int32_t n, VTerm vterm, STerm sterm) {
    // Two independent accumulators let consecutive additions overlap in the pipeline instead of
    // waiting for one another. They also fix the order of summation, so changing them changes the
    // rounding of every reduction built on this.
    V a0 = set1(0.0f), a1 = set1(0.0f);
    int32_t i = 0;
    for (; i + 2 * W <= n; i += 2 * W) {
        a0 = vterm(ld(s + i), a0);
        a1 = vterm(ld(s + i + W), a1);
    }
    // Below 2 * W elements both accumulators are still zero, and the scalar loop does the whole
    // sum.
    float sum = hsum(add(a0, a1));
    for (; i < n; ++i)
        sum = sterm(s[i], sum);
    return sum;
}
// Shared by uVectorSUM, uVectorMEAN and uVectorSTDDEV, so all three use the same rounded sum. The
// callers check the length.
float SumOf(const float* s, int32_t n) {
    return LaneSum(
        s, n, [](V x, V acc) { return add(acc, x); }, [](float x, float acc) { return acc + x; });
}

float MaxAbsOf(const float* s, int32_t n) {
    // Zero is a proper start because magnitudes are never negative.
    V m = set1(0.0f);
    const VI mask = set1i(kAbsMask);
    int32_t i = 0;
    for (; i + W <= n; i += W)
        m = vmax(m, vand(ld(s + i), mask));
    float r = hmax(m);
    for (; i < n; ++i) {
        float a = fabs1(s[i]);
        if (a > r) r = a;
    }
    return r;
}

// Moves n bytes as if through a temporary: disjoint ranges by memcpy,
// overlapping ones by vector chunks in the safe direction.
void MoveBytes(const uint8_t* s, uint8_t* d, size_t n) {
    // Equal pointers must leave here, since OverlapBytes reports them as not overlapping and
    // memcpy would then get the same range twice.
    if (n == 0 || s == d) return;
    if (!OverlapBytes(s, d, n)) {
        memcpy(d, s, n);
        return;
    }
    // Chunks are moved as float vectors of any content; the loads and stores copy bits without
    // changing them.
    constexpr size_t C = sizeof(V);
    // With the destination below the source, going upwards overwrites only source bytes that have
    // been read. Moving 100 bytes down by 4 in 32-byte chunks, the first store ends at source
    // offset 28, and the next load starts at 32.
    if (d < s) {
        size_t i = 0;
        for (; i + C <= n; i += C)
            st(reinterpret_cast<float*>(d + i), ld(reinterpret_cast<const float*>(s + i)));
        for (; i < n; ++i)
            d[i] = s[i];
    } else {
        // With the destination above the source, the copy goes down from the end for the same
        // reason. i counts the bytes still to move, so the rest handled one by one is the lowest
        // part.
        size_t i = n;
        for (; i >= C; i -= C)
            st(reinterpret_cast<float*>(d + i - C), ld(reinterpret_cast<const float*>(s + i - C)));
        while (i > 0) {
            --i;
            d[i] = s[i];
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Element-wise arithmetic
// ---------------------------------------------------------------------------

VEXA_EXPORT void uVectorADD1(float val, float* pSrcDst, int32_t len) {
    // The in-place forms pass one pointer as both source and destination. That counts as no
    // overlap, so they keep the vector path.
    uVectorADD1nip(val, pSrcDst, pSrcDst, len);
}
VEXA_EXPORT void uVectorADD1nip(float val, const float* pSrc, float* pDst, int32_t len) {
    V v = set1(val);
    Elementwise1(
        pSrc, pDst, len, [v](V x) { return add(x, v); }, [val](float x) { return x + val; });
}
VEXA_EXPORT void uVectorADD2(const float* pSrc, float* pSrcDst, int32_t len) {
    uVectorADD3(pSrcDst, pSrc, pSrcDst, len);
}
VEXA_EXPORT void uVectorADD3(const float* pSrc1, const float* pSrc2, float* pDst, int32_t len) {
    Elementwise2(
        pSrc1, pSrc2, pDst, len, [](V a, V b) { return add(a, b); }, [](float a, float b) { return a + b; });
}

VEXA_EXPORT void uVectorSUB1(float val, float* pSrcDst, int32_t len) {
    uVectorSUB1nip(val, pSrcDst, pSrcDst, len);
}
VEXA_EXPORT void uVectorSUB1nip(float val, const float* pSrc, float* pDst, int32_t len) {
    V v = set1(val);
    Elementwise1(
        pSrc, pDst, len, [v](V x) { return sub(x, v); }, [val](float x) { return x - val; });
}
VEXA_EXPORT void uVectorSUB2(const float* pSrc, float* pSrcDst, int32_t len) {
    // uVectorSUB3 subtracts its first source from its second, so this order gives destination
    // minus source: 5 in pSrcDst and 2 in pSrc leave 3.
    uVectorSUB3(pSrc, pSrcDst, pSrcDst, len);
}
// The second source minus the first.
VEXA_EXPORT void uVectorSUB3(const float* pSrc1, const float* pSrc2, float* pDst, int32_t len) {
    Elementwise2(
        pSrc1, pSrc2, pDst, len, [](V a, V b) { return sub(b, a); }, [](float a, float b) { return b - a; });
}

VEXA_EXPORT void uVectorMPY1(float val, float* pSrcDest, int32_t len) {
    uVectorMPY1nip(val, pSrcDest, pSrcDest, len);
}
VEXA_EXPORT void uVectorMPY1nip(float val, const float* pSrc, float* pDest, int32_t len) {
    V v = set1(val);
    Elementwise1(
        pSrc, pDest, len, [v](V x) { return mul(x, v); }, [val](float x) { return x * val; });
}
VEXA_EXPORT void uVectorMPY2(const float* pSrc, float* pSrcDest, int32_t len) {
    uVectorMPY3(pSrcDest, pSrc, pSrcDest, len);
}
VEXA_EXPORT void uVectorMPY3(const float* pSrc1, const float* pSrc2, float* pDest, int32_t len) {
    Elementwise2(
        pSrc1, pSrc2, pDest, len, [](V a, V b) { return mul(a, b); }, [](float a, float b) { return a * b; });
}

VEXA_EXPORT void uVectorDIV1(float val, float* pSrcDst, int32_t len) {
    DivideByScalar(val, pSrcDst, pSrcDst, len);
}
VEXA_EXPORT void uVectorDIV1nip(float val, const float* pSrc, float* pDst, int32_t len) {
    DivideByScalar(val, pSrc, pDst, len);
}
// The source divided by the destination.
VEXA_EXPORT void uVectorDIV2(const float* pSrc, float* pSrcDst, int32_t len) {
    DivideArrays(pSrc, pSrcDst, pSrcDst, len);
}
VEXA_EXPORT void uVectorDIV3(const float* pSrc1, const float* pSrc2, float* pSrcDst3, int32_t len) {
    DivideArrays(pSrc1, pSrc2, pSrcDst3, len);
}

VEXA_EXPORT void uVectorABS1(float* pSrcDst, int32_t len) {
    if (len <= 0) return;
    const VI mask = set1i(kAbsMask);
    // Source and destination are the same array, so no overlap test is needed before Map1.
    Map1(
        pSrcDst, pSrcDst, len, [mask](V x) { return vand(x, mask); }, [](float x) { return fabs1(x); });
}
VEXA_EXPORT void uVectorSQRT1(float* pSrcDst, int32_t len) {
    if (len <= 0) return;
    // Align is left off, as this works from hardware estimates and not from exactly rounded
    // operations. Negative normal values give NaN.
    Map1(
        pSrcDst, pSrcDst, len, [](V x) { return SqrtEst(x); }, [](float x) { return SqrtEst(x); });
}
VEXA_EXPORT void uVectorEXP1(float* pSrcDst, int32_t len) {
    // One library call per element in all builds; a length of zero or less skips the loop.
    for (int32_t i = 0; i < len; ++i)
        pSrcDst[i] = expf(pSrcDst[i]);
}

// mi > x gives mi, else x <= ma gives x, else ma (the minimum in the
// processor's operand order: NaN gives ma, and a zero equal to ma gives ma).
VEXA_EXPORT void uVectorCLIP1(float* pSrc, float mi, float ma, int32_t len) {
    uVectorCLIP1nip(pSrc, pSrc, mi, ma, len);
}
VEXA_EXPORT void uVectorCLIP1nip(const float* pSrc, float* pDest, float mi, float ma, int32_t len) {
    if (len <= 0) return;
    V vmi = set1(mi), vma = set1(ma);
    // With mi = -1 and ma = 1, the inputs -3, 0.25 and 7 give -1, 0.25 and 1. The lower bound is
    // tested first, so it wins for x below both limits. There is no overlap test, so the arrays
    // must be the same or disjoint.
    Map1(
        pSrc, pDest, len, [vmi, vma](V x) { return sel(gt(vmi, x), vmi, vmin(x, vma)); },
        [mi, ma](float x) { return mi > x ? mi : (x < ma ? x : ma); });
}

// ---------------------------------------------------------------------------
// Reductions
// ---------------------------------------------------------------------------

VEXA_EXPORT float uVectorMAXABS(const float* pSrc, int32_t len) {
    return len <= 0 ? 0.0f : MaxAbsOf(pSrc, len);
}
VEXA_EXPORT float uVectorMAXRMS(const float* pSrc, int32_t len) {
    if (len <= 0) return 0.0f;
    float m = MaxAbsOf(pSrc, len);
    // The square of the peak magnitude; no mean or root is taken. The samples -0.5 and 0.25 give
    // 0.25.
    return m * m;
}
VEXA_EXPORT float uVectorMAX(const float* pSrc, int32_t len) {
    if (len <= 0) return 0.0f;
    // Minus infinity lets an array of negative values return its own largest element. An empty
    // array has already returned 0.
    V m = set1(-__builtin_inff());
    int32_t i = 0;
    for (; i + W <= len; i += W)
        m = vmax(m, ld(pSrc + i));
    float r = hmax(m);
    for (; i < len; ++i)
        if (pSrc[i] > r) r = pSrc[i];
    return r;
}
// Starts from the largest finite single, so values that are all +inf give it.
VEXA_EXPORT float uVectorMIN(const float* pSrc, int32_t len) {
    if (len <= 0) return 0.0f;
    V m = set1(3.4028235e38f);
    int32_t i = 0;
    for (; i + W <= len; i += W)
        m = vmin(m, ld(pSrc + i));
    float r = hmin(m);
    for (; i < len; ++i)
        if (pSrc[i] < r) r = pSrc[i];
    return r;
}
VEXA_EXPORT float uVectorSUM(const float* pSrc, int32_t len) {
    return len <= 0 ? 0.0f : SumOf(pSrc, len);
}
VEXA_EXPORT float uVectorSUMSQR(const float* pSrc, int32_t len) {
    if (len <= 0) return 0.0f;
    return LaneSum(
        pSrc, len, [](V x, V acc) { return madd(x, x, acc); },
        [](float x, float acc) { return madd1(x, x, acc); });
}
VEXA_EXPORT float uVectorMEAN(const float* pSrc, int32_t len) {
    // The sum is formed completely in single precision before the division, so long arrays carry
    // the rounding of uVectorSUM.
    return len <= 0 ? 0.0f : SumOf(pSrc, len) / static_cast<float>(len);
}
VEXA_EXPORT float uVectorSTDDEV(const float* pSrc, int32_t len) {
    // The divisor is len - 1, so a single element has no defined deviation and gives 0.
    if (len < 2) return 0.0f;
    const float mean = SumOf(pSrc, len) / static_cast<float>(len);
    const V vm = set1(mean);
    // The second pass over the array sums the squared distances from the mean. For 1, 2, 3, 4 the
    // mean is 2.5, the sum 5, and the result the root of 5 / 3, about 1.291.
    float s = LaneSum(
        pSrc, len,
        [vm](V x, V acc) {
            V d = sub(x, vm);
            return madd(d, d, acc);
        },
        [mean](float x, float acc) {
            float d = x - mean;
            return madd1(d, d, acc);
        });
    // The root is the refined estimate, which returns exactly 0 when all deviations are zero.
    return SqrtEst(s / static_cast<float>(len - 1));
}

// ---------------------------------------------------------------------------
// Fills, moves and conversions
// ---------------------------------------------------------------------------

VEXA_EXPORT void uVectorSETInt32(int32_t val, int32_t* pDst, int32_t len) {
    const VI v = set1i(val);
    int32_t i = 0;
    for (; i + W <= len; i += W)
        sti(pDst + i, v);
    for (; i < len; ++i)
        pDst[i] = val;
}
VEXA_EXPORT void uVectorSETFloat(float val, float* pDst, int32_t len) {
    const V v = set1(val);
    int32_t i = 0;
    for (; i + 2 * W <= len; i += 2 * W) {
        st(pDst + i, v);
        st(pDst + i + W, v);
    }
    for (; i < len; ++i)
        pDst[i] = val;
}
VEXA_EXPORT void uVectorSETByte(uint8_t val, uint8_t* pDst, int64_t len) {
    // A length of 2^32 + 5 therefore fills 5 bytes, and one of 2^31 becomes negative and fills
    // nothing.
    const int32_t n = static_cast<int32_t>(len); // the low 32 bits, as the contract says
    if (n > 0) memset(pDst, val, static_cast<size_t>(n));
}
VEXA_EXPORT void uVectorZEROFloat(float* pSrcDst, int32_t len) {
    // All bits zero is +0.0 in single precision, so a byte fill is enough.
    if (len > 0) memset(pSrcDst, 0, static_cast<size_t>(len) * sizeof(float));
}
VEXA_EXPORT void uVectorMOVEByte(const uint8_t* pSrc, uint8_t* pDst, int64_t len) {
    const int32_t n = static_cast<int32_t>(len);
    // Overlapping ranges are allowed, as MoveBytes picks the direction. The length is cut to its
    // low 32 bits as in uVectorSETByte.
    if (n > 0) MoveBytes(pSrc, pDst, static_cast<size_t>(n));
}
VEXA_EXPORT void uVectorMOVEFloat(const float* pSrc, float* pDst, int32_t len) {
    if (len > 0)
        MoveBytes(reinterpret_cast<const uint8_t*>(pSrc), reinterpret_cast<uint8_t*>(pDst),
                  static_cast<size_t>(len) * sizeof(float));
}

VEXA_EXPORT void uVectorADD2Byte(const uint8_t* pSrc, uint8_t* PSrcdst, int32_t len) {
    int32_t i = 0;
#if defined(__AVX2__)
    // Compiled in wherever AVX2 is enabled, which AVX-512 implies; the other builds begin with the
    // 16-byte loop.
    for (; i + 32 <= len; i += 32) {
        __m256i a = _mm256_loadu_si256((const __m256i*)(pSrc + i));
        __m256i b = _mm256_loadu_si256((const __m256i*)(PSrcdst + i));
        _mm256_storeu_si256((__m256i*)(PSrcdst + i), _mm256_adds_epu8(a, b));
    }
#endif
    // 128-bit integer instructions exist in all three builds, so this loop is shared.
    for (; i + 16 <= len; i += 16) {
        __m128i a = _mm_loadu_si128((const __m128i*)(pSrc + i));
        __m128i b = _mm_loadu_si128((const __m128i*)(PSrcdst + i));
        _mm_storeu_si128((__m128i*)(PSrcdst + i), _mm_adds_epu8(a, b));
    }
    for (; i < len; ++i) {
        // The sum is formed in a wider type so that it cannot wrap: 200 + 100 is 300 and is stored
        // as 255.
        unsigned s = static_cast<unsigned>(PSrcdst[i]) + pSrc[i];
        PSrcdst[i] = static_cast<uint8_t>(s > 255 ? 255 : s);
    }
}

VEXA_EXPORT void uVectorInt32ToNormalizedFloat32(const int32_t* pSrc, float* pDst, int32_t len) {
    // A power of two only shifts the exponent, so the one rounding is in the integer conversion.
    // INT32_MIN gives -1, and INT32_MAX rounds up to 2^31 first and so gives exactly 1.
    const V k = set1(0x1p-31f);
    int32_t i = 0;
    for (; i + W <= len; i += W)
        st(pDst + i, mul(cvtf(ldi(pSrc + i)), k));
    for (; i < len; ++i)
        pDst[i] = static_cast<float>(pSrc[i]) * 0x1p-31f;
}
VEXA_EXPORT void uVectorInt32ToFloat32(const int32_t* pSrc, float* pDst, int32_t len) {
    int32_t i = 0;
    // Integers beyond 2^24 in magnitude may not fit a single exactly and are then rounded.
    for (; i + W <= len; i += W)
        st(pDst + i, cvtf(ldi(pSrc + i)));
    for (; i < len; ++i)
        pDst[i] = static_cast<float>(pSrc[i]);
}
VEXA_EXPORT void uVectorInt16ToFloat32(const int16_t* pSrc, float* pDst, int32_t len) {
    // Every 16-bit value fits a single exactly, so these results carry no rounding: -32768 gives
    // -1 and 16384 gives 0.5.
    const V k = set1(0x1p-15f);
    int32_t i = 0;
    for (; i + W <= len; i += W)
        st(pDst + i, mul(cvtf(ld16(pSrc + i)), k));
    for (; i < len; ++i)
        pDst[i] = static_cast<float>(pSrc[i]) * 0x1p-15f;
}

VEXA_EXPORT void uVectorNormalizedFloat32ToInt32(const float* pSrc, int32_t* pDst, int32_t len) {
    const V k = set1(kTwo31);
    int32_t i = 0;
    // Scale, round, then saturate: 1.0 becomes 2^31, which is out of range and gives INT32_MAX,
    // while -1.0 gives INT32_MIN.
    for (; i + W <= len; i += W)
        sti(pDst + i, TruncSat(AddHalfAway(mul(ld(pSrc + i), k))));
    for (; i < len; ++i)
        pDst[i] = TruncSat(AddHalfAway(pSrc[i] * kTwo31));
}
VEXA_EXPORT void uVectorFloat32ToInt32Trunc(const float* pSrc, int32_t* pDst, int32_t len) {
    int32_t i = 0;
    // Drops the fraction towards zero, so 2.9 gives 2 and -2.9 gives -2.
    for (; i + W <= len; i += W)
        sti(pDst + i, TruncSat(ld(pSrc + i)));
    for (; i < len; ++i)
        pDst[i] = TruncSat(pSrc[i]);
}
VEXA_EXPORT void uVectorFloat32ToInt32Round(const float* pSrc, int32_t* pDst, int32_t len) {
    int32_t i = 0;
    // Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. From 2^23 upwards a single has
    // no fraction, and the added amount is rounded away again.
    for (; i + W <= len; i += W)
        sti(pDst + i, TruncSat(AddHalfAway(ld(pSrc + i))));
    for (; i < len; ++i)
        pDst[i] = TruncSat(AddHalfAway(pSrc[i]));
}

// Packed little-endian 24-bit samples: s has the sample in its upper 24 bits;
// the result is s * 2^-31 + 2^-32.
VEXA_EXPORT void uVectorInt24ToNormalizedFloat32(const uint8_t* pSrc, float* pDst, int32_t len) {
    const V k = set1(0x1p-31f), h = set1(0x1p-32f);
    // An index of -1 writes a zero byte, so each sample's three bytes land in the upper three of a
    // 32-bit lane and its sign bit becomes the lane's. The bytes 00 00 40 become 0x40000000, which
    // scales to 0.5.
    const __m128i shuf = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    constexpr int Q = W / 4; // quarters of 4 samples (12 bytes, read as 16) per vector
    int32_t i = 0;
    // Each 16-byte read must stay inside the 3*len bytes of the source.
    for (; i + W + 2 <= len; i += W) {
        // The last read of a turn starts at byte 3 * (i + W - 4) and ends 4 bytes past sample i +
        // W. Two more samples, 6 bytes, cover that, hence the + 2 in the loop condition.
        __m128i q[Q];
        for (int j = 0; j < Q; ++j)
            q[j] = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(pSrc + 3 * (i + 4 * j))), shuf);
        st(pDst + i, madd(cvtf(Join(q)), k, h));
    }
    // Because of that margin the scalar loop handles at least the last two samples of any longer
    // array.
    for (; i < len; ++i) {
        pDst[i] = madd1(static_cast<float>(tarvo::vexa::Int24Upper(pSrc + 3 * i)), 0x1p-31f, 0x1p-32f);
    }
}

VEXA_EXPORT void uVectorTwoFloatToCplx(const float* pSrc1, const float* pSrc2, float* pDstCplx, int32_t len) {
    int32_t i = 0;
    for (; i + W <= len; i += W) {
        V lo, hi;
        // pDstCplx receives 2 * len floats, values of pSrc1 at even positions and of pSrc2 at odd
        // ones.
        interleave(ld(pSrc1 + i), ld(pSrc2 + i), lo, hi);
        st(pDstCplx + 2 * i, lo);
        st(pDstCplx + 2 * i + W, hi);
    }
    for (; i < len; ++i) {
        pDstCplx[2 * i] = pSrc1[i];
        pDstCplx[2 * i + 1] = pSrc2[i];
    }
}
VEXA_EXPORT void uVectorCplxToTwoFloat(const float* pSrcCplx, float* pDst1, float* pDst2, int32_t len) {
    int32_t i = 0;
    for (; i + W <= len; i += W) {
        V a, b;
        // Each turn reads from 2 * i and writes from i, so writing stays behind reading when one
        // of the outputs is pSrcCplx itself.
        deinterleave(ld(pSrcCplx + 2 * i), ld(pSrcCplx + 2 * i + W), a, b);
        st(pDst1 + i, a);
        st(pDst2 + i, b);
    }
    for (; i < len; ++i) {
        pDst1[i] = pSrcCplx[2 * i];
        pDst2[i] = pSrcCplx[2 * i + 1];
    }
}

// ---------------------------------------------------------------------------
// Mixing and shaping
// ---------------------------------------------------------------------------

VEXA_EXPORT void uVectorMPYADDENV(const float* pSrc, float* pSrcDst, const float* pEnv, int32_t len,
                                  int32_t envelopLen) {
    if (len <= 0) return;
    // Any length other than 1 means a gain for each element, and pEnv must then hold len values;
    // envelopLen itself is not used as a bound.
    if (envelopLen != 1) {
        int32_t i = 0;
        for (; i + W <= len; i += W)
            st(pSrcDst + i, madd(ld(pSrc + i), ld(pEnv + i), ld(pSrcDst + i)));
        for (; i < len; ++i)
            pSrcDst[i] = madd1(pSrc[i], pEnv[i], pSrcDst[i]);
        return;
    }
    const float e = pEnv[0];
    // The source would add practically nothing, so pSrcDst is left as it is.
    if (e <= 1e-9f) return; // negative gains included
    if (e == 1.0f) {
        // A gain of one needs no multiplication, and this path also handles partial overlap.
        uVectorADD2(pSrc, pSrcDst, len);
        return;
    }
    const V ve = set1(e);
    int32_t i = 0;
    for (; i + W <= len; i += W)
        st(pSrcDst + i, madd(ld(pSrc + i), ve, ld(pSrcDst + i)));
    for (; i < len; ++i)
        pSrcDst[i] = madd1(pSrc[i], e, pSrcDst[i]);
}

// base + src * env into pDst: a fill with base, then MPYADDENV, in one pass.
VEXA_EXPORT void uVectorMPYENVBASE(const float* pSrc, float* pDst, const float* pEnv, float base, int32_t len,
                                   int32_t envelopLen) {
    if (len <= 0) return;
    const V vb = set1(base);
    int32_t i = 0;
    if (envelopLen != 1) {
        for (; i + W <= len; i += W)
            st(pDst + i, madd(ld(pSrc + i), ld(pEnv + i), vb));
        for (; i < len; ++i)
            pDst[i] = madd1(pSrc[i], pEnv[i], base);
        return;
    }
    const float e = pEnv[0];
    // Unlike in uVectorMPYADDENV, the destination still has to be written, as it holds no earlier
    // value to keep.
    if (e <= 1e-9f) { // negative gains included
        uVectorSETFloat(base, pDst, len);
        return;
    }
    if (e == 1.0f) {
        // Leaves out the multiplication by one, which would not change the result.
        for (; i + W <= len; i += W)
            st(pDst + i, add(vb, ld(pSrc + i)));
        for (; i < len; ++i)
            pDst[i] = base + pSrc[i];
        return;
    }
    const V ve = set1(e);
    for (; i + W <= len; i += W)
        st(pDst + i, madd(ld(pSrc + i), ve, vb));
    for (; i < len; ++i)
        pDst[i] = madd1(pSrc[i], e, base);
}

VEXA_EXPORT void uVectorCrossFade(const float* pSrc1, const float* pSrc2, float* pDest, const float* pCoeff,
                                  int32_t len, int32_t coeffLen) {
    if (len < 1) return;
    int32_t i = 0;
    // Only an exact match of the lengths selects a coefficient per element; with any other
    // coeffLen just pCoeff[0] is read.
    if (len == coeffLen) {
        for (; i + W <= len; i += W) {
            // Computes a + (b - a) * c, so c = 0 gives the first source exactly; 2 and 6 with c =
            // 0.25 give 3. Both sources are read before the store, so pDest may be either of them.
            V a = ld(pSrc1 + i);
            st(pDest + i, madd(sub(ld(pSrc2 + i), a), ld(pCoeff + i), a));
        }
        for (; i < len; ++i)
            pDest[i] = madd1(pSrc2[i] - pSrc1[i], pCoeff[i], pSrc1[i]);
        return;
    }
    // The small offset goes to the weight of the second source only.
    const float c = pCoeff[0], w2 = c + 1e-9f, w1 = 1.0f - c;
    // The weights stay the same over the block, so they are prepared once. This form multiplies
    // each source by its own weight instead of scaling their difference.
    const V v2 = set1(w2), v1 = set1(w1);
    for (; i + W <= len; i += W)
        st(pDest + i, madd(ld(pSrc2 + i), v2, mul(ld(pSrc1 + i), v1)));
    for (; i < len; ++i)
        pDest[i] = madd1(pSrc2[i], w2, pSrc1[i] * w1);
}

// One-pole ramp: the first output is OldValue, and OldValue is left one step
// beyond the last output.
VEXA_EXPORT void uVectorSmooth(float& OldValue, float* pDest, float target, float factor, int32_t len) {
    if (len < 1) return;
    // The constant part of y * factor + (1 - factor) * target. A factor near 1 moves slowly, and 0
    // reaches the target in one step.
    const float a = (1.0f - factor) * target;
    float y = OldValue;
    pDest[0] = y;
    // Each output needs the one before it, so the loop stays scalar. From 0 towards 1 with factor
    // 0.5 and three elements, it writes 0, 0.5, 0.75.
    for (int32_t i = 1; i < len; ++i) {
        y = madd1(y, factor, a);
        pDest[i] = y;
    }
    // In that example 0.875 is kept, so the next block starts where this one would have continued,
    // with no repeated value.
    OldValue = madd1(factor, y, a);
}

VEXA_EXPORT void uVectorWaveShaper(const float* pSrc, float* pDst, float factor, int32_t len) {
    // The curve is x * (|x| + k) / (x*x + 1 + |x| * (k - 1)). It is odd and, for positive k,
    // passes through 0 and gives 1 at x = 1; for k = 3, x = 0.5 gives 1.75 / 2.25, about 0.778.
    const V k = set1(factor), km1 = set1(factor - 1.0f), one = set1(1.0f);
    const VI mask = set1i(kAbsMask);
    int32_t i = 0;
    for (; i + W <= len; i += W) {
        V x = ld(pSrc + i), ax = vand(x, mask);
        V n = mul(x, add(ax, k));
        V d = add(add(mul(x, x), one), mul(ax, km1));
        // Lanes use the refined estimate and the tail exact division, so the last bits may depend
        // on an element's position.
        st(pDst + i, DivRefined(n, d));
    }
    for (; i < len; ++i) {
        float x = pSrc[i], ax = fabs1(x);
        pDst[i] = x * (ax + factor) / (x * x + 1.0f + ax * (factor - 1.0f));
    }
}

VEXA_EXPORT void uVectorSoftClipping(float* pSrcDst, int32_t len) {
    // The constants make the pieces meet smoothly: at 0.8 the curve is 1 - 0.04 / 0.2 = 0.8 with
    // slope 0.04 / 0.2^2 = 1. Beyond it the output approaches 1, for example 0.96 at x = 1.6.
    const V knee = set1(0.8f), off = set1(0.6f), one = set1(1.0f), kk = set1(kSoftK);
    const VI mask = set1i(kAbsMask), sign = set1i(kSignMask);
    int32_t i = 0;
    for (; i + W <= len; i += W) {
        V x = ld(pSrcDst + i), ax = vand(x, mask);
        // x > 0.8: 1 - K/(x - 0.6); x < -0.8: K/(-0.6 - x) - 1, the same curve mirrored.
        V y = sub(one, DivRefined(kk, sub(ax, off)));
        // The curve was computed from the magnitude and is positive wherever it is used, so
        // setting the sign bit of x mirrors it.
        y = vor(y, bits(vand(x, sign)));
        // All lanes compute the curve, even where x - 0.6 is zero or negative; the select discards
        // those results and keeps x up to the knee.
        st(pSrcDst + i, sel(le(ax, knee), x, y));
    }
    for (; i < len; ++i) {
        // Values within the knee fall through both tests and stay unwritten.
        float x = pSrcDst[i];
        if (x > 0.8f)
            pSrcDst[i] = 1.0f - kSoftK / (x - 0.6f);
        else if (x < -0.8f)
            pSrcDst[i] = kSoftK / (-0.6f - x) - 1.0f;
    }
}
