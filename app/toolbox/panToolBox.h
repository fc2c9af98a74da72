#pragma once
// TuToolBoxPanel: the main window's tool box, a floating window that holds the
// panels placed in it (among them the control panels of patches shown "in the
// tool box"). Its minimised panels are laid out first. The master panel's menu
// has a switch that shows and hides it; a module can put its window into full
// screen. InstallToolBoxPanel makes it the main form's "ToolBoxPanel".
//
// Threads: main thread only.
#include <cstdint>

#include "controls/panels/uPanel.h"
#include "controls/visual/uPanelVisual.h"

namespace tarvo {

struct TMainFormPanelFactories;

// The LParam of CallBack that toggles full screen.
inline constexpr intptr_t ToolBoxToggleFullScreen = 2;

class TuToolBoxPanel : public TuPanel {
  public:
    TuToolBoxPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuToolBoxPanel() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void doReorganize(bool AForce) override;
    void CreateSettings() override;
    void TestAndCreateCtrl() override;

    // The floating window's full-screen state; nothing without a window.
    void SetFullScreenON();
    void SetFullScreenOFF();
    void ToggleFullScreen();
    bool FullScreen() const;
    // Minimised owned panels move before the others, each group keeping its order.
    void ReorderChilds();
};

class TuToolBoxPanelVisual : public TuPanelVisual {
  public:
    using TuPanelVisual::TuPanelVisual;
};

// The main window's tool box, while it exists.
TuToolBoxPanel* TheToolBoxPanel();

// The factory of the main form's "ToolBoxPanel"; the tool box also becomes
// the place of controls shown "in the tool box".
void InstallToolBoxPanel(TMainFormPanelFactories& F);

} // namespace tarvo
