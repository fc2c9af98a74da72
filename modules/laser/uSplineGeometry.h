#pragma once
// The geometry of drawn spline trajectories, apart from any panel: the five
// views of the unit cube with zoom and centre, the uniform Catmull-Rom spline
// through doubled ends, the cursor that spends equal parameter time on each
// span, and the picking and insertion searches of the editor.
//
// Threads: pure functions over the caller's data; any thread.
#include <cstdint>
#include <vector>

#include "core/model/uSharedRecords.h"

namespace tarvo {

// A control point: X, Y, Z normalized (0 to 1, 0.5 the centre); W is 1 and never read.
struct TVector3D {
    float X = 0, Y = 0, Z = 0, W = 1;
};

// What the view mapping needs of a panel: the view, its zoom, and the working
// area in pixels (left border, top of the working area, width, height).
struct TSplineView {
    T3Dview view = t3dTopView;
    float ZoomFactor = 1;
    float CX = 0.5f, CY = 0.5f, CZ = 0.5f;
    float Left = 0, Top = 0, Width = 1, Height = 1;
};

// Normalized point to pixels (Z of the result 0.5), and back: the result
// starts as ADefault and gets the two axes the view shows.
TVector3D SplinePointToPix(const TSplineView& V, const TVector3D& P);
TVector3D SplinePixToPoint(const TSplineView& V, const TVector3D& Pix, const TVector3D& ADefault);
// Keeps the zoomed unit cube covering the view: each centre coordinate in
// [1 - ZF/2, ZF/2] (0.5 when ZF < 1).
void ClampZoomCenter(float ZF, float& CX, float& CY, float& CZ);
// The depth of P in the view (1 nearest).
float SplinePointDepth(T3Dview AView, const TVector3D& P);

// One coordinate of the uniform Catmull-Rom spline between p1 (t = 0) and p2 (t = 1).
inline float CatmullRom1(float p0, float p1, float p2, float p3, float t, float t2, float t3) {
    return 0.5f *
           (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 + (3 * p1 - p0 - 3 * p2 + p3) * t3);
}

// The uniform Catmull-Rom spline through list[a + 1] (t = 0) and list[a + 2]
// (t = 1); a past the last span takes the last span at t = 0.99999.
// ACount must be at least 4.
TVector3D CatmullRomPathPoint(const TVector3D* AList, int32_t ACount, int32_t a, float t);
// The straight segment from list[a] to list[a + 1], clamped the same way (ACount >= 2).
TVector3D LinearPathPoint(const TVector3D* AList, int32_t ACount, int32_t a, float t);

// The cursor at APos (clamped to 0..1) over the doubled-ends list ACalc of
// ANbPoints control points (ANbPoints + 2 entries): (0, 0, 0) below two
// points; Catmull-Rom above precision 2, straight segments at 2.
TVector3D SplineCursorPoint(const TVector3D* ACalc, int32_t ANbPoints, int32_t APrecision, float APos);

// X and Y of SplineCursorPoint at the positions j / ATotal for j from 0 to
// ACount - 1 (ACount <= ATotal + 1), given to AVisit(x, y): the loop of the
// laser conversion, with the choices made once for the whole curve.
template <class F>
void ForEachSplineCursorXY(const TVector3D* ACalc, int32_t ANbPoints, int32_t APrecision, int32_t ATotal,
                           int32_t ACount, F&& AVisit) {
    if (ANbPoints < 2 || !ACalc || ATotal <= 0) {
        for (int32_t j = 0; j < ACount; ++j)
            AVisit(0.0f, 0.0f);
        return;
    }
    const float spans = float(ANbPoints - 1), total = float(ATotal);
    const int32_t c = ANbPoints + 2;
    for (int32_t j = 0; j < ACount; ++j) {
        const float s = (float(j) / total) * spans;
        int32_t a = int32_t(s);
        float t = s - float(a);
        if (APrecision > 2) {
            if (a > c - 4) a = c - 4, t = 0.99999f;
            const TVector3D &P0 = ACalc[a], &P1 = ACalc[a + 1], &P2 = ACalc[a + 2], &P3 = ACalc[a + 3];
            const float t2 = t * t, t3 = t2 * t;
            AVisit(CatmullRom1(P0.X, P1.X, P2.X, P3.X, t, t2, t3),
                   CatmullRom1(P0.Y, P1.Y, P2.Y, P3.Y, t, t2, t3));
        } else {
            ++a;
            if (a > c - 2) a = c - 2, t = 0.99999f;
            AVisit((1 - t) * ACalc[a].X + t * ACalc[a + 1].X, (1 - t) * ACalc[a].Y + t * ACalc[a + 1].Y);
        }
    }
}

// The curve samples over the doubled-ends pixel list (ACount entries):
// APrecision samples per span, both ends included, spans 0 to ACount - 4.
// AVisit(span, sample index within the span, point) is called for each.
template <class F>
void ForEachSplineSample(const TVector3D* APix, int32_t ACount, int32_t APrecision, F&& AVisit) {
    if (APrecision < 2) APrecision = 2;
    const float d = float(APrecision - 1);
    for (int32_t i = 0; i <= ACount - 4; ++i)
        for (int32_t j = 0; j < APrecision; ++j)
            AVisit(i, j, CatmullRomPathPoint(APix, ACount, i, float(j) / d));
}

// The radius a point is drawn with: APointWidth, scaled by depth in 3-D when
// the size effect is on or AForce is set.
float SplinePointSize(bool AMode3D, bool AEffect, bool AForce, float APointWidth, T3Dview AView,
                      const TVector3D& P);

// The control point under the mouse (X, Y): among the entries 1.. of the
// doubled-ends pixel list within APointWidth + 1 pixels, the one drawn
// largest (forced size of the same entry of ACalc); the lowest index wins a
// tie, and a size of 0 never wins. -1 when none.
int32_t SplinePickPoint(const TVector3D* APix, const TVector3D* ACalc, int32_t ACount, float X, float Y,
                        bool AMode3D, float APointWidth, T3Dview AView);
// The index a point inserted at (X, Y) takes: i + 1 for the first curve
// segment of span i that passes within 5 pixels, -1 when none.
int32_t SplinePreviousPointOnTheLine(const TVector3D* APix, int32_t ACount, int32_t APrecision, float X,
                                     float Y);

// The default closed loop of nine points for the scale s (1 / zoom factor).
std::vector<TVector3D> DefaultSplineLoop(float s);

} // namespace tarvo
