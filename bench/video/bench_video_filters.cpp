// Video filters per 1080p frame beside OpenCV on one thread, in the same
// process: Convolution 3 x 3 and 5 x 5 beside cv::filter2D, Flip H and Flip V
// beside cv::flip, Fish Eye's lookup beside cv::remap (nearest) with the same
// map, Mosaic and Anti Aliasing beside a plain loop. Our side is one job of
// the module as its worker runs it (output leased, filter, publication) on a
// frame already taken from the inlet. The two sides run by turns Rounds times;
// the counters give the median and minimum microseconds per frame and the
// median and minimum of the per-round ratios (ratio_median, ratio_min).
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/reference/bench_stats.h"
#include "bench/video/bench_video_setup.h"
#include "core/base/uPolicies.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/video/pgVideo.h"
#include "primitives/uFramePool.h"

using namespace tarvo;

namespace {

constexpr int32_t W = 1920, H = 1080;
constexpr int Rounds = 9;
constexpr int PerRound = 12;

struct TBench : bench::TVideoBenchSetup {
    TBench() : TVideoBenchSetup(W, H) { cv::setNumThreads(1); }
    TuVideoJobModule* Make(int32_t ANum) {
        auto* m = dynamic_cast<TuVideoJobModule*>(Patch->AddModule(ANum, 0, 0, "", "", false, -1));
        if (m) m->Jobs()->FramesToProcess[1] = In;
        return m;
    }
    cv::Mat InMat() { return cv::Mat(H, W, CV_8UC4, In->GetData()); }
    cv::Mat RefMat() { return cv::Mat(H, W, CV_8UC4, Ref->GetData()); }
    void Compare(benchmark::State& State, TuVideoJobModule* M, const std::function<void()>& AReference) {
        if (!M) return State.SkipWithError("module not created");
        bench::InterleavedRatios(
            State, Rounds, [&] { return bench::UsPer(PerRound, [&](int) { M->ProcessVideo(); }); },
            [&] { return bench::UsPer(PerRound, [&](int) { AReference(); }); }, "us_ours", "us_ref");
    }
};

void SetMatrix(TuVideoJobModule* M, const std::vector<float>& AValues) {
    const int32_t i = M->findFaderIndexByCaption("matrix");
    TEVT& e = *M->TabFader(i).Control->EVT;
    e.setLen(int32_t(AValues.size()));
    for (size_t k = 0; k < AValues.size(); ++k)
        e.SetArrayValue(int32_t(k), AValues[k]);
}

void Convolution(benchmark::State& State, int32_t ASide) {
    TBench b;
    TuVideoJobModule* m = b.Make(557);
    if (!m) return State.SkipWithError("module not created");
    // A sharpening kernel: centre 2, the other entries -1 / (side^2 - 1).
    std::vector<float> k(size_t(ASide * ASide), -1.0f / float(ASide * ASide - 1));
    k[k.size() / 2] = 2;
    SetMatrix(m, k);
    // The same weights as the module's (entries x 255, divided by 255 + their sum).
    cv::Mat kernel(ASide, ASide, CV_32F);
    double sum = 255;
    for (float v : k)
        sum += std::nearbyint(v * 255);
    for (int32_t j = 0; j < ASide; ++j)
        for (int32_t i = 0; i < ASide; ++i)
            kernel.at<float>(j, i) = float(std::nearbyint(k[size_t(i * ASide + j)] * 255) / sum);
    cv::Mat in = b.InMat(), out = b.RefMat();
    b.Compare(State, m,
              [&] { cv::filter2D(in, out, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT); });
}
void BM_Convolution3x3(benchmark::State& State) {
    Convolution(State, 3);
}
void BM_Convolution5x5(benchmark::State& State) {
    Convolution(State, 5);
}

void Flip(benchmark::State& State, int32_t ANum, int ACode) {
    TBench b;
    cv::Mat in = b.InMat(), out = b.RefMat();
    b.Compare(State, b.Make(ANum), [&] { cv::flip(in, out, ACode); });
}
void BM_FlipH(benchmark::State& State) {
    Flip(State, 512, 1);
}
void BM_FlipV(benchmark::State& State) {
    Flip(State, 513, 0);
}

// The lens map of the default parameters, as the module builds it.
void BM_FishEyeLookup(benchmark::State& State) {
    TBench b;
    TuVideoJobModule* m = b.Make(682);
    if (!m) return State.SkipWithError("module not created");
    m->ProcessVideo(); // the map is built once
    cv::Mat mapx(H, W, CV_32F), mapy(H, W, CV_32F);
    const float cx = W * 0.5f, cy = H * 0.5f, radius = std::max(1.0f, float(std::min(W, H)) * 0.5f);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const float dx = float(x) - cx, dy = float(y) - cy, e = std::sqrt(dx * dx + dy * dy);
            float sx = float(x), sy = float(y);
            if (e <= radius) {
                const float base = e / radius + 0.1f, angle = std::atan2(dy, dx);
                sx = std::nearbyint(std::pow(base, 0.5f) * e * std::cos(angle) + cx);
                sy = std::nearbyint(std::pow(base, 0.5f) * e * std::sin(angle) + cy);
            }
            mapx.at<float>(y, x) = sx;
            mapy.at<float>(y, x) = sy;
        }
    cv::Mat in = b.InMat(), out = b.RefMat();
    b.Compare(State, m, [&] {
        cv::remap(in, out, mapx, mapy, cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0, 255));
    });
}

void BM_Mosaic(benchmark::State& State) {
    TBench b; // "size" 10
    const TuPixel* in = b.In->GetData();
    TuPixel* out = b.Ref->GetData();
    b.Compare(State, b.Make(523), [&] {
        for (int32_t y = 0; y < H; ++y) {
            const TuPixel* row = in + int64_t(y / 10 * 10) * W;
            for (int32_t x = 0; x < W; ++x)
                out[int64_t(y) * W + x] = row[x / 10 * 10];
        }
    });
}

void BM_AntiAliasing(benchmark::State& State) {
    TBench b;
    const TuPixel* in = b.In->GetData();
    TuPixel* out = b.Ref->GetData();
    b.Compare(State, b.Make(525), [&] {
        for (int32_t y = 0; y < H; ++y) {
            const TuPixel* up = in + int64_t(std::max(0, y - 1)) * W;
            const TuPixel* row = in + int64_t(y) * W;
            const TuPixel* down = in + int64_t(std::min(H - 1, y + 1)) * W;
            TuPixel* o = out + int64_t(y) * W;
            for (int32_t x = 0; x < W; ++x) {
                const int32_t l = std::max(0, x - 1), r = std::min(W - 1, x + 1);
                TuPixel p = row[x];
                p.R = uint8_t((2 * row[x].R + up[x].R + down[x].R + row[l].R + row[r].R) * 170 >> 10);
                p.G = uint8_t((2 * row[x].G + up[x].G + down[x].G + row[l].G + row[r].G) * 170 >> 10);
                p.B = uint8_t((2 * row[x].B + up[x].B + down[x].B + row[l].B + row[r].B) * 170 >> 10);
                o[x] = p;
            }
        }
    });
}

BENCHMARK(BM_Convolution3x3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convolution5x5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipH)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipV)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FishEyeLookup)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mosaic)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AntiAliasing)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
