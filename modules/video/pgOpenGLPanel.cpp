/*
 * Carries video frames from a worker to a GL view inside a module panel. The panel's visual
 * reports its size and visibility through SetViewState, and ProcessVideo uses them to prepare a
 * frame or skip the work. The finished frame and its deadline are swapped in under FFrameLock, and
 * PaintGL reads them under the same lock. Repaints come from a timer as well as from new frames,
 * so the picture also goes black when the input stops.
 */
#include "modules/video/pgOpenGLPanel.h"

#include <cmath>

#include "controls/visual/uPanelVisual.h"
#include "modules/video/pgVideo.h"
#include "modules/video/uVideoOutputFrame.h"
#include "platform/gl/uGLContext.h"
#include "platform/gl/uGLView.h"
#include "platform/ui/uUiTimer.h"
#include "primitives/uFramePool.h"

namespace tarvo {

namespace {

// The visual of the panel: the GL view fills it.
class TuGLPanelVisual : public TuPanelVisual {
  public:
    explicit TuGLPanelVisual(TuGLPanel& APanel) : TuPanelVisual(APanel), FPanel(APanel) {
        View = new TGLView();
        View->SetParent(this);
        // Pointer input goes to the panel, which feeds the module's mouse outlets.
        View->SetHitTest(false);
        // The module is looked up at each paint, since the panel may have none; the view is then
        // drawn without a frame.
        View->OnRender = [this](TGLContext& C, int32_t W, int32_t H, float S) {
            if (TpgPanel_OpenGL* m = FPanel.Owner())
                m->PaintGL(C, W, H, S);
            else
                C.DrawFrame(nullptr, 0, 0, W, H, S);
        };
        // Reports the first size. Until a size is known, ProcessVideo drops its input.
        doOnResize();
    }
    ~TuGLPanelVisual() override {
        // A panel that is going frees its visual after its own part: it is no
        // panel to ask any more, and its module is going with it.
        if (ControlBase && ControlBase->IsDestroyed()) return;
        // Zero size and hidden make the worker stop preparing frames for a view that is gone.
        if (TpgPanel_OpenGL* m = FPanel.Owner()) m->SetViewState(0, 0, false);
    }
    void doOnResize() override {
        TuPanelVisual::doOnResize();
        View->SetBounds(0, 0, Width(), Height());
        if (TpgPanel_OpenGL* m = FPanel.Owner())
            m->SetViewState(Width(), Height(), Visible() && View->Visible());
    }
    TGLView* View = nullptr;

  private:
    TuGLPanel& FPanel;
};

} // namespace

// ---------------------------------------------------------------------------
// TuGLPanel

TuGLPanel::TuGLPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuModulePanel(AOwner, L, T, W, H) {}

// Null when the panel has no module or one of another class, so callers have to test it.
TpgPanel_OpenGL* TuGLPanel::Owner() const {
    return dynamic_cast<TpgPanel_OpenGL*>(Module());
}

// Makes the visual once, and only where a visual factory exists. Without one the view size stays 0
// and ProcessVideo prepares nothing.
void TuGLPanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuGLPanelVisual(*this));
}

TGLView* TuGLPanel::GLView() const {
    auto* v = dynamic_cast<TuGLPanelVisual*>(ControlVisual());
    return v ? v->View : nullptr;
}

void TuGLPanel::SetVisible(bool v) {
    TuModulePanel::SetVisible(v);
    auto* visual = dynamic_cast<TuGLPanelVisual*>(ControlVisual());
    if (visual) {
        // Has to come before doOnResize, which reads the view's visibility to report it to the
        // module.
        visual->View->SetVisible(v);
        visual->doOnResize();
    } else if (TpgPanel_OpenGL* m = Owner()) {
        m->SetViewState(0, 0, false);
    }
}

// ---------------------------------------------------------------------------
// TpgPanel_OpenGL

TpgPanel_OpenGL::TpgPanel_OpenGL(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                                 bool AIsAbstractModule)
    : TuVideoJobModule(AOwner, L, T, QIdx1, QIdx2, AIsAbstractModule) {}

// The order matters: no timer tick may reach a module half gone, and the jobs are stopped before
// the frame is released, since a late ProcessVideo would store another one that nobody hands back.
TpgPanel_OpenGL::~TpgPanel_OpenGL() {
    FPaintTimer.reset();
    StopVideoJobs();
    std::lock_guard guard(FFrameLock);
    if (FFrameToShow)
        if (TuFramePoolNew* pool = MainFramePool()) pool->ReleaseFrame(FFrameToShow, this);
    FFrameToShow = nullptr;
}

void TpgPanel_OpenGL::CreateControls() {
    doCreateVideoControls(1, 0);
    CreateControlLocation();
    FModuleBackColor = Palette(static_cast<TColorSet>(VideoModuleColorIndex));
    SetBackColor(FModuleBackColor);
    CreateMousePressed();
    CreateDlClickOut();
    CreateMouseXYOut();
    CreateWheelOut();
    CreateGestureOut();
    float L = 2, T = 0;
    if (TuModuleOwner* patch = Patch()) {
        L = patch->GetControlPanelBestXPos();
        T = patch->GetControlPanelBestYPos();
    }
    auto* panel = new TuGLPanel(this, L, T, 200, 200);
    panel->FModuleParent = this;
    panCtrl = panel;
    panel->SetVisible(true);
    // On a rebuild of the controls the assignment frees the previous timer, so just one is
    // ticking.
    FPaintTimer = std::make_unique<TUiTimer>();
    FPaintTimer->SetInterval(20);
    FPaintTimer->OnTimer = [this](TUiTimer*) { PaintTimerTimer(); };
    FPaintTimer->SetEnabled(true);
}

void TpgPanel_OpenGL::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (WParam == 1 || WParam == 2) return;
    TuVideoJobModule::CallBack(Sender, Msg, WParam, LParam);
}

TuGLPanel* TpgPanel_OpenGL::GLPanel() const {
    // Checked before the cast, because dynamic_cast on a deleted panel would read freed memory.
    return IsLive(panCtrl) ? dynamic_cast<TuGLPanel*>(panCtrl) : nullptr;
}

// The three values are stored separately, so the worker may pair a new width with the old height
// for one frame; the next frame uses the settled size.
void TpgPanel_OpenGL::SetViewState(float W, float H, bool AShown) {
    FViewW.store(static_cast<int32_t>(std::nearbyint(W)), std::memory_order_relaxed);
    FViewH.store(static_cast<int32_t>(std::nearbyint(H)), std::memory_order_relaxed);
    FViewShown.store(AShown, std::memory_order_relaxed);
}

void TpgPanel_OpenGL::ProcessVideo() {
    TuFrame* input = Jobs()->FramesToProcess[1];
    if (!input) return;
    const int32_t W = FViewW.load(std::memory_order_relaxed), H = FViewH.load(std::memory_order_relaxed);
    // Nothing is prepared for a hidden or empty view. A width of 0.4 was rounded to 0 and counts
    // as empty.
    if (W <= 0 || H <= 0 || !FViewShown.load(std::memory_order_relaxed)) return;
    TuFrame* shown = PrepareOutputFrame(this, input, W, H, true, &FittedRect);
    // The previous frame stays in place and runs out at its own deadline.
    if (!shown) return;
    TuFrame* old = nullptr;
    {
        std::lock_guard guard(FFrameLock);
        old = FFrameToShow;
        FFrameToShow = shown;
        // Set together with the frame, so a paint never judges a new frame by an old deadline. A
        // frame that arrives at 1000 ms is drawn until just before 1500 ms.
        ShowUntil = FrameNowMs() + OpenGLPanelShowMs;
    }
    // Handed back to the pool with a lease: a paint never sees it go.
    if (old)
        if (TuFramePoolNew* pool = MainFramePool()) pool->ReleaseFrame(old, this);
    if (TuGLPanel* panel = GLPanel()) panel->uFullPaint(); // a request, posted to the main thread
}

// Repaints whether or not a frame has arrived; this is what turns the view black once ShowUntil
// has passed.
void TpgPanel_OpenGL::PaintTimerTimer() {
    TuGLPanel* panel = GLPanel();
    if (!panel || !panel->GetVisible()) return;
    std::lock_guard guard(FRepaintLock);
    if (TGLView* view = panel->GLView()) view->Repaint();
}

void TpgPanel_OpenGL::PaintGL(TGLContext& AContext, int32_t APixelW, int32_t APixelH, float AScale) {
    // Held through the whole draw, so ProcessVideo cannot swap out and release the frame while its
    // pixels are being read.
    std::lock_guard guard(FFrameLock);
    const TuFrame* f = FFrameToShow;
    if (FrameNowMs() < ShowUntil && f && f->Width() >= 1 && f->Height() >= 1)
        AContext.DrawFrame(reinterpret_cast<const uint8_t*>(f->GetData()), f->Width(), f->Height(), APixelW,
                           APixelH, AScale);
    else
        AContext.DrawFrame(nullptr, 0, 0, APixelW, APixelH, AScale);
}

void VideoOpenGLPanelKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgPanel_OpenGL>(Out, {865, "TpgPanel_OpenGL", "Panel OpenGL", "Video"});
}

} // namespace tarvo
