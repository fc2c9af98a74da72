/*
 * Maps spline points between the unit cube and a view's pixels, evaluates the curve, and searches
 * it for picking and inserting points. The curve lists repeat their first and last control points,
 * so entry k holds control point k - 1, and every index here depends on that shift.
 * SplineCursorPoint turns a position into a span and a fraction, then hands both to one of the two
 * path functions. Nothing is kept between calls.
 */
#include "modules/laser/uSplineGeometry.h"

#include <algorithm>
#include <cmath>

#include "core/model/uMix.h"

namespace tarvo {

// Each branch is the exact inverse of the same branch in SplinePixToPoint, so a changed sign or
// centre must change in both. Front view, zoom 2, CX 0.5, P.X 0.75: u = 0.5 + 0.25 * 2 = 1, the
// right edge.
TVector3D SplinePointToPix(const TSplineView& V, const TVector3D& P) {
    const float ZF = V.ZoomFactor;
    float u = 0, v = 0;
    switch (V.view) {
    case t3dSideLeftView:
        u = V.CY - (0.5f - P.Y) * ZF;
        v = (0.5f - P.Z) * ZF + V.CZ;
        break;
    // Mirror image of the left view, centre included. With CY 0.7, zoom 1 and Y 0.25 the left view
    // gives u = 0.45 and this one 0.55.
    case t3dSideRightView:
        u = (0.5f - P.Y) * ZF + (1 - V.CY);
        v = (0.5f - P.Z) * ZF + V.CZ;
        break;
    case t3dFrontView:
        u = V.CX - (0.5f - P.X) * ZF;
        v = (0.5f - P.Z) * ZF + V.CZ;
        break;
    case t3dRearView:
        u = (0.5f - P.X) * ZF + (1 - V.CX);
        v = (0.5f - P.Z) * ZF + V.CZ;
        break;
    default:
        u = V.CX - (0.5f - P.X) * ZF;
        v = V.CY - (0.5f - P.Y) * ZF;
        break;
    }
    return {V.Left + u * V.Width, V.Top + v * V.Height, 0.5f, 1};
}

TVector3D SplinePixToPoint(const TSplineView& V, const TVector3D& Pix, const TVector3D& ADefault) {
    // A zero or negative zoom counts as 1, and an empty area gives 1 for its coordinate, so
    // nothing divides by zero.
    const float ZF = V.ZoomFactor > 0 ? V.ZoomFactor : 1;
    const float u = V.Width > 0 ? (Pix.X - V.Left) / V.Width : 1;
    const float v = V.Height > 0 ? (Pix.Y - V.Top) / V.Height : 1;
    TVector3D r = ADefault;
    switch (V.view) {
    case t3dSideLeftView:
        r.Y = 0.5f + (u - V.CY) / ZF;
        r.Z = 0.5f - (v - V.CZ) / ZF;
        break;
    case t3dSideRightView:
        r.Y = 0.5f - (u - (1 - V.CY)) / ZF;
        r.Z = 0.5f - (v - V.CZ) / ZF;
        break;
    case t3dFrontView:
        r.X = 0.5f + (u - V.CX) / ZF;
        r.Z = 0.5f - (v - V.CZ) / ZF;
        break;
    case t3dRearView:
        r.X = 0.5f - (u - (1 - V.CX)) / ZF;
        r.Z = 0.5f - (v - V.CZ) / ZF;
        break;
    default:
        r.X = 0.5f + (u - V.CX) / ZF;
        r.Y = 0.5f + (v - V.CY) / ZF;
        break;
    }
    return r;
}

// The zoomed cube spans C - ZF/2 to C + ZF/2 and must reach both 0 and 1. Zoom 1 allows only 0.5,
// zoom 2 allows 0 to 1, zoom 4 allows -1 to 2.
void ClampZoomCenter(float ZF, float& CX, float& CY, float& CZ) {
    float lo = 0.5f, hi = 0.5f;
    if (!(ZF < 1)) {
        hi = ZF / 2;
        lo = 1 - hi;
    }
    for (float* c : {&CX, &CY, &CZ})
        *c = std::max(lo, std::min(hi, *c));
}

float SplinePointDepth(T3Dview AView, const TVector3D& P) {
    switch (AView) {
    case t3dSideLeftView:
        return 1 - P.X;
    case t3dSideRightView:
        return P.X;
    case t3dFrontView:
        return P.Y;
    case t3dRearView:
        return 1 - P.Y;
    default:
        return P.Z;
    }
}

TVector3D CatmullRomPathPoint(const TVector3D* AList, int32_t ACount, int32_t a, float t) {
    // Entry a + 3 must exist. Nine control points make 11 entries, so the last span is 7; the
    // cursor at position 1 asks for span 8 and gets 7 just before its end. A negative a becomes 0
    // but keeps its t.
    if (a > ACount - 4) {
        a = ACount - 4;
        t = 0.99999f;
    } else {
        a = std::max(a, 0);
    }
    const TVector3D &P0 = AList[a], &P1 = AList[a + 1], &P2 = AList[a + 2], &P3 = AList[a + 3];
    const float t2 = t * t, t3 = t2 * t;
    return {CatmullRom1(P0.X, P1.X, P2.X, P3.X, t, t2, t3), CatmullRom1(P0.Y, P1.Y, P2.Y, P3.Y, t, t2, t3),
            CatmullRom1(P0.Z, P1.Z, P2.Z, P3.Z, t, t2, t3), 1};
}

TVector3D LinearPathPoint(const TVector3D* AList, int32_t ACount, int32_t a, float t) {
    if (a > ACount - 2) {
        a = ACount - 2;
        t = 0.99999f;
    } else {
        a = std::max(a, 0);
    }
    const TVector3D &A = AList[a], &B = AList[a + 1];
    return {(1 - t) * A.X + t * B.X, (1 - t) * A.Y + t * B.Y, (1 - t) * A.Z + t * B.Z, 1};
}

TVector3D SplineCursorPoint(const TVector3D* ACalc, int32_t ANbPoints, int32_t APrecision, float APos) {
    TVector3D r{0, 0, 0, 1};
    if (ANbPoints < 2 || !ACalc) return r;
    // NaN goes to 0 with the values below it.
    const float pos = APos >= 1 ? 1.0f : APos > 0 ? APos : 0.0f;
    const float s = pos * float(ANbPoints - 1);
    const int32_t span = int32_t(s);
    const float f = s - float(span);
    // The spline's span a already starts at entry a + 1, while the straight segment starts at
    // entry a, hence span + 1. Three points at position 0.75: s = 1.5, halfway from the second
    // point to the third.
    return APrecision > 2 ? CatmullRomPathPoint(ACalc, ANbPoints + 2, span, f)
                          : LinearPathPoint(ACalc, ANbPoints + 2, span + 1, f);
}

float SplinePointSize(bool AMode3D, bool AEffect, bool AForce, float APointWidth, T3Dview AView,
                      const TVector3D& P) {
    // Depth 0 still draws a quarter of the width: for width 8, depth 0 gives 2 and depth 1 gives
    // 8.
    if (AMode3D && (AEffect || AForce)) return (SplinePointDepth(AView, P) * 0.75f + 0.25f) * APointWidth;
    return APointWidth;
}

int32_t SplinePickPoint(const TVector3D* APix, const TVector3D* ACalc, int32_t ACount, float X, float Y,
                        bool AMode3D, float APointWidth, T3Dview AView) {
    int32_t r = -1;
    float best = 0;
    // Entry 0 repeats entry 1, so it is skipped. The strict comparison below also keeps the
    // repeated last entry from beating the one before it.
    for (int32_t i = 1; i < ACount; ++i) {
        if (std::hypot(APix[i].X - X, APix[i].Y - Y) >= APointWidth + 1) continue;
        const float s = SplinePointSize(AMode3D, false, true, APointWidth, AView, ACalc[i]);
        if (s > best) {
            best = s;
            r = i - 1;
        }
    }
    return r;
}

int32_t SplinePreviousPointOnTheLine(const TVector3D* APix, int32_t ACount, int32_t APrecision, float X,
                                     float Y) {
    int32_t r = -1;
    bool first = true;
    TVector3D prev{};
    ForEachSplineSample(APix, ACount, APrecision, [&](int32_t i, int32_t, const TVector3D& p) {
        // The sample loop cannot be stopped from here, so the samples after the first hit are
        // ignored.
        if (r >= 0) return;
        if (!first && PointNearSegment(X, Y, prev.X, prev.Y, p.X, p.Y, 5)) r = i + 1;
        first = false;
        prev = p;
    });
    return r;
}

// The last point repeats the first to close the loop. The scale cancels the zoom: the top point is
// at Y 0.08 for s = 1 and at 0.29 for s = 0.5, which a centred zoom of 2 shows at 0.08 again.
std::vector<TVector3D> DefaultSplineLoop(float s) {
    const float xy[9][2] = {{0.5f, 0.5f - 0.42f * s}, {0.5f + 0.29f * s, 0.5f - 0.3f * s},
                            {0.5f + 0.42f * s, 0.5f}, {0.5f + 0.29f * s, 0.5f + 0.29f * s},
                            {0.5f, 0.5f + 0.42f * s}, {0.5f - 0.3f * s, 0.5f + 0.29f * s},
                            {0.5f - 0.42f * s, 0.5f}, {0.5f - 0.3f * s, 0.5f - 0.3f * s},
                            {0.5f, 0.5f - 0.42f * s}};
    std::vector<TVector3D> r;
    for (const auto& p : xy)
        r.push_back({p[0], p[1], 0.5f, 1});
    return r;
}

} // namespace tarvo
