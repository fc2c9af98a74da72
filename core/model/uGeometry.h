#pragma once
// Float rectangles and points of the user interface, their rounding (to the
// nearest integer, halves to even) and the main screen's size and scale.
#include <cstdint>

#include "core/base/uPointTypes.h"

namespace tarvo {

TRectF RectFromXYWH(float X, float Y, float W, float H);
TRectF RoundRectFromXYWH(float X, float Y, float W, float H);
TRectF RoundRectF(float Left, float Top, float Right, float Bottom);
TPointF RoundPointF(const TPointF& P);
TPointF RoundedPointF(float X, float Y);
// Edges count as inside.
bool PointInRectF(const TPointF& P, const TRectF& R);
// Left offset of the n-th tool button of a file collection's tool bar.
float GetToolButtonPos(int32_t n);

// The platform's screen service, installed by the user-interface layer.
struct TScreenService {
    bool (*GetMainScreenSize)(float& width, float& height) = nullptr;
    bool (*GetMainScreenScale)(float& scale) = nullptr;
};
void SetScreenService(const TScreenService& service);
TPointF GetScreenSize(); // 1280 x 720 without a screen service
float GetScreenScale();  // 1 without a screen service
int32_t GetDisplayScaleFactor(int32_t Width);

} // namespace tarvo
