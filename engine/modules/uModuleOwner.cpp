#include "engine/modules/uModuleOwner.h"

#include "core/services/uComponent.h"

namespace tarvo {

TuModuleOwner* AsModuleOwner(TuComponent* AComp) {
    if (IsDestroyed(AComp)) return nullptr;
    return dynamic_cast<TuModuleOwner*>(AComp);
}

} // namespace tarvo
