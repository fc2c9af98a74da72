// "Panel OpenGL" drawing through a real GL context: the frame prepared on the
// worker, letterboxed into the view, upright, black once it is 500 ms old, and
// the same pixels in a core 3.3 context as in the compatibility one.
#include "modules/video/pgOpenGLPanel.h"
#include "tests/gl/GLTestSupport.h"
#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

using gltest::PixelAt;
constexpr uint32_t Black = 0xFF000000u;

class OpenGLPanel : public VideoTest {
  protected:
    // A 1920 x 1080 input: a green band over the top tenth, red left half and blue right half below.
    TuFrame* Input() {
        return Frame(1920, 1080, [](int32_t x, int32_t y) {
            if (y < 108) return Px(0, 255, 0);
            return x < 960 ? Px(255, 0, 0) : Px(0, 0, 255);
        });
    }
    std::vector<uint8_t> Paint(TGLContext& C, TpgPanel_OpenGL* M) {
        std::vector<uint8_t> out;
        EXPECT_TRUE(C.RenderOffscreen(
            200, 200, [&] { M->PaintGL(C, 200, 200, 1); }, out));
        return out;
    }
};

TEST_F(OpenGLPanel, A1080pFrameIsLetterboxedUprightAndTurnsBlack500msAfterIt) {
    TARVO_GL_CONTEXT_OR_SKIP(gl, TGLProfile::Compatibility);
    auto* m = dynamic_cast<TpgPanel_OpenGL*>(Make(865));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetCaption(), "Panel OpenGL");
    m->SetViewState(200, 200, true);
    Run(m, {Input()});
    EXPECT_EQ(m->FittedRect.Width(), 200);
    const int32_t h = m->FittedRect.Height();
    EXPECT_NEAR(h, 112, 1);
    const int32_t top = (200 - h) / 2, bottom = top + h;
    std::vector<uint8_t> shown = Paint(*gl, m);
    struct Probe {
        int32_t x, y;
        uint32_t want;
    } probes[] = {
        {100, 2, Black},
        {100, top - 2, Black},
        {100, bottom + 1, Black},
        {100, 197, Black},
        {100, top + 3, 0xFF00FF00},
        {50, bottom - 3, 0xFFFF0000},
        {150, bottom - 3, 0xFF0000FF},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(PixelAt(shown, 200, p.x, p.y), p.want) << p.x << ", " << p.y;

    FrozenFrameClock::Now += OpenGLPanelShowMs - 1;
    EXPECT_EQ(PixelAt(Paint(*gl, m), 200, 50, 150), 0xFFFF0000u) << "still shown";
    FrozenFrameClock::Now += 1;
    const std::vector<uint8_t> black = Paint(*gl, m);
    for (const Probe& p : probes)
        EXPECT_EQ(PixelAt(black, 200, p.x, p.y), Black) << p.x << ", " << p.y;

    // The same frame in a core context: the same pixels.
    TARVO_GL_CONTEXT_OR_SKIP(core, TGLProfile::Core33);
    EXPECT_TRUE(core->IsCoreProfile());
    Run(m, {Input()});
    EXPECT_EQ(Paint(*core, m), Paint(*gl, m));
}

TEST_F(OpenGLPanel, AHiddenOrEmptyViewDropsTheFrame) {
    TARVO_GL_CONTEXT_OR_SKIP(gl, TGLProfile::Compatibility);
    auto* m = dynamic_cast<TpgPanel_OpenGL*>(Make(865));
    ASSERT_TRUE(m);
    for (auto [w, h, shown] : {std::tuple{200.f, 200.f, false}, std::tuple{0.f, 200.f, true}}) {
        m->SetViewState(w, h, shown);
        Run(m, {Input()});
        EXPECT_EQ(PixelAt(Paint(*gl, m), 200, 50, 150), Black);
    }
}

} // namespace
} // namespace tarvo::testing
