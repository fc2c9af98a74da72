#pragma once
// Small GL object wrappers for user shaders: shaders, programs, buffers,
// vertex attributes, uniforms, textures and framebuffers, plus the record of
// the last shader log that the shader module shows.
//
// Every call works on the context current on the calling thread (the main
// thread inside a GL view's paint); with none current, calls do nothing and
// lookups answer -1. Objects are plain handles: Delete frees them, the
// destructor does not (the context may be gone by then).
#include <cstdint>
#include <string>

namespace tarvo {

// The last compile or link log, process-wide (main thread only). Lines of the
// log read "[M]" where GL wrote "0:N:" or "0:N(C):", M counted from the first
// line of the text the user wrote (see ShaderLineOffset).
struct TGLShaderLog {
    std::string Text;
    int32_t ErrorLine = 0; // the first M of the log, 0 when none
};
TGLShaderLog& LastShaderLog();
void ClearLastShaderLog();

// Lines that the GL text of the next compilation carries in front of the
// user's text (a header and generated declarations); the log's line numbers
// subtract them. 0 for vertex shaders.
void SetShaderLineOffset(int32_t ALines);
int32_t ShaderLineOffset();

// The log with each "0:N:" or "0:N(C):" rewritten as "[N - AOffset]" (column
// dropped); AFirstLine gets the first such number, 0 when none. A reference
// whose N is no number is left as it is.
std::string RewriteShaderLog(const std::string& ALog, int32_t AOffset, int32_t& AFirstLine);
// Every line whose text after leading blanks starts with "precision "
// becomes an empty line (desktop GL rejects ES precision statements; the
// line count stays, so the log's lines stay true).
std::string BlankPrecisionLines(const std::string& ASource);

enum class TGLShaderKind { Vertex, Fragment };

class TGLShader {
  public:
    // Makes the shader from ASource (precision lines blanked); false without a context.
    bool New(TGLShaderKind AKind, const std::string& ASource);
    // Compiles; the log, when longer than one character, becomes the last shader log.
    bool Compile();
    void Delete();
    uint32_t Handle = 0;
};

class TGLProgram {
  public:
    bool New(const TGLShader& AVertex, const TGLShader& AFragment);
    // Links; the log becomes the last shader log as for shaders.
    bool Link();
    void Use() const;
    void Delete();
    int32_t AttribLocation(const std::string& AName) const;
    int32_t UniformLocation(const std::string& AName) const;
    uint32_t Handle = 0;
};

class TGLBuffer {
  public:
    // An array buffer holding ABytes of AData (static draw).
    bool New(const float* AData, int32_t ACount);
    void Bind() const;
    void Delete();
    uint32_t Handle = 0;
};

class TGLVertexAttrib {
  public:
    explicit TGLVertexAttrib(int32_t ALocation = -1) : Location(ALocation) {}
    // Floats per vertex, tightly packed from the bound buffer's start; enabled.
    void SetConfig(int32_t AComponents) const;
    int32_t Location;
};

class TGLUniform {
  public:
    void Init(const TGLProgram& AProgram, const std::string& AName);
    bool Exists() const { return Location >= 0; }
    void SetValue(float V) const;
    void SetValue(int32_t V) const;
    void SetValue(float X, float Y) const;
    void SetValue(float X, float Y, float Z, float W) const;
    int32_t Location = -1;
};

enum class TGLTextureFilter { Nearest, Linear, NearestMipmapNearest };

class TGLTexture {
  public:
    bool New();
    // Binds to texture unit AUnit.
    void BindToTextureUnit(int32_t AUnit) const;
    // Bound first: the sampling and wrapping of the texture.
    void SetFilters(TGLTextureFilter AMin, TGLTextureFilter AMag) const;
    void SetRepeat() const;
    // Bound first: R, G, B, A bytes, W x H, rows from the first texture row (null: zeros).
    void UploadRGBA(int32_t W, int32_t H, const void* AData) const;
    // Bound first: one float a texel, as alpha.
    void UploadAlphaFloat(int32_t W, int32_t H, const float* AData) const;
    void GenerateMipmap() const;
    void Delete();
    uint32_t Handle = 0;
};

class TGLFramebuffer {
  public:
    bool New();
    // The texture as colour attachment 0; true when the framebuffer is complete.
    bool AttachColor(const TGLTexture& ATexture) const;
    void Bind() const;
    void Delete();
    // The framebuffer bound now (the GL view's while it paints).
    static uint32_t Current();
    static void BindHandle(uint32_t AHandle);
    uint32_t Handle = 0;
};

// The few state calls of the shader module.
namespace gl {
bool HasContext();
void Viewport(int32_t X, int32_t Y, int32_t W, int32_t H);
void DrawTriangleStrip(int32_t AFirst, int32_t ACount);
void DisableDepthTest();
// The bound framebuffer's W x H pixels from (0, 0) as R, G, B, A bytes, bottom row first.
void ReadPixelsRGBA(int32_t W, int32_t H, void* AOut);
// The largest texture side of the current context (0 without one).
int32_t MaxTextureSize();
} // namespace gl

} // namespace tarvo
