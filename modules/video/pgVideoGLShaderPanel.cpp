// The shader module's panel: a GL view with a context of its own, whose
// paints render the module, driven by a timer on the panel's visual.
#include <algorithm>
#include <utility>

#include "controls/base/uControlMessages.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uPanelVisual.h"
#include "core/base/uPolicies.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/video/pgVideoGLShader.h"
#include "platform/gl/uGLContext.h"
#include "platform/gl/uGLView.h"
#include "platform/ui/uUiTimer.h"

namespace tarvo {

namespace {

constexpr int32_t InactiveIntervalMs = 200;
constexpr int32_t MinActiveIntervalMs = 10;

class TuOpenGLShaderPanelVisual : public TuPanelVisual {
  public:
    explicit TuOpenGLShaderPanelVisual(TuOpenGLShaderPanel& APanel) : TuPanelVisual(APanel), FPanel(APanel) {
        GLPanel = new TGLView();
        GLPanel->SetOwnContext(true);
        GLPanel->SetParent(this);
        // Clicks go to the panel (its double click opens the editor).
        GLPanel->SetHitTest(false);
        GLPanel->OnRender = [this](TGLContext& C, int32_t W, int32_t H, float S) {
            if (TpgVideo_OpenGL_Shader* m = FPanel.Owner())
                m->Render(W, H);
            else
                C.DrawFrame(nullptr, 0, 0, W, H, S);
            // The next tick counts from the end of this paint: a slow shader leaves the interface its time.
            if (PaintTimer && PaintTimer->Enabled()) {
                PaintTimer->SetEnabled(false);
                PaintTimer->SetEnabled(true);
            }
        };
        doOnResize();
        // A new view has a new context: the program is built again in it.
        if (TpgVideo_OpenGL_Shader* m = FPanel.Owner()) m->needCompile = true;
        PaintTimer = std::make_unique<TUiTimer>();
        PaintTimer->SetInterval(InactiveIntervalMs);
        PaintTimer->OnTimer = [this](TUiTimer*) { Tick(); };
        PaintTimer->SetEnabled(true);
    }
    ~TuOpenGLShaderPanelVisual() override { Release(); }
    // Stops the paints and clears the module's output, once: the panel calls
    // it as it goes, since the visual itself goes after the panel's own part.
    void Release() {
        PaintTimer.reset();
        if (std::exchange(FReleased, true)) return;
        if (TpgVideo_OpenGL_Shader* m = FPanel.Owner()) m->ClearOut();
    }
    void doOnResize() override {
        TuPanelVisual::doOnResize();
        GLPanel->SetBounds(0, 0, Width(), Height());
    }
    bool isActive() const {
        TpgVideo_OpenGL_Shader* m = FPanel.Owner();
        if (!m || !Visible()) return false;
        TuModuleOwner* patch = m->Patch();
        return patch && patch->PatchIsRunning() && m->OnOff && m->OnOff->EVT->GetValue() != 0;
    }
    void Tick() {
        if (isActive()) {
            GLPanel->Repaint();
            PaintTimer->SetInterval(std::max<int32_t>(VideoPolicy.VideoSpeedMS, MinActiveIntervalMs));
        } else {
            PaintTimer->SetInterval(InactiveIntervalMs);
            if (TpgVideo_OpenGL_Shader* m = FPanel.Owner()) m->ClearOut();
        }
    }
    TGLView* GLPanel = nullptr;
    std::unique_ptr<TUiTimer> PaintTimer;

  private:
    TuOpenGLShaderPanel& FPanel;
    bool FReleased = false;
};

TuOpenGLShaderPanelVisual* VisualOf(const TuOpenGLShaderPanel& P) {
    return dynamic_cast<TuOpenGLShaderPanelVisual*>(P.ControlVisual());
}

} // namespace

TuOpenGLShaderPanel::TuOpenGLShaderPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuModulePanel(AOwner, L, T, W, H) {
    MinWidth = W;
    SetBackColor(0xFF000000);
    SetShowHeader(false);
    SetShowCaption(true);
    // A view that drives the rendering: none of the panel's design, resizing or recording options.
    CanEditDesign = CanEditSettings = CanResize = HasResizeSettings = HasFloatingSettings = 0;
    CanRecord = CanChangeGlobalColor = 0;
}

TuOpenGLShaderPanel::~TuOpenGLShaderPanel() {
    if (TuOpenGLShaderPanelVisual* v = VisualOf(*this)) v->Release();
}

TpgVideo_OpenGL_Shader* TuOpenGLShaderPanel::Owner() const {
    return dynamic_cast<TpgVideo_OpenGL_Shader*>(Module());
}

void TuOpenGLShaderPanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuOpenGLShaderPanelVisual(*this));
}

TGLView* TuOpenGLShaderPanel::GLView() const {
    TuOpenGLShaderPanelVisual* v = VisualOf(*this);
    return v ? v->GLPanel : nullptr;
}

void TuOpenGLShaderPanel::PaintTimerTick() {
    if (TuOpenGLShaderPanelVisual* v = VisualOf(*this)) v->Tick();
}

int32_t TuOpenGLShaderPanel::TimerInterval() const {
    TuOpenGLShaderPanelVisual* v = VisualOf(*this);
    return v && v->PaintTimer ? v->PaintTimer->Interval() : 0;
}

void TuOpenGLShaderPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == ncDblClick) {
        if (TpgVideo_OpenGL_Shader* m = Owner()) m->ShowHideShaderSource();
    } else if (WParam == ShaderPanelUpdateId) {
        if (TuOpenGLShaderPanelVisual* v = VisualOf(*this); v && GetVisible()) v->doOnResize();
    } else {
        TuModulePanel::CallBack(Sender, Msg, WParam, LParam);
    }
}

void TpgVideo_OpenGL_Shader::UpdateGLPanel() {
    if (!IsLive(panCtrl)) return;
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, panCtrl,
                        MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(panCtrl)), MsgControl,
                        ShaderPanelUpdateId, 0, 0);
}

} // namespace tarvo
