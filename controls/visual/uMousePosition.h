#pragma once
// TuMousePosition: the system pointer for the whole program, as one
// instance, MousePosition. It reads and moves the pointer, tells which display
// it is on, and posts left-button clicks (the mouse modules, pop-ups placed at
// the pointer).
//
// Threads: GetCursorPos may be called from any thread (the engine step reads
// it): off the main thread it answers the position the main thread cached at
// its last refresh, so the engine never calls the windowing system. The other
// operations run on the main thread. Coordinates are the global display
// coordinates (origin at the top left of the main display, y downwards).
//
// On this system a synthetic click reaches the program's own windows only:
// a point outside them posts nothing. Kiosk mode posts no click at all.
#include <atomic>
#include <cstdint>

#include "core/base/uPointTypes.h"
#include "core/base/uShared.h"

namespace tarvo {

class TuMousePosition {
  public:
    void SetCursorPos(const TPointF& APoint);
    TPointF GetCursorPos();
    // The index of the display under the pointer (0 the main one).
    int32_t GetScreenIndex();
    // The top-left corner of the display under the pointer.
    TPointF GetCurrentMonitorTopLeft();
    // A left-button press or release at the point; false when it was not
    // posted (kiosk mode, or no window of the program there).
    bool SendMouseDown(const TPointF& APoint);
    bool SendMouseUp(const TPointF& APoint);
    // Main thread: reads the pointer into the cache the other threads see.
    void Refresh();
    // Main thread: whether another thread read the cache since the last call;
    // while they do, the pump keeps refreshing it at its full rate.
    bool TakeReadElsewhere() { return FReadElsewhere.exchange(false); }

    // The wheel steps since start, summed (the main thread adds each event's):
    // a reader keeps the total it saw last and takes the difference, so no
    // reader consumes another's steps.
    void AddWheel(double ADelta) { FWheelTotal.store(FWheelTotal.load() + ADelta); }
    double WheelTotal() const { return FWheelTotal.load(); }

    // The setup's "allow patches to move and click the mouse" (off by default).
    TSharedBool32 AllowPatches;
    // Patches may move the pointer and click: allowed by the setup, never in kiosk mode.
    bool PatchesMayDrive() const;

  private:
    bool SendButton(const TPointF& APoint, bool ADown);
    // x and y as two floats in one word, so that a reader never sees half a move.
    std::atomic<uint64_t> FCached{0};
    std::atomic<double> FWheelTotal{0};
    std::atomic<bool> FReadElsewhere{false};
};

extern TuMousePosition MousePosition;

class TuControlBase;

// Main thread: the on-screen rectangle of a shown control (its top-left corner
// on screen, its size times its display scale); false when it is missing,
// hidden or has no view in a window.
bool ControlScreenRect(const TuControlBase* C, TRectF& R);
// Main thread: the main window's client area on screen; false without one.
bool MainFormClientRect(TRectF& R);

} // namespace tarvo
