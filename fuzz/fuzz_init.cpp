// Start-up of every fuzz target that links the core: the trace ring is filled
// once. Its slots take their memory at their first line, so until the ring has
// wrapped every input that traces keeps a little more than it frees, and the
// fuzzer takes each such input for a possible leak and scans the whole heap
// after it. Full, the ring only replaces lines.
#include <string>

#include "core/log/uTrace.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    const std::string line(64, '-');
    for (int32_t i = 0; i < tarvo::TraceRingSize; ++i)
        tarvo::TraceToPanel(line, false, tarvo::tmTraceOnly);
    return 0;
}
