/*
 * Turns values into fader positions and back, and typed text into numbers. ValueToFaderPosition
 * and FaderPositionToValue undo each other inside the range, apart from integer rounding, so a
 * change to one curve needs its inverse changed too. ReadNumberListText limits its numbers with
 * ClipMinFirst. No state is kept between calls; results go into the return value or the caller's
 * objects.
 */
#include "controls/standard/uFaderValues.h"

#include <algorithm>
#include <cmath>

#include "core/base/uBasicUtils.h"
#include "core/base/uMaths.h"
#include "core/model/uEVT.h"

namespace tarvo {

// With "pix", linear, and a range of 0 to 2000, one pixel moves the position by 1/2000, which is
// one unit of value. Otherwise a travel of 200 gives 1/200, and a travel below 1 counts as 1, so
// the division never meets zero.
float DragPositionStepPerPixel(float AMin, float AMax, int32_t ALogScale, const std::string& ASymbol,
                               float ATravel) {
    const float range = std::fabs(AMax - AMin);
    if (ASymbol == "pix" && range > 1 && (ALogScale < LogScaleLog || ALogScale > LogScaleExp)) return 1.0f / range;
    return 1.0f / std::max(1.0f, ATravel);
}

float ValueToFaderPosition(float v, float AMin, float AMax, int32_t ALogScale) {
    float f = AMax > AMin ? (v - AMin) / (AMax - AMin) : 0.0f;
    f = std::clamp(f, 0.0f, 1.0f);
    // std::clamp lets NaN through, so NaN is turned into position 0 here.
    if (std::isnan(f)) f = 0.0f;
    switch (ALogScale) {
    case LogScaleLog:
        return std::pow(f, 0.25f);
    case LogScaleExp:
        return f * f;
    default:
        return f;
    }
}

float RoundFloatHalfEven(float v) {
    if (!std::isfinite(v)) return v;
    return std::nearbyint(v);
}

// On 0 to 100, position 0.5 gives 0.5^4 = 0.0625 with the logarithmic curve, so 6.25, or 6 when
// rounded. The exponential curve gives the square root, about 70.7.
float FaderPositionToValue(float p, float AMin, float AMax, int32_t ALogScale, bool AIsInteger,
                           float AUnchanged) {
    const float m = std::fabs(p);
    float x = p;
    if (ALogScale == LogScaleLog)
        x = m * m * m * m;
    else if (ALogScale == LogScaleExp)
        x = std::sqrt(m);
    float value = AMax > AMin ? AMin + (AMax - AMin) * x : AUnchanged;
    return AIsInteger ? RoundFloatHalfEven(value) : value;
}

// With AMin 10 and AMax 0, the value 5 becomes 0 here but 10 in ClipMinFirst. On a proper range
// both agree, and NaN passes through either one.
float ClipMaxFirst(float v, float AMin, float AMax) {
    if (v > AMax) return AMax;
    if (v < AMin) return AMin;
    return v;
}

float ClipMinFirst(float v, float AMin, float AMax) {
    if (v < AMin) return AMin;
    if (v > AMax) return AMax;
    return v;
}

// "1,5;abc;-2" stores 1.5 and -2, returns 2 and leaves "1.5;-2;" in AValueText. With
// ANegativeByDefault the first number is stored as -1.5, while its text stays "1.5". The input is
// copied before AValueText is cleared, so both may be the same string.
int32_t ReadNumberListText(TEVT& E, const std::string& AText, bool ANegativeByDefault,
                           std::string& AValueText) {
    std::string rest = AText;
    std::replace(rest.begin(), rest.end(), ',', '.');
    AValueText.clear();
    int32_t k = 0;
    while (!rest.empty()) {
        const size_t sep = rest.find(';');
        const std::string token = rest.substr(0, sep);
        rest = sep == std::string::npos ? std::string() : rest.substr(sep + 1);
        const bool signedToken = token.find_first_of("+-") != std::string::npos;
        float v;
        // The whole 64 bits: a typed integer beyond 32 bits is still that number.
        if (IsIntegerText(token))
            v = static_cast<float>(StrToIntSafe(token));
        else if (IsFloatText(token))
            v = static_cast<float>(StrToFloatSafe(token));
        else
            continue;
        ++k;
        // The length grows before the write, so that element k - 1 exists.
        E.setLen(k);
        if (ANegativeByDefault && !signedToken) v = -v;
        if (E.MinMaxNoLimit == 0) v = ClipMinFirst(v, E.FMin, E.FMax);
        E.Pvalue[k - 1] = v;
        AValueText += token + ";";
    }
    return k;
}

// AValue is written only on success. A parsed number wider than 32 bits keeps its low 32 bits.
bool ReadCardinalText(const std::string& AText, uint32_t& AValue) {
    const std::string text = AText.find('$') != std::string::npos ? AText : "$" + AText;
    int64_t v = 0;
    if (!TextToInt64(text, v)) return false;
    AValue = static_cast<uint32_t>(v);
    return true;
}

} // namespace tarvo
