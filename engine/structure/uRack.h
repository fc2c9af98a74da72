#pragma once
// TuRack: an ordered list of patches between input strips and output strips.
// The workspace list runs the rack's block once per engine block; there the
// rack runs its patches in list order (or each on its own patch thread in the
// threads mode), then its output strips. Its input strips are run by the
// engine thread before the rack's group starts.
//
// Threads: the block runs under the rack lock, which it only tries (a busy
// lock skips the block). The racks of a group are claimed one by one
// (TuRackClaims) by the engine thread and by the workers of the workspace
// list's rack pool ("RackThread"), so a rack's block may run on any of them,
// never on two at once. The patch-list edits (AddPatch, RemovePatch,
// MoveBefore, ClearRack) run on the main thread and take the rack lock.
// CurrentProcessRackID is written by the thread that runs the block and read
// by the engine thread's drop-out report.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "controls/panels/uPanel.h"
#include "core/model/uLockers.h"
#include "core/model/uSharedRecords.h"
#include "core/services/uRealTimeThread.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/patch/uPatchRackIntf.h"
#include "engine/structure/uKeptSections.h"
#include "engine/structure/uRackScheduler.h"

namespace tarvo {

class TPatchNode;
class TuPatch;
class TuRack;
class TuWorkspace_panel;

// The racks of a workspace whose caption (upper case) is the one asked, in
// the workspace's order; null when none has it.
using TRacksNamed = std::function<const std::vector<TuRack*>*(const std::string&)>;

// What the rack and the workspace list need of one of the rack's strips. The
// strip panel implements it; the rack owns the strips it is given.
class TuRackStripIntf {
  public:
    virtual ~TuRackStripIntf() = default;
    // One block of the strip: an input strip on the engine thread before its
    // rack's group starts; an output strip on the rack thread after the
    // patches, under the rack lock.
    virtual void Process() = 0;
    virtual void ClearVuMeters() = 0;
    // Once a switched-off rack has stopped: the meters are cleared and reset.
    virtual void ClearAndResetVuMeters() { ClearVuMeters(); }
    // True when the first of the strip's items that refers to AObject (a rack
    // or a patch) is enabled: the strip takes its signal from it.
    virtual bool IsInListAndActive(const TObject* AObject) const = 0;
    // Removes every device item without asking.
    virtual void ClearDevices() {}
    // Removes the items of a device (ARemoveFromList: also from the strip's list).
    virtual void RemoveDevice(const TObject* /*ADevice*/, bool /*ARemoveFromList*/) {}
    // RemoveDevice of each of ADevices, from the list too, in one pass over the items.
    virtual void RemoveDevicesOf(const std::unordered_set<const TObject*>& /*ADevices*/) {}
    // Removes the items that take from a grid line header.
    virtual void CleanGridLineHeader(const TObject* /*AGridHeader*/) {}
    // Grid lines: an item for the line, the items waiting for the line of
    // that id bound to it, whether an item takes the source of that id.
    virtual void AddLineHeaderDevice(TuControlBase* /*AGridHeader*/) {}
    virtual void RetreiveLineHeaderDevicesByUID(int64_t /*AUID*/, TuControlBase* /*AGridHeader*/) {}
    virtual bool DevicesExistsByUID(int64_t /*AUID*/) const { return false; }
    // An output item for the audio device of that caption.
    virtual void AddDeviceOutByName(const std::string& /*AName*/) {}
    // The main output strip's default item (a stereo output).
    virtual void AddStereoOut() {}
    // Binding of items without a live source by caption (see the strip).
    virtual void RetreiveRackPatchDevicesByCaptions(const std::string& /*ACaption*/, TuPatch* /*APatch*/,
                                                    TuRack* /*ARack*/) {}
    // The same for every rack at once: ARacksNamed answers the racks of a
    // caption (upper case, in the workspace's order), null for none; AOwn,
    // the strip's own rack, never feeds it.
    virtual void RetreiveRacksByCaptions(const TRacksNamed& /*ARacksNamed*/, const TuRack* /*AOwn*/) {}
};

// Command ids of a rack.
inline constexpr intptr_t idRackClear = 974836, idRackOpen = 974838, idRackSave = 15597394,
                          idRackSaveAs = 974837, idRackReload = 974843, idRackExport = 15597393,
                          idRackDuplicate = 974839, idRackCopy = 974840, idRackAddPatch = 57331,
                          idRackRemovePatch = 57330, idRackDelete = 974834, idRackClearAllWires = 974802,
                          idRackNew = 974844;

class TuRack : public TuPanel, public TuPatchRackIntf {
  public:
    // AWorkspace is the workspace whose rack container lists the rack (none
    // for a rack used on its own).
    explicit TuRack(TuComponent* AOwner = nullptr, TuWorkspace_panel* AWorkspace = nullptr);
    ~TuRack() override;

    // The workspace is about to free the rack (main thread): from here on its
    // strips are not laid out again while their items and controls go.
    void MarkGoing() { FGoing = true; }
    bool Going() const { return FGoing || IsDestroyed(); }

    // ---- The block ----
    // The rack's block on the calling thread, outside any group.
    void doProcess() { RunBlock(nullptr, 0); }
    // A group's racks offered to every thread that takes part (TuRackClaims):
    // ArmClaim before the offer, once per block (engine thread); the thread
    // that claims the rack runs it with RunClaimed, which tells AGroup; a rack
    // withdrawn unclaimed is disarmed (engine thread). The rack is not
    // destroyed while a block armed this way is unfinished.
    void ArmClaim() { FArmedClaims.fetch_add(1, std::memory_order_seq_cst); }
    void DisarmClaim() { FArmedClaims.fetch_sub(1, std::memory_order_seq_cst); }
    // Runs the block and tells AGroup with AGeneration once it is done,
    // whether or not the rack did its work. Returns how long the block
    // lasted, in microseconds.
    double RunClaimed(TuGroupCompletion* AGroup, uint32_t AGeneration);
    // How long the rack's block lasted, smoothed over its last claimed blocks
    // (0 before the first): what the engine weighs before it wakes threads.
    double WorkUs() const { return FWorkUs.load(std::memory_order_relaxed); }
    void doTraceErrorTimeOut();
    void LockRack();
    void unLockRack();
    bool TryLockRack();

    // ---- State ----
    // (Main switch on and the rack enabled) or (always calculated and no
    // workspace load or save running).
    bool isOn() const;
    // The rack's number is in the setup's list of ignored racks.
    bool IsIgnored() const;
    // The rack handled one of the last two engine blocks.
    bool isRunning() const;
    // No patch has an enabled control panel.
    bool allIsOFF() const;
    bool IsEmpty() const;
    void SetEnabled(bool V) override;
    // FProcessCounter and AboutToStop to 0, every patch just activated.
    void SetJustActivated();
    bool JustActivated() const { return FProcessCounter == 0; }
    bool AlwaysCalculated() const { return FAlwaysCalculated != 0; }
    bool CalculatedAtTheEnd() const { return FCalculatedAtTheEnd != 0; }
    void SetAlwaysCalculated(bool V);
    void SetCalculatedAtTheEnd(bool V);
    TuWorkspace_panel* Workspace() const { return FWorkspace; }
    // Unless the kiosk mode has no cords: every patch of the rack unplugs its
    // panel-level cords (main thread).
    void clearAllWires();
    // A patch of the rack holds a modular jack.
    bool ContainsModularTlet() const;
    // Blocks whose work was skipped because the rack lock was busy.
    uint64_t SkippedBlocks() const { return FSkippedBlocks.load(std::memory_order_relaxed); }
    // The generation of the last group block the rack has finished.
    uint32_t DoneGeneration() const { return FDoneGeneration.load(std::memory_order_acquire); }

    // ---- Patches ----
    // A new patch at the end of the rack (main thread).
    TuPatch* AddPatch();
    TuPatch* AddNewPatch() override { return AddPatch(); }
    // Takes APatch out and destroys it; the rack's last patch is only emptied.
    void RemovePatch(TuPatch* APatch);
    // The same, asked by the user: unless ANoPrompt, a patch that is not
    // empty goes only once the question is answered Yes, and is first kept in
    // the trash as a patch file. False when declined.
    bool RemovePatch(TuPatch* APatch, bool ANoPrompt) override;
    // Moves ATarg to the index of ASrc.
    void MoveBefore(TuPatch* ASrc, TuPatch* ATarg) override;
    // Removes every strip device, every patch but one (emptied), the presets
    // and the file name.
    void ClearRack();
    // The same, asked by the user: unless ANoPrompt, a rack that is not empty
    // is cleared only once the question is answered Yes. False when declined.
    bool ClearRack(bool ANoPrompt);
    void UpdatePatchesOrders() { needUpdatePatchesOrders = true; }
    void ClearAllWiresOf(TuPatch* APatch) override;
    void PatchEnabledChanged() override {
        UpdatePatchesOrders();
        SetNeedCalcProcessOrder();
    }
    void doUpdatePatchesOrders();
    int32_t GetPatchOrder(const TuPatch* APatch) const;
    bool PatchExists(const TuPatch* APatch) const { return GetPatchOrder(APatch) >= 0; }
    TuPatch* FindPatchById(int64_t PatchID) const;
    TuComponent* FindCtrlById(int64_t CtrlID) const;
    // Taken afresh at each change of the patch list (each stamp is new for
    // the whole program): a view of the patches knows it is behind when the
    // stamp it last followed differs.
    uint64_t PatchListStamp() const { return FPatchListStamp.load(std::memory_order_relaxed); }
    // Neighbours that chain patches: the nearest running patch before (after)
    // AOrder with MIDI outputs (inputs): its first such port module.
    TPatchNode* GetPreviousMIDIOutModule(int32_t AOrder) const;
    TPatchNode* GetNextMIDIInModule(int32_t AOrder) const;
    // The video input module number AVideoOrder (from 1) of the nearest
    // running patch after ARackOrder that has video inputs.
    TPatchNode* GetNextVideoInModule(int32_t ARackOrder, int32_t AVideoOrder) const;
    // The largest audio output (input) count among the enabled patches.
    int32_t GetNbOutputs() const;
    int32_t GetNbInputs() const;

    // ---- Strips ----
    // The rack takes ownership; the first of each list is the main strip.
    void AddInDevice(std::unique_ptr<TuRackStripIntf> AStrip);
    void AddOutDevice(std::unique_ptr<TuRackStripIntf> AStrip);
    // Takes AStrip out of whichever list holds it (the others keep their
    // order) and hands it back; null when the rack does not hold it.
    std::unique_ptr<TuRackStripIntf> TakeStrip(const TuRackStripIntf* AStrip);
    void ClearAllBeforeDisable();
    void ClearDevices();
    // Passed to every input and output strip.
    void RemoveDevice(const TObject* ADevice, bool ARemoveFromList);
    void RemoveDevicesOf(const std::unordered_set<const TObject*>& ADevices);
    void RetreiveRackPatchDevicesByCaptions(const std::string& ACaption, TuPatch* APatch, TuRack* ARack);
    void RetreiveRacksByCaptions(const TRacksNamed& ARacksNamed);
    // Passed to every input strip.
    void CleanGridLineHeader(const TObject* AGridHeader);
    // The first input strip takes the grid line.
    void AddLineHeaderDevice(TuControlBase* AGridHeader);
    // Passed to every strip (nothing for a rack no longer alive).
    void RetreiveLineHeaderDeviceByUID(int64_t AUID, TuControlBase* AGridHeader);
    bool DevicesExistsByUID(int64_t AUID) const;

    // ---- Passed to every patch ----
    void Randomize() override;
    void doReset() override;
    void AllNotesOFF() override;
    void SetBlocSize(int32_t ASize) override;
    void SetSamplerate(double ASampleRate) override;

    // ---- Rack data and rack files (uRackFile.cpp) ----
    // The rack under the section prefix AName (its strips are written by the
    // caller through SaveDeviceData / LoadDeviceData under their own prefix).
    void SaveData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& AName) override;
    // Second pass once the whole document is read: every patch finishes.
    void LoadDataAtTheEnd(TuMemIniFile& AIniFile, const std::string& AName);
    // The main strips under ADevName + "IN" and ADevName + "OUT".
    void SaveDeviceData(TuMemIniFile& AIniFile, const std::string& ADevName);
    void LoadDeviceData(TuMemIniFile& AIniFile, const std::string& ADevName);
    // Replaces the rack's content by a rack file (one that moved is searched
    // for). False when nothing was read (missing file, refused confirmation);
    // a file read only in part loads what it can and leaves LastLoadPartial set.
    bool OpenName(const std::string& AFilename, bool ANoPrompt);
    // Writes a rack file through the atomic save; false when it was not saved.
    bool doSaveName(const std::string& AFilename, bool ASetFileName);
    bool SaveName(const std::string& AFilename);
    bool Save() { return SaveName(GetFileName()); }
    bool SaveAs();
    bool Open();
    bool Reload();
    // Presets of the rack: AScope 0 everything, 1 strips and patches, 2 wires.
    void GetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, int32_t AScope) override;
    TuPresetPanel* Presets() const { return FPresets; }
    void SetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, float AFadeTime,
                              int32_t AScope, int32_t AShape) override;
    // Copies: a patch right after itself; the whole rack at the end of its
    // workspace (null when it has none); through the rack clipboard file.
    TuPatch* DuplicatePatch(TuPatch* pa) override;
    TuRack* Duplicate();
    bool CopyRack();
    bool PasteRack();
    // Export into ADir: the rack file named after the caption (reduced to a
    // safe file name inside ADir), the information files and, when asked, the
    // patches. Returns the rack file written, empty when it failed.
    std::string doExport(const std::string& ADir, bool AExportPatches, bool AExportMedia, bool AExportUser);
    void ExportPatchInfo(const std::string& ADir);
    void ExportMedias(const std::string& ADir);
    void ExportPatches(const std::string& ADir, const std::string& AMediaDir, bool AExportMedia,
                       bool AExportUser);
    // The caption as shown: with the rack number in front when shown.
    std::string DisplayedCaption() const;
    // The rack's settings lines (saved with the panel data).
    void CreateSettings() override;
    std::string getSavedInPresetCaption() const override { return "saved in workspace preset"; }
    // The settings' "calculation mode" line becomes the rack's calculation mode.
    void EditSettingsCallBackProc() override;
    // ---- As a panel (uRackPanel.cpp) ----
    void CreateCommands() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // "rack" and the rack's number in at least two digits.
    std::string GetTarvoObjectCaption() const override;
    // Asks for a folder and whether to copy the media, then exports.
    bool ExportRack();
    // ---- Folding (uRackPanel.cpp) ----
    // Minimised: the header alone; maximised again, the patches' control
    // panels may show. Either way the panel that lines the racks up follows.
    void Minimize() override;
    void Maximize() override;
    // Reduced: a narrow column with the rack's caption upright and its
    // output strip reduced at the foot; the rest hidden. Enlarge gives back
    // the size, colour and what was shown before.
    void Reduce() override;
    void Enlarge() override;
    // While reduced the rack is drawn in its header's colour.
    TAlphaColor GetBackColor() const override;
    // The width of a reduced rack.
    static constexpr float ReducedWidth = 30;
    // The header's buttons of a rack that is not reduced: minimise, reduce,
    // enable and, with presets, the preset switch.
    static TToolBarSet StandardToolBar();
    TuRackStripIntf* FirstIn() const { return InDevices.empty() ? nullptr : InDevices.front().get(); }
    TuRackStripIntf* FirstOut() const { return OutDevices.empty() ? nullptr : OutDevices.front().get(); }

    std::string OldPresetUIDStr;
    bool RackIOinVisibleBeforeReduce = true;
    // The last LoadData or OpenName stopped on a fault: what was read stays.
    bool LastLoadPartial = false;
    TLongBool ShowRackNumber = LongBoolTrue;
    int32_t rackLocation = 0; // 0 workspace, 1 toolbox, 2 interface builder

    // ---- Fields ----
    std::atomic<uint64_t> lastEngineCount{0}; // EngineCount when the rack last ran its block
    // The patch threads of the threads mode: counter and end event in one.
    TuGroupCompletion ThreadCounter;
    int32_t KeepWkpHeight = 0;
    std::atomic<uint64_t> FProcessCounter{0}; // blocks the rack handled
    std::atomic<bool> Loading{false};
    std::vector<std::unique_ptr<TuRackStripIntf>> OutDevices; // the first is the main output strip
    std::vector<std::unique_ptr<TuRackStripIntf>> InDevices;  // the first is the main input strip
    std::vector<TuPatch*> Patches;                            // owned; guarded by rackLocker
    int32_t ProcessOrder = 0;             // dependency depth (-1: calculated at the end); engine thread
    TSharedBool32 FAlwaysCalculated{0};   // read by the engine thread while it orders the racks
    TSharedBool32 FCalculatedAtTheEnd{0}; // read by the engine thread too
    std::atomic<int32_t> AboutToStop{0};
    int32_t SaveVersion = 0;
    std::atomic<TRackCalculationMode> CalculationMode{trcmSerie};
    // The mode of the running block: CalculationMode taken once as the block
    // starts, so a change mid-block reaches everyone in it at the
    // next block, never half of them now.
    std::atomic<TRackCalculationMode> BlockCalculationMode{trcmSerie};
    std::atomic<int64_t> CurrentProcessRackID{0}; // patch being processed, 0 between patches
    std::atomic<bool> needUpdatePatchesOrders{true};
    // The patch list stamp the rack container last showed miniatures for (main thread).
    uint64_t MiniaturesStamp = 0;
    TuLocker* rackLocker = nullptr;
    int32_t RackOrder = 0;
    std::string RackOrderStr;
    // The wait for the patch threads of the threads mode.
    uint32_t PatchThreadsTimeOutMs = 500;

  private:
    // What the preset panel and the panel-level wires stored for the rack,
    // kept until those panels read it themselves.
    TuKeptSections FKeptWires;
    TuPresetPanel* FPresets = nullptr; // the rack's preset list (none under "nopreset")
    int32_t FCalculationModeLine = 0;  // the settings line of CalculationMode
    std::atomic<uint64_t> FPatchListStamp{0};
    // The list changed: its orders are worked out again, and it takes a new stamp.
    void PatchListChanged();
    void SetNeedCalcProcessOrder();
    void ProcessPatches();
    // The block itself, on whichever thread runs it; tells AGroup at its end.
    void RunBlock(TuGroupCompletion* AGroup, uint32_t AGeneration);
    TuPatch* NeighbourPatch(int32_t AFrom, int32_t AStep, int32_t AKind) const;

    TuWorkspace_panel* FWorkspace = nullptr;
    std::atomic<uint64_t> FSkippedBlocks{0};
    std::atomic<uint32_t> FDoneGeneration{0};
    // Set while a thread runs the rack's block: a claim that finds it set (the
    // rack still runs a block given up earlier) skips its block.
    std::atomic<bool> FInBlock{false};
    std::atomic<uint32_t> FArmedClaims{0};
    bool FGoing = false;
    std::atomic<double> FWorkUs{0};
};

} // namespace tarvo
