/*
 * Turns a running atomic count into trace lines at least a second apart, each giving only what was
 * added since the line before.
 */
#include "engine/devices/uDropReport.h"

#include "core/log/uTrace.h"

namespace tarvo {

bool TuDropReport::Report(double nowMs) {
    const uint64_t total = FTotal.load(std::memory_order_relaxed);
    uint64_t reported = FReported.load(std::memory_order_relaxed);
    if (total == reported) return false;
    double last = FLastLineMs.load(std::memory_order_relaxed);
    if (nowMs - last < 1000.0) return false;
    // One caller wins the right to write this second's line.
    if (!FLastLineMs.compare_exchange_strong(last, nowMs, std::memory_order_relaxed)) return false;
    // Stores the total read above, not the live counter, so anything counted meanwhile goes into
    // the next line.
    FReported.store(total, std::memory_order_relaxed);
    TraceError(FWhat + ": " + std::to_string(total - reported), false);
    return true;
}

void TuDropReport::Reset() {
    FTotal.store(0, std::memory_order_relaxed);
    FReported.store(0, std::memory_order_relaxed);
    // Far enough in the past that the next count is reported without the one-second wait.
    FLastLineMs.store(-1e300, std::memory_order_relaxed);
}

} // namespace tarvo
