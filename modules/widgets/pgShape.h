#pragma once
// The shape and path modules. Shape (334) shows a shape panel that the patch
// can lock and unlock. Path (335) draws a free polygon or a smooth closed
// curve through points given on two array inlets, as fractions of its size,
// and says whether a given point lies inside it.
//
// Threads: the path module's "points x", "points y", "smooth curves", "point
// X" and "calc mode" call back directly on the thread that set them; those
// callbacks only set fields, post a repaint and write the outlet. Painting
// runs on the main thread.
#include <string>

#include "engine/modules/uModuleWithCtrl.h"
#include "engine/modules/uShapePanel.h"

namespace tarvo {

class TuButton;
class TuFader;
class TuListBox;
class TuSwitch;
struct TEVT;

enum TPathType : int32_t { stOpenedPath = 0, StClosedPath = 1 };

class TuPathPanel : public TuShapePanel {
  public:
    using TuShapePanel::TuShapePanel;
    std::string ClassName() const override { return "TuPathPanel"; }
    void TestAndCreateCtrl() override;
    void CreateSettings() override;

    // The point arrays, fractions of the drawing area (not owned).
    const TEVT *PX = nullptr, *PY = nullptr;
    int32_t PathType = StClosedPath;
    bool smooth = false;
};

class TuPathPanelVisual : public TuShapePanelVisual {
  public:
    explicit TuPathPanelVisual(TuPathPanel& APanel) : TuShapePanelVisual(APanel), PathPanel(&APanel) {}
    void PaintToCanvas(TCanvas& Canvas) override;
    // The outline from the point arrays (empty without points).
    void FillPathData();
    TuPathPanel* PathPanel;
    TPathData Path;
};

// Whether (x, y) lies inside the closed polygon of the first n points.
bool PointInPolygon(const TEVT& X, const TEVT& Y, float x, float y);

class TpgPanel_Shape : public TuModuleWithCtrl {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    TuShapePanel* ShapePanel() const { return dynamic_cast<TuShapePanel*>(panCtrl); }
    TuButton *lockBtn = nullptr, *unlock = nullptr;

  protected:
    void ForgetControl(const TuFader* AControl) override;
};

class TpgPanel_Path : public TuModuleWithCtrl {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    TuPathPanel* PathPanel() const { return dynamic_cast<TuPathPanel*>(panCtrl); }
    // "point in path" from "point X" and "point Y".
    void TestPoint();

    TuFader *PathDataX = nullptr, *PathDataY = nullptr, *PointX = nullptr, *PointY = nullptr;
    TuSwitch *PointInPath = nullptr, *SmoothCurves = nullptr;
    TuListBox* CalcMode = nullptr;

  protected:
    void ForgetControl(const TuFader* AControl) override;
};

} // namespace tarvo
