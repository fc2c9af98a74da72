#pragma once
// Panel-level patch cords between modular jacks, as on a modular synthesizer.
//
// TuModularInOutlet is the jack a modular in/outlet module shows: an outlet
// jack offers its module's value, an inlet jack receives the sum of the cords
// plugged into it and scales it by its range value. TuModularWireManager is
// the list of cords of one workspace: it joins and removes cords, moves their
// values once per engine block, keeps the picking-up and dropping of cords
// that the mouse does, and saves the cords with the patch, rack or workspace
// that owns them.
//
// Threads: the per-block steps (PreProcessAll, Process, PostProcessAll) run on
// the engine's block thread; changes to the lists come from the main thread.
// Both take the "modular manager" lock (ModularManagerLock), the per-block
// steps for their whole loop, so a cord never disappears under a transfer.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controls/standard/uFader.h"
#include "engine/structure/uWorkspace.h"

namespace tarvo {

class TControl;
class TpgModular_InOut_Base;
class TuMemIniFile;
class TuWorkspace_panel;

// Socket diameter and range-arc radius in pixels.
inline constexpr float ModularSocketSize = 30, ModularRangeRadius = 13;
// Within this many pixels of the overlay's side, a dragged cord scrolls the racks.
inline constexpr float ModularEdgeScrollMargin = 30;

// The socket's square in a jack of W x H: on the side opposite its caption.
TRectF ModularSocketRect(float W, float H, int32_t CaptionPosition);

std::recursive_mutex& ModularManagerLock();

class TuModularInOutlet : public TuFader {
  public:
    TuModularInOutlet(TuComponent* AOwner, float L, float T, const std::string& Capt);
    ~TuModularInOutlet() override;

    // The range applies only when the jack supports one and the setting
    // "display range knob on tlet" is on; otherwise it reads 1.
    bool GetCanHaveRange() const;
    void SetCanHaveRange(bool V) { FCanHaveRange = V; }
    float GetRangeValue() const;
    void SetRangeValue(float V);
    // The wheel over the jack: steps of 0.05, of 0.01 below 0.1 or with Shift, kept in 0..1.
    void WheelRange(int32_t WheelDelta, bool Shift);
    // The arc drawn for the range, in degrees (never under 10).
    float RangeSweep() const;
    void Randomize() override;
    void doReset() override;
    // The range arc takes the colour; the jack keeps its flow's colour.
    void SetQuickColor(TAlphaColor Col) override;
    // May be dragged (a cord), nothing else of a fader's editing.
    void SetOptions();
    // The fader's settings with the range (inlet jacks) and the caption's
    // side in place of its alignment.
    void CreateSettings() override;
    // A range that is not shown or not supported goes back to 1; the cords
    // follow a socket that moved.
    void EditSettingsCallBackProc() override;

    TpgModular_InOut_Base* Module() const { return FModule; }
    // The workspace the jack belongs to, through its module's patch.
    TuWorkspace_panel* Workspace() const;

    float FRangeValue = 1;
    bool isout = false;
    int32_t CaptionPosition = 0; // 0 up, 1 bottom, 2 left, 3 right
    bool ShowRange = true;
    TLongBool FCanHaveRange = 0;
    TAlphaColor RangeColor = 0;
    // Clicks so far: which cord a click selects or a drag picks up.
    int32_t selectionCounter = 0;
    // The socket's centre in the jack's pixels: where its cords plug in.
    TPointF center() const;
    // Asks the cords to follow the jack (nothing in the kiosk mode without cords).
    void UpdateManager();
    void SetVisible(bool v) override;

  private:
    friend class TpgModular_InOut_Base;
    TpgModular_InOut_Base* FModule = nullptr;
};

struct TuModularWireRec {
    TuModularInOutlet* src = nullptr;  // always an outlet jack
    TuModularInOutlet* targ = nullptr; // always an inlet jack
    // The ends as last laid out, in the overlay's pixels; a circle marks an
    // end that sits on its jack (not on a parent standing in for it).
    TPointF StartPoint, EndPoint;
    bool srcCircleVisible = false, targCircleVisible = false;
    TuControlBase* ControlOwner = nullptr;
    bool visible = true;
    bool TemporaryDeleted = false;
    TAlphaColor color = 0;
    bool selected = false;
};

class TuModularWireManager : public TuWorkspaceModularStep {
  public:
    explicit TuModularWireManager(TuWorkspace_panel* AWorkspace);
    ~TuModularWireManager() override;

    // Joins an outlet jack and an inlet jack (in either order). A pair that is
    // joined already comes apart instead; two outlets or two inlets are
    // refused ("add wire impossible"). The new cord, or null.
    TuModularWireRec* AddWire(TuModularInOutlet* src, TuModularInOutlet* targ);
    // Every cord between the two jacks, each after clearing its inlet; true when one went.
    bool RemovePair(TuModularInOutlet* item1, TuModularInOutlet* item2);
    // Every cord of the jack, without clearing (its module goes).
    void Remove(TuModularInOutlet* item);
    void ClearAllWires();
    void ClearAllWiresForControl(TuControlBase* AControl);
    void DeleteTemporaryDeleted();
    int32_t GetConnexionCount(TuModularInOutlet* item) const;
    // From the newest cord back: the idx-th in which the jack takes part as its own side.
    TuModularWireRec* GetConnexion(int32_t idx, TuModularInOutlet* item);
    void unSelectAll();
    const std::vector<TuModularWireRec>& List() const { return FList; }

    // ---- The mouse on the jacks (main thread) ----
    // A click: Ctrl resets the range; the next cord of the jack is selected.
    void JackClicked(TuModularInOutlet* Jack, bool Ctrl);
    // A drag starts on the jack: without Shift a cord of the jack is picked
    // up (its far end is what moves), else a new cord starts here.
    void BeginDrag(TuModularInOutlet* Jack, bool Shift);
    // Whether the cord being dragged may be dropped on the jack.
    bool AcceptsDrop(TuModularInOutlet* Jack) const;
    // The drop on a jack: the picked-up cord goes, the new pair is joined.
    void Drop(TuModularInOutlet* Jack);
    // The end of a drag, dropped or not: a picked-up cord not dropped on a jack is unplugged.
    void EndDrag();
    TuModularInOutlet* DraggedModularControl() const { return FDragged; }
    bool DragWireVisible = false;
    // The cord that follows the pointer during a drag: from the pointer
    // (StartPoint) to the dragged end (EndPoint).
    const TuModularWireRec& DragWire() const { return FDragWire; }

    // ---- On screen (main thread) ----
    // Lays the cords out again over the workspace's rack container: each end
    // on its jack's socket, or on the first shown parent while the jack is
    // hidden; a cord with an end that cannot be placed is not drawn. The drag
    // cord follows the pointer, and with it near a side of the container the
    // racks scroll (AScroll, while a drag moves).
    void UpdateWirePositions() { LayOut(false); }
    void DragMoved() { LayOut(true); }
    // The overlay node the cords are drawn in (null before the container shows).
    TControl* Overlay() const;
    // The rack container showing the workspace's racks, while one does (set by it).
    TuPanel* RackContainer = nullptr;
    // Draws the cords over AParent (the interface builder while it shows) in
    // place of the rack container; null puts them back over the racks.
    void changeWireParent(TuPanel* AParent);
    // The panel the cords are drawn over now, or null.
    TuPanel* WireParent() const;

    // ---- Per block (engine thread) ----
    // For every jack of the process: leds off, inlet jacks emptied.
    void PreProcessAll() override;
    void Process() override;
    // Every outlet's value emptied: it sends nothing unless written again.
    void PostProcessAll() override;

    // ---- Documents ----
    void SaveDataForControl(TuControlBase* AControl, TuMemIniFile& AIniFile, const std::string& AName);
    void LoadDataForControl(TuControlBase* AControl, TuMemIniFile& AIniFile, const std::string& AName);

    TuWorkspace_panel* Workspace() const { return FWorkspace; }

  private:
    void ClearBeforeDelete(const TuModularWireRec& W);
    void LayOut(bool AScroll);
    TControl* EnsureOverlay();
    TuWorkspace_panel* FWorkspace;
    std::vector<TuModularWireRec> FList;
    TuModularInOutlet* FDragged = nullptr;
    TuModularWireRec FDragWire;
    TuPanel* FWireParent = nullptr; // in place of RackContainer while set
    TControl* FOverlay = nullptr;   // owned by its parent node once placed
    std::weak_ptr<int> FOverlayAlive;
};

// The manager whose cord is being dragged, or null.
TuModularWireManager* DraggingManager();
// The workspace's manager, made on first use; null without a workspace or in
// the kiosk mode without modular cords.
TuModularWireManager* ModularManagerOf(TuWorkspace_panel* W);
// Every jack of every modular module (under ModularManagerLock).
std::vector<TuModularInOutlet*>& ModularInOutlets();
// The documents' cord hooks (patches, racks and workspaces save and load
// their cords through the workspace's manager), installed at start-up.
void InstallModularWireServices();
void RemoveModularWireServices();
// The jacks' visual class joins the control visuals, and the control
// framework's drags move the drag cord (once, at start-up).
void InstallModularVisuals();
// The node that paints the manager's cords: transparent to the mouse.
TControl* CreateModularWireOverlay(TuModularWireManager& AManager);

} // namespace tarvo
