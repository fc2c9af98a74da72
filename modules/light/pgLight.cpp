#include "modules/light/pgLight.h"

#include "modules/light/pgLightInput.h"
#include "modules/light/pgMIDIShowControl.h"

namespace tarvo {

std::vector<TModuleKind> LightModuleKinds() {
    std::vector<TModuleKind> k;
    LightInputKinds(k);
    MIDIShowControlKinds(k);
    return k;
}

void RegisterLightModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, LightModuleKinds());
}

} // namespace tarvo
