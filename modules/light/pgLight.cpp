#include "modules/light/pgLight.h"

#include "modules/light/pgLightChannels.h"
#include "modules/light/pgLightColorArray.h"
#include "modules/light/pgLightDirect.h"
#include "modules/light/pgLightFixture.h"
#include "modules/light/pgLightInput.h"
#include "modules/light/pgLightPixelMapper.h"
#include "modules/light/pgMIDIShowControl.h"

namespace tarvo {

std::vector<TModuleKind> LightModuleKinds() {
    std::vector<TModuleKind> k;
    LightInputKinds(k);
    LightDirectKinds(k);
    LightChannelsKinds(k);
    MIDIShowControlKinds(k);
    LightColorArrayKinds(k);
    LightPixelMapperKinds(k);
    return k;
}

void RegisterLightModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, LightModuleKinds());
    // Made for a fixture of the rig (its id as the file name), not from the factory's list.
    RegisterFixtureModule(Table);
}

} // namespace tarvo
