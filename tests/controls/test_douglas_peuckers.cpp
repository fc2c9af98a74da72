// Polyline simplification on long curves: a recorded million-point curve
// against a plain recursive simplification, and spans nested thousands deep
// on a small stack. (The small cases are in test_control_record.cpp.)
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bench/reference/recursive_simplify.h"
#include "controls/base/uDouglasPeuckers.h"

namespace tarvo {
namespace {

std::vector<TPointF> Reference(const std::vector<TPointF>& P, float Tol) {
    return reference::RecursiveSimplify(P, Tol);
}

std::vector<TPointF> Simplify(const std::vector<TPointF>& P, float Tol) {
    std::vector<TPointF> out(P.size(), TPointF(-9, -9));
    const int32_t n = SimplifyPolyline(P.data(), int32_t(P.size()), out.data(), Tol);
    EXPECT_GE(n, 0);
    // Nothing written beyond the kept points.
    for (size_t i = size_t(std::max(n, 0)); i < out.size(); ++i)
        EXPECT_EQ(out[i], TPointF(-9, -9));
    out.resize(size_t(std::max(n, 0)));
    return out;
}

TEST(SimplifyPolyline, AMillionRecordedPointsAsTheRecursionKeepsThem) {
    const std::vector<TPointF> p = reference::RecordedCurve(1000000);
    const std::vector<TPointF> ours = Simplify(p, 0.02f);
    EXPECT_GT(ours.size(), 10u);
    EXPECT_LT(ours.size(), p.size() / 10);
    EXPECT_EQ(ours, Reference(p, 0.02f));
}

// Alternate points rise with their index: every span's farthest point sits
// next to its end, so the spans nest as deep as there are points.
std::vector<TPointF> NestedCurve(size_t n) {
    std::vector<TPointF> p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = TPointF(float(i) / float(n), i % 2 ? float(i) / float(n) : 0.0f);
    return p;
}

TEST(SimplifyPolyline, DeeplyNestedSpansRunOnASmallStack) {
    // 10,000 nested spans on a 128 KiB stack: a call per span would need
    // several times that.
    const std::vector<TPointF> deep = NestedCurve(10000);
    std::vector<TPointF> out(deep.size());
    struct TJob {
        const std::vector<TPointF>* In;
        std::vector<TPointF>* Out;
        int32_t N = -1;
    } job{&deep, &out};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 128 * 1024);
    pthread_t t;
    ASSERT_EQ(pthread_create(
                  &t, &attr,
                  [](void* a) -> void* {
                      auto* j = static_cast<TJob*>(a);
                      j->N = SimplifyPolyline(j->In->data(), int32_t(j->In->size()), j->Out->data(), 0.02f);
                      return nullptr;
                  },
                  &job),
              0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    out.resize(size_t(std::max(job.N, 0)));
    EXPECT_GT(out.size(), 4500u);
    EXPECT_EQ(out, Reference(deep, 0.02f));
}

} // namespace
} // namespace tarvo
