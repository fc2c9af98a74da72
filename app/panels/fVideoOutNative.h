#pragma once
// TVideoOutNativeForm: the window of "Video Device Out" (uVideoOutWindow.h). The module's worker
// hands it frames of exactly the client size (pushFrame); the window queues
// them and paints the oldest one at each paint, dropping the newer ones, so a
// slow display never builds a delay. It also owns full screen (double-click),
// the cursor that hides one second after the mouse stops, and the snapshot
// command. The application installs it as the module's window factory.
//
// The window paints a frame's own pixels, never a copy of them: the oldest
// queued frame and the frame shown are held from the pool (only these two,
// however many are pushed), so the pool hands neither to a producer until the
// window lets it go, when a newer frame takes its place or the window goes.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "app/form/uForm.h"
#include "modules/video/uVideoOutWindow.h"

namespace tarvo {

class TuButton;
class TuFrame;
class TuFramePoolNew;
class TUiTimer;
class TCanvas;
class TControl;

class TVideoOutNativeForm : public TuForm, public TVideoOutWindow {
  public:
    // AOwnerModule: the module whose frames are queued (frames are checked
    // against its lease before drawing).
    explicit TVideoOutNativeForm(TObject* AOwnerModule);
    ~TVideoOutNativeForm() override;

    TForm& Form() const override { return TuForm::Form(); }
    void pushFrame(TuFrame* AFrame) override;
    void pushHeldFrame(TuFrame* AFrame) override;
    void SetScreen(int32_t AIndex) override { TuForm::SetScreen(AIndex); }
    bool Alive() const override { return checkcode == FormCheckCode; }
    void SaveGeometry(TuMemIniFile& AIniFile, const std::string& AName) override;
    void LoadGeometry(TuMemIniFile& AIniFile, const std::string& AName) override;
    int32_t QueuedFrames();

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // The paint of the window (also run by PaintTo in tests).
    void FormPaint(TCanvas& Canvas);
    void PaintTimerTimer();
    void FormMouseMove();
    void ToggleFullScreen();
    void FormResized();
    void PublishState() override;
    int32_t PaintTimerInterval() const;
    // A key pressed in the window: the snapshot's shortcut takes a snapshot
    // (true), any other goes on to the application's shortcuts.
    bool SnapshotKey(uint16_t AKey, TShiftState AShift);
    // The node that paints the picture and carries the cursor.
    TControl* Surface() const { return FSurface; }

    TuButton* cmd_print_video_screen = nullptr;
    TObject* OwnerModule = nullptr;

  private:
    void DrawShown(TCanvas& Canvas);
    // Queues a frame the window holds (its hold ends when it is dropped).
    void Queue(TuFrame* AFrame);
    void LetGo(TuFrame*& AFrame);
    std::mutex InvalidateLocker, DisplayLocker, PopLocker;
    double FLastPaintWithFrame = 0;
    // Under PopLocker: the oldest frame pushed since the last paint (held)
    // and how many were pushed.
    TuFrame* FOldest = nullptr;
    int32_t FQueued = 0;
    // The frame shown (held), and its dimmed copy when its dimmer is below 1.
    TuFrame* FShown = nullptr;
    std::unique_ptr<TuFrame> FDimmed;
    std::atomic<TuFramePoolNew*> FHoldPool{nullptr}; // the pool the holds were taken from
    std::unique_ptr<TUiTimer> PaintTimer;
    TControl* FSurface = nullptr;
};

// Makes the windows of "Video Device Out" (start-up).
void InstallVideoOutWindow();

} // namespace tarvo
