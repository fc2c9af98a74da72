#pragma once
// TuShapePanel: a plain figure a module shows among the patch's controls: a
// rectangle, an oval or a regular polygon (hexagon, pentagon, triangle), with
// a fill, an optional border, caption and background picture. It is the base
// of the drawn objects (paths, pad objects). With worksLikeATrash it is a trash can: a control that may be
// sent to the trash (CanSendToTrash) is accepted when dragged over it and, once dropped, sends itself to the
// trash from the "main" queue (never during its own drag).
//
// Threads: main thread only.
#include <string>

#include "controls/visual/uPanelVisual.h"
#include "engine/modules/uModulePanel.h"

namespace tarvo {

struct TDragObject;

// The control a drag carries, when it is alive and may go to the trash.
TuControlBase* DraggedTrashableControl(const TDragObject& AData);
// Posts to ACtrl the message that sends it to the trash; nothing for a
// control that may not go there.
void PostSendToTrash(TuControlBase* ACtrl);

enum TShapeType : int32_t { stRectangle = 0, stOval = 1, stHexagon = 2, stPentagon = 3, stTriangle = 4 };
// The settings line "shape type" reports this id to the shape.
inline constexpr intptr_t idShapeTypeChanged = 0xFA50;

class TuShapePanel : public TuModulePanel {
  public:
    // CreatePanel: no header, border 2 hidden, resizable, floating, a random
    // cycled quick colour.
    TuShapePanel(TuComponent* AOwner, float L, float T, float W, float H);
    std::string ClassName() const override { return "TuShapePanel"; }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetWidth(float W) override;
    void SetHeight(float H) override;
    void TestAndCreateCtrl() override;
    void SetQuickColor(TAlphaColor C) override;
    void SetGlobalColor(TAlphaColor C, int32_t RecursiveIndex) override;
    void CreateSettings() override;
    void SetShapeType(int32_t AShapeType);
    // 0 manual, 1 plain (filled, no border), 2 empty (border only).
    void SetLayoutType(int32_t ALayoutType);
    void ChangeColor(TAlphaColor Col);

    bool worksLikeATrash = false;
    int32_t ShapeType = stRectangle;
    int32_t LayoutType = 0;
    float ParentFontSizeFactor = 1;
    bool needCalcPath = true;
    float reductionSizeFactor = 0;
};

class TuShapePanelVisual : public TuPanelVisual {
  public:
    explicit TuShapePanelVisual(TuShapePanel& APanel) : TuPanelVisual(APanel), Shape(&APanel) {}
    void PaintToCanvas(TCanvas& Canvas) override;
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    // The regular N-gon inscribed in the ellipse of R, first vertex on the
    // right, clockwise on screen; whole-pixel offsets from the centre.
    void CreateShapePolygonPath(const TRectF& R, int32_t N);
    // The figure's rectangle: inside half the border and the reduction.
    TRectF FigureRect() const;
    // The stroke and fill of the figure, from the shape's look.
    void PrepareBrushes(TCanvas& Canvas);
    void DrawShapeCaption(TCanvas& Canvas, float ASizeFactor);
    TuShapePanel* Shape;
    TPathData PolygonPath;
};

} // namespace tarvo
