#include "primitives/uBlockRoutines.h"

#include <tmmintrin.h>

#include <cmath>
#include <cstring>

#include "core/base/uBlockLoops.h"
#include "core/base/uEvtBlockRoutines.h"
#include "core/files/uDynamicLibraries.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "vector/uVexaScalar.h"

namespace tarvo {

// ---------------------------------------------------------------------------
// Built-in routines: the results of plain ascending loops in single precision,
// computed four elements at a time (core/base/uBlockLoops.h). The 22 that
// core's event operations call are core's own (core/base/uEvtBlockRoutines.cpp).
// ---------------------------------------------------------------------------

using namespace blockloops;

namespace {
// Sum of f(x) over the array in four lanes of four partial sums, then the rest
// one by one: the order of additions of the library's builds.
template <class V, class S> float SumOf(const float* pSrc, int32_t len, V v, S s) {
    return Fold(
        pSrc, len, 0.0f, [v](__m128 r, __m128 x) { return _mm_add_ps(r, v(x)); },
        [](__m128 a, __m128 b) { return _mm_add_ps(a, b); }, [s](float r, float x) { return r + s(x); },
        [](float a, float b) { return a + b; });
}
float Sum(const float* pSrc, int32_t len) {
    return SumOf(
        pSrc, len, [](__m128 x) { return x; }, [](float x) { return x; });
}
} // namespace

void uVectorDIV1Native(float val, float* pSrcDst, int32_t len) {
    const int32_t done = HasAvx() ? WideDivBy(pSrcDst, val, pSrcDst, len) : 0;
    pSrcDst += done, len -= done;
    const __m128 v = _mm_set1_ps(val);
    Map1(
        pSrcDst, pSrcDst, len, [v](__m128 x) { return _mm_div_ps(x, v); },
        [val](float x) { return x / val; });
}
// The source divided by the destination.
void uVectorDIV2Native(const float* pSrc, float* pSrcDst, int32_t len) {
    uVectorDIV3Native(pSrc, pSrcDst, pSrcDst, len);
}
void uVectorDIV3Native(const float* pSrc1, const float* pSrc2, float* pSrcDst3, int32_t len) {
    const size_t n = 4u * size_t(len > 0 ? len : 0);
    if (HasAvx() && !PartlyOverlaps(pSrc1, n, pSrcDst3, n) && !PartlyOverlaps(pSrc2, n, pSrcDst3, n)) {
        const int32_t done = WideDiv(pSrc1, pSrc2, pSrcDst3, len);
        pSrc1 += done, pSrc2 += done, pSrcDst3 += done, len -= done;
    }
    Map2(
        pSrc1, pSrc2, pSrcDst3, len, [](__m128 a, __m128 b) { return _mm_div_ps(a, b); },
        [](float a, float b) { return a / b; });
}

void uVectorABS1Native(float* pSrcDst, int32_t len) {
    const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    Map1(
        pSrcDst, pSrcDst, len, [mask](__m128 x) { return _mm_and_ps(x, mask); },
        [](float x) { return std::fabs(x); });
}

float uVectorMAXRMSNative(const float* pSrc, int32_t len) {
    const float m = uVectorMAXABSNative(pSrc, len);
    return m * m;
}
float uVectorSUMSQRNative(const float* pSrc, int32_t len) {
    return SumOf(
        pSrc, len, [](__m128 x) { return _mm_mul_ps(x, x); }, [](float x) { return x * x; });
}
float uVectorSUMNative(const float* pSrc, int32_t len) {
    return Sum(pSrc, len);
}
float uVectorMEANNative(const float* pSrc, int32_t len) {
    if (len <= 0) return 0.0f;
    return Sum(pSrc, len) / static_cast<float>(len);
}
namespace {
// The eight-lane bodies of the routines over three arrays, the same operations
// in the same order as their four-lane ones.
struct TWideMpyAdd {
    TARVO_AVX __m256 operator()(__m256 s, __m256 e, __m256 d) const {
        return _mm256_add_ps(d, _mm256_mul_ps(s, e));
    }
};
struct TWideCrossFade {
    TARVO_AVX __m256 operator()(__m256 a, __m256 b, __m256 c) const {
        return _mm256_add_ps(_mm256_mul_ps(b, c), _mm256_mul_ps(a, _mm256_sub_ps(_mm256_set1_ps(1.0f), c)));
    }
};
// Runs the wide loop where it may, then the four-lane one on the rest.
template <class W, class V, class S>
void Map3Widest(const float* a, const float* b, const float* c, float* dst, int32_t len, W w, V v, S s) {
    const size_t n = 4u * size_t(len > 0 ? len : 0);
    if (HasAvx() && !PartlyOverlaps(a, n, dst, n) && !PartlyOverlaps(b, n, dst, n) &&
        !PartlyOverlaps(c, n, dst, n)) {
        const int32_t done = WideMap3(a, b, c, dst, len, w, s);
        a += done, b += done, c += done, dst += done, len -= done;
    }
    Map3(a, b, c, dst, len, v, s);
}
} // namespace

void uVectorMPYADDENVNative(const float* pSrc, float* pSrcDst, const float* pEnv, int32_t len,
                            int32_t envelopLen) {
    if (len <= 0) return;
    if (envelopLen != 1) {
        Map3Widest(
            pSrc, pEnv, pSrcDst, pSrcDst, len, TWideMpyAdd{},
            [](__m128 s, __m128 e, __m128 d) { return _mm_add_ps(d, _mm_mul_ps(s, e)); },
            [](float s, float e, float d) { return d + s * e; });
        return;
    }
    const float e = pEnv[0];
    if (e <= 1e-10f) return;
    const __m128 v = _mm_set1_ps(e);
    Map2(
        pSrc, pSrcDst, pSrcDst, len, [v](__m128 s, __m128 d) { return _mm_add_ps(d, _mm_mul_ps(s, v)); },
        [e](float s, float d) { return d + s * e; });
}
// base + src * env into pDst: what filling pDst with base and then
// MPYADDENV give, one pass (the gain at or below the same cut-off leaves base).
void uVectorMPYENVBASENative(const float* pSrc, float* pDst, const float* pEnv, float base, int32_t len,
                             int32_t envelopLen) {
    if (len <= 0) return;
    const __m128 b = _mm_set1_ps(base);
    if (envelopLen != 1) {
        Map2(
            pSrc, pEnv, pDst, len, [b](__m128 s, __m128 e) { return _mm_add_ps(b, _mm_mul_ps(s, e)); },
            [base](float s, float e) { return base + s * e; });
        return;
    }
    const float e = pEnv[0];
    if (e <= 1e-10f) {
        uVectorSETFloatNative(base, pDst, len);
        return;
    }
    const __m128 v = _mm_set1_ps(e);
    Map1(
        pSrc, pDst, len, [b, v](__m128 s) { return _mm_add_ps(b, _mm_mul_ps(s, v)); },
        [base, e](float s) { return base + s * e; });
}
float uVectorSTDDEVNative(const float* pSrc, int32_t len) {
    if (len < 2) return 0.0f;
    const float mean = Sum(pSrc, len) / static_cast<float>(len);
    const __m128 m = _mm_set1_ps(mean);
    const float s = SumOf(
        pSrc, len,
        [m](__m128 x) {
            const __m128 d = _mm_sub_ps(x, m);
            return _mm_mul_ps(d, d);
        },
        [mean](float x) {
            const float d = x - mean;
            return d * d;
        });
    return std::sqrt(s / static_cast<float>(len - 1));
}

void uVectorSETInt32Native(int32_t val, int32_t* pDst, int32_t len) {
    const __m128i v = _mm_set1_epi32(val);
    int32_t i = 0;
    for (; i + 4 <= len; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pDst + i), v);
    for (; i < len; ++i)
        pDst[i] = val;
}
void uVectorSETByteNative(uint8_t val, uint8_t* pDst, int64_t len) {
    if (len > 0) memset(pDst, val, static_cast<size_t>(len));
}
void uVectorMOVEByteNative(const uint8_t* pSrc, uint8_t* pDst, int64_t len) {
    if (len > 0) memmove(pDst, pSrc, static_cast<size_t>(len));
}

namespace {
// Integer to float conversions: dst[i] := c(src[i]) where the 32-bit source
// element is read by `read` (scalar) and four at a time by `readv`.
template <class RV, class R> void ConvertToFloat(int32_t len, float* pDst, RV readv, R read, __m128 scale) {
    int32_t i = 0;
    for (; i + 8 <= len; i += 8) {
        const __m128 a = _mm_mul_ps(_mm_cvtepi32_ps(readv(i)), scale);
        const __m128 b = _mm_mul_ps(_mm_cvtepi32_ps(readv(i + 4)), scale);
        _mm_storeu_ps(pDst + i, a);
        _mm_storeu_ps(pDst + i + 4, b);
    }
    for (; i + 4 <= len; i += 4)
        _mm_storeu_ps(pDst + i, _mm_mul_ps(_mm_cvtepi32_ps(readv(i)), scale));
    for (; i < len; ++i)
        pDst[i] = static_cast<float>(read(i)) * _mm_cvtss_f32(scale);
}
// Float to integer conversions: `cvt` rounds (cvtps) or truncates (cvttps),
// saturating as vexa::TruncSatInt32.
template <class C> void ConvertToInt32(const float* pSrc, int32_t* pDst, int32_t len, __m128 scale, C cvt) {
    int32_t i = 0;
    for (; i + 8 <= len; i += 8) {
        const __m128 x = _mm_mul_ps(_mm_loadu_ps(pSrc + i), scale);
        const __m128 y = _mm_mul_ps(_mm_loadu_ps(pSrc + i + 4), scale);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pDst + i), SaturateInt32(x, cvt(x)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pDst + i + 4), SaturateInt32(y, cvt(y)));
    }
    for (; i + 4 <= len; i += 4) {
        const __m128 x = _mm_mul_ps(_mm_loadu_ps(pSrc + i), scale);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pDst + i), SaturateInt32(x, cvt(x)));
    }
    for (; i < len; ++i) {
        const __m128 x = _mm_mul_ss(_mm_set_ss(pSrc[i]), scale);
        pDst[i] = _mm_cvtsi128_si32(SaturateInt32(x, cvt(x)));
    }
}
} // namespace

void uVectorInt32ToNormalizedFloat32Native(const int32_t* pSrc, float* pDst, int32_t len) {
    ConvertToFloat(
        len, pDst, [pSrc](int32_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc + i)); },
        [pSrc](int32_t i) { return pSrc[i]; }, _mm_set1_ps(0x1p-31f));
}
// x * 2^31 rounded to nearest even (the rounding of the processor's default
// mode, as nearbyint); out of range saturates.
void uVectorNormalizedFloat32ToInt32Native(const float* pSrc, int32_t* pDst, int32_t len) {
    ConvertToInt32(pSrc, pDst, len, _mm_set1_ps(2147483648.0f), [](__m128 x) { return _mm_cvtps_epi32(x); });
}
void uVectorFloat32ToInt32TruncNative(const float* pSrc, int32_t* pDst, int32_t len) {
    ConvertToInt32(pSrc, pDst, len, _mm_set1_ps(1.0f), [](__m128 x) { return _mm_cvttps_epi32(x); });
}
// Rounds to nearest even (2.5 gives 2), unlike the library's half away from zero.
void uVectorFloat32ToInt32RoundNative(const float* pSrc, int32_t* pDst, int32_t len) {
    ConvertToInt32(pSrc, pDst, len, _mm_set1_ps(1.0f), [](__m128 x) { return _mm_cvtps_epi32(x); });
}
namespace {
// (s + 0.5) / (2^31 - 1) rounded to single. In single precision as
// y + (2^-32 + y * 2^-31) with y = s * 2^-31 (exact: s has 24 significant
// bits): the bracket is the quotient's excess over y, and the sum rounds to the
// same single as the quotient in extended precision for every one of the 2^24
// samples (the tests check all of them).
inline __m128 Int24Scaled(__m128 s) {
    const __m128 scale = _mm_set1_ps(0x1p-31f);
    const __m128 y = _mm_mul_ps(s, scale);
    return _mm_add_ps(y, _mm_add_ps(_mm_set1_ps(0x1p-32f), _mm_mul_ps(y, scale)));
}
// The last samples, whose 16-byte read would run past the array.
void Int24Tail(const uint8_t* pSrc, float* pDst, int32_t from, int32_t len) {
    for (int32_t i = from; i < len; ++i)
        pDst[i] = _mm_cvtss_f32(Int24Scaled(_mm_set_ss(static_cast<float>(vexa::Int24Upper(pSrc + 3 * i)))));
}
// Four samples from one 16-byte read: sample k (bytes 3k .. 3k + 2) moves by
// k + 1 bytes into the upper three bytes of lane k.
int32_t Int24Lanes(const uint8_t* pSrc, float* pDst, int32_t len) {
    const __m128i m0 = _mm_set_epi32(0, 0, 0, -256), m1 = _mm_set_epi32(0, 0, -256, 0),
                  m2 = _mm_set_epi32(0, -256, 0, 0), m3 = _mm_set_epi32(-256, 0, 0, 0);
    int32_t i = 0;
    for (; i + 6 <= len; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc + 3 * i));
        const __m128i s = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(_mm_slli_si128(v, 1), m0), _mm_and_si128(_mm_slli_si128(v, 2), m1)),
            _mm_or_si128(_mm_and_si128(_mm_slli_si128(v, 3), m2), _mm_and_si128(_mm_slli_si128(v, 4), m3)));
        _mm_storeu_ps(pDst + i, Int24Scaled(_mm_cvtepi32_ps(s)));
    }
    return i;
}
// The same with one byte shuffle, on processors that have it.
__attribute__((target("ssse3"))) int32_t Int24LanesShuffled(const uint8_t* pSrc, float* pDst, int32_t len) {
    const __m128i order = _mm_setr_epi8(-128, 0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11);
    int32_t i = 0;
    for (; i + 10 <= len; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc + 3 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc + 3 * i + 12));
        _mm_storeu_ps(pDst + i, Int24Scaled(_mm_cvtepi32_ps(_mm_shuffle_epi8(a, order))));
        _mm_storeu_ps(pDst + i + 4, Int24Scaled(_mm_cvtepi32_ps(_mm_shuffle_epi8(b, order))));
    }
    return i;
}
const bool gHasByteShuffle = [] {
    __builtin_cpu_init(); // may run before the run-time library's own start-up
    return __builtin_cpu_supports("ssse3") != 0;
}();
} // namespace

void uVectorInt24ToNormalizedFloat32Native(const uint8_t* pSrc, float* pDst, int32_t len) {
    const int32_t done = gHasByteShuffle ? Int24LanesShuffled(pSrc, pDst, len) : Int24Lanes(pSrc, pDst, len);
    Int24Tail(pSrc, pDst, done, len);
}
void uVectorInt16ToFloat32Native(const int16_t* pSrc, float* pDst, int32_t len) {
    const __m128 scale = _mm_set1_ps(0x1p-15f);
    int32_t i = 0;
    // Eight samples a read: each half widened with its sign into 32-bit lanes.
    for (; i + 8 <= len; i += 8) {
        const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc + i));
        const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(h, h), 16);
        const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(h, h), 16);
        _mm_storeu_ps(pDst + i, _mm_mul_ps(_mm_cvtepi32_ps(lo), scale));
        _mm_storeu_ps(pDst + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), scale));
    }
    for (; i < len; ++i)
        pDst[i] = static_cast<float>(pSrc[i]) * 0x1p-15f;
}
void uVectorInt32ToFloat32Native(const int32_t* pSrc, float* pDst, int32_t len) {
    ConvertToFloat(
        len, pDst, [pSrc](int32_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc + i)); },
        [pSrc](int32_t i) { return pSrc[i]; }, _mm_set1_ps(1.0f));
}
void uVectorTwoFloatToCplxNative(const float* pSrc1, const float* pSrc2, float* pDstCplx, int32_t len) {
    int32_t i = 0;
    for (; i + 4 <= len; i += 4) {
        const __m128 a = _mm_loadu_ps(pSrc1 + i), b = _mm_loadu_ps(pSrc2 + i);
        _mm_storeu_ps(pDstCplx + 2 * i, _mm_unpacklo_ps(a, b));
        _mm_storeu_ps(pDstCplx + 2 * i + 4, _mm_unpackhi_ps(a, b));
    }
    for (; i < len; ++i) {
        pDstCplx[2 * i] = pSrc1[i];
        pDstCplx[2 * i + 1] = pSrc2[i];
    }
}
void uVectorCplxToTwoFloatNative(const float* pSrcCplx, float* pDst1, float* pDst2, int32_t len) {
    int32_t i = 0;
    for (; i + 4 <= len; i += 4) {
        const __m128 a = _mm_loadu_ps(pSrcCplx + 2 * i), b = _mm_loadu_ps(pSrcCplx + 2 * i + 4);
        _mm_storeu_ps(pDst1 + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(pDst2 + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (; i < len; ++i) {
        pDst1[i] = pSrcCplx[2 * i];
        pDst2[i] = pSrcCplx[2 * i + 1];
    }
}

namespace {
TARVO_AVX int32_t WideWaveShaper(const float* pSrc, float* pDst, float factor, int32_t len) {
    const __m256 mask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)), one = _mm256_set1_ps(1.0f),
                 k = _mm256_set1_ps(factor), k1 = _mm256_set1_ps(factor - 1.0f);
    int32_t i = 0;
    for (; i + 8 <= len; i += 8) {
        const __m256 x = _mm256_loadu_ps(pSrc + i), ax = _mm256_and_ps(x, mask);
        const __m256 d = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, x), one), _mm256_mul_ps(ax, k1));
        _mm256_storeu_ps(pDst + i, _mm256_div_ps(_mm256_mul_ps(x, _mm256_add_ps(ax, k)), d));
    }
    return i;
}
TARVO_AVX int32_t WideSoftClipping(float* p, int32_t len) {
    const __m256 k = _mm256_set1_ps(0.04f), one = _mm256_set1_ps(1.0f), lim = _mm256_set1_ps(0.8f),
                 nlim = _mm256_set1_ps(-0.8f), off = _mm256_set1_ps(0.6f), noff = _mm256_set1_ps(-0.6f);
    int32_t i = 0;
    for (; i + 8 <= len; i += 8) {
        const __m256 x = _mm256_loadu_ps(p + i);
        const __m256 up = _mm256_cmp_ps(x, lim, _CMP_GT_OQ), down = _mm256_cmp_ps(x, nlim, _CMP_LT_OQ);
        const __m256 hi = _mm256_sub_ps(one, _mm256_div_ps(k, _mm256_sub_ps(x, off)));
        const __m256 lo = _mm256_sub_ps(_mm256_div_ps(k, _mm256_sub_ps(noff, x)), one);
        const __m256 keep = _mm256_andnot_ps(_mm256_or_ps(up, down), x);
        _mm256_storeu_ps(p + i,
                         _mm256_or_ps(keep, _mm256_or_ps(_mm256_and_ps(up, hi), _mm256_and_ps(down, lo))));
    }
    return i;
}
} // namespace

void uVectorWaveShaperNative(const float* pSrc, float* pDst, float factor, int32_t len) {
    const size_t n = 4u * size_t(len > 0 ? len : 0);
    if (HasAvx() && !PartlyOverlaps(pSrc, n, pDst, n)) {
        const int32_t done = WideWaveShaper(pSrc, pDst, factor, len);
        pSrc += done, pDst += done, len -= done;
    }
    const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)), one = _mm_set1_ps(1.0f),
                 k = _mm_set1_ps(factor), k1 = _mm_set1_ps(factor - 1.0f);
    Map1(
        pSrc, pDst, len,
        [=](__m128 x) {
            const __m128 ax = _mm_and_ps(x, mask);
            const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), one), _mm_mul_ps(ax, k1));
            return _mm_div_ps(_mm_mul_ps(x, _mm_add_ps(ax, k)), d);
        },
        [factor](float x) {
            const float ax = std::fabs(x);
            return x * (ax + factor) / (x * x + 1.0f + ax * (factor - 1.0f));
        });
}
void uVectorCrossFadeNative(const float* pSrc1, const float* pSrc2, float* pDest, const float* pCoeff,
                            int32_t len, int32_t coeffLen) {
    if (len < 1) return;
    if (len == coeffLen) {
        const __m128 one = _mm_set1_ps(1.0f);
        Map3Widest(
            pSrc1, pSrc2, pCoeff, pDest, len, TWideCrossFade{},
            [one](__m128 a, __m128 b, __m128 c) {
                return _mm_add_ps(_mm_mul_ps(b, c), _mm_mul_ps(a, _mm_sub_ps(one, c)));
            },
            [](float a, float b, float c) { return b * c + a * (1.0f - c); });
        return;
    }
    const float w = pCoeff[0] + 1e-10f, w1 = 1.0f - w;
    const __m128 vw = _mm_set1_ps(w), vw1 = _mm_set1_ps(w1);
    Map2(
        pSrc1, pSrc2, pDest, len,
        [vw, vw1](__m128 a, __m128 b) { return _mm_add_ps(_mm_mul_ps(b, vw), _mm_mul_ps(a, vw1)); },
        [w, w1](float a, float b) { return b * w + a * w1; });
}
// Values beyond +-0.8 bend towards +-1; the lanes compute both curves and keep
// the input where neither applies.
void uVectorSoftClippingNative(float* pSrcDst, int32_t len) {
    const int32_t done = HasAvx() ? WideSoftClipping(pSrcDst, len) : 0;
    pSrcDst += done, len -= done;
    constexpr float K = 0.04f;
    const __m128 k = _mm_set1_ps(K), one = _mm_set1_ps(1.0f), lim = _mm_set1_ps(0.8f),
                 nlim = _mm_set1_ps(-0.8f), off = _mm_set1_ps(0.6f), noff = _mm_set1_ps(-0.6f);
    Map1(
        pSrcDst, pSrcDst, len,
        [=](__m128 x) {
            const __m128 up = _mm_cmpgt_ps(x, lim), down = _mm_cmplt_ps(x, nlim);
            const __m128 hi = _mm_sub_ps(one, _mm_div_ps(k, _mm_sub_ps(x, off)));
            const __m128 lo = _mm_sub_ps(_mm_div_ps(k, _mm_sub_ps(noff, x)), one);
            const __m128 keep = _mm_andnot_ps(_mm_or_ps(up, down), x);
            return _mm_or_ps(keep, _mm_or_ps(_mm_and_ps(up, hi), _mm_and_ps(down, lo)));
        },
        [](float x) {
            if (x > 0.8f) return 1.0f - K / (x - 0.6f);
            if (x < -0.8f) return K / (-0.6f - x) - 1.0f;
            return x;
        });
}

// Saturating byte add, thirty-two bytes a step.
void uVectorADD2ByteNative(const uint8_t* pSrc, uint8_t* PSrcdst, int32_t len) {
    int32_t i = 0;
    if (len > 0 && !PartlyOverlaps(pSrc, size_t(len), PSrcdst, size_t(len))) {
        auto add16 = [pSrc, PSrcdst](int32_t at) {
            auto* d = reinterpret_cast<__m128i*>(PSrcdst + at);
            const auto* s = reinterpret_cast<const __m128i*>(pSrc + at);
            _mm_storeu_si128(d, _mm_adds_epu8(_mm_loadu_si128(d), _mm_loadu_si128(s)));
        };
        for (; i + 32 <= len; i += 32)
            add16(i), add16(i + 16);
        for (; i + 16 <= len; i += 16)
            add16(i);
    }
    for (; i < len; ++i) {
        const int s = PSrcdst[i] + pSrc[i];
        PSrcdst[i] = static_cast<uint8_t>(s > 255 ? 255 : s);
    }
}

// ---------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------

namespace {

TLibHandle gLibHandle = nullptr;
std::string gLibFileName;
TLoadCPUInfoProc gLoadCPUInfo = nullptr;

TuCPUInfo LoadCPUInfoOfThisProcessor() {
    LoadCPUInfo();
    return CPUInfo;
}

// The name under which an entry is looked up: the exponential never binds.
template <size_t N> std::string LookupName(const char (&name)[N]) {
    return std::strcmp(name, "EXP1") == 0 ? std::string("EXP1 disabled") : "uVector" + std::string(name);
}

void BindAll(TLibHandle handle) {
#define TARVO_VEXA_BIND(name, ret, params)                                                                   \
    uVector##name.set(GetLibraryFunctionAs(LookupName(#name), &uVector##name##Native, handle));
    VEXA_BOUND(TARVO_VEXA_BIND)
#undef TARVO_VEXA_BIND
}

void BindNativeSilently() {
#define TARVO_VEXA_NATIVE_BIND(name, ret, params) uVector##name.set(&uVector##name##Native);
    VEXA_BOUND(TARVO_VEXA_NATIVE_BIND)
#undef TARVO_VEXA_NATIVE_BIND
}

// At program end the library is closed; the entries go back to the built-in
// routines first so that nothing is left pointing into unloaded code.
struct TVectorLibraryFinalizer {
    ~TVectorLibraryFinalizer() {
        if (gLibHandle) {
            BindNativeSilently();
            FreeDynamicLibrary(gLibHandle);
            gLibHandle = nullptr;
        }
        gLibFileName.clear();
    }
} gVectorLibraryFinalizer;

} // namespace

void SetLoadCPUInfoProc(TLoadCPUInfoProc proc) {
    gLoadCPUInfo = proc;
}

std::string VectorLibraryFileName(const TuCPUInfo& info) {
    if (info.HW_AVX512F) return "libvexaAVX512F.so";
    if (info.HW_AVX) return "libvexaAVX.so";
    if (info.HW_SSE42) return "libvexaSSE42.so";
    return {};
}

std::string CurrentVectorLibraryFileName() {
    return gLibFileName;
}
bool VectorLibraryLoaded() {
    return gLibHandle != nullptr;
}

void InitVector(bool load) {
    gLibHandle = nullptr; // an earlier build stays open: calls may still be running in it
    if (load && TarvoSettings.noOptimization == 0) { // "-nooptimization" keeps the loops
        const TuCPUInfo info = gLoadCPUInfo ? gLoadCPUInfo() : LoadCPUInfoOfThisProcessor();
        gLibFileName = VectorLibraryFileName(info);
        // A bare name: the loader opens it from the bundle's Frameworks folder
        // by absolute path, never through the system's search path.
        if (!gLibFileName.empty()) gLibHandle = LoadDynamicLibrary(gLibFileName);
    }
    if (!gLibHandle) TraceLog("no optimization", false);
    Lock(Lockers.MainAudioLock, nullptr);
    try {
        // Without the library every entry takes its built-in loop on purpose:
        // one line says so, not one error per routine.
        if (gLibHandle)
            BindAll(gLibHandle);
        else {
            BindNativeSilently();
            TraceLog("block routines: the built-in loops are bound", false);
        }
    } catch (...) {
        UnLock(Lockers.MainAudioLock);
        throw;
    }
    UnLock(Lockers.MainAudioLock);
}

} // namespace tarvo
