#pragma once
// The first cell of a control's event as the one word an engine block reads
// while the main thread sets it (a switch, a tempo, a panel's on state): a
// relaxed atomic access is a plain move, but it cannot be torn or cached.
#include <atomic>

#include "core/model/uEVT.h"

namespace tarvo {

inline float LoadSharedCell(const TEVT& E) {
    if (E.Flen < 1) return 0.0f;
    return std::atomic_ref<float>(E.Pvalue[0]).load(std::memory_order_relaxed);
}

// The caller has given the event its one cell.
inline void StoreSharedCell(TEVT& E, float AValue) {
    std::atomic_ref<float>(E.Pvalue[0]).store(AValue, std::memory_order_relaxed);
}

} // namespace tarvo
