#pragma once
// Test support: OSC datagrams written out byte by byte.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/model/uOscPackets.h"

namespace tarvo::testing {

using OscBytes = std::vector<uint8_t>;

// A string with its one to four zero bytes.
inline OscBytes Pad(const std::string& S) {
    OscBytes b(S.begin(), S.end());
    b.resize(OscPadString(S.size()), 0);
    return b;
}

inline OscBytes Cat(std::initializer_list<OscBytes> AParts) {
    OscBytes out;
    for (const OscBytes& p : AParts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A big-endian 32-bit word.
inline OscBytes Word(uint32_t V) {
    return {uint8_t(V >> 24), uint8_t(V >> 16), uint8_t(V >> 8), uint8_t(V)};
}

} // namespace tarvo::testing
