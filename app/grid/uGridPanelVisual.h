#pragma once
// TuGridPanelVisual: the grid on screen. It paints the section boundaries,
// the ticks (which become the snap positions), the line separators, the
// section descriptions and the play cursor over which its elements draw; dragging the
// background scrolls the sections, a double click zooms on a section and
// the zoom steps scale the sections around the pointer. Main thread only.
#include <array>
#include <string>

#include "controls/visual/uButtonVisual.h"
#include "controls/visual/uPanelVisual.h"
#include "engine/modules/uCurvePanel.h"
#include "platform/ui/uUiCanvas.h"

namespace tarvo {

class TuGridPanel;

// What a drag over the grid carries, in the order the grid looks for it.
enum TGridDropKind : int32_t {
    gdkNone,
    gdkRack,     // a rack, or a mixer strip (its rack)
    gdkPatch,    // an ordinary patch
    gdkPreset,   // a preset button, or a preset panel (its current preset)
    gdkDevice,   // a device patch
    gdkItem,     // a switch, button, fader, list box, rack strip item, fixture, fixture group, curve recorder
    gdkListItem, // an item dragged out of a list box
    gdkGridFile,
    gdkAudio,
    gdkModule, // a module file made for the grid
    gdkScript,
};
struct TGridDrop {
    TGridDropKind Kind = gdkNone;
    TuComponent* Target = nullptr;
    std::string File;
};
TGridDrop GridDropOf(const TDragObject& Data);

class TuGridPanelVisual : public TuPanelVisual {
  public:
    explicit TuGridPanelVisual(TuGridPanel& AGrid);
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void PaintToCanvas(TCanvas& Canvas) override;
    void doOnResize() override;
    void doZoomPlus(float AFactor) override;
    void doZoomMoins(float AFactor) override;
    // What is dropped on a cell becomes an element there, one undo step: a
    // control, rack, patch or preset its target, an audio file played, a
    // module or script file made in the grid's hidden patch. A plain fader
    // asks the "GRIDFADER" template whether it follows a curve or fades to
    // a value; cancelled, nothing is made. A ".grid" file opens as this grid
    // once confirmed.
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    // Follows the pointer: an accepted drag highlights the cell it would drop into.
    bool doOnDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;

    float CurDragX = 0, CurDragY = 0;
    float MemoOldWidth = 0, MemoOldHeight = 0;
    TuGridPanel* GridPanel = nullptr;

  private:
    TPathData Path; // reused for all line drawing
    float FLastPointerX = 0;
};

class TuGridElement;

// Fills a fade outline of seven points (three corners, then the curve back
// through the last three to the first) in APath.
void FillGridFade(TCanvas& Canvas, TPathData& APath, const std::array<TPointF, 7>& P, TAlphaColor AColor,
                  float AOpacity);

// The element's icon square at its left edge, and the gap after it before the caption.
inline constexpr float GridElementIconSize = 14, GridElementCaptionMargin = 2;

// An element on screen: a small one only its background and border, a
// larger one as a curve panel over its background colour with its icon and
// fades; an element playing a patch comment shows the comment's note.
// The mouse moves it (out of the grid by drag and drop), resizes it at its
// four edges and drags its fade grips; each gesture is one undo step and
// applies to every selected element.
class TuGridElementVisual : public TuCurvePanelVisual {
  public:
    explicit TuGridElementVisual(TuGridElement& AElement);
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void DblClick() override;
    void GetResizeState(float X, float Y) override;
    void PaintToCanvas(TCanvas& Canvas) override;
    void doZoomPlus(float AFactor) override;
    void doZoomMoins(float AFactor) override;
    float GetZoomFactor() const override { return 1.05f; }
    bool doAcceptDragOver(TControl*, const TDragObject&, const TPointF&) override { return false; }
    // The grip squares, where they are drawn and where the mouse finds them.
    TRectF GripFadeInRect() const;
    TRectF GripFadeOutRectInside() const;
    TuGridElement* GridElement = nullptr;
    bool modified = false;
    float OrigineLeftPos = 0, OrigineWidth = 0;

  private:
    void Drag(TShiftState Shift, float X, float Y);
    bool Locked() const;
    TPathData Spline, WavePath;
    int32_t FWavePathHash = -1;
    bool FGesture = false, FUndoStored = false;
    TPointF FDownInGrid, FDownInElement;
};

class TuGridSection;
class TuLineHeader;

// A section header dropped on another moves its section in front of it. A
// click in its bottom-right box cycles its loop mode, a drag of its right
// edge resizes it, a click in the current section moves the play cursor.
class TuGridSectionVisual : public TuButtonVisual {
  public:
    explicit TuGridSectionVisual(TuGridSection& ASection);
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    // The button, then its duration and its loop mark.
    void PaintToCanvas(TCanvas& Canvas) override;
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    TuGridSection* GridSection = nullptr;
};

// A line header dropped on another moves its line there.
class TuLineHeaderVisual : public TuPanelVisual {
  public:
    explicit TuLineHeaderVisual(TuLineHeader& AHeader);
    // The right edge sizes the column of line headers, the bottom edge the line.
    void MouseMove(TShiftState Shift, float X, float Y) override;
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    TuLineHeader* LineHeader = nullptr;
};

// The grid's and its elements' visuals join the control visuals (once).
void InstallGridPanelVisual();

} // namespace tarvo
