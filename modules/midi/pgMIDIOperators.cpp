/*
 * Gathers the module kinds of four MIDI families, in a fixed order, into one list and registers it
 * with the factory's table.
 */
#include "modules/midi/pgMIDIOperators.h"

#include "modules/midi/pgPianoRoll.h"

namespace tarvo {

std::vector<TModuleKind> MIDIOperatorKinds() {
    std::vector<TModuleKind> k;
    MIDITransformerKinds(k);
    RandomMIDIKinds(k);
    MIDIFilterKinds(k);
    PianoRollKinds(k);
    return k;
}

void RegisterMIDIOperatorModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, MIDIOperatorKinds());
}

} // namespace tarvo
