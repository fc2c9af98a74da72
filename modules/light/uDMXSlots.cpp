/*
 * Turns an output level into one or two bytes of the frame and merges them by the block's slot
 * marks. The inline WriteDMXSlot sends here what it does not handle itself: 16-bit types, traced
 * writes and slots outside the frame.
 */
#include "modules/light/uDMXSlots.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/base/uPolicies.h"
#include "core/log/uTrace.h"

namespace tarvo {

namespace {

std::string Percent(uint8_t v) {
    return std::to_string(int32_t(std::nearbyint(v / 2.55)));
}

// One byte merged at a slot: the first write of the block replaces, later ones keep the highest.
inline void MergeByte(TDMXByteArray& F, TDMXByteArray& M, size_t s, uint8_t b, uint8_t AMark) {
    // The mark is read before it is set; the other way round, the last block's higher byte would
    // never give way.
    F[s] = M[s] ? std::max(F[s], b) : b;
    M[s] = AMark;
}

} // namespace

void TraceDMXChannel(int32_t AChannel, uint8_t AValue) {
    TraceToPanel("DMX ch:" + std::to_string(AChannel) + " = " + std::to_string(AValue) + " (" +
                     Percent(AValue) + "%)",
                 false, tmTraceOnly);
}

void TraceDMXChannel16(int32_t AChannel1, int32_t AChannel2, uint8_t AValue1, uint8_t AValue2) {
    TraceToPanel("DMX ch:" + std::to_string(AChannel1) + "," + std::to_string(AChannel2) + " = " +
                     std::to_string(AValue1) + " (" + Percent(AValue1) + "%) , " + std::to_string(AValue2) +
                     " (" + Percent(AValue2) + "%)",
                 false, tmTraceOnly);
}

void WriteDMXSlotGeneral(TDMXByteArray& F, TDMXByteArray& M, TFixtureParamType AType, float ALevel,
                         int32_t ASlot) {
    if (ASlot < 0 || ASlot >= int32_t(DMXSlots)) return;
    const auto s = size_t(ASlot);
    const bool trace = LightPolicy.LightDMXTraceOut.IsOn();
    if (!Is16Bits(AType)) {
        // The same arithmetic as the inline path, so tracing does not alter the output. Level 0.5
        // gives 127.5 and rounds to 128; the mask wraps a level above 1 instead of clamping it.
        const auto b = uint8_t(RoundHalfEven(ALevel * 255.f) & 0xFF);
        const uint8_t old = F[s];
        MergeByte(F, M, s, b, smByte);
        if (trace && old != b) TraceDMXChannel(ASlot + 1, F[s]);
        return;
    }
    // Level 0.5 gives 32767.5, rounded to 32768 (0x8000): bytes 128, 0 for hilo and 0, 128 for
    // lohi.
    const auto w = uint16_t(int32_t(std::nearbyint(double(ALevel) * 65535.0)) & 0xFFFF);
    const bool hilo = AType == spt16hilo;
    const uint8_t first = hilo ? uint8_t(w >> 8) : uint8_t(w & 0xFF);
    const uint8_t second = hilo ? uint8_t(w & 0xFF) : uint8_t(w >> 8);
    const uint8_t markFirst = hilo ? smHiLoFirst : smLoHiFirst,
                  markSecond = hilo ? smHiLoSecond : smLoHiSecond;
    // At slot 511 there is no second slot, so just the first byte is merged.
    const bool pair = s + 1 < DMXSlots;
    const uint8_t old0 = F[s], old1 = pair ? F[s + 1] : 0;
    if (pair && M[s] == markFirst && M[s + 1] == markSecond) {
        // Both slots hold a word of the same byte order from this block: the larger word wins.
        const uint16_t oldWord = hilo ? uint16_t(old0 << 8 | old1) : uint16_t(old1 << 8 | old0);
        // Compared whole because bytes would mix: 0x01FF held and 0x0200 new would merge bytewise
        // to 0x02FF, higher than either.
        if (w > oldWord) {
            F[s] = first;
            F[s + 1] = second;
        }
    } else if (pair && M[s] == smFree && M[s + 1] == smFree) {
        F[s] = first;
        F[s + 1] = second;
        // Marked as a pair so that a later word of the same order is compared as a word.
        M[s] = markFirst;
        M[s + 1] = markSecond;
    } else {
        // A byte or a word of another order or offset holds a slot here; marking both as bytes
        // makes later words merge bytewise too.
        MergeByte(F, M, s, first, smByte);
        if (pair) MergeByte(F, M, s + 1, second, smByte);
    }
    if (trace && (old0 != first || (pair && old1 != second))) {
        if (pair)
            TraceDMXChannel16(ASlot + 1, ASlot + 2, F[s], F[s + 1]);
        else
            TraceDMXChannel(ASlot + 1, F[s]);
    }
}

} // namespace tarvo
