#include "controls/base/uDouglasPeuckers.h"

#include <cstddef>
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

// Marks the points to keep strictly inside every span left to do. The spans
// wait on a stack of their own: a curve whose spans nest as deep as it has
// points never deepens the call stack.
void SimplifyPolylineSpans(float Tol2, const TPointF* P, std::vector<char>& Marker, int32_t AFirst,
                           int32_t ALast) {
    std::vector<std::pair<int32_t, int32_t>> todo;
    todo.emplace_back(AFirst, ALast);
    while (!todo.empty()) {
        const auto [j, k] = todo.back();
        todo.pop_back();
        if (k <= j + 1) continue;
        const TPointF P0 = P[j], P1 = P[k];
        const TPointF u = P1 - P0;
        const float cu = Dot(u, u);
        float maxd2 = 0;
        int32_t maxi = 0;
        for (int32_t i = j + 1; i < k; ++i) {
            const float cw = Dot(P[i] - P0, u);
            float d2;
            if (cw <= 0)
                d2 = Dist2(P[i], P0);
            else if (cw > cu)
                d2 = Dist2(P[i], P1);
            else {
                const float b = cw / cu;
                d2 = Dist2(P[i], TPointF(P0.X + b * u.X, P0.Y + b * u.Y));
            }
            if (d2 > maxd2) {
                maxd2 = d2;
                maxi = i;
            }
        }
        if (maxd2 > Tol2) {
            Marker[std::size_t(maxi)] = 1;
            // Which half is done first does not change the marks.
            todo.emplace_back(maxi, k);
            todo.emplace_back(j, maxi);
        }
    }
}

} // namespace

int32_t SimplifyPolyline(const TPointF* Orig, int32_t N, TPointF* Simple, float Tol) {
    if (!Orig || N < 2) return 0;
    std::vector<char> marker(std::size_t(N), 0);
    marker.front() = marker.back() = 1;
    SimplifyPolylineSpans(Tol * Tol, Orig, marker, 0, N - 1);
    int32_t result = 0;
    for (int32_t i = 0; i < N; ++i)
        if (marker[std::size_t(i)]) Simple[result++] = Orig[i];
    return result;
}

} // namespace tarvo
