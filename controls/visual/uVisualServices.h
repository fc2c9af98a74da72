#pragma once
// What the control visuals need of the subsystems above the control framework:
// the main form (learn switch, inspector, command menu, zoom targets, global
// zoom), remote control, modules with a control panel, the patch-cord layer,
// the internal command language and the workspaces. Each subsystem fills its
// entries when it starts; an empty entry means that subsystem is not running
// and the visual skips that step.
//
// Threads: filled and cleared on the main thread before any control is shown
// and after every control is hidden; the visuals call them on the main thread.
#include <cstdint>
#include <functional>
#include <string>

#include "core/base/uPointTypes.h"
#include "core/model/uSharedRecords.h"

namespace tarvo {

class TuControlBase;
class TForm;

struct TVisualServices {
    // Main form.
    std::function<bool()> LearnSwitchOn; // the learn switch exists and is on
    std::function<bool(const TuControlBase*)> IsLearnSwitch;
    std::function<bool(const TuControlBase*)> IsRecAutomationSwitch;
    std::function<bool(const TuControlBase*)> IsInLeftMenu; // parent is the left menu panel
    std::function<bool(const TuControlBase*)> IsPatch;
    std::function<TuControlBase*()> CurrentMIDIToLearn; // the control the remote panel learns now
    std::function<bool(const TuControlBase*)> IsLearned;
    // The inspector on a control: (control, force show, force re-edit, ignore pin, recreate).
    std::function<void(TuControlBase*, bool, bool, bool, bool)> TryEditSettings;
    std::function<float()> GlobalZoomScale; // 1 when empty
    // Automation recording.
    std::function<void(TuControlBase*)> StartRecord, StopRecord;
    std::function<void(TuControlBase*, float, float, float)> ProcessRecord;
    // Modules with a control panel: the module's pointer reports, its switch
    // that accepts dropped objects, its inlet for a dropped file name.
    std::function<void(TuControlBase* AModule, TuControlBase* AControl, TPanelMouseState, float, float)>
        RetreiveMouseInfo;
    std::function<void(TuControlBase* AModule, TuControlBase* AControl, TPanelWheelState, int32_t)>
        RetreiveWheelInfo;
    std::function<bool(TuControlBase* AModule)> AllowDropSwitchOn;
    // True when the module has the inlet and took the name.
    std::function<bool(TuControlBase* AModule, const std::string& AFileName)> SetDropFilename;
    // Internal command language and panel-level patch cords.
    std::function<void(const std::string&, const std::string&)> SetStringVar;
    std::function<void(TuControlBase*)> SetDraggedModularControl, UpdateDraggedWirePositions;
    // Workspaces: opens a workspace file in the current workspace panel.
    std::function<void(const std::string&)> OpenWorkspace;
    // Remote control: clears the control's remote assignment. Help: opens the control's help page.
    std::function<void(TuControlBase*)> ResetRemoteLine, ShowHelp;
    // Pre-listening: plays the file a list box's double click chose (the list
    // box's setting "pre-listen on double click").
    std::function<void(TuControlBase* AListBox, const std::string& AFileName)> PreListen;
    // The drag hint near the pointer (empty text hides it).
    std::function<void(const std::string&)> SetDragHint;
    // Main form, for the drag hint: the back panel of a program window (the
    // main window's for null), the pointer in a window's client coordinates
    // (the main window's for null), and the main window's client size.
    std::function<TuControlBase*(TForm*)> BackPanelOf;
    std::function<TPointF(TForm*)> MouseInForm;
    std::function<TSizeF()> MainClientSize;
};

TVisualServices& VisualServices();

} // namespace tarvo
