// The 3-D viewer's scene: set 1 of 10,000 points moved, placed, drawn at
// 640 x 480 and read back, beside plain OpenGL drawing the same instanced
// sphere mesh 10,000 times into the same framebuffer, by turns. Reports the
// median and minimum of the per-round ratios (ours / plain). Runs on a private
// X server with Mesa's renderer, like the GL tests.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>

#include "bench/reference/bench_stats.h"
#include "bench/reference/plain_gl_spheres.h"
#include "core/model/uEVT.h"
#include "modules/threed/uViewPort.h"
#include "platform/gl/uGLContext.h"
#include "platform/ui/uUiApplication.h"
#include "tests/support/private_xvfb.h"

namespace tarvo {
namespace {

// Draws one moving point cloud in two ways on the same software OpenGL context and hands both to a
// runner that compares their times. The two timed lambdas share the position array, the frame
// counter and the output buffer. Each moves the points before its clock starts, so the arithmetic
// of the spiral counts for neither side. The X server and the environment must be ready before the
// UI and the context start, and the teardown runs in the reverse order.
constexpr int32_t W = 640, H = 480, Points = 10000;

void BM_Viewer10000Points(benchmark::State& state) {
    std::string display;
    const pid_t xvfb = test::StartPrivateXvfb("640x480x24", {}, display);
    if (xvfb <= 0) {
        state.SkipWithError("no private X server (Xvfb)");
        return;
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // The block below ends the context, the viewport and the events before Finalize. A failure
    // inside it takes a branch instead of returning, so Finalize still runs and the X server is
    // still stopped.
    UiApplication::Initialize();
    {
        std::string reason;
        auto gl = TGLContext::Create(TGLProfile::Core33, &reason);
        bench::TPlainGLSpheres plain;
        std::vector<uint8_t> out;
        if (!gl || !gl->RenderOffscreen(
                       W, H, [&] { plain.Make(); }, out)) {
            state.SkipWithError(("no OpenGL context: " + reason).c_str());
        } else {
            // Declared before the viewport, which is given pointers to them, so that they outlive
            // it.
            TEVT pos(nullptr, 3 * Points), size(nullptr, 1), color(nullptr, 1);
            size.setLen(1);
            size.Pvalue[0] = 0.7f;
            color.setLen(1);
            // Stored as raw bits: read as a float, this pattern is a NaN and not a number like the
            // size above.
            color.SetRawCell(0, 0xFFFF8000u);
            pos.setLen(3 * Points);
            TViewPort3DPanel viewport(nullptr);
            viewport.SourcesPositions[0] = &pos;
            viewport.SourcesSize[0] = &size;
            viewport.SourcesColor[0] = &color;
            std::vector<float> xyz(3 * Points);
            int32_t frame = 0;
            // New positions each frame: a turning spiral.
            auto move = [&] {
                ++frame;
                for (int32_t i = 0; i < Points; ++i) {
                    // Point 5000 has radius 0.225 and depth 0.5. The radius stays below 0.45,
                    // which keeps x and y between 0.05 and 0.95.
                    const float a = float(i) * 0.01f + float(frame) * 0.05f, r = float(i) / Points * 0.45f;
                    xyz[3 * i] = 0.5f + r * std::cos(a);
                    xyz[3 * i + 1] = 0.5f + r * std::sin(a);
                    xyz[3 * i + 2] = float(i) / Points;
                }
            };
            auto timed = [](auto&& f) {
                const auto t0 = std::chrono::steady_clock::now();
                f();
                return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                    .count();
            };
            auto ours = [&] {
                move();
                return timed([&] {
                    // Filling the event belongs to our time, as the viewport takes its positions
                    // from there; the plain side is handed xyz directly.
                    for (int32_t i = 0; i < 3 * Points; ++i)
                        pos.Pvalue[i] = xyz[size_t(i)];
                    viewport.UpdateAllSources(1);
                    gl->RenderOffscreen(
                        W, H, [&] { viewport.Render(W, H); }, out);
                });
            };
            // Worked out once, since nothing below moves the camera. The product is proj * view,
            // stored column by column: vp[12] is the sum of proj[k * 4] * view[12 + k] for k = 0
            // to 3.
            float view[16], proj[16], vp[16];
            viewport.Camera.ViewMatrix(view);
            viewport.Camera.ProjectionMatrix(float(W) / float(H), proj);
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) {
                    float s = 0;
                    for (int k = 0; k < 4; ++k)
                        s += proj[k * 4 + r] * view[c * 4 + k];
                    vp[c * 4 + r] = s;
                }
            const float F = viewport.GetviewSize() * viewport.GetZoomScale();
            // The same 0.7 as in the size event. The two must change together, as must the colour
            // given to both sides.
            const float sphere = 0.7f * viewport.GetZoomScale();
            auto ref = [&] {
                move();
                return timed([&] {
                    gl->RenderOffscreen(
                        W, H, [&] { plain.Draw(xyz, F, sphere, 0xFFFF8000u, vp, W, H); }, out);
                });
            };
            bench::InterleavedRatios(state, 15, ours, ref, "ours_us_median", "plain_us_median");
        }
    }
    // The UI lets go of its display before the server is stopped; waitpid then reaps the child
    // process.
    UiApplication::Finalize();
    ::kill(xvfb, SIGTERM);
    ::waitpid(xvfb, nullptr, 0);
}

BENCHMARK(BM_Viewer10000Points)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tarvo
