/*
 * Thins a polyline by splitting it at its farthest point. SimplifyPolyline marks both ends, has
 * SimplifyPolylineSpan mark the points worth keeping between them, then copies the marked points.
 * The two share one marker byte per point, and spans still to be examined wait on an explicit
 * stack.
 */
#include "core/base/uDouglasPeuckers.h"

#include <utility>
#include <vector>

namespace tarvo {

namespace {

inline float Dot(const TPointF& A, const TPointF& B) {
    return A.X * B.X + A.Y * B.Y;
}

inline float Dist2(const TPointF& A, const TPointF& B) {
    const TPointF d = A - B;
    return Dot(d, d);
}

} // namespace

void SimplifyPolylineSpan(float ATol2, std::span<const TPointF> APoints, std::span<uint8_t> AMarker,
                          size_t AFirst, size_t ALast) {
    std::vector<std::pair<size_t, size_t>> todo;
    todo.emplace_back(AFirst, ALast);
    while (!todo.empty()) {
        const auto [j, k] = todo.back();
        todo.pop_back();
        if (k <= j + 1) continue;
        const TPointF p0 = APoints[j], p1 = APoints[k];
        const TPointF u = p1 - p0;
        const float cu = Dot(u, u);
        float maxd2 = 0;
        size_t maxi = 0;
        for (size_t i = j + 1; i < k; ++i) {
            const TPointF& p = APoints[i];
            const float cw = Dot(p - p0, u);
            float d2;
            // Also taken when p0 and p1 coincide, as on a closed curve: cu and cw are then 0, so
            // the division by cu is not reached.
            if (cw <= 0) {
                d2 = Dist2(p, p0);
            } else if (cw > cu) {
                d2 = Dist2(p, p1);
            } else {
                // For p0 (0, 0), p1 (10, 0) and p (5, 3), cw = 50 and cu = 100 give b = 0.5 and d2
                // = 9.
                const float b = cw / cu;
                d2 = Dist2(p, TPointF(p0.X + b * u.X, p0.Y + b * u.Y));
            }
            if (d2 > maxd2) {
                maxd2 = d2;
                maxi = i;
            }
        }
        // With ATol2 at least 0, passing this test means the loop has set maxi strictly between j
        // and k, so both new spans are shorter and the splitting ends.
        if (maxd2 > ATol2) {
            AMarker[maxi] = 1;
            // Which span goes first does not change the marks.
            todo.emplace_back(maxi, k);
            todo.emplace_back(j, maxi);
        }
    }
}

int32_t SimplifyPolyline(std::span<const TPointF> AOrig, std::span<TPointF> ASimple, float ATol) {
    const size_t n = AOrig.size();
    if (n < 2 || ASimple.size() < n) return 0;
    std::vector<uint8_t> marker(n, 0);
    marker[0] = marker[n - 1] = 1;
    SimplifyPolylineSpan(ATol * ATol, AOrig, marker, 0, n - 1);
    int32_t r = 0;
    for (size_t i = 0; i < n; ++i)
        if (marker[i]) ASimple[size_t(r++)] = AOrig[i];
    return r;
}

} // namespace tarvo
