#include "primitives/uArcTangent.h"

#include "core/base/uBlockLoops.h"

namespace tarvo {

namespace {

// atan(t) = t + t z P(z), z = t^2, for 0 <= t <= 1 (P near-minimax, 1.6e-8);
// above 1, atan(a) = pi/2 - atan(1/a), pi/2 in two parts. The same operations
// in the same order for both widths: only additions, products, one division,
// comparisons and masks (no fused multiply-adds: the build sets none).
constexpr float P8 = -2.386997221e-03f, P7 = 1.350777131e-02f, P6 = -3.587153926e-02f, P5 = 6.250169128e-02f,
                P4 = -8.656880260e-02f, P3 = 1.103376448e-01f, P2 = -1.427856833e-01f, P1 = 1.999973953e-01f,
                P0 = -3.333333135e-01f;
constexpr float HalfPiHi = 1.570796371e+00f, HalfPiLo = -4.371138829e-08f;

using TF4 = float __attribute__((vector_size(16)));
using TI4 = int32_t __attribute__((vector_size(16)));
using TF8 = float __attribute__((vector_size(32)));
using TI8 = int32_t __attribute__((vector_size(32)));

// Inlined into each caller, so that the eight-lane form takes the caller's
// instructions. The lanes go by reference, in place: an eight-lane value
// passed to or returned from a function built without AVX would change the
// ABI (clang refuses it, GCC notes it).
#pragma GCC diagnostic ignored "-Wpsabi"
template <class V, class I> [[gnu::always_inline]] inline void AtanLanes(V& x) {
    const I sign = I{} + int32_t(0x80000000u);
    const I bits = reinterpret_cast<I>(x);
    const V a = reinterpret_cast<V>(bits & ~sign);
    const I big = a > 1.0f; // all ones where |x| > 1 (false for NaN)
    const V inv = 1.0f / a;
    const V t = reinterpret_cast<V>((reinterpret_cast<I>(inv) & big) | (reinterpret_cast<I>(a) & ~big));
    const V z = t * t;
    V p = V{} + P8;
    p = p * z + P7;
    p = p * z + P6;
    p = p * z + P5;
    p = p * z + P4;
    p = p * z + P3;
    p = p * z + P2;
    p = p * z + P1;
    p = p * z + P0;
    const V w = t * z * p;
    const V small = t + w;
    const V large = (HalfPiHi - t) - (w - HalfPiLo);
    const I r = (reinterpret_cast<I>(large) & big) | (reinterpret_cast<I>(small) & ~big);
    x = reinterpret_cast<V>(r | (bits & sign));
}

TF4 ScaledFour(TF4 x, float pre, float post) {
    x *= pre;
    AtanLanes<TF4, TI4>(x);
    return x * post;
}

TARVO_AVX int32_t WideScaledArcTangent(const float* src, float* dst, float pre, float post, int32_t len) {
    int32_t i = 0;
    for (; i + 8 <= len; i += 8) {
        TF8 x;
        __builtin_memcpy(&x, src + i, sizeof x);
        x *= pre;
        AtanLanes<TF8, TI8>(x);
        x *= post;
        __builtin_memcpy(dst + i, &x, sizeof x);
    }
    return i;
}

} // namespace

float ArcTangent(float x) {
    TF4 v{x, x, x, x};
    AtanLanes<TF4, TI4>(v);
    return v[0];
}

void ScaledArcTangent(const float* src, float* dst, float pre, float post, int32_t len) {
    if (len <= 0) return;
    int32_t i = blockloops::HasAvx() ? WideScaledArcTangent(src, dst, pre, post, len) : 0;
    for (; i + 4 <= len; i += 4) {
        TF4 x;
        __builtin_memcpy(&x, src + i, sizeof x);
        const TF4 y = ScaledFour(x, pre, post);
        __builtin_memcpy(dst + i, &y, sizeof y);
    }
    if (i == len) return;
    TF4 rest{};
    for (int32_t k = 0; i + k < len; ++k)
        rest[k] = src[i + k];
    rest = ScaledFour(rest, pre, post);
    for (int32_t k = 0; i + k < len; ++k)
        dst[i + k] = rest[k];
}

} // namespace tarvo
