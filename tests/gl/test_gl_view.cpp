// The GL view control: what OpenGL draws reaches the canvas upright and at the
// view's size, alone and as the visual of the "Panel OpenGL" module's panel.
#include <spawn.h>
#include <sys/wait.h>

#include "core/log/uTrace.h"
#include "modules/video/pgOpenGLPanel.h"
#include "platform/gl/uGLView.h"
#include "platform/ui/uUiBitmap.h"
#include "tests/gl/GLTestSupport.h"
#include "tests/modules/VideoTestSupport.h"

extern char** environ;

namespace tarvo::testing {
namespace {

// The picture of AView painted through a bitmap's canvas.
std::unique_ptr<TUiBitmap> Shot(TControl& AView, int32_t W, int32_t H) {
    auto b = std::make_unique<TUiBitmap>(W, H);
    b->Clear(0xFFFFFFFF);
    if (b->Canvas().BeginScene()) {
        AView.PaintTo(b->Canvas(), TRectF(0, 0, float(W), float(H)));
        b->Canvas().EndScene();
    }
    return b;
}

TEST(GLView, PaintsWhatOpenGLDrawsUprightAtItsSize) {
    if (!SharedGLContext()) GTEST_SKIP() << "no OpenGL context: " << gltest::NoContextReason();
    TGLView view;
    view.SetBounds(0, 0, 100, 60);
    int32_t gotW = 0, gotH = 0;
    // Rows bottom first: the lower half red, the upper half green.
    std::vector<uint8_t> frame(100 * 60 * 4);
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            uint8_t* p = &frame[(size_t(y) * 100 + x) * 4];
            p[0] = y < 30 ? 255 : 0, p[1] = y < 30 ? 0 : 255, p[2] = 0, p[3] = 255;
        }
    view.OnRender = [&](TGLContext& C, int32_t W, int32_t H, float S) {
        gotW = W, gotH = H;
        C.DrawFrame(frame.data(), 100, 60, W, H, S);
    };
    auto shot = Shot(view, 100, 60);
    EXPECT_EQ(gotW, 100);
    EXPECT_EQ(gotH, 60);
    EXPECT_EQ(shot->Pixel(50, 5), 0xFF00FF00u) << "top";
    EXPECT_EQ(shot->Pixel(50, 55), 0xFFFF0000u) << "bottom";
    EXPECT_EQ(shot->Pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(shot->Pixel(99, 59), 0xFFFF0000u);
}

// Without a context (the offscreen platform makes none) the view paints black
// and the reason is traced once; run in a process of its own started that way.
TEST(GLView, WithoutAContextPaintsBlackAndSaysSoOnce) {
    if (!std::getenv("TARVO_GL_TEST_WITHOUT_X")) {
        const std::string filter = "--gtest_filter=GLView.WithoutAContextPaintsBlackAndSaysSoOnce";
        char* argv[] = {const_cast<char*>("tarvo_gl_tests"), const_cast<char*>(filter.c_str()), nullptr};
        std::vector<std::string> env{"TARVO_GL_TEST_WITHOUT_X=1"};
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run without a context failed";
        return;
    }
    EXPECT_FALSE(SharedGLContext());
    TGLView view;
    view.SetBounds(0, 0, 20, 10);
    bool rendered = false;
    view.OnRender = [&](TGLContext&, int32_t, int32_t, float) { rendered = true; };
    for (int i = 0; i < 2; ++i) {
        auto shot = Shot(view, 20, 10);
        EXPECT_EQ(shot->Pixel(0, 0), 0xFF000000u);
        EXPECT_EQ(shot->Pixel(19, 9), 0xFF000000u);
    }
    EXPECT_FALSE(rendered);
    int said = 0;
    for (int32_t i = 0; i < TraceRingSize; ++i) {
        std::string s;
        bool lb = false;
        if (ReadTraceSlot(i, s, lb) && s.find("OpenGL views draw black") != std::string::npos) ++said;
    }
    EXPECT_EQ(said, 1);
}

class OpenGLPanelView : public VideoTest {};

TEST_F(OpenGLPanelView, ThePanelsVisualSizesTheFramesAndShowsThem) {
    if (!SharedGLContext()) GTEST_SKIP() << "no OpenGL context: " << gltest::NoContextReason();
    UseVisuals();
    auto* m = dynamic_cast<TpgPanel_OpenGL*>(Make(865));
    ASSERT_TRUE(m);
    TuGLPanel* panel = m->GLPanel();
    ASSERT_TRUE(panel);
    panel->TestAndCreateCtrl();
    TGLView* view = panel->GLView();
    ASSERT_TRUE(view);
    const auto W = int32_t(view->Width()), H = int32_t(view->Height());
    ASSERT_GT(W, 0);
    ASSERT_GT(H, 0);
    // A frame of the view's own aspect fills it without bars.
    Run(m, {Frame(W * 2, H * 2, [](int32_t, int32_t y) { return y < 4 ? Px(0, 0, 255) : Px(255, 0, 0); })});
    EXPECT_EQ(m->FittedRect.Width(), W);
    EXPECT_EQ(m->FittedRect.Height(), H);
    auto shot = Shot(*view, W, H);
    EXPECT_EQ(shot->Pixel(W / 2, H / 2), 0xFFFF0000u);
    EXPECT_EQ(shot->Pixel(W / 2, H - 1), 0xFFFF0000u);
    EXPECT_EQ(shot->Pixel(W / 2, 0), 0xFF0000FFu) << "the top row stays on top";
    // Hidden, the panel takes no more frames. Hiding frees the visual with its
    // view; shown again, the panel has a new one.
    panel->SetVisible(false);
    EXPECT_EQ(panel->GLView(), nullptr);
    Run(m, {Frame(8, 8, Px(0, 255, 0))});
    panel->SetVisible(true);
    view = panel->GLView();
    ASSERT_TRUE(view);
    EXPECT_EQ(Shot(*view, W, H)->Pixel(W / 2, H / 2), 0xFFFF0000u);
}

} // namespace
} // namespace tarvo::testing
