#pragma once
// TVideoOutNativeForm: the window of "Video Device Out" (uVideoOutWindow.h). The module's worker
// hands it frames of exactly the client size (pushFrame); the window queues
// them and paints the oldest one at each paint, dropping the newer ones, so a
// slow display never builds a delay. It also owns full screen (double-click),
// the cursor that hides one second after the mouse stops, and the snapshot
// command. The application installs it as the module's window factory.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "app/form/uForm.h"
#include "modules/video/uVideoOutWindow.h"

namespace tarvo {

class TuBitMap;
class TuButton;
class TuFrame;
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
    void DrawBitmap(TCanvas& Canvas);
    std::mutex InvalidateLocker, DisplayLocker, PopLocker;
    std::unique_ptr<TuBitMap> FBitmap;
    TuBitMap* FShown = nullptr;
    double FLastPaintWithFrame = 0;
    std::deque<TuFrame*> FQueue; // under PopLocker
    const TuFrame* FLastPopped = nullptr;
    std::unique_ptr<TUiTimer> PaintTimer;
    TControl* FSurface = nullptr;
};

// Makes the windows of "Video Device Out" (start-up).
void InstallVideoOutWindow();

} // namespace tarvo
