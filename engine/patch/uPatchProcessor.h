#pragma once
// Running a compiled patch: the patch's per-block state (stop countdown,
// activation, loading, on/off and bypass flags) and the processor that binds
// the compiled steps to the modules and runs them.
//
// Threads: the thread that processes the patch (rack thread, patch thread,
// audio callback) runs Run and the block state's Begin/EndBlock under the
// patch lock; binding happens under the same lock. The flags Desactivated and
// Bypassed are written by the on/off and bypass modules inside the block;
// Desactivated is also read by any thread that asks whether the patch runs.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model/uEVT.h"
#include "engine/patch/uPatchCompiler.h"
#include "engine/patch/uPatchNode.h"

namespace tarvo {

// What watches the wires of a patch (its wire monitors). Pass runs on the
// thread that processes the patch, under the patch lock, once at the end of
// every cycle and at each break-point step; true when a monitor halted the
// processing. Its owner changes it under the same lock.
class TWireMonitorPass {
  public:
    virtual ~TWireMonitorPass() = default;
    virtual bool Pass() = 0;
};

// The per-block state of a patch. The stop countdown runs 3 -> 0: after
// SetAboutToStop modules see 2 in the next block (all notes off is sent at
// its start) and 1 in the last one; a patch whose panel is disabled then no
// longer runs.
struct TPatchRunState {
    std::atomic<int32_t> AboutToStop{0};
    std::atomic<uint64_t> FProcessCounter{0}; // blocks run since activation
    std::atomic<uint64_t> lastEngineCount{0}; // engine block of the last run
    std::atomic<double> EndLoadingTime{0};    // engine ms until which the patch counts as loading
    std::atomic<bool> Desactivated{false};    // set by a patch on/off module for this block
    bool Bypassed = false;                    // set by a patch bypass module for this block
    bool FadeOutOut = false; // set by a patch on/off module: fade the audio outputs this block
    std::atomic<bool> processLoopCanceled{false};
    // Set and cleared by the patch under its lock (null: no monitor).
    TWireMonitorPass* WireMonitors = nullptr;

    void SetJustActivated() {
        FProcessCounter = 0;
        AboutToStop = 0;
    }
    bool JustActivated() const { return FProcessCounter == 0; }
    void SetAboutToStop() { AboutToStop = 3; }
    // The audio outputs fade to silence over this block.
    void FadeOutAudioOut() { FadeOutOut = true; }
    bool loadingAt(double NowMs) const { return EndLoadingTime > NowMs; }
    // Processed within the last two engine blocks and not switched off.
    bool IsRunningAt(uint64_t EngineCount) const {
        return EngineCount != 0 && FProcessCounter != 0 && EngineCount - lastEngineCount <= 2 &&
               !Desactivated;
    }
    // Start of a block: counts the stop down. False when the block is skipped
    // (loading, or stopped with the panel disabled). NotesOff is set in the
    // block that goes from 2 to 1.
    bool BeginBlock(double NowMs, bool PanelEnabled, bool& NotesOff);
    // Counted by the thread that runs the block (SetJustActivated only resets):
    // release stores order the two for readers elsewhere without a locked instruction.
    void EndBlock(uint64_t EngineCount) {
        FProcessCounter.store(FProcessCounter.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        lastEngineCount.store(EngineCount, std::memory_order_release);
    }
};

enum TBlockEnd : int32_t { beDone, beDeactivated, beBypassed, beCanceled, beAbandoned };

// Ports of one kind, element k-1 = port k.
enum TPortKind : int32_t {
    pkAudioInPort,
    pkAudioOutPort,
    pkVideoInPort,
    pkVideoOutPort,
    pkMIDIInPort,
    pkMIDIOutPort
};
inline constexpr int32_t PortKindCount = 6;
// The port kind of a module type, or -1.
int32_t PortKindOfType(int32_t Num);
// True for output ports whose value is made NULL when the patch is switched off.
bool IsOtherOutputPortType(int32_t Num);

// One step of a group of a run's lines computed together (TPatchProcessor).
struct TFusedStep {
    const TEVT* Operand = nullptr;
    const float* Cells = nullptr; // a block operand's cells (set at each block)
    float Value = 0;              // a single-cell operand (set at each block)
    TScalarStep Step = TScalarStep::None;
    uint8_t Op = 0;         // the step as the block's operands decide (set at each block)
    bool ByCell = false;    // the step may read a block operand cell by cell
    bool PlainLend = false; // that line is a plain lend (LendPlain) of Src
    int32_t Lend = -1;      // the line lending the operand just before the step's, -1: none
    const TEVT* Src = nullptr;
};

// While one lives on a thread, break points do not halt the patches that thread
// runs. The engine thread runs racks itself while it holds the audio lock: a
// break point set after it looked for one must not stop it there (the main
// thread could then never take the lock). The next block sees the break point
// and leaves the patches to the rack threads, which do halt.
class TBreakPointsPassedScope {
  public:
    TBreakPointsPassedScope();
    ~TBreakPointsPassedScope();
    TBreakPointsPassedScope(const TBreakPointsPassedScope&) = delete;
    TBreakPointsPassedScope& operator=(const TBreakPointsPassedScope&) = delete;
    static bool Active();

  private:
    bool FWas;
};

class TPatchProcessor {
  public:
    TPatchProcessor();
    ~TPatchProcessor();
    // Binds the compiled steps to the nodes (index = module index) of the
    // module types Nums; the previous binding goes.
    void Bind(const TCompiledPatch& Compiled, const std::vector<TPatchNode*>& Nodes,
              const std::vector<int32_t>& Nums);
    void Clear();
    // A run met a NULL block: bind anew, without runs, before the next block.
    bool NeedsRebind() const { return FRunBroken; }
    // How often the shown events a run leaves aside take the run's value
    // (display rate, in engine time); a control just shown takes it at the
    // next block.
    static constexpr double ShownRefreshMs = 1000.0 / 30;
    // Lines that hand a block on through a run buffer, and those of them
    // computed together as scalar steps (read by tests and benchmarks).
    int32_t RunLineCount() const { return FRunLines; }
    int32_t FusedLineCount() const {
        int32_t n = 0;
        for (const TFusedSteps& g : FFused)
            n += g.Count;
        return n;
    }
    // One pass of the steps. DataOnly runs the value-moving steps only.
    // NeedRecompile is read by break-point steps.
    TBlockEnd Run(TPatchRunState& State, bool DataOnly, const std::atomic<bool>* NeedRecompile = nullptr);
    // Ports of each kind in port order (the nodes' indices).
    const std::vector<int32_t>& Ports(TPortKind K) const { return FPorts[K]; }
    int32_t LineCount() const { return static_cast<int32_t>(FLines.size()); }
    // Output ports cleared or passed through as when the patch is switched off or bypassed.
    void ClearOutputs();
    void PassThrough();
    // Called with (line, module index, message) when a step throws; the
    // default traces once per module every 5 s.
    std::function<void(int32_t, int32_t, const std::string&)> OnException;

  private:
    // One step, one cache line: a lend step's routine fills what the other
    // kinds keep of their node, scratch and targets.
    struct TWireStep {
        TPatchNode* Node;
        TEVT* Scratch;
        union {
            TDeliverTarget Deliver; // wire steps into an inlet
            TRunTarget RunTarget;   // module steps
        };
        int32_t Terminal;
    };
    struct alignas(64) TBoundLine {
        TProcKind Kind = pkRunModule;
        TCombineMode Combine = cmSum;
        // From 1: pkRunFused: its group in FFused; pkRunModules,
        // pkRunRoutines and pkLendThenRuns: its stretch in FStretches.
        uint16_t Fused = 0;
        int32_t Module = -1;
        const TEVT* Src = nullptr;
        union {
            TWireStep W;
            TInletRoutine Lend;  // pkLendWire
            TBlockRoutine Block; // pkRunRoutine
        };
        TBoundLine() : W{} {}
    };
    static_assert(sizeof(TBoundLine) == 64);
    void Exception(int32_t Line, const std::string& Message);
    // LendOnly marks the lines that only lend to the recompute of their
    // module that follows them.
    void FormRuns(const std::vector<int32_t>& Origin, const std::vector<char>& LendOnly,
                  const TCompiledPatch& Compiled, bool Allowed);
    void FuseScalarSteps(const std::vector<int32_t>& Origin, const std::vector<char>& LendOnly,
                         const TCompiledPatch& Compiled);
    // A group of lines of a run that are all scalar steps (TScalarStep), with
    // the lends of their other operands between them, computed in one pass
    // over the block: each tile of samples goes through every step in
    // registers and is stored once. False when an operand is neither a single
    // cell nor, where the step may read it so, a block of the input's length,
    // or the input is empty or NULL: the lines then run one by one for that
    // block.
    struct TFusedSteps {
        int32_t First = 0, Count = 0; // the first line, the steps
        int32_t Span = 0;             // the lines from the first to the last step
        std::vector<TFusedStep> Steps;
    };
    bool RunFused(TFusedSteps& G);
    // A run, from its first line First: whether an event it leaves aside is
    // shown, and its lines run through their own events as bound before the
    // run was formed (its last line returned).
    bool RunShown(size_t First) const;
    size_t RunPlain(size_t First);
    std::vector<TFusedSteps> FFused;
    std::vector<TBoundLine> FLines;
    // Module blocks back to back (pkRunModule or pkRunRoutine lines of one
    // kind, none the routine of a pkLendThenRun) run from a flat array: a
    // block's step is its call and argument side by side, several to a
    // cache line, with no dispatch between them. Line is the first's in
    // FLines, First its entry in FModuleSteps or FRoutineSteps.
    struct TStretch {
        int32_t Line = 0, First = 0, Count = 0;
    };
    std::vector<TStretch> FStretches;
    std::vector<TRunTarget> FModuleSteps;
    std::vector<TBlockRoutine> FRoutineSteps;
    // Lend-then-run pairs back to back whose routines ask for their lines
    // ahead (pkLendThenRuns) the same way: each step lends its wire and runs
    // its module's block; while one runs, a later one's lines are asked for
    // (TBlockRoutine::Ahead). Line is the first lend's, a step spans two
    // lines.
    struct TLendRunStep {
        TInletRoutine Lend;
        const TEVT* Src = nullptr;
        TBlockRoutine Block;
    };
    std::vector<TLendRunStep> FLendRunSteps;
    void FormStretches();
    // The stretch's blocks one by one, each followed by the cancel check; false when canceled.
    template <class Step, class Call>
    bool RunStretch(TPatchRunState& State, const TStretch& S, const Step* Steps, Call C);
    bool RunLendStretch(TPatchRunState& State, const TStretch& S, bool DataOnly);
    // Runs: the two buffers a run hands its blocks through, the events it
    // leaves aside (by node and terminal, as the lends), each run line as it
    // was bound before (with the terminals it leaves aside, -1: none), the
    // count of run events shown at the last refresh and the engine time
    // since, and a NULL met in place.
    struct TRunEvent {
        TPatchNode* Node;
        int32_t Terminal;
        bool Outlet;
    };
    TEVT FRunBuffer[2];
    std::vector<TRunEvent> FRunEvents;
    struct TPlainLine {
        TInletRoutine Lend;
        const TEVT* Src = nullptr;
        TPatchNode* Node = nullptr; // null: not a run line
        int32_t InTerminal = -1, OutTerminal = -1;
        TShowTarget InShow, OutShow;
        bool LendOnly = false; // a lend between a run's lines, to the recompute after it
    };
    std::vector<TPlainLine> FPlain;
    uint32_t FRefreshShown = 0;
    double FSinceRefreshMs = 0;
    int32_t FRunLines = 0;
    bool FRunBroken = false;
    // Inlets linked to a lender by the current binding, by node and terminal:
    // a rebuilt control may have freed the event itself.
    struct TLentInlet {
        TPatchNode* Node;
        int32_t Terminal;
    };
    std::vector<TLentInlet> FLentInlets;
    std::vector<TPatchNode*> FNodes;
    std::vector<std::unique_ptr<TEVT>> FScratch;
    std::vector<int32_t> FPorts[PortKindCount];
    std::vector<int32_t> FOtherOutPorts;
    std::vector<double> FLastTraceMs;
};

} // namespace tarvo
