#pragma once
// Flow types: what a wire, an inlet, an outlet or an event carries, with the
// table that names and colours them and the rule that says which two ends a
// wire may join. Pure data and pure functions: safe from any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/uColors.h"

namespace tarvo {

// Basic types are single bits; a few values name families of them.
inline constexpr uint32_t NONE = 0;
inline constexpr uint32_t DATA_FLOAT = 0x1;
inline constexpr uint32_t GAIN = 0x2;
inline constexpr uint32_t MIDINOTE = 0x4;
inline constexpr uint32_t INTEGER = 0x8;
inline constexpr uint32_t TIMECODE = 0x10;
inline constexpr uint32_t LISTBOX = 0x20;
inline constexpr uint32_t SWITCH = 0x40;
inline constexpr uint32_t TRIGGER = 0x80;
inline constexpr uint32_t AUDIO = 0x400;
inline constexpr uint32_t TEXT = 0x800;
inline constexpr uint32_t FILENAME = 0x1000;
inline constexpr uint32_t DIRECTORY = 0x2000;
inline constexpr uint32_t PASSWORD = 0x4000;
inline constexpr uint32_t ARRAY = 0x8000;
inline constexpr uint32_t ALL_NUMBER = 0x10000;
inline constexpr uint32_t COLOR = 0x20000;
inline constexpr uint32_t HEXA = 0x40000;
inline constexpr uint32_t BITWISE = 0x80000;
inline constexpr uint32_t POINTER = 0x200000;
inline constexpr uint32_t BITMAP = 0x400000;
inline constexpr uint32_t MIDI = 0x800000;
inline constexpr uint32_t MIDI2 = 0x2000000;
inline constexpr uint32_t SYSEX = 0x4000000;
inline constexpr uint32_t GENERIC = 0x8000000;
inline constexpr uint32_t ALL_DATA = DATA_FLOAT | GAIN | MIDINOTE | INTEGER | TIMECODE; // 0x1F
inline constexpr uint32_t ALL_DATA_DISCRETE = SWITCH | TRIGGER;                         // 0xC0
inline constexpr uint32_t ALL_TEXT = TEXT | FILENAME | DIRECTORY | PASSWORD;            // 0x7800
inline constexpr uint32_t ALL_CARDINAL = COLOR | HEXA | BITWISE;                        // 0xE0000
inline constexpr uint32_t ALL = 0xFFFFFFFF;

using TFlowTypeSet = std::vector<uint32_t>;

// A flow-type value with the operations of the flow-type helper. It converts
// to and from the plain 32-bit value, so it is stored and compared as one.
struct TFlowType {
    uint32_t Value = DATA_FLOAT;

    constexpr TFlowType() = default;
    constexpr TFlowType(uint32_t v) : Value(v) {}
    constexpr operator uint32_t() const { return Value; }

    // Equal, or sharing at least one bit.
    constexpr bool isType(uint32_t t) const { return Value == t || (Value & t) != 0; }
    constexpr bool isNotType(uint32_t t) const { return !isType(t); }
    bool isInSet(const TFlowTypeSet& set) const;
    bool isNotInSet(const TFlowTypeSet& set) const { return !isInSet(set); }
    TAlphaColor getFlowColor() const;
    TAlphaColor getLiteFlowColor() const;
    std::string getHelpStr() const;
    std::string getCaption() const;
};

// One row of the flow-type table.
struct TFL_LIST_TOKEN {
    uint32_t flowtype;
    const char* caption;
    TColorSet color;
    TColorSet liteColor;
    const char* helpStr;
    int32_t oldDft;
    int32_t oldft;
};
inline constexpr int32_t FlowTypeTableCount = 30;
extern const TFL_LIST_TOKEN FlowTypeTable[FlowTypeTableCount];

// A pair of types that may be joined, in either direction.
struct TFlowCompatibility {
    uint32_t src;
    uint32_t dst;
};
inline constexpr int32_t FlowCompatibilityCount = 21;
extern const TFlowCompatibility FlowCompatibilityTable[FlowCompatibilityCount];

// True when a wire may join an end of type a to an end of type b.
bool FlowTypesCompatible(uint32_t a, uint32_t b);
std::string GetFlowTypeHelpStr(uint32_t v);

// Current colour of a palette entry; every entry reads 0 until a set has loaded.
TAlphaColor FlowPaletteColor(TColorSet entry);

} // namespace tarvo
