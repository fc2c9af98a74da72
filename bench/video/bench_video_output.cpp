// Frames shown per second by "Video Device Out" beside the ffmpeg program, on
// 10 s H.264 clips at 1920 x 1080, 25 and 60 frames a second, decoded as fast
// as they go (as a player at speed 10 does) on 2 threads. Three cases, each of
// the same work on both sides as far as the two programs allow:
//
// - "decode": the clip decoded and converted to RGBA into a frame of the
//   pool, against ffmpeg decoding it on 2 threads and converting it to RGBA
//   for its null output. The same work on both sides.
// - "offscreen": that, and each picture through the module's ProcessVideo
//   into a 1920 x 1080 window and painted as the window paints it, into a
//   picture of the window's own pixel form (no window system); against the
//   same ffmpeg run to its null output, which paints nothing. Ours does
//   more here: the ratio over "decode" is what showing the frames costs.
// - "window" (with a display, e.g. `xvfb-run -s "-screen 0 1920x1080x24"`):
//   the same painted into the shown window, against ffmpeg decoding into its
//   SDL2 output window on the same display. The same work on both sides:
//   decode, convert, lay the picture on the window and hand it to the X
//   server.
//
// Five rounds of each by turns, wall-clock time; counters give frames per
// second and the median and minimum of the per-round time ratios (ours /
// ffmpeg, below 1 faster). Both sides count the file's opening; the
// program's process start is measured in each round and taken off its time
// (bench_ffmpeg_program.h), as ours runs in this process. Our frames come
// from the pool one a picture, held while the picture's job runs, and go to
// the module's job as they are (the module reads its input where it lies, as
// in the program); the frame clock moves one lease on between pictures, so
// the pool reuses every frame the window has let go instead of growing. The
// decoding and the painting take turns on this thread, as in one job after
// another; in the program the player decodes on a thread of its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/panels/fVideoOutNative.h"
#include "bench/reference/bench_stats.h"
#include "bench/video/bench_ffmpeg_program.h"
#include "core/base/uPolicies.h"
#include "core/log/uMainThread.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/video/pgVideoDeviceOut.h"
#include "modules/video/uFFmpegBinding.h"
#include "modules/video/uVideoFileDecoder.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiCanvas.h"
#include "platform/ui/uUiControl.h"
#include "primitives/uFramePool.h"

using namespace tarvo;

namespace {

enum TCase { csWindow = 0, csOffscreen = 1, csDecode = 2 };

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool HasDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// Still within a picture, a lease on between two.
double gPictureClock = 0;
double PictureClock() {
    return gPictureClock;
}

void BM_OutputWindow1080(benchmark::State& state) {
    const TCase kind = TCase(state.range(0));
    const int64_t fps = state.range(1);
    if (kind == csWindow && !HasDisplay()) {
        state.SkipWithError("the window case needs a display");
        return;
    }
    state.SetLabel(kind == csWindow ? "window" : kind == csOffscreen ? "offscreen" : "decode");
    if (!HasDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    UiApplication::Initialize();
    if (!FFmpegCalls()) {
        state.SkipWithError("no decoding libraries of the headers' majors");
        return;
    }
    std::string dir = "/tmp/tarvo-bench-output-XXXXXX";
    if (!::mkdtemp(dir.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string clip = dir + "/clip.mp4";
    const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1920x1080:r=" +
                             std::to_string(fps) + ":d=10 -c:v libx264 -preset veryfast -pix_fmt yuv420p '" +
                             clip + "'";
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    const double frames = 10.0 * double(fps);
    VideoPolicy.VideoActive = LongBoolTrue;
    TuFramePoolNew pool;
    SetMainFramePool(&pool);
    SetFrameClock(&PictureClock);
    static const bool registered = [] {
        TModuleTypeTable::AddFamily(RegisterVideoModules);
        InstallVideoOutWindow(); // as the program's start-up does
        return true;
    }();
    (void)registered;
    int64_t painted = 0, pictures = 0;
    {
        TuPatch patch(nullptr);
        auto* m = dynamic_cast<TpgDevice_Output_Video_Native*>(patch.AddModule(VideoDeviceOutNum, 0, 0));
        if (!m || !m->Window()) {
            state.SkipWithError("no native output module");
            return;
        }
        // The worker stays idle: nothing writes the inlet, the bench runs the job itself.
        auto* w = dynamic_cast<TVideoOutNativeForm*>(m->Window());
        w->Form().SetClientSize(1920, 1080);
        w->Form().Show();
        ProcessMessages();
        // The offscreen target: the window's pixel form, painted as its paint event paints.
        TUiReadyPicture shot(1920, 1080, 0xFF000000u);
        auto ours = [&] {
            const auto t0 = std::chrono::steady_clock::now();
            TuVideoFileDecoder d;
            std::string error;
            if (!d.Open(clip, false, error, 2)) return 0.0;
            for (;;) {
                const TuVideoFileDecoder::TStep r = d.Step();
                if (r == TuVideoFileDecoder::stEof || r == TuVideoFileDecoder::stExit) break;
                if (r != TuVideoFileDecoder::stPicture) continue;
                gPictureClock += 2 * FrameDefaultLeaseMs;
                // A job's frame, held while it runs, as the job holds its input.
                TFrameHolds job(pool);
                TuFrame* f = job.NewFrame(m->Jobs(), d.OutWidth(), d.OutHeight());
                if (!f) return 0.0;
                d.ScalePicture(reinterpret_cast<uint8_t*>(f->Data()), f->Width() * 4);
                ++pictures;
                if (kind == csDecode) continue;
                w->SetHoldOff(0);
                w->PublishState();
                m->Jobs()->FramesToProcess[1] = f;
                m->ProcessVideo();
                const bool queued = w->QueuedFrames() > 0;
                if (kind == csOffscreen)
                    shot.Draw([&](TCanvas& c) {
                        c.Clear(w->Form().FillColor);
                        w->Form().Root()->PaintTree(c, TMatrix::Identity());
                    });
                else {
                    w->Form().Invalidate(); // as the paint timer asks
                    w->Form().RepaintNow();
                }
                if (queued && w->QueuedFrames() == 0) ++painted;
            }
            m->Jobs()->FramesToProcess[1] = nullptr;
            return Seconds(t0);
        };
        bench::TFfmpegRounds program;
        auto ffmpeg = [&] {
            if (kind == csWindow)
                return program.Run({"ffmpeg", "-nostdin", "-benchmark", "-threads", "2", "-i", clip, "-pix_fmt",
                                    "rgba", "-f", "sdl2", "out"});
            return program.Run({"ffmpeg", "-nostdin", "-benchmark", "-threads", "2", "-i", clip, "-pix_fmt",
                                "rgba", "-f", "null", "-"});
        };
        bench::InterleavedRatios(state, 5, ours, ffmpeg, "ours_s_median", "ffmpeg_s_median");
        program.Report(state);
        const double rounds = 1 + 5 * double(state.iterations());
        state.counters["ours_fps_median"] = frames / state.counters["ours_s_median"];
        state.counters["ffmpeg_fps_median"] = frames / state.counters["ffmpeg_s_median"];
        state.counters["painted_per_round"] = double(painted) / rounds;
        state.counters["pictures_per_round"] = double(pictures) / rounds;
        w->Form().Hide();
    }
    SetFrameClock(nullptr);
    SetMainFramePool(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_OutputWindow1080)
    ->ArgNames({"case", "fps"})
    ->ArgsProduct({{csDecode, csOffscreen, csWindow}, {25, 60}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
