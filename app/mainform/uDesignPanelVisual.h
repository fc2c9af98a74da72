#pragma once
// TuDesignPanelVisual: the rack container on screen. Dragging its empty
// background pans the racks sideways; the wheel or pinch zoom scales the
// racks (never the container); a file dropped on it becomes a new rack: a
// patch file or a rack file opens in it, a media, MIDI, script, plug-in or
// sampler-bank file goes to the new rack's first patch, which makes the
// modules that use it. Main thread only.
#include <string>

#include "controls/visual/uPanelVisual.h"

namespace tarvo {

class TuDesignPanel;

class TuDesignPanelVisual : public TuPanelVisual {
  public:
    explicit TuDesignPanelVisual(TuDesignPanel& AContainer);
    void MouseMove(TShiftState Shift, float X, float Y) override;
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doZoomPlus(float AFactor) override;
    void doZoomMoins(float AFactor) override;

  private:
    TuDesignPanel& Container;
};

// What a dropped file makes of the container (kiosk mode aside): "patch",
// "rack", "patch-drop" (a new rack whose first patch takes the file) or ""
// (refused: a file of no listed kind, or a patch of the program's own
// modules folder).
std::string DesignDropKind(const std::string& AFileName);

// The container's visual joins the control visuals (once).
void InstallDesignPanelVisual();

} // namespace tarvo
