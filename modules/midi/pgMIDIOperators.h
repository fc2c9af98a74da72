#pragma once
// The MIDI operators for the module factory: the transformer (transpose, snap
// to a scale, velocity gain, channel, generated note lengths) and the random
// note and message generators, the filters and the split.
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

void MIDITransformerKinds(std::vector<TModuleKind>& Out);
void RandomMIDIKinds(std::vector<TModuleKind>& Out);
// The filter, multi-filter and split.
void MIDIFilterKinds(std::vector<TModuleKind>& Out);
// Every kind of this folder.
std::vector<TModuleKind> MIDIOperatorKinds();
// Teaches the module factory every MIDI operator (TModuleTypeTable::AddFamily).
void RegisterMIDIOperatorModules(TModuleTypeTable& Table);

} // namespace tarvo
