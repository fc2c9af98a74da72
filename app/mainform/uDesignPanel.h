#pragma once
// TuDesignPanel: the rack container of a workspace on screen. The workspace
// keeps its racks (and the engine runs them); the container shows them side
// by side in their order, each rack with its input strip at the top and its
// output strip at the bottom, scrolls them horizontally and navigates
// between them (select, show one alone).
//
// The container borrows the racks as its children for display only: a rack
// that leaves the workspace is destroyed by it and leaves the container by
// itself; the container hands every borrowed rack back before it goes.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/panels/uPanel.h"

namespace tarvo {

class TuPatch;
class TuRack;
class TuWorkspace_panel;

class TuDesignPanel : public TuPanel {
  public:
    TuDesignPanel(TuComponent* AOwner, TuWorkspace_panel* AWorkspace);
    ~TuDesignPanel() override;

    TuWorkspace_panel* Workspace() const { return FWorkspace; }
    // The racks in display and numbering order (the workspace's list).
    const std::vector<TuRack*>& Racks() const;
    // Borrows the racks the workspace holds now and their strips, in order.
    void SyncRacks();
    // A sync and a re-layout once pending work is done (several changes in a
    // row cost one).
    void PostSyncRacks();
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // The racks side by side from the scroll position, as high as the container.
    void doReorganize(bool AForce) override;
    // The width the racks took at the last layout.
    float CalcContentWidth() override;
    void doFullReorganize() override;
    // A full re-layout on the next pass of the graphic queue; asked again
    // before it ran, it runs once (a window's resize comes in many steps, and
    // each full one walks every rack).
    void AskFullReorganize() { PostToPanel(idFullReorganize); }

    // ---- Racks ----
    // A new rack at the end of the workspace, with its strips and thread.
    TuRack* AddEmptyRack();
    // A new empty rack, selected, named "rack" and without file name.
    TuRack* AddNewRack();
    // A rack dropped on another: ATarg takes the place of ASrc.
    void MoveBefore(TuRack* ASrc, TuRack* ATarg);
    // Deletes a rack: a rack holding anything is confirmed first (unless
    // AnoPrompt) and kept in the trash as a rack file before it goes.
    void Remove(TuRack* ARack, bool AnoPrompt);
    // The racks take S within 0.2..5; the container keeps its own scale.
    void SetZoomScale(float S) override;
    // The racks back to their own size.
    void ResetScale(bool recursif) override;

    // ---- Catalogue commands (uDesignPanelCatalogue.cpp) ----
    // Each empties the workspace first, then fills it: one rack whose first
    // patch holds a module of every type (every type with a control of its
    // own, every type without); every library patch, ten to a rack; every
    // modular rack of the library; or, in god mode and never in kiosk mode,
    // batches of module types wired at random, each run for five seconds.
    void DebugCreateAllModules(bool AverifyHelp);
    void DebugCreateAllDesignModules();
    void DebugCreateAllSimpleModules();
    void DebugCreateAllScripts();
    void DebugCreateAllUserModules();
    void DebugCreateAllSubPatches();
    void DebugCreateAllLibrary();
    void DebugCreateAllModularRacks();
    void DebugCreateAllRandomModules();
    // Set by the window: shows the container and serves what is pending
    // before a catalogue command empties the workspace.
    std::function<void()> OnBeforeCatalogue;

    // ---- Look-ups ----
    int32_t GetRackOrder(const TuRack* ARack) const;
    bool RackExists(const TuRack* ARack) const { return GetRackOrder(ARack) >= 0; }
    TuRack* GetRackByID(int64_t ARackID) const;
    // "3 caption" (number and caption as shown), then "anything-caption";
    // an empty caption never matches by accident.
    TuRack* GetRackByCaption(const std::string& ACapt) const;
    // Index of the first selected rack; 0 when none.
    int32_t GetCurrentSelectedRack() const;

    // ---- Navigation ----
    void SelectNextRack();
    void SelectPrevRack();
    // Minimises every other rack and restores ARack.
    void ShowOneRack(TuRack* ARack);
    // Restores ARack (unless ignored) and makes it the current one.
    void ShowRack(TuRack* ARack);
    void ShowOnlyNextRack();
    void ShowOnlyPreviousRack();
    void ShowOnlyCurrentRack();
    // When no rack shows, the first one does.
    void ShowAtLeastOneRack();
    // Scrolls so that ARack's left edge is at the left border, unless it
    // shows whole already.
    void ScrollRack(TuRack* ARack);
    void ScrollNextRack();
    void ScrollPreviousRack();

    // A rack whose patches changed (a patch added, removed, a rack file
    // opened into it) shows them again; nothing when none did. Main thread,
    // each tick of the window's pump.
    void FollowPatches();
    // Opens a patch of a rack for editing (a double click on its miniature).
    std::function<void(TuPatch*)> OnOpenPatch;
    // Index of the rack last shown alone or scrolled to.
    int32_t CurrentShowOnly = 0;
    // The width a rack takes when it has none of its own.
    static constexpr float DefaultRackWidth = 250, RackGap = 4, RackMargin = 4;

  private:
    // The common start of the catalogue commands.
    void BeginCatalogue();
    // An emptied workspace with one new rack, whose first patch AFill fills.
    void CatalogueInOneRack(int32_t (*AFill)(TuPatch&));
    // One miniature per patch of the rack, none for a patch that left.
    void SyncMiniatures(TuRack& ARack);
    // The racks borrowed for display (the workspace's, as of the last sync).
    void Release(TuRack* ARack);
    void ScrollToLeftOf(TuRack* ARack);
    bool ValidShowOnly();
    TuWorkspace_panel* FWorkspace = nullptr;
    std::vector<TuRack*> FBorrowed;
    // The sync posted last and whether it still waits: further changes before
    // it is served add nothing to the queue (a load of thousands of racks
    // would otherwise search the whole queue once for each rack).
    intptr_t FSyncPosted = 0;
    bool FSyncWaiting = false;
    uint64_t FSyncWithdrawals = 0;
    float FLaidOutWidth = 0;
};

} // namespace tarvo
