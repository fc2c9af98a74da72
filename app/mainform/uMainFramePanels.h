#pragma once
// The two thin panels that frame the main window: the top header (the strip
// along the top that holds the master section and the synchro panel) and the
// left menu (the column of large tool-bar buttons). Neither makes its own
// content: the main form fills them. Main thread only.
#include <functional>

#include "controls/panels/uPanel.h"

namespace tarvo {

// The standard height of the top header.
inline constexpr float StandardHeaderHeight = 35;

class TuTop_Header_Panel : public TuPanel {
  public:
    TuTop_Header_Panel(TuComponent* AOwner, float L, float T, float W, float H);
    // Zooming the header re-lays out the window below it.
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void DoOnResize() override;
    // Set by the main form: the back panel's and the left menu's re-layout,
    // and the current workspace's rack container's.
    std::function<void()> OnZoomed, OnResized;
};

class TuMenuLeftPanel : public TuPanel {
  public:
    TuMenuLeftPanel(TuComponent* AOwner, float L, float T, float W, float H);
};

} // namespace tarvo
