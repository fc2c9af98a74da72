/*
 * Numeric helpers for wrapping, window blanking and fast approximations of tan, cos, log2, 2^x and
 * sqrt. The approximations fold the argument or split its float bits, evaluate a short core on
 * what remains, then undo the split. FastTangent32 first folds its angle through FloatModulo32;
 * FastTangent64 and the cosines take theirs as given.
 */
#include "audio/dsp/uDspMath.h"

#include <bit>
#include <cmath>
#include <numbers>

namespace tarvo::dsp {

void SineCosine64(double Angle, double& SinValue, double& CosValue) {
    const long double a = Angle;
    SinValue = static_cast<double>(std::sin(a));
    CosValue = static_cast<double>(std::cos(a));
}

void SineCosine32(float Angle, float& SinValue, float& CosValue) {
    SinValue = std::sin(Angle);
    CosValue = std::cos(Angle);
}

int32_t RoundLog2(int32_t Value) {
    const float l = std::log(static_cast<float>(Value)) * 1.4426950216293335f;
    return static_cast<int32_t>(std::nearbyint(l));
}

void WrapIndex(int32_t& Value, int32_t Upper, int32_t Lower) {
    while (Value >= Upper)
        Value -= Upper;
    while (Value < Lower)
        Value += Upper;
}

float FloatModulo32(float A, float B) {
    const float q = A / B;
    // Rounding q - 0.5 acts as a floor, for negatives too: q = 2.3 gives n = 2 and 0.3 B, q =
    // -0.25 gives n = -1 and 0.75 B. Ties go to even, so q = 3 gives n = 2 and the result B.
    const int64_t n = static_cast<int64_t>(std::nearbyint(double(q) - 0.5));
    return float((double(q) - double(n)) * B);
}

namespace {
template <typename T> void ZeroOutside(T* Data, int32_t StartIndex, int32_t EndIndex, int32_t Length) {
    auto zero = [Data](int32_t from, int32_t to) { // inclusive; empty when to < from
        for (int32_t i = from; i <= to; ++i)
            Data[i] = 0;
    };
    if (StartIndex < EndIndex) {
        zero(0, StartIndex - 1);
        zero(EndIndex + 1, Length - 1);
    } else {
        // The window wraps, so only the gap between its end and start is cleared: start 6, end 1
        // of 8 zeroes 2 to 5. Equal indices make the gap empty and keep the whole frame.
        zero(EndIndex + 1, StartIndex - 1);
    }
}
} // namespace

void ZeroOutsideWindow32(float* Data, int32_t StartIndex, int32_t EndIndex, int32_t Length) {
    ZeroOutside(Data, StartIndex, EndIndex, Length);
}
void ZeroOutsideWindow64(double* Data, int32_t StartIndex, int32_t EndIndex, int32_t Length) {
    ZeroOutside(Data, StartIndex, EndIndex, Length);
}

// Fast approximations.

namespace {
constexpr double Pi = std::numbers::pi;

// tan(y) for |y| <= π/4.
double Tangent64Core(double y) {
    const double v = ApproxFourOverPi * y, v2 = v * v;
    return v * (TangentTerms64[0] + TangentTerms64[1] * v2) /
           (TangentTerms64[2] + v2 * (TangentTerms64[3] + v2));
}
// tan(u) for |u| <= π/4, two Single terms over u scaled by 4/π.
double Tangent32Core(double u) {
    const double v = ApproxFourOverPi * u;
    return TangentTerms32[0] * v / (TangentTerms32[1] + v * v);
}
} // namespace

// The index is the nearest multiple of π/4, and cases 1 to 7 apply a tangent identity about π/2,
// π, 3π/2 or 2π: X = 2.5 gives 3.18, case 3, and -tan(0.64) = -0.75. X is not reduced first, so
// another index goes to the core unchanged.
double FastTangent64(double X) {
    switch (static_cast<int64_t>(std::nearbyint(X * ApproxFourOverPi))) {
    case 1: return 1 / Tangent64Core(ApproxHalfPi - X);
    case 2: return -1 / Tangent64Core(X - ApproxHalfPi);
    case 3: return -Tangent64Core(Pi - X);
    case 4: return Tangent64Core(X - Pi);
    case 5: return 1 / Tangent64Core(ApproxThreeHalfPi - X);
    case 6: return -1 / Tangent64Core(X - ApproxThreeHalfPi);
    case 7: return -Tangent64Core(2 * Pi - X);
    default: return Tangent64Core(X);
    }
}

double FastTangent32(double W) {
    const double a = std::fabs(FloatModulo32(float(W), float(2 * Pi)));
    switch (static_cast<int64_t>(std::nearbyint(a * ApproxFourOverPi))) {
    case 1: return 1 / Tangent32Core(ApproxHalfPi - a);
    case 2: return -1 / Tangent32Core(a - ApproxHalfPi);
    case 3: return -Tangent32Core(Pi - a);
    case 4: return Tangent32Core(a - Pi);
    case 5: return 1 / Tangent32Core(ApproxThreeHalfPi - a);
    case 6: return -1 / Tangent32Core(a - ApproxThreeHalfPi);
    case 7: return -Tangent32Core(2 * Pi - a);
    // The last sixteenth of the turn: tan has period π, so the angle a − 2π
    // near 0 serves.
    case 8: return Tangent32Core(a - 2 * Pi);
    default: return Tangent32Core(a);
    }
}

namespace {
double Cosine3Core(double y) {
    const double y2 = y * y;
    return CosineTerms3[0] + y2 * (CosineTerms3[1] + CosineTerms3[2] * y2);
}
double Cosine4Core(double y) {
    const double x = y * y;
    return ((CosineTerms4[3] * x + CosineTerms4[2]) * x + CosineTerms4[1]) * x + CosineTerms4[0];
}
template <double (*Core)(double)> double FastCosine(double W) {
    // Subtracting 0.5 makes the rounding pick the quadrant, which is then mirrored onto the first:
    // W = 2 gives 0.77, case 1, and -cos(1.14) = -0.42. The cores are even, so a small negative W
    // works through the default.
    switch (static_cast<int64_t>(std::nearbyint(W * ApproxTwoOverPi - 0.5))) {
    case 1: return -Core(Pi - W);
    case 2: return -Core(W - Pi);
    case 3: return Core(2 * Pi - W);
    default: return Core(W);
    }
}
// The mantissa forced into [1, 2) (sign kept) and the raw exponent minus 128.
void SplitFloat(float X, float& m, int32_t& e) {
    const uint32_t bits = std::bit_cast<uint32_t>(X);
    m = std::bit_cast<float>((bits & 0x807FFFFFu) | 0x3F800000u);
    e = int32_t((bits >> 23) & 0xFF) - 128;
}
} // namespace

double FastCosine3(double W) { return FastCosine<Cosine3Core>(W); }
double FastCosine4(double W) { return FastCosine<Cosine4Core>(W); }

float FastLog2Terms3(float X) {
    float m;
    int32_t e;
    // Since e is biased by 128 and not 127, the polynomial supplies log2(m) + 1: X = 8 gives m =
    // 1, e = 2 and about 3.005. Zero comes out near -127, not minus infinity.
    SplitFloat(X, m, e);
    return (Log2Terms3[0] * m + Log2Terms3[1]) * m + Log2Terms3[2] + float(e);
}

float FastLog2Terms4(float X) {
    float m;
    int32_t e;
    SplitFloat(X, m, e);
    return ((Log2Terms4[0] * m + Log2Terms4[1]) * m + Log2Terms4[2]) * m + float(e) + Log2Terms4[3];
}

float FastPower2(float X) {
    const float k = std::nearbyint(X);
    const float f = X - k;
    const int32_t ki = static_cast<int32_t>(k);
    if (ki < -126) return 0;
    if (ki > 127) return INFINITY;
    // ki + 127 is within 1 to 254 here, the exponents of normal floats, so the shift builds 2^ki
    // exactly. X = 3.25 gives 8 times about 1.189, or 9.51.
    const float scale = std::bit_cast<float>(uint32_t(ki + 127) << 23);
    return scale * (1 + f * (Power2Terms3[0] + f * (Power2Terms3[1] + f * Power2Terms3[2])));
}

double FastSqrt64(double Y) {
    // Shifting the bits right halves the exponent, and the two constants restore its bias. Y = 2
    // starts at 1.5 and the Newton step gives 1.4167. Y must be positive.
    const uint64_t bits = ((std::bit_cast<uint64_t>(Y) - (uint64_t(1) << 52)) >> 1) + (uint64_t(1) << 61);
    const double r = std::bit_cast<double>(bits);
    return 0.5 * (r + Y / r);
}

} // namespace tarvo::dsp
