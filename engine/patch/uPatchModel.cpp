/*
 * Holds the modules and wires of a patch, runs them block by block, and saves, loads, undoes and
 * copies them. Edits take the patch lock, which may nest, and end in Changed, which asks for a
 * recompile; the next Process builds a new run list from FModules and FWires and runs it under the
 * same lock. Removed modules wait in FToDelete and then FReadyToDelete, so they are freed once no
 * list names them and the lock is let go. A load checks the file first, clears the patch, makes
 * the new modules without the lock, appends them under it and loads the extras last. Undo,
 * clipboard and duplicate go through the same file save and load.
 */
#include "engine/patch/uPatchModel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/uEngineFormat.h"
#include "core/files/uFiles.h"
#include "core/ini/uSaveLoad.h"
#include "core/log/uTrace.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/modules/uModuleEditGuard.h"
#include "engine/modules/uModuleOn.h"
#include "engine/patch/uOutsideWires.h"
#include "engine/patch/uPatchLock.h"
#include "engine/patch/uPatchThread.h"
#include "engine/patch/uPatchTreeBudget.h"

namespace tarvo {

namespace {

// A sub-patch's patch loads inside its outer patch's append, under the outer
// patch lock; its extras (the preset list, the wires of presets) take the
// preset lock, which always comes before a patch lock. While a load appends
// its modules under its patch lock, the extras of the patches that load
// inside it from the same file wait in its list, and are loaded once it has
// let the lock go (in the order those loads ended, the innermost first, as
// they ran before).
struct TExtrasWaiting {
    // Compared by address to tell whether an inner load reads the same file object.
    const TuMemIniFile* Ini = nullptr;
    std::vector<std::function<void()>> Loads;
};
// One per thread, so a load running on another thread does not put its extras into this list.
thread_local TExtrasWaiting* tExtrasWaiting = nullptr;

// Collects for the scope of an append under the patch lock; the outermost
// one only. Ends before the lock is let go, whose waiting work then runs
// without it.
class TCollectExtras {
  public:
    // The list is kept by address and must outlive this object. A nested collector finds one
    // already set and does nothing, so the loads inside it add to the outermost list.
    TCollectExtras(TExtrasWaiting& AWaiting, const TuMemIniFile& AIni) : FOwner(tExtrasWaiting == nullptr) {
        if (!FOwner) return;
        AWaiting.Ini = &AIni;
        tExtrasWaiting = &AWaiting;
    }
    ~TCollectExtras() {
        if (FOwner) tExtrasWaiting = nullptr;
    }
    TCollectExtras(const TCollectExtras&) = delete;
    TCollectExtras& operator=(const TCollectExtras&) = delete;

  private:
    bool FOwner;
};

void RunWaitingExtras(TExtrasWaiting& AWaiting) {
    // The list is emptied before the first call, so each waiting load runs once, and whatever the
    // calls add to Loads does not disturb the loop.
    for (const std::function<void()>& f : std::exchange(AWaiting.Loads, {}))
        f();
}

// The patch counts as loading while the mark lives (see LoadPatchData).
class TLoadingMark {
  public:
    TLoadingMark(TPatchRunState& APatch, bool AActive) : FPatch(APatch), FActive(AActive) {
        if (!FActive) return;
        // Kept so that a delay set earlier through SetLoading is in force again after the load.
        FBefore = FPatch.EndLoadingTime.load();
        FPatch.EndLoadingTime = std::numeric_limits<double>::infinity();
        // Nothing is done under this lock; taking it merely waits for its present holder. The time
        // above must be stored first, or a block could start between the two and miss the mark.
        Lock(Lockers.MainAudioLock, nullptr);
        UnLock(Lockers.MainAudioLock);
    }
    ~TLoadingMark() {
        if (FActive) FPatch.EndLoadingTime = FBefore;
    }
    TLoadingMark(const TLoadingMark&) = delete;
    TLoadingMark& operator=(const TLoadingMark&) = delete;

  private:
    TPatchRunState& FPatch;
    bool FActive;
    double FBefore = 0;
};

// Positions are stored as 16-bit numbers: a far position is kept at the edge
// rather than wrapped to the other side.
int32_t RoundPos(float v) {
    // Rounds to the nearest whole number, halves to the even one in the default rounding mode: 2.5
    // gives 2, 100.6 gives 101, and 40000 is held at 32767.
    return static_cast<int32_t>(std::clamp(std::nearbyint(v), -32768.0f, 32767.0f));
}

} // namespace

// The undo callbacks hold this object's address. They save under PatchUndoLabel, which does not
// clear the changed flag, and load with LoadFile rather than openPatch, so an undo leaves the
// patch's file name alone.
TPatchModel::TPatchModel(TNodeFactory Factory, TPatchType AType)
    : FPatchType(AType), FFactory(std::move(Factory)),
      FUndo([this](const std::string& f) { return SavePatch(f, PatchUndoLabel); },
            [this](const std::string& f) { return LoadFile(f); }) {
    CreateLocker(FLock, nullptr, "patch");
}

TPatchModel::~TPatchModel() {
    StopPatchThread(); // no block runs once the modules go
    // No block runs any more: the monitors go without the lock (it may be a holder's).
    delete std::exchange(WireMonitors, nullptr);
    FProcessor.Clear(); // lent inlets take their values back while both ends live
    FUndo.Clear();
    FModules.clear();
    FToDelete.clear();
    FReadyToDelete.clear();
    // Freed after the modules, because a module's own thread may still want this lock while its
    // module is being destroyed.
    FreeLocker(FLock);
}

// The depth is changed while the lock is held, so it needs no protection of its own. Methods here
// call one another with the lock taken, and each call must be paired with one unLockPatch.
void TPatchModel::LockPatch() {
    Lock(FLock, nullptr);
    ++FLockDepth;
}

void TPatchModel::unLockPatch() {
    // Filled under the lock and worked off after it. Going from depth 2 to 1 moves nothing; going
    // from 1 to 0 takes both lists, lets the lock go, frees the modules and then runs the
    // callbacks, which may therefore take other locks or this one again.
    std::vector<std::unique_ptr<TPatchNode>> gone;
    std::vector<std::function<void()>> after;
    if (--FLockDepth == 0) {
        gone.swap(FReadyToDelete);
        after.swap(FAfterUnlock);
    }
    UnLock(FLock);
    FreeNodes(gone);
    for (std::function<void()>& a : after)
        a();
}

void TPatchModel::AfterPatchLock(std::function<void()> A) {
    // The depth is the holder's own: it is read holding the lock.
    LockPatch();
    // This method's own lock counts as 1, so more than 1 means that the calling thread already
    // held it. A is then queued for the outermost unLockPatch; otherwise it runs at once, after
    // the lock is released.
    const bool held = FLockDepth > 1;
    if (held) FAfterUnlock.push_back(std::move(A));
    unLockPatch();
    if (!held) A();
}

// Finds out by taking the lock, so the call can wait while another thread holds it.
bool TPatchModel::HoldsPatchLock() {
    LockPatch();
    const bool held = FLockDepth > 1;
    unLockPatch();
    return held;
}

bool TPatchModel::YieldLockToWaitingBlock() {
    // At a depth of 2 or more a single unlock would not let the block in, so the method gives up.
    // On true the lock has been released and not taken again: the caller must lock anew and look
    // again at whatever it knew about the patch.
    if (FBlocksWaiting.load(std::memory_order_acquire) == 0 || FLockDepth != 1) return false;
    unLockPatch();
    // Until the block has the lock (bounded: it may have been given up meanwhile).
    for (int i = 0; i < 20000 && FBlocksWaiting.load(std::memory_order_acquire) > 0; ++i)
        std::this_thread::yield();
    return true;
}

// On true the caller owes one unLockPatch, or hands the lock to a TPatchLockScope with Adopt, as
// Process does.
bool TPatchModel::TryLockPatch() {
    if (!TryLock(FLock, nullptr)) return false;
    ++FLockDepth;
    return true;
}

// ---- Modules ----------------------------------------------------------------------------

void TPatchModel::NumberPorts() {
    // Numbers are given afresh in the order of FModules, per kind and from 1. Deleting the first
    // of three ports turns the old 2 and 3 into 1 and 2.
    for (auto& p : FPorts)
        p.clear();
    // New port modules start with events of their own making.
    FAudioInWritten.store(true, std::memory_order_release);
    for (auto& m : FModules) {
        const int32_t k = PortKindOfType(m->NodeNum());
        if (k < 0) continue;
        if (static_cast<int32_t>(FPorts[k].size()) < MaxPortsPerKind) {
            FPorts[k].push_back(m.get());
            m->NodeSetPortOrder(static_cast<int32_t>(FPorts[k].size()));
        } else {
            // 0 means no number: Port accepts K from 1 upwards, so such a module is never found by
            // number.
            m->NodeSetPortOrder(0);
            TraceWarning("patch " + GetPatchCaption() + ": more than " + std::to_string(MaxPortsPerKind) +
                         " ports of one kind, " + m->NodeName() + " has no number");
        }
    }
}

TPatchNode* TPatchModel::Port(TPortKind Kind, int32_t K) const {
    const auto& p = FPorts[Kind];
    // K counts from 1, so K = 1 is element 0; 0, a negative K or one past the end gives null.
    return K >= 1 && K <= static_cast<int32_t>(p.size()) ? p[static_cast<size_t>(K - 1)] : nullptr;
}

int32_t TPatchModel::PortCount(TPortKind Kind) const {
    return static_cast<int32_t>(FPorts[Kind].size());
}

void TPatchModel::ClearAudioIn() {
    const int32_t len = EVTBlockSize();
    // The exchange stands first so that the flag is taken back on every call. The work is skipped
    // when nothing was written since the last clearing and the block size is the same; a new size
    // clears again even without a write.
    if (!FAudioInWritten.exchange(false, std::memory_order_acq_rel) && len == FAudioInClearedLen) return;
    TPatchLockScope lock(*this);
    for (TPatchNode* n : FPorts[pkAudioInPort])
        if (TEVT* e = n->NodePortEVT()) e->ClearAudio();
    FAudioInClearedLen = len;
}

TEVT* TPatchModel::AudioInToWrite(int32_t K) {
    TPatchNode* n = Port(pkAudioInPort, K);
    TEVT* e = n ? n->NodePortEVT() : nullptr;
    // Raised as the event is handed out, so the next ClearAudioIn wipes it whatever the caller
    // writes. When there is no such port the flag stays as it was.
    if (e) FAudioInWritten.store(true, std::memory_order_release);
    return e;
}

void TPatchModel::ClearMIDIIn() {
    TPatchLockScope lock(*this);
    for (TPatchNode* n : FPorts[pkMIDIInPort])
        if (TEVT* e = n->NodePortEVT()) e->Clear();
}

void TPatchModel::ClearVideoIn() {
    TPatchLockScope lock(*this);
    for (TPatchNode* n : FPorts[pkVideoInPort])
        if (TEVT* e = n->NodePortEVT()) e->SetNULL();
}

// Call with the patch lock held, after the lists are in their new state: the ports are numbered
// from FModules, and FRunning is meaningful just under that lock.
void TPatchModel::Changed() {
    NumberPorts();
    FneedRecompile = true;
    changed = true;
    if (FRunning.load(std::memory_order_relaxed)) {
        // Changed from inside the block (a script): the list still names the
        // old modules, so it stops here and the removed ones wait for the rebuild.
        processLoopCanceled = true;
    } else {
        // The run list is dropped before the modules are flushed, because it points at nodes that
        // are about to go.
        FProcessor.Clear();
        flushToDelete();
    }
    StructureChanged();
}

TPatchNode* TPatchModel::AddModule(const TNodeRequest& R) {
    // Declared before the lock, so a node refused because the patch is full is destroyed after the
    // lock is let go. The factory likewise runs without the lock.
    std::unique_ptr<TPatchNode> node;
    try {
        node = FFactory(R);
    } catch (const std::exception& e) {
        TraceError("AddModule " + std::to_string(R.Num) + ": " + e.what(), true);
    }
    if (!node) return nullptr;
    TPatchLockScope lock(*this);
    if (TabModulesLength() >= MaxPatchModules) { // wires store module indices in 16 bits
        TraceWarning("patch " + GetPatchCaption() + " is full: " + std::to_string(MaxPatchModules) +
                     " modules");
        return nullptr;
    }
    FModules.push_back(std::move(node));
    Changed();
    // The patch keeps ownership; the pointer is for use while the module is in it. Null is
    // returned when the factory throws or makes nothing, or when the patch is full.
    return FModules.back().get();
}

bool TPatchModel::delModule(int32_t Index) {
    TPatchLockScope lock(*this);
    if (Index < 0 || Index >= TabModulesLength()) return false;
    std::vector<TPatchWire> removed;
    std::vector<TPatchWire> kept;
    // Wires name modules by index, so those above the removed one move down. Deleting module 2
    // turns a wire from 4 to 1 into one from 3 to 1, and a wire that touches 2 is taken out.
    for (TPatchWire& w : FWires) {
        if (w.SrcModule == Index || w.DstModule == Index) {
            removed.push_back(w);
            continue;
        }
        if (w.SrcModule > Index) --w.SrcModule;
        if (w.DstModule > Index) --w.DstModule;
        kept.push_back(std::move(w));
    }
    FWires = std::move(kept);
    // Moved aside instead of destroyed, since the current run list may still name the node;
    // Changed decides when it can go.
    FToDelete.push_back(std::move(FModules[static_cast<size_t>(Index)]));
    FModules.erase(FModules.begin() + Index);
    for (TPatchWire& w : removed) {
        // Indices of the other end as they are now.
        if (w.SrcModule > Index) --w.SrcModule;
        if (w.DstModule > Index) --w.DstModule;
        if (w.SrcModule == Index && w.DstModule == Index) continue;
        const int32_t other = w.SrcModule == Index ? w.DstModule : w.SrcModule;
        if (TPatchNode* n = findModuleByIndex(other)) {
            n->NodeWireChanged(false);
            UpdateConnected(other);
        }
    }
    Changed();
    return true;
}

bool TPatchModel::delModule(TPatchNode* Node) {
    // A node that is not in this patch gives index -1, which the other overload refuses.
    return delModule(findModuleIndexByModule(Node));
}

void TPatchModel::flushToDelete() {
    if (FToDelete.empty()) return;
    if (FLockDepth > 0) {
        // Freed once the lock is let go: a module's destructor may join a
        // thread of its own that waits for this lock to write a control.
        for (auto& n : FToDelete)
            FReadyToDelete.push_back(std::move(n));
        FToDelete.clear();
        return;
    }
    // Reached without the patch lock, so the nodes can be destroyed here directly.
    FreeNodes(FToDelete);
}

// Under LockVideoEngine: no post of the video queue runs into a module while
// it goes. The lock comes before MainAudioLock (a module's destructor may take
// that), so nothing frees modules while it holds MainAudioLock.
void TPatchModel::FreeNodes(std::vector<std::unique_ptr<TPatchNode>>& Nodes) {
    if (Nodes.empty()) return;
    Lock(Lockers.LockVideoEngine, nullptr);
    Nodes.clear();
    UnLock(Lockers.LockVideoEngine);
}

TPatchNode* TPatchModel::findModuleByIndex(int32_t Index) const {
    return Index >= 0 && Index < TabModulesLength() ? FModules[static_cast<size_t>(Index)].get() : nullptr;
}

int32_t TPatchModel::findModuleIndexByModule(const TPatchNode* Node) const {
    for (size_t i = 0; i < FModules.size(); ++i)
        if (FModules[i].get() == Node) return static_cast<int32_t>(i);
    return -1;
}

// Puts the modules into FToDelete, so they outlive the run list. When no caller holds the lock,
// they are freed as this method returns; inside an outer lock they wait for that one to be
// released.
void TPatchModel::ClearPatch() {
    TPatchLockScope lock(*this);
    FWires.clear();
    for (auto& m : FModules)
        FToDelete.push_back(std::move(m));
    FModules.clear();
    TarvoSettings.BreakPoint = false;
    PatchCleared();
    Changed();
}

// ---- Wires ------------------------------------------------------------------------------

bool TPatchModel::WireEndsOk(const TPatchWire& w) const {
    // The modules are tested before the terminals, and the terminal numbers before the terminals
    // are fetched, so a wire read from a file may hold indices of any value.
    const TPatchNode* s = findModuleByIndex(w.SrcModule);
    const TPatchNode* d = findModuleByIndex(w.DstModule);
    if (!s || !d) return false;
    if (w.SrcTerm < 0 || w.SrcTerm >= s->NodeTerminalCount() || w.DstTerm < 0 ||
        w.DstTerm >= d->NodeTerminalCount())
        return false;
    const TGraphTerminal a = s->NodeTerminal(w.SrcTerm);
    const TGraphTerminal b = d->NodeTerminal(w.DstTerm);
    return a.Out && b.In && FlowTypesCompatible(a.Flow, b.Flow);
}

// Works the flags out anew from the wires instead of switching them, so another wire on the same
// terminal keeps it connected. Call it after FWires and the valid flags have their new state.
void TPatchModel::UpdateConnected(int32_t Module) {
    TPatchNode* n = findModuleByIndex(Module);
    if (!n) return;
    const int32_t count = n->NodeTerminalCount();
    for (int32_t t = 0; t < count; ++t)
        n->NodeSetConnected(t, IsConnectedInput(Module, t) || IsConnectedOutput(Module, t));
}

bool TPatchModel::addConnexion(int32_t SrcModule, int32_t Outlet, TTerminalType SrcKind, int32_t DstModule,
                               int32_t Inlet, TTerminalType DstKind, float dx, float dy) {
    if (SrcKind == TTIn && DstKind == TTout) { // given from the inlet end
        std::swap(SrcModule, DstModule);
        std::swap(Outlet, Inlet);
        std::swap(SrcKind, DstKind);
    }
    if (SrcKind != TTout || DstKind != TTIn) return false;
    TPatchLockScope lock(*this);
    TPatchWire w;
    w.SrcModule = SrcModule;
    w.SrcTerm = Outlet;
    w.DstModule = DstModule;
    w.DstTerm = Inlet;
    w.dx = dx;
    w.dy = dy;
    // Must pass before the names are read: it proves that both modules and both terminals exist. A
    // second wire between the same two terminals is refused too.
    if (!WireEndsOk(w) || ConnexionExists(SrcModule, Outlet, DstModule, Inlet)) return false;
    // The names are stored beside the numbers so that the wire can be found again when a module's
    // terminals change places.
    w.SrcName = findModuleByIndex(SrcModule)->NodeTerminalName(Outlet);
    w.DstName = findModuleByIndex(DstModule)->NodeTerminalName(Inlet);
    FWires.push_back(std::move(w));
    for (int32_t m : {SrcModule, DstModule}) {
        findModuleByIndex(m)->NodeWireChanged(true);
        UpdateConnected(m);
        // A wire from a module to itself tells that module once.
        if (SrcModule == DstModule) break;
    }
    Changed();
    return true;
}

// Call after the wire has left FWires, or UpdateConnected would still count it.
void TPatchModel::WireRemoved(const TPatchWire& W) {
    for (int32_t m : {W.SrcModule, W.DstModule}) {
        if (TPatchNode* n = findModuleByIndex(m)) {
            n->NodeWireChanged(false);
            UpdateConnected(m);
        }
        if (W.SrcModule == W.DstModule) break;
    }
}

bool TPatchModel::DelConnexion(int32_t SrcModule, int32_t Outlet, TTerminalType SrcKind, int32_t DstModule,
                               int32_t Inlet, TTerminalType DstKind) {
    if (SrcKind == TTIn && DstKind == TTout) {
        std::swap(SrcModule, DstModule);
        std::swap(Outlet, Inlet);
    }
    TPatchLockScope lock(*this);
    for (size_t j = 0; j < FWires.size(); ++j) {
        const TPatchWire& w = FWires[j];
        if (w.SrcModule == SrcModule && w.SrcTerm == Outlet && w.DstModule == DstModule &&
            w.DstTerm == Inlet) {
            // A copy, because w refers into the vector and no longer stands for this wire after
            // the erase.
            const TPatchWire gone = w;
            FWires.erase(FWires.begin() + static_cast<std::ptrdiff_t>(j));
            WireRemoved(gone);
            Changed();
            return true;
        }
    }
    return false;
}

// Counts wires marked invalid as well, unlike the two connection tests below, so a dead wire still
// blocks a duplicate of itself.
bool TPatchModel::ConnexionExists(int32_t SrcModule, int32_t Outlet, int32_t DstModule, int32_t Inlet) const {
    for (const TPatchWire& w : FWires)
        if (w.SrcModule == SrcModule && w.SrcTerm == Outlet && w.DstModule == DstModule && w.DstTerm == Inlet)
            return true;
    return false;
}

bool TPatchModel::IsConnectedInput(int32_t Module, int32_t Terminal) const {
    // An invalid wire stays in the list but carries nothing, so it does not make the terminal
    // connected.
    for (const TPatchWire& w : FWires)
        if (w.valid && w.DstModule == Module && w.DstTerm == Terminal) return true;
    return false;
}

bool TPatchModel::IsConnectedOutput(int32_t Module, int32_t Terminal) const {
    for (const TPatchWire& w : FWires)
        if (w.valid && w.SrcModule == Module && w.SrcTerm == Terminal) return true;
    return false;
}

// Corrects terminal numbers from the stored names. It neither locks nor calls Changed; the caller
// does both and refreshes the modules in Touched, which may hold duplicates.
void TPatchModel::RepairWires(int32_t Module, bool MarkInvalid, std::vector<int32_t>& Touched) {
    const TPatchNode* n = findModuleByIndex(Module);
    if (!n) return;
    for (TPatchWire& w : FWires) {
        if (w.SrcModule != Module && w.DstModule != Module) continue;
        bool found = true;
        if (w.SrcModule == Module) {
            const int32_t t = n->NodeFindTerminal(w.SrcName);
            if (t >= 0)
                w.SrcTerm = t;
            else
                found = false;
        }
        // Not an else: on a wire from the module to itself both ends need looking up.
        if (w.DstModule == Module) {
            const int32_t t = n->NodeFindTerminal(w.DstName);
            if (t >= 0)
                w.DstTerm = t;
            else
                found = false;
        }
        // With MarkInvalid a lost name kills the wire. Without it the old terminal number is kept
        // and the wire lives on if its ends still fit. In both cases a wire that was invalid
        // becomes valid again once its ends match.
        w.valid = (found || !MarkInvalid) && WireEndsOk(w);
        Touched.push_back(w.SrcModule);
        Touched.push_back(w.DstModule);
    }
}

void TPatchModel::ReconnectByName(int32_t Module, bool MarkInvalid) {
    TPatchLockScope lock(*this);
    std::vector<int32_t> touched{Module};
    RepairWires(Module, MarkInvalid, touched);
    // The modules at the other ends are refreshed too, since a wire that changed its validity
    // changes their connected flags; sorting and unique make that once for each.
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (int32_t m : touched)
        UpdateConnected(m);
    Changed();
}

// ---- Processing -------------------------------------------------------------------------

void TPatchModel::SetNeedRecompile(bool V) {
    FneedRecompile = V;
}

// Runs under the patch lock, from Process. The graph, the nodes and the numbers are all filled in
// the order of FModules, which is also what the wire indices refer to, so that order must stay the
// same in all three.
void TPatchModel::Compile() {
    std::vector<TGraphModule> graph;
    std::vector<TPatchNode*> nodes;
    std::vector<int32_t> nums;
    graph.reserve(FModules.size());
    for (const auto& m : FModules) {
        TGraphModule g;
        g.Num = m->NodeNum();
        g.NeedsProcess = m->NodeNeedsProcess();
        const int32_t count = m->NodeTerminalCount();
        g.Terminals.reserve(static_cast<size_t>(count));
        for (int32_t t = 0; t < count; ++t)
            g.Terminals.push_back(m->NodeTerminal(t));
        graph.push_back(std::move(g));
        nodes.push_back(m.get());
        nums.push_back(m->NodeNum());
    }
    AddRunOrder(graph);
    FneedRecompile = false;
    FProcessor.Bind(CompilePatch(graph, FWires, {PatchType(), NeedCalcBreakPoints}), nodes, nums);
    // After Bind the processor no longer works from the old list. As the lock is held here, the
    // removed modules just move to FReadyToDelete and are freed when it is released.
    flushToDelete();
}

bool TPatchModel::loading() const {
    return loadingAt(EngineClockMs);
}

void TPatchModel::SetLoading(double DelayMs) {
    TPatchLockScope lock(*this);
    // An end time on the engine's millisecond clock: at 1000 with a delay of 250 it is 1250.
    // Setting it again replaces the earlier end, even by a sooner one.
    EndLoadingTime = EngineClockMs + DelayMs;
    FneedRecompile = true;
}

void TPatchModel::SetNotLoading(double DelayMs) {
    SetLoading(DelayMs);
}

bool TPatchModel::IsRunning() const {
    return IsRunningAt(TarvoSettings.EngineCount);
}

void TPatchModel::Process(bool DataOnly) {
    bool notesOff = false;
    // A data-only pass skips BeginBlock, EndBlock, the CPU measure and the reset of the bypass
    // flags, so it does not disturb the state kept for the audio blocks.
    if (DataOnly) {
        if (loading()) return;
    } else if (!BeginBlock(EngineClockMs, PanelEnabled(), notesOff)) {
        return;
    }
    // The module list is the main thread's between two blocks: walk it only under the lock.
    // A block that finds the lock free takes it at once; only one that has to
    // wait counts itself, so that a holder can let it pass (YieldLockToWaitingBlock).
    if (!TryLockPatch()) {
        // Counted just around the wait: YieldLockToWaitingBlock reads this number to decide
        // whether to let go, and watches it fall to see that the block has come through.
        FBlocksWaiting.fetch_add(1, std::memory_order_acq_rel);
        LockPatch();
        FBlocksWaiting.fetch_sub(1, std::memory_order_acq_rel);
    }
    TPatchLockScope lock(*this, TPatchLockScope::Adopt);
    TModuleBlockScope inBlock;
    // The panel and rack read once for every module of this block.
    TModuleOwnerBlock owner(ModulesOwner());
    if (notesOff)
        for (auto& m : FModules)
            m->NodeAllNotesOff();
    const bool measure = !DataOnly && CalculateCpu;
    const auto t0 = measure ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    // Read only under the patch lock (Changed): plain stores are enough.
    FRunning.store(true, std::memory_order_relaxed);
    try {
        // Done here rather than at the edit, so several edits between two blocks cost one compile.
        if (FneedRecompile || FProcessor.NeedsRebind()) Compile();
        if (!DataOnly) Desactivated = Bypassed = FadeOutOut = false;
        // The flag goes in by address, so a change made by a module during the run can be seen by
        // the loop.
        FLastEnd = FProcessor.Run(*this, DataOnly, &FneedRecompile);
        if (!DataOnly) EndBlock(TarvoSettings.EngineCount);
        // An abandoned run left some of the wires without this block's values, so the monitors do
        // not look at them.
        if (WireMonitors && FLastEnd != beAbandoned) WireMonitors->Pass();
    } catch (const std::exception& e) {
        // An exception costs this block and no more: the code below still resets FRunning, without
        // which Changed would go on taking the patch for running.
        TraceError("processException " + GetPatchCaption() + ": " + e.what(), true);
    }
    FRunning.store(false, std::memory_order_relaxed);
    if (measure) {
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - t0;
        // The time one block lasts, in seconds: 480 samples at 48000 a second are 0.01 s, and
        // 0.002 s spent gives 20 percent. The lower bound of 1 avoids a division by zero.
        const double block =
            static_cast<double>(TarvoSettings.BLOC) / std::max(1.0, double(TarvoSettings.SampleRate));
        CpuConso = static_cast<float>(100.0 * spent.count() / block);
    }
}

// Takes ownership of AMonitors, which may be null. The exchange waits for a running block to end,
// and the old object is deleted after the lock is released.
void TPatchModel::SetWireMonitors(TWireMonitorPass* AMonitors) {
    TWireMonitorPass* old = nullptr;
    {
        TPatchLockScope lock(*this);
        old = std::exchange(WireMonitors, AMonitors);
    }
    delete old;
}

void TPatchModel::ProcessThreaded() {
    // Made on first use, and again after StopPatchThread.
    if (!FThread) FThread = std::make_unique<TuPatchThread>([this] { Process(false); }, this);
    FThread->Wake();
}

void TPatchModel::StopPatchThread() {
    FThread.reset();
}

void TPatchModel::ProcessThreadedFast(TDecThreadProc Done) {
    if (!FThread) FThread = std::make_unique<TuPatchThread>([this] { Process(false); }, this);
    FThread->WakeWithCompletion(std::move(Done));
}

// ---- Patch files ------------------------------------------------------------------------

void TPatchModel::SavePatchData(TuMemIniFile& Ini, const std::string& P) {
    SaveModulesData(Ini, P, nullptr);
    SavePatchExtras(Ini, P);
}

void TPatchModel::SaveModulesData(TuMemIniFile& Ini, const std::string& P,
                                  const std::vector<int32_t>* Indices) {
    TPatchLockScope lock(*this);
    std::vector<int32_t> order;
    if (Indices) {
        // Indices that do not exist are dropped, and so are duplicates, which would otherwise save
        // a module twice. Sorting keeps the modules in patch order, whatever order they were
        // picked in.
        for (int32_t i : *Indices)
            if (findModuleByIndex(i)) order.push_back(i);
        std::sort(order.begin(), order.end());
        order.erase(std::unique(order.begin(), order.end()), order.end());
    } else {
        for (int32_t i = 0; i < TabModulesLength(); ++i)
            order.push_back(i);
    }
    // From the index in the patch to the index in the file, -1 for modules left out. Saving
    // modules 1 and 4 of five gives -1, 0, -1, -1, 1, and a wire from 4 to 1 is stored as 1 to 0.
    std::vector<int32_t> map(FModules.size(), -1);
    for (size_t k = 0; k < order.size(); ++k)
        map[static_cast<size_t>(order[k])] = static_cast<int32_t>(k);
    TPatchFileData d;
    d.PatchType = PatchType();
    d.OriginDevice = OriginalDeviceCaption;
    d.DeviceID = deviceID;
    d.Device = {ThreadedDevice, MotorizedDevice, ReceiveMIDIClock, SendTimeClock, IPfilterString, portFilter};
    for (int32_t i : order) {
        const TPatchNode* m = FModules[static_cast<size_t>(i)].get();
        d.Modules.push_back({true, m->NodeNum(), m->NodeUsr(), m->NodeQIdx1(), m->NodeQIdx2(),
                             RoundPos(m->NodeLeft()), RoundPos(m->NodeTop())});
    }
    const auto inGroup = [&](int32_t i) { return i >= 0 && i < TabModulesLength() && map[size_t(i)] >= 0; };
    for (TPatchWire w : FWires) {
        // A wire with one end outside the group is left out, as the file would have no module for
        // that end.
        if (!inGroup(w.SrcModule) || !inGroup(w.DstModule)) continue;
        // Names are refreshed for wires whose ends fit. A broken wire keeps the names it had, the
        // one clue to where it belonged.
        if (WireEndsOk(w)) {
            w.SrcName = findModuleByIndex(w.SrcModule)->NodeTerminalName(w.SrcTerm);
            w.DstName = findModuleByIndex(w.DstModule)->NodeTerminalName(w.DstTerm);
        }
        w.SrcModule = map[size_t(w.SrcModule)];
        w.DstModule = map[size_t(w.DstModule)];
        d.Wires.push_back(std::move(w));
    }
    // The order matters: the mark opens the section, the module sections follow the patch keys,
    // and the end section comes last, so a file cut anywhere between lacks it.
    WritePatchEndMark(Ini, P);
    WritePatchFileData(Ini, P, d);
    WritePatchInfo(Ini, P, GetFileName());
    for (size_t k = 0; k < order.size(); ++k)
        FModules[static_cast<size_t>(order[k])]->NodeSave(Ini,
                                                          PatchModuleSection(P, static_cast<int32_t>(k)));
    WritePatchEnd(Ini, P, d);
}

bool TPatchModel::Refuse(const std::string& Why) {
    FLoadError = Why;
    return false;
}

bool TPatchModel::LoadPatchData(TuMemIniFile& Ini, const std::string& P) {
    TPatchLoadScope load;
    if (!Ini.SectionExists(P)) return Refuse("not a patch file: it has no section [" + P + "]");
    // Asked once, by the outermost load, for the whole tree of nested patches, before anything is
    // made.
    if (load.Outermost() && !PatchTreeFits(Ini, P, NestingDepth(), GetPatchCaption()))
        return Refuse("the patch is beyond the size or nesting bounds of the setup");
    TPatchFileData d;
    if (!ReadPatchFileData(Ini, P, d)) return Refuse("not a patch file: it has no section [" + P + "]");
    // Checked before anything changes: a damaged file leaves the patch as it was.
    if (const std::string why = CheckPatchEnd(Ini, P); !why.empty())
        return Refuse("damaged patch file: " + why);
    FLoadError.clear();
    // Blocks hold the main audio lock while they wait for a patch's lock, and
    // some modules take the main audio lock as they load (a sampler's list).
    // Marked loading, the patch is skipped by every block that starts from now
    // on; taking the main audio lock once lets a block already in flight end.
    // The load can then hold the patch lock without a block waiting for it.
    TLoadingMark mark(*this, load.Outermost());
    // Cleared under a lock of its own: the old modules are freed as it is let
    // go (when no caller holds it), before the loaded ones take their ids.
    ClearPatch();
    // The patch's face before its modules: their controls are placed on it as it will be.
    LoadPatchFace(Ini, P);
    {
        TPatchLockScope lock(*this);
        // An inner patch keeps the type it was created with, whatever the file says.
        if (!IsInnerPatch(FPatchType)) FPatchType = d.PatchType;
        OriginalDeviceCaption = d.OriginDevice;
        deviceID = d.DeviceID;
        ThreadedDevice = d.Device.ThreadedDevice;
        MotorizedDevice = d.Device.MotorizedDevice;
        ReceiveMIDIClock = d.Device.ReceiveMIDIClock;
        SendTimeClock = d.Device.SendTimeClock;
        IPfilterString = d.Device.IPfilterString;
        portFilter = d.Device.portFilter;
        SaveVersion = d.SaveVersion;
    }
    // Made between the two locked parts, so that the factory runs without this method's hold on
    // the patch lock. The offsets are 0 because a full load keeps the stored positions.
    TMadeNodes made = MakePatchNodes(Ini, P, d, 0, 0);
    TExtrasWaiting inner;
    {
        TPatchLockScope lock(*this);
        const TCollectExtras collect(inner, Ini);
        AppendPatchData(Ini, P, d, made);
        Changed();
    }
    // Runs what the patches inside this one left waiting. When this load is itself inside a
    // collecting one, its list is empty and the outer load does the work.
    RunWaitingExtras(inner);
    // Outside the patch lock: the preset list takes the preset lock, which
    // is always taken before a patch lock.
    if (tExtrasWaiting && tExtrasWaiting->Ini == &Ini)
        tExtrasWaiting->Loads.push_back([this, &Ini, P] { LoadPatchExtras(Ini, P); });
    else
        LoadPatchExtras(Ini, P);
    return true;
}

TPatchModel::TMadeNodes TPatchModel::MakePatchNodes(TuMemIniFile& Ini, const std::string& P,
                                                    const TPatchFileData& d, float dx, float dy) {
    TPatchLoadScope load;
    TMadeNodes made;
    // Made goes from the file index to the position in Nodes, FileIndex the other way. If the
    // second of three modules fails, Made is 0, -1, 1 and FileIndex is 0, 2.
    made.Made.assign(d.Modules.size(), -1);
    for (size_t i = 0; i < d.Modules.size(); ++i) {
        const TPatchFileModule& fm = d.Modules[i];
        if (!fm.Present) continue;
        // Counts the modules already in the patch plus those made here, which are not in it yet.
        // The remaining entries keep -1, so their wires are dropped later.
        if (TabModulesLength() + static_cast<int32_t>(made.Nodes.size()) >= MaxPatchModules) {
            TraceWarning("patch " + GetPatchCaption() + " is full: " + std::to_string(MaxPatchModules) +
                         " modules");
            break;
        }
        if (!TPatchLoadScope::TakeModule()) break;
        TNodeRequest r;
        r.Num = fm.Num;
        r.L = static_cast<float>(fm.L) + dx;
        r.T = static_cast<float>(fm.T) + dy;
        r.FileName = fm.Usr;
        if (fm.Num == ModuleTypePlaceholder) {
            // A placeholder saved by an older version: make what it stood for.
            const std::string s = PatchModuleSection(P, static_cast<int32_t>(i));
            // Without "ORIGINID" the type stays the placeholder's own, and without "FILENAME" the
            // library named in the patch section is used.
            r.Num = static_cast<int32_t>(Ini.ReadInteger(s, "ORIGINID", ModuleTypePlaceholder));
            r.FileName = Ini.ReadString(s, "FILENAME", fm.Usr);
        }
        r.QIdx1 = fm.QIdx1;
        r.QIdx2 = fm.QIdx2;
        r.CreateEmpty = true;
        std::unique_ptr<TPatchNode> node;
        try {
            node = FFactory(r);
        } catch (const std::exception& e) {
            TraceError("LoadData module " + std::to_string(fm.Num) + ": " + e.what(), true);
        }
        // One module that cannot be made does not stop the load; its index stays -1 and the others
        // go on.
        if (!node) {
            TraceWarning("patch " + P + ": module " + std::to_string(i) + " of type " +
                         std::to_string(fm.Num) + " could not be made");
            continue;
        }
        made.Made[i] = static_cast<int32_t>(made.Nodes.size());
        made.FileIndex.push_back(static_cast<int32_t>(i));
        made.Nodes.push_back(std::move(node));
    }
    return made;
}

int32_t TPatchModel::AppendPatchData(TuMemIniFile& Ini, const std::string& P, const TPatchFileData& d,
                                     TMadeNodes& AMade) {
    TPatchLoadScope load;
    // The new modules go behind those present. With 10 modules there and Made holding 0, -1, 1,
    // the map becomes 10, -1, 11. Call with the patch lock held and follow with Changed.
    const int32_t first = TabModulesLength();
    std::vector<int32_t> map(d.Modules.size(), -1);
    for (size_t i = 0; i < map.size() && i < AMade.Made.size(); ++i)
        if (AMade.Made[i] >= 0) map[i] = first + AMade.Made[i];
    const std::vector<int32_t>& fileIndex = AMade.FileIndex;
    for (std::unique_ptr<TPatchNode>& node : AMade.Nodes)
        FModules.push_back(std::move(node));
    AMade.Nodes.clear();
    const auto last = static_cast<size_t>(TabModulesLength());
    // Runs after all nodes are in the patch, so a module that looks for others while loading finds
    // the whole group. The module's section goes by its index in the file, not by its new one.
    for (size_t m = static_cast<size_t>(first); m < last; ++m)
        FModules[m]->NodeLoad(Ini, PatchModuleSection(P, fileIndex[m - static_cast<size_t>(first)]));

    const size_t firstWire = FWires.size();
    const auto n = static_cast<int32_t>(map.size());
    for (TPatchWire w : d.Wires) {
        // The range is tested before the map is read, as wire indices come straight from the file.
        if (w.SrcModule < 0 || w.SrcModule >= n || w.DstModule < 0 || w.DstModule >= n ||
            map[static_cast<size_t>(w.SrcModule)] < 0 || map[static_cast<size_t>(w.DstModule)] < 0) {
            TraceWarning("patch " + P + ": a wire names a missing module (" + w.SrcName + "|" + w.DstName +
                         ")");
            continue;
        }
        w.SrcModule = map[static_cast<size_t>(w.SrcModule)];
        w.DstModule = map[static_cast<size_t>(w.DstModule)];
        // A wire whose ends do not fit yet is kept but marked; the steps below may still find its
        // terminals by name.
        w.valid = WireEndsOk(w);
        FWires.push_back(std::move(w));
    }
    if (d.SaveVersion < ReconnectByNameBelowVersion) {
        for (size_t m = static_cast<size_t>(first); m < last; ++m)
            if (!FModules[m]->NodeDontReconnectByName()) {
                std::vector<int32_t> touched; // connected flags are set for all below
                // Older files are repaired by name at this point, and a wire whose name is gone is
                // marked invalid. Newer ones are checked at the end by CheckWireCaptions.
                RepairWires(static_cast<int32_t>(m), true, touched);
            }
    }
    // After the repair, so modules are told just of wires that really connect, and a module wired
    // to itself hears of that wire once.
    for (size_t j = firstWire; j < FWires.size(); ++j) {
        const TPatchWire& w = FWires[j];
        if (!w.valid) continue;
        FModules[static_cast<size_t>(w.SrcModule)]->NodeWireChanged(true);
        if (w.DstModule != w.SrcModule) FModules[static_cast<size_t>(w.DstModule)]->NodeWireChanged(true);
    }
    // What the network sends reaches a module that acts outside through any chain of modules.
    for (size_t m = static_cast<size_t>(first); m < last; ++m)
        if (!OutsideSinkText(FModules[m]->NodeNum()).empty())
            if (const int32_t src = NetworkSourceUpstream(static_cast<int32_t>(m)); src >= 0) {
                const TPatchNode& s = *FModules[static_cast<size_t>(src)];
                AskForWire(Ini, s.NodeNum(), s.NodeName(), FModules[m]->NodeNum(), FModules[m]->NodeName());
            }
    // The flags are set before NodeLoadDone, so a module that finishes its load there already sees
    // which of its terminals are connected.
    for (size_t m = static_cast<size_t>(first); m < last; ++m)
        UpdateConnected(static_cast<int32_t>(m));
    for (size_t m = static_cast<size_t>(first); m < last; ++m)
        FModules[m]->NodeLoadDone(Ini, PatchModuleSection(P, fileIndex[m - static_cast<size_t>(first)]));
    // Once every module has its terminals as loaded (some name them only at the end).
    if (d.SaveVersion >= ReconnectByNameBelowVersion && CheckWireCaptions(P, firstWire))
        for (size_t m = static_cast<size_t>(first); m < last; ++m)
            UpdateConnected(static_cast<int32_t>(m));
    // Stands even when nothing was made: it then equals the number of modules, and the range of
    // new ones is empty.
    return first;
}

int32_t TPatchModel::NetworkSourceUpstream(int32_t Module) const {
    const auto n = static_cast<size_t>(TabModulesLength());
    if (Module < 0 || static_cast<size_t>(Module) >= n) return -1;
    // Marks modules already visited, so a feedback loop of wires ends the search instead of
    // running round for good.
    std::vector<bool> seen(n, false);
    std::vector<int32_t> todo{Module};
    seen[static_cast<size_t>(Module)] = true;
    while (!todo.empty()) {
        const int32_t at = todo.back();
        todo.pop_back();
        // Walks the wires backwards from target to source. With wires 0 to 1 and 1 to 2, a search
        // from 2 reaches 1, then 0, and returns 0 if that is a network source. The starting module
        // itself is not tested, and invalid wires are not followed.
        for (const TPatchWire& w : FWires) {
            if (!w.valid || w.DstModule != at || w.SrcModule < 0 || static_cast<size_t>(w.SrcModule) >= n ||
                seen[static_cast<size_t>(w.SrcModule)])
                continue;
            seen[static_cast<size_t>(w.SrcModule)] = true;
            if (IsNetworkSourceKind(FModules[static_cast<size_t>(w.SrcModule)]->NodeNum())) return w.SrcModule;
            todo.push_back(w.SrcModule);
        }
    }
    return -1;
}

bool TPatchModel::CheckWireCaptions(const std::string& P, size_t FirstWire) {
    bool any = false;
    // The terminal a saved name names now: T when it still carries it as its
    // name or, as older files saved it, as its caption (or has no terminal of
    // that number yet: some modules make theirs once all is loaded), the
    // terminal of that name when it moved, -1 when it is gone.
    const auto find = [](const TPatchNode* n, int32_t T, const std::string& Caption) {
        if (Caption.empty() || n->NodeDontReconnectByName()) return T;
        const bool there = T >= 0 && T < n->NodeTerminalCount();
        // The saved number is tried first, so when two terminals share a name the wire stays on
        // its own one.
        if (there && (n->NodeTerminalName(T) == Caption || n->NodeTerminalCaption(T) == Caption)) return T;
        const int32_t moved = n->NodeFindTerminal(Caption);
        // If terminal 2 was saved as "Gain" and now has another name, a "Gain" found at 3 gives 3,
        // and none gives -1. When terminal 2 does not exist and the name is not found either, 2 is
        // returned and the wire is left as it is.
        return moved >= 0 || there ? moved : T;
    };
    for (size_t j = FirstWire; j < FWires.size(); ++j) {
        TPatchWire& w = FWires[j];
        const int32_t src = find(findModuleByIndex(w.SrcModule), w.SrcTerm, w.SrcName);
        const int32_t dst = find(findModuleByIndex(w.DstModule), w.DstTerm, w.DstName);
        if (src == w.SrcTerm && dst == w.DstTerm) continue;
        any = true;
        const std::string what = "patch " + P + ": the terminals of wire " + w.SrcName + "|" + w.DstName;
        if (src < 0 || dst < 0) {
            // Kept as saved but carrying nothing, rather than on whatever terminal took that number.
            w.valid = false;
            TraceWarning(what + " are gone: the wire carries nothing");
            continue;
        }
        w.SrcTerm = src;
        w.DstTerm = dst;
        // Judged again, because a terminal of the same name may have changed its direction or flow
        // type.
        w.valid = WireEndsOk(w);
        TraceWarning(what + " moved: reconnected by caption");
    }
    return any;
}

bool TPatchModel::InsertPatchFile(const std::string& FileName, float X, float Y) {
    return InsertFile(FileName, X, Y) >= 0;
}

int32_t TPatchModel::InsertFile(const std::string& FileName, float X, float Y) {
    auto ini = InitLoadData(FileName, true);
    int32_t first = -1;
    // The outermost scope of this insert, so patches nested in the file count as inner loads.
    TPatchLoadScope load;
    TPatchFileData d;
    if (!ini || !ini->Loaded()) {
        Refuse("not a patch file: " + FileName + " cannot be read");
    } else if (!PatchTreeFits(*ini, PatchKeyPrefix, NestingDepth(), GetPatchCaption())) {
        Refuse("the patch is beyond the size or nesting bounds of the setup: " + FileName);
    } else if (!ReadPatchFileData(*ini, PatchKeyPrefix, d)) {
        Refuse("not a patch file: " + FileName);
    } else if (const std::string why = CheckPatchEnd(*ini, PatchKeyPrefix); !why.empty()) {
        Refuse("damaged patch file: " + FileName + " (" + why + ")");
    } else {
        FLoadError.clear();
        // The group keeps its own layout, its top-left corner at (X, Y).
        float left = 0, top = 0;
        bool any = false;
        // Entries without a type are passed over, since their position of 0, 0 would pull the
        // corner away. With modules at (100, 50) and (160, 90) and a target of (300, 200), the
        // offset is (200, 150) and they land at (300, 200) and (360, 240).
        for (const TPatchFileModule& fm : d.Modules) {
            if (!fm.Present) continue;
            left = any ? std::min(left, float(fm.L)) : float(fm.L);
            top = any ? std::min(top, float(fm.T)) : float(fm.T);
            any = true;
        }
        TMadeNodes made = MakePatchNodes(*ini, PatchKeyPrefix, d, X - left, Y - top);
        TExtrasWaiting inner;
        {
            TPatchLockScope lock(*this);
            const TCollectExtras collect(inner, *ini);
            first = AppendPatchData(*ini, PatchKeyPrefix, d, made);
            // The group's modules may be copies of modules already here: new ids.
            for (size_t m = static_cast<size_t>(first); m < FModules.size(); ++m)
                FModules[m]->NodeAfterPaste();
            Changed();
        }
        RunWaitingExtras(inner);
    }
    // Still -1 just when one of the checks above refused the file, so FLoadError holds the reason.
    if (first < 0) TraceWarning(FLoadError);
    FinalLoadData(ini, true);
    return first;
}

bool TPatchModel::SavePatch(const std::string& FileName, const std::string& Label) {
    auto ini = InitSaveDataRewrite(FileName, true);
    if (!ini) return false;
    SavePatchData(*ini, PatchKeyPrefix);
    const bool ok = FinalSaveData(std::move(ini), Label, true);
    // Cleared for a successful save to the patch's own file. Undo steps, clipboard copies and
    // exports to another name leave the patch marked as changed.
    if (ok && Label == PatchSaveLabel && FileName == GetFileName()) changed = false;
    return ok;
}

bool TPatchModel::LoadFile(const std::string& FileName) {
    auto ini = InitLoadData(FileName, true);
    bool ok = false;
    if (!ini || !ini->Loaded())
        Refuse("not a patch file: " + FileName + " cannot be read");
    else if (!(ok = LoadPatchData(*ini, PatchKeyPrefix)))
        FLoadError += " (" + FileName + ")";
    // Reached after success and failure alike, so whatever InitLoadData began is ended in both
    // cases.
    FinalLoadData(ini, true);
    return ok;
}

bool TPatchModel::openPatch(const std::string& FileName) {
    if (!LoadFile(FileName)) {
        TraceError(FLoadError, true);
        return false;
    }
    // After the load, so a refused file leaves the old name in place. The changed flag must be
    // reset here as well, because the load itself sets it through Changed.
    SetFileName(FileName);
    changed = false;
    return true;
}

// ---- Undo, clipboard, duplicate, export -------------------------------------------------

bool TPatchModel::StoreUndoStep() {
    // Comes before the store, and the store before the edit: the step must hold the patch as it
    // was.
    EditStarts();
    return FUndo.Store(GetPatchCaption());
}

bool TPatchModel::UndoStep() {
    return FUndo.Undo(GetPatchCaption());
}

bool TPatchModel::RedoStep() {
    return FUndo.Redo(GetPatchCaption());
}

std::string TPatchModel::PatchClipboardFilename() const {
    std::string t = TarvoSettings.TempPath;
    if (!t.empty() && t.back() != '/') t += '/';
    // A fixed name in the temporary folder, so patches that share the folder can paste what
    // another one copied.
    return t + "TuPatch.tmp";
}

bool TPatchModel::CopyPatch() {
    return SavePatch(PatchClipboardFilename(), PatchSaveLabel);
}

bool TPatchModel::PastePatch() {
    const std::string f = PatchClipboardFilename();
    if (!uFileExists(f)) {
        TraceWarning("warning_clipboard_empty");
        return false;
    }
    // Replaces the whole content of this patch, unlike PasteModules, which adds to it. The file
    // name stays this patch's own.
    const bool ok = LoadFile(f);
    if (ok)
        for (auto& m : FModules)
            m->NodeAfterPaste();
    return ok;
}

bool TPatchModel::DuplicateFrom(TPatchModel& Source) {
    const std::string f = PatchClipboardFilename();
    if (!Source.SavePatch(f, PatchSaveLabel)) return false;
    const bool ok = LoadFile(f);
    if (!ok) return false;
    // The file carries the ids of the source's modules, and both patches live on, so the copies
    // are given new ones.
    for (auto& m : FModules)
        m->NodeAfterPaste();
    SetFileName(Source.GetFileName());
    SetPatchCaption(Source.GetPatchCaption());
    return true;
}

std::string TPatchModel::ModulesClipboardFilename() const {
    std::string t = TarvoSettings.TempPath;
    if (!t.empty() && t.back() != '/') t += '/';
    // A file apart from that of CopyPatch, so copying a few modules does not replace a copied
    // patch.
    return t + "TuPatchModules.tmp";
}

bool TPatchModel::CopyModules(const std::vector<int32_t>& Indices) {
    auto ini = InitSaveDataRewrite(ModulesClipboardFilename(), true);
    if (!ini) return false;
    // Saves the modules and the wires between them; the patch's extras are not part of such a
    // copy.
    SaveModulesData(*ini, PatchKeyPrefix, &Indices);
    return FinalSaveData(std::move(ini), PatchSaveLabel, true);
}

std::vector<int32_t> TPatchModel::PasteModules(float X, float Y) {
    std::vector<int32_t> made;
    const std::string f = ModulesClipboardFilename();
    if (!uFileExists(f)) {
        TraceWarning("warning_clipboard_empty");
        return made;
    }
    const int32_t first = InsertFile(f, X, Y);
    // The inserted modules stand at the end of the list, so they run from first to the last one.
    // After a refused file first is -1 and the result stays empty.
    for (int32_t i = first; first >= 0 && i < TabModulesLength(); ++i)
        made.push_back(i);
    return made;
}

std::vector<int32_t> TPatchModel::DuplicateModules(const std::vector<int32_t>& Indices, float DX, float DY) {
    float left = 0, top = 0;
    bool any = false;
    for (int32_t i : Indices)
        if (const TPatchNode* n = findModuleByIndex(i)) {
            // Rounded as the save rounds them, so the corner agrees with the one InsertFile finds
            // in the file. With a module at 100.4 and DX = 20, the copy lands at 120 and not at
            // 120.4.
            const float l = float(RoundPos(n->NodeLeft())), t = float(RoundPos(n->NodeTop()));
            left = any ? std::min(left, l) : l;
            top = any ? std::min(top, t) : t;
            any = true;
        }
    // No existing module among the indices: nothing is written and nothing changes.
    if (!any) return {};
    // Through a file of its own: the clipboard keeps what the user copied.
    const std::string f = ModulesClipboardFilename() + ".dup";
    auto ini = InitSaveDataRewrite(f, true);
    if (!ini) return {};
    SaveModulesData(*ini, PatchKeyPrefix, &Indices);
    if (!FinalSaveData(std::move(ini), PatchSaveLabel, true)) return {};
    const int32_t first = InsertFile(f, left + DX, top + DY);
    // Removed after success and failure of the insert alike.
    uFileDeleteFile(f);
    std::vector<int32_t> made;
    for (int32_t i = first; first >= 0 && i < TabModulesLength(); ++i)
        made.push_back(i);
    return made;
}

std::string TPatchModel::doExport(const std::string& PatchDir, const std::string& MediaDir,
                                  const std::string& Suffix, bool ExportMedia) {
    const std::string own = GetFileName();
    // The extension is added to a caption so that the cut at the last dot takes off just that. A
    // caption "Mix 1.2" would otherwise lose its ".2".
    std::string base = uFileExtractName(own.empty() ? GetPatchCaption() + "." + PatchFileExt : own);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot);
    if (base.empty()) base = "patch";
    const std::string target = PatchDir + "/" + base + Suffix + "." + PatchFileExt;
    uFileForceDir(PatchDir);
    // The media goes out before the patch is saved, so whatever a module changes in itself during
    // its export is in the saved file.
    if (ExportMedia) {
        uFileForceDir(MediaDir);
        for (auto& m : FModules)
            m->NodeExportMedia(MediaDir);
    }
    // The path of the written file, or an empty string when the save failed.
    return SavePatch(target, PatchSaveLabel) ? target : std::string();
}

} // namespace tarvo
