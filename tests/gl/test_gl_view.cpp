// The GL view control: what OpenGL draws reaches the canvas upright and at the
// view's size, alone and as the visual of the "Panel OpenGL" module's panel.
#include "modules/video/pgOpenGLPanel.h"
#include "platform/gl/uGLView.h"
#include "platform/ui/uUiBitmap.h"
#include "tests/gl/GLTestSupport.h"
#include "tests/modules/VideoTestSupport.h"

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
    // Hidden, the panel takes no more frames.
    panel->SetVisible(false);
    Run(m, {Frame(8, 8, Px(0, 255, 0))});
    panel->SetVisible(true);
    EXPECT_EQ(Shot(*view, W, H)->Pixel(W / 2, H / 2), 0xFFFF0000u);
}

} // namespace
} // namespace tarvo::testing
