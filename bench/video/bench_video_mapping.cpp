// The grid mapping kernels per 1080p frame beside OpenCV's cv::remap with the
// same maps and the same number of threads (2 for 1920 wide), in the same
// process: nearest beside INTER_NEAREST, bilinear beside INTER_LINEAR. Our
// side is the shipping kernel over the module's live tables in its slices;
// the maps of the reference are built from those tables. The two sides run
// by turns Rounds times; the counters give the median and minimum
// microseconds per frame and the median and minimum of the per-round ratios.
// A third benchmark reports the rebuild time of the tables of a 4 x 4 grid.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/reference/bench_stats.h"
#include "bench/video/bench_video_setup.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/model/uGeometry.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/video/pgVideoMappingGrid.h"
#include "primitives/uFramePool.h"

using namespace tarvo;

namespace {

constexpr int32_t W = 1920, H = 1080;
constexpr int Rounds = 9;
constexpr int PerRound = 12;

struct TBench : bench::TVideoBenchSetup {
    TBench() : TVideoBenchSetup(W, H) { Out = Pool.getNewFramePermanent(nullptr, W, H); }
    // A 4 x 4 module with its inner points moved, its tables built for 1080p.
    TpgVideo_Mapping_Grid_Base* Make(int32_t ANum) {
        auto* m = dynamic_cast<TpgVideo_Mapping_Grid_Base*>(Patch->AddModule(ANum, 0, 0, "", "", false, -1));
        if (!m) return nullptr;
        for (int32_t i = 1; i < 4; ++i)
            for (int32_t j = 1; j < 4; ++j)
                m->SetPoint(i, j,
                            TPointF{float(j) / 4 + 0.03f * float((i + j) % 3 - 1),
                                    float(i) / 4 + 0.02f * float((i * j) % 3 - 1)});
        m->pointsToArrays();
        m->calcAllCellMatrices();
        m->Jobs()->FramesToProcess[1] = In;
        m->ProcessVideo();
        m->WaitForRebuild();
        return m;
    }
    cv::Mat InMat() { return cv::Mat(H, W, CV_8UC4, In->GetData()); }
    cv::Mat RefMat() { return cv::Mat(H, W, CV_8UC4, Ref->GetData()); }

    TuFrame* Out = nullptr;
};

void Kernel(benchmark::State& State, bool ABiLinear) {
    TBench b;
    TpgVideo_Mapping_Grid_Base* m = b.Make(892);
    const size_t n = size_t(W) * H;
    if (!m || m->Nearest.size() != n || m->BiLinear.size() != n)
        return State.SkipWithError("tables not built");
    // The reference's maps from our tables: outside pixels at -1 (constant black border).
    cv::Mat mapx(H, W, CV_32F), mapy(H, W, CV_32F);
    for (size_t i = 0; i < n; ++i) {
        float x = -1, y = -1;
        if (ABiLinear && (m->BiLinear[i].Down & PackedCovered)) {
            const TBiLinearPacked& r = m->BiLinear[i];
            x = float(r.A % W) + float(r.S) / 255, y = float(r.A / W) + float(r.U) / 255;
        } else if (!ABiLinear && m->Nearest[i] >= 0) {
            x = float(m->Nearest[i] % W), y = float(m->Nearest[i] / W);
        }
        mapx.at<float>(int(i / W), int(i % W)) = x;
        mapy.at<float>(int(i / W), int(i % W)) = y;
    }
    const int32_t k = GetDisplayScaleFactor(W);
    cv::setNumThreads(k);
    cv::Mat in = b.InMat(), out = b.RefMat();
    const TuPixel* s = b.In->GetData();
    TuPixel* d = b.Out->GetData();
    auto ours = [&] {
        if (ABiLinear)
            RunMappingSlices(
                k, [&](int32_t i) { MapBiLinear(s, d, m->BiLinear.data(), W, i * n / k, (i + 1) * n / k); });
        else
            RunMappingSlices(
                k, [&](int32_t i) { MapNearest(s, d, m->Nearest.data(), i * n / k, (i + 1) * n / k); });
    };
    const int mode = ABiLinear ? cv::INTER_LINEAR : cv::INTER_NEAREST;
    bench::InterleavedRatios(
        State, Rounds, [&] { return bench::UsPer(PerRound, [&](int) { ours(); }); },
        [&] {
            return bench::UsPer(PerRound, [&](int) {
                cv::remap(in, out, mapx, mapy, mode, cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0, 255));
            });
        },
        "us_ours", "us_ref");
    State.counters["slices"] = k;
}
void BM_MappingNearest1080p(benchmark::State& State) {
    Kernel(State, false);
}
void BM_MappingBilinear1080p(benchmark::State& State) {
    Kernel(State, true);
}

// The rebuild of a 4 x 4 grid's tables for 1080p, projection and grid, in milliseconds.
void BM_MappingRebuild4x4(benchmark::State& State) {
    TBench b;
    for (auto _ : State)
        for (auto [num, key] : {std::pair{870, "projection"}, std::pair{892, "grid"}}) {
            TpgVideo_Mapping_Grid_Base* m = b.Make(num);
            if (!m) return State.SkipWithError("module not created");
            std::vector<double> ms;
            for (int r = 0; r < 5; ++r) {
                const auto t0 = std::chrono::steady_clock::now();
                m->startPreCalculateMatrix(4, 4, W, H);
                m->WaitForRebuild();
                ms.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            }
            State.counters[std::string(key) + "_ms_median"] = bench::Median(ms);
            State.counters[std::string(key) + "_ms_min"] = bench::Minimum(ms);
        }
}

BENCHMARK(BM_MappingNearest1080p)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MappingBilinear1080p)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MappingRebuild4x4)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
