// The movement detector in "motion" mode on 1280 x 720 frames where eight
// squares move between two frames taken by turns: one job of the module
// (ProcessVideo on a frame already taken from the inlet: measure, zone
// search, grid, mask frame, outlets) beside OpenCV on one thread doing the
// same work its way: green channel of both frames, absolute difference,
// threshold, external contours, bounding rectangles filled into a new opaque
// black RGBA frame. Rounds by turns; counters give the median and minimum
// microseconds per frame and of the per-round ratios (below 1: faster).
#include <benchmark/benchmark.h>

#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/reference/bench_stats.h"
#include "bench/video/bench_video_clock.h"
#include "core/base/uPolicies.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/video/pgVideo.h"
#include "primitives/uFramePool.h"

using namespace tarvo;

namespace {

constexpr int32_t W = 1280, H = 720;
constexpr int Rounds = 9;
constexpr int PerRound = 20;

TuFrame* SquaresFrame(TuFramePoolNew& APool, int32_t AShift) {
    TuFrame* f = APool.getNewFramePermanent(nullptr, W, H);
    f->Clear(0xFF000000u);
    for (int32_t k = 0; k < 8; ++k) {
        const int32_t x0 = 60 + k * 150 + AShift, y0 = 80 + (k % 3) * 200 + AShift / 2;
        f->FillRect(x0, y0, x0 + 49, y0 + 49, 0xFFE0E0E0u);
    }
    return f;
}

void BM_DetectionMotion_720p(benchmark::State& State) {
    static const bool registered = [] {
        TModuleTypeTable::AddFamily(RegisterVideoModules);
        return true;
    }();
    (void)registered;
    cv::setNumThreads(1);
    VideoPolicy.VideoActive = LongBoolTrue;
    TuFramePoolNew pool;
    SetMainFramePool(&pool);
    SetFrameClock(&bench::JumpingClock);
    {
        auto patch = std::make_unique<TuPatch>(nullptr);
        TuFrame* frames[2] = {SquaresFrame(pool, 0), SquaresFrame(pool, 30)};
        auto* m = dynamic_cast<TuVideoJobModule*>(patch->AddModule(286, 0, 0, "", "", false, 8));
        if (!m) {
            State.SkipWithError("module not created");
        } else {
            cv::Mat green[2], diff, bin;
            std::vector<std::vector<cv::Point>> contours;
            auto ours = [&](int i) {
                m->Jobs()->FramesToProcess[1] = frames[i % 2];
                m->ProcessVideo();
            };
            auto reference = [&](int i) {
                for (int k = 0; k < 2; ++k)
                    cv::extractChannel(cv::Mat(H, W, CV_8UC4, frames[(i + k) % 2]->GetData()), green[k], 1);
                cv::absdiff(green[0], green[1], diff);
                cv::threshold(diff, bin, 50, 255, cv::THRESH_BINARY);
                cv::findContours(bin, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
                cv::Mat out(H, W, CV_8UC4, cv::Scalar(0, 0, 0, 255));
                for (const auto& c : contours)
                    cv::rectangle(out, cv::boundingRect(c), cv::Scalar(255, 255, 255, 255), cv::FILLED);
                benchmark::DoNotOptimize(out.data);
            };
            bench::InterleavedRatios(
                State, Rounds, [&] { return bench::UsPer(PerRound, ours); },
                [&] { return bench::UsPer(PerRound, reference); }, "us_ours", "us_opencv");
            // Both sides find the eight regions each covering a square where it was and is.
            State.counters["zones_ours"] =
                m->TabFader(m->findFaderIndexByCaption("nb zones found")).Control->EVT->GetValue();
            State.counters["zones_opencv"] = double(contours.size());
        }
        patch.reset();
        for (TuFrame* f : frames)
            pool.ReleaseFrame(f, nullptr);
    }
    SetFrameClock(nullptr);
    SetMainFramePool(nullptr);
}
BENCHMARK(BM_DetectionMotion_720p)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
