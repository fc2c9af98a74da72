// Trigonometric and rounding operators.
#include <cmath>

#include "modules/operators/pgOneInput.h"

namespace tarvo {

namespace {

float Sin(float x) {
    return std::sin(x);
}
float Cos(float x) {
    return std::cos(x);
}
float Tan(float x) {
    return std::tan(x);
}
// Folds any angle into -pi/2..pi/2 through asin(sin(x)), then scales by 2/pi so the wave spans
// -1..1. An x of pi/2 gives 1, and an x of pi comes back to about 0.
float Triangle(float x) {
    return std::asin(std::sin(x)) * 0.6366197723675813f;
}
// Inputs outside -1..1 give NaN, as they do in ACos.
float ASin(float x) {
    return std::asin(x);
}
float ACos(float x) {
    return std::acos(x);
}
// 0 and NaN give 10000, as patches expect.
float ATan(float x) {
    return (x == 0 || std::isnan(x)) ? 10000.0f : std::atan(x);
}
float DegToRad(float x) {
    return x * 0.017453292f;
}
float RadToDeg(float x) {
    return x * 57.29578f;
}
// The start value 0 is the result when the conversion fails without writing v.
float Round(float x) {
    int64_t v = 0;
    RoundToInt64(x, v);
    return static_cast<float>(v);
}
bool RoundFails(float x) {
    int64_t v;
    return !RoundToInt64(x, v);
}
// Integer parts saturate at the 64-bit range (NaN gives 0).
float Trunc(float x) {
    return static_cast<float>(TruncToInt64Sat(x));
}
// Truncation goes toward zero, so just a positive remainder needs one more: 2.3 gives t = 2 and
// then 3, while -2.3 gives t = -2 and stays there. The INT64_MAX test keeps t + 1 from
// overflowing, and NaN compares false, so it gives 0.
float Ceil(float x) {
    const int64_t t = TruncToInt64Sat(x);
    return static_cast<float>(t + ((x - static_cast<float>(t) > 0 && t < INT64_MAX) ? 1 : 0));
}
// The fraction keeps the sign of x: -2.75 gives -0.75.
float Frac(float x) {
    return x - std::trunc(x);
}

// A row names its function twice, as a plain pointer and as the MapOf argument; both must be the
// same function. Only Round also passes a failure test.
const TOneInputRow Rows[] = {
    {"TpgTrigonometric_Sin", 11, "Sin", "Operators", Sin, MapOf<Sin>, NAN, nullptr, -1, 1},
    {"TpgTrigonometric_Cos", 12, "Cos", "Operators", Cos, MapOf<Cos>},
    {"TpgTrigonometric_Tan", 454, "Tan", "Operators", Tan, MapOf<Tan>},
    {"TpgTrigonometric_Triangle", 788, "Triangle", "Operators", Triangle, MapOf<Triangle>, NAN, nullptr, -1,
     1},
    {"TpgTrigonometric_ArcSin", 26, "ASin", "Operators", ASin, MapOf<ASin>},
    {"TpgTrigonometric_ArcCos", 27, "ACos", "Operators", ACos, MapOf<ACos>},
    {"TpgTrigonometric_ArcTan", 301, "ATan", "Operators", ATan, MapOf<ATan>},
    {"TpgTrigonometric_Degree_To_Radian", 815, "Deg to Rad", "Operators", DegToRad, MapOf<DegToRad>},
    {"TpgTrigonometric_Radian_To_Degree", 816, "Rad to Deg", "Operators", RadToDeg, MapOf<RadToDeg>},
    {"TpgRounding_Round", 23, "Round", "Operators", Round, MapOf<Round>, NAN, RoundFails},
    {"TpgRounding_Trunc", 24, "Trunc", "Operators", Trunc, MapOf<Trunc>},
    {"TpgRounding_Ceil", 455, "Ceil", "Operators", Ceil, MapOf<Ceil>},
    {"TpgRounding_Frac", 453, "Frac", "Operators", Frac, MapOf<Frac>},
};

} // namespace

void TrigonometricKinds(std::vector<TModuleKind>& Out) {
    AppendOneInputKinds(Rows, std::size(Rows), Out);
}

} // namespace tarvo
