#pragma once
// TVideoOutNativeForm: the window of "Video Device Out". The module's worker
// hands it frames of exactly the client size (pushFrame); the window queues
// them and paints the oldest one at each paint, dropping the newer ones, so a
// slow display never builds a delay. It also owns full screen (double-click),
// the cursor that hides one second after the mouse stops, and the snapshot
// command.
//
// Threads: pushFrame and the published state (ClientW, ClientH, IsShown,
// IsMinimised, HoldOffMs, SnapshotRequested) from any thread; everything else
// on the main thread. The worker never calls into the window itself: the main
// thread publishes the window's size and state into atomics at every resize,
// show, hide and timer tick.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "app/form/uForm.h"

namespace tarvo {

class TuBitMap;
class TuButton;
class TuFrame;
class TUiTimer;
class TCanvas;
class TControl;

inline constexpr intptr_t IdPrintVideoScreen = 851713;
inline constexpr intptr_t IdHideVideoCursor = 0xFABD005;
inline constexpr intptr_t IdShowVideoCursor = 0xFABD006;
inline constexpr int32_t VideoOutQueueSize = 1024;
// A backlog of this many frames is dropped whole at the next paint.
inline constexpr int32_t VideoOutOverflow = 201;
inline constexpr double VideoOutHoldOffMs = 1000.0;
inline constexpr int32_t VideoOutIdleTimerMs = 200;
inline constexpr double VideoOutIdleAfterMs = 500.0;

class TVideoOutNativeForm : public TuForm {
  public:
    // AOwnerModule: the module whose frames are queued (frames are checked
    // against its lease before drawing).
    explicit TVideoOutNativeForm(TObject* AOwnerModule);
    ~TVideoOutNativeForm() override;

    // Any thread: queues a frame reference (dropped when the queue is full).
    void pushFrame(TuFrame* AFrame);
    int32_t QueuedFrames();

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // The paint of the window (also run by PaintTo in tests).
    void FormPaint(TCanvas& Canvas);
    void PaintTimerTimer();
    void FormMouseMove();
    void ToggleFullScreen();
    void FormResized();
    // Main thread: copies the window's size and state into the atomics.
    void PublishState();
    int32_t PaintTimerInterval() const;
    void SetHoldOff(double AMs) { HoldOffMs.store(AMs); }
    bool HoldingOff() const;
    // The node that paints the picture and carries the cursor.
    TControl* Surface() const { return FSurface; }

    std::atomic<int32_t> ClientW{0}, ClientH{0};
    std::atomic<bool> IsShown{false}, IsMinimised{false};
    std::atomic<double> HoldOffMs{0};
    std::atomic<bool> SnapshotRequested{false};
    TuButton* cmd_print_video_screen = nullptr;
    TObject* OwnerModule = nullptr;

  private:
    void DrawBitmap(TCanvas& Canvas);
    std::mutex InvalidateLocker, DisplayLocker, PopLocker;
    std::unique_ptr<TuBitMap> FBitmap;
    TuBitMap* FShown = nullptr;
    double FLastPaintWithFrame = 0;
    std::deque<TuFrame*> FQueue; // under PopLocker
    TuFrame* FLastPopped = nullptr;
    std::unique_ptr<TUiTimer> PaintTimer;
    TControl* FSurface = nullptr;
};

} // namespace tarvo
