#pragma once
// The generators that move in time with a synchro: the LFO, the ramp and
// grain generators, the local and master synchro modules, the clocks and
// the quantize modules, the step sequencers with their variants.
//
// A module of this family follows the synchro its patch gives it
// (GetSynchro): the local synchro installed on its patch, else the one of
// the patch that holds it (a sub-patch or procedure), up to the master
// synchro. It fetches it again at the start of every block and lets it go at
// the end of the block, so a private synchro is never kept by a module that
// its owner outlived.
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/operators/pgOperators.h"
#include "modules/operators/uModuleSynchro.h"

namespace tarvo {

class TuSynchroPanel;
class TuListBox;
struct TEVT;

// E becomes the single value V (taken back into E's own storage first, as an
// inlet that a wire lends to may be written).
void Write1(TEVT& E, float V);

// ---- Kinds of the family ----
void LFOKinds(std::vector<TModuleKind>& Out);
void RampGrainKinds(std::vector<TModuleKind>& Out);
void SynchroModuleKinds(std::vector<TModuleKind>& Out);
void ClockKinds(std::vector<TModuleKind>& Out);
void QuantizeKinds(std::vector<TModuleKind>& Out);
void StepSequencerKinds(std::vector<TModuleKind>& Out);

// Every kind of this family.
std::vector<TModuleKind> SyncedGeneratorKinds();
// Teaches the module factory every module of this family.
void RegisterSyncedGeneratorModules(TModuleTypeTable& Table);

} // namespace tarvo
