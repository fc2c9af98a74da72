/*
 * Paints a control's area with OpenGL output: a frame is rendered offscreen into a pixel buffer,
 * copied into a bitmap and drawn through the canvas. Buffer and bitmap stay in the private state
 * between paints. SetOwnContext only records a wish that Paint acts on, so OwnContext returns null
 * until a paint has run.
 */
#include "platform/gl/uGLView.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gl/uGLContext.h"
#include "platform/ui/uUiBitmap.h"

namespace tarvo {

struct TGLView::Impl {
    TUiBitmap Picture;
    std::vector<uint8_t> Pixels;
    bool WantsOwn = false, OwnTried = false;
    std::unique_ptr<TGLContext> Own;
};

void TGLView::SetOwnContext(bool AOwn) {
    FImpl->WantsOwn = AOwn;
}

TGLContext* TGLView::OwnContext() const {
    return FImpl->Own.get();
}

TGLView::TGLView() : FImpl(std::make_unique<Impl>()) {}
TGLView::~TGLView() = default;

void TGLView::Paint(TCanvas& Canvas) {
    const TRectF dest{0, 0, Width(), Height()};
    if (dest.Width() <= 0 || dest.Height() <= 0) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const float scale = screen ? static_cast<float>(screen->devicePixelRatio()) : 1.0f;
    // Rounded to whole device pixels: at scale 1.5 a width of 101 points gives 151.5 and so 152.
    const auto pw = static_cast<int32_t>(std::nearbyint(Width() * scale));
    const auto ph = static_cast<int32_t>(std::nearbyint(Height() * scale));
    // OwnTried makes this a single attempt. If Create yields nothing, the view goes on painting
    // black and does not fall back to the shared context.
    if (FImpl->WantsOwn && !FImpl->OwnTried) {
        FImpl->OwnTried = true;
        FImpl->Own = TGLContext::Create(TGLProfile::Compatibility, nullptr);
    }
    TGLContext* context = FImpl->WantsOwn ? FImpl->Own.get() : SharedGLContext();
    bool drawn = false;
    if (context && pw > 0 && ph > 0) {
        drawn = context->RenderOffscreen(
            pw, ph,
            [&] {
                if (OnRender)
                    OnRender(*context, pw, ph, scale);
                else
                    context->DrawFrame(nullptr, 0, 0, pw, ph, scale);
            },
            FImpl->Pixels);
    }
    if (!drawn) {
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = claBlack;
        Canvas.FillRect(dest, 0, 0, AllCorners, 1);
        return;
    }
    TUiBitmap& picture = FImpl->Picture;
    picture.SetSize(pw, ph);
    TBitmapData data;
    if (!picture.Map(TMapAccess::Write, data)) return;
    // Rows are copied singly because the bitmap's Pitch may exceed the pw * 4 bytes of a packed
    // row.
    for (int32_t y = 0; y < ph; ++y)
        std::memcpy(data.Data + static_cast<size_t>(y) * data.Pitch,
                    FImpl->Pixels.data() + static_cast<size_t>(y) * pw * 4, static_cast<size_t>(pw) * 4);
    picture.Unmap(data);
    Canvas.DrawBitmap(picture, picture.BoundsF(), dest, 1, true);
}

} // namespace tarvo
