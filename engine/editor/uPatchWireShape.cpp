/*
 * Turns a wire's two ends into geometry, either a straight segment or one cubic Bezier whose
 * control points come from Handles. WirePath passes the curve itself to a path, while
 * DistanceToWire measures against the polyline that WirePoints samples with the same control
 * points, so both must keep using Handles.
 */
#include "engine/editor/uPatchWireShape.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/uUiCanvas.h"

namespace tarvo {

namespace {
constexpr int CurveSteps = 24;

// The curve's handles: horizontal, half the width apart, at least 30 pixels.
void Handles(const TWireShape& S, TPointF& C1, TPointF& C2) {
    // Ends at X 100 and 0 give k = 50 and handles at X 150 and -50, so a backward wire still
    // leaves to the right and arrives from the left.
    const float k = std::max(30.0f, std::fabs(S.B.X - S.A.X) / 2);
    C1 = {S.A.X + k, S.A.Y};
    C2 = {S.B.X - k, S.B.Y};
}

float SegmentDistance(const TPointF& P, const TPointF& A, const TPointF& B) {
    const float vx = B.X - A.X, vy = B.Y - A.Y;
    const float len2 = vx * vx + vy * vy;
    // A zero-length segment takes t = 0 and measures to A, which avoids dividing by zero.
    float t = len2 > 0 ? ((P.X - A.X) * vx + (P.Y - A.Y) * vy) / len2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = A.X + t * vx - P.X, dy = A.Y + t * vy - P.Y;
    return std::sqrt(dx * dx + dy * dy);
}
} // namespace

std::vector<TPointF> WirePoints(const TWireShape& S) {
    if (!S.Curve) return {S.A, S.B};
    TPointF c1, c2;
    Handles(S, c1, c2);
    std::vector<TPointF> pts;
    pts.reserve(CurveSteps + 1);
    for (int i = 0; i <= CurveSteps; ++i) {
        const float t = float(i) / CurveSteps, u = 1 - t;
        const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        pts.push_back(
            {a * S.A.X + b * c1.X + c * c2.X + d * S.B.X, a * S.A.Y + b * c1.Y + c * c2.Y + d * S.B.Y});
    }
    return pts;
}

void WirePath(const TWireShape& S, TPathData& Out) {
    Out.Clear();
    Out.MoveTo(S.A);
    if (!S.Curve) {
        Out.LineTo(S.B);
        return;
    }
    TPointF c1, c2;
    Handles(S, c1, c2);
    Out.CurveTo(c1, c2, S.B);
}

float DistanceToWire(const TWireShape& S, const TPointF& P) {
    const std::vector<TPointF> pts = WirePoints(S);
    // WirePoints returns at least two points, so pts[0] exists.
    float best = SegmentDistance(P, pts[0], pts[0]);
    for (size_t i = 1; i < pts.size(); ++i)
        best = std::min(best, SegmentDistance(P, pts[i - 1], pts[i]));
    return best;
}

} // namespace tarvo
