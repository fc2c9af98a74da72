#include "platform/gl/uGLContext.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QSurfaceFormat>

#include <cstring>

#include "core/log/uTrace.h"

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

namespace tarvo {

namespace {

// Core 3.3 only: a textured quad from the lower-left corner.
const char* const FrameVertexShader = R"(#version 330 core
layout(location = 0) in vec2 corner;
uniform vec2 extent;
out vec2 uv;
void main() {
    uv = corner;
    gl_Position = vec4(corner * extent * 2.0 - 1.0, 0.0, 1.0);
})";

const char* const FrameFragmentShader = R"(#version 330 core
in vec2 uv;
uniform sampler2D frame;
out vec4 color;
void main() {
    color = vec4(texture(frame, uv).rgb, 1.0);
})";

} // namespace

struct TGLContext::Impl {
    QOffscreenSurface Surface;
    QOpenGLContext Context;
    std::unique_ptr<QOpenGLFramebufferObject> Fbo;
    std::unique_ptr<QOpenGLShaderProgram> Program;
    GLuint Vao = 0, Vbo = 0, Texture = 0;
    bool ProgramFailed = false;
    std::vector<uint8_t> Rows;

    ~Impl() {
        if (!Context.makeCurrent(&Surface)) return;
        QOpenGLExtraFunctions* f = Context.extraFunctions();
        if (Vao) f->glDeleteVertexArrays(1, &Vao);
        if (Vbo) f->glDeleteBuffers(1, &Vbo);
        if (Texture) f->glDeleteTextures(1, &Texture);
        Program.reset();
        Fbo.reset();
        Context.doneCurrent();
    }

    bool MakeProgram() {
        if (Program || ProgramFailed) return bool(Program);
        auto program = std::make_unique<QOpenGLShaderProgram>();
        if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, FrameVertexShader) ||
            !program->addShaderFromSourceCode(QOpenGLShader::Fragment, FrameFragmentShader) ||
            !program->link()) {
            TraceError("OpenGL: the frame shader does not build: " + program->log().toStdString(), true);
            ProgramFailed = true;
            return false;
        }
        QOpenGLExtraFunctions* f = Context.extraFunctions();
        static const float corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
        f->glGenVertexArrays(1, &Vao);
        f->glBindVertexArray(Vao);
        f->glGenBuffers(1, &Vbo);
        f->glBindBuffer(GL_ARRAY_BUFFER, Vbo);
        f->glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        f->glEnableVertexAttribArray(0);
        f->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        f->glBindVertexArray(0);
        f->glGenTextures(1, &Texture);
        f->glBindTexture(GL_TEXTURE_2D, Texture);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        Program = std::move(program);
        return true;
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
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(AProfile == TGLProfile::Core33 ? QSurfaceFormat::CoreProfile
                                                     : QSurfaceFormat::CompatibilityProfile);
    auto impl = std::make_unique<Impl>();
    impl->Context.setFormat(format);
    if (!impl->Context.create())
        return fail("the platform \"" + QGuiApplication::platformName().toStdString() +
                    "\" makes no OpenGL context");
    impl->Surface.setFormat(impl->Context.format());
    impl->Surface.create();
    if (!impl->Surface.isValid()) return fail("no offscreen surface for OpenGL");
    if (!impl->Context.makeCurrent(&impl->Surface)) return fail("the OpenGL context cannot be made current");
    const QSurfaceFormat got = impl->Context.format();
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
    if (!fbo || fbo->width() != W || fbo->height() != H) {
        fbo = std::make_unique<QOpenGLFramebufferObject>(W, H);
        if (!fbo->isValid()) {
            fbo.reset();
            return false;
        }
    }
    fbo->bind();
    QOpenGLExtraFunctions* f = FImpl->Context.extraFunctions();
    f->glViewport(0, 0, W, H);
    if (ARender) ARender();
    const size_t row = static_cast<size_t>(W) * 4;
    FImpl->Rows.resize(row * static_cast<size_t>(H));
    f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    f->glReadPixels(0, 0, W, H, GL_BGRA, GL_UNSIGNED_BYTE, FImpl->Rows.data());
    fbo->release();
    // GL's rows start at the bottom.
    AOut.resize(FImpl->Rows.size());
    for (int32_t y = 0; y < H; ++y)
        std::memcpy(AOut.data() + static_cast<size_t>(y) * row,
                    FImpl->Rows.data() + static_cast<size_t>(H - 1 - y) * row, row);
    return true;
}

void TGLContext::DrawFrame(const uint8_t* ARGBA, int32_t W, int32_t H, int32_t AViewW, int32_t AViewH,
                           float AZoom) {
    QOpenGLExtraFunctions* f = FImpl->Context.extraFunctions();
    f->glClearColor(0, 0, 0, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    if (!ARGBA || W < 1 || H < 1 || AViewW < 1 || AViewH < 1 || !FImpl->MakeProgram()) return;
    f->glActiveTexture(GL_TEXTURE0);
    f->glBindTexture(GL_TEXTURE_2D, FImpl->Texture);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, ARGBA);
    FImpl->Program->bind();
    FImpl->Program->setUniformValue("frame", 0);
    FImpl->Program->setUniformValue("extent", W * AZoom / static_cast<float>(AViewW),
                                    H * AZoom / static_cast<float>(AViewH));
    f->glBindVertexArray(FImpl->Vao);
    f->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    f->glBindVertexArray(0);
    FImpl->Program->release();
}

TGLContext* SharedGLContext() {
    // Kept to the end of the process: the platform's GL library may be gone
    // before static destructors run.
    static TGLContext* context = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::string reason;
        context = TGLContext::Create(TGLProfile::Compatibility, &reason).release();
        if (!context) TraceError("OpenGL views draw black: " + reason, true);
    }
    return context;
}

} // namespace tarvo
