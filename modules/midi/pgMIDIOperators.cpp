#include "modules/midi/pgMIDIOperators.h"

#include "core/base/uStartupCode.h"
#include "modules/midi/pgPianoRoll.h"

namespace tarvo {

TARVO_STARTUP_CODE std::vector<TModuleKind> MIDIOperatorKinds() {
    std::vector<TModuleKind> k;
    MIDITransformerKinds(k);
    RandomMIDIKinds(k);
    MIDIFilterKinds(k);
    PianoRollKinds(k);
    return k;
}

TARVO_STARTUP_CODE void RegisterMIDIOperatorModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, MIDIOperatorKinds());
}

} // namespace tarvo
