#pragma once
// platform/gl: OpenGL contexts without a window of their own. A context draws
// into offscreen framebuffers that are read back and painted by our canvas, so
// the control tree's pop-ups stay on top of GL views.
//
// Contexts are compatibility profile (shader texts of users may be legacy
// GLSL); our own drawing (DrawFrame) uses core 3.3 only, so it also runs in a
// core context. Threads: a context is used on the thread that made it (the main
// thread for the views).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {

enum class TGLProfile { Compatibility, Core33 };

class TGLContext {
  public:
    // A context and its offscreen surface; nil with the reason when the
    // platform gives none.
    static std::unique_ptr<TGLContext> Create(TGLProfile AProfile, std::string* AReason);
    ~TGLContext();
    TGLContext(const TGLContext&) = delete;
    TGLContext& operator=(const TGLContext&) = delete;

    // The profile the platform gave (it may give a compatibility context for a core request).
    bool IsCoreProfile() const;
    std::string Renderer() const;
    std::string Version() const;

    // Makes the context current, binds a framebuffer of W x H pixels, runs
    // ARender and reads the result back upright (top row first) as B, G, R, A
    // bytes into AOut. False when the framebuffer cannot be made.
    bool RenderOffscreen(int32_t W, int32_t H, const std::function<void()>& ARender,
                         std::vector<uint8_t>& AOut);

    // Inside ARender: clears the AViewW x AViewH pixels to opaque black and,
    // when ARGBA is not nil, draws the W x H frame (R, G, B, A bytes, rows
    // bottom first) from the lower-left corner, each frame pixel AZoom pixels
    // wide and high. The frame is drawn opaque.
    void DrawFrame(const uint8_t* ARGBA, int32_t W, int32_t H, int32_t AViewW, int32_t AViewH, float AZoom);

    struct Impl;

  private:
    explicit TGLContext(std::unique_ptr<Impl> AImpl);
    std::unique_ptr<Impl> FImpl;
};

// The context of the GL views: compatibility profile, made on first use on the
// main thread. Nil when none can be made (traced once; the views draw black).
TGLContext* SharedGLContext();

} // namespace tarvo
