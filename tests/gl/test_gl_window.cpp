// The output program's GL window: frames drawn straight into it come out
// upright and letterboxing leaves black, as the window's own framebuffer shows.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/log/uMainThread.h"
#include "platform/gl/uGLWindow.h"
#include "tests/gl/GLTestSupport.h"

namespace tarvo {
namespace {

TEST(GLWindow, DrawsFramesUprightIntoItsOwnFramebuffer) {
    TARVO_GL_CONTEXT_OR_SKIP(gl, TGLProfile::Compatibility);
    TGLWindow window;
    window.SetTitle("GL window test");
    window.SetClientSize(160, 120);
    // 80 x 60, rows bottom first: the lower half red, the upper half green;
    // drawn at zoom 1 into the lower-left quarter.
    std::vector<uint8_t> frame(80 * 60 * 4);
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            uint8_t* p = &frame[(size_t(y) * 80 + x) * 4];
            p[0] = y < 30 ? 255 : 0, p[1] = y < 30 ? 0 : 255, p[2] = 0, p[3] = 255;
        }
    window.OnPaint = [&](int32_t W, int32_t H, float S) { window.DrawFrame(frame.data(), 80, 60, W, H, S); };
    window.Show(false);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (window.Paints() == 0 && std::chrono::steady_clock::now() < end) {
        ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::vector<uint8_t> shot;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(window.Grab(shot, w, h)) << "no paint within 10 s";
    ASSERT_EQ(w, 160);
    ASSERT_EQ(h, 120);
    EXPECT_EQ(gltest::PixelAt(shot, w, 40, 65), 0xFF00FF00u) << "upper half of the frame";
    EXPECT_EQ(gltest::PixelAt(shot, w, 40, 115), 0xFFFF0000u) << "lower half";
    EXPECT_EQ(gltest::PixelAt(shot, w, 40, 20), 0xFF000000u) << "above the frame";
    EXPECT_EQ(gltest::PixelAt(shot, w, 120, 100), 0xFF000000u) << "right of it";
    window.Hide();
}

} // namespace
} // namespace tarvo
