// Frames painted per second by "Video Device Out": a 10 s 1080p25 H.264 clip
// decoded as fast as it goes (as a player at speed 10 does) on 2 threads, each
// picture through the module's ProcessVideo into a 1920 x 1080 window and
// painted there, beside the ffmpeg program decoding the same clip on 2 threads
// into its SDL2 output window on the same display. Run it under
// `xvfb-run -s "-screen 0 1920x1080x24"` for the window figure; the
// "offscreen" figure paints into a bitmap instead of the window (no window
// system), and without a display ffmpeg decodes to its null output. Five rounds
// of each by turns, wall-clock time; counters give frames per second and the
// median and minimum of the per-round time ratios (ours / ffmpeg, below 1
// faster). Both sides count the file's opening; the program's process start
// is measured in each round and taken off its time (bench_ffmpeg_program.h),
// as ours runs in this process.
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
#include "primitives/uFramePool.h"

using namespace tarvo;

namespace {

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool HasDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

void BM_OutputWindow1080p25(benchmark::State& state) {
    const bool offscreen = state.range(0) == 1 || !HasDisplay();
    state.SetLabel(offscreen ? "offscreen" : "window");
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
    const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25:d=10 "
                             "-c:v libx264 -preset veryfast -pix_fmt yuv420p '" +
                             clip + "'";
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    VideoPolicy.VideoActive = LongBoolTrue;
    TuFramePoolNew pool;
    SetMainFramePool(&pool);
    TModuleTypeTable::AddFamily(RegisterVideoModules);
    InstallVideoOutWindow(); // as the program's start-up does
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
        TUiBitmap shot;
        auto ours = [&] {
            const auto t0 = std::chrono::steady_clock::now();
            TuVideoFileDecoder d;
            std::string error;
            if (!d.Open(clip, false, error, 2)) return 0.0;
            TuFrame* f = pool.getNewFramePermanent(nullptr, d.OutWidth(), d.OutHeight());
            for (;;) {
                const TuVideoFileDecoder::TStep r = d.Step();
                if (r == TuVideoFileDecoder::stEof || r == TuVideoFileDecoder::stExit) break;
                if (r != TuVideoFileDecoder::stPicture) continue;
                d.ScalePicture(reinterpret_cast<uint8_t*>(f->Data()), f->Width() * 4);
                ++pictures;
                w->SetHoldOff(0);
                w->PublishState();
                m->Jobs()->FramesToProcess[1] = f;
                m->ProcessVideo();
                const bool queued = w->QueuedFrames() > 0;
                if (offscreen)
                    w->Form().PaintTo(shot);
                else {
                    w->Form().Invalidate(); // as the paint timer asks
                    w->Form().RepaintNow();
                }
                if (queued && w->QueuedFrames() == 0) ++painted;
            }
            pool.ReleaseFrame(f, nullptr);
            return Seconds(t0);
        };
        bench::TFfmpegRounds program;
        auto ffmpeg = [&] {
            if (HasDisplay())
                return program.Run({"ffmpeg", "-nostdin", "-benchmark", "-threads", "2", "-i", clip, "-pix_fmt",
                                    "rgba", "-f", "sdl2", "out"});
            return program.Run({"ffmpeg", "-nostdin", "-benchmark", "-threads", "2", "-i", clip, "-pix_fmt",
                                "rgba", "-f", "null", "-"});
        };
        bench::InterleavedRatios(state, 5, ours, ffmpeg, "ours_s_median", "ffmpeg_s_median");
        program.Report(state);
        const double rounds = 1 + 5 * double(state.iterations());
        state.counters["ours_fps_median"] = 250.0 / state.counters["ours_s_median"];
        state.counters["ffmpeg_fps_median"] = 250.0 / state.counters["ffmpeg_s_median"];
        state.counters["painted_per_round"] = double(painted) / rounds;
        state.counters["pictures_per_round"] = double(pictures) / rounds;
    }
    SetMainFramePool(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_OutputWindow1080p25)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
