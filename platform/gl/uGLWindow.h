#pragma once
// TGLWindow: a top-level window that OpenGL draws straight into, for the
// stand-alone output program (the one place the tree's pop-ups need not stay
// on top). Compatibility-profile context like every context of ours.
//
// Threads: main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {

class TGLWindow {
  public:
    TGLWindow();
    ~TGLWindow();
    TGLWindow(const TGLWindow&) = delete;
    TGLWindow& operator=(const TGLWindow&) = delete;

    void SetTitle(const std::string& ATitle);
    // Client size in logical points.
    void SetClientSize(int32_t W, int32_t H);
    int32_t ClientWidth() const;
    int32_t ClientHeight() const;
    // Shows on screen AScreen (-1: the primary one), full screen or not.
    void Show(bool AFullScreen, int32_t AScreen = -1);
    void Hide();
    bool Shown() const;
    // The client area's place and size in screen coordinates (logical points).
    void SetGeometry(int32_t X, int32_t Y, int32_t W, int32_t H);
    int32_t Left() const;
    int32_t Top() const;
    void SetFullScreen(bool AFullScreen);
    bool FullScreen() const;
    void SetStayOnTop(bool AOnTop);
    void SetCursorVisible(bool AVisible);
    // Asks for a paint; OnPaint runs at the next one.
    void RequestPaint();
    // How many paints ran.
    int64_t Paints() const;

    // Runs at every paint with the context current: APixelW x APixelH device
    // pixels, AScale device pixels a logical point.
    std::function<void(int32_t APixelW, int32_t APixelH, float AScale)> OnPaint;
    // The mouse as fractions of the client area (0, 0 the top-left corner) and
    // whether a button is held; at every move, press and release.
    std::function<void(float AXpc, float AYpc, bool ADown)> OnMouse;
    // The text of a key typed into the window ("S", "s"; empty for keys
    // without text).
    std::function<void(const std::string& AText)> OnKey;
    std::function<void()> OnDoubleClick;

    // Inside OnPaint: as TGLContext::DrawFrame.
    void DrawFrame(const uint8_t* ARGBA, int32_t W, int32_t H, int32_t AViewW, int32_t AViewH, float AZoom);
    // The window's picture, upright B, G, R, A bytes (snapshots); false before a paint.
    bool Grab(std::vector<uint8_t>& AOut, int32_t& W, int32_t& H);

    struct Impl;

  private:
    std::unique_ptr<Impl> FImpl;
};

} // namespace tarvo
