/*
 * Picks the surface format for a profile and draws an RGBA frame as a textured quad. Draw clears
 * the target, then lets Make build the program, vertex array, buffer and texture on first use;
 * later draws reuse them and upload just the pixels. Release frees them all and needs the same
 * context current.
 */
#include "platform/gl/uGLPrivate.h"

#include "core/log/uTrace.h"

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

// The frame's alpha is dropped and 1 written in its place.
const char* const FrameFragmentShader = R"(#version 330 core
in vec2 uv;
uniform sampler2D frame;
out vec4 color;
void main() {
    color = vec4(texture(frame, uv).rgb, 1.0);
})";

} // namespace

QSurfaceFormat GLSurfaceFormat(TGLProfile AProfile) {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    if (AProfile == TGLProfile::Core33) {
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
    } else {
        // Asked with a version of 3.2 or above, GLX on Mesa answers with a
        // core context; without one it gives its highest compatibility
        // version, which Create still checks against 3.3.
        format.setVersion(2, 1);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
    }
    return format;
}

bool TGLFrameProgram::Make(QOpenGLExtraFunctions* f) {
    // One attempt only: a failed build is remembered, so it is not repeated and traced at every
    // frame.
    if (FProgram || FFailed) return bool(FProgram);
    auto program = std::make_unique<QOpenGLShaderProgram>();
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, FrameVertexShader) ||
        !program->addShaderFromSourceCode(QOpenGLShader::Fragment, FrameFragmentShader) || !program->link()) {
        TraceError("OpenGL: the frame shader does not build: " + program->log().toStdString(), true);
        FFailed = true;
        return false;
    }
    // Four corners in triangle strip order; the vertex shader uses them as texture coordinates
    // too.
    static const float corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
    f->glGenVertexArrays(1, &FVao);
    f->glBindVertexArray(FVao);
    f->glGenBuffers(1, &FVbo);
    f->glBindBuffer(GL_ARRAY_BUFFER, FVbo);
    f->glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    f->glEnableVertexAttribArray(0);
    // The vertex array records the buffer bound at this call, so Draw needs to bind only the
    // array.
    f->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    f->glBindVertexArray(0);
    f->glGenTextures(1, &FTexture);
    f->glBindTexture(GL_TEXTURE_2D, FTexture);
    // GL's default minifying filter expects mipmaps, which this texture has none of; nearest also
    // keeps zoomed pixels sharp-edged.
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Set last, as a non-null FProgram tells later calls that everything above exists.
    FProgram = std::move(program);
    return true;
}

void TGLFrameProgram::Release(QOpenGLExtraFunctions* f) {
    if (FVao) f->glDeleteVertexArrays(1, &FVao);
    if (FVbo) f->glDeleteBuffers(1, &FVbo);
    if (FTexture) f->glDeleteTextures(1, &FTexture);
    // Zeroed handles make a second Release do nothing and let Make build again.
    FVao = FVbo = FTexture = 0;
    FProgram.reset();
}

void TGLFrameProgram::Draw(QOpenGLExtraFunctions* f, const uint8_t* ARGBA, int32_t W, int32_t H,
                           int32_t AViewW, int32_t AViewH, float AZoom) {
    f->glClearColor(0, 0, 0, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    // Checked after the clear, so a null frame or an empty size still leaves a black view.
    if (!ARGBA || W < 1 || H < 1 || AViewW < 1 || AViewH < 1 || !Make(f)) return;
    f->glActiveTexture(GL_TEXTURE0);
    f->glBindTexture(GL_TEXTURE_2D, FTexture);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, ARGBA);
    FProgram->bind();
    FProgram->setUniformValue("frame", 0);
    // The share of the view that the frame covers: W = 320 at zoom 2 in a view 1280 wide gives
    // 0.5, so the right edge lands at 0.5 * 2 - 1 = 0, the middle. Above 1, GL clips the rest.
    FProgram->setUniformValue("extent", W * AZoom / static_cast<float>(AViewW),
                              H * AZoom / static_cast<float>(AViewH));
    f->glBindVertexArray(FVao);
    f->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    f->glBindVertexArray(0);
    FProgram->release();
}

} // namespace tarvo
