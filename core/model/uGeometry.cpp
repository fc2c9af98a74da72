#include "core/model/uGeometry.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/model/uEVT.h"

namespace tarvo {

namespace {
std::mutex gScreenGuard;
TScreenService gScreenService;

float RoundF(float v) {
    return std::nearbyint(v);
}
} // namespace

TRectF RectFromXYWH(float X, float Y, float W, float H) {
    return {X, Y, X + W, Y + H};
}

TRectF RoundRectFromXYWH(float X, float Y, float W, float H) {
    return {RoundF(X), RoundF(Y), RoundF(X + W), RoundF(Y + H)};
}

TRectF RoundRectF(float Left, float Top, float Right, float Bottom) {
    return {RoundF(Left), RoundF(Top), RoundF(Right), RoundF(Bottom)};
}

TPointF RoundPointF(const TPointF& P) {
    return TPointF{RoundF(P.X), RoundF(P.Y)};
}

TPointF RoundedPointF(float X, float Y) {
    return {RoundF(X), RoundF(Y)};
}

bool PointInRectF(const TPointF& P, const TRectF& R) {
    return R.Left <= P.X && P.X <= R.Right && R.Top <= P.Y && P.Y <= R.Bottom;
}

float GetToolButtonPos(int32_t n) {
    return 2.0f + static_cast<float>(n - 1) * 15.0f;
}

void SetScreenService(const TScreenService& service) {
    std::lock_guard<std::mutex> g(gScreenGuard);
    gScreenService = service;
}

TPointF GetScreenSize() {
    TScreenService s;
    {
        std::lock_guard<std::mutex> g(gScreenGuard);
        s = gScreenService;
    }
    float w = 0, h = 0;
    if (s.GetMainScreenSize && s.GetMainScreenSize(w, h)) return {RoundF(w), RoundF(h)};
    return {1280, 720};
}

float GetScreenScale() {
    TScreenService s;
    {
        std::lock_guard<std::mutex> g(gScreenGuard);
        s = gScreenService;
    }
    float scale = 0;
    if (s.GetMainScreenScale && s.GetMainScreenScale(scale)) return RoundF(scale);
    return 1;
}

int32_t GetDisplayScaleFactor(int32_t Width) {
    if (Width < 1920) return 1;
    int32_t f = std::min<int32_t>(Width / 960, 4);
    return Width % f == 0 ? f : 1;
}

} // namespace tarvo
