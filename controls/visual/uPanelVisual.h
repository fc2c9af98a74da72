#pragma once
// TuPanelVisual: the shown half of a TuPanel. It paints the background,
// header, caption, border, bottom bar, comment text, vertical scroller and
// selection; lets the user drag the scroller's thumb; and tells panels when
// the mouse enters them, so that the tool bar of the panel under the mouse
// shows and the one of the panel it left hides. The visuals of the panel
// kinds derive from it and use its drawing steps. Main thread only.
#include "controls/panels/uPanel.h"
#include "controls/visual/uControlBaseVisual.h"

namespace tarvo {

class TuPanelVisual : public TuControlBaseVisual {
  public:
    explicit TuPanelVisual(TuPanel& APanel);

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void DoMouseEnter() override;
    void DrawSelected(TCanvas& Canvas, bool AAlways) override;
    void PaintToCanvas(TCanvas& Canvas) override;
    void doOnResize() override;

    virtual void DrawBasics(TCanvas& Canvas);
    virtual void DrawCaption(TCanvas& Canvas);
    void DrawVScroller(TCanvas& Canvas);
    void DrawHeader(TCanvas& Canvas);
    void DrawCommentText(TCanvas& Canvas);
    // The header's outline in ACol (for derived visuals).
    void DrawContourHeaderSelected(TCanvas& Canvas, TAlphaColor ACol);

    TuPanel* Panel = nullptr;
    TRectF VScrollerRect; // the thumb as last drawn, and where it is grabbed
    bool VScrollMouseDwn = false;
    float InitialVScrollPosition = 0; // pointer Y at the last step of a thumb drag

  private:
    bool PanelAlive() const;
};

// The panel the mouse entered last (null when none or gone).
TuPanel* LastEnteredPanel();

} // namespace tarvo
