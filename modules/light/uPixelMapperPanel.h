#pragma once
// TuVideo_Pixel_Mapper_Panel: the pixel mapper's floating editor. It draws the
// node grid (in edit mode a dot per node coloured by its universe, disabled
// nodes as small circles, an optional grid; while video runs, the live colour
// of every enabled node), zooms with the wheel, pans by dragging, selects
// with Shift (click or rubber band), toggles with Ctrl, shows a node's address
// as a hint, edits the clicked node's address in the settings, gives it the
// next free address on the caption-edit action, and renders the mapping into
// a PNG file.
//
// Threads: main thread only; the node colours and the module's last
// calculation time it reads while painting may come from a frame being
// processed.
#include <cstdint>
#include <string>

#include "engine/modules/uModulePanel.h"
#include "modules/light/pgLightPixelMapper.h"

namespace tarvo {

class TCanvas;

class TuVideo_Pixel_Mapper_Panel : public TuModulePanel {
  public:
    TuVideo_Pixel_Mapper_Panel(TuComponent* AOwner, float L, float T, float W, float H);
    std::string ClassName() const override { return "TuVideo_Pixel_Mapper_Panel"; }
    void TestAndCreateCtrl() override;
    void CreateSettings() override;

    TpgVideo_Pixel_Mapper* Mapper() const;
    void ResetZoomAndPos();
    void ClearSelection();
    // Rubber band (panel pixels): nodes it meets join gesture SelectionCpt;
    // nodes of the same gesture it no longer meets leave; a band 2 pixels or
    // less in either direction changes nothing.
    void SelectFrom(float X0, float Y0, float X1, float Y1);
    // The first node (column by column) whose last drawn shape holds (X, Y).
    PTPixelNode NodeAt(float X, float Y) const;
    // "universe=U\n\rchannel=C\n\rindex=I\n\rtype=<layout>".
    std::string FormatHint(const TPixelNode& ANode) const;
    // The selected node gets the next free address after the enabled nodes'.
    void AssignNextFreeAddress();
    // Keeps the zoomed drawing covering the window.
    void VerifyImgPosition();
    // The mapping into ACanvas of ACW x ACH pixels; AToImageFile: the file's
    // drawing (no live colours, disabled nodes as small grid-coloured squares).
    // ALeftDown: the left button is held (no live colours); ABand: the rubber
    // band is drawn.
    void DrawMapper(TCanvas& ACanvas, float ACW, float ACH, bool AToImageFile, bool ALeftDown, bool ABand);
    // The mapping at 30 pixels a node on white, asked for a file and saved
    // there as PNG; false when cancelled or not written.
    bool SaveMapperImage();
    // The grid is replaced: no reference to a node survives.
    void ForgetNodes() { OveredNode = SelectedNode = nullptr; }

    float imgZoom = 1, imgTop = 0, imgLeft = 0;
    TAlphaColor PixOFFColor = 0, GridColor = 0;
    PTPixelNode OveredNode = nullptr, SelectedNode = nullptr;
    int32_t Gridcount = 5;
    TLongBool ShowGrid = LongBoolTrue;
    int32_t SelectionCpt = 0;
    TRectF CurSquareSelect{};

  private:
    void EditSettingsCallBackProc() override;
};

} // namespace tarvo
