#pragma once
// TuWorkspace_panel, engine side: a workspace's racks in display order (its
// rack container's list), its number and object-address prefix, its loading
// state, and the parts of the workspace that later layers build and the
// workspace list runs each block (grid, light master, panel-level cords).
//
// Threads: the rack list is changed on the main thread under MainAudioLock, so
// the engine thread (which holds it for the whole block) reads it without
// another lock. IsLoading is written by the main thread, read by the engine.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/panels/uPanel.h"

namespace tarvo {

class TuRack;
class TuWorkspaceList;

// The grid of a workspace, as the block needs it.
class TuWorkspaceGridStep {
  public:
    virtual ~TuWorkspaceGridStep() = default;
    virtual void ProcessGrid() = 0;
    virtual void MasterTempoChanged() {}
};

// The light master panel of a workspace, as the block needs it.
class TuWorkspaceLightStep {
  public:
    virtual ~TuWorkspaceLightStep() = default;
    virtual void ProcessInitial() = 0;
    virtual void ProcessFinal() = 0;
    virtual void ProcessPixelMapperTokens() {}
    virtual void nbPlotsChanged() {}
};

// The panel-level patch cords of a workspace.
class TuWorkspaceModularStep {
  public:
    virtual ~TuWorkspaceModularStep() = default;
    virtual void Process() = 0;
};

class TuWorkspace_panel : public TuPanel {
  public:
    TuWorkspace_panel(TuComponent* AOwner, TuWorkspaceList* AList, int32_t AWorkspaceOrder,
                      const std::string& AObjectPrefix);
    ~TuWorkspace_panel() override;

    // ---- Racks (main thread) ----
    // A new rack at the end of the display order, with its thread; the
    // process order is rebuilt before the next block.
    TuRack* AddRack();
    // Takes the rack out of the list and the process order, then destroys it.
    void RemoveRack(TuRack* ARack);
    void ClearRacks();
    // Racks in display order; the workspace owns them.
    const std::vector<TuRack*>& Racks() const { return FRacks; }
    // The racks' numbers follow the display order, from 1.
    void RenumberRacks();

    // Every rack marked just activated.
    void SetJustActivated();
    void SetBlocSize(int32_t ASize) override;
    void SetSamplerate(double ASampleRate) override;

    TuWorkspaceList* List() const { return FList; }
    int32_t WorkspaceOrder = 0; // 0 main, 1 additional
    std::atomic<bool> IsLoading{false};
    std::string TarvoObjectEntete; // object-address prefix
    bool IgnoredInTarvoObjectsList = false;
    // Built by later layers; not owned, none until they exist.
    TuWorkspaceGridStep* GridPanel = nullptr;
    TuWorkspaceLightStep* DMXPanel = nullptr;
    TuWorkspaceModularStep* ModularWireManager = nullptr;

  private:
    TuWorkspaceList* FList = nullptr;
    std::vector<TuRack*> FRacks;
};

} // namespace tarvo
