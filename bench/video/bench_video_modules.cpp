// The video modules' work on a 1920 x 1080 frame beside OpenCV doing the same
// operation in the same process on one thread (a plain loop where OpenCV has
// no twin). Two figures per module, each timed in interleaved rounds with its
// reference: "pixel" is the routine the module's rule runs (when the rule is
// a routine of the pixel operations), "job" the module's whole ProcessVideo
// on a frame already merged by the job (the base's copy of the second input,
// the leases, the publication). Counters give the median and the minimum of
// the per-round ratios (ours / reference); below 1 is faster.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/base/uPolicies.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/video/pgVideo.h"
#include "primitives/uFramePool.h"
#include "primitives/uPixelOps.h"

using namespace tarvo;

namespace {

constexpr int32_t W = 1920, H = 1080, FramesPerRound = 20, Rounds = 9;

// The thread's own processor time.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// A clock that moves on past a lease at every reading: frames leased in one
// job are free again at the next, as in a running program, so the job times
// the work and not fresh memory.
double LeapingClock() {
    static double now = 1e6;
    return now += 1000.0;
}

void Noise(TuFrame& f, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < f.NbPixels(); ++i)
        f.GetData()[i].I = rng() | 0xFF000000u;
}

cv::Mat View(TuFrame& f) {
    return cv::Mat(f.Height(), f.Width(), CV_8UC4, f.GetData());
}

struct TCase {
    const char* Name;
    int32_t Num;
    std::function<void(TuModule&)> Setup;
    // The module's pixel routine alone (none when its rule is the module's own loop).
    std::function<void(TuFrame& a, TuFrame& b, TuFrame& out)> Pixel;
    std::function<void(cv::Mat& a, cv::Mat& b, cv::Mat& out)> Reference;
};

void SetValue(TuModule& M, const std::string& ACaption, float AValue) {
    const int32_t i = M.findFaderIndexByCaption(ACaption);
    if (i >= 0) M.TabFader(i).Control->SetValueNoCallBack(AValue);
}

TCase Combine(const char* AName, float AItem, TProcessPixels3 AMode,
              std::function<void(cv::Mat&, cv::Mat&, cv::Mat&)> ARef) {
    return {AName, 511, [AItem](TuModule& M) { SetValue(M, "combine type", AItem); },
            [AMode](TuFrame& a, TuFrame& b, TuFrame& o) { ProcessPixels3(&a, &b, &o, AMode, 0, true); },
            ARef};
}

const cv::Mat Cross = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3));

std::vector<TCase> Cases() {
    return {
        {"CrossFade", 541, [](TuModule& M) { SetValue(M, "cross", 0.3f); }, nullptr,
         [](cv::Mat& a, cv::Mat& b, cv::Mat& o) { cv::addWeighted(a, 0.7, b, 0.3, 0, o); }},
        Combine("Combine ADD", 0, ppAddPixels3, [](cv::Mat& a, cv::Mat& b, cv::Mat& o) { cv::add(a, b, o); }),
        Combine("Combine MAX", 10, ppMaxPixel, [](cv::Mat& a, cv::Mat& b, cv::Mat& o) { cv::max(a, b, o); }),
        Combine("Combine MIN", 16, ppMinPixel, [](cv::Mat& a, cv::Mat& b, cv::Mat& o) { cv::min(a, b, o); }),
        Combine("Combine XOR", 4, ppXorPixels3,
                [](cv::Mat& a, cv::Mat& b, cv::Mat& o) { cv::bitwise_xor(a, b, o); }),
        {"Dimmer", 542, [](TuModule& M) { SetValue(M, "dimmer", 0.6f); },
         [](TuFrame& a, TuFrame&, TuFrame& o) { DimFrameTo(&a, &o, 0.6f); },
         [](cv::Mat& a, cv::Mat&, cv::Mat& o) { cv::multiply(a, cv::Scalar(0.6, 0.6, 0.6, 1), o); }},
        {"Gray Scale", 535, [](TuModule&) {},
         [](TuFrame& a, TuFrame&, TuFrame& o) { GrayScaleFrame(&a, &o); },
         [](cv::Mat& a, cv::Mat&, cv::Mat& o) { cv::cvtColor(a, o, cv::COLOR_RGBA2GRAY); }},
        {"Black & White", 546, [](TuModule&) {},
         [](TuFrame& a, TuFrame&, TuFrame& o) { ThresholdFrame(&a, &o, 0.5f); },
         [](cv::Mat& a, cv::Mat&, cv::Mat& o) {
             cv::Mat g;
             cv::cvtColor(a, g, cv::COLOR_RGBA2GRAY);
             cv::threshold(g, o, 127, 255, cv::THRESH_BINARY);
         }},
        {"Dilate", 628, [](TuModule&) {},
         [](TuFrame& a, TuFrame&, TuFrame& o) { GrowWhiteFrame(&a, &o, 1, true, 0.5f); },
         [](cv::Mat& a, cv::Mat&, cv::Mat& o) {
             cv::Mat g, t;
             cv::cvtColor(a, g, cv::COLOR_RGBA2GRAY);
             cv::threshold(g, t, 127, 255, cv::THRESH_BINARY);
             cv::dilate(t, o, Cross);
         }},
        // No twin in OpenCV: the same rule as a plain loop.
        {"Saturation", 526, [](TuModule& M) { SetValue(M, "saturation", 0.5f); }, nullptr,
         [](cv::Mat& a, cv::Mat&, cv::Mat& o) {
             o.create(a.size(), a.type());
             const uint8_t* s = a.ptr<uint8_t>();
             uint8_t* d = o.ptr<uint8_t>();
             const int32_t k = 512;
             for (size_t i = 0; i < a.total() * 4; i += 4) {
                 const int32_t m = ((s[i] + s[i + 1] + s[i + 2]) * 341 >> 10) & 0xFF;
                 for (int c = 0; c < 3; ++c) {
                     const int32_t v = s[i + c];
                     d[i + c] = uint8_t(
                         std::clamp(m < v ? m + ((v - m) * k >> 8) : m - (k * (m - v)) / 256, 0, 255));
                 }
                 d[i + 3] = s[i + 3];
             }
         }},
        {"Contrast", 528, [](TuModule& M) { SetValue(M, "contrast", 0.5f); }, nullptr,
         [](cv::Mat& a, cv::Mat&, cv::Mat& o) {
             o.create(a.size(), a.type());
             const uint8_t* s = a.ptr<uint8_t>();
             uint8_t* d = o.ptr<uint8_t>();
             const int32_t e = 128;
             for (size_t i = 0; i < a.total() * 4; ++i) {
                 const int32_t c = s[i];
                 d[i] = (i & 3) == 3
                            ? s[i]
                            : uint8_t(std::clamp(
                                  c > 126 ? c + (e * (c - 127) >> 8) : c - ((127 - c) * e >> 8), 0, 255));
             }
         }},
        {"Posterize", 532, [](TuModule&) {},
         [](TuFrame& a, TuFrame&, TuFrame& o) { PosterizeFrame(&a, &o, 0.5f); },
         [](cv::Mat& a, cv::Mat&, cv::Mat& o) {
             o.create(a.size(), a.type());
             const uint8_t* s = a.ptr<uint8_t>();
             uint8_t* d = o.ptr<uint8_t>();
             const uint32_t q = 64, f = 1048576 / q;
             for (size_t i = 0; i < a.total() * 4; ++i)
                 d[i] = (i & 3) == 3 ? s[i] : uint8_t(q * ((f * s[i]) >> 20));
         }},
    };
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Report(benchmark::State& state, const char* APrefix, const std::vector<double>& ARatios) {
    if (ARatios.empty()) return;
    state.counters[std::string(APrefix) + "_ratio_median"] = Median(ARatios);
    state.counters[std::string(APrefix) + "_ratio_min"] = *std::min_element(ARatios.begin(), ARatios.end());
}

void BM_VideoModule(benchmark::State& state) {
    cv::setNumThreads(1);
    const TCase c = Cases()[size_t(state.range(0))];
    state.SetLabel(c.Name);
    VideoPolicy.VideoActive = LongBoolTrue;
    SetFrameClock(&LeapingClock);
    TuFramePoolNew pool;
    SetMainFramePool(&pool);
    TModuleTypeTable::AddFamily(RegisterVideoModules);
    {
        TuPatch patch(nullptr);
        auto* m = dynamic_cast<TuVideoJobModule*>(patch.AddModule(c.Num, 0, 0));
        if (!m) {
            state.SkipWithError("no module");
            return;
        }
        c.Setup(*m);
        TuFrame a(nullptr, W, H), b(nullptr, W, H), out(nullptr, W, H);
        Noise(a, 1);
        Noise(b, 2);
        cv::Mat ma = View(a), mb = View(b), mo;
        auto timed = [](auto&& f) {
            const double t0 = CpuMs();
            for (int i = 0; i < FramesPerRound; ++i)
                f();
            return CpuMs() - t0;
        };
        auto job = [&] {
            m->Jobs()->FramesToProcess[1] = &a;
            if (m->NbVideoInputs > 1) m->Jobs()->FramesToProcess[2] = &b;
            m->ProcessVideo();
        };
        auto reference = [&] {
            c.Reference(ma, mb, mo);
            benchmark::DoNotOptimize(mo.data);
        };
        auto pixel = [&] {
            c.Pixel(a, b, out);
            benchmark::DoNotOptimize(out.GetData());
        };
        timed(job); // warm caches and the pool
        timed(reference);
        std::vector<double> jobRatios, pixelRatios;
        for (auto _ : state)
            for (int r = 0; r < Rounds; ++r) {
                if (c.Pixel) {
                    const double p = timed(pixel), ref = timed(reference);
                    pixelRatios.push_back(p / ref);
                }
                const double j = timed(job), ref = timed(reference);
                jobRatios.push_back(j / ref);
            }
        Report(state, "pixel", pixelRatios);
        Report(state, "job", jobRatios);
    }
    SetMainFramePool(nullptr);
    SetFrameClock(nullptr);
}
// One case per entry of the table, however many it holds.
BENCHMARK(BM_VideoModule)
    ->DenseRange(0, int(Cases().size()) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
