#pragma once
// "Panel OpenGL": shows the frames of its video inlet in its own module panel
// through a GL view. The worker prepares each frame at the view's size
// (upside down, fitted, letterboxed) and hands it over under the frame lock;
// the main thread draws it at every paint (a 20 ms timer) for 500 ms after it
// arrived, then black.
//
// Threads: ProcessVideo on the module's worker, which reads the view's size
// and visibility from atomics; everything else on the main thread. The frame
// shown is the module's own permanent frame, so the pool never reclaims it
// during a paint.
#include <atomic>
#include <memory>
#include <mutex>

#include "engine/modules/uModulePanel.h"
#include "engine/modules/uVideoJobModule.h"

namespace tarvo {

class TGLContext;
class TGLView;
class TUiTimer;
class TpgPanel_OpenGL;

// How long a frame is shown after it arrived.
inline constexpr double OpenGLPanelShowMs = 500.0;

class TuGLPanel : public TuModulePanel {
  public:
    TuGLPanel(TuComponent* AOwner, float L, float T, float W, float H);
    void TestAndCreateCtrl() override;
    void SetVisible(bool v) override;
    // The GL view of the panel's visual; nil while the panel shows none.
    TGLView* GLView() const;
    TpgPanel_OpenGL* Owner() const;
};

class TpgPanel_OpenGL : public TuVideoJobModule {
  public:
    TpgPanel_OpenGL(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                    bool AIsAbstractModule);
    ~TpgPanel_OpenGL() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void ProcessVideo() override;

    // The paint routine of the GL view (main thread, context current).
    void PaintGL(TGLContext& AContext, int32_t APixelW, int32_t APixelH, float AScale);
    // The timer's tick: a repaint of the view when the panel is shown.
    void PaintTimerTimer();
    // The view reports its size and visibility here (main thread); the worker reads them.
    void SetViewState(float W, float H, bool AShown);

    TuGLPanel* GLPanel() const;
    TRect FittedRect;     // of the last frame (worker)
    double ShowUntil = 0; // frame clock, under the frame lock

  private:
    std::mutex FFrameLock;
    std::mutex FRepaintLock;
    TuFrame* FFrameToShow = nullptr; // permanent, under the frame lock
    std::unique_ptr<TUiTimer> FPaintTimer;
    std::atomic<int32_t> FViewW{0}, FViewH{0};
    std::atomic<bool> FViewShown{false};
};

} // namespace tarvo
