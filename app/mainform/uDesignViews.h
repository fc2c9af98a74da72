#pragma once
// The views of a workspace in the main window with its rack container: the
// design view shows the workspace's racks side by side under the top header,
// beside the left menu; the interface-builder view shows the workspace's
// interface builder in its place. The panels of later subsystems (grid,
// light) stay placeholders until they exist. Main thread.
#include <memory>

#include "app/mainform/uMainFormPanels.h"

namespace tarvo {

class TuDesignPanel;
class TuMixerPanel;
class TuGridPanel;
class TuMasterPanel;
class TuIBPanel;

class TuDesignViews : public TuWorkspaceViewsIntf {
  public:
    TuDesignViews(TMainForm& AForm, TuWorkspace_panel* AWorkspace);
    void ShowDesignContent() override;
    void DesignFullReorganize() override;
    void DesignResized() override;
    void ResetDesignZoom() override;
    void SelectPrevRack() override;
    void SelectNextRack() override;
    void ShowOnlyPreviousRack() override;
    void ShowOnlyNextRack() override;
    void IBRealign() override;
    bool IBIsEmpty() const override;
    void VerifyIBVisibility() override;
    void ResetIBZoom() override;
    // The interface builder (null once freed with the window).
    TuIBPanel* IB() const;
    // The rack container (null once freed with the window).
    TuDesignPanel* Container() const;

    bool RefreshMixerVumeters() override;
    // The mixer's show switch in the master section.
    void CreateMixerShowSwitch(TuMasterPanel* AMaster, bool AInMenu = true);
    // The workspace's mixer (null with "nomixer" or once freed).
    TuMixerPanel* Mixer() const;
    // The workspace's grid (null with "nogrid" or once freed).
    TuGridPanel* Grid() const;
    bool GridIsEmpty() const override;

  private:
    TuDesignPanel* FContainer = nullptr;
    TuMixerPanel* FMixer = nullptr;
    TuGridPanel* FGrid = nullptr;
    TuIBPanel* FIB = nullptr;
};

std::unique_ptr<TuWorkspaceViewsIntf> MakeDesignViews(TMainForm& AForm, TuWorkspace_panel* AWorkspace);

} // namespace tarvo
