#pragma once
// The window "Video Device Out" shows its frames in, as the module sees it.
// The window itself is a form of the application (app/form/fVideoOutNative.*);
// the application installs the factory that makes it, so the module never
// reaches above its layer. Without a factory the module has no window.
//
// Threads: pushFrame and the published state from any thread; everything else
// on the main thread. The worker never calls into the window itself: the main
// thread publishes the window's size and state into these atomics at every
// resize, show, hide and timer tick.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarvo {

class TForm;
class TObject;
class TuFrame;
class TuMemIniFile;

inline constexpr intptr_t IdPrintVideoScreen = 851713;
// The snapshot's key in the remote list's code: Command (or Ctrl) + F2.
inline constexpr int32_t VideoSnapshotShortCut = 4209;
inline constexpr intptr_t IdHideVideoCursor = 0xFABD005;
inline constexpr intptr_t IdShowVideoCursor = 0xFABD006;
inline constexpr int32_t VideoOutQueueSize = 1024;
// A backlog of this many frames is dropped whole at the next paint.
inline constexpr int32_t VideoOutOverflow = 201;
inline constexpr double VideoOutHoldOffMs = 1000.0;
inline constexpr int32_t VideoOutIdleTimerMs = 200;
inline constexpr double VideoOutIdleAfterMs = 500.0;

class TVideoOutWindow {
  public:
    virtual ~TVideoOutWindow() = default;
    virtual TForm& Form() const = 0;
    // Any thread: queues a frame still leased to the window's module, which
    // the window holds from then on (dropped when the queue is full or the
    // lease has ended).
    virtual void pushFrame(TuFrame* AFrame) = 0;
    // The same for a frame of any owner on which the caller took one hold
    // of the pool for the window: the window ends that hold when it lets the
    // frame go.
    virtual void pushHeldFrame(TuFrame* AFrame) = 0;
    // Main thread: copies the window's size and state into the atomics.
    virtual void PublishState() = 0;
    virtual void SetScreen(int32_t AIndex) = 0;
    // The window was not destroyed meanwhile.
    virtual bool Alive() const = 0;
    // The window's geometry under section AName (loaded kept on screen).
    virtual void SaveGeometry(TuMemIniFile& AIniFile, const std::string& AName) = 0;
    virtual void LoadGeometry(TuMemIniFile& AIniFile, const std::string& AName) = 0;
    void SetHoldOff(double AMs) { HoldOffMs.store(AMs); }
    bool HoldingOff() const;

    std::atomic<int32_t> ClientW{0}, ClientH{0};
    std::atomic<bool> IsShown{false}, IsMinimised{false};
    std::atomic<double> HoldOffMs{0};
    std::atomic<bool> SnapshotRequested{false};
};

// Makes the window of a module (AOwnerModule: whose frames it queues).
std::function<std::unique_ptr<TVideoOutWindow>(TObject* AOwnerModule)>& VideoOutWindowFactory();

} // namespace tarvo
