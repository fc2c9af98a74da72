#pragma once
// The timecode modules for the module factory: the LTC generator and decoder
// on audio wires (878, 879) and the MTC generator and decoder on MIDI wires
// (880, 881). The generators send the master synchro's timecode; the decoders
// output the received time in ms and may set the master timecode (and start
// the main engine) from it.
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

std::vector<TModuleKind> TimecodeModuleKinds();
// Teaches the module factory the timecode modules (TModuleTypeTable::AddFamily).
void RegisterTimecodeModules(TModuleTypeTable& Table);

} // namespace tarvo
