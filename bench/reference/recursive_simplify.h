#pragma once
// The textbook recursive polyline simplification, kept apart from the code
// it checks and times (32-bit floats, distance to the segment, squared
// distances against the squared tolerance, ties to the earlier point), and
// the recorded curve both run on.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "core/base/uPointTypes.h"

namespace tarvo::reference {

inline void RecursiveSpan(const std::vector<tarvo::TPointF>& P, std::vector<bool>& Keep, size_t j, size_t k,
                          float Tol2) {
    if (k <= j + 1) return;
    const float ux = P[k].X - P[j].X, uy = P[k].Y - P[j].Y;
    const float cu = ux * ux + uy * uy;
    float best = 0;
    size_t at = 0;
    for (size_t i = j + 1; i < k; ++i) {
        const float wx = P[i].X - P[j].X, wy = P[i].Y - P[j].Y;
        const float cw = wx * ux + wy * uy;
        float dx, dy;
        if (cw <= 0) {
            dx = wx;
            dy = wy;
        } else if (cw > cu) {
            dx = P[i].X - P[k].X;
            dy = P[i].Y - P[k].Y;
        } else {
            const float b = cw / cu;
            dx = P[i].X - (P[j].X + b * ux);
            dy = P[i].Y - (P[j].Y + b * uy);
        }
        const float d2 = dx * dx + dy * dy;
        if (d2 > best) {
            best = d2;
            at = i;
        }
    }
    if (best <= Tol2) return;
    Keep[at] = true;
    RecursiveSpan(P, Keep, j, at, Tol2);
    RecursiveSpan(P, Keep, at, k, Tol2);
}

// The kept points, in input order.
inline std::vector<tarvo::TPointF> RecursiveSimplify(const std::vector<tarvo::TPointF>& P, float Tol) {
    if (P.size() < 2) return {};
    std::vector<bool> keep(P.size(), false);
    keep.front() = keep.back() = true;
    RecursiveSpan(P, keep, 0, P.size() - 1, Tol * Tol);
    std::vector<tarvo::TPointF> r;
    for (size_t i = 0; i < P.size(); ++i)
        if (keep[i]) r.push_back(P[i]);
    return r;
}

// A recorded fader of N points: a slow movement with hand jitter, x the
// normalised time (the same points on every run).
inline std::vector<tarvo::TPointF> RecordedCurve(size_t N) {
    std::mt19937 rnd(7);
    std::normal_distribution<float> jitter(0, 0.004f);
    std::vector<tarvo::TPointF> p(N);
    float y = 0.5f;
    for (size_t i = 0; i < N; ++i) {
        const float t = float(i) / float(N - 1);
        y = std::clamp(y + jitter(rnd) + 0.00002f * std::sin(t * 40), 0.0f, 1.0f);
        p[i] = tarvo::TPointF(t, y);
    }
    return p;
}

} // namespace tarvo::reference
