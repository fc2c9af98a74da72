/*
 * Runs a caller's drawing in an OpenGL context without a window and hands back the pixels as
 * upright rows. Create tests the context once and leaves it not current; RenderOffscreen, Renderer
 * and Version make it current themselves and leave it so. DrawFrame does not, so it belongs inside
 * ARender. The framebuffer, the frame program and the row buffer stay in Impl and serve again on
 * the next call.
 */
#include "platform/gl/uGLContext.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <cstring>

#include "core/log/uTrace.h"
#include "platform/gl/uGLPrivate.h"

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

namespace tarvo {

// Members are destroyed in reverse order, so the surface outlives the context that was made
// current on it.
struct TGLContext::Impl {
    QOffscreenSurface Surface;
    QOpenGLContext Context;
    std::unique_ptr<QOpenGLFramebufferObject> Fbo;
    TGLFrameProgram FrameProgram;
    std::vector<uint8_t> Rows;

    // GL objects can be deleted only with their context current, and this must happen before the
    // members go. A half-made Impl from a failed Create passes here too, with nothing to free.
    ~Impl() {
        if (!Context.makeCurrent(&Surface)) return;
        FrameProgram.Release(Context.extraFunctions());
        Fbo.reset();
        Context.doneCurrent();
    }
};

TGLContext::TGLContext(std::unique_ptr<Impl> AImpl) : FImpl(std::move(AImpl)) {}
TGLContext::~TGLContext() = default;

std::unique_ptr<TGLContext> TGLContext::Create(TGLProfile AProfile, std::string* AReason) {
    auto fail = [AReason](const std::string& R) {
        if (AReason) *AReason = R;
        return std::unique_ptr<TGLContext>();
    };
    if (!QGuiApplication::instance()) return fail("no application object");
    const QSurfaceFormat format = GLSurfaceFormat(AProfile);
    auto impl = std::make_unique<Impl>();
    impl->Context.setFormat(format);
    if (!impl->Context.create())
        return fail("the platform \"" + QGuiApplication::platformName().toStdString() +
                    "\" makes no OpenGL context");
    // The surface takes the format the context really got, which may differ from the one asked
    // for, so that the two fit together.
    impl->Surface.setFormat(impl->Context.format());
    impl->Surface.create();
    if (!impl->Surface.isValid()) return fail("no offscreen surface for OpenGL");
    if (!impl->Context.makeCurrent(&impl->Surface)) return fail("the OpenGL context cannot be made current");
    const QSurfaceFormat got = impl->Context.format();
    // Major and minor as one number: 3.3 gives 33 and passes, 2.1 gives 21 and is refused.
    if (got.majorVersion() * 10 + got.minorVersion() < 33) {
        impl->Context.doneCurrent();
        return fail("OpenGL " + std::to_string(got.majorVersion()) + "." +
                    std::to_string(got.minorVersion()) + " is below 3.3");
    }
    impl->Context.doneCurrent();
    return std::unique_ptr<TGLContext>(new TGLContext(std::move(impl)));
}

bool TGLContext::IsCoreProfile() const {
    return FImpl->Context.format().profile() == QSurfaceFormat::CoreProfile;
}

std::string TGLContext::Renderer() const {
    if (!FImpl->Context.makeCurrent(&FImpl->Surface)) return {};
    const auto* s = reinterpret_cast<const char*>(FImpl->Context.functions()->glGetString(GL_RENDERER));
    return s ? s : "";
}

std::string TGLContext::Version() const {
    if (!FImpl->Context.makeCurrent(&FImpl->Surface)) return {};
    const auto* s = reinterpret_cast<const char*>(FImpl->Context.functions()->glGetString(GL_VERSION));
    return s ? s : "";
}

bool TGLContext::RenderOffscreen(int32_t W, int32_t H, const std::function<void()>& ARender,
                                 std::vector<uint8_t>& AOut) {
    if (W <= 0 || H <= 0 || !FImpl->Context.makeCurrent(&FImpl->Surface)) return false;
    auto& fbo = FImpl->Fbo;
    // The framebuffer is made anew only when the size changes; repeated calls of one size reuse
    // it.
    if (!fbo || fbo->width() != W || fbo->height() != H) {
        // A depth buffer for the 3-D scenes.
        fbo = std::make_unique<QOpenGLFramebufferObject>(W, H, QOpenGLFramebufferObject::Depth);
        if (!fbo->isValid()) {
            // Dropped, or the next call of the same size would take the invalid one for usable.
            fbo.reset();
            return false;
        }
    }
    fbo->bind();
    QOpenGLExtraFunctions* f = FImpl->Context.extraFunctions();
    f->glViewport(0, 0, W, H);
    // The read below takes the framebuffer bound at that time, so ARender must leave this one
    // bound when it returns.
    if (ARender) ARender();
    const size_t row = static_cast<size_t>(W) * 4;
    FImpl->Rows.resize(row * static_cast<size_t>(H));
    f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    f->glReadPixels(0, 0, W, H, GL_BGRA, GL_UNSIGNED_BYTE, FImpl->Rows.data());
    fbo->release();
    // GL's rows start at the bottom.
    AOut.resize(FImpl->Rows.size());
    // With H = 3, output row 0 comes from GL row 2, row 1 from 1 and row 2 from 0.
    for (int32_t y = 0; y < H; ++y)
        std::memcpy(AOut.data() + static_cast<size_t>(y) * row,
                    FImpl->Rows.data() + static_cast<size_t>(H - 1 - y) * row, row);
    return true;
}

void TGLContext::DrawFrame(const uint8_t* ARGBA, int32_t W, int32_t H, int32_t AViewW, int32_t AViewH,
                           float AZoom) {
    FImpl->FrameProgram.Draw(FImpl->Context.extraFunctions(), ARGBA, W, H, AViewW, AViewH, AZoom);
}

TGLContext* SharedGLContext() {
    // Kept to the end of the process: the platform's GL library may be gone
    // before static destructors run.
    static TGLContext* context = nullptr;
    static bool tried = false;
    if (!tried) {
        // Set before the attempt, so a failure is final: later calls return null without trying or
        // tracing again.
        tried = true;
        std::string reason;
        context = TGLContext::Create(TGLProfile::Compatibility, &reason).release();
        if (!context) TraceError("OpenGL views draw black: " + reason, true);
    }
    return context;
}

} // namespace tarvo
