#pragma once
// Numeric helpers of the DSP library: constants, sine/cosine pairs,
// interpolation, wrap-around and modulo, 4-element vectors, window blanking
// and the fast approximations that the automatable filters evaluate. All are
// free routines without state: safe on any thread, and real-time safe.
#include "audio/dsp/uDspTypes.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvo::dsp {

inline constexpr double Ln2 = 0.6931471805599453;
inline constexpr double Ln2Half = 0.34657359027997264;
inline constexpr double Ln2Reciprocal = 1.4426950408889634;
inline constexpr double Ln10 = 2.302585092994046;

inline constexpr double ApproxTwo = 2.0;
inline constexpr double ApproxTwoOverPi = 0.6366197723675814;
inline constexpr double ApproxHalfPi = 1.5707963267948966;
inline constexpr double ApproxThreeHalfPi = 4.71238898038469;
inline constexpr double ApproxFourOverPi = 1.2732395447351628;
inline constexpr double ApproxDoublingsPerDecibel = 0.16609640474436813;
inline constexpr float ApproxDecibelsPerDoubling32 = 6.0205998f;
inline constexpr double ApproxDecibelsPerDoubling64 = 6.020599913279624;
inline constexpr float CosineTerms3[3] = {0.9994101524353027f, -0.49561482667922974f, 0.03681015223264694f};
inline constexpr float CosineTerms4[4] = {0.9999933838844299f, -0.4999134838581085f, 0.04148918017745018f,
                                          -0.001271681860089302f};
inline constexpr float TangentTerms32[2] = {-3.6112170219421387f, -4.613325119018555f};
inline constexpr double TangentTerms64[4] = {211.849369664121, -12.5288887278448, 269.7350131214121,
                                             -71.4145309347748};
inline constexpr float Power2Terms3[3] = {0.6932926774024963f, 0.24216297268867493f, 0.05486688390374184f};
inline constexpr float Log2Terms3[3] = {-0.3452376127243042f, 2.025723457336426f, -0.6755672097206116f};
inline constexpr float Log2Terms4[4] = {0.1636597067117691f, -1.0966107845306396f, 3.144214391708374f,
                                        -1.2112629413604736f};

// Both computed in extended precision and rounded to Double.
void SineCosine64(double Angle, double& SinValue, double& CosValue);
void SineCosine32(float Angle, float& SinValue, float& CosValue);

// The integer nearest to log2(Value), ties to even; Value must be positive.
int32_t RoundLog2(int32_t Value);

// 4-point Hermite interpolation between P[1] (Fraction 0) and P[2] (1).
// Inline: the swept delays call it per voice and sample.
inline float Hermite4Point32(float Fraction, const float* P) {
    const float a = float(0.5 * (double(P[2]) - P[0]));
    const float b = float(double(P[1]) - P[2]);
    const float c = float(double(a) + b);
    const float d = float(double(b) + c + 0.5 * (double(P[3]) - P[1]));
    const double t = Fraction;
    return float(((d * t - (double(c) + d)) * t + a) * t + P[1]);
}

#if defined(__SSE2__)
// Hermite4Point32 for two point sets at once, set k in lane k of each point,
// with the same arithmetic in the same order, so the same values bit for
// bit. Hermite4PointPair holds what depends on the points alone (each value
// as the float Hermite4Point32 holds it in), Hermite4PointPairAt the value
// at the lanes' fractions, as two floats.
struct THermite4PointPair {
    __m128d A, CD, D, P1;
};
inline THermite4PointPair Hermite4PointPair(__m128d P0, __m128d P1, __m128d P2, __m128d P3) {
    auto single = [](__m128d v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); };
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d a = single(_mm_mul_pd(half, _mm_sub_pd(P2, P0)));
    const __m128d b = single(_mm_sub_pd(P1, P2));
    const __m128d c = single(_mm_add_pd(a, b));
    const __m128d d = single(_mm_add_pd(_mm_add_pd(b, c), _mm_mul_pd(half, _mm_sub_pd(P3, P1))));
    return {a, _mm_add_pd(c, d), d, P1};
}
// Fraction holds each lane's fraction as a float does.
inline __m128 Hermite4PointPairAt(const THermite4PointPair& H, __m128d Fraction) {
    __m128d r = _mm_sub_pd(_mm_mul_pd(H.D, Fraction), H.CD);
    r = _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(r, Fraction), H.A), Fraction), H.P1);
    return _mm_cvtpd_ps(r);
}
#endif

inline double Hermite4Point64(double Fraction, const double* P) {
    const double a = 0.5 * (P[2] - P[0]);
    const double b = P[1] - P[2];
    const double c = a + b;
    const double d = b + c + 0.5 * (P[3] - P[1]);
    const double t = Fraction;
    return ((d * t - (c + d)) * t + a) * t + P[1];
}

// Lowers Value by Upper while it is at least Upper, then raises it by Upper
// while it is below Lower. Upper must be positive.
void WrapIndex(int32_t& Value, int32_t Upper, int32_t Lower = 0);

// A mod B in [0, B) for positive B, except that an odd integer quotient gives
// B. B must not be zero.
float FloatModulo32(float A, float B);

using TDAVMatrix32 = float[4][4];
using TDAVMatrix64 = double[4][4];
struct TSphereVector2D {
    float Azimuth, Polar;
};
struct TSphereVector3D {
    float Azimuth, Polar, Radius;
};
// Inline: the feedback delay network runs them once a sample.
inline float DotProduct4(const float* A, const float* B) {
    return float(double(A[0]) * B[0] + double(A[1]) * B[1] + double(A[2]) * B[2] + double(A[3]) * B[3]);
}
inline void ComponentMultiply4(float* A, const float* B) {
    for (int i = 0; i < 4; ++i)
        A[i] *= B[i];
}
// Row vector V times M: R[j] = sum over i of V[i]·M[i][j].
inline void VectorTimesMatrix4(const float* V, const TDAVMatrix32& M, float* R) {
    float r[4];
    for (int j = 0; j < 4; ++j)
        r[j] = V[0] * M[0][j] + V[1] * M[1][j] + V[2] * M[2][j] + V[3] * M[3][j];
    for (int j = 0; j < 4; ++j)
        R[j] = r[j];
}

// Zeroes a frame of Length samples outside StartIndex..EndIndex (inclusive,
// wrapping around the end when StartIndex >= EndIndex).
void ZeroOutsideWindow32(float* Data, int32_t StartIndex, int32_t EndIndex, int32_t Length);
void ZeroOutsideWindow64(double* Data, int32_t StartIndex, int32_t EndIndex, int32_t Length);

// Fast approximations.
// tan(x) by the rational form of four Doubles over eight octants.
double FastTangent64(double X);
// tan(w) by the two-term form after reducing w into 0..2π.
double FastTangent32(double W);
// cos(w) after quadrant reduction, three and four terms.
double FastCosine3(double W);
double FastCosine4(double W);
// log2 of a 32-bit float, three and four terms.
float FastLog2Terms3(float X);
float FastLog2Terms4(float X);
// 2^x, three terms.
float FastPower2(float X);
// sqrt by a bit-level start value and one Newton step.
double FastSqrt64(double Y);

} // namespace tarvo::dsp
