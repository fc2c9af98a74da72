#pragma once
// The laser player's panel: its tool bar's previous, next and list buttons
// step through the player's file list and show it; its visual shows the
// frame as read (undimmed) below the caption, drawn as on the laser, and
// takes dropped ILDA files and saved lists into the player's file list.
//
// Threads: main thread only.
#include <vector>

#include "controls/visual/uPanelVisual.h"
#include "engine/modules/uModulePanel.h"

namespace tarvo {

class TpgLaser_Player_ILDA;
class TuBitMap;

class TuPlayerILDAPanel : public TuModulePanel {
  public:
    using TuModulePanel::TuModulePanel;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void TestAndCreateCtrl() override;
    TpgLaser_Player_ILDA* Player() const;
};

class TuPlayerILDAPanelVisual : public TuPanelVisual {
  public:
    explicit TuPlayerILDAPanelVisual(TuPlayerILDAPanel& APanel);
    ~TuPlayerILDAPanelVisual() override;
    void DrawBasics(TCanvas& Canvas) override;
    // ILDA files and ".list" files (and a list box's shown item) go to the player's list.
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;

  private:
    TuPlayerILDAPanel& FPanel;
    TuBitMap* DisplayedImage = nullptr; // 200 x 200
    std::vector<TuPixel> FPixels;
};

} // namespace tarvo
