/*
 * Wraps GL objects as plain handles and turns compile and link logs into text whose line numbers
 * fit the user's source. The wrappers ask F for the current context's functions at call time, so
 * they hold no context themselves. Shaders go through New and Compile, then a program through New
 * and Link; Compile and Link both hand their log to KeepLog, which applies the shared line offset,
 * so that offset must be set beforehand. Texture and attribute calls act on whatever is bound, so
 * binding comes first.
 */
#include "platform/gl/uGLShader.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <cctype>
#include <vector>

#ifndef GL_ALPHA32F_ARB
#define GL_ALPHA32F_ARB 0x8816
#endif

namespace tarvo {

namespace {

// Looked up on each call and not kept, since the functions belong to a context and another one may
// be current next time.
QOpenGLExtraFunctions* F() {
    QOpenGLContext* c = QOpenGLContext::currentContext();
    return c ? c->extraFunctions() : nullptr;
}

// Read when a log arrives, not when the source is handed over; it stays in force until set again,
// for the next shader as well.
int32_t GLineOffset = 0;

std::string InfoLog(QOpenGLExtraFunctions* f, GLuint AHandle, bool AProgram) {
    GLint len = 0;
    if (AProgram)
        f->glGetProgramiv(AHandle, GL_INFO_LOG_LENGTH, &len);
    else
        f->glGetShaderiv(AHandle, GL_INFO_LOG_LENGTH, &len);
    // GL's length counts the closing null, so 1 means an empty log.
    if (len <= 1) return {};
    std::vector<char> buf(size_t(len) + 1, '\0');
    GLsizei got = 0;
    if (AProgram)
        f->glGetProgramInfoLog(AHandle, len, &got, buf.data());
    else
        f->glGetShaderInfoLog(AHandle, len, &got, buf.data());
    return std::string(buf.data(), size_t(std::max<GLsizei>(0, got)));
}

// A log longer than one character becomes the last shader log.
void KeepLog(const std::string& ALog) {
    // An empty log leaves the earlier one standing, so a silent link does not wipe out a compile
    // message.
    if (ALog.size() <= 1) return;
    TGLShaderLog& l = LastShaderLog();
    l.ErrorLine = 0;
    l.Text = RewriteShaderLog(ALog, GLineOffset, l.ErrorLine);
}

GLint Filter(TGLTextureFilter AF) {
    switch (AF) {
    case TGLTextureFilter::Nearest:
        return GL_NEAREST;
    case TGLTextureFilter::Linear:
        return GL_LINEAR;
    case TGLTextureFilter::NearestMipmapNearest:
        return GL_NEAREST_MIPMAP_NEAREST;
    }
    return GL_LINEAR;
}

} // namespace

// Made on first call. The reference stays valid, but its contents change with the next log or
// clear.
TGLShaderLog& LastShaderLog() {
    static TGLShaderLog log;
    return log;
}

// Resets the text and the error line; the line offset is kept.
void ClearLastShaderLog() {
    LastShaderLog() = TGLShaderLog{};
}

void SetShaderLineOffset(int32_t ALines) {
    GLineOffset = ALines;
}

int32_t ShaderLineOffset() {
    return GLineOffset;
}

// Copies the log character by character and replaces the references it finds. With AOffset = 10,
// "0:12(5): error" becomes "[2] error" and AFirstLine is 2; "0:12: error" gives the same.
std::string RewriteShaderLog(const std::string& ALog, int32_t AOffset, int32_t& AFirstLine) {
    AFirstLine = 0;
    bool first = true;
    std::string out;
    out.reserve(ALog.size());
    size_t i = 0;
    const size_t n = ALog.size();
    while (i < n) {
        // The digit check keeps the "0:" inside "10:5:" from being taken for the start of a
        // reference.
        const bool starts = ALog[i] == '0' && i + 1 < n && ALog[i + 1] == ':' &&
                            (i == 0 || !std::isdigit(static_cast<unsigned char>(ALog[i - 1])));
        if (!starts) {
            out += ALog[i++];
            continue;
        }
        size_t j = i + 2, digits = 0;
        int64_t num = 0;
        // Nine digits at most keep the number within 32 bits. In a longer one the tenth digit
        // stands where ':' or '(' is expected, so the text is left unchanged.
        while (j < n && std::isdigit(static_cast<unsigned char>(ALog[j])) && digits < 9) {
            num = num * 10 + (ALog[j] - '0');
            ++j, ++digits;
        }
        size_t end = std::string::npos;
        if (digits > 0 && j < n && ALog[j] == ':') {
            end = j + 1;
        } else if (digits > 0 && j < n && ALog[j] == '(') {
            size_t k = j + 1;
            while (k < n && std::isdigit(static_cast<unsigned char>(ALog[k])))
                ++k;
            // The column needs at least one digit and "):" right behind it; "0:3():" is not a
            // reference.
            if (k + 1 < n && k > j + 1 && ALog[k] == ')' && ALog[k + 1] == ':') end = k + 2;
        }
        if (end == std::string::npos) {
            // Not a line reference: left as it is.
            out += ALog[i++];
            continue;
        }
        const int64_t m = num - AOffset;
        out += "[" + std::to_string(m) + "]";
        // A flag, not a test of AFirstLine against 0, because 0 can itself be a result.
        if (first) {
            AFirstLine = static_cast<int32_t>(m);
            first = false;
        }
        i = end;
    }
    return out;
}

std::string BlankPrecisionLines(const std::string& ASource) {
    std::string out;
    out.reserve(ASource.size());
    size_t at = 0;
    // The bound includes the size itself: after a final newline one more pass handles the empty
    // last line and leaves the loop, so no line is added or lost.
    while (at <= ASource.size()) {
        const size_t nl = ASource.find('\n', at);
        const size_t end = nl == std::string::npos ? ASource.size() : nl;
        size_t t = at;
        while (t < end && (ASource[t] == ' ' || ASource[t] == '\t'))
            ++t;
        // The pattern holds no newline, so a match cannot run into the next line. t may equal the
        // size, which compare accepts. Only a space after the word counts; with a tab there the
        // line stays.
        if (ASource.compare(t, 10, "precision ") != 0) out.append(ASource, at, end - at);
        if (nl == std::string::npos) break;
        out += '\n';
        at = nl + 1;
    }
    return out;
}

// ---- TGLShader

bool TGLShader::New(TGLShaderKind AKind, const std::string& ASource) {
    QOpenGLExtraFunctions* f = F();
    if (!f) return false;
    Handle = f->glCreateShader(AKind == TGLShaderKind::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    if (!Handle) return false;
    const std::string text = BlankPrecisionLines(ASource);
    const char* src = text.c_str();
    const GLint len = static_cast<GLint>(text.size());
    // GL copies the source during this call, so the local text may go away on return.
    f->glShaderSource(Handle, 1, &src, &len);
    return true;
}

bool TGLShader::Compile() {
    QOpenGLExtraFunctions* f = F();
    if (!f || !Handle) return false;
    f->glCompileShader(Handle);
    GLint ok = GL_FALSE;
    f->glGetShaderiv(Handle, GL_COMPILE_STATUS, &ok);
    // Kept whether or not the compile succeeded, so warnings show up too.
    KeepLog(InfoLog(f, Handle, false));
    return ok == GL_TRUE;
}

// GL keeps a deleted shader alive while it is attached to a program, so shaders may be deleted
// once the program has them. The handle is zeroed even without a context, which makes a second
// call harmless.
void TGLShader::Delete() {
    if (QOpenGLExtraFunctions* f = F(); f && Handle) f->glDeleteShader(Handle);
    Handle = 0;
}

// ---- TGLProgram

bool TGLProgram::New(const TGLShader& AVertex, const TGLShader& AFragment) {
    QOpenGLExtraFunctions* f = F();
    if (!f) return false;
    Handle = f->glCreateProgram();
    if (!Handle) return false;
    f->glAttachShader(Handle, AVertex.Handle);
    f->glAttachShader(Handle, AFragment.Handle);
    return true;
}

bool TGLProgram::Link() {
    QOpenGLExtraFunctions* f = F();
    if (!f || !Handle) return false;
    f->glLinkProgram(Handle);
    GLint ok = GL_FALSE;
    f->glGetProgramiv(Handle, GL_LINK_STATUS, &ok);
    // The link log is rewritten with the same offset as the compile logs.
    KeepLog(InfoLog(f, Handle, true));
    return ok == GL_TRUE;
}

void TGLProgram::Use() const {
    // A handle of 0 takes the current program out of use.
    if (QOpenGLExtraFunctions* f = F()) f->glUseProgram(Handle);
}

void TGLProgram::Delete() {
    if (QOpenGLExtraFunctions* f = F(); f && Handle) f->glDeleteProgram(Handle);
    Handle = 0;
}

// Needs a linked program. GL also answers -1 for a name that the shader declares but does not use,
// so -1 is not proof of a misspelt name.
int32_t TGLProgram::AttribLocation(const std::string& AName) const {
    QOpenGLExtraFunctions* f = F();
    return f && Handle ? f->glGetAttribLocation(Handle, AName.c_str()) : -1;
}

int32_t TGLProgram::UniformLocation(const std::string& AName) const {
    QOpenGLExtraFunctions* f = F();
    return f && Handle ? f->glGetUniformLocation(Handle, AName.c_str()) : -1;
}

// ---- TGLBuffer, TGLVertexAttrib

bool TGLBuffer::New(const float* AData, int32_t ACount) {
    QOpenGLExtraFunctions* f = F();
    if (!f) return false;
    f->glGenBuffers(1, &Handle);
    f->glBindBuffer(GL_ARRAY_BUFFER, Handle);
    // ACount counts floats, not bytes: 8 floats take 32 bytes. The buffer stays bound afterwards,
    // so SetConfig can follow directly.
    f->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(ACount) * GLsizeiptr(sizeof(float)), AData, GL_STATIC_DRAW);
    return Handle != 0;
}

void TGLBuffer::Bind() const {
    if (QOpenGLExtraFunctions* f = F()) f->glBindBuffer(GL_ARRAY_BUFFER, Handle);
}

void TGLBuffer::Delete() {
    if (QOpenGLExtraFunctions* f = F(); f && Handle) f->glDeleteBuffers(1, &Handle);
    Handle = 0;
}

void TGLVertexAttrib::SetConfig(int32_t AComponents) const {
    QOpenGLExtraFunctions* f = F();
    if (!f || Location < 0) return;
    // GL remembers the buffer bound at this moment as the attribute's source; binding another one
    // later does not change it.
    f->glVertexAttribPointer(GLuint(Location), AComponents, GL_FLOAT, GL_FALSE, 0, nullptr);
    f->glEnableVertexAttribArray(GLuint(Location));
}

// ---- TGLUniform

void TGLUniform::Init(const TGLProgram& AProgram, const std::string& AName) {
    // Looked up once, so after the program is linked again Init must run again. An unknown name
    // leaves -1, and SetValue then does nothing.
    Location = AProgram.UniformLocation(AName);
}

// Writes to the program in use, so Use must come before the SetValue overloads.
void TGLUniform::SetValue(float V) const {
    if (QOpenGLExtraFunctions* f = F(); f && Location >= 0) f->glUniform1f(Location, V);
}

// The argument's type picks the overload: an int literal given for a float uniform lands here, and
// GL refuses it. Samplers take their texture unit through this one.
void TGLUniform::SetValue(int32_t V) const {
    if (QOpenGLExtraFunctions* f = F(); f && Location >= 0) f->glUniform1i(Location, V);
}

void TGLUniform::SetValue(float X, float Y) const {
    if (QOpenGLExtraFunctions* f = F(); f && Location >= 0) f->glUniform2f(Location, X, Y);
}

void TGLUniform::SetValue(float X, float Y, float Z, float W) const {
    if (QOpenGLExtraFunctions* f = F(); f && Location >= 0) f->glUniform4f(Location, X, Y, Z, W);
}

// ---- TGLTexture

bool TGLTexture::New() {
    QOpenGLExtraFunctions* f = F();
    if (!f) return false;
    f->glGenTextures(1, &Handle);
    // The new texture stays bound to the active unit, ready for filters and upload.
    f->glBindTexture(GL_TEXTURE_2D, Handle);
    return Handle != 0;
}

void TGLTexture::BindToTextureUnit(int32_t AUnit) const {
    QOpenGLExtraFunctions* f = F();
    if (!f) return;
    // The unit stays active afterwards, so later uploads and filter calls reach the texture bound
    // there.
    f->glActiveTexture(GLenum(GL_TEXTURE0 + AUnit));
    f->glBindTexture(GL_TEXTURE_2D, Handle);
}

void TGLTexture::SetFilters(TGLTextureFilter AMin, TGLTextureFilter AMag) const {
    QOpenGLExtraFunctions* f = F();
    if (!f) return;
    // With a mipmap filter the texture samples properly only once GenerateMipmap has filled its
    // levels.
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, Filter(AMin));
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, Filter(AMag));
}

void TGLTexture::SetRepeat() const {
    QOpenGLExtraFunctions* f = F();
    if (!f) return;
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

void TGLTexture::UploadRGBA(int32_t W, int32_t H, const void* AData) const {
    QOpenGLExtraFunctions* f = F();
    if (!f || W < 1 || H < 1) return;
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (AData) {
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, AData);
        return;
    }
    // A null pointer given to glTexImage2D would leave the texels undefined, so real zeros are
    // uploaded.
    const std::vector<uint8_t> zeros(size_t(W) * size_t(H) * 4, 0);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
}

void TGLTexture::UploadAlphaFloat(int32_t W, int32_t H, const float* AData) const {
    QOpenGLExtraFunctions* f = F();
    if (!f || W < 1 || H < 1) return;
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Old errors are emptied first, so that the check after the upload speaks of that upload
    // alone.
    while (f->glGetError() != GL_NO_ERROR) {
    }
    // A float format keeps sample values beyond 0..1; plain alpha where there is none.
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA32F_ARB, W, H, 0, GL_ALPHA, GL_FLOAT, AData);
    if (f->glGetError() != GL_NO_ERROR)
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, W, H, 0, GL_ALPHA, GL_FLOAT, AData);
}

void TGLTexture::GenerateMipmap() const {
    if (QOpenGLExtraFunctions* f = F()) f->glGenerateMipmap(GL_TEXTURE_2D);
}

void TGLTexture::Delete() {
    if (QOpenGLExtraFunctions* f = F(); f && Handle) f->glDeleteTextures(1, &Handle);
    Handle = 0;
}

// ---- TGLFramebuffer

bool TGLFramebuffer::New() {
    QOpenGLExtraFunctions* f = F();
    if (!f) return false;
    // This only reserves a name; the object comes into being when AttachColor binds it.
    f->glGenFramebuffers(1, &Handle);
    return Handle != 0;
}

// Leaves this framebuffer bound, even when it is incomplete. A caller in the middle of painting
// takes Current first and gives it back through BindHandle.
bool TGLFramebuffer::AttachColor(const TGLTexture& ATexture) const {
    QOpenGLExtraFunctions* f = F();
    if (!f || !Handle) return false;
    f->glBindFramebuffer(GL_FRAMEBUFFER, Handle);
    f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, ATexture.Handle, 0);
    return f->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void TGLFramebuffer::Bind() const {
    BindHandle(Handle);
}

void TGLFramebuffer::Delete() {
    if (QOpenGLExtraFunctions* f = F(); f && Handle) f->glDeleteFramebuffers(1, &Handle);
    Handle = 0;
}

// While a view paints, the target is usually a framebuffer object and not 0, so binding 0 would
// not lead back to it. 0 is also the answer without a context.
uint32_t TGLFramebuffer::Current() {
    QOpenGLExtraFunctions* f = F();
    if (!f) return 0;
    GLint id = 0;
    f->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &id);
    return uint32_t(id);
}

void TGLFramebuffer::BindHandle(uint32_t AHandle) {
    if (QOpenGLExtraFunctions* f = F()) f->glBindFramebuffer(GL_FRAMEBUFFER, AHandle);
}

// ---- gl

namespace gl {

bool HasContext() {
    return F() != nullptr;
}

void Viewport(int32_t X, int32_t Y, int32_t W, int32_t H) {
    if (QOpenGLExtraFunctions* f = F()) f->glViewport(X, Y, W, H);
}

// Draws with the program in use and the enabled attributes; 4 vertices make two triangles, a full
// quad.
void DrawTriangleStrip(int32_t AFirst, int32_t ACount) {
    if (QOpenGLExtraFunctions* f = F()) f->glDrawArrays(GL_TRIANGLE_STRIP, AFirst, ACount);
}

void DisableDepthTest() {
    if (QOpenGLExtraFunctions* f = F()) f->glDisable(GL_DEPTH_TEST);
}

// AOut must have room for W * H * 4 bytes: 16 for 2 x 2 pixels. On an early return it is left
// untouched.
void ReadPixelsRGBA(int32_t W, int32_t H, void* AOut) {
    QOpenGLExtraFunctions* f = F();
    if (!f || W < 1 || H < 1 || !AOut) return;
    f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    f->glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, AOut);
}

int32_t MaxTextureSize() {
    QOpenGLExtraFunctions* f = F();
    if (!f) return 0;
    GLint v = 0;
    f->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    return v;
}

} // namespace gl

} // namespace tarvo
