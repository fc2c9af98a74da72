#include "core/model/uSharedRecords.h"

#include "core/base/uEngineFormat.h"

namespace tarvo {

void TObjectTimeProtected::SetObject(void* obj, double validityMs) {
    FVal = obj;
    FTime = EngineClockMs;
    FValidity = validityMs;
}

bool TObjectTimeProtected::isValid() const {
    return FVal != nullptr && EngineClockMs - FTime < FValidity;
}

} // namespace tarvo
