#pragma once
// Steps of a patch's processing list that a module builds for itself.
//
// TInletRoutine: a step that hands a wire's source to an inlet
// by lending it the source's storage (TEVT lent storage: nothing is copied),
// then does what the delivery would have started: the inlet's flags and, for a
// module that recomputes its outlet when an inlet changes, that recompute, as a
// plain routine over fixed events. The inlet's module builds it; the patch
// runs it in place of the delivery. The record fills one cache line with the
// step that holds it.
#include <cstdint>

namespace tarvo {

class TEVT;

// What a routine's recompute (TInletRoutine::Out set) comes down to when its
// Other holds one cell c and its inlet n >= 1 cells: Out takes n cells and
// out[i] = in[i] * c, in[i] + c or in[i] - c, one IEEE operation each; Div
// gives in[i] * (1 / c) for n >= 2 and c != 0 (what the list takes it for; it
// computes the other cases one by one); Abs reads no Other and clears each
// cell's sign bit. The list may then compute a run of such steps in one pass
// over the block.
enum class TScalarStep : uint8_t { None, Mul, Add, Sub, Abs, Div };

struct TInletRoutine {
    void (*Proc)(const TInletRoutine& R, const TEVT& Src) = nullptr;
    TEVT* Inlet = nullptr;
    void* Control = nullptr;     // the inlet's control
    const void* Ctx = nullptr;   // the module's own
    const TEVT* Other = nullptr; // another inlet the recompute reads
    // The outlet it writes. Set only by a routine that recomputes every cell
    // of Out from Inlet, Other and Ctx alone (nothing of Out's earlier value),
    // writes nothing else, and whose inlet takes empty values: the list may
    // then point Inlet and Out at buffers of its own, and calls Proc with Src
    // the same event as Inlet for "the value is in place: recompute only".
    TEVT* Out = nullptr;
};

// A module's block as a plain routine over fixed events, run by the
// processing list in place of the module's Process, so that a block reads
// its events straight from the step instead of through the module and its
// controls. It must do what Process does. Ahead, when set, only asks for the
// cache lines the next Proc will touch (a hint: it neither reads nor writes
// what Proc computes from); the list calls it while the block before runs,
// so that the next block finds its lines already on their way.
struct TBlockRoutine {
    void (*Proc)(const TBlockRoutine& R) = nullptr;
    void* Module = nullptr;
    TEVT* Ev[3] = {nullptr, nullptr, nullptr};
    void (*Ahead)(const TBlockRoutine& R) = nullptr;
};

} // namespace tarvo
