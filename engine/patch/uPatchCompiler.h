#pragma once
// Compiles a patch's modules and wires into the list of steps that one block
// runs. The compiler sees a snapshot of the patch (module types, terminals and
// wires) and answers indices only, so it needs no module and no lock.
//
// Order: the patch on/off and bypass modules first, each followed by its test;
// then the clears of the MIDI output ports, which no wire refreshes (the audio
// inputs of an inner patch are refilled by the module that holds it, before
// the block, so they are not cleared here); then every
// other module in wire order (sources before their targets, ties by the lower
// module index). Modules on a feedback loop keep their module order among
// themselves, and the wire that closes the loop delivers the value its source
// had at the end of the previous block. Before a module runs, each of its
// wired inlets receives its value: one wire copies straight into the inlet;
// several wires are first gathered in a scratch event (audio and numbers
// summed, MIDI, SysEx and arrays concatenated, texts joined with commas).
#include <cstdint>
#include <vector>

#include "engine/patch/uPatchTypes.h"
#include "engine/patch/uPatchWire.h"

namespace tarvo {

struct TGraphTerminal {
    bool In = false;
    bool Out = false;
    uint32_t Flow = 0x1;  // flow type of the terminal
    bool Setting = false; // a settings line, not a control
};

struct TGraphModule {
    int32_t Num = 0;
    bool NeedsProcess = true; // false for DontNeedProcess modules
    std::vector<TGraphTerminal> Terminals;
    // Modules whose block must come before this one's though no wire joins
    // them (a quick link's reader after its writer).
    std::vector<int32_t> RunAfter;
};

enum TProcKind : uint8_t {
    pkOnOffTest,     // after a patch on/off module: end the block when the patch is switched off
    pkBypassTest,    // after a patch bypass module: pass ports through and end the block
    pkClearMidiOut,  // empty a MIDI output port before the block
    pkGetSetting,    // read a settings-line outlet into its event
    pkCopyWire,      // source outlet straight into the target inlet
    pkCopyToScratch, // first of several wires into one inlet
    pkCombineWire,   // the next wire into that inlet, combined into the scratch event
    pkDeliverInlet,  // the combined scratch event into the target inlet
    pkRunModule,     // the module's block
    pkBreakPoint,    // halt here while the break-point flag is set
    pkLendWire,      // (bound lists only) source outlet lent to the target inlet, see TInletRoutine
    pkRunRoutine,    // (bound lists only) the module's block as its TBlockRoutine
    pkLendThenRun,   // (bound lists only) a lend, then the routine on the next line
    pkLendIntoRun,   // (bound lists only) a lend whose recompute starts a run (TPatchProcessor)
    pkRunInPlace,    // (bound lists only) a recompute from the run buffer of the line before
    pkRunFused,      // (bound lists only) the first of run lines computed together (TPatchProcessor)
    pkRunModules,    // (bound lists only) the first of module blocks back to back, run from a flat array
    pkRunRoutines,   // (bound lists only) the same for block routines
    pkLendThenRuns   // (bound lists only) the first of lend-then-run pairs back to back, from a flat array
};

enum TCombineMode : uint8_t { cmSum, cmConcat, cmCommaText };

// How several wires ending on one inlet of this flow combine.
TCombineMode CombineModeForFlow(uint32_t Flow);

struct TProcLine {
    TProcKind Kind = pkRunModule;
    TCombineMode Combine = cmSum;
    int32_t Module = -1;      // the module the step works on (the target for wire steps)
    int32_t Terminal = -1;    // its terminal for wire and setting steps
    int32_t SrcModule = -1;   // wire steps: the source
    int32_t SrcTerminal = -1; //
    int32_t Scratch = -1;     // index of the scratch event of a multi-wire inlet
    bool ToSetting = false;   // the target inlet is a settings line
};

struct TCompileOptions {
    TPatchType PatchType = ptNormal;
    bool BreakPoints = false; // a break-point step after every module step
};

struct TCompiledPatch {
    std::vector<TProcLine> Lines;
    std::vector<int32_t> Order; // modules in the order their blocks run
    int32_t ScratchCount = 0;
};

// Wires that are invalid or name a module or terminal that does not exist
// (or an outlet/inlet the terminal is not) are left out.
TCompiledPatch CompilePatch(const std::vector<TGraphModule>& Modules, const std::vector<TPatchWire>& Wires,
                            const TCompileOptions& Options);

// True when a step of this kind runs in the data-only pass (moving values while
// the engine is stopped), which runs no module blocks.
constexpr bool IsDataStep(TProcKind k) {
    return k == pkGetSetting || k == pkCopyWire || k == pkCopyToScratch || k == pkCombineWire ||
           k == pkDeliverInlet || k == pkLendWire || k == pkLendThenRun || k == pkLendIntoRun ||
           k == pkRunInPlace || k == pkRunFused || k == pkLendThenRuns;
}

} // namespace tarvo
