#pragma once
// The first cell of a control's event as the one word an engine block reads
// while the main thread sets it (a switch, a tempo, a panel's on state): a
// relaxed atomic access is a plain move, but it cannot be torn or cached.
#include <atomic>

#include "core/model/uEVT.h"

namespace tarvo {

// Cell AIndex as it is, whatever the event's length, read the same way: for
// the display, which formats a value another thread may be storing.
inline float LoadCell(const TEVT& E, int32_t AIndex) {
    return std::atomic_ref<float>(E.Pvalue[AIndex]).load(std::memory_order_relaxed);
}

inline float LoadSharedCell(const TEVT& E) {
    if (E.Flen < 1) return 0.0f;
    return LoadCell(E, 0);
}

// The caller has given the event its one cell.
inline void StoreSharedCell(TEVT& E, float AValue) {
    std::atomic_ref<float>(E.Pvalue[0]).store(AValue, std::memory_order_relaxed);
}

} // namespace tarvo
