#pragma once
// Wire monitors: a small floating window per watched wire (or module
// setting) that lists each new value passing through it, and doubles as a
// debugger: with its break-point switch on, the patch halts right after the
// module whose output changed, and the engine holds its blocks (silent
// outputs) until "continue". Break points exist only in god mode and never in
// kiosk mode.
//
// TuWireMonitorGroup holds the monitors of one patch; the patch owns it
// (TPatchModel::SetWireMonitors) and runs its pass on the processing thread,
// under the patch lock, once per cycle and at each break-point step. Monitors
// are added and removed on the main thread under the same lock, so a pass
// never meets a monitor being destroyed. The pass only fills each monitor's
// line model (under its own small lock) and posts a refresh; the list box
// itself changes on the main thread.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "controls/panels/uPanel.h"
#include "core/model/uEVT.h"
#include "engine/editor/uPatchEditorServices.h"
#include "engine/patch/uPatchProcessor.h"

namespace tarvo {

class TuButton;
class TuListBox;
class TuSwitch;
class TuPatch;
class TuWireMonitorGroup;

inline constexpr intptr_t idWireMonitorContinue = 63097458;
inline constexpr intptr_t idWireMonitorBreakPoint = 63097459;
inline constexpr intptr_t idWireMonitorClose = 0xFABD0AE;
inline constexpr intptr_t idWireMonitorRefresh = 0xFABD0AF;
// A list holding more lines than this is emptied before the next one.
inline constexpr size_t WireMonitorListLimit = 500;
inline constexpr size_t WireMonitorTextLimit = 1024;

// Whether break points may be used now (god mode, not kiosk mode).
bool BreakPointsAllowed();

class TuWireMonitorPanel : public TuPanel {
  public:
    // CreateWireMonitor: X, Y from the main window's top left.
    TuWireMonitorPanel(TuComponent* AOwner, TuWireMonitorGroup* AGroup, const TWireItem& AItem, float X,
                       float Y);
    ~TuWireMonitorPanel() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

    // Processing thread: adds the text's lines; true when it halted.
    bool ShowWireMonitorString(const std::string& AText, bool AOnlyWhenNew);
    void StopAtBreakPoint();
    void ContinueFromBreakPoint();
    // Main thread: the switch was toggled.
    void BreakPointChanged();
    // Main thread: the user closes the window (continues, then frees it).
    void doOnMonitorClose();
    void MarkInvalid();
    // The lines shown (a copy; any thread).
    std::vector<std::string> Lines() const;

    std::string OldWireMonitorString;
    TWireItem WireItem;
    TuListBox* LB = nullptr;
    TuWireMonitorGroup* group = nullptr;
    std::atomic<bool> invalid{false};
    TuSwitch* BreakPoint = nullptr; // null when break points are not allowed
    TuButton* ContinueBtn = nullptr;
    TuPanel* Header = nullptr;
    std::atomic<bool> stopped{false};
    std::atomic<uint32_t> FHalts{0}; // halts so far (the processing thread counts them)
    uint32_t FHaltsTold = 0;         // main thread: those shown in the information line
    std::atomic<bool> BreakPointOn{false};
    // Set while the left button is held on the list: lines are dropped.
    std::atomic<bool> MouseHeld{false};
    TEVT OldEVT;

  private:
    void PostRefresh();
    void Refresh();
    mutable std::mutex FLinesLock;
    std::deque<std::string> FLines;
};

class TuWireMonitorGroup : public TWireMonitorPass {
  public:
    explicit TuWireMonitorGroup(TuPatch* APatch) : patch(APatch) {}
    // Frees every monitor window.
    ~TuWireMonitorGroup() override;
    // A monitor of AItem, placed 10 pixels further than the previous one (ten places, then again).
    TuWireMonitorPanel* AddWireMonitor(const TWireItem& AItem);
    // The per-cycle pass (processing thread, patch lock held).
    bool Pass() override { return ProcessWireMonitorGroup(); }
    bool ProcessWireMonitorGroup();
    // Tells the patch whether it needs break-point steps.
    void recalcPatchSettings();
    static std::string GetWireMonitorString(const TEVT& AEvent);
    // Main thread: a monitor leaves the group (under the patch lock).
    void Remove(TuWireMonitorPanel* AMonitor);

    TuPatch* patch;
    std::vector<TuWireMonitorPanel*> WireMonitorPanelsList;
    // The window the monitors open over; null: the top left of the screen.
    static TuComponent* MonitorsOwner;

  private:
    bool FDestroying = false;
};

// Opens a monitor on AItem for APatch, making the patch's group when it has
// none (the patch editor's "monitor this wire"). Main thread.
TuWireMonitorPanel* AddWireMonitor(TuPatch* APatch, const TWireItem& AItem);

} // namespace tarvo
