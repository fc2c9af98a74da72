// The geometry of spline trajectories without a panel: the five views at
// zooms 1 to 16 with the clamped centre, the Catmull-Rom samples against the
// spline's matrix form, the cursor's equal time per span, picking by depth and
// the insertion search along the drawn curve.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "modules/laser/uSplineGeometry.h"

namespace tarvo::testing {
namespace {

TSplineView View(T3Dview v, float zf, float cx, float cy, float cz) {
    TSplineView s;
    s.view = v;
    s.ZoomFactor = zf;
    s.CX = cx, s.CY = cy, s.CZ = cz;
    s.Left = 3, s.Top = 20, s.Width = 200, s.Height = 100;
    return s;
}

TEST(SplineGeometry, ViewsPlaceTheCubeAxesAndReadThemBack) {
    // At zoom 1 the centre is forced to the middle and each view shows the
    // cube filling the working area: where the corner (0, 0, 0) and the point
    // (0.25, 0.75, 0.9) land, in fractions of the working area.
    struct {
        T3Dview v;
        float u0, v0, u1, v1, depth1;
    } cases[] = {
        {t3dTopView, 0, 0, 0.25f, 0.75f, 0.9f},       // X right, Y down, depth Z
        {t3dSideLeftView, 0, 1, 0.75f, 0.1f, 0.75f},  // Y right, Z up, depth 1 - X
        {t3dSideRightView, 1, 1, 0.25f, 0.1f, 0.25f}, // Y left, Z up, depth X
        {t3dFrontView, 0, 1, 0.25f, 0.1f, 0.75f},     // X right, Z up, depth Y
        {t3dRearView, 1, 1, 0.75f, 0.1f, 0.25f},      // X left, Z up, depth 1 - Y
    };
    for (const auto& c : cases) {
        float cx = 0.2f, cy = 0.9f, cz = 0.7f;
        ClampZoomCenter(1, cx, cy, cz);
        EXPECT_EQ(cx, 0.5f);
        const TSplineView v = View(c.v, 1, cx, cy, cz);
        const TVector3D a = SplinePointToPix(v, {0, 0, 0, 1}),
                        b = SplinePointToPix(v, {0.25f, 0.75f, 0.9f, 1});
        EXPECT_NEAR(a.X, 3 + 200 * c.u0, 1e-3) << c.v;
        EXPECT_NEAR(a.Y, 20 + 100 * c.v0, 1e-3) << c.v;
        EXPECT_NEAR(b.X, 3 + 200 * c.u1, 1e-3) << c.v;
        EXPECT_NEAR(b.Y, 20 + 100 * c.v1, 1e-3) << c.v;
        EXPECT_NEAR(SplinePointDepth(c.v, {0.25f, 0.75f, 0.9f, 1}), c.depth1, 1e-6) << c.v;
    }
    // Every view and zoom with a centre pushed to its bound: pixels and back
    // give the point again, and the axis the view hides keeps the default.
    const TVector3D p{0.3f, 0.6f, 0.8f, 1}, def{-7, -8, -9, 1};
    for (int view = 0; view < 5; ++view)
        for (float zf : {1.0f, 2.0f, 4.0f, 16.0f}) {
            float cx = 9, cy = -9, cz = 0.6f;
            ClampZoomCenter(zf, cx, cy, cz);
            EXPECT_EQ(cx, zf / 2) << zf;
            EXPECT_EQ(cy, 1 - zf / 2) << zf;
            const TSplineView v = View(T3Dview(view), zf, cx, cy, cz);
            const TVector3D q = SplinePixToPoint(v, SplinePointToPix(v, p), def);
            const bool showsX = view == t3dTopView || view == t3dFrontView || view == t3dRearView;
            const bool showsY = view != t3dFrontView && view != t3dRearView;
            const bool showsZ = view != t3dTopView;
            EXPECT_NEAR(q.X, showsX ? p.X : def.X, 1e-4) << view << " " << zf;
            EXPECT_NEAR(q.Y, showsY ? p.Y : def.Y, 1e-4) << view << " " << zf;
            EXPECT_NEAR(q.Z, showsZ ? p.Z : def.Z, 1e-4) << view << " " << zf;
        }
    // Zoom 4: the centre is limited to -1..2; a zoom below 1 forces the middle.
    float cx = -5, cy = 5, cz = 1;
    ClampZoomCenter(4, cx, cy, cz);
    EXPECT_EQ(cx, -1);
    EXPECT_EQ(cy, 2);
    EXPECT_EQ(cz, 1);
    ClampZoomCenter(0.5f, cx, cy, cz);
    EXPECT_EQ(cy, 0.5f);
    // Top view, zoom 2: the cube's middle lands on the zoom centre (0.75, 0.75),
    // so the middle of the working area shows (0.375, 0.375).
    const TVector3D m = SplinePixToPoint(View(t3dTopView, 2, 0.75f, 0.75f, 0.5f), {103, 70, 0, 1}, def);
    EXPECT_NEAR(m.X, 0.375f, 1e-6);
    EXPECT_NEAR(m.Y, 0.375f, 1e-6);
}

// The uniform Catmull-Rom spline in its matrix form, in double precision.
double CatmullRom(double p0, double p1, double p2, double p3, double t) {
    const double M[4][4] = {{0, 2, 0, 0}, {-1, 0, 1, 0}, {2, -5, 4, -1}, {-1, 3, -3, 1}};
    const double T[4] = {1, t, t * t, t * t * t}, P[4] = {p0, p1, p2, p3};
    double r = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r += T[i] * M[i][j] * P[j];
    return 0.5 * r;
}

TEST(SplineGeometry, CatmullRomSamplesMatchTheMatrixForm) {
    std::mt19937 g(7);
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<TVector3D> l(6);
    for (TVector3D& p : l)
        p = {u(g), u(g), u(g), 1};
    const int32_t c = int32_t(l.size());
    struct {
        int32_t a;
        float t;
        int32_t spanUsed;
        double tUsed;
    } cases[] = {
        {0, 0, 0, 0},          {0, 0.25f, 0, 0.25}, {1, 0.5f, 1, 0.5},
        {2, 1, 2, 1},          {-3, 0.5f, 0, 0.5}, // below 0: the first span
        {3, 0.1f, 2, 0.99999},                     // past the last span: the last one, nearly at its end
    };
    for (const auto& k : cases) {
        const TVector3D r = CatmullRomPathPoint(l.data(), c, k.a, k.t);
        const auto& P = l;
        const int32_t a = k.spanUsed;
        EXPECT_NEAR(r.X, CatmullRom(P[a].X, P[a + 1].X, P[a + 2].X, P[a + 3].X, k.tUsed), 1e-5)
            << k.a << " " << k.t;
        EXPECT_NEAR(r.Y, CatmullRom(P[a].Y, P[a + 1].Y, P[a + 2].Y, P[a + 3].Y, k.tUsed), 1e-5) << k.a;
        EXPECT_NEAR(r.Z, CatmullRom(P[a].Z, P[a + 1].Z, P[a + 2].Z, P[a + 3].Z, k.tUsed), 1e-5) << k.a;
    }
    // The span runs from its second point (t = 0) to its third (t = 1).
    const TVector3D s0 = CatmullRomPathPoint(l.data(), c, 1, 0), s1 = CatmullRomPathPoint(l.data(), c, 1, 1);
    EXPECT_NEAR(s0.X, l[2].X, 1e-6);
    EXPECT_NEAR(s1.Y, l[3].Y, 1e-6);
}

TEST(SplineGeometry, CursorSpendsEqualTimeOnEachSpan) {
    // Three control points, ends doubled.
    const std::vector<TVector3D> pts{{0.1f, 0.2f, 0, 1}, {0.8f, 0.3f, 0, 1}, {0.5f, 0.9f, 0, 1}};
    std::vector<TVector3D> calc{pts[0]};
    calc.insert(calc.end(), pts.begin(), pts.end());
    calc.push_back(pts[2]);
    struct {
        int32_t precision;
        float pos;
        float x, y, tol;
    } cases[] = {
        {2, 0, 0.1f, 0.2f, 1e-6f},       {2, 0.5f, 0.8f, 0.3f, 1e-6f},  {2, 1, 0.5f, 0.9f, 0},
        {2, 0.25f, 0.45f, 0.25f, 1e-6f}, // half-way along the first straight span
        {10, 0, 0.1f, 0.2f, 1e-6f},      {10, 0.5f, 0.8f, 0.3f, 1e-6f}, {10, -3, 0.1f, 0.2f, 1e-6f},
        {10, 7, 0.5f, 0.9f, 1e-4f},
    };
    for (const auto& c : cases) {
        const TVector3D r = SplineCursorPoint(calc.data(), 3, c.precision, c.pos);
        EXPECT_NEAR(r.X, c.x, c.tol) << c.precision << " " << c.pos;
        EXPECT_NEAR(r.Y, c.y, c.tol) << c.precision << " " << c.pos;
    }
    // At 1 the smooth cursor stops marginally short of the last point.
    const TVector3D end = SplineCursorPoint(calc.data(), 3, 10, 1);
    EXPECT_NE(end.X, 0.5f);
    EXPECT_NEAR(end.X, 0.5f, 1e-4);
    // Fewer than two points: the origin.
    const TVector3D one = SplineCursorPoint(calc.data(), 1, 10, 0.5f);
    EXPECT_EQ(one.X, 0);
    EXPECT_EQ(one.Y, 0);
    // Two points: the smooth curve stays on the segment between them.
    const std::vector<TVector3D> two{
        {0.2f, 0.2f, 0, 1}, {0.2f, 0.2f, 0, 1}, {0.6f, 0.4f, 0, 1}, {0.6f, 0.4f, 0, 1}};
    for (float pos : {0.1f, 0.37f, 0.8f}) {
        const TVector3D r = SplineCursorPoint(two.data(), 2, 10, pos);
        EXPECT_NEAR(r.Y - 0.2f, (r.X - 0.2f) * 0.5f, 1e-6) << pos;
    }
}

TEST(SplineGeometry, PickingPrefersTheNearerPointAndInsertionFollowsTheCurve) {
    // Pixel list (ends doubled) and the same points normalized: points 0 and
    // 1 overlap on screen; in the top view depth is Z.
    const std::vector<TVector3D> pix{{50, 50}, {50, 50}, {52, 50}, {150, 50}, {150, 50}};
    const std::vector<TVector3D> calc{{0, 0, 0.2f}, {0, 0, 0.2f}, {0, 0, 0.9f}, {0, 0, 0.5f}, {0, 0, 0.5f}};
    struct {
        bool mode3D;
        float width, x, y;
        int32_t want;
    } cases[] = {
        {true, 5, 51, 50, 1},      // the deeper (nearer) of the two overlapping points
        {false, 5, 51, 50, 0},     // in 2-D sizes are equal: the lowest index
        {true, 5, 150, 55, 2},     // within width + 1
        {true, 5, 150, 56.5f, -1}, // just outside
        {true, 0, 50, 50, -1},     // a point width of 0 picks nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplinePickPoint(pix.data(), calc.data(), 5, c.x, c.y, c.mode3D, c.width, t3dTopView),
                  c.want)
            << c.x << " " << c.y << " " << c.mode3D;

    // A straight curve from (20, 50) over (100, 50) to (180, 50): a click
    // within 5 pixels of the first span inserts at 1, of the second at 2.
    const std::vector<TVector3D> line{{20, 50}, {20, 50}, {100, 50}, {180, 50}, {180, 50}};
    struct {
        float x, y;
        int32_t want;
    } ins[] = {{60, 54, 1}, {140, 46, 2}, {60, 56, -1}, {190, 50, -1}};
    for (const auto& c : ins)
        EXPECT_EQ(SplinePreviousPointOnTheLine(line.data(), 5, 10, c.x, c.y), c.want) << c.x;
}

TEST(SplineGeometry, DefaultLoopIsClosedAndScales) {
    const auto a = DefaultSplineLoop(1), b = DefaultSplineLoop(0.5f);
    ASSERT_EQ(a.size(), 9u);
    EXPECT_EQ(a[0].X, a[8].X);
    EXPECT_EQ(a[0].Y, a[8].Y);
    EXPECT_NEAR(a[0].Y, 0.08f, 1e-6);
    EXPECT_NEAR(a[2].X, 0.92f, 1e-6);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(b[i].X - 0.5f, (a[i].X - 0.5f) / 2, 1e-6) << i;
        EXPECT_NEAR(b[i].Y - 0.5f, (a[i].Y - 0.5f) / 2, 1e-6) << i;
    }
}

} // namespace
} // namespace tarvo::testing
