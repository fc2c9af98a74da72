#pragma once
// The panel of the players on the image player base: the frame it plays,
// scaled to fit below the top bar that holds the play selection; for the
// video player a drag below the top bar moves its "pos" and the position shows
// as a time text; files dropped on it go to the player's list.
//
// Threads: main thread only. The frame is read without a lock: it stays
// valid for its lease, which the player renews whenever it sends it again.
#include "engine/modules/uWavePanel.h"

namespace tarvo {

class TpgImage_Player_Base;
class TpgVideo_Player;
class TuBitMap;

class TuVideoPlayerPanel : public TuWavePanel {
  public:
    TuVideoPlayerPanel(TuComponent* AOwner, float L, float T, float W, float H);
    void TestAndCreateCtrl() override;
    void CreateSettings() override;
    // A video player's panel offers to open a file and to show its list, not
    // the waveform panel's sound file commands.
    void CreateCommands() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    TpgVideo_Player* Player() const;
    // The module whose thumbnail the panel shows (any player on the image player base).
    TpgImage_Player_Base* Source() const;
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
