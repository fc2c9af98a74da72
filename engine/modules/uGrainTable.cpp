/*
 * Turns the shared grain slots into positions that can be drawn: ReadGrainPositions walks the
 * slots and has GrainPosition convert each valid one.
 */
#include "engine/modules/uGrainTable.h"

#include <algorithm>

namespace tarvo {

float GrainPosition(const TGrain& AGrain) {
    const int64_t n = AGrain.FOriginalNumSamples.load(std::memory_order_relaxed);
    if (n < 1) return 0;
    const int64_t at = AGrain.FStartPosition.load(std::memory_order_relaxed) +
                       AGrain.FReadPosition.load(std::memory_order_relaxed);
    // Start 900 plus 300 read in 1000 samples leaves 200, so 0.2; a sum of -100 leaves -100,
    // raised to 900, so 0.9.
    int64_t r = at % n;
    if (r < 0) r += n; // a start before the sound's first sample still lands inside it
    return static_cast<float>(static_cast<double>(r) / static_cast<double>(n));
}

int32_t ReadGrainPositions(const TuGrainCloudSource& ASource, float (&APositions)[MaxShownGrains]) {
    const TGrain* slots = ASource.GrainSlots();
    if (!slots) return 0;
    const int32_t count = std::min(ASource.GrainSlotCount(), MaxShownGrains);
    int32_t found = 0;
    for (int32_t i = 0; i < count; ++i)
        if (slots[i].Valid.load(std::memory_order_relaxed)) APositions[found++] = GrainPosition(slots[i]);
    return found;
}

} // namespace tarvo
