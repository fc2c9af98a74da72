#pragma once
// The alive test of TuComponent::IsDestroyed as an inline function, for the
// block paths that ask it of many components each block; IsDestroyed is this
// test. Any thread.
#include <atomic>

#include "core/base/uAliveMarkers.h"
#include "core/services/uComponent.h"

namespace tarvo {

inline bool ComponentIsDestroyed(const TuComponent& C) {
    return C.CheckCode.load(std::memory_order_acquire) != AliveCheckCode ||
           (C.ComponentState() & csDestroying) != 0;
}

} // namespace tarvo
