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
#include <string>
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
    // True when AOwner is the interface-builder panel of the workspace.
    std::function<bool(const TuComponent* AOwner, TuControlBase* AWorkspace)> IsInterfaceBuilderPanel;
    // How far the interface-builder panel AOwner is scrolled (0 or less): the
    // places kept there are the unscrolled ones.
    std::function<float(const TuComponent* AOwner)> InterfaceBuilderScrollX;
    // Re-lays out the main form's tool box and the workspace's rack container.
    std::function<void(TuControlBase* AControl)> ReorganizeToolBoxes;
    // The main form's info line (called from the fade thread too: the answers
    // must be safe to read there; the line itself is only ever posted to).
    std::function<TuComponent*()> InfoLinePanel;
    std::function<bool()> InfoLineVisible;
    // Workspaces: the workspace is still loading; some workspace is being cleared.
    std::function<bool(TuControlBase* AWorkspace)> WorkspaceIsLoading;
    std::function<bool()> WorkspaceClearing;
    // Moves a control back inside its parent's area (overflow right or
    // bottom, negative left or top).
    std::function<void(TuControlBase*)> KeepControlInParent;
    // Missing-file search (moved files, search folders by kind, at last the
    // locate dialog): the name it found, which may not exist.
    std::function<void(std::string& AName, TuComponent* AOwner)> LocateFile;
    // True when the file exists, else when it exists in AFolder (then the
    // name becomes that file's and the folder a search folder).
    std::function<bool(std::string& AName, const std::string& AFolder)> LocateInFolder;
    // Opens the help page of a file name; false when there is none.
    std::function<bool(const std::string& AName, bool ACheckOnly)> ShowFileHelp;
    // A destroyed control leaves every remote and grid list.
    std::function<void(TuControlBase*)> RemoveFromRemote;
    std::function<void(TuControlBase*)> RemoveFromGrid;

    // Settings inspector (the main settings panel) and the other editors.
    std::function<bool()> SettingsPanelVisible;
    std::function<bool(const TuControlBase*)> SettingsPanelShows;
    std::function<void()> SettingsPanelForget;    // it stops showing its control
    std::function<void()> SettingsPanelAllowShow; // its CanShow becomes true
    std::function<void()> SettingsPanelBringToFront;
    std::function<void()> HideSettingsPanel; // posted by the panel's own postSetVisible
    std::function<void(TuControlBase*, const std::string& ATab, bool AForceReedit, bool AIgnorePin)>
        ExecuteSettingsPanel;
    std::function<void()> SettingsPanelGetAllValues;
    std::function<void()> RepaintAllSettings; // every open settings panel re-reads
    std::function<bool(const TuControlBase*)> IsInsideSettingsPanel;
    std::function<bool()> ListBoxEditorEditing;
    // Settings inspectors, command menus and list-box editors open no command menu for their controls.
    std::function<bool(const TuComponent*)> IsEditorPanel;
    // Full colour chooser.
    std::function<bool()> ColorChooserExists;
    std::function<bool(TuControlBase*)> ColorChooserTakesControl;
    std::function<void(TuControlBase*)> SetColorChooserTarget;
    std::function<bool(const TuControlBase*)> IsLeftMenuPanel;
    std::function<bool(const TuControlBase*)> IsPatch;

    // Command menu.
    std::function<bool()> ContextualMenuVisible;
    std::function<void(TuControlBase*, bool AForce)> ContextualMenuExecute;

    // Patches.
    std::function<void(TuComponent* APatch)> ShowPatch;
    std::function<void(TuComponent* APatch, TuControlBase* AModule)> FindInPatch;
    std::function<TCallBackProc(TuComponent* APatch)> RootPatchCallBack;
    std::function<bool(TuComponent* APatch)> IsSubpatch;

    // Help and hints.
    std::function<bool(TuControlBase* ATarget, bool ATestMode)> ShowControlHelp;
    std::function<void(TuControlBase*, const std::string&)> ShowDragHint;
    std::function<std::string(const TuControlBase*)> RemoteAssignmentsHint;
    std::function<std::string(int32_t)> ShortCutToText;

    // Remote panel: assignments by kind (TRemoteTypes); a second registration
    // of the same control and kind is ignored by the panel.
    std::function<void(TuControlBase*, int32_t AKind)> RemoteAdd;
    std::function<void(TuControlBase*, int32_t AKind)> RemoteRemove; // cancels a learn for it
    std::function<void(TuControlBase*)> RemoteRemoveAllExceptRecord;
    std::function<void()> RemoteCancelLearn;
    std::function<void()> RemoteUpdateListIfVisible;
    std::function<void(TuControlBase*, int32_t AKind)> RemoteArmLearn; // trtMidi, trtKey, trtOsc
    std::function<void(const std::string& ANames, TuControlBase*)> RemoteAddToVCAList;
    std::function<void(TuControlBase* AWorkspace)> MixerApplyVCAChanges;
    // The control leaves every cluster; the clusters rebuild their member lists.
    std::function<void(TuControlBase*)> RemoveFromClusters;
    // A value the remote input gives a control, for the event recorder (any thread).
    std::function<void(TuControlBase* AControl, float X, float Y, float Z)> RecordRemoteInput;
    std::function<void(TuControlBase* AWorkspace)> RebuildObjectAddresses;
    std::function<void(TuControlBase* AWorkspace)> SetWorkspaceChanged;
    // The bus a control bound to that name follows: ACurrent (its bus so far)
    // while that is still the live bus of the name, else the one found by name; -1 when none.
    std::function<int32_t(const std::string& AName, int32_t ACurrent)> BusIndexOf;
    // Mapping-curve panel: created owned by the control; curve 0 log or exp, 1 S, 2 linear.
    std::function<TuControlBase*(TuControlBase* AOwner, float W, float H)> CreateMapperPanel;
    std::function<void(TuControlBase* AMapper, int32_t ACurve, float ACoeff)> MapperCreateCurve;
    std::function<void(TuControlBase* AMapper, float& V)> MapperProcessSingleValue;

    // Automation: puts a new curve recorder into the rack or patch of the recorded control.
    std::function<void(TuControlBase* ARecorder, TuControlBase* AControl)> PlaceRecordCurve;
};

TControlServices& ControlServices();

// A file a document names (a module's media, a patch or rack file, a
// library): true when AName exists; otherwise, on the main thread and while
// the missing-file search is installed (ControlServices().LocateFile), true
// when the search finds it, AName then being the file found (absolute).
// False, AName unchanged, when it stays missing or nothing searches.
bool LocateDocumentFile(std::string& AName, TuComponent* AOwner);

// The process-wide selection, in selection order (the main form's
// CurrentSelectedControl). Main thread only.
std::vector<TuControlBase*>& CurrentSelectedControl();

} // namespace tarvo
