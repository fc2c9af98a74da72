#pragma once
// The binding of the block-routine table (core/base/uEvtBlockRoutines.h): the
// built-in loops below, or the exports of one build of the vector library.
//
// Threads: any thread may call through the table at any time; every entry is
// bound after the first InitVector. InitVector rebinds under MainAudioLock.
#include <cstdint>
#include <string>

#include "core/base/uEvtBlockRoutines.h"
#include "core/base/uVexaExports.h"
#include "core/files/uCPUinfo.h"

namespace tarvo {

// The built-in routines (entry name followed by Native). They compute what the
// library exports compute, except where the library's relaxed numerics differ:
// exact divisions and square roots, sums in ascending order, MAX and MIN
// running from the first element, the one-value envelope threshold 1e-10, the
// cross-fade weights, the soft-clipping constant 0.04, rounding to nearest
// even in the float-to-integer conversions, the 24-bit scale 1/(2^31 - 1),
// overlapping moves, and the byte add through a clamp table. The 22 that core's
// event operations call are defined in core (core/base/uEvtBlockRoutines.h), so
// that they serve before the first InitVector.
#define TARVO_VEXA_NATIVE(name, ret, params) ret uVector##name##Native params;
VEXA_BOUND(TARVO_VEXA_NATIVE)
#undef TARVO_VEXA_NATIVE

// Binds every entry. With load false (start-up) every entry gets its built-in
// routine. With load true and the "-nooptimization" switch off, it probes the
// processor, opens the matching build of the vector library from the bundle's
// Frameworks folder and binds its exports, keeping the built-in routine for
// every export that is missing (and always for uVectorEXP1). Traces "no
// optimization" when no library is open, and one line per entry.
// Call from any thread except one that already holds MainAudioLock's waiters.
void InitVector(bool load);

// File name of the library build for the processor flags: "libvexaAVX512F.so",
// "libvexaAVX.so", "libvexaSSE42.so", or empty when none of the three flags is set.
std::string VectorLibraryFileName(const TuCPUInfo& info);
// The build chosen by the last probe (empty when none), and whether it is open.
std::string CurrentVectorLibraryFileName();
bool VectorLibraryLoaded();

// How InitVector reads the processor flags; the default runs LoadCPUInfo and
// takes CPUInfo. Replaceable so that the choice can be exercised for processors
// other than the one running.
using TLoadCPUInfoProc = TuCPUInfo (*)();
void SetLoadCPUInfoProc(TLoadCPUInfoProc proc); // nullptr restores the default

} // namespace tarvo
