#pragma once
// The shown halves of a preset panel and of its preset buttons. The panel's
// strip is drawn as its plain background and selection frame only: its
// combo box, arrows and buttons draw themselves. A preset button dragged onto
// another takes its place in the list and in the order the presets recall
// (previous, next, numbers). Main thread only.
#include "controls/visual/uButtonVisual.h"
#include "controls/visual/uPanelVisual.h"

namespace tarvo {

class TuPresetButton;
class TuPresetPanel;

class TuPresetPanelVisual : public TuPanelVisual {
  public:
    explicit TuPresetPanelVisual(TuPresetPanel& APanel);
    void PaintToCanvas(TCanvas& Canvas) override;
    // Shown or hidden whatever its drawing state: a failure leaves it as it was.
    void SetShown(bool AVisible) override;
};

class TuPresetBtnVisual : public TuButtonVisual {
  public:
    explicit TuPresetBtnVisual(TuPresetButton& AButton);
    // The plain control's hover, not the button's: a preset keeps its colour.
    void DoMouseEnter() override;
    void DoMouseLeave() override;
    void SwapComponentIndex(TuControlBase* ASrc, TuControlBase* ATarg) override;
};

// Makes the preset panels and buttons take these visuals (once).
void InstallPresetPanelVisuals();

} // namespace tarvo
