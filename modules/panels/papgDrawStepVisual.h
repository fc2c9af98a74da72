#pragma once
// TuStepPanelVisual: the step panel on screen (papgDrawStepVisual.cpp), for
// the visuals of panels built on the step panel. Main thread only.
#include "controls/visual/uPanelVisual.h"
#include "core/model/uGlobals.h"
#include "modules/panels/papgDrawStep.h"

namespace tarvo {

class TuStepPanelVisual : public TuPanelVisual {
  public:
    explicit TuStepPanelVisual(TuStepPanel& APanel) : TuPanelVisual(APanel), P(&APanel) {}

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void DoMouseLeave() override;
    void PaintCursorToCanvas(TCanvas& Canvas) override;
    void PaintToCanvas(TCanvas& Canvas) override;

    void doMouseMove(TShiftState Shift, float X, float Y);
    void DrawSteps(TCanvas& Canvas);
    void DrawGrid(TCanvas& Canvas);
    void DrawDisplayValue(TCanvas& Canvas);

    TPathData CurvePath;

  private:
    // The panel's measures (pixels).
    struct TGeo {
        float BW, FW, H, W, WH, C, B, O, R;
    };
    TGeo Geo() const;
    float Frac(float v) const { return (v - P->minValue) / Geo().R; }
    // The step under x, or -1 on an empty panel.
    int32_t IndexAt(float X) const;
    static bool Ctrl() { return TarvoSettings.CtrlPressed.IsOn(); }
    static bool ShiftKey() { return TarvoSettings.ShiftPressed.IsOn(); }
    void Line(TCanvas& Canvas);
    TuStepPanel* P;
};

} // namespace tarvo
