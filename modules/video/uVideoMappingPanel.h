#pragma once
// The editor panel of the grid mapping modules: the grid's points are small
// squares over the module's current output, joined by the grid's lines. A
// square dragged, nudged with the arrow keys (one pixel of the video) or
// double-clicked (back to the regular grid) moves its point in the module.
// A point's value is its square's top-left corner in fractions of the panel.
//
// Threads: main thread only; the module calls updatePointsPositions from the
// thread that changed the points, and the painting goes through the control
// framework's queue.
#include <array>

#include "controls/visual/uPanelVisual.h"
#include "core/base/uPointTypes.h"
#include "engine/modules/uModulePanel.h"
#include "engine/modules/uShapePanel.h"

namespace tarvo {

class TpgVideo_Mapping_Grid_Base;
class TuVideoMappingGridPanel;

inline constexpr float MappingSquareSize = 6;

class TuMappingGridShapePanel : public TuShapePanel {
  public:
    TuMappingGridShapePanel(TuVideoMappingGridPanel* AOwner, float L, float T, float W, float H);
    std::string ClassName() const override { return "TuMappingGridShapePanel"; }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // One pixel of the video towards an arrow key (237 left .. 240 down).
    void Nudge(intptr_t AKey);
    // Back to the regular grid.
    void BackToDefault();

    TPointF PDefault{}, P0{}, PLeft{}, PDown{};

  private:
    TuVideoMappingGridPanel* Grid;
};

class TuVideoMappingGridPanel : public TuModulePanel {
  public:
    TuVideoMappingGridPanel(TuComponent* AOwner, float L, float T, float W, float H, int32_t AnbLines,
                            int32_t AnbColumns);
    void TestAndCreateCtrl() override;
    void SetQuickColor(TAlphaColor Col) override;
    void CreateSettings() override;
    void DoOnResize() override;

    void updatePointsPositions();
    void updatePointsModule();
    void calcLinesPositions();
    TpgVideo_Mapping_Grid_Base* MappingModule() const;
    // The current grid of the module (the maxima without one).
    int32_t CurrentLines() const;
    int32_t CurrentColumns() const;

    std::array<std::array<TuMappingGridShapePanel*, 17>, 17> shapes{};
    TAlphaColor LineColor = 0xFFFFFFFF;
    int32_t nbLinesMax, nbColumnsMax;
};

class TuVideoMappingPanelVisual : public TuPanelVisual {
  public:
    explicit TuVideoMappingPanelVisual(TuVideoMappingGridPanel& APanel)
        : TuPanelVisual(APanel), FPanel(APanel) {}
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void PaintToCanvas(TCanvas& Canvas) override;

  private:
    TuVideoMappingGridPanel& FPanel;
};

} // namespace tarvo
