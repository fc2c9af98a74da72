#pragma once
// The innermost step of the fixture engine: one parameter's output level
// written into its plot's 512-slot frame as one byte or a 16-bit pair,
// merged with what was written into the same slots in the same block, and
// the trace lines of the slots that changed. No allocation, no lock.
#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "core/base/uPolicies.h"
#include "core/model/uLightPackets.h"
#include "modules/light/uFixtureParameter.h"

namespace tarvo {

inline bool Is16Bits(TFixtureParamType t) {
    return t == spt16hilo || t == spt16lohi;
}

// The per-block marks of a frame's slots: 0 not written this block, then who
// wrote it (a 16-bit pair remembers its byte order, so that two words on the
// same pair compare as words).
enum TSlotMark : uint8_t {
    smFree = 0,
    smByte = 1,
    smHiLoFirst = 2,
    smHiLoSecond = 3,
    smLoHiFirst = 4,
    smLoHiSecond = 5
};

// Writes one parameter's output level (0..1) at slot ASlot (from 0) and, for
// a 16-bit type, ASlot + 1; slots outside the frame are ignored. Within a
// block, a slot already marked keeps the higher byte; two 16-bit words of
// the same byte order on the same pair keep the higher word. With "trace
// DMX out" on, every byte that changes is traced.
void WriteDMXSlotGeneral(TDMXByteArray& AFrame, TDMXByteArray& AMarks, TFixtureParamType AType, float ALevel,
                         int32_t ASlot);

// Rounds half to even, as nearbyint does in the default rounding mode, in
// one conversion instead of its library call. NaN and values beyond the
// 32-bit range give INT32_MIN, as converting nearbyint's result does.
inline int32_t RoundHalfEven(float x) {
#if defined(__SSE__)
    return _mm_cvtss_si32(_mm_set_ss(x));
#else
    if (!(std::fabs(x) < 4194304.f)) return int32_t(std::nearbyint(x));
    return int32_t((x + 12582912.f) - 12582912.f);
#endif
}

// Inline for the block's common case: one untraced byte. ATrace: "trace
// DMX out" is on (read once by a caller writing many slots).
inline void WriteDMXSlot(TDMXByteArray& AFrame, TDMXByteArray& AMarks, TFixtureParamType AType, float ALevel,
                         int32_t ASlot, bool ATrace) {
    if (AType != spt8bits || ATrace || uint32_t(ASlot) >= DMXSlots) {
        WriteDMXSlotGeneral(AFrame, AMarks, AType, ALevel, ASlot);
        return;
    }
    const auto s = size_t(ASlot);
    const auto b = uint8_t(RoundHalfEven(ALevel * 255.f) & 0xFF);
    AFrame[s] = AMarks[s] ? std::max(AFrame[s], b) : b;
    AMarks[s] = smByte;
}
inline void WriteDMXSlot(TDMXByteArray& AFrame, TDMXByteArray& AMarks, TFixtureParamType AType, float ALevel,
                         int32_t ASlot) {
    WriteDMXSlot(AFrame, AMarks, AType, ALevel, ASlot, LightPolicy.LightDMXTraceOut.IsOn());
}
void TraceDMXChannel(int32_t AChannel, uint8_t AValue);
void TraceDMXChannel16(int32_t AChannel1, int32_t AChannel2, uint8_t AValue1, uint8_t AValue2);

} // namespace tarvo
