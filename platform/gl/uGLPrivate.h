#pragma once
// What the GL units share behind their headers: the surface format of our
// contexts and the program that draws a frame (core 3.3 only).
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QSurfaceFormat>

#include <cstdint>
#include <memory>

#include "platform/gl/uGLContext.h"

namespace tarvo {

QSurfaceFormat GLSurfaceFormat(TGLProfile AProfile);

// The frame drawer of one context; made at its first use with the context current.
class TGLFrameProgram {
  public:
    // Clears to opaque black, then draws the frame (see TGLContext::DrawFrame).
    void Draw(QOpenGLExtraFunctions* F, const uint8_t* ARGBA, int32_t W, int32_t H, int32_t AViewW,
              int32_t AViewH, float AZoom);
    // Frees the GL objects; the context must be current.
    void Release(QOpenGLExtraFunctions* F);

  private:
    bool Make(QOpenGLExtraFunctions* F);
    std::unique_ptr<QOpenGLShaderProgram> FProgram;
    GLuint FVao = 0, FVbo = 0, FTexture = 0;
    bool FFailed = false;
};

} // namespace tarvo
