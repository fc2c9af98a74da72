#pragma once
// The movement detector's panel: the last input frame stretched over the
// panel with the current zones drawn over it as translucent rounded
// rectangles, one colour of the cycled palette each.
//
// Threads: main thread only. The visual tells the module while it exists, so
// the worker copies frames for it only then.
#include <vector>

#include "controls/visual/uPanelVisual.h"
#include "core/base/uPointTypes.h"
#include "engine/modules/uModulePanel.h"

namespace tarvo {

class TpgVideo_Detection;
class TuBitMap;

class TuVideo_DetectionPanel : public TuModulePanel {
  public:
    TuVideo_DetectionPanel(TuComponent* AOwner, float L, float T, float W, float H);
    void TestAndCreateCtrl() override;
    void CreateSettings() override;
    TpgVideo_Detection* Detection() const;

    float ZonesTransparency = 0.8f; // 0..1, the zones' opacity
};

class TuVideo_DetectionPanelVisual : public TuPanelVisual {
  public:
    explicit TuVideo_DetectionPanelVisual(TuVideo_DetectionPanel& APanel);
    ~TuVideo_DetectionPanelVisual() override;
    void DrawBasics(TCanvas& Canvas) override;

  private:
    TuVideo_DetectionPanel& FPanel;
    TuBitMap* DisplayedImage = nullptr;
    std::vector<TuPixel> FPixels;
    std::vector<TRectF> FZones;
};

} // namespace tarvo
