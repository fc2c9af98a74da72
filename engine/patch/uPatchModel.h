#pragma once
// The model of a patch: its modules in patch order, its wires, the compiled
// processing list and the per-block processing, the patch's keys in patch
// files, undo steps, copy, paste, duplicate and export. Modules are seen
// through TPatchNode; the factory callback makes them from their type number.
//
// Threads: structural changes (modules, wires, loading, undo) run on the main
// thread and take the patch lock; Process runs on the thread that processes
// the patch and takes the same lock. A module removed while the list may still
// run is kept until the list has been rebuilt (flushToDelete), and is freed
// only once the patch lock is let go.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model/uLockers.h"
#include "engine/patch/uPatchFile.h"
#include "engine/patch/uPatchNode.h"
#include "engine/patch/uPatchProcessor.h"
#include "engine/patch/uPatchUndo.h"

namespace tarvo {

class TuModuleOwner;
class TuPatchThread;

// What a module is to be made of.
struct TNodeRequest {
    int32_t Num = 0;
    float L = 0;
    float T = 0;
    std::string FileName; // user-module library, plug-in, script or fixture
    std::string Content;
    bool FromUI = false;
    int32_t QIdx1 = -1;
    int32_t QIdx2 = -1;
    // A placeholder is wanted when the type cannot be made (unknown number,
    // library not loaded, module not alive): it keeps what was stored.
    bool CreateEmpty = false;
};

class TPatchModel : public TPatchRunState {
  public:
    using TNodeFactory = std::function<std::unique_ptr<TPatchNode>(const TNodeRequest&)>;
    explicit TPatchModel(TNodeFactory Factory, TPatchType AType = ptNormal);
    virtual ~TPatchModel();
    TPatchModel(const TPatchModel&) = delete;
    TPatchModel& operator=(const TPatchModel&) = delete;

    // Written by the main thread (a load, a device patch's type), read by the
    // blocks that walk the patches.
    TShared<TPatchType> FPatchType;
    virtual TPatchType PatchType() const { return FPatchType; }
    // Caption and file of the patch (a panel keeps them in its own fields).
    virtual std::string GetPatchCaption() const { return FPatchCaption; }
    virtual void SetPatchCaption(const std::string& C) { FPatchCaption = C; }
    virtual std::string GetFileName() const { return FPatchFileName; }
    virtual void SetFileName(const std::string& F) { FPatchFileName = F; }
    std::atomic<bool> FneedRecompile{true};
    bool NeedCalcBreakPoints = false;
    bool changed = false; // unsaved changes
    int32_t SaveVersion = PatchSaveVersion;
    std::string OriginalDeviceCaption;
    // Written by the main thread (a load of the patch), read by the devices
    // panel's block as it walks the device patches.
    TShared<int32_t> deviceID{-1}; // -1 none; a MIDI port number; 64 the own virtual port
    // Device patches (main thread writes, the devices panel's block reads);
    // saved with the patch. The booleans are 32-bit: settings lines bind to them.
    std::string OriginalDeviceCaptionCleaned;
    int32_t ThreadedDevice = 0;           // runs on the patch's own thread
    int32_t MotorizedDevice = 0;          // gets remote feedback
    TSharedBool32 ReceiveMIDIClock{0};    // its MIDI clock sets the tempo (read by the block too)
    int32_t SendTimeClock = 0;    // sends the master synchro's start, stop and clock
    std::string IPfilterString;   // OSC input: the one source address taken ("" or "0.0.0.0": any)
    int32_t portFilter = 0;       // OSC input: the one local port taken (0: any)
    // Written by the rack that holds the patch (main thread).
    // Index in the rack, from 0: written by the rack's block, read by any thread
    // (object captions on the real-time queue).
    TShared<int32_t> PatchOrder{0};
    int32_t CalcOrderAudio = 0; // enabled patches with audio outputs before this one
    int32_t CalcOrderVideo = 0;
    int32_t PolyOrder = 0; // voice number (from 1) of a polyphonic voice, else 0
    // Load of the last block in percent of the block's duration, measured while CalculateCpu is set.
    std::atomic<bool> CalculateCpu{false};
    std::atomic<float> CpuConso{0};
    // Set while a panel-level patch cord ends on a modular inlet or outlet
    // module of this top-level patch: the per-block cord transfer clears and
    // sets it (release), the Connected modules read it in their block (acquire).
    std::atomic<bool> ModularTletConnected{false};

    // ---- Lock (re-entrant; an inner patch forwards to its root's) ----
    virtual void LockPatch();
    virtual void unLockPatch();
    // The lock if it is free now (or already held by this thread); false otherwise.
    virtual bool TryLockPatch();
    // See TuModuleOwner::YieldLockToWaitingBlock; the caller holds the lock.
    bool YieldLockToWaitingBlock();
    // See TuModuleOwner::AfterPatchLock and HoldsPatchLock.
    void AfterPatchLock(std::function<void()> A);
    bool HoldsPatchLock();

    // ---- Modules ----
    // Appends a module made from R; null when the type cannot be made and no
    // placeholder is wanted. Never throws.
    TPatchNode* AddModule(const TNodeRequest& R);
    bool delModule(int32_t Index);
    bool delModule(TPatchNode* Node);
    // Frees the modules removed since the list was last rebuilt.
    void flushToDelete();
    int32_t TabModulesLength() const { return static_cast<int32_t>(FModules.size()); }
    TPatchNode* findModuleByIndex(int32_t Index) const;
    int32_t findModuleIndexByModule(const TPatchNode* Node) const;
    bool IsEmpty() const { return FModules.empty(); }
    // Removes every module and wire.
    void ClearPatch();

    // ---- Wires ----
    // Refuses a duplicate, a missing end, a terminal of the wrong kind and
    // flows that may not be joined.
    bool addConnexion(int32_t SrcModule, int32_t Outlet, TTerminalType SrcKind, int32_t DstModule,
                      int32_t Inlet, TTerminalType DstKind, float dx = 0, float dy = 0);
    bool DelConnexion(int32_t SrcModule, int32_t Outlet, TTerminalType SrcKind, int32_t DstModule,
                      int32_t Inlet, TTerminalType DstKind);
    bool ConnexionExists(int32_t SrcModule, int32_t Outlet, int32_t DstModule, int32_t Inlet) const;
    bool IsConnectedInput(int32_t Module, int32_t Terminal) const;
    bool IsConnectedOutput(int32_t Module, int32_t Terminal) const;
    // Finds the wires of a module again by their terminal captions after its
    // terminals changed; with MarkInvalid a wire whose caption is gone carries nothing.
    void ReconnectByName(int32_t Module, bool MarkInvalid);
    const std::vector<TPatchWire>& Wires() const { return FWires; }
    // A module of a network kind whose outlets reach Module through the
    // patch's wires, however many modules lie between; -1 when none.
    int32_t NetworkSourceUpstream(int32_t Module) const;

    // ---- Processing ----
    virtual void SetNeedRecompile(bool V);
    // One block; DataOnly moves values only. Errors inside are traced.
    void Process(bool DataOnly);
    void ProcessDataOnly() { Process(true); }
    // The patch owns its wire monitors (replacing and freeing the former ones
    // under the patch lock, so no pass meets them half gone). Main thread.
    void SetWireMonitors(TWireMonitorPass* AMonitors);
    // Wakes the patch thread (made on first use) and returns.
    void ProcessThreaded();
    // Same, and Done is called on the patch thread after the block.
    void ProcessThreadedFast(TDecThreadProc Done);
    // Ends the patch thread (waiting for a running block); the next threaded call makes it again.
    void StopPatchThread();
    bool JustActivatedNow() const { return JustActivated(); }
    bool IsRunning() const;
    virtual bool loading() const;
    // The patch counts as loading for DelayMs of engine time from now.
    void SetLoading(double DelayMs);
    void SetNotLoading(double DelayMs);
    // Whether the patch's control panel lets it run; panels override.
    virtual bool PanelEnabled() const { return true; }
    // What the patch's modules see as their owner; null for a bare model.
    virtual TuModuleOwner* ModulesOwner() { return nullptr; }
    const TPatchProcessor& Processor() const { return FProcessor; }

    // ---- Ports ----
    // Port K (from 1) of a kind, null when there is none; the count is the
    // highest port number of that kind. Numbered in module order.
    TPatchNode* Port(TPortKind Kind, int32_t K) const;
    int32_t PortCount(TPortKind Kind) const;
    // Empty the events of the input ports (device patches refill them each block).
    // The audio ones are emptied only after a writer took one through
    // AudioInToWrite (or the block size changed): an idle device costs nothing.
    void ClearAudioIn();
    // Audio input port K (from 1) for a writer that fills it in this block; null when there is none.
    TEVT* AudioInToWrite(int32_t K);
    void ClearMIDIIn();
    void ClearVideoIn();
    TBlockEnd LastBlockEnd() const { return FLastEnd; }

    // ---- Patch files ----
    void SavePatchData(TuMemIniFile& Ini, const std::string& P);
    // Replaces the patch's content with section P of Ini. False, with the
    // patch as it was and LoadError() telling why, when there is no such
    // section, it is damaged (it ends early) or the tree it asks for passes the
    // bounds of uPatchTreeBudget.h (traced). Leaves the unsaved-changes flag set.
    bool LoadPatchData(TuMemIniFile& Ini, const std::string& P);
    // Levels of inner patches above this one (0 for a patch of a rack).
    virtual int32_t NestingDepth() const { return 0; }
    // Whole files through the save protocol; false on failure (the old file stays).
    bool SavePatch(const std::string& FileName, const std::string& Label = PatchSaveLabel);
    // Opens a patch file: the patch takes its content and name and has no
    // unsaved changes. A file that cannot be read, holds no patch or is
    // damaged is refused (traced with its reason) and the patch stays as it was.
    bool openPatch(const std::string& FileName);
    // Why the last load was refused ("not a patch file: ...", "damaged patch file: ..."); empty after a load.
    const std::string& LoadError() const { return FLoadError; }
    // Adds the modules and wires of a patch file to this patch, the group's
    // top-left module at (X, Y) and every module with new ids; the patch's own
    // keys stay. False when the file holds no patch.
    bool InsertPatchFile(const std::string& FileName, float X, float Y);
    bool Sauver() { return SavePatch(GetFileName()); }

    // ---- Undo, clipboard, duplicate, export ----
    // Stored before every edit of the patch by a person; the edit is then a change to save.
    bool StoreUndoStep();
    bool UndoStep();
    bool RedoStep();
    TPatchUndo& UndoSteps() { return FUndo; }
    // The clipboard file of patches (one per class of panel).
    virtual std::string PatchClipboardFilename() const;
    bool CopyPatch();
    // Loads the clipboard patch into this one; modules get new ids. False
    // (warned) when the clipboard is empty.
    bool PastePatch();
    // This patch becomes a copy of Source; both take Source's file and caption.
    bool DuplicateFrom(TPatchModel& Source);
    // The modules of Indices and the wires between them into the module clipboard file.
    bool CopyModules(const std::vector<int32_t>& Indices);
    // Appends the module clipboard's modules and wires, the group's top-left
    // module at (X, Y), with new ids; the indices of the new modules (none
    // when the clipboard is empty or unreadable).
    std::vector<int32_t> PasteModules(float X, float Y);
    // Appends copies of the modules of Indices, with the wires between them,
    // moved by (DX, DY); the indices of the copies.
    std::vector<int32_t> DuplicateModules(const std::vector<int32_t>& Indices, float DX, float DY);
    // The clipboard file of selected modules (apart from the whole-patch one).
    std::string ModulesClipboardFilename() const;
    // Saves the patch into PatchDir (its name with Suffix) and, when asked,
    // its modules' media into MediaDir. The saved file, empty on failure.
    std::string doExport(const std::string& PatchDir, const std::string& MediaDir, const std::string& Suffix,
                         bool ExportMedia);

  protected:
    // Called after the module list or the wires changed.
    virtual void StructureChanged() {}
    // A person is about to edit the patch (an undo step is stored).
    virtual void EditStarts() {}
    // Called by ClearPatch after every module and wire has gone.
    virtual void PatchCleared() {}
    // What the patch keeps beside its modules and wires in the same document
    // (its preset list), written after the patch's own section and read after
    // it has loaded.
    virtual void SavePatchExtras(TuMemIniFile& /*Ini*/, const std::string& /*P*/) {}
    virtual void LoadPatchExtras(TuMemIniFile& /*Ini*/, const std::string& /*P*/) {}
    // Read once the patch is cleared and before its modules are made.
    virtual void LoadPatchFace(TuMemIniFile& /*Ini*/, const std::string& /*P*/) {}
    // Adds to the graph the orders that no wire gives (RunAfter); called
    // under the patch lock when the list is rebuilt.
    virtual void AddRunOrder(std::vector<TGraphModule>& /*Graph*/) {}
    TuLocker* FLock = nullptr;

  private:
    std::string FPatchCaption, FPatchFileName;
    void Compile();
    void NumberPorts();
    // A patch file's content into this patch; the patch's own file name stays.
    bool LoadFile(const std::string& FileName);
    // Section P with the modules of Indices (all when null) renumbered from 0.
    void SaveModulesData(TuMemIniFile& Ini, const std::string& P, const std::vector<int32_t>* Indices);
    // A patch file's modules appended with their group at (X, Y); the index of the first, -1 when refused.
    int32_t InsertFile(const std::string& FileName, float X, float Y);
    bool Refuse(const std::string& Why);
    std::string FLoadError;
    // The modules of section P (moved by dx, dy), made before the patch lock is
    // taken: making a module may take locks that come before it (a rack strip's
    // main audio lock and rack lock). Their places in d.Modules in FileIndex,
    // each Node's place in Nodes in Made (-1: none made).
    struct TMadeNodes {
        std::vector<std::unique_ptr<TPatchNode>> Nodes;
        std::vector<int32_t> FileIndex;
        std::vector<int32_t> Made;
    };
    TMadeNodes MakePatchNodes(TuMemIniFile& Ini, const std::string& P, const TPatchFileData& d, float dx,
                              float dy);
    // Appends the made modules and the wires of section P (under the patch lock); the index of the first.
    int32_t AppendPatchData(TuMemIniFile& Ini, const std::string& P, const TPatchFileData& d,
                            TMadeNodes& AMade);
    void UpdateConnected(int32_t Module);
    // Wires from FirstWire on whose saved terminal captions no longer match: moved to the
    // terminal of that caption, or carrying nothing when it is gone; each traced. True when any changed.
    bool CheckWireCaptions(const std::string& P, size_t FirstWire);
    // ReconnectByName without the updates, adding the modules whose wires it changed to Touched.
    void RepairWires(int32_t Module, bool MarkInvalid, std::vector<int32_t>& Touched);
    void WireRemoved(const TPatchWire& W);
    // Frees removed modules under the video engine lock (video jobs may still name them).
    static void FreeNodes(std::vector<std::unique_ptr<TPatchNode>>& Nodes);
    bool WireEndsOk(const TPatchWire& W) const;
    void Changed();

    TNodeFactory FFactory;
    std::vector<std::unique_ptr<TPatchNode>> FModules;
    std::vector<std::unique_ptr<TPatchNode>> FToDelete;
    // Flushed while the lock was held: freed as the outermost holder lets it go.
    std::vector<std::unique_ptr<TPatchNode>> FReadyToDelete;
    int32_t FLockDepth = 0;                 // holds of the own lock; only its holder touches it
    // Run as the outermost holder lets the lock go (AfterPatchLock); only the holder touches it.
    std::vector<std::function<void()>> FAfterUnlock;
    std::atomic<int32_t> FBlocksWaiting{0}; // blocks waiting for the lock
    std::vector<TPatchWire> FWires;
    std::vector<TPatchNode*> FPorts[PortKindCount]; // element k-1 is port k
    // An audio input port was handed to a writer (or the ports changed) since
    // the last ClearAudioIn; the length they were last cleared to.
    std::atomic<bool> FAudioInWritten{true};
    int32_t FAudioInClearedLen = -1;
    TPatchProcessor FProcessor;
    TPatchUndo FUndo;
    std::unique_ptr<TuPatchThread> FThread;
    std::atomic<bool> FRunning{false};
    TBlockEnd FLastEnd = beDone;
};

} // namespace tarvo
