#pragma once
// What the control model needs of the subsystems built on top of it: the main
// form (settings windows, the command menu), the workspace (interface builder,
// rack container), remote control and the grid. Each later subsystem fills its
// entries when it starts; an empty entry means that subsystem is not running,
// and the model then skips that step. A program window that owns controls
// derives from TuFormBase.
//
// Threads: filled and cleared on the main thread before controls exist and
// after they are gone; the model calls the entries on the main thread.
#include <functional>
#include <vector>

#include "core/services/uComponent.h"

namespace tarvo {

class TuControlBase;

// A program window as the model sees it: it may own controls, which then have
// neither a parent nor a callback and fill its client area when asked to.
class TuFormBase : public TuComponent {
  public:
    using TuComponent::TuComponent;
    virtual float GetClientWidth() const = 0;
    virtual float GetClientHeight() const = 0;
};

struct TControlServices {
    // Main form.
    std::function<bool()> MainFormExists;
    std::function<bool(const TuControlBase*)> IsMainSettingsPanel;
    // Closes the stand-alone settings windows that show the control.
    std::function<void(TuControlBase*)> CloseSettingsPanelsForControl;
    // True when the command menu shows the control's commands and is not being destroyed.
    std::function<bool(const TuControlBase*)> ContextualMenuShows;
    std::function<void()> ClearContextualMenu;
    // The workspace that has the focus (GetParentWorkspace's fallback).
    std::function<TuControlBase*()> CurrentWorkspace;
    // Adds or removes a control from a workspace's interface-builder list.
    std::function<void(TuControlBase* AWorkspace, TuControlBase* AControl, bool AAdd)> IBAddOrRemove;
    // Re-lays out the main form's tool box and the workspace's rack container.
    std::function<void(TuControlBase* AControl)> ReorganizeToolBoxes;
    // A destroyed control leaves every remote and grid list.
    std::function<void(TuControlBase*)> RemoveFromRemote;
    std::function<void(TuControlBase*)> RemoveFromGrid;
};

TControlServices& ControlServices();

// The process-wide selection, in selection order (the main form's
// CurrentSelectedControl). Main thread only.
std::vector<TuControlBase*>& CurrentSelectedControl();

} // namespace tarvo
