// "Spline to Laser" turning 100 control points into a laser frame (dwell 30:
// 31 + 4,001 + 31 points on the three laser arrays), beside the floor: a plain
// Catmull-Rom loop over the same doubled-ends list producing the same 4,001
// samples into a frame of the same size and writing the three arrays. Both
// run by turns Rounds times and report the median and minimum microseconds
// per conversion and their ratios (ratio_median, ratio_min); the goal is at
// most 1.2.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/reference/bench_stats.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/laser/pgDrawTrajectorySpline.h"
#include "modules/laser/pgLaser.h"

using namespace tarvo;

namespace {

constexpr int Rounds = 9;
constexpr int PerRound = 200;
constexpr int NbPoints = 100;

struct TPlainPoint {
    float X, Y, Z;
    uint32_t Color;
};

// The floor: the curve sampled by a plain loop into the frame and the arrays.
void PlainConversion(const std::vector<TVector3D>& calc, int32_t dwell, std::vector<TPlainPoint>& frame,
                     std::vector<float>& xyz, std::vector<float>& colors, std::vector<float>& status) {
    const int32_t n = int32_t(calc.size()) - 2, total = 40 * n, c = n + 2;
    size_t k = 0;
    auto at = [&](float pos) {
        const float s = pos * float(n - 1);
        int32_t a = int32_t(s);
        float t = s - float(a);
        if (a > c - 4) a = c - 4, t = 0.99999f;
        const TVector3D &P0 = calc[size_t(a)], &P1 = calc[size_t(a + 1)], &P2 = calc[size_t(a + 2)],
                        &P3 = calc[size_t(a + 3)];
        const float t2 = t * t, t3 = t2 * t;
        auto f = [&](float p0, float p1, float p2, float p3) {
            return 0.5f * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                           (3 * p1 - p0 - 3 * p2 + p3) * t3);
        };
        return TPlainPoint{f(P0.X, P1.X, P2.X, P3.X), f(P0.Y, P1.Y, P2.Y, P3.Y), 0.5f, 0};
    };
    TPlainPoint p = at(0);
    for (int32_t j = 0; j <= dwell; ++j)
        frame[k++] = p;
    for (int32_t j = 0; j <= total; ++j) {
        p = at(float(j) / float(total));
        p.Color = 0xFFFFFFFFu;
        frame[k++] = p;
    }
    p.Color = 0;
    for (int32_t j = 0; j <= dwell; ++j)
        frame[k++] = p;
    for (size_t i = 0; i < k; ++i) {
        xyz[3 * i] = frame[i].X;
        xyz[3 * i + 1] = frame[i].Y;
        xyz[3 * i + 2] = frame[i].Z;
        std::memcpy(&colors[i], &frame[i].Color, sizeof(float));
        status[i] = frame[i].Color >> 24 ? 1.0f : 0.0f;
    }
}

void BM_SplineToLaser(benchmark::State& state) {
    static const bool registered = [] {
        TModuleTypeTable::AddFamily(RegisterLaserModules);
        return true;
    }();
    (void)registered;
    auto patch = std::make_unique<TuPatch>(nullptr);
    auto* m = dynamic_cast<TpgLaser_Spline_To_Laser*>(patch->AddModule(830, 0, 0, "", "", false, -1));
    if (!m || !m->SplinePanel()) {
        state.SkipWithError("module not created");
        return;
    }
    std::vector<TVector3D> pts;
    for (int i = 0; i < NbPoints; ++i)
        pts.push_back(
            {0.5f + 0.4f * std::cos(0.1f * float(i)), 0.5f + 0.4f * std::sin(0.13f * float(i)), 0, 1});
    m->FillCoordsFromPanel(pts);
    const std::vector<TVector3D> calc = m->SplinePanel()->Lists()->pointsCalc;
    const size_t size = 2 * 31 + 40 * NbPoints + 1;
    std::vector<TPlainPoint> frame(SplineLaserMaxPoints);
    std::vector<float> xyz(3 * size), colors(size), status(size);
    double sink = 0;
    std::vector<double> ours, floor;
    for (auto _ : state)
        for (int k = 0; k < Rounds; ++k) {
            ours.push_back(bench::UsPer(PerRound, [&](int) {
                m->ConvertToLaser();
                sink += m->XYZOut->EVT->Pvalue[3 * 100];
            }));
            floor.push_back(bench::UsPer(PerRound, [&](int) {
                PlainConversion(calc, 30, frame, xyz, colors, status);
                benchmark::ClobberMemory();
                sink += xyz[3 * 100];
            }));
        }
    benchmark::DoNotOptimize(sink);
    bench::ReportRounds(state, ours, floor);
    state.counters["points"] = double(m->Status->EVT->Flen);
}
BENCHMARK(BM_SplineToLaser)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
