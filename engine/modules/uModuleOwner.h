#pragma once
// TuModuleOwner: what a module asks of the patch that owns it. The patch
// (engine/patch, a TuPanel) derives from this interface as well; a module finds
// it from its PatchParent (TuModule::Patch()), so the module layer never
// includes the patch layer. Tests derive small owners of their own.
//
// A module without an owner (PatchParent null or not a TuModuleOwner) answers
// every query with its neutral value (on: true, coefficients 1.0, fade state 0)
// and takes no lock.
//
// What each entry must do:
//   - LockPatch / unLockPatch: the re-entrant lock the patch's processing
//     takes around each block. A sub-patch or procedure patch forwards to the
//     lock of the patch of the module that holds it, up to the root patch.
//   - PatchControl: the patch itself as a control (caption, commands source,
//     workspace, repaint); never null.
//   - PatchType, getRootPatch, getParentPatch (the patch itself when it is a
//     top patch), GetFileName, loading (true while the root patch loads).
//   - GetControlPanel, GetContainer, GetParentContainer,
//     GetTopParentContainer, GetPopup, ParentRack: the panels a module's panel
//     control can be placed in; null when there is none.
//   - GetGridFadeCoeff / GetGridAudioVolumeCoeff (mode), GetGridFadeState,
//     GetAboutToStopCoeff: the grid and stop fades of the patch.
//   - IsConnectedInput / IsConnectedOutput (module, terminal): a wire reaches
//     or leaves that terminal. The patch also keeps each TTabFaderElmt's
//     `connected` flag in step with its wires.
//   - SetNeedRecompile(true): rebuild the processing list (of this patch and
//     of its root patch) before the next block. Wires are kept by terminal
//     number, so after a module rebuilt its terminals a wire reaches whatever
//     control now holds that number.
//   - MaxControlOrder, GetControlPanelBestXPos / GetControlPanelBestYPos:
//     the number a new control module appends to its control's caption
//     (raised by one for each control module made), and where a new control
//     goes in the control panel: x 2; y 2 while the root patch loads, else 4
//     below the lowest shown control of the panel (below its caption bar
//     when it holds none).
//   - PostMessageCreateTarvoObject: rebuild the object-address dictionary of
//     the root patch (after 1000 ms).
//   - AdditionalContainerChanged: every module of the patch tree (sub-patches
//     included) whose "where" choice is above 13 runs SetCtrlLocation again.
//   - ExpandIcon, SearchIcon: the bitmaps the module header draws (null when
//     the patch has none).
//   - The patch's CallBack (it is a TuComponent) handles WParam 0xFABD0A5
//     (idPatchDataOnly): run the data-only step. Modules post it on "main".
//
// Threads: LockPatch, unLockPatch and the fade queries are called from any
// thread (the fade queries from the processing thread, every block: they
// must neither block nor allocate). Everything else is called on the main
// thread.
#include <climits>
#include <cstdint>
#include <functional>
#include <string>

#include "core/model/uSharedRecords.h"
#include "engine/modules/uPatchSynchro.h"

namespace tarvo {

class TuComponent;
class TuControlBase;
class TUiBitmap;

// Kinds of patches. 1..5 are input devices, 6..10 output devices. Defined
// here, below the patch layer, so that modules and patches share one type.
enum TPatchType : int32_t {
    ptNormal = 0,
    ptAudioInDevice = 1,
    ptMIDIInDevice = 2,
    ptDataInDevice = 3,
    ptVideoInDevice = 4,
    ptOSCINDevice = 5,
    ptAudioOutDevice = 6,
    ptMIDIOutDevice = 7,
    ptOSCoutDevice = 8,
    ptVideoOutDevice = 9,
    ptDataOutDevice = 10,
    ptSubpatch = 11,
    ptProcedure = 12
};

class TuModuleOwner {
  public:
    virtual ~TuModuleOwner() = default;

    virtual void LockPatch() = 0;
    virtual void unLockPatch() = 0;
    // Takes the patch lock only if it is free at once.
    virtual bool TryLockPatch() = 0;
    // Runs A on this thread once it holds no patch lock: at once when it
    // holds none, else as its outermost hold ends. For work that takes a
    // lock which comes before the patch lock (the preset lock). Main thread.
    virtual void AfterPatchLock(std::function<void()> A) { A(); }
    // Whether this thread holds the patch lock now. Main thread.
    virtual bool HoldsPatchLock() { return false; }

    virtual TuControlBase* PatchControl() = 0;
    virtual TPatchType PatchType() const = 0;
    virtual TuModuleOwner* getRootPatch() = 0;
    virtual TuModuleOwner* getParentPatch() = 0;
    virtual std::string GetFileName() const = 0;
    virtual bool loading() const = 0;

    virtual TuControlBase* GetControlPanel() = 0;
    virtual TuControlBase* GetContainer() = 0;
    virtual TuControlBase* GetParentContainer() = 0;
    virtual TuControlBase* GetTopParentContainer() = 0;
    virtual TuControlBase* GetPopup() = 0;
    virtual TuControlBase* ParentRack() = 0;
    float GetControlPanelBestXPos() { return 2.0f; }
    virtual float GetControlPanelBestYPos();
    // Main thread.
    int32_t MaxControlOrder = 0;
    // The version of the patch file being loaded or last loaded (a patch
    // never loaded answers with the current one).
    virtual int32_t LoadedSaveVersion() const { return INT32_MAX; }

    virtual float GetGridFadeCoeff(TGetGridFadeMode AMode) = 0;
    virtual float GetGridAudioVolumeCoeff(TGetGridFadeMode AMode) = 0;
    virtual int32_t GetGridFadeState() = 0;
    virtual float GetAboutToStopCoeff() = 0;

    virtual bool IsConnectedInput(const TuComponent* AModule, int32_t ATerminal) = 0;
    virtual bool IsConnectedOutput(const TuComponent* AModule, int32_t ATerminal) = 0;

    virtual void SetNeedRecompile(bool V) = 0;
    virtual void PostMessageCreateTarvoObject() = 0;
    virtual void AdditionalContainerChanged() = 0;

    // True while the patch has never been processed or is about to stop.
    virtual bool StoppedOrStopping() { return false; }
    // Processed within the last two engine blocks and not stopped.
    virtual bool PatchIsRunning() { return false; }
    // Not processed since it was (re)activated.
    virtual bool PatchJustActivated() { return false; }
    // For a thread that holds the patch lock once and runs long (a script
    // procedure): when a block waits for the lock, lets it go until the block
    // has it and returns true (the caller takes it again); false otherwise,
    // the lock still held.
    virtual bool YieldLockToWaitingBlock() { return false; }

    virtual const TUiBitmap* ExpandIcon() const { return nullptr; }
    virtual const TUiBitmap* SearchIcon() const { return nullptr; }

    // The synchro of a local synchro module of this patch (empty: the patch
    // follows its parent's, up to the master synchro). Any thread.
    TPatchSynchroSlot SynchroPanel;
};

// The owner interface of a component, or null (also for a destroyed one).
TuModuleOwner* AsModuleOwner(TuComponent* AComp);

} // namespace tarvo
