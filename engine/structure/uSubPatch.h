#pragma once
// Patches held by a module: the inner patch (TSubPatch) of a sub-patch module
// or a procedure, the ports through which values cross its boundary, and the
// sub-patch module itself (type 6) with its voices.
//
// An inner patch takes its lock, panels, rack and fades from the patch of the
// module that holds it, up to the root patch, so that one lock covers a whole
// tree: the holder runs the inner patch inside its own block.
//
// Ports: the port modules of an inner patch (audio, MIDI, data, colour, text,
// video and array ports, known by their type numbers) become terminals of the
// holder, inputs first, each in module order. A port's value is its value
// control (inOutFader, terminal 0 of a port); its name is the port's name
// (for a port not built on the port base: the text of its caption inlet,
// else its first control's caption).
//
// Voices: a sub-patch runs 1..128 voices (the creation answer). Voice 1 is the
// edited and saved patch; the others are copies of it rebuilt after every
// change, numbered by PolyOrder, without the modules set "once in poly". Each
// block the module hands its inlets to every voice, runs the voices in order
// and fills its outlets: audio summed over the voices, MIDI, SysEx and arrays
// concatenated, other values from voice 1.
//
// Threads: Process runs on the thread that processes the holder's patch,
// under the root lock; everything else on the main thread under the same lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/modules/uModule.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uPortBase.h"

namespace tarvo {

class TuFader;

// Port module types of inner patches.
bool IsInnerInputPortType(int32_t Num);
bool IsInnerOutputPortType(int32_t Num);

struct TInnerPort {
    TuModule* Module = nullptr;
    TuFader* Control = nullptr; // the port's value
    bool In = false;            // an input of the inner patch (an inlet of the holder)
    uint32_t Flow = 0;
    std::string Name;
    bool operator==(const TInnerPort&) const = default;
};

// The ports of P, inputs first, each in module order, with names made unique.
std::vector<TInnerPort> ScanInnerPorts(const TuPatch& P);
// Same names, directions and flows.
bool SamePortLayout(const std::vector<TInnerPort>& A, const std::vector<TInnerPort>& B);
// The holder's terminal for a port: an inlet for an input port, an outlet for
// an output port, unclamped, of the port's flow.
TuFader* MakePortTerminal(TuModule& Holder, const TInnerPort& Port);
// Hands V to an input port: audio and MIDI copied, other values set on the
// port's control (which reports the change to its module).
void DeliverToPort(const TEVT& V, TuFader* PortControl);
// Rebuilds M's terminals (ReCreateControls) and gives every terminal whose
// name stays the value it had; Saved, when not empty, holds the lines of a
// loaded section to take the values from instead (it is emptied once used).
void RecreateTerminalsKeepingValues(TuModule& M, std::vector<std::string>& Saved);
// How the values of one output port of several voices (or executions) combine.
enum TPortGather : uint8_t { pgSum, pgConcat, pgFirst };
TPortGather PortGatherMode(uint32_t Flow);

class TSubPatch : public TuPatch, public TPortHolder {
  public:
    TSubPatch(TuModule* AHolder, TPatchType AType);
    ~TSubPatch() override;

    TuModule* Holder() const { return FHolder; }
    // The patch of the holder; null when the holder has no live patch.
    TuModuleOwner* HolderPatch() const;

    // Called (under the lock) after the module list or the wires changed.
    std::function<void()> OnStructureChanged;
    // Called when one of the patch's ports was renamed.
    std::function<void()> OnPortsChanged;
    void PortRenamed(TpgInOut_Module* APort) override;

    // The loop of the procedure call running the patch (0 and 1 otherwise).
    int32_t LoopCounter = 0;
    int32_t LoopTotal = 1;

    // The lock is the root's: found by walking up, never by recursion, so the
    // depth of a tree costs no stack.
    void LockPatch() override;
    void unLockPatch() override;
    bool TryLockPatch() override;
    void AfterPatchLock(std::function<void()> A) override;
    bool HoldsPatchLock() override;
    int32_t NestingDepth() const override;
    TuModuleOwner* getRootPatch() override;
    TuModuleOwner* getParentPatch() override;
    bool loading() const override;
    bool PanelEnabled() const override { return true; }
    TuControlBase* GetControlPanel() override;
    TuControlBase* GetContainer() override;
    TuControlBase* GetPopup() override;
    TuControlBase* ParentRack() override;
    float GetGridFadeCoeff(TGetGridFadeMode M) override;
    float GetGridAudioVolumeCoeff(TGetGridFadeMode M) override;
    int32_t GetGridFadeState() override;
    float GetAboutToStopCoeff() override;

  protected:
    void StructureChanged() override;

  private:
    // The outermost patch above this one that is not an inner patch (null when
    // the chain ends at an inner patch without holder, then that one in Orphan).
    TuModuleOwner* OuterPatch(TSubPatch*& Orphan);
    TuModule* FHolder;
};

// False, traced, when a module holding inner patches (What) may not be made
// in patch Owner: its inner patches would nest past the setup's bound.
bool InnerPatchMayNestIn(TuPatch* Owner, const char* What);

// A module holding inner patches (sub-patch voices, a procedure's patch), for
// walks over a patch tree.
class TInnerPatchHolder {
  public:
    virtual ~TInnerPatchHolder() = default;
    virtual int32_t InnerPatchCount() const = 0;
    virtual TSubPatch* InnerPatch(int32_t Index) const = 0;
};

// A module of an inner patch that reads what a module outside its patch writes
// without a wire (a quick link's Get) names that module: the module holding
// the inner patch runs after it.
class TOuterRunOrder {
  public:
    virtual ~TOuterRunOrder() = default;
    virtual void OuterModulesToRunFirst(std::vector<TuModule*>& Out) = 0;
};

// The module of patch P that is M or holds M through inner patches; null when M is not inside P.
TuModule* ModuleInPatch(TuModule* M, const TuModuleOwner* P);

// Calls F for every module of Root and of the patches inside it, depth first,
// an inner patch's modules right after the module that holds it.
void ForEachModuleInTree(const TuPatch& Root, const std::function<void(TuModule*)>& F);

inline constexpr int32_t MaxVoices = 128;

class TpgSub_Patch : public TuModule, public TInnerPatchHolder {
  public:
    TpgSub_Patch(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2, bool AIsAbstractModule);
    ~TpgSub_Patch() override;

    void onQuery() override;
    void CreateControls() override;
    void Process() override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void AllNotesOFF() override;
    // After what the modules of the voices read from outside without a wire.
    void ModulesToRunFirst(std::vector<TuModule*>& Out) override;

    int32_t InnerPatchCount() const override { return static_cast<int32_t>(FVoices.size()); }
    TSubPatch* InnerPatch(int32_t Index) const override;

    // Voice 1, the edited patch.
    TSubPatch* patch() const { return FVoices.front().get(); }
    int32_t nbPoly() const { return static_cast<int32_t>(FVoices.size()); }
    // Voice K (from 1).
    TSubPatch* Voice(int32_t K) const;
    void SetSubPatchName(const std::string& Name);
    std::string SubPatchName() const;
    // Loads a sub-patch file into voice 1; false when it cannot be read.
    bool OpenSubPatch(const std::string& FileName);
    // A port of voice 1 was renamed or changed: rebuild the terminals.
    void PortsChanged();
    const std::vector<TInnerPort>& Ports() const { return FPorts; }

  private:
    // Voice 1 changed: its ports and the terminals at once (under the patch
    // lock), the copies in the other voices once the lock is let go.
    void VoiceOneChanged();
    void ScanVoiceOne();
    void AskForCopies();
    void CopyVoiceOne();
    void RefreshPorts();
    void UpdateTerminals();

    std::vector<std::unique_ptr<TSubPatch>> FVoices;
    std::vector<TInnerPort> FPorts;               // of voice 1
    std::vector<std::vector<TuFader*>> FVoiceCtl; // [voice][port]: the port's control, null when absent
    std::vector<TuFader*> FTerminals;             // [port]: the holder's terminal
    bool FLoading = false;
    // The copies wait for the patch lock to go; the token tells them
    // whether the module is still there.
    bool FCopiesAsked = false;
    std::shared_ptr<char> FAlive = std::make_shared<char>(0);
};

// Teaches the module factory the sub-patch (type 6).
void RegisterSubPatchModules(class TModuleTypeTable& Table);

} // namespace tarvo
