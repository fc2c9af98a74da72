// Free rotation of 250,000 points (the most a frame-to-points module sends)
// per block, beside a plain loop of the same formula on the same arrays (the
// floor). Our side is what a block does after a rotation value arrived: the
// module marked by its callback, then Process (the matrix from the three
// angles and the pass over the points). The reference computes the same
// matrix and runs the bare loop. Both sides alternate the angle, run by turns
// Rounds times and report the median and minimum microseconds per block and
// their ratios (ratio_median, ratio_min).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bench/reference/bench_stats.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/threed/pg3DPoints.h"

using namespace tarvo;

namespace {

constexpr int32_t Points = 250000;
constexpr int Rounds = 9;
constexpr int PerRound = 40;

// The plain loop: Rx Ry Rz about the centre in the doubled space.
void PlainRotation(float ax, float ay, float az, const float* in, float* out, int32_t n) {
    const float cx = std::cos(TwoPi3D * ax), sx = std::sin(TwoPi3D * ax);
    const float cy = std::cos(TwoPi3D * ay), sy = std::sin(TwoPi3D * ay);
    const float cz = std::cos(TwoPi3D * az), sz = std::sin(TwoPi3D * az);
    const float a11 = cz * cy, a12 = sz * cy, a13 = -sy;
    const float a21 = cz * sy * sx - sz * cx, a22 = sz * sy * sx + cz * cx, a23 = cy * sx;
    const float a31 = cz * sy * cx + sz * sx, a32 = sz * sy * cx - cz * sx, a33 = cy * cx;
    for (int32_t i = 0; i < n; ++i) {
        const float X = 2 * in[3 * i] - 1, Y = 2 * in[3 * i + 1] - 1, Z = 2 * in[3 * i + 2] - 1;
        out[3 * i] = (1 + a11 * X + a12 * Y + a13 * Z) / 2;
        out[3 * i + 1] = (1 + a21 * X + a22 * Y + a23 * Z) / 2;
        out[3 * i + 2] = (1 + a31 * X + a32 * Y + a33 * Z) / 2;
    }
}

void BM_FreeRotation3D(benchmark::State& state) {
    static const bool registered = [] {
        TModuleTypeTable::AddFamily(RegisterThreeDModules);
        return true;
    }();
    (void)registered;
    auto patch = std::make_unique<TuPatch>(nullptr);
    auto* m = dynamic_cast<Tpg3DTransform*>(patch->AddModule(624, 0, 0, "", "", false, -1));
    if (!m) {
        state.SkipWithError("module not created");
        return;
    }
    TEVT in(nullptr, 3 * Points);
    for (int32_t i = 0; i < 3 * Points; ++i)
        in.Pvalue[i] = float((int64_t(i) * 7919) % 1000) / 1000;
    m->TabFader(0).Control->SetEVTValue(&in);
    m->Process();
    TEVT* angle[3] = {m->Params[0]->EVT, m->Params[1]->EVT, m->Params[2]->EVT};
    const TEVT& out = *m->output->EVT;
    std::vector<float> ref(size_t(3 * Points));
    double sink = 0;
    std::vector<double> ours, plain;
    for (auto _ : state)
        for (int k = 0; k < Rounds; ++k) {
            ours.push_back(bench::UsPer(PerRound, [&](int i) {
                const float v = i % 2 ? 0.125f : -0.3f;
                for (TEVT* a : angle)
                    a->Pvalue[0] = v;
                m->CallBack(m, MsgControl, 2, 0); // what the angle's arrival does
                m->Process();
                sink += out.Pvalue[3 * (i % Points)];
            }));
            plain.push_back(bench::UsPer(PerRound, [&](int i) {
                const float v = i % 2 ? 0.125f : -0.3f;
                PlainRotation(v, v, v, in.Pvalue, ref.data(), Points);
                sink += ref[size_t(3 * (i % Points))];
            }));
        }
    benchmark::DoNotOptimize(sink);
    bench::ReportRounds(state, ours, plain);
    state.counters["points"] = double(out.Flen / 3);
}
BENCHMARK(BM_FreeRotation3D)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
