#include "core/model/uSharedRecords.h"

#include "core/model/uGlobals.h"

namespace tarvo {

void TObjectTimeProtected::SetObject(void* obj, double validityMs) {
    FVal = obj;
    FTime = TarvoSettings.TickCountMs;
    FValidity = validityMs;
}

bool TObjectTimeProtected::isValid() const {
    return FVal != nullptr && TarvoSettings.TickCountMs - FTime < FValidity;
}

} // namespace tarvo
