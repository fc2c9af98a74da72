#pragma once
// The video player's panel: the frame it plays, scaled to fit below the top
// bar that holds the play selection; a drag below the top bar moves the
// player's "pos"; the position as a time text; files dropped on it go to the
// player's list.
//
// Threads: main thread only. The frame is read without a lock: it stays
// valid for its lease, which the player renews whenever it sends it again.
#include "engine/modules/uWavePanel.h"

namespace tarvo {

class TpgVideo_Player;
class TuBitMap;

class TuVideoPlayerPanel : public TuWavePanel {
  public:
    TuVideoPlayerPanel(TuComponent* AOwner, float L, float T, float W, float H);
    void TestAndCreateCtrl() override;
    void CreateSettings() override;
    TpgVideo_Player* Player() const;
    // The player's "pos" at x of a press or drag at (X, Y) below the top bar.
    void ProcessMouseMove(float X, float Y);

    TLongBool showTimeCode = LongBoolTrue;
};

class TuVideoPlayerPanelVisual : public TuWavePanelVisual {
  public:
    explicit TuVideoPlayerPanelVisual(TuVideoPlayerPanel& APanel);
    ~TuVideoPlayerPanelVisual() override;
    void PaintBackToCanvas(TCanvas& Canvas) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;

  private:
    TuVideoPlayerPanel& FPanel;
    TuBitMap* DisplayedImage = nullptr;
};

} // namespace tarvo
